// Section garbage collection of the ELF linker: the target vector's operation, the
// default hooks of the back-end record, the virtual-table bookkeeping that relocation
// scanning feeds, and the i386 hooks.
#pragma once

#include "zel/elf/elf_backend.h"
#include "zel/elf/elf_link.h"

// Marks every section reachable from the roots (sections with SEC_KEEP) through
// relocations, groups and the FDEs of ".eh_frame", excludes the other sections of the
// ELF inputs and hides the symbols defined in them.
bool zel_elf_gc_sections(zel* output, zel_link_info* info);

// The default hooks.
void _zel_elf_gc_keep(zel_link_info* info);
bool zel_elf_gc_mark_dynamic_ref_symbol(elf_link_hash_entry* h, void* info);
zel_section* _zel_elf_gc_mark_hook(zel_section* sec, zel_link_info* info, elf_rela* rel,
                                   elf_link_hash_entry* h, elf_sym* sym);

// Called by a back end's relocation scan for the virtual-table relocation types.
bool zel_elf_gc_record_vtinherit(zel* file, zel_section* sec, elf_link_hash_entry* parent,
                                 zel_vma offset);
bool zel_elf_gc_record_vtentry(zel* file, zel_section* sec, elf_link_hash_entry* h,
                               zel_vma addend);

// The virtual-table record of an entry (`vtable_info`).
struct elf_link_vtable_info {
  zel_vma size;             // bytes covered by `used`
  uint32_t* used;           // one flag per 4-byte slot; used[-1] is the "done" flag
  elf_link_hash_entry* parent;  // null: not a table; vtable_no_parent: parent not global
};
inline elf_link_hash_entry* const vtable_no_parent = reinterpret_cast<elf_link_hash_entry*>(-1);

// i386 (elf32_i386_gc.cc).
zel_section* elf_i386_gc_mark_hook(zel_section* sec, zel_link_info* info, elf_rela* rel,
                                   elf_link_hash_entry* h, elf_sym* sym);
bool elf_i386_gc_sweep_hook(zel* file, zel_link_info* info, zel_section* sec,
                            const elf_rela* relocs);
