// Static call finding on VAX (CALLS, opcode 0xFB) and Tahoe (CALLF, 0xFE). Both take a
// first operand (the argument count: a literal or an immediate) and a second one, the
// destination: a PC-relative specifier is a direct call, a deferred one an indirect call.
#include "kalvo/findcall.h"

namespace {

constexpr unsigned kPC = 0xf;

profile_symbol* indirect_child(bool tahoe) {
  static profile_symbol vax_child, tahoe_child;
  static bool vax_ready = false, tahoe_ready = false;
  profile_symbol& sym = tahoe ? tahoe_child : vax_child;
  bool& ready = tahoe ? tahoe_ready : vax_ready;
  if (!ready) {
    init_symbol(&sym);
    sym.prop_fraction = 1.0;
    sym.cycle_head = &sym;
    ready = true;
  }
  return &sym;
}

// Bytes of code from `addr` to the end of the section.
const uint8_t* code_at(zel_vma addr, size_t& avail) {
  // The start of the section is compared first, so the subtraction that follows cannot wrap for an
  // address below it.
  if (core_text_space == nullptr || addr < core_text_sect->vma ||
      addr - core_text_sect->vma >= core_text_sect->size) {
    avail = 0;
    return nullptr;
  }
  avail = core_text_sect->size - (addr - core_text_sect->vma);
  return core_text_space + (addr - core_text_sect->vma);
}

// Sign extension follows the width of the field: the single byte 0xf0 becomes -16, while the word
// 0x00f0 stays 240. The result of the read goes to ok, not into the returned number.
int32_t signed_field(zel_vma addr, unsigned n, bool& ok) {
  uint32_t v;
  ok = read_text(addr, n, v);
  if (n == 1) return static_cast<int8_t>(v);
  if (n == 2) return static_cast<int16_t>(v);
  return static_cast<int32_t>(v);
}

// Scans [low, high) one byte at a time, without decoding other instructions, so an opcode byte
// found inside an operand or data is also tried. Only a candidate whose operands fit adds an arc
// and moves the scan past the whole instruction; a rejected one moves it by a single byte, so a
// real call starting just after is still found. The limit high applies to the opcode byte;
// operands may extend beyond it, up to the end of the section.
void find_calls(profile_symbol* parent, zel_vma low, zel_vma high, bool tahoe) {
  bool debug = debugging(CALLDEBUG);
  if (debug)
    printf("[findcall] %s: 0x%lx to 0x%lx\n", parent->name != nullptr ? parent->name : "",
           static_cast<unsigned long>(low), static_cast<unsigned long>(high));
  const uint32_t opcode = tahoe ? 0xfe : 0xfb;
  for (zel_vma pc = low; pc < high;) {
    uint32_t op;
    if (!read_text(pc, 1, op) || op != opcode) {
      ++pc;
      continue;
    }
    if (debug) printf(tahoe ? "[findcall]\t0x%lx:callf" : "[findcall]\t0x%lx:calls",
                      static_cast<unsigned long>(pc));
    size_t avail1, avail2;
    const uint8_t* first = code_at(pc + 1, avail1);
    int len1 = first != nullptr ? vax_operand_length(first, avail1, tahoe) : 0;
    if (len1 == 0) {
      if (debug) printf("\tbut it's a botch\n");
      ++pc;
      continue;
    }
    operand_mode mode1 = vax_operand_mode(first, tahoe);
    if (debug) printf("\tfirst operand is %s", vax_operand_mode_name(mode1));
    const uint8_t* second = code_at(pc + 1 + len1, avail2);
    int len2 = second != nullptr ? vax_operand_length(second, avail2, tahoe) : 0;
    // A null second pointer leaves len2 at 0, so this test has to come before the mode of the
    // second operand is read.
    if ((mode1 != literal && mode1 != immediate) || len2 == 0) {
      if (debug) printf("\n[findcall]\tbut it's a botch\n");
      ++pc;
      continue;
    }
    operand_mode mode2 = vax_operand_mode(second, tahoe);
    if (debug) printf("\tsecond operand is %s\n", vax_operand_mode_name(mode2));
    // With the bytes fb 00 af 10 at 0x1000, both lengths (1 and 2) plus the opcode give next =
    // 0x1004.
    zel_vma next = pc + 1 + len1 + len2;
    // Only the first specifier byte decides here, so an indexed destination lands in the default
    // case, as do plain register, displacement and absolute ones.
    switch (mode2) {
      case regdef:
      case bytedispdef:
      case worddispdef:
      case longdispdef:
      case bytereldef:
      case wordreldef:
      case longreldef:
        arc_add(parent, indirect_child(tahoe), 0);
        pc = next;
        continue;
      case byterel:
      case wordrel:
      case longrel: {
        bool ok;
        // The specifier byte is skipped, which leaves a displacement of 1, 2 or 4 bytes for a len2
        // of 2, 3 or 5.
        int32_t displacement = signed_field(pc + 1 + len1 + 1, len2 - 1, ok);
        // PC-relative displacements count from the end of the specifier, which is the end of the
        // instruction here: 0x1004 + 0x10 gives 0x1014.
        zel_vma destpc = next + static_cast<uint32_t>(displacement);
        profile_symbol* child = ok ? call_target(destpc) : nullptr;
        if (debug) printf("[findcall]\tdestpc 0x%lx", static_cast<unsigned long>(destpc));
        if (child != nullptr) {
          if (debug)
            printf(" child->name %s child->addr 0x%lx\n", child->name,
                   static_cast<unsigned long>(child->addr));
          arc_add(parent, child, 0);
          pc = next;
          continue;
        }
        if (debug) printf("\n[findcall]\tbut it's a botch\n");
        break;
      }
      default:
        if (debug) printf("[findcall]\tbut it's a botch\n");
        break;
    }
    ++pc;
  }
}

}  // namespace

