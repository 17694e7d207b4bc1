// The terms that ELF symbol addition (elf_link_add.cc) shares with its merge rules
// (elf_merge_symbol.cc).
#pragma once

#include "zel/elf/elf_link.h"

// One global ELF symbol of an input in the generic terms of the link.
struct elf_symbol_input {
  const char* name;
  uint32_t flags;
  zel_section* sec;
  zel_vma value;
  bool definition;
  bool common;
  zel_section* own_section;  // the section the file put the symbol in
};

// What the merge rules decided: drop the symbol, or let it count as no definition; and
// whether its type or size may change without a warning.
struct elf_merge_result {
  bool skip;
  bool override;
  bool type_change_ok;
  bool size_change_ok;
};

// The file that owns an entry's definition or common, if any.
zel* elf_link_owner_of(const elf_link_hash_entry* h);
bool elf_is_definition_kind(zel_link_entry_type t);

// The ELF merge rules that the generic state machine does not know, in their fixed
// order: thread-local clashes, visibility against shared objects, a definition in a
// shared object against one in a regular file (and the sizes of variables that may
// have been commons), and a weak definition after another definition. `in` may come back
// changed: an overridden shared definition is a mere reference, a shared variable met by
// a common is a common itself. False on an error.
bool elf_merge_symbol(zel_link_info* info, zel* file, elf_link_hash_entry* h, elf_symbol_input* in,
                      const elf_sym& isym, unsigned* old_alignment, elf_merge_result* res);
