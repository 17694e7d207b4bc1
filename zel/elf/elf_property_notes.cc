// Program-property notes of the inputs (".note." + a toolchain's family name +
// ".property", of type SHT_NOTE): each claims features of the code of its object, such as
// the x86 control-flow protections. An output may claim a property only when all of its
// code does, so the notes are kept, once, only when every regular input carries the same
// ones; otherwise none is kept. The notes are not merged property by property.
#include <cstring>
#include <vector>

#include "zel/elf/elf_link.h"

namespace {

bool is_property_note(const zel_section* s) {
  static const char kPrefix[] = ".note.", kSuffix[] = ".property";
  const size_t prefix = sizeof kPrefix - 1, suffix = sizeof kSuffix - 1;
  size_t n = std::strlen(s->name);
  if (n <= prefix + suffix || std::strncmp(s->name, kPrefix, prefix) != 0 ||
      std::strcmp(s->name + n - suffix, kSuffix) != 0)
    return false;
  // The family name between is one word.
  if (std::memchr(s->name + prefix, '.', n - prefix - suffix)) return false;
  return elf_section_data_of(s)->this_header.sh_type == SHT_NOTE;
}

// An input whose code goes into the output: not a shared object, and not one that only
// lends its symbols (-R).
bool contributes_code(const zel* in) {
  if (in->flags & DYNAMIC) return false;
  return !in->sections || in->sections->sec_info_kind != ZEL_SEC_INFO_JUST_SYMS;
}

// The property notes of one input, and their bytes one after the other; false when they
// cannot be read.
bool read_notes(zel* in, std::vector<zel_section*>* notes, std::vector<uint8_t>* bytes) {
  if (in->target->flavour != zel_target_elf_flavour) return true;
  for (zel_section* s = in->sections; s; s = s->next) {
    if (!is_property_note(s) || (s->flags & SEC_EXCLUDE)) continue;
    notes->push_back(s);
    size_t at = bytes->size();
    bytes->resize(at + s->size);
    if (s->size && !zel_get_section_contents(in, s, bytes->data() + at, 0, s->size)) return false;
  }
  return true;
}

void drop(zel_section* s) {
  s->size = 0;
  s->flags |= SEC_EXCLUDE;
}

}  // namespace

bool _zel_elf_merge_property_notes(zel_link_info* info) {
  std::vector<zel_section*> kept, notes;
  std::vector<uint8_t> first, bytes;
  bool same = true, seen = false, any = false;
  for (zel* in = info->input_files; in; in = in->link_next) {
    if (!contributes_code(in)) continue;
    notes.clear();
    bytes.clear();
    if (!read_notes(in, &notes, &bytes)) return false;
    any |= !notes.empty();
    if (!seen) {
      seen = true;
      kept = notes;
      first = bytes;
      continue;
    }
    same = same && !notes.empty() && bytes == first;
    for (zel_section* s : notes) drop(s);
  }
  if (!any || (same && !kept.empty())) return true;
  for (zel_section* s : kept) drop(s);
  return true;
}
