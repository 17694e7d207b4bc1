// Macro scopes from source positions, frames and the listing position.
#include "dorv/macro/macroscope.h"

#include "dorv/frame/frame.h"
#include "dorv/macro/macrotab.h"
#include "dorv/symtab/complaints.h"
#include "dorv/symtab/pc_lookup.h"
#include "dorv/symtab/source.h"
#include "dorv/symtab/symtab.h"
#include "dorv/text/utils.h"

macro_scope* sal_macro_scope(symtab_and_line sal) {
  if (sal.symtab == nullptr || sal.symtab->macro_table == nullptr) return nullptr;
  macro_table* table = sal.symtab->macro_table;
  macro_source_file* main = macro_main(table);
  auto* scope = static_cast<macro_scope*>(xmalloc(sizeof(macro_scope)));
  if (macro_source_file* file = macro_lookup_inclusion(main, sal.symtab->filename)) {
    *scope = macro_scope{file, sal.line};
    return scope;
  }
  // A file the macro information does not cover sees what is in force at the end of the
  // unit's main file.
  *scope = macro_scope{main, macro_main_end_line(table)};
  complaint(symfile_complaints,
            _("symtab found for `%s', but that file\nis not covered in the compilation unit's macro information"),
            sal.symtab->filename);
  return scope;
}

macro_scope* default_macro_scope() {
  symtab_and_line sal;
  init_sal(&sal);
  if (frame_info* frame = deprecated_safe_get_selected_frame()) {
    sal = find_pc_line(get_frame_pc(frame), 0);
  } else {
    // The listing position as it stands: no default source file is chosen here.
    symtab_and_line cursal = get_current_source_symtab_and_line();
    sal.symtab = cursal.symtab;
    sal.line = cursal.line;
  }
  return sal_macro_scope(sal);
}

macro_definition* standard_macro_lookup(const char* name, void* baton) {
  auto* scope = static_cast<macro_scope*>(baton);
  return macro_lookup_definition(scope->file, scope->line, name);
}
