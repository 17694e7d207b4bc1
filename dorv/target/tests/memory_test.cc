// Memory through the stack: regions, the data cache, string reads, the memory error.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "dorv/errors/exceptions.h"
#include "dorv/target/dcache.h"
#include "dorv/target/memory.h"
#include "dorv/target/tests/target_test_env.h"
#include "dorv/tests/test_env.h"

namespace {

using ixo::dorv::test::reset_target_stack;
using ixo::dorv::test::StackGuard;
using ixo::dorv::test::run_command;
using ixo::dorv::test::take_stdout;

// A process with memory [base, base + size) filled with the low byte of each address.
fake_process process_with_memory(CORE_ADDR base, size_t size) {
  fake_process p;
  p.memory_base = base;
  p.memory.resize(size);
  for (size_t i = 0; i < size; i++) p.memory[i] = static_cast<unsigned char>(base + i);
  return p;
}

TEST(TargetMemory, PartialTransferStopsAtTheRegionEnd) {
  reset_target_stack();
  StackGuard guard;
  fake_process p = process_with_memory(0x1000, 0x200);
  push_fake_target(&p, 1);
  EXPECT_EQ(run_command("mem 0x1000 0x1040 cache"), "");
  EXPECT_EQ(run_command("mem 0x1040 0x1200"), "");
  unsigned char buf[100];
  // 100 bytes from 40 below the end of the cached region: the first transfer gives 40.
  EXPECT_EQ(target_xfer_partial(&current_target, TARGET_OBJECT_MEMORY, nullptr, buf, nullptr, 0x1018, 100), 40);
  EXPECT_EQ(target_read(&current_target, TARGET_OBJECT_MEMORY, nullptr, buf, 0x1018, 100), 100);
  for (int i = 0; i < 100; i++) ASSERT_EQ(buf[i], static_cast<unsigned char>(0x18 + i)) << i;
}

TEST(TargetMemory, AccessModesAndTheMemoryError) {
  reset_target_stack();
  StackGuard guard;
  fake_process p = process_with_memory(0x1000, 0x2000);
  push_fake_target(&p, 1);
  EXPECT_EQ(run_command("mem 0x1000 0x2000 ro"), "");
  unsigned char byte = 0x55;
  EXPECT_EQ(target_read_memory(0x1800, &byte, 1), 0);
  EXPECT_EQ(target_write_memory(0x1800, &byte, 1), EIO);
  // Outside every region, with inaccessible-by-default on: no access at all.
  EXPECT_EQ(target_xfer_partial(&current_target, TARGET_OBJECT_MEMORY, nullptr, &byte, nullptr, 0x2800, 1), -1);
  dorv_exception e = try_catch(RETURN_MASK_ALL, [&] { read_memory(0x2800, &byte, 1); });
  EXPECT_STREQ(e.message, "Cannot access memory at address 0x2800");
  EXPECT_EQ(run_command("set mem inaccessible-by-default off"), "");
  EXPECT_EQ(target_read_memory(0x2800, &byte, 1), 0);
  EXPECT_EQ(run_command("set mem inaccessible-by-default on"), "");
}

TEST(TargetMemory, StringReadsStopAtTheNulOrTheLimitAndAreTerminated) {
  reset_target_stack();
  StackGuard guard;
  fake_process p = process_with_memory(0x1000, 0x20);
  std::memcpy(&p.memory[1], "ab\0cdefgh", 9);
  std::memcpy(&p.memory[0x1e], "xy", 2);
  push_fake_target(&p, 1);
  struct Case {
    CORE_ADDR addr;
    int len;
    int count;
    std::string text;
    int err;
  };
  const Case cases[] = {
      {0x1001, 10, 3, "ab", 0},     // over the NUL, counted
      {0x1004, 4, 4, "cdef", 0},    // the limit: terminated all the same
      {0x1004, 2, 2, "cd", 0},      // the limit inside the first word
      {0x101e, 10, 2, "xy", EIO},   // memory ends before a NUL
      {0x2000, 10, 0, "", EIO},     // nothing readable
  };
  for (const Case& c : cases) {
    char* text = nullptr;
    int err = -1;
    EXPECT_EQ(target_read_string(c.addr, &text, c.len, &err), c.count) << c.addr;
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(std::string(text), c.text) << c.addr;
    EXPECT_EQ(err, c.err) << c.addr;
    free(text);
  }
}

TEST(TargetMemory, CacheEvictsTheOldestLine) {
  reset_target_stack();
  StackGuard guard;
  const CORE_ADDR base = 0x10000;
  fake_process p = process_with_memory(base, 65 * 32);
  push_fake_target(&p, 1);
  EXPECT_EQ(run_command("mem 0x10000 0x20000 cache"), "");
  unsigned char byte;
  for (int line = 0; line < 65; line++) ASSERT_EQ(target_read_memory(base + line * 32, &byte, 1), 0);
  // The program changes both of the first two lines behind the cache's back.
  p.memory[0] = 0xaa;
  p.memory[32] = 0xbb;
  ASSERT_EQ(target_read_memory(base + 32, &byte, 1), 0);
  EXPECT_EQ(byte, static_cast<unsigned char>(base + 32));  // still cached
  ASSERT_EQ(target_read_memory(base, &byte, 1), 0);
  EXPECT_EQ(byte, 0xaa);  // the 65th line evicted the first: read again
}

TEST(TargetMemory, FailedWriteBackIsAMemoryError) {
  reset_target_stack();
  StackGuard guard;
  fake_process p = process_with_memory(0x1000, 0x100);
  push_fake_target(&p, 1);
  EXPECT_EQ(run_command("mem 0x1000 0x2000 cache"), "");
  unsigned char bytes[2] = {1, 2};
  EXPECT_EQ(target_write_memory(0x1010, bytes, 2), 0);
  EXPECT_EQ(p.memory[0x10], 1);
  // The cache accepts the bytes, but the target has no memory there to write them to.
  dorv_exception e = try_catch(RETURN_MASK_ALL, [&] { write_memory(0x1800, bytes, 2); });
  EXPECT_STREQ(e.message, "Cannot access memory at address 0x1800");
}

TEST(TargetMemory, InfoDcacheShowsTheLinesInUse) {
  reset_target_stack();
  StackGuard guard;
  fake_process p = process_with_memory(0x1000, 0x40);
  push_fake_target(&p, 1);
  EXPECT_EQ(run_command("mem 0x1000 0x1040 cache"), "");
  unsigned char byte;
  ASSERT_EQ(target_read_memory(0x1021, &byte, 1), 0);
  run_command("info dcache");
  std::string out = take_stdout();
  EXPECT_EQ(out.substr(0, out.find("Line at") + 36),
            "Dcache line width 32, depth 64\nCache state:\nLine at 00001020, referenced 0 times");
}

}  // namespace
