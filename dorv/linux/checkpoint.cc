// The fork list and checkpoints. A checkpoint is a copy of the program made by calling
// its own fork: the child stays stopped, and restarting it later gives it back the
// registers and descriptor offsets of the moment it was taken (parent and child share
// their open files, so the offsets move on while the parent runs).
#include "dorv/linux/checkpoint.h"

#include <dirent.h>
#include <signal.h>
#include <sys/ptrace.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "dorv/cli/command.h"
#include "dorv/cli/settings.h"
#include "dorv/errors/errors.h"
#include "dorv/errors/exceptions.h"
#include "dorv/frame/frame.h"
#include "dorv/infrun/infrun.h"
#include "dorv/infrun/stack.h"
#include "dorv/linux/linux_nat.h"
#include "dorv/linux/thread_db.h"
#include "dorv/objfiles/minsyms.h"
#include "dorv/output/pager.h"
#include "dorv/expr/parse.h"
#include "dorv/symtab/pc_lookup.h"
#include "dorv/symtab/symtab.h"
#include "dorv/target/target.h"
#include "dorv/output/ui_file.h"
#include "dorv/text/utils.h"
#include "dorv/value/regcache.h"
#include "dorv/value/valops.h"
#include "dorv/value/value.h"

fork_info* fork_list;
int detach_fork = 1;

namespace {

int highest_fork_num;

void free_fork(fork_info* fp) {
  if (fp->savedregs != nullptr) regcache_xfree(fp->savedregs);
  delete fp;
}

// The program's own lseek: the new offset, or -1 when the call fails (a descriptor that
// cannot seek, or a program without lseek).
long call_lseek(int fd, long offset, int whence) {
  char exp[80];
  snprintf(exp, sizeof exp, "lseek (%d, %ld, %d)", fd, offset, whence);
  long result = -1;
  try_catch(RETURN_MASK_ERROR, [&] { result = static_cast<long>(parse_and_eval_long(exp)); });
  return result;
}

// PTRACE_KILL alone does not end a process held at a fork event: SIGKILL does.
void kill_and_reap(int pid) {
  kill(pid, SIGKILL);
  int status;
  pid_t got;
  do {
    got = waitpid(pid, &status, 0);
  } while (got == pid && WIFSTOPPED(status));
}

// The descriptor numbers listed in /proc/PID/fd ("self" for the debugger); false when the
// directory cannot be read.
bool list_descriptors(const std::string& pid, std::vector<int>* fds) {
  DIR* d = opendir(("/proc/" + pid + "/fd").c_str());
  if (d == nullptr) return false;
  while (dirent* de = readdir(d))
    if (de->d_name[0] >= '0' && de->d_name[0] <= '9') fds->push_back(std::atoi(de->d_name));
  closedir(d);
  return true;
}

// Whether the program's descriptor is one open file with one of the debugger's own (its
// inherited standard output, say): moving its offset back would move the debugger's too,
// and the debugger would write over its own output.
bool shared_with_debugger(int pid, int fd, const std::vector<int>& own) {
  constexpr int kKcmpFile = 0;
  for (int mine : own)
    if (syscall(SYS_kcmp, pid, getpid(), kKcmpFile, fd, mine) == 0) return true;
  return false;
}

// The argument of a command as a number, or the error REQUIRED without one.
long number_argument(const char* args, const char* required) {
  if (args == nullptr || *args == '\0') error("%s", required);
  return static_cast<long>(parse_and_eval_long(args));
}

bool is_current(const fork_info* fp) { return ptid_get_pid(fp->ptid) == ptid_get_pid(inferior_ptid); }

}  // namespace

fork_info* add_fork(int pid) {
  // A list begun afresh: the current process, the main one, is id 0, entered first
  // when another process starts the list.
  if (fork_list == nullptr) {
    highest_fork_num = -1;
    if (pid != ptid_get_pid(inferior_ptid)) add_fork(ptid_get_pid(inferior_ptid));
  }
  fork_info* fp = new fork_info{};
  fp->ptid = ptid_build(pid, pid, 0);
  fp->num = ++highest_fork_num;
  fp->next = fork_list;
  fork_list = fp;
  return fp;
}

