// The overlay manager's event breakpoint and what following its events changes: the
// fixture's overlay section runs at one address and is loaded from a copy in its data,
// and the program counts the breakpoint instructions it finds in that copy; and reading
// at the load addresses of overlays that nothing maps.
#include <gtest/gtest.h>

#include <regex>
#include <string>
#include <vector>

#include "tests/dorv_target/program_run.h"

using namespace ixo::test;

namespace {

// Automatic mode enables the breakpoint at _ovly_debug_event: each of the program's three
// calls is a hit that does not stop it, and a breakpoint in the overlay is planted only
// where it runs. Without automatic mode the breakpoint stays disabled; manual mode also
// plants a copy in the load image, and with overlay debugging off there is no overlay.
TEST(DorvOverlay, EventBreakpointAndLoadImageCopies) {
  struct Case {
    const char* mode;
    bool map;
    int traps;
    const char* event_row;
  };
  const std::vector<Case> cases = {
      {"auto", true, 0, "keep y +0x[0-9a-f]+ <_ovly_debug_event>\n\tbreakpoint already hit 3 times\n"},
      {"manual", true, 1, "keep n +0x[0-9a-f]+ <_ovly_debug_event>\n(?!\t)"},
      {"off", false, 0, "keep n +0x[0-9a-f]+ <_ovly_debug_event>\n(?!\t)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.mode);
    ScratchDir dir;
    std::vector<std::string> commands = ex({std::string("overlay ") + c.mode});
    if (c.map) commands = commands + ex({"overlay map-overlay .ovly0"});
    commands = commands + ex({"break in_overlay", "run", "print traps", "delete 1", "continue",
                              "maintenance info breakpoints"});
    RunResult r = run_under_dorv(dir, commands + std::vector<std::string>{fixture_path("target_overlay")});
    // The first stop is the user's breakpoint, not the event hook.
    std::regex stops("\nBreakpoint 1, 0x[0-9a-f]+ in in_overlay \\(\\)\n\\$1 = " + std::to_string(c.traps) +
                     "\n\nProgram exited normally.\n");
    EXPECT_TRUE(std::regex_search(r.out, stops)) << r.out;
    EXPECT_TRUE(std::regex_search(r.out, std::regex(std::string("\n-[0-9]+ +overlay events ") + c.event_row)))
        << r.out;
    EXPECT_EQ(r.err, "");
  }
}

// An address where an unmapped overlay is loaded reads that overlay's own bytes from the
// file (the two bodies differ in their seventh byte), and a function of one has its load
// address for a value.
TEST(DorvOverlay, LoadAddressesReadTheOverlaysContents) {
  ScratchDir dir;
  RunResult r = run_under_dorv(dir, ex({"overlay manual", "x/7xb 0x600000", "x/7xb 0x601000", "print f2",
                                        "overlay map .ovly1", "print f2"}) +
                                        std::vector<std::string>{fixture_path("target_two_overlays")});
  EXPECT_TRUE(matches(r.out, "^0x600000 <[^>]*>:\t0x55\t0x89\t0xe5\t0x8b\t0x45\t0x08\t0x8b\n"
                             "0x601000 <[^>]*>:\t0x55\t0x89\t0xe5\t0x8b\t0x45\t0x08\t0x6b\n"
                             "\\$1 = \\{int \\(int\\)\\} 0x601000 <\\*f2\\*>\n"
                             "\\$2 = \\{int \\(int\\)\\} 0x500000 <f2>\n$"));
  EXPECT_EQ(r.err, "");
}

}  // namespace
