#include "kwel/config/i386_relax.h"

#include <cstring>

#include "kwel/config/i386_modes.h"
#include "kwel/config/i386_tables.h"
#include "kwel/config/obj_elf.h"
#include "kwel/config/tc_i386.h"
#include "kwel/fixup.h"
#include "kwel/frags.h"
#include "kwel/messages.h"
#include "kwel/symbols.h"
#include "zel/reloc.h"
#include "zel/zel.h"

namespace {

// Relax states: bit 0 big, bit 1 conditional; the jump's relocation code rides in the
// upper bits.
// Bit 2 marks 16-bit code (16-bit displacements), bit 3 a conditional jump for
// processors without the 0f 8N long form (it becomes an inverted short jump over a jmp).
enum : uint32_t { STATE_BIG = 1, STATE_COND = 2, STATE_CODE16 = 4, STATE_8086 = 8 };

enum nop_family { NOPS_32BIT, NOPS_LONG, NOPS_SHORT };

// The NOP family for the processors code is aligned for: without -march=/.arch the tuning
// alone decides; with one, i686-class features pick the multi-byte NOPs.
nop_family current_family() {
  i386_processors p = i386_processors_now();
  bool i686 = p.isa_features & CPU_I686;
  switch (p.tune) {
    case PROC_UNKNOWN:
      // .arch i8086/i186/i286 name no processor kind: their code gets the plain patterns
      // (rather than the internal error the kind would otherwise be).
      if (p.have_isa) return NOPS_32BIT;
      return i686 ? NOPS_LONG : NOPS_32BIT;
    case PROC_PENTIUMPRO:
    case PROC_PENTIUM4:
    case PROC_NOCONA:
    case PROC_CORE:
    case PROC_CORE2: return !p.have_isa || i686 ? NOPS_LONG : NOPS_32BIT;
    case PROC_GENERIC64: return NOPS_LONG;
    case PROC_K6:
    case PROC_ATHLON:
    case PROC_K8:
    case PROC_AMDFAM10: return !p.have_isa || i686 ? NOPS_SHORT : NOPS_32BIT;
    case PROC_I386:
    case PROC_I486:
    case PROC_PENTIUM:
    case PROC_GENERIC32: return p.have_isa && i686 ? NOPS_SHORT : NOPS_32BIT;
  }
  return NOPS_32BIT;
}

const char* const k32bit[] = {
    "\x90",
    "\x66\x90",
    "\x8d\x76\x00",
    "\x8d\x74\x26\x00",
    "\x90\x8d\x74\x26\x00",
    "\x8d\xb6\x00\x00\x00\x00",
    "\x8d\xb4\x26\x00\x00\x00\x00",
    "\x90\x8d\xb4\x26\x00\x00\x00\x00",
    "\x89\xf6\x8d\xbc\x27\x00\x00\x00\x00",
    "\x8d\x76\x00\x8d\xbc\x27\x00\x00\x00\x00",
    "\x8d\x74\x26\x00\x8d\xbc\x27\x00\x00\x00\x00",
    "\x8d\xb6\x00\x00\x00\x00\x8d\xbf\x00\x00\x00\x00",
    "\x8d\xb6\x00\x00\x00\x00\x8d\xbc\x27\x00\x00\x00\x00",
    "\x8d\xb4\x26\x00\x00\x00\x00\x8d\xbc\x27\x00\x00\x00\x00",
};
const char* const kLong[] = {
    "\x90",
    "\x66\x90",
    "\x0f\x1f\x00",
    "\x0f\x1f\x40\x00",
    "\x0f\x1f\x44\x00\x00",
    "\x66\x0f\x1f\x44\x00\x00",
    "\x0f\x1f\x80\x00\x00\x00\x00",
    "\x0f\x1f\x84\x00\x00\x00\x00\x00",
    "\x66\x0f\x1f\x84\x00\x00\x00\x00\x00",
    "\x66\x2e\x0f\x1f\x84\x00\x00\x00\x00\x00",
    "\x66\x66\x2e\x0f\x1f\x84\x00\x00\x00\x00\x00",
    "\x66\x66\x66\x2e\x0f\x1f\x84\x00\x00\x00\x00\x00",
    "\x66\x66\x66\x66\x2e\x0f\x1f\x84\x00\x00\x00\x00\x00",
    "\x66\x66\x66\x66\x66\x2e\x0f\x1f\x84\x00\x00\x00\x00\x00",
    "\x66\x66\x66\x66\x66\x66\x2e\x0f\x1f\x84\x00\x00\x00\x00\x00",
};
// The short family shares the long family's first ten patterns and combines two
// instructions above them.
const char* const kShortTail[] = {
    "\x0f\x1f\x44\x00\x00\x66\x0f\x1f\x44\x00\x00",
    "\x66\x0f\x1f\x44\x00\x00\x66\x0f\x1f\x44\x00\x00",
    "\x66\x0f\x1f\x44\x00\x00\x0f\x1f\x80\x00\x00\x00\x00",
    "\x0f\x1f\x80\x00\x00\x00\x00\x0f\x1f\x80\x00\x00\x00\x00",
    "\x0f\x1f\x80\x00\x00\x00\x00\x0f\x1f\x84\x00\x00\x00\x00\x00",
};

// The pattern of n bytes (1-15) of a multi-byte NOP family.
const char* family_pattern(nop_family f, uint32_t n) {
  return f == NOPS_SHORT && n > 10 ? kShortTail[n - 11] : kLong[n - 1];
}

bool finish_now(zel_section* section, const frag* f) {
  asm_symbol* s = f->symbol;
  if ((f->subtype >> 8) != ZEL_RELOC_NONE) return true;
  return symbol_section_of(s) != section || S_IS_EXTERNAL(s) || symbol_is_weak(s);
}

unsigned displacement_size(uint32_t state) { return (state & STATE_CODE16) ? 2 : 4; }

uint32_t state_length(uint32_t state) {
  if (!(state & STATE_BIG)) return 1;
  unsigned size = displacement_size(state);
  if (!(state & STATE_COND)) return size;
  if ((state & STATE_8086) && (state & STATE_CODE16)) return 4;
  return 1 + size;
}

bool keeps_short_form(const frag* f) {
  return (f->subtype & STATE_COND) && i386_keep_short_cond_jumps && (f->subtype >> 8) == ZEL_RELOC_NONE;
}

// Writes the long form of a jump: e9 or 0f 8N (or, for the 8086, the inverted short
// jump over an e9), and the place of its displacement.
uint32_t write_long_form(frag* f) {
  uint8_t* op = f->opcode;
  if ((f->subtype & STATE_COND) && (f->subtype & STATE_8086) && (f->subtype & STATE_CODE16)) {
    op[0] ^= 1;
    op[1] = 3;
    op[2] = 0xe9;
    return f->fixed_size + 2;
  }
  if (f->subtype & STATE_COND) {
    uint8_t cc = *op;
    op[0] = 0x0f;
    op[1] = static_cast<uint8_t>(cc + 0x10);
    return f->fixed_size + 1;
  }
  op[0] = 0xe9;
  return f->fixed_size;
}

}  // namespace

