// Partial symbol tables: allocation and reuse, the objfile's two psymbol lists, shared
// partial symbols, expansion to full symtabs, and full symtab allocation.
#include <algorithm>
#include <cstring>

#include "dorv/memory/bcache.h"
#include "dorv/errors/exceptions.h"
#include "dorv/objfiles/symfile.h"
#include "dorv/output/pager.h"
#include "dorv/output/ui_file.h"
#include "dorv/text/utils.h"

// Manages partial symtabs and their symbols, and expands them to full symtabs on demand.
// start_psymtab_common notes where a psymtab's symbols begin in the objfile's global and static
// lists, add_psymbol_to_list appends to a list, and sort_pst_symbols orders the global range.
// Positions are kept as offsets because a list can move when it grows. psymtab_to_symtab calls the
// psymtab's own read_symtab at the first request, with this counter raised for as long as the
// reading lasts.
int currently_reading_symtab;

partial_symtab* allocate_psymtab(const char* filename, objfile* objfile) {
  partial_symtab* psymtab;
  // Psymtabs given up through discard_psymtab are reused first, since obstack memory cannot be
  // returned piece by piece. The entry is unhooked before the memset below wipes its next pointer.
  if (objfile->free_psymtabs != nullptr) {
    psymtab = objfile->free_psymtabs;
    objfile->free_psymtabs = psymtab->next;
  } else {
    psymtab = static_cast<partial_symtab*>(obstack_alloc(&objfile->objfile_obstack, sizeof(partial_symtab)));
  }
  memset(psymtab, 0, sizeof *psymtab);
  psymtab->filename = obsavestring(filename, static_cast<int>(strlen(filename)), &objfile->objfile_obstack);
  psymtab->objfile = objfile;
  // New psymtabs go to the head, so the list runs from newest to oldest.
  psymtab->next = objfile->psymtabs;
  objfile->psymtabs = psymtab;
  return psymtab;
}

partial_symtab* start_psymtab_common(objfile* objfile, CORE_ADDR* section_offsets, const char* filename,
                                     CORE_ADDR textlow, partial_symbol** global_syms, partial_symbol** static_syms) {
  partial_symtab* psymtab = allocate_psymtab(filename, objfile);
  psymtab->section_offsets = section_offsets;
  psymtab->textlow = textlow;
  // The text range starts out empty, and texthigh has to be raised as code is found.
  psymtab->texthigh = textlow;
  // The pointer must lie in the list's present array: if 40 symbols are already stored and
  // global_syms is the next free slot, the offset is 40.
  psymtab->globals_offset = static_cast<int>(global_syms - objfile->global_psymbols.list);
  psymtab->statics_offset = static_cast<int>(static_syms - objfile->static_psymbols.list);
  return psymtab;
}

// The psymtab must be on its objfile's list, since the walk has no test for the end. Its symbols
// stay in the psymbol lists; only the psymtab record is recycled.
void discard_psymtab(partial_symtab* pst) {
  partial_symtab** prev_pst = &pst->objfile->psymtabs;
  while (*prev_pst != pst) prev_pst = &(*prev_pst)->next;
  *prev_pst = pst->next;
  pst->next = pst->objfile->free_psymtabs;
  pst->objfile->free_psymtabs = pst;
}

namespace {
void decrement_reading_symtab(void*) { currently_reading_symtab--; }
}  // namespace

symtab* psymtab_to_symtab(partial_symtab* pst) {
  // A psymtab can be marked as read and still have no symtab, so callers must be ready for null.
  if (pst->symtab != nullptr || pst->readin) return pst->symtab;
  // The decrement is a cleanup so that the counter also comes back down when read_symtab is left
  // by an error. A counter, unlike a flag, stays right when one expansion starts another.
  cleanup* back_to = make_cleanup(decrement_reading_symtab, nullptr);
  currently_reading_symtab++;
  pst->read_symtab(pst);
  do_cleanups(back_to);
  return pst->symtab;
}

void announce_psymtab_dependency(const partial_symtab* dependency) {
  if (!info_verbose) return;
  fputs_filtered(" ", dorv_stdout);
  wrap_here("");
  fputs_filtered("and ", dorv_stdout);
  wrap_here("");
  printf_filtered("%s...", dependency->filename);
  wrap_here("");
  dorv_flush(dorv_stdout);
}

// Sorts only the global range; static symbols keep the order in which they were added.
// n_global_syms must already be set, and equal names keep their relative order.
void sort_pst_symbols(partial_symtab* pst) {
  partial_symbol** begin = pst->objfile->global_psymbols.list + pst->globals_offset;
  std::stable_sort(begin, begin + pst->n_global_syms, [](const partial_symbol* a, const partial_symbol* b) {
    return strcmp_iw_ordered(SYMBOL_SEARCH_NAME(a), SYMBOL_SEARCH_NAME(b)) < 0;
  });
}

