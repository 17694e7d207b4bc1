// Internals of the i386 instruction printer: the opcode table entry, the operand modes,
// and the decoding state of the one instruction being printed.
//
// The printer decodes one instruction at a time and keeps everything about it in one
// module-level state record, reset at the start of every call (so it is not re-entrant).
// Bytes are fetched lazily into a 16-byte window through the caller's read callback. A
// failed read does not unwind: it marks the fetch as failed, later reads see zero bytes,
// and print_insn checks the mark before it prints anything.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "disassembler/dis_asm.h"

namespace ixo::i386 {

// Size flags passed to every template and operand printer.
enum : int {
  SIZE_OPERAND32 = 1,      // operand size 32 bits (0x66 toggles it)
  SIZE_ADDRESS32 = 2,      // address size 32 bits, or 64 in 64-bit mode (0x67 toggles it)
  SIZE_ALWAYS_SUFFIX = 4,  // print AT&T size suffixes everywhere ("suffix")
};

// Decoding modes.
enum : int { MODE_16BIT = 0, MODE_32BIT = 1, MODE_64BIT = 2 };

// Prefix bits of `prefixes` and `used_prefixes`.
enum : int {
  PFX_REPZ = 0x1,
  PFX_REPNZ = 0x2,
  PFX_LOCK = 0x4,
  PFX_CS = 0x8,
  PFX_SS = 0x10,
  PFX_DS = 0x20,
  PFX_ES = 0x40,
  PFX_FS = 0x80,
  PFX_GS = 0x100,
  PFX_DATA = 0x200,
  PFX_ADDR = 0x400,
  PFX_FWAIT = 0x800,
};
constexpr int PFX_SEGMENTS = PFX_CS | PFX_SS | PFX_DS | PFX_ES | PFX_FS | PFX_GS;

// REX bits.
enum : int { REX_B = 1, REX_X = 2, REX_R = 4, REX_W = 8, REX_OPCODE = 0x40 };

// Reference kinds: the slot 1 mode of an entry with a null template.
enum : int {
  KIND_FLOAT = 1,
  KIND_REG = 2,
  KIND_MOD = 3,
  KIND_RM = 4,
  KIND_PREFIX = 5,
  KIND_X86_64 = 6,
  KIND_THREE_BYTE = 7,
};

// Operand modes of the table slots.
enum : int {
  m_none = 0,
  m_b, m_v, m_w, m_d, m_q, m_t, m_x, m_a, m_vv, m_jcc, m_jcx, m_y, m_yw, m_p, m_one,
  m_vs, m_z, m_o, m_yb, m_yd,
  m_es, m_cs, m_ss, m_ds, m_fs, m_gs,
  m_eAX, m_eCX, m_eDX, m_eBX, m_eSP, m_eBP, m_eSI, m_eDI,
  m_al, m_cl, m_dl, m_bl, m_ah, m_ch, m_dh, m_bh,
  m_ax, m_cx, m_dx, m_bx, m_sp, m_bp, m_si, m_di,
  m_rAX, m_rCX, m_rDX, m_rBX, m_rSP, m_rBP, m_rSI, m_rDI,
  m_zAX, m_indir_dx,
};
static_assert(m_yd == 20 && m_gs == 26 && m_eDI == 34 && m_rDI == 58 && m_indir_dx == 60);

// Flags added to the mode of the SSE5 operand printers.
constexpr int DREX_OC1 = 0x10000;     // the instruction's fixed operand-order bit
constexpr int DREX_NO_OC0 = 0x20000;  // the OC0 bit of the DREX byte must be clear
constexpr int DREX_MASK = DREX_OC1 | DREX_NO_OC0;

using op_printer = void (*)(int mode, int sizeflag);

struct opcode_slot {
  op_printer printer;
  int mode;
};

// One row of an opcode table. A null template makes it a reference: slot 1's mode is the
// table kind and slot 2's mode the sub-table index.
struct opcode_entry {
  const char* name;
  opcode_slot op[4];
};

// The tables (i386_tables.cc): groups of rows.
template <size_t Groups, size_t Rows>
using table = std::array<std::array<opcode_entry, Rows>, Groups>;

extern const std::array<opcode_entry, 256> dis386;
extern const std::array<opcode_entry, 256> dis386_twobyte;
extern const std::array<uint8_t, 256> onebyte_has_modrm;
extern const std::array<uint8_t, 256> twobyte_has_modrm;
extern const table<28, 8> reg_table;
extern const table<102, 4> prefix_table;
extern const table<28, 2> x86_64_table;
extern const table<6, 256> three_byte_table;
extern const table<55, 2> mod_table;
extern const table<8, 8> rm_table;
extern const std::array<const char*, 64> float_mem;
extern const std::array<uint8_t, 64> float_mem_mode;
extern const table<8, 8> float_reg;
extern const std::array<std::array<const char*, 8>, 9> fgrps;
extern const std::array<const char*, 256> Suffix3DNow;
extern const std::array<const char*, 8> simd_cmp_op;

constexpr int kMaxInsn = 16;
constexpr int kTextSize = 100;

// The bytes of the instruction being decoded, fetched on demand.
struct fetch_state {
  uint8_t bytes[kMaxInsn];
  int fetched;          // bytes[0 .. fetched) are valid
  zel_vma insn_address;
  int orig_size_flags;  // size flags chosen before any prefix
  bool failed;          // a read failed or the instruction grew past 16 bytes
  int failed_at;        // the decoding position when that happened
};

struct modrm_fields {
  int mod;
  int reg;
  int rm;
};

// A syntax's register names and the punctuation of its memory operands.
struct syntax_names {
  const char* const* names64;
  const char* const* names32;
  const char* const* names16;
  const char* const* names8;
  const char* const* names8rex;
  const char* const* names_seg;
  const char* index64;
  const char* index32;
  const char* const* index16;
  char open_char;
  char close_char;
  char separator_char;
  char scale_char;
};

// The decoding state of one call, with the names of the syntax in use.
struct state : syntax_names {
  disassemble_info* info;
  fetch_state* fetch;
  int address_mode;
  int intel_syntax;
  int intel_mnemonic;  // kept across calls

