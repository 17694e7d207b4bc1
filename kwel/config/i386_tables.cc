/*
 * Holds the constant x86 assembler tables (instruction templates, registers and call-frame
 * register numbers) and answers lookups over them by name or by number. The template rows are
 * expanded from i386_opcodes.def using the short flag names declared first, so those names must
 * come before the include. Template and register names are found through hash maps built on first
 * use, whose values point into the tables; callers therefore get pointers they do not own. The
 * number-based register search and the call-frame lookup scan their tables in order. A failed
 * lookup gives null or -1 and reports nothing.
 */
#include "kwel/config/i386_tables.h"

#include <cstring>
#include <span>
#include <string_view>
#include <unordered_map>

namespace {

// Suffixes a row allows, as the suffix bits it refuses.
constexpr uint32_t NO_B = OM_NO_B_SUFFIX, NO_W = OM_NO_W_SUFFIX, NO_L = OM_NO_L_SUFFIX, NO_S = OM_NO_S_SUFFIX,
                   NO_Q = OM_NO_Q_SUFFIX, NO_X = OM_NO_X_SUFFIX;
// Refuses all six suffixes; the lowercase names below each leave clear the refusal bits of the
// letters they spell.
constexpr uint32_t NOSUF = NO_B | NO_W | NO_L | NO_S | NO_Q | NO_X;
// Accepts the b suffix alone: each bit set here is a refusal, so OR-ing two of these masks narrows
// what a row takes. For example b | w refuses everything, while bwl, which takes b, w and l, is
// just NO_S | NO_Q | NO_X.
constexpr uint32_t b = NO_W | NO_L | NO_S | NO_Q | NO_X;
constexpr uint32_t q = NO_B | NO_W | NO_L | NO_S | NO_X;
constexpr uint32_t x = NO_B | NO_W | NO_L | NO_S | NO_Q;
constexpr uint32_t w = NO_B | NO_L | NO_S | NO_Q | NO_X;
constexpr uint32_t l = NO_B | NO_W | NO_S | NO_Q | NO_X;
constexpr uint32_t wl = NO_B | NO_S | NO_Q | NO_X;
constexpr uint32_t wq = NO_B | NO_L | NO_S | NO_X;
constexpr uint32_t lq = NO_B | NO_W | NO_S | NO_X;
constexpr uint32_t bwl = NO_S | NO_Q | NO_X;
constexpr uint32_t wlq = NO_B | NO_S | NO_X;
constexpr uint32_t bwlq = NO_S | NO_X;
constexpr uint32_t sl = NO_B | NO_W | NO_Q | NO_X;
constexpr uint32_t FP = NOSUF;
constexpr uint32_t X = kNoExtension;

// Unprefixed copies of the OM_ modifier bits keep template rows short; being in an unnamed
// namespace, they stay private to this source file.
constexpr uint32_t D = OM_D, W = OM_W, MODRM = OM_MODRM, SHORT_FORM = OM_SHORT_FORM, JUMP = OM_JUMP,
                   JUMP_DWORD = OM_JUMP_DWORD, JUMP_BYTE = OM_JUMP_BYTE, FLOAT_MF = OM_FLOAT_MF,
                   FLOAT_D = OM_FLOAT_D, SIZE16 = OM_SIZE16, SIZE32 = OM_SIZE32, IGNORE_SIZE = OM_IGNORE_SIZE,
                   DEFAULT_SIZE = OM_DEFAULT_SIZE, FWAIT = OM_FWAIT, STRING = OM_STRING, REG_KLUDGE = OM_REG_KLUDGE,
                   PREFIX = OM_PREFIX, SEG2_FORM = OM_SEG2_FORM, UGH = OM_UGH, IMM_EXT = OM_IMM_EXT,
                   JUMP_FAR = OM_JUMP_FAR, SIZE64 = OM_SIZE64, NO_REX64 = OM_NO_REX64, REX64 = OM_REX64;

// The operand-type bits under the same kind of short names. DISP combines the 16- and 32-bit
// displacements and leaves out DISP64, so a row that takes a 64-bit displacement has to name it
// separately.
constexpr uint32_t REG8 = OT_REG8, REG16 = OT_REG16, REG32 = OT_REG32, REG64 = OT_REG64, IMM8 = OT_IMM8,
                   IMM8S = OT_IMM8S, IMM16 = OT_IMM16, IMM32 = OT_IMM32, IMM32S = OT_IMM32S, IMM64 = OT_IMM64, IMM1 = OT_IMM1,
                   DISP64 = OT_DISP64,
                   DISP16 = OT_DISP16, DISP32 = OT_DISP32, PORT_DX = OT_PORT_DX, SHIFT_CL = OT_SHIFT_CL,
                   CONTROL = OT_CONTROL, DEBUG = OT_DEBUG, FLOAT_REG = OT_FLOAT_REG, FLOAT_ACC = OT_FLOAT_ACC,
                   SREG2 = OT_SREG2, SREG3 = OT_SREG3, ACC = OT_ACC, JUMP_ABSOLUTE = OT_JUMP_ABSOLUTE,
                   MMX = OT_MMX, XMM = OT_XMM, ES_SEG = OT_ES_SEG, INV_MEM = OT_INV_MEM, REG = OT_REG,
                   WORDREG = OT_WORD_REG, ENCIMM = OT_ENC_IMM, DISP = OT_DISP16 | OT_DISP32, ANYMEM = OT_ANY_MEM;

}  // namespace

