// The i386 Linux OS ABI: "orig_eax", the kernel's register block, the signal context and the
// jump buffer.
#include "dorv/arch/osabi.h"
#include "dorv/arch/reggroups.h"
#include "dorv/i386/i386_frame.h"
#include "dorv/i386/i386_prologue.h"
#include "dorv/i386/i386_tdep.h"
#include "dorv/dwarf/frame.h"
#include "dorv/errors/errors.h"
#include "dorv/frame/frame.h"
#include "dorv/objfiles/minsyms.h"
#include "dorv/objfiles/objfiles.h"
#include "dorv/objfiles/solib_svr4.h"
#include "dorv/symtab/block.h"
#include "dorv/symtab/symtab.h"
#include "dorv/value/findvar.h"
#include "dorv/value/regcache.h"
#include "zel/zel.h"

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
  if (frame_target->read_nobpt(pc, buf, len) != 0) return 0;
  if (buf[0] != code[0]) {
    if (buf[0] == 0xb8 && mov_back >= 0)
      pc -= mov_back;
    else if (buf[0] == 0xcd)
      pc -= int_back;
    else
      return 0;
    if (frame_target->read_nobpt(pc, buf, len) != 0) return 0;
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

CORE_ADDR linux_sigtramp_start(CORE_ADDR pc) { return sigtramp_start(pc, linux_sigtramp_code, 8, 1, 6); }
CORE_ADDR linux_rt_sigtramp_start(CORE_ADDR pc) { return sigtramp_start(pc, linux_rt_sigtramp_code, 7, -1, 5); }

// A handler returns to the C library's restorer ("__restore", "__restore_rt") or to the
// kernel's, in its vsyscall page ("__kernel_sigreturn", "__kernel_rt_sigreturn"). The C
// library's are not exported and may look like part of whatever function comes before
// them (in a stripped library, any exported one): under another name the code decides.
int i386_linux_sigtramp_p(frame_info* next_frame) {
  CORE_ADDR pc = frame_pc_unwind(next_frame);
  const char* name = nullptr;
  find_pc_partial_function(pc, &name, nullptr, nullptr);
  if (name != nullptr) {
    for (const char* restorer : {"__restore", "__restore_rt", "__kernel_sigreturn", "__kernel_rt_sigreturn"})
      if (strcmp(name, restorer) == 0) return 1;
  }
  return linux_sigtramp_start(pc) != 0 || linux_rt_sigtramp_start(pc) != 0;
}

CORE_ADDR i386_linux_sigcontext_addr(frame_info* next_frame) {
  CORE_ADDR sp = static_cast<CORE_ADDR>(frame_unwind_register_unsigned(next_frame, I386_ESP_REGNUM));
  CORE_ADDR pc = frame_pc_unwind(next_frame);
  CORE_ADDR start = linux_sigtramp_start(pc);
  if (start != 0) {
    // The context follows the signal number, which popl %eax takes off the stack.
    return start == pc ? sp + 4 : sp;
  }
  if (linux_rt_sigtramp_start(pc) != 0) {
    // The handler's third argument points at the user context; the signal context is at
    // offset 20 in it.
    CORE_ADDR ucontext = static_cast<CORE_ADDR>(get_frame_memory_unsigned(next_frame, sp + 8, 4));
    return ucontext + 20;
  }
  error(_("Couldn't recognize signal trampoline."));
}

int i386_linux_dwarf_signal_frame_p(dorvarch*, frame_info* next_frame) {
  const char* name = nullptr;
  find_pc_partial_function(frame_pc_unwind(next_frame), &name, nullptr, nullptr);
  return name != nullptr && (strcmp(name, "__kernel_sigreturn") == 0 || strcmp(name, "__kernel_rt_sigreturn") == 0);
}

// Stepping into the lazy-binding resolver stops at its return address once the fix-up
// routine is reached.
CORE_ADDR glibc_skip_solib_resolver(dorvarch*, CORE_ADDR pc) {
  objfile* objf;
  minimal_symbol* msym;
  ALL_MSYMBOLS(objf, msym) {
    if (strcmp(SYMBOL_LINKAGE_NAME(msym), "_dl_runtime_resolve") != 0) continue;
    minimal_symbol* fixup = lookup_minimal_symbol("_dl_fixup", nullptr, objf);
    if (fixup == nullptr) fixup = lookup_minimal_symbol("fixup", nullptr, objf);
    if (fixup != nullptr && SYMBOL_VALUE_ADDRESS(fixup) == pc) return frame_pc_unwind(get_current_frame());
    return 0;
  }
  return 0;
}

// Writes the pc, and -1 into "orig_eax" so that the kernel does not back the new pc up to
// restart an interrupted system call.
void i386_linux_write_pc(regcache* cache, CORE_ADDR pc) {
  regcache_cooked_write_unsigned(cache, I386_EIP_REGNUM, pc);
  regcache_cooked_write_unsigned(cache, I386_LINUX_ORIG_EAX_REGNUM, static_cast<ULONGEST>(-1));
}

// The C library keeps a jump buffer's pc mangled with its thread's pointer guard: xor'ed
// with the guard, then rotated left by 9 bits. The guard sits at 0x18 in the thread control
// block that %gs selects.
constexpr CORE_ADDR POINTER_GUARD_OFFSET = 0x18;

bool read_pointer_guard(frame_info* frame, CORE_ADDR* guard) {
  ULONGEST gs = get_frame_register_unsigned(frame, I386_GS_REGNUM);
  // A selector of the global descriptor table (bit 2 clear) past its null entry.
  if ((gs & 4) != 0 || (gs >> 3) == 0 || i386_linux_thread_area_base == nullptr) return false;
  CORE_ADDR tcb;
  if (!i386_linux_thread_area_base(static_cast<int>(gs >> 3), &tcb)) return false;
  unsigned char buf[4];
  if (!safe_frame_unwind_memory(frame, tcb + POINTER_GUARD_OFFSET, buf, 4)) return false;
  *guard = static_cast<CORE_ADDR>(extract_unsigned_integer(buf, 4));
  return true;
}

// The jump's target only when it lies in the program's code: demangled with the guard, or
// as stored for a C library that does not mangle it. Where neither is code there is no
// target, and a step over the jump runs on rather than planting a breakpoint at garbage.
int i386_linux_get_longjmp_target(frame_info* frame, CORE_ADDR* pc) {
  CORE_ADDR stored;
  if (!i386_get_longjmp_target(frame, &stored)) return 0;
  CORE_ADDR guard;
  if (read_pointer_guard(frame, &guard)) {
    uint32_t v = static_cast<uint32_t>(stored);
    CORE_ADDR demangled = static_cast<CORE_ADDR>(((v >> 9) | (v << 23)) ^ static_cast<uint32_t>(guard));
    if (in_code_section(demangled)) {
      *pc = demangled;
      return 1;
    }
  }
  if (!in_code_section(stored)) return 0;
  *pc = stored;
  return 1;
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
  set_dorvarch_get_longjmp_target(dorvarch, i386_linux_get_longjmp_target);
  tdep->sc_reg_offset = i386_linux_sc_reg_offset;
  tdep->sc_num_regs = 16;
  set_dorvarch_sofun_address_maybe_missing(dorvarch, 1);
  set_dorvarch_write_pc(dorvarch, i386_linux_write_pc);
  tdep->sigtramp_p = i386_linux_sigtramp_p;
  tdep->sigcontext_addr = i386_linux_sigcontext_addr;
  set_dorvarch_skip_trampoline_code(dorvarch, find_solib_trampoline_target);
  set_dorvarch_skip_solib_resolver(dorvarch, glibc_skip_solib_resolver);
  dwarf2_frame_set_signal_frame_p(dorvarch, i386_linux_dwarf_signal_frame_p);
  set_solib_svr4_fetch_link_map_offsets(dorvarch, svr4_ilp32_fetch_link_map_offsets);
  set_dorvarch_fetch_tls_load_module_address(dorvarch, svr4_fetch_objfile_link_map);
}

}  // namespace

bool (*i386_linux_thread_area_base)(int idx, CORE_ADDR* base) = nullptr;

CORE_ADDR i386_linux_sigtramp_start_at(CORE_ADDR pc) { return linux_sigtramp_start(pc); }
CORE_ADDR i386_linux_rt_sigtramp_start_at(CORE_ADDR pc) { return linux_rt_sigtramp_start(pc); }

void _initialize_i386_linux_tdep() {
  dorvarch_register_osabi(zel_arch_i386, 0, DORV_OSABI_LINUX, i386_linux_init_abi);
}
