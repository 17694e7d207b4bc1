// Values read from a program file's memory through the target: scalars, strings, arrays
// with repeats and limits, structures with bit-fields, unions, enums, pointers and
// functions; the print settings that shape them; "@" over memory and its limits; "x" and
// the displays; and the C compiler's own answers for a table of expressions.
#include <gtest/gtest.h>

#include <cstdio>
#include <sstream>
#include <string>
#include <vector>

#include "tests/dorv/dorv_run.h"
#include "tests/dorv_print/print_cases.h"

using ixo::test::batch_on;
using ixo::test::DorvCase;
using ixo::test::expect_dorv_cases;
using ixo::test::fixture;
using ixo::test::run_dorv;
using ixo::test::RunResult;
using ixo::test::ScratchDir;

namespace {

// Fixes the program to print_values, so a case gives only its commands and the exact text
// expected; with err left out, the case expects an empty error stream.
DorvCase on_values(std::string name, std::vector<std::string> commands, std::string out, std::string err = "") {
  return batch_on("print_values", std::move(name), std::move(commands), std::move(out), std::move(err));
}

// The commands share one session, so "$n" counts the prints alone: "whatis" and "output" take no
// number, and a print added in the middle renumbers what follows. Ten equal elements are still
// written out in ten_same, while the runs of 16 and 20 are folded. $8 is 0x01020304 seen as
// little-endian bytes 4, 3, 2, 1; $24 is 1 + 2 * 3; $29 is 20 sevens, three other numbers and
// seven zeros.
TEST(ProgramValues, ScalarsStringsAndAggregates) {
  expect_dorv_cases({on_values(
      "each kind",
      {"print greeting", "print letters", "print nothing", "print runs", "print ten_same", "print grid",
       "print record", "print word", "print colour", "print odd_colour", "print ratio", "print third", "print big",
       "print byte", "print small", "print flag", "print *pointer", "print function_pointer", "print with_nul",
       "print record.in.tag", "print record.bits", "print record.signed_bits", "print grid[1][2]",
       "print runs[20] + runs[21] * runs[22]", "print &grid[1][0] - &grid[0][0]", "print *message@3",
       "print/x runs[20]@3", "whatis runs[0]@3", "whatis &record", "whatis record.in", "whatis square",
       "print sizeof (record)", "print sizeof runs / sizeof runs[0]", "print record.in", "output colour"},
      "$1 = \"hello\"\n"
      "$2 = 'a' <repeats 16 times>, \"bc\"\n"
      "$3 = 0x0\n"
      "$4 = {7 <repeats 20 times>, 1, 2, 3, 0, 0, 0, 0, 0, 0, 0}\n"
      "$5 = {5, 5, 5, 5, 5, 5, 5, 5, 5, 5}\n"
      "$6 = {{1, 2, 3}, {4, 5, 6}}\n"
      "$7 = {a = -3, in = {s = 12, tag = \"xyz\"}, bits = 5, signed_bits = -2, d = 2.5}\n"
      "$8 = {i = 16909060, b = \"\\004\\003\\002\\001\"}\n"
      "$9 = LIGHT\n"
      "$10 = 3\n"
      "$11 = 0.100000001\n"
      "$12 = 0.33333333333333331\n"
      "$13 = -1234567890123\n"
      "$14 = 200 '\xC8'\n"
      "$15 = -5 '\xFB'\n"
      "$16 = true\n"
      "$17 = 7\n"
      "$18 = (int (*)(int)) 0\n"
      "$19 = \"ab\\000c\\000\"\n"
      "$20 = \"xyz\"\n"
      "$21 = 5\n"
      "$22 = -2\n"
      "$23 = 6\n"
      "$24 = 7\n"
      "$25 = 3\n"
      "$26 = \"poi\"\n"
      "$27 = {0x1, 0x2, 0x3}\n"
      "type = int [3]\n"
      "type = struct outer *\n"
      "type = struct inner\n"
      "type = int (int)\n"
      "$28 = 20\n"
      "$29 = 30\n"
      "$30 = {s = 12, tag = \"xyz\"}\n"
      "LIGHT")});
}

// "output" ends without a newline, so "$2" follows the closing brace directly. byte@2 also reads
// the byte stored after the variable: 251 is 0xFB, the pattern that shows as -5 when signed.
TEST(ProgramValues, FormatLettersInsideAggregates) {
  // Every scalar inside takes the letter; 's' leaves them as they are; 'c' of an unsigned
  // byte is unsigned.
  expect_dorv_cases({on_values(
      "s, c and x", {"print/s record", "output/s word", "print/s runs[20]@3", "print/c byte@2", "print/x record.in"},
      "$1 = {a = -3, in = {s = 12, tag = \"xyz\"}, bits = 5, signed_bits = -2, d = 2.5}\n"
      "{i = 16909060, b = \"\\004\\003\\002\\001\"}"
      "$2 = {1, 2, 3}\n"
      "$3 = {200 '\xC8', 251 '\xFB'}\n"
      "$4 = {s = 0xc, tag = {0x78, 0x79, 0x7a, 0x0}}\n")});
}

// A value whose location marks it as not yet initialized says so before it.
TEST(ProgramValues, UninitializedMark) {
  // The mark brings its own leading space, hence two spaces after "=". With /x the mark is left
  // out.
  expect_dorv_cases({batch_on("print_corrupt", "mark", {"print uninit_var", "output uninit_var", "print/x uninit_var"},
                              "$1 =  [uninitialized] 5\n [uninitialized] 5$2 = 0x5\n")});
}

// Settings last for the session, so their order counts: the element limit goes back up to 200
// before the repeat tests, or it would cut those arrays too. A folded run is reported with its
// full length of 20 even under a limit of 4, while a string is cut after four characters. With
// addresses off, a plain pointer keeps just its type and a trailing space.
TEST(ProgramValues, PrintSettingsShapeTheOutput) {
  expect_dorv_cases({
      on_values("elements and repeats",
                {"set print elements 4", "print runs", "print greeting", "set print elements 200",
                 "set print repeats 3", "print ten_same", "set print repeats 10", "print letters"},
                "$1 = {7 <repeats 20 times>...}\n$2 = \"hell\"...\n$3 = {5 <repeats 10 times>}\n"
                "$4 = 'a' <repeats 16 times>, \"bc\"\n"),
      on_values("null-stop and addresses",
                {"set print null-stop on", "print with_nul", "set print address off", "print message",
                 "print square", "print pointer"},
                "$1 = \"ab\"\n$2 = \"pointed\"\n$3 = {int (int)} <square>\n$4 = (int *) \n"),
      on_values("pretty", {"set print pretty on", "print record.in"},
                "$1 = {\n  s = 12, \n  tag = \"xyz\"\n}\n"),
  });
}

// A failed command takes no history number and the script goes on. The size is checked as count
// times element size: 1000000000 * 4 = 4000000000 bytes. Printing 5@2 fails because 5 has no
// address, yet "whatis" can still form its type, int [2].
TEST(ProgramValues, RepetitionsOverMemory) {
  expect_dorv_cases({on_values("@", {"print runs[20]@3", "print runs[0]@0", "print runs[0]@-1", "whatis runs[0]@0",
                                     "print runs[1]@1000000000", "print 5@2", "whatis 5@2"},
                               "$1 = {1, 2, 3}\ntype = int [2]\n",
                               "Invalid number 0 of repetitions.\nInvalid number -1 of repetitions.\n"
                               "Invalid number 0 of repetitions.\n"
                               "Value of 4000000000 bytes exceeds the limit of 67108864 bytes.\n"
                               "Only values in memory can be extended with '@'.\n")});
}

// Addresses depend on the link; each "0x..." before a symbolic form becomes "ADDR".
std::string without_addresses(const std::string& text) {
  // Copies the text one character at a time and swaps out just the hexadecimal numbers that " <"
  // follows, so "0x4036e0 <runs>" becomes "ADDR <runs>" while a memory word such as 0x00000007
  // stays and is still compared.
  std::string out;
  for (size_t i = 0; i < text.size(); i++) {
    if (text.compare(i, 2, "0x") == 0) {
      size_t j = i + 2;
      while (j < text.size() && isxdigit(static_cast<unsigned char>(text[j]))) j++;
      if (text.compare(j, 2, " <") == 0) {
        out += "ADDR";
        // The loop's own increment then lands on the space, so the symbol after the number is
        // kept.
        i = j - 1;
        continue;
      }
    }
    out += text[i];
  }
  return out;
}

// Runs one case and normalises just the output it got: the expected text must already say ADDR,
// and the error stream is compared as it is.
void expect_normalised(const DorvCase& c) {
  SCOPED_TRACE(c.name);
  ScratchDir dir;
  RunResult r = run_dorv(c, dir);
  EXPECT_EQ(without_addresses(r.out), c.expect_out);
  EXPECT_EQ(r.err, c.expect_err);
}

// A bare "x" keeps the format and goes on after the last unit: four words of 4 bytes lead to
// runs+16. Two halfwords of the int 1 read 1 and 0, the low half being first. The second string of
// x/2s is whatever follows greeting in memory, here letters, so the order of the program's
// variables matters. $__ holds the last unit examined, the 1 from x/3ub.
TEST(ProgramValues, ExamineAndDisplays) {
  expect_normalised(on_values("x", {"x/4xw runs", "x", "x/2dh &grid", "x/s greeting", "x/2s greeting", "x/c greeting",
                                    "x/3ub &byte", "output $__", "x/2i main"},
                              "ADDR <runs>:\t0x00000007\t0x00000007\t0x00000007\t0x00000007\n"
                              "ADDR <runs+16>:\t0x00000007\n"
                              "ADDR <grid>:\t1\t0\n"
                              "ADDR <greeting>:\t\"hello\"\n"
                              "ADDR <greeting>:\t\"hello\"\n"
                              "ADDR <letters>:\t'a' <repeats 16 times>, \"bc\"\n"
                              "ADDR <greeting>:\t104 'h'\n"
                              "ADDR <byte>:\t200\t251\t1\n"
                              "1 '\\001'ADDR <main>:\tpush   %ebp\nADDR <main+1>:\tmov    %esp,%ebp\n"));
  // Text held at the last wrap point is written when a batch run ends.
  expect_normalised(on_values("output last", {"output main"}, "{int (void)} ADDR <main>"));
  // Creating a display writes nothing here; the first output is the table. Numbers are not reused
  // or shifted: with 1 and 3 deleted, 2 remains and is still disabled. An unknown number is
  // reported on the output by "enable" but on the error stream by "undisplay".
  expect_dorv_cases({
      on_values("display", {"display runs[0]", "display/x byte", "display/2xw runs", "info display", "display",
                            "disable display 2", "enable display 9", "info display", "undisplay 1", "undisplay 9",
                            "undisplay x", "delete display 3", "info display"},
                "Auto-display expressions now in effect:\nNum Enb Expression\n"
                "3:   y  /2wx runs\n2:   y  /x byte\n1:   y  runs[0]\n"
                "3: x/2xw runs\n0x4036e0 <runs>:\t0x00000007\t0x00000007\n"
                "2: /x byte = 0xc8\n1: runs[0] = 7\n"
                "No display number 9.\n"
                "Auto-display expressions now in effect:\nNum Enb Expression\n"
                "3:   y  /2wx runs\n2:   n  /x byte\n1:   y  runs[0]\n"
                "Auto-display expressions now in effect:\nNum Enb Expression\n2:   n  /x byte\n",
                "No display number 9.\nArguments must be display numbers.\n"),
  });
}

// The compiler's value and type of each expression; where the debugger's rules depart from
// C (a 4-byte result is int even for long operands) no long is involved.
TEST(ProgramValues, ArithmeticAgreesWithTheCompiler) {
  FILE* p = popen(fixture("print_arith").c_str(), "r");
  ASSERT_NE(p, nullptr);
  std::string oracle;
  char buf[512];
  while (fgets(buf, sizeof buf, p) != nullptr) oracle += buf;
  // A failing exit status stops the test here, before a partial table could serve as the
  // reference.
  ASSERT_EQ(pclose(p), 0);
  struct Row {
    std::string exp, type, value;
  };
  std::vector<Row> rows;
  std::istringstream in(oracle);
  for (std::string line; std::getline(in, line);) {
    // Splits from the right because an expression may itself contain '|': "6 | 1|int|7" gives "6 |
    // 1", "int" and "7". Type and value must therefore be free of bars.
    size_t b = line.rfind('|'), a = line.rfind('|', b - 1);
    rows.push_back({line.substr(0, a), line.substr(a + 1, b - a - 1), line.substr(b + 1)});
  }
  // Without a lower bound, an empty table would let the comparison below pass with nothing
  // checked.
  ASSERT_GT(rows.size(), 40u);
  DorvCase c{"oracle", {"-nx", "-batch"}, "", "", ""};
  std::string expected;
  int n = 0;
  // Each row adds a print and a whatis to the same session; only the print takes a history number,
  // so n rises by one per row.
  for (const Row& r : rows) {
    c.args.push_back("-ex");
    c.args.push_back("print " + r.exp);
    c.args.push_back("-ex");
    c.args.push_back("whatis " + r.exp);
    // A character type's value is followed by its literal.
    std::string shown = r.value;
    // The trailing space doubles as a marker: the comparison below sees it and checks just that
    // prefix, so the quoted character after it is free.
    if (r.type == "char" || r.type == "signed char" || r.type == "unsigned char") shown += " ";
    expected += "$" + std::to_string(++n) + " = " + shown + "\ntype = " + r.type + "\n";
  }
  ScratchDir dir;
  RunResult result = run_dorv(c, dir);
  EXPECT_EQ(result.err, "");
  // Compare line by line, up to a character's literal.
  std::istringstream got(result.out), want(expected);
  // Expected lines drive the loop, and each starts with "$" or "type", so w is not empty when its
  // last character is read.
  for (std::string g, w; std::getline(want, w);) {
    ASSERT_TRUE(static_cast<bool>(std::getline(got, g))) << w;
    if (w.back() == ' ')
      EXPECT_EQ(g.substr(0, w.size()), w);
    else
      EXPECT_EQ(g, w);
  }
}

// One line is shown while host and target sets agree, two once they differ. 'A' is 0xC1 in the
// target set, which is -63 as a signed char, and is translated back for display; 233 likewise
// becomes -23 and 'Z'. The refused IBM1047 leaves the target set as it was, and the failed '['
// uses up no number.
TEST(ProgramValues, CharacterSets) {
  expect_dorv_cases({on_values(
      "sets", {"show charset", "show host-charset", "set target-charset EBCDIC-US", "show charset",
               "show target-charset", "print 'A'", "print/x 'A'", "print (char) 37", "print '['", "set charset IBM1047",
               "set host-charset ASCII", "show charset", "print (char) 233"},
      "The current host and target character set is `ISO-8859-1'.\n"
      "The host character set is \"ISO-8859-1\".\n"
      "The current host character set is `ISO-8859-1'.\n"
      "The current target character set is `EBCDIC-US'.\n"
      "The target character set is \"EBCDIC-US\".\n"
      "$1 = -63 'A'\n$2 = 0xc1\n$3 = 37 '\\n'\n"
      "The current host character set is `ASCII'.\n"
      "The current target character set is `EBCDIC-US'.\n"
      "$4 = -23 'Z'\n",
      "There is no character corresponding to '[ in the target character set `EBCDIC-US'.\n"
      "Undefined item: \"IBM1047\".\n")});
}

}  // namespace

namespace {

// Offsets are in bytes: element 3 of an int array lies at 3 * 4 = 12.
TEST(ProgramValues, SymbolInfoAndAddressInfo) {
  expect_dorv_cases({on_values("info symbol and info address",
                               {"info symbol &runs[3]", "info symbol square+4", "info symbol 0", "info address nosuch",
                                "info address", "info symbol"},
                               "runs + 12 in section .data\nsquare + 4 in section .text\nNo symbol matches 0.\n",
                               "No symbol \"nosuch\" in current context.\nArgument required.\n"
                               "Argument required (address).\n")});
  ScratchDir dir;
  RunResult r = run_dorv(on_values("where", {"info address runs", "info address square"}, ""), dir);
  // Searching backwards from position 0 can match at the start alone, so this is a prefix test
  // that leaves the address digits open.
  EXPECT_EQ(r.out.rfind("Symbol \"runs\" is static storage at address 0x", 0), 0u) << r.out;
  EXPECT_NE(r.out.find("\nSymbol \"square\" is a function at address 0x"), std::string::npos) << r.out;
}

}  // namespace
