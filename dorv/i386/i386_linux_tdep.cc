// The i386 Linux OS ABI: "orig_eax", the kernel's register block, the signal context and the
// jump buffer.
#include "dorv/arch/osabi.h"
#include "dorv/arch/reggroups.h"
#include "dorv/i386/i386_prologue.h"
#include "dorv/i386/i386_tdep.h"
#include "dorv/value/regcache.h"

#include <cstring>

namespace {

// Byte offset of each register in the kernel's 68-byte register record; -1 absent.
const int i386_linux_gregset_reg_offset[] = {
    24, 4,  8,  0,  60, 20, 12, 16,  // eax ecx edx ebx esp ebp esi edi
    48, 56, 52, 64, 28, 32, 36, 40,  // eip eflags cs ss ds es fs gs
    -1, -1, -1, -1, -1, -1, -1, -1,  // st0-st7
    -1, -1, -1, -1, -1, -1, -1, -1,  // x87 control
    -1, -1, -1, -1, -1, -1, -1, -1,  // xmm0-xmm7
    -1,                              // mxcsr
    44,                              // orig_eax
};
static_assert(sizeof i386_linux_gregset_reg_offset / sizeof(int) == I386_LINUX_NUM_REGS);

// Byte offset of registers 0-15 in the kernel's signal context.
const int i386_linux_sc_reg_offset[] = {
    44, 40, 36, 32, 28, 24, 20, 16,  // eax ecx edx ebx esp ebp esi edi
    56, 64, 60, 72, 12, 8,  4,  0,   // eip eflags cs ss ds es fs gs
};

// The kernel's signal return sequences: popl %eax; movl $0x77,%eax; int $0x80 (sigreturn),
// and movl $0xad,%eax; int $0x80 (rt_sigreturn).
const unsigned char linux_sigtramp_code[8] = {0x58, 0xb8, 0x77, 0x00, 0x00, 0x00, 0xcd, 0x80};
const unsigned char linux_rt_sigtramp_code[7] = {0xb8, 0xad, 0x00, 0x00, 0x00, 0xcd, 0x80};

// The start of the trampoline that pc stands in, or 0; the pc may be inside the
// sequence, at one of its instructions.
CORE_ADDR sigtramp_start(CORE_ADDR pc, const unsigned char* code, int len, int mov_back, int int_back) {
  unsigned char buf[8];
  if (i386_code_reader->read_nobpt(pc, buf, len) != 0) return 0;
  if (buf[0] != code[0]) {
    if (buf[0] == 0xb8 && mov_back >= 0)
      pc -= mov_back;
    else if (buf[0] == 0xcd)
      pc -= int_back;
    else
      return 0;
    if (i386_code_reader->read_nobpt(pc, buf, len) != 0) return 0;
  }
  return memcmp(buf, code, len) == 0 ? pc : 0;
}

const char* i386_linux_register_name(dorvarch* dorvarch, int reg) {
  if (reg == I386_LINUX_ORIG_EAX_REGNUM) return "orig_eax";
  return i386_register_name(dorvarch, reg);
}

// "orig_eax" is saved and restored around calls into the program, and is a system
// register; it shows in no other group.
int i386_linux_register_reggroup_p(dorvarch* dorvarch, int regnum, reggroup* group) {
  if (regnum == I386_LINUX_ORIG_EAX_REGNUM)
    return group == system_reggroup || group == save_reggroup || group == restore_reggroup;
  return i386_register_reggroup_p(dorvarch, regnum, group);
}

// Writes the pc, and -1 into "orig_eax" so that the kernel does not back the new pc up to
// restart an interrupted system call.
void i386_linux_write_pc(regcache* cache, CORE_ADDR pc) {
  regcache_cooked_write_unsigned(cache, I386_EIP_REGNUM, pc);
  regcache_cooked_write_unsigned(cache, I386_LINUX_ORIG_EAX_REGNUM, static_cast<ULONGEST>(-1));
}

void i386_linux_init_abi(dorvarch_info info, dorvarch* dorvarch) {
  i386_tdep* tdep = i386_tdep_of(dorvarch);
  i386_elf_init_abi(info, dorvarch);
  set_dorvarch_num_regs(dorvarch, I386_LINUX_NUM_REGS);
  set_dorvarch_register_name(dorvarch, i386_linux_register_name);
  set_dorvarch_register_reggroup_p(dorvarch, i386_linux_register_reggroup_p);
  tdep->gregset_reg_offset = i386_linux_gregset_reg_offset;
  tdep->gregset_num_regs = I386_LINUX_NUM_REGS;
  tdep->sizeof_gregset = 17 * 4;
  tdep->jb_pc_offset = 20;
  tdep->sc_reg_offset = i386_linux_sc_reg_offset;
  tdep->sc_num_regs = 16;
  set_dorvarch_sofun_address_maybe_missing(dorvarch, 1);
  set_dorvarch_write_pc(dorvarch, i386_linux_write_pc);
}

}  // namespace

CORE_ADDR i386_linux_sigtramp_start_at(CORE_ADDR pc) { return sigtramp_start(pc, linux_sigtramp_code, 8, 1, 6); }
CORE_ADDR i386_linux_rt_sigtramp_start_at(CORE_ADDR pc) { return sigtramp_start(pc, linux_rt_sigtramp_code, 7, -1, 5); }

void _initialize_i386_linux_tdep() {
  dorvarch_register_osabi(zel_arch_i386, 0, DORV_OSABI_LINUX, i386_linux_init_abi);
}