zel_reloc_code i386_reloc(unsigned size, bool pcrel, int sign, zel_reloc_code requested) {
  if (requested != ZEL_RELOC_NONE) {
    // A 4-byte field of 32-bit code may hold either kind of value.
    if (size == 4 && i386_code_mode != CODE_64BIT) sign = -1;
    const zel_reloc_howto* howto = zel_reloc_type_lookup(stdoutput, requested);
    if (!howto) {
      report_error("unknown relocation (%u)", static_cast<unsigned>(requested));
      return ZEL_RELOC_NONE;
    }
    if (zel_get_reloc_size(howto) != size) {
      report_error("%u-byte relocation cannot be applied to %u-byte field", zel_get_reloc_size(howto), size);
      return ZEL_RELOC_NONE;
    }
    if (pcrel && !howto->pc_relative) {
      report_error("non-pc-relative relocation for pc-relative field");
      return ZEL_RELOC_NONE;
    }
    if ((howto->overflow_rule == zel_overflow_signed && sign == 0) ||
        (howto->overflow_rule == zel_overflow_unsigned && sign > 0)) {
      report_error("relocated field and relocation type differ in signedness");
      return ZEL_RELOC_NONE;
    }
    return requested;
  }
  if (pcrel) {
    if (sign == 0) report_error("there are no unsigned pc-relative relocations");
    switch (size) {
      case 1: return ZEL_RELOC_8_PCREL;
      case 2: return ZEL_RELOC_16_PCREL;
      case 4: return ZEL_RELOC_32_PCREL;
      case 8: return ZEL_RELOC_64_PCREL;
      default: report_error("cannot do %u byte pc-relative relocation", size); return ZEL_RELOC_NONE;
    }
  }
  if (sign > 0 && size == 4) return ZEL_RELOC_X86_64_32S;
  if (sign <= 0) {
    switch (size) {
      case 1: return ZEL_RELOC_8;
      case 2: return ZEL_RELOC_16;
      case 4: return ZEL_RELOC_32;
      case 8: return ZEL_RELOC_64;
      default: break;
    }
  }
  report_error("cannot do %s %u byte relocation", sign > 0 ? "signed" : "unsigned", size);
  return ZEL_RELOC_NONE;
}

