// Input section matching and placement, output sections made on demand, and orphans.
#pragma once

#include "vinder/script/tree.h"

// The output-section statement that receives unplaced COMMON sections.
extern lang_output_section_statement_type* default_common_section;
// Set once empty output sections were dropped; no map lists are built after it.
extern bool empty_sections_dropped;

// The order of two input sections for a sort kind: negative, zero or positive.
int compare_section(sort_type kind, zel_section* a, zel_section* b);
bool lang_section_is_unique(zel_section* s);
// Until empty output sections are dropped, an output section of a final link lists its
// input sections in the order they were attached: the output's `link_list_head.s` is the
// first, `link_list_tail.s` the last, and in each input `link_list_head.s` is the next
// and `link_list_tail.s` the one before. The link orders take these fields over later.
void lang_map_list_append(zel_section* out, zel_section* input);
// Empties every output section's map list and ends them: from now on the output sections'
// list fields hold link orders.
void lang_clear_map_lists();
void lang_attach_input_section(lang_statement_list_type* list, zel_section* s,
                               lang_output_section_statement_type* os);
void lang_map_inputs(lang_statement_union_type* list, lang_output_section_statement_type* os);
void lang_mark_kept_sections(lang_statement_union_type* list);
void lang_apply_sort_option(lang_statement_union_type* list);

void lang_realize_output_section(lang_output_section_statement_type* os, zel_section* input,
                                 uint32_t flags);
// Whether an input section may join an output section, asked of the output format.
using section_match_fn = bool (*)(const zel* out, const zel_section* osec, const zel* in,
                                  const zel_section* isec);
// The last output section statement whose flags suit `sec`; with `match`, statements
// whose output section it rejects are passed over, unless none is left.
lang_output_section_statement_type* lang_find_section_by_flags(
    zel_section* sec, lang_output_section_statement_type** exact, section_match_fn match = nullptr);
lang_output_section_statement_type* lang_orphan_put_after(zel_section* sec, const char* name,
                                                          lang_output_section_statement_type* after,
                                                          etree_type* address);
void lang_place_unplaced_sections();
