/*
 * Checks the argument-vector helpers: splitting text into words, writing words back as text, deep
 * copies, and the replacement of "@file" arguments by the words of the file. Results are turned
 * into string vectors by words() so that whole vectors can be compared at once. The response-file
 * tests run in a scratch directory and go through expand(), which sets up the argc and argv pair
 * that expandargv rewrites in place.
 */
#include "support/argv.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "support/tests/scratch_dir.h"

namespace {

// Stops at the null that ends the vector; a null argv gives no words, the same as an empty vector.
std::vector<std::string> words(char** argv) {
  std::vector<std::string> out;
  for (char** p = argv; p && *p; ++p) out.push_back(*p);
  return out;
}

using Words = std::vector<std::string>;

TEST(Buildargv, QuotingAndEscapes) {
  struct Case {
    const char* text;
    Words want;
  };
  // Text that is empty or all blanks yields one empty word, not an empty vector. Adjoining quoted
  // parts join into one word, an open quote runs to the end of the text, and a lone backslash at
  // the end is dropped.
  const Case cases[] = {
      {"a 'b c' \"d e\" f\\ g", {"a", "b c", "d e", "f g"}},
      {"", {""}},
      {" \t ", {""}},
      {"  lead  trail  ", {"lead", "trail"}},
      {"x\n\ty\r\fz", {"x", "y", "z"}},
      {"\"say \\\"hi\\\" 'x'\"", {"say \"hi\" 'x'"}},  // escaped quote inside a section
      {"'it''s' \"a\"b'c'", {"its", "abc"}},
      {"'unterminated rest", {"unterminated rest"}},
      {"a\\\\b c\\'d", {"a\\b", "c'd"}},
      {"trailing\\", {"trailing"}},
      {"1 2 3 4 5 6 7 8 9 10 11 12 13 14 15 16 17",
       {"1", "2", "3", "4", "5", "6", "7", "8", "9", "10", "11", "12", "13", "14", "15", "16",
        "17"}},
  };
  for (const Case& c : cases) {
    char** argv = buildargv(c.text);
    EXPECT_EQ(words(argv), c.want) << '"' << c.text << '"';
    freeargv(argv);
  }
  EXPECT_EQ(buildargv(nullptr), nullptr);
  freeargv(nullptr);
}

TEST(Writeargv, EscapesSoThatBuildargvReadsItBack) {
  char a0[] = "a b", a1[] = "q'\"\\", a2[] = "tab\there";
  char* argv[] = {a0, a1, a2, nullptr};
  char* text = nullptr;
  size_t len = 0;
  FILE* f = open_memstream(&text, &len);
  ASSERT_EQ(writeargv(argv, f), 0);
  // The stream must be closed before text is read: open_memstream brings the pointer and length up
  // to date only on a flush or close.
  fclose(f);
  EXPECT_STREQ(text, "a\\ b\nq\\'\\\"\\\\\ntab\\\there\n");
  char** back = buildargv(text);
  EXPECT_EQ(words(back), (Words{"a b", "q'\"\\", "tab\there"}));
  freeargv(back);
  free(text);
  EXPECT_EQ(writeargv(argv, nullptr), 1);
  FILE* full = fopen("/dev/full", "w");
  ASSERT_NE(full, nullptr);
  // Unbuffered, so that the device's write error reaches writeargv itself instead of showing up
  // only at fclose.
  setvbuf(full, nullptr, _IONBF, 0);
  EXPECT_EQ(writeargv(argv, full), 1);
  fclose(full);
}

TEST(Dupargv, DeepCopy) {
  char a0[] = "one", a1[] = "two";
  char* argv[] = {a0, a1, nullptr};
  char** copy = dupargv(argv);
  EXPECT_EQ(words(copy), (Words{"one", "two"}));
  EXPECT_NE(copy[0], a0);
  freeargv(copy);
  EXPECT_EQ(dupargv(nullptr), nullptr);
}

class Expandargv : public ixo::test::ScratchDir {
 protected:
  void write(const std::string& name, const std::string& text) {
    std::ofstream(path(name)) << text;
  }
  // "@" and the path of a file of the scratch directory.
  std::string at(const std::string& name) { return "@" + path(name); }
  // Taken by value because the argv entries point into these strings, which must be writable and
  // live until the words are copied out.
  Words expand(Words args) {
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    int argc = static_cast<int>(args.size());
    char** v = argv.data();
    expandargv(&argc, &v);
    Words out = words(v);
    EXPECT_EQ(static_cast<size_t>(argc), out.size());
    // expandargv leaves v alone when it replaces nothing; the vector then belongs to argv here,
    // and freeing it would hand stack-owned storage to free.
    if (v != argv.data()) freeargv(v);
    return out;
  }
};

TEST_F(Expandargv, ReplacesResponseFiles) {
  write("f", "x y\tz\n");
  write("blank", "x '' y");
  write("empty", "");
  write("outer", "1 " + at("inner") + " 3");
  write("inner", "'two words' \"q\\\"\"");
  struct Case {
    Words args, want;
  };
  const Case cases[] = {
      {{"prog", at("f"), "w"}, {"prog", "x", "y", "z", "w"}},
      {{"prog", at("blank"), "w"}, {"prog", "x", "w"}},  // counting stops at the empty one
      {{"prog", at("empty"), "w"}, {"prog", "w"}},
      {{"prog", at("outer"), at("f")}, {"prog", "1", "two words", "q\"", "3", "x", "y", "z"}},
      {{at("f"), "a"}, {at("f"), "a"}},  // the program name is never expanded
  };
  for (const Case& c : cases) EXPECT_EQ(expand(c.args), c.want);
}

TEST_F(Expandargv, UnreadableFilesStayAsArguments) {
  // A missing file, an empty name and a directory: each argument must come through unchanged.
  Words args = {"prog", "@missing", "@", "@" + dir()};
  EXPECT_EQ(expand(args), args);
}

TEST_F(Expandargv, SelfInclusionStopsAtAFixedDepth) {
  write("self", "x " + at("self"));
  Words want = {"prog"};
  // Every level of inclusion leaves one "x" in front, and the reference that is one level too deep
  // stays as a plain word.
  for (int i = 0; i < ixo::response_file_depth; ++i) want.push_back("x");
  want.push_back(at("self"));
  want.push_back("end");
  EXPECT_EQ(expand({"prog", at("self"), "end"}), want);

  // Two files naming each other, and a file naming itself twice, end too.
  write("ping", at("pong"));
  write("pong", "p " + at("ping"));
  Words got = expand({"prog", at("ping")});
  // ping gives way to pong and pong to "p" and ping, so ping is last only when expansion stops
  // after an even number of files.
  EXPECT_EQ(got.back(), at("ping"));
  write("twice", at("twice") + " " + at("twice"));
  got = expand({"prog", at("twice")});
  // Each file read turns one word into two, so n reads leave n + 1 words and the program name: n +
  // 2 in all.
  EXPECT_LE(got.size(), static_cast<size_t>(ixo::response_file_limit) + 2);
}

}  // namespace
