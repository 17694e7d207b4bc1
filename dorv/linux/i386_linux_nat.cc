// The i386 Linux native target: the general, floating-point and SSE registers of one
// lightweight process through the ptrace register blocks (a word at a time through the
// user area on kernels without them), the debug registers, and the step out of a signal
// handler's return call. It assembles the native target from the layers below.
#include <cerrno>
#include <cstring>
#include <sys/ptrace.h>
#include <sys/user.h>
#include <sys/wait.h>

#include "dorv/arch/dorvarch.h"
#include "dorv/arch/registry.h"
#include "dorv/breakpoint/breakpoint.h"
#include "dorv/errors/errors.h"
#include "dorv/i386/i386_dregs.h"
#include "dorv/i386/i386_tdep.h"
#include "dorv/i386/i387_tdep.h"
#include "dorv/infrun/infrun.h"
#include "dorv/linux/inf_child.h"
#include "dorv/linux/linux_nat.h"
#include "dorv/linux/thread_db_layer.h"
#include "dorv/target/memory.h"
#include "dorv/text/utils.h"
#include "dorv/value/regcache.h"

namespace {

// Both flags start hopeful and are cleared for good when the kernel answers EIO, which means it
// lacks the request. fetch_regs clears this one, and the word-at-a-time path is used from then on.
int have_ptrace_getregs = 1;
int have_ptrace_getfpxregs = 1;

// Register number -> word of the kernel's general-register block.
const int regmap[] = {6, 1, 2, 0, 15, 5, 3, 4, 12, 14, 13, 16, 7, 8, 9, 10};
constexpr int ORIG_EAX_WORD = 11;

// The values last requested for the debug registers, by register number, from which a new thread
// is set up. Slots 0 to 3 and 7 are in use; the status, 6, is read from the kernel instead.
CORE_ADDR i386_linux_dr[8];
void (*super_post_startup_inferior)(ptid_t);
void (*super_post_attach)(int);
constexpr int PTRACE_GET_THREAD_AREA_REQUEST = 25;

// ptrace works on one lightweight process, so the lwp part is preferred; without one the pid
// serves, which on Linux is also the id of the main thread.
int lwp_for(ptid_t ptid) {
  int tid = static_cast<int>(ptid_get_lwp(ptid));
  return tid != 0 ? tid : ptid_get_pid(ptid);
}

bool has_orig_eax(regcache* regcache) {
  return dorvarch_num_regs(get_regcache_arch(regcache)) > I386_LINUX_ORIG_EAX_REGNUM;
}

// Gives a word index, which the callers multiply by 4 for the byte offset in the user area:
// register 0 is word 6, byte 24. -1 marks a register that has no such word.
int word_of(int regno) {
  if (regno >= 0 && regno < I386_NUM_GREGS) return regmap[regno];
  if (regno == I386_LINUX_ORIG_EAX_REGNUM) return ORIG_EAX_WORD;
  return -1;
}

void fetch_register(regcache* regcache, int regno) {
  int word = word_of(regno);
  if (word == -1) {
    regcache_raw_supply(regcache, regno, nullptr);
    return;
  }
  int tid = lwp_for(inferior_ptid);
  // PTRACE_PEEKUSER returns the word itself, so -1 may be a real register value. Only errno tells
  // a failure, and it has to be cleared first because a successful call can leave an old error in
  // place.
  errno = 0;
  long val = ptrace(PTRACE_PEEKUSER, tid, reinterpret_cast<void*>(4L * word), nullptr);
  if (errno != 0)
    error(_("Couldn't read register %s (#%d): %s."), dorvarch_register_name(get_regcache_arch(regcache), regno),
          regno, safe_strerror(errno));
  regcache_raw_supply(regcache, regno, &val);
}

void store_register(const regcache* regcache, int regno) {
  int word = word_of(regno);
  if (word == -1) return;
  int tid = lwp_for(inferior_ptid);
  long val = 0;
  regcache_raw_collect(regcache, regno, &val);
  errno = 0;
  ptrace(PTRACE_POKEUSER, tid, reinterpret_cast<void*>(4L * word), reinterpret_cast<void*>(val));
  if (errno != 0)
    error(_("Couldn't write register %s (#%d): %s."),
          dorvarch_register_name(get_regcache_arch(const_cast<::regcache*>(regcache)), regno), regno,
          safe_strerror(errno));
}

// Supplies the general registers in one request. On EIO it returns with nothing supplied, so a
// caller must look at have_ptrace_getregs again and fetch by words when it has been cleared; other
// errors are raised.
void fetch_regs(regcache* regcache, int tid) {
  user_regs_struct regs;
  if (ptrace(PTRACE_GETREGS, tid, nullptr, &regs) < 0) {
    if (errno == EIO) {
      have_ptrace_getregs = 0;
      return;
    }
    perror_with_name(_("Couldn't get registers"));
  }
  supply_gregset(regcache, reinterpret_cast<const long*>(&regs));
}

void store_regs(const regcache* regcache, int tid, int regno) {
  user_regs_struct regs;
  // The kernel takes the block only as a whole, so the present values are read first and
  // fill_gregset replaces the wanted ones; without this read, storing one register would write
  // garbage into the others.
  if (ptrace(PTRACE_GETREGS, tid, nullptr, &regs) < 0) perror_with_name(_("Couldn't get registers"));
  fill_gregset(regcache, reinterpret_cast<long*>(&regs), regno);
  if (ptrace(PTRACE_SETREGS, tid, nullptr, &regs) < 0) perror_with_name(_("Couldn't write registers"));
}

// Returns 1 when the floating-point and SSE registers were supplied, 0 when the kernel lacks the
// request and the caller has to use fetch_fpregs. The -1 passed on asks for all registers of the
// block.
int fetch_fpxregs(regcache* regcache, int tid) {
  if (!have_ptrace_getfpxregs) return 0;
  user_fpxregs_struct fpxregs;
  if (ptrace(PTRACE_GETFPXREGS, tid, nullptr, &fpxregs) < 0) {
    if (errno == EIO) {
      have_ptrace_getfpxregs = 0;
      return 0;
    }
    perror_with_name(_("Couldn't read floating-point and SSE registers"));
  }
  i387_supply_fxsave(regcache, -1, &fpxregs);
  return 1;
}

// Answers like fetch_fpxregs: 0 means nothing was written and the caller must go on to
// store_fpregs. The block is read before it is changed, so registers other than regno keep their
// values.
int store_fpxregs(const regcache* regcache, int tid, int regno) {
  if (!have_ptrace_getfpxregs) return 0;
  user_fpxregs_struct fpxregs;
  if (ptrace(PTRACE_GETFPXREGS, tid, nullptr, &fpxregs) == -1) {
    if (errno == EIO) {
      have_ptrace_getfpxregs = 0;
      return 0;
    }
    perror_with_name(_("Couldn't read floating-point and SSE registers"));
  }
  i387_collect_fxsave(regcache, regno, &fpxregs);
  if (ptrace(PTRACE_SETFPXREGS, tid, nullptr, &fpxregs) == -1)
    perror_with_name(_("Couldn't write floating-point and SSE registers"));
  return 1;
}

// The older fsave block, which has no SSE registers; reached only after fetch_fpxregs has returned
// 0.
void fetch_fpregs(regcache* regcache, int tid) {
  user_fpregs_struct fpregs;
  if (ptrace(PTRACE_GETFPREGS, tid, nullptr, &fpregs) < 0) perror_with_name(_("Couldn't get floating point status"));
  i387_supply_fsave(regcache, -1, &fpregs);
}

void store_fpregs(const regcache* regcache, int tid, int regno) {
  user_fpregs_struct fpregs;
  if (ptrace(PTRACE_GETFPREGS, tid, nullptr, &fpregs) < 0) perror_with_name(_("Couldn't get floating point status"));
  i387_collect_fsave(regcache, regno, &fpregs);
  if (ptrace(PTRACE_SETFPREGS, tid, nullptr, &fpregs) < 0) perror_with_name(_("Couldn't write floating point status"));
}

// regno is one register or -1 for all. On the block path, asking for one register brings in the
// whole block it belongs to, since ptrace hands blocks over complete.
void i386_linux_fetch_inferior_registers(regcache* regcache, int regno) {
  if (!have_ptrace_getregs) {
    int n = dorvarch_num_regs(get_regcache_arch(regcache));
    for (int i = 0; i < n; i++)
      if (regno == -1 || regno == i) fetch_register(regcache, i);
    return;
  }
  int tid = lwp_for(inferior_ptid);
  if (regno == -1) {
    fetch_regs(regcache, tid);
    // The flag may have been cleared by the call just above. The second entry then takes the
    // word-by-word branch at the top, so the recursion is one level deep.
    if (!have_ptrace_getregs) {
      i386_linux_fetch_inferior_registers(regcache, -1);
      return;
    }
    if (fetch_fpxregs(regcache, tid)) return;
    fetch_fpregs(regcache, tid);
    return;
  }
  if (regno < I386_NUM_GREGS || regno == I386_LINUX_ORIG_EAX_REGNUM) {
    fetch_regs(regcache, tid);
    if (have_ptrace_getregs) return;
    fetch_register(regcache, regno);
    return;
  }
  if (regno < I386_SSE_NUM_REGS) {
    if (fetch_fpxregs(regcache, tid)) return;
    fetch_fpregs(regcache, tid);
    return;
  }
  internal_error(__FILE__, __LINE__, _("Got request for bad register number %d."), regno);
}

void i386_linux_store_inferior_registers(regcache* regcache, int regno) {
  if (!have_ptrace_getregs) {
    int n = dorvarch_num_regs(get_regcache_arch(regcache));
    for (int i = 0; i < n; i++)
      if (regno == -1 || regno == i) store_register(regcache, i);
    return;
  }
  int tid = lwp_for(inferior_ptid);
  if (regno == -1) {
    store_regs(regcache, tid, regno);
    if (store_fpxregs(regcache, tid, regno)) return;
    store_fpregs(regcache, tid, regno);
    return;
  }
  if (regno < I386_NUM_GREGS || regno == I386_LINUX_ORIG_EAX_REGNUM) {
    store_regs(regcache, tid, regno);
    return;
  }
  if (regno < I386_SSE_NUM_REGS) {
    if (store_fpxregs(regcache, tid, regno)) return;
    store_fpregs(regcache, tid, regno);
    return;
  }
  internal_error(__FILE__, __LINE__, _("Got request to store bad register number %d."), regno);
}

// Debug registers: byte 252 of the user area onwards.
constexpr long DR_OFFSET = 252;
constexpr int DR_FIRSTADDR = 0;
constexpr int DR_LASTADDR = 3;

// Debug register N lies at byte 252 + 4 * N, so register 7 is at 280.
void i386_linux_dr_set(ptid_t ptid, int regnum, CORE_ADDR value) {
  errno = 0;
  ptrace(PTRACE_POKEUSER, lwp_for(ptid), reinterpret_cast<void*>(DR_OFFSET + 4L * regnum),
         reinterpret_cast<void*>(static_cast<long>(value)));
  if (errno != 0) perror_with_name(_("Couldn't write debug register"));
}

// The copy of one register (0-3 or 7) written into every lightweight process.
void set_dr_in_every_lwp(int regnum, CORE_ADDR value) {
  // The mirror is updated before the processes are visited, so that a thread added later gets the
  // same value from i386_linux_new_thread.
  i386_linux_dr[regnum] = value;
  struct args {
    int regnum;
    CORE_ADDR value;
  } a{regnum, value};
  iterate_over_lwps(
      [](lwp_info* lp, void* data) {
        auto* a = static_cast<args*>(data);
        i386_linux_dr_set(lp->ptid, a->regnum, a->value);
        return 0;
      },
      &a);
}

void i386_linux_dr_set_control(unsigned long control) { set_dr_in_every_lwp(7, control); }

void i386_linux_dr_set_addr(int regnum, CORE_ADDR addr) {
  dorv_assert(regnum >= 0 && regnum <= DR_LASTADDR - DR_FIRSTADDR);
  set_dr_in_every_lwp(DR_FIRSTADDR + regnum, addr);
}

// Zeroes the address only; the enable bits are in register 7 and are changed through
// i386_linux_dr_set_control.
void i386_linux_dr_reset_addr(int regnum) { i386_linux_dr_set_addr(regnum, 0); }

// A failed read gives 0.
unsigned long i386_linux_dr_get_status() {
  errno = 0;
  long value = ptrace(PTRACE_PEEKUSER, lwp_for(inferior_ptid), reinterpret_cast<void*>(DR_OFFSET + 4L * 6), nullptr);
  return errno != 0 ? 0 : static_cast<unsigned long>(value);
}

// The kernel keeps the last status: a later breakpoint trap would read as a watchpoint.
// Only the process being resumed is cleared; another one may hold a pending watchpoint
// stop whose status is still to be read.
void clear_dr_status(int lwp) {
  errno = 0;
  ptrace(PTRACE_POKEUSER, lwp, reinterpret_cast<void*>(DR_OFFSET + 4L * 6), nullptr);
}

void i386_linux_new_thread(ptid_t ptid) {
  // The addresses go in before register 7, whose bits enable them, so no slot is armed while its
  // address is still unset.
  for (int i = 0; i < 4; i++) i386_linux_dr_set(ptid, i, i386_linux_dr[i]);
  i386_linux_dr_set(ptid, 7, i386_linux_dr[7]);
}

// A newly started program must not inherit the watchpoint values of the last one, so the mirror is
// zeroed before the saved method runs.
void i386_linux_child_post_startup_inferior(ptid_t ptid) {
  i386_cleanup_dregs();
  std::memset(i386_linux_dr, 0, sizeof i386_linux_dr);
  super_post_startup_inferior(ptid);
  check_for_thread_db();
}

void i386_linux_child_post_attach(int pid) {
  super_post_attach(pid);
  check_for_thread_db();
}

void i386_linux_resume(ptid_t ptid, int step, target_signal signal) {
  int pid = ptid_get_pid(ptid);
  if (pid == -1) pid = ptid_get_pid(inferior_ptid);
  int request = PTRACE_CONT;
  if (step) {
    regcache* regcache = get_thread_regcache(pid_to_ptid(pid));
    ULONGEST pc;
    regcache_cooked_read_unsigned(regcache, I386_EIP_REGNUM, &pc);
    unsigned char buf[2];
    // Chosen before the code at the pc is read, so a failed read still leaves an ordinary single
    // step.
    request = PTRACE_SINGLESTEP;
    // The bytes cd 80 are int $0x80, the system call instruction; eax then holds the call number.
    if (read_memory_nobpt(static_cast<CORE_ADDR>(pc), buf, 2) == 0 && buf[0] == 0xcd && buf[1] == 0x80) {
      ULONGEST syscall;
      regcache_cooked_read_unsigned(regcache, I386_EAX_REGNUM, &syscall);
      // A sigreturn would restore an eflags without the trace flag: set it in the context.
      if (syscall == 119 || syscall == 173) {
        ULONGEST sp;
        regcache_cooked_read_unsigned(regcache, I386_ESP_REGNUM, &sp);
        CORE_ADDR addr = static_cast<CORE_ADDR>(sp);
        // For 119 the context starts at the stack pointer; for 173 it starts 20 bytes into the
        // structure whose address is at sp + 8. The flags are 64 bytes further: sp 0x1000 gives
        // 0x1040 for 119, a structure at 0x2000 gives 0x2054 for 173.
        if (syscall == 173) addr = static_cast<CORE_ADDR>(read_memory_integer(addr + 8, 4)) + 20;
        addr += 64;
        ULONGEST eflags = read_memory_unsigned_integer(addr, 4);
        write_memory_unsigned_integer(addr, 4, eflags | 0x0100);
      }
    }
  }
  // Not during the start-up through the shell, whose user area the debugger leaves alone.
  if (stop_soon != STOP_QUIETLY) clear_dr_status(pid);
  errno = 0;
  if (ptrace(static_cast<__ptrace_request>(request), pid, nullptr,
             reinterpret_cast<void*>(static_cast<long>(target_signal_to_host(signal)))) == -1)
    perror_with_name("ptrace");
}

}  // namespace

