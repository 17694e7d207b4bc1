// MEMORY regions and PHDRS entries.
#pragma once

#include "vinder/script/tree.h"

// Holds the region and program header records that script parsing fills and the link-time checks
// read. Regions start with attributes and bounds, then gain a moving `current` address as sections
// are placed. Program headers keep unevaluated trees until they are recorded.
struct lang_memory_region_type {
  lang_memory_region_type* next;
  const char* name;
  zel_vma origin;
  zel_size_type length;
  zel_vma current;
  lang_output_section_statement_type* last_os;
  uint32_t flags;
  // Any overlap with a section's flags rules the region out, even when `flags` matches too.
  uint32_t not_flags;
  // Limits the "will not fit" message to one per region and selects the region for the final
  // overflow report.
  bool had_full_message;
};

struct lang_phdr_type {
  lang_phdr_type* next;
  const char* name;
  unsigned long type;
  bool filehdr;
  bool phdrs;
  // Null means not given, which is recorded separately from an address of 0.
  etree_type* at;
  etree_type* flags;
};

extern lang_memory_region_type* lang_memory_region_list;
extern lang_phdr_type* lang_phdr_list;

lang_memory_region_type* lang_region_get(const char* name, bool create);
void lang_region_set_attributes(lang_memory_region_type* region, const char* text, bool inverted);
lang_memory_region_type* lang_region_for_flags(uint32_t flags);
void lang_resolve_regions(lang_memory_region_type** region, lang_memory_region_type** lma_region,
                          const char* region_name, const char* lma_region_name, bool have_lma,
                          bool have_vma);
void lang_add_program_header(const char* name, etree_type* type, bool filehdr, bool phdrs,
                             etree_type* at, etree_type* flags);

// Link-time side: the region checks of sizing, the overflow report, the program headers
// handed to the library and the segment-override link callback.
void lang_region_check(lang_output_section_statement_type* os, lang_memory_region_type* region,
                       etree_type* address, zel_vma base);
void lang_report_region_overflows();
void lang_record_program_headers();
bool lang_segment_override_cb(zel* output, zel_section* section, zel_section* last,
                              bool new_segment);
