#include "kwel/config/tc_i386.h"

#include <cstring>
#include <string>

#include "kwel/config/i386_insn.h"
#include "kwel/config/i386_modes.h"
#include "kwel/config/i386_relax.h"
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

}  // namespace

// .intel_syntax [prefix|noprefix] and .att_syntax [prefix|noprefix]. Registers may be
// written without their % only after "noprefix" (ELF symbols have no leading character,
// so a bare name is a symbol otherwise).
static void s_syntax(int intel) {
  skip_blank();
  bool noprefix = false;
  bool bad = false;
  if (!is_end_of_statement(*input_pointer)) {
    char* start = input_pointer;
    char end = read_symbol_name_end();
    std::string word = start;
    *input_pointer = end;
    if (word == "noprefix") noprefix = true;
    else if (word != "prefix") bad = true;
  }
  intel_syntax = intel != 0;
  naked_registers = noprefix;
  if (bad) {
    report_error("bad argument to syntax directive.");
    ignore_rest_of_line();
    return;
  }
  demand_empty_rest_of_line();
}

// .largecomm: a common symbol in the large bss, which exists in 64-bit code only.
static void s_largecomm(int) {
  obj_elf_common(0);
  report_warning(".largecomm supported only in 64bit mode, producing .comm");
}

const directive_entry md_pseudo_table[] = {
    {"arch", s_arch, 0},
    {"code16", s_code_mode, CODE_16BIT},
    {"code16vorc", s_code16vorc, 0},
    {"code32", s_code_mode, CODE_32BIT},
    {"code64", s_code_mode, CODE_64BIT},
    {"att_syntax", s_syntax, 0},
    {"intel_syntax", s_syntax, 1},
    {"align", s_balign, 0},
    {"ffloat", float_cons, 'f'},
    {"dfloat", float_cons, 'd'},
    {"tfloat", float_cons, 'x'},
    {"value", s_data_values, 2},
    {"slong", s_data_values, 4},
    {"noopt", s_ignore, 0},
    {"optim", s_ignore, 0},
    {"largecomm", s_largecomm, 0},
    {nullptr, nullptr, 0},
};

const char* target_format() { return "elf32-i386"; }
unsigned long target_mach() { return 1; }
void target_start() {}

namespace {

// The register expression of a register: its row in the register table.
void register_expression(expr_rec* e, const register_entry* r) {
  *e = expr_rec{};
  e->op = op_register;
  e->add_number = static_cast<int32_t>(i386_register_row(r));
}

}  // namespace

// Without register prefixes a name the expression reader meets may be a register.
bool tc_parse_name(char* name, expr_rec* e, expr_parse_mode, char*) {
  if (!naked_registers) return false;
  // The name stands NUL-terminated in the line: the register must be all of it.
  char* p = name;
  const register_entry* r = i386_parse_real_register(&p);
  if (!r || *p) return false;
  register_expression(e, r);
  return true;
}

// "%" and a register name in an expression: a register expression.
bool tc_operand(expr_rec* e) {
  if (*input_pointer != '%') return false;
  char* p = input_pointer;
  const register_entry* r = i386_parse_real_register(&p);
  if (!r) return false;
  register_expression(e, r);
  input_pointer = p;
  return true;
}

// A data item may name a relocation with an @ suffix (.long foo@GOTOFF): the item is
// read with the suffix cut out, and its fix-up gets that code.
zel_reloc_code data_reloc_request = ZEL_RELOC_NONE;

