/*
 * Holds the table of back-end operations and wraps its wait and memory calls, so that callers need
 * not deal with the waiting flag or inserted breakpoints.
 */
#include "dorvserver/target.h"

#include <cstdlib>
#include <cstring>
#include <vector>

#include "dorvserver/connection.h"
#include "dorvserver/mem_break.h"

server_target_ops* the_target;
volatile int server_waiting;

void set_target_ops(const server_target_ops* target) {
  // The record is copied, so later changes to the caller's one have no effect.
  the_target = static_cast<server_target_ops*>(std::malloc(sizeof(server_target_ops)));
  std::memcpy(the_target, target, sizeof(server_target_ops));
}

unsigned char mywait(char* statusp, int connected_wait) {
  if (connected_wait) server_waiting = 1;
  unsigned char sig;
  try {
    sig = the_target->wait(statusp);
  } catch (...) {
    server_waiting = 0;
    throw;
  }
  server_waiting = 0;
  return sig;
}

int read_inferior_memory(uint64_t memaddr, unsigned char* myaddr, int len) {
  int res = the_target->read_memory(memaddr, myaddr, len);
  check_mem_read(memaddr, myaddr, len);
  return res;
}

int write_inferior_memory(uint64_t memaddr, const unsigned char* myaddr, int len) {
  // check_mem_write works on this copy, which leaves the caller's bytes as they were.
  std::vector<unsigned char> buffer(myaddr, myaddr + len);
  check_mem_write(memaddr, buffer.data(), len);
  return the_target->write_memory(memaddr, buffer.data(), len);
}
