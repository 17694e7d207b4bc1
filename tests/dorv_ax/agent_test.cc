// "maintenance agent" at a breakpoint stop in main of a real program: the listings of
// expressions over its globals, worked out by hand from the compiler's rules with the
// globals' addresses as the debugger prints them, and the command's errors.
#include <gtest/gtest.h>

#include <map>
#include <regex>
#include <string>
#include <vector>

#include "tests/dorv/dorv_run.h"

using namespace ixo::test;

namespace {

const char* const kGlobals[] = {"g", "uc", "p", "a", "i", "s", "sp", "bf"};

// A batch run on the fixture: the stop in main, the addresses of the globals, a marker,
// then the commands.
RunResult run_at_main(const std::vector<std::string>& commands, const ScratchDir& dir,
                      const std::string& program = "ax_globals") {
  DorvCase c{"agent", {"-nx", "-batch", "-ex", "break main", "-ex", "run"}, "", "", ""};
  for (const char* name : kGlobals) {
    c.args.push_back("-ex");
    c.args.push_back(std::string("print/d &") + name);
  }
  c.args.push_back("-ex");
  c.args.push_back("echo ---\\n");
  for (const std::string& command : commands) {
    c.args.push_back("-ex");
    c.args.push_back(command);
  }
  c.args.push_back(std::string(IXO_FIXTURE_DIR) + "/" + program);
  return run_dorv(c, dir);
}

// The globals' addresses as the debugger printed them, and what followed the marker.
std::map<std::string, std::string> addresses(const std::string& out, std::string* after) {
  std::map<std::string, std::string> found;
  std::smatch m;
  std::string rest = out;
  for (const char* name : kGlobals) {
    if (!std::regex_search(rest, m, std::regex("\\$[0-9]+ = ([0-9]+)\n"))) break;
    found[name] = m[1];
    rest = m.suffix();
  }
  size_t marker = rest.find("---\n");
  *after = marker == std::string::npos ? rest : rest.substr(marker + 4);
  return found;
}

TEST(MaintenanceAgent, ListingsOfGlobals) {
  ScratchDir dir;
  RunResult r = run_at_main({"maintenance agent 1+2", "maintenance agent g", "maintenance agent g * 2",
                             "maintenance agent uc + 1", "maintenance agent *p", "maintenance agent a[i]",
                             "maintenance agent s.f", "maintenance agent sp->tag", "maintenance agent bf.three",
                             "maintenance agent bf.five", "maintenance agent s.f@3",
                             "maintenance agent sizeof (a[i])", "maintenance agent (char) g",
                             "maintenance agent (unsigned char) g"},
                            dir);
  EXPECT_EQ(r.err, "");
  std::string listings;
  std::map<std::string, std::string> at = addresses(r.out, &listings);
  ASSERT_EQ(at.size(), std::size(kGlobals)) << r.out;
  EXPECT_EQ(listings,
            // 1+2
            "  0  const8 1\n  2  const8 2\n  4  add\n  5  ext 32\n  7  pop\n  8  end\n"
            // g: the int itself is recorded
            "  0  const32 " + at["g"] + "\n  5  const8 4\n  7  trace\n  8  end\n"
            // g * 2: read (and recorded) as a signed int
            "  0  const32 " + at["g"] + "\n  5  trace_quick 4\n  7  ref32\n  8  ext 32\n 10  const8 2\n 12  mul\n"
            " 13  ext 32\n 15  pop\n 16  end\n"
            // uc + 1: an unsigned byte needs no extension
            "  0  const32 " + at["uc"] + "\n  5  trace_quick 1\n  7  ref8\n  8  const8 1\n 10  add\n 11  ext 32\n"
            " 13  pop\n 14  end\n"
            // *p: the pointer is recorded as it is read, then the byte
            "  0  const32 " + at["p"] + "\n  5  trace_quick 4\n  7  ref32\n  8  const8 1\n 10  trace\n 11  end\n"
            // a[i]: the index scaled by the element's size
            "  0  const32 " + at["a"] + "\n  5  const32 " + at["i"] +
            "\n 10  trace_quick 4\n 12  ref32\n 13  ext 32\n 15  const8 4\n 17  mul\n 18  add\n 19  zero_ext 32\n"
            " 21  const8 4\n 23  trace\n 24  end\n"
            // s.f
            "  0  const32 " + at["s"] + "\n  5  const8 4\n  7  add\n  8  const8 2\n 10  trace\n 11  end\n"
            // sp->tag
            "  0  const32 " + at["sp"] + "\n  5  trace_quick 4\n  7  ref32\n  8  const8 6\n 10  add\n 11  const8 1\n"
            " 13  trace\n 14  end\n"
            // bf.three: bits 1-3 of byte 0
            "  0  const32 " + at["bf"] + "\n  5  trace_quick 1\n  7  ref8\n  8  const8 1\n 10  rsh_unsigned\n"
            " 11  zero_ext 3\n 13  pop\n 14  end\n"
            // bf.five: bits 9-13, in byte 1, signed
            "  0  const32 " + at["bf"] + "\n  5  const8 1\n  7  add\n  8  trace_quick 1\n 10  ref8\n 11  const8 1\n"
            " 13  rsh_unsigned\n 14  ext 5\n 16  pop\n 17  end\n"
            // s.f@3: three shorts from s.f
            "  0  const32 " + at["s"] + "\n  5  const8 4\n  7  add\n  8  const8 6\n 10  trace\n 11  end\n"
            // sizeof (a[i]): no code for a[i]
            "  0  const8 4\n  2  pop\n  3  end\n"
            // (char) g and (unsigned char) g: the narrower type's extension
            "  0  const32 " + at["g"] + "\n  5  trace_quick 4\n  7  ref32\n  8  ext 32\n 10  ext 8\n 12  pop\n"
            " 13  end\n"
            "  0  const32 " + at["g"] + "\n  5  trace_quick 4\n  7  ref32\n  8  ext 32\n 10  zero_ext 8\n 12  pop\n"
            " 13  end\n");
}

// In a position-independent program the globals' addresses are the relocated ones.
TEST(MaintenanceAgent, RelocatedGlobals) {
  ScratchDir dir;
  RunResult r = run_at_main({"maintenance agent g * 2", "maintenance agent s.f"}, dir, "ax_globals_pie");
  EXPECT_EQ(r.err, "");
  std::string listings;
  std::map<std::string, std::string> at = addresses(r.out, &listings);
  ASSERT_EQ(at.size(), std::size(kGlobals)) << r.out;
  EXPECT_NE(at["g"], "0");
  EXPECT_EQ(listings,
            "  0  const32 " + at["g"] + "\n  5  trace_quick 4\n  7  ref32\n  8  ext 32\n 10  const8 2\n 12  mul\n"
            " 13  ext 32\n 15  pop\n 16  end\n"
            "  0  const32 " + at["s"] + "\n  5  const8 4\n  7  add\n  8  const8 2\n 10  trace\n 11  end\n");
}

TEST(MaintenanceAgent, Errors) {
  ScratchDir dir;
  RunResult r = run_at_main({"maintenance agent $foo", "maintenance agent g == i",
                             "maintenance agent (struct rec) g", "maintenance agent s.f@i",
                             "maintenance agent &$esp", "maintenance agent s.nothere", "maintenance agent",
                             "overlay manual", "maintenance agent 1"},
                            dir);
  std::string listings;
  addresses(r.out, &listings);
  EXPECT_EQ(listings, "");
  EXPECT_EQ(r.err,
            "DORV agent expressions cannot use convenience variables.\n"
            "Unsupported operator in expression.\n"
            "Invalid type cast: intended type must be scalar.\n"
            "Right operand of `@' must be a constant, in agent expressions.\n"
            "Operand of `&' is in a register, and has no address.\n"
            "Couldn't find member named `nothere' in struct/union `rec'\n"
            "Argument required (expression to translate).\n"
            "DORV can't do agent expression translation with overlays.\n");
}

}  // namespace