void tc_data_expression(expr_rec* e, unsigned size) {
  data_reloc_request = ZEL_RELOC_NONE;
  char* end = input_pointer;
  int depth = 0;
  while (!is_end_of_statement(*end) && !(*end == ',' && depth == 0)) {
    if (*end == '(') ++depth;
    else if (*end == ')') --depth;
    else if (*end == '"') break;
    ++end;
  }
  std::string item(input_pointer, end);
  zel_reloc_code code = size == 4 ? i386_cut_reloc_suffix(item.data()) : ZEL_RELOC_NONE;
  if (code == ZEL_RELOC_NONE) {
    expression(e);
    return;
  }
  item.resize(strlen(item.c_str()));
  bool junk;
  {
    ixo::input_redirect suffixless(item.data());
    expression(e);
    junk = *input_pointer != 0;
  }
  if (junk || e->op == op_constant || e->op == op_absent || e->op == op_illegal || e->op == op_register ||
      e->op == op_big) {
    report_error("missing or invalid expression `%s'", item.c_str());
    e->op = op_illegal;
  }
  input_pointer = end;
  data_reloc_request = code;
}

void tc_cons_fix_new(frag* f, int32_t where, unsigned size, expr_rec* e) {
  zel_reloc_code code = i386_reloc(size, false, -1, data_reloc_request);
  data_reloc_request = ZEL_RELOC_NONE;
  if (code == ZEL_RELOC_32 && e->add_symbol && e->add_symbol == got_symbol() && e->op == op_symbol) code = ZEL_RELOC_386_GOTPC;
  fix_new_exp(f, where, static_cast<int>(size), e, false, code);
}

// The pc-relative base is the end of the field.
uint32_t md_pcrel_from(const fixup* fix) {
  return fix->fx_size + static_cast<uint32_t>(fix->fx_where) + fix->fx_frag->address;
}

bool tc_fix_adjustable(const fixup* fix) {
  // An indirect function is reached through its resolver: a reference keeps the symbol.
  if (fix->fx_add_symbol && obj_elf_is_ifunc(fix->fx_add_symbol)) return false;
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
        symbol_make_thread_local(fix->fx_add_symbol, fix->fx_source_file, fix->fx_source_line);
        break;
      case ZEL_RELOC_386_TLS_LE:
      case ZEL_RELOC_386_TLS_LDO_32:
      case ZEL_RELOC_386_TLS_LE_32:
        symbol_make_thread_local(fix->fx_add_symbol, fix->fx_source_file, fix->fx_source_line);
        break;
      case ZEL_RELOC_386_TLS_DESC_CALL:
        symbol_make_thread_local(fix->fx_add_symbol, fix->fx_source_file, fix->fx_source_line);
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
  // A field wider than the value (an 8-byte one) takes its sign in the upper bytes.
  for (unsigned i = 0; i < fix->fx_size; ++i)
    p[i] = i < 4 ? static_cast<uint8_t>(static_cast<uint32_t>(v) >> (8 * i)) : v < 0 ? 0xff : 0;
}

void tc_validate_fix(fixup* fix) {
  // foo - _GLOBAL_OFFSET_TABLE_ is foo's offset from the GOT.
  if (fix->fx_sub_symbol && fix->fx_sub_symbol == got_symbol()) {
    if (fix->fx_pcrel) {
      report_unresolved_difference(fix);
      fix->fx_done = true;
      return;
    }
    fix->fx_reloc_type = ZEL_RELOC_386_GOTOFF;
    fix->fx_sub_symbol = nullptr;
  }
}

// The codes a relocation keeps as the fix-up asks; every other is the plain field of
// the fix-up's size.
bool kept_reloc_code(zel_reloc_code code) {
  switch (code) {
    case ZEL_RELOC_386_GOT32: case ZEL_RELOC_386_PLT32: case ZEL_RELOC_386_GOTOFF: case ZEL_RELOC_386_GOTPC:
    case ZEL_RELOC_386_TLS_IE: case ZEL_RELOC_386_TLS_GOTIE: case ZEL_RELOC_386_TLS_LE: case ZEL_RELOC_386_TLS_GD:
    case ZEL_RELOC_386_TLS_LDM: case ZEL_RELOC_386_TLS_LDO_32: case ZEL_RELOC_386_TLS_IE_32:
    case ZEL_RELOC_386_TLS_LE_32: case ZEL_RELOC_386_TLS_GOTDESC: case ZEL_RELOC_386_TLS_DESC_CALL:
    case ZEL_RELOC_RVA: case ZEL_RELOC_VTABLE_INHERIT: case ZEL_RELOC_VTABLE_ENTRY:
      return true;
    default: return false;
  }
}

