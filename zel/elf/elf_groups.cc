// Section groups (SHT_GROUP) and link-order links of a file being read. A group header's
// contents are its flag word followed by the section numbers of its members; they are
// read once per file, on the first member met, and kept (in host order) on the header.
#include <cstring>

#include "zel/elf/elf_backend.h"
#include "zel/elf/elf_internal.h"

namespace {

// A file's group_count has three states: 0 before any scan, this value once a scan found no
// groups, and otherwise the number of groups. Without the separate value, every elf_setup_group
// call on a file without groups would scan its headers again.
constexpr unsigned kNoGroups = ~0u;

// Eight bytes is the flag word plus one member. Both passes of scan_groups apply this same test,
// so the array sized by the first pass fits what the second stores.
bool group_header_ok(const elf_shdr* h) {
  return h && h->sh_type == SHT_GROUP && h->sh_size >= 8 && h->sh_entsize == 4 &&
         h->sh_size % 4 == 0;
}

// Member words of a scanned group: [0] the flag word, then section numbers (0 for an
// entry that numbered no header).
const uint32_t* group_words(const elf_shdr* g) { return reinterpret_cast<const uint32_t*>(g->contents); }
unsigned group_word_count(const elf_shdr* g) { return g->sh_size / 4; }

elf_shdr* member_header(elf_object_data* t, uint32_t idx) {
  return idx < t->section_header_count ? t->section_headers[idx] : nullptr;
}

// Counts the groups, reads and converts each one's words, then builds the section-to-group map. A
// failure while reading leaves group_count at 0, so a later call scans afresh.
bool scan_groups(zel* file) {
  elf_object_data* t = elf_tdata(file);
  unsigned n = 0;
  for (unsigned i = 1; i < t->section_header_count; i = elf_next_section_index(i))
    if (group_header_ok(t->section_headers[i])) ++n;
  if (n == 0) {
    t->group_count = kNoGroups;
    return true;
  }
  t->group_headers = static_cast<elf_shdr**>(zel_zalloc2(file, n, sizeof(elf_shdr*)));
  if (!t->group_headers) return false;
  unsigned g = 0;
  for (unsigned i = 1; i < t->section_header_count; i = elf_next_section_index(i)) {
    elf_shdr* h = t->section_headers[i];
    if (!group_header_ok(h)) continue;
    // The range check comes before the allocation, so a corrupt sh_size cannot ask for memory far
    // beyond the file's size.
    auto* words = elf_range_in_file(file, h->sh_offset, h->sh_size)
                      ? static_cast<uint32_t*>(zel_alloc(file, h->sh_size))
                      : nullptr;
    if (!words) {
      _zel_error_handler("%B: Corrupt size field in group section header: 0x%lx", file,
                         static_cast<unsigned long>(h->sh_size));
      zel_set_error(zel_error_bad_value);
      return false;
    }
    if (zel_seek(file, h->sh_offset, SEEK_SET) != 0 ||
        zel_bread(words, h->sh_size, file) != h->sh_size)
      return false;
    auto* raw = reinterpret_cast<const uint8_t*>(words);
    unsigned count = h->sh_size / 4;
    // raw and words are the same buffer: word k is read from its four bytes before its host-order
    // value overwrites them, so no second buffer is needed.
    for (unsigned k = count; k-- > 0;) {
      uint32_t v = H_GET_32(file, raw + 4 * k);
      // Word 0 holds flags and is not renumbered. With 0x10000 headers, a member stored as 0xff05
      // becomes 0x10005.
      if (k != 0) v = elf_file_section_number(t->elf_header.e_shnum, v);
      if (k != 0 && v >= t->section_header_count) {
        _zel_error_handler("%B: invalid SHT_GROUP entry", file);
        // A bad member is zeroed rather than failing the scan. The map loop below skips zeros,
        // which keeps its index into section_group_of in range.
        v = 0;
      }
      words[k] = v;
    }
    h->contents = reinterpret_cast<uint8_t*>(words);
    // The group's section may not exist yet; elf_group_section_from_shdr then sets this flag when
    // it makes the section.
    if ((words[0] & GRP_COMDAT) && h->zel_section_ptr)
      h->zel_section_ptr->flags |= SEC_LINK_ONCE;
    t->group_headers[g++] = h;
  }
  t->group_count = g;
  // Which group holds each section, so that a member finds its group at once.
  t->section_group_of = static_cast<unsigned*>(zel_zalloc2(file, t->section_header_count, sizeof(unsigned)));
  t->group_first_member = static_cast<zel_section**>(zel_zalloc2(file, g, sizeof(zel_section*)));
  if (!t->section_group_of || !t->group_first_member) return false;
  for (unsigned gi = 0; gi < g; ++gi) {
    const elf_shdr* gh = t->group_headers[gi];
    const uint32_t* w = group_words(gh);
    // The map stores the group index plus one, so the zero-filled default means "no group". The
    // first group to list a section keeps it: listed by groups 0 and 2, it stays at 1.
    for (unsigned k = 1; k < group_word_count(gh); ++k)
      if (w[k] != 0 && t->section_group_of[w[k]] == 0) t->section_group_of[w[k]] = gi + 1;
  }
  return true;
}

}  // namespace

