// Moving a loaded objfile by new section offsets: line tables, blocks and their symbols,
// partial symtabs and symbols, minimal symbols, the entry point and the section table.
#include <cstring>
#include <vector>

#include "dorv/errors/errors.h"
#include "dorv/objfiles/symfile.h"
#include "dorv/breakpoint/breakpoint.h"
#include "dorv/symtab/block.h"
#include "dorv/symtab/dictionary.h"
#include "dorv/symtab/addrmap.h"
#include "zel/zel.h"

// Moves everything recorded for an objfile to new section offsets. objfile_relocate works out one
// delta per section, new offset minus old, and adds it to each stored address according to the
// section it belongs to. Symtabs go first, then partial and minimal symbols, the entry point and
// the section table, and breakpoints are set again once all addresses agree. With a text offset
// going from 0 to 0x400000, a function at 0x1130 ends up at 0x401130.
void fixup_psymbol_section_info(general_symbol_info* ginfo, objfile* objfile);

namespace {

[[noreturn]] void uninitialized_section_index() {
  internal_error(__FILE__, __LINE__, _("Section index is uninitialized"));
}

CORE_ADDR delta_of(const std::vector<CORE_ADDR>& delta, int index) {
  // An index of -1 is fatal here, so callers test for a negative symbol section before asking.
  if (index < 0 || index >= static_cast<int>(delta.size())) uninitialized_section_index();
  return delta[index];
}

void relocate_symtab(objfile* objfile, symtab* s, const std::vector<CORE_ADDR>& delta) {
  CORE_ADDR d = delta_of(delta, s->block_line_section);
  if (linetable* l = s->linetable) {
    for (int i = 0; i < l->nitems; i++) l->item[i].pc += d;
  }
  // Line tables are moved for every symtab, but the blocks only through the primary one. Symtabs
  // sharing a blockvector would otherwise add the delta to it more than once.
  if (!s->primary || s->blockvector == nullptr) return;
  blockvector* bv = s->blockvector;
  if (bv->map != nullptr) addrmap_relocate(bv->map, d);
  for (int i = 0; i < bv->nblocks; i++) {
    block* b = bv->block[i];
    b->startaddr += d;
    b->endaddr += d;
    dict_iterator iter;
    for (symbol* sym = dict_iterator_first(b->dict, &iter); sym != nullptr; sym = dict_iterator_next(&iter)) {
      // The section must be settled first, because it selects the delta below.
      fixup_symbol_section(sym, objfile);
      int c = SYMBOL_CLASS(sym);
      // Only these classes are treated as holding an address; adding a delta to a constant or a
      // register number would corrupt it.
      if ((c == LOC_LABEL || c == LOC_STATIC || c == LOC_INDIRECT) && sym->ginfo.section >= 0)
        sym->ginfo.value.address += delta_of(delta, sym->ginfo.section);
    }
  }
}

}  // namespace

void objfile_relocate(objfile* objfile, const CORE_ADDR* new_offsets) {
  std::vector<CORE_ADDR> delta(objfile->num_sections);
  bool something_changed = false;
  for (int i = 0; i < objfile->num_sections; i++) {
    delta[i] = new_offsets[i] - objfile->section_offsets[i];
    if (delta[i] != 0) something_changed = true;
  }
  // Unchanged offsets skip the sorting and the breakpoint reset as well.
  if (!something_changed) return;

  for (symtab* s = objfile->symtabs; s != nullptr; s = s->next) relocate_symtab(objfile, s, delta);

  if (objfile->psymtabs != nullptr) {
    if (objfile->sect_index_text == -1) internal_error(__FILE__, __LINE__, _("sect_index_text not initialized"));
    CORE_ADDR text_delta = delta_of(delta, objfile->sect_index_text);
    for (partial_symtab* p = objfile->psymtabs; p != nullptr; p = p->next) {
      p->textlow += text_delta;
      p->texthigh += text_delta;
    }
  }
  // The same names recur across units (and shared symbols across the lists): each is
  // looked up among the minimal symbols once.
  minimal_symbol_memo memo;
  for (psymbol_allocation_list* list : {&objfile->global_psymbols, &objfile->static_psymbols}) {
    // A list that was never allocated has a null array, which the first test catches.
    for (partial_symbol** psym = list->list; psym != nullptr && psym < list->next; psym++) {
      fixup_psymbol_section_info(&(*psym)->ginfo, objfile, memo);
      if ((*psym)->ginfo.section >= 0) (*psym)->ginfo.value.address += delta_of(delta, (*psym)->ginfo.section);
    }
  }

  for (int i = 0; i < objfile->minimal_symbol_count; i++) {
    minimal_symbol* msym = &objfile->msymbols[i];
    // A symbol with a negative section belongs to no section and keeps its address.
    if (msym->ginfo.section >= 0) msym->ginfo.value.address += delta_of(delta, msym->ginfo.section);
  }
  // Sections can move by different amounts, which may upset the address order. If text at 0x1000
  // moves by 0x5000 and data at 0x2000 stays, the text symbol now belongs after the data symbol.
  msymbols_sort(objfile);

  memcpy(objfile->section_offsets, new_offsets, sizeof(CORE_ADDR) * objfile->num_sections);

  if (objfile->entry_point != ~static_cast<CORE_ADDR>(0)) {
    // The section table still holds the old addresses here.
    obj_section* s = find_pc_section(objfile->entry_point);
    // An entry point outside every known section moves with the text.
    if (s != nullptr)
      objfile->entry_point += delta_of(delta, s->the_zel_section->index);
    else {
      if (objfile->sect_index_text == -1) internal_error(__FILE__, __LINE__, _("sect_index_text not initialized"));
      objfile->entry_point += delta_of(delta, objfile->sect_index_text);
    }
  }

  obj_section* s;
  ALL_OBJFILE_OSECTIONS(objfile, s) {
    CORE_ADDR d = delta_of(delta, s->the_zel_section->index);
    s->addr += d;
    s->endaddr += d;
  }
  // Runs last so that breakpoints are worked out from the moved symbols and sections.
  breakpoint_re_set();
}
