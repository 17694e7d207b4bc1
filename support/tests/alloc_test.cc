#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>

#include "support/concat.h"
#include "support/xexit.h"
#include "support/xmalloc.h"
#include "support/xstring.h"

// Under the address sanitizer a hopeless malloc must return null, as the C library's
// does, so that the exhaustion path can be seen.
extern "C" const char* __asan_default_options() { return "allocator_may_return_null=1"; }

namespace {

const size_t hopeless = SIZE_MAX - 4096;

// The sanitizer writes a warning of its own before our message; elsewhere the message is
// all there is on standard error.
#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#define START ""
#endif
#endif
#ifndef START
#define START "^"
#endif

TEST(Xmalloc, ZeroSizesGiveUsableBlocks) {
  char* p = static_cast<char*>(xmalloc(0));
  p[0] = 'x';
  free(p);
  char* z = static_cast<char*>(xcalloc(0, 10));
  EXPECT_EQ(z[0], 0);
  free(z);
  char* r = static_cast<char*>(xrealloc(nullptr, 0));
  r = static_cast<char*>(xrealloc(r, 100));
  r[99] = 1;
  r = static_cast<char*>(xrealloc(r, 0));
  free(r);
}

TEST(Xmalloc, ExhaustionMessageWithoutAProgramName) {
  // No program name recorded: the message starts with a newline and "out of memory".
  EXPECT_EXIT(xmalloc(hopeless), testing::ExitedWithCode(1),
              START "\nout of memory allocating 4294963199 bytes after a total of [0-9]+ bytes\n$");
}

TEST(Xmalloc, ExhaustionMessageNamesTheProgramAndTheSize) {
  EXPECT_EXIT(
      {
        set_alloc_program_name("tesko");
        xcalloc(hopeless / 2, 2);
      },
      testing::ExitedWithCode(1),
      START "\ntesko: out of memory allocating 4294963198 bytes after a total of [0-9]+ bytes\n$");
  EXPECT_EXIT(
      {
        set_alloc_program_name("size");
        void* p = xmalloc(16);
        xrealloc(p, hopeless);
      },
      testing::ExitedWithCode(1), START "\nsize: out of memory allocating 4294963199 bytes");
}

void say_a() { fputs("a", stderr); }
void say_b() { fputs("b", stderr); }
void say_hook() { fputs("hook", stderr); }
int counter = 0;
void count() { ++counter; }

TEST(ExitCleanups, RunNewestFirstFromXexitAcrossBlocks) {
  EXPECT_EXIT(
      {
        _xexit_cleanup = say_hook;  // set by hand before the list: kept as the oldest
        register_exit_cleanup(say_a);
        for (int i = 0; i < 40; ++i) register_exit_cleanup(count);
        register_exit_cleanup(say_b);
        xexit(3);
      },
      testing::ExitedWithCode(3), "^bahook$");
  EXPECT_EXIT(
      {
        for (int i = 0; i < 70; ++i) register_exit_cleanup(count);
        run_exit_cleanups();
        fprintf(stderr, "%d", counter);
        run_exit_cleanups();  // the list is used up: runs nothing
        fprintf(stderr, " %d", counter);
        exit(0);
      },
      testing::ExitedWithCode(0), "^70 70$");
}

TEST(Concat, JoinsAndFrees) {
  char* s = concat("ab", "", "cd", "e", nullptr);
  EXPECT_STREQ(s, "abcde");
  EXPECT_EQ(concat_length("ab", "", "cd", nullptr), 4u);
  char* t = reconcat(s, s, "x", nullptr);  // s may be one of the texts; freed after
  EXPECT_STREQ(t, "abcdex");
  char buf[8];
  EXPECT_EQ(concat_copy(buf, "12", "34", nullptr), buf);
  EXPECT_STREQ(buf, "1234");
  concat_buffer_ptr = buf;
  EXPECT_STREQ(concat_copy2("z", "y", nullptr), "zy");
  free(t);
  char* d = xstrdup("dup");
  EXPECT_STREQ(d, "dup");
  free(d);
}

TEST(Xstrerror, KnownAndUnknownNumbers) {
  EXPECT_STREQ(xstrerror(ENOENT), "No such file or directory");
  EXPECT_STREQ(xstrerror(123456), "undocumented error #123456");
  EXPECT_STREQ(xstrerror(-7), "undocumented error #-7");
}

}  // namespace
