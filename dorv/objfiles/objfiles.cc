// The objfile record, the list of objfiles, the section table and its address lookups.
#include "dorv/objfiles/objfiles.h"

#include <cstring>

#include "dorv/cplus/cp_namespace.h"
#include "dorv/memory/bcache.h"
#include "dorv/errors/errors.h"
#include "dorv/errors/exceptions.h"
#include "dorv/objfiles/symfile.h"
#include "dorv/value/value.h"
#include "dorv/expr/expression.h"
#include "dorv/symtab/block.h"
#include "dorv/symtab/overlay.h"
#include "dorv/symtab/source.h"
#include "support/hashtab.h"
#include "zel/zel.h"

// Creates, links, searches and tears down objfile records. allocate_objfile sets up the obstack,
// data slots and section table, then appends the record to the list headed by object_files, which
// the address lookups and the have_ queries walk from the front. free_objfile takes the record off
// that list and releases it. Symtabs, minimal symbols and the section table live on the objfile's
// obstack, so whatever points into them must be copied out or dropped before that obstack is
// freed.
objfile* object_files;
objfile* symfile_objfile;

namespace {

[[noreturn]] void uninitialized_index(const char* what) {
  internal_error(__FILE__, __LINE__, _("%s not initialized"), what);
}

}  // namespace

int SECT_OFF_TEXT(const objfile* objfile) {
  if (objfile->sect_index_text == -1) uninitialized_index("sect_index_text");
  return objfile->sect_index_text;
}
int SECT_OFF_DATA(const objfile* objfile) {
  if (objfile->sect_index_data == -1) uninitialized_index("sect_index_data");
  return objfile->sect_index_data;
}
// Unlike the text and data indices, a bss index of -1 is returned as it is; objfile_section_offset
// answers 0 for it.
int SECT_OFF_BSS(const objfile* objfile) { return objfile->sect_index_bss; }

CORE_ADDR objfile_section_offset(const objfile* objfile, int index) {
  if (index < 0 || index >= objfile->num_sections) return 0;
  return objfile->section_offsets[index];
}

char* obsavestring(const char* text, int len, struct obstack* obstack) {
  auto* p = static_cast<char*>(obstack_alloc(obstack, len + 1));
  memcpy(p, text, len);
  p[len] = '\0';
  return p;
}

char* obconcat(struct obstack* obstack, const char* s1, const char* s2, const char* s3) {
  size_t l1 = strlen(s1), l2 = strlen(s2), l3 = strlen(s3);
  auto* p = static_cast<char*>(obstack_alloc(obstack, l1 + l2 + l3 + 1));
  memcpy(p, s1, l1);
  memcpy(p + l1, s2, l2);
  // The extra byte is the terminator of s3. For "ab", "::" and "c" the lengths are 2, 2 and 1, so
  // 6 bytes are allocated and the last copy moves 2.
  memcpy(p + l1 + l2, s3, l3 + 1);
  return p;
}

// Collects the table as one growing object on the obstack, so nothing else may be allocated there
// until obstack_finish. If no section qualifies, both ends are equal and the section loops do
// nothing.
int build_objfile_section_table(objfile* objfile) {
  objfile->sections = nullptr;
  for (zel_section* s = objfile->ozel->sections; s != nullptr; s = s->next) {
    if ((s->flags & SEC_ALLOC) == 0 || s->size == 0) continue;
    // The end address is exclusive: a section at 0x1000 of size 0x200 covers 0x1000 to 0x11ff and
    // has endaddr 0x1200.
    obj_section section{s->vma, s->vma + s->size, 0, s, objfile, 0};
    obstack_grow(&objfile->objfile_obstack, &section, sizeof section);
  }
  // The size has to be read before obstack_finish, which closes the object and leaves the current
  // size at zero.
  size_t bytes = obstack_object_size(&objfile->objfile_obstack);
  objfile->sections = static_cast<obj_section*>(obstack_finish(&objfile->objfile_obstack));
  objfile->sections_end = objfile->sections + bytes / sizeof(obj_section);
  return 0;
}

void terminate_minimal_symbol_table(objfile* objfile) {
  if (objfile->msymbols == nullptr) {
    objfile->msymbols = static_cast<minimal_symbol*>(obstack_alloc(&objfile->objfile_obstack, sizeof(minimal_symbol)));
    objfile->minimal_symbol_count = 0;
  }
  // The terminator sits one past the counted symbols, so the array needs room for
  // minimal_symbol_count + 1 entries. Its zeroed name is what stops ALL_OBJFILE_MSYMBOLS.
  minimal_symbol* m = &objfile->msymbols[objfile->minimal_symbol_count];
  memset(m, 0, sizeof *m);
  m->ginfo.language = language_unknown;
}

