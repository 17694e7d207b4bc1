// Relocations: the shared description of a relocation type (`zel_reloc_howto`), a
// relocation as read from a file (`zel_reloc_entry`), the result of applying one, and the
// library-wide relocation codes through which formats look up their howtos.
#pragma once

#include <cstdint>

#include "zel/reloc_codes.h"

struct zel;
struct zel_section;
struct zel_symbol;
struct zel_link_info;
struct zel_link_order;

typedef uint32_t zel_vma;
typedef int32_t zel_signed_vma;
typedef uint32_t zel_size_type;

enum zel_reloc_status : int {
  zel_reloc_ok = 0,
  zel_reloc_overflow = 1,
  zel_reloc_out_of_range = 2,
  zel_reloc_continue = 3,
  zel_reloc_not_supported = 4,
  zel_reloc_other = 5,
  zel_reloc_undefined = 6,
  zel_reloc_dangerous = 7,
};

enum zel_overflow_rule : int {
  zel_overflow_none = 0,
  zel_overflow_bitfield = 1,
  zel_overflow_signed = 2,
  zel_overflow_unsigned = 3,
};

struct zel_reloc_entry;

// (input file, relocation, symbol, contents, input section, output file or null,
//  place for an error message) -> status; zel_reloc_continue asks for generic processing.
typedef zel_reloc_status (*zel_reloc_special_function)(zel* file, zel_reloc_entry* reloc,
                                                       zel_symbol* symbol, void* data,
                                                       zel_section* input_section, zel* output,
                                                       char** error_message);

struct zel_reloc_howto {
  uint32_t type;
  uint32_t right_shift;
  // Size code: 0 byte, 1 16-bit, 2 32-bit, 3 nothing, 4 64-bit, 8 128-bit; negative codes
  // negate the value (-1 16-bit, -2 32-bit).
  int32_t size;
  uint32_t bit_size;
  uint32_t pc_relative;
  uint32_t bit_position;
  zel_overflow_rule overflow_rule;
  zel_reloc_special_function special_function;
  const char* name;
  bool partial_in_place;
  zel_vma source_mask;
  zel_vma destination_mask;
  bool pc_relative_offset;
};

struct zel_reloc_entry {
  zel_symbol** symbol_slot;
  zel_size_type address;
  zel_vma addend;
  const zel_reloc_howto* howto;
};

extern const char* const zel_reloc_code_real_names[zel_reloc_code_count];
extern const zel_reloc_howto zel_howto_32;
extern const zel_reloc_howto none_howto;

// The relocation engine.
[[noreturn]] void _zel_bad_reloc_size(const zel_reloc_howto* howto);
// Bytes of the field a howto changes. Inline: the relocation passes ask it of every
// relocation.
inline unsigned int zel_get_reloc_size(const zel_reloc_howto* howto) {
  switch (howto->size) {
    case 0: return 1;
    case 1: return 2;
    case 2: case -2: return 4;
    case 3: return 0;
    case 4: return 8;
    case 8: return 16;
    default: _zel_bad_reloc_size(howto);
  }
}
zel_reloc_status zel_check_overflow(zel_overflow_rule rule, unsigned int bit_size,
                                    unsigned int right_shift, unsigned int address_bits,
                                    zel_vma value);
zel_reloc_status zel_perform_relocation(zel* file, zel_reloc_entry* reloc, void* data,
                                        zel_section* input_section, zel* output,
                                        char** error_message);
zel_reloc_status zel_install_relocation(zel* file, zel_reloc_entry* reloc, void* data,
                                        zel_vma data_start, zel_section* input_section,
                                        char** error_message);
zel_reloc_status _zel_final_link_relocate(const zel_reloc_howto* howto, zel* input_file,
                                          zel_section* input_section, uint8_t* contents,
                                          zel_vma address, zel_vma value, zel_vma addend);
zel_reloc_status _zel_relocate_contents(const zel_reloc_howto* howto, zel* file,
                                        zel_vma value, uint8_t* location);
void _zel_clear_contents(const zel_reloc_howto* howto, zel* file, uint8_t* location);
// Blanks the field of a relocation in `section` against a discarded section, keeping the
// lists of the debugging sections that a blank pair would end.
void _zel_clear_discarded_field(const zel_reloc_howto* howto, zel* file, const zel_section* section,
                                uint8_t* location);
// Whether the field `howto` changes at `address` lies wholly inside the section's contents.
bool _zel_reloc_field_inside(const zel_reloc_howto* howto, zel* file, const zel_section* section,
                             zel_vma address);
const zel_reloc_howto* zel_reloc_type_lookup(zel* file, zel_reloc_code code);
const zel_reloc_howto* zel_reloc_name_lookup(zel* file, const char* name);
const zel_reloc_howto* zel_default_reloc_type_lookup(zel* file, zel_reloc_code code);
const char* zel_get_reloc_code_name(zel_reloc_code code);
bool zel_generic_relax_section(zel* file, zel_section* section, zel_link_info* info,
                               bool* again);
bool zel_generic_gc_sections(zel* file, zel_link_info* info);
bool zel_generic_merge_sections(zel* file, zel_link_info* info);
uint8_t* zel_generic_get_relocated_section_contents(zel* file, zel_link_info* info,
                                                   zel_link_order* link_order, uint8_t* data,
                                                   bool relocatable, zel_symbol** symbols);
