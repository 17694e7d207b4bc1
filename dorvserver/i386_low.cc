/*
 * Describes the registers of 32-bit x86 Linux and moves their values between the register cache
 * and the blocks that ptrace reads and writes. init_registers installs the layout and has to run
 * before any register is collected or supplied. The fill functions copy the cache into a block,
 * the store functions copy a block into the cache. target_regsets pairs them with their ptrace
 * requests, and the_low_target gathers the remaining hooks. Registers are known by their position
 * in regs_i386_linux, so that table, the enum and i386_regmap must change together.
 */
#include "dorvserver/i386_low.h"

#include <sys/ptrace.h>

#include <cstdint>
#include <cstring>

#include "dorvserver/errors.h"
#include "dorvserver/linux_low.h"
#include "dorvserver/regcache.h"
#include "dorvserver/target.h"

namespace {

// Offsets are filled in by set_register_cache.
register_desc regs_i386_linux[] = {
    {"eax", 0, 32},    {"ecx", 0, 32},   {"edx", 0, 32},   {"ebx", 0, 32},
    {"esp", 0, 32},    {"ebp", 0, 32},   {"esi", 0, 32},   {"edi", 0, 32},
    {"eip", 0, 32},    {"eflags", 0, 32}, {"cs", 0, 32},   {"ss", 0, 32},
    {"ds", 0, 32},     {"es", 0, 32},    {"fs", 0, 32},    {"gs", 0, 32},
    {"st0", 0, 80},    {"st1", 0, 80},   {"st2", 0, 80},   {"st3", 0, 80},
    {"st4", 0, 80},    {"st5", 0, 80},   {"st6", 0, 80},   {"st7", 0, 80},
    {"fctrl", 0, 32},  {"fstat", 0, 32}, {"ftag", 0, 32},  {"fiseg", 0, 32},
    {"fioff", 0, 32},  {"foseg", 0, 32}, {"fooff", 0, 32}, {"fop", 0, 32},
    {"xmm0", 0, 128},  {"xmm1", 0, 128}, {"xmm2", 0, 128}, {"xmm3", 0, 128},
    {"xmm4", 0, 128},  {"xmm5", 0, 128}, {"xmm6", 0, 128}, {"xmm7", 0, 128},
    {"mxcsr", 0, 32},  {"orig_eax", 0, 32},
};

const char* expedite_regs_i386_linux[] = {"ebp", "esp", "eip", nullptr};

// User-area (and general register set) offsets of registers 0-15, in bytes.
constexpr int i386_regmap[] = {24, 4, 8, 0, 60, 20, 12, 16, 48, 56, 52, 64, 28, 32, 36, 40};
// The slot that i386_regmap leaves free between gs at 40 and eip at 48.
constexpr int ORIG_EAX_OFFSET = 44;

// Positions in regs_i386_linux: FSTAT to FOP count up from 24 to 31 in the table's order, so a row
// added there shifts them.
enum {
  ST0 = 16, FCTRL = 24, FSTAT, FTAG, FISEG, FIOFF, FOSEG, FOOFF, FOP, XMM0 = 32, MXCSR = 40,
  ORIG_EAX = 41,
};
constexpr int num_xmm_registers = 8;

const unsigned char i386_breakpoint[] = {0xcc};

// i386_regmap has offsets for registers 0 to 15 only; the others, orig_eax included, travel in the
// whole blocks of target_regsets.
int i386_cannot_fetch_register(int regno) { return regno >= 16; }
int i386_cannot_store_register(int regno) { return regno >= 16; }

// After a breakpoint trap eip is already one past the 0xcc byte, and it is returned that way.
uint64_t i386_get_pc() {
  uint32_t pc;
  collect_register_by_name("eip", &pc);
  debug_printf("stop pc (before any decrement) is %08lx\n", static_cast<unsigned long>(pc));
  return pc;
}

void i386_set_pc(uint64_t pc) {
  uint32_t newpc = static_cast<uint32_t>(pc);
  supply_register_by_name("eip", &newpc);
  debug_printf("set pc to %08lx\n", static_cast<unsigned long>(newpc));
}

int i386_breakpoint_at(uint64_t pc) {
  // Starts at 0 so that a read that stores nothing counts as no breakpoint.
  unsigned char c = 0;
  read_inferior_memory(pc, &c, 1);
  return c == 0xcc;
}

// memcpy lets these helpers work at any offset of a raw block, whatever its alignment.
uint32_t get32(const unsigned char* p) {
  uint32_t v;
  std::memcpy(&v, p, 4);
  return v;
}
uint16_t get16(const unsigned char* p) {
  uint16_t v;
  std::memcpy(&v, p, 2);
  return v;
}
void put32(unsigned char* p, uint32_t v) { std::memcpy(p, &v, 4); }
void put16(unsigned char* p, uint16_t v) { std::memcpy(p, &v, 2); }

uint32_t reg32(int n) {
  uint32_t v;
  collect_register(n, &v);
  return v;
}
void set_reg32(int n, uint32_t v) { supply_register(n, &v); }

// The x87 tag of one register from its 80-bit contents: 0 valid, 1 zero, 2 special.
int i387_tag(const unsigned char* raw) {
  // The mask drops the sign bit. For 1.0 the bytes 0x3f and 0xff give 0x3fff, and with the top
  // significand bit set the tag is 0.
  int exponent = (raw[9] & 0x7f) << 8 | raw[8];
  uint64_t significand;
  std::memcpy(&significand, raw, 8);
  // The largest exponent marks infinities and NaNs.
  if (exponent == 0x7fff) return 2;
  // A zero exponent with a nonzero significand is a denormal, hence special.
  if (exponent == 0) return significand == 0 ? 1 : 2;
  // The 80-bit format stores its leading 1 explicitly; a number with a normal exponent but without
  // that bit is special too.
  return (significand >> 63) ? 0 : 2;
}

}  // namespace