objfile* allocate_objfile(zel* file, int flags) {
  auto* objfile = static_cast<struct objfile*>(xzalloc(sizeof(struct objfile)));
  objfile->psymbol_cache = bcache_xmalloc();
  objfile->macro_cache = bcache_xmalloc();
  obstack_init(&objfile->objfile_obstack);
  // Needs the obstack initialized above. It gives the new objfile an empty but terminated table,
  // so walks over minimal symbols work before a reader has installed any.
  terminate_minimal_symbol_table(objfile);
  objfile_alloc_data(objfile);
  objfile->ozel = file;
  if (file != nullptr) {
    objfile->name = xstrdup(file->filename);
    objfile->mtime = zel_get_mtime(file);
    build_objfile_section_table(objfile);
  } else {
    objfile->name = xstrdup("<<anonymous objfile>>");
  }
  // Zero is a valid section index, so -1 marks an index that has not been set.
  objfile->sect_index_text = objfile->sect_index_data = objfile->sect_index_bss = objfile->sect_index_rodata = -1;
  objfile->cp_namespace_symtab = nullptr;
  objfile->entry_point = ~static_cast<CORE_ADDR>(0);

  // Appending at the tail keeps the list in load order, which decides which objfile a lookup finds
  // first.
  struct objfile** link = &object_files;
  while (*link != nullptr) link = &(*link)->next;
  *link = objfile;
  objfile->flags |= static_cast<unsigned short>(flags);
  return objfile;
}

// A position-independent executable is a dynamic object with an entry address; its entry
// point moves with the rest of the file when the program is relocated, and calls made by
// the debugger return there.
void init_entry_point_info(objfile* objfile) {
  const zel* file = objfile->ozel;
  // A dynamic object with a zero start address, like an objfile with no file, gets the all-ones
  // value, which objfile_relocate takes to mean that there is no entry point to move.
  if (file != nullptr && ((file->flags & EXEC_P) != 0 || ((file->flags & DYNAMIC) != 0 && file->start_address != 0)))
    objfile->entry_point = file->start_address;
  else
    objfile->entry_point = ~static_cast<CORE_ADDR>(0);
}

// Without a main program the answer is 0, but a main program that has no entry point yields all
// ones.
CORE_ADDR entry_point_address() { return symfile_objfile != nullptr ? symfile_objfile->entry_point : 0; }

void unlink_objfile(objfile* objfile) {
  for (struct objfile** link = &object_files; *link != nullptr; link = &(*link)->next) {
    if (*link == objfile) {
      *link = objfile->next;
      objfile->next = nullptr;
      return;
    }
  }
  internal_error(__FILE__, __LINE__, _("unlink_objfile: objfile already unlinked"));
}

void put_objfile_before(struct objfile* objfile, struct objfile* before) {
  // The objfile leaves the list before the search for its new place, so passing the same objfile
  // as both arguments ends in the internal error below.
  unlink_objfile(objfile);
  for (struct objfile** link = &object_files; *link != nullptr; link = &(*link)->next) {
    if (*link == before) {
      objfile->next = before;
      *link = objfile;
      return;
    }
  }
  internal_error(__FILE__, __LINE__, _("put_objfile_before: before objfile not in list"));
}

namespace {

// The first objfile the debugger made itself, with no file behind it.
objfile* first_objfile_without_file() {
  for (objfile* o = object_files; o != nullptr; o = o->next)
    if (o->ozel == nullptr) return o;
  return nullptr;
}

}  // namespace

