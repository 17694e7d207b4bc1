// Linking one ELF input in the final link: its local symbols with the sections they lie
// in, then every section the link placed: contents read, relocated by the back end's
// relocation pass, and written at the section's place in its output section.
#include <cstdlib>
#include <cstring>
#include <memory>

#include "support/prefetch.h"
#include "zel/elf/elf_complex_reloc.h"
#include "zel/elf/elf_link_final.h"
#include "zel/elf/elf_write.h"
#include "zel/libzel/libzel.h"
#include "zel/link/merge.h"

namespace {

zel_section* local_section(zel* input, const elf_sym& s) {
  switch (s.st_shndx) {
    case SHN_UNDEF: return &zel_und_section;
    case SHN_ABS: return &zel_abs_section;
    case SHN_COMMON: return &zel_com_section;
    default:
      if (s.st_shndx >= SHN_LORESERVE && s.st_shndx <= SHN_HIRESERVE) return nullptr;
      return zel_section_from_elf_index(input, s.st_shndx);
  }
}

bool is_merged_stabs(const zel_section* s) {
  return s->sec_info_kind == ZEL_SEC_INFO_STABS && elf_section_data_of(s)->section_info;
}

bool link_section(elf_final_link_state* st, zel* input, zel_section* s, uint32_t nlocal) {
  zel* output = st->output;
  // A merged section (which has no relocations) is written from its entries, which were
  // read when it was merged. One whose merge was given up is linked as it is.
  void* merged = s->sec_info_kind == ZEL_SEC_INFO_MERGE ? elf_section_data_of(s)->section_info : nullptr;
  if (merged && !((s->flags & SEC_RELOC) && s->relocation_count))
    return _zel_write_merged_section(output, s, merged);
  zel_size_type size = zel_section_disk_size(s);
  // A damaged header may claim more bytes than the file holds: refuse it before
  // allocating.
  if ((s->flags & SEC_IN_MEMORY) == 0 && !_zel_size_fits_file(input, size)) {
    _zel_error_handler("%B: section `%A' runs past the end of the file", input, s);
    zel_set_error(zel_error_file_truncated, input);
    return false;
  }
  bool unwritten = (s->flags & SEC_EXCLUDE) || !s->output_section ||
                 (s->output_section->flags & SEC_NEVER_LOAD) || s->size == 0;
  // A section written as it is read is read straight into its place in the output and
  // relocated there; the window is committed only once that succeeded.
  uint8_t* window = nullptr;
  if (!unwritten && !merged && s->sec_info_kind != ZEL_SEC_INFO_EH_FRAME && !is_merged_stabs(s) &&
      size == s->size) {
    bool failed = false;
    window = _zel_elf_section_window(output, s->output_section,
                                     static_cast<file_ptr>(s->output_offset), size, &failed);
    if (failed) return false;
  }
  uint8_t* contents = window;
  if (!contents) {
    if (st->contents.size() < size) st->contents.resize(size);
    contents = st->contents.data();
  }
  if (size && !zel_get_section_contents(input, s, contents, 0, size)) return false;
  if ((s->flags & SEC_RELOC) && s->relocation_count) {
    const elf_backend_data* bed = get_elf_backend_data(output);
    elf_rela* relocs = st->relocs.read(input, s);
    if (!relocs) return false;
    if (!elf_check_discarded_references(st, input, s, relocs, nlocal)) return false;
    // Only a link with expression symbols reads each relocation's symbol for them.
    if ((st->complex_locals || elf_hash_table(st->info)->complex_symbols) &&
        !elf_evaluate_complex_symbols(input, st->info, s, relocs, st->local_syms.data(),
                                      st->local_sections.data(), nlocal))
      return false;
    if (bed->relocate_section &&
        !bed->relocate_section(output, st->info, input, s, contents, relocs,
                               st->local_syms.data(), st->local_sections.data()))
      return false;
    if (st->emit_relocs && !elf_emit_section_relocs(st, input, s, relocs, nlocal)) return false;
  }
  if (window) return _zel_elf_commit_section_window(output, size);
  if (s->sec_info_kind == ZEL_SEC_INFO_EH_FRAME)
    return _zel_elf_write_section_eh_frame(output, st->info, s, contents);
  if (merged) return _zel_write_merged_section(output, s, merged);
  if (unwritten) return true;
  if (is_merged_stabs(s))
    return _zel_write_section_stabs(output, &elf_hash_table(st->info)->stabs, s,
                                    &elf_section_data_of(s)->section_info, contents);
  return zel_set_section_contents(output, s->output_section, contents,
                                  static_cast<file_ptr>(s->output_offset), s->size);
}

}  // namespace

zel_vma _zel_elf_section_offset(const zel_section* sec, zel_vma offset) {
  if (sec->sec_info_kind == ZEL_SEC_INFO_STABS) {
    zel_vma at = _zel_stab_section_offset(const_cast<zel_section*>(sec),
                                          elf_section_data_of(sec)->section_info, offset);
    return at == static_cast<zel_vma>(-1) ? kEhFrameRemoved : at;
  }
  return _zel_elf_eh_frame_section_offset(sec, offset);
}

