// Listings and stabs: the listing text byte for byte for small sources, and stabs entries
// read back with llvm-readobj and our own ovik.
#include <gtest/gtest.h>

#include "tests/as/as_util.h"

namespace ixo::test {
namespace {

TEST(AsListing, PageHeaderBytesContinuationMacrosAndSymbols) {
  ScratchDir dir;
  dir.write("x.s",
            "\t.title \"demo\"\n"
            "\t.data\n"
            "x:\t.byte 1, 2\n"
            "\t.long 0x11223344, 5, 6, 7, 8, 9\n"
            "\t.text\n"
            "f:\tmovl $1, %eax\n"
            "\n"
            "\t.byte 300\n"
            "\t.macro m\n"
            "\tnop\n"
            "\t.endm\n"
            "\tm\n"
            "\tcall ext\n");
  RunResult r = run_as(dir, {"-alms=x.lst", "-o", "x.o", "x.s"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(dir.read("x.lst"),
            "KWEL LISTING x.s \t\t\tpage 1\n"
            "demo\n"
            "\n"
            "   1              \t\t.title \"demo\"\n"
            "   2              \t\t.data\n"
            "   3 0000 0102     \tx:\t.byte 1, 2\n"
            "   4 0002 44332211 \t\t.long 0x11223344, 5, 6, 7, 8, 9\n"
            "   4      05000000\n"
            "   4      06000000\n"
            "   4      07000000\n"
            "   4      08000000\n"
            "   5              \t\t.text\n"
            "   6 0000 B8010000 \tf:\tmovl $1, %eax\n"
            "   6      00\n"
            "   7              \t\n"
            "   8 0005 2C       \t\t.byte 300\n"
            "****  Warning: value 0x12c truncated to 0x2c\n"
            "   9              \t\t.macro m\n"
            "  10              \t\tnop\n"
            "  11              \t\t.endm\n"
            "  12              \t\tm\n"
            "  12 0006 90       \t> nop\n"
            "  13 0007 E8FCFFFF \t\tcall ext\n"
            "  13      FF\n"
            "\fKWEL LISTING x.s \t\t\tpage 2\n"
            "demo\n"
            "\n"
            "DEFINED SYMBOLS\n"
            "                 x.s:3      .data:00000000 x\n"
            "                 x.s:6      .text:00000000 f\n"
            "\n"
            "UNDEFINED SYMBOLS\n"
            "ext\n");
}

// -ah: before the line whose .loc (or stabs line entry) names a source line, the lines of
// that source up to it. -ad: lines of debugging directives (.stabn, .size), lines begun
// in a debugging section (the .text after .debug_str too), and an empty line right after
// one are left out.
TEST(AsListing, HighLevelSourceAndOmittedDebugging) {
  ScratchDir dir;
  dir.write("f.c", "int f(void)\n{\n  return 1;\n}\n");
  dir.write("x.s",
            "\t.file 1 \"f.c\"\n"
            "\t.text\n"
            "f:\n"
            "\t.loc 1 2\n"
            "\tnop\n"
            "\t.loc 1 3\n"
            "\tmovl $1, %eax\n"
            "\t.stabn 68, 0, 4, f\n"
            "\tret\n"
            "\t.section .debug_str\n"
            "\t.asciz \"x\"\n"
            "\n"
            "\t.text\n"
            "\t.size f, .-f\n"
            "\n"
            "\tnop\n");
  RunResult r = run_as(dir, {"-ahld", "-o", "x.o", "x.s"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out,
            "KWEL LISTING x.s \t\t\tpage 1\n"
            "\n"
            "\n"
            "   1              \t\t.file 1 \"f.c\"\n"
            "   2              \t\t.text\n"
            "   3              \tf:\n"
            "   1:f.c           **** int f(void)\n"
            "   2:f.c           **** {\n"
            "   4              \t\t.loc 1 2\n"
            "   5 0000 90       \t\tnop\n"
            "   3:f.c           ****   return 1;\n"
            "   6              \t\t.loc 1 3\n"
            "   7 0001 B8010000 \t\tmovl $1, %eax\n"
            "   7      00\n"
            "   4:f.c           **** }\n"
            "   9 0006 C3       \t\tret\n"
            "  10              \t\t.section .debug_str\n"
            "  16 0007 90       \t\tnop\n");
}

// A page height of 0 (-an, .psize 0, .nopage, or a strange height) is paper without
// pages: no header at all, not even the first page's, and no form feed before the
// symbols.
TEST(AsListing, NoFormHasNoPageHeaders) {
  const struct {
    std::string name, option, directive, err, listing;
  } cases[] = {
      {"no_forms", "-alns", "", "",
       "   1 0000 90       \tx:\tnop\n"
       "DEFINED SYMBOLS\n"
       "                 x.s:1      .text:00000000 x\n"
       "\n"
       "NO UNDEFINED SYMBOLS\n"},
      {"psize_0", "-al", "\t.psize 0\n", "", "   1              \t\t.psize 0\n   2 0000 90       \tx:\tnop\n"},
      {"nopage", "-al", "\t.nopage\n", "", "   1              \t\t.nopage\n   2 0000 90       \tx:\tnop\n"},
      {"strange_height", "-al", "\t.psize 2000\n",
       "x.s: Assembler messages:\nx.s:1: Warning: strange paper height, set to no form\n",
       "   1              \t\t.psize 2000\n"
       "****  Warning: strange paper height, set to no form\n"
       "   2 0000 90       \tx:\tnop\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ScratchDir dir;
    dir.write("x.s", c.directive + "x:\tnop\n");
    RunResult r = run_as(dir, {c.option, "-o", "x.o", "x.s"});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.err, c.err);
    EXPECT_EQ(r.out, c.listing);
  }
}

TEST(AsListing, NolistAndErrors) {
  ScratchDir dir;
  dir.write("x.s", "\tnop\n\t.nolist\n\tnop\n\t.list\n\tbogus\n");
  RunResult r = run_as(dir, {"-al", "-o", "x.o", "x.s"});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out,
            "KWEL LISTING x.s \t\t\tpage 1\n"
            "\n"
            "\n"
            "   1 ???? 90       \t\tnop\n"
            "   4              \t\t.list\n"
            "   5              \t\tbogus\n"
            "****  Error: no such instruction: `bogus'\n");
}

TEST(AsStabs, EntriesAndGeneratedLines) {
  ScratchDir dir;
  RunResult r = assemble(dir, "x.s",
                         "\t.text\nf:\tnop\n\t.stabs \"main.c\",100,0,0,f\n\t.stabn 68,0,12,f\n"
                         "\t.stabs \"\",0x80,0,70000,0\n\t.stabd 68,0,5\n\tnop\n");
  EXPECT_EQ(r.err,
            "x.s: Assembler messages:\nx.s:5: Warning: .stabs: description field '11170' too big, try a different debug "
            "format\n");
  // The first entry counts the four after it and gives the string table's size.
  EXPECT_EQ(section_bytes(dir.file("x.s.o"), ".stab"),
            "01 00 00 00 00 00 04 00 0c 00 00 00 05 00 00 00 64 00 00 00 00 00 00 00 00 00 00 00 44 00 0c 00 "
            "00 00 00 00 00 00 00 00 80 00 70 11 00 00 00 00 00 00 00 00 44 00 05 00 01 00 00 00");
  std::string relocs = contents_and_relocs(dir.file("x.s.o"), {});
  EXPECT_NE(relocs.find("0x38 R_386_32 .text"), std::string::npos) << relocs;
  RunResult stabs = run_tool(program_path("ovik"), {"-G", dir.file("x.s.o")}, dir.path());
  EXPECT_NE(stabs.out.find("main.c"), std::string::npos) << stabs.out;

  // --gstabs: the source file, then one line entry for each instruction line.
  ScratchDir gen;
  r = assemble(gen, "y.s", "\tnop\n\tnop ; nop\n\n\tret\n", {"--gstabs"});
  ASSERT_EQ(r.status, 0) << r.err;
  RunResult listed = run_tool(program_path("ovik"), {"-G", gen.file("y.s.o")}, gen.path());
  size_t so = listed.out.find(" SO ");
  size_t slines = 0;
  for (size_t at = 0; (at = listed.out.find(" SLINE ", at)) != std::string::npos; ++at) ++slines;
  EXPECT_NE(so, std::string::npos) << listed.out;
  EXPECT_EQ(slines, 3u) << listed.out;

  // .func/.endfunc with --gstabs: the void type once, a function entry, line entries
  // relative to the function's label, and the end entry (its size from the label).
  ScratchDir fn;
  r = assemble(fn, "f.s", ".func f\nf: nop\n\tret\n.endfunc\n.func g,gl\ngl: ret\n.endfunc\n", {"--gstabs"});
  ASSERT_EQ(r.status, 0) << r.err;
  listed = run_tool(program_path("ovik"), {"-G", fn.file("f.s.o")}, fn.path());
  EXPECT_NE(listed.out.find("void:t1=1"), std::string::npos) << listed.out;
  EXPECT_EQ(listed.out.find("void:t1=1"), listed.out.rfind("void:t1=1")) << listed.out;
  EXPECT_NE(listed.out.find("f:F1"), std::string::npos) << listed.out;
  EXPECT_NE(listed.out.find("g:F1"), std::string::npos) << listed.out;
  std::string stab = section_bytes(fn.file("f.s.o"), ".stab");
  // After each entry's string offset: entry 2 the void type, 3 f:F1 (N_FUN, line 2),
  // 4-5 lines at 0 and 1 from f, 6 the end of f 2 bytes from its label; 9 the end of g.
  auto entry = [&](int n) { return stab.substr(36 * n + 12, 23); };
  EXPECT_EQ(entry(2), "80 00 00 00 00 00 00 00") << stab;
  EXPECT_EQ(entry(3), "24 00 02 00 00 00 00 00") << stab;
  EXPECT_EQ(entry(4), "44 00 02 00 00 00 00 00") << stab;
  EXPECT_EQ(entry(5), "44 00 03 00 01 00 00 00") << stab;
  EXPECT_EQ(entry(6), "24 00 00 00 02 00 00 00") << stab;
  EXPECT_EQ(entry(8), "44 00 06 00 00 00 00 00") << stab;
  EXPECT_EQ(entry(9), "24 00 00 00 01 00 00 00") << stab;
}

// -ac leaves out the lines a false conditional skips (the directives that open and close
// the skipped part stay); a nested block inside a skipped one changes nothing; .nolist
// and .list still work beside it.
TEST(AsListing, FalseConditionalsLeftOut) {
  ScratchDir dir;
  dir.write("x.s",
            "\tnop\n\t.if 0\n\t.byte 1\n\t.if 1\n\t.byte 2\n\t.endif\n\t.else\n\t.byte 3\n\t.endif\n"
            "\t.if 1\n\t.byte 4\n\t.else\n\t.byte 5\n\t.endif\n\t.nolist\n\t.byte 6\n\t.list\n\tret\n");
  RunResult r = run_as(dir, {"-alc=x.lst", "-o", "x.o", "x.s"});
  EXPECT_EQ(r.status, 0) << r.err;
  std::string listing = dir.read("x.lst");
  std::string body = listing.substr(listing.find("   1 "));
  EXPECT_EQ(body,
            "   1 0000 90       \t\tnop\n"
            "   2              \t\t.if 0\n"
            "   7              \t\t.else\n"
            "   8 0001 03       \t\t.byte 3\n"
            "   9              \t\t.endif\n"
            "  10              \t\t.if 1\n"
            "  11 0002 04       \t\t.byte 4\n"
            "  12              \t\t.else\n"
            "  14              \t\t.endif\n"
            "  17              \t\t.list\n"
            "  18 0004 C3       \t\tret\n");
  // Without c every line is listed.
  r = run_as(dir, {"-al=y.lst", "-o", "y.o", "x.s"});
  EXPECT_NE(dir.read("y.lst").find("\t.byte 5\n"), std::string::npos);
}

// --statistics reports at exit: time, data size, the frag chains, the fix-ups and the
// symbol counts.
TEST(AsListing, Statistics) {
  ScratchDir dir;
  dir.write("x.s", "\tnop\n\t.data\n\t.long x, y\n");
  RunResult r = run_as(dir, {"--statistics", "-o", "x.o", "x.s"});
  ASSERT_EQ(r.status, 0) << r.err;
  for (const char* line : {": total time in assembly: ", ": data size ", "frag chains:\n", " .text     \t         1 frags\n",
                           " .data     \t         1 frags\n", "fixups: 2\n", "0 mini local symbols created, 0 converted\n"})
    EXPECT_NE(r.err.find(line), std::string::npos) << line << "\n" << r.err;
}

}  // namespace
}  // namespace ixo::test
