// Number and address texts and the parsing of numbers, escapes and names.
#include <gtest/gtest.h>

#include <cerrno>
#include <string>

#include "dorv/errors/errors.h"
#include "dorv/tests/test_env.h"
#include "dorv/text/utils.h"

namespace {

// Pins the exact output of the number and address formatters, then the parsers, escapes, name
// comparison, paths, alignment and vector growth. Most tests are tables of input and expected
// result, run in a loop. The ones that provoke errors call reset_output first and catch
// dorv_exception, either directly or through try_catch.
TEST(NumberText, HexAndDecimalForms) {
  struct Case {
    // The results are copied into strings at once, because the cases use more than sixteen cells
    // and kept pointers would show later texts.
    std::string got, want;
  } cases[] = {
      {phex(0x1234, 2), "1234"},
      {phex(0x12345, 2), "2345"},
      {phex(0x1234, 4), "00001234"},
      {phex(0x1234, 8), "0000000000001234"},
      {phex(0x1234, 3), "0000000000001234"},
      {phex_nz(0, 8), "0"},
      {phex_nz(0x100000000ull, 8), "100000000"},
      {phex_nz(0xabc, 4), "abc"},
      {hex_string(255), "0xff"},
      {hex_string_custom(0x1f, 4), "0x001f"},
      {hex_string_custom(0x1f, 1), "0x1f"},
      {paddr(0x10), "00000010"},
      {paddr_nz(0x10), "10"},
      {paddress(0xdeadbeef), "0xdeadbeef"},
      {core_addr_to_string(0x1234), "0x00001234"},
      {core_addr_to_string_nz(0x1234), "0x1234"},
      {paddr_u(4000000000u), "4000000000"},
      {paddr_d(-42), "-42"},
      {int_string(-5, 10, 1, 3, 0), "-005"},
      {int_string(8, 8, 0, 0, 0), "10"},
      {int_string(8, 8, 0, 0, 1), "010"},
      {int_string(0, 8, 0, 0, 1), "0"},
      {int_string(255, 16, 0, 0, 0), "ff"},
      {int_string(255, 16, 0, 4, 1), "0x00ff"},
      {int_string(static_cast<LONGEST>(12345678901234567890ull), 10, 0, 0, 0), "12345678901234567890"},
      {int_string(static_cast<LONGEST>(01234567012345670123ull), 8, 0, 0, 1), "01234567012345670123"},
  };
  for (const Case& c : cases) EXPECT_EQ(c.got, c.want);
  EXPECT_EQ(strlen_paddr(), 8);
}

TEST(NumberText, ResultCellsRotateThroughSixteen) {
  const char* first = phex(1, 2);
  // One phex call takes one cell, so these fifteen fill all the others, and the next call lands on
  // the first cell again.
  for (int i = 0; i < 15; i++) phex(2, 2);
  EXPECT_STREQ(first, "0001");
  phex(3, 2);
  EXPECT_STREQ(first, "0003");
}

TEST(NumberText, InternalErrorsOfImpossibleRequests) {
  ixo::dorv::test::reset_output();
  // Both questions are answered beforehand, so internal_error ends in an exception the test can
  // catch. The settings are global and go back to AUTO at the end.
  internal_error_problem.should_quit = AUTO_BOOLEAN_FALSE;
  internal_error_problem.should_dump_core = AUTO_BOOLEAN_FALSE;
  EXPECT_THROW(int_string(1, 7, 0, 0, 0), dorv_exception);
  // 48 digits and "0x" make 50 characters, which leaves no room for the terminator in a 50-byte
  // cell.
  EXPECT_THROW(hex_string_custom(1, 48), dorv_exception);
  EXPECT_THROW(align_up(5, 3), dorv_exception);
  char buf[4];
  // "long" needs five bytes with its terminator and the buffer has four.
  EXPECT_THROW(xsnprintf(buf, sizeof buf, "%s", "long"), dorv_exception);
  internal_error_problem.should_quit = AUTO_BOOLEAN_AUTO;
  internal_error_problem.should_dump_core = AUTO_BOOLEAN_AUTO;
}

TEST(NumberParse, Strtoulst) {
  const char* end;
  // Space, sign and prefix are taken in that order, and the negative value wraps to 2^64 - 16.
  EXPECT_EQ(strtoulst(" -0x10", &end, 0), static_cast<ULONGEST>(-16));
  EXPECT_EQ(*end, '\0');
  // The leading 0 selects octal, 1 * 8 + 7 = 15, and 'z' stops the scan.
  EXPECT_EQ(strtoulst("017z", &end, 0), 15u);
  EXPECT_EQ(*end, 'z');
  EXPECT_EQ(strtoulst("zz", &end, 36), 36u * 35 + 35);
  errno = 0;
  EXPECT_EQ(strtoulst("123456789012345678901", &end, 10), ~0ull);
  EXPECT_EQ(errno, ERANGE);
  errno = 0;
  // The largest 64-bit value looks just like the overflow result above; only errno tells them
  // apart.
  EXPECT_EQ(strtoulst("18446744073709551615", &end, 10), ~0ull);
  EXPECT_EQ(errno, 0);
  const char* untouched = "x";
  end = untouched;
  EXPECT_EQ(strtoulst("12", &end, 37), 0u);
  EXPECT_EQ(errno, EINVAL);
  // The base is refused before the trailer is written.
  EXPECT_EQ(end, untouched);
}

TEST(NumberParse, StringToCoreAddr) {
  ixo::dorv::test::reset_output();
  EXPECT_EQ(string_to_core_addr("0x1F"), 31u);
  EXPECT_EQ(string_to_core_addr("123"), 123u);
  EXPECT_EQ(string_to_core_addr(""), 0u);
  try {
    // Without "0x" the text is decimal, so the hex digit 'a' is an error and doesn't end the
    // number.
    string_to_core_addr("12a");
    FAIL();
  } catch (const dorv_exception& e) {
    EXPECT_STREQ(e.message, "invalid decimal \"12a\"");
  }
  try {
    string_to_core_addr("0x1g");
    FAIL();
  } catch (const dorv_exception& e) {
    EXPECT_STREQ(e.message, "invalid hex \"0x1g\"");
  }
}

TEST(TextUtils, ParseEscape) {
  // The texts start after the backslash. "1234" shows that an octal escape takes three digits at
  // most, "\nx" that an escaped newline gives -2, and the empty text that the position stays on
  // the terminator.
  struct Case {
    const char* text;
    int value;
    const char* rest;
  } cases[] = {
      {"n", '\n', ""}, {"e", 'e', ""}, {"101x", 'A', "x"}, {"0", 0, ""}, {"1234", 0123, "4"},
      {"^a", 1, ""},   {"^?", 127, ""}, {"\nx", -2, "x"}, {"", 0, ""},  {"q", 'q', ""},
  };
  for (const Case& c : cases) {
    const char* p = c.text;
    EXPECT_EQ(parse_escape(&p), c.value) << c.text;
    EXPECT_STREQ(p, c.rest) << c.text;
  }
}

TEST(TextUtils, ParseEscapeErrors) {
  ixo::dorv::test::reset_output();
  const char* p = "^";
  dorv_exception e = try_catch(RETURN_MASK_ALL, [&] { parse_escape(&p); });
  EXPECT_STREQ(e.message, "There is no control character `\\^' in the `ISO-8859-1' character set.");
  EXPECT_EQ(*p, '\0');  // never past the end of the text
}

TEST(TextUtils, NameComparison) {
  // The second argument is the pattern: an argument list may follow in the first name but not in
  // the second, as the next check shows.
  EXPECT_EQ(strcmp_iw("foo(int)", "foo"), 0);
  EXPECT_NE(strcmp_iw("foo", "foo(int)"), 0);
  // Once the pattern is used up no more space is skipped, so the blank before "(int)" counts as a
  // difference.
  EXPECT_NE(strcmp_iw("foo (int)", "foo"), 0);
  EXPECT_EQ(strcmp_iw("f o o", "foo"), 0);
  // ABI tags are passed over on either side, and where they end nothing is.
  EXPECT_EQ(strcmp_iw("foo[abi:cxx11](int)", "foo"), 0);
  EXPECT_EQ(strcmp_iw("ns::foo[abi:cxx11]", "ns::foo"), 0);
  EXPECT_EQ(strcmp_iw("foo(int)", "foo[abi:cxx11]"), 0);
  EXPECT_NE(strcmp_iw("foo[abi:cxx11]x", "foo"), 0);
  // A tag without its closing bracket is ordinary text.
  EXPECT_NE(strcmp_iw("foo[abi:cxx11", "foo"), 0);
  EXPECT_EQ(strcmp_iw_ordered("foo[abi:cxx11](int)", "foo(int)"), 0);
  EXPECT_EQ(strcmp_iw_ordered("foo", "foo"), 0);
  EXPECT_LT(strcmp_iw_ordered("foo", "foo(int)"), 0);
  EXPECT_GT(strcmp_iw_ordered("foo(int)", "foo"), 0);
  // '(' sorts before any other character, which keeps the overloads of foo ahead of foox.
  EXPECT_LT(strcmp_iw_ordered("foo(", "foox"), 0);
  EXPECT_LT(strcmp_iw_ordered("fa", "fb"), 0);
  EXPECT_TRUE(subset_compare("ab", "abc"));
  EXPECT_FALSE(subset_compare("abcd", "abc"));
}

TEST(TextUtils, DirectoryNames) {
  struct Case {
    const char* path;
    const char* dir;
  } cases[] = {{"a/b", "a"}, {"ab/c", "ab"}, {"a//b", "a"}, {"/x", nullptr}, {"c", nullptr}};
  for (const Case& c : cases) {
    char* got = ldirname(c.path);
    if (c.dir == nullptr)
      EXPECT_EQ(got, nullptr) << c.path;
    else
      EXPECT_STREQ(got, c.dir) << c.path;
    // Each result is a fresh copy that the caller frees; it is null when no directory part is
    // left, as for "/x".
    xfree(got);
  }
  // Only the directory is resolved, so x need not exist, but /usr/lib must exist and resolve to
  // itself.
  char* full = xfullpath("/usr/./lib/x");
  EXPECT_STREQ(full, "/usr/lib/x");
  xfree(full);
  full = xfullpath("plain");
  // A name without a slash comes back as it is and is not made absolute.
  EXPECT_STREQ(full, "plain");
  xfree(full);
}

TEST(TextUtils, LexicalFileNames) {
  struct Case {
    const char* name;
    const char* dir;
    const char* want;
  } cases[] = {
      {"a/./b/.", nullptr, "a/b"},
      {"a//b///c", nullptr, "a/b/c"},
      {"tests/../src/x.c", nullptr, "src/x.c"},
      {"a/b/../../c", nullptr, "c"},
      {"../x.c", nullptr, "../x.c"},
      {"a/../../x.c", nullptr, "../x.c"},
      {"../../a/../x.c", nullptr, "../../x.c"},
      {"/../x.c", nullptr, "/x.c"},
      {"/a/../../x.c", nullptr, "/x.c"},
      {"a/b/", nullptr, "a/b"},
      {"/a/b//", nullptr, "/a/b"},
      {"/", nullptr, "/"},
      {"a/..", nullptr, "."},
      {"./", nullptr, "."},
      {"sub/../x.c", "/build", "/build/x.c"},
      {"x.c", "/build/", "/build/x.c"},
      {"../src/x.c", "/build/tests", "/build/src/x.c"},
      {"/src/tests/../x.c", "/build", "/src/x.c"},
      {"x.c", "../build", "../build/x.c"},
      {"x.c", "", "x.c"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(lexical_file_name(c.name, c.dir), c.want) << c.name << " in " << (c.dir ? c.dir : "(none)");
  EXPECT_TRUE(same_file_name("tests/../src/x.c", "/b", "src/x.c", "/b"));
  EXPECT_TRUE(same_file_name("tests/../src/x.c", "/b", "/b/src/x.c", "/elsewhere"));
  // Equal names match whatever their directories are, while the last pair differs once /one and
  // /two come into play.
  EXPECT_TRUE(same_file_name("x.c", "/one", "x.c", "/two"));
  EXPECT_FALSE(same_file_name("src/x.c", "/one", "/two/src/x.c", "/two/tests"));
}

TEST(TextUtils, ChecksumAndAlignment) {
  const unsigned char abc[] = {'a', 'b', 'c'};
  EXPECT_EQ(rez_debuglink_crc32(0, abc, 3), 0x352441c2u);
  // A checksum can be continued: the result for "a" goes in as the start value for "bc".
  EXPECT_EQ(rez_debuglink_crc32(rez_debuglink_crc32(0, abc, 1), abc + 1, 2), 0x352441c2u);
  EXPECT_EQ(align_up(5, 4), 8u);
  EXPECT_EQ(align_down(5, 4), 4u);
  EXPECT_EQ(align_up(8, 8), 8u);
}

TEST(TextUtils, VectorGrowth) {
  // Its first two fields must match the header that vec_p_reserve reads and writes through the
  // void pointer.
  struct Vec {
    unsigned num;
    unsigned alloc;
    void* items[1];
  };
  Vec* v = nullptr;
  EXPECT_EQ(vec_p_reserve(nullptr, 0), nullptr);
  std::vector<unsigned> sizes;
  for (int i = 0; i < 60; i++) {
    if (v == nullptr || v->alloc == v->num) {
      v = static_cast<Vec*>(vec_p_reserve(v, 1));
      sizes.push_back(v->alloc);
    }
    // Reserving makes room but doesn't count elements; that is left to the caller.
    v->num++;
  }
  // Below 16 the room doubles and from there grows by half: 16, 24, 36, 54, 81.
  EXPECT_EQ(sizes, (std::vector<unsigned>{4, 8, 16, 24, 36, 54, 81}));
  v = static_cast<Vec*>(vec_p_reserve(v, -100));
  // A negative reserve is exact: 60 elements and 100 more make 160.
  EXPECT_EQ(v->alloc, 160u);
  xfree(v);
}

}  // namespace
