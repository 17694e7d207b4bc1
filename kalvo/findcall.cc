// Static call finding for -c: scanning each function's code for calls to the start of
// a known function and adding an arc with count 0 for each. i386 looks at every byte
// for 0xE8 (call rel32); a fake hit inside another instruction is rejected because its
// target is not the first byte of a function inside a histogram.
#include "kalvo/findcall.h"

bool text_big_endian = false;

bool read_text(zel_vma addr, unsigned n, uint32_t& value) {
  if (core_text_space == nullptr || core_text_sect == nullptr) return false;
  zel_vma start = core_text_sect->vma;
  if (addr < start) return false;
  uint64_t offset = addr - start;
  if (offset + n > core_text_sect->size) return false;
  const uint8_t* p = core_text_space + offset;
  value = 0;
  for (unsigned i = 0; i < n; ++i) {
    unsigned shift = text_big_endian ? 8 * (n - 1 - i) : 8 * i;
    value |= static_cast<uint32_t>(p[i]) << shift;
  }
  return true;
}

profile_symbol* call_target(zel_vma target) {
  if (!histogram_covers_address(target)) return nullptr;
  profile_symbol* child = sym_lookup(&symtab, target);
  return child != nullptr && child->addr == target ? child : nullptr;
}

void i386_find_calls(profile_symbol* parent, zel_vma low, zel_vma high) {
  bool debug = debugging(CALLDEBUG);
  if (debug)
    printf("[findcall] %s: 0x%lx to 0x%lx\n", parent->name, static_cast<unsigned long>(low),
           static_cast<unsigned long>(high));
  for (zel_vma pc = low; pc < high; ++pc) {
    uint32_t op;
    if (!read_text(pc, 1, op) || op != 0xe8) continue;
    if (debug) printf("[findcall]\t0x%lx:call", static_cast<unsigned long>(pc));
    uint32_t displacement;
    profile_symbol* child = nullptr;
    if (read_text(pc + 1, 4, displacement)) child = call_target(displacement + pc + 5);
    if (child != nullptr) {
      if (debug)
        printf("\tdestpc 0x%lx (%s)\n", static_cast<unsigned long>(child->addr), child->name);
      arc_add(parent, child, 0);
    } else if (debug) {
      printf("\tbut it's a botch\n");
    }
  }
}

void find_static_calls(profile_symbol* parent, zel_vma low, zel_vma high) {
  if (core_text_space == nullptr) return;
  clip_to_histogram(&low, &high);
  if (low == high) return;
  switch (zel_get_arch(core_zel)) {
    case zel_arch_i386: i386_find_calls(parent, low, high); break;
    case zel_arch_vax: vax_find_calls(parent, low, high); break;
    case zel_arch_tahoe: tahoe_find_calls(parent, low, high); break;
    case zel_arch_sparc: sparc_find_calls(parent, low, high); break;
    case zel_arch_mips: mips_find_calls(parent, low, high); break;
    case zel_arch_alpha: alpha_find_calls(parent, low, high); break;
    default:
      fprintf(stderr, "%s: -c not supported on architecture %s\n", settings.whoami,
              zel_printable_name(core_zel));
      settings.static_calls = false;
      break;
  }
}
