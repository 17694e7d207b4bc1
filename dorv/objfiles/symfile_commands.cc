// The symbol-file commands, re-reading files that changed on disk, and the module's
// initialiser.
#include <readline/tilde.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "dorv/cplus/cp_namespace.h"
#include "dorv/memory/bcache.h"
#include "dorv/cli/command.h"
#include "dorv/cli/settings.h"
#include "dorv/errors/errors.h"
#include "dorv/errors/exceptions.h"
#include "dorv/objfiles/load.h"
#include "dorv/objfiles/symfile.h"
#include "dorv/symtab/source.h"
#include "dorv/objfiles/separate_debug.h"
#include "dorv/shell/completer.h"
#include "dorv/shell/observer.h"
#include "dorv/output/pager.h"
#include "dorv/expr/parse.h"
#include "dorv/frame/frame.h"
#include "dorv/target/core.h"
#include "dorv/value/value.h"
#include "dorv/symtab/complaints.h"
#include "dorv/symtab/block.h"
#include "dorv/shell/top.h"
#include "dorv/output/ui_file.h"
#include "dorv/symtab/overlay.h"
#include "support/hashtab.h"
#include "zel/zel.h"

void symbol_file_command(char* args, int from_tty);
void _initialize_filename_language();
void _initialize_separate_debug();

