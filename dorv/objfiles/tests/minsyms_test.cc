// Minimal symbols and objfiles: installing (sort, compaction, terminator, merging), the
// lookup by pc over zero-size and nested symbols, name interning, and relocation of an
// objfile's tables. The objfile is the machine's 32-bit C library opened without reading
// its symbols, so that its sections give real address ranges.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "dorv/errors/exceptions.h"
#include "dorv/objfiles/symfile.h"
#include "dorv/tests/test_env.h"
#include "zel/zel.h"

namespace {

struct Objfile {
  objfile* obj = nullptr;
  zel_section* text = nullptr;

  Objfile() {
    zel_init();
    zel* file = zel_openr("/usr/lib/i386-linux-gnu/libc.so.6", "default");
    EXPECT_NE(file, nullptr);
    EXPECT_TRUE(zel_check_format(file, zel_object));
    obj = allocate_objfile(file, 0);
    text = zel_get_section_by_name(file, ".text");
    EXPECT_NE(text, nullptr);
    obj->num_sections = static_cast<int>(file->section_count);
    obj->section_offsets = static_cast<CORE_ADDR*>(xcalloc(obj->num_sections, sizeof(CORE_ADDR)));
    obj->sect_index_text = text->index;
    init_minimal_symbol_collection();
  }
  ~Objfile() {
    xfree(obj->section_offsets);
    obj->section_offsets = nullptr;
    free_objfile(obj);
  }

