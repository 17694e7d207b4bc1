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

// Operands with a relocation suffix: the suffix asks for a relocation of an address, so a
// number or a register is refused (the whole operand shown); the operand kinds narrow to
// the suffix's 32-bit field; a suffix of 64-bit output only stays in the text as junk,
// and what follows a suffix is kept apart from it.
TEST(AsRelocs, SuffixedOperands) {
  auto error = [](const std::string& text) { return "x.s: Assembler messages:\nx.s:1: Error: " + text + "\n"; };
  expect_messages({
      {"constant_immediate", {}, "", error("missing or invalid immediate expression `1@GOTOFF'"), 1,
       "movl $1@GOTOFF,%eax\n"},
      {"constant_push", {}, "", error("missing or invalid immediate expression `3@PLT'"), 1, "pushl $3@PLT\n"},
      {"constant_displacement", {}, "", error("missing or invalid displacement expression `1@GOTOFF'"), 1,
       "movl 1@GOTOFF(%ebx),%eax\n"},
      {"gotoff_of_a_sum", {}, "", error("missing or invalid displacement expression `(a+b)@GOTOFF'"), 1,
       "movl (a+b)@GOTOFF(%ebx),%eax\n"},
      {"narrowed_to_32_bits", {}, "", error("suffix or operands invalid for `push'"), 1, "pushw $foo@PLT\n"},
      {"junk_after_suffix", {}, "", error("junk `1' after expression"), 1, "movl foo@GOTOFF1(%ebx),%eax\n"},
      {"gotpc_is_no_suffix", {}, "", error("junk `PC' after expression"), 1, "movl foo@GOTPC,%eax\n"},
      {"64_bit_only", {}, "",
       "x.s: Assembler messages:\nx.s:1: Error: @GOTPCREL reloc is not supported with 32-bit output format\n"
       "x.s:1: Error: junk `@GOTPCREL' after expression\n",
       1, "movl foo@GOTPCREL(%ebx),%eax\n"},
  });
  const char src[] = "pushl $foo@PLT\nmovl foo@GOTOFF+4(%ebx),%eax\nmovl $foo@GOTOFF,%eax\nmovl foo@GOT,%eax\n"
                     "leal x@TLSLDM(%ebx),%eax\nleal x@tlsgd(,%ebx,1),%eax\n";
  ScratchDir dir;
  RunResult r = assemble(dir, "x.s", src);
  ASSERT_EQ(r.status, 0) << r.err;
  ASSERT_TRUE(assemble_peer(dir, "x.s", src));
  EXPECT_EQ(contents_and_relocs(dir.file("x.s.o"), {".text"}), contents_and_relocs(dir.file("x.s.mc.o"), {".text"}));
}

// The relocation chosen for a field: a suffix's relocation must suit the field (a call's
// or jump's is pc-relative), a field of a size no relocation has is refused where its
// relocation is written, and a relocation the format lacks is reported and written as the
// plain 32-bit one (kept with -Z).
TEST(AsRelocs, FieldChecks) {
  auto error = [](int line, const std::string& text) {
    return "x.s:" + std::to_string(line) + ": Error: " + text + "\n";
  };
  const std::string head = "x.s: Assembler messages:\n";
  const std::string pcrel = "non-pc-relative relocation for pc-relative field";
  expect_messages({
      {"call_got", {}, "", head + error(1, pcrel), 1, "call foo@GOT\n"},
      {"jmp_gotoff", {}, "", head + error(1, pcrel), 1, "jmp foo@GOTOFF\n"},
      {"call_tpoff", {}, "", head + error(1, pcrel), 1, "call foo@TPOFF\n"},
      {"jcc_gotoff", {}, "", head + error(1, pcrel), 1, "jne foo@GOTOFF\n"},
      {"call_plt", {}, "", "", 0, "call foo@PLT\njmp foo@PLT\nje foo@PLT\n"},
      {"quad_of_a_symbol", {}, "", head + error(2, "can not do 8 byte relocation"), 1, ".data\n.quad undef\n"},
      {"octa_of_a_symbol", {}, "", head + error(2, "cannot do unsigned 16 byte relocation"), 1, ".data\n.octa undef\n"},
      // Messages name no symbol or section the source did not.
      {"register_in_difference", {}, "", head + error(2, "register value used as expression"), 1,
       ".data\nx: .long %eax - x\n"},
      {"expression_in_difference", {}, "",
       head + error(2, "undefined symbol `a' in operation") + error(2, "undefined symbol `b' in operation") +
           error(2, "expression too complex"),
       1, ".data\nx: .long y - (a*b)\n"},
      // An operand is named as written: a label, a numeric local label readably, "." for
      // the location; a constant, or an expression whose operands had their messages,
      // is left out.
      {"label_times_constant", {}, "", head + error(1, "invalid section for operation on `x'"), 1, "x: .long x*2\n"},
      {"local_label_times_constant", {}, "",
       head + error(1, "invalid section for operation on `\"1\" (instance number 1 of a fb label)'"), 1,
       ".long 1f*3\n1:\n"},
      {"location_times_constant", {}, "", head + error(1, "invalid section for operation on `.'"), 1, ".long .*2\n"},
      {"two_labels", {}, "", head + error(1, "invalid sections for operation on `x' and `y'"), 1,
       "x: .long (x+1)*(y+2)\n.data\ny:\n"},
      {"undefined_sum_times_constant", {}, "",
       head + error(1, "undefined symbol `ua' in operation") + error(1, "undefined symbol `ub' in operation"), 1,
       ".long (ua+ub)*2\n"},
      {"undefined_plus_one_times_constant", {}, "", head + error(1, "undefined symbol `ua' in operation"), 1,
       ".long (ua+1)*2\n"},
  });
  ScratchDir dir;
  // The location of a stabs line entry of a function that has no label.
  RunResult stabs = assemble(dir, "x.s", "\t.text\n\t.func fn\n\tnop\n\t.endfunc\n", {"--gstabs"});
  EXPECT_EQ(stabs.err, head + error(3, "can't resolve `.' {.text section} - `fn' {*UND* section}") +
                           error(4, "can't resolve `.' {.text section} - `fn' {*UND* section}"));
  RunResult r = assemble(dir, "x.s", ".data\n.rva foo\n", {"-Z"});
  EXPECT_EQ(r.err, head + error(2, "cannot represent relocation type ZEL_RELOC_RVA"));
  EXPECT_NE(contents_and_relocs(dir.file("x.s.o"), {}).find("0x0 R_386_32 foo"), std::string::npos);
}

}  // namespace
}  // namespace ixo::test
