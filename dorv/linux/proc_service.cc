// The proc-service callbacks through which the thread-debugging library reads the
// program: symbols, memory and registers, over the target stack. The debugger exports
// them by name. No error unwinds into the library: each callback answers PS_ERR.
#include <cstdarg>
#include <cstdint>

#include "dorv/errors/exceptions.h"
#include "dorv/i386/i387_tdep.h"
#include "dorv/linux/linux_nat.h"
#include "dorv/linux/thread_db_layer.h"
#include "dorv/objfiles/minsyms.h"
#include "dorv/output/pager.h"
#include "dorv/target/memory.h"
#include "dorv/target/target.h"
#include "dorv/output/ui_file.h"
#include "dorv/text/utils.h"
#include "dorv/value/regcache.h"

namespace {

// Runs BODY with inferior_ptid set to PTID, put back however BODY ends; any failure is
// PS_ERR.
template <typename Body>
ps_err_e with_ptid(ptid_t ptid, Body body) {
  // Stays PS_ERR unless BODY runs to its end and returns an answer of its own.
  ps_err_e result = PS_ERR;
  try {
    ptid_t saved = inferior_ptid;
    inferior_ptid = ptid;
    // Debugger errors are caught here and show up as a negative reason, which lets the next line
    // put inferior_ptid back before the answer is chosen.
    dorv_exception ex = try_catch(RETURN_MASK_ALL, [&] { result = body(); });
    inferior_ptid = saved;
    if (ex.reason < 0) result = PS_ERR;
  } catch (...) {
    result = PS_ERR;
  }
  return result;
}

// Memory belongs to the process as a whole, so memory access runs under a ptid without an LWP;
// registers belong to one thread and need lwp_of.
ptid_t process_of(const ps_prochandle* ph) { return pid_to_ptid(ph->pid); }
ptid_t lwp_of(const ps_prochandle* ph, lwpid_t lwpid) { return ptid_build(ph->pid, lwpid, 0); }

// Going through the unsigned uintptr_t widens a 32-bit pointer with zeros, so 0xc0000000 does not
// turn into a sign-extended address.
CORE_ADDR core_addr(psaddr_t addr) { return static_cast<CORE_ADDR>(reinterpret_cast<uintptr_t>(addr)); }

ps_err_e read_process(const ps_prochandle* ph, psaddr_t addr, void* buf, size_t size) {
  return with_ptid(process_of(ph), [&] {
    // The target call answers 0 for success; any other result becomes PS_ERR.
    return target_read_memory(core_addr(addr), static_cast<unsigned char*>(buf), static_cast<int>(size)) == 0
               ? PS_OK
               : PS_ERR;
  });
}

ps_err_e write_process(const ps_prochandle* ph, psaddr_t addr, const void* buf, size_t size) {
  return with_ptid(process_of(ph), [&] {
    return target_write_memory(core_addr(addr), static_cast<const unsigned char*>(buf), static_cast<int>(size)) == 0
               ? PS_OK
               : PS_ERR;
  });
}

// The LWP's registers fetched into its cache and collected into BUF.
template <typename Collect>
ps_err_e get_registers(const ps_prochandle* ph, lwpid_t lwpid, Collect collect) {
  return with_ptid(lwp_of(ph, lwpid), [&] {
    // with_ptid has already made the LWP current, so inferior_ptid names the thread asked for, not
    // the one the user has selected.
    regcache* regcache = get_thread_regcache(inferior_ptid);
    // Must come before collect, which copies from the cache and would otherwise hand out whatever
    // it held.
    target_fetch_registers(regcache, -1);
    collect(regcache);
    return PS_OK;
  });
}

// BUF supplied to the LWP's cache and stored.
template <typename Supply>
ps_err_e set_registers(const ps_prochandle* ph, lwpid_t lwpid, Supply supply) {
  return with_ptid(lwp_of(ph, lwpid), [&] {
    regcache* regcache = get_thread_regcache(inferior_ptid);
    // The reverse order of get_registers: the cache is filled from the caller's buffer first, then
    // written to the thread.
    supply(regcache);
    target_store_registers(regcache, -1);
    return PS_OK;
  });
}

}  // namespace

