/*
 * Ties the thread library's view of the program to the stub's own thread list. thread_db_init
 * opens the agent, optionally plants a breakpoint that fires on thread creation, then identifies
 * the first thread and walks the rest. Both the walk and the breakpoint end in
 * find_new_threads_callback, which attaches to LWPs not yet in all_threads and stores their
 * handles in process_info. thread_db_known marks the entries whose handle and id are filled in;
 * thread-local look-ups need it and try find_one_thread once when it is unset. thread_agent is
 * shared by all of this, so init has to succeed first.
 */
#include "dorvserver/thread_db.h"

#include <cstdio>

#include "dorvserver/connection.h"
#include "dorvserver/errors.h"
#include "dorvserver/linux_low.h"
#include "dorvserver/mem_break.h"
#include "support/thread_db_texts.h"

td_thragent_t* thread_agent;
int thread_db_use_events;
int force_thread_events;

namespace {

int find_new_threads_callback(const td_thrhandle_t* th_p, void* data);
int find_one_thread(unsigned long lwpid);

// Per-thread reporting. A C library without the descriptor of the per-thread switch
// answers TD_NOCAPAB; the global mask set by td_ta_set_event already reports every
// creation there, so that answer is no failure.
void thread_db_enable_events(const td_thrhandle_t* th, unsigned long lwp) {
  td_err_e err = td_thr_event_enable(th, 1);
  if (err != TD_OK && err != TD_NOCAPAB)
    error("Cannot enable thread event reporting for %d: %s", static_cast<int>(lwp),
          thread_db_err_str(err));
}

// Runs when the creation breakpoint is hit. The thread that hit it may itself be unidentified
// still, so it is mapped before the new one is attached. A failed getmsg is only printed, and msg
// is then left unread. Returning 0 keeps the breakpoint in place for the next creation.
int thread_db_create_event(uint64_t) {
  debug_printf("Thread creation event.\n");
  td_event_msg_t msg;
  td_err_e err = td_ta_event_getmsg(thread_agent, &msg);
  if (err != TD_OK) std::fprintf(stderr, "thread getmsg err: %s\n", thread_db_err_str(err));
  process_info* p = get_thread_process(current_inferior);
  if (!p->thread_db_known) find_one_thread(p->lwpid);
  if (err == TD_OK) find_new_threads_callback(msg.th_p, nullptr);
  return 0;
}

// Two steps, in this order: the global mask asks the library to report TD_CREATE, then the library
// names the address it will pass through on that event, and a breakpoint goes there. Returns 0
// after a warning if either step fails.
int thread_db_enable_reporting() {
  td_thr_events_t events;
  td_event_emptyset(&events);
  td_event_addset(&events, TD_CREATE);
  td_err_e err = td_ta_set_event(thread_agent, &events);
  if (err != TD_OK) {
    warning("Unable to set global thread event mask: %s", thread_db_err_str(err));
    return 0;
  }
  td_notify_t notify;
  err = td_ta_event_addr(thread_agent, TD_CREATE, &notify);
  if (err != TD_OK) {
    warning("Unable to get location for thread creation breakpoint: %s", thread_db_err_str(err));
    return 0;
  }
  set_breakpoint_at(reinterpret_cast<uintptr_t>(notify.u.bptaddr), thread_db_create_event);
  return 1;
}

void maybe_attach_thread(const td_thrhandle_t* th_p, const td_thrinfo_t* ti_p) {
  unsigned long lwp = static_cast<unsigned long>(ti_p->ti_lid);
  // An LWP already listed is left untouched, so repeated walks and events attach to each thread
  // once.
  if (find_inferior_id(&all_threads, lwp) != nullptr) return;
  debug_printf("Attaching to thread %ld (LWP %d)\n", static_cast<long>(ti_p->ti_tid),
               static_cast<int>(ti_p->ti_lid));
  linux_attach_lwp(lwp);
  // The attach result is judged by looking the LWP up again: if it did not reach all_threads,
  // there is no process_info to fill and the thread is passed over with a warning.
  auto* thread = reinterpret_cast<server_thread*>(find_inferior_id(&all_threads, lwp));
  if (thread == nullptr) {
    warning("Could not attach to thread %ld (LWP %d)\n", static_cast<long>(ti_p->ti_tid),
            static_cast<int>(ti_p->ti_lid));
    return;
  }
  process_info* p = get_thread_process(thread);
  p->thread_db_known = 1;
  p->thread_id = ti_p->ti_tid;
  p->thread_handle = *th_p;
  if (thread_db_use_events) thread_db_enable_events(th_p, lwp);
}

int find_new_threads_callback(const td_thrhandle_t* th_p, void*) {
  td_thrinfo_t ti;
  td_err_e err = td_thr_get_info(th_p, &ti);
  if (err != TD_OK) error("Cannot get thread info: %s", thread_db_err_str(err));
  // Zombies and threads of unknown state are not attached to; 0 lets the walk go on to the next
  // thread.
  if (ti.ti_state == TD_THR_UNKNOWN || ti.ti_state == TD_THR_ZOMBIE) return 0;
  maybe_attach_thread(th_p, &ti);
  return 0;
}

// The library calls back through C; an error must not unwind through it.
int find_new_threads_guarded(const td_thrhandle_t* th_p, void* data) {
  try {
    return find_new_threads_callback(th_p, data);
  } catch (const server_error&) {
    // A nonzero answer ends the library's walk early.
    return 1;
  }
}

// Identifies an LWP that is already in the list; it never attaches. Returns 1 once the handle is
// stored, 0 if the LWP is not listed, maps to another LWP or has no thread id yet, and raises an
// error when the library refuses a query.
int find_one_thread(unsigned long lwpid) {
  auto* thread = reinterpret_cast<server_thread*>(find_inferior_id(&all_threads, lwpid));
  if (thread == nullptr) return 0;
  process_info* p = get_thread_process(thread);
  if (p->thread_db_known) return 1;
  td_thrhandle_t th;
  td_err_e err = td_ta_map_lwp2thr(thread_agent, static_cast<lwpid_t>(lwpid), &th);
  if (err != TD_OK)
    error("Cannot get thread handle for LWP %d: %s", static_cast<int>(lwpid), thread_db_err_str(err));
  td_thrinfo_t ti;
  err = td_thr_get_info(&th, &ti);
  if (err != TD_OK)
    error("Cannot get thread info for LWP %d: %s", static_cast<int>(lwpid), thread_db_err_str(err));
  debug_printf("Found thread %ld (LWP %d)\n", static_cast<long>(ti.ti_tid), static_cast<int>(ti.ti_lid));
  if (static_cast<unsigned long>(ti.ti_lid) != lwpid) {
    warning("PID mismatch!  Expected %ld, got %ld", static_cast<long>(lwpid), static_cast<long>(ti.ti_lid));
    return 0;
  }
  // Comes before the id test, so a thread whose id is still 0 gets its reporting switched on
  // although it stays unknown; a later call then tries it again.
  if (thread_db_use_events) thread_db_enable_events(&th, lwpid);
  if (ti.ti_tid == 0) return 0;  // the library is not ready yet
  p->thread_db_known = 1;
  p->thread_id = ti.ti_tid;
  p->thread_handle = th;
  return 1;
}

void thread_db_find_new_threads() {
  server_thread* first = first_thread();
  // The first thread must be identified before the walk. If it can't be yet, the walk is skipped
  // without an error.
  if (first == nullptr || !find_one_thread(first->entry.id)) return;
  td_err_e err = td_ta_thr_iter(thread_agent, find_new_threads_guarded, nullptr, TD_THR_ANY_STATE,
                                TD_THR_LOWEST_PRIORITY, TD_SIGNO_MASK, TD_THR_ANY_USER_FLAGS);
  if (err != TD_OK) error("Cannot find new threads: %s", thread_db_err_str(err));
}

// Every symbol the library may need, asked for now: later the debugger can't be asked.
void thread_db_look_up_symbols() {
  const char** names = td_symbol_list();
  for (; names != nullptr && *names != nullptr; ++names) {
    uint64_t unused;
    look_up_one_symbol(*names, &unused);
  }
}

}  // namespace

