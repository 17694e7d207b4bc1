// Symbolic addresses: the nearest function or minimal symbol before an address, with the
// offset, and optionally the source file and line.
#include <climits>
#include <cstring>
#include <string>

#include "dorv/cli/command.h"
#include "dorv/cli/settings.h"
#include "dorv/objfiles/minsyms.h"
#include "dorv/output/pager.h"
#include "dorv/print/printcmd.h"
#include "dorv/print/valprint.h"
#include "dorv/symtab/block.h"
#include "dorv/symtab/overlay.h"
#include "dorv/symtab/pc_lookup.h"
#include "dorv/symtab/symtab.h"
#include "dorv/output/ui_file.h"
#include "dorv/text/utils.h"

namespace {

// Addresses are turned into text such as <main+4> by choosing between the full function symbol and
// the minimal symbol near the address. One function makes that choice and hands back the pieces, a
// second formats them, and two thin wrappers put the numeric address in front. The two settings
// held here are shared by these steps: the offset limit can reject a name, and the file name
// switch governs both the line lookup and its printing.
unsigned max_symbolic_offset = UINT_MAX;
int print_symbol_filename = 0;

void show_max_symbolic_offset(ui_file* file, int, cmd_list_element*, const char* value) {
  fprintf_filtered(file, _("The largest offset that will be printed in <symbol+1234> form is %s.\n"), value);
}

void show_print_symbol_filename(ui_file* file, int, cmd_list_element*, const char* value) {
  fprintf_filtered(file, _("Printing of source filename and line number with <symbol> is %s.\n"), value);
}

}  // namespace

// Returns 0 with the pieces filled in, or 1 when no name is usable. On failure only *unmapped has
// been written; on success *name, and *filename if not null, are fresh copies the caller must
// free.
int build_address_symbolic(CORE_ADDR addr, int do_demangle, char** name, int* offset, char** filename, int* line,
                           int* unmapped) {
  zel_section* section = nullptr;
  *unmapped = 0;
  if (overlay_debugging) {
    section = find_pc_overlay(addr);
    if (section != nullptr) {
      if (pc_in_unmapped_range(addr, section)) {
        *unmapped = 1;
        // From here on the mapped address is used for the symbol lookups, the offset and the
        // source line alike, and *unmapped remembers that the original was a load address.
        addr = overlay_mapped_address(addr, section);
      }
    }
  }
  minimal_symbol* msymbol = lookup_minimal_symbol_by_pc_section(addr, section);
  symbol* sym = find_pc_sect_function(addr, section);
  CORE_ADDR name_location = 0;
  const char* name_temp = nullptr;
  // Either the caller's request or the asm_demangle setting is enough to select the print name
  // over the linkage name.
  bool pick_print = do_demangle || asm_demangle;
  if (sym != nullptr) {
    name_location = block_entry_pc(sym->ginfo.value.block);
    name_temp = pick_print ? SYMBOL_PRINT_NAME(sym) : SYMBOL_LINKAGE_NAME(sym);
  }
  // An address in a split function's part before its entry is named by the part's symbol.
  if (msymbol != nullptr &&
      (sym == nullptr || SYMBOL_VALUE_ADDRESS(msymbol) > name_location || addr < name_location)) {
    // The minimal symbol wins when it is nearer: with a function entered at 0x1000, a minimal
    // symbol at 0x1040 and the address 0x1050, the result is the minimal symbol plus 16. When both
    // start at the same address, the function's name is kept, unless the address lies before its
    // entry.
    name_location = SYMBOL_VALUE_ADDRESS(msymbol);
    name_temp = pick_print ? SYMBOL_PRINT_NAME(msymbol) : SYMBOL_LINKAGE_NAME(msymbol);
  }
  if (name_temp == nullptr) return 1;
  // With a limit of 16 and a name at 0x1000, 0x1010 is still accepted and 0x1011 is refused. The
  // first comparison detects a sum that wraps past the top of the address range; the limit is then
  // not applied, as the wrapped sum would refuse valid addresses.
  if (name_location + max_symbolic_offset > name_location && name_location + max_symbolic_offset < addr) return 1;
  *offset = static_cast<int>(addr - name_location);
  *name = xstrdup(name_temp);
  *filename = nullptr;
  *line = 0;
  if (print_symbol_filename) {
    symtab_and_line sal = find_pc_line(addr, 0);
    if (sal.symtab != nullptr) {
      *filename = xstrdup(sal.symtab->filename);
      *line = sal.line;
    }
  }
  return 0;
}

void print_address_symbolic(CORE_ADDR addr, ui_file* stream, int do_demangle, const char* leadin) {
  char* name = nullptr;
  char* filename = nullptr;
  int offset = 0, line = 0, unmapped = 0;
  // Without a symbolic form nothing is printed, not even the lead-in, so callers can pass a
  // separating space without leaving it dangling. No strings have been allocated on this path.
  if (build_address_symbolic(addr, do_demangle, &name, &offset, &filename, &line, &unmapped)) return;
  fputs_filtered(leadin, stream);
  // Stars mark a load address in an overlay that is not mapped there, as in <*name+4*>; the
  // closing text below must test the same flag.
  fputs_filtered(unmapped ? "<*" : "<", stream);
  fputs_object_name(name, stream);
  if (offset != 0) fprintf_filtered(stream, "+%u", static_cast<unsigned>(offset));
  if (print_symbol_filename && filename != nullptr) {
    if (line != -1)
      fprintf_filtered(stream, " at %s:%d", object_name_text(filename).c_str(), line);
    else
      fprintf_filtered(stream, " in %s", object_name_text(filename).c_str());
  }
  fputs_filtered(unmapped ? "*>" : ">", stream);
  xfree(name);
  xfree(filename);
}

// The number is printed here regardless of the addressprint setting, which only the next function
// consults.
void print_address(CORE_ADDR addr, ui_file* stream) {
  fputs_filtered(paddress(addr), stream);
  print_address_symbolic(addr, stream, asm_demangle, " ");
}

void print_address_demangle(CORE_ADDR addr, ui_file* stream, int do_demangle) {
  // Zero is printed as a bare "0" with no symbol lookup, even when addresses are switched off.
  if (addr == 0) {
    fprintf_filtered(stream, "0");
  } else if (addressprint) {
    fputs_filtered(paddress(addr), stream);
    print_address_symbolic(addr, stream, do_demangle, " ");
  } else {
    // With no number in front there is nothing to separate, so the lead-in is empty.
    print_address_symbolic(addr, stream, do_demangle, "");
  }
}

void register_symbolic_address_settings() {
  add_setshow_uinteger_cmd("max-symbolic-offset", no_class, &max_symbolic_offset,
                           _("Set the largest offset that will be printed in <symbol+1234> form."),
                           _("Show the largest offset that will be printed in <symbol+1234> form."), nullptr, nullptr,
                           show_max_symbolic_offset, &setprintlist, &showprintlist);
  add_setshow_boolean_cmd("symbol-filename", no_class, &print_symbol_filename,
                          _("Set printing of source filename and line number with <symbol>."),
                          _("Show printing of source filename and line number with <symbol>."), nullptr, nullptr,
                          show_print_symbol_filename, &setprintlist, &showprintlist);
}
