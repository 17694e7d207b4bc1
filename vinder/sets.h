// Constructor and set vectors: elements reported by the library during symbol loading,
// laid out as count, elements and a terminating zero.
#pragma once

#include "zel/link/link.h"

void lang_add_set(zel_link_hash_entry* h, zel_reloc_code reloc, const char* name,
                  zel_section* section, zel_vma value);
void lang_build_constructor_sets();
