// Link-once sections of ELF inputs: a COMDAT group is kept from the first file that
// brings its signature, and every later group of that signature is dropped whole, its
// members pointing at the kept group's sections of the same name; a lone link-once
// section (".rez.linkonce.*") is kept once per name the same way.
#include <cstring>

#include "zel/elf/elf_link.h"
#include "zel/coff/efi_vectors.h"
#include "zel/link/already_linked.h"

namespace {

constexpr char kLinkoncePrefix[] = ".rez.linkonce.";

zel_section* first_member(zel_section* group) {
  const elf_section_data* esd = elf_section_data_of(group);
  return esd ? esd->next_in_group : nullptr;
}

// The member of the kept group that a dropped member stands for: the one of the same
// name, else the group's first member.
zel_section* kept_counterpart(zel_section* kept_group, const zel_section* dropped) {
  zel_section* first = first_member(kept_group);
  zel_section* m = first;
  for (unsigned steps = 0; m && steps < 100000; ++steps) {
    if (std::strcmp(m->name, dropped->name) == 0) return m;
    m = elf_section_data_of(m)->next_in_group;
    if (m == first) break;
  }
  return first;
}

void drop(zel_section* sec, zel_section* kept) {
  sec->output_section = &zel_abs_section;
  sec->kept_instead = kept;
}

void drop_group(zel_section* group, zel_section* kept_group) {
  drop(group, kept_group);
  zel_section* first = first_member(group);
  zel_section* m = first;
  for (unsigned steps = 0; m && steps < 100000; ++steps) {
    drop(m, kept_counterpart(kept_group, m));
    m = elf_section_data_of(m)->next_in_group;
    if (m == first) break;
  }
}

// How many groups ahead the table's bucket, and then its first entry, are asked for.
constexpr uint32_t kBucketAhead = 4, kEntryAhead = 2;

// The file's link-once groups with the hashes of their signatures, made when the first
// of them is registered; null when there is no room for them.
elf_group_key* group_keys_of(zel* file, elf_link_file_data* ld) {
  if (ld->group_keys) return ld->group_keys;
  uint32_t n = 0;
  for (zel_section* s = file->sections; s; s = s->next)
    if ((s->flags & (SEC_GROUP | SEC_LINK_ONCE)) == (SEC_GROUP | SEC_LINK_ONCE)) ++n;
  auto* keys = static_cast<elf_group_key*>(zel_alloc2(file, n ? n : 1, sizeof(elf_group_key)));
  if (!keys) return nullptr;
  uint32_t k = 0;
  for (zel_section* s = file->sections; s; s = s->next)
    if ((s->flags & (SEC_GROUP | SEC_LINK_ONCE)) == (SEC_GROUP | SEC_LINK_ONCE))
      keys[k++] = {s, zel_hash_string(s->name)};
  for (uint32_t i = 0; i < n && i < kBucketAhead; ++i)
    zel_section_already_linked_table_prefetch(keys[i].hash, false);
  ld->group_keys = keys;
  ld->group_key_count = n;
  ld->group_key_next = 0;
  return keys;
}

// The hash of a link-once group's signature: the one made for it when it is the group
// due, and then the table is told of the groups to come (buckets a few groups ahead,
// first entries of nearer ones, whose buckets were asked for earlier).
uint32_t group_key_hash(zel* file, zel_section* group) {
  elf_link_file_data* ld = elf_link_data(file);
  const elf_group_key* keys = ld ? group_keys_of(file, ld) : nullptr;
  if (!keys || ld->group_key_next >= ld->group_key_count ||
      keys[ld->group_key_next].group != group)
    return zel_hash_string(group->name);
  uint32_t next = ++ld->group_key_next;
  if (next + kBucketAhead - 1 < ld->group_key_count)
    zel_section_already_linked_table_prefetch(keys[next + kBucketAhead - 1].hash, false);
  if (next + kEntryAhead - 1 < ld->group_key_count)
    zel_section_already_linked_table_prefetch(keys[next + kEntryAhead - 1].hash, true);
  return keys[next - 1].hash;
}

void fatal_table(zel_link_info* info) {
  if (info && info->callbacks && info->callbacks->message)
    info->callbacks->message("%F%P: already_linked_table: %E\n");
}

}  // namespace

