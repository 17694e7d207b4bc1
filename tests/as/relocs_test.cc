// Relocations of data against undefined, local and other-section symbols: the same
// relocations and bytes as llvm-mc, and lld resolves them to the expected values.
#include <fstream>

#include <gtest/gtest.h>

#include "tests/as/as_util.h"

namespace ixo::test {
namespace {

const char kSource[] =
    "\t.data\n"
    "a:\t.long undef\n"
    "\t.long sym+4\n"
    "\t.long a-b\n"
    "\t.long undef - .\n"
    "\t.long t - .\n"
    "b:\t.short 0\n"
    "\t.text\n"
    "t:\t.long a - t\n"
    "sym:\t.long b\n";

TEST(AsRelocs, SameAsPeerAndLinked) {
  ScratchDir dir;
  RunResult r = assemble(dir, "x.s", kSource);
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.err, "");
  ASSERT_TRUE(assemble_peer(dir, "x.s", kSource));
  std::string ours = contents_and_relocs(dir.file("x.s.o"), {".data", ".text"});
  EXPECT_EQ(ours, contents_and_relocs(dir.file("x.s.mc.o"), {".data", ".text"}));
  EXPECT_NE(ours.find("0x0 R_386_32 undef"), std::string::npos) << ours;
  EXPECT_NE(ours.find("0xC R_386_PC32 undef"), std::string::npos) << ours;

  RunSpec lint;
  lint.program = "/usr/bin/eu-elflint";
  lint.args = {dir.file("x.s.o")};
  EXPECT_EQ(run(lint).out, "No errors\n");

  // Linked with undef defined at a fixed address: every field holds its final value.
  dir.write("u.s", "\t.globl undef\n\t.set undef, 0x1000\n");
  RunSpec link;
  link.program = "/usr/bin/ld.lld";
  link.args = {"-m", "elf_i386", "--defsym=undef=0x1000", "-Ttext=0x10000", "-Tdata=0x20000", "-e", "0",
               "-o", dir.file("out"), dir.file("x.s.o")};
  RunResult l = run(link);
  ASSERT_EQ(l.status, 0) << l.err;
  // .data at 0x20000: undef, sym+4 (0x10004+4), a-b = -20, undef-0x2000c, t-0x20010.
  EXPECT_EQ(section_bytes(dir.file("out"), ".data"),
            "00 10 00 00 08 00 01 00 ec ff ff ff f4 0f fe ff f0 ff fe ff 00 00");
}

TEST(AsRelocs, DifferenceAcrossSectionsIsAnError) {
  ScratchDir dir;
  RunResult r = assemble(dir, "x.s", ".data\na: .long 0\n.text\nb: .long 0\n.section .rodata\n.long a - b\n");
  EXPECT_EQ(r.err, "x.s: Assembler messages:\nx.s:6: Error: can't resolve `a' {.data section} - `b' {.text section}\n");
  EXPECT_EQ(r.status, 1);
  EXPECT_FALSE(std::ifstream(dir.file("x.s.o")).good());
}

}  // namespace
}  // namespace ixo::test
