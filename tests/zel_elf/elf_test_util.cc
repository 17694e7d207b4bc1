#include "tests/zel_elf/elf_test_util.h"

#include <algorithm>
#include <deque>

namespace ixo::test {

namespace {

std::vector<std::string> captured;
zel_error_handler_type previous = nullptr;

void capture_handler(const char* format, ...) { captured.emplace_back(format); }

}  // namespace

MessageCapture::MessageCapture() {
  captured.clear();
  previous = zel_set_error_handler(capture_handler);
}

MessageCapture::~MessageCapture() { zel_set_error_handler(previous); }

const std::vector<std::string>& MessageCapture::messages() const { return captured; }

bool MessageCapture::saw(const std::string& format) const {
  return std::find(captured.begin(), captured.end(), format) != captured.end();
}

// The library keeps the caller's file name, so the names it is given must outlive the
// files; the tests' names live as long as the process.
const char* lasting_name(const std::string& path) {
  static std::deque<std::string> names;
  names.push_back(path);
  return names.back().c_str();
}

zel* open_elf(const std::string& path, zel_format format, const char* target) {
  zel* file = zel_openr(lasting_name(path), target);
  if (!file) return nullptr;
  if (!zel_check_format(file, format)) {
    zel_error_type e = zel_get_error();
    zel_close(file);
    zel_set_error(e);
    return nullptr;
  }
  return file;
}

zel_error_type probe_error(const std::string& path, zel_format format, const zel_target* vector) {
  zel* file = zel_openr(lasting_name(path), nullptr);
  if (!file) return zel_get_error();
  // Also the vectors that no name lookup finds (the FreeBSD and VxWorks ones).
  file->target = vector;
  zel_set_error(zel_error_none);
  const zel_target* t = file->target->_zel_check_format[format](file);
  zel_error_type e = t ? zel_error_none : zel_get_error();
  zel_close(file);
  return e;
}

std::vector<zel_symbol*> read_symbols(zel* file, bool dynamic) {
  long bound = dynamic ? zel_get_dynamic_symtab_upper_bound(file) : zel_get_symtab_upper_bound(file);
  if (bound < 0) return {};
  std::vector<zel_symbol*> syms(static_cast<size_t>(bound) / sizeof(zel_symbol*) + 1);
  long n = dynamic ? zel_canonicalize_dynamic_symtab(file, syms.data())
                   : zel_canonicalize_symtab(file, syms.data());
  if (n < 0) return {};
  syms.resize(static_cast<size_t>(n) + 1);  // keeps the terminating null
  return syms;
}

}  // namespace ixo::test