// The high four bits choose the mode and the low four name a register. Register 15 is the PC and
// turns displacement modes into relative ones: 0xa1 is a byte displacement, 0xaf byte relative.
// One byte must be readable at modep.
operand_mode vax_operand_mode(const uint8_t* modep, bool tahoe) {
  unsigned high = *modep >> 4, r = *modep & 0xf;
  bool pc = r == kPC;
  switch (high) {
    case 0: case 1: case 2: case 3: return literal;
    case 4: return indexed;
    case 5: return reg;
    case 6: return regdef;
    case 7: return autodec;
    // Tahoe marks an immediate with register 14 instead of 15, so 0x8f is an immediate on VAX but
    // an autoincrement on Tahoe.
    case 8: return (tahoe ? r == 0xe : pc) ? immediate : autoinc;
    case 9: return pc ? absolute : autoincdef;
    case 0xa: return pc ? byterel : bytedisp;
    case 0xb: return pc ? bytereldef : bytedispdef;
    case 0xc: return pc ? wordrel : worddisp;
    case 0xd: return pc ? wordreldef : worddispdef;
    case 0xe: return pc ? longrel : longdisp;
    default: return pc ? longreldef : longdispdef;
  }
}

const char* vax_operand_mode_name(operand_mode mode) {
  // Indexed directly by the enum value, so the order has to follow the declaration of
  // operand_mode.
  static const char* const names[] = {
      "literal", "indexed", "register", "register deferred", "autodecrement", "autoincrement",
      "autoincrement deferred", "byte displacement", "byte displacement deferred",
      "word displacement", "word displacement deferred", "long displacement",
      "long displacement deferred", "immediate", "absolute", "byte relative",
      "byte relative deferred", "word relative", "word relative deferred", "long relative",
      "long relative deferred"};
  return names[mode];
}

// Returns the size of the whole specifier, prefixes included, or 0 when it runs past avail. The
// bytes 41 af 10 give 1 for the index prefix plus 2 for the byte-relative part, so 3.
int vax_operand_length(const uint8_t* modep, size_t avail, bool tahoe) {
  int length = 0;
  // Index prefixes chain; each adds its own byte.
  while (avail > 0) {
    operand_mode mode = vax_operand_mode(modep, tahoe);
    int own;
    switch (mode) {
      case indexed:
        ++length;
        ++modep;
        --avail;
        continue;
      // An immediate is taken as a longword, so it has four data bytes after the specifier like
      // the long displacements.
      case immediate:
      case absolute:
      case longdisp:
      case longdispdef:
      case longrel:
      case longreldef: own = 5; break;
      case bytedisp:
      case bytedispdef:
      case byterel:
      case bytereldef: own = 2; break;
      case worddisp:
      case worddispdef:
      case wordrel:
      case wordreldef: own = 3; break;
      default: own = 1; break;
    }
    // Prefix bytes were already taken off avail, so only the remaining part is compared with it.
    return static_cast<size_t>(own) <= avail ? length + own : 0;
  }
  return 0;
}

void vax_find_calls(profile_symbol* parent, zel_vma low, zel_vma high) {
  find_calls(parent, low, high, false);
}

void tahoe_find_calls(profile_symbol* parent, zel_vma low, zel_vma high) {
  find_calls(parent, low, high, true);
}