// A record stands for its whole process: the thread layer names the current one by a
// thread ptid, the list by (pid, pid, 0), so records are matched by pid.
void delete_fork(ptid_t ptid) {
  for (fork_info** link = &fork_list; *link != nullptr; link = &(*link)->next) {
    if (ptid_get_pid((*link)->ptid) != ptid_get_pid(ptid)) continue;
    fork_info* fp = *link;
    *link = fp->next;
    free_fork(fp);
    break;
  }
  // With one process left the debugger is back to debugging a single process.
  if (fork_list != nullptr && fork_list->next == nullptr && is_current(fork_list)) {
    free_fork(fork_list);
    fork_list = nullptr;
  }
}

fork_info* find_fork_ptid(ptid_t ptid) { return find_fork_pid(ptid_get_pid(ptid)); }

fork_info* find_fork_id(int num) {
  for (fork_info* fp = fork_list; fp != nullptr; fp = fp->next)
    if (fp->num == num) return fp;
  return nullptr;
}

fork_info* find_fork_pid(int pid) {
  for (fork_info* fp = fork_list; fp != nullptr; fp = fp->next)
    if (ptid_get_pid(fp->ptid) == pid) return fp;
  return nullptr;
}

ptid_t fork_id_to_ptid(int num) {
  fork_info* fp = find_fork_id(num);
  return fp != nullptr ? fp->ptid : pid_to_ptid(-1);
}

int forks_exist_p() { return fork_list != nullptr; }

void init_fork_list() {
  while (fork_list != nullptr) {
    fork_info* fp = fork_list;
    fork_list = fp->next;
    free_fork(fp);
  }
}

void fork_save_infrun_state(fork_info* fp, int clobber_regs) {
  if (fp->savedregs != nullptr) regcache_xfree(fp->savedregs);
  fp->savedregs = regcache_dup(get_current_regcache());
  fp->clobber_regs = clobber_regs;
  fp->pc = read_pc();
  if (!clobber_regs) return;

  int pid = ptid_get_pid(fp->ptid);
  std::vector<int> fds, own;
  if (!list_descriptors(std::to_string(pid), &fds)) return;
  list_descriptors("self", &own);
  int maxfd = 0;
  for (int fd : fds) maxfd = std::max(maxfd, fd);
  fp->maxfd = maxfd;
  fp->filepos.assign(static_cast<size_t>(maxfd) + 1, -1);
  for (int fd : fds)
    if (!shared_with_debugger(pid, fd, own)) fp->filepos[static_cast<size_t>(fd)] = call_lseek(fd, 0, SEEK_CUR);
}

void fork_load_infrun_state(fork_info* fp) {
  inferior_ptid = fp->ptid;
  linux_nat_switch_fork(inferior_ptid);
  thread_db_switch_fork();
  if (fp->savedregs != nullptr && fp->clobber_regs) regcache_cpy(get_current_regcache(), fp->savedregs);
  registers_changed();
  reinit_frame_cache();
  stop_pc = read_pc();
  nullify_last_target_wait_ptid();
  for (size_t fd = 0; fd < fp->filepos.size(); fd++)
    if (fp->filepos[fd] != -1) call_lseek(static_cast<int>(fd), fp->filepos[fd], SEEK_SET);
}

void linux_fork_killall() {
  for (fork_info* fp = fork_list; fp != nullptr; fp = fp->next) {
    ptrace(PTRACE_KILL, ptid_get_pid(fp->ptid), nullptr, nullptr);
    kill_and_reap(ptid_get_pid(fp->ptid));
  }
  init_fork_list();
}

void linux_fork_mourn_inferior() {
  // Collected here for a process of our own; an attached one reports only to its parent.
  int status;
  waitpid(ptid_get_pid(inferior_ptid), &status, 0);
  delete_fork(inferior_ptid);
  // One record at least is left: delete_fork keeps the last one while it is not current.
  if (fork_list == nullptr)
    internal_error(__FILE__, __LINE__, _("%s: Assertion `%s' failed."), "linux_fork_mourn_inferior", "fork_list");
  fork_load_infrun_state(fork_list);
  printf_filtered(_("[Switching to %s]\n"), target_pid_to_str(inferior_ptid));
  if (fork_list->next == nullptr) delete_fork(inferior_ptid);
}

