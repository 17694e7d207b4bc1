// i386 registers through a register cache: their types, the MMX pseudo registers, return
// values under each structure convention, "info float", the FSAVE and FXSAVE areas, the
// core-file register sets and the Linux signal trampolines.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <string>
#include <vector>

#include "dorv/arch/reggroups.h"
#include "dorv/arch/registry.h"
#include "dorv/arch/tests/arch_env.h"
#include "dorv/frame/frame.h"
#include "dorv/i386/i386_prologue.h"
#include "dorv/i386/i386_tdep.h"
#include "dorv/i386/i387_tdep.h"
#include "dorv/shell/top.h"
#include "dorv/output/ui_file.h"
#include "dorv/types/dorvtypes.h"
#include "dorv/value/regcache.h"

namespace t = ixo::dorv::test;

namespace {

using Bytes = std::vector<unsigned char>;

// Feeds known raw values into an i386 register cache and compares the types, converted values,
// printed text or save-area bytes that come out. fresh_cache sets up the architecture and returns
// a cache whose raw registers have all been supplied; the test that asked for it frees it. Some
// tests also change state outside the cache, the struct-convention setting and the frame_target
// pointer, and put it back before they end. Registers often appear as plain numbers: 16 is st0, 32
// is xmm0, 40 is mxcsr and 42 is the first MMX pseudo register.
regcache* fresh_cache() {
  t::init_architecture();
  regcache* cache = regcache_xmalloc_live(current_dorvarch);
  for (int i = 0; i < dorvarch_num_regs(current_dorvarch); i++) regcache_raw_supply(cache, i, nullptr);
  return cache;
}

TEST(I386Registers, Types) {
  t::init_architecture();
  dorvarch* a = current_dorvarch;
  EXPECT_EQ(TYPE_CODE(register_type(a, I386_EIP_REGNUM)), TYPE_CODE_PTR);
  EXPECT_EQ(TYPE_CODE(TYPE_TARGET_TYPE(register_type(a, I386_EIP_REGNUM))), TYPE_CODE_FUNC);
  EXPECT_STREQ(TYPE_NAME(register_type(a, I386_EFLAGS_REGNUM)), "builtin_type_i386_eflags");
  // A flags type is indexed by bit number: ZF is bit 6 of EFLAGS, so it is field 6. Bit 1 is
  // reserved on i386, and its field carries position -1 instead of 1.
  EXPECT_STREQ(TYPE_FIELD_NAME(register_type(a, I386_EFLAGS_REGNUM), 6), "ZF");
  EXPECT_EQ(TYPE_FIELD_BITPOS(register_type(a, I386_EFLAGS_REGNUM), 1), -1);
  EXPECT_EQ(register_type(a, 16), builtin_type_i387_ext);
  // Ten bytes are the 80-bit x87 format: a 64-bit significand followed by 16 bits of sign and
  // exponent.
  EXPECT_EQ(register_size(a, 16), 10);
  EXPECT_STREQ(TYPE_NAME(register_type(a, 32)), "builtin_type_vec128i");
  EXPECT_TRUE(TYPE_VECTOR(register_type(a, 32)));
  EXPECT_EQ(register_size(a, 32), 16);
  EXPECT_STREQ(TYPE_NAME(register_type(a, 40)), "builtin_type_i386_mxcsr");
  EXPECT_EQ(register_type(a, I386_LINUX_ORIG_EAX_REGNUM), builtin_type(a)->builtin_int);
  EXPECT_STREQ(TYPE_NAME(register_type(a, 42)), "builtin_type_vec64i");
  EXPECT_EQ(register_size(a, 42), 8);
  EXPECT_STREQ(TYPE_FIELD_NAME(register_type(a, 42), 3), "v8_int8");
  // Groups by type: SSE registers are vectors, st0 is float, eax general.
  EXPECT_TRUE(dorvarch_register_reggroup_p(a, 32, vector_reggroup));
  EXPECT_TRUE(dorvarch_register_reggroup_p(a, 32, i386_sse_reggroup));
  EXPECT_FALSE(dorvarch_register_reggroup_p(a, 32, general_reggroup));
  EXPECT_TRUE(dorvarch_register_reggroup_p(a, 16, float_reggroup));
  EXPECT_TRUE(dorvarch_register_reggroup_p(a, 0, general_reggroup));
  EXPECT_TRUE(dorvarch_register_reggroup_p(a, 42, i386_mmx_reggroup));
}

// Writing the pc of a Linux program also writes -1 into orig_eax, whether or not the
// thread was in a system call, so that the kernel restarts no call at the new pc.
TEST(I386Registers, LinuxWritePcClearsTheSystemCall) {
  regcache* cache = fresh_cache();
  // The second value is already all ones in the register, so the write must leave -1 there both
  // when it changes the register and when it does not.
  for (ULONGEST call : {ULONGEST{29}, ~ULONGEST{0}}) {
    regcache_raw_write_unsigned(cache, I386_LINUX_ORIG_EAX_REGNUM, call);
    dorvarch_write_pc(current_dorvarch, cache, 0x8048123);
    ULONGEST eip, orig_eax;
    regcache_raw_read_unsigned(cache, I386_EIP_REGNUM, &eip);
    regcache_raw_read_unsigned(cache, I386_LINUX_ORIG_EAX_REGNUM, &orig_eax);
    EXPECT_EQ(eip, 0x8048123u);
    // The four-byte register reads back zero-extended as 0xffffffff; the cast to int32_t is what
    // makes it compare equal to -1.
    EXPECT_EQ(static_cast<int32_t>(orig_eax), -1) << call;
  }
  regcache_xfree(cache);
}

TEST(I386Registers, MmxAliasesTheSignificandByTop) {
  regcache* cache = fresh_cache();
  dorvarch* a = current_dorvarch;
  int mm3 = 42 + 3;
  // TOP sits in bits 11 to 13 of fstat. MMX registers name physical registers while the cache
  // numbers the stack relative to TOP, so mm3 is st((3 - TOP) mod 8). With TOP 6 that is st5,
  // number 16 + 5 = 21; with TOP 0 it is st3, number 19.
  regcache_raw_write_unsigned(cache, I386_ST0_REGNUM + 9, 6 << 11);
  EXPECT_EQ(i386_mmx_regnum_to_fp_regnum(cache, mm3), 21);
  regcache_raw_write_unsigned(cache, I386_ST0_REGNUM + 9, 0);
  EXPECT_EQ(i386_mmx_regnum_to_fp_regnum(cache, mm3), 19);
  Bytes st3 = {1, 2, 3, 4, 5, 6, 7, 8, 0xff, 0x3f};
  regcache_raw_write(cache, 19, st3.data());
  Bytes mm(8);
  regcache_cooked_read(cache, mm3, mm.data());
  EXPECT_EQ(mm, Bytes(st3.begin(), st3.begin() + 8));
  Bytes value = {9, 9, 9, 9, 9, 9, 9, 9};
  // A write through the pseudo register replaces only the eight significand bytes. The sign and
  // exponent bytes 0xff 0x3f written to st3 above must survive, which is why the whole ten-byte
  // register is read back.
  regcache_cooked_write(cache, mm3, value.data());
  Bytes raw(10);
  regcache_raw_read(cache, 19, raw.data());
  EXPECT_EQ(raw, (Bytes{9, 9, 9, 9, 9, 9, 9, 9, 0xff, 0x3f}));
  (void)a;
  regcache_xfree(cache);
}

TEST(I386Registers, ReturnValues) {
  regcache* cache = fresh_cache();
  dorvarch* a = current_dorvarch;
  const builtin_type_set* bt = builtin_type(a);
  // Distinct bytes in EAX and EDX show both the byte order and which register supplies which half.
  // A long long has its low half in EAX and its high half in EDX. The structure check at the end
  // of this test reads the same two values again.
  regcache_raw_write_unsigned(cache, I386_EAX_REGNUM, 0x11223344);
  regcache_raw_write_unsigned(cache, I386_EDX_REGNUM, 0x55667788);
  Bytes out(8);
  EXPECT_EQ(i386_return_value(a, bt->builtin_int, cache, out.data(), nullptr), RETURN_VALUE_REGISTER_CONVENTION);
  EXPECT_EQ(Bytes(out.begin(), out.begin() + 4), (Bytes{0x44, 0x33, 0x22, 0x11}));
  i386_return_value(a, bt->builtin_long_long, cache, out.data(), nullptr);
  EXPECT_EQ(out, (Bytes{0x44, 0x33, 0x22, 0x11, 0x88, 0x77, 0x66, 0x55}));

  // Floating values come from st0 in the x87 format, whatever their own size.
  Bytes one_and_half = {0, 0, 0, 0, 0, 0, 0, 0xc0, 0xff, 0x3f};  // 1.5
  // The exponent field 0x3fff is the bias, meaning 2 to the power 0, and the top significand byte
  // 0xc0 has the explicit integer bit and the one-half bit set: 1 + 0.5.
  regcache_raw_write(cache, I386_ST0_REGNUM, one_and_half.data());
  float f;
  i386_return_value(a, bt->builtin_float, cache, reinterpret_cast<unsigned char*>(&f), nullptr);
  EXPECT_EQ(f, 1.5f);
  double d;
  i386_return_value(a, bt->builtin_double, cache, reinterpret_cast<unsigned char*>(&d), nullptr);
  EXPECT_EQ(d, 1.5);
  // Storing a double leaves st0 in x87 form, TOP 7 and st1-st7 empty.
  double two = 2.0;
  i386_return_value(a, bt->builtin_double, cache, nullptr, reinterpret_cast<unsigned char*>(&two));
  Bytes st0(10);
  regcache_raw_read(cache, I386_ST0_REGNUM, st0.data());
  // 2.0 is significand 1.0 with exponent field 0x4000, one above the bias. The eight bytes of the
  // double must have been widened, not copied.
  EXPECT_EQ(st0, (Bytes{0, 0, 0, 0, 0, 0, 0, 0x80, 0x00, 0x40}));
  ULONGEST fstat, ftag;
  regcache_raw_read_unsigned(cache, I386_ST0_REGNUM + 9, &fstat);
  regcache_raw_read_unsigned(cache, I386_ST0_REGNUM + 10, &ftag);
  EXPECT_EQ((fstat >> 11) & 7, 7u);
  // The tag word has two bits for each physical register, with R7 on top: 00 is valid and 11 is
  // empty. With TOP 7, st0 is R7, so only the top pair is clear, giving 0x3fff.
  EXPECT_EQ(ftag, 0x3fffu);

  // Small structures: in memory by default on Linux, in registers with "reg".
  type* two_ints = init_composite_type("two", TYPE_CODE_STRUCT);
  append_composite_type_field(two_ints, "a", bt->builtin_int);
  append_composite_type_field(two_ints, "b", bt->builtin_int);
  type* three_ints = init_composite_type("three", TYPE_CODE_STRUCT);
  for (const char* n : {"a", "b", "c"}) append_composite_type_field(three_ints, n, bt->builtin_int);
  type* one_ld = init_composite_type("ld", TYPE_CODE_STRUCT);
  append_composite_type_field(one_ld, "x", bt->builtin_long_double);
  // Under "reg" the eight-byte structure fits EAX and EDX, the twelve-byte one does not, and a
  // structure holding just a long double still counts as a register return. The other conventions
  // listed return the address of the structure.
  struct Case {
    const char* convention;
    type* t;
    return_value_convention expected;
  } cases[] = {
      {"default", two_ints, RETURN_VALUE_ABI_RETURNS_ADDRESS}, {"pcc", two_ints, RETURN_VALUE_ABI_RETURNS_ADDRESS},
      {"reg", two_ints, RETURN_VALUE_REGISTER_CONVENTION},     {"reg", three_ints, RETURN_VALUE_ABI_RETURNS_ADDRESS},
      {"reg", one_ld, RETURN_VALUE_REGISTER_CONVENTION},       {"default", one_ld, RETURN_VALUE_ABI_RETURNS_ADDRESS},
  };
  for (const Case& c : cases) {
    std::string command = std::string("set struct-convention ") + c.convention;
    execute_command(const_cast<char*>(command.c_str()), 0);
    // With both buffers null the call only reports the convention and transfers no value, so the
    // registers set earlier stay as they are.
    EXPECT_EQ(i386_return_value(a, c.t, cache, nullptr, nullptr), c.expected) << c.convention << " " << TYPE_TAG_NAME(c.t);
  }
  // "reg": the two ints come back in EAX and EDX.
  execute_command(const_cast<char*>("set struct-convention reg"), 0);
  i386_return_value(a, two_ints, cache, out.data(), nullptr);
  EXPECT_EQ(out, (Bytes{0x44, 0x33, 0x22, 0x11, 0x88, 0x77, 0x66, 0x55}));
  // The convention is a global setting, so it goes back to the default for whatever test runs next
  // in this process.
  execute_command(const_cast<char*>("set struct-convention default"), 0);
  regcache_xfree(cache);
}

TEST(I387, InfoFloat) {
  regcache* cache = fresh_cache();
  // The six low bits of 0x037f mask all six exceptions, bits 8 and 9 are 11 for extended
  // precision, and bits 10 and 11 are 00 for round to nearest. The expected Control Word lines
  // below spell this out.
  regcache_raw_write_unsigned(cache, I386_ST0_REGNUM + 8, 0x037f);  // fctrl
  regcache_raw_write_unsigned(cache, I386_ST0_REGNUM + 9, 0x3800);  // fstat: TOP 7
  regcache_raw_write_unsigned(cache, I386_ST0_REGNUM + 10, 0x3fff);  // ftag: R7 valid
  regcache_raw_write_unsigned(cache, I386_ST0_REGNUM + 12, 0x08048123);
  regcache_raw_write_unsigned(cache, I386_ST0_REGNUM + 11, 0x73);
  // fop holds only eleven bits of the opcode. The printer restores the five fixed upper bits, so
  // 0x1d9 | 0xd800 appears as 0xd9d9.
  regcache_raw_write_unsigned(cache, I386_ST0_REGNUM + 15, 0x1d9);
  Bytes one = {0, 0, 0, 0, 0, 0, 0, 0x80, 0xff, 0x3f};
  regcache_raw_write(cache, I386_ST0_REGNUM, one.data());
  std::string text = t::printed([&](ui_file* out) {
    // The printer gets its registers through two callbacks, one for raw bytes and one for unsigned
    // values, and both read this cache. The operand pointer is never written here, so its zeros in
    // the expected text come from fresh_cache.
    i387_print_float_state(
        out, [&](int regnum, unsigned char* buf) { regcache_raw_read(cache, regnum, buf); },
        [&](int regnum) {
          ULONGEST v;
          regcache_raw_read_unsigned(cache, regnum, &v);
          return v;
        });
  });
  std::string expected = "=>R7: Valid   0x3fff8000000000000000 +1" + std::string(25, ' ') + "\n";
  // Lines are in physical order from R7 down, and the arrow marks the register that TOP selects.
  // The seven others are empty because their tag pairs are 11.
  for (int r = 6; r >= 0; r--) expected += "  R" + std::to_string(r) + ": Empty   0x00000000000000000000\n";
  // No exception, stack or condition flag is set: every name is blank.
  expected +=
      "\n"
      "Status Word:         0x3800" + std::string(44, ' ') + "\n"
      "                       TOP: 7\n"
      "Control Word:        0x037f   IM DM ZM OM UM PM\n"
      "                       PC: Extended Precision (64-bits)\n"
      "                       RC: Round to nearest\n"
      "Tag Word:            0x3fff\n"
      "Instruction Pointer: 0x73:0x08048123\n"
      "Operand Pointer:     0x00:0x00000000\n"
      "Opcode:              0xd9d9\n";
  EXPECT_EQ(text, expected);
  regcache_xfree(cache);
}

TEST(I387, SaveAreas) {
  regcache* cache = fresh_cache();
  // FXSAVE: abridged tag 0x80, TOP 7, st0 (physical 7) zero: full tag 0x7fff.
  Bytes fx(I387_SIZEOF_FXSAVE, 0);
  fx[2] = 0x00;
  fx[3] = 0x38;  // fstat TOP 7
  // The abridged tag has one bit for each physical register, set when it is not empty. It cannot
  // tell valid from zero, so the supply has to look at the contents: R7 holds zero, tag 01, and
  // the rest are 11, giving 0x7fff.
  fx[4] = 0x80;
  fx[6] = 0xff;
  fx[7] = 0xff;  // fop: only 11 bits are kept
  fx[24] = 0x80;
  fx[25] = 0x1f;  // mxcsr
  for (int i = 0; i < 16; i++) fx[160 + i] = static_cast<unsigned char>(i);  // xmm0
  // Register number -1 stands for the whole set, here and in the other supply and collect calls.
  i387_supply_fxsave(cache, -1, fx.data());
  ULONGEST v;
  regcache_raw_read_unsigned(cache, I386_ST0_REGNUM + 10, &v);
  EXPECT_EQ(v, 0x7fffu);
  regcache_raw_read_unsigned(cache, I386_ST0_REGNUM + 15, &v);
  EXPECT_EQ(v, 0x7ffu);
  regcache_raw_read_unsigned(cache, 40, &v);
  EXPECT_EQ(v, 0x1f80u);
  // The 0xee filler makes bytes that the collect leaves alone stand out from those it writes. Byte
  // 5, the upper half of the tag slot, must therefore become 0 and not stay 0xee.
  Bytes back(I387_SIZEOF_FXSAVE, 0xee);
  i387_collect_fxsave(cache, -1, back.data());
  EXPECT_EQ(back[4], 0x80);
  EXPECT_EQ(back[5], 0);
  EXPECT_EQ(Bytes(back.begin() + 160, back.begin() + 176), Bytes(fx.begin() + 160, fx.begin() + 176));
  EXPECT_EQ(back[24], 0x80);
  // The lower three bits come from fop and the rest from the filler: (0xee & 0xf8) | 0x07 = 0xef.
  EXPECT_EQ(back[7], 0xef);  // fop's upper five bits keep the area's

  // FSAVE: fop into a field whose upper bits were set; mxcsr gets its power-on value.
  regcache_raw_write_unsigned(cache, I386_ST0_REGNUM + 15, 0x7ff);
  Bytes fs(I387_SIZEOF_FSAVE, 0);
  // The five upper bits are set beforehand, so the collect gives 0xf8 | 0x07 = 0xff here.
  // Supplying the area again must mask them off, which brings fop back to 0x7ff and not 0xffff.
  fs[19] = 0xf8;
  i387_collect_fsave(cache, -1, fs.data());
  EXPECT_EQ(fs[19], 0xff);
  EXPECT_EQ(fs[18], 0xff);
  i387_supply_fsave(cache, -1, fs.data());
  regcache_raw_read_unsigned(cache, I386_ST0_REGNUM + 15, &v);
  EXPECT_EQ(v, 0x7ffu);
  regcache_raw_read_unsigned(cache, 40, &v);
  EXPECT_EQ(v, 0x1f80u);
  // The FSAVE layout has no room for SSE registers, so after the supply xmm0 must no longer count
  // as valid, although the FXSAVE step had filled it.
  EXPECT_FALSE(regcache_valid_p(cache, 32));

  // The core-file register sets of the Linux OS ABI.
  dorvarch* a = current_dorvarch;
  ASSERT_TRUE(dorvarch_regset_from_core_section_p(a));
  // The general set is 17 registers of four bytes, 68 in all. A section one byte short is turned
  // down, and asking twice for the right size must give the same object.
  EXPECT_EQ(dorvarch_regset_from_core_section(a, ".reg", 67), nullptr);
  const regset* gregs = dorvarch_regset_from_core_section(a, ".reg", 68);
  ASSERT_NE(gregs, nullptr);
  EXPECT_EQ(dorvarch_regset_from_core_section(a, ".reg", 68), gregs);
  EXPECT_NE(dorvarch_regset_from_core_section(a, ".reg-xfp", 512), nullptr);
  EXPECT_NE(dorvarch_regset_from_core_section(a, ".reg2", 108), nullptr);
  Bytes block(68, 0);
  block[48] = 0x78;
  block[49] = 0x56;  // eip at 48
  block[44] = 0xff;
  block[45] = 0xff;
  block[46] = 0xff;
  block[47] = 0xff;  // orig_eax at 44
  gregs->supply_regset(gregs, cache, -1, block.data(), block.size());
  regcache_raw_read_unsigned(cache, I386_EIP_REGNUM, &v);
  EXPECT_EQ(v, 0x5678u);
  regcache_raw_read_unsigned(cache, I386_LINUX_ORIG_EAX_REGNUM, &v);
  EXPECT_EQ(v, 0xffffffffu);
  Bytes collected(68, 0);
  gregs->collect_regset(gregs, cache, -1, collected.data(), collected.size());
  // Supply and collect must agree on the offsets, four bytes for each slot: orig_eax is slot 11 at
  // 44 and eip is slot 12 at 48.
  EXPECT_EQ(collected, block);
  regcache_xfree(cache);
}

constexpr CORE_ADDR kTramp = 0x400000;
// The bytes that read_tramp presents as memory from kTramp on. They are at namespace scope because
// the reader is installed as a plain function pointer and has no other way to reach them.
Bytes tramp_code;
int read_tramp(CORE_ADDR addr, unsigned char* buf, int len) {
  // Testing the lower bound first keeps the subtraction from going below zero. With 16 bytes of
  // code, an 8-byte read at kTramp + 8 just fits, and one at kTramp + 9 gives EIO.
  if (addr < kTramp || addr - kTramp + len > tramp_code.size()) return EIO;
  memcpy(buf, tramp_code.data() + (addr - kTramp), len);
  return 0;
}

TEST(I386Linux, SignalTrampolines) {
  t::init_architecture();
  const frame_target_ops* saved = frame_target;
  // The table is copied so that only the two read entries change and the other operations stay
  // those of the real target.
  frame_target_ops tramp_reader = *frame_target;
  tramp_reader.read_nobpt = read_tramp;
  tramp_reader.read = read_tramp;
  frame_target = &tramp_reader;
  tramp_code = {0x58, 0xb8, 0x77, 0x00, 0x00, 0x00, 0xcd, 0x80, 0x90, 0x90, 0x90, 0x90, 0x90, 0x90, 0x90, 0x90};
  EXPECT_EQ(i386_linux_sigtramp_start_at(kTramp), kTramp);
  EXPECT_EQ(i386_linux_sigtramp_start_at(kTramp + 1), kTramp);  // at the movl
  EXPECT_EQ(i386_linux_sigtramp_start_at(kTramp + 6), kTramp);  // at the int $0x80
  // Offset 8 is just past the sequence, and 0 is the answer for a pc that is in no trampoline. The
  // filler after the sequence keeps reads from there inside the vector.
  EXPECT_EQ(i386_linux_sigtramp_start_at(kTramp + 8), 0u);
  EXPECT_EQ(i386_linux_rt_sigtramp_start_at(kTramp), 0u);
  tramp_code = {0xb8, 0xad, 0x00, 0x00, 0x00, 0xcd, 0x80, 0x90, 0x90, 0x90, 0x90, 0x90, 0x90, 0x90};
  EXPECT_EQ(i386_linux_rt_sigtramp_start_at(kTramp), kTramp);
  // The real-time form has no one-byte instruction in front, so its second instruction is at
  // offset 5 and not 6. Each finder must reject the other's sequence.
  EXPECT_EQ(i386_linux_rt_sigtramp_start_at(kTramp + 5), kTramp);
  EXPECT_EQ(i386_linux_sigtramp_start_at(kTramp), 0u);
  tramp_code = {0xcd, 0x80};  // the pc cannot be six bytes in: nothing before it is readable
  EXPECT_EQ(i386_linux_sigtramp_start_at(kTramp), 0u);
  // tramp_reader is a local, so the global pointer must be restored before the function returns.
  // The checks above are EXPECTs, which carry on after a failure and so still reach this line.
  frame_target = saved;
}

}  // namespace
