// "ptype" and "whatis" on C declarations and C++ class bodies, and the contents of
// structures and classes: bit-fields, anonymous members, base classes, a virtual base
// reached twice, static members (one of the class's own type) and pointers to members.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/dorv/dorv_run.h"
#include "tests/dorv_print/print_cases.h"

using ixo::test::DorvCase;
using ixo::test::expect_dorv_cases;
using ixo::test::run_dorv;
using ixo::test::RunResult;
using ixo::test::ScratchDir;

namespace {

// Long values stay on one line.
DorvCase batch_on(const std::string& program, std::string name, std::vector<std::string> commands,
                  std::string out, std::string err = "") {
  // The width has to be set before the case's own commands, since it affects only what is printed
  // after it.
  commands.insert(commands.begin(), "set width 0");
  // The qualified name is needed: a plain batch_on here would find this function again and recurse
  // without end.
  return ixo::test::batch_on(program, std::move(name), std::move(commands), std::move(out), std::move(err));
}

// Each hexadecimal number after prefix, with the prefix, becomes mark.
std::string without_numbers(std::string text, const std::string& prefix, const std::string& mark) {
  // The search starts over from the beginning after each replacement and ends when the prefix is
  // gone, so mark must not contain prefix. Unlike a match on the symbol that follows, this
  // replaces a number whatever comes after it: with "= 0x" and "= VPTR", the text "= 0x1f, l"
  // becomes "= VPTR, l".
  for (size_t at; (at = text.find(prefix)) != std::string::npos;) {
    // Starts past the prefix because its 'x' is not a hexadecimal digit and would stop the scan at
    // once.
    size_t end = at + prefix.size();
    while (end < text.size() && isxdigit(static_cast<unsigned char>(text[end]))) end++;
    text.replace(at, end - at, mark);
  }
  return text;
}

// "whatis" keeps a typedef's name where "ptype" opens it up: op is binop_t for one and int
// (*)(int, int) for the other. Enumerators show a value only where the count jumps, so CYAN after
// BLUE = 5 is 6, and 3, which matches none, prints as a number. A bare "ptype" falls back on the
// last history value, and that session has recorded none.
TEST(TypePrinting, CDeclarations) {
  expect_dorv_cases({
      batch_on("print_types", "structures, bit-fields and anonymous members",
               {"ptype struct flags", "whatis fl", "ptype nested", "ptype point_t", "whatis origin", "ptype mp",
                "whatis struct point"},
               "type = struct flags {\n    unsigned int ready : 1;\n    int level : 3;\n    unsigned int mode : 4;\n"
               "    int whole;\n}\n"
               "type = struct flags\n"
               "type = struct nest {\n    struct point corner;\n    union {\n        int as_int;\n"
               "        float as_float;\n    };\n    struct {\n        char tag;\n        short id;\n    } info;\n}\n"
               "type = struct point {\n    int x;\n    int y;\n}\n"
               "type = point_t\n"
               "type = struct msg {\n    int len;\n    char data[0];\n} *\n"
               "type = struct point\n"),
      batch_on("print_types", "enums",
               {"ptype enum colour", "whatis paint", "ptype paint", "print paint", "print odd_paint",
                "print (enum colour) 6", "print/d paint"},
               "type = enum colour {RED, GREEN, BLUE = 5, CYAN}\ntype = enum colour\n"
               "type = enum colour {RED, GREEN, BLUE = 5, CYAN}\n$1 = BLUE\n$2 = 3\n$3 = CYAN\n$4 = 5\n"),
      batch_on("print_types", "declarators",
               {"ptype cf_ptr", "ptype row_ptr", "whatis names", "ptype binop_t", "whatis op", "ptype op",
                "ptype noproto", "ptype add", "ptype sum", "whatis cv", "whatis cp", "ptype handlers",
                "whatis matrix[1]", "whatis &matrix", "whatis *cf_ptr", "whatis &names[2]", "ptype unsigned long",
                "whatis (char **) 0", "whatis (int (*)[3]) 0"},
               "type = int (*)(char)\ntype = int (*)[4]\ntype = char *[10]\ntype = int (*)(int, int)\n"
               "type = binop_t\ntype = int (*)(int, int)\ntype = int ()\ntype = int (int, int)\n"
               "type = int (int, ...)\ntype = const volatile int\ntype = char * const\n"
               "type = void (*[2])(int)\ntype = int [4]\ntype = int (*)[3][4]\ntype = int (char)\n"
               "type = char **\ntype = unsigned long\ntype = char **\ntype = int (*)[3]\n"),
      batch_on("print_types", "errors", {"ptype struct nosuch", "whatis nosuch", "ptype"},
               "", "No struct type named nosuch.\nNo symbol \"nosuch\" in current context.\n"
               "The history is empty.\n"),
  });
}

// Access labels appear only where they tell something: Hidden, a class with just private data, and
// Diamond, a struct with just public data, have none, while Open mixes both and is labelled
// throughout. Data members come before methods, and a static member of the class's own type is
// given by name, which keeps Self from expanding without end.
TEST(TypePrinting, ClassBodies) {
  expect_dorv_cases({batch_on(
      "print_classes", "access sections, bases and methods",
      {"ptype Derived", "ptype Hidden", "ptype Open", "ptype Diamond", "ptype Conv", "ptype Empty", "ptype Self",
       "whatis member_ptr", "whatis derived", "ptype Base", "ptype shapes::Box<int>"},
      "type = class Derived : public Base, protected Other {\n  public:\n    int d;\n    static int count;\n"
      "  private:\n    int secret;\n  protected:\n    short prot;\n\n  public:\n    int get() const;\n"
      "    void init();\n    virtual int vf(int);\n}\n"
      "type = class Hidden {\n    int only;\n}\n"
      "type = struct Open {\n  public:\n    int pub;\n  private:\n    int priv;\n}\n"
      "type = struct Diamond : public Left, public Right {\n    int dd;\n}\n"
      "type = struct Conv {\n    int k;\n  public:\n    operator int() const;\n    int operator+(int) const;\n"
      "    static int twice(int);\n}\n"
      "type = struct Empty {\n    <no data fields>\n}\n"
      "type = struct Self {\n    int n;\n    static Self instance;\n}\n"
      "type = int Derived::*\n"
      "type = Derived\n"
      "type = struct Base {\n    int b;\n}\n"
      "type = struct shapes::Box<int> {\n    int v;\n  public:\n    Box(int);\n    int get() const;\n}\n")});
}

// The union's float reads the same bytes as the int 5, a tiny number but not zero, so $4 is 0.
// Pointer differences count elements: $7 is 2 * 4 + 1 = 9 ints, while $8 is one whole row of four.
// The 16 bytes of nested are 8 for corner, 4 for the union and 4 for info with its padding.
TEST(FieldPrinting, CStructures) {
  ScratchDir dir;
  RunResult r = run_dorv(
      batch_on("print_types", "values",
               {"print fl", "print nested", "print nested.info", "print nested.as_float == 0", "print op",
                "print *row_ptr", "print &matrix[2][1] - &matrix[0][0]", "print row_ptr - (int (*)[4]) matrix",
                "print sizeof (nested)", "print sizeof fl", "print cf_ptr", "print *cf_ptr", "output origin"},
               ""),
      dir);
  EXPECT_EQ(r.err, "");
  // Addresses of functions differ by link; the symbol after each is checked.
  std::string out = without_numbers(r.out, "0x", "ADDR");
  EXPECT_EQ(out,
            "$1 = {ready = 1, level = -2, mode = 9, whole = 77}\n"
            "$2 = {corner = {x = 1, y = 2}, {as_int = 5, as_float = 7.00649232e-45}, info = {tag = 113 'q', id = 9}}\n"
            "$3 = {tag = 113 'q', id = 9}\n"
            "$4 = 0\n"
            "$5 = (binop_t) ADDR <add>\n"
            "$6 = {5, 6, 7, 8}\n"
            "$7 = 9\n"
            "$8 = 1\n"
            "$9 = 16\n"
            "$10 = 8\n"
            "$11 = (int (*)(char)) ADDR <cf>\n"
            "$12 = {int (char)} ADDR <cf>\n"
            "{x = 3, y = 4}");
}

// With no process, values come from the program file: derived is still zero, its table pointer
// included, while the static count already has its 42. Self contains itself as a static member, so
// the second level is cut off with a note. A null pointer to a data member is stored as -1, since
// offset 0 is a real member, hence 0xffffffff in $8. With static members off, only_static has
// nothing left to show.
TEST(FieldPrinting, ClassesAndStaticMembers) {
  expect_dorv_cases({
      batch_on("print_classes", "without a process",
               {"print derived", "print self", "print only_static", "print empty", "print conv", "print member_ptr",
                "print null_member", "print/x null_member", "set print static-members off", "print self",
                "print only_static", "show print static-members"},
               "$1 = {<Base> = {b = 0}, <Other> = {o = 0}, _vptr$Derived = 0x0, d = 0, static count = 42, "
               "secret = 0, prot = 0}\n"
               "$2 = {n = 1, static instance = {n = 7, static instance = <same as static member of an already seen "
               "type>}}\n"
               "$3 = {static s = 3}\n"
               "$4 = {<No data fields>}\n"
               "$5 = {k = 5}\n"
               "$6 = &Derived::d\n"
               "$7 = NULL\n"
               "$8 = 0xffffffff\n"
               "$9 = {n = 1}\n"
               "$10 = {}\n"
               "Printing of C++ static members is off.\n"),
      batch_on("print_classes", "pretty with bases", {"set print pretty on", "print derived"},
               "$1 = {\n  <Base> = {\n    b = 0\n  }, \n  <Other> = {\n    o = 0\n  }, \n  members of Derived: \n"
               "  _vptr$Derived = 0x0, \n  d = 0, \n  static count = 42, \n  secret = 0, \n  prot = 0\n}\n"),
  });
}

// A virtual base is found through the object's virtual table, so these need the program.
TEST(FieldPrinting, VirtualBasesInARunningProgram) {
  // The breakpoint is a line number in the print_classes source, so lines added above it there
  // mean changing 88 here. Left and Right share one VBase: it is printed under Left and left out
  // of Right, and diamond.v is unambiguous. The cast to Left * still finds v = 4 through the
  // object's own table.
  ScratchDir dir;
  RunResult r = run_dorv(batch_on("print_classes", "run",
                                  {"break 88", "run", "print diamond", "print *(Left *) &diamond", "print derived.d",
                                   "print derived.*member_ptr", "print diamond.v"},
                                  ""),
                         dir);
  EXPECT_EQ(r.err, "");
  // Drops the breakpoint and stop reports that come before the first value. The check after it
  // must end the test on a miss, because substr throws when given npos.
  size_t at = r.out.find("$1 = ");
  ASSERT_NE(at, std::string::npos) << r.out;
  // The virtual-table pointers' values depend on the link.
  std::string values = without_numbers(r.out.substr(at), "= 0x", "= VPTR");
  EXPECT_EQ(values,
            "$1 = {<Left> = {<VBase> = {v = 4}, _vptr$Left = VPTR, l = 5}, <Right> = {_vptr$Right = VPTR, r = 6}, "
            "dd = 7}\n"
            "$2 = {<VBase> = {v = 4}, _vptr$Left = VPTR, l = 5}\n"
            "$3 = 3\n$4 = 3\n$5 = 4\n");
}

}  // namespace

