// The function that contains an address, found by the symbols alone: the sorted index must
// give what a pass over the whole table gives, on the machine's libraries and on programs
// whose tables mix file symbols, locals and globals.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "tests/harness/harness.h"
#include "tests/zel_elf/elf_test_util.h"
#include "zel/elf/elf_internal.h"

namespace ixo::test {
namespace {

struct answer {
  bool found = false;
  const char* file = nullptr;
  const char* function = nullptr;
  bool operator==(const answer&) const = default;
};

// The table read in order: the last symbol of the highest value not above the address wins,
// and it carries the latest file symbol unless it is global in a table that has already
// seen a file symbol after some other symbol.
answer scan(zel_section* section, zel_symbol** symbols, zel_vma offset) {
  enum { nothing_seen, symbol_seen, file_after_symbol_seen } state = nothing_seen;
  answer a;
  zel_vma low = 0;
  const zel_symbol* file_sym = nullptr;
  for (zel_symbol** p = symbols; *p; ++p) {
    const auto* esym = reinterpret_cast<const elf_symbol*>(*p);
    unsigned type = ELF_ST_TYPE(esym->internal_elf_sym.st_info);
    if (type == STT_FILE) {
      file_sym = *p;
      if (state == symbol_seen) state = file_after_symbol_seen;
      continue;
    }
    if ((type == STT_NOTYPE || type == STT_FUNC) && (*p)->section == section &&
        (*p)->value >= low && (*p)->value <= offset) {
      a.found = true;
      a.function = (*p)->name;
      low = (*p)->value;
      bool local = ELF_ST_BIND(esym->internal_elf_sym.st_info) == STB_LOCAL;
      a.file = file_sym && (local || state != file_after_symbol_seen) ? file_sym->name : nullptr;
    }
    if (state == nothing_seen) state = symbol_seen;
  }
  return a;
}

answer indexed(zel* file, zel_section* section, zel_symbol** symbols, zel_vma offset) {
  answer a;
  a.found = elf_find_function(file, section, symbols, offset, &a.file, &a.function);
  return a;
}

void compare_on(const std::string& path, bool dynamic) {
  SCOPED_TRACE(path);
  zel* file = open_elf(path);
  ASSERT_NE(file, nullptr);
  std::vector<zel_symbol*> syms = read_symbols(file, dynamic);
  ASSERT_GT(syms.size(), 1u);
  std::mt19937 rng(7);
  size_t checked = 0;
  for (zel_section* s = file->sections; s; s = s->next) {
    if (s->size == 0) continue;
    std::vector<zel_vma> offsets = {0, s->size - 1, s->size + 16};
    // Exact symbol values (ties between aliases) and the bytes just before them.
    for (zel_symbol* sym : syms)
      if (sym && sym->section == s && offsets.size() < 400) {
        offsets.push_back(sym->value);
        if (sym->value) offsets.push_back(sym->value - 1);
      }
    std::uniform_int_distribution<zel_vma> any(0, s->size + 64);
    for (int i = 0; i < 300; ++i) offsets.push_back(any(rng));
    for (zel_vma off : offsets) {
      answer want = scan(s, syms.data(), off);
      answer got = indexed(file, s, syms.data(), off);
      ASSERT_EQ(got, want) << s->name << " + 0x" << std::hex << off;
      checked += want.found;
    }
  }
  EXPECT_GT(checked, 0u);
  // A second table for the same file replaces the first index.
  std::vector<zel_symbol*> copy = syms;
  std::swap(copy[0], copy[copy.size() - 2]);
  zel_section* text = zel_get_section_by_name(file, ".text");
  if (text)
    for (zel_vma off = 0; off < text->size; off += text->size / 97 + 1)
      ASSERT_EQ(indexed(file, text, copy.data(), off), scan(text, copy.data(), off));
  zel_close(file);
}

TEST(ElfFunctionIndex, AgreesWithTheTablePass) {
  compare_on(fixture_path("elf_exe"), false);
  compare_on(fixture_path("elf_crash"), false);
  compare_on(fixture_path("elf_obj"), false);
  compare_on("/lib32/libc.so.6", true);
  compare_on("/usr/lib32/libstdc++.so.6", true);
}

}  // namespace
}  // namespace ixo::test
