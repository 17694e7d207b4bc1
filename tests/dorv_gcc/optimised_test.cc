// The machine's C compiler's optimised output stopped in: values it computes from others
// rather than keeps (DWARF 4 value operations inside DWARF 2 and 3 units), a parameter
// known only by its value on entry, which the caller's call site gives, parameters it
// replaced by what every call passes, and main split into a cold part placed before its
// entry.
#include <gtest/gtest.h>

#include <string>

#include "tests/dorv_gcc/gcc_run.h"

using namespace ixo::test;

namespace {

const char* const kVariants[] = {"gcc_optimised_pie", "gcc_optimised_no_pie"};

// The results of the batch COMMANDS on each variant of the program; empty when the
// compiler is not installed (the caller skips).
std::vector<RunResult> run_variants(std::initializer_list<std::string> commands) {
  std::vector<RunResult> results;
  for (const char* variant : kVariants) {
    std::optional<RunResult> r = run_gcc_fixture(variant, commands);
    if (!r) return {};
    results.push_back(*r);
  }
  return results;
}

TEST(DorvGcc, ComputedValuesAndLostParameters) {
  std::vector<RunResult> results = run_variants({"break span", "break fact", "run", "info locals", "print dx * dy", "continue", "info args", "print n"});
  if (results.empty()) GTEST_SKIP() << "no C compiler of that family on this machine";
  for (const RunResult& r : results) {
    EXPECT_NE(r.out.find("\ndx = 4\ndy = 5\n$1 = 20\n"), std::string::npos) << r.out;
    // n is the value it had on entry, which main's call site gives: argc + 4.
    EXPECT_NE(r.out.find("Breakpoint 2, fact (n=5)"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("\nn = 5\n$2 = 5\n"), std::string::npos) << r.out;
    EXPECT_EQ(r.out.find("Unhandled dwarf expression"), std::string::npos) << r.out;
    EXPECT_EQ(r.err, "") << r.err;
  }
}

// weigh(weights, 4) is its only call: the count is a constant of the unit and the array's
// address a computed value, which moves with a position-independent program; shifted's
// first argument is always 1 << 40, and its local step a constant of 64 bits too.
TEST(DorvGcc, ParametersThatEveryCallPassesTheSame) {
  std::vector<RunResult> results = run_variants({"break weigh", "break shifted", "run", "info args", "info locals", "continue",
                                                 "info args", "print v == weights", "print *v@n", "print &n",
                                                 "print n = 3"});
  if (results.empty()) GTEST_SKIP() << "no C compiler of that family on this machine";
  for (const RunResult& r : results) {
    EXPECT_NE(r.out.find("Breakpoint 1, weigh (n=4, v=0x"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("Breakpoint 2, shifted (by=1, big=1099511627776)"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("\nn = 4\nv = 0x"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("\n$1 = 1\n$2 = {2, 3, 5, 7}\n"), std::string::npos) << r.out;
    // A constant of 64 bits keeps its high half.
    EXPECT_NE(r.out.find("\nby = 1\nbig = 1099511627776\nstep = 206158430208\n"), std::string::npos) << r.out;
    EXPECT_EQ(r.err,
              "Can't take address of \"n\" which isn't an lvalue.\n"
              "Left operand of assignment is not an lvalue.\n");
  }
}

// The listings of where symbols live call those constants constants: a count that fits a
// host long by its value, a 64-bit one by its bytes.
TEST(DorvGcc, ConstantsAreListedAsConstants) {
  std::vector<RunResult> results = run_variants({"break weigh", "break shifted", "run", "info address step",
                                                 "info scope shifted", "continue", "info address n",
                                                 "info scope weigh", "maintenance print symbols syms",
                                                 "shell grep -E ' (n|step|big); const' syms"});
  if (results.empty()) GTEST_SKIP() << "no C compiler of that family on this machine";
  for (const RunResult& r : results) {
    EXPECT_NE(r.out.find("Symbol \"n\" is constant.\n"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("Symbol n is a constant with value 4 (0x4), length 4.\n"), std::string::npos) << r.out;
    // The array's address is computed: not a constant.
    EXPECT_NE(r.out.find("Symbol v is a variable with complex or multiple locations (DWARF2), length 4.\n"),
              std::string::npos) << r.out;
    EXPECT_NE(r.out.find("Symbol \"step\" is constant.\n"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("Symbol step is constant bytes:  00 00 00 00 30 00 00 00, length 8.\n"
                         "Symbol big is constant bytes:  00 00 00 00 00 01 00 00, length 8.\n"),
              std::string::npos) << r.out;
    EXPECT_NE(r.out.find("long long int step; const 8 hex bytes: 00 00 00 00 30 00 00 00\n"
                         "     long long int big; const 8 hex bytes: 00 00 00 00 00 01 00 00\n"),
              std::string::npos) << r.out;
    EXPECT_NE(r.out.find("     int n; const 4 (0x4)\n"), std::string::npos) << r.out;
    EXPECT_EQ(r.err, "") << r.err;
  }
}

// The address of a variable the compiler keeps in a register names the register; a
// constant has none at all.
TEST(DorvGcc, AddressOfAVariableInARegister) {
  std::vector<RunResult> results = run_variants({"break shifted", "run", "print &by", "print &big"});
  if (results.empty()) GTEST_SKIP() << "no C compiler of that family on this machine";
  for (const RunResult& r : results)
    EXPECT_EQ(r.err,
              "Address requested for identifier \"by\" which is in register $eax\n"
              "Can't take address of \"big\" which isn't an lvalue.\n");
}

// The cold part of main comes first in the program; the function is entered, broken at,
// named and called by its hot part, and the backtrace stops at it.
TEST(DorvGcc, SplitFunctionStartsAtItsEntry) {
  std::vector<RunResult> results = run_variants({"break main", "run", "print main == &main", "x/i main", "break span", "continue", "bt", "finish"});
  if (results.empty()) GTEST_SKIP() << "no C compiler of that family on this machine";
  for (const RunResult& r : results) {
    EXPECT_NE(r.out.find("Breakpoint 1, main (argc=1, argv=0x"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("optimised.c:64\n64\t  int s = span(&a, &b);\n"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("$1 = 1\n"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find(" <main>:\t"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find(" in main (argc=1, argv=0x"), std::string::npos) << r.out;
    EXPECT_EQ(r.out.find("#2 "), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("Value returned is $2 = 20\n"), std::string::npos) << r.out;
    EXPECT_EQ(r.out.find("main.cold"), std::string::npos) << r.out;
  }
}

// The compiler's names for a function's cold parts hold periods: quoted, each is one name
// in a linespec, and a part has no prologue of its own to skip (checked.cold starts with
// line 35's call).
TEST(DorvGcc, QuotedNamesWithPeriods) {
  std::vector<RunResult> results = run_variants({"break 'main.cold'", "break 'checked.cold'", "info breakpoints"});
  if (results.empty()) GTEST_SKIP() << "no C compiler of that family on this machine";
  for (const RunResult& r : results) {
    EXPECT_NE(r.out.find("optimised.c, line 67.\n"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("optimised.c, line 35.\n"), std::string::npos) << r.out;
    EXPECT_EQ(r.err, "") << r.err;
  }
}

// checked's cold part follows its hot part: a frame stopped there is checked's, named
// and shown with its arguments. complain's unused array has no location.
TEST(DorvGcc, FrameInAColdPartAfterTheEntry) {
  std::vector<RunResult> results =
      run_variants({"break weigh", "run", "break complain", "print checked(0, 2)", "info locals", "info scope complain",
                    "bt 2"});
  if (results.empty()) GTEST_SKIP() << "no C compiler of that family on this machine";
  for (const RunResult& r : results) {
    EXPECT_NE(r.out.find("\n#1  0x"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find(" in checked (text=0x0, limit=2)"), std::string::npos) << r.out;
    EXPECT_EQ(r.out.find(".cold"), std::string::npos) << r.out;
    // complain's scratch array was kept nowhere: it is in scope with no value.
    EXPECT_NE(r.out.find("\nscratch = <value optimized out>\n"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("Symbol scratch is optimized out, length 4.\n"), std::string::npos) << r.out;
  }
}

// The call sites GCC lists inside a function are read with it, not taken for symbols of
// an unknown kind; weigh's specialised copy lists its parameters n first, the declaration
// has them in order.
TEST(DorvGcc, CallSitesAreReadWithTheirFunction) {
  std::vector<RunResult> results = run_variants({"set complaints 100", "info functions weigh", "info scope main"});
  if (results.empty()) GTEST_SKIP() << "no C compiler of that family on this machine";
  for (const RunResult& r : results) {
    EXPECT_NE(r.out.find("static int weigh(const int *, int);\n"), std::string::npos) << r.out;
    EXPECT_EQ((r.out + r.err).find("unsupported tag"), std::string::npos) << r.out << r.err;
  }
}

}  // namespace
