// Mergeable sections in an ELF link: the candidates registered and merged before the
// layout, the symbols defined in them moved to their merged places, and the position in
// the merged output of a local symbol or of an offset into such a section.
#include "zel/elf/elf_link.h"
#include "zel/link/merge.h"

namespace {

void merge_sections_remove_hook(zel*, zel_section* sec) {
  if (sec->sec_info_kind == ZEL_SEC_INFO_MERGE) sec->sec_info_kind = ZEL_SEC_INFO_NONE;
}

bool sec_merge_syms(zel_link_hash_entry* root, void* data) {
  auto* output = static_cast<zel*>(data);
  if (root->type == zel_link_entry_warning) root = root->u.i.link;
  if (!root || (root->type != zel_link_entry_defined && root->type != zel_link_entry_weak_defined))
    return true;
  zel_section* sec = root->u.def.section;
  if (!sec || sec->sec_info_kind != ZEL_SEC_INFO_MERGE) return true;
  root->u.def.value = _zel_merged_section_offset(output, &root->u.def.section,
                                                 elf_section_data_of(sec)->section_info,
                                                 root->u.def.value);
  return true;
}

}  // namespace

bool _zel_elf_merge_sections(zel* output, zel_link_info* info) {
  if (!is_elf_hash_table(info->hash)) return false;
  // A link that keeps its relocations is written by the generic final link, which
  // copies sections as they are.
  if (info->relocatable || info->emit_relocations) return true;
  elf_link_hash_table* htab = elf_hash_table(info);
  for (zel* in = info->input_files; in; in = in->link_next) {
    if ((in->flags & DYNAMIC) || in->target->flavour != zel_target_elf_flavour || !in->private_data)
      continue;
    for (zel_section* s = in->sections; s; s = s->next) {
      if (!(s->flags & SEC_MERGE) || !s->output_section || zel_is_abs_section(s->output_section))
        continue;
      elf_section_data* esd = elf_section_data_of(s);
      if (!esd || s->sec_info_kind != ZEL_SEC_INFO_NONE) continue;
      if (!_zel_add_merge_section(output, &htab->merge_info, s, &esd->section_info)) return false;
      if (esd->section_info) s->sec_info_kind = ZEL_SEC_INFO_MERGE;
    }
  }
  if (htab->merge_info)
    _zel_merge_sections(output, info, htab->merge_info, merge_sections_remove_hook);
  return true;
}

void _zel_elf_link_sec_merge_syms(zel* output, zel_link_info* info) {
  if (is_elf_hash_table(info->hash) && elf_hash_table(info)->merge_info)
    zel_link_hash_traverse(info->hash, sec_merge_syms, output);
}

zel_vma _zel_elf_rel_local_sym(zel* output, const elf_sym* sym, zel_section** psec,
                               zel_vma addend) {
  zel_section* sec = *psec;
  if (sec->sec_info_kind != ZEL_SEC_INFO_MERGE) return sym->st_value + addend;
  return _zel_merged_section_offset(output, psec, elf_section_data_of(sec)->section_info,
                                    sym->st_value + addend);
}
