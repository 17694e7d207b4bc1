// The C library's thread-debugging library: loading it, pushing the thread layer when the
// program uses threads, finding the threads and attaching their LWPs, and the creation
// and death events reported at the breakpoints the library names.
#include "dorv/linux/thread_db.h"

#include <csignal>
#include <cstdio>
#include <cstring>
#include <dlfcn.h>
#include <unistd.h>

#include <set>
#include <string>

#include "dorv/arch/dorvarch.h"
#include "dorv/arch/registry.h"
#include "dorv/breakpoint/breakpoint.h"
#include "dorv/errors/errors.h"
#include "dorv/errors/exceptions.h"
#include "dorv/infrun/infrun.h"
#include "dorv/infrun/thread.h"
#include "dorv/linux/linux_nat.h"
#include "dorv/linux/thread_db_layer.h"
#include "dorv/output/pager.h"
#include "dorv/shell/defs.h"
#include "dorv/target/exec.h"
#include "dorv/output/ui_file.h"
#include "dorv/text/utils.h"
#include "dorv/value/regcache.h"
#include "support/thread_db_texts.h"
#include "zel/zel.h"

target_ops thread_db_ops;
target_ops* target_beneath;
int using_thread_db;
ps_prochandle proc_handle;
td_thragent_t* thread_agent;
CORE_ADDR td_create_bp_addr;
CORE_ADDR td_death_bp_addr;

decltype(&td_init) td_init_p;
decltype(&td_ta_new) td_ta_new_p;
decltype(&td_ta_map_id2thr) td_ta_map_id2thr_p;
decltype(&td_ta_map_lwp2thr) td_ta_map_lwp2thr_p;
decltype(&td_ta_thr_iter) td_ta_thr_iter_p;
decltype(&td_thr_validate) td_thr_validate_p;
decltype(&td_thr_get_info) td_thr_get_info_p;
decltype(&td_ta_event_addr) td_ta_event_addr_p;
decltype(&td_ta_set_event) td_ta_set_event_p;
decltype(&td_ta_event_getmsg) td_ta_event_getmsg_p;
decltype(&td_thr_event_enable) td_thr_event_enable_p;
decltype(&td_thr_tls_get_addr) td_thr_tls_get_addr_p;
decltype(&td_ta_delete) td_ta_delete_p;

