// What the hand-made-object tests share: an owning handle on an open file and a built
// object written to a scratch directory and opened.
#pragma once

#include <map>
#include <memory>
#include <string>

#include "tests/harness/harness.h"
#include "tests/zel_coff/coff_builder.h"
#include "tests/zel_coff/coff_peer.h"

namespace coff_test {

struct ZelCloser {
  void operator()(zel* file) const { zel_close(file); }
};
using ZelPtr = std::unique_ptr<zel, ZelCloser>;

class Built {
 public:
  explicit Built(const Object& obj) : Built(obj.build()) {}
  explicit Built(const std::string& bytes) {
    path_ = dir_.write("t.obj", bytes);
    file_.reset(open_object(path_));
  }
  zel* get() const { return file_.get(); }
  const std::string& path() const { return path_; }

 private:
  ixo::test::ScratchDir dir_;
  std::string path_;
  ZelPtr file_;
};

inline Section text_section(const std::string& name = ".text", uint32_t characteristics = 0x60000020) {
  Section s;
  s.name = name;
  s.characteristics = characteristics;
  s.data = std::string(16, '\x90');
  return s;
}

inline Symbol sym(const std::string& name, int16_t section, uint8_t sclass, uint32_t value = 0,
                  uint16_t type = 0) {
  Symbol s;
  s.name = name;
  s.section = section;
  s.storage_class = sclass;
  s.value = value;
  s.type = type;
  return s;
}

// The relocations of a section as read with the file's own symbols; -1 when reading failed.
// The symbol array stays for the life of the test program: relocations read once point
// into the array they were read with.
inline long read_relocs(zel* file, zel_section* s, std::vector<zel_reloc_entry*>* out) {
  static std::map<uint32_t, std::vector<zel_symbol*>> by_file;
  std::vector<zel_symbol*>& syms = by_file[file->id];
  if (syms.empty()) {
    syms = read_symbols(file);
    syms.push_back(nullptr);
  }
  long size = zel_get_reloc_upper_bound(file, s);
  if (size < 0) return -1;
  out->assign(static_cast<size_t>(size) / sizeof(zel_reloc_entry*), nullptr);
  long n = zel_canonicalize_reloc(file, s, out->data(), syms.data());
  if (n >= 0) out->resize(static_cast<size_t>(n));
  return n;
}

}  // namespace coff_test