void i386_fill_gregset(void* buf) {
  auto* p = static_cast<unsigned char*>(buf);
  for (int i = 0; i < 16; ++i) collect_register(i, p + i386_regmap[i]);
  collect_register_by_name("orig_eax", p + ORIG_EAX_OFFSET);
}

void i386_store_gregset(const void* buf) {
  auto* p = static_cast<const unsigned char*>(buf);
  for (int i = 0; i < 16; ++i) supply_register(i, p + i386_regmap[i]);
  supply_register_by_name("orig_eax", p + ORIG_EAX_OFFSET);
}

void i387_cache_to_fsave(void* buf) {
  auto* p = static_cast<unsigned char*>(buf);
  // The registers follow a 28-byte environment, packed at 10 bytes each: 28 + 80 = 108, the size
  // given in target_regsets.
  for (int i = 0; i < 8; ++i) collect_register(ST0 + i, p + 28 + 10 * i);
  put32(p + 12, reg32(FIOFF));
  put32(p + 20, reg32(FOOFF));
  // The opcode has 11 bits; the five above it are kept from the buffer. The buffer must therefore
  // already hold the thread's current block, as the 16-bit stores below also leave their
  // neighbouring bytes alone.
  put16(p + 18, static_cast<uint16_t>((get16(p + 18) & 0xf800) | (reg32(FOP) & 0x7ff)));
  put16(p + 0, static_cast<uint16_t>(reg32(FCTRL)));
  put16(p + 4, static_cast<uint16_t>(reg32(FSTAT)));
  put16(p + 8, static_cast<uint16_t>(reg32(FTAG)));
  put16(p + 16, static_cast<uint16_t>(reg32(FISEG)));
  put16(p + 24, static_cast<uint16_t>(reg32(FOSEG)));
}

void i387_fsave_to_cache(const void* buf) {
  auto* p = static_cast<const unsigned char*>(buf);
  for (int i = 0; i < 8; ++i) supply_register(ST0 + i, p + 28 + 10 * i);
  set_reg32(FIOFF, get32(p + 12));
  set_reg32(FOOFF, get32(p + 20));
  // The 16-bit fields are widened with zeros, since the cache holds these registers as 32 bits.
  set_reg32(FCTRL, get16(p + 0));
  set_reg32(FSTAT, get16(p + 4));
  set_reg32(FTAG, get16(p + 8));
  set_reg32(FISEG, get16(p + 16));
  set_reg32(FOSEG, get16(p + 24));
  set_reg32(FOP, get16(p + 18) & 0x7ff);
}

