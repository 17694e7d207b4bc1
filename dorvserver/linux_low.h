// The Linux back end: every LWP of the debugged process traced with ptrace, per-thread
// resume actions, waiting that hides the stub's own stops, stop-all, kill and detach.
#pragma once

#include <cstdint>

#include "dorvserver/thread_db.h"

#include "dorvserver/inferiors.h"
#include "dorvserver/target.h"

struct queued_signal {
  int signal;
  unsigned char info[128];
  queued_signal* prev;
};

struct process_info {
  inferior_list_entry head;  // id = LWP id
  unsigned long lwpid;
  int sigstop_expected;
  int stopped;
  int last_status;
  int has_pending_status;
  int pending_status;
  int stopped_at_breakpoint;
  uint64_t breakpoint_stop_pc;
  uint64_t reinsert_address;
  int stepping;
  queued_signal* queued_signals;
  resume_action* current_action;
  int thread_db_known;
  thread_t thread_id;
  td_thrhandle_t thread_handle;
};

// What the back end needs of the machine (i386: i386_low.cc).
struct regset_info;
struct low_target_ops {
  int num_regs;
  const int* regmap;
  int (*cannot_fetch_register)(int regno);
  int (*cannot_store_register)(int regno);  // 0 may, 1 may not, 2 a failure is fine
  uint64_t (*get_pc)();
  void (*set_pc)(uint64_t newpc);
  const unsigned char* breakpoint;
  int breakpoint_len;
  uint64_t (*breakpoint_reinsert_addr)();
  int decr_pc_after_break;
  int (*breakpoint_at)(uint64_t pc);
  int pad_short_registers;
  const char* arch_string;
};

extern low_target_ops the_low_target;
extern const server_target_ops linux_target_ops;
extern int thread_db_active;
extern int linux_supports_tracefork_flag;
extern unsigned long signal_pid;
// Signals to give straight back to the program, by target signal number.
extern int pass_signals[151];

void initialize_low();
int linux_attach_lwp(unsigned long lwpid);
// Whether the program that process PID runs is a 64-bit one, whose registers the i386
// requests would cut short (and a write-back would corrupt).
bool linux_process_is_64bit(unsigned long pid);
void kill_lwp(unsigned long lwpid, int signo);
process_info* get_thread_process(server_thread* thread);
inline process_info* get_process(inferior_list_entry* e) {
  return reinterpret_cast<process_info*>(e);
}

// Registers and memory of the current thread's LWP (linux_regs.cc).
void linux_fetch_registers(int regno);
void linux_store_registers(int regno);
int linux_read_memory(uint64_t memaddr, unsigned char* myaddr, int len);
int linux_write_memory(uint64_t memaddr, const unsigned char* myaddr, int len);
int register_addr(int regnum);

// The register sets of the machine: get and set requests, size, kind, conversions.
enum regset_type { GENERAL_REGS, FP_REGS, EXTENDED_REGS };
struct regset_info {
  int get_request;
  int set_request;
  int size;
  regset_type type;
  void (*fill_function)(void* buf);
  void (*store_function)(const void* buf);
};
extern regset_info target_regsets[];
