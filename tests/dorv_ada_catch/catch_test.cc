// "catch exception" and "catch assert" on real processes of programs with a miniature
// Ada run time (fixtures/a-except.adb): the refusals, the announcements and table rows,
// the stops and their exception names, the older run time's routines, and the probe of
// the run time after the executable changes.
#include <gtest/gtest.h>

#include <string>

#include "tests/dorv_ada_catch/catch_run.h"

using namespace ixo::test;

namespace {

// Both rounds give the same seven commands, first with no program at all and then with the C
// fixture, and both must print the same text. The closing "info breakpoints" shows that a refused
// catch leaves nothing in the table.
TEST(AdaCatch, RefusedOnACProgramLeavingNoBreakpoint) {
  // The empty name makes run_commands leave the program argument out, so the debugger starts with
  // nothing loaded.
  for (const char* program : {"", "ada_catch_plain"}) {
    SCOPED_TRACE(program);
    Session r = run_commands(program, {"catch exception", "catch exception unhandled", "tcatch exception program_error",
                                   "catch assert", "catch exception constraint_error extra", "catch assert now",
                                   "info breakpoints"});
    // Six catch commands give six messages, in the order typed. The last two complain about the
    // extra word and not about the program, so the arguments are read before the Ada run time is
    // looked for.
    EXPECT_EQ(r.err,
              "Unable to insert catchpoint.  Is this an Ada main program?\n"
              "Unable to insert catchpoint.  Is this an Ada main program?\n"
              "Unable to insert catchpoint.  Is this an Ada main program?\n"
              "Unable to insert catchpoint.  Is this an Ada main program?\n"
              "Junk at end of expression\n"
              "Junk at end of arguments.\n");
    EXPECT_EQ(r.out, "No breakpoints or watchpoints.\n");
  }
}

// An Ada program whose run time is not there: in a shared library not loaded yet, or not
// linked at all.
TEST(AdaCatch, RefusedWithoutTheRuntime) {
  // The program is never started here, so both commands get the advice to start it first.
  Session before = run_commands("ada_catch_shared", {"catch exception", "catch assert", "info breakpoints"});
  EXPECT_EQ(before.err,
            "Unable to insert catchpoint. Try to start the program first.\n"
            "Unable to insert catchpoint. Try to start the program first.\n");
  EXPECT_EQ(before.out, "No breakpoints or watchpoints.\n");

  // The same refusal changes its wording once a process exists. The catch before "run" is told to
  // start the program, and the three after the stop in main are told that the configuration cannot
  // do it, since starting did not bring the run time in.
  Session bare = run_commands("ada_catch_bare", {"catch exception", "break main", "run", "catch exception",
                                             "catch exception unhandled", "catch assert", "info breakpoints"});
  EXPECT_EQ(bare.err,
            "Unable to insert catchpoint. Try to start the program first.\n"
            "Cannot insert catchpoints in this configuration.\n"
            "Cannot insert catchpoints in this configuration.\n"
            "Cannot insert catchpoints in this configuration.\n");
  // The output also holds the breakpoint in main and its stop, so only the absence of a catchpoint
  // announcement is checked, not the whole text.
  EXPECT_EQ(bare.out.find("Catchpoint"), std::string::npos) << bare.out;
}

// Two ways a run time can be present and still not serve: a routine that is missing, and a symbol
// of the right name that is not a function. The refusal concerns the one kind of catchpoint asked
// for, so in the first program "catch exception" still works.
TEST(AdaCatch, RoutinesMissingOrNotFunctions) {
  Session old = run_commands("ada_catch_old_noassert", {"catch assert", "catch exception", "info breakpoints"});
  EXPECT_EQ(old.err, "Unable to break on 'system__assertions__raise_assert_failure' in this configuration.\n");
  // The exception catchpoint gets number 1, so the refused "catch assert" before it used no number
  // up.
  EXPECT_NE(old.out.find("Catchpoint 1: all Ada exceptions\n"), std::string::npos) << old.out;
  // A second table row would begin a line with "2 ", hence the newline in the text searched for.
  EXPECT_EQ(old.out.find("\n2 "), std::string::npos) << old.out;

  // The symbol is found by name but rejected for its class, and the table stays empty.
  Session notfunc = run_commands("ada_catch_notfunc", {"catch exception unhandled", "info breakpoints"});
  EXPECT_EQ(notfunc.err, "Symbol \"__kemb_unhandled_exception\" is not a function (class = 2)\n");
  EXPECT_EQ(notfunc.out, "No breakpoints or watchpoints.\n");
}

// Nothing is run here: the catchpoints are made from the program's symbols alone. Each What column
// repeats the wording of its announcement, and the row made by "tcatch" differs by its "del"
// disposition.
TEST(AdaCatch, AnnouncementsAndTableRows) {
  Session r = run_commands("ada_catch_new", {"catch exception", "catch exception unhandled", "tcatch assert",
                                             "catch exception constraint_error", "info breakpoints"});
  EXPECT_EQ(r.err, "");
  // The whole output can be compared because neutral() has replaced the addresses, the one part of
  // these rows that depends on how the fixture was linked.
  EXPECT_EQ(r.out,
            "Catchpoint 1: all Ada exceptions\n"
            "Catchpoint 2: unhandled Ada exceptions\n"
            "Catchpoint 3: failed Ada assertions\n"
            "Catchpoint 4: `constraint_error' Ada exception\n"
            "Num     Type           Disp Enb Address    What\n"
            "1       breakpoint     keep y   0xADDR all Ada exceptions\n"
            "2       breakpoint     keep y   0xADDR unhandled Ada exceptions\n"
            "3       breakpoint     del  y   0xADDR failed Ada assertions\n"
            "4       breakpoint     keep y   0xADDR `constraint_error' Ada exception\n");
}

// The stops of each kind: the name read from the exception's record, the first frame
// outside the run time, its source line.
TEST(AdaCatch, StopsAtRaisesUnhandledExceptionsAndAssertions) {
  // The expected texts are the same for all three programs; the trace names the one that failed.
  for (const char* program : {"ada_catch_new", "ada_catch_new_pie", "ada_catch_old"}) {
    SCOPED_TRACE(program);
    // There are seven stops. "run" reaches the first, six of the "continue" commands reach the
    // others, and the seventh lets the program exit.
    Session r = run_commands(program, {"catch exception", "catch exception unhandled", "catch assert", "run",
                                   "continue", "continue", "continue", "continue", "continue", "continue",
                                   "continue"});
    // The tail shared by the handled raises: frame, location and source line. Only the name before
    // it changes, and the third raise shows plain "exception" where no name is given.
    std::string raise_handled = " in raise_handled (e=0xADDR) at ada_main.c:15\n"
                                "15\t  __kemb_raise_exception(e, 1); /* raise handled */\n";
    std::string long_name(255, ' ');
    std::string expected_stops[] = {
        "\nCatchpoint 1, PROGRAM_ERROR at 0xADDR" + raise_handled,
        "\nCatchpoint 1, CONSTRAINT_ERROR at 0xADDR" + raise_handled,
        "\nCatchpoint 1, exception at 0xADDR" + raise_handled,
        "",  // the long name, below
        "\nCatchpoint 3, failed assertion at 0xADDR in check (ok=0) at ada_main.c:20\n"
        "20\t    __kemb_assert_failure(); /* assertion fails */\n",
        "\nCatchpoint 1, CONSTRAINT_ERROR at 0xADDR in raise_unhandled (e=0xADDR) at ada_main.c:24\n"
        "24\t  __kemb_raise_exception(e, 0); /* raise unhandled */\n",
        "\nCatchpoint 2, unhandled CONSTRAINT_ERROR at 0xADDR in raise_unhandled (e=0xADDR) at ada_main.c:24\n"
        "24\t  __kemb_raise_exception(e, 0); /* raise unhandled */\n",
    };
    // Offset just past the last stop found. Each search starts from it, so the stops must come in
    // the listed order and one piece of output cannot satisfy two entries.
    size_t at = 0;
    for (const std::string& stop : expected_stops) {
      if (stop.empty()) {
        // Read up to 255 bytes: the name's first 255 characters.
        size_t from = r.out.find("\nCatchpoint 1, VERY_LONG_NAME_", at);
        // The lengths below are computed from this offset, so a miss has to end the test here.
        ASSERT_NE(from, std::string::npos) << r.out;
        // The name lies between the fixed prefix and the " at 0xADDR" of the frame text, so the
        // difference of the two offsets is the number of characters printed.
        size_t name = from + std::string("\nCatchpoint 1, ").size();
        size_t end = r.out.find(" at 0xADDR in raise_handled", name);
        ASSERT_NE(end, std::string::npos) << r.out;
        EXPECT_EQ(end - name, 255u);
        at = end;
        continue;
      }
      size_t found = r.out.find(stop, at);
      ASSERT_NE(found, std::string::npos) << "expected after offset " << at << ":\n" << stop << "\nin:\n" << r.out;
      at = found + stop.size();
    }
    // Searching from the last stop shows that the program ended after all seven and not between
    // them.
    EXPECT_NE(r.out.find("exited normally", at), std::string::npos) << r.out;
    EXPECT_EQ(r.err, "");
  }
}

// At annotation level 2 the report is preceded by the catchpoint's annotation.
TEST(AdaCatch, AnnotatedStop) {
  // The annotation level is set after the catchpoint is made, so the announcement stays plain and
  // only the stop carries markers. Each marker is a newline followed by two \032 characters and
  // the annotation's name.
  Session r = run_commands("ada_catch_new", {"catch assert", "set annotate 2", "run"});
  // The frame line that follows carries its own markers at this level.
  EXPECT_NE(r.out.find("\n\032\032catchpoint 1\n\nCatchpoint 1, failed assertion at \n\032\032frame-begin 0 0xADDR\n"
                       "\n\032\032frame-address\n0xADDR\n\032\032frame-address-end\n in "
                       "\n\032\032frame-function-name\ncheck\n\032\032frame-args\n (\n\032\032arg-begin\nok"
                       "\n\032\032arg-name-end\n=\n\032\032arg-value -\n0\n\032\032arg-end\n)"),
            std::string::npos)
      << r.out;
}

// A name that cannot be found is warned about, and the stop is reported without it.
TEST(AdaCatch, AnExceptionNameNotFound) {
  // Same stop as in the other programs, but the field with the name is missing from what the
  // debugger knows. The warning goes to the error output, and the report says "unhandled
  // exception" where the name would stand.
  Session r = run_commands("ada_catch_old_noid", {"catch exception unhandled", "run"});
  EXPECT_EQ(r.err, "warning: failed to get exception name: No definition of \"id.full_name\" in current context.\n");
  EXPECT_NE(r.out.find("\nCatchpoint 1, unhandled exception at 0xADDR in raise_unhandled (e=0xADDR) at ada_main.c:24\n"
                       "24\t  __kemb_raise_exception(e, 0); /* raise unhandled */\n"),
            std::string::npos)
      << r.out;
}

// The same fixture refuses these catch commands before it is started, as RefusedWithoutTheRuntime
// checks. Once stopped in main, its shared run time is loaded and they succeed.
TEST(AdaCatch, TheSharedRuntimeOnceLoaded) {
  // The breakpoint in main takes number 1, so the catchpoints are 2 and 3. The first "continue"
  // reaches the assertion and the second the unhandled exception.
  Session r = run_commands("ada_catch_shared", {"break main", "run", "catch exception unhandled", "catch assert",
                                            "continue", "continue", "continue"});
  EXPECT_NE(r.out.find("Catchpoint 2: unhandled Ada exceptions\nCatchpoint 3: failed Ada assertions\n"),
            std::string::npos)
      << r.out;
  size_t assert_stop = r.out.find("\nCatchpoint 3, failed assertion at 0xADDR in check (ok=0) at ada_main.c:20\n");
  ASSERT_NE(assert_stop, std::string::npos) << r.out;
  // The search begins at the assertion stop, so the unhandled exception has to come after it.
  EXPECT_NE(r.out.find("\nCatchpoint 2, unhandled CONSTRAINT_ERROR at 0xADDR in raise_unhandled", assert_stop),
            std::string::npos)
      << r.out;
  EXPECT_EQ(r.err, "");
}

// The first catchpoint chooses the run time's generation; loading another executable
// makes the next one choose again.
TEST(AdaCatch, AnotherExecutableIsProbedAgain) {
  std::string old_program = fixture_path("ada_catch_old");
  // "delete" empties the table before "file" switches programs, yet numbering goes on, so the
  // second catchpoint is number 2. A stop at the assertion in the old program shows that it was
  // placed on a routine that program really calls.
  Session r = run_commands("ada_catch_new", {"catch assert", "delete", "file " + old_program, "catch assert",
                                         "info breakpoints", "run"});
  EXPECT_EQ(r.err, "");
  EXPECT_NE(r.out.find("Catchpoint 1: failed Ada assertions\n"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("Catchpoint 2: failed Ada assertions\n"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("\nCatchpoint 2, failed assertion at 0xADDR in check (ok=0) at ada_main.c:20\n"),
            std::string::npos)
      << r.out;
}

}  // namespace
