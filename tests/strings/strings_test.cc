// strings: loaded sections against whole files, minimum lengths, offsets in each radix,
// every encoding, standard input, and the reports and statuses of bad files and options.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/harness/harness.h"
#include "tests/tesko/lister_run.h"

using namespace ixo::test;
using lister_test::expect_tool_cases;
using lister_test::run_tool;

namespace {

const char kObj[] = "{fixtures}/strings_encodings.o";

void write_files(const ScratchDir& dir) {
  dir.write("text", "first line\nab\nx\x01yz\x02longer run\n");
  dir.write("empty", "");
}

TEST(Strings, LoadedSectionsAndWholeFiles) {
  expect_tool_cases("strings", {
      {"an object: loaded sections only", {kObj},
       "loaded string one\n au lait\ntab\there\n"},
      {"-a: the whole file, symbol names too", {"-a", "-t", "x", kObj},
       "     34 loaded string one\n     4a  au lait\n     57 tab\there\n     ac never loaded text\n"
       "     e5 .text\n     eb a_symbol_name_here\n     fe .unloaded\n    108 .strtab\n"
       "    110 .symtab\n    118 .rodata\n    120 .data\n"},
      {"a lone dash scans the files after it whole", {kObj, "-", "-n", "16", kObj},
       "loaded string one\nloaded string one\nnever loaded text\na_symbol_name_here\n"},
      {"a text file is scanned whole; -f names it", {"-f", "-n", "3", "text"},
       "text: first line\ntext: longer run\n"},
      {"standard input", {"-t", "d"}, "     18 second\n", "", 0, "123\n\x01\x01\x01\x01\x01\x01\x01\x01\x01\x01\x01\x01\x01\x01second"},
      {"standard input keeps its name with -f", {"-f"}, "{standard input}: abcd\n", "", 0, "abcd"},
      {"an empty file", {"empty"}, ""},
  }, write_files);
}

TEST(Strings, MinimumLengthsAndRadixes) {
  expect_tool_cases("strings", {
      {"-n 3 finds short runs", {"-n", "3", kObj},
       "loaded string one\ncaf\n au lait\nabc\ntab\there\n"},
      {"digit options build the length: -1 -0", {"-1", "-0", kObj}, "loaded string one\n"},
      {"-8", {"-8", kObj}, "loaded string one\n au lait\ntab\there\n"},
      {"-9", {"-9", kObj}, "loaded string one\n"},
      {"-n 0x10 is sixteen", {"-n", "0x10", kObj}, "loaded string one\n"},
      {"-n 021 is octal seventeen", {"--bytes=021", kObj}, "loaded string one\n"},
      {"-n 18 finds nothing", {"-n", "18", kObj}, ""},
      {"-o prints octal offsets", {"-o", kObj}, "     64 loaded string one\n    112  au lait\n    127 tab\there\n"},
      {"-t o", {"--radix=o", "-n", "10", kObj}, "     64 loaded string one\n"},
      {"-t d", {"-t", "d", "-n", "10", kObj}, "     52 loaded string one\n"},
  });
  // "2b" is two blocks of 512 and "1B" one of 1024: only the run of 1024 is long enough.
  ScratchDir dir;
  dir.write("long", std::string(1023, 'a') + "\n" + std::string(1024, 'b') + "\n");
  RunResult r = run_tool("strings", {"-n", "2b", "long"}, "", dir.path());
  EXPECT_EQ(r.out, std::string(1024, 'b') + "\n");
  r = run_tool("strings", {"-n", "1B", "long"}, "", dir.path());
  EXPECT_EQ(r.out, std::string(1024, 'b') + "\n");
  r = run_tool("strings", {"-n", "0x3ff", "long"}, "", dir.path());
  EXPECT_EQ(r.out, std::string(1023, 'a') + "\n" + std::string(1024, 'b') + "\n");
}

TEST(Strings, Encodings) {
  expect_tool_cases("strings", {
      {"-e s is 7-bit: the accented byte breaks the run", {"-e", "s", "-t", "d", kObj},
       "     52 loaded string one\n     74  au lait\n     87 tab\there\n"},
      {"-e S takes bytes above 127", {"-e", "S", "-t", "d", kObj},
       "     52 loaded string one\n     70 caf\351 au lait\n     87 tab\there\n"},
      {"-e l: 16-bit little-endian", {"-e", "l", "-t", "d", kObj}, "     96 widele\n"},
      {"-e b: 16-bit big-endian", {"--encoding=b", "-t", "d", kObj}, "    110 widebe\n"},
      {"-e L: 32-bit little-endian", {"-e", "L", "-t", "x", kObj}, "     7c quadl\n"},
      {"-e B: 32-bit big-endian", {"-e", "B", "-t", "o", kObj}, "    224 quadb\n"},
      {"16-bit text on standard input, addresses by two per character", {"-e", "l", "-t", "d"},
       "      2 word\n", "", 0, std::string("\x01\x01w\0o\0r\0d\0", 10)},
      {"an odd byte at the end is no character", {"-e", "b"}, "", "", 0, std::string("\0a\0b\0c\0", 7)},
  });
}

TEST(Strings, BadFilesAndOptions) {
  expect_tool_cases("strings", {
      {"a missing file, then a good one", {"missing", "text"}, "first line\nlonger run\n",
       "strings: 'missing': No such file\n", 1},
      {"a path through a file", {"text/x"}, "",
       "strings: Warning: could not locate 'text/x'.  reason: Not a directory\n", 1},
      {"a directory", {"-a", "."}, "", "strings: .: Is a directory\n", 1},
      {"-n 0", {"-n", "0", "text"}, "", "strings: invalid number 0\n", 1},
      {"-n with trailing text", {"-n", "12q", "text"}, "", "strings: invalid integer argument 12q\n", 1},
  }, write_files);
  for (const std::vector<std::string>& args :
       std::vector<std::vector<std::string>>{{"-e", "q", "x"}, {"-e", "ll", "x"}, {"-t", "z", "x"}, {"-"}, {"--bogus"}}) {
    RunResult r = run_tool("strings", args);
    EXPECT_EQ(r.status, 1) << args[0];
    EXPECT_EQ(r.out, "");
    EXPECT_NE(r.err.find("Usage: strings [option(s)] [file(s)]\n"), std::string::npos) << r.err;
    EXPECT_EQ(r.err.find("Report bugs"), std::string::npos);
  }
  RunResult help = run_tool("strings", {"-h"});
  EXPECT_EQ(help.status, 0);
  EXPECT_EQ(help.out.rfind("Usage: strings [option(s)] [file(s)]\n"
                           " Display printable strings in [file(s)] (stdin by default)\n", 0), 0u);
  EXPECT_NE(help.out.find("Report bugs to "), std::string::npos);
  EXPECT_EQ(run_tool("strings", {"-v"}).status, 0);
}

}  // namespace