namespace {

const char kLibraryName[] = "libthread_db.so.1";

bool thread_signals_checked;
bool library_path_told;
sigset_t thread_stop_set;
sigset_t thread_print_set;

bool dead_state(td_thr_state_e state) { return state == TD_THR_UNKNOWN || state == TD_THR_ZOMBIE; }

template <typename F>
bool look_up(void* handle, const char* name, F* out, bool required) {
  void* sym = dlsym(handle, name);
  if (sym == nullptr) {
    if (required) warning(_("Symbol \"%s\" not found in libthread_db: %s"), name, dlerror());
    return false;
  }
  *out = reinterpret_cast<F>(sym);
  return true;
}

// The thread library's own signals are neither stopped at nor shown.
void check_thread_signals() {
  if (thread_signals_checked) return;
  thread_signals_checked = true;
  sigset_t mask;
  sigemptyset(&mask);
  lin_thread_get_thread_signals(&mask);
  sigemptyset(&thread_stop_set);
  sigemptyset(&thread_print_set);
  for (int i = 1; i <= 64 && i < NSIG; i++) {
    if (!sigismember(&mask, i)) continue;
    int sig = static_cast<int>(target_signal_from_host(i));
    if (signal_stop_update(sig, 0)) sigaddset(&thread_stop_set, i);
    if (signal_print_update(sig, 0)) sigaddset(&thread_print_set, i);
  }
}

td_err_e enable_thread_event(td_event_e event, CORE_ADDR* bp_addr) {
  td_notify_t notify;
  td_err_e err = td_ta_event_addr_p(thread_agent, event, &notify);
  if (err != TD_OK) return err;
  CORE_ADDR address = dorvarch_convert_from_func_ptr_addr(current_dorvarch, library_address(notify.u.bptaddr),
                                                          &current_target);
  create_thread_event_breakpoint(address);
  *bp_addr = address;
  return TD_OK;
}

// Death events are reported by every C library this system runs on (versions after 2.1).
bool library_reports_deaths() { return true; }

void enable_thread_event_reporting() {
  if (td_ta_event_addr_p == nullptr || td_ta_set_event_p == nullptr || td_ta_event_getmsg_p == nullptr ||
      td_thr_event_enable_p == nullptr)
    return;
  td_thr_events_t events;
  td_event_emptyset(&events);
  td_event_addset(&events, TD_CREATE);
  bool deaths = library_reports_deaths();
  if (deaths) td_event_addset(&events, TD_DEATH);
  td_err_e err = td_ta_set_event_p(thread_agent, &events);
  if (err != TD_OK) {
    warning(_("Unable to set global thread event mask: %s"), thread_db_err_str(err));
    return;
  }
  remove_thread_event_breakpoints();
  td_create_bp_addr = 0;
  td_death_bp_addr = 0;
  err = enable_thread_event(TD_CREATE, &td_create_bp_addr);
  if (err != TD_OK) {
    warning(_("Unable to get location for thread creation breakpoint: %s"), thread_db_err_str(err));
    return;
  }
  if (!deaths) return;
  err = enable_thread_event(TD_DEATH, &td_death_bp_addr);
  if (err != TD_OK) warning(_("Unable to get location for thread death breakpoint: %s"), thread_db_err_str(err));
}

// Per-thread reporting. A library that has no per-thread switch for this C library
// answers "capability not available"; the global mask then reports for every thread.
// For a thread with a descriptor of its own, the C library's library sets the flag in
// the descriptor and then also the flag kept for an initial thread not yet set up, found
// by a symbol that a stripped C library does not export: that second step answers a
// generic error although the thread reports its events, so the answer is no failure.
void enable_thread_events_of(const td_thrhandle_t* th, ptid_t ptid) {
  if (td_thr_event_enable_p == nullptr) return;
  td_err_e err = td_thr_event_enable_p(th, 1);
  if (err == TD_ERR && th->th_unique != 0) return;
  if (err != TD_OK && err != TD_NOCAPAB)
    error(_("Cannot enable thread event reporting for %s: %s"), target_pid_to_str(ptid), thread_db_err_str(err));
}

void detach_thread(ptid_t ptid) {
  thread_info* tp = find_thread_pid(ptid);
  if (print_thread_events) printf_unfiltered(_("[%s exited]\n"), target_pid_to_str(ptid));
  if (tp != nullptr) thread_private(tp)->exiting = 1;
}

void find_one_new_thread(const td_thrhandle_t* th_p) {
  td_thrinfo_t ti;
  td_err_e err = td_thr_get_info_p(th_p, &ti);
  if (err != TD_OK) error(_("find_new_threads_callback: cannot get thread info: %s"), thread_db_err_str(err));
  if (dead_state(ti.ti_state)) return;
  ptid_t ptid = ptid_build(ptid_get_pid(inferior_ptid), ti.ti_lid, static_cast<long>(ti.ti_tid));
  if (ti.ti_tid == 0) {
    // The main thread before the library has set itself up.
    enable_thread_events_of(th_p, ptid);
    return;
  }
  if (!in_thread_list(ptid)) attach_thread(ptid, th_p, &ti);
}

// One walk over the library's thread list. A library reading another build of the C
// library than its own can see a list that runs in a circle: the walk ends at the first
// descriptor met twice, after kMaxThreads threads, or when a quit or termination is
// asked for.
constexpr size_t kMaxThreads = 1 << 16;

struct thread_walk {
  std::set<psaddr_t> seen;
  bool cut = false;

