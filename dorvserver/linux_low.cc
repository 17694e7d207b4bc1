#include "dorvserver/linux_low.h"

#include <elf.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/ptrace.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "dorv/signals/signals.h"
#include "dorvserver/connection.h"
#include "dorvserver/errors.h"
#include "dorvserver/hostio.h"
#include "dorvserver/i386_low.h"
#include "dorvserver/mem_break.h"
#include "dorvserver/regcache.h"
#include "dorvserver/server.h"
#include "dorvserver/thread_db.h"

int thread_db_active;
int linux_supports_tracefork_flag;
unsigned long signal_pid;
int pass_signals[151];

namespace {

constexpr int PTRACE_EVENT_CLONE_CODE = 3;

int stopping_threads;
int must_set_ptrace_flags;
// The LWP of the last event collected (gone from the lists when that was its end).
unsigned long last_event_lwp;
int tkill_failed;

server_thread* process_thread(process_info* p) {
  return reinterpret_cast<server_thread*>(find_inferior_id(&all_threads, p->lwpid));
}

process_info* add_process(unsigned long lwpid) {
  auto* p = static_cast<process_info*>(std::calloc(1, sizeof(process_info)));
  p->head.id = lwpid;
  p->lwpid = lwpid;
  add_inferior_to_list(&all_processes, &p->head);
  return p;
}

void free_process(process_info* p) {
  while (p->queued_signals != nullptr) {
    queued_signal* q = p->queued_signals;
    p->queued_signals = q->prev;
    std::free(q);
  }
  std::free(p);
}

void remove_process(process_info* p) {
  remove_inferior(&all_processes, &p->head);
  if (server_thread* t = process_thread(p)) remove_thread(t);
  free_process(p);
}

// The program has gone (killed, detached, ended): nothing learnt of it is kept for the
// next one, which the extended protocol may start or attach, and whose libraries lie
// elsewhere: its threads, the stub's breakpoints, the thread library's agent and the
// symbol addresses the debugger gave.
void clear_all() {
  for (inferior_list_entry* e = all_processes.head; e != nullptr;) {
    inferior_list_entry* next = e->next;
    free_process(get_process(e));
    e = next;
  }
  all_processes = {};
  clear_inferiors();
  forget_all_breakpoints();
  thread_db_forget();
  thread_db_active = 0;
  forget_symbols();
}

// Clone events, and for a started program its end with the stub's: whatever ends the
// stub (a fatal error before serving, a signal from outside) takes the program with it,
// where it would otherwise run on untraced. An attached process is left to run.
void set_clone_option(unsigned long lwp) {
  long options = PTRACE_O_TRACECLONE | (attached ? 0 : PTRACE_O_EXITKILL);
  ptrace(PTRACE_SETOPTIONS, lwp, nullptr, reinterpret_cast<void*>(options));
}

uint64_t get_stop_pc() {
  uint64_t pc = the_low_target.get_pc();
  process_info* p = get_thread_process(current_inferior);
  if (!p->stepping) pc -= static_cast<uint64_t>(the_low_target.decr_pc_after_break);
  return pc;
}

void queue_signal(process_info* p, int sig, const unsigned char* info) {
  auto* q = static_cast<queued_signal*>(std::calloc(1, sizeof(queued_signal)));
  q->signal = sig;
  if (info != nullptr) std::memcpy(q->info, info, sizeof q->info);
  q->prev = p->queued_signals;
  p->queued_signals = q;
}

int check_removed_breakpoint(process_info* p) {
  if (!p->stopped_at_breakpoint) return 0;
  server_thread* saved = current_inferior;
  current_inferior = process_thread(p);
  uint64_t stop_pc = get_stop_pc();
  int consumed = 0;
  if (stop_pc != p->breakpoint_stop_pc) {
    debug_printf("Ignoring, PC was changed.  Old PC was 0x%08llx\n",
                 static_cast<unsigned long long>(p->breakpoint_stop_pc));
    p->stopped_at_breakpoint = 0;
  } else if (!the_low_target.breakpoint_at(stop_pc)) {
    debug_printf("Removed breakpoint.\n");
    the_low_target.set_pc(stop_pc);
    p->stopped_at_breakpoint = 0;
    p->has_pending_status = 0;
    p->pending_status = 0;
    consumed = 1;
  }
  current_inferior = saved;
  return consumed;
}

// A thread that hit a breakpoint while the others were being stopped: its pc goes back
// to the breakpoint and the hit is forgotten, so that its registers show where it is
// and it traps again once resumed (if the breakpoint is still there). Answers whether
// the hit was cancelled.
bool cancel_breakpoint_hit(process_info* p) {
  if (!p->stopped_at_breakpoint) return false;
  server_thread* saved = current_inferior;
  current_inferior = process_thread(p);
  uint64_t stop_pc = get_stop_pc();
  bool cancelled = stop_pc == p->breakpoint_stop_pc && the_low_target.breakpoint_at(stop_pc);
  if (cancelled) {
    debug_printf("Cancelled the breakpoint hit of LWP %ld at 0x%08llx\n", static_cast<long>(p->lwpid),
                 static_cast<unsigned long long>(stop_pc));
    the_low_target.set_pc(stop_pc);
    p->stopped_at_breakpoint = 0;
  }
  current_inferior = saved;
  return cancelled;
}

void linux_resume_one_process(process_info* p, int step, int sig, const unsigned char* info) {
  if (!p->stopped) return;
  if (sig != 0 && (p->has_pending_status || p->queued_signals != nullptr ||
                   p->reinsert_address != 0)) {
    queue_signal(p, sig, info);
    sig = 0;
  }
  if (p->has_pending_status && !check_removed_breakpoint(p)) return;
  if (p->reinsert_address != 0) {
    if (!step) debug_printf("BAD - reinserting but not stepping.\n");
    step = 1;
    if (sig != 0) {
      queue_signal(p, sig, info);
      sig = 0;
    }
  }
  check_removed_breakpoint(p);
  if (p->reinsert_address == 0 && p->queued_signals != nullptr) {
    // The oldest queued signal goes first.
    queued_signal** link = &p->queued_signals;
    while ((*link)->prev != nullptr) link = &(*link)->prev;
    queued_signal* q = *link;
    *link = nullptr;
    sig = q->signal;
    static const unsigned char zeros[128] = {};
    if (std::memcmp(q->info, zeros, sizeof zeros) != 0)
      ptrace(PTRACE_SETSIGINFO, p->lwpid, nullptr, q->info);
    std::free(q);
  }
  debug_printf("Resuming process %ld (%s, signal %d, stop %s)\n", static_cast<long>(p->lwpid),
               step ? "step" : "continue", sig, p->sigstop_expected ? "expected" : "not expected");
  if (server_thread* t = process_thread(p)) regcache_invalidate_one(t);
  p->stepping = step;
  p->stopped = 0;
  errno = 0;
  ptrace(step ? PTRACE_SINGLESTEP : PTRACE_CONT, p->lwpid, nullptr,
         reinterpret_cast<void*>(static_cast<long>(sig)));
  if (errno != 0) perror_with_name("ptrace");
}

// An LWP other than WAITED that has ended, collected: its id and status, or 0 when none has.
// Each LWP is asked on its own, so that its stops (which the kernel reports to a tracer
// whatever the wait asks for) stay where they are.
pid_t collect_other_exit(pid_t waited, int* status) {
  for (inferior_list_entry* e = all_processes.head; e != nullptr; e = e->next) {
    pid_t lwp = static_cast<pid_t>(get_process(e)->lwpid);
    if (lwp == waited) continue;
    siginfo_t info;
    info.si_pid = 0;
    if (waitid(P_PID, static_cast<id_t>(lwp), &info, WEXITED | WNOHANG | WNOWAIT | __WALL) != 0 ||
        info.si_pid != lwp || (info.si_code != CLD_EXITED && info.si_code != CLD_KILLED && info.si_code != CLD_DUMPED))
      continue;
    pid_t ret;
    do ret = waitpid(lwp, status, __WALL);
    while (ret < 0 && errno == EINTR);
    if (ret == lwp) return ret;
  }
  return 0;
}

void linux_wait_for_process(process_info** childp, int* wstatp) {
  long to_wait = *childp != nullptr ? static_cast<long>((*childp)->lwpid) : -1;
  for (;;) {
    int status;
    pid_t ret = waitpid(static_cast<pid_t>(to_wait), &status, WNOHANG | __WALL);
    if (ret < 0) {
      if (errno == EINTR) continue;
      // ECHILD too: no child is left to report, and waiting on would never end.
      perror_with_name("waitpid");
    }
    // The process's leader reports its end only after every other LWP's end has been
    // collected: while one LWP is waited for, the others' ends are collected too.
    if (ret == 0 && to_wait != -1) ret = collect_other_exit(static_cast<pid_t>(to_wait), &status);
    if (ret == 0) {
      usleep(1000);
      continue;
    }
    process_info* p = get_process(find_inferior_id(&all_processes, static_cast<unsigned long>(ret)));
    if (p == nullptr) {
      // A new thread whose first stop came before its parent's clone event.
      if (WIFSTOPPED(status)) add_pid_to_list(&stopped_pids, static_cast<unsigned long>(ret));
      continue;
    }
    p->stopped = 1;
    p->stopped_at_breakpoint = 0;
    p->last_status = status;
    if (!(WIFSTOPPED(status) && (WSTOPSIG(status) == 32 || WSTOPSIG(status) == 33)))
      debug_printf("Got an event from %d (%x)\n", static_cast<int>(ret), status);
    *childp = p;
    *wstatp = status;
    return;
  }
}

void handle_extended_wait(process_info* p, int wstat) {
  if ((wstat >> 16) != PTRACE_EVENT_CLONE_CODE) return;
  unsigned long new_pid = 0;
  ptrace(PTRACE_GETEVENTMSG, p->lwpid, nullptr, &new_pid);
  int status = W_STOPCODE(SIGSTOP);
  if (!pull_pid_from_list(&stopped_pids, new_pid)) {
    pid_t ret;
    do ret = waitpid(static_cast<pid_t>(new_pid), &status, __WALL);
    while (ret < 0 && errno == EINTR);
    if (ret < 0) perror_with_name("waiting for new child");
    if (static_cast<unsigned long>(ret) != new_pid)
      warning("wait returned unexpected PID %d", static_cast<int>(ret));
    else if (!WIFSTOPPED(status))
      warning("wait returned unexpected status 0x%x", status);
  }
  set_clone_option(new_pid);
  process_info* np = add_process(new_pid);
  add_thread(new_pid, np, static_cast<unsigned int>(new_pid));
  np->stopped = 1;
  np->last_status = status;
  if (WIFSTOPPED(status) && WSTOPSIG(status) == SIGSTOP) {
    if (!stopping_threads) linux_resume_one_process(np, 0, 0, nullptr);
  } else {
    np->sigstop_expected = 1;
    if (stopping_threads) {
      np->has_pending_status = 1;
      np->pending_status = status;
    } else {
      linux_resume_one_process(np, 0, WIFSTOPPED(status) ? WSTOPSIG(status) : 0, nullptr);
    }
  }
  linux_resume_one_process(p, p->stepping, 0, nullptr);
}

int status_pending_p(process_info* p) {
  if (!p->has_pending_status) return 0;
  if (check_removed_breakpoint(p)) {
    // The trap was the debugger's breakpoint, removed meanwhile: run on at once.
    linux_resume_one_process(p, p->stepping, 0, nullptr);
    return 0;
  }
  return 1;
}

bool ignored_signal(process_info* p, int sig) {
  if (p->stepping) return false;
  if (thread_db_active && (sig == 32 || sig == 33)) return true;
  int tsig = target_signal_from_host(sig);
  return tsig < 151 && pass_signals[tsig] && !(sig == SIGSTOP && stopping_threads);
}

int linux_wait_for_event(server_thread* child) {
  process_info* event_child = nullptr;
  if (child != nullptr) {
    process_info* p = get_thread_process(child);
    if (p->has_pending_status && !check_removed_breakpoint(p)) event_child = p;
  } else {
    for (inferior_list_entry* e = all_processes.head; e != nullptr; e = e->next)
      if (status_pending_p(get_process(e))) {
        event_child = get_process(e);
        break;
      }
  }
  if (event_child != nullptr) {
    event_child->has_pending_status = 0;
    current_inferior = process_thread(event_child);
    return event_child->pending_status;
  }

  for (;;) {
    process_info* p = child != nullptr ? get_thread_process(child) : nullptr;
    int wstat;
    linux_wait_for_process(&p, &wstat);
    server_thread* thread = process_thread(p);
    if (thread == nullptr) error("event from unknown child");
    current_inferior = thread;

    last_event_lwp = p->lwpid;
    if (WIFEXITED(wstat) || WIFSIGNALED(wstat)) {
      if (all_threads.head == all_threads.tail) return wstat;
      bool asked = child != nullptr && p == get_thread_process(child);
      remove_process(p);
      current_inferior = first_thread();
      if (asked) return wstat;
      // Another LWP's end, collected while the one asked for was waited for.
      if (child != nullptr) current_inferior = child;
      continue;
    }
    int sig = WSTOPSIG(wstat);
    if (sig == SIGSTOP && p->sigstop_expected) {
      debug_printf("Expected stop.\n");
      p->sigstop_expected = 0;
      set_clone_option(p->lwpid);
      linux_resume_one_process(p, p->stepping, 0, nullptr);
      continue;
    }
    if (sig == SIGTRAP && (wstat >> 16) != 0) {
      handle_extended_wait(p, wstat);
      continue;
    }
    if (ignored_signal(p, sig)) {
      debug_printf("Ignored signal %d for LWP %ld.\n", sig, static_cast<long>(p->lwpid));
      unsigned char info[128];
      bool have_info = ptrace(PTRACE_GETSIGINFO, p->lwpid, nullptr, info) == 0;
      linux_resume_one_process(p, 0, sig, have_info ? info : nullptr);
      continue;
    }
    if (sig != SIGTRAP || the_low_target.get_pc == nullptr) return wstat;

    uint64_t stop_pc = get_stop_pc();
    if (p->reinsert_address != 0) {
      reinsert_breakpoint(p->reinsert_address);
      p->reinsert_address = 0;
      linux_resume_one_process(p, 0, 0, nullptr);
      continue;
    }
    if (int hit = check_breakpoints(stop_pc)) {
      p->stopped_at_breakpoint = 1;
      p->breakpoint_stop_pc = stop_pc;
      if (hit == 2) {
        linux_resume_one_process(p, 0, 0, nullptr);
      } else if (the_low_target.breakpoint_reinsert_addr != nullptr) {
        reinsert_breakpoint_by_bp(stop_pc, the_low_target.breakpoint_reinsert_addr());
        linux_resume_one_process(p, 0, 0, nullptr);
      } else {
        p->reinsert_address = stop_pc;
        uninsert_breakpoint(stop_pc);
        linux_resume_one_process(p, 1, 0, nullptr);
      }
      continue;
    }
    if (p->stepping) {
      p->stepping = 0;
      return wstat;
    }
    if (the_low_target.breakpoint_at(stop_pc)) {
      p->stopped_at_breakpoint = 1;
      p->breakpoint_stop_pc = stop_pc;
    }
    return wstat;
  }
}

void wait_for_sigstop(process_info* p) {
  server_thread* saved = current_inferior;
  unsigned long saved_id = saved != nullptr ? saved->entry.id : 0;
  unsigned long lwp = p->lwpid;
  int wstat = linux_wait_for_event(process_thread(p));
  process_info* still = get_process(find_inferior_id(&all_processes, lwp));
  if (still != nullptr && WIFSTOPPED(wstat) && WSTOPSIG(wstat) != SIGSTOP) {
    debug_printf("LWP %ld stopped with non-sigstop status %06x\n", static_cast<long>(lwp), wstat);
    still->sigstop_expected = 1;
    if (WSTOPSIG(wstat) != SIGTRAP || !cancel_breakpoint_hit(still)) {
      still->has_pending_status = 1;
      still->pending_status = wstat;
    }
  }
  if (find_inferior_id(&all_threads, saved_id) != nullptr) {
    current_inferior = saved;
  } else {
    debug_printf("Previously current thread died.\n");
    set_desired_inferior(0);
  }
}

void stop_all_processes() {
  stopping_threads = 1;
  for (inferior_list_entry* e = all_processes.head; e != nullptr; e = e->next) {
    process_info* p = get_process(e);
    if (p->stopped) continue;
    if (p->sigstop_expected) {
      debug_printf("Have pending sigstop for process %ld\n", static_cast<long>(p->lwpid));
      p->sigstop_expected = 0;
    } else {
      debug_printf("Sending sigstop to process %ld\n", static_cast<long>(p->lwpid));
      kill_lwp(p->lwpid, SIGSTOP);
    }
  }
  // Waiting for one LWP may collect others' ends and remove them: the list is walked
  // afresh after each.
  for (;;) {
    inferior_list_entry* e = all_processes.head;
    while (e != nullptr && get_process(e)->stopped) e = e->next;
    if (e == nullptr) break;
    wait_for_sigstop(get_process(e));
  }
  stopping_threads = 0;
}

// --- the operations of the record ---

int linux_create_inferior(char* program, char** allargs) {
  pid_t pid = fork();
  if (pid < 0) perror_with_name("fork");
  if (pid == 0) {
    ptrace(PTRACE_TRACEME, 0, nullptr, nullptr);
    signal(33, SIG_DFL);
    setpgid(0, 0);
    execv(program, allargs);
    if (errno == ENOENT) execvp(program, allargs);
    int err = errno;
    char text[512];
    int n = std::snprintf(text, sizeof text, "Cannot exec %s: %s.\n", program, std::strerror(err));
    if (n > 0) {
      ssize_t ignored = write(2, text, static_cast<std::size_t>(n) < sizeof text ? n : sizeof text - 1);
      (void)ignored;
    }
    _exit(127);
  }
  process_info* p = add_process(static_cast<unsigned long>(pid));
  add_thread(static_cast<unsigned long>(pid), p, static_cast<unsigned int>(pid));
  must_set_ptrace_flags = 1;
  signal_pid = static_cast<unsigned long>(pid);
  return pid;
}

int linux_attach(unsigned long pid) {
  linux_attach_lwp(pid);
  must_set_ptrace_flags = 1;
  get_process(find_inferior_id(&all_processes, pid))->sigstop_expected = 0;
  signal_pid = pid;
  return 0;
}

// Every LWP gets SIGKILL and is reaped with a blocking wait, the main one last, so that
// a kill always ends.
void reap_killed(unsigned long lwp) {
  for (;;) {
    int status;
    pid_t ret = waitpid(static_cast<pid_t>(lwp), &status, __WALL);
    if (ret < 0 && errno == EINTR) continue;
    if (ret < 0 || !WIFSTOPPED(status)) return;
  }
}

void linux_kill() {
  server_thread* first = first_thread();
  if (first == nullptr) return;
  for (server_thread* t = first; t != nullptr; t = next_thread(t)) kill_lwp(t->entry.id, SIGKILL);
  for (server_thread* t = next_thread(first); t != nullptr; t = next_thread(t))
    reap_killed(t->entry.id);
  reap_killed(first->entry.id);
  clear_all();
}

// Lets one stopped LWP go; an LWP that is gone already has nothing left to detach.
bool detach_lwp(unsigned long lwp) {
  return ptrace(PTRACE_DETACH, static_cast<pid_t>(lwp), nullptr, nullptr) == 0 || errno == ESRCH;
}

int linux_detach() {
  delete_all_breakpoints();
  // Every LWP is settled and has its registers back before any of them runs: a detached
  // LWP may end the whole process at once (an exit, a trap nobody traces), and the
  // others could not be written after that.
  for (server_thread* t = first_thread(), *next; t != nullptr; t = next) {
    next = next_thread(t);
    process_info* p = get_thread_process(t);
    check_removed_breakpoint(p);
    if (p->sigstop_expected) {
      p->sigstop_expected = 0;
      if (p->stopped) linux_resume_one_process(p, 0, 0, nullptr);
      // The wait may find the LWP's end, which removes its thread.
      unsigned long lwp = t->entry.id;
      linux_wait_for_event(t);
      if (find_inferior_id(&all_threads, lwp) == nullptr) continue;
    }
    regcache_invalidate_one(t);
  }
  // The main LWP goes last, as for a kill.
  int result = 0;
  server_thread* first = first_thread();
  if (first != nullptr) {
    for (server_thread* t = next_thread(first); t != nullptr; t = next_thread(t))
      if (!detach_lwp(t->entry.id)) result = -1;
    if (!detach_lwp(first->entry.id)) result = -1;
  }
  clear_all();
  return result;
}

void linux_join() {
  for (;;) {
    int status;
    pid_t ret = waitpid(static_cast<pid_t>(signal_pid), &status, 0);
    if (ret < 0 && errno == EINTR) continue;
    if (ret < 0 || WIFEXITED(status) || WIFSIGNALED(status)) return;
  }
}

int linux_thread_alive(unsigned long lwpid) {
  return find_inferior_id(&all_threads, lwpid) != nullptr;
}

void linux_resume(resume_action* actions) {
  for (server_thread* t = first_thread(); t != nullptr; t = next_thread(t)) {
    process_info* p = get_thread_process(t);
    resume_action* a = actions;
    while (a->thread != static_cast<unsigned long>(-1) && a->thread != t->entry.id) ++a;
    p->current_action = a;
  }
  bool pending = false;
  for (inferior_list_entry* e = all_processes.head; e != nullptr; e = e->next) {
    process_info* p = get_process(e);
    if (p->current_action != nullptr && !p->current_action->leave_stopped &&
        p->has_pending_status && !check_removed_breakpoint(p))
      pending = true;
  }
  debug_printf(pending ? "Not resuming, pending status\n" : "Resuming, no pending status\n");
  for (inferior_list_entry* e = all_processes.head; e != nullptr;) {
    inferior_list_entry* next = e->next;
    process_info* p = get_process(e);
    resume_action* a = p->current_action;
    p->current_action = nullptr;
    e = next;
    if (a == nullptr || a->leave_stopped) continue;
    if (pending) {
      if (a->sig != 0) {
        unsigned char info[128];
        bool same = WIFSTOPPED(p->last_status) && WSTOPSIG(p->last_status) == a->sig &&
                    ptrace(PTRACE_GETSIGINFO, p->lwpid, nullptr, info) == 0;
        queue_signal(p, a->sig, same ? info : nullptr);
      }
      continue;
    }
    int step = a->step;
    if (a->thread == static_cast<unsigned long>(-1) && p->stepping) step = 1;
    linux_resume_one_process(p, step, a->sig, nullptr);
  }
}

unsigned char linux_wait(char* status) {
  for (;;) {
    server_thread* child = nullptr;
    if (names_one_thread(cont_thread)) {
      child = reinterpret_cast<server_thread*>(find_inferior_id(&all_threads, cont_thread));
      if (child == nullptr) {
        resume_action all = {static_cast<unsigned long>(-1), 0, 0, 0};
        linux_resume(&all);
      }
    }
    int w = linux_wait_for_event(child);
    stop_all_processes();
    if (must_set_ptrace_flags && current_inferior != nullptr) {
      set_clone_option(current_inferior->entry.id);
      must_set_ptrace_flags = 0;
    }
    if (WIFEXITED(w) || WIFSIGNALED(w)) {
      // Only the last LWP's end is the program's; another's was collected while it was
      // the one waited for (the thread continued alone), and the wait goes on, for
      // every thread when that was the one let run.
      if (find_inferior_id(&all_threads, last_event_lwp) == nullptr) continue;
      if (WIFEXITED(w)) {
        std::fprintf(stderr, "\nChild exited with retcode = %x \n", WEXITSTATUS(w));
        *status = 'W';
        clear_all();
        return static_cast<unsigned char>(WEXITSTATUS(w));
      }
      if (WIFSIGNALED(w)) {
        std::fprintf(stderr, "\nChild terminated with signal = %x \n", WTERMSIG(w));
        *status = 'X';
        clear_all();
        return static_cast<unsigned char>(target_signal_from_host(WTERMSIG(w)));
      }
    }
    *status = 'T';
    return static_cast<unsigned char>(target_signal_from_host(WSTOPSIG(w)));
  }
}

void linux_look_up_symbols() {
  if (thread_db_active) return;
  thread_db_active = thread_db_init(!linux_supports_tracefork_flag);
}

// Runs inside the SIGIO handler: only system calls.
void linux_request_interrupt() {
  if (names_one_thread(cont_thread) && current_inferior != nullptr)
    kill_lwp(current_inferior->entry.id, SIGINT);
  else
    kill(static_cast<pid_t>(signal_pid), SIGINT);
}

int linux_read_auxv(uint64_t offset, unsigned char* myaddr, unsigned int len) {
  if (current_inferior == nullptr) return -1;
  char path[64];
  std::snprintf(path, sizeof path, "/proc/%ld/auxv", static_cast<long>(current_inferior->entry.id));
  int fd = open(path, O_RDONLY);
  if (fd < 0) return -1;
  // The seek is 64-bit: a narrower one took an offset of 2^32 or all ones for 0 and read
  // the vector from its start.
  if (offset != 0 && (offset > static_cast<uint64_t>(INT64_MAX) ||
                      lseek64(fd, static_cast<off64_t>(offset), SEEK_SET) != static_cast<off64_t>(offset))) {
    close(fd);
    return -1;
  }
  ssize_t n = read(fd, myaddr, len);
  close(fd);
  return static_cast<int>(n);
}

int linux_insert_watchpoint(char, uint64_t, int) { return 1; }
int linux_remove_watchpoint(char, uint64_t, int) { return 1; }
int linux_stopped_by_watchpoint() { return 0; }
uint64_t linux_stopped_data_address() { return 0; }
const char* linux_arch_string() { return the_low_target.arch_string; }

// --- the fork-event probe ---

// The children share the stub's memory and run on small stacks of their own, so they
// make raw system calls only.
constexpr int PROBE_STACK = 65536;

int probe_grandchild(void*) {
  syscall(SYS_exit, 0);
  return 0;
}

char* probe_stack;

int probe_child(void*) {
  syscall(SYS_ptrace, PTRACE_TRACEME, 0, 0, 0);
  syscall(SYS_kill, syscall(SYS_getpid), SIGSTOP);
  clone(probe_grandchild, probe_stack + 2 * PROBE_STACK, CLONE_VM | SIGCHLD, nullptr);
  syscall(SYS_exit, 0);
  return 0;
}

void kill_and_wait(pid_t pid) {
  for (;;) {
    kill(pid, SIGKILL);
    int status;
    pid_t ret = waitpid(pid, &status, __WALL);
    if (ret < 0 && errno == EINTR) continue;
    if (ret < 0 || !WIFSTOPPED(status)) return;
  }
}

void linux_test_for_tracefork() {
  linux_supports_tracefork_flag = 0;
  probe_stack = static_cast<char*>(std::malloc(2 * PROBE_STACK));
  pid_t child = clone(probe_child, probe_stack + PROBE_STACK, CLONE_VM | SIGCHLD, nullptr);
  if (child < 0) {
    std::free(probe_stack);
    perror_with_name("clone");
  }
  int status;
  pid_t ret;
  do ret = waitpid(child, &status, 0);
  while (ret < 0 && errno == EINTR);
  if (ret < 0) perror_with_name("waitpid");
  if (ret != child) {
    warning("linux_test_for_tracefork: waitpid: unexpected result %d.", static_cast<int>(ret));
  } else if (!WIFSTOPPED(status)) {
    warning("linux_test_for_tracefork: waitpid: unexpected status %d.", status);
  } else if (ptrace(PTRACE_SETOPTIONS, child, nullptr, reinterpret_cast<void*>(PTRACE_O_TRACEFORK)) != 0) {
    kill_and_wait(child);
    std::free(probe_stack);
    return;
  } else if (ptrace(PTRACE_CONT, child, nullptr, nullptr) != 0) {
    warning("linux_test_for_tracefork: failed to resume child");
  } else {
    do ret = waitpid(child, &status, 0);
    while (ret < 0 && errno == EINTR);
    if (ret == child && WIFSTOPPED(status) && (status >> 16) == PTRACE_EVENT_FORK) {
      unsigned long second = 0;
      if (ptrace(PTRACE_GETEVENTMSG, child, nullptr, &second) == 0 && second != 0) {
        linux_supports_tracefork_flag = 1;
        kill_and_wait(static_cast<pid_t>(second));
      }
    } else {
      warning("linux_test_for_tracefork: unexpected result from waitpid (%d, status 0x%x)",
              static_cast<int>(ret), status);
    }
  }
  kill_and_wait(child);
  std::free(probe_stack);
}

}  // namespace

