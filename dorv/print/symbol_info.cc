// "info symbol": the minimal symbol and section an address lies in; "info address": where
// a symbol is stored.
#include <cstring>

#include "dorv/arch/registry.h"
#include "dorv/cli/command.h"
#include "dorv/errors/errors.h"
#include "dorv/expr/eval.h"
#include "dorv/lang/language.h"
#include "dorv/objfiles/minsyms.h"
#include "dorv/objfiles/objfiles.h"
#include "dorv/output/pager.h"
#include "dorv/expr/parse.h"
#include "dorv/infrun/stack.h"
#include "dorv/print/valprint.h"
#include "dorv/symtab/block.h"
#include "dorv/symtab/lookup.h"
#include "dorv/symtab/overlay.h"
#include "dorv/symtab/symtab.h"
#include "dorv/output/ui_file.h"
#include "dorv/text/utils.h"
#include "zel/zel.h"

namespace {

// Two commands answer opposite questions about addresses and names. The first evaluates an
// address, walks the sections of the object files and prints one line for each section that both
// contains the address and has a minimal symbol for it, so overlays that share a range can give
// several lines. The second looks a name up as a full symbol, then as a field of `this`, then as a
// minimal symbol, and prints one sentence built from its storage class. Addresses in overlay
// sections are translated between their mapped and load forms on both paths.
void sym_info(char* arg, int) {
  if (arg == nullptr) error_no_arg(_("address"));
  CORE_ADDR addr = parse_and_eval_address(arg);
  bool matched = false;
  objfile* objfile;
  obj_section* osect;
  ALL_OBJSECTIONS(objfile, osect) {
    // An object file with this backlink holds debug information split off from another one, whose
    // own sections are searched anyway; without the skip the same address could be reported twice.
    if (objfile->separate_debug_objfile_backlink != nullptr) continue;
    zel_section* section = osect->the_zel_section;
    // A load address inside an overlay is turned into the address the section has when mapped,
    // because the section bounds and the minimal symbols below are compared in that form.
    CORE_ADDR sect_addr = overlay_mapped_address(addr, section);
    // The range is half open: with a section from 0x1000 to 0x2000, 0x1fff belongs to it and
    // 0x2000 does not.
    if (!(osect->addr <= sect_addr && sect_addr < osect->endaddr)) continue;
    minimal_symbol* msymbol = lookup_minimal_symbol_by_pc_section(sect_addr, section);
    // Lying in a section is not enough to count as a match; if no section yields a symbol, the "No
    // symbol matches" line is printed at the end.
    if (msymbol == nullptr) continue;
    matched = true;
    // The offset is taken from the translated address and printed in decimal: 0x1014 with the
    // symbol at 0x1000 gives "+ 20".
    unsigned offset = static_cast<unsigned>(sect_addr - SYMBOL_VALUE_ADDRESS(msymbol));
    if (offset != 0)
      printf_filtered("%s + %u in ", object_name_text(SYMBOL_PRINT_NAME(msymbol)).c_str(), offset);
    else
      printf_filtered("%s in ", object_name_text(SYMBOL_PRINT_NAME(msymbol)).c_str());
    // This test needs the address as the user gave it, since sect_addr has already been moved into
    // the mapped range and would no longer show that a load address was typed.
    if (pc_in_unmapped_range(addr, section)) printf_filtered(_("load address range of "));
    if (section_is_overlay(section))
      printf_filtered(_("%s overlay "), section_is_mapped(section) ? "mapped" : "unmapped");
    printf_filtered(_("section %s"), object_name_text(section->name).c_str());
    printf_filtered("\n");
  }
  if (!matched) printf_filtered(_("No symbol matches %s.\n"), arg);
}

// Adds the load address of something stored in an overlay section, and prints nothing for a null
// or ordinary section, so callers need not check first. The address passed in is the one the
// caller has just printed; the text starts with a comma because it continues that sentence, and
// the caller ends it.
void overlay_note(CORE_ADDR load_addr, zel_section* section) {
  if (section != nullptr && section_is_overlay(section)) {
    printf_filtered(",\n -- loaded at ");
    fputs_filtered(paddress(overlay_unmapped_address(load_addr, section)), dorv_stdout);
    printf_filtered(" in overlay section %s", section->name);
  }
}

// A number the architecture has no name for becomes "?", so the %s conversions in the callers are
// not handed a null pointer.
const char* register_name(int regno) {
  const char* name = dorvarch_register_name(current_dorvarch, regno);
  return name != nullptr ? name : "?";
}

void address_info(char* exp, int) {
  if (exp == nullptr) error(_("Argument required."));
  int is_a_field_of_this = 0;
  // Only C++ passes the flag for fields of `this`; in other languages it stays 0 and the lookup
  // falls straight through to the minimal symbols. The selected block makes names local to the
  // current frame visible.
  symbol* sym = lookup_symbol(exp, get_selected_block(nullptr), VAR_DOMAIN,
                              current_language->la_language == language_cplus ? &is_a_field_of_this : nullptr,
                              nullptr);
  if (sym == nullptr) {
    if (is_a_field_of_this) {
      printf_filtered("Symbol \"%s\" is a field of the local class variable `this'\n", exp);
      return;
    }
    // A minimal symbol carries an address but no storage class, so this path prints its whole
    // sentence and returns before the switch.
    minimal_symbol* msymbol = lookup_minimal_symbol(exp, nullptr, nullptr);
    if (msymbol == nullptr) error(_("No symbol \"%s\" in current context."), exp);
    CORE_ADDR load_addr = SYMBOL_VALUE_ADDRESS(msymbol);
    printf_filtered("Symbol \"%s\" is at ", exp);
    fputs_filtered(paddress(load_addr), dorv_stdout);
    printf_filtered(" in a file compiled without debugging");
    overlay_note(load_addr, msymbol->ginfo.zsection);
    printf_filtered(".\n");
    return;
  }
  printf_filtered("Symbol \"%s\" is ", SYMBOL_LINKAGE_NAME(sym));
  // What this number means depends on the storage class: a register number in the register cases,
  // an offset in the argument, local and base register cases. Cases that need an address or a
  // block read that member of the value themselves.
  long val = static_cast<long>(sym->ginfo.value.ivalue);
  zel_section* section = sym->ginfo.zsection;
  // Each case prints only the middle of the sentence, without a full stop, since the prefix is
  // already out and the ending after the switch is shared.
  switch (SYMBOL_CLASS(sym)) {
    case LOC_CONST:
    case LOC_CONST_BYTES: printf_filtered("constant"); break;
    case LOC_LABEL:
    case LOC_STATIC: {
      printf_filtered(SYMBOL_CLASS(sym) == LOC_LABEL ? "a label at address " : "static storage at address ");
      CORE_ADDR load_addr = sym->ginfo.value.address;
      fputs_filtered(paddress(load_addr), dorv_stdout);
      overlay_note(load_addr, section);
      break;
    }
    case LOC_REGISTER: printf_filtered(_("a variable in register %s"), register_name(static_cast<int>(val))); break;
    case LOC_ARG: printf_filtered(_("an argument at offset %ld"), val); break;
    case LOC_REF_ARG: printf_filtered(_("a reference argument at offset %ld"), val); break;
    case LOC_REGPARM: printf_filtered(_("an argument in register %s"), register_name(static_cast<int>(val))); break;
    // Here the register holds the argument's address, while in the case above it holds the
    // argument itself.
    case LOC_REGPARM_ADDR:
      printf_filtered(_("address of an argument in register %s"), register_name(static_cast<int>(val)));
      break;
    case LOC_LOCAL: printf_filtered(_("a local variable at frame offset %ld"), val); break;
    case LOC_TYPEDEF: printf_filtered(_("a typedef")); break;
    case LOC_BLOCK: {
      printf_filtered(_("a function at address "));
      // A function's symbol refers to its block, so the address comes from the start of that block
      // rather than from the address member.
      CORE_ADDR load_addr = sym->ginfo.value.block->startaddr;
      fputs_filtered(paddress(load_addr), dorv_stdout);
      overlay_note(load_addr, section);
      break;
    }
    case LOC_LOCAL_ARG: printf_filtered(_("an argument at frame offset %ld"), val); break;
    case LOC_BASEREG:
      // Two numbers are needed here: the offset is in the symbol's value and the register in
      // basereg.
      printf_filtered(_("a variable at offset %ld from register %s"), val, register_name(sym->basereg));
      break;
    case LOC_BASEREG_ARG:
      printf_filtered(_("an argument at offset %ld from register %s"), val, register_name(sym->basereg));
      break;
    case LOC_UNRESOLVED: {
      // The symbol itself has no address in this class, so the minimal symbol of the same linkage
      // name supplies both the address and the section for the overlay note.
      minimal_symbol* msym = lookup_minimal_symbol(SYMBOL_LINKAGE_NAME(sym), nullptr, nullptr);
      if (msym == nullptr) {
        printf_filtered("unresolved");
      } else {
        printf_filtered(_("static storage at address "));
        CORE_ADDR load_addr = SYMBOL_VALUE_ADDRESS(msym);
        fputs_filtered(paddress(load_addr), dorv_stdout);
        overlay_note(load_addr, msym->ginfo.zsection);
      }
      break;
    }
    case LOC_HP_THREAD_LOCAL_STATIC:
      printf_filtered(_("a thread-local variable at offset %ld from the thread base register %s"), val,
                      register_name(sym->basereg));
      break;
    case LOC_OPTIMIZED_OUT: printf_filtered(_("optimized out")); break;
    case LOC_INDIRECT: {
      // The address printed is that of the cell which points to the variable, hence the "*(" and
      // ")" around it.
      printf_filtered(_("external global (indirect addressing), at address *("));
      CORE_ADDR load_addr = sym->ginfo.value.address;
      fputs_filtered(paddress(load_addr), dorv_stdout);
      printf_filtered(")");
      overlay_note(load_addr, section);
      break;
    }
    case LOC_COMPUTED:
    case LOC_COMPUTED_ARG:
      // The location's own description (DWARF location expressions).
      if (sym->ops != nullptr && sym->ops->describe_location != nullptr)
        sym->ops->describe_location(sym, dorv_stdout);
      else
        printf_filtered(_("a variable with a computed location"));
      break;
    default: printf_filtered(_("of unknown (botched) type")); break;
  }
  printf_filtered(".\n");
}

}  // namespace

void register_symbol_info_commands() {
  add_info("address", address_info, _("Describe where symbol SYM is stored."));
  add_info("symbol", sym_info,
           _("Describe what symbol is at location ADDR.\n"
             "Only for symbols with fixed locations (global or static scope)."));
}
