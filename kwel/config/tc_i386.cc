#include "kwel/config/tc_i386.h"

#include <cstring>

#include "kwel/config/obj_elf.h"
#include "kwel/directives.h"
#include "kwel/expr.h"
#include "kwel/fixup.h"
#include "kwel/frags.h"
#include "kwel/messages.h"
#include "kwel/symbols.h"
#include "zel/reloc.h"
#include "zel/zel.h"

namespace {

bool code_alignment = true;

zel_reloc_code data_reloc(unsigned size, bool pcrel) {
  switch (size) {
    case 1: return pcrel ? ZEL_RELOC_8_PCREL : ZEL_RELOC_8;
    case 2: return pcrel ? ZEL_RELOC_16_PCREL : ZEL_RELOC_16;
    default: return pcrel ? ZEL_RELOC_32_PCREL : ZEL_RELOC_32;
  }
}

// NOP patterns of 1 to 11 bytes, the longer ones with address-size and operand prefixes.
const uint8_t kNops[][11] = {
    {0x90},
    {0x66, 0x90},
    {0x8d, 0x76, 0x00},
    {0x8d, 0x74, 0x26, 0x00},
    {0x90, 0x8d, 0x74, 0x26, 0x00},
    {0x8d, 0xb6, 0x00, 0x00, 0x00, 0x00},
    {0x8d, 0xb4, 0x26, 0x00, 0x00, 0x00, 0x00},
};

}  // namespace

const directive_entry md_pseudo_table[] = {
    {"align", s_balign, 0},
    {"ffloat", float_cons, 'f'},
    {"dfloat", float_cons, 'd'},
    {"tfloat", float_cons, 'x'},
    {"value", s_data_values, 2},
    {nullptr, nullptr, 0},
};

const char* target_format() { return "elf32-i386"; }
unsigned long target_mach() { return 1; }
void target_start() {}

bool tc_parse_name(char*, expr_rec*, expr_parse_mode, char*) { return false; }
bool tc_operand(expr_rec*) { return false; }

void md_assemble(char* line) {
  char* end = line;
  while (*end && *end != ' ') ++end;
  char saved = *end;
  *end = 0;
  report_error("no such instruction: `%s'", line);
  *end = saved;
}

void tc_data_expression(expr_rec* e, unsigned) { expression(e); }

void tc_cons_fix_new(frag* f, int32_t where, unsigned size, expr_rec* e) {
  bool pcrel = false;
  fix_new_exp(f, where, static_cast<int>(size), e, pcrel, data_reloc(size, pcrel));
}

// The pc-relative base is the end of the field.
uint32_t md_pcrel_from(const fixup* fix) {
  return fix->fx_size + static_cast<uint32_t>(fix->fx_where) + fix->fx_frag->address;
}

bool tc_fix_adjustable(const fixup* fix) {
  switch (fix->fx_reloc_type) {
    case ZEL_RELOC_386_GOTOFF:
    case ZEL_RELOC_386_PLT32:
    case ZEL_RELOC_386_GOT32:
    case ZEL_RELOC_386_TLS_GD:
    case ZEL_RELOC_386_TLS_LDM:
    case ZEL_RELOC_386_TLS_LDO_32:
    case ZEL_RELOC_386_TLS_IE_32:
    case ZEL_RELOC_386_TLS_IE:
    case ZEL_RELOC_386_TLS_GOTIE:
    case ZEL_RELOC_386_TLS_LE_32:
    case ZEL_RELOC_386_TLS_LE:
    case ZEL_RELOC_386_TLS_GOTDESC:
    case ZEL_RELOC_386_TLS_DESC_CALL:
    case ZEL_RELOC_VTABLE_INHERIT:
    case ZEL_RELOC_VTABLE_ENTRY:
      return false;
    default: return true;
  }
}

void md_apply_fix(fixup* fix, int32_t* value, zel_section*) {
  uint8_t* p = fix->fx_frag->literal() + fix->fx_where;
  if (fix->fx_pcrel && fix->fx_reloc_type == data_reloc(fix->fx_size, false))
    fix->fx_reloc_type = data_reloc(fix->fx_size, true);
  int32_t v = *value;
  if (fix->fx_add_symbol) {
    // A relocation of this format keeps its addend in the field; a pc-relative one is
    // taken from the field's own address.
    if (fix->fx_pcrel) v += static_cast<int32_t>(static_cast<uint32_t>(fix->fx_where) + fix->fx_frag->address);
    switch (fix->fx_reloc_type) {
      case ZEL_RELOC_386_TLS_GD:
      case ZEL_RELOC_386_TLS_LDM:
      case ZEL_RELOC_386_TLS_IE_32:
      case ZEL_RELOC_386_TLS_IE:
      case ZEL_RELOC_386_TLS_GOTIE:
      case ZEL_RELOC_386_TLS_GOTDESC:
        v = 0;
        fix->fx_add_symbol->bsym->flags |= SYM_THREAD_LOCAL;
        break;
      case ZEL_RELOC_386_TLS_LE:
      case ZEL_RELOC_386_TLS_LDO_32:
      case ZEL_RELOC_386_TLS_LE_32:
        fix->fx_add_symbol->bsym->flags |= SYM_THREAD_LOCAL;
        break;
      case ZEL_RELOC_386_TLS_DESC_CALL:
        fix->fx_add_symbol->bsym->flags |= SYM_THREAD_LOCAL;
        *value = 0;
        return;
      case ZEL_RELOC_386_GOT32: v = 0; break;
      case ZEL_RELOC_VTABLE_INHERIT:
      case ZEL_RELOC_VTABLE_ENTRY: return;
      default: break;
    }
  } else {
    fix->fx_done = true;
  }
  *value = v;
  for (unsigned i = 0; i < fix->fx_size; ++i) p[i] = static_cast<uint8_t>(static_cast<uint32_t>(v) >> (8 * i));
}

