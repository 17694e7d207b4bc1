// The command line: usage errors, option letters, files that are not ELF, archives.
#include <gtest/gtest.h>

#include "tests/harness/harness.h"
#include "tests/skarv/elf_builder.h"

using namespace ixo::test;

namespace {

// Runs the skarv program with small argument lists and compares its exit status, standard output
// and standard error with fixed text. usage_text holds the help text in one place, because the
// usage-error tests expect it on standard error and the help test expects it on standard output.
// Table tests hand their cases to expect_cases; tests that look for a part of the output, or for
// something absent from it, call run and search the result themselves. Files that no fixture
// provides are written to a ScratchDir first, and their full paths then appear in the expected
// messages.
std::string usage_text() {
  return "Usage: skarv <option(s)> elf-file(s)\n"
         " Display information about the contents of ELF format files\n"
         " Options are:\n"
         "  -a --all               Equivalent to: -h -l -S -s -r -d -V -A -I\n"
         "  -h --file-header       Display the ELF file header\n"
         "  -l --program-headers   Display the program headers\n"
         "     --segments          An alias for --program-headers\n"
         "  -S --section-headers   Display the sections' header\n"
         "     --sections          An alias for --section-headers\n"
         "  -g --section-groups    Display the section groups\n"
         "  -t --section-details   Display the section details\n"
         "  -e --headers           Equivalent to: -h -l -S\n"
         "  -s --syms              Display the symbol table\n"
         "      --symbols          An alias for --syms\n"
         "  -n --notes             Display the core notes (if present)\n"
         "  -r --relocs            Display the relocations (if present)\n"
         "  -u --unwind            Display the unwind info (if present)\n"
         "  -d --dynamic           Display the dynamic section (if present)\n"
         "  -V --version-info      Display the version sections (if present)\n"
         "  -A --arch-specific     Display architecture specific information (if any).\n"
         "  -D --use-dynamic       Use the dynamic section info when displaying symbols\n"
         "  -x --hex-dump=<number> Dump the contents of section <number>\n"
         "  -w[liaprmfFsoR] or\n"
         "  --debug-dump[=line,=info,=abbrev,=pubnames,=aranges,=macro,=frames,=str,=loc,=Ranges]\n"
         "                         Display the contents of DWARF2 debug sections\n"
         "  -I --histogram         Display histogram of bucket list lengths\n"
         "  -W --wide              Allow output width to exceed 80 characters\n"
         "  @<file>                Read options from <file>\n"
         "  -H --help              Display this information\n"
         "  -v --version           Display the version number of skarv\n";
}

// The braces are a placeholder, so this path is used only in tables given to expect_cases. Direct
// calls of run take fixture_path() instead.
const std::string obj = "{fixtures}/skarv_obj32";

TEST(SkarvDriver, UsageErrors) {
  const std::string u = usage_text();
  // -D and -W only modify a display, so either one with a file but no display option still ends in
  // the usage text. A lone -h gets a warning before that text, while -h -l without a file sets no
  // expected error or status and rests on the defaults of the case. -i is not in the option list,
  // and its error line comes before the usage text.
  expect_cases(program_path("skarv"), {
      {.name = "no arguments", .args = {}, .expect_err = u, .expect_status = 1},
      {.name = "only -D", .args = {"-D", obj}, .expect_err = u, .expect_status = 1},
      {.name = "only -W", .args = {"-W", obj}, .expect_err = u, .expect_status = 1},
      {.name = "nothing to do", .args = {"-h"},
       .expect_err = "skarv: Warning: Nothing to do.\n" + u, .expect_status = 1},
      {.name = "two options, no file", .args = {"-h", "-l"}},
      {.name = "-i", .args = {"-i", "3", obj},
       .expect_err = "skarv: Error: Invalid option '-i'\n" + u, .expect_status = 1},
  });
}

TEST(SkarvDriver, HelpGoesToStandardOutput) {
  RunResult r = run({.program = program_path("skarv"), .args = {"--help"}});
  EXPECT_EQ(r.status, 0);
  // Only the start is compared, because a line on reporting bugs follows the option list. The cut
  // has the length of the expected text, so a changed or missing option line still fails.
  EXPECT_EQ(r.out.substr(0, usage_text().size()), usage_text());
  EXPECT_NE(r.out.find("Report bugs to"), std::string::npos);
  EXPECT_EQ(r.err, "");
}

TEST(SkarvDriver, FilesThatCannotBeShown) {
  expect_cases(program_path("skarv"), {
      {.name = "missing", .args = {"-h", "nosuch"},
       .expect_err = "skarv: Error: 'nosuch': No such file\n", .expect_status = 1},
      {.name = "directory", .args = {"-h", "{dir}"},
       .expect_err = "skarv: Error: '{dir}' is not an ordinary file\n", .expect_status = 1},
  });
  ScratchDir dir;
  // A hundred bytes are more than an ELF header needs (52 or 64), so reading succeeds and the
  // magic bytes are what fails. The three bytes of the next file end inside the header, so there
  // the read itself fails.
  std::string text = dir.write("text", std::string(100, 'x'));
  std::string tiny = dir.write("tiny", "abc");
  RunResult r = run({.program = program_path("skarv"),
                     .args = {"-h", text, tiny, fixture_path("skarv_obj32")}});
  EXPECT_EQ(r.status, 1);
  // The comparison is exact, so it also fixes the order of the two errors and shows that the good
  // third file adds none. The magic-bytes message names no file; the File line on standard output
  // does that.
  EXPECT_EQ(r.err,
            "skarv: Error: Not an ELF file - it has the wrong magic bytes at the start\n"
            "skarv: Error: " + tiny + ": Failed to read file header\n");
  // Every file is named, and the good one after the bad ones is still shown.
  EXPECT_EQ(r.out.substr(0, 7 + text.size()), "\nFile: " + text);
  // The header title must follow the path directly, which proves that the file was displayed and
  // not merely named.
  EXPECT_NE(r.out.find("\nFile: " + fixture_path("skarv_obj32") + "\nELF Header:\n"),
            std::string::npos);
}

TEST(SkarvDriver, DebugOptionWarnings) {
  // The warning quotes the whole option text, not just the part that is unknown: l and line are
  // valid selections, yet they appear in the quoted 'lz' and 'foo,line'.
  expect_cases(program_path("skarv"), {
      {.name = "-wlz", .args = {"-wlz", obj},
       .expect_err = "skarv: Warning: Unrecognized debug option 'lz'\n"},
      {.name = "names", .args = {"--debug-dump=foo,line", obj},
       .expect_err = "skarv: Warning: Unrecognized debug option 'foo,line'\n"},
  });
}

TEST(SkarvDriver, Archives) {
  ScratchDir dir;
  std::string empty = dir.write("empty.a", "!<arch>\n");
  // A complete 60-byte member header: 16 bytes of name, 32 blanks for date, owner, group and mode,
  // 10 bytes of size, then the two end bytes, followed by the 4 data bytes that the size
  // announces. Only the slash that should end the name is absent, so the name is the one thing to
  // complain about.
  std::string bad = dir.write("bad.a", std::string("!<arch>\n") + "noslashname     " +
                                           std::string(32, ' ') + "4         `\nabcd");
  expect_cases(program_path("skarv"), {
      {.name = "empty", .args = {"-h", empty}},
      {.name = "bad member name", .args = {"-h", bad},
       .expect_err = "skarv: Error: " + bad + ": bad archive file name\n", .expect_status = 1},
  });
}

// Which debug section each selection shows: the name "ranges" is the address-range table,
// "Ranges" the range lists, and frames-interp also selects the frames.
TEST(SkarvDriver, DebugSelectionNames) {
  using namespace skarv_test;
  // All three sections are in one file, so a selection that shows too much is caught as well as
  // one that shows too little. The sections keep the default type, which leaves their names to
  // tell them apart.
  Layout l = build_elf({{.name = ".debug_aranges", .data = std::string(16, '\0')},
                        {.name = ".debug_ranges", .data = std::string(16, '\0')},
                        {.name = ".debug_frame", .data = std::string(16, '\0')}});
  ScratchDir dir;
  std::string f = dir.write("f", l.bytes);
  // The text in shown must be equal to an entry of headings. Otherwise the loop would expect each
  // heading to be absent and would pass when nothing is displayed.
  struct Case {
    const char* option;
    const char* shown;
  };
  const Case cases[] = {{"--debug-dump=ranges", "The section .debug_aranges contains:"},
                        {"-wr", "The section .debug_aranges contains:"},
                        {"--debug-dump=Ranges", "Contents of the .debug_ranges section:"},
                        {"-wR", "Contents of the .debug_ranges section:"},
                        {"--debug-dump=frames-interp", "The section .debug_frame contains:"},
                        {"-wF", "The section .debug_frame contains:"}};
  const char* const headings[] = {"The section .debug_aranges contains:",
                                  "Contents of the .debug_ranges section:",
                                  "The section .debug_frame contains:"};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.option);
    RunResult r = run({.program = program_path("skarv"), .args = {c.option, f}});
    // Both sides are truth values: a heading must be found exactly when it is the one the case
    // names. For -wR the .debug_ranges heading has to be present and the other two absent. The
    // std::string makes this a comparison of text rather than of pointers.
    for (const char* h : headings)
      EXPECT_EQ(r.out.find(h) != std::string::npos, std::string(h) == c.shown) << h;
  }
}

}  // namespace
