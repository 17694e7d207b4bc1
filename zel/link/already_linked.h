// Link-once sections (template instances, COMDAT data, section groups): one process-wide
// table of the sections seen so far by name, so that only the first of a kind is linked.
#pragma once

#include "zel/link/link.h"

struct zel_already_linked_section {
  zel_already_linked_section* next;
  zel_section* section;
};

struct zel_already_linked_entry {
  zel_hash_entry root;
  zel_already_linked_section* sections;  // newest first
};

bool zel_section_already_linked_table_init();
void zel_section_already_linked_table_free();
// The entry of `name`, made with an empty list when missing; the name is not copied.
zel_already_linked_entry* zel_section_already_linked_table_lookup(const char* name);
// The same for a name whose hash (zel_hash_string) the caller has; and the hint that a
// lookup of that hash comes soon (its bucket, or once that is in, its first entry).
zel_already_linked_entry* zel_section_already_linked_table_lookup_hashed(const char* name,
                                                                         uint32_t hash);
void zel_section_already_linked_table_prefetch(uint32_t hash, bool entry);
bool zel_section_already_linked_table_insert(zel_already_linked_entry* entry,
                                             zel_section* section);
void zel_section_already_linked_table_traverse(
    bool (*func)(zel_already_linked_entry*, void*), void* data);
// The generic rule: a link-once section whose name was seen before is dropped (its
// output section becomes the absolute section, `kept_instead` the first one).
void _zel_generic_section_already_linked(zel* file, zel_section* section,
                                         zel_link_info* info);
