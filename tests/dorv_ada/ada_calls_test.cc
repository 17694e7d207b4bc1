// Calls, assignments, operators and tagged objects of an Ada program bound by the
// machine's binder: slices passed to unconstrained formals, a renaming written as a
// reference, membership tests, user-defined operators called by their operator or their
// quoted name, and a derived object seen through a class-wide pointer.
#include <gtest/gtest.h>

#include <regex>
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

// A parameterless function in an operand is one call, and the operator keeps its other
// operand; comparison operators of the user are called by their quoted names, '<'
// included.
TEST(AdaCalls, ParameterlessFunctionsAndComparisonOperators) {
  for (const char* fixture : kFixtures) {
    SCOPED_TRACE(fixture);
    if (!fixture_built(fixture_path(fixture))) GTEST_SKIP() << "no Ada compiler, binder or 32-bit Ada run time";
    ScratchDir dir;
    RunResult r = run_stopped(fixture, "q.ready",
                              {"print q.seven + 1", "print q.seven = 8", "print q.seven > 6", "print 1 + q.seven",
                               "print q.seven * q.seven", "print -q.seven", "print q.seven",
                               "print q.\"<\"(q.v1, q.v2)", "print q.\"<\" (q.v2, q.v1)",
                               "print q.\"<=\"(q.v2, q.v1)", "print q.\"<=\"(q.v1, q.v1)",
                               "print \"<\"(q.v1, q.v2)", "print q.v1 < q.v2", "print q.v2 <= q.v1",
                               "print q.\">\"(q.v1, q.v2)"},
                              dir);
    EXPECT_EQ(output_from(r.out, "$1 "),
              "$1 = 8\n$2 = false\n$3 = true\n$4 = 8\n$5 = 49\n$6 = -7\n$7 = 7\n$8 = true\n$9 = false\n"
              "$10 = false\n$11 = true\n$12 = true\n$13 = true\n$14 = false\n");
    EXPECT_EQ(r.err, "No definition of \"q.\">\"\" in current context.\n");
  }
}

// Breakpoints on operator functions named by their quoted symbols, '<' included, with or
// without a file, and conditions after a package-qualified name, whose own periods are no
// part of it.
TEST(AdaCalls, BreakpointsOnOperatorsAndWithConditions) {
  for (const char* fixture : kFixtures) {
    SCOPED_TRACE(fixture);
    if (!fixture_built(fixture_path(fixture))) GTEST_SKIP() << "no Ada compiler, binder or 32-bit Ada run time";
    ScratchDir dir;
    std::vector<std::string> args =
        dorv_batch({"break q.\"<\"", "break q.\"<=\" if q.v1 < q.v2", "break q.ready if q.seven = 8",
                    "break q.ready if q.seven = 7", "break q.adb:q.\"<\"", "run", "info breakpoints"});
    args.push_back(fixture_path(fixture));
    RunResult r = run_dorv({fixture, args}, dir);
    std::string out = std::regex_replace(r.out, std::regex("0x[0-9a-f]+"), "ADDR");
    out = std::regex_replace(out, std::regex("/[^ :]*/fixtures/"), "");
    EXPECT_EQ(out.substr(0, out.find("[Thread")),
              "Breakpoint 1 at ADDR: file q.adb, line 4.\nBreakpoint 2 at ADDR: file q.adb, line 9.\n"
              "Breakpoint 3 at ADDR: file q.adb, line 19.\nBreakpoint 4 at ADDR: file q.adb, line 19.\n"
              "Breakpoint 5 at ADDR: file q.adb, line 4.\n");
    EXPECT_NE(out.find("\nBreakpoint 4, q.ready () at q.adb:19\n"), std::string::npos) << out;
    EXPECT_NE(out.find("in q.\"<=\"\n                                       at q.adb:9\n"
                       "\tstop only if q.v1 < q.v2\n"),
              std::string::npos)
        << out;
    EXPECT_EQ(r.err, "");
  }
}

// Aggregates assigned to a packed array write its bits, whatever the form of the
// associations, and nothing after it.
TEST(AdaCalls, AggregatesIntoAPackedArray) {
  for (const char* fixture : kFixtures) {
    SCOPED_TRACE(fixture);
    if (!fixture_built(fixture_path(fixture))) GTEST_SKIP() << "no Ada compiler, binder or 32-bit Ada run time";
    ScratchDir dir;
    RunResult r = run_stopped(fixture, "q.ready",
                              {"print q.b10 := (others => true)", "x/hx &q.b10", "print q.a4",
                               "print q.b10 := (2 | 4 => true, 9 .. 10 => true, others => false)", "x/hx &q.b10",
                               "print q.b10 := (true, true, false, false, false, false, false, false, false, true)",
                               "print q.b10 := (false, true, false, false, false, false, false, false, false, false, "
                               "true)",
                               "x/hx &q.b10", "print q.b10 := (3 => true)", "print q.a4"},
                              dir);
    std::string out = std::regex_replace(output_from(r.out, "$1 "), std::regex("0x[0-9a-f]+ <"), "<");
    EXPECT_EQ(out,
              "$1 = (true, true, true, true, true, true, true, true, true, true)\n<q__b10>:\t0x03ff\n"
              "$2 = (10, 20, 30, 40)\n"
              "$3 = (false, true, false, true, false, false, false, false, true, true)\n<q__b10>:\t0x030a\n"
              "$4 = (true, true, false, false, false, false, false, false, false, true)\n"
              "$5 = (false, true, false, false, false, false, false, false, false, false)\n<q__b10>:\t0x0002\n"
              "$6 = (false, true, true, false, false, false, false, false, false, false)\n"
              "$7 = (10, 20, 30, 40)\n");
    EXPECT_EQ(r.err, "warning: Extra components in aggregate ignored.\n");
  }
}

