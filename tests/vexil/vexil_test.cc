// vexil: addresses as arguments and on standard input, its options, agreement with
// llvm-symbolizer on a DWARF 2 executable, the question-mark answers, and the failures.
#include <gtest/gtest.h>

#include <cstdio>
#include <sstream>
#include <string>
#include <vector>

#include "tests/harness/harness.h"
#include "tests/tesko/lister_run.h"

using namespace ixo::test;
using lister_test::expect_tool_cases;
using lister_test::fixture_bytes;
using lister_test::make_archive;
using lister_test::run_tool;

namespace {

// Without -s the program prints the full path recorded in the debugging information, so expected
// locations in the fixtures' sources start with this directory.
const std::string kSrc = std::string("/src/tests/tesko/fixtures/");

// llvm-symbolizer puts a blank line after each address's answer. With blank lines dropped, the
// answer to address i is at 2*i (function) and 2*i+1 (location).
std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> out;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);)
    if (!line.empty()) out.push_back(line);
  return out;
}

// Sixteen bytes are enough: "0x", at most eight digits of a 32-bit value and the terminator make
// eleven.
std::string hex(unsigned value) {
  char buf[16];
  snprintf(buf, sizeof buf, "0x%x", value);
  return buf;
}

// Every byte of the fixture's own functions in the executable (weakfn to the end of main).
std::vector<std::string> code_addresses() {
  std::vector<std::string> out;
  // The end is exclusive, so this gives 0x401580 - 0x4014e0 = 0xa0, or 160 addresses.
  for (unsigned a = 0x4014e0; a < 0x401580; ++a) out.push_back(hex(a));
  return out;
}

// Both programs get the same addresses in one run each, and their answers are matched by position.
TEST(Vexil, AgreesWithTheSymbolizer) {
  std::string prog = fixture_path("tesko_prog");
  std::vector<std::string> addresses = code_addresses();
  std::vector<std::string> args = {"-f", "-e", prog};
  args.insert(args.end(), addresses.begin(), addresses.end());
  RunResult ours = run_tool("vexil", args);
  ASSERT_EQ(ours.status, 0) << ours.err;
  RunSpec peer;
  peer.program = "/usr/bin/llvm-symbolizer";
  // Without -C vexil prints mangled names such as _Z3addii, so the peer must not demangle either.
  peer.args = {"--no-demangle", "--obj=" + prog};
  peer.args.insert(peer.args.end(), addresses.begin(), addresses.end());
  RunResult theirs = run(peer);
  ASSERT_EQ(theirs.status, 0);
  std::vector<std::string> a = lines_of(ours.out), b = lines_of(theirs.out);
  // The loop reads up to index 2*i+1 in both lists, so the counts are asserted first: 320 lines
  // for 160 addresses. A missing line would otherwise shift every later pair.
  ASSERT_EQ(a.size(), 2 * addresses.size());
  ASSERT_EQ(b.size(), 2 * addresses.size());
  int compared = 0;
  for (size_t i = 0; i < addresses.size(); ++i) {
    std::string function = b[2 * i];
    std::string location = b[2 * i + 1].substr(0, b[2 * i + 1].rfind(':'));  // drop the column
    // Padding between functions lies in no function's range: the peer names none, where
    // the library names the symbol before it. Elsewhere both must agree.
    if (function == "??") continue;
    ++compared;
    EXPECT_EQ(a[2 * i], function) << addresses[i];
    EXPECT_EQ(a[2 * i + 1], location) << addresses[i];
  }
  // Skipped addresses are not compared, so the count shows that most of the 160 really were and
  // that a peer answering only question marks cannot pass.
  EXPECT_GT(compared, 100);
}

// With -i, each address gets the innermost function and location, then each caller's;
// the peer prints the same chain. Every byte of use() and main() is compared.
TEST(Vexil, InlinedCallersAgreeWithTheSymbolizer) {
  // Each of the 32 addresses gets its own run, because the length of a chain varies and the
  // answers to several addresses could not be split by position.
  std::string prog = fixture_path("vexil_inlined");
  int inlined = 0;
  for (unsigned a = 0x401520; a < 0x401540; ++a) {
    RunResult ours = run_tool("vexil", {"-f", "-i", "-e", prog, hex(a)});
    RunSpec peer;
    peer.program = "/usr/bin/llvm-symbolizer";
    peer.args = {"--no-demangle", "--inlines", "--obj=" + prog, hex(a)};
    RunResult theirs = run(peer);
    std::vector<std::string> expected;
    // Functions and locations alternate. An odd number of lines so far means a function was just
    // stored, so this line is its location and loses its column: "f.c:3:5" becomes "f.c:3".
    for (const std::string& line : lines_of(theirs.out))
      expected.push_back(expected.size() % 2 == 1 ? line.substr(0, line.rfind(':')) : line);
    // Two lines are a plain answer; four or more mean that the address lies in inlined code and at
    // least one caller follows.
    if (expected.size() > 2) ++inlined;
    if (!expected.empty() && expected[0] == "??") continue;  // padding
    EXPECT_EQ(lines_of(ours.out), expected) << hex(a);
  }
  // Without this count the test would also pass on a program in which nothing was inlined, and -i
  // would go untested.
  EXPECT_GT(inlined, 0);
}

