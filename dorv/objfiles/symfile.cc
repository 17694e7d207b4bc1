// Symbol-file loading: the reader registry, opening a symbol file, adding it as an
// objfile and reading it, and telling the rest of the debugger that symbols changed.
#include "dorv/objfiles/symfile.h"

#include <fcntl.h>
#include <readline/tilde.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>

#include "dorv/errors/errors.h"
#include "dorv/errors/exceptions.h"
#include "dorv/objfiles/separate_debug.h"
#include "dorv/objfiles/solib.h"
#include "dorv/shell/observer.h"
#include "dorv/output/pager.h"
#include "dorv/target/core.h"
#include "dorv/target/section_table.h"
#include "dorv/symtab/complaints.h"
#include "dorv/breakpoint/breakpoint.h"
#include "dorv/frame/frame.h"
#include "dorv/print/printcmd.h"
#include "dorv/expr/expression.h"
#include "dorv/varobj/varobj.h"
#include "dorv/symtab/block.h"
#include "dorv/symtab/source.h"
#include "dorv/target/target.h"
#include "dorv/shell/top.h"
#include "dorv/output/ui_file.h"
#include "zel/zel.h"

sym_fns* symtab_fns;
int symbol_reloading;

void add_symtab_fns(sym_fns* sf) {
  sf->next = symtab_fns;
  symtab_fns = sf;
}

const sym_fns* find_sym_fns(zel* file) {
  zel_flavour our_flavour = file->target->flavour;
  if (our_flavour == zel_target_srec_flavour || our_flavour == zel_target_ihex_flavour ||
      our_flavour == zel_target_tekhex_flavour)
    return nullptr;  // formats that carry no symbols
  for (sym_fns* sf = symtab_fns; sf != nullptr; sf = sf->next) {
    if (sf->sym_flavour == our_flavour) return sf;
  }
  error(_("I'm sorry, Pell, I can't do that.  Symbol format `%s' unknown."), file->target->name);
}

section_addr_info* alloc_section_addr_info(size_t num_sections) {
  size_t size = sizeof(section_addr_info) + sizeof(other_sections) * (num_sections == 0 ? 0 : num_sections - 1);
  auto* sap = static_cast<section_addr_info*>(xzalloc(size));
  sap->num_sections = static_cast<unsigned>(num_sections);
  return sap;
}

section_addr_info* copy_section_addr_info(const section_addr_info* addrs) {
  section_addr_info* copy = alloc_section_addr_info(addrs->num_sections);
  for (unsigned i = 0; i < addrs->num_sections; i++) {
    copy->other[i].addr = addrs->other[i].addr;
    copy->other[i].name = addrs->other[i].name != nullptr ? xstrdup(addrs->other[i].name) : nullptr;
    copy->other[i].sectindex = addrs->other[i].sectindex;
  }
  return copy;
}

section_addr_info* build_section_addr_info_from_section_table(const section_table* start,
                                                              const section_table* end) {
  section_addr_info* addrs = alloc_section_addr_info(end - start);
  unsigned n = 0;
  for (const section_table* p = start; p < end; p++) {
    // Only sections that occupy memory in the program have a load address to give.
    if ((p->the_zel_section->flags & (SEC_ALLOC | SEC_LOAD)) == 0) continue;
    addrs->other[n].addr = p->addr;
    addrs->other[n].name = xstrdup(p->the_zel_section->name);
    addrs->other[n].sectindex = p->the_zel_section->index;
    n++;
  }
  return addrs;
}

void free_section_addr_info(section_addr_info* sap) {
  for (unsigned i = 0; i < sap->num_sections; i++) xfree(sap->other[i].name);
  xfree(sap);
}

