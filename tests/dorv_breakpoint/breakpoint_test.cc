// Breakpoints without a process on a program known by its minimal symbols: setting them
// by address and by function, the table, deletion, pending breakpoints, conditions,
// ignore counts and commands, clear, enable and disable, and the table's annotations.
// Addresses come from llvm-readobj.
#include <gtest/gtest.h>

#include <cstdio>
#include <regex>
#include <string>

#include "tests/dorv/dorv_run.h"
#include "tests/dorv_breakpoint/addresses.h"

using namespace ixo::test;

namespace {

// What loading the fixture's symbols prints. It opens every expected output, because batch() loads
// them before any other command, and it comes again when a case loads the file a second time.
const std::string kLoaded = "(no debugging symbols found)\n";
// Heading of the table, printed once for each "info breakpoints" that has rows. An empty table
// prints a sentence instead, with no heading.
const std::string kHeader = "Num     Type           Disp Enb Address    What\n";

// Builds the arguments of a batch run. Every command gets its own "-ex", and they run in order
// after the symbols are loaded, so a command can rely on what the ones before it did. For example,
// batch({"break"}) ends in "-ex", "symbol-file ...", "-ex", "break".
std::vector<std::string> batch(std::initializer_list<std::string> commands) {
  std::vector<std::string> args = {"-nx", "-batch", "-ex", "symbol-file " + fixture_path("bp_nodebug")};
  for (const std::string& c : commands) {
    args.push_back("-ex");
    args.push_back(c);
  }
  return args;
}

// Numbers are given in order of creation whatever the kind, and are not used again: after "delete
// 1" the next breakpoint is 2. In "delete 2-3 9" the range goes and 9 is reported, while "5-2" and
// "x" delete nothing. Some complaints belong to the normal output and others to the error output,
// so each case gives both texts.
TEST(Breakpoints, SetListAndDelete) {
  // The addresses come from another tool's reading of the fixture, not from the debugger under
  // test.
  const unsigned sq = symbol_value("bp_nodebug", "sq"), main_ = symbol_value("bp_nodebug", "main");
  const unsigned twice = symbol_value("bp_nodebug", "twice");
  // The "*" form gives an address directly, so no prologue is skipped and the result is known in
  // advance. The offset of 3 into main makes the table print "<main+3>", which tests a position
  // that is not a function's start.
  const std::string at_sq = "*" + hex(sq), at_main = "*" + hex(main_ + 3), at_twice = "*" + hex(twice);
  expect_dorv_cases({
      {"nothing yet", batch({"info breakpoints", "info breakpoints 7"}), "",
       kLoaded + "No breakpoints or watchpoints.\nNo breakpoint or watchpoint number 7.\n"},
      {"each kind announced and listed", batch({"break " + at_sq, "tbreak " + at_main, "hbreak " + at_twice,
                                                "thbreak " + at_sq, "info breakpoints"}),
       "",
       kLoaded + "Breakpoint 1 at " + hex(sq) + "\nBreakpoint 2 at " + hex(main_ + 3) +
           "\nHardware assisted breakpoint 3 at " + hex(twice) + "\nHardware assisted breakpoint 4 at " + hex(sq) +
           "\n" + kHeader + "1       breakpoint     keep y   " + hex8(sq) + " <sq>\n" +
           "2       breakpoint     del  y   " + hex8(main_ + 3) + " <main+3>\n" +
           "3       hw breakpoint  keep y   " + hex8(twice) + " <twice>\n" + "4       hw breakpoint  del  y   " +
           hex8(sq) + " <sq>\n"},
      {"one row by number", batch({"break " + at_sq, "break " + at_twice, "info breakpoints 2"}), "",
       kLoaded + "Breakpoint 1 at " + hex(sq) + "\nBreakpoint 2 at " + hex(twice) + "\n" + kHeader +
           "2       breakpoint     keep y   " + hex8(twice) + " <twice>\n"},
      {"delete by numbers and ranges",
       batch({"break " + at_sq, "break " + at_sq, "break " + at_sq, "break " + at_sq, "delete 2-3 9",
              "delete 5-2", "delete x", "info breakpoints", "delete", "info breakpoints"}),
       "",
       kLoaded + "Breakpoint 1 at " + hex(sq) + "\nBreakpoint 2 at " + hex(sq) + "\nBreakpoint 3 at " + hex(sq) +
           "\nBreakpoint 4 at " + hex(sq) + "\nNo breakpoint number 9.\n" + kHeader +
           "1       breakpoint     keep y   " + hex8(sq) + " <sq>\n" + "4       breakpoint     keep y   " +
           hex8(sq) + " <sq>\n" + "No breakpoints or watchpoints.\n",
       "inverted range\nwarning: bad breakpoint number at or near 'x'\n"},
      {"the last breakpoint through $bpnum", batch({"break " + at_sq, "break " + at_twice, "delete $bpnum",
                                                    "delete $nosuch", "info breakpoints"}),
       "",
       kLoaded + "Breakpoint 1 at " + hex(sq) + "\nBreakpoint 2 at " + hex(twice) + "\n" +
           "Convenience variable must have integer value.\n" + kHeader + "1       breakpoint     keep y   " +
           hex8(sq) + " <sq>\n",
       "warning: bad breakpoint number at or near '$nosuch'\n"},
      {"numbers go on after a deletion", batch({"break " + at_sq, "delete 1", "break " + at_twice}), "",
       kLoaded + "Breakpoint 1 at " + hex(sq) + "\nBreakpoint 2 at " + hex(twice) + "\n"},
  });
}

// The address is not known beforehand, so this test runs the debugger itself and takes the address
// from the announcement.
TEST(Breakpoints, ByFunctionNameAtOrAfterItsStart) {
  // Where the prologue ends depends on what can be read of the program; the breakpoint is
  // never before the function and its row names the function.
  const unsigned sq = symbol_value("bp_nodebug", "sq");
  ScratchDir dir;
  RunResult r = run_dorv({"", batch({"break sq", "info breakpoints"})}, dir);
  std::smatch m;
  // The captured digits are converted just below, so a missing announcement has to end the test
  // here.
  ASSERT_TRUE(std::regex_search(r.out, m, std::regex("Breakpoint 1 at 0x([0-9a-f]+)\n"))) << r.out;
  unsigned addr = static_cast<unsigned>(std::stoul(m[1].str(), nullptr, 16));
  EXPECT_GE(addr, sq);
  // A skipped prologue may move the breakpoint forward, but by fewer than 16 bytes.
  EXPECT_LT(addr, sq + 16);
  // The closing bracket is left out on purpose: both "<sq>" and "<sq+N>" are accepted, depending
  // on where the prologue ended.
  EXPECT_NE(r.out.find("1       breakpoint     keep y   " + hex8(addr) + " <sq"), std::string::npos) << r.out;
  EXPECT_EQ(r.err, "");
}

// The three settings differ in what follows an unknown function: "auto" asks, "on" makes the
// breakpoint, "off" makes nothing. The error is reported in each of them. Only an undefined
// function can wait this way: with "on", a location in an unknown source file still just fails.
TEST(Breakpoints, Pending) {
  // Input is not a terminal, so the debugger answers its own question with the default, N, and the
  // breakpoint is not made. The question goes to the normal output, while the message about the
  // function goes to the error output.
  const std::string question =
      "Make breakpoint pending on future shared library load? (y or [n]) [answered N; input not from terminal]\n";
  // A pending breakpoint keeps its text as typed. In "other if x" the condition is not split off
  // or checked, so the whole of it appears in the table.
  expect_dorv_cases({
      {"auto asks and the answer is no", batch({"break nosuchfn", "info breakpoints"}), "",
       kLoaded + question + "No breakpoints or watchpoints.\n", "Function \"nosuchfn\" not defined.\n"},
      {"on makes it after the message",
       batch({"set breakpoint pending on", "break nosuchfn", "tbreak other if x", "info breakpoints"}), "",
       kLoaded + "Breakpoint 1 (nosuchfn) pending.\nBreakpoint 2 (other if x) pending.\n" + kHeader +
           "1       breakpoint     keep y   <PENDING>  nosuchfn\n" +
           "2       breakpoint     del  y   <PENDING>  other if x\n",
       "Function \"nosuchfn\" not defined.\nFunction \"other\" not defined.\n"},
      {"off only reports", batch({"set breakpoint pending off", "break nosuchfn", "info breakpoints"}), "",
       kLoaded + "No breakpoints or watchpoints.\n", "Function \"nosuchfn\" not defined.\n"},
      {"the setting", batch({"show breakpoint pending", "set breakpoint pending on", "show breakpoint pending"}),
       "",
       kLoaded + "Debugger's behavior regarding pending breakpoints is auto.\n"
                 "Debugger's behavior regarding pending breakpoints is on.\n"},
      {"other errors are never pending", batch({"set breakpoint pending on", "break nosuch.c:3"}), "", kLoaded,
       "No symbol table is loaded.  Use the \"file\" command.\n"},
      {"no default position", batch({"break"}), "", kLoaded, "No default breakpoint address now.\n"},
  });
}

// Two pending breakpoints meet a symbol file that defines only one of their functions. The first
// gets an address, and its condition moves from the location text to a line of its own; the second
// stays pending.
TEST(Breakpoints, PendingResolvedWhenSymbolsArrive) {
  // The condition waits inside the location text until the location resolves.
  ScratchDir dir;
  // Both breakpoints are made before "add-symbol-file", which has to come later for there to be
  // anything to resolve.
  RunResult r = run_dorv({"", batch({"set breakpoint pending on", "break compute if $x", "break nosuch",
                                     "add-symbol-file " + fixture_path("syms_static") + " 0x401000",
                                     "info breakpoints"})},
                         dir);
  EXPECT_NE(r.out.find("Breakpoint 1 (compute if $x) pending.\nBreakpoint 2 (nosuch) pending.\n"), std::string::npos)
      << r.out;
  // The address is matched only by its form, eight hex digits. The dollar sign of "$x" is escaped
  // because it would otherwise be an anchor, as the last one is: nothing may follow the second
  // row.
  std::regex rows(kHeader + "1       breakpoint     keep y   0x[0-9a-f]{8} <compute>\\n\\tstop only if \\$x\\n"
                            "2       breakpoint     keep y   <PENDING>  nosuch\n$");
  EXPECT_TRUE(std::regex_search(r.out, rows)) << r.out;
  // These messages date from the two "break" commands. Looking for nosuch again when the symbols
  // arrive must not report it a second time.
  EXPECT_EQ(r.err, "Function \"compute\" not defined.\nFunction \"nosuch\" not defined.\n");
}

// Loading the file again makes the debugger read the location text anew. Read as decimal, the same
// digits would give another address, and the row would no longer show sq.
TEST(Breakpoints, SetAgainInTheRadixItWasTypedIn) {
  // Typed in hex, read again after the symbols change while the radix is 10.
  const unsigned sq = symbol_value("bp_nodebug", "sq");
  // substr(2) drops the "0x", so the digits depend on the radix in force. "0xa" means ten under
  // either radix, and the final "print 10" confirms that the radix really was ten at the end.
  expect_dorv_cases({
      {"hex address", batch({"set input-radix 16", "break *" + hex(sq).substr(2), "set input-radix 0xa",
                             "file " + fixture_path("bp_nodebug"), "info breakpoints", "print 10"}),
       "",
       kLoaded + "Breakpoint 1 at " + hex(sq) + "\n" + kLoaded + kHeader + "1       breakpoint     keep y   " +
           hex8(sq) + " <sq>\n$1 = 10\n"},
  });
}

// "condition 1" with no expression removes the condition, and a negative ignore count leaves none,
// so the "dropped again" case lists a bare row. In the "errors" case each of the twelve commands
// after the first "break" fails with one message, in the order typed, and none of them makes or
// changes a breakpoint.
TEST(Breakpoints, ConditionsIgnoreCountsAndCommands) {
  const unsigned sq = symbol_value("bp_nodebug", "sq");
  const std::string at_sq = "*" + hex(sq);
  // The row without its details. Conditions, ignore counts and command lists are printed on
  // indented lines after it, so the cases append them to this text.
  const std::string row1 = "1       breakpoint     keep y   " + hex8(sq) + " <sq>\n";
  // This case is built apart because it needs a script file: "commands 1" takes its lines from the
  // file, up to "end". The table lists them indented by eight spaces, without the "end".
  DorvCase commands{"commands stored and listed",
                    batch({"break " + at_sq, "source {dir}/cmds", "info breakpoints"}),
                    "",
                    kLoaded + "Breakpoint 1 at " + hex(sq) + "\n" + kHeader + row1 +
                        "        silent\n        print 1\n",
                    "",
                    0,
                    {{"cmds", "commands 1\nsilent\nprint 1\nend\n", 0644}}};
  // Conditions are parsed: without debugging information they name convenience variables.
  expect_dorv_cases({
      {"a condition and an ignore count",
       batch({"break " + at_sq, "condition 1 $x > 3", "ignore 1 3", "info breakpoints"}), "",
       kLoaded + "Breakpoint 1 at " + hex(sq) + "\n" + kHeader + row1 + "\tstop only if $x > 3\n" +
           "\tignore next 3 hits\n"},
      {"a condition given with the location", batch({"break " + at_sq + " if $a == 1", "info breakpoints"}), "",
       kLoaded + "Breakpoint 1 at " + hex(sq) + "\n" + kHeader + row1 + "\tstop only if $a == 1\n"},
      {"dropped again", batch({"break " + at_sq, "condition 1 $x", "condition 1", "ignore 1 -5", "info breakpoints"}),
       "", kLoaded + "Breakpoint 1 at " + hex(sq) + "\n" + kHeader + row1},
      {"errors",
       batch({"break " + at_sq, "condition", "condition x", "condition 9 y", "ignore", "ignore z 1", "ignore 1",
              "ignore 9 1", "commands 9", "commands 1 2", "break sq junk", "break sq thread 3", "break sq thread"}),
       "", kLoaded + "Breakpoint 1 at " + hex(sq) + "\n",
       "Argument required (breakpoint number).\nBad breakpoint argument: 'x'\nNo breakpoint number 9.\n"
       "Argument required (a breakpoint number).\nbad breakpoint number: 'z 1'\n"
       "Second argument (specified ignore-count) is missing.\nNo breakpoint number 9.\nNo breakpoint number 9.\n"
       "Unexpected extra arguments following breakpoint number.\nJunk at end of arguments.\nUnknown thread 3.\n"
       "Junk after thread keyword.\n"},
      commands,
  });
}

// "enable once" and "enable delete" show in the Disp column as "dis" and "del", while "disable"
// changes Enb to "n". A plain "enable" turns 3 on again but leaves those dispositions alone. With
// its only location off, a breakpoint is listed as "<MULTIPLE>" with a row 1.1, and goes back to
// one row when that location is on. Location numbers start at 1, so 1.0 is refused like 1.2.
TEST(Breakpoints, EnableDisableAndClear) {
  const unsigned sq = symbol_value("bp_nodebug", "sq"), twice = symbol_value("bp_nodebug", "twice");
  // Breakpoints 1 and 3 share sq in the clear case, so one "clear" removes both and names them,
  // and 2 at twice stays. A second "clear" there finds nothing.
  const std::string at_sq = "*" + hex(sq), at_twice = "*" + hex(twice);
  expect_dorv_cases({
      {"enable once, enable delete, disable",
       batch({"break " + at_sq, "break " + at_twice, "break " + at_sq, "enable once 1", "enable delete 2",
              "disable 3", "info breakpoints", "enable", "info breakpoints"}),
       "",
       kLoaded + "Breakpoint 1 at " + hex(sq) + "\nBreakpoint 2 at " + hex(twice) + "\nBreakpoint 3 at " + hex(sq) +
           "\n" + kHeader + "1       breakpoint     dis  y   " + hex8(sq) + " <sq>\n" +
           "2       breakpoint     del  y   " + hex8(twice) + " <twice>\n" + "3       breakpoint     keep n   " +
           hex8(sq) + " <sq>\n" + kHeader + "1       breakpoint     dis  y   " + hex8(sq) + " <sq>\n" +
           "2       breakpoint     del  y   " + hex8(twice) + " <twice>\n" + "3       breakpoint     keep y   " +
           hex8(sq) + " <sq>\n"},
      {"one location disabled",
       batch({"break " + at_sq, "disable 1.1", "info breakpoints", "enable 1.1", "info breakpoints", "disable 1.2",
              "disable 2.1", "disable 1.0"}),
       "",
       kLoaded + "Breakpoint 1 at " + hex(sq) + "\n" + kHeader + "1       breakpoint     keep y   <MULTIPLE> \n" +
           "1.1                         n   " + hex8(sq) + " <sq>\n" + kHeader + "1       breakpoint     keep y   " +
           hex8(sq) + " <sq>\n",
       "Bad breakpoint location number '2'\nBad breakpoint number '2.1'\nBad breakpoint location number '0'\n"},
      {"clear by address",
       batch({"break " + at_sq, "break " + at_twice, "break " + at_sq, "clear " + at_sq, "info breakpoints",
              "clear " + at_sq, "clear"}),
       "",
       kLoaded + "Breakpoint 1 at " + hex(sq) + "\nBreakpoint 2 at " + hex(twice) + "\nBreakpoint 3 at " + hex(sq) +
           "\nDeleted breakpoints 1 3 \n" + kHeader + "2       breakpoint     keep y   " + hex8(twice) +
           " <twice>\n",
       "No breakpoint at " + at_sq + ".\nNo source file specified.\n"},
      {"clear of one breakpoint says nothing in batch mode", batch({"break " + at_sq, "clear " + at_sq,
                                                                    "info breakpoints"}),
       "", kLoaded + "Breakpoint 1 at " + hex(sq) + "\nNo breakpoints or watchpoints.\n"},
  });
}

// The dbx commands accept fewer locations than "break" does. "stop in" refuses a bare number and a
// file with a function, "stop at" refuses a function name, and both take an address with "*". The
// usage texts go to the normal output, between the other announcements.
TEST(Breakpoints, DbxForms) {
  const unsigned sq = symbol_value("bp_nodebug", "sq");
  // Expected three times in a row: for no argument, for "12" and for "t.c:sq".
  const std::string usage_in = "Usage: stop in <function | address>\n";
  std::vector<std::string> args = batch({"stop", "stop in", "stop in 12", "stop in t.c:sq", "stop in *" + hex(sq),
                                         "stop at sq", "stop at *" + hex(sq), "status"});
  // The option goes before everything batch() made, so the mode is chosen on the command line
  // ahead of the "-ex" commands that use it.
  args.insert(args.begin(), "--dbx");
  expect_dorv_cases({
      {"stop in, stop at and status", args, "",
       kLoaded + "Specify the type of breakpoint to set.\nUsage: stop in <function | address>\n"
                 "       stop at <line>\n" +
           usage_in + usage_in + usage_in + "Breakpoint 1 at " + hex(sq) + "\nUsage: stop at <line>\n" +
           "Breakpoint 2 at " + hex(sq) + "\n" + kHeader + "1       breakpoint     keep y   " + hex8(sq) +
           " <sq>\n" + "2       breakpoint     keep y   " + hex8(sq) + " <sq>\n"},
  });
}

// At level 2 the heading, each record and each field are preceded by a marker, and the text
// between the markers is that of the plain table. Deleting a breakpoint adds
// "breakpoints-invalid". An empty table then has no headers marker, only its sentence and the
// closing marker. At level 1 the table is the plain one.
TEST(Breakpoints, TableAnnotations) {
  const unsigned sq = symbol_value("bp_nodebug", "sq");
  // Start of a marker: a newline, so that it begins a line of its own, and two \032 characters.
  // The annotation's name follows.
  const std::string a = "\n\032\032";
  // The breakpoint is set before the level is raised, so its announcement carries no markers.
  expect_dorv_cases({
      {"level 2", batch({"break *" + hex(sq), "set annotate 2", "info breakpoints", "delete 1", "info breakpoints"}),
       "",
       kLoaded + "Breakpoint 1 at " + hex(sq) + "\n" + a + "breakpoints-headers\n" + a + "field 0\nNum     " + a +
           "field 1\nType           " + a + "field 2\nDisp " + a + "field 3\nEnb " + a + "field 4\nAddress    " + a +
           "field 5\nWhat\n" + a + "breakpoints-table\n" + a + "record\n" + a + "field 0\n1       " + a +
           "field 1\nbreakpoint     " + a + "field 2\nkeep " + a + "field 3\ny   " + a + "field 4\n" + hex8(sq) +
           " " + a + "field 5\n<sq>\n" + a + "breakpoints-table-end\n" + a + "breakpoints-invalid\n" +
           "No breakpoints or watchpoints.\n" + a + "breakpoints-table-end\n"},
      {"level 0 and 1 write none", batch({"break *" + hex(sq), "set annotate 1", "info breakpoints"}), "",
       kLoaded + "Breakpoint 1 at " + hex(sq) + "\n" + kHeader + "1       breakpoint     keep y   " + hex8(sq) +
           " <sq>\n"},
  });
}

}  // namespace
