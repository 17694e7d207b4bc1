// A shared input linked only as needed (--as-needed) is needed when one of its
// definitions serves a regular input's reference at the time it is loaded. Its symbols
// are added on trial: the link hash table is saved first (buckets, every entry, the
// undefined list), and when no definition of the library was wanted the table goes back
// to that state, with the memory it took since, as if the library had never been read.
#include <cstdlib>
#include <cstring>
#include <vector>

#include "zel/elf/elf_link.h"
#include "zel/elf/elf_strtab.h"
#include "support/objalloc.h"

struct elf_as_needed_snapshot {
  zel_hash_entry** buckets;
  uint32_t size;
  uint32_t count;
  std::vector<zel_hash_entry*> bucket_contents;
  // Every entry with its bytes; a warning entry is followed by the entry it stands for,
  // which is no longer in the table. A common's record follows too: growing a common
  // changes it in place.
  struct saved_entry {
    zel_hash_entry* at;
    size_t offset;
    bool in_table;  // not the entry a warning entry stands for
  };
  std::vector<saved_entry> entries;
  struct saved_common {
    zel_link_common_info* at;
    zel_link_common_info bytes;
  };
  std::vector<saved_common> commons;
  std::vector<unsigned char> bytes;
  std::vector<elf_link_hash_entry*> sym_hashes;
  zel_link_hash_entry* undefined_head;
  zel_link_hash_entry* undefined_tail;
  uint32_t dynamic_symbol_count;
  elf_link_needed** input_needs_tail;
  void* mark;
};

namespace {

void save_entry(elf_as_needed_snapshot* s, zel_hash_entry* e, unsigned entsize, bool in_table) {
  s->entries.push_back({e, s->bytes.size(), in_table});
  const auto* raw = reinterpret_cast<const unsigned char*>(e);
  s->bytes.insert(s->bytes.end(), raw, raw + entsize);
  auto* h = reinterpret_cast<zel_link_hash_entry*>(e);
  if (h->type == zel_link_entry_common && h->u.c.common_info)
    s->commons.push_back({h->u.c.common_info, *h->u.c.common_info});
}

}  // namespace

elf_as_needed_snapshot* elf_as_needed_save(zel_link_info* info, zel* file,
                                           elf_link_needed** input_needs_tail) {
  elf_link_hash_table* htab = elf_hash_table(info);
  zel_hash_table* table = &info->hash->table;
  auto* s = new elf_as_needed_snapshot{};
  s->buckets = table->buckets;
  s->size = table->size;
  s->count = table->count;
  s->bucket_contents.assign(table->buckets, table->buckets + table->size);
  s->entries.reserve(table->count);
  s->bytes.reserve(static_cast<size_t>(table->count) * table->entsize);
  for (uint32_t i = 0; i < table->size; ++i)
    for (zel_hash_entry* e = table->buckets[i]; e; e = e->next) {
      save_entry(s, e, table->entsize, true);
      auto* h = reinterpret_cast<zel_link_hash_entry*>(e);
      if (h->type == zel_link_entry_warning && h->u.i.link)
        save_entry(s, &h->u.i.link->root, table->entsize, false);
    }
  const elf_link_file_data* ld = elf_link_data(file);
  if (ld && ld->sym_hashes) s->sym_hashes.assign(ld->sym_hashes, ld->sym_hashes + ld->sym_hash_count);
  s->undefined_head = info->hash->undefined_head;
  s->undefined_tail = info->hash->undefined_tail;
  s->dynamic_symbol_count = htab->dynamic_symbol_count;
  s->input_needs_tail = input_needs_tail;
  s->mark = zel_hash_allocate(table, 1);
  if (!s->mark) {
    delete s;
    return nullptr;
  }
  return s;
}

void elf_as_needed_restore(zel_link_info* info, zel* file, elf_as_needed_snapshot* s) {
  elf_link_hash_table* htab = elf_hash_table(info);
  zel_hash_table* table = &info->hash->table;
  table->buckets = s->buckets;
  table->size = s->size;
  table->count = s->count;
  std::memcpy(table->buckets, s->bucket_contents.data(), s->size * sizeof(zel_hash_entry*));
  elf_link_file_data* ld = elf_link_data(file);
  if (ld && ld->sym_hashes)
    std::memcpy(ld->sym_hashes, s->sym_hashes.data(), s->sym_hashes.size() * sizeof(elf_link_hash_entry*));
  info->hash->undefined_head = s->undefined_head;
  info->hash->undefined_tail = s->undefined_tail;
  // Names that entries of the table were given in ".dynstr" while the library was read
  // lose that use. Each is looked at once, as it is now: the chains may have been rebuilt
  // since, when the table grew.
  for (const auto& e : s->entries) {
    if (!e.in_table) continue;
    auto* h = reinterpret_cast<elf_link_hash_entry*>(e.at);
    if (h->dynamic_index >= 0 && static_cast<uint32_t>(h->dynamic_index) >= s->dynamic_symbol_count &&
        htab->dynamic_strings)
      _zel_elf_strtab_delref(htab->dynamic_strings, h->dynamic_name_index);
  }
  for (const auto& e : s->entries) std::memcpy(e.at, s->bytes.data() + e.offset, table->entsize);
  for (const auto& c : s->commons) *c.at = c.bytes;
  htab->dynamic_symbol_count = s->dynamic_symbol_count;
  htab->dynamic_walk_valid = false;
  // The needs of a library that is not needed are not looked for.
  if (s->input_needs_tail) {
    *s->input_needs_tail = nullptr;
    htab->input_needs_tail = s->input_needs_tail;
  }
  objalloc_free_block(table->arena, s->mark);
}

void elf_as_needed_free(elf_as_needed_snapshot* s) { delete s; }
