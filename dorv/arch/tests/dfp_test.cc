// Decimal floating point: text round trips and the four operations at each length, checked
// against Python's decimal module with the same contexts; promotion, comparison and the
// errors.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "dorv/arch/dfp.h"
#include "dorv/arch/tests/arch_env.h"
#include "dorv/errors/exceptions.h"

namespace t = ixo::dorv::test;

namespace {

// One calculation at one length in bytes. For 't' only a is used and b stays empty.
struct Case {
  int len;
  char op;  // 't' text round trip, or + - * /
  std::string a, b;
};

// Does with our functions what the oracle does for the same case, and returns the text. The
// buffers hold 16 bytes, the longest of the lengths, so each case fits.
std::string ours(const Case& c) {
  unsigned char x[16], y[16], r[16];
  char text[MAX_DECIMAL_STRING];
  decimal_from_string(x, c.len, c.a.c_str());
  if (c.op == 't') {
    decimal_to_string(x, c.len, text);
    return text;
  }
  decimal_from_string(y, c.len, c.b.c_str());
  // The last arm takes whatever is left, so '/' needs no test of its own; 't' has already returned
  // above.
  decimal_binop_code op = c.op == '+' ? DECIMAL_ADD : c.op == '-' ? DECIMAL_SUB : c.op == '*' ? DECIMAL_MUL : DECIMAL_DIV;
  // decimal_binop reports the length of its result here, and the text must be made with that
  // length rather than with the operands'.
  int len = 0;
  decimal_binop(op, x, c.len, y, c.len, r, &len);
  decimal_to_string(r, len, text);
  return text;
}

// Cases and oracle answers are matched only by position: case i is line i of the input file and
// line i of the output. The oracle must therefore print exactly one line for each case, in order.
TEST(Decimal, AgreesWithPythonsDecimalModule) {
  t::init_architecture();
  std::vector<Case> cases;
  const char* numbers[] = {"1",       "1.00",    "-2.5",     "0.1",         "123456789",  "9999999",
                           "1E+90",   "1E-101",  "7.5E-100", "3.14159265358979323846264338327950288",
                           "-0",      "0.000",   "1E+6000",  "12345678901234567890", "5E-398", "Infinity"};
  // The lengths are those of decimal32, decimal64 and decimal128, with 7, 16 and 34 digits.
  // 123456789 must thus be rounded at length 4 but not at 8, and 1E+6000 is in range only at 16.
  // That makes 3 * 16 * (1 + 5 * 4) = 1008 cases.
  for (int len : {4, 8, 16}) {
    for (const char* a : numbers) {
      cases.push_back({len, 't', a, ""});
      for (const char* b : {"3", "-0.7", "1E+5", "9999999.5", "2.5E-3"})
        for (char op : {'+', '-', '*', '/'}) cases.push_back({len, op, a, b});
    }
  }
  // One line per case for the oracle: length, operation, operands.
  std::string script = std::string(IXO_SOURCE_DIR) + "/dorv/arch/tests/decimal_oracle.py";
  // The cases go through a file because popen gives a pipe in one direction only, which is used
  // for the answers.
  std::string input = testing::TempDir() + "decimal_cases.txt";
  {
    // The inner block closes the stream, so that the whole file is written before the oracle opens
    // it.
    std::ofstream out(input);
    // An empty second operand is written as "-", which keeps four fields on every line.
    for (const Case& c : cases) out << c.len << ' ' << c.op << ' ' << c.a << ' ' << (c.b.empty() ? "-" : c.b) << '\n';
  }
  FILE* oracle = popen(("python3 " + script + " < " + input).c_str(), "r");
  ASSERT_NE(oracle, nullptr);
  char line[256];
  size_t i = 0;
  for (; fgets(line, sizeof line, oracle) != nullptr && i < cases.size(); i++) {
    std::string expected(line);
    // fgets keeps the newline, which our text does not have.
    expected.pop_back();
    const Case& c = cases[i];
    EXPECT_EQ(ours(c), expected) << c.len << " " << c.a << " " << c.op << " " << c.b;
  }
  // A script that fails shows up in its exit status, and one that stops early in the count below.
  EXPECT_EQ(pclose(oracle), 0);
  EXPECT_EQ(i, cases.size());
}

TEST(Decimal, PromotionComparisonAndErrors) {
  t::init_architecture();
  unsigned char d32[4], d64[8], r[16];
  char text[MAX_DECIMAL_STRING];
  decimal_from_string(d32, 4, "1.5");
  decimal_from_string(d64, 8, "2.25");
  int len = 0;
  // Operands of different lengths are brought to the longer one: 4 and 8 give a result of 8.
  decimal_binop(DECIMAL_ADD, d32, 4, d64, 8, r, &len);
  EXPECT_EQ(len, 8);
  decimal_to_string(r, len, text);
  EXPECT_STREQ(text, "3.75");

  unsigned char one[8], one00[8], nan[8], zero[8];
  decimal_from_string(one, 8, "1.0");
  decimal_from_string(one00, 8, "1.00");
  decimal_from_string(zero, 8, "0");
  // 1.0 and 1.00 are stored with different exponents, so comparing the bytes would find them
  // unequal; the comparison goes by value.
  EXPECT_EQ(decimal_compare(one, 8, one00, 8), 0);
  EXPECT_EQ(decimal_compare(one, 8, d64, 8), -1);
  EXPECT_TRUE(decimal_is_zero(zero, 8));
  EXPECT_FALSE(decimal_is_zero(one, 8));
  decimal_from_string(nan, 8, "NaN");
  // A NaN has no order, so the comparison fails instead of returning one of its results.
  dorv_exception e = try_catch(RETURN_MASK_ERROR, [&] { decimal_compare(one, 8, nan, 8); });
  EXPECT_STREQ(e.message, "Comparison with an invalid number (NaN).");

  // 1/0 is an infinity; 0/0 is undefined.
  decimal_binop(DECIMAL_DIV, one, 8, zero, 8, r, &len);
  decimal_to_string(r, len, text);
  EXPECT_STREQ(text, "Infinity");
  e = try_catch(RETURN_MASK_ERROR, [&] { decimal_binop(DECIMAL_DIV, zero, 8, zero, 8, r, &len); });
  EXPECT_STREQ(e.message, "Cannot perform operation: Division undefined");
  // A malformed literal stores its NaN, then fails.
  unsigned char bad[8] = {};
  // The buffer starts as zeros, so the NaN read back below can only have been stored before the
  // error was thrown.
  e = try_catch(RETURN_MASK_ERROR, [&] { decimal_from_string(bad, 8, "1.2.3"); });
  EXPECT_STREQ(e.message, "Cannot perform operation: Conversion syntax");
  decimal_to_string(bad, 8, text);
  EXPECT_STREQ(text, "NaN");
  // An exponent far below the range underflows to zero without spelling out its digits.
  unsigned char tiny[8];
  decimal_from_string(tiny, 8, "1E-1000000000");
  decimal_to_string(tiny, 8, text);
  // -398 is the lowest exponent an 8-byte decimal can hold: -383 for the smallest normal number,
  // less 15 for the other digits.
  EXPECT_STREQ(text, "0E-398");
  // Lengths other than 4, 8 and 16 are refused.
  e = try_catch(RETURN_MASK_ERROR, [&] { decimal_to_string(bad, 12, text); });
  EXPECT_STREQ(e.message, "Unknown decimal floating point type.");

  // Integer powers and a conversion between lengths.
  unsigned char two[4], ten[4];
  decimal_from_string(two, 4, "2");
  decimal_from_string(ten, 4, "10");
  decimal_binop(DECIMAL_EXP, two, 4, ten, 4, r, &len);
  decimal_to_string(r, len, text);
  EXPECT_STREQ(text, "1024");
  unsigned char wide[16];
  decimal_convert(d32, 4, wide, 16);
  decimal_to_string(wide, 16, text);
  EXPECT_STREQ(text, "1.5");
  // 2.25 is 9/4, exact in binary too, so equality is a fair test.
  EXPECT_EQ(decimal_to_doublest(d64, 8), 2.25L);
}

}  // namespace
