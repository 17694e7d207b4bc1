// Target call tracing: with "set debug target" non-zero, each flattening of the stack saves
// current_target in debug_target and replaces the traced operations by wrappers that call
// the saved operation and then log one line with the arguments and the result.
#include "dorv/target/target_debug.h"

#include <cstring>

#include "dorv/arch/dorvarch.h"
#include "dorv/arch/registry.h"
#include "dorv/output/pager.h"
#include "dorv/target/memattr.h"
#include "dorv/breakpoint/breakpoint.h"
#include "dorv/output/ui_file.h"
#include "dorv/text/utils.h"
#include "dorv/value/regcache.h"

// Logs calls made through current_target. setup_target_debug copies the flattened record into
// debug_target and then points the traced slots of current_target at the wrappers here; a wrapper
// runs the underlying operation through debug_target, logs the arguments and usually the result,
// and hands any result back. The line is finished after the call, so an operation that leaves by
// an error logs nothing, and traced calls nested inside it are logged before it. The copy must be
// taken while current_target is still unwrapped.
target_ops debug_target;

namespace {

// The attribute lets the compiler check each call's arguments against its format. It sits on a
// separate declaration because GCC does not accept it after the declarator of a definition.
void log(const char* format, ...) ATTRIBUTE_PRINTF(1, 2);
void log(const char* format, ...) {
  va_list args;
  va_start(args, format);
  vfprintf_unfiltered(dorv_stdlog, format, args);
  va_end(args);
}

// Passing a null pointer to %s is undefined in C, and strings such as args may be null, so the
// wrappers send them through here first.
const char* text(const char* s) { return s != nullptr ? s : "(null)"; }

void debug_to_open(char* args, int from_tty) {
  debug_target.to_open(args, from_tty);
  log("target_open (%s, %d)\n", text(args), from_tty);
}
void debug_to_close(int quitting) {
  // target_close gets the whole saved record rather than current_target, whose to_close slot is
  // this wrapper and could lead straight back here.
  target_close(&debug_target, quitting);
  log("target_close (%d)\n", quitting);
}
void debug_to_attach(char* args, int from_tty) {
  debug_target.to_attach(args, from_tty);
  log("target_attach (%s, %d)\n", text(args), from_tty);
}
void debug_to_post_attach(int pid) {
  debug_target.to_post_attach(pid);
  log("target_post_attach (%d)\n", pid);
}
void debug_to_detach(char* args, int from_tty) {
  debug_target.to_detach(args, from_tty);
  log("target_detach (%s, %d)\n", text(args), from_tty);
}
void debug_to_resume(ptid_t ptid, int step, target_signal sig) {
  debug_target.to_resume(ptid, step, sig);
  // Only the process id of ptid is logged, so resuming different threads of one process gives the
  // same line.
  log("target_resume (%d, %s, %s)\n", ptid_get_pid(ptid), step ? "step" : "continue",
      target_signal_to_name(sig));
}
ptid_t debug_to_wait(ptid_t ptid, target_waitstatus* status) {
  ptid_t retval = debug_target.to_wait(ptid, status);
  // status is filled in by the wait, so it is read only after the call. This piece has no newline;
  // the case chosen below ends the line.
  log("target_wait (%d, status) = %d,   ", ptid_get_pid(ptid), ptid_get_pid(retval));
  log("status->kind = ");
  // The kind decides which member of value holds something: integer for an exit, sig for a stop or
  // a death by signal. The other kinds log just their name.
  switch (status->kind) {
    case TARGET_WAITKIND_EXITED: log("exited, status = %d\n", status->value.integer); break;
    case TARGET_WAITKIND_STOPPED: log("stopped, signal = %s\n", target_signal_to_name(status->value.sig)); break;
    case TARGET_WAITKIND_SIGNALLED:
      log("signalled, signal = %s\n", target_signal_to_name(status->value.sig));
      break;
    case TARGET_WAITKIND_LOADED: log("loaded\n"); break;
    case TARGET_WAITKIND_FORKED: log("forked\n"); break;
    case TARGET_WAITKIND_VFORKED: log("vforked\n"); break;
    case TARGET_WAITKIND_EXECD: log("execd\n"); break;
    case TARGET_WAITKIND_SPURIOUS: log("spurious\n"); break;
    default: log("unknown???\n"); break;
  }
  return retval;
}

void debug_print_register(const char* func, regcache* regcache, int regno) {
  log("%s ", func);
  dorvarch* arch = regcache != nullptr ? get_regcache_arch(regcache) : nullptr;
  // A name is used only if the number lies within the raw and pseudo registers together and the
  // name is not empty. With 16 raw and 4 pseudo registers, 18 can be shown by name, while -1 and
  // 20 are shown as numbers. The null test must stay first, since the later tests use arch.
  if (arch != nullptr && regno >= 0 && regno < dorvarch_num_regs(arch) + dorvarch_num_pseudo_regs(arch) &&
      dorvarch_register_name(arch, regno) != nullptr && dorvarch_register_name(arch, regno)[0] != '\0')
    log("(%s)", dorvarch_register_name(arch, regno));
  else
    log("(%d)", regno);
  // Values are shown for raw registers only, so with 16 of them register 18 gets no value. The
  // lower bound also keeps a negative number away from register_size and the collect.
  if (arch != nullptr && regno >= 0 && regno < dorvarch_num_regs(arch)) {
    int size = register_size(arch, regno);
    unsigned char buf[MAX_REGISTER_SIZE];
    // The bytes come from the register cache, not from a new request to the target, so after a
    // fetch they are what the cache now holds. buf must be large enough for the widest register.
    regcache_raw_collect(regcache, regno, buf);
    log(" = ");
    for (int i = 0; i < size; i++) log("%02x", buf[i]);
    // Registers of up to eight bytes are also shown as one number. The digits above follow storage
    // order, so a four-byte -2 on a little-endian target logs feffffff and then 0xfffffffe -2.
    if (size <= 8) {
      LONGEST val = extract_signed_integer(buf, size);
      log(" 0x%s %lld", phex_nz(static_cast<ULONGEST>(val), size), static_cast<long long>(val));
    }
  }
  log("\n");
}
void debug_to_fetch_registers(regcache* regcache, int regno) {
  debug_target.to_fetch_registers(regcache, regno);
  debug_print_register("target_fetch_registers", regcache, regno);
}
void debug_to_store_registers(regcache* regcache, int regno) {
  debug_target.to_store_registers(regcache, regno);
  debug_print_register("target_store_registers", regcache, regno);
  log("\n");
}
void debug_to_prepare_to_store(regcache* regcache) {
  debug_target.to_prepare_to_store(regcache);
  log("target_prepare_to_store ()\n");
}
int debug_to_xfer_memory(CORE_ADDR memaddr, unsigned char* myaddr, int len, int write, mem_attrib* attrib,
                         target_ops* target) {
  int retval = debug_target.deprecated_xfer_memory(memaddr, myaddr, len, write, attrib, target);
  // Each xxx stands for an argument that is not printed. There is no newline yet, because the byte
  // dump may continue this line.
  log("target_xfer_memory (0x%x, xxx, %d, %s, xxx) = %d", static_cast<unsigned>(memaddr), len,
      write ? "write" : "read", retval);
  // Only the bytes actually done are dumped: if 16 of 64 requested bytes move, the dump gets 16,
  // and a result of 0 dumps nothing. For a write these are the bytes sent, for a read the bytes
  // received.
  if (retval > 0) dump_transferred_bytes(myaddr, retval);
  log("\n");
  return retval;
}
void debug_to_files_info(target_ops* target) {
  debug_target.to_files_info(target);
  log("target_files_info (xxx)\n");
}
int debug_to_insert_breakpoint(bp_target_info* bp_tgt) {
  int retval = debug_target.to_insert_breakpoint(bp_tgt);
  // placed_address is read after the call, so if the target sets it while inserting, the new
  // address is the one logged.
  log("target_insert_breakpoint (0x%lx, xxx) = %ld\n", static_cast<unsigned long>(bp_tgt->placed_address),
      static_cast<long>(retval));
  return retval;
}
int debug_to_remove_breakpoint(bp_target_info* bp_tgt) {
  int retval = debug_target.to_remove_breakpoint(bp_tgt);
  log("target_remove_breakpoint (0x%lx, xxx) = %ld\n", static_cast<unsigned long>(bp_tgt->placed_address),
      static_cast<long>(retval));
  return retval;
}
int debug_to_can_use_hw_breakpoint(int type, int cnt, int from_tty) {
  // The third argument, called from_tty here, sits in the slot's othertype position and is passed
  // on unchanged.
  int retval = debug_target.to_can_use_hw_breakpoint(type, cnt, from_tty);
  log("target_can_use_hw_breakpoint (%ld, %ld, %ld) = %ld\n", static_cast<long>(type), static_cast<long>(cnt),
      static_cast<long>(from_tty), static_cast<long>(retval));
  return retval;
}
int debug_to_insert_hw_breakpoint(bp_target_info* bp_tgt) {
  int retval = debug_target.to_insert_hw_breakpoint(bp_tgt);
  log("target_insert_hw_breakpoint (0x%lx, xxx) = %ld\n", static_cast<unsigned long>(bp_tgt->placed_address),
      static_cast<long>(retval));
  return retval;
}
int debug_to_remove_hw_breakpoint(bp_target_info* bp_tgt) {
  int retval = debug_target.to_remove_hw_breakpoint(bp_tgt);
  log("target_remove_hw_breakpoint (0x%lx, xxx) = %ld\n", static_cast<unsigned long>(bp_tgt->placed_address),
      static_cast<long>(retval));
  return retval;
}
int debug_to_remove_watchpoint(CORE_ADDR addr, int len, int type) {
  int retval = debug_target.to_remove_watchpoint(addr, len, type);
  log("target_remove_watchpoint (0x%lx, %d, %d) = %ld\n", static_cast<unsigned long>(addr), len, type,
      static_cast<long>(retval));
  return retval;
}
int debug_to_insert_watchpoint(CORE_ADDR addr, int len, int type) {
  int retval = debug_target.to_insert_watchpoint(addr, len, type);
  log("target_insert_watchpoint (0x%lx, %d, %d) = %ld\n", static_cast<unsigned long>(addr), len, type,
      static_cast<long>(retval));
  return retval;
}
int debug_to_stopped_by_watchpoint() {
  int retval = debug_target.to_stopped_by_watchpoint();
  log("STOPPED_BY_WATCHPOINT () = %ld\n", static_cast<long>(retval));
  return retval;
}
int debug_to_stopped_data_address(target_ops* target, CORE_ADDR* addr) {
  int retval = debug_target.to_stopped_data_address(target, addr);
  log("target_stopped_data_address ([0x%lx]) = %ld\n", static_cast<unsigned long>(*addr),
      static_cast<long>(retval));
  return retval;
}
int debug_to_region_ok_for_hw_watchpoint(CORE_ADDR addr, int len) {
  int retval = debug_target.to_region_ok_for_hw_watchpoint(addr, len);
  // The address is printed in decimal and the result in hexadecimal, the reverse of the insert and
  // remove lines, which matters when matching entries in a log.
  log("TARGET_REGION_OK_FOR_HW_WATCHPOINT (%ld, %ld) = 0x%lx\n", static_cast<long>(addr), static_cast<long>(len),
      static_cast<unsigned long>(retval));
  return retval;
}
// NAME is pasted into both the wrapper's name and the slot it calls, so to_kill gives
// debug_to_kill, which calls debug_target.to_kill. TEXT becomes the format itself with no
// arguments, so it must hold no conversions and must bring its own newline.
#define DEBUG_NOARGS(NAME, TEXT) \
  void debug_##NAME() {          \
    debug_target.NAME();         \
    log(TEXT);                   \
  }
