// MRI script commands: lists of section orders, addresses, alignments and aliases that
// mri_build_statements turns into ordinary output-section statements at the script's end.
#pragma once

#include "vinder/script/expr.h"

void mri_sect(const char* name, etree_type* address);
void mri_absolute(const char* name);
void mri_add_order(const char* name);
void mri_set_align(const char* name, etree_type* expression);
void mri_set_alignmod(const char* name, etree_type* expression);
void mri_set_base(etree_type* expression);
void mri_load_file(const char* name);
void mri_define_public(const char* name, etree_type* expression);
void mri_set_format(const char* word);
void mri_set_output_name(const char* name);
void mri_alias(const char* new_name, const char* old_name, int number);
void mri_build_statements();
// Forgets every list (between the scripts of unit tests).
void mri_reset();
