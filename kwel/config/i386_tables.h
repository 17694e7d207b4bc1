// The i386 instruction templates and registers: the row and register records and the
// bits the encoder, the operand parser and the relaxation code test.
#pragma once

#include <cstdint>

// Processor features a row needs.
enum : uint32_t {
  CPU_I186 = 0x1, CPU_I286 = 0x2, CPU_I386 = 0x4, CPU_I486 = 0x8, CPU_I586 = 0x10, CPU_I686 = 0x20,
  CPU_P4 = 0x40, CPU_K6 = 0x80, CPU_LONG_MODE = 0x100, CPU_MMX = 0x200, CPU_MMX_EXT = 0x400, CPU_SSE = 0x800,
  CPU_SSE2 = 0x1000, CPU_3DNOW = 0x2000, CPU_3DNOW_EXT = 0x4000, CPU_SSE3 = 0x8000, CPU_PADLOCK = 0x10000,
  CPU_SVM = 0x20000, CPU_VMX = 0x40000, CPU_SSSE3 = 0x80000, CPU_SSE4A = 0x100000, CPU_ABM = 0x200000,
  CPU_SSE4_1 = 0x400000, CPU_SSE4_2 = 0x800000, CPU_ONLY_64 = 0x4000000, CPU_NOT_64 = 0x8000000,
};

// Opcode modifiers.
enum : uint32_t {
  OM_D = 0x1, OM_W = 0x2, OM_MODRM = 0x4, OM_SHORT_FORM = 0x8, OM_JUMP = 0x10, OM_JUMP_DWORD = 0x20,
  OM_JUMP_BYTE = 0x40, OM_JUMP_FAR = 0x80, OM_FLOAT_MF = 0x100, OM_FLOAT_R = 0x200, OM_FLOAT_D = 0x400,
  OM_SIZE16 = 0x800, OM_SIZE32 = 0x1000, OM_SIZE64 = 0x2000, OM_IGNORE_SIZE = 0x4000, OM_DEFAULT_SIZE = 0x8000,
  OM_NO_B_SUFFIX = 0x10000, OM_NO_W_SUFFIX = 0x20000, OM_NO_L_SUFFIX = 0x40000, OM_NO_S_SUFFIX = 0x80000,
  OM_NO_Q_SUFFIX = 0x100000, OM_NO_X_SUFFIX = 0x200000, OM_FWAIT = 0x400000, OM_STRING = 0x800000,
  OM_REG_KLUDGE = 0x1000000, OM_PREFIX = 0x2000000, OM_IMM_EXT = 0x4000000, OM_NO_REX64 = 0x8000000,
  OM_REX64 = 0x10000000, OM_UGH = 0x20000000,
  // A segment register goes into bits 3-5 of the opcode (push/pop %es and kin).
  OM_SEG2_FORM = 0x40000000,
};

// Operand kinds.
enum : uint32_t {
  OT_REG8 = 0x1, OT_REG16 = 0x2, OT_REG32 = 0x4, OT_REG64 = 0x8, OT_IMM8 = 0x10, OT_IMM8S = 0x20,
  OT_IMM16 = 0x40, OT_IMM32 = 0x80, OT_IMM32S = 0x100, OT_IMM64 = 0x200, OT_IMM1 = 0x400,
  OT_BASE_INDEX = 0x800, OT_DISP8 = 0x1000, OT_DISP16 = 0x2000, OT_DISP32 = 0x4000, OT_DISP32S = 0x8000,
  OT_DISP64 = 0x10000, OT_PORT_DX = 0x20000, OT_SHIFT_CL = 0x40000, OT_CONTROL = 0x80000, OT_DEBUG = 0x100000,
  OT_TEST = 0x200000, OT_FLOAT_REG = 0x400000, OT_FLOAT_ACC = 0x800000, OT_SREG2 = 0x1000000,
  OT_SREG3 = 0x2000000, OT_ACC = 0x4000000, OT_JUMP_ABSOLUTE = 0x8000000, OT_MMX = 0x10000000,
  OT_XMM = 0x20000000, OT_ES_SEG = 0x40000000, OT_INV_MEM = 0x80000000,

  OT_REG = 0xf, OT_WORD_REG = 0xe, OT_IMM = 0x3f0, OT_ENC_IMM = 0x1d0, OT_DISP = 0x1f000,
  OT_ANY_MEM = 0xf800, OT_MODRM_REG = 0x3338000f,
};

struct opcode_template {
  const char* name;
  uint32_t operands;
  uint32_t base_opcode;
  uint32_t extension_opcode;
  uint32_t cpu_flags;
  uint32_t opcode_modifier;
  uint32_t operand_types[4];
};

struct register_entry {
  const char* name;
  uint32_t kind;
  uint32_t flags;
  uint32_t number;
};

constexpr uint32_t kNoExtension = 0xffff;

extern const opcode_template opcode_templates[];
extern const register_entry register_table[];
extern const unsigned register_count;

// The first row of a mnemonic and one past its last, or null.
const opcode_template* template_group(const char* name, const opcode_template** end);
const register_entry* register_lookup(const char* name);
// The register of a kind and number (the 8-bit low half of %eax and kin).
const register_entry* register_of(uint32_t kind, uint32_t number);
// The call-frame (DWARF) number of a register named in lower case, in the register
// numbering of 32-bit or 64-bit code; -1 for a name the mode has not.
int dwarf_register_number(const char* name, bool mode64);