DEBUG_NOARGS(to_terminal_init, "target_terminal_init ()\n")
DEBUG_NOARGS(to_terminal_inferior, "target_terminal_inferior ()\n")
DEBUG_NOARGS(to_terminal_ours_for_output, "target_terminal_ours_for_output ()\n")
DEBUG_NOARGS(to_terminal_ours, "target_terminal_ours ()\n")
DEBUG_NOARGS(to_terminal_save_ours, "target_terminal_save_ours ()\n")
DEBUG_NOARGS(to_kill, "target_kill ()\n")
DEBUG_NOARGS(to_mourn_inferior, "target_mourn_inferior ()\n")
DEBUG_NOARGS(to_find_new_threads, "target_find_new_threads ()\n")
DEBUG_NOARGS(to_stop, "target_stop ()\n")
#undef DEBUG_NOARGS
void debug_to_terminal_info(char* arg, int from_tty) {
  debug_target.to_terminal_info(arg, from_tty);
  log("target_terminal_info (%s, %d)\n", text(arg), from_tty);
}
void debug_to_load(char* args, int from_tty) {
  debug_target.to_load(args, from_tty);
  log("target_load (%s, %d)\n", text(args), from_tty);
}
int debug_to_lookup_symbol(char* name, CORE_ADDR* addrp) {
  int retval = debug_target.to_lookup_symbol(name, addrp);
  // Neither the result nor the address found appears in the line; the caller alone gets them.
  log("target_lookup_symbol (%s, xxx)\n", text(name));
  return retval;
}
void debug_to_create_inferior(char* exec_file, char* args, char** env, int from_tty) {
  debug_target.to_create_inferior(exec_file, args, env, from_tty);
  log("target_create_inferior (%s, %s, xxx, %d)\n", text(exec_file), text(args), from_tty);
}
void debug_to_post_startup_inferior(ptid_t ptid) {
  debug_target.to_post_startup_inferior(ptid);
  log("target_post_startup_inferior (%d)\n", ptid_get_pid(ptid));
}
// For slots that take a process id and return nothing. TEXT must contain exactly one int
// conversion, which receives pid.
#define DEBUG_PID(NAME, TEXT) \
  void debug_##NAME(int pid) { \
    debug_target.NAME(pid);    \
    log(TEXT, pid);            \
  }
