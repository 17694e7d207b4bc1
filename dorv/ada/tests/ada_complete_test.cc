// Matching one linkage name against the text being completed, and placing the answer
// relative to the word the line editor replaces.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "dorv/ada/ada_complete.h"
#include "dorv/text/utils.h"

namespace {

TEST(AdaComplete, MatchesLinkageNames) {
  struct Case {
    const char* sym_name;
    const char* text;  // prepared: encoded and lowered, or verbatim
    int wild;
    int encoded;
    const char* expected;  // null: no match
  };
  const Case cases[] = {
      // "pkg.pro" typed: the encoded text matches, the decoded name is offered.
      {"pkg__proc", "pkg__pro", 0, 0, "pkg.proc"},
      // "pro" typed: the last component of the decoded name.
      {"pkg__proc", "pro", 1, 0, "proc"},
      {"pkg__inner__proc", "pro", 1, 0, "proc"},
      {"proc", "pro", 1, 0, "proc"},
      {"pkg__proc", "pkg__q", 0, 0, nullptr},
      {"pkg__proc", "ro", 1, 0, nullptr},
      // A name the decoder leaves in angle brackets completes only verbatim.
      {"Pkg__Proc", "<Pkg", 0, 1, "<Pkg__Proc>"},
      {"Pkg__Proc", "pkg", 1, 0, nullptr},
      {"pkg__proc", "<pkg__p", 0, 1, "<pkg__proc>"},
      // Encoded text typed: the linkage names as they are, never with upper case.
      {"pkg__proc", "pkg__p", 0, 1, "pkg__proc"},
      {"pkg__Proc", "pkg__p", 0, 1, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.sym_name) + " / " + c.text);
    const char* match = symbol_completion_match(c.sym_name, c.text, static_cast<int>(std::string(c.text).size()),
                                                c.wild, c.encoded);
    if (c.expected == nullptr) {
      EXPECT_EQ(match, nullptr) << match;
    } else {
      ASSERT_NE(match, nullptr);
      EXPECT_STREQ(match, c.expected);
    }
  }
}

TEST(AdaComplete, AnswersRelativeToTheWord) {
  // The whole text typed is "pkg__p"; the word starts there, two characters later, or two
  // characters earlier ("x pkg__p" with the word at the "x").
  std::string line = "x pkg__p";
  const char* text = line.c_str() + 2;
  struct Case {
    const char* word;
    const char* expected;
  };
  const Case cases[] = {{text, "pkg__proc"}, {text + 2, "g__proc"}, {text - 2, "x pkg__proc"}};
  for (const Case& c : cases) {
    std::vector<char*> list;
    symbol_completion_add(&list, "pkg__proc", "pkg__p", 6, text, c.word, 0, 1);
    ASSERT_EQ(list.size(), 1u);
    EXPECT_STREQ(list[0], c.expected);
    xfree(list[0]);
  }
  // The word may start past the end of a short answer: nothing is read beyond it.
  std::string longer = "pkg__proc__";
  std::vector<char*> list;
  symbol_completion_add(&list, "proc", "pro", 3, longer.c_str(), longer.c_str() + 10, 1, 0);
  ASSERT_EQ(list.size(), 1u);
  EXPECT_STREQ(list[0], "");
  xfree(list[0]);
}

}  // namespace
