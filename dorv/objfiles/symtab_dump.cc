// Maintenance output of the symbol tables' structure: the partial symbols to a file, the
// symtab and psymtab records by file name, and the check of partial against full symbols.
// The C library's single-pattern matcher, as the other searches by file name use.
#define _REGEX_RE_COMP
#include "dorv/objfiles/symtab_dump.h"

#include <regex.h>

#include <cstring>

#include "dorv/cli/command.h"
#include "dorv/errors/errors.h"
#include "dorv/objfiles/objfiles.h"
#include "dorv/objfiles/symfile.h"
#include "dorv/output/pager.h"
#include "dorv/symtab/block.h"
#include "dorv/symtab/lookup.h"
#include "dorv/symtab/source.h"
#include "dorv/symtab/symtab.h"
#include "dorv/shell/top.h"
#include "dorv/output/ui_file.h"
#include "dorv/text/utils.h"

namespace {

// Prints partial and full symbol table records as text and checks one against the other. The
// psymbols dump sends each selected psymtab through dump_psymtab to a file opened by
// dump_objfiles_to_file. The two info commands share list_tables and differ in the list they walk
// and the record printer they pass. The check expands each psymtab and looks its symbols up in the
// blocks of the full table. Loops that raise immediate_quit here register this function as a
// cleanup, so the counter comes back down even when an error or a quit leaves the loop early.
void lower_immediate_quit(void*) { immediate_quit--; }

// Gives unknown values a text of their own instead of raising an error, so a dump can go on past a
// damaged symbol. The two computed classes share one text and can't be told apart in the output.
const char* psymbol_class_text(int c) {
  switch (c) {
    case LOC_UNDEF: return "undefined";
    case LOC_CONST: return "constant int";
    case LOC_STATIC: return "static";
    case LOC_REGISTER: return "register";
    case LOC_ARG: return "pass by value";
    case LOC_REF_ARG: return "pass by reference";
    case LOC_REGPARM: return "register parameter";
    case LOC_REGPARM_ADDR: return "register address parameter";
    case LOC_LOCAL: return "stack parameter";
    case LOC_TYPEDEF: return "type";
    case LOC_LABEL: return "label";
    case LOC_BLOCK: return "function";
    case LOC_CONST_BYTES: return "constant bytes";
    case LOC_LOCAL_ARG: return "shuffled arg";
    case LOC_UNRESOLVED: return "unresolved";
    case LOC_OPTIMIZED_OUT: return "optimized out";
    case LOC_INDIRECT: return "extern global";
    case LOC_COMPUTED:
    case LOC_COMPUTED_ARG: return "computed at runtime";
    default: return "<invalid location>";
  }
}

// Prints one line per symbol, starting at P and taking COUNT consecutive pointers; a count of zero
// prints the heading alone. A function main in VAR_DOMAIN comes out as its quoted name, then
// "function", then its address.
void print_partial_symbols(partial_symbol** p, int count, const char* what, ui_file* outfile) {
  fprintf_filtered(outfile, "  %s partial symbols:\n", what);
  for (; count-- > 0; p++) {
    fprintf_filtered(outfile, "    `%s'", (*p)->ginfo.name);
    if (const char* demangled = SYMBOL_DEMANGLED_NAME(*p)) fprintf_filtered(outfile, "  `%s'", demangled);
    fputs_filtered(", ", outfile);
    switch (PSYMBOL_DOMAIN(*p)) {
      case UNDEF_DOMAIN: fputs_filtered("undefined domain, ", outfile); break;
      // The ordinary domain adds no text, so a line without a domain word means VAR_DOMAIN.
      case VAR_DOMAIN: break;
      case STRUCT_DOMAIN: fputs_filtered("struct domain, ", outfile); break;
      case LABEL_DOMAIN: fputs_filtered("label domain, ", outfile); break;
      default: fputs_filtered("<invalid domain>, ", outfile); break;
    }
    fputs_filtered(psymbol_class_text(PSYMBOL_CLASS(*p)), outfile);
    fputs_filtered(", ", outfile);
    // The value is read as an address whatever the symbol's class is.
    fputs_filtered(paddress((*p)->ginfo.value.address), outfile);
    fputs_filtered("\n", outfile);
  }
}

// A psymtab holds no symbols itself, only a start index and a count into an array shared by its
// whole objfile. With globals_offset 40 and n_global_syms 3, its globals are entries 40 to 42. The
// result must be used together with that count, as nothing in these lists is tested for an end
// mark here.
partial_symbol** psymtab_globals(const partial_symtab* ps) {
  return ps->objfile->global_psymbols.list + ps->globals_offset;
}
// Statics have an array of their own, so this offset goes with n_static_syms and can't be mixed
// with the global list.
partial_symbol** psymtab_statics(const partial_symtab* ps) {
  return ps->objfile->static_psymbols.list + ps->statics_offset;
}

void dump_psymtab(objfile* objfile, partial_symtab* ps, ui_file* outfile) {
  fprintf_filtered(outfile, "\nPartial symtab for source file %s ", ps->filename);
  fprintf_filtered(outfile, "(object ");
  dorv_print_host_address(ps, outfile);
  fprintf_filtered(outfile, ")\n\n");
  fprintf_filtered(outfile, "  Read from object file %s (", objfile->name);
  dorv_print_host_address(objfile, outfile);
  fprintf_filtered(outfile, ")\n");
  // The full table and the function that read it are shown only once expansion has happened.
  if (ps->readin) {
    fprintf_filtered(outfile, "  Full symtab was read (at ");
    dorv_print_host_address(ps->symtab, outfile);
    fprintf_filtered(outfile, " by function at ");
    dorv_print_host_address(reinterpret_cast<const void*>(ps->read_symtab), outfile);
    fprintf_filtered(outfile, ")\n");
  }
  fprintf_filtered(outfile, "  Relocate symbols by ");
  // The offsets array carries no length of its own; it has one entry per section of the objfile,
  // which is why the bound comes from there.
  for (int i = 0; i < objfile->num_sections; i++) {
    if (i != 0) fprintf_filtered(outfile, ", ");
    wrap_here("    ");
    fputs_filtered(paddress(ps->section_offsets[i]), outfile);
  }
  fprintf_filtered(outfile, "\n");
  fprintf_filtered(outfile, "  Symbols cover text addresses ");
  fputs_filtered(paddress(ps->textlow), outfile);
  fprintf_filtered(outfile, "-");
  fputs_filtered(paddress(ps->texthigh), outfile);
  fprintf_filtered(outfile, "\n");
  fprintf_filtered(outfile, "  Depends on %d other partial symtabs.\n", ps->number_of_dependencies);
  for (int i = 0; i < ps->number_of_dependencies; i++) {
    fprintf_filtered(outfile, "    %d ", i);
    dorv_print_host_address(ps->dependencies[i], outfile);
    fprintf_filtered(outfile, " %s\n", ps->dependencies[i]->filename);
  }
  // The counts are tested here because print_partial_symbols would print its heading even for an
  // empty list.
  if (ps->n_global_syms > 0) print_partial_symbols(psymtab_globals(ps), ps->n_global_syms, "Global", outfile);
  if (ps->n_static_syms > 0) print_partial_symbols(psymtab_statics(ps), ps->n_static_syms, "Static", outfile);
  fprintf_filtered(outfile, "\n");
}

// Compiles the optional file-name pattern of the "info" dumps; false when there is none.
bool compile_file_pattern(const char* regexp) {
  if (regexp == nullptr) return false;
  // re_comp returns null on success and a message otherwise. It keeps the compiled pattern inside
  // the C library, where re_exec finds it, so only one pattern can be in use at a time and
  // compiling another during a listing would change the selection.
  if (const char* complaint = re_comp(regexp)) error(_("Invalid regexp: %s"), complaint);
  return true;
}

// Prints the objfile's heading before its first selected table.
void objfile_heading(objfile* objfile, bool* printed) {
  // The flag belongs to one objfile's turn in the loop, so an objfile without a selected table
  // gets neither heading nor closing brace.
  if (*printed) return;
  printf_filtered("{ objfile %s ", objfile->name);
  wrap_here("  ");
  printf_filtered("((struct objfile *) %p)\n", static_cast<void*>(objfile));
  *printed = true;
}

// Lists, under each objfile's heading and closed by "}", its tables (from FIRST, along
// `next`) whose file names the optional pattern selects, each through PRINT.
template <typename Table, typename Print>
void list_tables(const char* regexp, Table* objfile::*first, Print print) {
  // Compiled before immediate_quit is raised, so an invalid pattern raises its error with the
  // counter untouched.
  bool selecting = compile_file_pattern(regexp);
  immediate_quit++;
  cleanup* cleanups = make_cleanup(lower_immediate_quit, nullptr);
  objfile* objfile;
  ALL_OBJFILES(objfile) {
    bool printed = false;
    // The member pointer lets one loop walk either symtabs or psymtabs; a table type needs only
    // `next` and `filename` to be usable here.
    for (Table* table = objfile->*first; table != nullptr; table = table->next) {
      QUIT;
      // The match is a search, not a comparison of the whole name: "foo" selects both "src/foo.c"
      // and "foobar.c". Without a pattern re_exec is not called, since it would use whatever was
      // compiled last.
      if (selecting && !re_exec(table->filename)) continue;
      objfile_heading(objfile, &printed);
      print(table);
    }
    if (printed) printf_filtered("}\n");
  }
  do_cleanups(cleanups);
}

// The psymbols of one list that the block does not hold, as "KIND symbol `NAME' only
// found in FILE psymtab" lines.
void check_psymbols(const block* b, partial_symbol** p, int count, const char* kind, const partial_symtab* ps) {
  // The domain takes part in the lookup, so a structure tag does not satisfy a variable of the
  // same name.
  for (; count-- > 0; p++) {
    // Blocks are keyed by search name: a C++ symbol's linkage name is not found there.
    if (lookup_block_symbol(b, SYMBOL_SEARCH_NAME(*p), nullptr, PSYMBOL_DOMAIN(*p)) != nullptr) continue;
    printf_filtered("%s symbol `", kind);
    puts_filtered(SYMBOL_PRINT_NAME(*p));
    printf_filtered("' only found in ");
    puts_filtered(ps->filename);
    printf_filtered(" psymtab\n");
  }
}

}  // namespace