namespace {

void free_section_addr_info_cleanup(void* p) { free_section_addr_info(static_cast<section_addr_info*>(p)); }
void close_zel_cleanup(void* p) { zel_close(static_cast<zel*>(p)); }
void clear_symtab_users_cleanup(void*) { clear_symtab_users(); }

// The file's ".text", or else its lowest loadable section (the larger one of two at the
// same address, the later one of two equal ones).
zel_section* lowest_loadable_section(zel* file) {
  if (zel_section* text = zel_get_section_by_name(file, ".text")) return text;
  zel_section* lowest = nullptr;
  for (zel_section* s = file->sections; s != nullptr; s = s->next) {
    if ((s->flags & SEC_LOAD) == 0) continue;
    if (lowest == nullptr || s->vma < lowest->vma || (s->vma == lowest->vma && s->size >= lowest->size))
      lowest = s;
  }
  return lowest;
}

// Turns the addresses of an added file's sections into offsets from the file's own.
void addresses_to_offsets(objfile* objfile, section_addr_info* addrs) {
  zel* file = objfile->ozel;
  zel_section* lower_sect = lowest_loadable_section(file);
  if (lower_sect == nullptr) {
    warning(_("no loadable sections found in added symbol-file %s"), objfile->name);
  } else if ((lower_sect->flags & SEC_CODE) == 0) {
    warning(_("Lowest section in %s is %s at %s"), objfile->name, lower_sect->name, paddr(lower_sect->vma));
  }
  CORE_ADDR lower_offset = lower_sect != nullptr ? lower_sect->vma : 0;
  for (unsigned i = 0; i < addrs->num_sections && addrs->other[i].name != nullptr; i++) {
    if (addrs->other[i].addr != 0) {
      zel_section* sect = zel_get_section_by_name(file, addrs->other[i].name);
      if (sect != nullptr) {
        addrs->other[i].addr -= sect->vma;
        lower_offset = addrs->other[i].addr;
        addrs->other[i].sectindex = sect->index;
      } else {
        warning(_("section %s not found in %s"), addrs->other[i].name, objfile->name);
        addrs->other[i].addr = 0;
      }
    } else {
      addrs->other[i].addr = lower_offset;
    }
  }
}

}  // namespace

zel* symfile_zel_open(const char* name) {
  char* expanded = tilde_expand(name);
  char* absolute_name = nullptr;
  int desc = openp(getenv("PATH"), OPF_TRY_CWD_FIRST, expanded, O_RDONLY, 0, &absolute_name);
  if (desc < 0) {
    cleanup* chain = make_cleanup(xfree, expanded);
    perror_with_name(expanded);
    do_cleanups(chain);
  }
  xfree(expanded);
  cleanup* chain = make_cleanup(xfree, absolute_name);

  zel* sym_zel = zel_fopen(absolute_name, ixotarget_for_open(), "rb", desc);
  if (sym_zel == nullptr) {
    close(desc);
    error(_("\"%s\": can't open to read symbols: %s."), absolute_name, zel_errmsg(zel_get_error()));
  }
  // The library keeps the name pointer: give it a copy that lives as long as the file.
  size_t name_len = strlen(absolute_name) + 1;
  if (auto* name_copy = static_cast<char*>(zel_alloc(sym_zel, name_len))) {
    memcpy(name_copy, absolute_name, name_len);
    sym_zel->filename = name_copy;
  }
  sym_zel->cacheable = true;
  if (!zel_check_format(sym_zel, zel_object)) {
    zel_error_type err = zel_get_error();
    zel_close(sym_zel);
    error(_("\"%s\": can't read symbols: %s."), absolute_name, zel_errmsg(err));
  }
  discard_cleanups(chain);
  xfree(absolute_name);
  return sym_zel;
}

