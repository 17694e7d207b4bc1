// Complex relocations: evaluating the expressions that STT_RELC and STT_SRELC symbols
// name, and applying relocations whose addends describe their own bit fields.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "zel/elf/elf_link.h"

// Evaluates the expression at *symp (advanced past it) for a relocation at `dot`;
// `isymbuf` and `local_sections` are the input's first `locsymcount` symbols and the
// sections they lie in. False, with the error code set, when the text is malformed, names
// something undefined or divides by zero.
bool eval_symbol(zel_vma* result, const char** symp, zel* input, zel_link_info* info,
                 zel_vma dot, elf_sym* isymbuf, zel_section** local_sections,
                 size_t locsymcount, bool signed_p);
bool resolve_symbol(const char* name, zel* input, zel_link_info* info, zel_vma* result,
                    elf_sym* isymbuf, zel_section** local_sections, size_t locsymcount);
// The address of the output section `name`, or the end of section X for "X.end".
bool resolve_section(const char* name, zel_section* sections, zel_vma* result);
// Makes symbol `symidx` of `input` absolute with `val`: a local one in the given arrays,
// a global one in the link (every later use sees the value).
void set_symbol_value(zel* input, elf_sym* isymbuf, zel_section** local_sections,
                      size_t locsymcount, size_t symidx, zel_vma val);

// The bit field of a word that a complex relocation's addend describes.
uint64_t get_value(unsigned word_size, unsigned chunk_size, zel* input, const uint8_t* place);
void put_value(unsigned word_size, unsigned chunk_size, zel* input, uint64_t x, uint8_t* place);
zel_reloc_status zel_elf_perform_complex_relocation(zel* input, zel_section* sec, uint8_t* contents,
                                                    const elf_rela* rel, zel_vma relocation);

// Evaluates the complex-relocation symbols that the relocations of `sec` use.
bool elf_evaluate_complex_symbols(zel* input, zel_link_info* info, zel_section* sec,
                                  const elf_rela* relocs, elf_sym* isymbuf,
                                  zel_section** local_sections, size_t locsymcount);

// The local symbols of an ELF input (at least one entry, for a file without any) and the
// sections they lie in; *count is the number of local symbols.
bool elf_read_local_symbols(zel* input, std::vector<elf_sym>* syms,
                            std::vector<zel_section*>* sections, uint32_t* count);
// The relocated contents of an ELF input section in a link to a format other than ELF:
// the complex-relocation symbols its relocations use are evaluated first.
uint8_t* zel_elf_get_relocated_section_contents(zel* output, zel_link_info* info,
                                                zel_link_order* link_order, uint8_t* data,
                                                bool relocatable, zel_symbol** symbols);
