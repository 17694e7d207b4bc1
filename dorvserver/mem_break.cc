/*
 * Keeps a linked list of breakpoints planted in the debugged program, each record holding the
 * bytes it displaced. The instruction bytes must be supplied through set_breakpoint_data before
 * the first one is planted. A stop address goes to check_breakpoints, which runs the record's
 * handler and deletes the record if the handler asks for it. To get a thread past a breakpoint, a
 * caller lifts it and later puts it back, either directly or by planting a second breakpoint whose
 * handler does so.
 */
#include "dorvserver/mem_break.h"

#include <cstdlib>
#include <cstring>

#include "dorvserver/errors.h"
#include "dorvserver/target.h"

server_breakpoint* breakpoints;

namespace {

unsigned char breakpoint_data[8];
// Zero until set_breakpoint_data runs, which set_breakpoint_at takes to mean that the target has
// no breakpoints.
int breakpoint_len;

// Runs when the temporary breakpoint from reinsert_breakpoint_by_bp is hit: it writes the lifted
// partner back, and its result of 1 makes check_breakpoints delete the temporary one.
int reinsert_breakpoint_handler(uint64_t stop_pc) {
  server_breakpoint* bp = find_breakpoint_at(stop_pc);
  if (bp == nullptr) error("lost the stopping breakpoint.");
  server_breakpoint* partner = bp->breakpoint_to_reinsert;
  if (partner == nullptr) error("no breakpoint to reinsert");
  the_target->write_memory(partner->pc, breakpoint_data, breakpoint_len);
  partner->reinserting = 0;
  return 1;
}

// The part of [start, start + len) that one breakpoint's bytes cover, as offsets into
// the range and into the breakpoint; false when they do not meet.
bool overlap(const server_breakpoint* bp, uint64_t start, int len, int* buf_off,
             int* bp_off, int* count) {
  uint64_t end = start + static_cast<uint64_t>(len);
  uint64_t bp_end = bp->pc + static_cast<uint64_t>(breakpoint_len);
  if (bp->pc >= end || bp_end <= start) return false;
  // For a 4-byte breakpoint at 0x0FFE and a range starting at 0x1000, from is 0x1000 and to is
  // 0x1002: range offset 0, breakpoint offset 2, count 2.
  uint64_t from = bp->pc > start ? bp->pc : start;
  uint64_t to = bp_end < end ? bp_end : end;
  *buf_off = static_cast<int>(from - start);
  *bp_off = static_cast<int>(from - bp->pc);
  *count = static_cast<int>(to - from);
  return true;
}

}  // namespace

void set_breakpoint_data(const unsigned char* bp_data, int bp_len) {
  // Capped at 8, the size of both breakpoint_data and each record's old_data.
  breakpoint_len = bp_len > 8 ? 8 : bp_len;
  std::memcpy(breakpoint_data, bp_data, breakpoint_len);
}

void set_breakpoint_at(uint64_t where, int (*handler)(uint64_t)) {
  if (breakpoint_len == 0) error("Target does not support breakpoints.");
  auto* bp = static_cast<server_breakpoint*>(std::calloc(1, sizeof(server_breakpoint)));
  // The original bytes must be saved before the breakpoint goes over them; they could not be
  // recovered afterwards.
  the_target->read_memory(where, bp->old_data, breakpoint_len);
  the_target->write_memory(where, breakpoint_data, breakpoint_len);
  bp->pc = where;
  bp->handler = handler;
  bp->next = breakpoints;
  breakpoints = bp;
}

void delete_breakpoint(server_breakpoint* todel) {
  // Walking the links and not the records lets the head be unlinked like any other entry. The
  // record is freed, so the caller's pointer is dead afterwards.
  for (server_breakpoint** link = &breakpoints; *link != nullptr; link = &(*link)->next) {
    if (*link != todel) continue;
    *link = todel->next;
    the_target->write_memory(todel->pc, todel->old_data, breakpoint_len);
    std::free(todel);
    return;
  }
  warning("Could not find breakpoint in list.");
}

