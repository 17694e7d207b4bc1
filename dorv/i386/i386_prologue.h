// i386 prologue analysis and the prologue cache of a frame.
#pragma once

#include "dorv/shell/defs.h"

struct dorvarch;

constexpr int I386_NUM_SAVED_REGS = 16;
constexpr int I386_MAX_INSN_LEN = 6;

struct i386_prologue_cache {
  CORE_ADDR base;
  LONGEST sp_offset;
  CORE_ADDR pc;
  // Where the caller's registers are saved: offsets from base while analysing, addresses
  // afterwards; -1 when not saved.
  CORE_ADDR saved_regs[I386_NUM_SAVED_REGS];
  CORE_ADDR saved_sp;
  int stack_align;
  // The register through which the realignment saved the caller's stack pointer.
  int stack_align_reg;
  int pc_in_eax;
  long locals;
};

void i386_init_frame_cache(i386_prologue_cache* cache);
CORE_ADDR i386_analyze_prologue(CORE_ADDR pc, CORE_ADDR current_pc, i386_prologue_cache* cache);
CORE_ADDR i386_follow_jump(CORE_ADDR pc);
// Whether PC is a return instruction, where the frame has been torn down.
int i386_in_function_epilogue_p(dorvarch* dorvarch, CORE_ADDR pc);
