// Sections: the four shared pseudo sections, the per-file list and name table (filled on
// the first lookup by name), making sections, and reading and writing their contents.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <initializer_list>

#include "zel/libzel/libzel.h"

namespace {

// The section symbols of the pseudo sections.
zel_symbol pseudo_symbols[4] = {
    {nullptr, "*COM*", 0, SYM_SECTION_SYM, &zel_com_section, nullptr},
    {nullptr, "*UND*", 0, SYM_SECTION_SYM, &zel_und_section, nullptr},
    {nullptr, "*ABS*", 0, SYM_SECTION_SYM, &zel_abs_section, nullptr},
    {nullptr, "*IND*", 0, SYM_SECTION_SYM, &zel_ind_section, nullptr},
};

int section_id = 16;  // ids 0-3 are the pseudo sections

struct section_hash_entry {
  zel_hash_entry root;
  zel_section section;
};

constexpr zel_section make_pseudo_section(const char* name, int id, uint32_t flags,
                                          zel_section* self, zel_symbol* symbol,
                                          zel_symbol** symbol_pointer) {
  zel_section s{};
  s.name = name;
  s.id = id;
  s.flags = flags;
  s.gc_mark = 1;
  s.output_section = self;
  s.symbol = symbol;
  s.symbol_pointer = symbol_pointer;
  return s;
}

zel_symbol* pseudo_symbol_pointers[4] = {&pseudo_symbols[0], &pseudo_symbols[1],
                                         &pseudo_symbols[2], &pseudo_symbols[3]};

bool is_pseudo_name(const char* name) {
  return strcmp(name, "*ABS*") == 0 || strcmp(name, "*COM*") == 0 ||
         strcmp(name, "*UND*") == 0 || strcmp(name, "*IND*") == 0;
}

zel_section* pseudo_section_named(const char* name) {
  if (strcmp(name, "*ABS*") == 0) return &zel_abs_section;
  if (strcmp(name, "*COM*") == 0) return &zel_com_section;
  if (strcmp(name, "*UND*") == 0) return &zel_und_section;
  if (strcmp(name, "*IND*") == 0) return &zel_ind_section;
  return nullptr;
}

// Gives a fresh section its number, owner and place at the end of the list.
zel_section* init_section(zel* file, zel_section* newsect) {
  newsect->id = section_id;
  newsect->index = static_cast<int>(file->section_count);
  newsect->owner = file;
  if (!file->target->_new_section_hook(file, newsect)) return nullptr;
  ++section_id;
  ++file->section_count;
  newsect->next = nullptr;
  newsect->prev = file->section_last;
  if (file->section_last != nullptr)
    file->section_last->next = newsect;
  else
    file->sections = newsect;
  file->section_last = newsect;
  return newsect;
}

// Two bits of a file's `seen` for a name, from its length and its first, middle and last
// four bytes (a full hash of every name would cost what the table saves).
uint32_t name_mix(const char* name) {
  size_t len = strlen(name);
  uint32_t first = 0, middle = 0, last = 0;
  if (len >= 4) {
    memcpy(&first, name, 4);
    memcpy(&middle, name + len / 2 - 2, 4);
    memcpy(&last, name + len - 4, 4);
  } else {
    for (size_t i = 0; i < len; ++i)
      first |= static_cast<uint32_t>(static_cast<uint8_t>(name[i])) << (8 * i);
  }
  uint32_t h = first * 0x9e3779b1u ^ middle * 0x27d4eb2fu ^ last * 0x85ebca77u ^
               static_cast<uint32_t>(len) * 0xc2b2ae3du;
  h ^= h >> 15;
  h *= 0x2c1b3c6du;
  return h ^ h >> 12;
}

constexpr uint32_t kBitMask = zel_section_names::kBits - 1;

bool bit_set(const uint32_t* bits, uint32_t bit) { return bits[bit / 32] >> (bit % 32) & 1; }

// Whether the file may have a section of this name (always, once its table is filled).
bool maybe_named(const zel_section_names& n, const char* name) {
  if (n.filled) return true;
  uint32_t h = name_mix(name);
  return bit_set(n.seen, h & kBitMask) && bit_set(n.seen, h >> 16 & kBitMask);
}

// Enters a section made before the table was filled, as making it would have entered it:
// a second section of a name goes directly after the first in its chain.
void enter_section(zel_hash_table* table, zel_hash_entry* entry) {
  uint32_t hash = zel_hash_string(entry->string);
  for (zel_hash_entry* e = table->buckets[hash % table->size]; e != nullptr; e = e->next) {
    if (e->hash == hash && strcmp(e->string, entry->string) == 0) {
      entry->string = e->string;
      entry->hash = hash;
      entry->next = e->next;
      e->next = entry;
      return;
    }
  }
  zel_hash_insert_entry(table, entry, hash);
}

// Makes the file's section table on its first use: until then it has only its entry
// size, maker and bucket count, and no arena.
bool section_table_ready(zel* file) {
  zel_hash_table* t = &file->section_table;
  if (t->arena != nullptr) return true;
  return zel_hash_table_init_n(t, t->newfunc, t->entsize, kSectionTableSize);
}

void fill_section_table(zel* file) {
  zel_section_names& n = file->section_names;
  if (n.filled) return;
  n.filled = true;
  for (zel_hash_entry* e = n.first_unentered; e != nullptr;) {
    zel_hash_entry* next = e->next;
    enter_section(&file->section_table, e);
    e = next;
  }
  n.first_unentered = n.last_unentered = nullptr;
}

// The first section made of a name, or null.
section_hash_entry* find_entry(zel* file, const char* name) {
  if (!maybe_named(file->section_names, name)) return nullptr;
  // A table never made holds no section.
  if (file->section_table.arena == nullptr) return nullptr;
  fill_section_table(file);
  return reinterpret_cast<section_hash_entry*>(
      zel_hash_lookup(&file->section_table, name, false, false));
}

// A new entry for a file whose table is not filled, kept for the table in order.
section_hash_entry* unentered_entry(zel* file, const char* name) {
  if (!section_table_ready(file)) return nullptr;
  zel_hash_table* table = &file->section_table;
  zel_hash_entry* e = table->newfunc(nullptr, table, name);
  if (e == nullptr) return nullptr;
  e->string = name;
  e->hash = 0;
  e->next = nullptr;
  zel_section_names& n = file->section_names;
  if (n.last_unentered != nullptr)
    n.last_unentered->next = e;
  else
    n.first_unentered = e;
  n.last_unentered = e;
  uint32_t h = name_mix(name);
  for (uint32_t bit : {h & kBitMask, h >> 16 & kBitMask})
    n.seen[bit / 32] |= uint32_t{1} << (bit % 32);
  return reinterpret_cast<section_hash_entry*>(e);
}

// The first section made of a name, or else a new entry for it (its section unnamed).
section_hash_entry* entry_for(zel* file, const char* name) {
  if (!maybe_named(file->section_names, name)) return unentered_entry(file, name);
  if (!section_table_ready(file)) return nullptr;
  fill_section_table(file);
  return reinterpret_cast<section_hash_entry*>(
      zel_hash_lookup(&file->section_table, name, true, false));
}

// Sections are made only before output begins; after, false with the error set.
bool may_make_section(zel* file) {
  if (!file->output_has_begun) return true;
  zel_set_error(zel_error_invalid_operation);
  return false;
}

}  // namespace