namespace {

bool has_comdat_record(zel_section* s) { return zel_coff_get_comdat_section(s->owner, s) != nullptr; }

// The only member of a group that has one member, else null.
zel_section* single_member(zel_section* group) {
  zel_section* m = first_member(group);
  const elf_section_data* md = m ? elf_section_data_of(m) : nullptr;
  return md && md->next_in_group == m ? m : nullptr;
}

// An earlier copy under another shape: a one-member group and a lone link-once section
// that define the same symbols are the same function. Whichever came second is dropped.
bool drop_matching_other_shape(zel_section* sec, bool group, zel_already_linked_entry* entry,
                               zel_link_info* info) {
  if (group) {
    zel_section* member = single_member(sec);
    if (!member) return false;
    for (zel_already_linked_section* l = entry->sections; l; l = l->next) {
      zel_section* listed = l->section;
      if ((listed->flags & SEC_GROUP) || has_comdat_record(listed)) continue;
      if (!zel_elf_match_symbols_in_sections(listed, member, info)) continue;
      drop(member, listed);
      sec->output_section = &zel_abs_section;
      return true;
    }
    return false;
  }
  for (zel_already_linked_section* l = entry->sections; l; l = l->next) {
    zel_section* listed = l->section;
    if (!(listed->flags & SEC_GROUP)) continue;
    zel_section* member = single_member(listed);
    if (!member || !zel_elf_match_symbols_in_sections(sec, member, info)) continue;
    drop(sec, member);
    return true;
  }
  return false;
}

}  // namespace

void _zel_elf_section_already_linked(zel* file, zel_section* sec, zel_link_info* info) {
  if (sec->output_section == &zel_abs_section) return;  // dropped with its group already
  bool group = (sec->flags & SEC_GROUP) != 0;
  // A group that is not COMDAT is always kept, and so is any other section not marked
  // link-once (which most are: that is known without reading the ELF data).
  if ((sec->flags & SEC_LINK_ONCE) == 0) return;
  if (!group) {
    // Members of a group go with their group.
    const elf_section_data* esd = elf_section_data_of(sec);
    if (esd && esd->group.name) return;
  }
  // ".rez.linkonce.t.foo" is keyed "foo", as is a group of signature "foo": the two
  // shapes of one function meet under one key.
  const char* key = sec->name;
  if (!group && std::strncmp(key, kLinkoncePrefix, sizeof kLinkoncePrefix - 1) == 0) {
    const char* kind = key + sizeof kLinkoncePrefix - 1;
    if (const char* dot = std::strchr(kind, '.')) key = dot + 1;
  }
  zel_already_linked_entry* entry =
      group ? zel_section_already_linked_table_lookup_hashed(key, group_key_hash(file, sec))
            : zel_section_already_linked_table_lookup(key);
  if (!entry) {
    fatal_table(info);
    return;
  }
  for (zel_already_linked_section* l = entry->sections; l; l = l->next) {
    zel_section* kept = l->section;
    if (((kept->flags & SEC_GROUP) != 0) != group) continue;
    if (std::strcmp(kept->name, sec->name) != 0 || has_comdat_record(kept)) continue;
    if (group) {
      drop_group(sec, kept);
      return;
    }
    switch (sec->flags & SEC_LINK_DUPLICATES) {
      case SEC_LINK_DUPLICATES_DISCARD: break;
      case SEC_LINK_DUPLICATES_ONE_ONLY:
        _zel_error_handler("%B: ignoring duplicate section `%A'\n", file, sec);
        break;
      case SEC_LINK_DUPLICATES_SAME_SIZE:
        if (sec->size != kept->size)
          _zel_error_handler("%B: duplicate section `%A' has different size\n", file, sec);
        break;
      default: break;
    }
    drop(sec, kept);
    return;
  }
  drop_matching_other_shape(sec, group, entry, info);
  if (!zel_section_already_linked_table_insert(entry, sec)) fatal_table(info);
}

bool _zel_elf_match_sections_by_type(const zel* a, const zel_section* sa, const zel* b, const zel_section* sb) {
  if (!sa || !sb || a->target->flavour != zel_target_elf_flavour || b->target->flavour != zel_target_elf_flavour)
    return true;
  const elf_section_data* da = elf_section_data_of(sa);
  const elf_section_data* db = elf_section_data_of(sb);
  if (!da || !db) return true;
  // An output section that only the script's data statements made has no type until it
  // is written: whatever joins it gives it one.
  unsigned ta = da->this_header.sh_type, tb = db->this_header.sh_type;
  return ta == tb || ta == SHT_NULL || tb == SHT_NULL;
}