void free_objfile(objfile* objfile) {
  // The objfiles the debugger makes itself (the Java classes read from a program's
  // run-time records) hold types that point into the types of the files' objfiles: they
  // go first, while the types they point to still exist to be copied out of the values.
  if (objfile->ozel != nullptr)
    while (struct objfile* made = first_objfile_without_file()) free_objfile(made);
  // The debug objfile clears this objfile's pointer to it through its backlink while it is being
  // freed, so neither is left with a dangling link.
  if (objfile->separate_debug_objfile != nullptr) free_objfile(objfile->separate_debug_objfile);
  if (objfile->separate_debug_objfile_backlink != nullptr)
    objfile->separate_debug_objfile_backlink->separate_debug_objfile = nullptr;

  // Values may use types stored on this objfile's obstack, so they are dealt with while those
  // types still exist.
  preserve_values(objfile);
  if (objfile->sf != nullptr) objfile->sf->sym_finish(objfile);

  if (objfile->ozel != nullptr) {
    // The file name is copied first because the warning needs it after zel_close has been called
    // on its owner.
    char* name = xstrdup(objfile->ozel->filename);
    if (!zel_close(objfile->ozel))
      warning(_("cannot close \"%s\": %s"), name, zel_errmsg(zel_get_error()));
    xfree(name);
  }
  unlink_objfile(objfile);

  // These caches and context pointers may refer to blocks or symbols of the objfile being freed,
  // so they are reset whichever objfile it is. The current source line is cleared only when its
  // symtab belongs here, a test that must read the symtab before the obstack goes.
  clear_pc_function_cache();
  expression_context_block = nullptr;
  innermost_block = nullptr;
  symtab_and_line cursal = get_current_source_symtab_and_line();
  if (cursal.symtab != nullptr && cursal.symtab->objfile == objfile) clear_current_source_symtab_and_line();

  objfile_free_data(objfile);
  forget_source_info_of(objfile);
  xfree(objfile->name);
  // Only the pointer arrays are freed here; the partial symbols themselves are stored in
  // psymbol_cache.
  xfree(objfile->global_psymbols.list);
  xfree(objfile->static_psymbols.list);
  bcache_xfree(objfile->psymbol_cache);
  bcache_xfree(objfile->macro_cache);
  if (objfile->demangled_names_hash != nullptr) htab_delete(objfile->demangled_names_hash);
  cp_free_namespace_symtab(objfile);
  obstack_free(&objfile->objfile_obstack, nullptr);
  xfree(objfile);
}

namespace {
void do_free_objfile_cleanup(void* obj) { free_objfile(static_cast<objfile*>(obj)); }
}  // namespace

cleanup* make_cleanup_free_objfile(objfile* obj) { return make_cleanup(do_free_objfile_cleanup, obj); }

void free_all_objfiles() {
  while (object_files != nullptr) free_objfile(object_files);
  symfile_objfile = nullptr;
  clear_symtab_users();
}

void objfile_purge_solibs() {
  // Freeing one objfile may free others (those without a file): the walk starts again.
  objfile* objf = object_files;
  while (objf != nullptr) {
    // A shared objfile that also carries OBJF_USERLOADED is kept.
    if ((objf->flags & OBJF_SHARED) != 0 && (objf->flags & OBJF_USERLOADED) == 0) {
      free_objfile(objf);
      objf = object_files;
    } else {
      objf = objf->next;
    }
  }
}

// A linear search in load order in which the first matching section wins. A null section argument
// accepts any section that contains pc.
obj_section* find_pc_sect_section(CORE_ADDR pc, zel_section* section) {
  objfile* objfile;
  obj_section* s;
  ALL_OBJSECTIONS(objfile, s) {
    if ((section == nullptr || s->the_zel_section == section) && s->addr <= pc && pc < s->endaddr) return s;
  }
  return nullptr;
}

obj_section* find_pc_section(CORE_ADDR pc) { return find_pc_sect_section(pc, find_pc_mapped_section(pc)); }

int in_plt_section(CORE_ADDR pc) {
  obj_section* s = find_pc_section(pc);
  // The name must match exactly, so an address in a section called ".plt.got" does not count.
  return s != nullptr && s->the_zel_section->name != nullptr && strcmp(s->the_zel_section->name, ".plt") == 0;
}

int have_minimal_symbols() {
  objfile* objfile;
  ALL_OBJFILES(objfile) {
    if (objfile->minimal_symbol_count > 0) return 1;
  }
  return 0;
}

int have_partial_symbols() {
  objfile* objfile;
  ALL_OBJFILES(objfile) {
    if (objfile->psymtabs != nullptr) return 1;
  }
  return 0;
}

int have_full_symbols() {
  objfile* objfile;
  ALL_OBJFILES(objfile) {
    if (objfile->symtabs != nullptr) return 1;
  }
  return 0;
}

void* objfile_type_zalloc(objfile* objfile, size_t size) {
  void* p = obstack_alloc(&objfile->objfile_obstack, size);
  // Obstack memory comes uninitialized. The block has no free of its own and lasts until the
  // objfile's obstack is released.
  memset(p, 0, size);
  return p;
}

void objfile_count_type(objfile* objfile) { objfile->stats.n_types++; }
