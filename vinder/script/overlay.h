// OVERLAY: several output sections at one run-time address with consecutive load
// addresses, turned into ordinary output-section statements.
#pragma once

#include "vinder/script/tree.h"

void lang_overlay_begin(etree_type* address, etree_type* subalign);
void lang_overlay_section_begin(const char* name);
void lang_overlay_section_end(fill_type* fill, lang_output_section_phdr_list* phdrs);
void lang_overlay_end(etree_type* at, bool nocrossrefs, fill_type* fill, const char* region,
                      lang_output_section_phdr_list* phdrs, const char* lma_region);