  // False, with the walk cut, at a descriptor met before or past kMaxThreads.
  bool visit(const td_thrhandle_t* th_p) {
    if (seen.size() < kMaxThreads && seen.insert(th_p->th_unique).second) return true;
    cut = true;
    return false;
  }
};

// Called by the library: no error may unwind through it, so one is shown and the walk
// goes on with the next thread.
int find_new_threads_callback(const td_thrhandle_t* th_p, void* data) {
  auto* walk = static_cast<thread_walk*>(data);
  try {
    if (quit_flag || terminate_requested) {
      walk->cut = true;
      return 1;
    }
    if (!walk->visit(th_p)) return 1;
    dorv_exception ex = try_catch(RETURN_MASK_ALL, [&] { find_one_new_thread(th_p); });
    if (ex.reason < 0) exception_print(dorv_stderr, ex);
  } catch (...) {
  }
  return 0;
}

// The pid of a process whose C library the thread library was found not to read: it
// was told once, and the layer stays off for that process.
int refused_pid;

// Whether the library's record of the current LWP, stopped, names that LWP. A library
// that reads another build of the C library than its own finds records of garbage (LWP
// ids that are addresses); a thread not yet set up (thread id 0) tells nothing.
bool library_reads_current_lwp() {
  long lwp = ptid_get_lwp(inferior_ptid) != 0 ? ptid_get_lwp(inferior_ptid) : ptid_get_pid(inferior_ptid);
  td_thrhandle_t th;
  if (td_ta_map_lwp2thr_p(thread_agent, static_cast<lwpid_t>(lwp), &th) != TD_OK) return true;
  td_thrinfo_t ti;
  if (td_thr_get_info_p(&th, &ti) != TD_OK) return true;
  return ti.ti_tid == 0 || ti.ti_lid == lwp;
}

// A walk that only checks: every live thread listed runs on an LWP of the process.
struct task_check {
  thread_walk walk;
  int pid;
  bool foreign = false;
};

int check_task_callback(const td_thrhandle_t* th_p, void* data) {
  auto* check = static_cast<task_check*>(data);
  if (!check->walk.visit(th_p)) return 1;
  td_thrinfo_t ti;
  if (td_thr_get_info_p(th_p, &ti) != TD_OK || dead_state(ti.ti_state) || ti.ti_tid == 0) return 0;
  std::string task = "/proc/" + std::to_string(check->pid) + "/task/" + std::to_string(ti.ti_lid);
  if (ti.ti_lid <= 0 || access(task.c_str(), F_OK) != 0) {
    check->foreign = true;
    return 1;
  }
  return 0;
}

bool library_reads_process() {
  if (!library_reads_current_lwp()) return false;
  task_check check;
  check.pid = ptid_get_pid(inferior_ptid);
  td_ta_thr_iter_p(thread_agent, check_task_callback, &check, TD_THR_ANY_STATE, TD_THR_LOWEST_PRIORITY,
                   TD_SIGNO_MASK, TD_THR_ANY_USER_FLAGS);
  return !check.foreign;
}

// The library does not read this process: told once, and the agent let go.
void refuse_process() {
  warning(_("Cannot initialize thread debugging library: %s"), thread_db_err_str(TD_VERSION));
  refused_pid = ptid_get_pid(inferior_ptid);
  release_thread_agent();
}

}  // namespace

void release_thread_agent() {
  if (td_ta_delete_p != nullptr && thread_agent != nullptr) td_ta_delete_p(thread_agent);
  thread_agent = nullptr;
}

CORE_ADDR library_address(psaddr_t address) {
  if (exec_zel == nullptr) layer_assert("thread_db", "exec_zel");
  auto raw = reinterpret_cast<uintptr_t>(address);
  if (zel_get_sign_extend_vma(exec_zel))
    return static_cast<CORE_ADDR>(static_cast<LONGEST>(static_cast<intptr_t>(raw)));
  return static_cast<CORE_ADDR>(raw);
}

