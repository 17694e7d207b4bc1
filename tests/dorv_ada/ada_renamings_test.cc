// Ada names in a unit the build marks as Ada: renamings of objects with their selectors
// and subscripts, of packages and of renamings, the longest chain followed, an old-form
// renaming inside the main subprogram, "block::" prefixes, "standard__" types, the Boolean
// literals of a compiler that writes Boolean as a base type, and the errors of names that
// denote nothing.
#include <gtest/gtest.h>

#include <string>

#include "tests/dorv/dorv_run.h"

using namespace ixo::test;

namespace {

TEST(AdaRenamings, NamesOfTheUnit) {
  for (const char* fixture : {"ada_names_no_pie", "ada_names_pie"}) {
    SCOPED_TRACE(fixture);
    ScratchDir dir;
    std::vector<std::string> args = dorv_batch(
        {"break _ada_main", "run", "print x", "print r1", "print r2", "print r3", "print r4", "print r5", "print r10",
         "print r6", "print r7", "print r8", "print r9", "print pr.v", "print c3.v", "print c2.v", "print c1.v",
         "whatis integer", "print standard.nonexistent", "print 'nofile.c'::x", "print nofile::x",
         "print 'ada_names.c'::n", "print g::x", "print true", "print false", "whatis true", "print nosuch",
         "print point.x", "print point.q", "whatis point.y"});
    args.push_back(fixture_path(fixture));
    RunResult r = run_dorv({"names", args}, dir);
    // x renames n (3); r1 .. r5 are arr (2), arr (idx), arr (1 .. 3), origin.y and ip.all,
    // r10 renames r4.
    EXPECT_EQ(output_from(r.out, "$1 "),
              "$1 = 3\n$2 = 30\n$3 = 40\n$4 = (20, 30, 40)\n$5 = 2\n$6 = 20\n$7 = 2\n$8 = 9\n$9 = 12\n"
              "type = short\n$10 = 3\n$11 = true\n$12 = false\ntype = bool\ntype = int\n");
    EXPECT_EQ(r.err,
              "Internal error in encoding of renaming declaration\nCould not find renamed variable: nothing\n"
              "Could not find nosuch\nInternal error in encoding of renaming declaration\n"
              "Could not find renamed symbol \"c2.v\"\nCould not find renamed symbol \"c1.v\"\n"
              "No definition of \"standard.nonexistent\" found.\nNo file or function \"nofile.c\".\n"
              "No file or function \"nofile\".\nwarning: Function name \"g\" ambiguous here\n"
              "No definition of \"x\" in specified context.\nNo definition of \"nosuch\" in current context.\n"
              "Attempt to use a type name as an expression\nInvalid attempt to select from type: \"point.q\".\n");
  }
}

TEST(AdaRenamings, WithoutAProgram) {
  expect_dorv_cases({{"no symbols",
                      dorv_batch({"set language ada", "print true", "print foo"}),
                      "",
                      "$1 = true\n",
                      "No symbol table is loaded.  Use the \"file\" command.\n"}});
}

}  // namespace
