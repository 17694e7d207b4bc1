// The one record of operations through which the packet handlers reach the debugged
// process, and the memory entry points that keep the stub's own breakpoints hidden.
#pragma once

#include <cstdint>

// One resume request; an array of them ends with the default action (thread -1).
struct resume_action {
  unsigned long thread;  // -1: every other thread
  int leave_stopped;
  int step;
  int sig;  // host signal number
};

struct server_target_ops {
  int (*create_inferior)(char* program, char** args);
  int (*attach)(unsigned long pid);
  void (*kill)();
  int (*detach)();
  void (*join)();
  int (*thread_alive)(unsigned long pid);
  void (*resume)(resume_action* resume_info);
  unsigned char (*wait)(char* status);
  void (*fetch_registers)(int regno);
  void (*store_registers)(int regno);
  int (*read_memory)(uint64_t memaddr, unsigned char* myaddr, int len);
  int (*write_memory)(uint64_t memaddr, const unsigned char* myaddr, int len);
  void (*look_up_symbols)();
  void (*request_interrupt)();
  int (*read_auxv)(uint64_t offset, unsigned char* myaddr, unsigned int len);
  int (*insert_watchpoint)(char type, uint64_t addr, int len);
  int (*remove_watchpoint)(char type, uint64_t addr, int len);
  int (*stopped_by_watchpoint)();
  uint64_t (*stopped_data_address)();
  int (*read_offsets)(uint64_t* text, uint64_t* data);
  int (*get_tls_address)(void* thread, uint64_t offset, uint64_t load_module,
                         uint64_t* address);
  const char* (*arch_string)();
  int (*qxfer_spu)(const char* annex, unsigned char* readbuf, const unsigned char* writebuf,
                   uint64_t offset, int len);
  void (*hostio_last_error)(char* buf);
};

extern server_target_ops* the_target;
extern volatile int server_waiting;

void set_target_ops(const server_target_ops* target);
unsigned char mywait(char* statusp, int connected_wait);
int read_inferior_memory(uint64_t memaddr, unsigned char* myaddr, int len);
int write_inferior_memory(uint64_t memaddr, const unsigned char* myaddr, int len);
