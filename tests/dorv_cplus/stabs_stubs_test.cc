// Methods of a class read from stabs as stubs: printed from the names built for them,
// their argument types read back from those names when first used, then called and
// resolved among overloads (past a conversion operator whose text is longer than any
// operator name); and structures known only by name that a same-named tag of
// another kind must not complete.
#include <gtest/gtest.h>

#include <regex>
#include <sstream>
#include <string>

#include "tests/dorv/dorv_run.h"

using namespace ixo::test;

namespace {

// The result lines and the errors, addresses taken out.
std::string results(std::initializer_list<std::string> commands) {
  ScratchDir dir;
  std::vector<std::string> args = dorv_batch(commands);
  args.push_back(std::string(IXO_FIXTURE_DIR) + "/cplus_stabs_stubs");
  RunResult r = run_dorv({"stubs", args}, dir);
  std::istringstream out(r.out);
  std::string line, kept;
  while (std::getline(out, line))
    if (line.rfind("$", 0) == 0 || line.rfind("type = ", 0) == 0 || line.rfind("    ", 0) == 0 ||
        line.rfind("}", 0) == 0 || line.rfind("Breakpoint 2", 0) == 0)
      kept += line + "\n";
  return std::regex_replace(kept + r.err, std::regex("0x[0-9a-f]+"), "ADDR");
}

TEST(StabsStubMethods, PrintedAndTypedFromTheirNames) {
  EXPECT_EQ(results({"set width 0", "ptype Foo", "print foo_obj.twice", "print foo_obj.sum", "print foo_obj.span", "print foo_obj.sum",
                     "print foo_obj.log", "print foo_obj.f",
                     "print foo_obj.odd"}),
            "type = class Foo {\n"
            "    int x;\n"
            "    int y;\n"
            "    int f(int, int) const;\n"
            "    int f(double);\n"
            "    static int twice(int);\n"
            "    int sum(void) const;\n"
            "    int span(int, int) const;\n"
            "    Foo(int);\n"
            "    int operator+(Foo const &) const;\n"
            "    int log(int,...);\n"
            "    int <badly mangled name 'odd__3FooZ'>;\n"
            "    int operator int const *const *const *const *const *const *const *const *const *const *const *const "
            "*(void) const;\n"
            "}\n"
            // A static method has no object parameter; "(void)" gives no parameter at all.
            "$1 = {int (int)} ADDR <Foo::twice(int)>\n"
            "$2 = {int (Foo *)} ADDR <Foo::sum(void) const>\n"
            // span shares sum's stub type; each keeps its own arguments.
            "$3 = {int (Foo *, int, int)} ADDR <Foo::span(int, int) const>\n"
            "$4 = {int (Foo *)} ADDR <Foo::sum(void) const>\n"
            "$5 = {int (Foo *, int, ...)} ADDR <Foo::log(int,...)>\n"
            "cannot resolve overloaded method `f': no arguments supplied\n"
            "Internal: Cannot demangle mangled name `odd__3FooZ'.\n");
}

TEST(StabsStubMethods, CalledAndResolvedAmongOverloads) {
  // f(1) takes f(double): f(int, int), better for the one argument given, cannot take one.
  EXPECT_EQ(results({"break stubs.cc:11", "run", "print foo_obj.f(1, 2)", "print foo_obj.f(1.5)", "print foo_obj.f(1)",
                     "print Foo::twice(21)", "print foo_obj.sum()", "print foo_obj + foo_obj", "print foo_obj.log(5)",
                     "break Foo::sum"}),
            "$1 = 6\n$2 = 104\n$3 = 104\n$4 = 42\n$5 = 7\n$6 = 6\n$7 = 5\nBreakpoint 2 at ADDR\n"
            "11\tstubs.cc: No such file or directory.\n");
}

// An enumeration, or a typedef leading back to the structure itself, under the
// structure's name leaves it incomplete (the typedef used to make it its own target).
TEST(StabsStubMethods, IncompleteStructuresKeepTheirKind) {
  EXPECT_EQ(results({"ptype shade_ptr", "print *shade_ptr", "ptype hidden_ptr", "print *hidden_ptr"}),
            "type = struct shade {\n"
            "    <incomplete type>\n"
            "} *\n"
            "$1 = <incomplete type>\n"
            "type = struct Hidden {\n"
            "    <incomplete type>\n"
            "} *\n"
            "$2 = <incomplete type>\n");
}

}  // namespace
