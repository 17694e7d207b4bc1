// Calls, assignments, operators and tagged objects of an Ada program bound by the
// machine's binder: slices passed to unconstrained formals, a renaming written as a
// reference, membership tests, user-defined operators called by their operator or their
// quoted name, and a derived object seen through a class-wide pointer.
#include <gtest/gtest.h>

#include <string>

#include "tests/dorv/dorv_run.h"

using namespace ixo::test;

namespace {

RunResult run_stopped(const char* fixture, const char* where, std::initializer_list<std::string> commands,
                      ScratchDir& dir) {
  std::vector<std::string> args = dorv_batch({"set width 0", "set language ada", std::string("break ") + where, "run"});
  std::vector<std::string> more = dorv_batch(commands);
  args.insert(args.end(), more.begin() + 2, more.end());
  args.push_back(fixture_path(fixture));
  return run_dorv({fixture, args}, dir);
}

constexpr const char* kFixtures[] = {"ada_calls_no_pie", "ada_calls_pie"};

TEST(AdaCalls, SlicesRenamingsAndMembership) {
  for (const char* fixture : kFixtures) {
    SCOPED_TRACE(fixture);
    if (!fixture_built(fixture_path(fixture))) GTEST_SKIP() << "no Ada compiler, binder or 32-bit Ada run time";
    ScratchDir dir;
    RunResult r = run_stopped(fixture, "t.ready",
                              {"print t.len(t.s(2..4))", "print t.sum(t.table(2..3))", "print t.len(t.s)",
                               "print t.sum(t.table)", "print t.alias := 78", "print t.counter", "print t.alias",
                               "print counter in integer", "print 3 in 1 .. 5", "print 7 not in 1 .. 5",
                               "print 9 in 1 .. 5", "print 3 in t.table'range", "print 5 not in t.table'range",
                               // GNAT 12 writes Boolean as a base type, without literals.
                               "print true", "print t.counter = 78 and not false", "whatis false"},
                              dir);
    EXPECT_EQ(output_from(r.out, "$1 "),
              "$1 = 3\n$2 = 50\n$3 = 5\n$4 = 100\n$5 = 78\n$6 = 78\n$7 = 78\n$8 = true\n$9 = true\n$10 = true\n"
              "$11 = false\n$12 = true\n$13 = true\n$14 = true\n$15 = true\ntype = boolean\n");
    // One warning for the one command, and the program never received a signal.
    EXPECT_EQ(r.err, "warning: Membership test incompletely implemented; always returns true\n");
  }
}

TEST(AdaCalls, UserDefinedOperators) {
  for (const char* fixture : kFixtures) {
    SCOPED_TRACE(fixture);
    if (!fixture_built(fixture_path(fixture))) GTEST_SKIP() << "no Ada compiler, binder or 32-bit Ada run time";
    ScratchDir dir;
    RunResult r = run_stopped(fixture, "t.ready",
                              {"print pk.x1 + pk.x2", "print \"+\"(pk.x1, pk.x2)", "print pk.\"+\" (pk.x1, pk.x2)",
                               "print -pk.x1", "print \"-\" (pk.x1)", "print pk.x1 * pk.x2", "print 1 + 2",
                               "print \"abc\"(2)", "print \"+\""},
                              dir);
    EXPECT_EQ(output_from(r.out, "$1 "),
              "$1 = (a => 11, b => 22)\n$2 = (a => 11, b => 22)\n$3 = (a => 11, b => 22)\n$4 = -3\n$5 = -3\n"
              "$6 = 3\n$7 = 98 'b'\n$8 = \"+\"\n");
    // No user-defined "*": the predefined operator refuses records.
    EXPECT_EQ(r.err, "Argument to arithmetic operation not a number or boolean.\n");
  }
}

TEST(AdaCalls, TaggedObjectsThroughClassWidePointers) {
  for (const char* fixture : kFixtures) {
    SCOPED_TRACE(fixture);
    if (!fixture_built(fixture_path(fixture))) GTEST_SKIP() << "no Ada compiler, binder or 32-bit Ada run time";
    ScratchDir dir;
    RunResult r = run_stopped(fixture, "tg.ready",
                              {"print tg.bp.all", "print tg.plain.all", "print tg.bp.extra", "print tg.d",
                               "print tg.d'tag", "print tg.plain.all'tag", "print tg.plain.extra",
                               // A tag that points nowhere: its name cannot be read, and the
                               // static type is shown.
                               "set var tg.d._tag := 16", "print tg.bp.all", "print tg.bp.id"},
                              dir);
    const std::string first = "$1 = (id => 1, extra => 7)\n$2 = (id => 1)\n$3 = 7\n$4 = (id => 1, extra => 7)\n"
                              "$5 = (ada.tags.tag) 0x";
    EXPECT_EQ(output_from(r.out, "$1 ").substr(0, first.size()), first);
    EXPECT_NE(r.out.find(" (tg.derived)\n$6 = (ada.tags.tag) 0x"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find(" (tg.base)\n$7 = (id => 1)\n$8 = 1\n"), std::string::npos) << r.out;
    EXPECT_EQ(r.err.find("There is no member named extra.\n"), 0u) << r.err;
    EXPECT_NE(r.err.find("Cannot access memory at address 0xc\n"), std::string::npos) << r.err;
  }
}

}  // namespace
