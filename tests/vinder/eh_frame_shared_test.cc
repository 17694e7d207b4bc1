// ".eh_frame" written by hand with an empty augmentation and absolute FDE addresses. In a
// shared object the linker rewrites its CIE with "zR" (FDE encoding pc-relative), gives
// each FDE an augmentation size byte and pc-relative locations, so that the loader has
// nothing to relocate, and ".eh_frame_hdr" gets the sorted table. The oldest CIE form
// ("eh", with its exception table's address) is read but cannot be rewritten: in a shared
// object it keeps its relocation and switches the table off with a message.
#include <gtest/gtest.h>

#include "tests/vinder/dynamic_readers.h"

using namespace ixo::test;
using namespace vinder_test;

namespace {

// One CIE, then FDEs for f2 (a global) and f1 (reached through a local label).
constexpr const char* kAbsolute = R"(
	.text
	.globl f1
f1:
.Lf1:	nop
	ret
	.globl f2
f2:	nop
	nop
	ret
	.section .eh_frame,"a",@progbits
cie:	.long cie_end - cie_start
cie_start:
	.long 0
	.byte 1
	.byte 0
	.byte 1, 0x7c, 8
	.byte 0x0c, 4, 4, 0x88, 1
	.balign 4
cie_end:
fde1:	.long fde1_end - fde1_start
fde1_start:
	.long fde1_start - cie
	.long f2
	.long 3
	.byte 0x41, 0x0e, 8
	.balign 4
fde1_end:
fde2:	.long fde2_end - fde2_start
fde2_start:
	.long fde2_start - cie
	.long .Lf1
	.long 2
	.balign 4
fde2_end:
)";

constexpr const char* kEhAugmentation = R"(
	.text
g1:	nop
	ret
	.section .eh_frame,"a",@progbits
cie:	.long cie_end - cie_start
cie_start:
	.long 0
	.byte 1
	.asciz "eh"
	.long 0
	.byte 1, 0x7c, 8
	.byte 0x0c, 4, 4
	.balign 4
cie_end:
fde1:	.long fde1_end - fde1_start
fde1_start:
	.long fde1_start - cie
	.long g1
	.long 2
	.balign 4
fde1_end:
)";

// A CIE with "zL" (absolute LSDA pointers) and an FDE whose instructions set the
// location absolutely.
constexpr const char* kLsda = R"(
	.text
	.globl h1
h1:	nop
	nop
	ret
	.section .gcc_except_table,"a",@progbits
table:	.long 0x11111111
	.section .eh_frame,"a",@progbits
cie:	.long cie_end - cie_start
cie_start:
	.long 0
	.byte 1
	.asciz "zL"
	.byte 1, 0x7c, 8
	.byte 1
	.byte 0
	.byte 0x0c, 4, 4
	.balign 4
cie_end:
fde1:	.long fde1_end - fde1_start
fde1_start:
	.long fde1_start - cie
	.long h1
	.long 3
	.byte 4
	.long table
	.byte 0x01
	.long h1+1
	.byte 0x0e, 8
	.balign 4
fde1_end:
)";

// Links NAME.s into NAME.so, which must leave nothing for the loader to relocate (and so
// no text relocation either); the library's bytes.
std::string shared_without_relocations(const ScratchDir& dir, const std::string& name,
                                       const char* source) {
  std::string lib = dir.file(name + ".so");
  RunResult r = run_vinder({"-shared", "--eh-frame-hdr", "-o", lib, assemble(dir, name, source)});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.err, "");
  std::string elf = r.status == 0 ? read_file(lib) : "";
  EXPECT_EQ(section_of(elf, ".rel.dyn").bytes, "");
  EXPECT_EQ(readobj({"-d", lib}).find("TEXTREL"), std::string::npos);
  return elf;
}

