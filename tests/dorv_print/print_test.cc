// print, output, set variable, whatis and printf on expressions without a program:
// arithmetic and its result types, literals, casts, history and convenience variables,
// format letters, and the parser's and evaluator's error texts.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/dorv/dorv_run.h"

using ixo::test::DorvCase;
using ixo::test::expect_dorv_cases;

namespace {

// Each command with -ex in batch mode; the output and errors of all of them.
DorvCase batch(std::string name, std::vector<std::string> commands, std::string out, std::string err = "") {
  // The braces fill DorvCase in member order, with the expected output just before the expected
  // errors. Both are strings, so swapping them would still compile and only show up as failing
  // cases. -nx leaves init files out, so settings kept on the host cannot change the expected
  // texts.
  DorvCase c{std::move(name), {"-nx", "-batch"}, "", std::move(out), std::move(err)};
  // Each command gets its own -ex, so {"print 1", "print 2"} becomes -nx -batch -ex "print 1" -ex
  // "print 2". The order must be kept: history numbers, convenience variables and settings carry
  // over from one command to the next within a case.
  for (std::string& command : commands) {
    c.args.push_back("-ex");
    c.args.push_back(std::move(command));
  }
  // Unlike batch_on, no program path is appended. The tables below rely on that: a plain name such
  // as foo must fail for want of a symbol table, and a string must fail for want of a running
  // program.
  return c;
}

// One print per case, each in its own debugger, so that every value is $1.
struct Printed {
  // Both pointers are borrowed, not owned; the tables fill them with string literals, which
  // outlive every use.
  const char* expression;
  const char* text;  // after "$1 = ", or the error text
  // When true, text is expected on the error stream and the output must be empty. The default lets
  // rows that print a value leave this out.
  bool error = false;
};

// The command may carry a format, so "print/x" with the row {"255", "0xff"} runs "print/x 255" and
// expects "$1 = 0xff" and a newline. Rows cannot build on each other, because no history or
// variable passes from one to the next.
void expect_prints(const char* command, const std::vector<Printed>& table) {
  std::vector<DorvCase> cases;
  for (const Printed& p : table) {
    // The full command text doubles as the name of the case, which ties a case to its row.
    std::string cmd = std::string(command) + " " + p.expression;
    // An error row allows no output at all, not even a history number. A command that prints "$1 =
    // " before it fails therefore does not fit this table and needs a batch of its own.
    if (p.error)
      cases.push_back(batch(cmd, {cmd}, "", std::string(p.text) + "\n"));
    else
      cases.push_back(batch(cmd, {cmd}, std::string("$1 = ") + p.text + "\n"));
  }
  expect_dorv_cases(cases);
}

// Integer division by zero is an error, while the floating form gives inf or a NaN. Integer
// division truncates toward zero: -7 / 2 is -3, which leaves the remainder -1, and 7 % -2 leaves
// 1. A convenience variable that was never set reads as void and is not an error.
TEST(DorvPrint, ArithmeticCastsAndFloats) {
  // Precedence follows C: 6 & 3 ^ 1 is (6 & 3) ^ 1, so 2 ^ 1 = 3, and 1 << 4 | 1 is 16 | 1 = 17.
  // Narrowing casts keep the low bits: 321 - 256 = 65 for char, 65537 - 65536 = 1 for short. Sums
  // wrap at the width of their type, so 4294967295, an unsigned int, plus 1 gives 0.
  expect_prints("print", {
                             {"1 + 2 * 3", "7"},
                             {"(1 + 2) * 3", "9"},
                             {"7 / 2", "3"},
                             {"-7 / 2", "-3"},
                             {"-7 % 2", "-1"},
                             {"7 % -2", "1"},
                             {"7 / 0", "Division by zero", true},
                             {"7 % 0", "Division by zero", true},
                             {"1 << 4 | 1", "17"},
                             {"6 & 3 ^ 1", "3"},
                             {"~0", "-1"},
                             {"!5", "0"},
                             {"3 > 2 && 2 > 1", "1"},
                             {"0 || 0", "0"},
                             {"1 ? 2 : 3 ? 4 : 5", "2"},
                             {"0 ? 2 : 0 ? 4 : 5", "5"},
                             {"(char) 321", "65 'A'"},
                             // The host set ISO-8859-1 shows 160 to 255 as themselves.
                             {"(unsigned char) -1", "255 '\xFF'"},
                             {"(unsigned char) 128", "128 '\\200'"},
                             {"(short) 65537", "1"},
                             {"(unsigned long long) -1", "18446744073709551615"},
                             {"2147483647 + 1", "-2147483648"},
                             {"4294967295 + 1", "0"},
                             {"1.5", "1.5"},
                             {"1.0 / 3", "0.33333333333333331"},
                             {"1.0f / 3", "0.333333343"},
                             {"1.0 / 0", "inf"},
                             {"-1.0 / 0", "-inf"},
                             // A NaN shows its mantissa as the format holds it, the x87
                             // format's explicit integer bit included.
                             {"-(0.0 / 0)", "nan(0x8000000000000)"},
                             {"-(long double) (0.0 / 0)", "nan(0xc000000000000000)"},
                             {"(long double) (-1.0 / 0)", "-inf"},
                             {"(int) 2.9", "2"},
                             {"1e10", "10000000000"},
                             {"'a'", "97 'a'"},
                             {"'\\n'", "10 '\\n'"},
                             {"'\\\\'", "92 '\\\\'"},
                             {"sizeof (int)", "4"},
                             {"sizeof (long long)", "8"},
                             {"sizeof 1.0", "8"},
                             {"$nothing", "void"},
                             {"(1, 2)", "2"},
                         });
}

// An unsuffixed decimal literal takes the first type that holds it, and unsigned int comes before
// long long: 2147483648 is unsigned int, 4294967296 is long long. C itself would not pick an
// unsigned type here. A shift keeps the type of its left operand, so 1 << 1ll is int. 7 / 0 has a
// type because whatis does not carry out the division.
TEST(DorvPrint, LiteralTypes) {
  std::vector<DorvCase> cases;
  const std::pair<const char*, const char*> table[] = {
      {"10", "int"},
      {"017", "int"},
      {"0x1f", "int"},
      {"0t19", "int"},
      {"10u", "unsigned int"},
      {"10l", "long"},
      {"10ul", "unsigned long"},
      {"10ll", "long long"},
      {"10ull", "unsigned long long"},
      {"2147483648", "unsigned int"},
      {"4294967295", "unsigned int"},
      {"4294967296", "long long"},
      {"18446744073709551615", "unsigned long long"},
      {"1.5", "double"},
      {"1.5f", "float"},
      {"1.5l", "long double"},
      {"'a'", "char"},
      {"7 / 0", "int"},
      {"(char) 1 + (short) 2", "int"},
      {"1u + 1", "unsigned int"},
      {"1u + 1ll", "long long"},
      {"1 << 1ll", "int"},
      {"1 == 1", "int"},
      {"(char *) 0", "char *"},
      {"(int (*)[3]) 0", "int (*)[3]"},
      {"sizeof (char)", "int"},
  };
  for (const auto& [exp, type] : table) {
    std::string cmd = std::string("whatis ") + exp;
    // whatis takes no history number, so these rows cannot go through expect_prints, which puts
    // "$1 = " before each value.
    cases.push_back(batch(cmd, {cmd}, std::string("type = ") + type + "\n"));
  }
  expect_dorv_cases(cases);
}

// A syntax error quotes the input from the token that could not be used, so "1 + * / 2" names "/
// 2" and an expression that ends too early names nothing. 08 is refused because a leading zero
// means octal. In 1 @ 2.0 both operands are unfit, and the expected text shows that the count's
// type is checked before the left side's place in memory.
TEST(DorvPrint, ParseErrors) {
  expect_prints("print", {
                             {"08", "Invalid number \"08\".", true},
                             {"1.5q", "Invalid number \"1.5q\".", true},
                             {"''", "Empty character constant.", true},
                             {"123456789012345678901234567890", "Numeric constant too large.", true},
                             {"`", "Invalid character '`' in expression.", true},
                             {"\"abc", "Unterminated string in expression.", true},
                             {"'ab", "Unmatched single quote.", true},
                             {"1 +", "A syntax error in expression, near `'.", true},
                             {"1 + * / 2", "A syntax error in expression, near `/ 2'.", true},
                             {"1)", "Junk after end of expression.", true},
                             {"foo", "No symbol table is loaded.  Use the \"file\" command.", true},
                             {"foo + bar", "No symbol table is loaded.  Use the \"file\" command.", true},
                             {"1 @ 2", "Only values in memory can be extended with '@'.", true},
                             {"1 @ 2.0", "Non-integral right operand for \"@\" operator.", true},
                             {"$1", "History has not yet reached $1.", true},
                             {"$$2", "History does not go back to $$2.", true},
                             {"1 + '", "Unmatched single quote.", true},
                             // Too large for any history: refused, never wrapped round.
                             {"$99999999999999999999999", "Value out of range.", true},
                             {"$", "The history is empty.", true},
                             {"\"ab\"", "evaluation of this expression requires the target program to be active",
                              true},
                         });
  // These cases need a command without an expression, or several commands in one session. The
  // refused 2.5e takes no history number, so the next value is $2. In 0x1.8 the digit after the
  // point counts sixteenths: 1 + 8/16 = 1.5.
  expect_dorv_cases({
      batch("print without expression", {"print"}, "", "The history is empty.\n"),
      // A '.' starts a fraction in any radix; only the exponent's 'e' is a digit in hex.
      batch("fractions in a hexadecimal radix",
            {"set input-radix 16", "print 1.5", "print 2.5e", "print 0x1.8", "set input-radix 10", "print 0x1.8"},
            "$1 = 1.5\n$2 = 1.5\n$3 = 1.5\n", "Invalid number \"2.5e\".\n"),
  });
}

// $ is the last value, $$ the one before it and $$n the one n back, counted from the newest entry
// at that moment. After $4, $$2 therefore means $2, which is 20; after $6, $$0 is $6 itself, which
// is 30.
TEST(DorvPrint, HistoryAndConvenienceVariables) {
  // The convenience case runs $v through 5, 6, 7, 21, 20 and 5: $v++ prints the old value, ++$v
  // the new one. "set var" records no history. "output $v" writes 5 with neither a number nor a
  // newline, which is why the expected text holds "5$7 = 6". The last two cases end by printing
  // $v, which must still be 1 if whatis and the skipped branches stored nothing.
  expect_dorv_cases({
      batch("history", {"print 10", "print 20", "print $", "print $$", "print $$2", "print $1 + $2", "print $$0"},
            "$1 = 10\n$2 = 20\n$3 = 20\n$4 = 20\n$5 = 20\n$6 = 30\n$7 = 30\n"),
      batch("convenience", {"set var $v = 5", "print $v++", "print $v", "print ++$v", "print $v *= 3",
                            "print $v -= 1", "print $v >>= 2", "output $v", "print $w = $v + 1"},
            "$1 = 5\n$2 = 6\n$3 = 7\n$4 = 21\n$5 = 20\n$6 = 5\n5$7 = 6\n"),
      batch("type queries change nothing", {"set var $v = 1", "whatis $v++", "whatis $v = 7", "print $v"},
            "type = int\ntype = int\n$1 = 1\n"),
      batch("a skipped branch is not evaluated", {"set var $v = 1", "print 0 && ($v = 2)", "print 1 || ($v = 3)",
                                                 "print 1 ? 4 : ($v = 5)", "print $v"},
            "$1 = 0\n$2 = 1\n$3 = 4\n$4 = 1\n"),
  });
}

TEST(DorvPrint, FormatLetters) {
  // The digits follow the size of the value's own type: -1 as an int fills four bytes, as a char
  // only one.
  expect_prints("print/x", {{"255", "0xff"}, {"-1", "0xffffffff"}, {"(char) -1", "0xff"}, {"0", "0x0"}});
  expect_prints("print/o", {{"8", "010"}, {"0", "0"}});
  expect_prints("print/t", {{"10", "1010"}, {"0", "0"}});
  expect_prints("print/d", {{"0x10", "16"}, {"(unsigned char) 200", "200"}});
  // The value is reread as unsigned at its own size, so a short -1 gives 65535 and not 4294967295.
  expect_prints("print/u", {{"-1", "4294967295"}, {"(short) -1", "65535"}});
  expect_prints("print/c", {{"65", "65 'A'"}});
  // An int under /f has its four bytes read as a float, not converted: the bit pattern 1 is the
  // smallest denormal, about 1.4e-45. 1.5 is floating already and prints unchanged.
  expect_prints("print/f", {{"1", "1.40129846e-45"}, {"1.5", "1.5"}});
  expect_prints("print/a", {{"0x10", "0x10"}});
  // The letter is refused only when the value is formatted, after its history number.
  expect_dorv_cases({batch("print/z", {"print/z 1"}, "$1 = ", "Undefined output format \"z\".\n")});
  // Unlike the unknown letter above, a bad count, size or letter "i" is refused before anything is
  // printed, so the output stays empty.
  expect_prints("print/2x", {{"1", "Item count other than 1 is meaningless in \"print\" command.", true}});
  expect_prints("print/xb", {{"1", "Size letters are meaningless in \"print\" command.", true}});
  expect_prints("print/i", {{"1", "Format letter \"i\" is meaningless in \"print\" command.", true}});
  // output adds no newline, so 3 and 0x10 run together as "30x10".
  expect_dorv_cases({batch("output", {"output 1 + 2", "output/x 16"}, "30x10")});
}

// Escapes pass through two layers: "\\n" in this source reaches the debugger as a backslash and an
// n, and its printf turns that into the newline. The expected texts are plain C++ strings and hold
// the newline itself.
TEST(DorvPrint, Printf) {
  expect_dorv_cases({
      batch("conversions", {"printf \"%d %i %u %x %o %c|%5d|%-3d|%%\\n\", -1, 2, -1, 255, 8, 65, 42, 7"},
            "-1 2 4294967295 ff 10 A|   42|7  |%\n"),
      batch("floats and long long", {"printf \"%f %.3e %g %lld\\n\", 1.5, 12345.678, 0.5, 4294967296"},
            "1.500000 1.235e+04 0.5 4294967296\n"),
      batch("pointers", {"printf \"%p %p|%5p|\\n\", 0, 16, 0"}, "(nil) 0x10|(nil)|\n"),
      // Decimal floats at the modifier's size, with the conversion's width and precision
      // dropped; integers and binary floats are converted, anything else is 0.
      batch("decimal floats",
            {"printf \"%Hf %Df %DDf|%10.2Df|%%%Hf\\n\", 1.5df, 2.25dd, -3.125dl, 1.5dd, 7.25df",
             "printf \"%Df %DDf %Hf %Df\\n\", 12, 1.5dl, 1.5, $nothing"},
            "1.5 2.25 -3.125|1.5|%7.25\n12 1.5 1.5 0\n"),
      batch("escapes", {"printf \"a\\tb\\\"c\\\\\\n\""}, "a\tb\"c\\\n"),
      batch("no arguments", {"printf"}, "", "Argument required (format-control string and values to print).\n"),
  });
  // Each refusal must leave the output empty, so the format and the number of arguments have to be
  // checked before any text is written. The %s row passes those checks and fails later, when the
  // string at address 0 is read.
  const std::pair<const char*, const char*> refusals[] = {
      {"printf 1", "Bad format string, missing '\"'."},
      {"printf \"abc", "Bad format string, non-terminated '\"'."},
      {"printf \"\\q\"", "Unrecognized escape character \\q in format string."},
      {"printf \"%d\" 1", "Invalid argument syntax"},
      {"printf \"%n\", 1", "Format specifier `n' not supported in printf"},
      {"printf \"%*d\", 1, 2", "`*' not supported for precision or width in printf"},
      {"printf \"%1$d\", 1", "Unrecognized format specifier '$' in printf"},
      {"printf \"%lc\", 1", "Inappropriate modifiers to format specifier 'c' in printf"},
      {"printf \"%+x\", 1", "Inappropriate modifiers to format specifier 'x' in printf"},
      {"printf \"%Ld\", 1", "Inappropriate modifiers to format specifier 'd' in printf"},
      {"printf \"%\"", "Incomplete format specifier at end of format string"},
      {"printf \"%d %d\", 1", "Wrong number of arguments for specified format-string"},
      {"printf \"%s\", 0", "Cannot access memory at address 0x0"},
  };
  std::vector<DorvCase> cases;
  for (const auto& [cmd, err] : refusals) cases.push_back(batch(cmd, {cmd}, "", std::string(err) + "\n"));
  expect_dorv_cases(cases);
}

TEST(DorvPrint, RadixesAndPrintSettings) {
  // A refused radix leaves the earlier one in force, which the show command after it confirms.
  // With input radix 16, 10 reads as 16 and ff as 255, while the 0t prefix forces decimal, so 0t10
  // stays 10. Output and errors are expected as separate strings, so a case does not show how the
  // two were interleaved.
  expect_dorv_cases({
      batch("output radix", {"set output-radix 16", "print 255", "print -1", "set output-radix 7",
                             "show output-radix"},
            "$1 = 0xff\n$2 = 0xffffffff\nDefault output radix for printing of values is 16.\n",
            "Unsupported output radix ``decimal 7''; output radix unchanged.\n"),
      batch("input radix", {"set input-radix 16", "print 10", "print ff", "print 0t10", "set input-radix 1",
                            "show input-radix"},
            "$1 = 16\n$2 = 255\n$3 = 10\nDefault input radix for entering numbers is 16.\n",
            "Nonsense input radix ``decimal 1''; input radix unchanged.\n"),
      batch("settings", {"show print elements", "set print elements 4", "show print elements", "show print repeats",
                         "show print null-stop", "show print pretty"},
            "Limit on string chars or array elements to print is 200.\n"
            "Limit on string chars or array elements to print is 4.\n"
            "Threshold for repeated print elements is 10.\n"
            "Printing of char arrays to stop at first null char is off.\n"
            "Prettyprinting of structures is off.\n"),
  });
}

TEST(DorvPrint, ExpressionDebugging) {
  ixo::test::ScratchDir dir;
  // The empty output given to batch is not the expectation here. The test runs the debugger
  // directly and checks the result itself, because it looks only for parts of the dumps and not
  // for their whole text.
  ixo::test::RunResult r = ixo::test::run_dorv(batch("debug", {"set debug expression 1", "print 1"}, ""), dir);
  EXPECT_EQ(r.out, "$1 = 1\n");
  // Both dumps go to the log stream: the raw vector, then the prefix form.
  EXPECT_NE(r.err.find("'\n\tLanguage c, 4 elements, 16 bytes each.\n"), std::string::npos) << r.err;
  // Elements count from 0, so index 3 is the last of the four the header line announces. The
  // spacing is part of the match: a change to the column widths of the dump breaks this check.
  EXPECT_NE(r.err.find("\t    3               OP_LONG  42  "), std::string::npos) << r.err;
  EXPECT_NE(r.err.find("Expression: `1'"), std::string::npos) << r.err;
  // A fresh debugger shows the default, untouched by the setting made in the run above.
  expect_dorv_cases({batch("show", {"show debug expression"}, "Expression debugging is 0.\n")});
}

TEST(DorvPrint, LanguagesAndChecks) {
  // true is a word of the language only under c++. Back in c it is looked up as a symbol and fails
  // without a symbol table. Language names are case-sensitive, so "C" is unknown. The range
  // setting "warn" differs from what c and c++ each use, so the warning goes on after the switch
  // to c++ and ends with auto. The refused case-sensitive value leaves auto in force.
  expect_dorv_cases({
      batch("set language listing", {"set language"},
            "The currently understood settings are:\n\n"
            "local or auto    Automatic setting based on source file\n"
            "ada              Use the Ada language\n"
            "c                Use the C language\n"
            "c++              Use the C++ language\n"
            "asm              Use the Asm language\n"
            "minimal          Use the Minimal language\n"
            "fortran          Use the Fortran language\n"
            "objective-c      Use the Objective-c language\n"
            "java             Use the Java language\n"
            "modula-2         Use the Modula-2 language\n"
            "pascal           Use the Pascal language\n"
            "scheme           Use the Scheme language\n"),
      batch("set language", {"show language", "set language c++", "show language", "print true", "set language c",
                             "print true", "set language C"},
            "the current source language is \"auto; currently c\".\n"
            "the current source language is \"c++\".\n$1 = true\n",
            "No symbol table is loaded.  Use the \"file\" command.\nUnknown language `C'.\n"),
      batch("checks", {"show check range", "set check range warn", "show check range", "set language c++",
                       "show check range", "set check range auto", "show check range", "set case-sensitive warn",
                       "show case-sensitive"},
            "range checking is \"auto; currently off\".\n"
            "range checking is \"warn\".\n"
            "Warning: the current range check setting does not match the language.\n"
            "range checking is \"warn\".\n"
            "Warning: the current range check setting does not match the language.\n"
            "range checking is \"warn\".\n"
            "Warning: the current range check setting does not match the language.\n"
            "range checking is \"auto; currently off\".\n"
            "case sensitivity in name search is \"auto; currently on\".\n"
            "case sensitivity in name search is \"auto; currently on\".\n",
            "warning: Unrecognized case-sensitive setting: \"warn\"\n"),
  });
}

}  // namespace
