// The prologue analyser over code held in byte arrays: the frame set-ups, register saves,
// realignment and jump forms, prologue skipping, and arbitrary bytes.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <random>
#include <vector>

#include "dorv/arch/tests/arch_env.h"
#include "dorv/errors/exceptions.h"
#include "dorv/frame/frame.h"
#include "dorv/i386/i386_prologue.h"
#include "dorv/i386/i386_tdep.h"
#include "dorv/i386/tests/code_image.h"

namespace t = ixo::dorv::test;

namespace {

constexpr CORE_ADDR kBase = t::kCodeBase;
std::vector<unsigned char>& code = t::code_image();
void use_array_reader() { t::read_from_code_image(); }

struct Analysis {
  CORE_ADDR stop;
  i386_prologue_cache cache;
};

Analysis analyze(std::vector<unsigned char> bytes, CORE_ADDR current_offset = 0xffffffff - kBase) {
  code = std::move(bytes);
  use_array_reader();
  Analysis a;
  i386_init_frame_cache(&a.cache);
  a.stop = i386_analyze_prologue(kBase, kBase + current_offset, &a.cache) - kBase;
  return a;
}

CORE_ADDR skip(std::vector<unsigned char> bytes) {
  code = std::move(bytes);
  use_array_reader();
  return i386_skip_prologue(nullptr, kBase) - kBase;
}

constexpr CORE_ADDR unsaved = static_cast<CORE_ADDR>(-1);

TEST(I386Prologue, FrameSetups) {
  t::init_architecture();
  // push %ebp; mov %esp,%ebp; sub $0x18,%esp; push %edi; push %esi
  Analysis full = analyze({0x55, 0x89, 0xe5, 0x83, 0xec, 0x18, 0x57, 0x56, 0x90});
  EXPECT_EQ(full.stop, 8u);
  EXPECT_EQ(full.cache.locals, 24);
  EXPECT_EQ(full.cache.saved_regs[I386_EBP_REGNUM], 0u);
  EXPECT_EQ(full.cache.saved_regs[I386_EDI_REGNUM], static_cast<CORE_ADDR>(-28));
  EXPECT_EQ(full.cache.saved_regs[I386_ESI_REGNUM], static_cast<CORE_ADDR>(-32));
  EXPECT_EQ(full.cache.sp_offset, 8);

  // Stopped at the first instruction: nothing has run.
  Analysis first = analyze({0x55, 0x89, 0xe5}, 0);
  EXPECT_EQ(first.cache.locals, -1);
  EXPECT_EQ(first.cache.sp_offset, -4);
  EXPECT_EQ(first.cache.saved_regs[I386_EBP_REGNUM], unsaved);

  // Stopped right after push %ebp.
  Analysis pushed = analyze({0x55, 0x89, 0xe5}, 1);
  EXPECT_EQ(pushed.cache.sp_offset, 0);
  EXPECT_EQ(pushed.cache.saved_regs[I386_EBP_REGNUM], 0u);
  EXPECT_EQ(pushed.cache.locals, -1);

  // A scratch-register move between the push and the frame move is allowed; EBX is not.
  Analysis scratch = analyze({0x55, 0xb8, 1, 0, 0, 0, 0x89, 0xe5, 0x90});
  EXPECT_EQ(scratch.cache.locals, 0);
  EXPECT_EQ(scratch.stop, 8u);
  Analysis ebx = analyze({0x55, 0xbb, 1, 0, 0, 0, 0x89, 0xe5, 0x90});
  EXPECT_EQ(ebx.cache.locals, -1);
  EXPECT_EQ(ebx.stop, 1u);

  // enter $16,$0; the other move form and a 32-bit subtraction.
  Analysis enter = analyze({0xc8, 0x10, 0x00, 0x00, 0x90});
  EXPECT_EQ(enter.cache.locals, 16);
  EXPECT_EQ(enter.cache.saved_regs[I386_EBP_REGNUM], 0u);
  EXPECT_EQ(enter.cache.sp_offset, 0);
  EXPECT_EQ(enter.stop, 4u);
  Analysis big = analyze({0x55, 0x8b, 0xec, 0x81, 0xec, 0x00, 0x01, 0x00, 0x00, 0x53, 0x90});
  EXPECT_EQ(big.cache.locals, 256);
  EXPECT_EQ(big.cache.saved_regs[I386_EBX_REGNUM], static_cast<CORE_ADDR>(-260));
  EXPECT_EQ(big.stop, 10u);
}

TEST(I386Prologue, NoopsJumpsStructReturnProbeAndRealignment) {
  t::init_architecture();
  // nop; mov %edi,%edi; then the frame.
  EXPECT_EQ(analyze({0x90, 0x8b, 0xff, 0x55, 0x89, 0xe5, 0x90}).stop, 6u);
  // jmp +2 over two bytes to the frame set-up.
  Analysis jumped = analyze({0xeb, 0x02, 0xcc, 0xcc, 0x55, 0x89, 0xe5, 0x90});
  EXPECT_EQ(jumped.stop, 7u);
  EXPECT_EQ(jumped.cache.locals, 0);
  // popl %eax; xchgl %eax,(%esp): stopped between the two, the return address is in EAX.
  Analysis between = analyze({0x58, 0x87, 0x04, 0x24, 0x55}, 1);
  EXPECT_EQ(between.cache.pc_in_eax, 1);
  EXPECT_EQ(analyze({0x58, 0x87, 0x44, 0x24, 0x00, 0x55, 0x89, 0xe5, 0x90}).stop, 8u);
  // push $imm8; call probe; addl $4,%esp; then the frame.
  EXPECT_EQ(analyze({0x6a, 0x10, 0xe8, 0, 0, 0, 0, 0x83, 0xc4, 0x04, 0x55, 0x89, 0xe5, 0x90}).stop, 13u);
  // The three realignment forms; the register the matched form used is kept.
  const unsigned char regbyte[] = {0x4c, 0x54, 0x44};
  const int regs[] = {I386_ECX_REGNUM, I386_EDX_REGNUM, I386_EAX_REGNUM};
  for (int i = 0; i < 3; i++) {
    Analysis a = analyze({0x8d, regbyte[i], 0x24, 0x04, 0x83, 0xe4, 0xf0, 0xff,
                          static_cast<unsigned char>(0x71 - (i == 1 ? -1 : i == 2 ? 1 : 0)), 0xfc, 0x55, 0x89,
                          0xe5, 0x90});
    EXPECT_EQ(a.cache.stack_align, 1) << i;
    EXPECT_EQ(a.cache.stack_align_reg, regs[i]) << i;
    EXPECT_EQ(a.stop, 13u) << i;
  }
  Analysis early = analyze({0x8d, 0x4c, 0x24, 0x04, 0x83, 0xe4, 0xf0, 0xff, 0x71, 0xfc}, 4);
  EXPECT_EQ(early.cache.stack_align, 0);
  EXPECT_EQ(early.stop, 4u);
}

TEST(I386Prologue, SkipPrologue) {
  t::init_architecture();
  // What clang -O0 writes here: push %ebp; mov %esp,%ebp; push %esi; sub $0x14,%esp.
  EXPECT_EQ(skip({0x55, 0x89, 0xe5, 0x83, 0xec, 0x18, 0x8b, 0x45, 0x08}), 6u);
  EXPECT_EQ(skip({0x55, 0x89, 0xe5, 0x56, 0x83, 0xec, 0x14}), 4u);
  // Frameless: nothing is skipped.
  EXPECT_EQ(skip({0x8b, 0x44, 0x24, 0x04, 0xc3}), 0u);
  // PIC: call .+5; popl %ebx; addl $_GLOBAL_OFFSET_TABLE_,%ebx after the frame.
  EXPECT_EQ(skip({0x55, 0x89, 0xe5, 0xe8, 0, 0, 0, 0, 0x5b, 0x81, 0xc3, 1, 2, 3, 4, 0x90}), 15u);
  EXPECT_EQ(skip({0x55, 0x89, 0xe5, 0xe8, 0, 0, 0, 0, 0x5b, 0x89, 0x5d, 0xf8, 0x81, 0xc3, 1, 2, 3, 4, 0x90}), 18u);
  // A function that starts with a jump to its set-up, which jumps back.
  EXPECT_EQ(skip({0xeb, 0x04, 0x90, 0x90, 0x90, 0x90, 0x55, 0x89, 0xe5, 0xeb, 0xf7}), 2u);
}

TEST(I386Prologue, ArbitraryBytesEndCleanly) {
  t::init_architecture();
  std::mt19937 random(1234);
  for (int round = 0; round < 2000; round++) {
    std::vector<unsigned char> bytes(1 + random() % 24);
    for (unsigned char& b : bytes) b = static_cast<unsigned char>(random());
    if (round % 3 == 0) bytes[0] = 0x55;
    code = bytes;
    use_array_reader();
    // Operand reads past the end raise the memory error; nothing else may escape.
    dorv_exception e = try_catch(RETURN_MASK_ERROR, [&] {
      i386_prologue_cache cache;
      i386_init_frame_cache(&cache);
      i386_analyze_prologue(kBase, kBase + static_cast<CORE_ADDR>(random() % 32), &cache);
      i386_skip_prologue(nullptr, kBase);
    });
    EXPECT_TRUE(e.reason == 0 || e.reason == REASON_ERROR);
  }
  t::take_stderr();
}

}  // namespace
