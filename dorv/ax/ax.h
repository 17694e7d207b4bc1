// Agent expressions: the stack-machine bytecode that a trace agent on the target runs
// when a tracepoint is hit. The debugger only builds, lists and checks it; it never runs
// it. An expression is a growable byte buffer with the code address it was made for.
#pragma once

#include <cstddef>
#include <cstdint>

#include "dorv/shell/defs.h"

struct cleanup;
struct type;
struct ui_file;

struct agent_expr {
  unsigned char* buf;  // owned
  int len;             // bytes used
  int size;            // bytes allocated
  CORE_ADDR scope;     // the code address whose frame the expression is made for
};

enum agent_op : unsigned char {
  aop_float = 0x01,
  aop_add = 0x02,
  aop_sub = 0x03,
  aop_mul = 0x04,
  aop_div_signed = 0x05,
  aop_div_unsigned = 0x06,
  aop_rem_signed = 0x07,
  aop_rem_unsigned = 0x08,
  aop_lsh = 0x09,
  aop_rsh_signed = 0x0a,
  aop_rsh_unsigned = 0x0b,
  aop_trace = 0x0c,
  aop_trace_quick = 0x0d,
  aop_log_not = 0x0e,
  aop_bit_and = 0x0f,
  aop_bit_or = 0x10,
  aop_bit_xor = 0x11,
  aop_bit_not = 0x12,
  aop_equal = 0x13,
  aop_less_signed = 0x14,
  aop_less_unsigned = 0x15,
  aop_ext = 0x16,
  aop_ref8 = 0x17,
  aop_ref16 = 0x18,
  aop_ref32 = 0x19,
  aop_ref64 = 0x1a,
  aop_ref_float = 0x1b,
  aop_ref_double = 0x1c,
  aop_ref_long_double = 0x1d,
  aop_l_to_d = 0x1e,
  aop_d_to_l = 0x1f,
  aop_if_goto = 0x20,
  aop_goto = 0x21,
  aop_const8 = 0x22,
  aop_const16 = 0x23,
  aop_const32 = 0x24,
  aop_const64 = 0x25,
  aop_reg = 0x26,
  aop_end = 0x27,
  aop_dup = 0x28,
  aop_pop = 0x29,
  aop_zero_ext = 0x2a,
  aop_swap = 0x2b,
  aop_trace16 = 0x30,
  aop_last
};

// One row of the opcode table: a null name marks a code that is no instruction.
struct aop_map_entry {
  const char* name;
  int op_size;    // bytes of immediate data
  int data_size;  // bits of memory read or constant pushed; 0 for none
  int consumed;   // stack entries
  int produced;
};
extern const aop_map_entry aop_map[aop_last];

// What an agent expression leaves on the agent's stack.
enum agent_value_kind { axs_rvalue = 0, axs_lvalue_memory = 1, axs_lvalue_register = 2 };
struct agent_value {
  agent_value_kind kind;
  type* type;
  int reg;  // for a register lvalue
};

// The analysis of an expression: its flaw, stack heights and the registers it pushes.
enum agent_flaws {
  agent_flaw_none = 0,
  agent_flaw_bad_instruction = 1,
  agent_flaw_incomplete_instruction = 2,
  agent_flaw_bad_goto = 3,
  agent_flaw_height_mismatch = 4,
  agent_flaw_hole = 5,
};
struct agent_reqs {
  agent_flaws flaw;
  int final_height;
  int max_height, min_height;
  int max_data_size;
  int reg_mask_len;
  unsigned char* reg_mask;  // bit r % 8 of byte r / 8 for each register r pushed; the caller frees it
};

agent_expr* new_agent_expr(CORE_ADDR scope);
void free_agent_expr(agent_expr* x);
cleanup* make_cleanup_free_agent_expr(agent_expr* x);

void grow_expr(agent_expr* x, int n);
void append_const(agent_expr* x, LONGEST value, int n);
LONGEST read_const(agent_expr* x, int offset, int n);

void ax_simple(agent_expr* x, agent_op op);
void ax_ext(agent_expr* x, int bits);
void ax_zero_ext(agent_expr* x, int bits);
void ax_trace_quick(agent_expr* x, int bytes);
int ax_goto(agent_expr* x, agent_op op);  // returns the offset of the target to patch
void ax_label(agent_expr* x, int patch, int target);
void ax_const_l(agent_expr* x, LONGEST value);
void ax_const_d(agent_expr* x, LONGEST value);
void ax_reg(agent_expr* x, int reg);

void ax_print(ui_file* stream, agent_expr* x);
void ax_reqs(agent_expr* x, agent_reqs* reqs);
