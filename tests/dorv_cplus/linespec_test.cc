// Linespecs that name C++ classes on a clang program: methods of a class and of its base,
// constructors and destructors without linkage names, operators, classes in namespaces and
// templates, the errors with their completion hint, and the menu of an
// overloaded method with the choices typed on standard input.
#include <gtest/gtest.h>

#include <regex>
#include <string>
#include <vector>

#include "tests/dorv/dorv_run.h"

using namespace ixo::test;

namespace {

std::string fixture(const char* name) { return std::string(IXO_FIXTURE_DIR) + "/" + name; }

// Output and errors with addresses as ADDR and the fixture's folder dropped.
std::string run(std::initializer_list<std::string> commands, const std::string& input = "",
                const char* program = "cplus_linespecs") {
  ScratchDir dir;
  std::vector<std::string> args = dorv_batch(commands);
  args.push_back(fixture(program));
  DorvCase c{"linespecs", args, input};
  RunResult r = run_dorv(c, dir);
  std::string text = r.out + r.err;
  text = std::regex_replace(text, std::regex("0x[0-9a-f]+"), "ADDR");
  return std::regex_replace(text, std::regex("/[^ :]*/fixtures/"), "");
}

TEST(CplusLinespecs, ClassMembersAndQualifiedNames) {
  struct Case {
    const char* spec;
    const char* expect;
  };
  const std::vector<Case> cases = {
      {"Box::Box", "Breakpoint 1 at ADDR: file linespecs.cc, line 10.\n"},
      {"Box::~Box", "Breakpoint 1 at ADDR: file linespecs.cc, line 11.\n"},
      {"Box::area", "Breakpoint 1 at ADDR: file linespecs.cc, line 6.\n"},
      {"Box::operator+=", "Breakpoint 1 at ADDR: file linespecs.cc, line 15.\n"},
      {"'Box::grow(double)'", "Breakpoint 1 at ADDR: file linespecs.cc, line 13.\n"},
      {"geo::Point::norm", "Breakpoint 1 at ADDR: file linespecs.cc, line 20.\n"},
      {"'geo::Point::norm'", "Breakpoint 1 at ADDR: file linespecs.cc, line 20.\n"},
      {"Holder<int>::get", "Breakpoint 1 at ADDR: file linespecs.cc, line 28.\n"},
      {"geo::measure", "Breakpoint 1 at ADDR: file linespecs.cc, line 22.\n"},
      {"::main", "Breakpoint 1 at ADDR: file linespecs.cc, line 32.\n"},
      {"Box::nosuch",
       "the class Box does not have any method named nosuch\n"
       "Hint: try 'Box::nosuch<TAB> or 'Box::nosuch<ESC-?>\n(Note leading single quote.)\n"},
      {"'Box::nosuch'",
       "the class Box does not have any method named nosuch\n"
       "Hint: try 'Box::nosuch'<TAB> or 'Box::nosuch'<ESC-?>\n(Note leading single quote.)\n"},
      {"Box::operator-",
       "the class Box does not have any method named operator-\n"
       "Hint: try 'Box::operator-<TAB> or 'Box::operator-<ESC-?>\n(Note leading single quote.)\n"},
      {"Shape::~Shape",
       "the class `Shape' does not have destructor defined\n"
       "Hint: try 'Shape::~Shape<TAB> or 'Shape::~Shape<ESC-?>\n(Note leading single quote.)\n"},
      {"Box::~Shape", "name of destructor must equal name of class\n"},
      // A file name before a qualified name is part of the name looked up.
      {"linespecs.cc:Box::operator+=",
       "Can't find member of namespace, class, struct, or union named \"linespecs.cc:Box::operator+=\"\n"
       "Hint: try 'linespecs.cc:Box::operator+=<TAB> or 'linespecs.cc:Box::operator+=<ESC-?>\n"
       "(Note leading single quote.)\n"},
      {"geo::nosuch",
       "Can't find member of namespace, class, struct, or union named \"geo::nosuch\"\n"
       "Hint: try 'geo::nosuch<TAB> or 'geo::nosuch<ESC-?>\n(Note leading single quote.)\n"},
      {"Holder<int::get", "malformed template specification in command\n"},
      // The colons of a condition belong to the condition, not to the location.
      {"linespecs.cc:32 if geo::measure(1) == 1", "Breakpoint 1 at ADDR: file linespecs.cc, line 32.\n"},
      {"linespecs.cc:main if geo::measure(1) == 1", "Breakpoint 1 at ADDR: file linespecs.cc, line 32.\n"},
  };
  for (const Case& c : cases) EXPECT_EQ(run({std::string("break ") + c.spec}), c.expect) << c.spec;
}

const char* kMenu =
    "[0] cancel\n[1] all\n"
    "[2] Box::grow(int, int) at linespecs.cc:14\n"
    "[3] Box::grow(double) at linespecs.cc:13\n"
    "[4] Box::grow(int) at linespecs.cc:12\n"
    "> ";

TEST(CplusLinespecs, OverloadMenu) {
  struct Case {
    const char* answer;
    std::string expect;
  };
  const std::vector<Case> cases = {
      {"2 2 7\n", std::string(kMenu) + "duplicate request for 2 ignored.\nNo choice number 7.\n"
                                       "Breakpoint 1 at ADDR: file linespecs.cc, line 14.\n"},
      {"4 3\n", std::string(kMenu) + "Breakpoint 1 at ADDR: file linespecs.cc, line 12.\n"
                                     "Breakpoint 2 at ADDR: file linespecs.cc, line 13.\n"
                                     "warning: Multiple breakpoints were set.\n"
                                     "Use the \"delete\" command to delete unwanted breakpoints.\n"},
      // "all" after a pick still gives every choice once.
      {"3 1\n", std::string(kMenu) + "Breakpoint 1 at ADDR: file linespecs.cc, line 14.\n"
                                     "Breakpoint 2 at ADDR: file linespecs.cc, line 13.\n"
                                     "Breakpoint 3 at ADDR: file linespecs.cc, line 12.\n"
                                     "warning: Multiple breakpoints were set.\n"
                                     "Use the \"delete\" command to delete unwanted breakpoints.\n"},
      {"0\n", std::string(kMenu) + "canceled\n"},
      {"2 x\n", std::string(kMenu) + "Arguments must be choice numbers.\n"},
      {"\n", std::string(kMenu) + "Argument required (one or more choice numbers).\n"},
      {"", std::string(kMenu) + "Argument required (one or more choice numbers).\n"},
  };
  for (const Case& c : cases) EXPECT_EQ(run({"break Box::grow"}, c.answer), c.expect) << c.answer;
  // Nothing was set by the refused answers.
  EXPECT_EQ(run({"break Box::grow", "info breakpoints"}, "0\n"), std::string(kMenu) + "No breakpoints or watchpoints.\ncanceled\n");
}

TEST(CplusLinespecs, ChosenOverloadIsKeptAcrossTheRun) {
  // The breakpoint is kept by the chosen function's linkage name, so the run stops there
  // and nowhere else.
  std::string out = run({"break Box::grow", "run", "bt 1", "info frame", "set print demangle off", "bt 1", "continue"},
                        "3\n");
  EXPECT_NE(out.find("Breakpoint 1, Box::grow (this=ADDR, by=2)"), std::string::npos) << out;
  // Frame lines and the frame's details name the function without its parameter list;
  // without demangling, by its linkage name.
  EXPECT_NE(out.find("\n#0  Box::grow (this=ADDR, by=2)"), std::string::npos) << out;
  EXPECT_NE(out.find("\n eip = ADDR in Box::grow"), std::string::npos) << out;
  EXPECT_EQ(out.find("Box::grow(double) ("), std::string::npos) << out;
  EXPECT_NE(out.find("\n#0  _ZN3Box4growEd (this=ADDR, by=2)"), std::string::npos) << out;
  EXPECT_NE(out.find("exited normally"), std::string::npos) << out;
  size_t stops = 0;
  for (size_t at = out.find("\nBreakpoint 1, "); at != std::string::npos; at = out.find("\nBreakpoint 1, ", at + 1)) stops++;
  EXPECT_EQ(stops, 1u) << out;
}

// The dropped copy's line rows sit at address 0 and in no function: they are no location.
TEST(CplusLinespecs, TheDroppedCopyOfAnInlineFunctionIsNoLocation) {
  const char* one = "Breakpoint 1 at ADDR: file inline_twice.h, line 3.\n";
  EXPECT_EQ(run({"break twice"}, "", "cplus_inline_twice"), one);
  EXPECT_EQ(run({"break inline_twice.h:3"}, "", "cplus_inline_twice"), one);
  std::string out = run({"break twice", "run", "continue", "continue"}, "", "cplus_inline_twice");
  EXPECT_NE(out.find("Breakpoint 1, twice (v=1)"), std::string::npos) << out;
  EXPECT_NE(out.find("Breakpoint 1, twice (v=2)"), std::string::npos) << out;
  EXPECT_NE(out.find("exited normally"), std::string::npos) << out;
}

}  // namespace