zel_section zel_com_section = make_pseudo_section(
    "*COM*", 0, SEC_IS_COMMON, &zel_com_section, &pseudo_symbols[0], &pseudo_symbol_pointers[0]);
zel_section zel_und_section = make_pseudo_section(
    "*UND*", 1, 0, &zel_und_section, &pseudo_symbols[1], &pseudo_symbol_pointers[1]);
zel_section zel_abs_section = make_pseudo_section(
    "*ABS*", 2, 0, &zel_abs_section, &pseudo_symbols[2], &pseudo_symbol_pointers[2]);
zel_section zel_ind_section = make_pseudo_section(
    "*IND*", 3, 0, &zel_ind_section, &pseudo_symbols[3], &pseudo_symbol_pointers[3]);

zel_hash_entry* zel_section_hash_newfunc(zel_hash_entry* entry, zel_hash_table* table,
                                         const char* string) {
  if (entry == nullptr) {
    entry = static_cast<zel_hash_entry*>(zel_hash_allocate(table, sizeof(section_hash_entry)));
    if (entry == nullptr) return nullptr;
  }
  entry = zel_hash_newfunc(entry, table, string);
  if (entry != nullptr)
    memset(&reinterpret_cast<section_hash_entry*>(entry)->section, 0, sizeof(zel_section));
  return entry;
}