[[noreturn]] void layer_assert(const char* function, const char* condition) {
  internal_error(__FILE__, __LINE__, _("%s: Assertion `%s' failed."), function, condition);
}

private_thread_info* thread_private(thread_info* tp) {
  if (tp->priv == nullptr) tp->priv = static_cast<private_thread_info*>(xzalloc(sizeof *tp->priv));
  return tp->priv;
}

const char* thread_db_err_str(td_err_e err) {
  switch (static_cast<int>(err)) {
    case 21: return "thread has not yet allocated TLS for given module";
    case 22: return "versions of libpthread and libthread_db do not match";
    case 23: return "there is no TLS segment in the given module";
    default: return thread_db_result_text(static_cast<int>(err));
  }
}

bool thread_db_load() {
  void* handle = dlopen(kLibraryName, RTLD_NOW);
  if (handle == nullptr) {
    fprintf_unfiltered(dorv_stderr, "\n\ndlopen failed on '%s' - %s\n", kLibraryName, dlerror());
    fprintf_unfiltered(dorv_stderr, "DORV will not be able to debug pthreads.\n\n");
    return false;
  }
  if (!look_up(handle, "td_init", &td_init_p, true) || !look_up(handle, "td_ta_new", &td_ta_new_p, true) ||
      !look_up(handle, "td_ta_map_id2thr", &td_ta_map_id2thr_p, true) ||
      !look_up(handle, "td_ta_map_lwp2thr", &td_ta_map_lwp2thr_p, true) ||
      !look_up(handle, "td_ta_thr_iter", &td_ta_thr_iter_p, true) ||
      !look_up(handle, "td_thr_validate", &td_thr_validate_p, true) ||
      !look_up(handle, "td_thr_get_info", &td_thr_get_info_p, true)) {
    td_ta_new_p = nullptr;
    return false;
  }
  td_err_e err = td_init_p();
  if (err != TD_OK) {
    warning(_("Cannot initialize libthread_db: %s"), thread_db_err_str(err));
    td_ta_new_p = nullptr;
    return false;
  }
  look_up(handle, "td_ta_event_addr", &td_ta_event_addr_p, false);
  look_up(handle, "td_ta_set_event", &td_ta_set_event_p, false);
  look_up(handle, "td_ta_event_getmsg", &td_ta_event_getmsg_p, false);
  look_up(handle, "td_thr_event_enable", &td_thr_event_enable_p, false);
  look_up(handle, "td_thr_tls_get_addr", &td_thr_tls_get_addr_p, false);
  look_up(handle, "td_ta_delete", &td_ta_delete_p, false);
  return true;
}

void disable_thread_event_reporting() {
  if (td_ta_set_event_p != nullptr && thread_agent != nullptr) {
    td_thr_events_t events;
    td_event_emptyset(&events);
    td_ta_set_event_p(thread_agent, &events);
  }
  remove_thread_event_breakpoints();
  td_create_bp_addr = 0;
  td_death_bp_addr = 0;
}

namespace {

// After an attach the stop that made the current thread came before this layer: its
// LWP is named by the listed thread that it runs.
void current_thread_from_lwp() {
  if (ptid_get_tid(inferior_ptid) != 0) return;
  long lwp = ptid_get_lwp(inferior_ptid) != 0 ? ptid_get_lwp(inferior_ptid) : ptid_get_pid(inferior_ptid);
  thread_info* tp = iterate_over_threads(
      [](thread_info* t, void* data) {
        return static_cast<int>(ptid_get_tid(t->ptid) != 0 && ptid_get_lwp(t->ptid) == *static_cast<long*>(data));
      },
      &lwp);
  if (tp != nullptr) inferior_ptid = tp->ptid;
}

}  // namespace

