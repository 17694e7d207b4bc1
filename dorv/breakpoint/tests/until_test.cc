// until and advance with a location: without a program nothing is set.
#include <gtest/gtest.h>

#include <string>

#include "dorv/arch/tests/arch_env.h"
#include "dorv/breakpoint/breakpoint.h"
#include "dorv/errors/exceptions.h"

namespace {

TEST(UntilBreak, NeedsAProgramAndLeavesNoBreakpoint) {
  ixo::dorv::test::init_architecture();
  for (int anywhere : {0, 1}) {
    std::string text = "*0x8048000";
    dorv_exception e = try_catch(RETURN_MASK_ERROR, [&] { until_break_command(text.data(), 0, anywhere); });
    ASSERT_LT(e.reason, 0);
    EXPECT_STREQ(e.message, "No registers.");
    EXPECT_EQ(breakpoint_chain, nullptr);
  }
}

}  // namespace