TEST(VinderEhFrameShared, AbsoluteAddressesBecomePcRelative) {
  ScratchDir dir;
  std::string elf = shared_without_relocations(dir, "abs", kAbsolute);
  ASSERT_FALSE(elf.empty());
  std::string lib = dir.file("abs.so"), object = dir.file("abs.o");

  elf_section eh = section_of(elf, ".eh_frame");
  ASSERT_EQ(eh.bytes.size(), 0x40u);
  // The CIE: "zR", size byte 1, FDE encoding pc-relative; its instructions unchanged.
  EXPECT_EQ(eh.bytes.substr(0, 24), std::string("\x14\0\0\0\0\0\0\0\x01zR\0\x01\x7c\x08\x01\x10"
                                                "\x0c\x04\x04\x88\x01\0\0", 24));
  uint32_t f1 = symbol_value(lib, "f1"), f2 = symbol_value(lib, "f2");
  ASSERT_NE(f1, 0u);
  struct fde_case {
    uint32_t at, function, range;
    std::string instructions;
  } fdes[] = {{0x18, f2, 3, std::string("\0\x41\x0e\x08", 4)}, {0x2c, f1, 2, std::string("\0\0\0\0", 4)}};
  for (const fde_case& f : fdes) {
    SCOPED_TRACE(f.at);
    EXPECT_EQ(get(eh.bytes, f.at, 4), 16u);
    EXPECT_EQ(get(eh.bytes, f.at + 4, 4), f.at + 4);  // back to the CIE
    EXPECT_EQ(eh.address + f.at + 8 + get(eh.bytes, f.at + 8, 4), f.function);
    EXPECT_EQ(get(eh.bytes, f.at + 12, 4), f.range);
    // The augmentation size 0, then the instructions.
    EXPECT_EQ(eh.bytes.substr(f.at + 16, 4), f.instructions);
  }

  elf_section hdr = section_of(elf, ".eh_frame_hdr");
  ASSERT_EQ(hdr.bytes.size(), 28u);
  EXPECT_EQ(hdr.bytes.substr(0, 4), "\x01\x1b\x03\x3b");
  EXPECT_EQ(hdr.address + 4 + get(hdr.bytes, 4, 4), eh.address);
  EXPECT_EQ(get(hdr.bytes, 8, 4), 2u);
  // Sorted by location: f1's FDE (the second) first.
  EXPECT_EQ(hdr.address + get(hdr.bytes, 12, 4), f1);
  EXPECT_EQ(hdr.address + get(hdr.bytes, 16, 4), eh.address + 0x2c);
  EXPECT_EQ(hdr.address + get(hdr.bytes, 20, 4), f2);
  EXPECT_EQ(hdr.address + get(hdr.bytes, 24, 4), eh.address + 0x18);

  // A program's addresses are fixed: the same input is written as it came.
  std::string program = dir.file("abs");
  RunResult r = run_vinder({"--eh-frame-hdr", "-e", "f1", "-o", program, object});
  ASSERT_EQ(r.status, 0) << r.err;
  elf = read_file(program);
  eh = section_of(elf, ".eh_frame");
  ASSERT_EQ(eh.bytes.size(), 0x38u);
  EXPECT_EQ(eh.bytes.substr(8, 2), std::string("\x01\0", 2));
  EXPECT_EQ(get(eh.bytes, 0x14 + 8, 4), symbol_value(program, "f2"));
  EXPECT_EQ(get(section_of(elf, ".eh_frame_hdr").bytes, 8, 4), 2u);
}

// "R" goes in after "z" with the size byte grown; the LSDA encoding, the LSDA pointer and
// the DW_CFA_set_loc operand become pc-relative.
TEST(VinderEhFrameShared, LsdaPointersAndSetLocBecomePcRelative) {
  ScratchDir dir;
  std::string elf = shared_without_relocations(dir, "lsda", kLsda);
  ASSERT_FALSE(elf.empty());
  std::string lib = dir.file("lsda.so");
  elf_section eh = section_of(elf, ".eh_frame");
  ASSERT_EQ(eh.bytes.size(), 0x34u);
  EXPECT_EQ(eh.bytes.substr(8, 14), std::string("\x01zRL\0\x01\x7c\x08\x02\x10\x10\x0c\x04\x04", 14));
  const uint32_t fde = 0x18, h1 = symbol_value(lib, "h1");
  ASSERT_NE(h1, 0u);
  EXPECT_EQ(eh.address + fde + 8 + get(eh.bytes, fde + 8, 4), h1);
  EXPECT_EQ(static_cast<uint8_t>(eh.bytes[fde + 16]), 4u);  // the FDE's augmentation size
  uint32_t lsda = fde + 17;
  EXPECT_EQ(eh.address + lsda + get(eh.bytes, lsda, 4), section_of(elf, ".gcc_except_table").address);
  uint32_t set_loc = fde + 22;
  ASSERT_EQ(static_cast<uint8_t>(eh.bytes[set_loc - 1]), 0x01u);
  EXPECT_EQ(eh.address + set_loc + get(eh.bytes, set_loc, 4), h1 + 1);
}

TEST(VinderEhFrameShared, TheOldestCieFormIsReadButNotRewritten) {
  ScratchDir dir;
  std::string eh = assemble(dir, "eh", kEhAugmentation);
  std::string abs = assemble(dir, "abs", kAbsolute);
  // In a program the table covers every FDE; two copies of the "eh" CIE are both kept.
  std::string copy = dir.file("again.o");
  write_file(copy, read_file(eh));
  std::string program = dir.file("prog");
  RunResult r = run_vinder({"--eh-frame-hdr", "-e", "f1", "-o", program, eh, copy, abs});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.err, "");
  std::string elf = read_file(program);
  std::string frames = section_of(elf, ".eh_frame").bytes;
  size_t first = frames.find(std::string("\x01" "eh\0", 4));
  ASSERT_NE(first, std::string::npos);
  EXPECT_NE(frames.find(std::string("\x01" "eh\0", 4), first + 1), std::string::npos);
  std::string hdr = section_of(elf, ".eh_frame_hdr").bytes;
  ASSERT_EQ(hdr.size(), 12u + 4 * 8);
  EXPECT_EQ(get(hdr, 8, 4), 4u);

  // In a shared object its FDE keeps an absolute address: the table cannot be made.
  std::string lib = dir.file("eh.so");
  r = run_vinder({"-shared", "--eh-frame-hdr", "-o", lib, eh, abs});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.err, "vinder: fde encoding in " + eh +
                       "(.eh_frame) prevents .eh_frame_hdr table being created.\n");
  elf = read_file(lib);
  EXPECT_EQ(section_of(elf, ".eh_frame_hdr").bytes.substr(0, 4), "\x01\x1b\xff\xff");
  EXPECT_EQ(section_of(elf, ".eh_frame_hdr").bytes.size(), 8u);
  EXPECT_EQ(section_of(elf, ".rel.dyn").bytes.size(), 8u);  // the "eh" FDE's alone
}

}  // namespace