const char* thread_db_err_str(td_err_e err) {
  if (err == TD_VERSION) return "version mismatch between libthread_db and libpthread";
  return thread_db_result_text(static_cast<int>(err));
}

// Returns 1 when thread debugging is up, 0 when it is not. The pid is set before td_ta_new because
// the library hands proc_handle back in its callbacks, and thread_db_use_events before the walk
// because attaching reads it.
int thread_db_init(int use_events) {
  proc_handle.pid = current_inferior->entry.id;
  thread_db_use_events = use_events || force_thread_events;
  all_symbols_looked_up = 0;
  td_err_e err = td_ta_new(&proc_handle, &thread_agent);
  // A program without the thread library is an ordinary case, so no warning is given.
  if (err == TD_NOLIBTHREAD) return 0;
  if (err != TD_OK) {
    warning("error initializing thread_db library: %s", thread_db_err_str(err));
    return 0;
  }
  if (thread_db_use_events && !thread_db_enable_reporting()) return 0;
  thread_db_find_new_threads();
  thread_db_look_up_symbols();
  all_symbols_looked_up = 1;
  return 1;
}

void thread_db_forget() {
  if (thread_agent != nullptr) td_ta_delete(thread_agent);
  // Cleared so that a second call does not delete the agent twice.
  thread_agent = nullptr;
}

// Returns 0 with *address set, or a td_err_e code with *address untouched; TD_NOTHR means the
// thread could not be identified.
int thread_db_get_tls_address(void* thread, uint64_t offset, uint64_t load_module,
                              uint64_t* address) {
  auto* t = static_cast<server_thread*>(thread);
  process_info* p = get_thread_process(t);
  if (!p->thread_db_known) find_one_thread(p->lwpid);
  if (!p->thread_db_known) return TD_NOTHR;
  psaddr_t addr;
  td_err_e err = td_thr_tls_get_addr(&p->thread_handle,
                                     reinterpret_cast<psaddr_t>(static_cast<uintptr_t>(load_module)),
                                     static_cast<size_t>(offset), &addr);
  if (err != TD_OK) return err;
  *address = reinterpret_cast<uintptr_t>(addr);
  return 0;
}
