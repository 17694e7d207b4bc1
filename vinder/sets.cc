// Constructor and set vectors.
#include "vinder/sets.h"

void lang_add_set(zel_link_hash_entry*, zel_reloc_code, const char*, zel_section*, zel_vma) {}
void lang_build_constructor_sets() {}
