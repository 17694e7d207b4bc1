// Maintenance output of the symbol tables: per-objfile statistics, the dumps of minimal
// symbols and objfiles, and the registration of every symbol-table maintenance command.
#include <readline/tilde.h>
#include <sys/stat.h>

#include <cstring>

#include "dorv/memory/bcache.h"
#include "dorv/cli/command.h"
#include "dorv/errors/errors.h"
#include "dorv/errors/exceptions.h"
#include "dorv/objfiles/symfile.h"
#include "dorv/objfiles/symtab_dump.h"
#include "dorv/output/pager.h"
#include "dorv/shell/top.h"
#include "dorv/output/ui_file.h"
#include "zel/zel.h"

namespace {

// Reports what symbol reading has gathered, as statistics, minimal symbol dumps and objfile lists,
// and supplies the output-file handling that other dumps share. open_dump_file leaves everything
// it acquires on the cleanup chain, so a caller puts its own mark on the chain first and unwinds
// to that mark after its last write. dump_objfiles_to_file wraps this order around a callback run
// for each objfile. The initializer at the end ties the commands, including those implemented
// elsewhere, to their command lists.
void ui_file_delete_cleanup(void* p) { ui_file_delete(static_cast<ui_file*>(p)); }
void free_cleanup(void* p) { xfree(p); }
void lower_immediate_quit(void*) { immediate_quit--; }

// Upper case stands for external symbols and lower case for file-local ones, as in nm: mst_text
// gives T and mst_file_text gives t.
char msymbol_type_letter(int type) {
  switch (type) {
    case mst_unknown: return 'u';
    case mst_text: return 'T';
    case mst_data: return 'D';
    case mst_bss: return 'B';
    case mst_abs: return 'A';
    case mst_solib_trampoline: return 'S';
    case mst_file_text: return 't';
    case mst_file_data: return 'd';
    case mst_file_bss: return 'b';
    default: return '?';
  }
}

void dump_msymbols(objfile* objfile, ui_file* outfile) {
  fprintf_filtered(outfile, "\nObject file %s:\n\n", objfile->name);
  // The loop below reads the first entry before it tests anything, so an empty table has to leave
  // here.
  if (objfile->minimal_symbol_count == 0) {
    fprintf_filtered(outfile, "No minimal symbols found.\n");
    return;
  }
  int index = 0;
  minimal_symbol* msymbol;
  // The walk ends at the entry with a null name, not at the recorded count, which lets the two be
  // compared afterwards.
  for (msymbol = objfile->msymbols; msymbol->ginfo.name != nullptr; msymbol++, index++) {
    fprintf_filtered(outfile, "[%2d] %c ", index, msymbol_type_letter(msymbol->type));
    fputs_filtered(paddress(msymbol->ginfo.value.address), outfile);
    fprintf_filtered(outfile, " %s", msymbol->ginfo.name);
    if (msymbol->ginfo.zsection != nullptr) fprintf_filtered(outfile, " section %s", msymbol->ginfo.zsection->name);
    if (const char* dem = SYMBOL_DEMANGLED_NAME(msymbol)) fprintf_filtered(outfile, "  %s", dem);
    if (msymbol->filename != nullptr) fprintf_filtered(outfile, "  %s", msymbol->filename);
    fputs_filtered("\n", outfile);
  }
  // With a recorded count of 120 and an end mark at entry 118, the warning shows 120 != 118.
  if (objfile->minimal_symbol_count != index)
    warning(_("internal error:  minimal symbol count %d != %d"), objfile->minimal_symbol_count, index);
  fprintf_filtered(outfile, "\n");
}

void maintenance_print_msymbols(char* args, int from_tty) {
  // Keeps an empty command line from running the dump again and overwriting its file.
  dont_repeat();
  // Has nothing to free; it marks the point on the chain down to which the final do_cleanups
  // releases what open_dump_file and the steps below add.
  cleanup* cleanups = make_cleanup(free_cleanup, nullptr);
  char* symname;
  ui_file* outfile = open_dump_file(args, _("print-msymbols takes an output file name and optional symbol file name"),
                                    &symname);
  struct stat sym_st {};
  if (symname != nullptr) {
    char* path = xfullpath(symname);
    make_cleanup(free_cleanup, path);
    // The requested file is examined once, before the loop, and a name that can't be examined ends
    // the command with an error.
    if (stat(path, &sym_st) != 0) perror_with_name(path);
  }
  immediate_quit++;
  make_cleanup(lower_immediate_quit, nullptr);
  objfile* objfile;
  ALL_OBJFILES(objfile) {
    struct stat obj_st;
    // Files are matched by inode number, not by name, so a relative path or a symbolic link still
    // selects its objfile. When a file was asked for, an objfile whose name can't be examined is
    // skipped, as happens with an image read from memory under a descriptive name. Without a
    // request all objfiles are dumped.
    if (symname == nullptr || (stat(objfile->name, &obj_st) == 0 && sym_st.st_ino == obj_st.st_ino))
      dump_msymbols(objfile, outfile);
  }
  fprintf_filtered(outfile, "\n\n");
  // Cleanups run newest first: the quit counter is lowered, then the output file is closed, then
  // the argument words are freed. SYMNAME points into those words and is dead from here on.
  do_cleanups(cleanups);
}

void maintenance_print_objfiles(char*, int) {
  immediate_quit++;
  objfile* objfile;
  ALL_OBJFILES(objfile) {
    printf_filtered("\nObject file %s:  ", objfile->name);
    printf_filtered("Objfile at %p, zel at %p, %d minsyms\n\n", static_cast<void*>(objfile),
                    static_cast<void*>(objfile->ozel), objfile->minimal_symbol_count);
    if (objfile->psymtabs != nullptr) {
      printf_filtered("Psymtabs:\n");
      for (partial_symtab* psymtab = objfile->psymtabs; psymtab != nullptr; psymtab = psymtab->next) {
        printf_filtered("%s at %p, ", psymtab->filename, static_cast<void*>(psymtab));
        // Each table points back to its objfile; the mark shows one that sits in this objfile's
        // list but names another.
        if (psymtab->objfile != objfile) printf_filtered("NOT ON CHAIN!  ");
        // Entries follow each other without newlines, so this offers the pager a place to break
        // the line.
        wrap_here("  ");
      }
      printf_filtered("\n\n");
    }
    if (objfile->symtabs != nullptr) {
      printf_filtered("Symtabs:\n");
      for (symtab* symtab = objfile->symtabs; symtab != nullptr; symtab = symtab->next) {
        printf_filtered("%s at %p, ", symtab->filename, static_cast<void*>(symtab));
        if (symtab->objfile != objfile) printf_filtered("NOT ON CHAIN!  ");
        wrap_here("  ");
      }
      printf_filtered("\n\n");
    }
  }
  immediate_quit--;
}

}  // namespace