namespace {

// Leaves the current process (saving it, to come back to) for FP.
void linux_fork_context(fork_info* fp, int from_tty) {
  if (fp == nullptr) error(_("No such fork/process"));
  fork_info* oldfp = find_fork_ptid(inferior_ptid);
  if (oldfp == nullptr) oldfp = add_fork(ptid_get_pid(inferior_ptid));
  fork_save_infrun_state(oldfp, 1);
  fork_load_infrun_state(fp);
  printf_filtered(_("Switching to %s\n"), target_pid_to_str(inferior_ptid));
  print_stack_frame(get_selected_frame(nullptr), 1, SRC_AND_LOC);
}

// The texts of a command that switches to a process of the list.
struct switch_texts {
  const char* required;
  const char* not_found;
  bool by_pid;  // the argument is a pid, else a fork id
};

void switch_to_fork(char* args, int from_tty, const switch_texts& texts) {
  long n = number_argument(args, texts.required);
  fork_info* fp = texts.by_pid ? find_fork_pid(static_cast<int>(n)) : find_fork_id(static_cast<int>(n));
  if (fp == nullptr) error(texts.not_found, args);
  linux_fork_context(fp, from_tty);
}

void restart_command(char* args, int from_tty) {
  switch_to_fork(args, from_tty,
                 {_("Requires argument (checkpoint id to restart)"), _("Not found: checkpoint id %s"), false});
}

void fork_command(char* args, int from_tty) {
  switch_to_fork(args, from_tty, {_("Requires argument (fork id to switch to)"), _("Not found: fork id %s"), false});
}

void process_command(char* args, int from_tty) {
  switch_to_fork(args, from_tty,
                 {_("Requires argument (process id to switch to)"), _("Not found: process id %s"), true});
}

// The texts of a command that lets a process of the list go, other than the current one.
struct release_texts {
  const char* required;
  const char* not_found;
  const char* current;
  __ptrace_request request;
  const char* failed;
  const char* done;
};

// The process that the argument's fork id names, checked, after the request.
ptid_t release_fork(char* args, const release_texts& texts) {
  long num = number_argument(args, texts.required);
  fork_info* fp = find_fork_id(static_cast<int>(num));
  if (fp == nullptr) error(texts.not_found, args);
  if (is_current(fp)) error("%s", texts.current);
  ptid_t ptid = fp->ptid;
  if (ptrace(texts.request, ptid_get_pid(ptid), nullptr, nullptr) != 0) error(texts.failed, target_pid_to_str(ptid));
  return ptid;
}

void delete_fork_command(char* args, int from_tty) {
  release_texts texts = {_("Requires argument (fork/checkpoint id to delete)"),
                         _("No such fork/checkpoint id, %s"),
                         _("Please switch to another fork/checkpoint before deleting the current one"),
                         PTRACE_KILL,
                         _("Unable to kill pid %s"),
                         _("Killed %s\n")};
  ptid_t ptid = release_fork(args, texts);
  // Reaped here: it is no LWP of the program that the debugger waits for.
  kill_and_reap(ptid_get_pid(ptid));
  if (from_tty) printf_filtered(texts.done, target_pid_to_str(ptid));
  delete_fork(ptid);
}

void detach_fork_command(char* args, int from_tty) {
  release_texts texts = {_("Requires argument (fork id to detach)"),
                         _("No such fork id, %s"),
                         _("Please switch to another fork before detaching the current one"),
                         PTRACE_DETACH,
                         _("Unable to detach %s"),
                         _("Detached %s\n")};
  ptid_t ptid = release_fork(args, texts);
  if (from_tty) printf_filtered(texts.done, target_pid_to_str(ptid));
  delete_fork(ptid);
}

void info_forks_command(char* args, int from_tty) {
  int requested = -1;
  if (args != nullptr && *args != '\0') requested = static_cast<int>(parse_and_eval_long(args));
  bool printed = false;
  for (fork_info* fp = fork_list; fp != nullptr; fp = fp->next) {
    if (requested > 0 && fp->num != requested) continue;
    CORE_ADDR pc;
    if (is_current(fp)) {
      printf_filtered("* ");
      pc = read_pc();
    } else {
      printf_filtered("  ");
      pc = fp->pc;
    }
    printf_filtered("%d %s", fp->num, target_pid_to_str(fp->ptid));
    if (fp->num == 0) printf_filtered(_(" (main process)"));
    printf_filtered(_(" at "));
    fputs_filtered(paddress(pc), dorv_stdout);
    symtab_and_line sal = find_pc_line(pc, 0);
    if (sal.symtab != nullptr) {
      const char* name = std::strrchr(sal.symtab->filename, '/');
      printf_filtered(_(", file %s"), name != nullptr ? name + 1 : sal.symtab->filename);
    }
    if (sal.line != 0) printf_filtered(_(", line %d"), sal.line);
    if (sal.symtab == nullptr && sal.line == 0) {
      minimal_symbol* msym = lookup_minimal_symbol_by_pc(pc);
      if (msym != nullptr) printf_filtered(", <%s>", SYMBOL_LINKAGE_NAME(msym));
    }
    printf_filtered("\n");
    printed = true;
  }
  if (printed) return;
  if (requested > 0)
    printf_filtered(_("No fork number %d.\n"), requested);
  else
    printf_filtered(_("No forks.\n"));
}

void checkpoint_command(char* args, int from_tty) {
  value* fork_fn = nullptr;
  if (lookup_minimal_symbol("fork", nullptr, nullptr) != nullptr)
    fork_fn = find_function_in_inferior("fork");
  else if (lookup_minimal_symbol("_fork", nullptr, nullptr) != nullptr)
    fork_fn = find_function_in_inferior("_fork");
  if (fork_fn == nullptr) error(_("checkpoint: can't find fork function in inferior."));

  // The child stays attached, entering the fork list, whatever the setting says.
  value* ret;
  {
    int saved = detach_fork;
    detach_fork = 0;
    struct restore {
      int& var;
      int value;
      ~restore() { var = value; }
    } restore_detach{detach_fork, saved};
    ret = call_function_by_hand(fork_fn, 0, nullptr);
  }
  if (ret == nullptr) error(_("checkpoint: call_function_by_hand returned null."));
  long retpid = static_cast<long>(value_as_long(ret));
  if (from_tty) {
    printf_filtered(_("checkpoint: fork returned pid %ld.\n"), retpid);
    if (info_verbose) {
      ptid_t last_ptid;
      target_waitstatus last;
      get_last_target_status(&last_ptid, &last);
      long parent = ptid_get_lwp(last_ptid) != 0 ? ptid_get_lwp(last_ptid) : ptid_get_pid(last_ptid);
      printf_filtered(_("   dorv says parent = %ld.\n"), parent);
    }
  }
  fork_info* fp = find_fork_pid(static_cast<int>(retpid));
  if (fp == nullptr) error(_("Failed to find new fork"));
  fork_save_infrun_state(fp, 1);
}

}  // namespace

