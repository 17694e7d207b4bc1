// The per-statement record of the i386 encoder and the operand parser that fills it.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "kwel/config/i386_tables.h"
#include "kwel/expr.h"
#include "zel/reloc_codes.h"

struct insn_state {
  opcode_template tm;
  char suffix;
  unsigned operands, reg_operands, disp_operands, mem_operands, imm_operands;
  uint32_t types[4];
  const register_entry* regs[4];
  const register_entry* given_regs[4];  // as parsed, before implied registers are dropped
  expr_rec* imms[4];
  expr_rec* disps[4];
  // The high half of a 64-bit constant operand (movabs in 64-bit code).
  uint32_t high[4];
  zel_reloc_code reloc[4];
  // The target of a TLS descriptor call ("call *x@TLSCALL(%eax)"): a marker relocation
  // at the instruction's start, no displacement bytes.
  expr_rec* tls_call;
  const register_entry* base_reg;
  const register_entry* index_reg;
  unsigned log2_scale_factor;
  const register_entry* seg[2];
  unsigned prefixes;
  uint8_t prefix[6];
  struct {
    unsigned regmem, reg, mode;
  } rm;
  struct {
    unsigned base, index, scale;
  } sib;
  // REX bits W 8, R 4, X 2, B 1; 0x40 for an empty REX prefix.
  unsigned rex;
  // The memory operand is addressed relative to the next instruction (%rip).
  bool pc_relative;
};

enum : unsigned { REX_W = 8, REX_R = 4, REX_X = 2, REX_B = 1, REX_OPCODE = 0x40 };

extern insn_state insn;

// The prefix slot of the address-size prefix (0x67).
constexpr unsigned kAddressPrefixSlot = 2;
// Records one prefix byte of the statement: 0 (and the error) when its class is taken.
int i386_add_prefix(uint8_t byte);
// Whether memory operands use 16-bit addressing: 16-bit code, or 32-bit code with an
// address-size prefix.
bool i386_addressing16();
// Whether the constant 1 may use the shift-by-one forms: not while exactly the i486's
// features are enabled (.arch i486), where shifts take an 8-bit count.
bool i386_imm1_form();

// Operand syntax: AT&T by default, Intel after .intel_syntax (registers then need no %).
extern bool intel_syntax;
extern bool naked_registers;
// -q: no warnings that only note how an operand was read.
extern bool quiet_warnings;
// The register of a lower-case name (st(N) included), or null, also for the registers
// of 64-bit code outside it.
const register_entry* i386_register_named(const char* name);
// Parses the comma-separated operands at p into `insn` for the group of the mnemonic as
// written; false after an error.
bool i386_parse_operands(char* p, const opcode_template* group, const char* mnemonic);
// The register written at *pp (%name, a bare name with naked registers, or a symbol set
// to a register); the pointer moves past it. Null when there is none.
const register_entry* i386_parse_register(char** pp);
// The same for a register written by its own name only.
const register_entry* i386_parse_real_register(char** pp);
// A register's row in the register table, the value of a register expression.
uint32_t i386_register_row(const register_entry* r);
// One operand in AT&T syntax; `shown` is the operand as written when that was in
// Intel syntax (for messages).
bool i386_parse_att_operand(char* text, unsigned n, const char* shown = nullptr);
// The Intel-syntax operands at p (destination first).
bool i386_parse_operands_intel(const std::vector<std::string>& ops, bool is_jump, const char* mnemonic);
// Sets the index's scale (1, 2, 4 or 8) as its power of two; `text` is the scale as
// written, for the error.
bool i386_set_scale_factor(int scale, const std::string& text);
// Whether another memory operand may come: two for a string instruction, else one.
bool i386_memory_operand_allowed();
// A character for a message: 'c' when printable, else its code as (0xNN).
std::string i386_shown_char(char c);
// Cuts an `@` relocation suffix out of the operand text; the code or ZEL_RELOC_NONE.
zel_reloc_code i386_cut_reloc_suffix(char* text);
// The float class of a mnemonic, which decides what the Intel size keywords mean: 0 not
// x87, 1 a real operand, 2 an integer operand ("fi..."), 3 a control-word or environment
// operand.
int float_class(const char* mnemonic);
// The GOT symbol (_GLOBAL_OFFSET_TABLE_), or null while the source has not named it.
struct asm_symbol* got_symbol();