// The archive's member is a real object, so the case that names lib.a is refused for being an
// archive and not for what it holds.
void write_files(const ScratchDir& dir) {
  dir.write("lib.a", make_archive({{"one.o", fixture_bytes("tesko_syms.o")}}));
  dir.write("text", "not an object\n");
}

// An address is hexadecimal with or without 0x, and short and long option forms are mixed on
// purpose of coverage. Each address gives one line, or two with -f.
TEST(Vexil, AddressesAndOptions) {
  const std::string prog = "{fixtures}/tesko_prog";
  // Rows with input end with the expected error text, the status and standard input. In the
  // long-line row the 200 spaces must be discarded up to the newline; if the rest were read as
  // another address, there would be more than two answers.
  expect_tool_cases("vexil", {
      {"addresses as arguments", {"-e", prog, "0x401510", "401540"},
       kSrc + "syms.c:12\n" + kSrc + "syms.c:11\n"},
      {"-f names the functions; -s strips directories", {"-e", prog, "-f", "-s", "4014f0", "0x401560"},
       "_Z3addii\nsyms.c:10\nmain\nmain.c:4\n"},
      {"-C demangles", {"--exe=" + prog, "-C", "-f", "-s", "0x4014f3"}, "add(int, int)\nsyms.c:10\n"},
      {"addresses on standard input, one per line", {"-e", prog, "--basenames"},
       "syms.c:14\n??:0\nmain.c:3\n", "", 0, "0x401530\n0\n401550\n"},
      {"a line longer than the buffer counts once", {"-e", prog, "-s"},
       "syms.c:12\nsyms.c:12\n", "", 0, "401510" + std::string(200, ' ') + "\n401510\n"},
      {"outside every section", {"-e", prog, "-f", "0x10", "0xffffffff"}, "??\n??:0\n??\n??:0\n"},
      {"-j: offsets in a section of an object", {"-e", "{fixtures}/tesko_syms.o", "-j", ".text", "-f", "-s", "0x30", "0x10"},
       "fn\nsyms.c:12\n_Z3addii\nsyms.c:10\n"},
      {"-j: an offset at the section's size", {"-e", "{fixtures}/tesko_syms.o", "-j", ".text", "-f", "0x6a"},
       "??\n??:0\n"},
      {"-j on a section that is not loaded", {"-e", "{fixtures}/tesko_syms.o", "--section=.debug_info", "0"}, "??:0\n"},
      {"a shared object without line information", {"-e", "{fixtures}/libtesko.so", "0x100000"}, "??:0\n"},
  }, write_files);
}

// DWARF 3 line tables are not read: the function is found by its symbol, the file only in
// an object, whose symbol table names it.
TEST(Vexil, Dwarf3LineTables) {
  const std::string error =
      "ZEL: Dwarf Error: found dwarf version '3', this reader only handles version 2 information.\n";
  // The message goes to standard error, yet the addresses are still answered on standard output,
  // and neither row asks for the status 1 that the failures below do.
  expect_tool_cases("vexil", {
      {"an object", {"-f", "-e", "{fixtures}/vexil_dwarf3.o", "-j", ".text", "0"}, "use\ninlined.c:0\n", error},
      {"a linked program", {"-f", "-e", "{fixtures}/vexil_dwarf3", "0x401520"}, "use\n??:0\n", error},
  });
}

// Each failing row expects nothing on standard output, the exact message and status 1.
TEST(Vexil, Failures) {
  // The first row passes no -e, which makes a.out the default file. The demangling row passes none
  // either but gets the message about the style, so the style is checked before a file is opened.
  expect_tool_cases("vexil", {
      {"no a.out", {"0"}, "", "vexil: 'a.out': No such file\n", 1},
      {"an archive", {"-e", "lib.a", "0"}, "", "vexil: lib.a: cannot get addresses from archive\n", 1},
      {"not an object", {"-e", "text", "0"}, "", "vexil: text: File format not recognized\n", 1},
      {"an unknown section", {"-e", "{fixtures}/tesko_syms.o", "-j", ".nowhere", "0"}, "",
       "vexil: {fixtures}/tesko_syms.o: cannot find section .nowhere\n", 1},
      {"an unknown demangling style", {"--demangle=klingon", "0"}, "",
       "vexil: unknown demangling style `klingon'\n", 1},
  }, write_files);
  RunResult help = run_tool("vexil", {"--help"});
  EXPECT_EQ(help.status, 0);
  // With a start position of 0, rfind can match only at the beginning, so this is a prefix test.
  EXPECT_EQ(help.out.rfind("Usage: vexil [option(s)] [addr(s)]\n"
                           " Convert addresses into line number/file name pairs.\n"
                           " If no addresses are specified on the command line, they will be read from stdin\n",
                           0),
            0u);
  EXPECT_NE(help.out.find("Report bugs to "), std::string::npos);
  // An unknown option sends the usage to standard error with status 1, and without the closing
  // line on reporting bugs that --help prints.
  RunResult bad = run_tool("vexil", {"-q"});
  EXPECT_EQ(bad.status, 1);
  EXPECT_NE(bad.err.find("Usage: vexil [option(s)] [addr(s)]\n"), std::string::npos);
  EXPECT_EQ(bad.err.find("Report bugs"), std::string::npos);
  // Only the status of -V is checked, so its text can change without breaking the test.
  EXPECT_EQ(run_tool("vexil", {"-V"}).status, 0);
}

}  // namespace
