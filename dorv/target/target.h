// The target vector and the target stack. Every back end (the dummy target, the executable
// file, a process, a thread layer) fills one `target_ops` record of operations and values;
// opened targets are stacked by stratum, and `current_target` is the flattened copy in
// which each operation comes from the highest target that supplies it, else from a fixed
// default. Layers that refine a lower target copy its record and replace slots, calling
// the layer below through the saved copy.
#pragma once

#include <vector>

#include "dorv/shell/defs.h"
#include "dorv/shell/event_top.h"
#include "dorv/signals/signals.h"
#include "dorv/target/ptid.h"
#include "dorv/target/section_table.h"
#include "dorv/target/waitstatus.h"

struct regcache;
struct bp_target_info;
struct mem_attrib;
struct mem_region;
struct thread_info;
struct ui_file;
struct target_desc;
struct zel;
struct dcache_struct;
struct objfile;

enum strata {
  dummy_stratum = 0,    // the always-present default
  file_stratum = 1,     // the executable file
  core_stratum = 2,     // a core file
  download_stratum = 3, // not used here
  process_stratum = 4,  // a live process, native or remote
  thread_stratum = 5,   // the thread-debugging layer
};

// The second argument of every partial transfer; the numbers are fixed because the back
// ends switch on them.
enum target_object {
  TARGET_OBJECT_QUERY = 0,
  TARGET_OBJECT_SPU = 1,
  TARGET_OBJECT_MEMORY = 2,
  TARGET_OBJECT_RAW_MEMORY = 3,  // memory without the debugger's policy
  TARGET_OBJECT_AUXV = 5,
  TARGET_OBJECT_MEMORY_MAP = 7,
  TARGET_OBJECT_FLASH = 8,
  TARGET_OBJECT_FEATURES = 9,
  TARGET_OBJECT_LIBRARIES = 10,
};

constexpr int OPS_MAGIC = 3840;

typedef int find_memory_region_ftype(CORE_ADDR addr, unsigned long size, int read, int write, int exec,
                                     void* data);
typedef void async_callback_ftype(inferior_event_type event_type, void* context);

