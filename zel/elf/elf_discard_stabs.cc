// Dropping the ".stab" entries that describe discarded code: a function or static
// variable whose value a relocation takes from a section the link threw away (a
// duplicate link-once section or group member) loses its stabs, which the stabs merger
// then leaves out when it writes the section.
#include <algorithm>
#include <cstdlib>
#include <vector>

#include "zel/elf/elf_complex_reloc.h"
#include "zel/elf/elf_link.h"

// What the deletion test knows of one input section: its relocations by offset, and the
// sections of the file's symbols.
struct elf_reloc_cookie {
  std::vector<elf_rela> relocs;
  size_t current = 0;
  uint32_t nlocal = 0;
  std::vector<zel_section*> local_sections;
  const elf_link_file_data* link_data = nullptr;
};

bool zel_elf_reloc_symbol_deleted_p(zel_vma offset, void* cookie) {
  auto* c = static_cast<elf_reloc_cookie*>(cookie);
  while (c->current < c->relocs.size() && c->relocs[c->current].r_offset < offset) ++c->current;
  if (c->current >= c->relocs.size() || c->relocs[c->current].r_offset != offset) return false;
  uint32_t index = ELF32_R_SYM(c->relocs[c->current].r_info);
  if (index == 0) return true;
  if (index >= c->nlocal) {
    uint32_t k = index - c->nlocal;
    if (!c->link_data || k >= c->link_data->sym_hash_count || !c->link_data->sym_hashes[k]) return false;
    const elf_link_hash_entry* h = elf_real_entry(c->link_data->sym_hashes[k]);
    return (h->root.type == zel_link_entry_defined || h->root.type == zel_link_entry_weak_defined) &&
           elf_discarded_section(h->root.u.def.section);
  }
  return index < c->local_sections.size() && elf_discarded_section(c->local_sections[index]);
}

bool elf_discard_stabs(zel_link_info* info, bool* failed) {
  *failed = false;
  if (info->traditional_format || !is_elf_hash_table(info->hash)) return false;
  bool changed = false;
  for (zel* in = info->input_files; in; in = in->link_next) {
    if (in->target->flavour != zel_target_elf_flavour || (in->flags & DYNAMIC) || !in->private_data)
      continue;
    elf_reloc_cookie cookie;
    bool symbols_read = false;
    for (zel_section* s = in->sections; s; s = s->next) {
      if (s->sec_info_kind != ZEL_SEC_INFO_STABS || s->size == 0 || zel_is_abs_section(s->output_section) ||
          !(s->flags & SEC_RELOC) || s->relocation_count == 0)
        continue;
      if (!symbols_read) {
        std::vector<elf_sym> syms;
        if (!elf_read_local_symbols(in, &syms, &cookie.local_sections, &cookie.nlocal)) {
          *failed = true;
          return changed;
        }
        cookie.link_data = static_cast<const elf_link_file_data*>(elf_tdata(in)->link_data);
        symbols_read = true;
      }
      elf_rela* relocs = _zel_elf_link_read_relocs(in, s, nullptr);
      if (!relocs) continue;  // unreadable relocations: the entries stay
      cookie.relocs.assign(relocs, relocs + s->relocation_count);
      std::free(relocs);
      std::stable_sort(cookie.relocs.begin(), cookie.relocs.end(),
                       [](const elf_rela& a, const elf_rela& b) { return a.r_offset < b.r_offset; });
      cookie.current = 0;
      if (_zel_discard_section_stabs(in, s, elf_section_data_of(s)->section_info,
                                     zel_elf_reloc_symbol_deleted_p, &cookie))
        changed = true;
    }
  }
  return changed;
}