  CORE_ADDR at(CORE_ADDR offset) const { return text->vma + offset; }
  minimal_symbol* add(const char* name, CORE_ADDR offset, unsigned long size = 0, minimal_symbol_type type = mst_text) {
    minimal_symbol* m = prim_record_minimal_symbol_and_info(name, at(offset), type, nullptr, text->index, text, obj);
    if (m != nullptr) m->size = size;
    return m;
  }
  // Names in table order.
  std::vector<std::string> names() const {
    std::vector<std::string> out;
    for (int i = 0; i < obj->minimal_symbol_count; i++) out.push_back(obj->msymbols[i].ginfo.name);
    return out;
  }
  std::string by_pc(CORE_ADDR offset) const {
    minimal_symbol* m = lookup_minimal_symbol_by_pc(at(offset));
    return m != nullptr ? m->ginfo.name : "(none)";
  }
};

void discard_collection() { do_cleanups(make_cleanup_discard_minimal_symbols()); }

TEST(MinimalSymbols, InstallSortsCompactsAndTerminates) {
  Objfile f;
  f.add("b", 0x20);
  f.add("a", 0x20);
  f.add("same", 0x10, 0, mst_text);
  f.add("same", 0x10, 0, mst_unknown);
  f.add("first", 0x0);
  // More than one bunch of entries.
  for (int i = 0; i < 300; i++) f.add(("z" + std::to_string(i)).c_str(), 0x100 + i);
  install_minimal_symbols(f.obj);
  discard_collection();

  ASSERT_EQ(f.obj->minimal_symbol_count, 4 + 300);
  std::vector<std::string> names = f.names();
  EXPECT_EQ(std::vector<std::string>(names.begin(), names.begin() + 4),
            (std::vector<std::string>{"first", "same", "a", "b"}));
  // The survivor of the two "same" entries keeps the known type.
  EXPECT_EQ(f.obj->msymbols[1].type, mst_text);
  const minimal_symbol& end = f.obj->msymbols[f.obj->minimal_symbol_count];
  EXPECT_EQ(end.ginfo.name, nullptr);
  EXPECT_EQ(end.ginfo.value.address, 0u);
  EXPECT_EQ(end.type, mst_unknown);

  // A second install merges with the first table.
  init_minimal_symbol_collection();
  f.add("between", 0x18);
  install_minimal_symbols(f.obj);
  discard_collection();
  EXPECT_EQ(f.obj->minimal_symbol_count, 5 + 300);
  EXPECT_EQ(f.names()[2], "between");
  EXPECT_EQ(lookup_minimal_symbol("between", nullptr, nullptr), &f.obj->msymbols[2]);
  EXPECT_EQ(lookup_minimal_symbol("z299", nullptr, f.obj)->ginfo.value.address, f.at(0x100 + 299));
}

TEST(MinimalSymbols, LookupByPc) {
  Objfile f;
  f.add("outer", 0x100, 0x100);  // [0x100, 0x200)
  f.add("inner", 0x120, 0x10);   // nested in outer
  f.add("label", 0x140);         // zero-size, inside outer
  f.add("sized", 0x300, 0x10);   // ends at 0x310
  f.add("mark", 0x308);          // zero-size, inside sized
  f.add("zero1", 0x400);
  f.add("zero2", 0x408);
  install_minimal_symbols(f.obj);
  discard_collection();

  struct Case {
    CORE_ADDR pc;
    const char* expect;
  } cases[] = {
      {0x0ff, "(none)"},  // below the first symbol
      {0x100, "outer"},   {0x125, "inner"},
      {0x135, "outer"},   // past inner's end, inside outer
      {0x140, "outer"},   // a sized symbol covering pc wins over a zero-size one nearer
      {0x1ff, "outer"},   {0x305, "sized"},
      {0x30a, "sized"},   // sized covers pc although a zero-size symbol lies between
      {0x310, "mark"},    // sized ends before pc: the zero-size symbol met on the way
      {0x200, "label"},   // the walk stops at inner, which ends before pc: the zero-size one met
      {0x404, "zero1"},   {0x500, "zero2"},  // the highest zero-size symbol below pc
  };
  for (const Case& c : cases) EXPECT_EQ(f.by_pc(c.pc), c.expect) << std::hex << c.pc;
  EXPECT_EQ(lookup_minimal_symbol_by_pc(0x10), nullptr);  // in no section
}

TEST(MinimalSymbols, LookupByPcWithoutZeroSizeFallback) {
  Objfile f;
  f.add("only", 0x10, 0x8);
  install_minimal_symbols(f.obj);
  discard_collection();
  EXPECT_EQ(f.by_pc(0x14), "only");
  EXPECT_EQ(f.by_pc(0x18), "(none)");
}

TEST(MinimalSymbols, LookupByNamePrefersExternalThenFileLocalThenTrampoline) {
  Objfile f;
  f.add("f", 0x10, 0, mst_file_text)->filename = const_cast<char*>("a.c");
  f.add("g", 0x20, 0, mst_file_text)->filename = const_cast<char*>("a.c");
  f.add("g", 0x30, 0, mst_text);
  f.add("t", 0x40, 0, mst_solib_trampoline);
  install_minimal_symbols(f.obj);
  discard_collection();
  EXPECT_EQ(lookup_minimal_symbol("f", "dir/a.c", nullptr)->ginfo.value.address, f.at(0x10));
  EXPECT_EQ(lookup_minimal_symbol("f", "b.c", nullptr), nullptr);
  EXPECT_EQ(lookup_minimal_symbol("g", "a.c", nullptr)->type, mst_text);
  EXPECT_EQ(lookup_minimal_symbol("t", nullptr, nullptr)->type, mst_solib_trampoline);
  EXPECT_EQ(lookup_minimal_symbol_text("f", nullptr)->type, mst_file_text);
}

TEST(MinimalSymbols, Hashes) {
  EXPECT_EQ(msymbol_hash(""), 0u);
  EXPECT_EQ(msymbol_hash("a"), 97u - 113u);
  EXPECT_EQ(msymbol_hash("ab"), (97u - 113u) * 67u + 98u - 113u);
  EXPECT_EQ(msymbol_hash_iw("f oo(int)"), msymbol_hash("foo"));
  EXPECT_EQ(msymbol_hash_iw("foo[abi:cxx11][abi:x](int)"), msymbol_hash("foo"));
  // Characters are signed bytes.
  EXPECT_EQ(msymbol_hash("\xe9"), static_cast<unsigned>(-23 - 113));
}

TEST(SymbolNames, InterningSharesNamesAndDemanglesOnce) {
  Objfile f;
  general_symbol_info a{}, b{}, c{};
  symbol_init_language_specific(&a, language_auto);
  symbol_set_names(&a, "_Z5twicei", 9, f.obj);
  EXPECT_EQ(a.language, language_cplus);
  EXPECT_STREQ(symbol_natural_name(&a), "twice(int)");
  // A hit takes the stored names and leaves the language as the caller set it.
  symbol_init_language_specific(&b, language_auto);
  symbol_set_names(&b, "_Z5twiceiXYZ", 9, f.obj);
  EXPECT_EQ(b.name, a.name);
  EXPECT_EQ(b.language_specific.cplus_specific.demangled_name, a.language_specific.cplus_specific.demangled_name);
  EXPECT_EQ(b.language, language_auto);
  // Java names have entries of their own, without the prefix in the stored name.
  symbol_init_language_specific(&c, language_java);
  symbol_set_names(&c, "_Z5twicei", 9, f.obj);
  EXPECT_NE(c.name, a.name);
  EXPECT_STREQ(c.name, "_Z5twicei");
  // Ada names are private copies, looked up by their linkage names.
  general_symbol_info d{};
  symbol_init_language_specific(&d, language_ada);
  symbol_set_names(&d, "pkg__proc", 9, f.obj);
  EXPECT_STREQ(symbol_search_name(&d), "pkg__proc");
  EXPECT_EQ(d.language_specific.cplus_specific.demangled_name, nullptr);
}

TEST(Objfiles, RelocationMovesEveryTable) {
  Objfile f;
  f.add("fn", 0x10, 0x10);
  install_minimal_symbols(f.obj);
  discard_collection();
  f.obj->entry_point = f.at(0x10);
  partial_symtab* pst = allocate_psymtab("x.c", f.obj);
  pst->textlow = f.at(0x10);
  pst->texthigh = f.at(0x20);
  obj_section* text_section = nullptr;
  for (obj_section* s = f.obj->sections; s < f.obj->sections_end; s++)
    if (s->the_zel_section == f.text) text_section = s;
  ASSERT_NE(text_section, nullptr);
  CORE_ADDR old_start = text_section->addr;

  std::vector<CORE_ADDR> offsets(f.obj->num_sections, 0);
  objfile_relocate(f.obj, offsets.data());  // no change at all
  EXPECT_EQ(f.obj->msymbols[0].ginfo.value.address, f.at(0x10));

  offsets[f.text->index] = 0x10000;
  objfile_relocate(f.obj, offsets.data());
  EXPECT_EQ(f.obj->msymbols[0].ginfo.value.address, f.at(0x10) + 0x10000);
  EXPECT_EQ(lookup_minimal_symbol("fn", nullptr, nullptr), &f.obj->msymbols[0]);
  EXPECT_EQ(text_section->addr, old_start + 0x10000);
  EXPECT_EQ(f.obj->entry_point, f.at(0x10) + 0x10000);
  EXPECT_EQ(pst->textlow, f.at(0x10) + 0x10000);
  EXPECT_EQ(pst->texthigh, f.at(0x20) + 0x10000);
  EXPECT_EQ(f.obj->section_offsets[f.text->index], 0x10000u);
  EXPECT_EQ(lookup_minimal_symbol_by_pc(f.at(0x18) + 0x10000), &f.obj->msymbols[0]);
}

TEST(Objfiles, AnonymousObjfileAndLanguagesByName) {
  init_filename_language_table();
  objfile* obj = allocate_objfile(nullptr, OBJF_SHARED);
  EXPECT_STREQ(obj->name, "<<anonymous objfile>>");
  EXPECT_EQ(obj->sections, obj->sections_end);
  objfile_purge_solibs();  // a shared-library objfile not added by the user goes
  EXPECT_EQ(object_files, nullptr);

  struct {
    const char* name;
    enum language lang;
  } cases[] = {{"x.c", language_c}, {"x.C", language_cplus}, {"noext", language_unknown},
               {"", language_unknown}, {"dir.d/file", language_unknown}, {"a/b.cc", language_cplus}};
  for (const auto& c : cases) EXPECT_EQ(deduce_language_from_filename(c.name), c.lang) << c.name;
  EXPECT_EQ(deduce_language_from_filename(nullptr), language_unknown);
}

TEST(PartialSymbols, ListsGrowAndSymbolsAreShared) {
  Objfile f;
  init_psymbol_list(f.obj, 5);
  EXPECT_EQ(f.obj->global_psymbols.size, 0);
  const partial_symbol* first = nullptr;
  for (int i = 0; i < 256; i++) {
    const partial_symbol* p = add_psymbol_to_list("same", 4, VAR_DOMAIN, LOC_STATIC, &f.obj->global_psymbols, 0,
                                                  0x1234, language_c, f.obj);
    if (i == 0) {
      first = p;
      EXPECT_EQ(f.obj->global_psymbols.size, 255);
    }
    EXPECT_EQ(p, first);
  }
  EXPECT_EQ(f.obj->global_psymbols.size, 510);
  EXPECT_EQ(f.obj->global_psymbols.next - f.obj->global_psymbols.list, 256);
  EXPECT_EQ(PSYMBOL_CLASS(first), LOC_STATIC);
  EXPECT_EQ(PSYMBOL_DOMAIN(first), VAR_DOMAIN);
}

}  // namespace