// Copies the kernel's block into the cache, register i from word regmap[i]: register 4 comes from
// word 15. regp must reach at least word 16, the highest in regmap.
void supply_gregset(regcache* regcache, const long* regp) {
  for (int i = 0; i < I386_NUM_GREGS; i++) regcache_raw_supply(regcache, i, regp + regmap[i]);
  if (has_orig_eax(regcache)) regcache_raw_supply(regcache, I386_LINUX_ORIG_EAX_REGNUM, regp + ORIG_EAX_WORD);
}

// Changes only the words of the registers asked for, so regp must already hold valid values for
// the rest, as store_regs arranges. -1 takes all registers.
void fill_gregset(const regcache* regcache, long* regp, int regno) {
  for (int i = 0; i < I386_NUM_GREGS; i++)
    if (regno == -1 || regno == i) regcache_raw_collect(regcache, i, regp + regmap[i]);
  if ((regno == -1 || regno == I386_LINUX_ORIG_EAX_REGNUM) && has_orig_eax(const_cast<::regcache*>(regcache)))
    regcache_raw_collect(regcache, I386_LINUX_ORIG_EAX_REGNUM, regp + ORIG_EAX_WORD);
}

ps_err_e ps_get_thread_area(ps_prochandle*, lwpid_t lwpid, int idx, psaddr_t* base) {
  // The kernel's descriptor of the thread's segment: entry number, base, limit, flags.
  unsigned int desc[4];
  if (ptrace(static_cast<__ptrace_request>(PTRACE_GET_THREAD_AREA_REQUEST), lwpid, reinterpret_cast<void*>(idx),
             desc) < 0)
    return PS_ERR;
  *base = reinterpret_cast<psaddr_t>(static_cast<uintptr_t>(desc[1]));
  return PS_OK;
}