// Each T row fills one element and must give four operand types, whatever its operand count n.
// Rows of one mnemonic must stand next to each other, because template_group describes a group as
// one contiguous range. The closing row with a null name ends that scan, so it has to stay last.
const opcode_template opcode_templates[] = {
#define T(name, n, op, ext, cpu, mod, t0, t1, t2, t3) {name, n, op, ext, cpu, mod, {t0, t1, t2, t3}},
#include "kwel/config/i386_opcodes.def"
#undef T
    {nullptr, 0, 0, 0, 0, 0, {0, 0, 0, 0}},
};

namespace {
// Declared after the template table, so rows in i386_opcodes.def cannot use this name; it shortens
// the register rows below.
constexpr uint32_t BI = OT_BASE_INDEX;
}  // namespace

// Columns are name, kind bits, flags and the low three bits of the register number. An extended
// register repeats a number from 0 to 7 and sets flag 1: r12 is number 4 with flag 1, that is 8 +
// 4. Flag 2 is what separates spl from ah, which both have number 4. The rows for sp, esp and rsp
// lack OT_BASE_INDEX, unlike bp, ebp and rbp; in x86 addressing, index number 4 without an
// extension bit means no index.
const register_entry register_table[] = {
    // "st" first; then the 8-bit registers (rows 1-24), 16-bit (25-40), 32-bit (41-56) and
    // 64-bit (57-72). Flags 1: the register needs a REX extension bit, 2: an empty REX
    // prefix; both only in 64-bit code (the control registers whenever the processor
    // has long mode). %rip is only a base, and only alone.
    {"st", OT_FLOAT_REG | OT_FLOAT_ACC, 0, 0}, {"al", OT_REG8 | OT_ACC, 0, 0}, {"cl", OT_REG8 | OT_SHIFT_CL, 0, 1},
    {"dl", OT_REG8, 0, 2}, {"bl", OT_REG8, 0, 3}, {"ah", OT_REG8, 0, 4}, {"ch", OT_REG8, 0, 5}, {"dh", OT_REG8, 0, 6},
    {"bh", OT_REG8, 0, 7}, {"axl", OT_REG8, 2, 0}, {"cxl", OT_REG8, 2, 1}, {"dxl", OT_REG8, 2, 2},
    {"bxl", OT_REG8, 2, 3}, {"spl", OT_REG8, 2, 4}, {"bpl", OT_REG8, 2, 5}, {"sil", OT_REG8, 2, 6},
    {"dil", OT_REG8, 2, 7}, {"r8b", OT_REG8, 1, 0}, {"r9b", OT_REG8, 1, 1}, {"r10b", OT_REG8, 1, 2},
    {"r11b", OT_REG8, 1, 3}, {"r12b", OT_REG8, 1, 4}, {"r13b", OT_REG8, 1, 5}, {"r14b", OT_REG8, 1, 6},
    {"r15b", OT_REG8, 1, 7}, {"ax", OT_REG16 | OT_ACC, 0, 0}, {"cx", OT_REG16, 0, 1},
    {"dx", OT_REG16 | OT_PORT_DX, 0, 2}, {"bx", OT_REG16 | BI, 0, 3}, {"sp", OT_REG16, 0, 4},
    {"bp", OT_REG16 | BI, 0, 5}, {"si", OT_REG16 | BI, 0, 6}, {"di", OT_REG16 | BI, 0, 7}, {"r8w", OT_REG16, 1, 0},
    {"r9w", OT_REG16, 1, 1}, {"r10w", OT_REG16, 1, 2}, {"r11w", OT_REG16, 1, 3}, {"r12w", OT_REG16, 1, 4},
    {"r13w", OT_REG16, 1, 5}, {"r14w", OT_REG16, 1, 6}, {"r15w", OT_REG16, 1, 7},
    {"eax", OT_REG32 | BI | OT_ACC, 0, 0}, {"ecx", OT_REG32 | BI, 0, 1}, {"edx", OT_REG32 | BI, 0, 2},
    {"ebx", OT_REG32 | BI, 0, 3}, {"esp", OT_REG32, 0, 4}, {"ebp", OT_REG32 | BI, 0, 5}, {"esi", OT_REG32 | BI, 0, 6},
    {"edi", OT_REG32 | BI, 0, 7}, {"r8d", OT_REG32 | BI, 1, 0}, {"r9d", OT_REG32 | BI, 1, 1},
    {"r10d", OT_REG32 | BI, 1, 2}, {"r11d", OT_REG32 | BI, 1, 3}, {"r12d", OT_REG32 | BI, 1, 4},
    {"r13d", OT_REG32 | BI, 1, 5}, {"r14d", OT_REG32 | BI, 1, 6}, {"r15d", OT_REG32 | BI, 1, 7},
    {"rax", OT_REG64 | BI | OT_ACC, 0, 0}, {"rcx", OT_REG64 | BI, 0, 1}, {"rdx", OT_REG64 | BI, 0, 2},
    {"rbx", OT_REG64 | BI, 0, 3}, {"rsp", OT_REG64, 0, 4}, {"rbp", OT_REG64 | BI, 0, 5}, {"rsi", OT_REG64 | BI, 0, 6},
    {"rdi", OT_REG64 | BI, 0, 7}, {"r8", OT_REG64 | BI, 1, 0}, {"r9", OT_REG64 | BI, 1, 1},
    {"r10", OT_REG64 | BI, 1, 2}, {"r11", OT_REG64 | BI, 1, 3}, {"r12", OT_REG64 | BI, 1, 4},
    {"r13", OT_REG64 | BI, 1, 5}, {"r14", OT_REG64 | BI, 1, 6}, {"r15", OT_REG64 | BI, 1, 7}, {"es", OT_SREG2, 0, 0},
    {"cs", OT_SREG2, 0, 1}, {"ss", OT_SREG2, 0, 2}, {"ds", OT_SREG2, 0, 3}, {"fs", OT_SREG3, 0, 4},
    {"gs", OT_SREG3, 0, 5}, {"cr0", OT_CONTROL, 0, 0}, {"cr1", OT_CONTROL, 0, 1}, {"cr2", OT_CONTROL, 0, 2},
    {"cr3", OT_CONTROL, 0, 3}, {"cr4", OT_CONTROL, 0, 4}, {"cr5", OT_CONTROL, 0, 5}, {"cr6", OT_CONTROL, 0, 6},
    {"cr7", OT_CONTROL, 0, 7}, {"cr8", OT_CONTROL, 1, 0}, {"cr9", OT_CONTROL, 1, 1}, {"cr10", OT_CONTROL, 1, 2},
    {"cr11", OT_CONTROL, 1, 3}, {"cr12", OT_CONTROL, 1, 4}, {"cr13", OT_CONTROL, 1, 5}, {"cr14", OT_CONTROL, 1, 6},
    {"cr15", OT_CONTROL, 1, 7}, {"db0", OT_DEBUG, 0, 0}, {"db1", OT_DEBUG, 0, 1}, {"db2", OT_DEBUG, 0, 2},
    {"db3", OT_DEBUG, 0, 3}, {"db4", OT_DEBUG, 0, 4}, {"db5", OT_DEBUG, 0, 5}, {"db6", OT_DEBUG, 0, 6},
    {"db7", OT_DEBUG, 0, 7}, {"db8", OT_DEBUG, 1, 0}, {"db9", OT_DEBUG, 1, 1}, {"db10", OT_DEBUG, 1, 2},
    {"db11", OT_DEBUG, 1, 3}, {"db12", OT_DEBUG, 1, 4}, {"db13", OT_DEBUG, 1, 5}, {"db14", OT_DEBUG, 1, 6},
    {"db15", OT_DEBUG, 1, 7}, {"dr0", OT_DEBUG, 0, 0}, {"dr1", OT_DEBUG, 0, 1}, {"dr2", OT_DEBUG, 0, 2},
    {"dr3", OT_DEBUG, 0, 3}, {"dr4", OT_DEBUG, 0, 4}, {"dr5", OT_DEBUG, 0, 5}, {"dr6", OT_DEBUG, 0, 6},
    {"dr7", OT_DEBUG, 0, 7}, {"dr8", OT_DEBUG, 1, 0}, {"dr9", OT_DEBUG, 1, 1}, {"dr10", OT_DEBUG, 1, 2},
    {"dr11", OT_DEBUG, 1, 3}, {"dr12", OT_DEBUG, 1, 4}, {"dr13", OT_DEBUG, 1, 5}, {"dr14", OT_DEBUG, 1, 6},
    {"dr15", OT_DEBUG, 1, 7}, {"tr0", OT_TEST, 0, 0}, {"tr1", OT_TEST, 0, 1}, {"tr2", OT_TEST, 0, 2},
    {"tr3", OT_TEST, 0, 3}, {"tr4", OT_TEST, 0, 4}, {"tr5", OT_TEST, 0, 5}, {"tr6", OT_TEST, 0, 6},
    {"tr7", OT_TEST, 0, 7}, {"mm0", OT_MMX, 0, 0}, {"mm1", OT_MMX, 0, 1}, {"mm2", OT_MMX, 0, 2},
    {"mm3", OT_MMX, 0, 3}, {"mm4", OT_MMX, 0, 4}, {"mm5", OT_MMX, 0, 5}, {"mm6", OT_MMX, 0, 6}, {"mm7", OT_MMX, 0, 7},
    {"xmm0", OT_XMM, 0, 0}, {"xmm1", OT_XMM, 0, 1}, {"xmm2", OT_XMM, 0, 2}, {"xmm3", OT_XMM, 0, 3},
    {"xmm4", OT_XMM, 0, 4}, {"xmm5", OT_XMM, 0, 5}, {"xmm6", OT_XMM, 0, 6}, {"xmm7", OT_XMM, 0, 7},
    {"xmm8", OT_XMM, 1, 0}, {"xmm9", OT_XMM, 1, 1}, {"xmm10", OT_XMM, 1, 2}, {"xmm11", OT_XMM, 1, 3},
    {"xmm12", OT_XMM, 1, 4}, {"xmm13", OT_XMM, 1, 5}, {"xmm14", OT_XMM, 1, 6}, {"xmm15", OT_XMM, 1, 7},
    {"rip", OT_BASE_INDEX, 0, 0}, {"st(0)", OT_FLOAT_REG | OT_FLOAT_ACC, 0, 0}, {"st(1)", OT_FLOAT_REG, 0, 1},
    {"st(2)", OT_FLOAT_REG, 0, 2}, {"st(3)", OT_FLOAT_REG, 0, 3}, {"st(4)", OT_FLOAT_REG, 0, 4},
    {"st(5)", OT_FLOAT_REG, 0, 5}, {"st(6)", OT_FLOAT_REG, 0, 6}, {"st(7)", OT_FLOAT_REG, 0, 7},
};
const unsigned register_count = sizeof register_table / sizeof register_table[0];
// Stops the build when a row is added or dropped without updating the count. It does not notice
// reordered rows, although the row ranges given in the table and the first-match search in
// register_of depend on the order.
static_assert(sizeof register_table / sizeof register_table[0] == 168);

