// Complex relocations: the bit fields their addends describe, written into the word at
// the place, and the fields that cannot be placed.
#include "zel/elf/elf_complex_reloc.h"

#include <string>

#include <gtest/gtest.h>

#include "zel/libzel/libzel.h"
#include "zel/zel.h"

namespace {

struct field {
  unsigned start, length, word, chunk;
  bool lsb0 = true, is_signed = false, truncate = false;
};

uint32_t addend(const field& f) {
  return f.start | f.length << 6 | f.word << 18 | f.chunk << 22 | uint32_t{f.lsb0} << 27 |
         uint32_t{f.is_signed} << 28 | uint32_t{f.truncate} << 29;
}

struct field_case {
  const char* what;
  field f;
  zel_vma value;
  std::string before, after;
  zel_reloc_status status;
  zel_vma offset = 0;
};

TEST(ElfComplexReloc, FieldsOfTheAddend) {
  const field_case cases[] = {
      {"high nibble", {7, 4, 1, 1}, 0x9, std::string("\x05", 1), "\x95", zel_reloc_ok},
      // The field is written even when the value does not fit: its low four bits.
      {"unsigned overflow", {7, 4, 1, 1}, 0x1d, std::string("\x05", 1), "\xd5", zel_reloc_overflow},
      // 20 needs five bits: bits 4-7 receive its low four, 0b0100.
      {"twenty in four bits", {7, 4, 1, 1}, 20, std::string("\x05", 1), "\x45", zel_reloc_overflow},
      {"signed fits", {7, 4, 1, 1, true, true}, 0xfffffff8, std::string("\x05", 1), "\x85",
       zel_reloc_ok},
      {"signed overflow", {7, 4, 1, 1, true, true}, 8, std::string("\x05", 1), "\x85",
       zel_reloc_overflow},
      {"truncated", {7, 4, 1, 1, true, false, true}, 0x1d, std::string("\x05", 1), "\xd5",
       zel_reloc_ok},
      // Bit 0 the most significant: start 0 is the top of the byte.
      {"msb first", {0, 4, 1, 1, false}, 0x9, std::string("\x05", 1), "\x95", zel_reloc_ok},
      // Two 16-bit chunks, the first the more significant half: the low 16 bits are the
      // second chunk, in the file's byte order.
      {"chunks of two", {15, 16, 4, 2}, 0x1234, std::string("\xaa\xbb\xcc\xdd", 4),
       std::string("\xaa\xbb\x34\x12", 4), zel_reloc_ok},
      {"whole word", {31, 32, 4, 4}, 0x12345678, std::string(4, '\0'), "\x78\x56\x34\x12",
       zel_reloc_ok},
      {"at an offset", {7, 8, 1, 1}, 0x7f, std::string("\x01\x02", 2), "\x01\x7f", zel_reloc_ok,
       1},
      // Fields that cannot be placed leave the bytes alone.
      {"chunk of three", {7, 8, 3, 3}, 1, std::string(3, '\0'), std::string(3, '\0'),
       zel_reloc_not_supported},
      // Eight-byte chunks would need 64-bit values.
      {"chunk of eight", {7, 8, 8, 8}, 1, std::string(8, '\0'), std::string(8, '\0'),
       zel_reloc_not_supported},
      {"no bits", {7, 0, 1, 1}, 1, std::string(1, '\0'), std::string(1, '\0'),
       zel_reloc_not_supported},
      {"word not whole chunks", {7, 8, 3, 2}, 1, std::string(3, '\0'), std::string(3, '\0'),
       zel_reloc_not_supported},
      {"field past the word", {3, 8, 1, 1}, 1, std::string(1, '\0'), std::string(1, '\0'),
       zel_reloc_not_supported},
      {"word past the section", {7, 8, 2, 2}, 1, std::string(1, '\0'), std::string(1, '\0'),
       zel_reloc_out_of_range},
  };
  zel* f = _zel_new_zel();
  f->filename = "complex.o";
  f->target = zel_find_target("elf32-i386", nullptr);
  ASSERT_NE(f->target, nullptr);
  for (const field_case& c : cases) {
    SCOPED_TRACE(c.what);
    std::string bytes = c.before;
    zel_section* s = zel_make_section_with_flags(f, c.what, SEC_HAS_CONTENTS | SEC_IN_MEMORY);
    ASSERT_NE(s, nullptr);
    s->size = bytes.size();
    elf_rela rel{};
    rel.r_offset = c.offset;
    rel.r_addend = addend(c.f);
    EXPECT_EQ(zel_elf_perform_complex_relocation(f, s, reinterpret_cast<uint8_t*>(bytes.data()),
                                                 &rel, c.value),
              c.status);
    EXPECT_EQ(bytes, c.after);
  }
  _zel_delete_zel(f);
}

}  // namespace