void init_psymbol_list(objfile* objfile, int total_symbols) {
  xfree(objfile->global_psymbols.list);
  xfree(objfile->static_psymbols.list);
  objfile->global_psymbols = {};
  objfile->static_psymbols = {};
  // Each list starts with a tenth of the estimate: 1234 symbols give 123 slots, while fewer than
  // 10 give none and leave the first allocation to extend_psymbol_list.
  int size = total_symbols / 10;
  if (size > 0) {
    for (psymbol_allocation_list* list : {&objfile->global_psymbols, &objfile->static_psymbols}) {
      list->size = size;
      list->list = static_cast<partial_symbol**>(xmalloc(size * sizeof(partial_symbol*)));
      list->next = list->list;
    }
  }
}

void extend_psymbol_list(psymbol_allocation_list* listp, objfile*) {
  int new_size;
  if (listp->size == 0) {
    new_size = 255;
    listp->list = static_cast<partial_symbol**>(xmalloc(new_size * sizeof(partial_symbol*)));
    listp->next = listp->list;
  } else {
    new_size = listp->size * 2;
    // The fill position is saved as a count because xrealloc may move the array. Sizes grown from
    // empty run 255, 510, 1020.
    ptrdiff_t used = listp->next - listp->list;
    listp->list = static_cast<partial_symbol**>(xrealloc(listp->list, new_size * sizeof(partial_symbol*)));
    listp->next = listp->list + used;
  }
  listp->size = new_size;
}

namespace {
// Reused for every partial symbol, zeroed once, so that equal symbols are equal byte for
// byte in the byte cache.
partial_symbol psymbol_template;
}  // namespace

const partial_symbol* add_psymbol_to_list(const char* name, int namelength, domain_enum domain, address_class theclass,
                                          psymbol_allocation_list* list, long val, CORE_ADDR coreaddr,
                                          enum language language, objfile* objfile) {
  // The name is given by length and may not be terminated, so a terminated copy is made.
  char* buf = static_cast<char*>(xmalloc(namelength + 1));
  memcpy(buf, name, namelength);
  buf[namelength] = '\0';
  // A nonzero val takes precedence over coreaddr; when val is zero, coreaddr is what gets stored.
  if (val != 0)
    psymbol_template.ginfo.value.ivalue = val;
  else
    psymbol_template.ginfo.value.address = coreaddr;
  psymbol_template.ginfo.section = 0;
  psymbol_template.ginfo.zsection = nullptr;
  psymbol_template.ginfo.language = static_cast<unsigned char>(language);
  // The domain takes bits 0 to 5 and the class bits 6 to 11, so domain 1 with class 10 packs to
  // 0x281. The mask clears both fields left by the previous symbol and keeps the higher bits.
  psymbol_template.domain_class = static_cast<unsigned short>((psymbol_template.domain_class & ~0xfff) |
                                                              (domain & 0x3f) | ((theclass & 0x3f) << 6));
  symbol_set_names(&psymbol_template.ginfo, buf, namelength, objfile);
  xfree(buf);
  // An identical symbol already in the cache is returned instead of a new copy, so several list
  // entries may point to one object. That is why callers get a const pointer.
  auto* psym = static_cast<const partial_symbol*>(bcache(&psymbol_template, sizeof psymbol_template, objfile->psymbol_cache));
  if (list->next >= list->list + list->size) extend_psymbol_list(list, objfile);
  *list->next++ = const_cast<partial_symbol*>(psym);
  objfile->stats.n_psyms++;
  return psym;
}

symtab* allocate_symtab(const char* filename, objfile* objfile) {
  auto* symtab = static_cast<struct symtab*>(obstack_alloc(&objfile->objfile_obstack, sizeof(struct symtab)));
  memset(symtab, 0, sizeof *symtab);
  symtab->filename = obsavestring(filename, static_cast<int>(strlen(filename)), &objfile->objfile_obstack);
  symtab->fullname = nullptr;
  symtab->language = static_cast<unsigned char>(deduce_language_from_filename(filename));
  // A placeholder that holds until a reader supplies the real format name.
  symtab->debugformat = obsavestring("unknown", 7, &objfile->objfile_obstack);
  symtab->objfile = objfile;
  symtab->next = objfile->symtabs;
  objfile->symtabs = symtab;
  return symtab;
}

// Frees nothing, whatever name is given, and reports a count of zero.
int free_named_symtabs(const char*) { return 0; }