// For slots that also return an int. TEXT needs two int conversions, pid first and the result
// second; the result is kept in retval so that the operation runs only once.
#define DEBUG_PID_INT(NAME, TEXT)            \
  int debug_##NAME(int pid) {                \
    int retval = debug_target.NAME(pid);     \
    log(TEXT, pid, retval);                  \
    return retval;                           \
  }
// The acknowledgement and the insertions use the void form and the removals the int form, matching
// the slot types in target_ops. With the wrong form, the assignment in setup_target_debug would
// not compile.
DEBUG_PID(to_acknowledge_created_inferior, "target_acknowledge_created_inferior (%d)\n")
DEBUG_PID(to_insert_fork_catchpoint, "target_insert_fork_catchpoint (%d)\n")
DEBUG_PID_INT(to_remove_fork_catchpoint, "target_remove_fork_catchpoint (%d) = %d\n")
DEBUG_PID(to_insert_vfork_catchpoint, "target_insert_vfork_catchpoint (%d)\n")
DEBUG_PID_INT(to_remove_vfork_catchpoint, "target_remove_vfork_catchpoint (%d) = %d\n")
DEBUG_PID(to_insert_exec_catchpoint, "target_insert_exec_catchpoint (%d)\n")
DEBUG_PID_INT(to_remove_exec_catchpoint, "target_remove_exec_catchpoint (%d) = %d\n")
#undef DEBUG_PID
#undef DEBUG_PID_INT
int debug_to_reported_exec_events_per_exec_call() {
  int retval = debug_target.to_reported_exec_events_per_exec_call();
  log("target_reported_exec_events_per_exec_call () = %d\n", retval);
  return retval;
}
int debug_to_has_exited(int pid, int wait_status, int* exit_status) {
  int retval = debug_target.to_has_exited(pid, wait_status, exit_status);
  log("target_has_exited (%d, %d, %d) = %d\n", pid, wait_status, *exit_status, retval);
  return retval;
}
int debug_to_can_run() {
  // target_can_run calls the slot of whichever record it is given, so asking a single layer goes
  // past this wrapper; only a call through current_target is logged.
  int retval = debug_target.to_can_run();
  log("target_can_run () = %d\n", retval);
  return retval;
}
void debug_to_notice_signals(ptid_t ptid) {
  debug_target.to_notice_signals(ptid);
  log("target_notice_signals (%d)\n", ptid_get_pid(ptid));
}
int debug_to_thread_alive(ptid_t ptid) {
  int retval = debug_target.to_thread_alive(ptid);
  log("target_thread_alive (%d) = %d\n", ptid_get_pid(ptid), retval);
  return retval;
}
void debug_to_rcmd(char* command, ui_file* outbuf) {
  debug_target.to_rcmd(command, outbuf);
  log("target_rcmd (%s, ...)\n", text(command));
}
char* debug_to_pid_to_exec_file(int pid) {
  char* exec_file = debug_target.to_pid_to_exec_file(pid);
  // A null name is logged as "(null)", but the caller still receives the null pointer.
  log("target_pid_to_exec_file (%d) = %s\n", pid, text(exec_file));
  return exec_file;
}

}  // namespace