void _initialize_linux_fork() {
  init_fork_list();
  add_setshow_boolean_cmd("detach-on-fork", class_obscure, &detach_fork,
                          _("Set whether dorv will detach the child of a fork."),
                          _("Show whether dorv will detach the child of a fork."),
                          _("Tells dorv whether to detach the child of a fork."), nullptr, nullptr, &setlist,
                          &showlist);
  add_com("checkpoint", class_obscure, checkpoint_command, _("Fork a duplicate process (experimental)."));
  add_com("restart", class_obscure, restart_command,
          _("restart <n>: restore program context from a checkpoint.\n"
            "Argument 'n' is checkpoint ID, as displayed by 'info checkpoints'."));
  add_cmd("checkpoint", class_obscure, delete_fork_command, _("Delete a fork/checkpoint (experimental)."),
          &deletelist);
  add_cmd("checkpoint", class_obscure, detach_fork_command, _("Detach from a fork/checkpoint (experimental)."),
          &detachlist);
  add_info("checkpoints", info_forks_command, _("IDs of currently known forks/checkpoints."));
  add_com("fork", class_obscure, fork_command,
          _("fork <n>: Switch between forked processes.\n"
            "Argument 'n' is fork ID, as displayed by 'info forks'."));
  add_alias_cmd("fork", "checkpoint", class_obscure, 1, &deletelist);
  add_alias_cmd("fork", "checkpoint", class_obscure, 1, &detachlist);
  add_info_alias("forks", "checkpoints", 0);
  add_com("process", class_obscure, process_command,
          _("process <pid>: Switch between forked processes.\n"
            "Argument 'pid' is process ID, as displayed by 'info forks' or 'shell ps'."));
}