zel_section* zel_get_section_by_name(zel* file, const char* name) {
  section_hash_entry* sh = find_entry(file, name);
  return sh != nullptr ? &sh->section : nullptr;
}

zel_section* zel_get_section_by_name_if(zel* file, const char* name,
                                        bool (*test)(zel*, zel_section*, void*), void* data) {
  section_hash_entry* sh = find_entry(file, name);
  if (sh == nullptr) return nullptr;
  uint32_t hash = sh->root.hash;
  // Sections of one name are kept together in the chain, the first one made leading.
  for (; sh != nullptr; sh = reinterpret_cast<section_hash_entry*>(sh->root.next)) {
    if (sh->root.hash == hash && strcmp(sh->root.string, name) == 0 &&
        test(file, &sh->section, data))
      return &sh->section;
  }
  return nullptr;
}

char* zel_get_unique_section_name(zel* file, const char* templat, int* count) {
  size_t len = strlen(templat);
  auto* sname = static_cast<char*>(zel_malloc(static_cast<zel_size_type>(len + 8)));
  if (sname == nullptr) return nullptr;
  memcpy(sname, templat, len);
  int num = count != nullptr ? *count : 1;
  do {
    // A number of more than six digits would not fit.
    if (num > 999999) zel_abort();
    snprintf(sname + len, 8, ".%d", num++);
  } while (find_entry(file, sname) != nullptr);
  if (count != nullptr) *count = num;
  return sname;
}

zel_section* zel_make_section_old_way(zel* file, const char* name) {
  if (!may_make_section(file)) return nullptr;
  if (zel_section* pseudo = pseudo_section_named(name)) {
    // The vector sees the section, but the shared record is not changed: a hook that
    // hangs a file's own data on it would leave it pointing into a closed file.
    zel_section scratch = *pseudo;
    if (!file->target->_new_section_hook(file, &scratch)) return nullptr;
    return pseudo;
  }
  section_hash_entry* sh = entry_for(file, name);
  if (sh == nullptr) return nullptr;
  if (sh->section.name != nullptr) return &sh->section;
  sh->section.name = name;
  return init_section(file, &sh->section);
}

zel_section* zel_make_section_anyway_with_flags(zel* file, const char* name, uint32_t flags) {
  if (!may_make_section(file)) return nullptr;
  if (!file->section_names.filled) {
    section_hash_entry* sh = unentered_entry(file, name);
    if (sh == nullptr) return nullptr;
    sh->section.name = name;
    sh->section.flags = flags;
    return init_section(file, &sh->section);
  }
  if (!section_table_ready(file)) return nullptr;
  section_hash_entry* sh = reinterpret_cast<section_hash_entry*>(
      zel_hash_lookup(&file->section_table, name, true, false));
  if (sh == nullptr) return nullptr;
  if (sh->section.name != nullptr) {
    // A second section of this name goes directly after the first in its chain.
    auto* new_sh = reinterpret_cast<section_hash_entry*>(
        file->section_table.newfunc(nullptr, &file->section_table, name));
    if (new_sh == nullptr) return nullptr;
    new_sh->root = sh->root;
    sh->root.next = &new_sh->root;
    sh = new_sh;
  }
  sh->section.name = name;
  sh->section.flags = flags;
  return init_section(file, &sh->section);
}

zel_section* zel_make_section_anyway(zel* file, const char* name) {
  return zel_make_section_anyway_with_flags(file, name, SEC_NO_FLAGS);
}

zel_section* zel_make_section_with_flags(zel* file, const char* name, uint32_t flags) {
  if (!may_make_section(file)) return nullptr;
  if (is_pseudo_name(name)) return nullptr;
  section_hash_entry* sh = entry_for(file, name);
  if (sh == nullptr) return nullptr;
  if (sh->section.name != nullptr) return nullptr;
  sh->section.name = name;
  sh->section.flags = flags;
  return init_section(file, &sh->section);
}

zel_section* zel_make_section(zel* file, const char* name) {
  return zel_make_section_with_flags(file, name, SEC_NO_FLAGS);
}

bool zel_set_section_flags(zel*, zel_section* section, uint32_t flags) {
  section->flags = flags;
  return true;
}

bool zel_set_section_size(zel* file, zel_section* section, zel_size_type size) {
  if (file->output_has_begun) {
    zel_set_error(zel_error_invalid_operation);
    return false;
  }
  section->size = size;
  return true;
}

