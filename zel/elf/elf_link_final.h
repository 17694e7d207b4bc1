// The state of one ELF final link, shared by its parts: the final link itself
// (elf_final_link.cc), the linking of each input (elf_link_input.cc) and the output
// symbols (elf_link_output_syms.cc).
#pragma once

#include <cstddef>
#include <unordered_map>
#include <vector>

#include "zel/elf/elf_link.h"

struct elf_final_link_state {
  zel_link_info* info;
  zel* output;
  zel_section* tls_section;
  size_t symbol_room;  // entries of the output's symbol array
  // Buffers reused for every input.
  std::vector<uint8_t> contents;
  std::vector<elf_sym> local_syms;
  std::vector<zel_section*> local_sections;
  elf_reloc_buffer relocs;  // of the section being linked
  // Whether a local symbol of the input read last is an expression (STT_RELC, STT_SRELC).
  bool complex_locals;
  // Kept relocations (-r, -q): the room of each output section's relocation array, the
  // output symbol of every global entry by its output index, and per input the output
  // symbols of its local symbols (null where none was written yet).
  bool emit_relocs;
  std::unordered_map<const zel_section*, uint32_t> reloc_room;
  zel_symbol** global_slots;
  size_t global_slot_count;
  std::unordered_map<const zel*, zel_symbol**> local_slots;
  std::vector<uint8_t> needed_locals;  // of the input whose symbols are being written
};

// Whether an input is an ELF object of the output's class, linked by this code.
bool same_elf_class(const zel* input, const zel* output);
// Lays out the SHF_LINK_ORDER input sections of an output section in the order of the
// sections they are linked to; an output section may not mix them with other contents.
bool elf_fixup_link_order(zel* output, zel_section* o);
// The address of the section an ordered input's sh_link names (0 when there is none);
// and the order of two ordered inputs by it.
zel_vma elf_get_linked_section_vma(const zel_link_order* p);
int compare_link_order(const zel_link_order* a, const zel_link_order* b);

// Reports and retargets the relocations of input section `s` that name symbols of
// dropped sections, before the section is relocated.
bool elf_check_discarded_references(elf_final_link_state* st, zel* input, zel_section* s,
                                    const elf_rela* relocs, uint32_t nlocal);

bool elf_add_output_symbol(elf_final_link_state* st, zel_symbol* sym);
// Whether an output section was taken off the output's section list (dropped empty).
bool elf_removed_from_output(const zel* output, const zel_section* os);
bool elf_output_local_symbols(elf_final_link_state* st, zel* input, elf_sym* syms,
                              zel_section** sections, uint32_t count);
bool elf_output_global_symbols(elf_final_link_state* st);
// The output symbols of one input's local symbols. All output symbols exist before the
// first contents are written: the object writer lays out the symbol table then.
bool elf_link_input_symbols(elf_final_link_state* st, zel* input);
// Links every marked section of one input: each section's contents relocated by the back
// end and written to the output.
bool elf_link_input_zel(elf_final_link_state* st, zel* input);

// ---- Kept relocations (elf_link_emit_relocs.cc) ----
// Gives every output section room for the relocations of its input sections (when they
// are kept) and of its relocation orders.
bool elf_size_output_relocs(elf_final_link_state* st);
// Fixes the output symbols of the global entries, once all are written.
bool elf_make_global_slots(elf_final_link_state* st);
void elf_record_local_symbol(elf_final_link_state* st, zel* input, uint32_t index,
                             uint32_t nlocal, zel_symbol* sym);
// Appends the relocations of one linked input section to its output section's.
bool elf_emit_section_relocs(elf_final_link_state* st, zel* input, zel_section* s,
                             const elf_rela* relocs, uint32_t nlocal);
// Writes a relocation that the linker asks for (a set element of a relocatable link) as
// one output relocation of `o`, its addend in the field when the howto keeps it there.
bool elf_reloc_link_order(elf_final_link_state* st, zel_section* o, zel_link_order* p);
// Names the output symbol of a relocatable link's group section `s` after its signature.
bool elf_set_group_signature(elf_final_link_state* st, zel* input, zel_section* s, uint32_t nlocal);
// The same for every linked group section of `input`; before the first contents are
// written, when the writer lays the file out and fills the groups.
bool elf_link_input_groups(elf_final_link_state* st, zel* input);
