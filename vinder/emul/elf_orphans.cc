// Orphan placement of the elf_i386 emulation: an orphan joins an output section of its
// own name when one fits, else it gets a new output section right after the statement
// its flags choose from the placement table (text, rodata, data, bss, rel, interp, sdata).
#include <cstdlib>
#include <cstring>

#include "vinder/config.h"
#include "vinder/emul/elf_orphans.h"
#include "vinder/messages.h"
#include "vinder/placement.h"
#include "vinder/script/tree.h"
#include "zel/elf/elf_link.h"
#include "zel/flags.h"

namespace {

struct orphan_place {
  const char* name;
  uint32_t flags;
  lang_output_section_statement_type* os;
  bool looked_up;
};

constexpr uint32_t kLoaded = SEC_HAS_CONTENTS | SEC_ALLOC | SEC_LOAD;
orphan_place places[] = {
    {".text", kLoaded | SEC_READONLY | SEC_CODE, nullptr, false},
    {".rodata", kLoaded | SEC_READONLY | SEC_DATA, nullptr, false},
    {".data", kLoaded | SEC_DATA, nullptr, false},
    {".bss", SEC_ALLOC, nullptr, false},
    {nullptr, kLoaded | SEC_READONLY | SEC_DATA, nullptr, false},
    {".interp", kLoaded | SEC_READONLY | SEC_DATA, nullptr, false},
    {".sdata", kLoaded | SEC_DATA | SEC_SMALL_DATA, nullptr, false},
};
enum { place_text, place_rodata, place_data, place_bss, place_rel, place_interp, place_sdata };

int unique_counter = 1;

// The ELF section type of a section of an ELF file, 0 (SHT_NULL) for any other.
unsigned elf_type(const zel_section* s) {
  if (!s->owner || s->owner->target->flavour != zel_target_elf_flavour) return 0;
  const elf_section_data* d = elf_section_data_of(s);
  return d ? d->this_header.sh_type : 0;
}

// ELF sections know their kind by type; others only by name.
bool is_reloc_section(const zel_section* s) {
  unsigned t = elf_type(s);
  return t ? t == SHT_REL || t == SHT_RELA : strncmp(s->name, ".rel", 4) == 0;
}
bool is_rela_section(const zel_section* s) {
  unsigned t = elf_type(s);
  return t ? t == SHT_RELA : s->name[4] == 'a';
}
bool is_note_section(const zel_section* s) {
  unsigned t = elf_type(s);
  return t ? t == SHT_NOTE : strncmp(s->name, ".note", 5) == 0;
}

// The flags a statement stands for: its output section's once it has one.
uint32_t statement_flags(const lang_output_section_statement_type* os) {
  return os->zel_section_ ? os->zel_section_->flags : os->flags;
}

// Dynamic relocations go into the first relocation statement. Another relocation
// section goes among the relocation statements before the PLT's: after the last of its
// own kind (.rel or .rela) that is allocated, else the last of its kind, else the first.
lang_output_section_statement_type* rel_neighbour(bool dynamic, bool rela) {
  lang_output_section_statement_type* first = nullptr;
  lang_output_section_statement_type* kind_alloc = nullptr;
  lang_output_section_statement_type* kind_any = nullptr;
  for (lang_output_section_statement_type* os = output_section_list_head; os; os = os->next) {
    if (os->constraint == -1 || strncmp(os->name, ".rel", 4) != 0) continue;
    if (dynamic) return os;
    if (strcmp(os->name, ".rel.plt") == 0 || strcmp(os->name, ".rela.plt") == 0) break;
    if (!first) first = os;
    if ((os->name[4] == 'a') != rela) continue;
    kind_any = os;
    if (statement_flags(os) & SEC_ALLOC) kind_alloc = os;
  }
  return kind_alloc ? kind_alloc : kind_any ? kind_any : first;
}

// The PLT's relocations, which the loader reads apart from the others (DT_JMPREL) and
// which the sort of the combined section must not mix with them.
bool is_plt_reloc_section(const zel_section* s) {
  return strcmp(s->name, ".rel.plt") == 0 || strcmp(s->name, ".rela.plt") == 0;
}

}  // namespace

bool elf_place_orphan(zel_section* s) {
  const char* name = s->name;
  // A final link that combines relocations gathers allocated relocation sections into
  // the one dynamic relocation section; the PLT's keep an output section of their own.
  bool dynamic = false;
  if (!link_info.relocatable && link_info.combine_relocs && (s->flags & SEC_ALLOC) &&
      is_reloc_section(s) && !is_plt_reloc_section(s)) {
    name = is_rela_section(s) ? ".rela.dyn" : ".rel.dyn";
    dynamic = true;
  }
  if (dynamic || (!config.unique_orphans && !lang_section_is_unique(s))) {
    lang_output_section_statement_type* os = lang_lookup_output_section(name);
    if (os && (!os->zel_section_ || os->zel_section_->flags == 0 ||
               (_zel_elf_match_sections_by_type(output_zel, os->zel_section_, s->owner, s) &&
                ((os->zel_section_->flags ^ s->flags) & (SEC_ALLOC | SEC_LOAD)) == 0))) {
      lang_attach_input_section(&os->children, s, os);
      return true;
    }
  }
  for (orphan_place& p : places) {
    if (p.looked_up || !p.name) continue;
    p.looked_up = true;
    p.os = lang_lookup_output_section(p.name);
    if (p.os && p.os->flags == 0) p.os->flags = p.flags;
  }
  uint32_t f = s->flags;
  int place;
  if (!(f & SEC_ALLOC)) place = -1;
  else if ((f & SEC_LOAD) && is_note_section(s)) place = place_interp;
  else if (!(f & (SEC_LOAD | SEC_HAS_CONTENTS))) place = place_bss;
  else if (f & SEC_SMALL_DATA) place = place_sdata;
  else if (!(f & SEC_READONLY)) place = place_data;
  else if ((f & SEC_LOAD) && is_reloc_section(s)) place = place_rel;
  else if (!(f & SEC_CODE)) place = place_rodata;
  else place = place_text;

  lang_output_section_statement_type* after = nullptr;
  if (place >= 0) {
    after = place == place_rel ? rel_neighbour(dynamic, is_rela_section(s)) : places[place].os;
    if (!after) after = lang_find_section_by_flags(s, nullptr, _zel_elf_match_sections_by_type);
    if (!after) after = output_section_list_head;
  }
  if (zel_get_section_by_name(output_zel, name)) {
    char* unique = zel_get_unique_section_name(output_zel, name, &unique_counter);
    if (!unique) link_report("%F%P: place_orphan failed: %E\n");
    // The statement keeps its name for the whole link.
    name = stat_strdup(unique);
    free(unique);
  }
  lang_output_section_statement_type* os = lang_orphan_put_after(s, name, after, nullptr);
  // Later orphans of the class follow this one.
  if (place >= 0 && place != place_rel) places[place].os = os;
  return true;
}