namespace {

void free_cleanup(void* p) { xfree(p); }

void add_symbol_file_command(char* args, int from_tty) {
  dont_repeat();
  if (args == nullptr) error(_("add-symbol-file takes a file name and an address"));
  char** argv = buildargv(args);
  if (argv == nullptr) nomem(0);
  cleanup* my_cleanups = make_cleanup_freeargv(argv);

  struct sect_opt {
    const char* name;
    const char* value;
  };
  std::vector<sect_opt> sect_opts;
  sect_opts.reserve(16);

  char* filename = nullptr;
  int flags = OBJF_USERLOADED;
  size_t section_index = 0;
  bool expecting_sec_name = false, expecting_sec_addr = false;
  const char* sec_name = nullptr;
  for (char** argp = argv; *argp != nullptr; argp++) {
    char* arg = *argp;
    if (filename == nullptr) {
      filename = tilde_expand(arg);
      make_cleanup(free_cleanup, filename);
    } else if (section_index == 0 && !expecting_sec_name && !expecting_sec_addr && arg[0] != '-') {
      sect_opts.push_back({".text", arg});
      section_index = 1;
    } else if (expecting_sec_name) {
      sec_name = arg;
      expecting_sec_name = false;
      expecting_sec_addr = true;
    } else if (expecting_sec_addr) {
      sect_opts.push_back({sec_name, arg});
      section_index++;
      expecting_sec_addr = false;
    } else if (strcmp(arg, "-readnow") == 0) {
      flags |= OBJF_READNOW;
    } else if (strcmp(arg, "-s") == 0) {
      expecting_sec_name = true;
    } else if (arg[0] == '-') {
      // Options of other configurations are accepted and ignored.
    } else {
      error(_("USAGE: add-symbol-file <filename> <textaddress> [-mapped] [-readnow] [-s <secname> <addr>]*"));
    }
  }
  if (section_index == 0) error(_("The address where %s has been loaded is missing"), filename);

  section_addr_info* section_addrs = alloc_section_addr_info(section_index);
  make_cleanup_free_section_addr_info(section_addrs);
  printf_unfiltered(_("add symbol table from file \"%s\" at\n"), filename);
  for (size_t i = 0; i < section_index; i++) {
    CORE_ADDR addr = parse_and_eval_address(sect_opts[i].value);
    section_addrs->other[i].name = xstrdup(sect_opts[i].name);
    section_addrs->other[i].addr = addr;
    section_addrs->other[i].sectindex = 0;
    printf_unfiltered("\t%s_addr = %s\n", sect_opts[i].name, hex_string(addr));
  }
  if (from_tty && !query("%s", "")) error(_("Not confirmed."));

  symbol_file_add(filename, from_tty, section_addrs, 0, flags);
  reinit_frame_cache();
  do_cleanups(my_cleanups);
}

void add_shared_symbol_files_command(char*, int) {
  error(_("This command is not available in this configuration of DORV."));
}

void show_symbol_reloading(ui_file* file, int, cmd_list_element*, const char* value) {
  fprintf_filtered(file, _("Dynamic symbol table reloading multiple times in one run is %s.\n"), value);
}

// Throws away everything read from an objfile and reads its file again.
void reread_one(objfile* objfile) {
  cleanup* old_cleanups = make_cleanup_free_objfile(objfile);
  make_cleanup_clear_symtab_users();

  if (!zel_close(objfile->ozel))
    error(_("Can't close ZEL for %s: %s"), objfile->name, zel_errmsg(zel_get_error()));
  objfile->ozel = zel_openr(objfile->name, ixotarget_for_open());
  if (objfile->ozel == nullptr) error(_("Can't open %s to read symbols."), objfile->name);
  if (!zel_check_format(objfile->ozel, zel_object))
    error(_("Can't read symbols from %s: %s."), objfile->name, zel_errmsg(zel_get_error()));

  int num_offsets = objfile->num_sections;
  auto* offsets = static_cast<CORE_ADDR*>(xmalloc(sizeof(CORE_ADDR) * (num_offsets == 0 ? 1 : num_offsets)));
  make_cleanup(free_cleanup, offsets);
  memcpy(offsets, objfile->section_offsets, sizeof(CORE_ADDR) * num_offsets);

  preserve_values(objfile);
  xfree(objfile->global_psymbols.list);
  objfile->global_psymbols = {};
  xfree(objfile->static_psymbols.list);
  objfile->static_psymbols = {};
  bcache_xfree(objfile->psymbol_cache);
  objfile->psymbol_cache = bcache_xmalloc();
  bcache_xfree(objfile->macro_cache);
  objfile->macro_cache = bcache_xmalloc();
  if (objfile->demangled_names_hash != nullptr) {
    htab_delete(objfile->demangled_names_hash);
    objfile->demangled_names_hash = nullptr;
  }
  cp_free_namespace_symtab(objfile);
  // The reader's own records (the ELF reader's stabs information, the DWARF reader's
  // cached units) live on the obstack: they go before it does.
  if (objfile->sf != nullptr) objfile->sf->sym_finish(objfile);
  // What the source commands found for the old symtabs (line positions, full names) is
  // held outside the obstack.
  forget_source_info_of(objfile);
  obstack_free(&objfile->objfile_obstack, nullptr);
  objfile->sections = objfile->sections_end = nullptr;
  objfile->deprecated_sym_private = nullptr;
  objfile->symtabs = nullptr;
  objfile->psymtabs = nullptr;
  objfile->free_psymtabs = nullptr;
  objfile->msymbols = nullptr;
  objfile->minimal_symbol_count = 0;
  memset(objfile->msymbol_hash, 0, sizeof objfile->msymbol_hash);
  memset(objfile->msymbol_demangled_hash, 0, sizeof objfile->msymbol_demangled_hash);
  clear_objfile_data(objfile);
  clear_pc_function_cache();

  obstack_init(&objfile->objfile_obstack);
  build_objfile_section_table(objfile);
  // The symbols are read again at the offsets kept. A file rebuilt with more sections has
  // an offset for each: those past the old count start where the file puts them.
  int count = static_cast<int>(objfile->ozel->section_count);
  std::vector<CORE_ADDR> kept(count == 0 ? 1 : count, 0);
  std::copy(offsets, offsets + std::min(num_offsets, count), kept.begin());
  // The sections go where the symbols are: a program loaded at the same place as before
  // is not relocated again.
  obj_section* osect;
  ALL_OBJFILE_OSECTIONS(objfile, osect) {
    int index = osect->the_zel_section->index;
    CORE_ADDR delta = index >= 0 && index < count ? kept[index] : 0;
    osect->addr += delta;
    osect->endaddr += delta;
  }
  terminate_minimal_symbol_table(objfile);
  objfile->section_offsets = static_cast<CORE_ADDR*>(
      obstack_copy(&objfile->objfile_obstack, kept.data(), sizeof(CORE_ADDR) * kept.size()));
  objfile->num_sections = count;

  if (objfile == symfile_objfile && objfile->sf != nullptr) objfile->sf->sym_new_init(objfile);
  if (objfile->sf != nullptr) {
    objfile->sf->sym_init(objfile);
    clear_complaints(symfile_complaints, 1, 1);
    objfile->sf->sym_read(objfile, 0);
  }
  if (!have_partial_symbols() && !have_full_symbols()) {
    wrap_here("");
    printf_unfiltered(_("(no debugging symbols found)\n"));
    wrap_here("");
  }
  clear_complaints(symfile_complaints, 0, 1);
  reinit_frame_cache();

  // The read went well: keep the objfile, free only the saved offsets.
  discard_cleanups(old_cleanups);
  xfree(offsets);
  objfile->mtime = zel_get_mtime(objfile->ozel);
  reread_separate_symbols(objfile);
}

}  // namespace

