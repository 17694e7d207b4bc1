// Syntax modes: MRI mode (its switch, comment fields, the 2-byte alignment of its data
// and its common areas) and the operand-syntax directives, each on a small source read
// back with llvm-readobj.
#include <gtest/gtest.h>

#include "tests/as/as_util.h"

namespace ixo::test {
namespace {

std::string messages(const std::string& lines) { return "x.s: Assembler messages:\n" + lines; }

// Data after an odd number of bytes goes to the next even offset, and so does a label
// on its line; byte data and .ds.b keep the count going. The words after the operands
// are a comment.
constexpr const char* kOddBytes =
    "\t.data\n"
    "\t.byte 1 one byte\n"
    "lab:\t.long 2 goes to an even offset\n"
    "\t.byte 3,4,5\n"
    "\t.short 6 aligned too\n"
    "\t.ds.b 1\n"
    "\t.dc.b 7\n"
    "\t.ds.b 1 still odd\n"
    "w:\t.dc.w 8\n";

TEST(AsMri, OddDataIsAlignedWithItsLabel) {
  const struct {
    const char* name;
    std::vector<std::string> options;
    std::string source;
  } cases[] = {
      {"-M", {"-M"}, kOddBytes},
      {".mri 1", {}, std::string("\t.mri 1\n") + kOddBytes},
      {"..mri 1", {}, std::string("\t..mri 1\n") + kOddBytes},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ScratchDir dir;
    RunResult r = assemble(dir, "x.s", c.source, c.options);
    ASSERT_EQ(r.err, "");
    EXPECT_EQ(section_bytes(dir.file("x.s.o"), ".data"), "01 00 02 00 00 00 03 04 05 00 06 00 00 07 00 00 08 00");
    std::string symbols = readobj(dir.file("x.s.o"), {"-s"});
    EXPECT_EQ(symbol_entry(symbols, "lab"), "Value: 0x2;Size: 0;Binding: Local (0x0);Type: None (0x0);Section: .data (0x2);");
    EXPECT_EQ(symbol_entry(symbols, "w"), "Value: 0x10;Size: 0;Binding: Local (0x0);Type: None (0x0);Section: .data (0x2);");
  }
  // .mri 0 ends it; an instruction after odd code bytes is aligned with a no-op.
  ScratchDir dir;
  RunResult r = assemble(dir, "x.s", "\t.data\n\t.byte 1\n\t.mri 0\n\t.long 2\n\t.text\n\t.mri 1\n\t.byte 1\n\tret\n");
  ASSERT_EQ(r.err, "");
  EXPECT_EQ(section_bytes(dir.file("x.s.o"), ".data"), "01 02 00 00 00");
  EXPECT_EQ(section_bytes(dir.file("x.s.o"), ".text"), "01 90 c3");
}

// Every directive that takes a comment field, in one source: the bytes are those of the
// operands alone.
TEST(AsMri, CommentFields) {
  ScratchDir dir;
  RunResult r = assemble(dir, "x.s",
                         "\t.data\n"
                         "x = 3 the value\n"
                         "\t.globl x made global\n"
                         "\t.if x taken\n"
                         "\t.ascii \"a b\"\n"
                         "\t.else not taken\n"
                         "\t.byte 9\n"
                         "\t.endif the end\n"
                         "\t.p2align 2 words\n"
                         "\t.single 1.5 a float\n"
                         "\t.dcb.b 2,7 two sevens\n"
                         "\t.fail 600 only a warning\n"
                         "\t.reloc 0,R_386_NONE,x no-op\n"
                         "\t.struct 4 offset four\n"
                         "y:\n"
                         "\t.data\n"
                         "\t.long y\n"
                         "\t.comm c,4 common\n"
                         "\t.if 1 ; .byte 0x55\n"
                         "\t.endif\n"
                         "\t.end start\n",
                         {"-M"});
  EXPECT_EQ(r.err, messages("x.s:12: Warning: .fail 600 encountered\n"
                            "x.s:21: Warning: start address not supported\n"));
  ASSERT_EQ(r.status, 0);
  // The .end after the odd byte aligns too.
  EXPECT_EQ(section_bytes(dir.file("x.s.o"), ".data"), "61 20 62 00 00 00 c0 3f 07 07 04 00 00 00 55 00");
  std::string listing = readobj(dir.file("x.s.o"), {"-s", "-r"});
  EXPECT_EQ(symbol_entry(listing, "x"), "Value: 0x3;Size: 0;Binding: Global (0x1);Type: None (0x0);Section: Absolute (0xFFF1);");
  // The target x is the constant 3: the entry names no symbol.
  EXPECT_NE(listing.find("0x0 R_386_NONE -"), std::string::npos) << listing;
  EXPECT_EQ(symbol_entry(listing, "c"), "Value: 0x4;Size: 4;Binding: Global (0x1);Type: Object (0x1);Section: Common (0xFFF2);");
}

TEST(AsMri, Messages) {
  const struct {
    const char* name;
    std::vector<std::string> options;
    const char* source;
    std::string err;
  } cases[] = {
      // Outside MRI mode the comment is junk.
      {"no MRI mode", {}, "\t.data\n\t.byte 1 one\n",
       messages("x.s:2: Error: junk at end of line, first unrecognized character is `o'\n")},
      {"after .mri 0", {"-M"}, "\t.mri 0\n\t.long 1 one\n",
       messages("x.s:2: Error: junk at end of line, first unrecognized character is `o'\n")},
      {"section", {"-M"}, "\t.section .rodata\n", messages("x.s:1: Error: MRI mode not supported for this target\n")},
      {"common of a defined symbol", {"-M"}, "x:\t.long 0\n\t.common x\n",
       messages("x.s:2: Error: symbol `x' is already defined\n")},
      {"data in a common area", {"-M"}, "\t.common blk\n\t.long 5\n",
       messages("x.s:2: Error: attempt to allocate data in common section\n")},
      {"symbolic size in a common area", {"-M"}, "\t.common blk\n\t.ds n\n",
       messages("x.s:2: Error: space allocation too complex in common section\n")},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ScratchDir dir;
    RunResult r = assemble(dir, "x.s", c.source, c.options);
    EXPECT_EQ(r.err, c.err);
    EXPECT_EQ(r.status, 1);
  }
}

// .common NAME,ALIGN opens an area that the .ds directives size until the next section
// switch; a label in it stands for its offset, a digit name is prefixed to the line's
// label, which then stands for the area.
TEST(AsMri, CommonAreas) {
  ScratchDir dir;
  RunResult r = assemble(dir, "x.s",
                         "\t.common blk,4\n"
                         "\t.ds.l 3\n"
                         "inner:\t.ds.w 1\n"
                         "\t.ds.b 3\n"
                         "\t.data\n"
                         "\t.long inner\n"
                         "\t.long blk\n"
                         "cb:\t.common 3,2\n"
                         "\t.ds 5\n"
                         "\t.data\n"
                         "\t.long cb+1\n",
                         {"-M"});
  ASSERT_EQ(r.err, "");
  std::string listing = readobj(dir.file("x.s.o"), {"-s", "-r"});
  EXPECT_EQ(symbol_entry(listing, "blk"), "Value: 0x4;Size: 17;Binding: Global (0x1);Type: None (0x0);Section: Common (0xFFF2);");
  EXPECT_EQ(symbol_entry(listing, "3cb"), "Value: 0x2;Size: 10;Binding: Global (0x1);Type: None (0x0);Section: Common (0xFFF2);");
  EXPECT_EQ(symbol_entry(listing, "inner"), "");
  EXPECT_EQ(symbol_entry(listing, "cb"), "");
  for (const char* reloc : {"0x0 R_386_32 blk", "0x4 R_386_32 blk", "0x8 R_386_32 3cb"})
    EXPECT_NE(listing.find(reloc), std::string::npos) << reloc << "\n" << listing;
  EXPECT_EQ(section_bytes(dir.file("x.s.o"), ".data"), "0c 00 00 00 00 00 00 00 01 00 00 00");
}

// The syntax directives take "prefix" or "noprefix" only; registers may be written
// without their % only after "noprefix", otherwise a bare name is a symbol.
TEST(AsSyntax, PrefixWords) {
  for (const char* directive : {".intel_syntax", ".att_syntax"}) {
    SCOPED_TRACE(directive);
    ScratchDir dir;
    RunResult r = assemble(dir, "x.s", std::string("\t") + directive + " foo\n");
    EXPECT_EQ(r.err, messages("x.s:1: Error: bad argument to syntax directive.\n"));
    EXPECT_EQ(r.status, 1);
  }
  ScratchDir dir;
  RunResult r = assemble(dir, "x.s",
                         "\t.intel_syntax\n\tmov %eax, %ebx\n\tmov eax, %ebx\n"
                         "\t.intel_syntax noprefix\n\tmov eax, ebx\n"
                         "\t.intel_syntax prefix\n\tmov %eax, %ebx\n");
  ASSERT_EQ(r.err, "");
  EXPECT_EQ(section_bytes(dir.file("x.s.o"), ".text"), "89 d8 89 1d 00 00 00 00 89 d8 89 d8");
  EXPECT_NE(readobj(dir.file("x.s.o"), {"-r"}).find("0x4 R_386_32 eax"), std::string::npos);
}

// The comment field after a string: in MRI mode (-M or .mri 1) the operands end at the
// first blank outside quotes, after a string as after a number; outside it the words are
// junk.
TEST(AsMri, CommentFieldAfterString) {
  expect_data_bytes({
      {"option", {"-M"}, " .data\n .ascii \"xy\" some text\n .asciz \"a\",\"b\" c\n .byte 1 two\n",
       "78 79 61 00 62 00 01"},
      {"directive", {}, " .data\n .mri 1\n .ascii \"x y\" a comment\n .mri 0\n .ascii \"q\"\n", "78 20 79 71"},
  });
  expect_messages({{"not_mri", {}, "",
                    "x.s: Assembler messages:\nx.s:2: Error: junk at end of line, first unrecognized character is `s'\n", 1,
                    " .data\n .ascii \"xy\" some\n"}});
}

}  // namespace
}  // namespace ixo::test