namespace {

// With no current process there is no thread to ask about, and when the result is false the
// caller's base is not written.
bool current_thread_area_base(int idx, CORE_ADDR* base) {
  psaddr_t p;
  if (ptid_equal(inferior_ptid, null_ptid) ||
      ps_get_thread_area(nullptr, lwp_for(inferior_ptid), idx, &p) != PS_OK)
    return false;
  *base = static_cast<CORE_ADDR>(reinterpret_cast<uintptr_t>(p));
  return true;
}

// The debug-register layer counts its own slots when a watchpoint is inserted.
int i386_linux_can_use_hw_breakpoint(int, int, int) { return 1; }

int i386_linux_stopped_data_address(target_ops*, CORE_ADDR* addr_p) { return i386_stopped_data_address(addr_p); }

}  // namespace

void _initialize_i386_linux_nat() {
  i386_linux_thread_area_base = current_thread_area_base;
  target_ops* t = linux_target();
  t->to_fetch_registers = i386_linux_fetch_inferior_registers;
  t->to_store_registers = i386_linux_store_inferior_registers;
  t->to_resume = i386_linux_resume;
  // Each old method is saved before it is replaced; in the other order the replacement would be
  // saved and then call itself without end.
  super_post_startup_inferior = t->to_post_startup_inferior;
  t->to_post_startup_inferior = i386_linux_child_post_startup_inferior;
  super_post_attach = t->to_post_attach;
  t->to_post_attach = i386_linux_child_post_attach;
  // Hardware breakpoints and watchpoints of a traced process live in its debug registers.
  t->to_can_use_hw_breakpoint = i386_linux_can_use_hw_breakpoint;
  t->to_region_ok_for_hw_watchpoint = i386_region_ok_for_watchpoint;
  t->to_insert_watchpoint = i386_insert_watchpoint;
  t->to_remove_watchpoint = i386_remove_watchpoint;
  t->to_insert_hw_breakpoint = i386_insert_hw_breakpoint;
  t->to_remove_hw_breakpoint = i386_remove_hw_breakpoint;
  t->to_stopped_by_watchpoint = i386_stopped_by_watchpoint;
  t->to_stopped_data_address = i386_linux_stopped_data_address;
  linux_nat_add_target(t);
  linux_nat_set_new_thread(t, i386_linux_new_thread);
  // The generic debug-register code reaches the hardware through these four functions, given by
  // position: control, address, reset, status.
  i386_dr_low = {i386_linux_dr_set_control, i386_linux_dr_set_addr, i386_linux_dr_reset_addr,
                 i386_linux_dr_get_status};
}