void i386_jump_frag(bool unconditional, uint8_t* opcode, asm_symbol* target, int32_t offset, zel_reloc_code reloc,
                    bool code16) {
  uint32_t state = (unconditional ? 0 : STATE_COND) | static_cast<uint32_t>(reloc) << 8;
  if (code16) state |= STATE_CODE16;
  if (!unconditional && !(i386_enabled_features & CPU_I386)) state |= STATE_8086;
  frag_close_variable(frag_machine_dependent, 5, 1, state, target, offset, opcode);
}


uint32_t md_relax_frag(zel_section* section, frag* f, uint32_t address, int32_t stretch) {
  if (finish_now(section, f)) {
    // A jump to another section or to a symbol that may be preempted keeps a
    // relocation: its long form is written now (or, with .arch ...,nojumps, its short one).
    if (keeps_short_form(f)) {
      fixup* fix = fix_new(f, static_cast<int32_t>(f->fixed_size), 1, f->symbol, f->offset, true, ZEL_RELOC_8_PCREL);
      fix->fx_signed_range = true;
      f->fixed_size += 1;
      frag_make_fill(f);
      f->symbol = nullptr;
      return 0;
    }
    unsigned size = displacement_size(f->subtype);
    uint32_t where = write_long_form(f);
    zel_reloc_code code = static_cast<zel_reloc_code>(f->subtype >> 8);
    if (code == ZEL_RELOC_NONE) code = size == 2 ? ZEL_RELOC_16_PCREL : ZEL_RELOC_32_PCREL;
    fix_new(f, static_cast<int32_t>(where), static_cast<int>(size), f->symbol, f->offset, true, code);
    f->fixed_size = where + size;
    frag_make_fill(f);
    f->symbol = nullptr;
    return 0;
  }
  if (!(f->subtype & STATE_BIG)) {
    int32_t target = static_cast<int32_t>(resolve_symbol_value(f->symbol)) + f->offset;
    // A target this pass has not reached yet moves with the growth before this jump.
    const frag* at = f->symbol->sy_frag;
    if (stretch && at && at->relax_marker != f->relax_marker) target += stretch;
    int32_t aim = target - static_cast<int32_t>(address + f->fixed_size);
    if (aim > 128 || aim < -127) f->subtype |= STATE_BIG;
  }
  return state_length(f->subtype);
}

uint32_t md_frag_size(const frag* f) { return state_length(f->subtype); }

void md_convert_frag(zel_section*, frag* f) {
  int32_t target = static_cast<int32_t>(resolve_symbol_value(f->symbol)) + f->offset;
  if (!(f->subtype & STATE_BIG)) {
    int32_t disp = target - static_cast<int32_t>(f->address + f->fixed_size + 1);
    f->literal()[f->fixed_size] = static_cast<uint8_t>(disp);
    f->fixed_size += 1;
    return;
  }
  if (i386_keep_short_cond_jumps && (f->subtype & STATE_COND)) report_warning_at(f->file, f->line, "long jump required");
  unsigned size = displacement_size(f->subtype);
  uint32_t where = write_long_form(f);
  int32_t disp = target - static_cast<int32_t>(f->address + where + size);
  uint8_t* p = f->literal() + where;
  for (unsigned i = 0; i < size; ++i) p[i] = static_cast<uint8_t>(static_cast<uint32_t>(disp) >> (8 * i));
  f->fixed_size = where + size;
}

void md_fill_nops(frag* f, uint32_t count) {
  if (count < 1 || count > 31) return;
  uint8_t* p = f->literal() + f->fixed_size;
  nop_family family = current_family();
  if (f->code16) {
    // si and di moved onto themselves in 16-bit addressing, or a jump over the padding.
    static const char* const k16bit[] = {
        "\x90", "\x66\x90", "\x8d\x74\x00", "\x8d\xb4\x00\x00", "\x90\x8d\xb4\x00\x00",
        "\x89\xf6\x8d\xbd\x00\x00", "\x8d\x74\x00\x8d\xbd\x00\x00", "\x8d\xb4\x00\x00\x8d\xbd\x00\x00",
    };
    if (count <= 8) {
      memcpy(p, k16bit[count - 1], count);
    } else {
      p[0] = 0xeb;
      p[1] = static_cast<uint8_t>(count - 2);
      memset(p + 2, 0x90, count - 2);
    }
  } else if (family == NOPS_32BIT) {
    if (count < 15) {
      memcpy(p, k32bit[count - 1], count);
    } else {
      // A jump over the padding.
      p[0] = 0xeb;
      p[1] = static_cast<uint8_t>(count - 2);
      memset(p + 2, 0x90, count - 2);
    }
  } else {
    uint32_t rest = count;
    while (rest > 15) {
      memcpy(p + rest - 15, family_pattern(family, 15), 15);
      rest -= 15;
    }
    memcpy(p, family_pattern(family, rest), rest);
  }
  f->variable_size = count;
}
