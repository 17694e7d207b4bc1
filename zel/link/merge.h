// Mergeable sections (SEC_MERGE, with SEC_STRINGS for strings): registration of input
// sections, merging of like sections, offsets inside merged sections and writing them.
#pragma once

#include "zel/zel.h"

// Registers `sec` in the group list at *psinfo; *psecinfo receives its record (left
// alone for sections that cannot be merged; cleared on failure).
bool _zel_add_merge_section(zel* file, void** psinfo, zel_section* sec, void** psecinfo);
bool _zel_merge_sections(zel* file, zel_link_info* info, void* sinfo,
                         void (*remove_hook)(zel*, zel_section*));
// The offset in the merged output of `offset` of *psec; *psec becomes the section that
// holds the merged entry.
zel_vma _zel_merged_section_offset(zel* output, zel_section** psec, void* secinfo,
                                   zel_vma offset);
bool _zel_write_merged_section(zel* output, zel_section* sec, void* secinfo);
// Frees the groups' hash tables once no offset is asked for any more (the records stay
// in their files' arenas).
void _zel_merge_sections_free(void* sinfo);
