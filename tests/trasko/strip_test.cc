// strip: programs that still run after stripping, the strip levels and name options on
// objects, symbols named by relocations, --only-keep-debug, dates, usage errors, and
// in-place runs that never lose the file.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utime.h>

#include "tests/trasko/trasko_run.h"

using namespace trasko_test;

namespace {

// Without -o strip rewrites its input, so the fixture is put back before the later variants;
// otherwise they would be given an already stripped file. The output taken before the first strip
// is the baseline for every later run, and both fixtures go through the same steps.
TEST(Strip, ProgramsStillRun) {
  for (const char* fixture : {"trasko_prog", "trasko_prog_pie"}) {
    SCOPED_TRACE(fixture);
    ScratchDir dir;
    std::string prog = put_fixture(dir, fixture, "prog");
    const std::string before = run_program(prog);
    // run_program returns only the output and its status is not asked for here, so a program that
    // failed to start before and after would give two equal empty strings. Requiring the real text
    // first rules that out.
    ASSERT_EQ(before, "result 42\n");
    expect_run(dir, "strip", {"prog"}, "", "", 0);
    // Entries read "name type", such as ".symtab SHT_SYMTAB". The space that ends a prefix
    // therefore matches the whole name, while ".debug_" without one covers every debugging
    // section.
    std::vector<std::string> list = sections(prog);
    EXPECT_FALSE(has_section_starting(list, ".symtab "));
    EXPECT_FALSE(has_section_starting(list, ".strtab "));
    EXPECT_FALSE(has_section_starting(list, ".debug_"));
    // The dynamic loader resolves symbols through .dynsym, so a dynamically linked program needs
    // it even when .symtab is gone.
    EXPECT_TRUE(has_section_starting(list, ".dynsym "));
    EXPECT_EQ(run_program(prog), before);
    // The size is compared with the fixture's own bytes, since prog has been overwritten by now.
    EXPECT_LT(dir.read("prog").size(), lister_test::fixture_bytes(fixture).size());
    EXPECT_TRUE(temporary_files(dir.path()).empty());

    // A copy to a name of its own runs as well: it is executable like its input.
    put_fixture(dir, fixture, "prog");
    expect_run(dir, "strip", {"-o", "copy", "prog"}, "", "", 0);
    EXPECT_EQ(run_program(dir.path() + "/copy"), before);
    expect_run(dir, "trasko", {"prog", "copy2"}, "", "", 0);
    EXPECT_EQ(run_program(dir.path() + "/copy2"), before);

    // --strip-debug keeps the symbols; the program runs too.
    put_fixture(dir, fixture, "prog");
    expect_run(dir, "strip", {"--strip-debug", "prog"}, "", "", 0);
    // The list has to be read again: it still describes the fully stripped file from the first
    // run.
    list = sections(prog);
    EXPECT_TRUE(has_section_starting(list, ".symtab "));
    EXPECT_FALSE(has_section_starting(list, ".debug_"));
    EXPECT_EQ(run_program(prog), before);
    EXPECT_TRUE(contains(symbols(prog), "callee Global"));
  }
}

// The symbols of the assembly fixture (defined ones, without section symbols) left by
// each option.
TEST(Strip, LevelsAndNames) {
  // The args go before the file name, and err is the whole of standard error. The kept list is
  // compared as a vector, so its order must be that of the symbol table; a case with a nonzero
  // status never reaches that comparison.
  struct Case {
    std::vector<std::string> args;
    std::vector<std::string> kept;
    std::string err;
    int status;
  };
  // The -x and -X rows differ by one name: -x drops local_symbol and -X keeps it. Each entry
  // carries its binding, so a kept symbol whose binding changed would fail as well.
  const Case cases[] = {
      {{}, {}, "", 0},
      {{"-K", "data_symbol"}, {"data_symbol Global"}, "", 0},
      {{"-w", "-K", "*_symbol", "-K", "!*"}, {"local_symbol Local", "data_symbol Global", "text_symbol Global",
                                              "hidden_symbol Global", "weak_symbol Weak"}, "", 0},
      {{"-x"}, {"data_symbol Global", "text_symbol Global", "hidden_symbol Global", "weak_symbol Weak"}, "", 0},
      {{"-X"}, {"local_symbol Local", "data_symbol Global", "text_symbol Global", "hidden_symbol Global",
                "weak_symbol Weak"}, "", 0},
      {{"--strip-unneeded"}, {"data_symbol Global", "text_symbol Global", "hidden_symbol Global",
                              "weak_symbol Weak"}, "", 0},
      {{"-N", "weak_symbol", "-N", "local_symbol"}, {"data_symbol Global", "text_symbol Global",
                                                     "hidden_symbol Global"}, "", 0},
      // A symbol that a relocation names stays, with a message and status 1.
      {{"-N", "data_symbol"}, {"local_symbol Local", "data_symbol Global", "text_symbol Global",
                               "hidden_symbol Global", "weak_symbol Weak"},
       "strip: not stripping symbol `data_symbol' because it is named in a relocation\n", 1},
  };
  for (const Case& c : cases) {
    // The empty case needs its own label because args[0] and back() are undefined on an empty
    // vector. The two -N options give the label "-N local_symbol".
    SCOPED_TRACE(c.args.empty() ? "no option" : c.args[0] + " " + c.args.back());
    ScratchDir dir;
    std::string obj = put_fixture(dir, "trasko_sections.o", "a.o");
    // The case is const, so its options are copied. The file name goes last, where an option such
    // as -K has already taken its value from the word before.
    std::vector<std::string> args = c.args;
    args.push_back("a.o");
    RunResult r = run(dir, "strip", args);
    EXPECT_EQ(r.err, c.err);
    EXPECT_EQ(r.status, c.status);
    if (c.status != 0) {
      // A failed strip leaves the input as it was.
      EXPECT_EQ(dir.read("a.o"), lister_test::fixture_bytes("trasko_sections.o"));
      continue;
    }
    std::vector<std::string> kept;
    // Entries that start with a dot are section symbols, listed under names such as ".text". An
    // entry that starts with a space has an empty name. Indexing s[0] is valid because each entry
    // holds at least the space between name and binding.
    for (const std::string& s : symbols(obj))
      if (s[0] != '.' && s.find(' ') != 0) kept.push_back(s);
    EXPECT_EQ(kept, c.kept);
    EXPECT_EQ(elflint(obj), "") << obj;
  }
}

// Both files are named in one run and each is rewritten in place. A section turned into SHT_NOBITS
// keeps its header but has no bytes in the file, while the debugging sections stay SHT_PROGBITS.
TEST(Strip, OnlyKeepDebug) {
  ScratchDir dir;
  std::string obj = put_fixture(dir, "trasko_inline.o", "a.o");
  put_fixture(dir, "trasko_sections.o", "notes.o");
  expect_run(dir, "strip", {"--only-keep-debug", "a.o", "notes.o"}, "", "", 0);
  std::vector<std::string> list = sections(obj);
  // The whole entry is compared, so a .text that is still SHT_PROGBITS fails here although its
  // name matches.
  EXPECT_TRUE(contains(list, ".text SHT_NOBITS"));
  EXPECT_TRUE(contains(list, ".text._Z5twicei SHT_NOBITS"));
  EXPECT_TRUE(contains(list, ".debug_info SHT_PROGBITS"));
  EXPECT_TRUE(contains(list, ".debug_line SHT_PROGBITS"));
  EXPECT_FALSE(has_section_starting(list, ".group "));
  // Notes keep their contents.
  std::vector<std::string> notes = sections(dir.file("notes.o"));
  EXPECT_TRUE(contains(notes, ".note.test SHT_NOTE"));
  EXPECT_TRUE(contains(notes, ".sec1 SHT_NOBITS"));
}

TEST(Strip, PreserveDatesAndOutputFile) {
  ScratchDir dir;
  put_fixture(dir, "trasko_sections.o", "a.o");
  // The access time comes first in utimbuf and the modification time second. Two different values
  // make a swap of them visible.
  struct utimbuf times = {123456789, 987654321};
  ASSERT_EQ(utime(dir.file("a.o").c_str(), &times), 0);
  expect_run(dir, "strip", {"-p", "a.o"}, "", "", 0);
  // The times are taken before anything opens a.o again, because reading a file can move its
  // access time.
  struct stat st;
  ASSERT_EQ(stat(dir.file("a.o").c_str(), &st), 0);
  EXPECT_EQ(st.st_mtime, 987654321);
  EXPECT_EQ(st.st_atime, 123456789);

  put_fixture(dir, "trasko_sections.o", "b.o");
  expect_run(dir, "strip", {"-o", "out.o", "b.o"}, "", "", 0);
  EXPECT_EQ(dir.read("b.o"), lister_test::fixture_bytes("trasko_sections.o"));
  EXPECT_FALSE(has_section_starting(sections(dir.file("out.o")), ".symtab "));
  // -o naming the input itself goes through a temporary file.
  expect_run(dir, "strip", {"-o", "./b.o", "b.o"}, "", "", 0);
  // "./b.o" and "b.o" differ as text but name one file, so comparing the two names would not
  // reveal that the output is the input.
  EXPECT_FALSE(has_section_starting(sections(dir.file("b.o")), ".symtab "));

  // One output name cannot serve two inputs, so this is a usage error. Comparing find with 0
  // requires the usage text to open standard error.
  RunResult two = run(dir, "strip", {"-o", "out.o", "a.o", "b.o"});
  EXPECT_EQ(two.status, 1);
  EXPECT_EQ(two.err.find("Usage: strip <option(s)> in-file(s)\n"), 0u) << two.err;
  RunResult none = run(dir, "strip", {});
  EXPECT_EQ(none.status, 1);
  EXPECT_EQ(none.err.find("Usage: strip"), 0u);
  RunResult help = run(dir, "strip", {"--help"});
  EXPECT_EQ(help.status, 0);
  EXPECT_EQ(help.out.find("Usage: strip <option(s)> in-file(s)\n Removes symbols and sections from files\n"), 0u);
  EXPECT_NE(help.out.find("\nReport bugs to "), std::string::npos);
  // Here the usage text may stand anywhere in standard error, so a message about the option can
  // come before it.
  RunResult bad = run(dir, "strip", {"--bogus", "a.o"});
  EXPECT_EQ(bad.status, 1);
  EXPECT_NE(bad.err.find("Usage: strip"), std::string::npos);
  // A missing file is reported; the others are still stripped.
  put_fixture(dir, "trasko_sections.o", "c.o");
  // The missing file is named first, so a run that stopped at the first error would leave .symtab
  // in c.o. The status stays 1 although c.o succeeds.
  expect_run(dir, "strip", {"nofile", "c.o"}, "", "strip: 'nofile': No such file\n", 1);
  EXPECT_FALSE(has_section_starting(sections(dir.file("c.o")), ".symtab "));
  // This one check at the end covers every run above in the same directory, the failed ones
  // included.
  EXPECT_TRUE(temporary_files(dir.path()).empty());
}

}  // namespace
