// The "multi-thread" target: the thread layer's operations over the LWP layer, turning
// thread ptids into LWP ptids on the way down and back on the way up, and the
// thread-local storage of a thread.
#include <cstdio>

#include "dorv/breakpoint/breakpoint.h"
#include "dorv/errors/errors.h"
#include "dorv/errors/exceptions.h"
#include "dorv/infrun/thread.h"
#include "dorv/linux/linux_nat.h"
#include "dorv/linux/thread_db_layer.h"
#include "dorv/objfiles/objfiles.h"
#include "dorv/shell/observer.h"
#include "dorv/target/exec.h"
#include "dorv/text/utils.h"

namespace {

bool is_thread(ptid_t ptid) { return ptid_get_tid(ptid) != 0; }

int invalidate_thread(thread_info* tp, void*) {
  if (tp->priv != nullptr) {
    tp->priv->handle_valid = 0;
    tp->priv->ti_valid = 0;
  }
  return 0;
}

void thread_db_map_id2thr(thread_info* tp, bool fatal) {
  private_thread_info* priv = thread_private(tp);
  if (priv->handle_valid) return;
  td_err_e err = td_ta_map_id2thr_p(thread_agent, static_cast<thread_t>(ptid_get_tid(tp->ptid)), &priv->th);
  if (err != TD_OK) {
    if (fatal) error(_("Cannot find thread %ld: %s"), ptid_get_tid(tp->ptid), thread_db_err_str(err));
    return;
  }
  priv->handle_valid = 1;
}

// The layer goes, and the library's agent for the process with it.
void unpush_thread_layer() {
  unpush_target(&thread_db_ops);
  using_thread_db = 0;
  release_thread_agent();
}

// With the process gone, the event breakpoints are only forgotten, not taken out of its
// memory.
void pop_thread_layer() {
  remove_thread_event_breakpoints();
  td_create_bp_addr = 0;
  td_death_bp_addr = 0;
  unpush_thread_layer();
}

void thread_db_resume(ptid_t ptid, int step, target_signal signo) {
  cleanup* old_chain = save_inferior_ptid();
  if (ptid_get_pid(ptid) == -1)
    inferior_ptid = lwp_from_thread(inferior_ptid);
  else if (is_thread(ptid))
    ptid = lwp_from_thread(ptid);
  // Handles and information may change while the program runs.
  iterate_over_threads(invalidate_thread, nullptr);
  target_beneath->to_resume(ptid, step, signo);
  do_cleanups(old_chain);
}

ptid_t thread_db_wait(ptid_t ptid, target_waitstatus* ourstatus) {
  if (ptid_get_pid(ptid) != -1 && is_thread(ptid)) ptid = lwp_from_thread(ptid);
  ptid = target_beneath->to_wait(ptid, ourstatus);
  switch (ourstatus->kind) {
    case TARGET_WAITKIND_EXITED:
    case TARGET_WAITKIND_SIGNALLED: return pid_to_ptid(-1);
    case TARGET_WAITKIND_EXECD:
      // The new program's thread library, if it has one, comes with its libraries. The
      // event keeps the LWP's ptid: the process's later events come with it too, and a
      // bare process id would make the next one look like a new thread's.
      pop_thread_layer();
      forget_refused_process();
      return ptid;
    case TARGET_WAITKIND_STOPPED:
      // The main thread becomes known at the first stop after the library set itself up.
      if (thread_list == nullptr) {
        if (!thread_db_keep_layer()) {
          pop_thread_layer();
          return ptid;
        }
        thread_db_find_new_threads_silently();
      }
      if (ourstatus->value.sig == TARGET_SIGNAL_TRAP) check_event(ptid);
      break;
    default: break;
  }
  if (thread_list != nullptr) {
    if (!ptid_equal(trap_ptid, null_ptid)) trap_ptid = thread_from_lwp(trap_ptid);
    ptid = thread_from_lwp(ptid);
    // The thread died meanwhile.
    if (ptid_get_pid(ptid) == -1) ourstatus->kind = TARGET_WAITKIND_SPURIOUS;
  }
  return ptid;
}

// Detached, the process goes on without the debugger: the layer goes without mourning,
// since the process is no longer the debugger's to wait for.
void thread_db_detach(char* args, int from_tty) {
  disable_thread_event_reporting();
  inferior_ptid = lwp_from_thread(inferior_ptid);
  proc_handle.pid = 0;
  target_beneath->to_detach(args, from_tty);
  unpush_thread_layer();
}

void thread_db_kill() {
  inferior_ptid = lwp_from_thread(inferior_ptid);
  target_beneath->to_kill();
}

void thread_db_mourn_inferior() {
  proc_handle.pid = 0;
  target_beneath->to_mourn_inferior();
  pop_thread_layer();
}

char* thread_db_pid_to_str(ptid_t ptid) {
  if (is_thread(ptid)) {
    static char buf[64];
    std::snprintf(buf, sizeof buf, in_thread_list(ptid) ? "Thread 0x%lx (LWP %ld)" : "Thread 0x%lx (LWP %ld) (Missing)",
                  static_cast<unsigned long>(ptid_get_tid(ptid)), ptid_get_lwp(ptid));
    return buf;
  }
  if (target_beneath->to_pid_to_str != nullptr) return target_beneath->to_pid_to_str(ptid);
  return normal_pid_to_str(ptid);
}

char* thread_db_extra_thread_info(thread_info* tp) {
  if (tp->priv != nullptr && tp->priv->exiting) return const_cast<char*>("Exiting");
  return nullptr;
}

CORE_ADDR thread_db_get_thread_local_address(ptid_t ptid, CORE_ADDR lm, CORE_ADDR offset) {
  if (!is_thread(ptid)) {
    if (thread_list == nullptr) thread_db_find_new_threads();
    for (thread_info* tp = thread_list; tp != nullptr; tp = tp->next)
      if (ptid_get_lwp(tp->ptid) == ptid_get_lwp(ptid)) {
        ptid = tp->ptid;
        break;
      }
  }
  if (!is_thread(ptid)) {
    if (target_beneath->to_get_thread_local_address != nullptr)
      return target_beneath->to_get_thread_local_address(ptid, lm, offset);
    throw_error(ERROR_TLS_GENERIC, _("TLS not supported on this target"));
  }
  if (td_thr_tls_get_addr_p == nullptr) throw_error(ERROR_TLS_NO_LIBRARY_SUPPORT, _("No TLS library support"));
  if (lm == 0) layer_assert("thread_db_get_thread_local_address", "lm != 0");
  thread_info* tp = find_thread_pid(ptid);
  if (tp == nullptr) layer_assert("thread_db_get_thread_local_address", "thread_info");
  thread_db_map_id2thr(tp, true);
  psaddr_t address;
  td_err_e err = td_thr_tls_get_addr_p(&tp->priv->th, reinterpret_cast<psaddr_t>(static_cast<uintptr_t>(lm)),
                                       static_cast<size_t>(offset), &address);
  if (err == TD_TLSDEFER) throw_error(ERROR_TLS_NOT_ALLOCATED_YET, _("TLS not allocated yet"));
  if (err != TD_OK) throw_error(ERROR_TLS_GENERIC, "%s", thread_db_err_str(err));
  return library_address(address);
}

void thread_db_new_objfile(objfile* objfile) {
  if (objfile != nullptr) check_for_thread_db();
}

void init_thread_db_ops() {
  thread_db_ops.to_shortname = "multi-thread";
  thread_db_ops.to_longname = "multi-threaded child process.";
  thread_db_ops.to_doc = "Threads and pthreads support.";
  thread_db_ops.to_detach = thread_db_detach;
  thread_db_ops.to_resume = thread_db_resume;
  thread_db_ops.to_wait = thread_db_wait;
  thread_db_ops.to_kill = thread_db_kill;
  thread_db_ops.to_mourn_inferior = thread_db_mourn_inferior;
  thread_db_ops.to_find_new_threads = thread_db_find_new_threads;
  thread_db_ops.to_pid_to_str = thread_db_pid_to_str;
  thread_db_ops.to_stratum = thread_stratum;
  thread_db_ops.to_has_thread_control = 1;
  thread_db_ops.to_extra_thread_info = thread_db_extra_thread_info;
  thread_db_ops.to_get_thread_local_address = thread_db_get_thread_local_address;
  thread_db_ops.to_magic = OPS_MAGIC;
}

}  // namespace

void thread_db_init(target_ops* target) { target_beneath = target; }

void _initialize_thread_db() {
  if (!thread_db_load()) return;
  init_thread_db_ops();
  add_target(&thread_db_ops);
  observer_attach_new_objfile(thread_db_new_objfile);
}
