// Macro tables: the C preprocessor macros of one compilation unit. The inclusion tree
// says which file includes which and at what line; each definition of a name is kept
// with the range of source positions in which it is in force, and positions in different
// files compare as they would appear in the preprocessed text.
#pragma once

#include <type_traits>

#include "support/splay_tree.h"

struct obstack;
struct bcache;
struct macro_table;

struct macro_source_file {
  macro_table* table;
  const char* filename;
  macro_source_file* included_by;  // null for the main file
  int included_at_line;
  macro_source_file* includes;  // first included file, children in line order
  macro_source_file* next_included;
};
static_assert(std::is_trivially_destructible_v<macro_source_file>);

struct macro_table {
  struct obstack* obstack;  // null: heap, with individual frees
  struct bcache* bcache;    // null: private heap copies
  macro_source_file* main_source;
  splay_tree definitions;  // macro_key* -> macro_definition*
};
static_assert(std::is_trivially_destructible_v<macro_table>);

enum macro_kind { macro_object_like = 0, macro_function_like = 1 };

struct macro_key {
  macro_table* table;
  const char* name;
  macro_source_file* start_file;
  int start_line;
  macro_source_file* end_file;  // null: in force to the end of the unit
  int end_line;
};
static_assert(std::is_trivially_destructible_v<macro_key>);

struct macro_definition {
  macro_table* table;
  macro_kind kind;
  int argc;
  const char* const* argv;
  const char* replacement;
};
static_assert(std::is_trivially_destructible_v<macro_definition>);

macro_table* new_macro_table(struct obstack* obstack, struct bcache* bcache);
// Frees the inclusion tree and the definitions; a heap table's record goes with them.
void free_macro_table(macro_table* table);

macro_source_file* macro_set_main(macro_table* table, const char* filename);
macro_source_file* macro_main(macro_table* table);
macro_source_file* macro_include(macro_source_file* source, int line, const char* included);
macro_source_file* macro_lookup_inclusion(macro_source_file* source, const char* name);

void macro_define_object(macro_source_file* source, int line, const char* name, const char* replacement);
void macro_define_function(macro_source_file* source, int line, const char* name, int argc, const char** argv,
                           const char* replacement);
void macro_undef(macro_source_file* source, int line, const char* name);

macro_definition* macro_lookup_definition(macro_source_file* source, int line, const char* name);
macro_source_file* macro_definition_location(macro_source_file* source, int line, const char* name,
                                             int* definition_line);

// Negative, 0 or positive as (file1, line1) comes before, at or after (file2, line2); a null
// file is the end of the unit.
int compare_locations(macro_source_file* file1, int line1, macro_source_file* file2, int line2);

// A line of the main file past every definition, undefinition and inclusion the table
// records, so that what is in force there is what is in force at the end of the unit.
int macro_main_end_line(macro_table* table);
