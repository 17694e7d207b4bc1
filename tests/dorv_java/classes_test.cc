// Java objects of a program whose run-time records the debugger reads: references
// printed by their run-time class, objects by their fields, arrays with their length and
// runs folded, java.lang.String as text, classes in Java declaration syntax, subscripts
// checked against the array's length, a class whose field count no type can hold, and
// classes whose superclasses come back to them.
#include <gtest/gtest.h>

#include <regex>
#include <string>
#include <vector>

#include "tests/dorv/dorv_run.h"

using namespace ixo::test;

namespace {

const char* const kFixtures[] = {"java_classes_no_pie", "java_classes_pie"};

// `ptype Point` of the fixture's class.
const char* const kPointType =
    "type = class Point extends java.lang.Object {\n"
    "    private int x;\n"
    "    protected int y;\n"
    "    public static int count;\n"
    "    public class Point next;\n"
    "\n"
    "    Point.Point;\n"
    "    Point.Point;\n"
    "    void Point.getX;\n"
    "}\n";

// Output of the commands, run in the program stopped in main, then their errors;
// addresses as ADDR.
std::string run(const std::string& fixture, std::initializer_list<std::string> commands) {
  ScratchDir dir;
  std::vector<std::string> all = {"break main", "run", "echo --\\n"};
  all.insert(all.end(), commands);
  std::vector<std::string> args;
  for (const std::string& c : all) {
    args.push_back("-ex");
    args.push_back(c);
  }
  args.insert(args.begin(), {"-nx", "-batch"});
  args.push_back(fixture_path(fixture));
  RunResult r = run_dorv({"java", args}, dir);
  size_t from = r.out.find("--\n");
  std::string text = (from == std::string::npos ? r.out : r.out.substr(from + 3)) + "errors:\n" + r.err;
  return std::regex_replace(text, std::regex("(0x)?[0-9a-f]{6,8}"), "ADDR");
}

TEST(JavaClasses, ObjectsArraysAndStrings) {
  for (const char* fixture : kFixtures) {
    SCOPED_TRACE(fixture);
    EXPECT_EQ(run(fixture, {"show language", "print p", "print *p", "print s", "print nothing", "print *ints",
                            "print *objs", "set print elements 2", "print *nums", "set print elements 200",
                            "whatis *p", "print corner.next.y", "print java.lang.String.valueOf"}),
              "the current source language is \"auto; currently java\".\n"
              "$1 = Point@ADDR\n"
              "$2 = {x: 3, y: 4, static count: 7, next: @ADDR}\n"
              "$3 = java.lang.String\"abc\"\n"
              "$4 = null\n"
              "$5 = {length: 5, 0..4: 0}\n"
              "$6 = {length: 4, 0: null, 1..2: @ADDR, 3: @ADDR}\n"
              "$7 = {length: 4, 0: 1, 1: 2...}\n"
              "type = Point\n"
              "$8 = 0\n"
              "errors:\n"
              "There is no field named valueOf\n");
  }
}

TEST(JavaClasses, ClassDeclarationsAndSubscripts) {
  for (const char* fixture : kFixtures) {
    SCOPED_TRACE(fixture);
    EXPECT_EQ(run(fixture, {"print p", "ptype Point", "whatis Point", "print (Point) p", "print ia[3]",
                            "print ia[4]", "print ia[-1]", "whatis ia[9]", "print *big", "print cyc",
                            "ptype int[][]"}),
              "$1 = Point@ADDR\n"
              + std::string(kPointType) +
              "type = Point\n"
              "$2 = Point@ADDR\n"
              "$3 = 4\n"
              "type = int\n"
              // The value is recorded before its class is read.
              "$4 = type = int[1][1]\n"
              "errors:\n"
              "array index (4) out of bounds (length: 4)\n"
              "array index (-1) out of bounds (length: 4)\n"
              "Java class Huge has a bad field_count (40000)\n"
              "Java class Loop1 is its own superclass\n");
  }
}

// Loading the program again discards the classes made from the old symbol tables; they
// are made again from the new ones. (A position-independent program read again while it
// runs gets its new symbols unrelocated, whatever the language.)
TEST(JavaClasses, ReloadedProgram) {
  for (const char* fixture : {"java_classes_no_pie"}) {
    SCOPED_TRACE(fixture);
    std::string file = "file " + fixture_path(fixture);
    EXPECT_EQ(run(fixture, {"print *p", "set confirm off", file, "set language java", "print *p", "ptype Point",
                            "symbol-file", "print p", file, "set language java", "print p"}),
              "$1 = {x: 3, y: 4, static count: 7, next: @ADDR}\n"
              "$2 = {x: 3, y: 4, static count: 7, next: @ADDR}\n"
              + std::string(kPointType) +
              // Read again, the file sets the initial language (C, as no symbol table is
              // read yet), which is not the Java frame's.
              "Warning: the current language does not match this frame.\n"
              "$3 = Point@ADDR\n"
              "errors:\n"
              "Error in re-setting breakpoint 1: No symbol table is loaded.  "
              "Use the \"file\" command.\n"
              "No symbol table is loaded.  Use the \"file\" command\n");
  }
}

}  // namespace