// Finds the run of templates for a mnemonic and returns its first row, with *end set one past its
// last, so callers loop while the pointer differs from *end. The name must match exactly and must
// not be null, since it is converted to a string_view.
const opcode_template* template_group(const char* name, const opcode_template** end) {
  // Built once, on the first call, and deliberately left allocated, so no destructor runs at exit
  // while other static objects might still look up names.
  static const auto* groups = [] {
    // The keys view the name strings of the table rows without copying them, so those strings must
    // outlive the map.
    auto* m = new std::unordered_map<std::string_view, std::pair<const opcode_template*, const opcode_template*>>;
    // There is no increment here because the inner loop advances t past the whole group. With rows
    // mov, mov, add, the first round stores rows 0 to 2 (end excluded) for mov and the next stores
    // 2 to 3 for add.
    for (const opcode_template* t = opcode_templates; t->name;) {
      // The inner loop tests for a null name before strcmp, which keeps the last group from
      // comparing against the terminating row.
      const opcode_template* first = t;
      while (t->name && std::strcmp(t->name, first->name) == 0) ++t;
      // emplace keeps the existing entry, so if a mnemonic appeared again in a later, separate
      // run, that second run could not be reached.
      m->emplace(first->name, std::make_pair(first, t));
    }
    return m;
  }();
  auto it = groups->find(name);
  // *end is left untouched on this path, so callers must check for null before reading it.
  if (it == groups->end()) return nullptr;
  *end = it->second.second;
  return it->second.first;
}