void maintenance_print_psymbols(char* args, int from_tty) {
  dump_objfiles_to_file(args, _("print-psymbols takes an output file name and optional symbol file name"),
                        [](objfile* objfile, const char* source, ui_file* outfile) {
                          // The name must equal the recorded one exactly: "foo.c" does not select
                          // "src/foo.c", unlike the patterns of the info commands.
                          for (partial_symtab* ps = objfile->psymtabs; ps != nullptr; ps = ps->next)
                            if (source == nullptr || strcmp(source, ps->filename) == 0)
                              dump_psymtab(objfile, ps, outfile);
                        });
}

void maintenance_info_symtabs(char* regexp, int from_tty) {
  list_tables(regexp, &objfile::symtabs, [](symtab* s) {
    printf_filtered("  { symtab %s ", s->filename);
    wrap_here("    ");
    printf_filtered("((struct symtab *) %p)\n", static_cast<void*>(s));
    // Optional strings are replaced by "(null)" explicitly, because passing a null pointer to %s
    // is undefined.
    printf_filtered("    dirname %s\n", s->dirname != nullptr ? s->dirname : "(null)");
    printf_filtered("    fullname %s\n", s->fullname != nullptr ? s->fullname : "(null)");
    printf_filtered("    blockvector ((struct blockvector *) %p)%s\n", static_cast<void*>(s->blockvector),
                    s->primary ? " (primary)" : "");
    printf_filtered("    linetable ((struct linetable *) %p)\n", static_cast<void*>(s->linetable));
    printf_filtered("    debugformat %s\n", s->debugformat != nullptr ? s->debugformat : "(null)");
    printf_filtered("  }\n");
  });
}