// Continues a log line begun by the caller and leaves the final newline to it. A length of 0
// prints only the heading. It lies outside the unnamed namespace, so other files can log transfers
// in the same form.
void dump_transferred_bytes(const unsigned char* myaddr, LONGEST len) {
  log(", bytes =");
  for (LONGEST i = 0; i < len; i++) {
    // Lines break where the debugger's own buffer address is a multiple of 16, not the target
    // address. With a buffer at 0x1008 and 24 bytes, 8 bytes follow the heading and the break
    // comes at i = 8; with one at 0x1000 the break comes at once, before the first byte.
    if ((reinterpret_cast<uintptr_t>(myaddr + i) & 0xf) == 0) {
      // Below level 2 the dump stops at the first boundary after the start, so at most 16 bytes
      // appear: 8 for the buffer at 0x1008, 16 for the one at 0x1000. The i > 0 test keeps an
      // aligned buffer from being cut off before any byte is shown. From level 2 on, everything is
      // printed.
      if (targetdebug < 2 && i > 0) {
        log(" ...");
        break;
      }
      log("\n");
    }
    log(" %02x", myaddr[i] & 0xff);
  }
}

int target_rcmd_is_unsupported() {
  // While tracing is on, current_target.to_rcmd is the wrapper whatever the target supports, so
  // the saved slot has to be compared with the default instead. The function lives in this file
  // because debug_to_rcmd is not visible outside it.
  void (*rcmd)(char*, ui_file*) = targetdebug && current_target.to_rcmd == debug_to_rcmd ? debug_target.to_rcmd
                                                                                         : current_target.to_rcmd;
  // The flattening's default is the only operation that complains about the target.
  return rcmd == nullptr || rcmd == default_rcmd_operation();
}

