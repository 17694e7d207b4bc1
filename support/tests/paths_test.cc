#include "support/paths.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>

namespace {

TEST(Lbasename, PointsAfterTheLastSlash) {
  struct Case {
    const char* path;
    const char* base;
  };
  for (Case c : {Case{"a/b/", ""}, {"plain", "plain"}, {"/usr/lib/libc.so", "libc.so"},
                 {"/", ""}, {"", ""}, {"a//b", "b"}}) {
    const char* got = lbasename(c.path);
    EXPECT_STREQ(got, c.base) << c.path;
    EXPECT_EQ(got, c.path + strlen(c.path) - strlen(c.base));  // a pointer into the text
  }
  EXPECT_EQ(filename_cmp("a/B", "a/B"), 0);
  EXPECT_NE(filename_cmp("a/B", "a/b"), 0);  // case-sensitive
  EXPECT_LT(filename_cmp("a", "b"), 0);
}

}  // namespace
