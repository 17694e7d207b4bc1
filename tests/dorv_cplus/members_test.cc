// C++ classes in expressions on a clang program: members through bases, virtual bases and
// anonymous unions with their errors, static members and member pointers without a
// process; and with the program stopped inside a method: "this", method calls with their
// overloads, operators of a class, overloaded free functions, virtual calls and calls
// through method pointers, and objects printed as their run-time class.
#include <gtest/gtest.h>

#include <initializer_list>
#include <regex>
#include <sstream>
#include <string>

#include "tests/dorv/dorv_run.h"

using namespace ixo::test;

namespace {

std::string fixture(const std::string& name) { return std::string(IXO_FIXTURE_DIR) + "/" + name; }

// The result lines and the errors, in order, without the breakpoint and stop lines.
std::string results(std::initializer_list<std::string> commands) {
  ScratchDir dir;
  std::vector<std::string> args = dorv_batch(commands);
  args.push_back(fixture("cplus_members"));
  RunResult r = run_dorv({"members", args}, dir);
  std::istringstream out(r.out);
  std::string line, kept;
  while (std::getline(out, line))
    if (line.rfind("$", 0) == 0 || line.rfind("type = ", 0) == 0) kept += line + "\n";
  return kept + r.err;
}

TEST(CplusMembers, WithoutAProcess) {
  EXPECT_EQ(results({"print Vec::count", "print &Vec::y", "print vec_y", "whatis vec_y", "print va.*vec_y",
                     "print tagged.kind", "print va.nothing", "print tagged.kind.x", "print Vec::scale",
                     "print va.scale", "whatis va.dot(vb)", "whatis va.scale(1.0)", "whatis va + vb",
                     "whatis Vec::twice(2)", "whatis vec_sum", "print base_who", "print Vec::nothing",
                     "print Vec::~Base", "print sizeof(vec_sum)", "print tagged.nothing", "set language c",
                     "print va.nothing(1)"}),
            "$1 = 9\n$2 = &Vec::y\n$3 = &Vec::y\ntype = int Vec::*\n$4 = 2\n$5 = 0\n"
            "type = int\ntype = double\ntype = Vec\ntype = int\ntype = int (Vec::*)(const Vec *)\n"
            "$6 = &virtual Base::who()\n$7 = 8\n"
            "There is no member or method named nothing.\n"
            "Attempt to extract a component of a value that is not a structure.\n"
            "non-unique member `scale' requires type instantiation\n"
            "cannot resolve overloaded method `scale': no arguments supplied\n"
            "There is no field named nothing\n"
            "name of destructor must equal name of class\n"
            // A class without methods, and a call in C, which has no overloads to resolve.
            "There is no member named nothing.\n"
            "Structure has no component named nothing.\n");
}

// A nameless structure of __pfn, a function whose first parameter points to a class, and
// __delta is a pointer to a method of that class; any other shape stays a structure.
TEST(CplusMembers, MethodPointerWrittenAsAStructure) {
  EXPECT_EQ(results({"whatis old_bump", "print sizeof(old_bump)", "whatis not_a_method_pointer",
                     "print sizeof(not_a_method_pointer.__pfn)"}),
            "type = int (Counter::*)(Counter *, int)\n$1 = 8\ntype = struct {...}\n$2 = 4\n");
}

// The partial symbols name a structure without a name "(anonymous class)", in both
// domains, where the full symbols have none: the consistency check reports each.
TEST(CplusMembers, CheckOfNamelessStructures) {
  ScratchDir dir;
  std::vector<std::string> args = dorv_batch({"maintenance check-symtabs"});
  args.push_back(fixture("cplus_members"));
  RunResult r = run_dorv({"check", args}, dir);
  std::string line = "Global symbol `(anonymous class)' only found in " + std::string(IXO_SOURCE_DIR) +
                     "/tests/dorv_cplus/fixtures/members.cc psymtab\n";
  EXPECT_EQ(r.out, line + line + line + line);
  EXPECT_EQ(r.err, "");
}

TEST(CplusMembers, ThisAndMethodCalls) {
  EXPECT_EQ(results({"break Counter::bump", "run", "print n", "print this->n", "print *this", "print by",
                     "print va.dot(vb)", "print va.scale(2)", "print va.scale(2.0)", "print va + vb",
                     "print va == vb", "print Vec::twice(5)", "print (va.*vec_sum)()", "print va.dot(1)",
                     "print tagged.i", "print tagged.hi", "print mid_obj.v", "print multi_obj.s", "print take_held(held)",
                     "print peek(n)", "print peek(tagged.i)"}),
            "$1 = 10\n$2 = 10\n$3 = {n = 10}\n$4 = 160\n$5 = 11\n$6 = 2\n$7 = 4\n"
            "$8 = {x = 4, y = 6, static count = 9}\n$9 = false\n$10 = 10\n$11 = 3\n$12 = 42\n$13 = 3\n"
            "$14 = 11\n$15 = 8\n$16 = 42\n$17 = 11\n$18 = 43\n"
            "Cannot resolve method Vec::dot to any overloaded instance\n");
}

TEST(CplusMembers, ClassNamesInsideAMethod) {
  // Inside Derived::who, Derived and Base name the classes, not their constructors.
  EXPECT_EQ(results({"break Derived::who", "run", "whatis (Base*)this", "print ((Base*)this)->b",
                     "print sizeof(Derived)", "print &Derived::d", "whatis Base", "print Base::nothing"}),
            "type = Base *\n$1 = 5\n$2 = 12\n$3 = &Derived::d\ntype = Base\n"
            "There is no field named nothing\n");
}

TEST(CplusMembers, OverloadedFunctionsAndVirtualCalls) {
  EXPECT_EQ(results({"break Counter::bump", "run", "print area(1)", "print area(1.5)", "print area(&derived_obj)",
                     "print area(va)", "print ov::pick(1)", "print ov::pick(1.5)", "print ov::pick(\"x\")",
                     "print ov::pick(&derived_obj)", "print base_ptr->who()", "print multi_base->who()",
                     "print second_ptr->second()", "print (derived_obj.*base_who)()", "print area(1, 2)",
                     "print ov::pick(va)", "set overload-resolution off", "show overload-resolution",
                     "print area(1.5)", "print va.dot(1)"}),
            "$1 = 10\n$2 = 20\n$3 = 30\n$4 = 40\n$5 = 1\n$6 = 2\n$7 = 3\n$8 = 4\n$9 = 2\n$10 = 4\n$11 = 3\n"
            "$12 = 2\n$13 = 10\n"
            "Cannot resolve function area to any overloaded instance\n"
            "Cannot resolve function pick to any overloaded instance\n"
            "One of the arguments you tried to pass to dot could not be converted to what the function wants.\n");
}

// Arguments that only a non-standard conversion fits are warned about, for a method and
// for a function, and the call goes on; the errors of methods that are not there and of
// members that a class names but cannot give.
TEST(CplusMembers, NonStandardConversionsAndMissingMembers) {
  EXPECT_EQ(results({"break Counter::bump", "run", "print va.scale((char*)0)", "print area((char*)0)",
                     "print va.nomethod(1)", "print counter.nosuch(2)", "print Vec::y", "print &Flags::count",
                     "print flags.count"}),
            "$1 = 0\n$2 = 10\n$3 = 5\n"
            "warning: Using non-standard conversion to match method Vec::scale to supplied arguments\n"
            "warning: Using non-standard conversion to match function area to supplied arguments\n"
            "Couldn't find method Vec::nomethod\n"
            "Couldn't find method Counter::nosuch\n"
            "Cannot reference non-static field \"y\"\n"
            "pointers to bitfield members not allowed\n");
}

TEST(CplusMembers, RunTimeTypes) {
  // The virtual-table pointers' values depend on the link.
  // References to a second base, a variable's and a cast's, reach the whole object at its
  // own address; the cast's reference still refers to the base part alone.
  // The Second part of multi_obj lies 8 bytes in, past Base's table pointer and member.
  unsigned long multi = std::stoul(results({"print/x (long)&multi_obj"}).substr(5), nullptr, 16);
  auto hex = [](unsigned long a) {
    std::ostringstream o;
    o << "0x" << std::hex << a;
    return o.str();
  };
  auto vptrs = [&](const std::string& text) {
    std::string out = std::regex_replace(text, std::regex("= 0x[0-9a-f]+"), "= VPTR");
    out = std::regex_replace(out, std::regex(hex(multi + 8) + "\\b"), "SECOND");
    return std::regex_replace(out, std::regex(hex(multi) + "\\b"), "MULTI");
  };
  EXPECT_EQ(vptrs(results({"break Counter::bump", "run", "set print object on", "set width 0", "whatis base_ptr",
                           "print *base_ptr", "print *second_ptr", "print derived_obj", "print second_ref",
                           "print (Second&)multi_obj", "print (Base&)multi_obj", "print (Multi&)*second_ptr",
                           "print &(Second&)multi_obj", "print *&(Second&)multi_obj", "set print object off",
                           "print *second_ptr", "whatis second_ptr", "print (Second&)multi_obj",
                           "print *&(Second&)multi_obj", "print &second_ref", "set print object on",
                           "print base_ptr->d", "print second_ptr->m", "print second_ref->m"})),
            "type = /* real type = Derived * */\n"
            "$1 = (Derived) {<Base> = {_vptr$Base = VPTR, b = 5}, d = 6}\n"
            "$2 = (Multi) {<Base> = {_vptr$Base = VPTR, b = 7}, <Second> = {_vptr$Second = VPTR, s = 8}, m = 9}\n"
            "$3 = (Derived) {<Base> = {_vptr$Base = VPTR, b = 5}, d = 6}\n"
            "$4 = (Multi &) @MULTI: {<Base> = {_vptr$Base = VPTR, b = 7}, <Second> = {_vptr$Second = VPTR, s = 8}, m = 9}\n"
            "$5 = (Multi &) @MULTI: {<Base> = {_vptr$Base = VPTR, b = 7}, <Second> = {_vptr$Second = VPTR, s = 8}, m = 9}\n"
            "$6 = (Multi &) @MULTI: {<Base> = {_vptr$Base = VPTR, b = 7}, <Second> = {_vptr$Second = VPTR, s = 8}, m = 9}\n"
            "$7 = (Multi &) @MULTI: {<Base> = {_vptr$Base = VPTR, b = 7}, <Second> = {_vptr$Second = VPTR, s = 8}, m = 9}\n"
            "$8 = (Multi *) MULTI\n"
            "$9 = (Multi) {<Base> = {_vptr$Base = VPTR, b = 7}, <Second> = {_vptr$Second = VPTR, s = 8}, m = 9}\n"
            "$10 = {_vptr$Second = VPTR, s = 8}\n"
            "type = Second *\n"
            "$11 = (Second &) @SECOND: {_vptr$Second = VPTR, s = 8}\n"
            "$12 = {_vptr$Second = VPTR, s = 8}\n"
            "$13 = (Second *) SECOND\n"
            // Members of the run-time class through a pointer or a reference to a base.
            "$14 = 6\n$15 = 9\n$16 = 9\n");
}

// Through a virtual base and through a second base the whole object is found; with "set
// print vtbl" each table pointer is followed by the function its first entry calls (thunks
// by their demangled names); functions print by their source names.
TEST(CplusMembers, VirtualBasesAndTables) {
  ScratchDir dir;
  std::vector<std::string> args =
      dorv_batch({"break use", "run", "set width 0", "set print object on", "whatis top_ptr", "whatis right_ptr",
                  "print *top_ptr", "set print vtbl on", "show print vtbl", "print bottom",
                  "print use", "print &use", "print top_id", "set print address off", "print use"});
  args.push_back(fixture("cplus_vbase"));
  RunResult r = run_dorv({"vbase", args}, dir);
  std::string out = std::regex_replace(r.out, std::regex("0x[0-9a-f]+"), "ADDR");
  std::string kept;
  std::istringstream lines(out);
  for (std::string line; std::getline(lines, line);)
    if (line.rfind("$", 0) == 0 || line.rfind("type = ", 0) == 0 || line.rfind("Printing", 0) == 0)
      kept += line + "\n";
  EXPECT_EQ(kept,
            "type = /* real type = Bottom * */\n"
            "type = /* real type = Bottom * */\n"
            "$1 = (Bottom) {<Left> = {<Top> = {_vptr$Top = ADDR, t = 1}, _vptr$Left = ADDR, l = 2}, "
            "<Right> = {_vptr$Right = ADDR, r = 3}, b = 4}\n"
            "Printing of C++ virtual function tables is on.\n"
            // Right declares no virtual function: its table has no entry of its own.
            "$2 = (Bottom) {<Left> = {<Top> = {_vptr$Top = ADDR ADDR <virtual thunk to Bottom::id()>, t = 1}, "
            "_vptr$Left = ADDR ADDR <Bottom::id()>, l = 2}, <Right> = {_vptr$Right = ADDR 0, r = 3}, b = 4}\n"
            "$3 = {int (void)} ADDR <use()>\n"
            "$4 = (int (*)(void)) ADDR <use()>\n"
            "$5 = &virtual Top::id()\n"
            "$6 = {int (void)} <use()>\n");
  EXPECT_EQ(r.err, "");
}

// Stepping into a virtual call that goes through a thunk stops in the method the thunk
// leads to (the thunk has no lines: without passing through it the step ran to the end).
TEST(CplusMembers, StepThroughAThunk) {
  ScratchDir dir;
  std::vector<std::string> args = dorv_batch({"break use", "run", "step", "bt 2"});
  args.push_back(fixture("cplus_vbase"));
  RunResult r = run_dorv({"thunk", args}, dir);
  EXPECT_NE(r.out.find("17\t  int id() override { return 3; }\n"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("#0  Bottom::id (this="), std::string::npos) << r.out;
  EXPECT_NE(r.out.find(" in virtual thunk to Bottom::id() ()\n"), std::string::npos) << r.out;
  EXPECT_EQ(r.out.find("exited"), std::string::npos) << r.out;
}

}  // namespace