// A packed array inside a record is reached at its own offset, by a subscript and by an
// aggregate, nested or not; in a convenience variable its elements are written into the
// variable alone, in any byte of it.
TEST(AdaCalls, PackedArrayInARecordAndInAConvenienceVariable) {
  for (const char* fixture : kFixtures) {
    SCOPED_TRACE(fixture);
    if (!fixture_built(fixture_path(fixture))) GTEST_SKIP() << "no Ada compiler, binder or 32-bit Ada run time";
    ScratchDir dir;
    RunResult r = run_stopped(fixture, "q.ready",
                              {"print q.hr.p(3) := true", "print q.hr.p(3)'address = q.hr.p'address", "print q.hr",
                               "print q.hr := (5, (others => true), 6)", "x/3xw &q.hr",
                               "print q.hr.p := (1 | 10 => true, others => false)", "x/3xw &q.hr",
                               "set var $h := q.hr", "print $h.p(9) := true", "print $h.p(2) := true",
                               "print $h.p := (4 => true, others => false)", "print $h", "set var $b := q.b10",
                               "print $b(10) := true", "print $b", "print q.hr", "print q.b10"},
                              dir);
    std::string out = std::regex_replace(output_from(r.out, "$1 "), std::regex("0x[0-9a-f]+ <"), "<");
    EXPECT_EQ(out,
              "$1 = true\n$2 = true\n"
              "$3 = (h => 1, p => (false, false, true, false, false, false, false, false, false, false), t => 2)\n"
              "$4 = (h => 5, p => (true, true, true, true, true, true, true, true, true, true), t => 6)\n"
              "<q__hr>:\t0x00000005\t0x000003ff\t0x00000006\n"
              "$5 = (true, false, false, false, false, false, false, false, false, true)\n"
              "<q__hr>:\t0x00000005\t0x00000201\t0x00000006\n"
              "$6 = true\n$7 = true\n$8 = (false, false, false, true, false, false, false, false, false, false)\n"
              "$9 = (h => 5, p => (false, false, false, true, false, false, false, false, false, false), t => 6)\n"
              "$10 = true\n$11 = (false, true, false, false, false, false, false, false, false, true)\n"
              "$12 = (h => 5, p => (true, false, false, false, false, false, false, false, false, true), t => 6)\n"
              "$13 = (false, true, false, false, false, false, false, false, false, false)\n");
    EXPECT_EQ(r.err, "");
  }
}

// Built with GNAT's default encodings, a packed array is described as whole-byte
// components, longer than the object: it is refused, by its name, through a pointer and
// as a component of a record, which prints the rest; the variables after it keep their
// values.
TEST(AdaCalls, AnObjectShorterThanItsTypeIsRefused) {
  const char* fixture = "ada_calls_plain";
  if (!fixture_built(fixture_path(fixture))) GTEST_SKIP() << "no Ada compiler, binder or 32-bit Ada run time";
  ScratchDir dir;
  RunResult r = run_stopped(fixture, "q.ready",
                            {"print q.b10 := (others => true)", "print q.b10(3) := true", "print q.b10",
                             "print q.b10'access.all := (others => true)", "print q.b10'access.all", "print q.a4",
                             "print q.a4(1) := 11", "ptype q.b10", "print q.hr.p := (others => true)",
                             "print q.hr.p(1) := true", "print q.hr.h := 3", "print q.hr"},
                            dir);
  EXPECT_EQ(output_from(r.out, "$1 "),
            "$1 = (10, 20, 30, 40)\n$2 = 11\ntype = array (1 .. 10) of boolean\n$3 = 3\n"
            "$4 = (h => 3, p => <value optimized out>, t => 2)\n");
  const std::string refused =
      "Object `q.b10' is 2 bytes, shorter than its type (10 bytes): compile its unit with -fgnat-encodings=all\n";
  const std::string component = "Object `q.hr' is 12 bytes, too short for its component of 10 bytes at offset 4: "
                                "compile its unit with -fgnat-encodings=all\n";
  EXPECT_EQ(r.err, refused + refused + refused + refused + refused + component + component);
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
