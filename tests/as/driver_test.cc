// The driver: option errors, the output's fate after errors, --defsym, standard input.
#include <cstdio>
#include <fstream>

#include <gtest/gtest.h>

#include "tests/as/as_util.h"

namespace ixo::test {
namespace {

TEST(AsDriver, OptionAndSourceErrors) {
  struct Case {
    std::string name;
    std::vector<std::string> args;
    std::string src;
    std::string err;
    int status;
    bool object_left;  // a.out exists afterwards (it starts as "old")
    bool object_old;   // and still holds "old"
  };
  const Case cases[] = {
      {"bad_defsym", {"--defsym", "a", "x.s"}, ".byte 1\n", "Assembler messages:\nFatal error: bad defsym; format is --defsym name=value\n",
       1, true, true},
      {"error_removes_output", {"x.s"}, ".byte 1\n.long 1 +)\n",
       "x.s: Assembler messages:\nx.s:2: Error: bad expression\n", 1, false, false},
      {"keep_with_Z", {"-Z", "x.s"}, ".err\n", "x.s: Assembler messages:\nx.s:1: Error: .err encountered\n"
       "x.s:1: Warning: 1 error, 0 warnings, generating bad object file\n",
       1, true, false},
      // Warnings alone keep a good object (status 0), yet -Z still counts them at the end.
      {"Z_counts_warnings", {"-Z", "x.s"}, ".byte 256\n.byte 1\n",
       "x.s: Assembler messages:\nx.s:1: Warning: value 0x100 truncated to 0x0\n"
       "x.s:2: Warning: 0 errors, 1 warning, generating bad object file\n",
       0, true, false},
      {"Z_without_messages", {"-Z", "x.s"}, ".byte 1\n", "", 0, true, false},
      {"Z_silenced", {"-Z", "-W", "x.s"}, ".byte 256\n.err\n", "x.s: Assembler messages:\nx.s:2: Error: .err encountered\n",
       1, true, false},
      {"fatal_warnings", {"--fatal-warnings", "x.s"}, ".byte 256\n",
       "x.s: Assembler messages:\nx.s:1: Warning: value 0x100 truncated to 0x0\nx.s:1: Error: 1 warnings, treating warnings as errors\n",
       1, false, false},
      {"W_silences", {"--fatal-warnings", "-W", "x.s"}, ".byte 256\n", "", 0, true, false},
      {"defsym_values", {"--defsym", "a=0x10", "--defsym", "b=017", "x.s"}, ".byte a, b\n.set a, 3\n.byte a\n", "", 0, true,
       false},
      // The C library's option scanner names the program as it was run.
      {"unknown_option", {"-K", "x.s"}, "", program_path("as") + ": unrecognized option '-K'\n", 1, true, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ScratchDir dir;
    dir.write("x.s", c.src);
    dir.write("a.out", "old");
    RunResult r = run_as(dir, c.args);
    EXPECT_EQ(r.err, c.err);
    EXPECT_EQ(r.status, c.status);
    std::ifstream f(dir.file("a.out"));
    EXPECT_EQ(f.good(), c.object_left);
    if (f.good()) EXPECT_EQ(read_file(dir.file("a.out")) == "old", c.object_old);
  }
}

#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#define IXO_AS_SANITIZED 1
#endif
#endif
#ifdef IXO_AS_SANITIZED
constexpr bool kSanitized = true;
#else
constexpr bool kSanitized = false;
#endif

// Runs the assembler on x.s under a 300 MB address-space limit.
RunResult assemble_in_300_mb(const ScratchDir& dir, const std::string& output) {
  return run({.program = program_path("as"), .args = {"x.s", "-o", output}, .cwd = dir.path(),
              .address_space_kb = 300000});
}

TEST(AsDriver, ExhaustedMemoryEndsWithTheReportAndLeavesNoObject) {
  if (kSanitized) GTEST_SKIP() << "a limit on the address space keeps the sanitizer's run time from starting";
  // A repetition whose expansion outgrows memory (the reader's own text).
  ScratchDir dir;
  dir.write("x.s", ".rept 50000000\n.byte 1\n.endr\n");
  RunResult r = assemble_in_300_mb(dir, "x.o");
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err.rfind("\n" + program_path("as") + ": out of memory allocating ", 0), 0u) << r.err;
  EXPECT_NE(r.err.find(" bytes after a total of "), std::string::npos) << r.err;
  EXPECT_FALSE(std::ifstream(dir.file("x.o")).good());
}

// Repeated bytes are written in pieces: sections larger than memory, up to the 2 GiB and
// more a 32-bit object holds, need no buffer of their size. A file whose offsets would
// pass 4 GiB is refused and not left behind.
TEST(AsDriver, LargeSectionsAreWrittenInPieces) {
  if (kSanitized) GTEST_SKIP() << "a limit on the address space keeps the sanitizer's run time from starting";
  ScratchDir dir;
  dir.write("x.s", ".data\n.fill 400000000, 1, 1\n.byte 2\n");
  RunResult r = assemble_in_300_mb(dir, "x.o");
  EXPECT_EQ(r.err, "");
  ASSERT_EQ(r.status, 0);
  EXPECT_NE(readobj(dir.file("x.o"), {"-S"}).find("Size: 400000001\n"), std::string::npos);
  std::ifstream object(dir.file("x.o"), std::ios::binary);
  object.seekg(0x34 + 400000000 - 1);
  EXPECT_EQ(object.get(), 1);
  EXPECT_EQ(object.get(), 2);
  object.close();
  std::remove(dir.file("x.o").c_str());
  // 2 GiB of data, into nowhere so that no test leaves 2 GiB on the disk.
  dir.write("x.s", ".data\n.space 0x7fffffff\n.byte 1\n");
  r = assemble_in_300_mb(dir, "/dev/null");
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(r.status, 0);
  // Code aligned to 2 GiB starts 2 GiB into the file, and 2 GiB of it end beyond 4 GiB.
  dir.write("x.s", ".byte 1\n.p2align 31\n.byte 3\n");
  r = assemble_in_300_mb(dir, "x.o");
  EXPECT_EQ(r.err, "x.s: Assembler messages:\nx.s:3: Fatal error: can't write x.o: File too big\n");
  EXPECT_EQ(r.status, 1);
  EXPECT_FALSE(std::ifstream(dir.file("x.o")).good());
}

// The scrubber's warnings at the end of a file name its last line; each still gives the
// bytes of what it closed.
TEST(AsDriver, EndOfFileWarningsOfTheScrubber) {
  const std::string kNoNewline = "x.s:2: Warning: end of file not at end of a line; newline inserted\n";
  const struct {
    std::string name, src, warning, bytes;
  } cases[] = {
      {"comment", ".data\n.byte 1\n/* open", "x.s:3: Warning: end of file in comment\n", "01"},
      {"string", ".data\n.ascii \"ab", "x.s:2: Warning: end of file in string; '\"' inserted\n", "61 62"},
      {"line", ".data\n.byte 1, 2", kNoNewline, "01 02"},
      // The constant ends the quote; the line is then still open.
      {"one_character_quote", ".data\n.byte '",
       "x.s:2: Warning: end of file after a one-character quote; \\0 inserted\n" + kNoNewline, "00"},
      {"escape", ".data\n.byte '\\", "x.s:2: Warning: end of file in escape character\n" + kNoNewline, "5c"},
      {"line_comment", ".data\n.byte 1\n# open", "x.s:3: Warning: end of file in comment; newline inserted\n", "01"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ScratchDir dir;
    RunResult r = assemble(dir, "x.s", c.src);
    EXPECT_EQ(r.err, "x.s: Assembler messages:\n" + c.warning);
    ASSERT_EQ(r.status, 0);
    EXPECT_EQ(section_bytes(dir.file("x.s.o"), ".data"), c.bytes);
  }
}

TEST(AsDriver, DefsymAndStandardInput) {
  ScratchDir dir;
  RunResult r = run_as(dir, {"--defsym", "a=1", "--defsym", "a=2", "--defsym", "b=017", "-o", "in.o"},
                       ".data\n.byte a, b\n");
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(section_bytes(dir.file("in.o"), ".data"), "01 0f");
  r = run_as(dir, {"-o", "in2.o", "-"}, ".data\n.byte 256\n");
  EXPECT_EQ(r.err, "{standard input}: Assembler messages:\n{standard input}:2: Warning: value 0x100 truncated to 0x0\n");
}

// Where the input layer reports: a file that cannot be opened or read at the line that
// includes it, an unterminated last line at the last whole line, a backward reference to
// no label at its statement (as the constant 0); strings of .print and .error may hold no
// NUL; .file names the logical file that a later line number reports; nesting ends.
TEST(AsDriver, InputMessages) {
  auto head = [](const char* file) { return std::string(file) + ": Assembler messages:\n"; };
  expect_messages({
      {"missing_include", {}, "", head("x.s") + "x.s:2: Error: can't open b.inc for reading: No such file or directory\n", 1,
       ".data\n.include \"b.inc\"\n.byte 2\n"},
      {"partial_line", {}, "", head("x.s") + "x.s:2: Warning: partial line at end of file ignored\n", 0,
       "#NO_APP\n.byte 1\n.byte 2"},
      {"backward_unknown", {}, "", head("x.s") + "x.s:2: Error: backward ref to unknown label \"1:\"\n", 1,
       ".data\n.long 1b\n1: .long 1b\n"},
      {"print_nul", {}, "", head("x.s") + "x.s:1: Error: this string may not contain '\\0'\n", 1, ".print \"a\\0b\"\n"},
      {"error_nul", {}, "", head("x.s") + "x.s:1: Error: this string may not contain '\\0'\n", 1, ".error \"a\\0b\"\n"},
      {"file_then_line", {}, "", head("a.c") + "a.c:40: Error: .err encountered\n", 1, ".file \"a.c\"\n.line 40\n.err\n"},
      {"nested_too_deeply", {}, "", head("x.s") + "x.s:4: Fatal error: macros nested too deeply\n", 1,
       ".macro m\nm\n.endm\nm\n"},
  });
  ScratchDir dir;
  // A file named on the command line is no place in the source.
  RunResult missing = run_as(dir, {"-o", "m.o", "nonexist.s"});
  EXPECT_EQ(missing.err, "Assembler messages:\nError: can't open nonexist.s for reading: No such file or directory\n");
  EXPECT_EQ(missing.status, 1);
  dir.write("d/keep", "");
  RunResult directory = run_as(dir, {"-o", "m.o", "d"});
  EXPECT_EQ(directory.err, "Assembler messages:\nError: can't read from d: Is a directory\n");
  EXPECT_EQ(directory.status, 1);
  dir.write("x.s", ".include \"d\"\n");
  RunResult r = run_as(dir, {"-o", "x.o", "x.s"});
  EXPECT_EQ(r.err, head("x.s") + "x.s:1: Error: can't read from d: Is a directory\n");
  EXPECT_EQ(r.status, 1);
  // With -Z the object is written even when an expression stands for no symbol.
  dir.write("z.s", ".data\n.long undefsym*2\n.long 1b\n");
  r = run_as(dir, {"-Z", "-o", "z.o", "z.s"});
  EXPECT_EQ(r.err, head("z.s") + "z.s:3: Error: backward ref to unknown label \"1:\"\n"
                                 "z.s:3: Warning: 1 error, 0 warnings, generating bad object file\n"
                                 "z.s:2: Error: undefined symbol `undefsym' in operation\n");
  EXPECT_NE(readobj(dir.file("z.o"), {"-h"}).find("Class: 32-bit"), std::string::npos);
  EXPECT_EQ(readobj(dir.file("z.o"), {"-s"}).find("L1"), std::string::npos);
}

}  // namespace
}  // namespace ixo::test
