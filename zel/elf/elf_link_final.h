// The state of one ELF final link, shared by its parts: the final link itself
// (elf_final_link.cc), the linking of each input (elf_link_input.cc) and the output
// symbols (elf_link_output_syms.cc).
#pragma once

#include <cstddef>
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
};

bool elf_add_output_symbol(elf_final_link_state* st, zel_symbol* sym);
bool elf_output_local_symbols(elf_final_link_state* st, zel* input, elf_sym* syms,
                              zel_section** sections, uint32_t count);
bool elf_output_global_symbols(elf_final_link_state* st);
// The output symbols of one input's local symbols. All output symbols exist before the
// first contents are written: the object writer lays out the symbol table then.
bool elf_link_input_symbols(elf_final_link_state* st, zel* input);
// Links every marked section of one input: each section's contents relocated by the back
// end and written to the output.
bool elf_link_input_zel(elf_final_link_state* st, zel* input);