// Must be called with a mark of the caller's already on the cleanup chain, since the words, the
// expanded name and the open file all stay there on return. The caller may use the stream and
// *SECOND only until it unwinds to that mark.
ui_file* open_dump_file(char* args, const char* missing, char** second) {
  if (args == nullptr) error("%s", missing);
  char** argv = buildargv(args);
  if (argv == nullptr) nomem(0);
  make_cleanup_freeargv(argv);
  // Without a first word the output goes to the controlling terminal.
  const char* filename = "/dev/tty";
  *second = nullptr;
  if (argv[0] != nullptr) {
    // The shell has not seen this name, so a leading ~ is expanded here. The result is a new
    // string, which needs a cleanup of its own.
    char* expanded = tilde_expand(argv[0]);
    make_cleanup(free_cleanup, expanded);
    filename = expanded;
    // This is a pointer into the argument vector, not a copy, so it lives only as long as that
    // vector.
    if (argv[1] != nullptr) *second = argv[1];
  }
  // Mode "w" empties an existing file, so each dump replaces the previous one.
  ui_file* outfile = dorv_fopen(filename, "w");
  if (outfile == nullptr) perror_with_name(filename);
  make_cleanup(ui_file_delete_cleanup, outfile);
  return outfile;
}

void dump_objfiles_to_file(char* args, const char* missing,
                           const std::function<void(objfile*, const char* source, ui_file*)>& dump) {
  dont_repeat();
  // Does nothing when run; it is the mark that do_cleanups unwinds to below.
  cleanup* cleanups = make_cleanup(null_cleanup, nullptr);
  char* source;
  ui_file* outfile = open_dump_file(args, missing, &source);
  // Raised only after the file is open, with the lowering cleanup registered straight after, so an
  // error from DUMP restores the counter as well.
  immediate_quit++;
  make_cleanup(lower_immediate_quit, nullptr);
  objfile* objfile;
  ALL_OBJFILES(objfile) dump(objfile, source, outfile);
  do_cleanups(cleanups);
}

