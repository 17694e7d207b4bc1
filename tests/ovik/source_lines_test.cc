// -l and -S: function names, file names and line numbers, and the source text between
// the instructions, from an object whose line information the library reads.
#include <gtest/gtest.h>

#include "tests/ovik/ovik_run.h"

using namespace ixo::test;
using namespace ovik_test;

namespace {

const char source[] =
    "/* two functions */\n"
    "int square(int x) {\n"
    "  return x * x;\n"
    "}\n"
    "\n"
    "int twice(int x) {\n"
    "  int s = square(x);\n"
    "  return s + s;\n"
    "}\n";

const std::string head = "\n" + fixture("ovik_stabs_lines") +
                         ":     file format elf32-i386\n\n"
                         "Disassembly of section .text:\n";

TEST(OvikSourceLines, LineNumbers) {
  RunResult r = run_ovik({"-d", "-l", fixture("ovik_stabs_lines")});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, head + R"(
00000000 <square>:
square():
/nonexistent/stabsrc.c:2
   0:	8b 44 24 04          	mov    0x4(%esp),%eax
/nonexistent/stabsrc.c:3
   4:	0f af c0             	imul   %eax,%eax
/nonexistent/stabsrc.c:4
   7:	c3                   	ret    

00000008 <twice>:
twice():
/nonexistent/stabsrc.c:6
   8:	ff 74 24 04          	pushl  0x4(%esp)
   c:	e8 fc ff ff ff       	call   d <twice+0x5>
/nonexistent/stabsrc.c:7
  11:	83 c4 04             	add    $0x4,%esp
  14:	01 c0                	add    %eax,%eax
/nonexistent/stabsrc.c:8
  16:	c3                   	ret    
)");

  RunResult rel = run_ovik({"-r", "-l", "-j", ".text", fixture("ovik_stabs_lines")});
  EXPECT_EQ(rel.out, "\n" + fixture("ovik_stabs_lines") +
                         ":     file format elf32-i386\n\n"
                         "RELOCATION RECORDS FOR [.text]:\n"
                         "OFFSET   TYPE              VALUE \n"
                         "twice():\n"
                         "/nonexistent/stabsrc.c:6\n"
                         "0000000d R_386_PC32        square\n\n\n");
}

TEST(OvikSourceLines, SourceFoundThroughIncludeDirectories) {
  ScratchDir dir;
  dir.write("src/stabsrc.c", source);
  RunResult r = run_ovik({"-S", "-I", "", "-I", dir.file("none"), "-I", dir.file("src"),
                          fixture("ovik_stabs_lines")});
  EXPECT_EQ(r.status, 0) << r.err;
  // Up to five lines of context before a line, never repeating lines already shown.
  EXPECT_EQ(r.out, head + R"(
00000000 <square>:
/* two functions */
int square(int x) {
   0:	8b 44 24 04          	mov    0x4(%esp),%eax
  return x * x;
   4:	0f af c0             	imul   %eax,%eax
}
   7:	c3                   	ret    

00000008 <twice>:

int twice(int x) {
   8:	ff 74 24 04          	pushl  0x4(%esp)
   c:	e8 fc ff ff ff       	call   d <twice+0x5>
  int s = square(x);
  11:	83 c4 04             	add    $0x4,%esp
  14:	01 c0                	add    %eax,%eax
  return s + s;
  16:	c3                   	ret    
)");
}

TEST(OvikSourceLines, UnendedLastLineAndMissingSources) {
  ScratchDir dir;
  // The file ends inside line 8: that line has no line end and is not shown. Line ends
  // of the other kinds count once each.
  dir.write("stabsrc.c",
            "/* two functions */\r\nint square(int x) {\n\r  return x * x;\r}\n\nint twice(int x) {\n"
            "  int s = square(x);\n  return s + s;");
  RunResult r = run_ovik({"-S", "-I", dir.path(), fixture("ovik_stabs_lines")});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.out.find("<square>:\n/* two functions */\nint square(int x) {\n   0:\t"),
            std::string::npos) << r.out;
  EXPECT_NE(r.out.find("  int s = square(x);\n  11:\t"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("  14:\t01 c0                \tadd    %eax,%eax\n  16:\t"),
            std::string::npos) << r.out;

  // No source anywhere: the disassembly alone, with -l's lines still there.
  RunResult none = run_ovik({"-S", "-l", fixture("ovik_stabs_lines")});
  EXPECT_EQ(none.status, 0) << none.err;
  EXPECT_NE(none.out.find("square():\n/nonexistent/stabsrc.c:2\n   0:\t"), std::string::npos);
}

}  // namespace

namespace {

// The same displays over DWARF 2 line information that clang wrote (the source file's
// absolute name is in the unit).
TEST(OvikSourceLines, Dwarf2LineNumbersAndSource) {
  const std::string src = std::string(IXO_SOURCE_DIR) + "/tests/ovik/fixtures/lines.c";
  const std::string obj = fixture("ovik_lines");
  RunResult l = run_ovik({"-d", "-l", "-j", ".text", obj});
  ASSERT_EQ(l.status, 0) << l.err;
  EXPECT_NE(l.out.find("00000000 <square>:\nsquare():\n" + src + ":2\n"
                       "   0:\t55                   \tpush   %ebp\n"),
            std::string::npos);
  EXPECT_NE(l.out.find(src + ":3\n   7:\t8b 45 08             \tmov    0x8(%ebp),%eax\n"),
            std::string::npos);
  EXPECT_NE(l.out.find("00000020 <twice>:\ntwice():\n" + src + ":7\n"), std::string::npos);

  RunResult s = run_ovik({"-S", "-j", ".text", obj});
  ASSERT_EQ(s.status, 0) << s.err;
  EXPECT_NE(s.out.find("00000000 <square>:\n"
                       "/* Source lines for the dumper's interleave tests. */\n"
                       "int square(int x) {\n"
                       "   0:\t55 "),
            std::string::npos);
  EXPECT_NE(s.out.find("  int y = x * x;\n   7:\t8b 45 08 "), std::string::npos);
  EXPECT_NE(s.out.find("  return y;\n  11:\t8b 45 fc "), std::string::npos);
  EXPECT_NE(s.out.find("00000020 <twice>:\n}\n\nint twice(int x) {\n  20:\t55 "),
            std::string::npos);
}

}  // namespace
