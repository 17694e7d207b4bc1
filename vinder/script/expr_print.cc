// The tree printer of the map listing.
#include <cinttypes>
#include <cstdio>

#include "vinder/config.h"
#include "vinder/messages.h"
#include "vinder/script/expr.h"
#include "vinder/script/tokens.h"

namespace {

FILE* out() { return config.map_stream ? config.map_stream : stderr; }

struct operator_name {
  int code;
  const char* text;
};
const operator_name operator_names[] = {
    {INT, "int"}, {NAME, "NAME"}, {PLUSEQ, "+="}, {MINUSEQ, "-="}, {MULTEQ, "*="},
    {DIVEQ, "/="}, {LSHIFTEQ, "<<="}, {RSHIFTEQ, ">>="}, {ANDEQ, "&="}, {OREQ, "|="},
    {OROR, "||"}, {ANDAND, "&&"}, {EQ, "=="}, {NE, "!="}, {LE, "<="}, {GE, ">="},
    {LSHIFT, "<<"}, {RSHIFT, ">>"}, {ALIGN_K, "ALIGN"}, {BLOCK, "BLOCK"}, {QUAD, "QUAD"},
    {SQUAD, "SQUAD"}, {LONG, "LONG"}, {SHORT, "SHORT"}, {BYTE, "BYTE"},
    {SECTIONS, "SECTIONS"}, {SIZEOF_HEADERS, "SIZEOF_HEADERS"}, {MEMORY, "MEMORY"},
    {DEFINED, "DEFINED"}, {TARGET_K, "TARGET"}, {SEARCH_DIR, "SEARCH_DIR"}, {MAP, "MAP"},
    {ENTRY, "ENTRY"}, {NEXT, "NEXT"}, {ALIGNOF, "ALIGNOF"}, {SIZEOF, "SIZEOF"},
    {ADDR, "ADDR"}, {LOADADDR, "LOADADDR"}, {CONSTANT, "CONSTANT"}, {MAX_K, "MAX_K"},
    {REL, "relocatable"}, {DATA_SEGMENT_ALIGN, "DATA_SEGMENT_ALIGN"},
    {DATA_SEGMENT_RELRO_END, "DATA_SEGMENT_RELRO_END"},
    {DATA_SEGMENT_END, "DATA_SEGMENT_END"}, {ORIGIN, "ORIGIN"}, {LENGTH, "LENGTH"},
    {SEGMENT_START, "SEGMENT_START"},
};

}  // namespace

void expr_print_operator(int code, bool infix) {
  FILE* f = out();
  if (infix) fputc(' ', f);
  bool found = false;
  for (const operator_name& o : operator_names) {
    if (o.code == code) {
      fputs(o.text, f);
      found = true;
      break;
    }
  }
  if (!found) {
    if (code > 126) fprintf(f, "<code %d>", code);
    else fputc(code, f);
  }
  if (infix) fputc(' ', f);
}

void expr_print_tree(etree_type* tree) {
  FILE* f = out();
  if (!tree) {
    fputs("NULL TREE\n", f);
    return;
  }
  switch (tree->type.node_class) {
    case etree_value: fprintf(f, "0x%" PRIx32, tree->value.value); break;
    case etree_rel:
      if (tree->rel.section->owner) link_fprintf(f, "%B:", tree->rel.section->owner);
      fprintf(f, "%s+0x%" PRIx32, tree->rel.section->name, tree->rel.value);
      break;
    case etree_assign:
      fputs(tree->assign.dst, f);
      expr_print_operator(tree->type.node_code, true);
      expr_print_tree(tree->assign.src);
      break;
    case etree_provide:
    case etree_provided:
      fprintf(f, "PROVIDE (%s, ", tree->assign.dst);
      expr_print_tree(tree->assign.src);
      fputc(')', f);
      break;
    case etree_binary:
      fputc('(', f);
      expr_print_tree(tree->binary.lhs);
      expr_print_operator(tree->type.node_code, true);
      expr_print_tree(tree->binary.rhs);
      fputc(')', f);
      break;
    case etree_trinary:
      expr_print_tree(tree->trinary.cond);
      fputc('?', f);
      expr_print_tree(tree->trinary.lhs);
      fputc(':', f);
      expr_print_tree(tree->trinary.rhs);
      break;
    case etree_unary:
      expr_print_operator(tree->type.node_code, false);
      if (tree->unary.child) {
        fputs(" (", f);
        expr_print_tree(tree->unary.child);
        fputc(')', f);
      }
      break;
    case etree_assert:
      fputs("ASSERT (", f);
      expr_print_tree(tree->assert_s.child);
      fprintf(f, ", %s)", tree->assert_s.message);
      break;
    case etree_name:
      if (tree->type.node_code == NAME) {
        fputs(tree->name.name, f);
      } else {
        expr_print_operator(tree->type.node_code, false);
        if (tree->name.name) fprintf(f, " (%s)", tree->name.name);
      }
      break;
    default: VINDER_ABORT();
  }
}
