// The text-window string stream: what is written collects in its buffer, which grows as
// needed; operations on a stream of another kind are internal errors.
#include <gtest/gtest.h>

#include <string>

#include "dorv/output/pager.h"
#include "dorv/output/ui_file.h"
#include "dorv/tests/test_env.h"
#include "dorv/tui/tui_io.h"

namespace {

namespace test = ixo::dorv::test;

// The lambda captures nothing, so it can pass as a plain function pointer; the destination string
// travels through the void pointer instead. Appending by length does not depend on a terminating
// NUL.
std::string put_all(ui_file* file) {
  std::string out;
  ui_file_put(
      file, [](void* dest, const char* buffer, long length) { static_cast<std::string*>(dest)->append(buffer, length); },
      &out);
  return out;
}

TEST(TuiFile, StringStreams) {
  test::reset_output();
  // Size 0 starts with no buffer at all, 1 and 4 must grow to hold the 15 characters of "hello,
  // world 42" and its NUL, and 100 has room from the start.
  for (int size : {0, 1, 4, 100}) {
    SCOPED_TRACE(size);
    ui_file* file = tui_sfileopen(size);
    EXPECT_EQ(tui_file_get_strbuf(file) == nullptr, size == 0);
    EXPECT_EQ(put_all(file), "");
    fputs_unfiltered("hello", file);
    fputs_unfiltered(", world", file);
    fprintf_unfiltered(file, " %d", 42);
    EXPECT_STREQ(tui_file_get_strbuf(file), "hello, world 42");
    EXPECT_EQ(put_all(file), "hello, world 42");
    EXPECT_EQ(ui_file_isatty(file), 0);
    // Rewinding must leave an empty string, not a null buffer, and the next write must start at
    // the front, so "again" stands alone.
    ui_file_rewind(file);
    EXPECT_STREQ(tui_file_get_strbuf(file), "");
    fputs_unfiltered("again", file);
    EXPECT_EQ(put_all(file), "again");
    ui_file_delete(file);
  }
}

TEST(TuiFile, OtherStreamsAreRefused) {
  test::reset_output();
  ui_file* other = mem_fileopen();
  EXPECT_EQ(test::internal_error_of([&] { tui_file_get_strbuf(other); }),
            "tui_file_get_strbuf: bad magic number");
  EXPECT_EQ(test::internal_error_of([&] { tui_file_adjust_strbuf(3, other); }),
            "tui_file_adjust_strbuf: bad magic number");
  ui_file_delete(other);
}

TEST(TuiFile, AnnotationFilter) {
  struct Case {
    std::string in, shown;
  } cases[] = {
      {"a\032b", "ab"},
      {"\032\032hidden\ny", "y"},
      {"\032\032one\n\032\032two\nz\n", "z\n"},
      {"plain\n", "plain\n"},
  };
  for (const Case& c : cases) {
    // The filter keeps its state between characters here, so each string starts again from -1. A
    // single \032 is dropped alone; two in a row hide everything through the next newline.
    int counter = -1;
    std::string shown;
    for (char ch : c.in)
      if (tui_annotation_filter(static_cast<unsigned char>(ch), &counter)) shown += ch;
    EXPECT_EQ(shown, c.shown) << c.in;
  }
}

}  // namespace