void maintenance_info_psymtabs(char* regexp, int from_tty) {
  list_tables(regexp, &objfile::psymtabs, [](partial_symtab* ps) {
    printf_filtered("  { psymtab %s ", ps->filename);
    wrap_here("    ");
    printf_filtered("((struct partial_symtab *) %p)\n", static_cast<void*>(ps));
    printf_filtered("    readin %s\n", ps->readin ? "yes" : "no");
    printf_filtered("    fullname %s\n", ps->fullname != nullptr ? ps->fullname : "(null)");
    printf_filtered("    text addresses ");
    fputs_filtered(paddress(ps->textlow), dorv_stdout);
    printf_filtered(" -- ");
    fputs_filtered(paddress(ps->texthigh), dorv_stdout);
    printf_filtered("\n");
    printf_filtered("    globals ");
    // The text is itself a debugger expression: the list's address followed by @ and the count
    // shows that many consecutive pointers as an array.
    if (ps->n_global_syms > 0)
      printf_filtered("(* (struct partial_symbol **) %p @ %d)\n", static_cast<void*>(psymtab_globals(ps)),
                      ps->n_global_syms);
    else
      printf_filtered("(none)\n");
    printf_filtered("    statics ");
    if (ps->n_static_syms > 0)
      printf_filtered("(* (struct partial_symbol **) %p @ %d)\n", static_cast<void*>(psymtab_statics(ps)),
                      ps->n_static_syms);
    else
      printf_filtered("(none)\n");
    printf_filtered("    dependencies ");
    if (ps->number_of_dependencies > 0) {
      printf_filtered("{\n");
      for (int i = 0; i < ps->number_of_dependencies; i++) {
        partial_symtab* dep = ps->dependencies[i];
        printf_filtered("      psymtab %s ((struct partial_symtab *) %p)\n", dep->filename,
                        static_cast<void*>(dep));
      }
      printf_filtered("    }\n");
    } else {
      printf_filtered("(none)\n");
    }
    printf_filtered("  }\n");
  });
}

