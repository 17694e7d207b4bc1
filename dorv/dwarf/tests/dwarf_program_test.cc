// The reader on clang's DWARF 2 and 3 programs, loaded in the process: partial symtabs
// and their keep rules, and the full symtabs' blocks, symbols and types.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <map>
#include <regex>
#include <set>
#include <string>
#include <vector>

#include "dorv/arch/tests/arch_env.h"
#include "dorv/dwarf/dwarf2read.h"
#include "dorv/errors/exceptions.h"
#include "dorv/objfiles/symfile.h"
#include "dorv/symtab/block.h"
#include "dorv/symtab/dictionary.h"
#include "dorv/symtab/lookup.h"
#include "dorv/symtab/symtab.h"
#include "dorv/types/dorvtypes.h"

namespace {

struct Loaded {
  objfile* obj = nullptr;
  explicit Loaded(const char* fixture) {
    ixo::dorv::test::init_architecture();
    std::string path = std::string(IXO_FIXTURE_DIR) + "/" + fixture;
    dorv_exception e = try_catch(RETURN_MASK_ALL, [&] { obj = symbol_file_add(path.c_str(), 0, nullptr, 0, 0); });
    EXPECT_EQ(e.reason, 0) << (e.message ? e.message : "");
  }
  ~Loaded() {
    if (obj != nullptr) free_objfile(obj);
  }
  // Partial symbols of every unit psymtab: "G name" / "S name" with domain and class.
  std::set<std::string> psymbols() const {
    std::set<std::string> out;
    partial_symtab* p;
    ALL_OBJFILE_PSYMTABS(obj, p) {
      for (int i = 0; i < p->n_global_syms; i++) add(out, "G", obj->global_psymbols.list[p->globals_offset + i]);
      for (int i = 0; i < p->n_static_syms; i++) add(out, "S", obj->static_psymbols.list[p->statics_offset + i]);
    }
    return out;
  }
  static void add(std::set<std::string>& out, const char* where, const partial_symbol* ps) {
    out.insert(std::string(where) + " " + SYMBOL_SEARCH_NAME(ps) + " " + std::to_string(PSYMBOL_DOMAIN(ps)) + "/" +
               std::to_string(PSYMBOL_CLASS(ps)));
  }
};

std::vector<std::string> names_of(const block* b) {
  std::vector<std::string> out;
  dict_iterator it;
  symbol* s;
  ALL_DICT_SYMBOLS(b->dict, it, s) out.push_back(SYMBOL_SEARCH_NAME(s));
  return out;
}

TEST(DwarfPartial, OnePsymtabPerUnitWithTheKeepRules) {
  Loaded c("dwarf_types");
  ASSERT_NE(c.obj, nullptr);
  int units = 0;
  partial_symtab* p;
  ALL_OBJFILE_PSYMTABS(c.obj, p) if (p->read_symtab_private != nullptr) {
    units++;
    EXPECT_STREQ(lbasename(p->filename), "types.c");
    EXPECT_LT(p->textlow, p->texthigh);
  }
  EXPECT_EQ(units, 1);
  // The header's code gets an include psymtab that depends on the unit; the unit's own
  // file does not.
  std::vector<std::string> includes;
  ALL_OBJFILE_PSYMTABS(c.obj, p) if (p->read_symtab_private == nullptr) {
    includes.push_back(lbasename(p->filename));
    ASSERT_EQ(p->number_of_dependencies, 1);
    EXPECT_NE(p->dependencies[0]->read_symtab_private, nullptr);
  }
  EXPECT_EQ(includes, std::vector<std::string>{"types.h"});
  std::set<std::string> got = c.psymbols();
  for (const char* want : {"G add 1/11", "G main 1/11", "G copy 1/11", "S helper 1/11", "G matrix 1/2", "S counter 1/2",
                           "G origin 1/2", "S point 2/9", "S point_t 1/9", "S point_alias 1/9", "S color 2/9",
                           "S RED 1/1", "S BLUE 1/1", "S word 2/9", "S int 1/9"})
    EXPECT_TRUE(got.count(want)) << want;
  // Parameters, locals, members and declarations are never partial symbols; a C
  // structure has no variable-domain twin.
  for (const char* absent : {"a", "b", "sum", "inner", "c", "buf", "x", "flag", "declared_elsewhere"})
    for (const char* prefix : {"G ", "S "})
      for (const std::string& s : got) EXPECT_NE(s.rfind(std::string(prefix) + absent + " ", 0), 0u) << s;
  EXPECT_FALSE(got.count("G point 1/9"));
}

// The text of a peer's run.
std::string peer(const std::string& command) {
  std::string out;
  FILE* p = popen(command.c_str(), "r");
  if (p == nullptr) return out;
  char buf[4096];
  size_t n;
  while ((n = fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
  pclose(p);
  return out;
}

TEST(DwarfPartial, RangesAndAddressesAgreeWithThePeers) {
  std::string file = std::string(IXO_FIXTURE_DIR) + "/dwarf_types";
  Loaded c("dwarf_types");
  ASSERT_NE(c.obj, nullptr);
  partial_symtab* unit = nullptr;
  partial_symtab* p;
  ALL_OBJFILE_PSYMTABS(c.obj, p) if (p->read_symtab_private != nullptr) unit = p;
  ASSERT_NE(unit, nullptr);
  // The unit's range is its DW_AT_low_pc and DW_AT_high_pc.
  std::string info = peer("/usr/bin/llvm-dwarfdump --debug-info " + file);
  std::smatch m;
  ASSERT_TRUE(std::regex_search(info, m, std::regex(R"(DW_AT_low_pc\s+\(0x([0-9a-f]+)\)\s+DW_AT_high_pc\s+\(0x([0-9a-f]+)\))")));
  EXPECT_EQ(unit->textlow, std::stoul(m[1], nullptr, 16));
  EXPECT_EQ(unit->texthigh, std::stoul(m[2], nullptr, 16));
  // Function and variable partial symbols sit at the linker's symbol values.
  std::string syms = peer("/usr/bin/llvm-readobj --symbols " + file);
  std::map<std::string, unsigned long> values;
  std::regex sym(R"(Name: (\S+)[^\n]*\n\s+Value: 0x([0-9A-Fa-f]+))");
  for (std::sregex_iterator it(syms.begin(), syms.end(), sym), end; it != end; ++it)
    values[(*it)[1]] = std::stoul((*it)[2], nullptr, 16);
  int checked = 0;
  for (int i = 0; i < unit->n_global_syms + unit->n_static_syms; i++) {
    const partial_symbol* ps = i < unit->n_global_syms ? c.obj->global_psymbols.list[unit->globals_offset + i]
                                                       : c.obj->static_psymbols.list[unit->statics_offset + i - unit->n_global_syms];
    if (PSYMBOL_CLASS(ps) != LOC_BLOCK && PSYMBOL_CLASS(ps) != LOC_STATIC) continue;
    auto v = values.find(SYMBOL_SEARCH_NAME(ps));
    ASSERT_NE(v, values.end()) << SYMBOL_SEARCH_NAME(ps);
    EXPECT_EQ(ps->ginfo.value.address, v->second) << SYMBOL_SEARCH_NAME(ps);
    checked++;
  }
  EXPECT_GE(checked, 8);
}

TEST(DwarfPartial, CplusScopesAndBothDomains) {
  Loaded c("dwarf_classes");
  ASSERT_NE(c.obj, nullptr);
  std::set<std::string> got = c.psymbols();
  for (const char* want : {"G outer 1/9", "G outer::inner 1/9", "G outer::A 2/9", "G outer::A 1/9", "G outer::C 2/9",
                           "G outer::C 1/9", "G outer::inner::deep(int) 1/11", "G (anonymous namespace) 1/9",
                           "S (anonymous namespace)::hidden(int&) 1/11", "G outer::C::count 1/2",
                           "G outer::C::C() 1/11"})
    EXPECT_TRUE(got.count(want)) << want;
}

TEST(DwarfFull, BlocksSymbolsAndLines) {
  Loaded c("dwarf_types");
  ASSERT_NE(c.obj, nullptr);
  symtab* st = nullptr;
  symbol* add = lookup_symbol("add", nullptr, VAR_DOMAIN, nullptr, &st);
  ASSERT_NE(add, nullptr);
  ASSERT_EQ(SYMBOL_CLASS(add), LOC_BLOCK);
  ASSERT_NE(st, nullptr);
  EXPECT_STREQ(st->debugformat, "DWARF 2");
  EXPECT_EQ(st->language, language_c);
  const block* fb = add->ginfo.value.block;
  EXPECT_EQ(names_of(fb), (std::vector<std::string>{"a", "b", "sum"}));
  blockvector* bv = st->blockvector;
  ASSERT_GE(bv->nblocks, 4);
  EXPECT_EQ(BLOCKVECTOR_BLOCK(bv, GLOBAL_BLOCK)->superblock, nullptr);
  EXPECT_EQ(BLOCKVECTOR_BLOCK(bv, STATIC_BLOCK)->superblock, BLOCKVECTOR_BLOCK(bv, GLOBAL_BLOCK));
  std::vector<std::string> statics = names_of(BLOCKVECTOR_BLOCK(bv, STATIC_BLOCK));
  EXPECT_NE(std::find(statics.begin(), statics.end(), "counter"), statics.end());
  std::vector<std::string> globals = names_of(BLOCKVECTOR_BLOCK(bv, GLOBAL_BLOCK));
  EXPECT_NE(std::find(globals.begin(), globals.end(), "matrix"), globals.end());
  // The nested lexical block holds "inner" and lies inside add's block.
  bool found_inner = false;
  for (int i = FIRST_LOCAL_BLOCK; i < bv->nblocks; i++) {
    block* b = BLOCKVECTOR_BLOCK(bv, i);
    if (b->function == nullptr && names_of(b) == std::vector<std::string>{"inner"}) {
      found_inner = true;
      EXPECT_EQ(b->superblock, fb);
      EXPECT_GE(b->startaddr, fb->startaddr);
      EXPECT_LE(b->endaddr, fb->endaddr);
    }
  }
  EXPECT_TRUE(found_inner);
  // The parameters of a function block count as arguments, the local does not.
  for (const char* n : {"a", "b"})
    EXPECT_EQ(SYMBOL_CLASS(lookup_block_symbol(fb, n, nullptr, VAR_DOMAIN)), LOC_COMPUTED_ARG) << n;
  EXPECT_EQ(SYMBOL_CLASS(lookup_block_symbol(fb, "sum", nullptr, VAR_DOMAIN)), LOC_COMPUTED);
  symbol* counter = lookup_symbol("counter", fb, VAR_DOMAIN, nullptr, nullptr);
  ASSERT_NE(counter, nullptr);
  EXPECT_EQ(SYMBOL_CLASS(counter), LOC_STATIC);
  EXPECT_NE(counter->ginfo.value.address, 0u);
  // Line tables are sorted; every file of the line table has a symtab.
  ASSERT_NE(st->linetable, nullptr);
  for (int i = 1; i < st->linetable->nitems; i++) EXPECT_LE(st->linetable->item[i - 1].pc, st->linetable->item[i].pc);
  bool header = false;
  symtab* s;
  ALL_OBJFILE_SYMTABS(c.obj, s) header |= strcmp(lbasename(s->filename), "types.h") == 0;
  EXPECT_TRUE(header);
}

type* var_type(const char* name) {
  symbol* s = lookup_symbol(name, nullptr, VAR_DOMAIN, nullptr, nullptr);
  EXPECT_NE(s, nullptr) << name;
  return s != nullptr ? s->type : nullptr;
}

TEST(DwarfFull, CTypesAsTheSourceSaysThem) {
  Loaded c("dwarf_types");
  ASSERT_NE(c.obj, nullptr);
  // int matrix[2][3]: clang gives the lengths with DW_AT_count.
  type* m = var_type("matrix");
  ASSERT_NE(m, nullptr);
  ASSERT_EQ(TYPE_CODE(m), TYPE_CODE_ARRAY);
  EXPECT_EQ(TYPE_ARRAY_HIGH_BOUND(m), 1);
  type* row = TYPE_TARGET_TYPE(m);
  ASSERT_EQ(TYPE_CODE(row), TYPE_CODE_ARRAY);
  EXPECT_EQ(TYPE_ARRAY_LOW_BOUND(row), 0);
  EXPECT_EQ(TYPE_ARRAY_HIGH_BOUND(row), 2);
  EXPECT_EQ(TYPE_CODE(TYPE_TARGET_TYPE(row)), TYPE_CODE_INT);

  // A typedef chain down to the structure with its bit fields.
  type* alias = var_type("origin");
  ASSERT_EQ(TYPE_CODE(alias), TYPE_CODE_TYPEDEF);
  EXPECT_STREQ(TYPE_NAME(alias), "point_alias");
  type* pt = check_typedef(alias);
  ASSERT_EQ(TYPE_CODE(pt), TYPE_CODE_STRUCT);
  EXPECT_STREQ(TYPE_TAG_NAME(pt), "point");
  ASSERT_EQ(TYPE_NFIELDS(pt), 4);
  struct {
    const char* name;
    int bitpos, bitsize;
  } fields[] = {{"x", 0, 0}, {"y", 32, 0}, {"flag", 64, 3}, {"mode", 67, 5}};
  for (int i = 0; i < 4; i++) {
    EXPECT_STREQ(TYPE_FIELD_NAME(pt, i), fields[i].name);
    EXPECT_EQ(TYPE_FIELD_BITPOS(pt, i), fields[i].bitpos) << fields[i].name;
    EXPECT_EQ(static_cast<int>(TYPE_FIELD_BITSIZE(pt, i)), fields[i].bitsize) << fields[i].name;
  }

  type* u = var_type("w");
  EXPECT_EQ(TYPE_CODE(u), TYPE_CODE_UNION);
  EXPECT_EQ(TYPE_LENGTH(u), 4);

  // Enumerations: signed with a negative enumerator, unsigned otherwise.
  symbol* color = lookup_symbol("color", nullptr, STRUCT_DOMAIN, nullptr, nullptr);
  ASSERT_NE(color, nullptr);
  type* ct = color->type;
  ASSERT_EQ(TYPE_CODE(ct), TYPE_CODE_ENUM);
  EXPECT_FALSE(TYPE_UNSIGNED(ct));
  ASSERT_EQ(TYPE_NFIELDS(ct), 3);
  EXPECT_STREQ(TYPE_FIELD_NAME(ct, 0), "RED");
  EXPECT_EQ(TYPE_FIELD_BITPOS(ct, 0), -1);
  EXPECT_TRUE(TYPE_UNSIGNED(var_type("lvl")));
  symbol* blue = lookup_symbol("BLUE", nullptr, VAR_DOMAIN, nullptr, nullptr);
  ASSERT_NE(blue, nullptr);
  EXPECT_EQ(SYMBOL_CLASS(blue), LOC_CONST);
  EXPECT_EQ(blue->ginfo.value.ivalue, 1);

  // Restrict-qualified parameters read as the types they qualify.
  symbol* copy = lookup_symbol("copy", nullptr, VAR_DOMAIN, nullptr, nullptr);
  ASSERT_NE(copy, nullptr);
  type* ft = copy->type;
  ASSERT_EQ(TYPE_CODE(ft), TYPE_CODE_FUNC);
  EXPECT_TRUE(TYPE_PROTOTYPED(ft));
  ASSERT_EQ(TYPE_NFIELDS(ft), 2);
  EXPECT_EQ(TYPE_CODE(TYPE_FIELD_TYPE(ft, 0)), TYPE_CODE_PTR);
  EXPECT_EQ(TYPE_CODE(TYPE_TARGET_TYPE(TYPE_FIELD_TYPE(ft, 0))), TYPE_CODE_INT);
  EXPECT_TRUE(TYPE_CONST(TYPE_TARGET_TYPE(TYPE_FIELD_TYPE(ft, 1))));
}

TEST(DwarfFull, CplusClassesWithBasesAndMethods) {
  Loaded c("dwarf_classes");
  ASSERT_NE(c.obj, nullptr);
  symtab* st = nullptr;
  symbol* cs = lookup_symbol("outer::C", nullptr, STRUCT_DOMAIN, nullptr, &st);
  ASSERT_NE(cs, nullptr);
  ASSERT_NE(st, nullptr);
  EXPECT_EQ(st->language, language_cplus);
  type* ct = cs->type;
  ASSERT_EQ(TYPE_CODE(ct), TYPE_CODE_STRUCT);
  EXPECT_STREQ(TYPE_TAG_NAME(ct), "outer::C");
  ASSERT_EQ(TYPE_N_BASECLASSES(ct), 2);
  EXPECT_STREQ(TYPE_FIELD_NAME(ct, 0), "outer::A");
  EXPECT_EQ(TYPE_FIELD_BITPOS(ct, 0), 0);
  EXPECT_STREQ(TYPE_FIELD_NAME(ct, 1), "outer::B");
  EXPECT_EQ(TYPE_FIELD_BITPOS(ct, 1), 64);
  symbol* rs = lookup_symbol("outer::R", nullptr, STRUCT_DOMAIN, nullptr, nullptr);
  ASSERT_NE(rs, nullptr);
  ASSERT_EQ(TYPE_N_BASECLASSES(rs->type), 2);
  EXPECT_EQ(TYPE_FIELD_BITPOS(rs->type, 0), 0);
  EXPECT_EQ(TYPE_FIELD_BITPOS(rs->type, 1), 32);
  // The static member is a static field named by its linkage name.
  bool has_count = false;
  for (int i = 0; i < TYPE_NFIELDS(ct); i++)
    if (strcmp(TYPE_FIELD_NAME(ct, i), "count") == 0) has_count = TYPE_FIELD_STATIC(ct, i);
  EXPECT_TRUE(has_count);

  symbol* as = lookup_symbol("outer::A", nullptr, STRUCT_DOMAIN, nullptr, nullptr);
  ASSERT_NE(as, nullptr);
  type* at = as->type;
  ASSERT_GE(TYPE_NFIELDS(at), 2);
  EXPECT_EQ(strncmp(TYPE_FIELD_NAME(at, 0), "_vptr", 5), 0);
  EXPECT_EQ(TYPE_VPTR_FIELDNO(at), 0);
  ASSERT_GE(TYPE_NFN_FIELDS(at), 1);
  bool has_get = false;
  for (int i = 0; i < TYPE_NFN_FIELDS(at); i++)
    if (strcmp(TYPE_FN_FIELDLIST_NAME(at, i), "get") == 0) {
      has_get = true;
      member_function* f = TYPE_FN_FIELDLIST1(at, i);
      EXPECT_EQ(TYPE_CODE(f[0].type), TYPE_CODE_METHOD);
      EXPECT_FALSE(TYPE_FN_FIELD_STATIC_P(f, 0));
    }
  EXPECT_TRUE(has_get);

  // A reference parameter, and the function in the anonymous namespace.
  symbol* hidden = lookup_symbol("(anonymous namespace)::hidden(int&)", nullptr, VAR_DOMAIN, nullptr, nullptr);
  ASSERT_NE(hidden, nullptr);
  ASSERT_EQ(TYPE_NFIELDS(hidden->type), 1);
  EXPECT_EQ(TYPE_CODE(TYPE_FIELD_TYPE(hidden->type, 0)), TYPE_CODE_REF);
  symbol* take = lookup_symbol("take(int&&)", nullptr, VAR_DOMAIN, nullptr, nullptr);
  ASSERT_NE(take, nullptr);
  ASSERT_EQ(TYPE_NFIELDS(take->type), 1);
  EXPECT_EQ(TYPE_CODE(TYPE_FIELD_TYPE(take->type, 0)), TYPE_CODE_REF);
}

// The unit cache after the hand-made program's second unit was expanded: the first unit,
// which a DW_FORM_ref_addr of the second points into, was loaded with it and is a
// dependency of it. A unit is freed once it is older than the limit, unless a unit young
// enough depends on it; the dependency does not keep the unit that depends.
TEST(DwarfFull, CachedUnitsAgeWithTheirDependencies) {
  Loaded c("dwarf_hand");
  ASSERT_NE(c.obj, nullptr);
  int saved_age = dwarf2_max_cache_age;
  dwarf2_max_cache_age = 2;
  ASSERT_NE(lookup_symbol("shared", nullptr, VAR_DOMAIN, nullptr, nullptr), nullptr);
  ASSERT_EQ(dwarf2_per_objfile->n_comp_units, 2);
  dwarf2_per_cu_data* first = dwarf2_per_objfile->all_comp_units[0];
  dwarf2_per_cu_data* second = dwarf2_per_objfile->all_comp_units[1];
  ASSERT_NE(first->cu, nullptr);
  ASSERT_NE(second->cu, nullptr);
  EXPECT_EQ(second->cu->dependencies, std::vector<dwarf2_per_cu_data*>{first});
  // The second unit in use: the first stays however old it grows.
  for (int i = 0; i < 4; i++) {
    second->cu->last_used = 0;
    age_cached_comp_units();
    ASSERT_NE(first->cu, nullptr) << i;
  }
  EXPECT_GT(first->cu->last_used, dwarf2_max_cache_age);
  // The first unit in use: the second, aged once since its last use, goes two agings on.
  for (int i = 0; i < 2; i++) {
    first->cu->last_used = 0;
    ASSERT_NE(second->cu, nullptr) << i;
    age_cached_comp_units();
  }
  EXPECT_EQ(second->cu, nullptr);
  ASSERT_NE(first->cu, nullptr);
  // Neither in use: the first, aged once since its last use, goes two agings on too.
  age_cached_comp_units();
  ASSERT_NE(first->cu, nullptr);
  age_cached_comp_units();
  EXPECT_EQ(first->cu, nullptr);
  EXPECT_EQ(dwarf2_per_objfile->read_in_chain, nullptr);
  dwarf2_max_cache_age = saved_age;
}

TEST(DwarfFull, HandMadeLineProgramRows) {
  Loaded c("dwarf_hand");
  ASSERT_NE(c.obj, nullptr);
  symtab* st = nullptr;
  symbol* func = lookup_symbol("func", nullptr, VAR_DOMAIN, nullptr, &st);
  ASSERT_NE(func, nullptr);
  CORE_ADDR f = func->ginfo.value.block->startaddr;
  std::map<std::string, std::vector<std::pair<int, CORE_ADDR>>> rows;
  symtab* s;
  ALL_OBJFILE_SYMTABS(c.obj, s) {
    if (s->linetable == nullptr) continue;
    for (int i = 0; i < s->linetable->nitems; i++)
      rows[s->filename].push_back({s->linetable->item[i].line, s->linetable->item[i].pc - f});
  }
  // A special opcode (+4, line +1) whose row moves to the function's entry, const_add_pc
  // (+17), a file change ending the first file's run at the new file's first row.
  using Rows = std::vector<std::pair<int, CORE_ADDR>>;
  EXPECT_EQ(rows["hand.c"], (Rows{{2, 0}, {2, 21}, {0, 24}}));
  EXPECT_EQ(rows["/inc/inc.h"], (Rows{{10, 24}, {0, 26}}));
  // The pointer of byte size 2 has a type of its own; the cached pointer to int keeps 4.
  type* var = lookup_symbol("var", nullptr, VAR_DOMAIN, nullptr, nullptr)->type;
  EXPECT_EQ(TYPE_CODE(var), TYPE_CODE_PTR);
  EXPECT_EQ(TYPE_LENGTH(var), 2);
  EXPECT_EQ(TYPE_LENGTH(lookup_pointer_type(TYPE_TARGET_TYPE(var))), 4);
  // DW_AT_upper_bound 4 gives five elements; a string type of byte size 8.
  type* vec = lookup_symbol("vec", nullptr, VAR_DOMAIN, nullptr, nullptr)->type;
  EXPECT_EQ(TYPE_ARRAY_HIGH_BOUND(vec), 4);
  EXPECT_EQ(TYPE_LENGTH(vec), 20);
  type* text = lookup_symbol("text", nullptr, VAR_DOMAIN, nullptr, nullptr)->type;
  EXPECT_EQ(TYPE_CODE(text), TYPE_CODE_STRING);
  EXPECT_EQ(TYPE_LENGTH(text), 8);
  // The second unit's variable is typed by a DW_FORM_ref_addr into the first unit: expanding
  // it loads both and shares the first unit's type.
  symbol* shared = lookup_symbol("shared", nullptr, VAR_DOMAIN, nullptr, nullptr);
  ASSERT_NE(shared, nullptr);
  EXPECT_EQ(shared->type, TYPE_TARGET_TYPE(var));
  EXPECT_STREQ(TYPE_NAME(shared->type), "int");
}

}  // namespace
