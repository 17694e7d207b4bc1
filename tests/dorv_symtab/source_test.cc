// The source path commands, substitution rules, info source and the errors of listing
// and locations without debugging symbols.
#include <gtest/gtest.h>

#include "tests/dorv/dorv_run.h"

using namespace ixo::test;

namespace {

// The tables below name the shared batch run short.
constexpr auto& batch = dorv_batch;

// New directories go in front of the path in the order given, and $cdir:$cwd stays at the end.
// Naming an entry again moves it: a:b becomes b:a after "directory b". Names are tidied before
// they are stored, so b/ and b count as the same entry and "." becomes the run's directory.
TEST(SourcePath, DirectoryOrdering) {
  // Path, contents and mode of each file to create. The empty files make a and b exist as
  // directories, and a/keep also serves as the name that is not a directory.
  std::vector<std::tuple<std::string, std::string, int>> dirs = {{"a/keep", "", 0644}, {"b/keep", "", 0644}};
  // Each row holds a title, the arguments, the piped input, the expected output and the expected
  // errors; {dir} stands for the run's own directory. The two piped rows leave out -batch, so
  // prompts belong to their output. There, directory also shows the new path by itself, except
  // with confirm off: the four prompts in a row belong to four commands of which only the last
  // prints anything.
  expect_dorv_cases({
      {"default", batch({"show directories"}), "", "Source directories searched: $cdir:$cwd\n"},
      {"two in order, a trailing slash dropped, a repeat moved to the front",
       batch({"directory {dir}/a {dir}/b/", "show directories", "directory {dir}/b", "show directories"}), "",
       "Source directories searched: {dir}/a:{dir}/b:$cdir:$cwd\n"
       "Source directories searched: {dir}/b:{dir}/a:$cdir:$cwd\n",
       "", 0, dirs},
      {"one directory named twice is added once", batch({"directory {dir}/a {dir}/a", "show directories"}), "",
       "Source directories searched: {dir}/a:$cdir:$cwd\n", "", 0, dirs},
      {"relative names and the current directory",
       batch({"directory b/ .", "show directories"}), "", "Source directories searched: {dir}/b:{dir}:$cdir:$cwd\n",
       "", 0, dirs},
      {"colons separate entries; $ names are kept unchecked", batch({"directory {dir}/a:$foo", "show directories"}),
       "", "Source directories searched: {dir}/a:$foo:$cdir:$cwd\n", "", 0, dirs},
      {"missing directories and files are added with a warning",
       batch({"directory {dir}/nosuch {dir}/a/keep", "show directories"}), "",
       "Source directories searched: {dir}/nosuch:{dir}/a/keep:$cdir:$cwd\n",
       "Warning: {dir}/nosuch: No such file or directory.\nwarning: {dir}/a/keep is not a directory.\n", 0, dirs},
      {"without an argument, not from a terminal: the answered question resets the path",
       batch({"directory {dir}/a", "directory", "show directories"}), "",
       "Reinitialize source path to empty? (y or n) [answered Y; input not from terminal]\n"
       "Source directories searched: $cdir:$cwd\n", "", 0, dirs},
      {"without an argument, from a pipe: the answered question resets the path",
       {"-nx", "-q"}, "directory {dir}/a\ndirectory\nshow directories\n",
       "(dorv) Source directories searched: {dir}/a:$cdir:$cwd\n"
       "(dorv) Reinitialize source path to empty? (y or n) [answered Y; input not from terminal]\n"
       "Source directories searched: $cdir:$cwd\n(dorv) Source directories searched: $cdir:$cwd\n(dorv) ",
       "", 0, dirs},
      // With confirm off the question takes its answer, yes, without being shown.
      {"without an argument, with confirm off: reset",
       batch({"directory {dir}/a", "set confirm off", "directory", "show directories"}), "",
       "Source directories searched: $cdir:$cwd\n", "", 0, dirs},
      {"without an argument, from a pipe with confirm off: reset silently",
       {"-nx", "-q"}, "set confirm off\ndirectory {dir}/a\ndirectory\nshow directories\n",
       "(dorv) (dorv) (dorv) (dorv) Source directories searched: $cdir:$cwd\n(dorv) ", "", 0, dirs},
  });
}

// A rule is known by its source path without a trailing slash. Setting /build after /build/
// therefore replaces the first rule, and the new one goes to the end of the list, behind /other.
// Unsetting one rule asks nothing; unsetting all of them asks first, and the answer is supplied
// when input is not a terminal.
TEST(SourcePath, SubstitutionRules) {
  // The usage case pairs seven commands with seven messages in the same order. The quoted ''
  // counts as an argument, so it is refused for its length and not as a missing one.
  expect_dorv_cases({
      {"set, replace and show",
       batch({"set substitute-path /build/ /home/me", "set substitute-path /other /x", "set substitute-path /build /y",
              "show substitute-path", "show substitute-path /other"}),
       "",
       "List of all source path substitution rules:\n  `/other' -> `/x'.\n  `/build' -> `/y'.\n"
       "Source path substitution rule matching `/other':\n  `/other' -> `/x'.\n"},
      {"unset one and all",
       batch({"set substitute-path /a /b", "set substitute-path /c /d", "unset substitute-path /a",
              "show substitute-path", "unset substitute-path", "show substitute-path"}),
       "",
       "List of all source path substitution rules:\n  `/c' -> `/d'.\n"
       "Delete all source path substitution rules? (y or n) [answered Y; input not from terminal]\n"
       "List of all source path substitution rules:\n"},
      {"usage errors",
       batch({"set substitute-path", "set substitute-path /a", "set substitute-path /a /b /c",
              "set substitute-path '' /b", "unset substitute-path /a /b", "unset substitute-path /nosuch",
              "show substitute-path /a /b"}),
       "", "",
       "Incorrect usage, too few arguments in command\nIncorrect usage, too few arguments in command\n"
       "Incorrect usage, too many arguments in command\nFirst argument must be at least one character long\n"
       "Incorrect usage, too many arguments in command\nNo substitution rule defined for `/nosuch'\n"
       "Too many arguments in command\n"},
  });
}

// Compares a debugger with no symbols at all to one that knows minimal symbols only. With the
// latter, info line can resolve compute or an address to a symbol and offset, but list still fails
// because it needs line tables.
TEST(SourceListing, WithoutDebuggingSymbols) {
  // Loaded by a command inside the second case only, so the other two start without symbols.
  const std::string prog = fixture_path("syms_static");
  // The same message appears after minimal symbols are loaded, so it tells of absent debugging
  // symbols and not of an absent file. It ends in a newline, which lets the cases join one copy
  // for each failing command.
  const std::string no_table = "No symbol table is loaded.  Use the \"file\" command.\n";
  // In the first case info source reports to standard output and is no error; the other four
  // commands each add one no_table. In the second, 0x401205 lies five bytes past the start of
  // helper at 0x401200, hence <helper+5>. Its errors come from list compute, nosuch and nosuch.c:3
  // in turn, and the listsize line at the end shows that the run went on after them.
  expect_dorv_cases({
      {"no symbols at all", batch({"info source", "list", "list 10,20", "list compute", "info line compute"}), "",
       "No current source file.\n", no_table + no_table + no_table + no_table},
      {"minimal symbols only", batch({"symbol-file " + prog, "list compute", "info line compute", "info line *0x401205",
                                      "info line nosuch", "info line nosuch.c:3", "show listsize"}),
       "",
       "(no debugging symbols found)\n"
       "No line number information available for address 0x4011d0 <compute>\n"
       "No line number information available for address 0x401205 <helper+5>\n"
       "Number of source lines dorv will list by default is 10.\n",
       no_table + "Function \"nosuch\" not defined.\n" + no_table},
      {"searches need a file", batch({"forward-search x"}), "", "", "Can't find a default source file\n"},
  });
}

}  // namespace
