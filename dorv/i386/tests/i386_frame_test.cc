// The i386 prologue unwinder over real stacks captured by a frame-pointer program: a
// function stopped at its first instruction and after push %ebp, and the three
// stack-realignment forms.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "dorv/frame/tests/program_image.h"
#include "dorv/i386/i386_tdep.h"
#include "dorv/tests/test_env.h"
#include "dorv/types/dorvtypes.h"

namespace t = ixo::dorv::test;

namespace {

using Names = std::vector<std::string>;

struct Captured : t::ProgramImage {
  explicit Captured(const char* mode) {
    load_program(std::string(IXO_FIXTURE_DIR) + "/frame_capture_fp");
    load_capture(t::run_capture("frame_capture_fp", mode));
  }
};

void expect_saved(frame_info* fi, int regnum, CORE_ADDR addr) {
  int optimized, realnum;
  lval_type lval;
  CORE_ADDR where;
  frame_register(fi, regnum, &optimized, &lval, &where, &realnum, nullptr);
  EXPECT_EQ(lval, lval_memory) << regnum;
  EXPECT_EQ(where, addr) << regnum;
}

// leaf's frame as it was before its prologue ran, rebuilt from the captured one: at the
// first instruction the return address is at ESP; after push %ebp the caller's EBP is.
TEST(I386Frame, StoppedInsideThePrologue) {
  for (int pushed = 0; pushed <= 1; pushed++) {
    SCOPED_TRACE(pushed ? "after push %ebp" : "at the first instruction");
    Captured image("call");
    CORE_ADDR ebp0 = image.reg(I386_EBP_REGNUM);
    CORE_ADDR esp = pushed ? ebp0 : ebp0 + 4;
    image.set(I386_EIP_REGNUM, t::symbol_address("leaf") + pushed);
    image.set(I386_ESP_REGNUM, esp);
    image.set(I386_EBP_REGNUM, image.get32(ebp0));
    frame_info* leaf = get_current_frame();
    EXPECT_EQ(get_frame_base_address(leaf), pushed ? esp : esp - 4);
    EXPECT_EQ(get_frame_id(leaf).stack_addr, ebp0 + 8);
    expect_saved(get_prev_frame(leaf), I386_EIP_REGNUM, ebp0 + 4);
    if (pushed) expect_saved(get_prev_frame(leaf), I386_EBP_REGNUM, esp);
    EXPECT_EQ(get_frame_sp(get_prev_frame(leaf)), ebp0 + 8);
    EXPECT_EQ(t::ProgramImage::backtrace(), (Names{"leaf", "middle", "outer", "main"}));
  }
}

// leal 4(%esp),%reg; andl $-16,%esp; pushl -4(%reg): the caller's stack pointer is the
// register the sequence used.
TEST(I386Frame, StackRealignment) {
  struct Case {
    const char* mode;
    const char* function;
    int reg;
  } cases[] = {{"align-ecx", "realign_ecx", I386_ECX_REGNUM},
               {"align-edx", "realign_edx", I386_EDX_REGNUM},
               {"align-eax", "realign_eax", I386_EAX_REGNUM}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.mode);
    Captured image(c.mode);
    EXPECT_EQ(t::ProgramImage::backtrace(), (Names{c.function, "middle", "outer", "main"}));
    frame_info* middle = get_prev_frame(get_current_frame());
    EXPECT_EQ(get_frame_sp(middle), image.reg(c.reg));
    EXPECT_EQ(get_frame_pc(middle), image.get32(image.reg(c.reg) - 4));
  }
}

// An 8-byte value kept in eax and edx converts; one starting at esp does not (esp has no
// successor); an x87 register read as a double is converted from the extended format.
TEST(I386Frame, ValuesAcrossRegisters) {
  t::ProgramImage image;
  dorvarch* a = current_dorvarch;
  type* ll = builtin_type(a)->builtin_long_long;
  type* dbl = builtin_type(a)->builtin_double;
  EXPECT_TRUE(i386_convert_register_p(a, I386_EAX_REGNUM, ll));
  EXPECT_FALSE(i386_convert_register_p(a, I386_ESP_REGNUM, ll));
  EXPECT_FALSE(i386_convert_register_p(a, I386_EAX_REGNUM, builtin_type(a)->builtin_int));
  EXPECT_TRUE(i386_convert_register_p(a, I386_ST0_REGNUM, dbl));
  EXPECT_FALSE(i386_convert_register_p(a, I386_ST0_REGNUM, builtin_type_i387_ext));
  image.set(I386_EAX_REGNUM, 0x44332211);
  image.set(I386_EDX_REGNUM, 0x88776655);
  unsigned char buf[8];
  i386_register_to_value(get_current_frame(), I386_EAX_REGNUM, ll, buf);
  EXPECT_EQ(extract_unsigned_integer(buf, 8), 0x8877665544332211ull);
  // 1.5 in the x87 extended format.
  const unsigned char ext[10] = {0, 0, 0, 0, 0, 0, 0, 0xc0, 0xff, 0x3f};
  regcache_raw_supply(image.regs(), I386_ST0_REGNUM, ext);
  reinit_frame_cache();
  double d;
  i386_register_to_value(get_current_frame(), I386_ST0_REGNUM, dbl, reinterpret_cast<unsigned char*>(&d));
  EXPECT_EQ(d, 1.5);
  d = -2.0;
  i386_value_to_register(get_current_frame(), I386_ST0_REGNUM, dbl, reinterpret_cast<unsigned char*>(&d));
  unsigned char got[10];
  regcache_raw_read(image.regs(), I386_ST0_REGNUM, got);
  EXPECT_EQ(got[9], 0xc0);
  EXPECT_EQ(got[8], 0x00);
  EXPECT_EQ(got[7], 0x80);
  // An x87 register read or written as an integer: a warning each way, and neither the
  // buffer nor the register changes.
  type* i = builtin_type(a)->builtin_int;
  EXPECT_TRUE(i386_convert_register_p(a, I386_ST0_REGNUM, i));
  t::reset_output();
  unsigned char word[4] = {1, 2, 3, 4};
  i386_register_to_value(get_current_frame(), I386_ST0_REGNUM, i, word);
  EXPECT_EQ(extract_unsigned_integer(word, 4), 0x04030201u);
  i386_value_to_register(get_current_frame(), I386_ST0_REGNUM, i, word);
  regcache_raw_read(image.regs(), I386_ST0_REGNUM, got);
  EXPECT_EQ(got[9], 0xc0);
  EXPECT_EQ(got[7], 0x80);
  EXPECT_EQ(t::take_stderr(),
            "warning: Cannot convert floating-point register value to non-floating-point type.\n"
            "warning: Cannot convert non-floating-point type to floating-point register value.\n");
}

}  // namespace
