#include "tests/zel_coff/coff_peer.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <memory>

#include "tests/harness/peer_text.h"

namespace coff_test {

using namespace ixo::test;

namespace {

std::vector<std::string> captured;
zel_error_handler_type previous = nullptr;

void capture(const char* format, ...) {
  // The library's %B and %A are expanded by name only: enough to compare message texts.
  std::string f;
  for (const char* p = format; *p; ++p) {
    if (p[0] == '%' && (p[1] == 'B' || p[1] == 'A')) {
      f += p[1] == 'B' ? "%B" : "%A";
      ++p;
      continue;
    }
    f += *p;
  }
  va_list ap;
  va_start(ap, format);
  std::string out;
  for (size_t i = 0; i < f.size(); ++i) {
    if (f[i] != '%') {
      out += f[i];
      continue;
    }
    size_t j = i + 1;
    while (j < f.size() && std::string("-0123456789.l").find(f[j]) != std::string::npos) ++j;
    std::string spec = f.substr(i, j - i + 1);
    char c = f[j];
    char buf[256];
    if (c == 'B') {
      zel* file = va_arg(ap, zel*);
      out += file != nullptr ? "FILE" : "(null)";
    } else if (c == 'A') {
      zel_section* s = va_arg(ap, zel_section*);
      out += s != nullptr ? s->name : "(null)";
    } else if (c == 's') {
      std::snprintf(buf, sizeof buf, spec.c_str(), va_arg(ap, const char*));
      out += buf;
    } else if (c == '%') {
      out += '%';
    } else if (spec.find('l') != std::string::npos) {
      std::snprintf(buf, sizeof buf, spec.c_str(), va_arg(ap, long));
      out += buf;
    } else {
      std::snprintf(buf, sizeof buf, spec.c_str(), va_arg(ap, int));
      out += buf;
    }
    i = j;
  }
  va_end(ap);
  captured.push_back(out);
}

}  // namespace

Messages::Messages() {
  captured.clear();
  previous = zel_set_error_handler(capture);
}
Messages::~Messages() { zel_set_error_handler(previous); }
const std::vector<std::string>& Messages::all() const { return captured; }
bool Messages::saw(const std::string& text) const {
  for (const std::string& m : captured)
    if (m == text) return true;
  return false;
}
std::string Messages::joined() const {
  std::string s;
  for (const std::string& m : captured) s += m + "\n";
  return s;
}

std::string fixture(const std::string& name) { return std::string(IXO_FIXTURE_DIR) + "/" + name; }

zel* open_object(const std::string& path, const char* target) {
  zel* file = zel_openr(path.c_str(), target);
  if (file == nullptr) return nullptr;
  if (!zel_check_format(file, zel_object)) {
    zel_error_type e = zel_get_error();
    zel_close(file);
    zel_set_error(e);
    return nullptr;
  }
  return file;
}

std::vector<zel_symbol*> read_symbols(zel* file) {
  long size = zel_get_symtab_upper_bound(file);
  if (size < 0) return {};
  std::vector<zel_symbol*> syms(static_cast<size_t>(size) / sizeof(zel_symbol*) + 1);
  long n = zel_canonicalize_symtab(file, syms.data());
  if (n < 0) return {};
  syms.resize(static_cast<size_t>(n));
  return syms;
}

bool read_with_peer(const std::string& path, PeerFile* out) {
  std::string cmd = "llvm-readobj --file-headers --sections --symbols --relocs '" + path +
                    "' 2>/dev/null";
  std::unique_ptr<FILE, int (*)(FILE*)> p(popen(cmd.c_str(), "r"), pclose);
  if (!p) return false;
  enum { none, sections, symbols, relocs } mode = none;
  PeerSection sec;
  PeerSymbol sym;
  unsigned reloc_section = 0;
  bool in_record = false, any = false;
  char line[4096];
  while (std::fgets(line, sizeof line, p.get())) {
    any = true;
    std::string l = peer_trim(line);
    if (l == "Sections [") { mode = sections; continue; }
    if (l == "Symbols [") { mode = symbols; continue; }
    if (l == "Relocations [") { mode = relocs; continue; }
    size_t colon = l.find(": ");
    std::string key = colon == std::string::npos ? "" : l.substr(0, colon);
    std::string value = colon == std::string::npos ? "" : l.substr(colon + 2);
    if (key == "ImageBase") out->image_base = peer_number(value);
    if (mode == sections) {
      if (l == "Section {") { sec = PeerSection(); in_record = true; continue; }
      if (!in_record) continue;
      if (key == "Number") sec.number = peer_number(value);
      else if (key == "Name") sec.name = peer_before_paren(value);
      else if (key == "VirtualSize") sec.virtual_size = peer_number(value);
      else if (key == "VirtualAddress") sec.virtual_address = peer_number(value);
      else if (key == "RawDataSize") sec.raw_size = peer_number(value);
      else if (key == "PointerToRawData") sec.raw_pointer = peer_number(value);
      else if (key == "RelocationCount") sec.relocation_count = peer_number(value);
      else if (l.rfind("Characteristics [", 0) == 0) sec.characteristics = peer_number(peer_in_paren(l.substr(0, l.size() - 0)));
      else if (l == "}" && in_record) {
        // The characteristics block closes with "]", the record with "}".
        out->sections.push_back(sec);
        in_record = false;
      }
    } else if (mode == symbols) {
      if (l == "Symbol {") { sym = PeerSymbol(); in_record = true; continue; }
      if (!in_record) continue;
      if (key == "Name") sym.name = value;
      else if (key == "Value") sym.value = peer_number(value);
      else if (key == "Section") sym.section = static_cast<int>(std::strtol(peer_in_paren(value).c_str(), nullptr, 0));
      else if (key == "StorageClass") sym.storage_class = peer_number(peer_in_paren(value));
      else if (key == "AuxSymbolCount") {
        sym.aux_count = peer_number(value);
        out->symbols.push_back(sym);
        in_record = false;
      }
    } else if (mode == relocs) {
      if (l.rfind("Section (", 0) == 0) {
        reloc_section = peer_number(l.substr(9));
        continue;
      }
      if (l.rfind("0x", 0) == 0) {
        PeerReloc r;
        r.section = reloc_section;
        size_t a = l.find(' ');
        size_t b = l.find(' ', a + 1);
        r.offset = peer_number(l.substr(0, a));
        r.type = l.substr(a + 1, b - a - 1);
        r.symbol = peer_before_paren(l.substr(b + 1));
        out->relocs.push_back(r);
      }
    }
  }
  return any;
}

}  // namespace coff_test
