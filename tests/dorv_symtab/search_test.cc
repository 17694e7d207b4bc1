// info functions, variables, types and sources over a program known by its minimal
// symbols, their expression errors, and the overlay commands.
#include <gtest/gtest.h>

#include "tests/dorv/dorv_run.h"

using namespace ixo::test;

namespace {

// Builds the arguments of a run that loads syms_static first and then gives each command its own
// -ex, in the order listed. Loading is itself a command here, so its message heads the output of
// every run made this way.
std::vector<std::string> batch(std::initializer_list<std::string> commands) {
  std::vector<std::string> args = {"-nx", "-batch", "-ex", "symbol-file " + fixture_path("syms_static")};
  for (const std::string& c : commands) {
    args.push_back("-ex");
    args.push_back(c);
  }
  return args;
}

// What loading prints for a file without debugging symbols. It goes to standard output, so even
// the cases that expect nothing but errors must name it there.
const std::string kLoaded = "(no debugging symbols found)\n";

// Symbols sort by address and not by name: _start comes last at 0x00401220, although by name it
// would precede compute. The addresses are written out in full, so relinking the fixture with
// another layout breaks these cases. Without a match the heading still appears, but the
// "Non-debugging symbols" part is left out.
TEST(SymbolSearch, NonDebuggingSymbolsInAddressOrder) {
  expect_dorv_cases({
      {"all functions", batch({"info functions"}), "",
       kLoaded + "All defined functions:\n\nNon-debugging symbols:\n0x004011d0  compute\n0x00401200  helper\n"
                 "0x00401220  _start\n"},
      {"functions by expression", batch({"info functions ^c"}), "",
       kLoaded + "All functions matching regular expression \"^c\":\n\nNon-debugging symbols:\n0x004011d0  compute\n"},
      {"variables of data, bss and read-only data", batch({"info variables"}), "",
       kLoaded + "All defined variables:\n\nNon-debugging symbols:\n0x0040012c  greeting\n0x00402238  global_data\n"
                 "0x0040223c  static_data\n0x00402240  bss_var\n0x00402244  counter\n"},
      {"nothing matches", batch({"info variables nosuch", "info types"}), "",
       kLoaded + "All variables matching regular expression \"nosuch\":\nAll defined types:\n"},
  });
}

// An error does not end a batch run: the four operator commands yield four messages in one run.
// Having minimal symbols is not enough for info sources, which fails although the file is loaded.
// The breakpoint line shows 0x4011d0 unpadded, where the listings pad the same address to eight
// digits.
TEST(SymbolSearch, Errors) {
  expect_dorv_cases({
      {"a bad expression", batch({"info functions ["}), "", kLoaded,
       "Invalid regexp (Invalid regular expression): [\n"},
      {"operators", batch({"info functions operator (", "info functions operator ?", "info functions operator [",
                           "info functions operator @"}),
       "", kLoaded,
       "`operator ()' must be specified without whitespace in `()'\n"
       "`operator ?:' must be specified without whitespace in `?:'\n"
       "`operator []' must be specified without whitespace in `[]'\n`operator @' not supported\n"},
      {"sources without debugging symbols", batch({"info sources"}), "", kLoaded,
       "No symbol table is loaded.  Use the \"file\" command.\n"},
      {"rbreak sets a breakpoint on each match", batch({"rbreak ^comp"}), "",
       kLoaded + "Breakpoint 1 at 0x4011d0\n<function, no debug info> compute;\n"},
  });
}

TEST(SymbolSearch, CxxNamesByDemangledName) {
  ScratchDir dir;
  RunResult r = run_dorv({"cxx", {"-nx", "-batch", "-ex", "symbol-file " + fixture_path("syms_cxx"), "-ex",
                                  "info functions twice"}},
                         dir);
  // The mangled name _Z5twicei contains "twice" as well, so the match alone proves nothing; the
  // printed parameter list shows that the demangled name is used.
  EXPECT_EQ(r.out, kLoaded + "All functions matching regular expression \"twice\":\n\nNon-debugging symbols:\n"
                             "0x00000000  twice(int)\n");
}

// Mapping and unmapping need overlay debugging switched on, while list-overlays answers in any
// mode. The short forms ov and ovly are accepted, and mode changes are silent unless verbose is
// on. In the verbose case symbol-file has already run before the setting changes, so the loading
// message stays the same.
TEST(Overlays, CommandsAndErrors) {
  expect_dorv_cases({
      {"off by default", batch({"overlay map-overlay .text", "overlay unmap-overlay .text", "overlay list-overlays"}),
       "", kLoaded + "No sections are mapped.\n",
       "Overlay debugging not enabled.  Use either the 'overlay auto' or\nthe 'overlay manual' command.\n"
       "Overlay debugging not enabled.  Use either the 'overlay auto' or\nthe 'overlay manual' command.\n"},
      {"manual mode", batch({"overlay manual", "overlay map-overlay", "overlay map-overlay .nosuch",
                             "overlay map-overlay .text", "overlay unmap-overlay .nosuch", "overlay unmap-overlay .text",
                             "overlay list-overlays", "overlay load-target", "ov off", "ovly auto"}),
       "", kLoaded + "No sections are mapped.\n",
       "Argument required: name of an overlay section\nNo overlay section called .nosuch\n"
       // .text is not an overlay section: its load and run addresses are the same.
       "No overlay section called .text\nNo overlay section called .nosuch\nSection .text is not mapped\n"
       "This target does not know how to read its overlay state.\n"},
      {"verbose mode names each change on a line of its own",
       batch({"set verbose on", "overlay manual", "overlay auto", "overlay off"}), "",
       kLoaded + "Overlay debugging enabled.\nAutomatic overlay debugging enabled.\nOverlay debugging disabled.\n"},
      {"lookups unchanged with overlays on", batch({"overlay manual", "info functions ^_start"}), "",
       kLoaded + "All functions matching regular expression \"^_start\":\n\nNon-debugging symbols:\n"
                 "0x00401220  _start\n"},
  });
}

}  // namespace

namespace {

// A typedef of a header that three units include is listed once under the header, however
// many units repeat it; a typedef of one unit stays under that unit.
TEST(SymbolSearch, HeaderTypedefOnceForAllUnits) {
  ScratchDir dir;
  // The program is given as an argument and has debugging symbols, so kLoaded does not head this
  // output.
  RunResult r = run_dorv({"units", {"-nx", "-batch", "-ex", "info types units_", fixture_path("units")}}, dir);
  // The whole text is compared, so a second units_count line from another unit would fail the
  // test.
  EXPECT_EQ(r.out, "All types matching regular expression \"units_\":\n\nFile units.h:\n"
                   "typedef unsigned int units_count;\n\nFile units_c.c:\ntypedef unsigned int units_local;\n");
  EXPECT_EQ(r.err, "");
}

}  // namespace
