// References into sections the link dropped: a later copy of a link-once section or a
// COMDAT group, or a section sent to /DISCARD/. Debugging information about the dropped
// copy is pointed at the kept one silently (the code is the same); any other reference
// is an error, since the bytes it names are not in the output, and is pointed at the kept
// copy as well so that the written file holds the likely meaning.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "zel/elf/elf_link_final.h"
#include "zel/libzel/libzel.h"

namespace {

// The symbols a section defines, as (name, info, other), sorted; empty when they cannot
// be read.
struct defined_symbol {
  std::string name;
  uint8_t info, other;
  bool operator<(const defined_symbol& o) const { return name < o.name; }
  bool operator==(const defined_symbol& o) const {
    return info == o.info && other == o.other && name == o.name;
  }
};

std::vector<defined_symbol> symbols_in(zel* file, unsigned index) {
  std::vector<defined_symbol> out;
  elf_shdr* symtab = &elf_tdata(file)->symtab_header;
  if (!symtab->sh_entsize) return out;
  size_t count = symtab->sh_size / symtab->sh_entsize;
  if (count == 0 || !_zel_size_fits_file(file, static_cast<uint64_t>(count) * 16)) return out;
  std::vector<elf_sym> syms(count);
  if (!zel_elf_get_elf_syms(file, symtab, count, 0, syms.data(), nullptr, nullptr)) return {};
  for (const elf_sym& s : syms) {
    if (s.st_shndx != index || index == SHN_UNDEF) continue;
    const char* name = zel_elf_string_from_elf_section(file, symtab->sh_link, s.st_name);
    if (!name) return {};
    out.push_back({name, s.st_info, s.st_other});
  }
  std::sort(out.begin(), out.end());
  return out;
}

// The name a relocation's symbol is reported by.
const char* reference_name(zel* input, const elf_sym& sym, zel_section* sec) {
  const char* n = zel_elf_sym_name(input, &elf_tdata(input)->symtab_header,
                                   const_cast<elf_sym*>(&sym), sec);
  if ((!n || !*n) && sec) n = sec->name;
  return n ? n : "";
}

}  // namespace

bool zel_elf_match_symbols_in_sections(zel_section* s1, zel_section* s2, zel_link_info*) {
  zel* f1 = s1->owner;
  zel* f2 = s2->owner;
  if (!f1 || !f2 || f1->target->flavour != zel_target_elf_flavour ||
      f2->target->flavour != zel_target_elf_flavour || !f1->private_data || !f2->private_data)
    return false;
  const elf_section_data* d1 = elf_section_data_of(s1);
  const elf_section_data* d2 = elf_section_data_of(s2);
  if (!d1 || !d2 || d1->this_header.sh_type != d2->this_header.sh_type || !d1->this_index ||
      !d2->this_index)
    return false;
  if (!elf_tdata(f1)->symtab_header.sh_size || !elf_tdata(f2)->symtab_header.sh_size) return false;
  std::vector<defined_symbol> a = symbols_in(f1, d1->this_index);
  std::vector<defined_symbol> b = symbols_in(f2, d2->this_index);
  return !a.empty() && a == b;
}

namespace {

// The member of `group` that defines the symbols `sec` defines, or null.
zel_section* match_group_member(zel_section* sec, zel_section* group, zel_link_info* info) {
  const elf_section_data* gd = elf_section_data_of(group);
  zel_section* first = gd ? gd->next_in_group : nullptr;
  zel_section* m = first;
  for (unsigned steps = 0; m && steps < 100000; ++steps) {
    if (zel_elf_match_symbols_in_sections(m, sec, info)) return m;
    const elf_section_data* md = elf_section_data_of(m);
    m = md ? md->next_in_group : nullptr;
    if (m == first) break;
  }
  return nullptr;
}

}  // namespace

zel_section* _zel_elf_check_kept_section(zel_section* sec, zel_link_info* info) {
  zel_section* kept = sec->kept_instead;
  if (!kept) return nullptr;
  if (kept->flags & SEC_GROUP) kept = match_group_member(sec, kept, info);
  // A copy of another size is another function: pointing at it would be wrong.
  if (kept && zel_section_disk_size(kept) != zel_section_disk_size(sec)) kept = nullptr;
  sec->kept_instead = kept;
  return kept;
}

unsigned _zel_elf_default_action_discarded(zel_section* sec) {
  if (sec->flags & SEC_DEBUGGING) return ZEL_DISCARDED_RETARGET;
  if (std::strcmp(sec->name, ".eh_frame") == 0 || std::strcmp(sec->name, ".gcc_except_table") == 0)
    return 0;
  return ZEL_DISCARDED_COMPLAIN | ZEL_DISCARDED_RETARGET;
}

bool elf_section_ignore_discarded_relocs(zel_section* sec) {
  if (sec->sec_info_kind == ZEL_SEC_INFO_STABS || sec->sec_info_kind == ZEL_SEC_INFO_EH_FRAME)
    return true;
  const elf_backend_data* bed = get_elf_backend_data(sec->owner);
  return bed->ignore_discarded_relocs && bed->ignore_discarded_relocs(sec);
}

bool elf_check_discarded_references(elf_final_link_state* st, zel* input, zel_section* s,
                                    const elf_rela* relocs, uint32_t nlocal) {
  if (elf_section_ignore_discarded_relocs(s)) return true;
  const elf_backend_data* bed = get_elf_backend_data(st->output);
  unsigned action = bed->action_discarded ? bed->action_discarded(s) : 0;
  if (!action) return true;
  zel_link_info* info = st->info;
  elf_link_file_data* ld = elf_link_data(input);
  for (uint32_t i = 0; i < s->relocation_count; ++i) {
    uint32_t index = ELF32_R_SYM(relocs[i].r_info);
    if (index == 0) continue;
    zel_section* target;
    const char* name;
    elf_link_hash_entry* h = nullptr;
    if (index < nlocal) {
      target = st->local_sections[index];
      if (!elf_discarded_section(target)) continue;
      name = reference_name(input, st->local_syms[index], target);
    } else {
      uint32_t k = index - nlocal;
      if (!ld || k >= ld->sym_hash_count || !ld->sym_hashes[k]) {
        char word[16];
        std::snprintf(word, sizeof word, "%08lx", static_cast<unsigned long>(relocs[i].r_info));
        _zel_error_handler("error: %B contains a reloc (0x%s) for section %A that references a "
                           "non-existent global symbol",
                           input, s, word);
        zel_set_error(zel_error_bad_value, input);
        return false;
      }
      h = elf_real_entry(ld->sym_hashes[k]);
      if (h->root.type != zel_link_entry_defined && h->root.type != zel_link_entry_weak_defined)
        continue;
      target = h->root.u.def.section;
      if (!elf_discarded_section(target)) continue;
      name = h->root.root.string;
    }
    // Garbage collection removes sections that kept ones still name (the unused slots
    // of a virtual table): those references are meant to come to nothing.
    bool swept = (target->flags & SEC_EXCLUDE) && !target->kept_instead;
    if ((action & ZEL_DISCARDED_COMPLAIN) && !swept)
      info->callbacks->message(
          "%X`%s' referenced in section `%A' of %B: defined in discarded section `%A' of %B\n",
          name, s, input, target, target->owner);
    if (action & ZEL_DISCARDED_RETARGET) {
      zel_section* kept = _zel_elf_check_kept_section(target, info);
      if (!kept) continue;
      if (h) h->root.u.def.section = kept;
      else st->local_sections[index] = kept;
    }
  }
  return true;
}
