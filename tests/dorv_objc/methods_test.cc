// Objective-C methods of a clang program: the selectors and classes listed by pattern,
// breakpoints on method and selector specifications (the menu when several classes have
// the selector), and steps into message sends that stop in the method the send reaches,
// not in the dispatcher; a class chain that loops ends the search.
#include <gtest/gtest.h>

#include <regex>
#include <string>
#include <vector>

#include "tests/dorv/dorv_run.h"

using namespace ixo::test;

namespace {

// Output and errors with addresses as ADDR.
std::string run(const std::string& fixture, std::initializer_list<std::string> commands,
                const std::string& input = "") {
  ScratchDir dir;
  std::vector<std::string> args = dorv_batch(commands);
  args.push_back(fixture_path(fixture));
  DorvCase c{"objc", args, input};
  RunResult r = run_dorv(c, dir);
  std::string text = std::regex_replace(r.out + r.err, std::regex("0x[0-9a-f]+"), "ADDR");
  return std::regex_replace(text, std::regex("/[^ :]*/fixtures/"), "");
}

TEST(ObjcMethods, SelectorsAndClasses) {
  const struct {
    const char* command;
    const char* expect;
  } cases[] = {
      {"info selectors ba", "Selectors matching \"ba\":\n\nbar: baz\n"},
      {"info selectors", "Selectors matching \"*\":\n\nbar:   baz    qux:y:\n"},
      {"info selectors +", "Selectors matching \"\":\n\nbaz\n"},
      {"info selectors - q", "Selectors matching \"q\":\n\nqux:y:\n"},
      {"info selectors r:$", "Selectors matching \"r:$\":\n\nbar:\n"},
      {"info selectors zz", "No selectors matching \"zz\"\n"},
      {"info classes Fo", "Classes matching \"Fo\":\n\nFoo      Foo(Cat)\n"},
      {"info classes", "Classes matching \"*\":\n\nBar      Foo      Foo(Cat)\n"},
      {"info classes Bar$", "Classes matching \"Bar$\":\n\nBar\n"},
      {"info classes \\(", "Invalid regexp (Unmatched ( or \\(): \\(\n"},
  };
  for (const auto& c : cases) EXPECT_EQ(run("objc_methods", {c.command}), c.expect) << c.command;
}

TEST(ObjcMethods, BreakpointsOnMethods) {
  for (const char* fixture : {"objc_methods", "objc_methods_pie"}) {
    SCOPED_TRACE(fixture);
    EXPECT_EQ(run(fixture, {"break main", "break qux:y:", "break -[Foo bar:]", "break +[Foo baz]",
                            "break '-[Foo(Cat) qux:y:]'", "break -[Foo nosuch]"}),
              "Breakpoint 1 at ADDR: file runtime.c, line 97.\n"
              "Breakpoint 2 at ADDR: file methods.m, line 29.\n"
              "Breakpoint 3 at ADDR: file methods.m, line 21.\n"
              "Breakpoint 4 at ADDR: file methods.m, line 24.\n"
              "Breakpoint 5 at ADDR: file methods.m, line 29.\n"
              "Make breakpoint pending on future shared library load? (y or [n]) "
              "[answered N; input not from terminal]\n"
              "Function \"-[Foo nosuch]\" not defined.\n");
  }
}

// Displayed message expressions print back as they were written: arguments after a
// selector's colons, and arguments beyond them after commas.
TEST(ObjcMethods, MessageExpressionsPrintBack) {
  std::string out = run("objc_methods", {"break 100", "run", "set language objective-c",
                                         "display [&foo bar: 1, 2, 3]", "display [&foo qux: 1 y: 2]",
                                         "display [&foo baz]", "display [&foo bar: 4]", "info display"});
  EXPECT_NE(out.find("Auto-display expressions now in effect:\nNum Enb Expression\n"
                     "4:   y  [(&foo) bar: 4]\n3:   y  [(&foo) baz]\n2:   y  [(&foo) qux: 1 y: 2]\n"
                     "1:   y  [(&foo) bar: 1, 2, 3]\n"),
            std::string::npos)
      << out;
  EXPECT_EQ(out.find("internal-error"), std::string::npos) << out;
}

TEST(ObjcMethods, MenuOfImplementations) {
  EXPECT_EQ(run("objc_methods", {"break bar:"}, "1\n"),
            "[0] cancel\n[1] all\n"
            "[2] -[Bar bar:] at methods.m:34\n"
            "[3] -[Foo bar:] at methods.m:21\n"
            "> Breakpoint 1 at ADDR: file methods.m, line 34.\n"
            "Breakpoint 2 at ADDR: file methods.m, line 21.\n"
            "warning: Multiple breakpoints were set.\n"
            "Use the \"delete\" command to delete unwanted breakpoints.\n");
}

// Each send in main, stepped into: the plain and the super send stop in the method they
// reach; a class that is its own superclass and a super record without a class are not
// resolved, and the step goes over the send; Sub's empty first list leads to Foo's method;
// a receiver that cannot be read is reported and the step goes over the send.
TEST(ObjcMethods, StepIntoMessageSends) {
  for (const char* fixture : {"objc_methods", "objc_methods_pie"}) {
    SCOPED_TRACE(fixture);
    std::string out = run(fixture, {"break 100", "run", "step", "finish", "next", "step", "finish", "next", "step",
                                    "finish", "next", "step", "step", "step", "finish", "next", "step"});
    // Where each command stopped: the method's frame line, or the line of main.
    std::regex stops("\n(-\\[[^\\]]*\\] \\([^)]*\\)|[0-9]+)\t?");
    std::string where;
    for (std::sregex_iterator it(out.begin(), out.end(), stops), end; it != end; ++it) where += (*it)[1].str() + "\n";
    EXPECT_EQ(where,
              "100\n-[Foo bar:] (self=ADDR, _cmd=ADDR, a=3)\n21\n100\n"
              "101\n-[Foo(Cat) qux:y:] (self=ADDR, _cmd=ADDR, a=1, b=2)\n29\n101\n"
              "102\n-[Bar bar:] (self=ADDR, _cmd=ADDR, a=5)\n34\n102\n"
              "103\n104\n105\n-[Foo bar:] (self=ADDR, _cmd=ADDR, a=4)\n21\n105\n106\n107\n")
        << out;
    EXPECT_EQ(out.find("objc_msgSend ("), std::string::npos) << out;
    EXPECT_NE(out.find("Unable to determine target of Objective-C method call (ignoring):\n"
                       "Cannot access memory at address ADDR\n"),
              std::string::npos)
        << out;
  }
}

}  // namespace
