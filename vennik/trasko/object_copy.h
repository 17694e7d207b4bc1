// What one call of copy_one_object keeps while it runs, and the per-section steps it
// walks over the input's sections.
#pragma once

#include <vector>

#include "vennik/trasko/copier.h"

struct object_copy {
  symbol_table input_symbols;
  symbol_table output_symbols;
  // The sections that list symbols by index, each with the input symbols it lists: the
  // output's lists name those the output keeps.
  struct symbol_list {
    zel_section* section;
    std::vector<zel_symbol*> symbols;
  };
  std::vector<symbol_list> symbol_lists;
};
// The state of the copy in progress.
object_copy& current_copy();

zel_symbol* group_id_symbol(zel* input, zel_section* section);
void setup_section(zel* input, zel_section* isection, void* output);
void copy_section_data(zel* input, zel_section* isection, void* output);
// Whether every section to be copied holds no more than the input file does; reports the
// first that claims more.
bool section_sizes_fit(zel* input);
// Gives each listing section of the output the kept symbols it lists.
bool set_symbol_lists(zel* output, const symbol_table& kept);
bool section_load_order(const zel_section* a, const zel_section* b);