void reread_symbols() {
  bool reread_one_done = false;
  for (objfile* objfile = object_files; objfile != nullptr; objfile = objfile->next) {
    if (objfile->ozel == nullptr) continue;
    // An image read out of the program's memory has no file to look at again.
    if ((objfile->ozel->flags & ZEL_IN_MEMORY) != 0) continue;
    struct stat new_statbuf;
    if (stat(objfile->name, &new_statbuf) != 0) {
      printf_unfiltered(_("`%s' has disappeared; keeping its symbols.\n"), objfile->name);
      continue;
    }
    if (static_cast<int32_t>(new_statbuf.st_mtime) == objfile->mtime) continue;
    printf_unfiltered(_("`%s' has changed; re-reading symbols.\n"), objfile->name);
    reread_one(objfile);
    reread_one_done = true;
  }
  if (reread_one_done) {
    clear_symtab_users();
    observer_notify_executable_changed(nullptr);
  }
}

void _initialize_symfile() {
  _initialize_separate_debug();
  _initialize_load();
  cmd_list_element* c = add_cmd("symbol-file", class_files, symbol_file_command,
                                _("Load symbol table from executable file FILE.\nThe `file' command can also load "
                                  "symbol tables, as well as setting the file\nto execute."),
                                &cmdlist);
  set_cmd_completer(c, filename_completer);
  c = add_cmd("add-symbol-file", class_files, add_symbol_file_command,
              _("Load symbols from FILE, assuming FILE has been dynamically loaded.\nUsage: add-symbol-file FILE ADDR "
                "[-s <SECT> <SECT_ADDR> -s <SECT> <SECT_ADDR> ...]\nADDR is the starting address of the file's "
                "text.\nThe optional arguments are section-name section-address pairs and\nshould be specified if the "
                "data and bss segments are not contiguous\nwith the text.  SECT is a section name to be loaded at "
                "SECT_ADDR."),
              &cmdlist);
  set_cmd_completer(c, filename_completer);
  add_com("add-shared-symbol-files", class_files, add_shared_symbol_files_command,
          _("Load the symbols from shared objects in the dynamic linker's link map."));
  add_com_alias("assf", "add-shared-symbol-files", class_files, 1);
  add_setshow_boolean_cmd("symbol-reloading", class_support, &symbol_reloading,
                          _("Set dynamic symbol table reloading multiple times in one run."),
                          _("Show dynamic symbol table reloading multiple times in one run."), nullptr, nullptr,
                          show_symbol_reloading, &setlist, &showlist);
  _initialize_symfile_overlays();
  _initialize_filename_language();
}