zel_reloc_entry* tc_gen_reloc(zel_section*, fixup* fix) {
  zel_reloc_code code = fix->fx_reloc_type;
  if (fix->fx_pcrel) code = data_reloc(fix->fx_size, true) == code || code == data_reloc(fix->fx_size, false)
                                ? data_reloc(fix->fx_size, true)
                                : code;
  const zel_reloc_howto* howto = zel_reloc_type_lookup(stdoutput, code);
  if (!howto) {
    report_error_at(fix->fx_source_file, fix->fx_source_line, "cannot represent relocation type %s",
                    zel_get_reloc_code_name(code));
    return nullptr;
  }
  if (fix->fx_sub_symbol) {
    report_error_at(fix->fx_source_file, fix->fx_source_line, "can't resolve `%s' {%s section} - `%s' {%s section}",
                    fix->fx_add_symbol ? symbol_name_of(fix->fx_add_symbol) : "0",
                    fix->fx_add_symbol ? symbol_section_of(fix->fx_add_symbol)->name : "*ABS*",
                    symbol_name_of(fix->fx_sub_symbol), symbol_section_of(fix->fx_sub_symbol)->name);
    return nullptr;
  }
  auto* r = static_cast<zel_reloc_entry*>(zel_zalloc(stdoutput, sizeof(zel_reloc_entry)));
  auto** slot = static_cast<zel_symbol**>(zel_alloc(stdoutput, sizeof(zel_symbol*)));
  asm_symbol* s = fix->fx_add_symbol;
  *slot = symbol_is_section_symbol(s) && symbol_section_of(s)->symbol ? symbol_section_of(s)->symbol : s->bsym;
  r->symbol_slot = slot;
  r->address = fix->fx_frag->address + static_cast<uint32_t>(fix->fx_where);
  r->addend = 0;
  r->howto = howto;
  return r;
}

zel_reloc_entry* tc_make_named_reloc(zel_section*, uint32_t address, const char* type_name, expr_rec* symbol,
                                     const char* file, unsigned line) {
  const zel_reloc_howto* howto = zel_reloc_name_lookup(stdoutput, type_name);
  if (!howto) {
    report_error_at(file, line, "unknown relocation name: `%s'", type_name);
    return nullptr;
  }
  auto* r = static_cast<zel_reloc_entry*>(zel_zalloc(stdoutput, sizeof(zel_reloc_entry)));
  auto** slot = static_cast<zel_symbol**>(zel_alloc(stdoutput, sizeof(zel_symbol*)));
  asm_symbol* s = symbol->add_symbol ? symbol->add_symbol : section_symbol(&zel_abs_section);
  *slot = s->bsym;
  r->symbol_slot = slot;
  r->address = address;
  r->howto = howto;
  return r;
}

uint32_t md_relax_frag(zel_section*, frag*, uint32_t) { return 0; }
void md_convert_frag(zel_section*, frag*) {}

void md_fill_nops(frag* f, uint32_t count) {
  // The padding is written into the frag's variable part as one pattern repeated.
  uint8_t* p = f->literal() + f->fixed_size;
  if (count == 0) {
    f->variable_size = 1;
    f->offset = 0;
    return;
  }
  uint32_t n = count <= 7 ? count : 7;
  if (count > 7) {
    // Long padding: whole 7-byte NOPs, the remainder first.
    uint32_t rest = count % 7;
    if (rest) {
      memcpy(p, kNops[rest - 1], rest);
      f->fixed_size += rest;
      p += rest;
    }
    memcpy(p, kNops[6], 7);
    f->variable_size = 7;
    f->offset = static_cast<int32_t>(count / 7);
    f->type = frag_fill;
    return;
  }
  memcpy(p, kNops[n - 1], n);
  f->variable_size = n;
  f->offset = 1;
}

bool tc_code_alignment_enabled() { return code_alignment; }

bool md_parse_option(int code, const char*) {
  switch (code) {
    case 'k': case 's': case 'q': case 'Q': return true;
    case 'n':
      code_alignment = false;
      return true;
    default: return false;
  }
}

void md_show_usage(FILE* stream) {
  fputs("  -Q                      ignored\n"
        "  -V                      print assembler version number\n"
        "  -k                      ignored\n"
        "  -n                      Do not optimize code alignment\n"
        "  -q                      quieten some warnings\n"
        "  -s                      ignored\n",
        stream);
}
