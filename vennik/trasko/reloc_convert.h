// Relocations copied into a file of another flavour (ELF into COFF or a.out, say): each
// takes the output format's own howto for its relocation code, and the field it names is
// changed to hold what that format's link adds there.
#pragma once

#include <cstdint>
#include <vector>

#include "zel/zel.h"

// A change to the contents of an output section: `delta` added to the field of `size`
// bytes at `address`.
struct field_change {
  zel_size_type address;
  unsigned size;
  zel_vma delta;
};

// Whether relocations copied from `input` to `output` must be converted: the two are of
// different flavours, both of which hold relocations.
bool relocations_convert(const zel* input, const zel* output);

// Rewrites `relocs` (count entries, read from `isection` of `input`) for `output`: the
// entries are replaced by copies in the output's arena. A relocation the output format
// has no type for is reported, naming the section; the answer is then false.
bool convert_relocations(zel* input, zel_section* isection, zel* output, zel_reloc_entry** relocs,
                         long count, std::vector<field_change>* changes);

// The address an a.out object's reader gives an output section: the text at 0, the data
// after the text (its size rounded up to its alignment, as the writer stores it), the bss
// after the data; 0 for any other section.
zel_vma aout_object_address(zel* output, const zel_section* section);

// Gives the output's text, data and bss those addresses. An a.out object cannot record
// others, so a relocatable object copied from another format is placed there before its
// symbols and fields are written.
void place_aout_object_sections(zel* output);

// Adds the changes to the section's bytes (fields that do not lie inside are left alone).
void apply_field_changes(zel* output, const std::vector<field_change>& changes, uint8_t* bytes,
                         zel_size_type size);
