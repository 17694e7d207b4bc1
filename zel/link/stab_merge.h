// Merging the ".stab" sections of a link's inputs: shared strings, one copy of each
// header file's stabs, and no stabs of discarded code.
#pragma once

#include "zel/zel.h"

// The state of one link, owned by the caller (zero-filled before the first call).
struct stab_info {
  zel_strtab_hash* strings;
  zel_hash_table includes;  // header name -> the distinct contents seen for it
  zel_section* stabstr;     // the output ".stabstr", made by the first call
};

bool _zel_link_section_stabs(zel* file, stab_info* sinfo, zel_section* stabsec,
                             zel_section* stabstrsec, void** psecinfo,
                             zel_size_type* pstring_offset);
// Removes the stabs of functions and static variables whose value the test reports
// deleted (it gets the offset of the entry's value field); true when any were removed.
bool _zel_discard_section_stabs(zel* file, zel_section* stabsec, void* psecinfo,
                                bool (*deleted)(zel_vma offset, void* cookie), void* cookie);
// Rewrites `contents` (the section's original bytes) in place into the edited section.
bool _zel_edit_section_stabs(zel* output, stab_info* sinfo, zel_section* stabsec,
                             void* psecinfo, uint8_t* contents);
bool _zel_write_section_stabs(zel* output, stab_info* sinfo, zel_section* stabsec,
                              void** psecinfo, uint8_t* contents);
bool _zel_write_stab_strings(zel* output, stab_info* sinfo);
// The offset in the edited section, or all ones for a removed entry.
zel_vma _zel_stab_section_offset(zel_section* stabsec, void* psecinfo, zel_vma offset);
