// The message printer's directives on a memory stream.
#include <gtest/gtest.h>

#include <cstdarg>

#include "support/xexit.h"
#include "vinder/tests/linker_state.h"

using namespace vinder_unit;

namespace {

// Formats into memory through the same variadic route as the real callers, then compares the text;
// tests of side effects call the reporting functions themselves and look at config or the captured
// streams. Since these are plain tests without a fixture, each sets the global state it depends
// on, such as program_name or output_valid.
std::string format(const char* fmt, ...) {
  MemoryStream out;
  va_list ap;
  va_start(ap, fmt);
  link_vformat(out.get(), fmt, ap, false);
  va_end(ap);
  return out.text();
}

TEST(VinderMessages, Addresses) {
  // %W pads on the left to ten columns, "0x" included; %V pads with zeros to eight digits, and %v
  // does not pad.
  struct { const char* fmt; zel_vma value; const char* expect; } rows[] = {
      {"%W", 0, "       0x0"},
      {"%W", 0x1234, "    0x1234"},
      {"%W", 0x12345678, "0x12345678"},
      {"%V", 0, "00000000"},
      {"%V", 0xabc, "00000abc"},
      {"%v", 0, "0"},
      {"%v", 0x10, "10"},
  };
  for (auto& r : rows) EXPECT_EQ(format(r.fmt, r.value), r.expect) << r.fmt << " " << r.value;
}

TEST(VinderMessages, PlainDirectives) {
  program_name = "vinder";
  // The casts give the variadic call a pointer of the type the directive stands for.
  EXPECT_EQ(format("%B", static_cast<zel*>(nullptr)), "vinder generated");
  EXPECT_EQ(format("%T", static_cast<const char*>(nullptr)), "no symbol");
  EXPECT_EQ(format("%T", ""), "no symbol");
  // The suffixes matter: each argument must have the width its directive reads.
  EXPECT_EQ(format("%P: %s %d %u %ld %lu %%", "x", -3, 4u, -5L, 6UL), "vinder: x -3 4 -5 6 %");
  // Unknown directives, and %l without d or u, print as they are.
  EXPECT_EQ(format("%q %lx %z"), "%q %lx %z");
  // A percent sign that ends the format has no directive to read and is printed.
  EXPECT_EQ(format("100%"), "100%");
}

TEST(VinderMessages, FailureDirectives) {
  config.output_valid = true;
  EXPECT_EQ(format("a%Xb"), "ab");
  EXPECT_FALSE(config.output_valid);
  // A warning under --fatal-warnings fails the link; the same text as information does not.
  config.output_valid = true;
  config.fatal_warnings = true;
  testing::internal::CaptureStdout();
  info_printf("note\n");
  testing::internal::GetCapturedStdout();
  EXPECT_TRUE(config.output_valid);
  testing::internal::CaptureStderr();
  link_report("warning\n");
  testing::internal::GetCapturedStderr();
  EXPECT_FALSE(config.output_valid);
  config.fatal_warnings = false;
  // config is global, so the settings are put back for the tests that run later in this process.
  config.output_valid = true;
}

void cleanup_marker() { fputs("cleanup ran\n", stderr); }

TEST(VinderMessagesDeathTest, FatalRunsExitCleanups) {
  // The statement runs in a child process, so neither the exit nor the registered cleanup touches
  // this one. The expected text also fixes the order: the whole message, even what follows %F,
  // then the cleanup.
  EXPECT_EXIT(
      {
        program_name = "vinder";
        register_exit_cleanup(cleanup_marker);
        link_report("%P%F: stop here\n");
      },
      testing::ExitedWithCode(1), "vinder: stop here\ncleanup ran\n");
}

TEST(VinderMessages, MapPrintfWithoutMap) {
  config.map_stream = nullptr;
  testing::internal::CaptureStdout();
  testing::internal::CaptureStderr();
  map_printf("%s %s\n", "nothing", "printed");
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
}

}  // namespace