server_breakpoint* find_breakpoint_at(uint64_t where) {
  for (server_breakpoint* bp = breakpoints; bp != nullptr; bp = bp->next)
    if (bp->pc == where) return bp;
  return nullptr;
}

void delete_breakpoint_at(uint64_t addr) {
  if (server_breakpoint* bp = find_breakpoint_at(addr)) delete_breakpoint(bp);
}

void uninsert_breakpoint(uint64_t stopped_at) {
  server_breakpoint* bp = find_breakpoint_at(stopped_at);
  if (bp == nullptr) error("Could not find breakpoint in list (uninserting).");
  the_target->write_memory(bp->pc, bp->old_data, breakpoint_len);
  // The record stays on the list while lifted, so reinsert_breakpoint can find it by address.
  bp->reinserting = 1;
}

void reinsert_breakpoint(uint64_t stopped_at) {
  server_breakpoint* bp = find_breakpoint_at(stopped_at);
  if (bp == nullptr) error("Could not find breakpoint in list.");
  if (!bp->reinserting) error("Breakpoint already inserted at reinsert time.");
  the_target->write_memory(bp->pc, breakpoint_data, breakpoint_len);
  bp->reinserting = 0;
}

void reinsert_breakpoint_by_bp(uint64_t stop_pc, uint64_t stop_at) {
  server_breakpoint* orig = find_breakpoint_at(stop_pc);
  if (orig == nullptr) error("Could not find original breakpoint in list.");
  // The second breakpoint is planted and linked to its partner before the first is lifted. It is
  // looked up by address because set_breakpoint_at returns nothing.
  set_breakpoint_at(stop_at, reinsert_breakpoint_handler);
  server_breakpoint* bp = find_breakpoint_at(stop_at);
  if (bp == nullptr) error("Could not find breakpoint in list (reinserting by breakpoint).");
  bp->breakpoint_to_reinsert = orig;
  the_target->write_memory(orig->pc, orig->old_data, breakpoint_len);
  orig->reinserting = 1;
}

int check_breakpoints(uint64_t stop_pc) {
  server_breakpoint* bp = find_breakpoint_at(stop_pc);
  if (bp == nullptr) return 0;
  if (bp->reinserting) {
    warning("Hit a removed breakpoint?");
    return 0;
  }
  if (bp->handler(bp->pc) == 0) return 1;
  delete_breakpoint(bp);
  return 2;
}

// Expects buf to hold the bytes already read. A lifted breakpoint needs no special case, as its
// saved bytes are what memory holds.
void check_mem_read(uint64_t mem_addr, unsigned char* buf, int mem_len) {
  for (server_breakpoint* bp = breakpoints; bp != nullptr; bp = bp->next) {
    int buf_off, bp_off, count;
    if (overlap(bp, mem_addr, mem_len, &buf_off, &bp_off, &count))
      std::memcpy(buf + buf_off, bp->old_data + bp_off, count);
  }
}

void check_mem_write(uint64_t mem_addr, unsigned char* buf, int mem_len) {
  for (server_breakpoint* bp = breakpoints; bp != nullptr; bp = bp->next) {
    int buf_off, bp_off, count;
    if (!overlap(bp, mem_addr, mem_len, &buf_off, &bp_off, &count)) continue;
    // Must come before the next line, which puts breakpoint bytes into the caller's buffer; in the
    // other order those would be saved as program bytes. A lifted breakpoint leaves buf as it is.
    std::memcpy(bp->old_data + bp_off, buf + buf_off, count);
    if (!bp->reinserting) std::memcpy(buf + buf_off, breakpoint_data + bp_off, count);
  }
}

void delete_all_breakpoints() {
  while (breakpoints != nullptr) delete_breakpoint(breakpoints);
}

void forget_all_breakpoints() {
  while (server_breakpoint* bp = breakpoints) {
    // The head moves on before the free, since next cannot be read from a freed record.
    breakpoints = bp->next;
    std::free(bp);
  }
}
