// The proc-service callbacks the thread-debugging library calls, exported from the
// program by name. None lets an error unwind into the library: each catches and
// answers PS_ERR.
#include <sys/ptrace.h>

#include <cstring>
#include <vector>

#include "dorvserver/connection.h"
#include "dorvserver/errors.h"
#include "dorvserver/linux_low.h"
#include "dorvserver/regcache.h"
#include "dorvserver/target.h"
#include "dorvserver/thread_db.h"

ps_prochandle proc_handle;

namespace {

constexpr int PTRACE_GET_THREAD_AREA_REQUEST = 25;

template <typename Body>
ps_err_e guarded(Body body) {
  try {
    return body();
  } catch (...) {
    return PS_ERR;
  }
}

}  // namespace

ps_err_e ps_pglobal_lookup(ps_prochandle*, const char*, const char* name, psaddr_t* sym_addr) {
  return guarded([&] {
    uint64_t addr;
    // The object name is ignored, so the symbol is looked up by its name alone. Any answer but 1
    // becomes PS_NOSYM, and sym_addr is left unset.
    if (look_up_one_symbol(name, &addr) != 1) return PS_NOSYM;
    *sym_addr = reinterpret_cast<psaddr_t>(static_cast<uintptr_t>(addr));
    return PS_OK;
  });
}

ps_err_e ps_pdread(ps_prochandle*, psaddr_t addr, void* buf, size_t size) {
  return guarded([&] {
    // The memory routine's result is passed on by a cast: 0 is PS_OK, and other values tell only
    // that the transfer failed, not which PS error it was.
    return static_cast<ps_err_e>(read_inferior_memory(reinterpret_cast<uintptr_t>(addr),
                                                      static_cast<unsigned char*>(buf),
                                                      static_cast<int>(size)));
  });
}

ps_err_e ps_pdwrite(ps_prochandle*, psaddr_t addr, const void* buf, size_t size) {
  return guarded([&] {
    return static_cast<ps_err_e>(write_inferior_memory(reinterpret_cast<uintptr_t>(addr),
                                                       static_cast<const unsigned char*>(buf),
                                                       static_cast<int>(size)));
  });
}

ps_err_e ps_lgetregs(ps_prochandle*, lwpid_t lwpid, prgregset_t gregset) {
  return guarded([&] {
    auto* thread = reinterpret_cast<server_thread*>(
        find_inferior_id(&all_threads, static_cast<unsigned long>(lwpid)));
    if (thread == nullptr) return PS_ERR;
    // The register code works on current_inferior, so the requested thread takes its place for the
    // call. Both the normal and the throwing path restore it; otherwise later requests would act
    // on the wrong thread.
    server_thread* saved = current_inferior;
    current_inferior = thread;
    try {
      // The general row of the register sets is the first.
      get_regcache(thread, 1);
      target_regsets[0].fill_function(gregset);
    } catch (...) {
      current_inferior = saved;
      throw;
    }
    current_inferior = saved;
    return PS_OK;
  });
}

// Setting registers and both floating-point calls are not offered; the library gets an error and
// nothing is changed.
ps_err_e ps_lsetregs(ps_prochandle*, lwpid_t, const prgregset_t) { return PS_ERR; }
ps_err_e ps_lgetfpregs(ps_prochandle*, lwpid_t, prfpregset_t*) { return PS_ERR; }
ps_err_e ps_lsetfpregs(ps_prochandle*, lwpid_t, const prfpregset_t*) { return PS_ERR; }

// The one callback here that reads the handle the library passes in.
pid_t ps_getpid(ps_prochandle* ph) { return static_cast<pid_t>(ph->pid); }

ps_err_e ps_get_thread_area(ps_prochandle*, lwpid_t lwpid, int idx, psaddr_t* base) {
  // Receives the four words of the kernel's user_desc: entry number, base address, limit and
  // flags. Word 1 is the base the library wants; idx selects the descriptor and travels in the
  // address argument.
  unsigned int desc[4];
  if (ptrace(static_cast<__ptrace_request>(PTRACE_GET_THREAD_AREA_REQUEST), lwpid,
             reinterpret_cast<void*>(idx), desc) < 0)
    return PS_ERR;
  *base = reinterpret_cast<psaddr_t>(static_cast<uintptr_t>(desc[1]));
  return PS_OK;
}