void zel_map_over_sections(zel* file, void (*func)(zel*, zel_section*, void*), void* data) {
  uint32_t i = 0;
  for (zel_section* sect = file->sections; sect != nullptr; sect = sect->next, ++i)
    func(file, sect, data);
  if (i != file->section_count) zel_abort();
}

zel_section* zel_sections_find_if(zel* file, bool (*test)(zel*, zel_section*, void*),
                                  void* data) {
  for (zel_section* sect = file->sections; sect != nullptr; sect = sect->next)
    if (test(file, sect, data)) return sect;
  return nullptr;
}

void zel_section_list_clear(zel* file) {
  file->sections = nullptr;
  file->section_last = nullptr;
  file->section_count = 0;
  if (file->section_table.buckets != nullptr)
    memset(file->section_table.buckets, 0, file->section_table.size * sizeof(zel_hash_entry*));
  file->section_table.count = 0;
  zel_section_names& n = file->section_names;
  n.first_unentered = n.last_unentered = nullptr;
  memset(n.seen, 0, sizeof n.seen);
}

namespace {

// Whether [offset, offset + count) lies inside a section of `limit` bytes.
bool range_inside(file_ptr offset, zel_size_type count, uint64_t limit) {
  return offset >= 0 && static_cast<uint64_t>(offset) <= limit && count <= limit &&
         static_cast<uint64_t>(offset) + count <= limit;
}

}  // namespace

bool zel_set_section_contents(zel* file, zel_section* section, const void* location,
                              file_ptr offset, zel_size_type count) {
  if (!(section->flags & SEC_HAS_CONTENTS)) {
    zel_set_error(zel_error_no_section_contents);
    return false;
  }
  if (!range_inside(offset, count, section->size)) {
    zel_set_error(zel_error_bad_value);
    return false;
  }
  if (file->direction != write_direction && file->direction != both_direction) {
    zel_set_error(zel_error_invalid_operation);
    return false;
  }
  if (section->contents != nullptr && location != section->contents + offset && count != 0)
    memcpy(section->contents + offset, location, count);
  if (file->target->_zel_set_section_contents(file, section, location, offset, count)) {
    file->output_has_begun = true;
    return true;
  }
  return false;
}

bool zel_get_section_contents(zel* file, zel_section* section, void* location,
                              file_ptr offset, zel_size_type count) {
  if (section->flags & SEC_CONSTRUCTOR) {
    memset(location, 0, count);
    return true;
  }
  if (!range_inside(offset, count, zel_section_disk_size(section))) {
    zel_set_error(zel_error_bad_value);
    return false;
  }
  if (count == 0) return true;
  if (!(section->flags & SEC_HAS_CONTENTS)) {
    memset(location, 0, count);
    return true;
  }
  if ((section->flags & SEC_IN_MEMORY) != 0) {
    if (section->contents == nullptr) {
      // Contents said to be in memory but never attached.
      zel_set_error(zel_error_invalid_operation);
      return false;
    }
    memcpy(location, section->contents + offset, count);
    return true;
  }
  return file->target->_zel_get_section_contents(file, section, location, offset, count);
}

bool zel_malloc_and_get_section(zel* file, zel_section* sec, uint8_t** buf) {
  *buf = nullptr;
  zel_size_type sz = zel_section_disk_size(sec);
  if (sz == 0) return true;
  // A damaged header may claim more than the file holds: refused before room is made.
  if ((sec->flags & (SEC_HAS_CONTENTS | SEC_IN_MEMORY)) == SEC_HAS_CONTENTS &&
      !_zel_size_fits_file(file, sz))
    return false;
  zel_size_type alloc = sec->prior_size > sec->size ? sec->prior_size : sec->size;
  auto* p = static_cast<uint8_t*>(zel_malloc(alloc));
  if (p == nullptr) return false;
  *buf = p;
  return zel_get_section_contents(file, sec, p, 0, sz);
}

bool _zel_generic_new_section_hook(zel* file, zel_section* newsect) {
  newsect->symbol = file->target->_zel_make_empty_symbol(file);
  if (newsect->symbol == nullptr) return false;
  newsect->symbol->name = newsect->name;
  newsect->symbol->value = 0;
  newsect->symbol->section = newsect;
  newsect->symbol->flags = SYM_SECTION_SYM;
  newsect->symbol_pointer = &newsect->symbol;
  return true;
}

void zel_set_reloc(zel*, zel_section* section, zel_reloc_entry** relocs, unsigned int count) {
  section->output_relocations = relocs;
  section->relocation_count = count;
}
