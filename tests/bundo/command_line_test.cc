// bundo's key and sorvel's arguments: creating archives, the messages and statuses of
// the error table, the usage texts and where they go.
#include <gtest/gtest.h>

#include "tests/bundo/bundo_run.h"

using namespace bundo_test;

namespace {

// The usage text is held as its head and its tail, so the option lines between them can change
// without touching these tests.
const char kArchiverUsageStart[] =
    "Usage: bundo [emulation options] [-]{dmpqrstx}[abcfilNoPsSuvV] [member-name] [count] archive-file file...\n"
    "       bundo -M [<mri-script]\n"
    " commands:\n"
    "  d            - delete file(s) from the archive\n";
const char kArchiverUsageEnd[] =
    "  @<file>      - read options from <file>\n"
    " emulation options: \n"
    "  No emulation specific options\n"
    "bundo: supported targets: elf32-i386 ";
// Compared as a prefix, because --help prints a bug-report line after it and the error runs do
// not.
const char kIndexerUsage[] =
    "Usage: sorvel [options] archive\n"
    " Generate an index to speed access to archives\n"
    " The options are:\n"
    "  @<file>                      Read options from <file>\n"
    "  -h --help                    Print this help message\n"
    "  -V --version                 Print version information\n"
    "sorvel: supported targets: elf32-i386 ";

// The head must stand at offset 0, so a caller whose text begins with an error message has to cut
// that off first. The tail may stand anywhere.
void expect_archiver_usage(const std::string& text) {
  EXPECT_EQ(text.find(kArchiverUsageStart), 0u) << text;
  EXPECT_NE(text.find(kArchiverUsageEnd), std::string::npos) << text;
}

TEST(BundoKey, CreatingAnArchive) {
  ScratchDir dir;
  put_objects(dir);
  // With `c' the "creating" message is left out; the run without it below prints one.
  expect_run(dir, "bundo", {"rc", "new.a"}, "", "", 0);
  // With no files named, the archive is just its eight-byte magic.
  EXPECT_EQ(dir.read("new.a"), "!<arch>\n");
  expect_run(dir, "bundo", {"r", "new2.a"}, "", "bundo: creating new2.a\n", 0);
  EXPECT_EQ(dir.read("new2.a"), "!<arch>\n");
  // Listing does not create a missing archive, and its status is 9, not the 1 of the error table.
  expect_run(dir, "bundo", {"t", "missing.a"}, "", "bundo: missing.a: No such file or directory\n", 9);
  EXPECT_FALSE(exists(dir.file("missing.a")));
  // An operation that changes the archive creates it, with the format of the first file.
  expect_run(dir, "bundo", {"r", "made.a", "alpha.o", "beta.o"}, "", "bundo: creating made.a\n", 0);
  expect_run(dir, "bundo", {"t", "made.a"}, "alpha.o\nbeta.o\n", "", 0);
  expect_run(dir, "bundo", {"qc", "quick.a", "gamma.o"}, "", "", 0);
  expect_run(dir, "bundo", {"t", "quick.a"}, "gamma.o\n", "", 0);
}

TEST(BundoKey, SplitKeysAndModifiers) {
  ScratchDir dir;
  put_objects(dir);
  // With a dash the key goes on in the next argument that begins with one.
  char line[80];
  // The expected row depends on the date 0 that ar_tool.py gives members and on run_tool setting
  // TZ to UTC; the size is padded to six columns.
  snprintf(line, sizeof line, "rw-r--r-- 0/0 %6zu Jan  1 00:00 1970 beta.o\n", fixture_object("beta.o").size());
  expect_run(dir, "bundo", {"-t", "-v", "lib.a", "beta.o"}, line, "", 0);
  expect_run(dir, "bundo", {"-r", "-v", "lib.a", "beta.o"}, "r - beta.o\n", "", 0);
  // Without one, "-v" is the archive's name.
  expect_run(dir, "bundo", {"r", "-v", "gamma.o"}, "", "bundo: creating -v\n", 0);
  // Reading it back shows that "-v" was taken as a file name in both runs.
  expect_run(dir, "bundo", {"t", "-v"}, "gamma.o\n", "", 0);
  // 'l' is accepted and ignored; 'V' prints the banner.
  expect_run(dir, "bundo", {"tl", "lib.a"}, "alpha.o\nbeta.o\ngamma.o\n", "", 0);
  RunResult version = bundo(dir, {"V", "lib.a"});
  // Only the start is compared, so the version text that follows is free to change.
  EXPECT_EQ(version.out.find("Ixo bundo (Ixo Vennik) "), 0u) << version.out;
  EXPECT_EQ(version.status, 0);
  // '@' files hold arguments.
  dir.write("args", "t lib.a gamma.o\n");
  expect_run(dir, "bundo", {"@args"}, "gamma.o\n", "", 0);
}

TEST(BundoKey, ErrorTable) {
  // A name that t, p or x cannot find leaves the status at 0, and its message lacks the "bundo: "
  // prefix; d with `v' reports the miss on standard output instead. A name missing for m, or a
  // file missing for r, gives status 1.
  std::vector<ProgramCase> cases = {
      {"two operations", {"rt", "lib.a"}, "", "bundo: two different operation options specified\n", 1},
      {"no operation", {"v", "lib.a"}, "", "bundo: no operation specified\n", 1},
      {"u without r", {"tu", "lib.a"}, "", "bundo: `u' is only meaningful with the `r' option.\n", 1},
      {"N without x or d", {"tN", "1", "lib.a"}, "",
       "bundo: `N' is only meaningful with the `x' and `d' options.\n", 1},
      {"N count below 1", {"xN", "0", "lib.a"}, "", "bundo: Value for `N' must be positive.\n", 1},
      {"move of a missing member", {"m", "lib.a", "nosuch.o"}, "",
       "bundo: no entry nosuch.o in archive lib.a!\n", 1},
      {"table miss", {"t", "lib.a", "nosuch.o", "gamma.o"}, "gamma.o\n", "no entry nosuch.o in archive\n", 0},
      {"print miss", {"p", "lib.a", "nosuch.o"}, "", "no entry nosuch.o in archive\n", 0},
      {"extract miss", {"x", "lib.a", "nosuch.o"}, "", "no entry nosuch.o in archive\n", 0},
      {"delete miss, verbose", {"dv", "lib.a", "nosuch.o"}, "No member named `nosuch.o'\n", "", 0},
      {"not an archive", {"t", "alpha.o"}, "", "bundo: alpha.o: File format not recognized\n", 1},
      {"missing file to add", {"r", "lib.a", "nosuch.o"}, "", "bundo: nosuch.o: No such file or directory\n", 1},
  };
  // The lib.a and alpha.o that the cases name come from put_objects.
  ixo::test::expect_cases(ixo::test::program_path("bundo"), cases, {.argv0 = "bundo", .prepare = put_objects});
}

TEST(BundoKey, UsageTexts) {
  ScratchDir dir;
  put_objects(dir);
  RunResult bad = bundo(dir, {"z", "lib.a"});
  EXPECT_EQ(bad.status, 1);
  EXPECT_EQ(bad.out, "");
  // This has to be an ASSERT: the next line cuts the message off by its length, which makes sense
  // only if the text begins with it.
  ASSERT_EQ(bad.err.find("bundo: illegal option -- z\n"), 0u) << bad.err;
  expect_archiver_usage(bad.err.substr(strlen("bundo: illegal option -- z\n")));

  // No arguments, an operation without an archive, and a lone M all give the usage with no message
  // before it, since the head is looked for at offset 0. The first element spells out its type
  // because the list's element type cannot be deduced from {"t"}.
  for (const std::vector<std::string>& args : {std::vector<std::string>{}, {"t"}, {"M"}}) {
    RunResult none = bundo(dir, args);
    EXPECT_EQ(none.status, 1);
    expect_archiver_usage(none.err);
  }
  // Asked for, the same text goes to standard output with status 0.
  RunResult help = bundo(dir, {"--help"});
  EXPECT_EQ(help.status, 0);
  EXPECT_EQ(help.err, "");
  expect_archiver_usage(help.out);
  EXPECT_NE(help.out.find("\nReport bugs to "), std::string::npos);
}

TEST(Sorvel, UsageAndVersion) {
  ScratchDir dir;
  // The null pointer stands for a run with no arguments. Its cast gives the list one element type,
  // const char*, which a bare nullptr would prevent.
  for (const char* arg : {"-h", "-H", static_cast<const char*>(nullptr)}) {
    RunResult r = run_tool(dir, "sorvel", arg != nullptr ? std::vector<std::string>{arg} : std::vector<std::string>{});
    // Though the text lists -h beside --help, the short form behaves like a run without arguments:
    // standard error and status 1.
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err.find(kIndexerUsage), 0u) << r.err;
    EXPECT_EQ(r.err.find("Report bugs"), std::string::npos);
  }
  RunResult help = run_tool(dir, "sorvel", {"--help"});
  EXPECT_EQ(help.status, 0);
  EXPECT_EQ(help.err, "");
  EXPECT_EQ(help.out.find(kIndexerUsage), 0u) << help.out;
  EXPECT_NE(help.out.find("\nReport bugs to "), std::string::npos);
  // Here -v and --verbose ask for the version too, not for more output.
  for (const char* arg : {"-V", "-v", "--version", "--verbose"}) {
    RunResult v = run_tool(dir, "sorvel", {arg});
    EXPECT_EQ(v.status, 0);
    EXPECT_EQ(v.out.find("Ixo sorvel (Ixo Vennik) "), 0u) << arg << ": " << v.out;
  }
}