zel_reloc_entry* tc_gen_reloc(zel_section*, fixup* fix) {
  zel_reloc_code code = fix->fx_reloc_type;
  if (!kept_reloc_code(code)) {
    switch (fix->fx_size) {
      case 1: case 2: case 4: code = data_reloc(fix->fx_size, fix->fx_pcrel); break;
      default:
        report_error_at(fix->fx_source_file, fix->fx_source_line, "can not do %d byte %srelocation",
                        static_cast<int>(fix->fx_size), fix->fx_pcrel ? "pc-relative " : "");
        code = fix->fx_pcrel ? ZEL_RELOC_32_PCREL : ZEL_RELOC_32;
    }
  }
  if ((code == ZEL_RELOC_32 || code == ZEL_RELOC_32_PCREL) && fix->fx_add_symbol && fix->fx_add_symbol == got_symbol())
    code = ZEL_RELOC_386_GOTPC;
  const zel_reloc_howto* howto = zel_reloc_type_lookup(stdoutput, code);
  if (!howto) {
    report_error_at(fix->fx_source_file, fix->fx_source_line, "cannot represent relocation type %s",
                    zel_get_reloc_code_name(code));
    howto = zel_reloc_type_lookup(stdoutput, ZEL_RELOC_32);
    if (!howto) kwel_abort();
  }
  if (fix->fx_sub_symbol) {
    report_unresolved_difference(fix);
    return nullptr;
  }
  asm_symbol* s = fix->fx_add_symbol;
  // A symbol that is not in the output (an expression over other symbols, a register)
  // cannot be named by a relocation: the field keeps what was written, so that an object
  // made with -Z is still written. Unless an error about it was given already, it is one.
  if (s && !symbol_is_section_symbol(s) && !(s->flags & SYMF_WRITTEN)) {
    if (!error_count()) report_unresolved_difference(fix);
    return nullptr;
  }
  uint32_t address = fix->fx_frag->address + static_cast<uint32_t>(fix->fx_where);
  // A REL record has no addend: the vtable slot's offset travels in the address, which
  // is how the linker's garbage collection finds the entry that was used.
  if (code == ZEL_RELOC_VTABLE_ENTRY) address = static_cast<uint32_t>(fix->fx_offset);
  return new_reloc_entry(s, address, howto, 0);
}

bool tc_code_alignment_enabled() { return code_alignment; }

namespace {
enum { OPTION_32 = kTargetOptionBase, OPTION_64, OPTION_DIVIDE, OPTION_MARCH, OPTION_MTUNE };
}  // namespace

const char md_shortopts[] = "kVQ:sqn";
const option md_long_options[] = {
    {"32", no_argument, nullptr, OPTION_32},
    {"64", no_argument, nullptr, OPTION_64},
    {"divide", no_argument, nullptr, OPTION_DIVIDE},
    {"march", required_argument, nullptr, OPTION_MARCH},
    {"mtune", required_argument, nullptr, OPTION_MTUNE},
    {nullptr, 0, nullptr, 0},
};

bool tc_code16() { return i386_code_mode == CODE_16BIT; }

bool md_parse_option(int code, const char* arg) {
  switch (code) {
    case OPTION_32: case OPTION_DIVIDE: return true;
    case OPTION_MARCH: i386_set_march(arg); return true;
    case OPTION_64: report_fatal("No compiled in support for x86_64");
    case OPTION_MTUNE: i386_set_mtune(arg); return true;
    case 'k': case 's': case 'Q': return true;
    case 'q':
      i386_set_quiet(true);
      return true;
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