void i387_cache_to_fxsave(void* buf) {
  auto* p = static_cast<unsigned char*>(buf);
  // Here each x87 register has a 16-byte slot of which 10 bytes are used, so the xmm registers
  // start at 32 + 8 * 16 = 160.
  for (int i = 0; i < 8; ++i) collect_register(ST0 + i, p + 32 + 16 * i);
  for (int i = 0; i < num_xmm_registers; ++i) collect_register(XMM0 + i, p + 160 + 16 * i);
  put32(p + 8, reg32(FIOFF));
  put32(p + 16, reg32(FOOFF));
  put32(p + 24, reg32(MXCSR));
  put16(p + 6, static_cast<uint16_t>((get16(p + 6) & 0xf800) | (reg32(FOP) & 0x7ff)));
  put16(p + 0, static_cast<uint16_t>(reg32(FCTRL)));
  put16(p + 2, static_cast<uint16_t>(reg32(FSTAT)));
  uint32_t tag = reg32(FTAG);
  unsigned char abridged = 0;
  // This format has one bit per register, set unless the 2-bit tag is 3 (empty). A tag word of
  // 0x3fff, with only register 7 in use, gives 0x80.
  for (int i = 0; i < 8; ++i)
    if (((tag >> (2 * i)) & 3) != 3) abridged |= static_cast<unsigned char>(1 << i);
  p[4] = abridged;
  put16(p + 12, static_cast<uint16_t>(reg32(FISEG)));
  put16(p + 20, static_cast<uint16_t>(reg32(FOSEG)));
}

void i387_fxsave_to_cache(const void* buf) {
  auto* p = static_cast<const unsigned char*>(buf);
  for (int i = 0; i < 8; ++i) supply_register(ST0 + i, p + 32 + 16 * i);
  for (int i = 0; i < num_xmm_registers; ++i) supply_register(XMM0 + i, p + 160 + 16 * i);
  set_reg32(FIOFF, get32(p + 8));
  set_reg32(FOOFF, get32(p + 16));
  set_reg32(MXCSR, get32(p + 24));
  uint16_t status = get16(p + 2);
  set_reg32(FCTRL, get16(p + 0));
  set_reg32(FSTAT, status);
  // The full tag word is rebuilt from the abridged one and the registers' contents;
  // physical register i is st((i - top) mod 8).
  int top = (status >> 11) & 7;
  uint32_t tag = 0;
  for (int i = 0; i < 8; ++i) {
    int t = 3;
    // The slots are in stack order but the tag bits in physical order. With top 7 and p[4] 0x80,
    // register 7 is found in slot (7 - 7 + 8) % 8 = 0; if that holds 1.0, its tag is 0 and the
    // word becomes 0x3fff again.
    if (p[4] & (1 << i)) t = i387_tag(p + 32 + 16 * ((i - top + 8) % 8));
    tag |= static_cast<uint32_t>(t) << (2 * i);
  }
  set_reg32(FTAG, tag);
  set_reg32(FISEG, get16(p + 12));
  set_reg32(FOSEG, get16(p + 20));
  set_reg32(FOP, get16(p + 6) & 0x7ff);
}

void i386_fill_fpregset(void* buf) { i387_cache_to_fsave(buf); }
void i386_store_fpregset(const void* buf) { i387_fsave_to_cache(buf); }
void i386_fill_fpxregset(void* buf) { i387_cache_to_fxsave(buf); }
void i386_store_fpxregset(const void* buf) { i387_fxsave_to_cache(buf); }

void init_registers() {
  set_register_cache(regs_i386_linux, sizeof regs_i386_linux / sizeof regs_i386_linux[0]);
  dorv_expedite_regs = expedite_regs_i386_linux;
}

// 68 bytes are seventeen 4-byte slots, the sixteen of i386_regmap plus orig_eax. The row with size
// -1 and no functions closes the table.
regset_info target_regsets[] = {
    {PTRACE_GETREGS, PTRACE_SETREGS, 68, GENERAL_REGS, i386_fill_gregset, i386_store_gregset},
    {PTRACE_GETFPXREGS, PTRACE_SETFPXREGS, 512, EXTENDED_REGS, i386_fill_fpxregset,
     i386_store_fpxregset},
    {PTRACE_GETFPREGS, PTRACE_SETFPREGS, 108, FP_REGS, i386_fill_fpregset, i386_store_fpregset},
    {0, 0, -1, GENERAL_REGS, nullptr, nullptr},
};

// Filled by position, so the order must follow the declaration of low_target_ops. The 16 is the
// number of entries in i386_regmap and the bound used by both i386_cannot_ functions.
low_target_ops the_low_target = {
    16,
    i386_regmap,
    i386_cannot_fetch_register,
    i386_cannot_store_register,
    i386_get_pc,
    i386_set_pc,
    i386_breakpoint,
    1,
    nullptr,
    1,
    i386_breakpoint_at,
    0,
    "i386",
};