// The 85 fields, in their fixed order.
struct target_ops {
  target_ops* beneath;
  const char* to_shortname;
  const char* to_longname;
  const char* to_doc;
  void* to_data;
  void (*to_open)(char* args, int from_tty);
  void (*to_xclose)(target_ops* ops, int quitting);
  void (*to_close)(int quitting);
  void (*to_attach)(char* args, int from_tty);
  void (*to_post_attach)(int pid);
  void (*to_detach)(char* args, int from_tty);
  void (*to_disconnect)(target_ops* ops, char* args, int from_tty);
  void (*to_resume)(ptid_t ptid, int step, target_signal signal);
  ptid_t (*to_wait)(ptid_t ptid, target_waitstatus* status);
  void (*to_fetch_registers)(regcache* regcache, int regnum);
  void (*to_store_registers)(regcache* regcache, int regnum);
  void (*to_prepare_to_store)(regcache* regcache);
  // Bytes done, or 0 with errno set.
  int (*deprecated_xfer_memory)(CORE_ADDR memaddr, unsigned char* myaddr, int len, int write,
                                mem_attrib* attrib, target_ops* target);
  void (*to_files_info)(target_ops* target);
  int (*to_insert_breakpoint)(bp_target_info* bp_tgt);
  int (*to_remove_breakpoint)(bp_target_info* bp_tgt);
  int (*to_can_use_hw_breakpoint)(int type, int count, int othertype);
  int (*to_insert_hw_breakpoint)(bp_target_info* bp_tgt);
  int (*to_remove_hw_breakpoint)(bp_target_info* bp_tgt);
  int (*to_remove_watchpoint)(CORE_ADDR addr, int len, int type);
  int (*to_insert_watchpoint)(CORE_ADDR addr, int len, int type);
  int (*to_stopped_by_watchpoint)();
  int to_have_steppable_watchpoint;
  int to_have_continuable_watchpoint;
  int (*to_stopped_data_address)(target_ops* target, CORE_ADDR* addr);
  int (*to_region_ok_for_hw_watchpoint)(CORE_ADDR addr, int len);
  void (*to_terminal_init)();
  void (*to_terminal_inferior)();
  void (*to_terminal_ours_for_output)();
  void (*to_terminal_ours)();
  void (*to_terminal_save_ours)();
  void (*to_terminal_info)(char* args, int from_tty);
  void (*to_kill)();
  void (*to_load)(char* args, int from_tty);
  int (*to_lookup_symbol)(char* name, CORE_ADDR* addrp);
  void (*to_create_inferior)(char* exec_file, char* allargs, char** env, int from_tty);
  void (*to_post_startup_inferior)(ptid_t ptid);
  void (*to_acknowledge_created_inferior)(int pid);
  void (*to_insert_fork_catchpoint)(int pid);
  int (*to_remove_fork_catchpoint)(int pid);
  void (*to_insert_vfork_catchpoint)(int pid);
  int (*to_remove_vfork_catchpoint)(int pid);
  int (*to_follow_fork)(target_ops* ops, int follow_child);
  void (*to_insert_exec_catchpoint)(int pid);
  int (*to_remove_exec_catchpoint)(int pid);
  int (*to_reported_exec_events_per_exec_call)();
  int (*to_has_exited)(int pid, int wait_status, int* exit_status);
  void (*to_mourn_inferior)();
  int (*to_can_run)();
  void (*to_notice_signals)(ptid_t ptid);
  int (*to_thread_alive)(ptid_t ptid);
  void (*to_find_new_threads)();
  // Text in a static buffer.
  char* (*to_pid_to_str)(ptid_t ptid);
  char* (*to_extra_thread_info)(thread_info* info);
  void (*to_stop)();
  void (*to_rcmd)(char* command, ui_file* output);
  char* (*to_pid_to_exec_file)(int pid);
  void (*to_log_command)(const char* command);
  strata to_stratum;
  int to_has_all_memory;
  int to_has_memory;
  int to_has_stack;
  int to_has_registers;
  int to_has_execution;
  int to_has_thread_control;
  section_table* to_sections;
  section_table* to_sections_end;
  int (*to_can_async_p)();
  int (*to_is_async_p)();
  void (*to_async)(async_callback_ftype* callback, void* context);
  int to_async_mask_value;
  int (*to_find_memory_regions)(find_memory_region_ftype* func, void* data);
  char* (*to_make_corefile_notes)(zel* output, int* note_size);
  CORE_ADDR (*to_get_thread_local_address)(ptid_t ptid, CORE_ADDR load_module_addr, CORE_ADDR offset);
  // A count, 0 at the end of the object, -1 on failure.
  LONGEST (*to_xfer_partial)(target_ops* ops, target_object object, const char* annex,
                             unsigned char* readbuf, const unsigned char* writebuf, ULONGEST offset,
                             LONGEST len);
  // A new vector the caller frees, or null.
  std::vector<mem_region>* (*to_memory_map)(target_ops* ops);
  void (*to_flash_erase)(target_ops* ops, ULONGEST address, LONGEST length);
  void (*to_flash_done)(target_ops* ops);
  const target_desc* (*to_read_description)(target_ops* ops);
  int to_magic;
};

// The flattened stack, the top of the stack, the copy under the tracing layer, the
// bottom layer and the data cache of target memory.
extern target_ops current_target;
extern target_ops* target_stack;
extern target_ops debug_target;
extern target_ops dummy_target;
extern dcache_struct* target_dcache;
// "set debug target", and "trust-readonly-sections".
extern int targetdebug;
extern int trust_readonly;
// 1 only while an asynchronous target runs the program; the native target never sets it.
extern int target_executing;
extern int attach_flag;

