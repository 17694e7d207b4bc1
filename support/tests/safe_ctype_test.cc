/*
 * Checks the character class table, the case macros and the hex digit lookup against plain range
 * tests, for all 256 byte values. Each table row pairs one class bit with a predicate, and bit and
 * predicate must agree on every byte, so a byte wrongly added to a class fails just as a missing
 * one does. A second test compares hex values and the digit check with values worked out from the
 * character ranges.
 */
#include "support/safe_ctype.h"

#include <gtest/gtest.h>

#include "support/hex_value.h"

namespace {

TEST(SafeCtype, ClassesOfEveryByte) {
  // Each class as the set of bytes that belong to it, in the C locale's terms.
  struct Class {
    unsigned bit;
    // Lambdas without captures convert to this plain function pointer.
    bool (*member)(int c);
  };
  const Class classes[] = {
      {_sch_isblank, [](int c) { return c == ' ' || c == '\t'; }},
      {_sch_iscntrl, [](int c) { return c < 0x20 || c == 0x7f; }},
      {_sch_isdigit, [](int c) { return c >= '0' && c <= '9'; }},
      {_sch_islower, [](int c) { return c >= 'a' && c <= 'z'; }},
      {_sch_isupper, [](int c) { return c >= 'A' && c <= 'Z'; }},
      {_sch_isprint, [](int c) { return c >= 0x20 && c <= 0x7e; }},
      {_sch_ispunct, [](int c) { return c > 0x20 && c < 0x7f && !isalnum(c); }},
      {_sch_isspace, [](int c) { return c == ' ' || (c >= '\t' && c <= '\r'); }},
      {_sch_isxdigit, [](int c) { return c < 0x80 && isxdigit(c) != 0; }},
      {_sch_isidst, [](int c) { return c == '_' || (c < 0x80 && isalpha(c)); }},
      {_sch_isvsp, [](int c) { return c == '\n' || c == '\r'; }},
      {_sch_isnvsp, [](int c) { return c == 0 || c == ' ' || c == '\t' || c == '\v' || c == '\f'; }},
  };
  for (int c = 0; c < 256; ++c) {
    for (const Class& k : classes)
      EXPECT_EQ((_sch_istable[c] & k.bit) != 0, k.member(c)) << "byte " << c << " bit " << k.bit;
    int lower = c >= 'A' && c <= 'Z' ? c + 32 : c;
    int upper = c >= 'a' && c <= 'z' ? c - 32 : c;
    EXPECT_EQ(TOLOWER(c), lower);
    EXPECT_EQ(TOUPPER(c), upper);
  }
  // The macros mask their argument, so plain (signed) chars above 0x7f are safe.
  char high = static_cast<char>(0xe9);
  EXPECT_FALSE(ISALPHA(high));
  // Where char is signed, high holds -23; expecting 0xe9 (233) shows that the result is the masked
  // byte, not the negative argument.
  EXPECT_EQ(TOLOWER(high), 0xe9);
  EXPECT_TRUE(ISIDNUM('7') && ISIDST('_') && !ISIDST('7') && ISGRAPH('~') && !ISGRAPH(' '));
}

TEST(HexValue, DigitsAndTheBadMark) {
  hex_init();
  for (int c = 0; c < 256; ++c) {
    // For example, 'b' gives 98 - 97 + 10 = 11. The mark 99 lies outside 0 to 15, so it cannot be
    // mistaken for a digit's value.
    int want = c >= '0' && c <= '9'   ? c - '0'
               : c >= 'a' && c <= 'f' ? c - 'a' + 10
               : c >= 'A' && c <= 'F' ? c - 'A' + 10
                                      : 99;
    EXPECT_EQ(static_cast<int>(hex_value(c)), want) << c;
    EXPECT_EQ(hex_p(c), want != 99);
  }
}

}  // namespace