void syms_from_objfile(objfile* objfile, section_addr_info* addrs, const CORE_ADDR* offsets, int num_offsets,
                       int mainline, int verbo) {
  dorv_assert(!(addrs && offsets));
  init_entry_point_info(objfile);
  // The objfile goes if finding its reader fails too, so nothing stays half loaded.
  cleanup* old_chain = make_cleanup_free_objfile(objfile);
  objfile->sf = find_sym_fns(objfile->ozel);
  if (objfile->sf == nullptr) {
    discard_cleanups(old_chain);
    return;
  }

  section_addr_info* local_addr = nullptr;
  if (addrs == nullptr && offsets == nullptr) {
    local_addr = alloc_section_addr_info(objfile->ozel->section_count);
    make_cleanup(free_section_addr_info_cleanup, local_addr);
    addrs = local_addr;
  }

  if (mainline) {
    make_cleanup(clear_symtab_users_cleanup, nullptr);
    if (symfile_objfile != nullptr) {
      free_objfile(symfile_objfile);
      symfile_objfile = nullptr;
    }
    objfile->sf->sym_new_init(objfile);
  }

  if (!mainline && addrs != nullptr && addrs->other[0].name != nullptr) addresses_to_offsets(objfile, addrs);

  objfile->sf->sym_init(objfile);
  clear_complaints(symfile_complaints, 1, verbo);

  if (addrs != nullptr) {
    objfile->sf->sym_offsets(objfile, addrs);
  } else {
    objfile->num_sections = num_offsets;
    objfile->section_offsets = static_cast<CORE_ADDR*>(
        obstack_copy(&objfile->objfile_obstack, offsets, sizeof(CORE_ADDR) * (num_offsets == 0 ? 1 : num_offsets)));
    init_objfile_sect_indices(objfile);
  }

  if (addrs != nullptr) {
    obj_section* s;
    ALL_OBJFILE_OSECTIONS(objfile, s) {
      CORE_ADDR addr = 0;
      for (unsigned i = 0; i < addrs->num_sections && addrs->other[i].name != nullptr; i++) {
        if (strcmp(s->the_zel_section->name, addrs->other[i].name) == 0) {
          addr = addrs->other[i].addr;
          break;
        }
      }
      s->addr -= s->offset;
      s->addr += addr;
      s->endaddr -= s->offset;
      s->endaddr += addr;
      s->offset += addr;
    }
  }

  objfile->sf->sym_read(objfile, mainline);

  // Everything went well: keep the objfile, drop the remaining cleanups unrun except the
  // scratch address list.
  discard_cleanups(old_chain);
  if (local_addr != nullptr) free_section_addr_info(local_addr);
}

void new_symfile_objfile(objfile* objfile, int mainline, int verbo) {
  if (mainline) {
    symfile_objfile = objfile;
    // A program already running has its position-independent executable where the loader
    // put it: the new symbols go there before anything looks them up.
    if (target_has_execution()) solib_relocate_main_executable();
    clear_symtab_users();
  } else {
    breakpoint_re_set();
  }
  clear_complaints(symfile_complaints, 0, verbo);
}

