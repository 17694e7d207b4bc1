// Sorting strings by their tails, against the order read byte by byte from the end: a
// string that ends another first, zero bytes inside strings (wide strings), tails equal
// for eight bytes and more (the width the sort takes at a time), many strings that share
// tails, and ranges large enough to be sorted a byte at a time.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "zel/link/tail_sort.h"

namespace {

bool tail_less(const std::string& a, const std::string& b) {
  return std::lexicographical_compare(a.rbegin(), a.rend(), b.rbegin(), b.rend(),
                                      [](char x, char y) { return static_cast<uint8_t>(x) < static_cast<uint8_t>(y); });
}

std::vector<std::string> sorted(std::vector<std::string> strings) {
  std::vector<const std::string*> items;
  for (const std::string& s : strings) items.push_back(&s);
  zel_tail_sort::sort_by_tails(items.data(), items.size(), [](const std::string* s) {
    return std::pair<const uint8_t*, uint32_t>(reinterpret_cast<const uint8_t*>(s->data()),
                                               static_cast<uint32_t>(s->size()));
  });
  std::vector<std::string> out;
  for (const std::string* s : items) out.push_back(*s);
  return out;
}

TEST(TailSort, OrderOfTails) {
  using namespace std::string_literals;
  std::vector<std::string> strings = {
      "", "a", "ba", "cba", "12345678", "012345678", "112345678", "x12345678", "2345678",
      "\0"s, "a\0"s, "\0\0"s, "\0a"s, "b\0a"s, "abcdefghABCDEFGH", "bcdefghABCDEFGH",
      "zzabcdefghABCDEFGH", "\0abcdefghABCDEFGH"s, "\xff", "\x01\xff", "\xff\x01",
      std::string(20, 'q'), std::string(19, 'q'), "p" + std::string(19, 'q'),
  };
  std::vector<std::string> want = strings;
  std::sort(want.begin(), want.end(), tail_less);
  std::reverse(strings.begin(), strings.end());
  EXPECT_EQ(sorted(strings), want);

  // Many distinct strings over a small alphabet with zero bytes, sharing long tails.
  std::mt19937 rng(7);
  const std::string tails[] = {"", "_ZNSt6vectorIiSaIiEE", std::string(9, '\0')};
  std::vector<std::string> many;
  for (int i = 0; i < 5000; ++i) {
    std::string s;
    for (int n = rng() % 12; n > 0; --n) s += "ab\0c"[rng() % 4];
    many.push_back(s + tails[rng() % 3]);
  }
  std::sort(many.begin(), many.end());
  many.erase(std::unique(many.begin(), many.end()), many.end());
  std::shuffle(many.begin(), many.end(), rng);
  want = many;
  std::sort(want.begin(), want.end(), tail_less);
  EXPECT_EQ(sorted(many), want);
}

// Ranges of many strings are put in order a byte at a time; here the keys of each depth
// differ in three bytes (an odd number of passes) and one group shares its first key.
TEST(TailSort, ManyStringsDifferingInFewBytes) {
  std::vector<std::string> grid;
  for (char a = 'a'; a < 'j'; ++a)
    for (char b = 'a'; b < 'j'; ++b)
      for (char c = 'a'; c < 'j'; ++c) {
        grid.push_back(std::string("prefix__") + a + b + c);
        grid.push_back(std::string("pre") + a + b + c + "fix_tail");
      }
  std::mt19937 rng(11);
  std::shuffle(grid.begin(), grid.end(), rng);
  std::vector<std::string> want = grid;
  std::sort(want.begin(), want.end(), tail_less);
  EXPECT_EQ(sorted(grid), want);
}

}  // namespace
