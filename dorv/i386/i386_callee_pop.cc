// The instruction with which i386 code takes back the bytes a callee popped as it
// returned: clang calls a function that returns through a hidden pointer (and pops it
// with `ret $4`) and then lowers the stack pointer again at once, before its next
// instruction, without a call-frame row for that one instruction.
#include "dorv/i386/i386_callee_pop.h"

#include <cstdint>

#include "dorv/frame/frame.h"

namespace {

// Code is read as the program's own bytes under inserted breakpoints (a finish stops on
// its own breakpoint at this very pc).
int read_code(CORE_ADDR addr, unsigned char* buf, int len) { return frame_target->read_nobpt(addr, buf, len); }

// The length of an `ff /2` call whose ModRM byte (and what follows it) is at P.
int indirect_call_length(const unsigned char* p) {
  unsigned mod = p[0] >> 6, rm = p[0] & 7;
  int length = 2;
  if (mod != 3 && rm == 4) {
    ++length;
    if (mod == 0 && (p[1] & 7) == 5) length += 4;
  }
  if (mod == 1)
    length += 1;
  else if (mod == 2 || (mod == 0 && rm == 5))
    length += 4;
  return length;
}

// Whether a call instruction ends at PC: `e8 rel32`, or `ff /2` through a register or
// memory.
bool call_ends_at(CORE_ADDR pc) {
  unsigned char before[7];
  if (pc < sizeof before || read_code(pc - sizeof before, before, sizeof before) != 0) return false;
  if (before[2] == 0xe8) return true;
  for (int length = 2; length <= 7; ++length) {
    const unsigned char* insn = before + sizeof before - length;
    if (insn[0] == 0xff && ((insn[1] >> 3) & 7) == 2 && indirect_call_length(insn + 1) == length) return true;
  }
  return false;
}

}  // namespace

int i386_sp_decrement_after_call(dorvarch*, CORE_ADDR pc, int* length) {
  unsigned char insn[6];
  if (read_code(pc, insn, 3) != 0 || insn[1] != 0xec) return 0;
  int taken = 0;
  if (insn[0] == 0x83) {
    taken = static_cast<signed char>(insn[2]);
    *length = 3;
  } else if (insn[0] == 0x81 && read_code(pc, insn, 6) == 0) {
    taken = static_cast<int>(static_cast<uint32_t>(insn[2]) | (insn[3] << 8) | (insn[4] << 16) |
                             (static_cast<uint32_t>(insn[5]) << 24));
    *length = 6;
  }
  // A callee takes at most what `ret $N` can: 0xffff bytes.
  if (taken <= 0 || taken > 0xffff || !call_ends_at(pc)) return 0;
  return taken;
}
