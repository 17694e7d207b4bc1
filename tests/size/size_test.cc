// size: the berkeley and sysv forms in each radix, totals, common symbols, archives,
// executables, and the reports and statuses of bad files and options.
#include <gtest/gtest.h>
#include <sys/stat.h>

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

// Checks the size program's listings, messages and exit statuses, mostly on one object whose
// section sizes are known. The table tests pass write_files to expect_tool_cases, which supplies
// the archives and the text file that the cases name by relative path. The other tests call
// run_tool and look only for fragments, because sizes in system libraries and core files differ
// between machines. The Berkeley and sysv expectations rest on the same section sizes, so a
// rebuilt tesko_syms.o changes both.
const char kObj[] = "{fixtures}/tesko_syms.o";

// Must not create a.out or missing.o: two cases in BadFilesAndOptions rely on their absence.
void write_files(const ScratchDir& dir) {
  std::string obj = fixture_bytes("tesko_syms.o");
  // The text member sits between two objects, so the cases show that the walk goes on after a
  // member that is not an object.
  dir.write("lib.a", make_archive({{"one.o", obj}, {"notes.txt", "plain text\n"}, {"two.o", obj}}));
  // Keeps the 8-byte archive magic, the first 60-byte member header and its object, then a second
  // header and about 100 bytes of data. one.o can still be listed before the archive is reported
  // as malformed.
  dir.write("cut.a", make_archive({{"one.o", obj}, {"two.o", obj}}).substr(0, 8 + 60 + obj.size() + 60 + 100));
  dir.write("text", "not an object file\n");
}

// Stops before the Total line, so that a case can add a *COM* row first. The ten sizes add up to
// 1000.
const char kSysvDecimal[] =
    "{fixtures}/tesko_syms.o  :\n"
    "section         size   addr\n"
    ".text            106      0\n"
    ".data              8      0\n"
    ".rodata            4      0\n"
    ".bss               4      0\n"
    ".debug_abbrev    152      0\n"
    ".debug_info      274      0\n"
    ".debug_str       156      0\n"
    ".comment          29      0\n"
    ".debug_line      135      0\n"
    ".debug_frame     132      0\n";

TEST(Size, Berkeley) {
  // Text is .text plus .rodata, 106 + 4 = 110; the debugging sections and .comment are not
  // counted. With 8 of data and 4 of bss the sum is 122, or 7a. --common adds 4 bytes to bss,
  // giving 126, which is 176 in octal and 7e in hexadecimal. The radix changes the first three
  // columns, while the sum has its own decimal or octal column beside the hexadecimal one.
  expect_tool_cases("size", {
      {"one object", {kObj},
       "   text\t   data\t    bss\t    dec\t    hex\tfilename\n"
       "    110\t      8\t      4\t    122\t     7a\t{fixtures}/tesko_syms.o\n"},
      {"two files and totals", {"-t", kObj, kObj},
       "   text\t   data\t    bss\t    dec\t    hex\tfilename\n"
       "    110\t      8\t      4\t    122\t     7a\t{fixtures}/tesko_syms.o\n"
       "    110\t      8\t      4\t    122\t     7a\t{fixtures}/tesko_syms.o\n"
       "    220\t     16\t      8\t    244\t     f4\t(TOTALS)\n"},
      {"hexadecimal", {"-x", kObj},
       "   text\t   data\t    bss\t    dec\t    hex\tfilename\n"
       "   0x6e\t    0x8\t    0x4\t    122\t     7a\t{fixtures}/tesko_syms.o\n"},
      {"octal with common symbols in bss, totals in octal", {"--radix=8", "--common", "--totals", kObj},
       "   text\t   data\t    bss\t    oct\t    hex\tfilename\n"
       "   0156\t    010\t    010\t    176\t     7e\t{fixtures}/tesko_syms.o\n"
       "   0156\t    010\t    010\t    176\t     7e\t(TOTALS)\n"},
      {"-o then -d is decimal again", {"-o", "-d", "--format=Berkeley", kObj},
       "   text\t   data\t    bss\t    dec\t    hex\tfilename\n"
       "    110\t      8\t      4\t    122\t     7a\t{fixtures}/tesko_syms.o\n"},
      {"an archive: one line per member, a bad member reported", {"lib.a"},
       "   text\t   data\t    bss\t    dec\t    hex\tfilename\n"
       "    110\t      8\t      4\t    122\t     7a\tone.o (ex lib.a)\n"
       "    110\t      8\t      4\t    122\t     7a\ttwo.o (ex lib.a)\n",
       "size: notes.txt: File format not recognized\n", 3},
  }, write_files);
}

TEST(Size, Sysv) {
  // -t adds no totals row in this form. For archive members, substr cuts the object's name and two
  // blanks off the shared text, leaving it to start at the colon; sizeof counts the closing null,
  // hence the - 1. The cut happens on the unexpanded {fixtures} text, so both literals must match
  // the start of kSysvDecimal.
  expect_tool_cases("size", {
      {"decimal", {"-A", kObj}, std::string(kSysvDecimal) + "Total           1000\n\n\n"},
      {"--common adds a *COM* row", {"--format=sysv", "--common", kObj},
       std::string(kSysvDecimal) + "*COM*              4      0\nTotal           1004\n\n\n"},
      {"hexadecimal", {"-A", "--radix=16", "-t", kObj},
       "{fixtures}/tesko_syms.o  :\n"
       "section          size   addr\n"
       ".text            0x6a    0x0\n"
       ".data             0x8    0x0\n"
       ".rodata           0x4    0x0\n"
       ".bss              0x4    0x0\n"
       ".debug_abbrev    0x98    0x0\n"
       ".debug_info     0x112    0x0\n"
       ".debug_str       0x9c    0x0\n"
       ".comment         0x1d    0x0\n"
       ".debug_line      0x87    0x0\n"
       ".debug_frame     0x84    0x0\n"
       "Total           0x3e8\n\n\n"},
      {"archive members are named with their archive", {"-A", "lib.a"},
       "one.o   (ex lib.a)" + std::string(kSysvDecimal).substr(sizeof "{fixtures}/tesko_syms.o  " - 1) +
           "Total           1000\n\n\n"
           "two.o   (ex lib.a)" + std::string(kSysvDecimal).substr(sizeof "{fixtures}/tesko_syms.o  " - 1) +
           "Total           1000\n\n\n",
       "size: notes.txt: File format not recognized\n", 3},
  }, write_files);
}