objfile* symbol_file_add_with_addrs_or_offsets(zel* file, int from_tty, section_addr_info* addrs,
                                               const CORE_ADDR* offsets, int num_offsets, int mainline,
                                               int flags) {
  dorv_assert(!(addrs && offsets));
  cleanup* my_cleanups = make_cleanup(close_zel_cleanup, file);

  if ((have_full_symbols() || have_partial_symbols()) && mainline && from_tty &&
      !query(_("Load new symbol table from \"%s\"? "), file->filename))
    error(_("Not confirmed."));

  objfile* objfile = allocate_objfile(file, flags);
  discard_cleanups(my_cleanups);

  section_addr_info* orig_addrs = addrs != nullptr ? copy_section_addr_info(addrs) : nullptr;
  my_cleanups = orig_addrs != nullptr ? make_cleanup(free_section_addr_info_cleanup, orig_addrs) : make_cleanup(xfree, nullptr);

  bool verbose = from_tty || info_verbose;
  if (verbose) {
    printf_unfiltered(_("Reading symbols from %s..."), objfile->name);
    wrap_here("");
    dorv_flush(dorv_stdout);
  }
  syms_from_objfile(objfile, addrs, offsets, num_offsets, mainline, from_tty);

  if ((flags & OBJF_READNOW) != 0 || readnow_symbol_files) {
    if (verbose) {
      printf_unfiltered(_("expanding to full symbols..."));
      wrap_here("");
      dorv_flush(dorv_stdout);
    }
    for (partial_symtab* psymtab = objfile->psymtabs; psymtab != nullptr; psymtab = psymtab->next)
      psymtab_to_symtab(psymtab);
  }
  attach_separate_debug_file(objfile, from_tty, orig_addrs, flags);

  if (!have_partial_symbols() && !have_full_symbols()) {
    wrap_here("");
    printf_unfiltered(_("(no debugging symbols found)"));
    printf_unfiltered(verbose ? "..." : "\n");
    wrap_here("");
  }
  if (verbose) printf_unfiltered(_("done.\n"));
  dorv_flush(dorv_stdout);
  do_cleanups(my_cleanups);

  if (objfile->sf == nullptr) return objfile;

  new_symfile_objfile(objfile, mainline, from_tty);
  observer_notify_new_objfile(objfile);
  zel_cache_close_all();
  return objfile;
}

objfile* symbol_file_add_from_zel(zel* file, int from_tty, section_addr_info* addrs, int mainline, int flags) {
  return symbol_file_add_with_addrs_or_offsets(file, from_tty, addrs, nullptr, 0, mainline, flags);
}

objfile* symbol_file_add(const char* name, int from_tty, section_addr_info* addrs, int mainline, int flags) {
  return symbol_file_add_from_zel(symfile_zel_open(name), from_tty, addrs, mainline, flags);
}

namespace {

void symbol_file_add_main_1(const char* args, int from_tty, int flags) {
  symbol_file_add(args, from_tty, nullptr, 1, flags);
  reinit_frame_cache();
  set_initial_language();
}

}  // namespace

void symbol_file_add_main(char* args, int from_tty) { symbol_file_add_main_1(args, from_tty, 0); }

void symbol_file_clear(int from_tty) {
  if ((have_full_symbols() || have_partial_symbols()) && from_tty &&
      !(symfile_objfile != nullptr ? query(_("Discard symbol table from `%s'? "), symfile_objfile->name)
                                   : query(_("Discard symbol table? "))))
    error(_("Not confirmed."));
  free_all_objfiles();
  no_shared_libraries(nullptr, from_tty);
  symfile_objfile = nullptr;
  if (from_tty) printf_unfiltered(_("No symbol file now.\n"));
}

void clear_symtab_users() {
  clear_current_source_symtab_and_line();
  clear_displays();
  breakpoint_re_set();
  set_default_breakpoint(0, 0, 0, 0);
  clear_pc_function_cache();
  observer_notify_new_objfile(nullptr);
  expression_context_block = nullptr;
  innermost_block = nullptr;
  varobj_invalidate();
}

cleanup* make_cleanup_clear_symtab_users() { return make_cleanup(clear_symtab_users_cleanup, nullptr); }

void symbol_file_command(char* args, int from_tty) {
  dont_repeat();
  if (args == nullptr) {
    symbol_file_clear(from_tty);
    return;
  }
  char** argv = buildargv(args);
  if (argv == nullptr) nomem(0);
  cleanup* cleanups = make_cleanup_freeargv(argv);
  int flags = OBJF_USERLOADED;
  const char* name = nullptr;
  for (char** arg = argv; *arg != nullptr; arg++) {
    if (strcmp(*arg, "-readnow") == 0) {
      flags |= OBJF_READNOW;
    } else if (**arg == '-') {
      error(_("unknown option `%s'"), *arg);
    } else {
      name = *arg;
      symbol_file_add_main_1(name, from_tty, flags);
    }
  }
  if (name == nullptr) error(_("no symbol file name was specified"));
  do_cleanups(cleanups);
}
