// The breakpoint-number parsers: single numbers, ranges walked one call at a time, and
// the errors of bad ranges.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "dorv/breakpoint/breakpoint.h"
#include "dorv/breakpoint/numbers.h"
#include "dorv/errors/exceptions.h"
#include "dorv/tests/test_env.h"

namespace {

// Every number a text gives, as the number mapper walks it; "error: TEXT" ends the walk.
std::vector<std::string> walk(std::string text) {
  std::vector<std::string> out;
  char* p = text.data();
  dorv_exception e = try_catch(RETURN_MASK_ERROR, [&] {
    while (*p != '\0') out.push_back(std::to_string(get_number_or_range(&p)));
  });
  if (e.reason < 0) out.push_back(std::string("error: ") + e.message);
  return out;
}

using Words = std::vector<std::string>;

TEST(BreakpointNumbers, RangesAndLists) {
  ixo::dorv::test::reset_output();
  struct Case {
    const char* text;
    Words numbers;
  } cases[] = {
      {"7", {"7"}},
      {"2-4 7", {"2", "3", "4", "7"}},
      {"2 - 4", {"2", "3", "4"}},
      {"3-3 1", {"3", "1"}},  // a range of one ends at once
      {"5-2", {"error: inverted range"}},
      {"-3", {"error: negative value"}},
      {"x 4", {"0", "4"}},     // not a number: 0, and the word is skipped
      {"4x 5", {"0", "5"}},    // junk after the digits spoils the number
      {"1  2\t3", {"1", "2", "3"}},
  };
  for (const Case& c : cases) EXPECT_EQ(walk(c.text), c.numbers) << c.text;
}

TEST(BreakpointNumbers, SingleNumbersAndTheLastBreakpoint) {
  ixo::dorv::test::reset_output();
  breakpoint_count = 6;
  char* none = nullptr;
  EXPECT_EQ(get_number(&none), 6);  // no text: the last breakpoint set

  std::string text = "12 rest";
  char* p = text.data();
  EXPECT_EQ(get_number(&p), 12);
  EXPECT_STREQ(p, "rest");  // blanks after the number are skipped

  text = "3-5";
  p = text.data();
  EXPECT_EQ(get_number_trailer(&p, '-'), 3);
  EXPECT_STREQ(p, "-5");
  p = text.data();
  EXPECT_EQ(get_number(&p), 0);  // without the trailer the '-' is junk
  EXPECT_STREQ(p, "");

  breakpoint_count = 0;
}

}  // namespace
