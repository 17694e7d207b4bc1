// A small C++ program of the kind real code bases have (classes in a namespace, virtual
// methods, a std::string member, a function template), stopped in main: qualified type
// names in casts, sizeof and type commands, qualified member access (the base named with
// or without its namespace), and how the members' types and the functions print; methods
// and template instances in linespecs and expressions. Fixed and position-independent.
#include <gtest/gtest.h>

#include <initializer_list>
#include <regex>
#include <sstream>
#include <string>

#include "tests/dorv/dorv_run.h"

using namespace ixo::test;

namespace {

std::string fixture(const std::string& name) { return std::string(IXO_FIXTURE_DIR) + "/" + name; }

// Everything after the stop line, addresses replaced by ADDR, and the errors.
std::string after_stop(const std::string& program, std::initializer_list<std::string> commands) {
  ScratchDir dir;
  std::vector<std::string> args = dorv_batch(commands);
  args.push_back(fixture(program));
  RunResult r = run_dorv({"shapes", args}, dir);
  size_t stop = r.out.find("// stop here\n");
  std::string out = stop == std::string::npos ? r.out : r.out.substr(stop + 13);
  return std::regex_replace(out, std::regex("0x[0-9a-f]{5,8}"), "ADDR") + r.err;
}

const std::initializer_list<std::string> kQualified = {
    "set width 0", "break 40", "run", "print (geo::Rect*)p", "print *(geo::Rect*)p", "whatis (geo::Rect*)0",
    "ptype geo::Rect*", "print sizeof(geo::Rect)", "print sizeof (geo::Circle*)", "print c.geo::Shape::name",
    "print ((geo::Rect*)p)->geo::Rect::w", "whatis (const geo::Rect*)p", "print (geo::Nothing*)p",
    "print ('geo::Circle'*)p", "print c.Shape::name", "print p->Shape::name", "print c.Nope::r",
    "whatis p->Shape::name"};

const char kQualifiedOut[] =
    "$1 = (geo::Rect *) ADDR\n"
    "$2 = {<geo::Shape> = {_vptr$Shape = ADDR, name = ADDR \"rect\"}, w = 2, h = 3}\n"
    "type = geo::Rect *\n"
    "type = struct geo::Rect : public geo::Shape {\n"
    "    int w;\n"
    "    int h;\n"
    "  public:\n"
    "    virtual int area() const;\n"
    "} *\n"
    "$3 = 16\n"
    "$4 = 4\n"
    "$5 = ADDR \"circle\"\n"
    "$6 = 2\n"
    "type = const geo::Rect *\n"
    "$7 = (geo::Circle *) ADDR\n"
    // A base named without its namespace.
    "$8 = ADDR \"circle\"\n"
    "$9 = ADDR \"rect\"\n"
    "type = const char *\n"
    // A name that is not a type nested in geo is read as a member, as before.
    "A syntax error in expression, near `)p'.\n"
    "There is no member named Nope::r.\n";

TEST(CplusShapes, QualifiedTypeNames) {
  EXPECT_EQ(after_stop("cplus_shapes", kQualified), kQualifiedOut);
  EXPECT_EQ(after_stop("cplus_shapes_pie", kQualified), kQualifiedOut);
}

// A static member read before the program runs, and again through an object of a derived
// class once it runs: a position-independent program has moved by then.
TEST(CplusShapes, StaticMemberBeforeAndAfterTheProgramMoves) {
  for (const char* program : {"cplus_shapes", "cplus_shapes_pie"}) {
    EXPECT_EQ(after_stop(program, {"print outer::inner::S::sm", "break 40", "run", "print derived",
                                   "print outer::inner::S::sm"}),
              "$2 = {<outer::inner::S> = {static sm = 42, k = 5}, own = 6}\n$3 = 42\n")
        << program;
  }
}

// Once the program is gone (killed, or exited after a second run), a position-independent
// program is back at its file's addresses, where the pointers of its data point: values,
// addresses and breakpoint locations read as they did before "run".
TEST(CplusShapes, AddressesAfterTheProgramIsGone) {
  for (const char* program : {"cplus_shapes", "cplus_shapes_pie"}) {
    ScratchDir dir;
    std::vector<std::string> args =
        dorv_batch({"print named", "print &named", "break 40", "run", "print named", "kill", "print named",
                    "print &named", "info breakpoints", "run", "print named", "continue", "print named", "print &named",
                    "info breakpoints"});
    args.push_back(fixture(program));
    RunResult r = run_dorv({"shapes", args}, dir);
    std::smatch m;
    ASSERT_TRUE(std::regex_search(r.out, m, std::regex("\\$1 = (\\{static name = 0x[0-9a-f]+ \"named\", id = 7\\})\n"
                                                        "\\$2 = (\\(Named \\*\\) 0x[0-9a-f]+)\n"
                                                        "Breakpoint 1 at (0x[0-9a-f]+):")))
        << r.out;
    const std::string value = m[1], address = m[2];
    std::string location = m[3];
    location = "0x" + std::string(10 - location.size(), '0') + location.substr(2);
    for (const char* n : {"$4 = ", "$7 = "}) EXPECT_NE(r.out.find(n + value + "\n"), std::string::npos) << n << r.out;
    for (const char* n : {"$5 = ", "$8 = "}) EXPECT_NE(r.out.find(n + address + "\n"), std::string::npos) << n << r.out;
    // While it runs, the pointer is where the dynamic loader moved it.
    for (const char* n : {"\\$3 = ", "\\$6 = "}) {
      std::regex running(std::string(n) + "\\{static name = 0x[0-9a-f]+ \"named\", id = 7\\}\n");
      EXPECT_TRUE(std::regex_search(r.out, running)) << n << r.out;
    }
    const std::string row = "1       breakpoint     keep y   " + location + " in main\n";
    size_t first = r.out.find(row);
    EXPECT_NE(first, std::string::npos) << r.out;
    EXPECT_NE(r.out.find(row, first + 1), std::string::npos) << r.out;
    EXPECT_EQ(r.err, "");
  }
}

TEST(CplusShapes, MemberTypesAndFunctions) {
  // A typedef in a namespace is named with it; a function printed with a format is its
  // address, and "output" writes it alone; adjacent string literals are one string.
  EXPECT_EQ(after_stop("cplus_shapes", {"break 40", "run", "whatis c.label", "ptype geo::Circle",
                                             "print/x main", "print/a main", "output/x main", "print/d 1",
                                             "print \"hi\" \"there\"", "print sizeof(\"ab\"  \"c\")"}),
            "type = std::string\n"
            "type = struct geo::Circle : public geo::Shape {\n"
            "    int r;\n"
            "    std::string label;\n"
            "  public:\n"
            "    virtual int area() const;\n"
            "}\n"
            "$1 = ADDR\n"
            "$2 = ADDR <main>\n"
            "ADDR$3 = 1\n$4 = \"hithere\"\n$5 = 4\n");
}

// A method named by its class alone, without the namespace, and a template instance by
// its name with the argument list, in breakpoints, calls and the functions listing; an
// operator the program has no code for.
TEST(CplusShapes, MethodsAndTemplateInstances) {
  ScratchDir dir;
  std::vector<std::string> args =
      dorv_batch({"set width 0", "info functions maxof", "break Rect::area", "break geo::maxof<int>", "break Nowhere::area",
                  "run", "bt 1", "continue", "bt 1", "delete", "print geo::maxof<int>(nums)", "whatis geo::maxof<int>",
                  "print grid[1]", "print grid.cells[1]"});
  args.push_back(fixture("cplus_shapes"));
  RunResult r = run_dorv({"shapes", args}, dir);
  std::string out = std::regex_replace(r.out, std::regex("0x[0-9a-f]{5,8}"), "ADDR");
  out = std::regex_replace(out, std::regex("[^ ]*/shapes.cc"), "shapes.cc");
  std::istringstream lines(out);
  std::string line, kept;
  while (std::getline(lines, line))
    for (const char* shown : {"All ", "File ", "int ", "#0 ", "$", "type = "})
      if (line.rfind(shown, 0) == 0) {
        kept += line + "\n";
        break;
      }
  EXPECT_EQ(kept,
            "All functions matching regular expression \"maxof\":\nFile shapes.cc:\n"
            "int geo::maxof<int>(int const*);\n"
            "#0  geo::maxof<int> (v=ADDR) at shapes.cc:22\n"
            "#0  geo::Rect::area (this=ADDR) at shapes.cc:13\n"
            "$1 = 7\n"
            "type = int (const int *)\n"
            "$2 = 2\n");
  EXPECT_EQ(r.err,
            "Can't find member of namespace, class, struct, or union named \"Nowhere::area\"\n"
            "Hint: try 'Nowhere::area<TAB> or 'Nowhere::area<ESC-?>\n(Note leading single quote.)\n"
            "member function operator[] not found\n");
}

// A template instance outside any namespace, named by its argument list alone, after a
// file name, and followed by a condition.
TEST(CplusShapes, TemplateInstanceWithoutNamespace) {
  ScratchDir dir;
  std::vector<std::string> args =
      dorv_batch({"set width 0", "break twice<int>", "break shapes.cc:twice<int>", "break twice<int> if x > 1", "break twice<long>",
                  "info breakpoints"});
  args.push_back(fixture("cplus_shapes_pie"));
  RunResult r = run_dorv({"shapes", args}, dir);
  std::string out = std::regex_replace(r.out, std::regex("0x[0-9a-f]{4,8}"), "ADDR");
  out = std::regex_replace(out, std::regex("[^ ]*/shapes.cc"), "shapes.cc");
  for (int n = 1; n <= 3; ++n)
    EXPECT_NE(out.find("Breakpoint " + std::to_string(n) + " at ADDR: file shapes.cc, line 53."), std::string::npos) << out;
  EXPECT_NE(out.find("in twice<int>(int) at shapes.cc:53\n\tstop only if x > 1\n"), std::string::npos) << out;
  EXPECT_EQ(r.err, "Function \"twice<long>\" not defined.\n");
}

// A line that opens a method and holds its body has a location in every instance of the
// class template, each past its prologue.
TEST(CplusShapes, MethodLineInEveryTemplateInstance) {
  ScratchDir dir;
  std::vector<std::string> args = dorv_batch({"set width 0", "break shapes.cc:61", "info breakpoints"});
  args.push_back(fixture("cplus_shapes"));
  RunResult r = run_dorv({"shapes", args}, dir);
  std::string out = std::regex_replace(r.out, std::regex("0x[0-9a-f]{8}"), "ADDR");
  out = std::regex_replace(out, std::regex("[^ ]*/shapes.cc"), "shapes.cc");
  EXPECT_NE(out.find("file shapes.cc, line 61. (2 locations)\n"), std::string::npos) << out;
  EXPECT_NE(out.find("y   ADDR in Box<int>::set(int) at shapes.cc:61\n"), std::string::npos) << out;
  EXPECT_NE(out.find("y   ADDR in Box<double>::set(double) at shapes.cc:61\n"), std::string::npos) << out;
  EXPECT_EQ(r.err, "");
}

}  // namespace