void check_for_thread_db() {
  if (td_ta_new_p == nullptr) return;
  if (!library_path_told) {
    library_path_told = true;
    if (info_verbose) {
      Dl_info info;
      const char* path = kLibraryName;
      if (dladdr(reinterpret_cast<void*>(td_ta_new_p), &info) != 0 && info.dli_fname != nullptr)
        path = info.dli_fname;
      printf_unfiltered(_("Using host libthread_db library \"%s\".\n"), path);
    }
  }
  if (using_thread_db || !target_has_execution() || !target_can_run(&current_target)) return;
  if (refused_pid != 0 && refused_pid == ptid_get_pid(inferior_ptid)) return;
  proc_handle.pid = ptid_get_pid(inferior_ptid);
  td_err_e err = td_ta_new_p(&proc_handle, &thread_agent);
  if (err == TD_NOLIBTHREAD) return;
  if (err != TD_OK) {
    warning(_("Cannot initialize thread debugging library: %s"), thread_db_err_str(err));
    return;
  }
  if (!library_reads_process()) {
    refuse_process();
    return;
  }
  printf_unfiltered(_("[Thread debugging using libthread_db enabled]\n"));
  push_target(&thread_db_ops);
  using_thread_db = 1;
  enable_thread_event_reporting();
  thread_db_find_new_threads_silently();
  current_thread_from_lwp();
}

void thread_db_switch_fork() {
  if (!using_thread_db) return;
  // The agent reads the process it was made for: the new current one needs its own.
  release_thread_agent();
  init_thread_list();
  proc_handle.pid = ptid_get_pid(inferior_ptid);
  td_err_e err = td_ta_new_p(&proc_handle, &thread_agent);
  if (err != TD_OK) {
    warning(_("Cannot initialize thread debugging library: %s"), thread_db_err_str(err));
    thread_agent = nullptr;
    unpush_target(&thread_db_ops);
    using_thread_db = 0;
    return;
  }
  // The process's threads were there before: they are listed without being told as new.
  int saved_print = print_thread_events;
  print_thread_events = 0;
  thread_db_find_new_threads_silently();
  print_thread_events = saved_print;
  current_thread_from_lwp();
}

void thread_db_follow_vfork_child() {
  // Until its exec the child runs in its parent's memory, where the library would find the
  // parent's threads. It is asked again when the exec brings the child a program of its
  // own; till then the child is its one LWP.
  if (using_thread_db) {
    release_thread_agent();
    unpush_target(&thread_db_ops);
    using_thread_db = 0;
  }
  remove_thread_event_breakpoints();
  init_thread_list();
  add_thread_silent(inferior_ptid);
}

void thread_db_follow_fork_child() {
  if (using_thread_db) {
    thread_db_switch_fork();
    return;
  }
  init_thread_list();
  check_for_thread_db();
}

void thread_db_find_new_threads_silently() {
  // A program that has not set up its thread lists yet fails the walk; its threads are
  // found at a later stop.
  dorv_exception ex = try_catch(RETURN_MASK_ERROR, [] { thread_db_find_new_threads(); });
  (void)ex;
}

void thread_db_find_new_threads() {
  thread_walk walk;
  td_err_e err = td_ta_thr_iter_p(thread_agent, find_new_threads_callback, &walk, TD_THR_ANY_STATE,
                                  TD_THR_LOWEST_PRIORITY, TD_SIGNO_MASK, TD_THR_ANY_USER_FLAGS);
  QUIT;
  if (err != TD_OK && !walk.cut) error(_("Cannot find new threads: %s"), thread_db_err_str(err));
}

void forget_refused_process() { refused_pid = 0; }

bool thread_db_keep_layer() {
  if (library_reads_process()) return true;
  refuse_process();
  return false;
}

void attach_thread(ptid_t ptid, const td_thrhandle_t* th_p, const td_thrinfo_t* ti_p) {
  thread_info* tp = find_thread_pid(ptid);
  if (tp != nullptr) {
    // A thread whose death was seen may come back with a reused id.
    if (tp->priv == nullptr || !tp->priv->exiting) return;
    delete_thread(ptid);
  }
  check_thread_signals();
  if (dead_state(ti_p->ti_state)) return;
  if (lin_lwp_attach_lwp(ptid_build(ptid_get_pid(ptid), ti_p->ti_lid, 0)) < 0) return;
  tp = add_thread(ptid);
  thread_private(tp);
  enable_thread_events_of(th_p, ptid);
}

