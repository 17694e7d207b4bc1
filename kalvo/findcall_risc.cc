// Static call finding on the word-sized instruction sets: SPARC (call, format 1),
// MIPS (jal; jalr is an indirect call) and Alpha (bsr; jsr is an indirect call).
#include "kalvo/findcall.h"

namespace {

profile_symbol* named_indirect_child() {
  static profile_symbol sym;
  static bool ready = false;
  if (!ready) {
    init_symbol(&sym);
    sym.name = "<indirect child>";
    sym.prop_fraction = 1.0;
    sym.cycle_head = &sym;
    ready = true;
  }
  return &sym;
}

int32_t sign_extend(uint32_t value, unsigned bits) {
  uint32_t sign = 1u << (bits - 1);
  value &= (sign << 1) - 1;
  return static_cast<int32_t>((value ^ sign) - sign);
}

void header(profile_symbol* parent, zel_vma low, zel_vma high) {
  if (debugging(CALLDEBUG))
    printf("[find_call] %s: 0x%lx to 0x%lx\n", parent->name, static_cast<unsigned long>(low),
           static_cast<unsigned long>(high));
}

void botch() {
  if (debugging(CALLDEBUG)) printf("\tbut it's a botch\n");
}

// The MIPS-style target line of the debug output.
void target_line(zel_vma dest, const profile_symbol* child) {
  if (debugging(CALLDEBUG))
    printf(" 0x%lx\t; name=%s, addr=0x%lx", static_cast<unsigned long>(dest), child->name,
           static_cast<unsigned long>(child->addr));
}

}  // namespace

void sparc_find_calls(profile_symbol* parent, zel_vma low, zel_vma high) {
  header(parent, low, high);
  for (zel_vma pc = (low + 3) & ~static_cast<zel_vma>(3); pc < high; pc += 4) {
    uint32_t insn;
    if (!read_text(pc, 4, insn)) break;
    if ((insn & 0xc0000000) != 0x40000000) continue;
    zel_vma dest = pc + 4 * static_cast<uint32_t>(sign_extend(insn, 30));
    if (debugging(CALLDEBUG)) printf("[find_call] 0x%lx: callf", static_cast<unsigned long>(pc));
    profile_symbol* child = call_target(dest);
    if (child != nullptr) {
      if (debugging(CALLDEBUG))
        printf("\tdest_pc=0x%lx, (name=%s, addr=0x%lx)\n", static_cast<unsigned long>(dest),
               child->name, static_cast<unsigned long>(child->addr));
      arc_add(parent, child, 0);
    } else {
      botch();
    }
  }
}

void mips_find_calls(profile_symbol* parent, zel_vma low, zel_vma high) {
  header(parent, low, high);
  for (zel_vma pc = low; pc < high; pc += 4) {
    uint32_t insn;
    if (!read_text(pc, 4, insn)) break;
    if ((insn >> 26) == 3) {
      if (debugging(CALLDEBUG)) printf("[find_call] 0x%lx: jal", static_cast<unsigned long>(pc));
      zel_vma dest = (pc & 0xf0000000) | ((insn & 0x03ffffff) << 2);
      profile_symbol* child = call_target(dest);
      if (child != nullptr) {
        target_line(dest, child);
        arc_add(parent, child, 0);
        if (debugging(CALLDEBUG)) printf("\n");
      } else {
        botch();
      }
    } else if ((insn & 0xfc00f83f) == 0x0000f809) {
      if (debugging(CALLDEBUG)) printf("[find_call] 0x%lx: jalr\n", static_cast<unsigned long>(pc));
      arc_add(parent, named_indirect_child(), 0);
    }
  }
}

void alpha_find_calls(profile_symbol* parent, zel_vma low, zel_vma high) {
  header(parent, low, high);
  for (zel_vma pc = (low + 3) & ~static_cast<zel_vma>(3); pc < high; pc += 4) {
    uint32_t insn;
    if (!read_text(pc, 4, insn)) break;
    unsigned opcode = insn >> 26;
    if (opcode == 0x1a) {
      unsigned function = (insn >> 14) & 3;
      if (function == 1 || function == 3) {
        if (debugging(CALLDEBUG))
          printf("[find_call] 0x%lx: jsr%s <indirect_child>\n", static_cast<unsigned long>(pc),
                 function == 1 ? "" : "_coroutine");
        arc_add(parent, named_indirect_child(), 0);
      }
    } else if (opcode == 0x34) {
      if (debugging(CALLDEBUG)) printf("[find_call] 0x%lx: bsr", static_cast<unsigned long>(pc));
      zel_vma dest = pc + 4 + 4 * static_cast<uint32_t>(sign_extend(insn, 21));
      profile_symbol* child = nullptr;
      if (histogram_covers_address(dest)) {
        child = sym_lookup(&symtab, dest);
        // A call may enter 8 bytes past the start, after the global-pointer set-up.
        if (child != nullptr && child->addr != dest && child->addr != dest - 8) child = nullptr;
      }
      if (child != nullptr) {
        target_line(dest, child);
        arc_add(parent, child, 0);
        if (debugging(CALLDEBUG)) printf("\n");
      } else {
        botch();
      }
    }
  }
}