  int prefixes;
  int used_prefixes;
  int rex;
  int rex_used;
  bool rex_then_prefix;  // a REX byte was followed by another prefix

  int codep;       // next byte to decode (index into fetch->bytes)
  int insn_codep;  // first byte after the prefixes
  uint64_t start_pc;

  modrm_fields modrm;
  bool need_modrm;
  bool drex_in_memory;  // the memory operand being printed is followed by a DREX byte

  char obuf[kTextSize];      // the mnemonic
  char op_out[4][kTextSize]; // operand texts, in table (Intel) order
  char* obufp;               // current write position
  char* obuf_end;            // end of the current text buffer
  int op_ad;
  int text_op_ad[4];         // the op_ad each operand text was printed with
  int op_index[4];
  uint64_t op_address[4];
  bool op_riprel[4];
  bool two_source_ops;

  const char* lock_prefix;
  const char* repz_prefix;
  const char* repnz_prefix;
  const char* addr_prefix;
  const char* data_prefix;
};

extern state S;

// Shown for a table or operand mode the printer cannot handle.
const char* internal_error_text();

// Byte access (i386_print_insn.cc): make bytes up to `end` available; false after a
// failure. byte_at gives 0 for bytes that could not be fetched.
bool fetch_to(int end);
inline uint8_t byte_at(int pos) {
  if (!fetch_to(pos + 1)) return 0;
  return S.fetch->bytes[pos];
}
// The next 1, 2, 4 or 8 bytes, little-endian; the `s` forms sign-extend.
uint64_t get8s();
uint64_t get16();
uint64_t get16s();
uint64_t get32();
uint64_t get32s();
uint64_t get64();

// Marks REX bits as consumed: a present bit adds itself and 0x40; 0 means the REX byte as
// a whole (the 8-bit register names).
inline void used_rex(int bit) {
  if (bit == 0) {
    if (S.rex) S.rex_used |= REX_OPCODE;
  } else if (S.rex & bit) {
    S.rex_used |= bit | REX_OPCODE;
  }
}
inline void used_data() { S.used_prefixes |= PFX_DATA & S.prefixes; }
inline bool rex_w() { return (S.rex & REX_W) != 0; }
inline bool is64() { return S.address_mode == MODE_64BIT; }

// Text output into the current buffer (bounded).
void oappend(const char* text);
void oappend_char(char c);
void set_op(uint64_t value, bool riprel);
void select_output(char* buffer);

// Template expansion (i386_putop.cc).
int putop(const char* tmpl, int sizeflag);

// Syntax and options (i386_options.cc).
void select_syntax_tables();
void parse_options(const char* options, int* sizeflag);

// Numbers (i386_operands.cc).
void print_operand_value(char* buf, int size, uint64_t value);
void print_displacement(char* buf, int size, uint64_t value);
void intel_operand_size(int bytemode, int sizeflag);
void append_seg();
void BadOp();

// Operand printers (i386_operands.cc and i386_fixups.cc).
void OP_E(int, int);
void OP_indirE(int, int);
void OP_G(int, int);
void OP_REG(int, int);
void OP_IMREG(int, int);
void OP_I(int, int);
void OP_I64(int, int);
void OP_sI(int, int);
void OP_J(int, int);
void OP_SEG(int, int);
void OP_DIR(int, int);
void OP_OFF(int, int);
void OP_OFF64(int, int);
void OP_ESreg(int, int);
void OP_DSreg(int, int);
void OP_C(int, int);
void OP_D(int, int);
void OP_T(int, int);
void OP_R(int, int);
void OP_MMX(int, int);
void OP_XMM(int, int);
void OP_EM(int, int);
void OP_EMC(int, int);
void OP_MXC(int, int);
void OP_EX(int, int);
void OP_MS(int, int);
void OP_XS(int, int);
void OP_M(int, int);
void OP_0f07(int, int);
void OP_ST(int, int);
void OP_STi(int, int);
void OP_Skip_MODRM(int, int);
void OP_Monitor(int, int);
void OP_Mwait(int, int);
void OP_3DNowSuffix(int, int);
void OP_DREX4(int, int);
void OP_DREX3(int, int);
void OP_DREX_FCMP(int, int);
void OP_DREX_ICMP(int, int);
void NOP_Fixup1(int, int);
void NOP_Fixup2(int, int);
void REP_Fixup(int, int);
void CMP_Fixup(int, int);
void CMPXCHG8B_Fixup(int, int);
void CRC32_Fixup(int, int);
void XMM_Fixup(int, int);

// The memory form of OP_E, for printers that print a memory operand themselves.
void OP_E_memory(int bytemode, int sizeflag);

}  // namespace ixo::i386