// The object name is not used: the symbol is looked up by its own name alone. *sym_addr is written
// only when the answer is PS_OK.
ps_err_e ps_pglobal_lookup(ps_prochandle*, const char*, const char* name, psaddr_t* sym_addr) {
  ps_err_e result = PS_ERR;
  try {
    dorv_exception ex = try_catch(RETURN_MASK_ALL, [&] {
      minimal_symbol* ms = lookup_minimal_symbol(name, nullptr, nullptr);
      if (ms == nullptr) {
        // Keeps an unknown symbol apart from a failed lookup, which gives PS_ERR. The answer goes
        // through result because the lambda returns nothing.
        result = PS_NOSYM;
        return;
      }
      *sym_addr = reinterpret_cast<psaddr_t>(static_cast<uintptr_t>(SYMBOL_VALUE_ADDRESS(ms)));
      result = PS_OK;
    });
    if (ex.reason < 0) result = PS_ERR;
  } catch (...) {
    result = PS_ERR;
  }
  return result;
}

// The library has separate calls for data (pd) and text (pt). Both lead to the same process memory
// here, so each pair shares one helper.
ps_err_e ps_pdread(ps_prochandle* ph, psaddr_t addr, void* buf, size_t size) {
  return read_process(ph, addr, buf, size);
}
ps_err_e ps_ptread(ps_prochandle* ph, psaddr_t addr, void* buf, size_t size) {
  return read_process(ph, addr, buf, size);
}
ps_err_e ps_pdwrite(ps_prochandle* ph, psaddr_t addr, const void* buf, size_t size) {
  return write_process(ph, addr, buf, size);
}
ps_err_e ps_ptwrite(ps_prochandle* ph, psaddr_t addr, const void* buf, size_t size) {
  return write_process(ph, addr, buf, size);
}

ps_err_e ps_lgetregs(ps_prochandle* ph, lwpid_t lwpid, prgregset_t gregset) {
  // The library's register block is handed on as an array of long, the form fill_gregset and
  // supply_gregset work with. Its layout must therefore match theirs.
  return get_registers(ph, lwpid, [&](regcache* r) { fill_gregset(r, reinterpret_cast<long*>(gregset), -1); });
}
ps_err_e ps_lsetregs(ps_prochandle* ph, lwpid_t lwpid, const prgregset_t gregset) {
  return set_registers(ph, lwpid, [&](regcache* r) { supply_gregset(r, reinterpret_cast<const long*>(gregset)); });
}
ps_err_e ps_lgetfpregs(ps_prochandle* ph, lwpid_t lwpid, prfpregset_t* fpregset) {
  // Floating-point registers travel in the layout of the i387 FSAVE instruction, both here and in
  // ps_lsetfpregs.
  return get_registers(ph, lwpid, [&](regcache* r) { i387_collect_fsave(r, -1, fpregset); });
}
ps_err_e ps_lsetfpregs(ps_prochandle* ph, lwpid_t lwpid, const prfpregset_t* fpregset) {
  return set_registers(ph, lwpid, [&](regcache* r) { i387_supply_fsave(r, -1, fpregset); });
}

// Stopping and continuing are the debugger's own affair, and there are no extended
// registers.
ps_err_e ps_pstop(ps_prochandle*) { return PS_OK; }
ps_err_e ps_pcontinue(ps_prochandle*) { return PS_OK; }
ps_err_e ps_lstop(ps_prochandle*, lwpid_t) { return PS_OK; }
ps_err_e ps_lcontinue(ps_prochandle*, lwpid_t) { return PS_OK; }

// Callbacks the header does not declare.
extern "C" {
// Declared with C linkage first, which the definitions below then inherit. Without these
// declarations the names would be mangled and the library could not find them.
ps_err_e ps_lgetxregsize(ps_prochandle*, lwpid_t, int*);
ps_err_e ps_lgetxregs(ps_prochandle*, lwpid_t, char*);
ps_err_e ps_lsetxregs(ps_prochandle*, lwpid_t, char*);
void ps_plog(const char* fmt, ...);
}

ps_err_e ps_lgetxregsize(ps_prochandle*, lwpid_t, int*) { return PS_OK; }
ps_err_e ps_lgetxregs(ps_prochandle*, lwpid_t, char*) { return PS_OK; }
ps_err_e ps_lsetxregs(ps_prochandle*, lwpid_t, char*) { return PS_OK; }

// Answers from the handle alone, so it needs neither the target nor with_ptid.
pid_t ps_getpid(ps_prochandle* ph) { return ph->pid; }

void ps_plog(const char* fmt, ...) {
  va_list args;
  va_start(args, fmt);
  // The library's messages go to the debugger's error stream, through its own output layer rather
  // than stdio.
  vfprintf_filtered(dorv_stderr, fmt, args);
  va_end(args);
}