void print_objfile_statistics() {
  immediate_quit++;
  objfile* objfile;
  ALL_OBJFILES(objfile) {
    printf_filtered(_("Statistics for '%s':\n"), objfile->name);
    const objstats& st = objfile->stats;
    // Counters that are zero are left out here, whereas the table counts further down are printed
    // even when zero.
    if (st.n_stabs > 0) printf_filtered(_("  Number of \"stab\" symbols read: %d\n"), st.n_stabs);
    if (st.n_minsyms > 0) printf_filtered(_("  Number of \"minimal\" symbols read: %d\n"), st.n_minsyms);
    if (st.n_psyms > 0) printf_filtered(_("  Number of \"partial\" symbols read: %d\n"), st.n_psyms);
    if (st.n_syms > 0) printf_filtered(_("  Number of \"full\" symbols read: %d\n"), st.n_syms);
    if (st.n_types > 0) printf_filtered(_("  Number of \"types\" defined: %d\n"), st.n_types);
    // These are counted afresh from the lists, so they follow expansion: reading in one psymtab
    // lowers the first number by one the next time.
    int unexpanded = 0, symtabs = 0, linetables = 0, blockvectors = 0;
    for (partial_symtab* ps = objfile->psymtabs; ps != nullptr; ps = ps->next)
      if (ps->readin == 0) unexpanded++;
    for (symtab* s = objfile->symtabs; s != nullptr; s = s->next) {
      symtabs++;
      if (s->linetable != nullptr) linetables++;
      // Counts primary tables instead of non-null blockvector pointers. If three tables point to
      // one blockvector and one of them is primary, the total rises by one.
      if (s->primary) blockvectors++;
    }
    printf_filtered(_("  Number of psym tables (not yet expanded): %d\n"), unexpanded);
    printf_filtered(_("  Number of symbol tables: %d\n"), symtabs);
    printf_filtered(_("  Number of symbol tables with line tables: %d\n"), linetables);
    printf_filtered(_("  Number of symbol tables with blockvectors: %d\n"), blockvectors);
    if (st.sz_strtab > 0) printf_filtered(_("  Space used by a.out string tables: %d\n"), st.sz_strtab);
    // The cast matches the %d of the format, as the obstack size is of a wider type on many hosts.
    printf_filtered(_("  Total memory used for objfile obstack: %d\n"),
                    static_cast<int>(obstack_memory_used(&objfile->objfile_obstack)));
    printf_filtered(_("  Total memory used for psymbol cache: %d\n"), bcache_memory_used(objfile->psymbol_cache));
    printf_filtered(_("  Total memory used for macro cache: %d\n"), bcache_memory_used(objfile->macro_cache));
  }
  immediate_quit--;
}

void print_symbol_bcache_statistics() {
  immediate_quit++;
  objfile* objfile;
  ALL_OBJFILES(objfile) {
    printf_filtered(_("Byte cache statistics for '%s':\n"), objfile->name);
    print_bcache_statistics(objfile->psymbol_cache, "partial symbol cache");
  }
  immediate_quit--;
}

namespace {
// Two separate passes over the objfiles, so the byte cache figures follow the statistics of the
// last objfile instead of being interleaved with them.
void maintenance_print_statistics(char*, int) {
  print_objfile_statistics();
  print_symbol_bcache_statistics();
}
}  // namespace

// The list passed last decides where a command is found: dumps and statistics go under the
// maintenance print list, the symtabs and psymtabs listings under the info list, and check-symtabs
// directly under the maintenance list.
void _initialize_symmisc() {
  add_cmd("statistics", class_maintenance, maintenance_print_statistics,
          _("Print statistics about internal dorv state."), &maintenanceprintlist);
  add_cmd("msymbols", class_maintenance, maintenance_print_msymbols,
          _("Print dump of current minimal symbol definitions.\nEntries in the minimal symbol table are dumped to "
            "file OUTFILE.\nIf a SOURCE file is specified, dump only that file's symbols."),
          &maintenanceprintlist);
  add_cmd("objfiles", class_maintenance, maintenance_print_objfiles,
          _("Print dump of current object file definitions."), &maintenanceprintlist);
  add_cmd("symbols", class_maintenance, maintenance_print_symbols,
          _("Write the symbol tables with their blocks and symbols to file OUTFILE.\nWith a SOURCE file name, "
            "write only the tables of that file."),
          &maintenanceprintlist);
  add_cmd("psymbols", class_maintenance, maintenance_print_psymbols,
          _("Write the partial symbol tables to file OUTFILE.\nWith a SOURCE file name, write only the tables of "
            "that file."),
          &maintenanceprintlist);
  add_cmd("symtabs", class_maintenance, maintenance_info_symtabs,
          _("List the symbol tables of every object file.\nOnly their records are shown, not their symbols; with "
            "REGEXP, only the tables whose file names match it."),
          &maintenanceinfolist);
  add_cmd("psymtabs", class_maintenance, maintenance_info_psymtabs,
          _("List the partial symbol tables of every object file.\nOnly their records are shown, not their "
            "symbols; with REGEXP, only the tables whose file names match it."),
          &maintenanceinfolist);
  add_cmd("check-symtabs", class_maintenance, maintenance_check_symtabs,
          _("Read every partial symbol table and compare it with its full symbol table."), &maintenancelist);
}