// The stack.
void add_target(target_ops* t);
int push_target(target_ops* t);
int unpush_target(target_ops* t);
void pop_target();
void target_close(target_ops* targ, int quitting);
void target_mark_running(target_ops* t);
void target_mark_exited(target_ops* t);
void update_current_target();
target_ops* find_target_beneath(target_ops* t);
void target_preopen(int from_tty);
void target_pre_inferior(int from_tty);
// Closes and removes every target above the dummy one.
void target_close_all(int quitting);

// The walked operations.
void target_detach(char* args, int from_tty);
void target_disconnect(char* args, int from_tty);
int target_follow_fork(int follow_child);
const target_desc* target_read_description(target_ops* t);
int target_async_mask(int mask);
void target_load(char* arg, int from_tty);
std::vector<mem_region>* target_memory_map();
void target_flash_erase(ULONGEST address, LONGEST length);
void target_flash_done();

// Finding a kind that can run, attach, or read a core.
target_ops* find_run_target();
target_ops* find_default_run_target(const char* do_mesg);
void find_default_attach(char* args, int from_tty);
void find_default_create_inferior(char* exec_file, char* allargs, char** env, int from_tty);
target_ops* find_core_target();

// Section tables.
int target_resize_to_sections(target_ops* target, int num_added);
void remove_target_sections(zel* file);
section_table* target_section_by_addr(target_ops* target, CORE_ADDR addr);

CORE_ADDR target_translate_tls_address(objfile* objfile, CORE_ADDR offset);

// Shared by process targets: a host wait status as a target status, "process %d", and
// forgetting a process that has gone.
void store_waitstatus(target_waitstatus* ourstatus, int hoststatus);
char* normal_pid_to_str(ptid_t ptid);
void generic_mourn_inferior();

// The defaults of unsupplied operations.
void target_ignore();
[[noreturn]] void noprocess();
[[noreturn]] void tcomplain();
int return_zero();
int return_one();
int return_minus_one();

