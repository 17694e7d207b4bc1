// The stub's own breakpoints, invisible to the debugger: memory reads show the saved
// bytes, writes over them land in the saved copy.
#pragma once

#include <cstdint>

struct server_breakpoint {
  server_breakpoint* next;
  uint64_t pc;
  unsigned char old_data[8];
  int reinserting;  // lifted while a thread steps over it
  server_breakpoint* breakpoint_to_reinsert;
  int (*handler)(uint64_t);
};

extern server_breakpoint* breakpoints;

void set_breakpoint_data(const unsigned char* bp_data, int bp_len);
void set_breakpoint_at(uint64_t where, int (*handler)(uint64_t));
void delete_breakpoint(server_breakpoint* bp);
server_breakpoint* find_breakpoint_at(uint64_t where);
void delete_breakpoint_at(uint64_t addr);
void uninsert_breakpoint(uint64_t stopped_at);
void reinsert_breakpoint(uint64_t stopped_at);
void reinsert_breakpoint_by_bp(uint64_t stop_pc, uint64_t stop_at);
// 0: no (inserted) stub breakpoint there; 1: hit, kept; 2: hit, its handler deleted it.
int check_breakpoints(uint64_t stop_pc);
void check_mem_read(uint64_t mem_addr, unsigned char* buf, int mem_len);
void check_mem_write(uint64_t mem_addr, unsigned char* buf, int mem_len);
void delete_all_breakpoints();
// Drops every record without touching memory: the program they were planted in is gone.
void forget_all_breakpoints();
