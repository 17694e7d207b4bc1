// i386 register names, classes, debugging-information register maps and group membership.
#include "dorv/arch/reggroups.h"
#include "dorv/i386/i386_tdep.h"

namespace {

// Classifies i386 register numbers and translates debug-information numbers into them. Names and
// classes share one layout: general and segment registers, then eight x87 stack and eight x87
// control registers, then the xmm registers followed by mxcsr. The MMX range instead starts at a
// number held in the architecture's tdep, as does the xmm count, so the predicates consult it and
// the naming, grouping and mapping functions build on them or on the same fields.
const char* const i386_register_names[] = {
    "eax",   "ecx",   "edx",   "ebx",   "esp",   "ebp",   "esi",   "edi",  "eip",  "eflags", "cs",
    "ss",    "ds",    "es",    "fs",    "gs",    "st0",   "st1",   "st2",  "st3",  "st4",    "st5",
    "st6",   "st7",   "fctrl", "fstat", "ftag",  "fiseg", "fioff", "foseg", "fooff", "fop",  "xmm0",
    "xmm1",  "xmm2",  "xmm3",  "xmm4",  "xmm5",  "xmm6",  "xmm7",  "mxcsr",
};
static_assert(sizeof i386_register_names / sizeof i386_register_names[0] == I386_SSE_NUM_REGS);

const char* const i386_mmx_names[] = {"mm0", "mm1", "mm2", "mm3", "mm4", "mm5", "mm6", "mm7"};

}  // namespace

reggroup* i386_sse_reggroup = nullptr;
reggroup* i386_mmx_reggroup = nullptr;

// A negative mm0_regnum means the architecture has no MMX registers, so no number matches.
int i386_mmx_regnum_p(dorvarch* dorvarch, int regnum) {
  int mm0 = i386_tdep_of(dorvarch)->mm0_regnum;
  return mm0 >= 0 && regnum >= mm0 && regnum < mm0 + 8;
}

int i386_sse_regnum_p(dorvarch* dorvarch, int regnum) {
  i386_tdep* tdep = i386_tdep_of(dorvarch);
  int first = I386_ST0_REGNUM + 16;
  return tdep->num_xmm_regs != 0 && regnum >= first && regnum < first + tdep->num_xmm_regs;
}

// mxcsr sits right after the last xmm register: with eight of them and st0 at 16, it is 16 + 16 +
// 8 = 40, its index in the name table.
int i386_mxcsr_regnum_p(dorvarch* dorvarch, int regnum) {
  i386_tdep* tdep = i386_tdep_of(dorvarch);
  return tdep->num_xmm_regs != 0 && regnum == I386_ST0_REGNUM + 16 + tdep->num_xmm_regs;
}

int i386_fp_regnum_p(int regnum) { return regnum >= I386_ST0_REGNUM && regnum < I386_ST0_REGNUM + 8; }
int i386_fpc_regnum_p(int regnum) { return regnum >= I386_ST0_REGNUM + 8 && regnum < I386_ST0_REGNUM + 16; }

// Returns null for a number outside both the MMX range and the table, so callers must allow for
// that.
const char* i386_register_name(dorvarch* dorvarch, int regnum) {
  if (i386_mmx_regnum_p(dorvarch, regnum)) return i386_mmx_names[regnum - i386_tdep_of(dorvarch)->mm0_regnum];
  if (regnum >= 0 && regnum < I386_SSE_NUM_REGS) return i386_register_names[regnum];
  return nullptr;
}

int i386_register_reggroup_p(dorvarch* dorvarch, int regnum, reggroup* group) {
  bool mmx = i386_mmx_regnum_p(dorvarch, regnum);
  bool sse = i386_sse_regnum_p(dorvarch, regnum) || i386_mxcsr_regnum_p(dorvarch, regnum);
  bool fp = i386_fp_regnum_p(regnum) || i386_fpc_regnum_p(regnum);
  if (group == i386_mmx_reggroup) return mmx;
  if (group == i386_sse_reggroup) return sse;
  if (group == vector_reggroup) return mmx || sse;
  if (group == float_reggroup) return fp;
  // General is what remains after the other classes, so eip, eflags and the segment registers
  // count too.
  if (group == general_reggroup) return !fp && !mmx && !sse;
  return default_register_reggroup_p(dorvarch, regnum, group);
}

// stabs and SDB numbering: 4 and 5 are swapped against ours.
int i386_dbx_reg_to_regnum(dorvarch* dorvarch, int reg) {
  if (reg >= 0 && reg <= 7) return reg == 4 ? I386_EBP_REGNUM : reg == 5 ? I386_ESP_REGNUM : reg;
  if (reg >= 12 && reg <= 19) return reg - 12 + I386_ST0_REGNUM;
  if (reg >= 21 && reg <= 28) return reg - 21 + I386_ST0_REGNUM + 16;
  if (reg >= 29 && reg <= 36) return reg - 29 + i386_tdep_of(dorvarch)->mm0_regnum;
  // One past the last raw and pseudo register, so an unknown number can't be mistaken for a real
  // register.
  return dorvarch_num_regs(dorvarch) + dorvarch_num_pseudo_regs(dorvarch);
}

// The SVR4 (DWARF) numbering.
int i386_svr4_reg_to_regnum(dorvarch* dorvarch, int reg) {
  // No swap here: 4 is esp and 5 is ebp. 10, 19 and 20 fall through to the unknown result.
  if (reg >= 0 && reg <= 9) return reg;
  if (reg >= 11 && reg <= 18) return reg - 11 + I386_ST0_REGNUM;
  // Both numberings agree on the xmm and MMX ranges; for example 22 gives xmm1 in either.
  if (reg >= 21 && reg <= 36) return i386_dbx_reg_to_regnum(dorvarch, reg);
  switch (reg) {
    case 37: return I386_ST0_REGNUM + 8;   // fctrl
    case 38: return I386_ST0_REGNUM + 9;   // fstat
    case 39: return I386_ST0_REGNUM + 16 + i386_tdep_of(dorvarch)->num_xmm_regs;  // mxcsr
    case 40: return I386_ES_REGNUM;
    case 41: return I386_CS_REGNUM;
    case 42: return I386_SS_REGNUM;
    case 43: return I386_DS_REGNUM;
    case 44: return I386_FS_REGNUM;
    case 45: return I386_GS_REGNUM;
    default: return dorvarch_num_regs(dorvarch) + dorvarch_num_pseudo_regs(dorvarch);
  }
}