void maintenance_check_symtabs(char*, int) {
  immediate_quit++;
  cleanup* cleanups = make_cleanup(lower_immediate_quit, nullptr);
  objfile* objfile;
  ALL_OBJFILES(objfile) {
    for (partial_symtab* ps = objfile->psymtabs; ps != nullptr; ps = ps->next) {
      // This reads the full table in when that has not been done yet, so the command can take long
      // and changes what later listings show as readin.
      symtab* s = psymtab_to_symtab(ps);
      // Without a full table or its blocks there is nothing to compare, and the psymtab is passed
      // over with no message.
      if (s == nullptr || s->blockvector == nullptr) continue;
      const block* statics = BLOCKVECTOR_BLOCK(s->blockvector, STATIC_BLOCK);
      // Each list is checked against its own block alone, so a symbol recorded as static but held
      // in the global block is reported.
      check_psymbols(statics, psymtab_statics(ps), ps->n_static_syms, "Static", ps);
      const block* globals = BLOCKVECTOR_BLOCK(s->blockvector, GLOBAL_BLOCK);
      check_psymbols(globals, psymtab_globals(ps), ps->n_global_syms, "Global", ps);
      // An inverted range, such as low 0x2000 with high 0x1000, is reported by itself; the
      // containment test below would mean nothing for it.
      if (ps->texthigh < ps->textlow) {
        printf_filtered("Psymtab ");
        puts_filtered(ps->filename);
        printf_filtered(" covers bad range ");
        fputs_filtered(paddress(ps->textlow), dorv_stdout);
        printf_filtered(" - ");
        fputs_filtered(paddress(ps->texthigh), dorv_stdout);
        printf_filtered("\n");
        continue;
      }
      // After the test above, a high end of zero means the low end is zero too: no text range is
      // recorded, so there is nothing to contain.
      if (ps->texthigh == 0) continue;
      // Equal ends are accepted. Against a global block of 0x1000 to 0x1800, a psymtab of the same
      // range passes, while one reaching 0x1900 is reported.
      if (ps->textlow < globals->startaddr || ps->texthigh > globals->endaddr) {
        printf_filtered("Psymtab ");
        puts_filtered(ps->filename);
        printf_filtered(" covers ");
        fputs_filtered(paddress(ps->textlow), dorv_stdout);
        printf_filtered(" - ");
        fputs_filtered(paddress(ps->texthigh), dorv_stdout);
        printf_filtered(" but symtab covers only ");
        fputs_filtered(paddress(globals->startaddr), dorv_stdout);
        printf_filtered(" - ");
        fputs_filtered(paddress(globals->endaddr), dorv_stdout);
        printf_filtered("\n");
      }
    }
  }
  do_cleanups(cleanups);
}