const char* elf_group_signature(zel* file, const elf_shdr* ghdr) {
  elf_object_data* t = elf_tdata(file);
  unsigned link = ghdr->sh_link;
  if (link >= t->section_header_count || !t->section_headers[link] ||
      t->section_headers[link]->sh_type != SHT_SYMTAB)
    return nullptr;
  // Called for its effect of loading the symbol table. The index is tested again afterwards
  // because symtab_header must describe the very table this group links to.
  if (t->symtab_index != link && !zel_section_from_shdr(file, link)) return nullptr;
  elf_shdr* symtab = &t->symtab_header;
  if (t->symtab_index != link) return nullptr;
  elf_sym isym;
  uint8_t esym[16];
  elf_external_sym_shndx eshndx;
  if (!zel_elf_get_elf_syms(file, symtab, 1, ghdr->sh_info, &isym, esym, &eshndx)) return nullptr;
  return zel_elf_sym_name(file, symtab, &isym, nullptr);
}

// Adds a section to its group's circular next_in_group list. The section's this_index must already
// be set, since it is the key into the map.
bool elf_setup_group(zel* file, elf_shdr* hdr, zel_section* sec) {
  elf_object_data* t = elf_tdata(file);
  if (t->group_count == 0 && !scan_groups(file)) return false;
  elf_section_data* esd = elf_section_data_of(sec);
  unsigned self = esd->this_index;
  if (t->group_count != kNoGroups && self != 0 && self < t->section_header_count &&
      t->section_group_of[self] != 0) {
    {
      unsigned g = t->section_group_of[self] - 1;
      elf_shdr* gh = t->group_headers[g];
      // The member that joined first anchors the ring; later ones go right after it.
      zel_section* linked = t->group_first_member[g];
      // If A, B and C join in that order, A first points to itself, then the ring is A, B, A, and
      // finally A, C, B, A.
      if (linked) {
        elf_section_data* ld = elf_section_data_of(linked);
        esd->group.name = ld->group.name;
        esd->next_in_group = ld->next_in_group;
        ld->next_in_group = sec;
      } else {
        // A group header read before its members made its section under the signature.
        const char* gname =
            gh->zel_section_ptr ? gh->zel_section_ptr->name : elf_group_signature(file, gh);
        if (!gname) return false;
        esd->group.name = gname;
        esd->next_in_group = sec;
        t->group_first_member[g] = sec;
      }
      if (gh->zel_section_ptr) elf_section_data_of(gh->zel_section_ptr)->next_in_group = sec;
    }
  }
  // A section without a group only draws this message; the call still succeeds.
  if (!esd->group.name) _zel_error_handler("%B: no group info for section %A", file, sec);
  (void)hdr;
  return true;
}