void setup_target_debug() {
  // The copy has to precede the assignments below and needs a freshly flattened current_target. If
  // the wrappers were already installed, debug_target would receive them too, and each would call
  // itself without end.
  std::memcpy(&debug_target, &current_target, sizeof debug_target);
  // From here on slots are replaced one by one. A newly traced operation needs both a wrapper with
  // the slot's exact signature and an assignment in this list; without the assignment it is never
  // reached.
  current_target.to_open = debug_to_open;
  current_target.to_close = debug_to_close;
  current_target.to_attach = debug_to_attach;
  current_target.to_post_attach = debug_to_post_attach;
  current_target.to_detach = debug_to_detach;
  current_target.to_resume = debug_to_resume;
  current_target.to_wait = debug_to_wait;
  current_target.to_fetch_registers = debug_to_fetch_registers;
  current_target.to_store_registers = debug_to_store_registers;
  current_target.to_prepare_to_store = debug_to_prepare_to_store;
  // This is the only memory transfer slot wrapped here. to_xfer_partial, like the other slots
  // missing from this list, keeps its flattened operation and is not logged by a wrapper.
  current_target.deprecated_xfer_memory = debug_to_xfer_memory;
  current_target.to_files_info = debug_to_files_info;
  current_target.to_insert_breakpoint = debug_to_insert_breakpoint;
  current_target.to_remove_breakpoint = debug_to_remove_breakpoint;
  current_target.to_can_use_hw_breakpoint = debug_to_can_use_hw_breakpoint;
  current_target.to_insert_hw_breakpoint = debug_to_insert_hw_breakpoint;
  current_target.to_remove_hw_breakpoint = debug_to_remove_hw_breakpoint;
  current_target.to_insert_watchpoint = debug_to_insert_watchpoint;
  current_target.to_remove_watchpoint = debug_to_remove_watchpoint;
  current_target.to_stopped_by_watchpoint = debug_to_stopped_by_watchpoint;
  current_target.to_stopped_data_address = debug_to_stopped_data_address;
  current_target.to_region_ok_for_hw_watchpoint = debug_to_region_ok_for_hw_watchpoint;
  current_target.to_terminal_init = debug_to_terminal_init;
  current_target.to_terminal_inferior = debug_to_terminal_inferior;
  current_target.to_terminal_ours_for_output = debug_to_terminal_ours_for_output;
  current_target.to_terminal_ours = debug_to_terminal_ours;
  current_target.to_terminal_save_ours = debug_to_terminal_save_ours;
  current_target.to_terminal_info = debug_to_terminal_info;
  current_target.to_kill = debug_to_kill;
  current_target.to_load = debug_to_load;
  current_target.to_lookup_symbol = debug_to_lookup_symbol;
  current_target.to_create_inferior = debug_to_create_inferior;
  current_target.to_post_startup_inferior = debug_to_post_startup_inferior;
  current_target.to_acknowledge_created_inferior = debug_to_acknowledge_created_inferior;
  current_target.to_insert_fork_catchpoint = debug_to_insert_fork_catchpoint;
  current_target.to_remove_fork_catchpoint = debug_to_remove_fork_catchpoint;
  current_target.to_insert_vfork_catchpoint = debug_to_insert_vfork_catchpoint;
  current_target.to_remove_vfork_catchpoint = debug_to_remove_vfork_catchpoint;
  current_target.to_insert_exec_catchpoint = debug_to_insert_exec_catchpoint;
  current_target.to_remove_exec_catchpoint = debug_to_remove_exec_catchpoint;
  current_target.to_reported_exec_events_per_exec_call = debug_to_reported_exec_events_per_exec_call;
  current_target.to_has_exited = debug_to_has_exited;
  current_target.to_mourn_inferior = debug_to_mourn_inferior;
  current_target.to_can_run = debug_to_can_run;
  current_target.to_notice_signals = debug_to_notice_signals;
  current_target.to_thread_alive = debug_to_thread_alive;
  current_target.to_find_new_threads = debug_to_find_new_threads;
  current_target.to_stop = debug_to_stop;
  // target_rcmd_is_unsupported recognises tracing by comparing the slot with this very function,
  // so installing a different wrapper here means changing that test as well.
  current_target.to_rcmd = debug_to_rcmd;
  current_target.to_pid_to_exec_file = debug_to_pid_to_exec_file;
}