// Matches the exact lowercase spelling without a % sign. Aliases are separate rows: st and st(0)
// return different pointers with equal kind, flags and number, so compare those fields rather than
// addresses.
const register_entry* register_lookup(const char* name) {
  static const auto* regs = [] {
    auto* m = new std::unordered_map<std::string_view, const register_entry*>;
    // Iterating by reference matters: &r must be the address of the table row, since a pointer to
    // a loop copy would dangle.
    for (const register_entry& r : register_table) m->emplace(r.name, &r);
    return m;
  }();
  auto it = regs->find(name);
  return it == regs->end() ? nullptr : it->second;
}

// Returns the first row that shares at least one bit with kind and has this number, or null. Flags
// are not compared, so table order decides between candidates: OT_REG8 with number 4 gives ah,
// which precedes spl and r12b. Table numbers stop at 7, so a larger number finds nothing.
const register_entry* register_of(uint32_t kind, uint32_t number) {
  // Rows whose names begin with s are passed over, among them st, sp, spl, si, sil and ss.
  for (const register_entry& r : register_table)
    if ((r.kind & kind) && r.number == number && r.name[0] != 's') return &r;
  return nullptr;
}

namespace {

// One spelling of a register and its call-frame number. Several spellings may share a number, as
// st, st(0) and st0 do, so the mapping cannot be reversed uniquely.
struct dwarf_register_name {
  const char* name;
  int number;
};
// The call-frame register numbers of each mode (the i386 and x86-64 ABIs); st(N) is
// also read in the spelling the instructions use.
const dwarf_register_name kDwarfRegisters32[] = {
    {"eax", 0}, {"ecx", 1}, {"edx", 2}, {"ebx", 3}, {"esp", 4}, {"ebp", 5}, {"esi", 6}, {"edi", 7}, {"eip", 8},
    {"eflags", 9}, {"trapno", 10}, {"st", 11}, {"st(0)", 11}, {"st(1)", 12}, {"st(2)", 13}, {"st(3)", 14},
    {"st(4)", 15}, {"st(5)", 16}, {"st(6)", 17}, {"st(7)", 18}, {"st0", 11}, {"st1", 12}, {"st2", 13}, {"st3", 14},
    {"st4", 15}, {"st5", 16}, {"st6", 17}, {"st7", 18}, {"xmm0", 21}, {"xmm1", 22}, {"xmm2", 23},
    {"xmm3", 24}, {"xmm4", 25}, {"xmm5", 26}, {"xmm6", 27}, {"xmm7", 28}, {"mm0", 29}, {"mm1", 30}, {"mm2", 31},
    {"mm3", 32}, {"mm4", 33}, {"mm5", 34}, {"mm6", 35}, {"mm7", 36}, {"fcw", 37}, {"fsw", 38}, {"mxcsr", 39},
    {"es", 40}, {"cs", 41}, {"ss", 42}, {"ds", 43}, {"fs", 44}, {"gs", 45}, {"tr", 48}, {"ldtr", 49},
};
// These numbers do not follow the instruction encoding: rdx is 1 and rcx is 2 here, while
// register_table has them the other way round. They therefore cannot be derived from
// register_table.
const dwarf_register_name kDwarfRegisters64[] = {
    {"rax", 0}, {"rdx", 1}, {"rcx", 2}, {"rbx", 3}, {"rsi", 4}, {"rdi", 5}, {"rbp", 6}, {"rsp", 7},
    {"r8", 8}, {"r9", 9}, {"r10", 10}, {"r11", 11}, {"r12", 12}, {"r13", 13}, {"r14", 14}, {"r15", 15},
    {"rip", 16}, {"xmm0", 17}, {"xmm1", 18}, {"xmm2", 19}, {"xmm3", 20}, {"xmm4", 21}, {"xmm5", 22},
    {"xmm6", 23}, {"xmm7", 24}, {"xmm8", 25}, {"xmm9", 26}, {"xmm10", 27}, {"xmm11", 28}, {"xmm12", 29},
    {"xmm13", 30}, {"xmm14", 31}, {"xmm15", 32}, {"st0", 33}, {"st1", 34}, {"st2", 35}, {"st3", 36},
    {"st4", 37}, {"st5", 38}, {"st6", 39}, {"st7", 40}, {"st", 33}, {"st(0)", 33}, {"st(1)", 34}, {"st(2)", 35},
    {"st(3)", 36}, {"st(4)", 37}, {"st(5)", 38}, {"st(6)", 39}, {"st(7)", 40}, {"mm0", 41}, {"mm1", 42},
    {"mm2", 43}, {"mm3", 44}, {"mm4", 45}, {"mm5", 46}, {"mm6", 47}, {"mm7", 48}, {"rflags", 49}, {"es", 50},
    {"cs", 51}, {"ss", 52}, {"ds", 53}, {"fs", 54}, {"gs", 55}, {"fs.base", 58}, {"gs.base", 59}, {"tr", 62},
    {"ldtr", 63}, {"mxcsr", 64}, {"fcw", 65}, {"fsw", 66},
};

}  // namespace

// Maps a register name to its call-frame number in the chosen mode, or -1, a value neither table
// uses. The modes do not share general register names: esp gives 4 in 32-bit mode and rsp gives 7
// in 64-bit mode, but rsp in 32-bit mode gives -1.
int dwarf_register_number(const char* name, bool mode64) {
  // The two arrays differ in length and so in type; naming the span type in one arm gives the
  // conditional a common type to convert the other to.
  std::span<const dwarf_register_name> table =
      mode64 ? std::span<const dwarf_register_name>(kDwarfRegisters64) : kDwarfRegisters32;
  for (const dwarf_register_name& r : table)
    if (strcmp(r.name, name) == 0) return r.number;
  return -1;
}
