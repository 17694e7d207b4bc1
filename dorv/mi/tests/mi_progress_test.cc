// The "+download" records of a load: a new section's record at once, progress records at
// most every half second.
#include <gtest/gtest.h>
#include <unistd.h>

#include "dorv/mi/mi_main.h"
#include "dorv/output/ui_out.h"
#include "dorv/tests/test_env.h"
#include "dorv/text/utils.h"

namespace t = ixo::dorv::test;

namespace {

// The calls build on one another: the section last reported and the time of the last progress
// record carry over from call to call, so their order matters.
TEST(LoadProgress, ASectionAtOnceAndProgressEveryHalfSecondAtMost) {
  t::reset_output();
  if (raw_stdout == nullptr) raw_stdout = mem_fileopen();
  t::take(raw_stdout);
  ui_out* saved = uiout;
  mi_write_load_progress(2, ".text", 0, 100, 0, 300);
  EXPECT_EQ(t::take(raw_stdout),
            "+download,{section=\".text\",section-size=\"100\",total-size=\"300\"}\n"
            "+download,{section=\".text\",section-sent=\"0\",section-size=\"100\",total-sent=\"0\","
            "total-size=\"300\"}\n");
  // Same section and less than half a second later, so nothing is written.
  mi_write_load_progress(2, ".text", 50, 100, 50, 300);
  EXPECT_EQ(t::take(raw_stdout), "");
  // The token of the command in progress is put in front of the records that follow.
  last_async_command = xstrdup("5");
  // The new section is announced at once, but its progress record is held back because the half
  // second has not passed.
  mi_write_load_progress(2, ".data", 0, 200, 100, 300);
  EXPECT_EQ(t::take(raw_stdout), "5+download,{section=\".data\",section-size=\"200\",total-size=\"300\"}\n");
  // Sleeps 520 milliseconds, just over the limit.
  usleep(520000);
  mi_write_load_progress(2, ".data", 100, 200, 200, 300);
  EXPECT_EQ(t::take(raw_stdout),
            "5+download,{section=\".data\",section-sent=\"100\",section-size=\"200\",total-sent=\"200\","
            "total-size=\"300\"}\n");
  xfree(last_async_command);
  last_async_command = nullptr;
  // Writing the records must leave the current output object as it was.
  EXPECT_EQ(uiout, saved);
  // Under the console interpreter the hook reports nothing.
  mi_load_progress(".bss", 0, 1, 0, 1);
  EXPECT_EQ(t::take(raw_stdout), "");
}

}  // namespace