bool elf_read_local_symbols(zel* input, std::vector<elf_sym>* syms,
                            std::vector<zel_section*>* sections, uint32_t* count) {
  elf_shdr* symtab = &elf_tdata(input)->symtab_header;
  uint32_t nlocal = symtab->sh_entsize ? symtab->sh_info : 0;
  uint32_t total = symtab->sh_entsize ? symtab->sh_size / symtab->sh_entsize : 0;
  if (nlocal > total) nlocal = total;
  if (!_zel_size_fits_file(input, static_cast<uint64_t>(nlocal) * 16)) {
    zel_set_error(zel_error_file_truncated, input);
    return false;
  }
  syms->assign(nlocal ? nlocal : 1, elf_sym{});
  sections->assign(nlocal ? nlocal : 1, nullptr);
  *count = nlocal;
  if (!nlocal) return true;
  if (!zel_elf_get_elf_syms(input, symtab, nlocal, 0, syms->data(), nullptr, nullptr))
    return false;
  // Each symbol's section is found through the section's header, a cache miss: the
  // headers of the symbols some steps on are asked for ahead.
  constexpr uint32_t kAhead = 16;
  const elf_object_data* t = elf_tdata(input);
  for (uint32_t i = 0; i < nlocal; ++i) {
    if (i + kAhead < nlocal) {
      unsigned shndx = (*syms)[i + kAhead].st_shndx;
      if (shndx < t->section_header_count && t->section_headers[shndx])
        prefetch_line(&t->section_headers[shndx]->zel_section_ptr);
    }
    (*sections)[i] = local_section(input, (*syms)[i]);
  }
  return true;
}

// Reads the local symbols of `input` and the sections they lie in into the state.
static bool read_local_symbols(elf_final_link_state* st, zel* input, uint32_t* count) {
  if (!elf_read_local_symbols(input, &st->local_syms, &st->local_sections, count)) return false;
  st->complex_locals = false;
  for (uint32_t i = 0; i < *count; ++i) {
    unsigned type = ELF_ST_TYPE(st->local_syms[i].st_info);
    if (type == STT_RELC || type == STT_SRELC) st->complex_locals = true;
  }
  return true;
}

// Marks the symbols that the kept relocations of `input` name: they are written whatever
// the strip and discard settings say (a global entry gets the output index -2).
static bool mark_relocated_symbols(elf_final_link_state* st, zel* input, uint32_t nlocal) {
  st->needed_locals.assign(nlocal, 0);
  elf_link_file_data* ld = elf_link_data(input);
  auto mark = [&](uint32_t index) {
    if (index < nlocal) {
      st->needed_locals[index] = 1;
    } else if (ld && index - nlocal < ld->sym_hash_count && ld->sym_hashes[index - nlocal]) {
      elf_link_hash_entry* h = elf_real_entry(ld->sym_hashes[index - nlocal]);
      if (h->output_index == -1) h->output_index = -2;
    }
  };
  for (zel_section* s = input->sections; s; s = s->next) {
    if (s->linker_mark && (s->flags & SEC_GROUP)) {
      if (st->info->relocatable) mark(elf_section_data_of(s)->this_header.sh_info);
    }
    if (!s->linker_mark || !(s->flags & SEC_RELOC) || s->relocation_count == 0) continue;
    if (!s->output_section || s->output_section == &zel_abs_section) continue;
    elf_rela* relocs = _zel_elf_link_read_relocs(input, s, nullptr);
    if (!relocs) return false;
    std::unique_ptr<elf_rela, decltype(&std::free)> hold(relocs, &std::free);
    for (uint32_t i = 0; i < s->relocation_count; ++i) mark(ELF32_R_SYM(relocs[i].r_info));
  }
  return true;
}

bool elf_link_input_symbols(elf_final_link_state* st, zel* input) {
  if (input->flags & DYNAMIC) return true;
  uint32_t nlocal;
  if (!read_local_symbols(st, input, &nlocal)) return false;
  if (st->emit_relocs && !mark_relocated_symbols(st, input, nlocal)) return false;
  return nlocal == 0 || elf_output_local_symbols(st, input, st->local_syms.data(),
                                                 st->local_sections.data(), nlocal);
}

bool elf_link_input_groups(elf_final_link_state* st, zel* input) {
  if (input->flags & DYNAMIC) return true;
  bool any = false;
  for (zel_section* s = input->sections; s && !any; s = s->next)
    any = s->linker_mark && (s->flags & (SEC_GROUP | SEC_LINKER_CREATED)) == SEC_GROUP;
  if (!any) return true;
  uint32_t nlocal;
  if (!read_local_symbols(st, input, &nlocal)) return false;
  for (zel_section* s = input->sections; s; s = s->next)
    if (s->linker_mark && (s->flags & (SEC_GROUP | SEC_LINKER_CREATED)) == SEC_GROUP &&
        !elf_set_group_signature(st, input, s, nlocal))
      return false;
  return true;
}

bool elf_link_input_zel(elf_final_link_state* st, zel* input) {
  if (input->flags & DYNAMIC) return true;
  uint32_t nlocal;
  if (!read_local_symbols(st, input, &nlocal)) return false;
  for (zel_section* s = input->sections; s; s = s->next) {
    if (!s->linker_mark || !(s->flags & SEC_HAS_CONTENTS)) continue;
    // The writer makes a group's contents from its members' output sections.
    if (s->flags & (SEC_LINKER_CREATED | SEC_GROUP)) continue;
    if (s->size == 0 && !(s->flags & SEC_RELOC)) continue;
    if (!link_section(st, input, s, nlocal)) return false;
  }
  return true;
}
