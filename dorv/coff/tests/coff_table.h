// Hand-made COFF symbol tables for the reader's tests: symbols are appended in table order
// and answer their index, so that tag, end and file indices can point forwards and be
// filled in afterwards; the object is written to a scratch directory and loaded as a
// symbol file.
#pragma once

#include <cstring>
#include <string>
#include <vector>

#include "dorv/arch/tests/arch_env.h"
#include "dorv/errors/exceptions.h"
#include "dorv/objfiles/objfiles.h"
#include "dorv/objfiles/symfile.h"
#include "dorv/symtab/block.h"
#include "dorv/symtab/dictionary.h"
#include "dorv/symtab/symtab.h"
#include "tests/harness/harness.h"
#include "tests/zel_coff/coff_builder.h"
#include "tests/zel_coff/coff_test_util.h"

namespace coff_reader_test {

using coff_test::Object;
using coff_test::Section;
using coff_test::Symbol;

// Type words: base types and derived levels.
enum : uint16_t { T_CHAR = 2, T_INT = 4, T_LONG = 5, T_STRUCT = 8, T_UNION = 9, T_ENUM = 10, T_MOE = 11 };
constexpr uint16_t ptr(uint16_t t) { return static_cast<uint16_t>(((t & ~15) << 2) | 0x10 | (t & 15)); }
constexpr uint16_t fcn(uint16_t t) { return static_cast<uint16_t>(((t & ~15) << 2) | 0x20 | (t & 15)); }
constexpr uint16_t ary(uint16_t t) { return static_cast<uint16_t>(((t & ~15) << 2) | 0x30 | (t & 15)); }

// Auxiliary entries in the forms the swap routines read for each class.
inline std::string aux_bytes(std::initializer_list<std::pair<size_t, uint32_t>> words32,
                             std::initializer_list<std::pair<size_t, uint16_t>> words16 = {}) {
  std::string a(18, '\0');
  for (auto [at, v] : words32) coff_test::put32(a, at, v);
  for (auto [at, v] : words16) coff_test::put16(a, at, v);
  return a;
}
// A tag (C_STRTAG/C_UNTAG/C_ENTAG) or .eos entry: size and end index.
inline std::string tag_aux(uint16_t size, uint32_t endndx, uint32_t tagndx = 0) {
  return aux_bytes({{0, tagndx}, {12, endndx}}, {{6, size}});
}
// A variable of a tagged type.
inline std::string ref_aux(uint32_t tagndx, uint16_t size = 0) { return aux_bytes({{0, tagndx}}, {{6, size}}); }
inline std::string dims_aux(uint16_t d0, uint16_t d1 = 0, uint32_t tagndx = 0) {
  return aux_bytes({{0, tagndx}}, {{8, d0}, {10, d1}});
}
inline std::string function_aux(uint32_t size, uint32_t lnnoptr) { return aux_bytes({{4, size}, {8, lnnoptr}}); }
inline std::string file_aux(const std::string& name) { return name; }
inline std::string file_aux_offset(uint32_t offset) { return aux_bytes({{4, offset}}); }

inline Symbol make(const std::string& name, int16_t section, uint8_t sclass, uint32_t value, uint16_t type,
                   std::vector<std::string> aux = {}) {
  Symbol s = coff_test::sym(name, section, sclass, value, type);
  s.aux = std::move(aux);
  return s;
}

struct Table {
  Object obj;
  int count = 0;
  // Appends a symbol and answers its index in the table.
  int add(Symbol s) {
    int index = count;
    count += 1 + static_cast<int>(s.aux.size());
    obj.symbols.push_back(std::move(s));
    return index;
  }
  // The symbol at INDEX, to fill in an auxiliary entry that points forwards.
  Symbol& at(int index) {
    int i = 0;
    for (Symbol& s : obj.symbols) {
      if (i == index) return s;
      i += 1 + static_cast<int>(s.aux.size());
    }
    abort();
  }
};

inline Section section(const std::string& name, uint32_t characteristics, uint32_t vaddr, size_t size) {
  Section s;
  s.name = name;
  s.characteristics = characteristics;
  s.vaddr = vaddr;
  s.data = std::string(size, '\x90');
  return s;
}
constexpr uint32_t TEXT = 0x60000020, DATA = 0xc0000040;

// The file position of the first section's line numbers in the built object.
inline uint32_t first_line_position(const Object& obj) {
  std::string bytes = obj.build();
  size_t at = obj.lfanew + 24 + 28;
  uint32_t v = 0;
  for (int i = 3; i >= 0; i--) v = (v << 8) | static_cast<uint8_t>(bytes[at + i]);
  return v;
}

// The object loaded as a symbol file, or the error message of the load.
struct Loaded {
  ixo::test::ScratchDir dir;
  objfile* obj = nullptr;
  std::string error;
  explicit Loaded(const std::string& bytes) {
    ixo::dorv::test::init_architecture();
    std::string path = dir.write("t.obj", bytes);
    dorv_exception e = try_catch(RETURN_MASK_ALL, [&] { obj = symbol_file_add(path.c_str(), 0, nullptr, 0, 0); });
    if (e.reason != 0) error = e.message != nullptr ? e.message : "?";
  }
  explicit Loaded(const Object& o) : Loaded(o.build()) {}
  ~Loaded() {
    if (obj != nullptr) free_objfile(obj);
  }
  symtab* find(const std::string& name) const {
    symtab* s;
    ALL_OBJFILE_SYMTABS(obj, s) if (name == s->filename) return s;
    return nullptr;
  }
  std::vector<std::string> symtab_names() const {
    std::vector<std::string> out;
    symtab* s;
    ALL_OBJFILE_SYMTABS(obj, s) out.push_back(s->filename);
    return out;
  }
};

inline symbol* symbol_in(const block* b, const std::string& name, int domain = 1) {
  dict_iterator it;
  symbol* s;
  ALL_DICT_SYMBOLS(b->dict, it, s) if (name == s->ginfo.name && SYMBOL_DOMAIN(s) == domain) return s;
  return nullptr;
}
inline std::vector<std::string> names_in(const block* b) {
  std::vector<std::string> out;
  dict_iterator it;
  symbol* s;
  ALL_DICT_SYMBOLS(b->dict, it, s) out.push_back(s->ginfo.name);
  return out;
}

}  // namespace coff_reader_test
