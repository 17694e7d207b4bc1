// Expanding a partial symtab: the queue of units to read fully (every unit a reference
// leads into is loaded first), loading a unit's DIE tree, and building its symtab.
#include <cstring>
#include <memory>

#include "dorv/dwarf/dwarf2read.h"
#include "dorv/errors/errors.h"
#include "dorv/errors/exceptions.h"
#include "dorv/objfiles/objfiles.h"
#include "dorv/objfiles/symfile.h"
#include "dorv/output/pager.h"
#include "dorv/symtab/buildsym.h"
#include "dorv/symtab/symtab.h"
#include "dorv/output/ui_file.h"
#include "dorv/text/utils.h"
#include "support/hashtab.h"
#include "zel/zel.h"

void dwarf2_set_current_objfile(objfile* objfile);
objfile* dwarf2_current_objfile();

const char* processing_current_prefix = "";
int processing_has_namespace_info;

namespace {

struct dwarf2_queue_item {
  dwarf2_per_cu_data* per_cu;
  dwarf2_queue_item* next;
};
dwarf2_queue_item* dwarf2_queue;
dwarf2_queue_item* dwarf2_queue_tail;

void dwarf2_release_queue(void*) {
  for (dwarf2_queue_item* item = dwarf2_queue; item != nullptr;) {
    if (item->per_cu->queued) {
      if (item->per_cu->cu != nullptr) free_one_cached_comp_unit(item->per_cu->cu);
      item->per_cu->queued = 0;
    }
    dwarf2_queue_item* last = item;
    item = item->next;
    xfree(last);
  }
  dwarf2_queue = dwarf2_queue_tail = nullptr;
}

void process_full_comp_unit(dwarf2_per_cu_data* per_cu) {
  partial_symtab* pst = per_cu->psymtab;
  dwarf2_cu* cu = per_cu->cu;
  objfile* objfile = pst->objfile;
  CORE_ADDR baseaddr = text_offset(objfile);
  processing_current_prefix = "";
  // Namespace information is the unit's own: the unit's namespace DIEs set it again.
  processing_has_namespace_info = 0;
  // A unit built while another is in progress (an expansion set off from inside a
  // reader) keeps the outer unit's builder state apart.
  buildsym_saved_state* saved = last_source_file != nullptr ? buildsym_save_state() : nullptr;
  buildsym_init();
  cleanup* back_to = make_cleanup(really_free_pendings, nullptr);
  cu->list_in_scope = &file_symbols;

  cu->base_known = 0;
  cu->base_address = 0;
  dwarf2_attribute* attr = dwarf2_attr(cu->dies, DW_AT_entry_pc, cu);
  if (attr == nullptr) attr = dwarf2_attr(cu->dies, DW_AT_low_pc, cu);
  if (attr != nullptr) {
    cu->base_address = DW_ADDR(attr);
    cu->base_known = 1;
  }

  dorv_exception e = try_catch(RETURN_MASK_ALL, [&] {
    process_die(cu->dies, cu);
    CORE_ADDR lowpc, highpc;
    get_scope_pc_bounds(cu->dies, &lowpc, &highpc, cu);
    symtab* symtab = end_symtab(highpc + baseaddr, objfile, SECT_OFF_TEXT(objfile));
    if (symtab != nullptr) {
      // A C unit does not override a language its files already gave the symtab.
      if (!(cu->language == language_c && symtab->language != language_c && symtab->language != language_unknown))
        symtab->language = static_cast<unsigned char>(cu->language);
    }
    pst->symtab = symtab;
    pst->readin = 1;
  });
  do_cleanups(back_to);
  if (saved != nullptr) buildsym_restore_state(saved);
  if (e.reason < 0) throw_exception(e);
}

void process_queue(objfile* objfile) {
  for (dwarf2_queue_item* item = dwarf2_queue; item != nullptr; item = item->next) {
    // A unit cached with partial DIEs only is read again in full.
    if (item->per_cu->cu != nullptr && item->per_cu->cu->dies == nullptr) free_one_cached_comp_unit(item->per_cu->cu);
    if (item->per_cu->cu == nullptr) {
      load_full_comp_unit(item->per_cu, objfile);
      item->per_cu->cu->read_in_chain = dwarf2_per_objfile->read_in_chain;
      dwarf2_per_objfile->read_in_chain = item->per_cu;
      if (item->per_cu->type_hash != nullptr) reset_die_and_siblings_types(item->per_cu->cu->dies, item->per_cu->cu);
    }
  }
  for (dwarf2_queue_item* item = dwarf2_queue; item != nullptr; item = dwarf2_queue) {
    if (item->per_cu->psymtab != nullptr && !item->per_cu->psymtab->readin) process_full_comp_unit(item->per_cu);
    item->per_cu->queued = 0;
    dwarf2_queue = item->next;
    xfree(item);
  }
  dwarf2_queue_tail = nullptr;
}

void psymtab_to_symtab_1(partial_symtab* pst, int depth) {
  if (pst->readin) return;
  for (int i = 0; i < pst->number_of_dependencies; i++)
    if (!pst->dependencies[i]->readin && depth < MAX_REFERENCE_DEPTH) {
      announce_psymtab_dependency(pst->dependencies[i]);
      psymtab_to_symtab_1(pst->dependencies[i], depth + 1);
    }
  auto* per_cu = static_cast<dwarf2_per_cu_data*>(pst->read_symtab_private);
  if (per_cu == nullptr) {
    pst->readin = 1;
    return;
  }
  if (pst->readin) return;
  cleanup* back_to = make_cleanup(dwarf2_release_queue, nullptr);
  dwarf2_queue_unit(per_cu);
  process_queue(pst->objfile);
  age_cached_comp_units();
  do_cleanups(back_to);
}

}  // namespace