TEST(Size, ExecutablesAndSystemFiles) {
  RunResult r = run_tool("size", {"-A", "-x", fixture_path("tesko_prog")});
  EXPECT_EQ(r.status, 0);
  // The blanks fix the number of digits as well: 0x starts two columns further right for .bss,
  // whose size has two hexadecimal digits fewer than that of .text.
  EXPECT_NE(r.out.find("\n.text                0x"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("\n.bss                   0x"), std::string::npos) << r.out;
  RunResult lib = run_tool("size", {"/usr/lib/i386-linux-gnu/libc.a", "/usr/lib/i386-linux-gnu/libc.so.6"});
  EXPECT_EQ(lib.status, 0);
  EXPECT_EQ(lib.err, "");
  EXPECT_NE(lib.out.find("\tprintf.o (ex /usr/lib/i386-linux-gnu/libc.a)\n"), std::string::npos);
  EXPECT_NE(lib.out.find("\t/usr/lib/i386-linux-gnu/libc.so.6\n"), std::string::npos);
}

TEST(Size, CoreFile) {
  ScratchDir dir;
  RunSpec crash;
  crash.program = "/bin/sh";
  // The program is copied and started as ./crash because that command is what the core file
  // records. A refused ulimit does not stop the script.
  crash.args = {"-c", "ulimit -c unlimited 2>/dev/null; cp " + fixture_path("size_crash") +
                          " ./crash && exec ./crash"};
  crash.cwd = dir.path();
  run(crash);
  struct stat st;
  // The system's settings may send the core elsewhere, name it differently or write none, so the
  // test is skipped rather than failed.
  if (stat(dir.file("core").c_str(), &st) != 0 || st.st_size == 0)
    GTEST_SKIP() << "no core file was written here";
  RunResult r = run_tool("size", {"core"}, "", dir.path());
  EXPECT_EQ(r.status, 0) << r.err;
  const std::string tail = "\tcore (core file invoked as ./crash)\n\n";
  // Without this check a shorter output would make the subtraction below wrap around, and substr
  // would throw.
  ASSERT_GE(r.out.size(), tail.size());
  EXPECT_EQ(r.out.substr(r.out.size() - tail.size()), tail) << r.out;
  r = run_tool("size", {"-A", "core"}, "", dir.path());
  // Searching backwards from position 0 can match only at the start, so this is a prefix test. The
  // sysv heading carries the bare name; the note about the command comes later.
  EXPECT_EQ(r.out.rfind("core  :\nsection ", 0), 0u) << r.out;
  EXPECT_NE(r.out.find("\n.reg "), std::string::npos);
  EXPECT_NE(r.out.find(" (core file invoked as ./crash)\n\n"), std::string::npos);
}

TEST(Size, BadFilesAndOptions) {
  const char kHead[] = "   text\t   data\t    bss\t    dec\t    hex\tfilename\n";
  // The column heading waits for the first object that can be listed, so a run with nothing but
  // failures leaves the output empty. A good file after a missing one does not reset the status to
  // 0.
  expect_tool_cases("size", {
      {"no argument and no a.out", {}, "", "size: 'a.out': No such file\n", 1},
      {"a missing file, then a good one", {"missing.o", kObj},
       std::string(kHead) + "    110\t      8\t      4\t    122\t     7a\t{fixtures}/tesko_syms.o\n",
       "size: 'missing.o': No such file\n", 1},
      {"the last failure code is the status", {"cut.a", "text"},
       std::string(kHead) + "    110\t      8\t      4\t    122\t     7a\tone.o (ex cut.a)\n",
       "size: cut.a: Malformed archive\nsize: text: File format not recognized\n", 3},
      {"-f is ignored", {"-f", "-A", "text"}, "", "size: text: File format not recognized\n", 3},
  }, write_files);
}

TEST(Size, UsageAndMessages) {
  RunResult r = run_tool("size", {"--radix=7"});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err.rfind("size: Invalid radix: 7\nUsage: size [option(s)] [file(s)]\n", 0), 0u) << r.err;
  r = run_tool("size", {"--format=q"});
  EXPECT_EQ(r.err.rfind("size: invalid argument to --format: q\nUsage: size", 0), 0u) << r.err;
  // -h is not a request for help here: it fails, prints nothing on standard output and leaves out
  // the bug address, whereas --help succeeds and includes it.
  r = run_tool("size", {"-h"});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.err.find("Report bugs"), std::string::npos);
  r = run_tool("size", {"--help"});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out.rfind("Usage: size [option(s)] [file(s)]\n"
                        " Displays the sizes of sections inside binary files\n"
                        " If no input file(s) are specified, a.out is assumed\n", 0), 0u);
  EXPECT_NE(r.out.find("Report bugs to "), std::string::npos);
  r = run_tool("size", {"--version"});
  EXPECT_EQ(r.status, 0);
  EXPECT_NE(r.out.find("size"), std::string::npos);
}

}  // namespace
