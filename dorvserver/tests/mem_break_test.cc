// The stub's own breakpoints over a memory of the test's own: shadows in reads and
// writes, deletion anywhere in the list, hits, lifting and putting back.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "dorvserver/errors.h"
#include "dorvserver/mem_break.h"
#include "dorvserver/target.h"

namespace {

std::vector<unsigned char> memory;

int fake_read(uint64_t addr, unsigned char* buf, int len) {
  if (addr + static_cast<uint64_t>(len) > memory.size()) return 5;
  std::memcpy(buf, memory.data() + addr, static_cast<std::size_t>(len));
  return 0;
}

int fake_write(uint64_t addr, const unsigned char* buf, int len) {
  if (addr + static_cast<uint64_t>(len) > memory.size()) return 5;
  std::memcpy(memory.data() + addr, buf, static_cast<std::size_t>(len));
  return 0;
}

int keep(uint64_t) { return 0; }
int remove_me(uint64_t) { return 1; }

class StubBreakpoints : public ::testing::Test {
 protected:
  void SetUp() override {
    memory.assign(64, 0);
    for (int i = 0; i < 64; ++i) memory[i] = static_cast<unsigned char>(0x40 + i);
    static server_target_ops ops{};
    ops.read_memory = fake_read;
    ops.write_memory = fake_write;
    the_target = &ops;
    const unsigned char int3 = 0xcc;
    set_breakpoint_data(&int3, 1);
  }
  void TearDown() override { delete_all_breakpoints(); }
  std::vector<unsigned char> read(uint64_t addr, int len) {
    std::vector<unsigned char> buf(static_cast<std::size_t>(len));
    EXPECT_EQ(read_inferior_memory(addr, buf.data(), len), 0);
    return buf;
  }
};

TEST_F(StubBreakpoints, ReadsShowShadowsAndWritesLandInThem) {
  set_breakpoint_at(0x10, keep);
  set_breakpoint_at(0x20, keep);
  set_breakpoint_at(0x30, keep);
  for (uint64_t pc : {0x10, 0x20, 0x30}) EXPECT_EQ(memory[pc], 0xcc);
  std::vector<unsigned char> whole = read(0, 64);
  for (int i = 0; i < 64; ++i) EXPECT_EQ(whole[i], 0x40 + i) << i;
  EXPECT_EQ(read(0x20, 1)[0], 0x60);
  EXPECT_EQ(read(0x1f, 3), (std::vector<unsigned char>{0x5f, 0x60, 0x61}));

  const unsigned char bytes[] = {0x91, 0x92, 0x93};
  EXPECT_EQ(write_inferior_memory(0x1f, bytes, 3), 0);
  EXPECT_EQ(memory[0x1f], 0x91);
  EXPECT_EQ(memory[0x20], 0xcc);
  EXPECT_EQ(memory[0x21], 0x93);
  EXPECT_EQ(read(0x20, 1)[0], 0x92);

  // The third of three (the oldest, last in the list) goes; the others stay.
  delete_breakpoint(find_breakpoint_at(0x10));
  EXPECT_EQ(memory[0x10], 0x50);
  EXPECT_EQ(find_breakpoint_at(0x10), nullptr);
  EXPECT_NE(find_breakpoint_at(0x20), nullptr);
  EXPECT_NE(find_breakpoint_at(0x30), nullptr);
  EXPECT_EQ(memory[0x30], 0xcc);
  // Deleting the one written over puts back the new byte.
  delete_breakpoint_at(0x20);
  EXPECT_EQ(memory[0x20], 0x92);
}

TEST_F(StubBreakpoints, HitsLiftingAndPuttingBack) {
  set_breakpoint_at(0x10, keep);
  set_breakpoint_at(0x18, remove_me);
  EXPECT_EQ(check_breakpoints(0x11), 0);
  EXPECT_EQ(check_breakpoints(0x10), 1);
  EXPECT_EQ(check_breakpoints(0x18), 2);
  EXPECT_EQ(find_breakpoint_at(0x18), nullptr);
  EXPECT_EQ(memory[0x18], 0x58);

  // Lifted to step over it: memory holds the original; a hit then is not ours.
  uninsert_breakpoint(0x10);
  EXPECT_EQ(memory[0x10], 0x50);
  testing::internal::CaptureStderr();
  EXPECT_EQ(check_breakpoints(0x10), 0);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "dorvserver: Hit a removed breakpoint?\n");
  // A write while lifted goes to memory and to the shadow.
  const unsigned char b = 0x77;
  EXPECT_EQ(write_inferior_memory(0x10, &b, 1), 0);
  EXPECT_EQ(memory[0x10], 0x77);
  reinsert_breakpoint(0x10);
  EXPECT_EQ(memory[0x10], 0xcc);
  EXPECT_EQ(read(0x10, 1)[0], 0x77);
  testing::internal::CaptureStderr();
  EXPECT_THROW(reinsert_breakpoint(0x10), server_error);
  EXPECT_THROW(uninsert_breakpoint(0x11), server_error);
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            "Breakpoint already inserted at reinsert time.\n"
            "Could not find breakpoint in list (uninserting).\n");
}

TEST_F(StubBreakpoints, TemporaryBreakpointPutsTheOriginalBack) {
  set_breakpoint_at(0x10, keep);
  reinsert_breakpoint_by_bp(0x10, 0x14);
  EXPECT_EQ(memory[0x10], 0x50);
  EXPECT_EQ(memory[0x14], 0xcc);
  // Hitting the temporary one puts the original back and deletes itself.
  EXPECT_EQ(check_breakpoints(0x14), 2);
  EXPECT_EQ(memory[0x10], 0xcc);
  EXPECT_EQ(memory[0x14], 0x54);
  EXPECT_EQ(find_breakpoint_at(0x14), nullptr);
}

TEST_F(StubBreakpoints, DeletingAnUnknownRecordWarns) {
  server_breakpoint stray{};
  testing::internal::CaptureStderr();
  delete_breakpoint(&stray);
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            "dorvserver: Could not find breakpoint in list.\n");
}

}  // namespace
