// Breakpoints on a program with DWARF line tables: by function, line and FILE:LINE, the
// announcement and the table with source positions, a line with code in two files (one
// breakpoint with two locations), the position listed after the symbols are read anew,
// and clear by line and by function. Addresses come from
// llvm-dwarfdump's line table and llvm-readobj's symbols.
#include <gtest/gtest.h>

#include <cstdio>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "tests/dorv/dorv_run.h"
#include "tests/dorv_breakpoint/addresses.h"

using namespace ixo::test;

namespace {

const std::string kHeader = "Num     Type           Disp Enb Address    What\n";
// Printed once for each location that may still turn up in a library: an unknown file or an
// unknown function. A bad line in a known file asks nothing, so the four failing commands below
// expect this text twice.
const std::string kPending =
    "Make breakpoint pending on future shared library load? (y or [n]) [answered N; input not from terminal]\n";

// Where a breakpoint on a function goes: the first row after the function's opening row.
unsigned after_opening_row(const std::vector<Row>& rows, unsigned start) {
  // Strictly greater, so the rows at the start address itself are skipped: with rows at 0x10, 0x10
  // and 0x16 and a start of 0x10 the result is 0x16. The rows must be in address order, as the
  // first match wins.
  for (const Row& r : rows)
    if (r.addr > start) return r.addr;
  // No failure is raised here; a 0 shows up only as a mismatch in the expected text.
  return 0;
}

// The first row of a line of a file.
unsigned line_addr(const std::vector<Row>& rows, const std::string& file, int line) {
  // A line can own several rows; the first in table order is taken, which is where the debugger is
  // expected to stop.
  for (const Row& r : rows)
    if (r.file == file && r.line == line) return r.addr;
  // ADD_FAILURE records the missing line and carries on, since the fatal ASSERT macros cannot be
  // used in a function that returns a value.
  ADD_FAILURE() << file << ":" << line;
  return 0;
}
// Arguments for one run on bp_dwarf. The commands run in the order given and each case is a new
// process, so its breakpoint numbers start at 1 again.
std::vector<std::string> batch(std::initializer_list<std::string> commands) {
  std::vector<std::string> args = {"-nx", "-batch", fixture_path("bp_dwarf")};
  for (const std::string& c : commands) {
    args.push_back("-ex");
    args.push_back(c);
  }
  return args;
}

// The announcements write addresses with hex and the table with hex8, so both forms of one address
// appear in a single expected text. The temporary breakpoint differs from the others only by "del"
// in its Disp column.
TEST(BreakpointLines, LinesAndFiles) {
  std::vector<Row> rows = line_rows();
  const unsigned l12 = line_addr(rows, "t.c", 12), l13 = line_addr(rows, "t.c", 13);
  const unsigned l5 = line_addr(rows, "two.c", 5);
  expect_dorv_cases({
      {"announced with their positions", batch({"break 12", "break t.c:13", "tbreak two.c:5", "info breakpoints"}),
       "",
       "Breakpoint 1 at " + hex(l12) + ": file t.c, line 12.\nBreakpoint 2 at " + hex(l13) +
           ": file t.c, line 13.\nBreakpoint 3 at " + hex(l5) + ": file two.c, line 5.\n" + kHeader +
           "1       breakpoint     keep y   " + hex8(l12) + " in main at t.c:12\n" + "2       breakpoint     keep y   " +
           hex8(l13) + " in main at t.c:13\n" + "3       breakpoint     del  y   " + hex8(l5) +
           " in twice at two.c:5\n"},
      {"a function's opening line is reached past its prologue", batch({"break t.c:4"}), "",
       "Breakpoint 1 at " + hex(line_addr(rows, "t.c", 5)) + ": file t.c, line 5.\n"},
      // Line 8, above main, is no line of main.
      {"errors of the location", batch({"break nosuch.c:3", "break t.c:99", "break t.c:nosuch", "break t.c:8"}), "",
       kPending + kPending,
       "No source file named nosuch.c.\nNo line 99 in file \"t.c\".\nFunction \"nosuch\" not defined.\n"
       "No line 8 in file \"t.c\".\n"},
  });
}

TEST(BreakpointLines, FunctionsAfterTheirPrologue) {
  std::vector<Row> rows = line_rows();
  const unsigned sq = after_opening_row(rows, symbol_value("bp_dwarf", "sq"));
  const unsigned main_ = after_opening_row(rows, symbol_value("bp_dwarf", "main"));
  // In the clear case "break sq" and "break 5" land on the same address, so "clear sq" removes
  // both 1 and 2 and leaves 3 alone. The second "clear sq" then finds nothing, which is an error
  // and not an empty deletion.
  expect_dorv_cases({
      {"break and tbreak", batch({"break sq", "tbreak main", "info breakpoints"}), "",
       "Breakpoint 1 at " + hex(sq) + ": file t.c, line 5.\nBreakpoint 2 at " + hex(main_) +
           ": file t.c, line 11.\n" + kHeader + "1       breakpoint     keep y   " + hex8(sq) + " in sq at t.c:5\n" +
           "2       breakpoint     del  y   " + hex8(main_) + " in main at t.c:11\n"},
      {"clear by function", batch({"break sq", "break 5", "break 12", "clear sq", "info breakpoints", "clear sq"}),
       "",
       "Breakpoint 1 at " + hex(sq) + ": file t.c, line 5.\nBreakpoint 2 at " + hex(sq) +
           ": file t.c, line 5.\nBreakpoint 3 at " + hex(line_addr(rows, "t.c", 12)) +
           ": file t.c, line 12.\nDeleted breakpoints 1 2 \n" + kHeader + "3       breakpoint     keep y   " +
           hex8(line_addr(rows, "t.c", 12)) + " in main at t.c:12\n",
       "No breakpoint at sq.\n"},
  });
}

TEST(BreakpointLines, OneBreakpointTwoLocations) {
  std::vector<Row> rows = line_rows();
  unsigned first = 0, second = 0;
  // The first match fills first and each later one overwrites second, so the two are right when
  // the line has exactly two rows.
  for (const Row& r : rows)
    if (r.file == "shared.h" && r.line == 3) (first == 0 ? first : second) = r.addr;
  // A line with one row would give no locations to list, so the test stops here instead of
  // comparing against address 0.
  ASSERT_NE(second, 0u);
  // The parent row has no address of its own; the blank after <MULTIPLE> is part of the output.
  const std::string multiple = "1       breakpoint     keep y   <MULTIPLE> \n";
  const std::string loc1 = "1.1                         y   " + hex8(first) + " in shared_step at shared.h:3\n";
  const std::string loc2 = "1.2                         y   " + hex8(second) + " in shared_step at shared.h:3\n";
  // Disabling 1.2 changes only this row's Enb column: the parent row and 1.1 keep their "y".
  const std::string loc2_off = "1.2                         n   " + hex8(second) + " in shared_step at shared.h:3\n";
  expect_dorv_cases({
      {"listed with their rows", batch({"break shared.h:3", "info breakpoints", "disable 1.2", "info breakpoints"}),
       "",
       "Breakpoint 1 at " + hex(first) + ": file shared.h, line 3. (2 locations)\n" + kHeader + multiple + loc1 +
           loc2 + kHeader + multiple + loc1 + loc2_off},
      {"a disabled location stays disabled when the symbols are read again",
       batch({"break shared.h:3", "disable 1.2", "symbol-file " + fixture_path("bp_dwarf"), "info breakpoints"}), "",
       "Breakpoint 1 at " + hex(first) + ": file shared.h, line 3. (2 locations)\n" + kHeader + multiple + loc1 +
           loc2_off},
  });
}

// Breakpoint 1 is kept by its function name: announced at t.c:5, it is listed at moved.c:9 once
// the other program is loaded. An address or line remembered from the first program would fail
// here.
TEST(BreakpointLines, SymbolsReadAnewMoveTheListedPosition) {
  const unsigned before = line_addr(line_rows(), "t.c", 5);
  const unsigned after = line_addr(line_rows("bp_moved"), "moved.c", 9);
  expect_dorv_cases({
      {"the file and the line of the new position",
       batch({"break sq", "file " + fixture_path("bp_moved"), "info breakpoints"}), "",
       "Breakpoint 1 at " + hex(before) + ": file t.c, line 5.\n" + kHeader + "1       breakpoint     keep y   " +
           hex8(after) + " in sq at moved.c:9\n"},
  });
}

TEST(BreakpointLines, ClearByLine) {
  std::vector<Row> rows = line_rows();
  const unsigned l12 = line_addr(rows, "t.c", 12), l6 = line_addr(rows, "t.c", 6);
  expect_dorv_cases({
      {"every breakpoint of the line",
       batch({"break 12", "break t.c:12", "break 6", "clear 12", "info breakpoints", "clear 12"}), "",
       "Breakpoint 1 at " + hex(l12) + ": file t.c, line 12.\nBreakpoint 2 at " + hex(l12) +
           ": file t.c, line 12.\nBreakpoint 3 at " + hex(l6) + ": file t.c, line 6.\nDeleted breakpoints 1 2 \n" +
           kHeader + "3       breakpoint     keep y   " + hex8(l6) + " in sq at t.c:6\n",
       "No breakpoint at 12.\n"},
  });
}

}  // namespace
