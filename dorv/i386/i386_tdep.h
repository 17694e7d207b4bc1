// The i386 architecture: register numbers, the private record behind the vector, and the
// register classes the rest of the i386 code tests.
#pragma once

#include "dorv/arch/dorvarch.h"

struct regset;

enum i386_regnum {
  I386_EAX_REGNUM = 0,
  I386_ECX_REGNUM,
  I386_EDX_REGNUM,
  I386_EBX_REGNUM,
  I386_ESP_REGNUM,
  I386_EBP_REGNUM,
  I386_ESI_REGNUM,
  I386_EDI_REGNUM,
  I386_EIP_REGNUM,
  I386_EFLAGS_REGNUM,
  I386_CS_REGNUM,
  I386_SS_REGNUM,
  I386_DS_REGNUM,
  I386_ES_REGNUM,
  I386_FS_REGNUM,
  I386_GS_REGNUM,
  I386_ST0_REGNUM,
};
// Raw registers without an OS ABI's additions (eax .. mxcsr).
constexpr int I386_NUM_GREGS = 16;
constexpr int I386_NUM_FREGS = 16;
constexpr int I386_NUM_XREGS = 9;
constexpr int I386_SSE_NUM_REGS = I386_NUM_GREGS + I386_NUM_FREGS + I386_NUM_XREGS;  // 41
constexpr int I386_LINUX_ORIG_EAX_REGNUM = I386_SSE_NUM_REGS;                          // 41
constexpr int I386_LINUX_NUM_REGS = I386_LINUX_ORIG_EAX_REGNUM + 1;                    // 42

enum struct_return { pcc_struct_return = 0, reg_struct_return = 1 };

struct i386_tdep {
  const regset* gregset;
  const int* gregset_reg_offset;
  int gregset_num_regs;
  size_t sizeof_gregset;
  const regset* fpregset;
  size_t sizeof_fpregset;
  int st0_regnum;
  int mm0_regnum;
  int num_xmm_regs;
  int jb_pc_offset;
  enum struct_return struct_return;
  CORE_ADDR sigtramp_start;
  CORE_ADDR sigtramp_end;
  int (*sigtramp_p)(frame_info* next_frame);
  CORE_ADDR (*sigcontext_addr)(frame_info* next_frame);
  const int* sc_reg_offset;
  int sc_num_regs;
  int sc_pc_offset;
  int sc_sp_offset;
  type* i386_mmx_type;
  type* i386_sse_type;
};

inline i386_tdep* i386_tdep_of(dorvarch* dorvarch) { return static_cast<i386_tdep*>(dorvarch_tdep(dorvarch)); }

int i386_mmx_regnum_p(dorvarch* dorvarch, int regnum);
int i386_sse_regnum_p(dorvarch* dorvarch, int regnum);
int i386_mxcsr_regnum_p(dorvarch* dorvarch, int regnum);
int i386_fp_regnum_p(int regnum);
int i386_fpc_regnum_p(int regnum);

const char* i386_register_name(dorvarch* dorvarch, int regnum);
int i386_register_reggroup_p(dorvarch* dorvarch, int regnum, reggroup* group);
void i386_elf_init_abi(dorvarch_info info, dorvarch* dorvarch);
void i386_svr4_init_abi(dorvarch_info info, dorvarch* dorvarch);
CORE_ADDR i386_skip_prologue(dorvarch* dorvarch, CORE_ADDR start_pc);

type* i386_register_type(dorvarch* dorvarch, int regnum);
void i386_init_types();
// The physical x87 register under an MMX register, by TOP.
int i386_mmx_regnum_to_fp_regnum(regcache* regcache, int regnum);
void i386_pseudo_register_read(dorvarch* dorvarch, regcache* regcache, int regnum, unsigned char* buf);
void i386_pseudo_register_write(dorvarch* dorvarch, regcache* regcache, int regnum, const unsigned char* buf);
return_value_convention i386_return_value(dorvarch* dorvarch, type* type, regcache* regcache,
                                          unsigned char* readbuf, const unsigned char* writebuf);
int i386_reg_struct_return_p(dorvarch* dorvarch, type* type);
// Values held in several registers or in x87 registers as other types; calls into the
// program.
int i386_convert_register_p(dorvarch* dorvarch, int regnum, type* type);
void i386_register_to_value(frame_info* frame, int regnum, type* type, unsigned char* buf);
void i386_value_to_register(frame_info* frame, int regnum, type* type, const unsigned char* buf);
CORE_ADDR i386_push_dummy_call(dorvarch* dorvarch, value* function, regcache* regcache, CORE_ADDR bp_addr, int nargs,
                               value** args, CORE_ADDR sp, int struct_return, CORE_ADDR struct_addr);
// The "struct-convention" setting: "default", "pcc" or "reg".
const char* i386_struct_convention();
// The function a PE import stub at PC jumps to (1 when NAME is given), or 0 when PC is
// no such stub. No vector installs it; it is there for a PE target.
CORE_ADDR i386_pe_skip_trampoline_code(CORE_ADDR pc, const char* name);
// The start of the Linux sigreturn or rt_sigreturn trampoline that pc stands in, or 0.
CORE_ADDR i386_linux_sigtramp_start_at(CORE_ADDR pc);
CORE_ADDR i386_linux_rt_sigtramp_start_at(CORE_ADDR pc);
// The base of the current thread's segment descriptor IDX (a %gs or %fs selector shifted
// right by 3); the native target sets it. Null or false when it cannot be read.
extern bool (*i386_linux_thread_area_base)(int idx, CORE_ADDR* base);

extern reggroup* i386_sse_reggroup;
extern reggroup* i386_mmx_reggroup;
