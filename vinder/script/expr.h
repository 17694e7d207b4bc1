// Expression trees of scripts and their evaluation. Nodes live in the statement arena
// and are never freed before exit; every node remembers where it was read, so that a
// message raised when the tree is evaluated later names the script line it came from.
#pragma once

#include <cstdint>
#include <type_traits>

#include "zel/zel.h"

struct fill_type;

enum node_class : int {
  etree_binary = 0,
  etree_trinary = 1,
  etree_unary = 2,
  etree_name = 3,
  etree_assign = 4,
  etree_provide = 5,
  etree_provided = 6,
  etree_value = 7,
  etree_assert = 8,
  etree_rel = 9,
};

// Where a node was read: the script's name (or the --defsym text), and the line.
struct expr_origin {
  const char* file;  // null for the built-in script
  bool defsym;
  unsigned line;
};

union etree_type;

struct node_header {
  int node_code;
  expr_origin origin;
  node_class node_class;
};

struct etree_binary_type { node_header type; etree_type* lhs; etree_type* rhs; };
struct etree_trinary_type { node_header type; etree_type* cond; etree_type* lhs; etree_type* rhs; };
struct etree_unary_type { node_header type; etree_type* child; };
struct etree_name_type { node_header type; const char* name; };
struct etree_assign_type { node_header type; const char* dst; etree_type* src; bool hidden; };
struct etree_value_type { node_header type; zel_vma value; const char* str; };
struct etree_assert_type { node_header type; etree_type* child; const char* message; };
struct etree_rel_type { node_header type; zel_section* section; zel_vma value; };

union etree_type {
  node_header type;
  etree_binary_type binary;
  etree_trinary_type trinary;
  etree_unary_type unary;
  etree_name_type name;
  etree_assign_type assign;
  etree_value_type value;
  etree_assert_type assert_s;
  etree_rel_type rel;
};
static_assert(std::is_trivially_destructible_v<etree_type>);

enum lang_phase_type : int { phase_parse = 0, phase_mark = 1, phase_allocate = 2, phase_final = 3 };
enum data_segment_state : int {
  seg_none = 0, seg_aligned = 1, seg_relro_marked = 2, seg_ended = 3,
  seg_relro_retry = 4, seg_page_retry = 5,
};

struct etree_value_result {
  bool valid_p;
  zel_vma value;
  const char* str;
  zel_section* section;
};

struct data_segment_record {
  data_segment_state phase;
  zel_vma base, min_base, relro_end, end, pagesize, maxpagesize;
};

struct lang_output_section_statement_type;

struct expr_state_t {
  etree_value_result result;
  lang_phase_type phase;
  zel_vma dot;
  zel_vma* dotp;
  zel_section* section;
  bool assigning_to_dot;
  data_segment_record dataseg;
};
extern expr_state_t expld;
// Grows with every sizing and assignment pass; DEFINED compares against it.
extern int statement_iteration;

// Constructors.
etree_type* expr_number(zel_vma value);
etree_type* expr_big_number(zel_vma value, const char* digits);
etree_type* expr_section_relative(zel_section* section, zel_vma offset);
etree_type* expr_binary(int op, etree_type* lhs, etree_type* rhs);
etree_type* expr_unary(int op, etree_type* child);
etree_type* expr_conditional(int op, etree_type* cond, etree_type* lhs, etree_type* rhs);
etree_type* expr_name(int op, const char* name);
etree_type* expr_assign(int op, const char* dst, etree_type* src);
etree_type* expr_provide(const char* dst, etree_type* src, bool hidden);
etree_type* expr_assert(etree_type* tree, const char* message);

// Evaluation.
void expr_evaluate(etree_type* tree);
void expr_evaluate_at(etree_type* tree, zel_section* section, zel_vma* location);
zel_vma expr_value_or(etree_type* tree, zel_vma def, const char* what);
zel_vma expr_absolute_value_or(etree_type* tree, zel_vma def, const char* what);
fill_type* expr_fill_value(etree_type* tree, fill_type* def, const char* what);
void expr_prepare_sections(etree_type* tree);

// The tree printer (on the map stream, or standard error without one).
void expr_print_tree(etree_type* tree);
void expr_print_operator(int code, bool infix);

// DEFINED tracking.
void definedness_init();
void definedness_track(const char* name);
void definedness_update(const char* name, zel_link_hash_entry* entry);
int definedness_iteration(const char* name);

// The origin the message printer's %S uses while a tree is evaluated (none outside).
extern const expr_origin* evaluating_origin;