// Calls through the flattened stack.
inline void target_open(char* args, int from_tty) { current_target.to_open(args, from_tty); }
inline void target_attach(char* args, int from_tty) { current_target.to_attach(args, from_tty); }
inline void target_post_attach(int pid) { current_target.to_post_attach(pid); }
inline void target_resume(ptid_t ptid, int step, target_signal sig) {
  current_target.to_resume(ptid, step, sig);
}
inline ptid_t target_wait(ptid_t ptid, target_waitstatus* status) { return current_target.to_wait(ptid, status); }
void target_fetch_registers(regcache* regcache, int regno);
void target_store_registers(regcache* regcache, int regno);
void target_prepare_to_store(regcache* regcache);
inline void target_files_info() { current_target.to_files_info(&current_target); }
int target_insert_breakpoint(bp_target_info* bp_tgt);
int target_remove_breakpoint(bp_target_info* bp_tgt);
inline int target_can_use_hardware_watchpoint(int type, int cnt, int othertype) {
  return current_target.to_can_use_hw_breakpoint(type, cnt, othertype);
}
inline int target_insert_hw_breakpoint(bp_target_info* bp_tgt) {
  return current_target.to_insert_hw_breakpoint(bp_tgt);
}
inline int target_remove_hw_breakpoint(bp_target_info* bp_tgt) {
  return current_target.to_remove_hw_breakpoint(bp_tgt);
}
inline int target_insert_watchpoint(CORE_ADDR addr, int len, int type) {
  return current_target.to_insert_watchpoint(addr, len, type);
}
inline int target_remove_watchpoint(CORE_ADDR addr, int len, int type) {
  return current_target.to_remove_watchpoint(addr, len, type);
}
inline int target_stopped_by_watchpoint() { return current_target.to_stopped_by_watchpoint(); }
inline int target_stopped_data_address(target_ops* target, CORE_ADDR* addr) {
  return current_target.to_stopped_data_address(target, addr);
}
inline int target_region_ok_for_hw_watchpoint(CORE_ADDR addr, int len) {
  return current_target.to_region_ok_for_hw_watchpoint(addr, len);
}
inline void target_terminal_init() { current_target.to_terminal_init(); }
void target_terminal_inferior();
void target_terminal_ours_for_output();
void target_terminal_ours();
inline void target_terminal_save_ours() { current_target.to_terminal_save_ours(); }
inline void target_terminal_info(char* arg, int from_tty) { current_target.to_terminal_info(arg, from_tty); }
void target_kill();
inline int target_lookup_symbol(char* name, CORE_ADDR* addrp) { return current_target.to_lookup_symbol(name, addrp); }
inline void target_create_inferior(char* exec_file, char* args, char** env, int from_tty) {
  current_target.to_create_inferior(exec_file, args, env, from_tty);
}
inline void target_post_startup_inferior(ptid_t ptid) { current_target.to_post_startup_inferior(ptid); }
inline void target_acknowledge_created_inferior(int pid) { current_target.to_acknowledge_created_inferior(pid); }
inline void target_insert_fork_catchpoint(int pid) { current_target.to_insert_fork_catchpoint(pid); }
inline int target_remove_fork_catchpoint(int pid) { return current_target.to_remove_fork_catchpoint(pid); }
inline void target_insert_vfork_catchpoint(int pid) { current_target.to_insert_vfork_catchpoint(pid); }
inline int target_remove_vfork_catchpoint(int pid) { return current_target.to_remove_vfork_catchpoint(pid); }
inline void target_insert_exec_catchpoint(int pid) { current_target.to_insert_exec_catchpoint(pid); }
inline int target_remove_exec_catchpoint(int pid) { return current_target.to_remove_exec_catchpoint(pid); }
inline int target_reported_exec_events_per_exec_call() {
  return current_target.to_reported_exec_events_per_exec_call();
}
inline int target_has_exited(int pid, int wait_status, int* exit_status) {
  return current_target.to_has_exited(pid, wait_status, exit_status);
}
// The process is gone: every layer forgets it, and a moved main program goes back to its
// file's addresses.
void target_mourn_inferior();
inline int target_can_run(target_ops* t) { return t->to_can_run(); }
inline void target_notice_signals(ptid_t ptid) { current_target.to_notice_signals(ptid); }
inline int target_thread_alive(ptid_t ptid) { return current_target.to_thread_alive(ptid); }
inline void target_find_new_threads() { current_target.to_find_new_threads(); }
inline char* target_pid_to_str(ptid_t ptid) { return current_target.to_pid_to_str(ptid); }
inline char* target_extra_thread_info(thread_info* tp) { return current_target.to_extra_thread_info(tp); }
inline void target_stop() { current_target.to_stop(); }
inline void target_rcmd(char* command, ui_file* outbuf) { current_target.to_rcmd(command, outbuf); }
inline char* target_pid_to_exec_file(int pid) { return current_target.to_pid_to_exec_file(pid); }
// Hands a command line to the target's command logger, when it has one.
void target_log_command(const char* line);
inline int target_has_all_memory() { return current_target.to_has_all_memory; }
int target_has_memory();
int target_has_stack();
int target_has_registers();
int target_has_execution();
inline int target_has_thread_control() { return current_target.to_has_thread_control; }
int target_can_async_p();
inline int target_is_async_p() { return current_target.to_is_async_p(); }
inline void target_async(async_callback_ftype* callback, void* context) { current_target.to_async(callback, context); }
// The program is no longer watched by the event loop (nothing on a synchronous target).
void target_async_off();
inline int target_find_memory_regions(find_memory_region_ftype* func, void* data) {
  return current_target.to_find_memory_regions(func, data);
}
inline char* target_make_corefile_notes(zel* output, int* size) {
  return current_target.to_make_corefile_notes(output, size);
}
// The foundations' name of whether the debugger can switch terminals with the program.
int target_has_terminal_switch();
// Whether standard input is a terminal whose state could be saved (decided once).
int dorv_has_a_terminal();
extern int job_control;
void initialize_targets();