bool linux_process_is_64bit(unsigned long pid) {
  char path[64];
  std::snprintf(path, sizeof path, "/proc/%lu/exe", pid);
  int fd = open(path, O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  unsigned char ident[EI_NIDENT];
  bool elf64 = read(fd, ident, sizeof ident) == static_cast<ssize_t>(sizeof ident) &&
               std::memcmp(ident, ELFMAG, SELFMAG) == 0 && ident[EI_CLASS] == ELFCLASS64;
  close(fd);
  return elf64;
}

const server_target_ops linux_target_ops = {
    linux_create_inferior,
    linux_attach,
    linux_kill,
    linux_detach,
    linux_join,
    linux_thread_alive,
    linux_resume,
    linux_wait,
    linux_fetch_registers,
    linux_store_registers,
    linux_read_memory,
    linux_write_memory,
    linux_look_up_symbols,
    linux_request_interrupt,
    linux_read_auxv,
    linux_insert_watchpoint,
    linux_remove_watchpoint,
    linux_stopped_by_watchpoint,
    linux_stopped_data_address,
    nullptr,
    thread_db_get_tls_address,
    linux_arch_string,
    nullptr,
    hostio_last_error_from_errno,
};

process_info* get_thread_process(server_thread* thread) {
  return static_cast<process_info*>(thread->target_data);
}

int linux_attach_lwp(unsigned long lwpid) {
  if (ptrace(PTRACE_ATTACH, lwpid, nullptr, nullptr) != 0) {
    int err = errno;
    if (all_threads.head == nullptr)
      error("Cannot attach to process %ld: %s (%d)", static_cast<long>(lwpid),
            std::strerror(err), err);
    std::fprintf(stderr, "Cannot attach to process %ld: %s (%d)\n", static_cast<long>(lwpid),
                 std::strerror(err), err);
    return -1;
  }
  // The clone option is set at the LWP's first stop, when ptrace can reach it.
  process_info* p = add_process(lwpid);
  add_thread(lwpid, p, static_cast<unsigned int>(lwpid));
  if (!stopping_threads) p->sigstop_expected = 1;
  return 0;
}

void kill_lwp(unsigned long lwpid, int signo) {
  if (!tkill_failed) {
    if (syscall(SYS_tkill, static_cast<long>(lwpid), signo) == 0) return;
    if (errno != ENOSYS) return;
    tkill_failed = 1;
  }
  kill(static_cast<pid_t>(lwpid), signo);
}

void initialize_low() {
  thread_db_active = 0;
  set_target_ops(&linux_target_ops);
  set_breakpoint_data(the_low_target.breakpoint, the_low_target.breakpoint_len);
  init_registers();
  signal(33, SIG_IGN);
  linux_test_for_tracefork();
}
