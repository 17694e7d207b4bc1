// Scheme in a batch run: reader errors on screen, names refused without a process, and a
// program that imitates an interpreter's heap, stopped in "ready": names looked up and
// texts evaluated by calls into it, every SCM value offered to its printer first, and
// the debugger's own decoding of fixnums, flags, characters, lists, pairs and circular
// structures.
#include <gtest/gtest.h>

#include <algorithm>
#include <regex>
#include <string>

#include "tests/dorv/dorv_run.h"

using namespace ixo::test;

namespace {

TEST(LangsScheme, ReaderErrorsAndNoProcess) {
  expect_dorv_cases({
      {"reader errors",
       dorv_batch({"set language scheme", "print )", "print (a b", "print \"abc", "print #| x", "show language"}),
       "",
       "the current source language is \"scheme\".\n",
       "unexpected #\\)\nmissing close paren\nnon-terminated string literal\nunbalanced comment\n"},
  });
  ScratchDir dir;
  std::vector<std::string> args = dorv_batch({"set language scheme", "print answer"});
  args.push_back(fixture_path("langs_scheme_no_pie"));
  RunResult r = run_dorv({"no process", args}, dir);
  EXPECT_EQ(r.err, "evaluation of this expression requires the target program to be active\n") << r.out;
}

// An SCM word used as a number or a condition is what it encodes: the fixnum, the flag;
// data that the reader only reads over give nothing to evaluate.
TEST(LangsScheme, NumbersConditionsAndDataWithoutValue) {
  ScratchDir dir;
  std::vector<std::string> args =
      dorv_batch({"set language scheme", "set print elements 200", "show print elements", "set print elements #x10",
                  "show print elements", "print #\\a", "print \"abc\"", "print :kw", "print #*101", "print #| c |#",
                  "break ready if #f", "run", "break finish if 3", "run", "print 1"});
  args.push_back(fixture_path("langs_scheme_no_pie"));
  RunResult r = run_dorv({"scm numbers", args}, dir);
  EXPECT_NE(r.out.find("Limit on string chars or array elements to print is 200.\n"
                       "Limit on string chars or array elements to print is 16.\n"),
            std::string::npos)
      << r.out;
  // The first breakpoint's condition is false: the program runs to its end.
  EXPECT_NE(r.out.find("\nProgram exited normally.\n"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("\nBreakpoint 2, finish "), std::string::npos) << r.out;
  EXPECT_EQ(r.out.find("Breakpoint 1, "), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("$1 = 1\n"), std::string::npos) << r.out;
  EXPECT_EQ(r.err,
            "scm form `#\\a' yields no value\nscm form `\"abc\"' yields no value\nscm form `:kw' yields no value\n"
            "scm form `#*101' yields no value\nscm form `#| c |#' yields no value\n");
}

TEST(LangsScheme, ValuesOfALiveProcess) {
  for (const char* fixture : {"langs_scheme_no_pie", "langs_scheme_pie"}) {
    SCOPED_TRACE(fixture);
    ScratchDir dir;
    std::vector<std::string> args = dorv_batch(
        {"break ready", "run", "set language scheme", "print answer", "print negative", "print #x1F", "print yes",
         "print numbers", "print pair", "print letter", "print empty", "print greeting", "print 'abc",
         "print counter", "print self", "print text", "print vector", "print name", "print primitive", "print nested",
         "print nosuch", "set language c", "print printer_calls",
         "set print elements 6", "set language scheme", "print loop", "set language c", "set print elements 3", "set language scheme", "print text",
         "print chain"});
    args.push_back(fixture_path(fixture));
    RunResult r = run_dorv({"live", args}, dir);
    size_t from = r.out.find("$1 = ");
    ASSERT_NE(from, std::string::npos) << r.out << r.err;
    // The chain's address differs between the two builds.
    std::string out = r.out.substr(from);
    size_t cut = out.find("$21 = #<unknown-immediate 0x");
    ASSERT_NE(cut, std::string::npos) << out;
    EXPECT_EQ(out.back(), '\n');
    EXPECT_EQ(out.substr(out.size() - 2), ">\n");
    EXPECT_EQ(out.substr(0, cut + 28),
              "$1 = 42\n"
              "$2 = -5\n"
              "$3 = 31\n"
              "$4 = #t\n"
              "$5 = (1 2 3)\n"
              "$6 = (1 . 2)\n"
              "$7 = #\\A\n"
              "$8 = ()\n"
              "$9 = #<greeting>\n"
              "$10 = 4\n"
              "$11 = 5\n"
              "$12 = ((((...))))\n"
              "$13 = \"ab\\\"\\\\c\"\n"
              "$14 = #(1 #t)\n"
              "$15 = foo\n"
              "$16 = #<primitive-procedure #7>\n"
              "$17 = #(#(#(#(#(#(#(#(...))))))))\n"
              "$18 = 16\n"
              "$19 = (7 8 7 8 7 8 ...)\n"
              "$20 = \"ab\\\"...\"\n"
              "$21 = #<unknown-immediate 0x");
    EXPECT_EQ(r.err, "No symbol \"nosuch\" in current context.\n");
  }
}

// A C structure printed in Scheme: each member from its own bytes, its C string and the
// program printer's text each in its place, also when that text holds a NUL byte.
TEST(LangsScheme, CStructureMembers) {
  ScratchDir dir;
  std::vector<std::string> args =
      dorv_batch({"break ready", "run", "set language scheme", "print welcome", "print parted"});
  args.push_back(fixture_path("langs_scheme_no_pie"));
  RunResult r = run_dorv({"structure", args}, dir);
  std::string out = std::regex_replace(r.out.substr(std::min(r.out.find("$1 = "), r.out.size())),
                                       std::regex("0x[0-9a-f]+"), "ADDR");
  EXPECT_EQ(out, "$1 = {name = ADDR \"hello\", value = #<greeting>}\n"
                 "$2 = {name = ADDR \"nul\", value = #<a" +
                     std::string(1, '\0') + "b>}\n")
      << r.out << r.err;
}

// With Scheme the language before the stop, the stop line offers the SCM argument to the
// program's printer, a call that rebuilds the frames being printed; the line and its source
// come out whole, and so does the "frame" command's.
TEST(LangsScheme, StopLineWithAnSCMArgument) {
  ScratchDir dir;
  std::vector<std::string> args =
      dorv_batch({"set language scheme", "break ready", "run", "frame", "set language c", "print printer_calls"});
  args.push_back(fixture_path("langs_scheme_no_pie"));
  RunResult r = run_dorv({"stop line", args}, dir);
  // A location line too long for the screen is wrapped before " at": how long it is
  // depends on where the sources are.
  std::string out = std::regex_replace(r.out, std::regex("(\n    | )at [^\n]*scheme_eval\\.c:"), " at scheme_eval.c:");
  EXPECT_NE(out.find("\nBreakpoint 1, ready (env=99) at scheme_eval.c:5\n"
                     "5\tvoid ready(SCM env) { (void)env; }\n"),
            std::string::npos)
      << r.out << r.err;
  EXPECT_NE(out.find("\n#0  ready (env=99) at scheme_eval.c:5\n5\tvoid ready(SCM env) { (void)env; }\n$1 = 2\n"),
            std::string::npos)
      << r.out << r.err;
  EXPECT_EQ(r.err, "") << r.out;
}

// The frame listings in Scheme, stopped in "ready" below "evaluate": every SCM argument
// and local goes to the program's printer, a call that rebuilds the frames being listed,
// and each listing goes on with its frame found again. The details of a frame come out as
// they do in C, where nothing calls the program.
TEST(LangsScheme, FrameListingsWithSCMValues) {
  struct Listing {
    std::vector<std::string> commands;
    std::string expect;
  };
  const std::string frame_1 = "#1  ADDR in evaluate (form=#<greeting>, env=99) at scheme_eval.c:11\n";
  const std::vector<Listing> listings = {
      {{"bt"},
       "#0  ready (env=99) at scheme_eval.c:5\n" + frame_1 + "#2  ADDR in main () at scheme_heap.c:LINE\n$1 = 4\n"},
      {{"set print elements 4", "bt full"},
       "#0  ready (env=99) at scheme_eval.c:5\nNo locals.\n" + frame_1 +
           "\thead = #<greeting>\n\trest = 99\n#2  ADDR in main () at scheme_heap.c:LINE\n"
           "\tthree = (3)\n\ttwo = (2 3)\n\tfirst = (7 8 7 8 ...)\n\tself = ((((...))))\n$1 = 10\n"},
      {{"info frame"},
       "Stack level 0, frame at ADDR:\n eip = ADDR in ready (scheme_eval.c:5); saved eip ADDR\n"
       " called by frame at ADDR\n source language c.\n Arglist at ADDR, args: env=99\n"
       " Locals at ADDR, Previous frame's sp is ADDR\n Saved registers:\n  ebp at ADDR, eip at ADDR\n$1 = 2\n"},
      {{"up-silently", "info frame"},
       "Stack level 1, frame at ADDR:\n eip = ADDR in evaluate (scheme_eval.c:11); saved eip ADDR\n"
       " called by frame at ADDR, caller of frame at ADDR\n source language c.\n"
       " Arglist at ADDR, args: form=#<greeting>, env=99\n"
       " Locals at ADDR, Previous frame's sp is ADDR\n Saved registers:\n  ebp at ADDR, eip at ADDR\n$1 = 3\n"},
      // A frame made for a stack address and a pc, outside the chain.
      {{"info frame $sp $pc"},
       "Stack frame at ADDR:\n eip = ADDR in ready (scheme_eval.c:5); saved eip ADDR\n"
       " Outermost frame: unwinder did not report frame ID\n source language c.\n Arglist at ADDR, args: env=99\n"
       " Locals at ADDR, Previous frame's sp is ADDR\n Saved registers:\n  ebp at ADDR, eip at ADDR\n$1 = 2\n"},
      {{"up-silently", "info locals"}, "head = #<greeting>\nrest = 99\n$1 = 3\n"},
      {{"up-silently", "info args"}, "form = #<greeting>\nenv = 99\n$1 = 3\n"},
  };
  for (const Listing& listing : listings) {
    const std::string& listed = listing.commands.back();
    SCOPED_TRACE(listed);
    ScratchDir dir;
    // No wrapping: the lines stay whole whatever the length of the source's path.
    std::vector<std::string> args = dorv_batch({"set width 0", "set language scheme", "break ready", "run"});
    for (const std::string& command : listing.commands) args.insert(args.end(), {"-ex", command});
    // The listing once more in C, after the count of the printer's calls.
    args.insert(args.end(), {"-ex", "set language c", "-ex", "print printer_calls", "-ex", listed});
    args.push_back(fixture_path("langs_scheme_no_pie"));
    RunResult r = run_dorv({"listing", args}, dir);
    std::string out = std::regex_replace(output_from(r.out, "\n5\tvoid ready"),
                                         std::regex("[^\n (]*/(scheme_(eval|heap)\\.c):"), "$1:");
    size_t count = out.find("\n$1 = ");
    if (count == std::string::npos) {
      ADD_FAILURE() << r.out << r.err;
      continue;
    }
    count = out.find('\n', count + 1) + 1;
    std::string in_scheme = out.substr(0, count), in_c = out.substr(count);
    std::string shown = std::regex_replace(in_scheme, std::regex("0x[0-9a-f]+"), "ADDR");
    shown = std::regex_replace(shown, std::regex("scheme_heap\\.c:[0-9]+"), "scheme_heap.c:LINE");
    EXPECT_EQ(shown, "\n5\tvoid ready(SCM env) { (void)env; }\n"
                     "Warning: the current language does not match this frame.\n" +
                         listing.expect)
        << r.out << r.err;
    if (listed.rfind("info frame", 0) == 0) {
      // In C the SCM words print as the numbers they are: FIX(1000) and FIX(99).
      std::string words = std::regex_replace(in_scheme, std::regex("form=#<greeting>"), "form=4002");
      words = std::regex_replace(words, std::regex("env=99"), "env=398");
      size_t from = words.find("Stack ");
      EXPECT_EQ(from == std::string::npos ? words : words.substr(from, words.find("\n$1 = ") + 1 - from), in_c);
    }
    EXPECT_EQ(r.err, "") << r.out;
  }
}

// Lookups pass the evaluator's "env" while its file is the current source file, else the
// empty list.
TEST(LangsScheme, EnvironmentOfTheEvaluator) {
  ScratchDir dir;
  std::vector<std::string> args =
      dorv_batch({"break ready", "break finish", "run", "set language scheme", "print answer", "set language c",
                  "print last_env", "continue", "set language scheme", "print answer", "set language c",
                  "print/x last_env"});
  args.push_back(fixture_path("langs_scheme_no_pie"));
  RunResult r = run_dorv({"environment", args}, dir);
  std::string out = r.out.substr(std::min(r.out.find("$1 = "), r.out.size()));
  EXPECT_NE(out.find("$1 = 42\n$2 = 398\n"), std::string::npos) << r.out << r.err;
  EXPECT_NE(out.find("$3 = 42\n$4 = 0x2174\n"), std::string::npos) << r.out << r.err;
}

}  // namespace
