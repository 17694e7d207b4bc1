// The printer of DWARF location expressions, shared by .debug_info, .debug_loc and the
// call-frame display.
#include <cstdio>

#include "vennik/dwarf/display_internal.h"

using ixo::ByteReader;
using namespace ixo::dwarf;

namespace {

// Prints the operand of one operation; false when it runs past the expression.
bool print_operand(ByteReader& r, unsigned op, unsigned pointer_size, unsigned long cu_offset,
                   bool& used_fbreg) {
  unsigned long u, u2;
  long s;
  switch (op) {
    case 0x03: {  // DW_OP_addr
      uint64_t a;
      if (!r.get_uint(pointer_size, a)) return false;
      printf(": %lx", static_cast<unsigned long>(a));
      return true;
    }
    case 0x08: case 0x0a: case 0x0c: {  // DW_OP_const1u, 2u, 4u
      unsigned n = op == 0x08 ? 1 : op == 0x0a ? 2 : 4;
      uint32_t v;
      if (!r.get_uint(n, v)) return false;
      printf(": %lu", static_cast<unsigned long>(v));
      return true;
    }
    case 0x09: case 0x0b: case 0x0d: {  // DW_OP_const1s, 2s, 4s
      unsigned n = op == 0x09 ? 1 : op == 0x0b ? 2 : 4;
      uint32_t v;
      if (!r.get_uint(n, v)) return false;
      // Sign-extends without a branch: for the one byte 0xff, sign is 0x80, 0xff ^ 0x80 is 0x7f,
      // and 0x7f - 0x80 wraps to 0xffffffff, printed as -1. A byte of 0x05 becomes 0x85 and then 5
      // again.
      uint32_t sign = 1u << (n * 8 - 1);
      printf(": %ld", static_cast<long>(static_cast<int32_t>((v ^ sign) - sign)));
      return true;
    }
    case 0x0e: case 0x0f: {  // DW_OP_const8u, DW_OP_const8s: the two halves, low first
      uint32_t lo, hi;
      if (!r.get_u32(lo) || !r.get_u32(hi)) return false;
      if (op == 0x0e)
        printf(": %lu %lu", static_cast<unsigned long>(lo), static_cast<unsigned long>(hi));
      else
        printf(": %ld %ld", static_cast<long>(static_cast<int32_t>(lo)),
               static_cast<long>(static_cast<int32_t>(hi)));
      return true;
    }
    case 0x10: case 0x23: case 0x90: case 0x93:  // constu, plus_uconst, regx, piece
      if (!get_uleb32(r, u)) return false;
      printf(": %lu", u);
      return true;
    case 0x91:  // DW_OP_fbreg
      // Set before the operand is read, so the caller learns of the frame base use even when the
      // offset is cut off. The fall-through then prints the signed offset just as DW_OP_consts
      // does.
      used_fbreg = true;
      [[fallthrough]];
    case 0x11:  // DW_OP_consts
      if (!get_sleb32(r, s)) return false;
      printf(": %ld", s);
      return true;
    case 0x15: case 0x94: case 0x95: {  // pick, deref_size, xderef_size
      uint8_t b;
      if (!r.get_u8(b)) return false;
      printf(": %ld", static_cast<long>(b));
      return true;
    }
    case 0x28: case 0x2f: {  // DW_OP_bra, DW_OP_skip
      uint16_t v;
      if (!r.get_u16(v)) return false;
      // The branch distance is signed: 0xfffd prints as -3, a jump backwards.
      printf(": %ld", static_cast<long>(static_cast<int16_t>(v)));
      return true;
    }
    case 0x92:  // DW_OP_bregx
      if (!get_uleb32(r, u) || !get_sleb32(r, s)) return false;
      printf(": %lu %ld", u, s);
      return true;
    case 0x98: case 0x99: {  // DW_OP_call2, DW_OP_call4
      if (!r.get_uint(op == 0x98 ? 2 : 4, u2)) return false;
      // The operand counts from the start of the unit, so adding cu_offset gives a section offset:
      // 0x40 in a unit at 0x100 prints <140>.
      printf(": <%lx>", u2 + cu_offset);
      return true;
    }
    default:
      return true;
  }
}

}  // namespace

// Decodes one operation per turn until the data runs out, an operand is cut off or a code has no
// name. Answers whether DW_OP_fbreg was met, which lets show_list mark an expression that relies
// on a frame base when none was recorded. The bytes 91 70 print "DW_OP_fbreg: -16" and answer
// true.
bool dwarf_print_location_ops(const unsigned char* data, unsigned pointer_size,
                              unsigned long length, unsigned long cu_offset) {
  ByteReader r(data, length, big_endian());
  bool used_fbreg = false;
  while (!r.at_end()) {
    uint8_t op;
    r.get_u8(op);
    // Three ranges carry their number in the code itself: 0x35 is lit5, 0x53 is reg3 and 0x77 is
    // breg7.
    if (op >= 0x30 && op <= 0x4f) {
      printf("DW_OP_lit%d", op - 0x30);
    } else if (op >= 0x50 && op <= 0x6f) {
      printf("DW_OP_reg%d", op - 0x50);
    } else if (op >= 0x70 && op <= 0x8f) {
      long s;
      if (!get_sleb32(r, s)) {
        printf("DW_OP_breg%d", op - 0x70);
        warn("Location expression ends inside the operand of DW_OP_breg%d\n", op - 0x70);
        break;
      }
      printf("DW_OP_breg%d: %ld", op - 0x70, s);
    } else if (const char* name = op_name(op)) {
      printf("%s", name);
      if (!print_operand(r, op, pointer_size, cu_offset, used_fbreg)) {
        warn("Location expression ends inside the operand of %s\n", name);
        break;
      }
    } else {
      // The operand length of an unnamed code is unknown, so the bytes after it can't be told
      // apart and decoding stops. Codes from 0xe0 up that do have a name were already caught by
      // op_name.
      printf(op >= 0xe0 ? "(User defined location op)" : "(Unknown location op)");
      break;
    }
    if (!r.at_end()) printf("; ");
  }
  return used_fbreg;
}
