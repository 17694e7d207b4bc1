// Frame identities and stop reasons.
#include <gtest/gtest.h>

#include <string>

#include "dorv/arch/tests/arch_env.h"
#include "dorv/frame/frame_id.h"
#include "dorv/output/ui_file.h"

namespace t = ixo::dorv::test;

namespace {

// Checks how frame ids compare, order and print, using ids built by hand with no stack or
// registers behind them. A table covers equality pair by pair, then single checks cover validity,
// inner-to-outer order and the printed form. The last lines pin the exact wording of four stop
// reasons.
TEST(FrameId, ComparisonAndPrinting) {
  t::init_architecture();
  frame_id a = frame_id_build(0x1000, 0x8048000);
  // Carries a stack address but no code address, so it can equal ids that differ in code.
  frame_id wild = frame_id_build_wild(0x1000);
  struct Case {
    const char* what;
    frame_id l, r;
    int eq;
  } cases[] = {
      {"same", a, frame_id_build(0x1000, 0x8048000), 1},
      {"other code", a, frame_id_build(0x1000, 0x8048010), 0},
      {"other stack", a, frame_id_build(0x1004, 0x8048000), 0},
      {"wildcard code, other specials", frame_id_build_special(0x1000, 0, 1), frame_id_build_wild(0x1000), 1},
      {"specials compared", frame_id_build_special(0x1000, 5, 1), frame_id_build_special(0x1000, 5, 2), 0},
      {"special against none", frame_id_build_special(0x1000, 5, 1), frame_id_build(0x1000, 5), 1},
      {"null against null", null_frame_id, null_frame_id, 0},
      {"null against valid", null_frame_id, a, 0},
  };
  // A part missing on either side matches anything: special 1 equals no special, yet specials 1
  // and 2 differ. The null id does not even equal itself.
  for (const Case& c : cases) EXPECT_EQ(frame_id_eq(c.l, c.r), c.eq) << c.what;
  EXPECT_EQ(frame_id_eq(a, wild), 1);
  EXPECT_EQ(frame_id_p(a), 1);
  EXPECT_EQ(frame_id_p(null_frame_id), 0);
  // On i386 the lower stack address is the inner frame.
  EXPECT_EQ(frame_id_inner(current_dorvarch, frame_id_build_wild(0x0ff0), a), 1);
  EXPECT_EQ(frame_id_inner(current_dorvarch, a, frame_id_build_wild(0x0ff0)), 0);
  // A null id has no place in the order, so the answer is 0.
  EXPECT_EQ(frame_id_inner(current_dorvarch, null_frame_id, a), 0);
  // Both ids go to one stream, so the expected text also shows that no separator or newline
  // follows an id.
  EXPECT_EQ(t::printed([&](ui_file* out) {
              fprint_frame_id(out, a);
              fprint_frame_id(out, wild);
            }),
            "{stack=0x1000,code=0x8048000,!special}{stack=0x1000,!code,!special}");
  EXPECT_STREQ(frame_stop_reason_string(UNWIND_INNER_ID), "previous frame inner to this frame (corrupt stack?)");
  EXPECT_STREQ(frame_stop_reason_string(UNWIND_NULL_ID), "unwinder did not report frame ID");
  EXPECT_STREQ(frame_stop_reason_string(UNWIND_SAME_ID), "previous frame identical to this frame (corrupt stack?)");
  EXPECT_STREQ(frame_stop_reason_string(UNWIND_NO_SAVED_PC), "frame did not save the PC");
}

}  // namespace
