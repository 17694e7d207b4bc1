// Two hand-made COFF units read whole: symtabs per ".file", the function block of a
// ".bf"/".ef" pair with its parameters, locals, lexical block and line numbers, SDB
// structures, enumerations and arrays, a tag used before it is defined, and a typedef of a
// pointer to a structure one unit leaves incomplete that the other unit completes.
#include <gtest/gtest.h>

#include <string>

#include "dorv/coff/tests/coff_table.h"
#include "dorv/objfiles/minsyms.h"
#include "dorv/objfiles/symtab_dump.h"
#include "dorv/print/c_print.h"
#include "dorv/types/dorvtypes.h"
#include "zel/coff/coff_records.h"

using namespace coff_reader_test;

namespace {

Table two_units() {
  Table t;
  t.obj.sections.push_back(section(".text", TEXT, 0, 0x40));
  t.obj.sections.push_back(section(".data", DATA, 0x100, 0x20));
  int file_a = t.add(make(".file", -2, C_FILE, 0, 0, {file_aux("/src/lib/a.c")}));
  t.add(make(".text", 1, C_STAT, 0, 0, {coff_test::section_aux(0x40, 0, 3, 0, 0)}));
  int point = t.add(make("point", -2, C_STRTAG, 0, T_STRUCT, {tag_aux(8, 0)}));
  t.add(make("x", -2, C_MOS, 0, T_INT));
  t.add(make("y", -2, C_MOS, 4, T_INT));
  t.add(make(".eos", -2, C_EOS, 8, 0, {tag_aux(8, 0, point)}));
  t.at(point).aux[0] = tag_aux(8, t.count);
  int color = t.add(make("color", -2, C_ENTAG, 0, T_ENUM, {tag_aux(4, 0)}));
  t.add(make("RED", -2, C_MOE, 0, T_MOE));
  t.add(make("GREEN", -2, C_MOE, 5, T_MOE));
  t.add(make(".eos", -2, C_EOS, 4, 0, {tag_aux(4, 0, color)}));
  t.at(color).aux[0] = tag_aux(4, t.count);
  int node = t.add(make("node", -2, C_STRTAG, 0, T_STRUCT, {tag_aux(0, 0)}));
  t.at(node).aux[0] = tag_aux(0, t.count);
  t.add(make("node_p", -2, C_TPDEF, 0, ptr(T_STRUCT), {ref_aux(node)}));
  int add_fn = t.add(make("_add", 1, C_EXT, 0x10, fcn(T_INT), {function_aux(0x20, 0)}));
  t.add(make(".bf", 1, C_FCN, 0x10, 0, {coff_test::line_aux(10)}));
  t.add(make("a", -1, C_ARG, 8, T_INT));
  t.add(make("sum", -1, C_AUTO, static_cast<uint32_t>(-4), T_INT));
  t.add(make(".bb", 1, C_BLOCK, 0x14, 0, {coff_test::line_aux(2)}));
  t.add(make("inner", -1, C_AUTO, static_cast<uint32_t>(-8), T_INT));
  t.add(make(".eb", 1, C_BLOCK, 0x1c, 0, {coff_test::line_aux(3)}));
  t.add(make(".ef", 1, C_FCN, 0x2e, 0, {coff_test::line_aux(4)}));
  t.add(make("_origin", 2, C_EXT, 0, T_STRUCT, {ref_aux(point, 8)}));
  t.add(make("_table", 2, C_EXT, 8, ary(T_INT), {dims_aux(4)}));
  int forward = t.add(make("_forward", 2, C_EXT, 0x18, ptr(T_STRUCT), {ref_aux(0)}));
  t.add(make("_hue", 2, C_STAT, 0x1c, T_ENUM, {ref_aux(color, 4)}));
  int file_b = t.add(make(".file", -2, C_FILE, 0, 0, {file_aux("b.c")}));
  t.at(file_a).value = file_b;
  int node_b = t.add(make("node", -2, C_STRTAG, 0, T_STRUCT, {tag_aux(8, 0)}));
  t.add(make("v", -2, C_MOS, 0, T_INT));
  t.add(make("next", -2, C_MOS, 4, ptr(T_STRUCT), {ref_aux(node_b)}));
  t.add(make(".eos", -2, C_EOS, 8, 0, {tag_aux(8, 0, node_b)}));
  t.at(node_b).aux[0] = tag_aux(8, t.count);
  t.add(make("node_p", -2, C_TPDEF, 0, ptr(T_STRUCT), {ref_aux(node_b)}));
  int later = t.add(make("later", -2, C_STRTAG, 0, T_STRUCT, {tag_aux(1, 0)}));
  t.add(make("z", -2, C_MOS, 0, T_CHAR));
  t.add(make(".eos", -2, C_EOS, 1, 0, {tag_aux(1, 0, later)}));
  t.at(later).aux[0] = tag_aux(1, t.count);
  t.at(forward).aux[0] = ref_aux(later);
  // The last file announces the first global: from there on the symbols are "_globals_".
  int tail = t.add(make("_a_long_global_name", 2, C_EXT, 0x1c, T_INT));
  t.at(file_b).value = tail;
  // The function's line numbers: its symbol-index entry, then two lines relative to the
  // ".bf" line 10, then the next function's entry.
  t.obj.sections[0].lines = {{static_cast<uint32_t>(add_fn), 0}, {0x13, 2}, {0x18, 3}, {0, 0}};
  uint32_t lines = first_line_position(t.obj);
  t.at(add_fn).aux[0] = function_aux(0x20, lines);
  return t;
}

std::string type_text(type* t, int show = 1) {
  return ixo::dorv::test::printed([&](ui_file* f) { type_print(t, "", f, show); });
}

TEST(CoffUnits, SymtabsBlocksAndLines) {
  Loaded l(two_units().obj);
  ASSERT_NE(l.obj, nullptr) << l.error;
  // The pass's first, empty-named unit leaves no symtab.
  EXPECT_EQ(l.symtab_names(), (std::vector<std::string>{"_globals_", "b.c", "a.c"}));
  symtab* globals = l.find("_globals_");
  ASSERT_NE(globals, nullptr);
  // A name of more than eight characters comes from the string table.
  EXPECT_NE(symbol_in(BLOCKVECTOR_BLOCK(globals->blockvector, GLOBAL_BLOCK), "a_long_global_name"), nullptr);
  symtab* a = l.find("a.c");
  ASSERT_NE(a, nullptr);
  EXPECT_STREQ(a->debugformat, "COFF");
  const block* global = BLOCKVECTOR_BLOCK(a->blockvector, GLOBAL_BLOCK);
  const block* file = BLOCKVECTOR_BLOCK(a->blockvector, STATIC_BLOCK);

  symbol* add = symbol_in(global, "add");
  ASSERT_NE(add, nullptr);
  EXPECT_EQ(SYMBOL_CLASS(add), LOC_BLOCK);
  EXPECT_EQ(type_text(add->type, 0), "int (int)");
  const block* body = add->ginfo.value.block;
  EXPECT_EQ(body->startaddr, 0x10u);
  EXPECT_EQ(body->endaddr, 0x30u);
  symbol* a_arg = symbol_in(body, "a");
  ASSERT_NE(a_arg, nullptr);
  EXPECT_EQ(SYMBOL_CLASS(a_arg), LOC_ARG);
  EXPECT_EQ(a_arg->ginfo.value.ivalue, 8);
  ASSERT_NE(symbol_in(body, "sum"), nullptr);
  EXPECT_EQ(SYMBOL_CLASS(symbol_in(body, "sum")), LOC_LOCAL);
  EXPECT_EQ(symbol_in(body, "inner"), nullptr);
  // The lexical block inside it.
  const block* inner = nullptr;
  for (int i = FIRST_LOCAL_BLOCK; i < a->blockvector->nblocks; i++)
    if (BLOCKVECTOR_BLOCK(a->blockvector, i)->superblock == body) inner = BLOCKVECTOR_BLOCK(a->blockvector, i);
  ASSERT_NE(inner, nullptr);
  EXPECT_EQ(inner->startaddr, 0x14u);
  EXPECT_EQ(inner->endaddr, 0x1cu);
  EXPECT_EQ(names_in(inner), std::vector<std::string>{"inner"});

  // Lines: ".bf" line + number - 1 at each entry's address; the next function's entry ends.
  ASSERT_NE(a->linetable, nullptr);
  ASSERT_EQ(a->linetable->nitems, 2);
  EXPECT_EQ(a->linetable->item[0].line, 11);
  EXPECT_EQ(a->linetable->item[0].pc, 0x13u);
  EXPECT_EQ(a->linetable->item[1].line, 12);
  EXPECT_EQ(a->linetable->item[1].pc, 0x18u);

  // Externals are moved by their section's address; statics land in the file block.
  symbol* origin = symbol_in(global, "origin");
  ASSERT_NE(origin, nullptr);
  EXPECT_EQ(origin->ginfo.value.address, 0x100u);
  EXPECT_EQ(type_text(origin->type, 0), "struct point");
  symbol* hue = symbol_in(file, "hue");
  ASSERT_NE(hue, nullptr);
  EXPECT_EQ(SYMBOL_CLASS(hue), LOC_STATIC);
  EXPECT_EQ(hue->ginfo.value.address, 0x11cu);
  EXPECT_EQ(type_text(hue->type, 0), "enum color");

  minimal_symbol* m = lookup_minimal_symbol("add", nullptr, l.obj);
  ASSERT_NE(m, nullptr);
  EXPECT_EQ(MSYMBOL_TYPE(m), mst_text);
  EXPECT_EQ(SYMBOL_VALUE_ADDRESS(m), 0x10u);
  m = lookup_minimal_symbol("table", nullptr, l.obj);
  ASSERT_NE(m, nullptr);
  EXPECT_EQ(MSYMBOL_TYPE(m), mst_data);
  EXPECT_EQ(SYMBOL_VALUE_ADDRESS(m), 0x108u);
  m = lookup_minimal_symbol("hue", nullptr, l.obj);
  ASSERT_NE(m, nullptr);
  EXPECT_EQ(MSYMBOL_TYPE(m), mst_file_data);
}

// The dump of the global unit, of no language of its own, prints its symbols' types.
TEST(CoffUnits, TheGlobalUnitIsDumpedInTheCurrentLanguage) {
  Loaded l(two_units().obj);
  ASSERT_NE(l.obj, nullptr) << l.error;
  std::string out = l.dir.file("symbols.txt");
  std::string args = out + " _globals_";
  maintenance_print_symbols(args.data(), 0);
  std::string dump = ixo::test::read_file(out);
  EXPECT_NE(dump.find("Language: unknown\n"), std::string::npos) << dump;
  EXPECT_NE(dump.find(" int a_long_global_name; static at 0x"), std::string::npos) << dump;
  EXPECT_EQ(dump.find("unimplemented"), std::string::npos) << dump;
}

TEST(CoffUnits, SdbTypes) {
  Loaded l(two_units().obj);
  ASSERT_NE(l.obj, nullptr) << l.error;
  symtab* a = l.find("a.c");
  ASSERT_NE(a, nullptr);
  const block* global = BLOCKVECTOR_BLOCK(a->blockvector, GLOBAL_BLOCK);
  const block* file = BLOCKVECTOR_BLOCK(a->blockvector, STATIC_BLOCK);

  symbol* point = symbol_in(file, "point", STRUCT_DOMAIN);
  ASSERT_NE(point, nullptr);
  EXPECT_EQ(SYMBOL_CLASS(point), LOC_TYPEDEF);
  type* pt = point->type;
  EXPECT_EQ(TYPE_LENGTH(pt), 8);
  ASSERT_EQ(TYPE_NFIELDS(pt), 2);
  EXPECT_STREQ(TYPE_FIELD_NAME(pt, 1), "y");
  EXPECT_EQ(TYPE_FIELD_BITPOS(pt, 1), 32);
  EXPECT_EQ(type_text(pt), "struct point {\n    int x;\n    int y;\n}");

  symbol* color = symbol_in(file, "color", STRUCT_DOMAIN);
  ASSERT_NE(color, nullptr);
  type* ct = color->type;
  EXPECT_EQ(TYPE_CODE(ct), TYPE_CODE_ENUM);
  EXPECT_EQ(TYPE_LENGTH(ct), 4);
  EXPECT_TRUE(TYPE_UNSIGNED(ct));
  ASSERT_EQ(TYPE_NFIELDS(ct), 2);
  EXPECT_STREQ(TYPE_FIELD_NAME(ct, 0), "RED");
  EXPECT_EQ(TYPE_FIELD_BITPOS(ct, 1), 5);
  symbol* green = symbol_in(file, "GREEN");
  ASSERT_NE(green, nullptr);
  EXPECT_EQ(SYMBOL_CLASS(green), LOC_CONST);
  EXPECT_EQ(green->type, ct);

  symbol* table = symbol_in(global, "table");
  ASSERT_NE(table, nullptr);
  EXPECT_EQ(type_text(table->type, 0), "int [4]");

  // Used before its tag: the same type, complete once the tag is read.
  symbol* forward = symbol_in(global, "forward");
  ASSERT_NE(forward, nullptr);
  EXPECT_EQ(type_text(forward->type, 0), "struct later *");
  EXPECT_EQ(TYPE_LENGTH(TYPE_TARGET_TYPE(forward->type)), 1);

  // The incomplete structure behind a.c's typedef takes b.c's complete one.
  symbol* node_p = symbol_in(file, "node_p");
  ASSERT_NE(node_p, nullptr);
  EXPECT_EQ(SYMBOL_CLASS(node_p), LOC_TYPEDEF);
  type* node = TYPE_TARGET_TYPE(node_p->type);
  EXPECT_EQ(TYPE_LENGTH(node), 8);
  ASSERT_EQ(TYPE_NFIELDS(node), 2);
  EXPECT_STREQ(TYPE_FIELD_NAME(node, 1), "next");
}

}  // namespace