namespace {

// Debugging information written by hand: a member past the end of its structure, an array
// of empty elements, and types nested 1200 deep in a second unit.
TEST(FieldPrinting, CorruptDebuggingInformation) {
  // The member outside its structure has no bytes to show, yet "ptype" still lists it. The
  // commands on the deep types add nothing to the output and take no number, and the final "output
  // 1" shows that the session goes on after their errors.
  ScratchDir dir;
  RunResult r = run_dorv(batch_on("print_corrupt", "corrupt",
                                  {"print past_var", "print past_var.beyond", "print/x past_var.beyond", "ptype past_var", "ptype none_array_var",
                                   "print sizeof none_array_var", "print deep_var", "ptype pointers_var", "output 1"},
                                  ""),
                         dir);
  // Failed commands do not change the exit status of a batch run.
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out,
            "$1 = {a = 1, beyond = <value optimized out>}\n$2 = <value optimized out>\n$3 = <value optimized out>\n"
            "type = struct past {\n    int a;\n    int beyond;\n}\n"
            "type = struct none {\n    <no data fields>\n} []\n$4 = 0\n1");
  // The reader refuses the deep unit with its own error, once per command.
  EXPECT_EQ(r.err.rfind("Dwarf Error: type of DIE at 0x", 0), 0u) << r.err;
  // The offset in the message is left open: the start of the error text and this phrase are
  // checked separately.
  EXPECT_NE(r.err.find("nests too deeply"), std::string::npos) << r.err;
}

}  // namespace
