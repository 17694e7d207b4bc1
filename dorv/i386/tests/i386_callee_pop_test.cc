// The instruction after a call that takes back what the callee popped, over code held in
// byte arrays: each call form before a `sub $N, %esp`, and the instructions and byte
// runs that are not it.
#include <gtest/gtest.h>

#include <vector>

#include "dorv/frame/frame.h"
#include "dorv/i386/i386_callee_pop.h"
#include "dorv/i386/tests/code_image.h"

namespace {

namespace t = ixo::dorv::test;

constexpr CORE_ADDR kBase = t::kCodeBase;

TEST(I386CalleePop, InstructionAfterACall) {
  const frame_target_ops* saved = frame_target;
  t::read_from_code_image();
  std::vector<unsigned char>& code = t::code_image();
  // Eight bytes before PC (nops or a call ending there), then the instruction at PC.
  struct Case {
    const char* what;
    std::vector<unsigned char> before, at;
    int taken, length;
  } cases[] = {
      {"call rel32; sub $4", {0x90, 0x90, 0x90, 0xe8, 0x10, 0x00, 0x00, 0x00}, {0x83, 0xec, 0x04}, 4, 3},
      {"call *%eax; sub $4", {0x90, 0x90, 0x90, 0x90, 0x90, 0x90, 0xff, 0xd0}, {0x83, 0xec, 0x04}, 4, 3},
      {"call *8(%eax); sub $8", {0x90, 0x90, 0x90, 0x90, 0x90, 0xff, 0x50, 0x08}, {0x83, 0xec, 0x08}, 8, 3},
      {"call *abs32; sub $256", {0x90, 0x90, 0xff, 0x15, 0x00, 0x90, 0x04, 0x08}, {0x81, 0xec, 0, 1, 0, 0}, 256, 6},
      {"call *4(%eax,%ebx,4); sub $4", {0x90, 0x90, 0x90, 0x90, 0xff, 0x54, 0x98, 0x04}, {0x83, 0xec, 0x04}, 4, 3},
      {"no call before", {0x90, 0x90, 0x90, 0x90, 0x90, 0x90, 0x90, 0x90}, {0x83, 0xec, 0x04}, 0, 0},
      {"call; add $4", {0x90, 0x90, 0x90, 0xe8, 0x10, 0x00, 0x00, 0x00}, {0x83, 0xc4, 0x04}, 0, 0},
      {"call; sub $-4 (a raise)", {0x90, 0x90, 0x90, 0xe8, 0x10, 0x00, 0x00, 0x00}, {0x83, 0xec, 0xfc}, 0, 0},
      {"call; sub $65536 (beyond ret $N)", {0x90, 0x90, 0x90, 0xe8, 0x10, 0, 0, 0}, {0x81, 0xec, 0, 0, 1, 0}, 0, 0},
      {"call; mov %eax,%esi", {0x90, 0x90, 0x90, 0xe8, 0x10, 0x00, 0x00, 0x00}, {0x89, 0xc6, 0x90}, 0, 0},
      {"call; sub $4 cut short", {0x90, 0x90, 0x90, 0xe8, 0x10, 0x00, 0x00, 0x00}, {0x83, 0xec}, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    code = c.before;
    code.insert(code.end(), c.at.begin(), c.at.end());
    int length = 0;
    EXPECT_EQ(i386_sp_decrement_after_call(nullptr, kBase + c.before.size(), &length), c.taken);
    if (c.taken != 0) EXPECT_EQ(length, c.length);
  }
  // Code that cannot be read before PC, or at PC.
  code = {0x83, 0xec, 0x04};
  int length = 0;
  EXPECT_EQ(i386_sp_decrement_after_call(nullptr, kBase, &length), 0);
  code = {0x90, 0x90, 0x90, 0xe8, 0x10, 0x00, 0x00, 0x00};
  EXPECT_EQ(i386_sp_decrement_after_call(nullptr, kBase + 8, &length), 0);
  frame_target = saved;
}

}  // namespace