TEST(Sorvel, IndexesEachArchiveAndReportsTheMissingOne) {
  ScratchDir dir;
  put_objects(dir);
  ar_tool(dir, {"write", "one.a", "alpha.o=alpha.o"});
  ar_tool(dir, {"write", "three.a", "gamma.o=gamma.o"});
  // The missing archive stands in the middle on purpose: the status is 1, yet three.a after it
  // must still get its index, which the checks below read back.
  expect_run(dir, "sorvel", {"one.a", "missing.a", "three.a"}, "", "sorvel: 'missing.a': No such file\n", 1);
  // The expected index is worked out from the member's own symbol table, so it does not rest on
  // sorvel's reading of it.
  EXPECT_EQ(ar_tool(dir, {"index", "one.a"}), ar_tool(dir, {"defined", "one.a"}));
  EXPECT_EQ(ar_tool(dir, {"index", "three.a"}), "gamma_value gamma.o\n");
  // Checked after a run that partly failed, so the error path must leave no temporary output
  // either.
  EXPECT_TRUE(temporary_files(dir.path()).empty());
}

TEST(Sorvel, TimeStampMode) {
  ScratchDir dir;
  put_objects(dir);
  // put_objects writes lib.a without an index, so this must come before the plain run below, which
  // adds one.
  expect_run(dir, "sorvel", {"-t", "lib.a"}, "", "sorvel: lib.a: no archive map to update\n", 1);
  expect_run(dir, "sorvel", {"lib.a"}, "", "", 0);
  std::string indexed = dir.read("lib.a");
  expect_run(dir, "sorvel", {"-t", "lib.a"}, "", "", 0);
  // Sizes are compared and not bytes, because -t may change the index's date. That date sits in a
  // header field of fixed width, so a new value cannot move anything, while a second index would
  // make the file longer.
  EXPECT_EQ(dir.read("lib.a").size(), indexed.size());
  // A file that exists but is no archive and a file that does not exist get different messages;
  // only the second puts the name in quotes.
  expect_run(dir, "sorvel", {"-t", "alpha.o"}, "", "sorvel: alpha.o: File format not recognized\n", 1);
  expect_run(dir, "sorvel", {"-t", "nosuch.a"}, "", "sorvel: 'nosuch.a': No such file\n", 1);
}

}  // namespace