int thread_get_info_callback(const td_thrhandle_t* th_p, thread_info** out) {
  td_thrinfo_t ti;
  td_err_e err = td_thr_get_info_p(th_p, &ti);
  if (err != TD_OK) error(_("thread_get_info_callback: cannot get thread info: %s"), thread_db_err_str(err));
  ptid_t ptid = ptid_build(ptid_get_pid(inferior_ptid), ti.ti_lid, static_cast<long>(ti.ti_tid));
  thread_info* tp = find_thread_pid(ptid);
  bool dead = dead_state(ti.ti_state);
  if (!dead && tp == nullptr) {
    attach_thread(ptid, th_p, &ti);
    tp = find_thread_pid(ptid);
    if (tp == nullptr) layer_assert("thread_get_info_callback", "thread_info != NULL");
  }
  *out = tp;
  if (tp != nullptr) {
    private_thread_info* priv = thread_private(tp);
    priv->th = *th_p;
    priv->handle_valid = 1;
    priv->ti = ti;
    priv->ti_valid = 1;
  }
  return dead ? TD_THR_ZOMBIE : 0;
}

ptid_t thread_from_lwp(ptid_t ptid) {
  if (ptid_get_lwp(ptid) == 0) ptid = ptid_build(ptid_get_pid(ptid), ptid_get_pid(ptid), 0);
  if (ptid_get_lwp(ptid) == 0) layer_assert("thread_from_lwp", "is_lwp (ptid)");
  td_thrhandle_t th;
  td_err_e err = td_ta_map_lwp2thr_p(thread_agent, static_cast<lwpid_t>(ptid_get_lwp(ptid)), &th);
  if (err != TD_OK)
    error(_("Cannot find user-level thread for LWP %ld: %s"), ptid_get_lwp(ptid), thread_db_err_str(err));
  thread_info* tp = nullptr;
  if (thread_get_info_callback(&th, &tp) == TD_THR_ZOMBIE && tp == nullptr) return pid_to_ptid(-1);
  if (tp == nullptr || !tp->priv->ti_valid)
    layer_assert("thread_from_lwp", "thread_info && thread_info->private->ti_valid");
  return ptid_build(ptid_get_pid(ptid), ptid_get_lwp(ptid), static_cast<long>(tp->priv->ti.ti_tid));
}

ptid_t lwp_from_thread(ptid_t ptid) { return ptid_build(ptid_get_pid(ptid), ptid_get_lwp(ptid), 0); }

void check_event(ptid_t ptid) {
  CORE_ADDR stop_pc = read_pc_pid(ptid) - dorvarch_decr_pc_after_break(current_dorvarch);
  if (stop_pc != td_create_bp_addr && stop_pc != td_death_bp_addr) return;
  // A message can't be matched to a hit: every pending one is taken now.
  while (true) {
    td_event_msg_t msg;
    td_err_e err = td_ta_event_getmsg_p(thread_agent, &msg);
    if (err == TD_NOMSG) return;
    if (err != TD_OK) error(_("Cannot get thread event message: %s"), thread_db_err_str(err));
    td_thrinfo_t ti;
    err = td_thr_get_info_p(msg.th_p, &ti);
    if (err != TD_OK) error(_("Cannot get thread info: %s"), thread_db_err_str(err));
    ptid_t thread = ptid_build(ptid_get_pid(ptid), ti.ti_lid, static_cast<long>(ti.ti_tid));
    switch (msg.event) {
      case TD_CREATE: attach_thread(thread, msg.th_p, &ti); break;
      case TD_DEATH:
        if (!in_thread_list(thread)) error(_("Spurious thread death event."));
        detach_thread(thread);
        break;
      default: error(_("Spurious thread event."));
    }
  }
}