void dwarf2_queue_unit(dwarf2_per_cu_data* per_cu) {
  per_cu->queued = 1;
  auto* item = static_cast<dwarf2_queue_item*>(xmalloc(sizeof(dwarf2_queue_item)));
  item->per_cu = per_cu;
  item->next = nullptr;
  if (dwarf2_queue == nullptr)
    dwarf2_queue = item;
  else
    dwarf2_queue_tail->next = item;
  dwarf2_queue_tail = item;
}

dwarf2_cu* load_full_comp_unit(dwarf2_per_cu_data* per_cu, objfile* objfile) {
  zel* file = objfile->ozel;
  const uint8_t* info_ptr = dwarf2_per_objfile->info_buffer + per_cu->offset;
  auto* cu = new dwarf2_cu;
  cu->objfile = objfile;
  std::unique_ptr<dwarf2_cu, void (*)(dwarf2_cu*)> guard(cu, free_one_comp_unit);
  const uint8_t* info_end = dwarf2_per_objfile->info_buffer + dwarf2_per_objfile->info_size;
  // The partial pass checked the header; a unit that did not pass it has no psymtab.
  info_ptr = partial_read_comp_unit_head(&cu->header, info_ptr, file);
  (void)info_end;
  cu->offset = per_cu->offset;
  cu->start = dwarf2_per_objfile->info_buffer + per_cu->offset;
  cu->first_die = info_ptr;
  cu->end = cu->start + cu->header.length + cu->header.initial_length_size;
  start_comp_unit_obstack(cu);
  dwarf2_read_abbrevs(file, cu);
  cleanup* back = make_cleanup(dwarf2_free_abbrev_table, cu);
  per_cu->cu = cu;
  cu->per_cu = per_cu;
  dorv_exception e = try_catch(RETURN_MASK_ALL, [&] { cu->dies = read_comp_unit(info_ptr, file, cu); });
  do_cleanups(back);
  if (e.reason < 0) {
    per_cu->cu = nullptr;
    throw_exception(e);
  }
  dwarf2_attribute* attr = dwarf2_attr(cu->dies, DW_AT_language, cu);
  if (attr != nullptr)
    set_cu_language(DW_UNSND(attr), cu);
  else
    cu->language = language_minimal;
  guard.release();
  return cu;
}

void dwarf2_psymtab_to_symtab(partial_symtab* pst) {
  if (pst == nullptr) return;
  if (pst->readin) {
    warning(_("bug: psymtab for %s is already read in."), pst->filename);
    return;
  }
  if (info_verbose) {
    printf_filtered(_("Reading in symbols for %s..."), pst->filename);
    dorv_flush(dorv_stdout);
  }
  // An expansion set off from inside a reader (a type lookup) keeps the reading in
  // progress intact: its objfile, its queue and its scope prefix come back afterwards.
  objfile* outer_objfile = dwarf2_current_objfile();
  dwarf2_queue_item* outer_queue = dwarf2_queue;
  dwarf2_queue_item* outer_tail = dwarf2_queue_tail;
  const char* outer_prefix = processing_current_prefix;
  int outer_namespace_info = processing_has_namespace_info;
  dwarf2_queue = dwarf2_queue_tail = nullptr;
  dwarf2_set_current_objfile(pst->objfile);
  dorv_exception e = try_catch(RETURN_MASK_ALL, [&] { psymtab_to_symtab_1(pst, 0); });
  dwarf2_queue = outer_queue;
  dwarf2_queue_tail = outer_tail;
  processing_current_prefix = outer_prefix;
  processing_has_namespace_info = outer_namespace_info;
  if (outer_objfile != nullptr) dwarf2_set_current_objfile(outer_objfile);
  if (e.reason < 0) throw_exception(e);
  if (info_verbose) printf_filtered(_("done.\n"));
}