bool elf_group_section_from_shdr(zel* file, elf_shdr* hdr, unsigned shindex) {
  if (!group_header_ok(hdr)) return false;
  const char* name = elf_group_signature(file, hdr);
  if (!name) return false;
  if (!_zel_elf_make_section_from_shdr(file, hdr, name, static_cast<int>(shindex))) return false;
  // Null contents mean the groups are not scanned yet. Members that join later set the group
  // section's next_in_group themselves, in elf_setup_group.
  if (!hdr->contents) return true;
  zel_section* gsec = hdr->zel_section_ptr;
  elf_object_data* t = elf_tdata(file);
  const uint32_t* w = group_words(hdr);
  if (w[0] & GRP_COMDAT) gsec->flags |= SEC_LINK_ONCE;
  // Runs from the last member down to word 1, never the flag word. One member already in the ring
  // is enough, as the whole ring can be reached from it.
  for (unsigned k = group_word_count(hdr); k-- > 1;) {
    elf_shdr* m = member_header(t, w[k]);
    if (m && m->zel_section_ptr && elf_section_data_of(m->zel_section_ptr)->next_in_group) {
      elf_section_data_of(gsec)->next_in_group = m->zel_section_ptr;
      break;
    }
  }
  return true;
}

bool zel_elf_is_group_section(zel* file, const zel_section* sec) {
  (void)file;
  const elf_section_data* esd = elf_section_data_of(sec);
  return esd && esd->group.name != nullptr;
}

// Resolves link-order sections first, then ties members to their group sections. Errors are
// recorded in result and the loops go on, so one call reports all of them. Call it once per file,
// because each run shrinks group sections again.
bool _zel_elf_setup_sections(zel* file) {
  elf_object_data* t = elf_tdata(file);
  const elf_backend_data* bed = get_elf_backend_data(file);
  bool result = true;
  for (zel_section* s = file->sections; s; s = s->next) {
    elf_section_data* esd = elf_section_data_of(s);
    if (!esd || !(esd->this_header.sh_flags & SHF_LINK_ORDER)) continue;
    unsigned link = esd->this_header.sh_link;
    // A missing link is at most a warning and does not make the result false, unlike a link that
    // resolves to no section.
    if (link == 0) {
      if (bed->link_order_error_handler)
        bed->link_order_error_handler("%B: warning: sh_link not set for section `%A'", file, s);
      continue;
    }
    zel_section* to = zel_section_from_elf_index(file, link);
    if (!to) {
      // The handler takes the %B and %A arguments first.
      _zel_error_handler("%B: sh_link [%d] in section `%A' is incorrect", file, s,
                         static_cast<int>(link));
      result = false;
      continue;
    }
    esd->linked_to = to;
  }
  // Needed before the loop, which would otherwise take the all-ones marker as a count. An
  // unscanned file has count 0 and passes through harmlessly.
  if (t->group_count == kNoGroups) return result;
  for (unsigned g = 0; g < t->group_count; ++g) {
    elf_shdr* gh = t->group_headers[g];
    zel_section* gsec = gh->zel_section_ptr;
    const uint32_t* w = group_words(gh);
    for (unsigned k = 1; k < group_word_count(gh); ++k) {
      elf_shdr* m = member_header(t, w[k]);
      if (m && m->zel_section_ptr) {
        elf_section_data_of(m->zel_section_ptr)->group_section = gsec;
      } else if (m && (m->sh_type == SHT_REL || m->sh_type == SHT_RELA)) {
        // A relocation table that made no section of its own gives up its member word: a group of
        // 16 bytes with one such member becomes 12. The size test stops the subtraction from
        // wrapping.
        if (gsec && gsec->size >= 4) gsec->size -= 4;
      } else {
        const char* mname =
            m ? zel_elf_string_from_elf_section(file, t->elf_header.e_shstrndx, m->sh_name) : nullptr;
        _zel_error_handler("%B: unknown [%d] section `%s' in group [%s]", file,
                           m ? static_cast<int>(m->sh_type) : 0, mname ? mname : "",
                           gsec ? gsec->name : "");
        result = false;
      }
    }
  }
  return result;
}
