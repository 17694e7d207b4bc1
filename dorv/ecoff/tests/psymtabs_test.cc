// The first pass: externals and their minimal symbols, one partial symtab per file
// descriptor with its text range, native and stabs local symbols, dependencies.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "dorv/ecoff/mdebug_internal.h"
#include "dorv/ecoff/tests/ecoff_builder.h"
#include "dorv/objfiles/minsyms.h"
#include "dorv/objfiles/objfiles.h"
#include "dorv/objfiles/symfile.h"
#include "dorv/symtab/complaints.h"

using namespace ecoff_test;

namespace {

// Complaints are looked up by their unfilled format, so the text must match the reader's string
// exactly, "%s" included.
int count(const char* fmt) { return complaint_count(symfile_complaints, fmt); }

partial_symtab* find_pst(objfile* obj, const char* name) {
  for (partial_symtab* p = obj->psymtabs; p != nullptr; p = p->next)
    if (strcmp(p->filename, name) == 0) return p;
  return nullptr;
}

// "name/class" of each partial symbol of a list of the psymtab, in order (statics) or
// sorted (globals); STRUCT_DOMAIN ones are marked "struct ".
std::vector<std::string> psyms(partial_symtab* pst, bool global) {
  objfile* obj = pst->objfile;
  // All psymtabs of an objfile share the two lists; each one owns the run that starts at its
  // offset and has its count.
  partial_symbol** list = global ? obj->global_psymbols.list + pst->globals_offset
                                 : obj->static_psymbols.list + pst->statics_offset;
  int n = global ? pst->n_global_syms : pst->n_static_syms;
  std::vector<std::string> out;
  for (int i = 0; i < n; i++) {
    std::string s = PSYMBOL_DOMAIN(list[i]) == STRUCT_DOMAIN ? "struct " : "";
    out.push_back(s + list[i]->ginfo.name + "/" + std::to_string(PSYMBOL_CLASS(list[i])));
  }
  return out;
}

// Builds an expected entry in the form psyms gives, taking the number from the enumeration so that
// no test spells it out.
std::string cls(const char* name, address_class c) { return std::string(name) + "/" + std::to_string(c); }

// A procedure: stProc at value with its auxiliary end index and return type, parameters,
// and the stEnd carrying its size.
void proc(Builder& b, const char* name, unsigned st, unsigned sc, zel_vma value, zel_vma size, int nparams = 0) {
  // The end index is one past the stEnd. With first 1 and one parameter, the procedure is 1, the
  // parameter 2 and the stEnd 3, so the auxiliary word holds 1 + 2 + 1 = 4.
  int first = static_cast<int>(b.cur().syms.size());
  int a = b.aux(static_cast<uint32_t>(first + 2 + nparams));
  // The type word must come straight after the end index, since the parameters refer to it as a +
  // 1.
  b.aux(tir_word(btInt));
  b.sym(name, st, sc, value, a);
  for (int i = 0; i < nparams; i++) b.sym("p", stParam, scAbs, 8 + 4 * i, a + 1);
  b.sym(name, stEnd, scText, size, first);
}

TEST(EcoffPsymtabs, ExternalsFilesAndDependencies) {
  Objfile o;
  Builder b;
  b.file("main.c", 0x1000);
  b.sym("main.c", stFile, scText, 0, 12);
  proc(b, "main", stProc, scText, 0x1000, 0x40, 1);
  proc(b, "remote", stProc, scData, 0x1800, 0x10);  // not text: no psymbol, no range
  int tint = b.aux(tir_word(btInt));
  b.sym("counter", stStatic, scData, 0x2000, tint);
  b.sym("myint", stTypedef, scInfo, 0, tint);
  b.sym("K", stConstant, scInfo, 7, 0);
  b.sym("mystery", 40, scInfo, 0, 0);
  b.sym("main.c", stEnd, scText, 0, 0);
  // These are file numbers, and with three files the valid ones are 0 to 2.
  b.cur().rfds = {0, 1, 5, 0, 2};
  b.pdr(1, 0x1000, -1, -1, 0, -1);

  b.file("util.c", 0x1100);
  b.sym("util.c", stFile, scText, 0, 9);
  proc(b, "helper", stProc, scText, 0x1100, 0x20);
  // Index 6 is one past the stEnd of point, which is symbol 5. The enumeration below has no stEnd,
  // and its 9 is one past GREEN, symbol 8.
  b.sym("point", stStruct, scInfo, 8, 6);
  b.sym("x", stMember, scInfo, 0, indexNil);
  b.sym("point", stEnd, scInfo, 0, 0);
  b.sym("colour", stBlock, scInfo, 0, 9);  // an enumeration by its first member
  b.sym("RED", stMember, scInfo, 0, indexNil);
  b.sym("GREEN", stMember, scInfo, 1, indexNil);
  b.pdr(1, 0x1100, -1, -1, 0, -1);

  b.file("empty.c");

  b.ext(0, "main", stProc, scText, 0x1000);
  b.ext(0, "counter_g", stGlobal, scData, 0x2004);
  b.ext(0, "buf", stGlobal, scCommon, 64);
  b.ext(1, "printf", stProc, scUndefined, 0);
  // File number -1 is accepted as belonging to no file, so abs_sym still gets a minimal symbol; 7
  // is out of range and its external is dropped with a complaint.
  b.ext(-1, "abs_sym", stGlobal, scAbs, 5);
  b.ext(7, "lost", stGlobal, scData, 0);
  b.ext(1, "odd", stBlock, scData, 0x2100);
  read_psymtabs(o.obj, b);

  partial_symtab* m = find_pst(o.obj, "main.c");
  partial_symtab* u = find_pst(o.obj, "util.c");
  ASSERT_NE(m, nullptr);
  ASSERT_NE(u, nullptr);
  EXPECT_EQ(find_pst(o.obj, "empty.c"), nullptr);
  EXPECT_EQ(m->textlow, 0x1000u);
  // The end is 0x1000 + 0x40. Had remote counted, it would be 0x1800 + 0x10 = 0x1810.
  EXPECT_EQ(m->texthigh, 0x1040u);
  EXPECT_EQ(u->texthigh, 0x1120u);
  // main is both a local procedure and an external but is listed once. The common buf gives no
  // entry.
  EXPECT_EQ(psyms(m, true),
            (std::vector<std::string>{cls("counter_g", LOC_STATIC), cls("main", LOC_BLOCK)}));
  EXPECT_EQ(psyms(m, false), (std::vector<std::string>{cls("counter", LOC_STATIC), cls("myint", LOC_TYPEDEF),
                                                       cls("K", LOC_CONST)}));
  // The member x gives no partial symbol, while the enumerators RED and GREEN become constants of
  // their own.
  EXPECT_EQ(psyms(u, false), (std::vector<std::string>{"struct " + cls("point", LOC_TYPEDEF),
                                                       "struct " + cls("colour", LOC_TYPEDEF), cls("RED", LOC_CONST),
                                                       cls("GREEN", LOC_CONST)}));
  // helper has no external record and is still global, because it is an stProc. odd is listed in
  // spite of the complaint about its type.
  EXPECT_EQ(psyms(u, true), (std::vector<std::string>{cls("helper", LOC_BLOCK), cls("odd", LOC_STATIC)}));
  EXPECT_EQ(count("unknown external symbol %s"), 2);  // as a minimal symbol, then as a psymbol

  // Entry 0 is never a dependency, 5 is no file, the file itself and empty.c are skipped.
  ASSERT_EQ(m->number_of_dependencies, 1);
  EXPECT_EQ(m->dependencies[0], u);
  EXPECT_EQ(count("bad file number %ld"), 1);
  EXPECT_EQ(count("bad ifd for external symbol: %d (max %ld)"), 1);
  EXPECT_EQ(count("unknown local symbol %s"), 1);
  // The unknown type 40 of mystery is reported by this second message as well, and the symbol is
  // left out of the static list above.
  EXPECT_EQ(count("with type %d"), 1);

  // The type tells the scope apart: the external counter_g is mst_data, the file's own static
  // counter is mst_file_data.
  struct Min {
    const char* name;
    CORE_ADDR address;
    minimal_symbol_type type;
  } mins[] = {{"main", 0x1000, mst_text}, {"counter_g", 0x2004, mst_data}, {"abs_sym", 5, mst_abs},
              {"counter", 0x2000, mst_file_data}};
  for (const Min& want : mins) {
    minimal_symbol* ms = lookup_minimal_symbol(want.name, nullptr, o.obj);
    ASSERT_NE(ms, nullptr) << want.name;
    EXPECT_EQ(SYMBOL_VALUE_ADDRESS(ms), want.address) << want.name;
    EXPECT_EQ(MSYMBOL_TYPE(ms), want.type) << want.name;
  }
  for (const char* none : {"buf", "printf", "lost", "remote"})
    EXPECT_EQ(lookup_minimal_symbol(none, nullptr, o.obj), nullptr) << none;
}

// A file without symbols gets no psymtab, and an external of file -1 does not bring one into
// being, though its minimal symbol is still installed.
TEST(EcoffPsymtabs, OnlyThePlaceholderLeavesNoPsymtabs) {
  Objfile o;
  Builder b;
  b.file("nothing.c");
  b.ext(-1, "lonely", stGlobal, scData, 0x40);
  read_psymtabs(o.obj, b);
  EXPECT_EQ(o.obj->psymtabs, nullptr);
  EXPECT_NE(lookup_minimal_symbol("lonely", nullptr, o.obj), nullptr);
}

// In an ELF file with ".mdebug" the ELF symbol table gave the minimal symbols: the
// externals give none, the local static procedures and statics still do.
TEST(EcoffPsymtabs, ElfWithMdebugTakesNoExternalMinimalSymbols) {
  Objfile o(IXO_FIXTURE_DIR "/ecoff_mdebug.o");
  Builder b;
  b.file("e.c", 0x10);
  // The end index 3 is one past the stEnd, symbol 2. The next word, tint, stands at a + 1 and so
  // also serves as the type word of local_proc.
  int a = b.aux(3);
  int tint = b.aux(tir_word(btInt));
  b.sym("e.c", stFile, scText, 0, 0);
  b.sym("local_proc", stStaticProc, scText, 0x10, a);
  b.sym("local_proc", stEnd, scText, 4, 1);
  b.sym("local_var", stStatic, scData, 0x20, tint);
  b.ext(0, "global_var", stGlobal, scData, 0x24);
  read_psymtabs(o.obj, b);
  EXPECT_EQ(lookup_minimal_symbol("global_var", nullptr, o.obj), nullptr);
  EXPECT_NE(lookup_minimal_symbol("local_proc", nullptr, o.obj), nullptr);
  EXPECT_NE(lookup_minimal_symbol("local_var", nullptr, o.obj), nullptr);
  EXPECT_NE(find_pst(o.obj, "e.c"), nullptr);
}

// Bad counts in a file descriptor, a procedure end that points backwards, a block index
// that points backwards: complaints and a pass that ends.
TEST(EcoffPsymtabs, CorruptDescriptorsAndIndexes) {
  Objfile o;
  Builder b;
  b.file("bad.c", 0x100);
  // This end index of 0 lies before loop, which is symbol 1. Following it would return the pass to
  // symbol 0 again and again; the index 0 of blk does the same.
  int back = b.aux(0);
  b.sym("bad.c", stFile, scText, 0, 0);
  b.sym("loop", stProc, scText, 0x100, back);
  b.sym("blk", stStruct, scInfo, 4, 0);
  // The file has a single auxiliary word, so 5000 is far outside its table.
  b.sym("far", stProc, scText, 0x200, 5000);
  b.file("huge.c");
  b.sym("huge.c", stFile, scText, 0, 0);
  // The count is spoiled after layout, so the header totals stay right and 1 << 30 symbols cannot
  // fit in a table of five.
  b.fdr_patches.push_back({1, [](FDR& f) { f.csym = 1 << 30; }});
  read_psymtabs(o.obj, b);
  // One complaint for each of loop, blk and far shows that the pass carries on past a bad index to
  // the symbols after it.
  EXPECT_EQ(count("bad proc end in aux found from symbol %s"), 1);
  EXPECT_EQ(count("bad aux index at block symbol %s"), 1);
  EXPECT_EQ(count("bad aux index at symbol %s"), 1);
  EXPECT_EQ(count("file descriptor %d lies partly outside the symbol tables"), 1);
  EXPECT_EQ(find_pst(o.obj, "huge.c"), nullptr);
}

// Stabs wrapped in ECOFF records.
int stab(Builder& b, const char* text, unsigned type, zel_vma value = 0) {
  // The stab type travels in the index field, added to CODE_MASK, and the stab string is the
  // symbol's name.
  return b.sym(text, stNil, scInfo, value, CODE_MASK + type);
}

TEST(EcoffPsymtabs, StabsInEcoff) {
  Objfile o;
  Builder b;
  b.file("s.c", 0x3000);
  b.sym("s.c", stFile, scText, 0, 0);
  // This marker comes right after the stFile symbol and tells the reader that the file's records
  // carry stabs.
  b.sym("@stabs", stNil, scInfo, 0, 0);
  stab(b, "/src/", 0x64);
  stab(b, "early:F1", 0x24, 0x2f00);  // no source file yet
  stab(b, "s.c", 0x64, 0x3000);
  // The string ends in one backslash, which continues it in the next record: "fo" and "o:G1" join
  // to "foo:G1", the global foo expected below.
  stab(b, "fo\\", 0x20);
  stab(b, "o:G1", 0x20);
  stab(b, "fn:F1", 0x24, 0x3000);
  stab(b, "colour:T2=eRED:0,GREEN:1,;", 0x80);
  // The blank name gives no tag symbol, but the enumerators still count. Their list is split over
  // two records, so TWO is found only if the continuation works.
  stab(b, " :T3=eONE:1,\\", 0x80);
  stab(b, "TWO:2,;", 0x80);
  stab(b, "q:Z", 0x80);
  stab(b, "nothing", 0x99);
  // The stabs take up symbols too: sproc is 13 and its stEnd 14, so the end index is 15.
  int a = b.aux(15);
  b.sym("sproc", stStaticProc, scText, 0x3100, a);
  b.sym("sproc", stEnd, scText, 0x30, 0);
  read_psymtabs(o.obj, b);

  partial_symtab* s = find_pst(o.obj, "s.c");
  ASSERT_NE(s, nullptr);
  // early is listed although it came before the source file name; it is also the one function
  // complained about, since fn follows that name.
  EXPECT_EQ(psyms(s, true), (std::vector<std::string>{cls("early", LOC_BLOCK), cls("fn", LOC_BLOCK),
                                                      cls("foo", LOC_STATIC)}));
  EXPECT_EQ(psyms(s, false),
            (std::vector<std::string>{"struct " + cls("colour", LOC_TYPEDEF), cls("RED", LOC_CONST),
                                      cls("GREEN", LOC_CONST), cls("ONE", LOC_CONST), cls("TWO", LOC_CONST)}));
  EXPECT_EQ(count("function `%s' appears to be defined outside of all compilation units"), 1);
  EXPECT_EQ(count("unknown symbol descriptor `%c'"), 1);
  EXPECT_EQ(count("unknown symbol type %s"), 1);
  minimal_symbol* ms = lookup_minimal_symbol("sproc", nullptr, o.obj);
  ASSERT_NE(ms, nullptr);
  EXPECT_EQ(MSYMBOL_TYPE(ms), mst_file_text);
  // The native procedure among the stabs sets the end of the range: 0x3100 + 0x30 = 0x3130.
  EXPECT_EQ(s->texthigh, 0x3130u);
}

}  // namespace
