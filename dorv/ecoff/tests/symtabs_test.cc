// The full pass: native symtabs with their procedures, blocks, line numbers and
// procedure information; structured types and typedefs; stabs files; the glue.
#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <string>
#include <vector>

#include "dorv/arch/dorvarch.h"
#include "dorv/arch/registry.h"
#include "dorv/ecoff/mdebug_internal.h"
#include "dorv/ecoff/tests/ecoff_builder.h"
#include "dorv/errors/exceptions.h"
#include "dorv/objfiles/objfiles.h"
#include "dorv/objfiles/symfile.h"
#include "dorv/symtab/block.h"
#include "dorv/symtab/complaints.h"
#include "dorv/symtab/dictionary.h"
#include "dorv/types/dorvtypes.h"
#include "zel/zel.h"

using namespace ecoff_test;

namespace {

// Complaints are looked up by their unexpanded format string, so the argument keeps its `%s` or
// `0x%x` and has to match the reporting site's text exactly.
int count(const char* fmt) { return complaint_count(symfile_complaints, fmt); }

// A null result has two sources: no psymtab has that filename, which also records a test failure,
// or psymtab_to_symtab itself returned null. The marker-only stabs test relies on the second case
// passing quietly.
symtab* expand(objfile* obj, const char* name) {
  for (partial_symtab* p = obj->psymtabs; p != nullptr; p = p->next)
    if (strcmp(p->filename, name) == 0) return psymtab_to_symtab(p);
  ADD_FAILURE() << "no psymtab " << name;
  return nullptr;
}

// The domain has to match as well as the name: structure, union and enumeration tags are found
// only with STRUCT_DOMAIN, and the procedure information symbol with LABEL_DOMAIN. An absent
// symbol gives null, so callers assert on the result before using it where a miss should not crash
// the test.
symbol* in_block(const block* b, const char* name, int domain = VAR_DOMAIN) {
  dict_iterator it;
  symbol* s;
  ALL_DICT_SYMBOLS(b->dict, it, s) {
    if (strcmp(SYMBOL_LINKAGE_NAME(s), name) == 0 && SYMBOL_DOMAIN(s) == domain) return s;
  }
  return nullptr;
}

// Collects names of every domain in the dictionary's iteration order, so comparing the result with
// a list checks the order as well as the contents.
std::vector<std::string> names(const block* b) {
  std::vector<std::string> out;
  dict_iterator it;
  symbol* s;
  ALL_DICT_SYMBOLS(b->dict, it, s) { out.push_back(SYMBOL_LINKAGE_NAME(s)); }
  return out;
}

// A procedure's two auxiliary words: its end index and its return type.
int proc_aux(Builder& b, int end, uint32_t ret) {
  // The end index must come first with the return type in the very next word, because the
  // procedure symbol carries only the index of the first one. The end index is one past the
  // closing stEnd: main closes at symbol 14, so its word holds 15.
  int a = b.aux(static_cast<uint32_t>(end));
  b.aux(ret);
  return a;
}

TEST(EcoffSymtabs, ProceduresBlocksLinesAndProcedureInformation) {
  Objfile o;
  Builder b;
  b.file("prog.c", 0x1000);
  int tint = b.aux(tir_word(btInt));
  int tcharpp = b.aux(tir_word(btChar, {tqPtr, tqPtr}));
  int amain = proc_aux(b, 15, tir_word(btInt));
  int aalias = proc_aux(b, 14, tir_word(btInt));
  int ahelper = proc_aux(b, 18, tir_word(btVoid));
  // The numbers at the line ends are local symbol indexes, and the index arguments depend on them.
  // A file or block opener stores the index one past its stEnd, an stEnd stores its opener's
  // index, and a procedure reaches its end through its auxiliary words. Inserting a symbol means
  // renumbering all of these.
  b.sym("prog.c", stFile, scText, 0, 19);       // 0
  b.sym("main", stProc, scText, 0x1000, amain);  // 1
  b.sym("argc", stParam, scAbs, 8, tint);        // 2
  b.sym("argv", stParam, scAbs, 12, tcharpp);    // 3
  b.sym(nullptr, stBlock, scText, 0, 12);        // 4: the procedure's own outermost block
  b.sym("i", stLocal, scAbs, static_cast<zel_vma>(-4), tint);  // 5
  // Block values are offsets from the procedure's address, not addresses: 0x10 here and 0x20 at
  // the matching stEnd become 0x1010 to 0x1020 for a procedure at 0x1000.
  b.sym(nullptr, stBlock, scText, 0x10, 9);      // 6: a nested block
  b.sym("j", stLocal, scRegister, 3, tint);      // 7
  b.sym(nullptr, stEnd, scText, 0x20, 6);        // 8
  b.sym(nullptr, stBlock, scText, 0, 11);        // 9: a block at the procedure's address
  b.sym(nullptr, stEnd, scText, 0, 9);           // 10
  b.sym(nullptr, stEnd, scText, 0, 4);           // 11
  b.sym("alias", stProc, scText, 0x1000, aalias);  // 12: at main's own address
  b.sym("alias", stEnd, scText, 0x10, 12);         // 13
  b.sym("main", stEnd, scText, 0x40, 1);           // 14
  b.sym("helper", stStaticProc, scText, 0x1040, ahelper);  // 15
  b.sym("flag", stParam, scRegister, 2, tint);             // 16
  b.sym("helper", stEnd, scText, 0x20, 15);                // 17
  b.sym("prog.c", stEnd, scText, 0, 0);                    // 18
  b.cur().lines = {0x00, 0x10, 0x8f, 0x01, 0x00, 0x00, 0x00};
  b.pdr(1, 0x1000, 10, 20, 0);
  // The final 5 is the offset of helper's line bytes, just past the five bytes that belong to
  // main, so it changes whenever main's packed lines do.
  b.pdr(15, 0x1040, 30, 31, 5);
  b.pdr(40, 0x1080, -1, -1, 7);  // names no symbol of the file
  b.ext(0, "main", stProc, scText, 0x1000);
  read_psymtabs(o.obj, b);

  symtab* st = expand(o.obj, "prog.c");
  ASSERT_NE(st, nullptr);
  EXPECT_STREQ(st->debugformat, "ECOFF");
  EXPECT_EQ(st->primary, 1);
  const blockvector* bv = st->blockvector;
  const block* global = bv->block[GLOBAL_BLOCK];
  const block* stat = bv->block[STATIC_BLOCK];

  // Sorted by start, the larger end first: main, the block at main's address (given
  // main's range), alias, the nested block, helper.
  ASSERT_EQ(bv->nblocks, 7);
  // Seven blocks are the global and static ones plus five local ones. Symbol 4, main's own
  // outermost block, adds no entry of its own; its contents go into main's block.
  std::vector<std::pair<CORE_ADDR, CORE_ADDR>> ranges;
  for (int i = FIRST_LOCAL_BLOCK; i < bv->nblocks; i++) ranges.push_back({bv->block[i]->startaddr, bv->block[i]->endaddr});
  EXPECT_EQ(ranges, (std::vector<std::pair<CORE_ADDR, CORE_ADDR>>{
                        {0x1000, 0x1040}, {0x1000, 0x1040}, {0x1000, 0x1010}, {0x1010, 0x1020}, {0x1040, 0x1060}}));
  // The global and static blocks span all the functions, from main's start at 0x1000 to helper's
  // end at 0x1040 + 0x20 = 0x1060.
  EXPECT_EQ(global->startaddr, 0x1000u);
  EXPECT_EQ(global->endaddr, 0x1060u);
  EXPECT_EQ(stat->endaddr, 0x1060u);

  symbol* main_sym = in_block(global, "main");
  ASSERT_NE(main_sym, nullptr);
  EXPECT_NE(in_block(global, "alias"), nullptr);
  symbol* helper = in_block(stat, "helper");
  ASSERT_NE(helper, nullptr);
  const block* mb = main_sym->ginfo.value.block;
  EXPECT_EQ(mb->function, main_sym);
  // The local i was declared inside symbol 4 yet belongs to main's block, while j is absent
  // because it lives in the nested block.
  EXPECT_EQ(names(mb), (std::vector<std::string>{"argc", "argv", "i", MDEBUG_EFI_SYMBOL_NAME}));

  // Parameter fields from the stParam symbols.
  type* ft = main_sym->type;
  ASSERT_EQ(TYPE_CODE(ft), TYPE_CODE_FUNC);
  ASSERT_EQ(TYPE_NFIELDS(ft), 2);
  EXPECT_EQ(TYPE_FIELD_TYPE(ft, 0), mdebug_type_int_32);
  EXPECT_EQ(TYPE_CODE(TYPE_FIELD_TYPE(ft, 1)), TYPE_CODE_PTR);
  EXPECT_EQ(SYMBOL_CLASS(in_block(mb, "argc")), LOC_ARG);
  // The offset was stored through an unsigned zel_vma, so this checks that it comes back as a
  // negative number.
  EXPECT_EQ(in_block(mb, "i")->ginfo.value.ivalue, -4);
  symbol* flag = in_block(helper->ginfo.value.block, "flag");
  ASSERT_NE(flag, nullptr);
  // argc and flag are both stParam; the storage class, scAbs against scRegister, decides between
  // LOC_ARG and LOC_REGPARM.
  EXPECT_EQ(SYMBOL_CLASS(flag), LOC_REGPARM);
  // helper returns void but the file has debugging information: its type stays.
  EXPECT_EQ(TYPE_TARGET_TYPE(helper->type), mdebug_type_void);

  // The nested block holds j, in a register.
  const block* nested = nullptr;
  for (int i = FIRST_LOCAL_BLOCK; i < bv->nblocks; i++)
    if (bv->block[i]->startaddr == 0x1010) nested = bv->block[i];
  ASSERT_NE(nested, nullptr);
  // Symbol 9's block has the same range as main's, but it opens only after the nested block has
  // closed, so the parent has to be main's block.
  EXPECT_EQ(nested->superblock, mb);
  symbol* j = in_block(nested, "j");
  ASSERT_NE(j, nullptr);
  EXPECT_EQ(SYMBOL_CLASS(j), LOC_REGISTER);
  // The symbol's register number 3 is in ECOFF numbering, so the expected value goes through the
  // architecture's mapping instead of being a literal 3.
  EXPECT_EQ(j->ginfo.value.ivalue, dorvarch_ecoff_reg_to_regnum(current_dorvarch, 3));

  // Procedure information: the PDR, with the block's address and the function symbol.
  symbol* efi = in_block(mb, MDEBUG_EFI_SYMBOL_NAME, LABEL_DOMAIN);
  ASSERT_NE(efi, nullptr);
  EXPECT_EQ(SYMBOL_CLASS(efi), LOC_CONST);
  auto* info = reinterpret_cast<ecoff_procedure_info*>(efi->ginfo.value.bytes);
  EXPECT_EQ(info->num_args, 2);
  // Neither this mask nor the frame register below is passed to b.pdr; they are values the builder
  // fills in for its descriptors.
  EXPECT_EQ(info->pdr.regmask, 0x1234);
  EXPECT_EQ(info->pdr.framereg, 29);
  EXPECT_EQ(info->pdr.adr, 0x1000u);
  // The isym field no longer holds the local index 1 but the function symbol's address narrowed to
  // 32 bits, so the expected value is narrowed in the same way.
  EXPECT_EQ(info->pdr.isym, static_cast<int32_t>(reinterpret_cast<intptr_t>(main_sym)));
  EXPECT_EQ(count("PDR for %s, but no symbol"), 1);

  // The packed line numbers: 0x00 0x10 0x8f 0x01 0x00 from line 10, then helper's two
  // entries of which the second repeats the line.
  ASSERT_NE(st->linetable, nullptr);
  std::vector<std::pair<int, CORE_ADDR>> items;
  for (int i = 0; i < st->linetable->nitems; i++) items.push_back({st->linetable->item[i].line, st->linetable->item[i].pc});
  EXPECT_EQ(items, (std::vector<std::pair<int, CORE_ADDR>>{{10, 0x1000}, {11, 0x1004}, {267, 0x1008}, {30, 0x1040}}));
}

TEST(EcoffSymtabs, StructuresUnionsEnumerationsAndTypedefs) {
  Objfile o;
  Builder b;
  b.file("types.c");
  int tint = b.aux(tir_word(btInt));
  int tfloat = b.aux(tir_word(btFloat));
  int tpoint = b.aux(tir_word(btStruct));
  // A btStruct word is followed by its cross reference, here relative file 0 and local symbol 1,
  // which is point. If point moves in the symbol list, this word has to follow it.
  b.aux(rndx_word(0, 1));
  b.sym("types.c", stFile, scText, 0, 23);        // 0
  // For a structure the value is its size in bytes, whereas a member's value is its offset in
  // bits: y at 32 is the second 4-byte int of an 8-byte structure.
  b.sym("point", stStruct, scInfo, 8, 5);         // 1
  b.sym("x", stMember, scInfo, 0, tint);          // 2
  b.sym("y", stMember, scInfo, 32, tint);         // 3
  b.sym("point", stEnd, scInfo, 0, 1);            // 4
  b.sym("u", stBlock, scInfo, 4, 9);              // 5: two members at 0: a union
  b.sym("a", stMember, scInfo, 0, tint);          // 6
  b.sym("b", stMember, scInfo, 0, tfloat);        // 7
  b.sym("u", stEnd, scInfo, 0, 5);                // 8
  b.sym("s1", stBlock, scInfo, 4, 12);            // 9: one member: a structure
  b.sym("only", stMember, scInfo, 0, tint);       // 10
  b.sym("s1", stEnd, scInfo, 0, 9);               // 11
  b.sym("colour", stEnum, scInfo, 2, 16);         // 12: length = member count
  b.sym("RED", stMember, scInfo, 0, indexNil);    // 13
  // Inside an enumeration a member's value is the enumerator's constant, not a bit offset, so
  // GREEN becomes a LOC_CONST of 1.
  b.sym("GREEN", stMember, scInfo, 1, indexNil);  // 14
  b.sym("colour", stEnd, scInfo, 0, 12);          // 15
  b.sym("pt", stTypedef, scInfo, 0, tpoint);      // 16
  b.sym("origin", stStatic, scData, 0x3000, tpoint);  // 17
  b.sym("bad", stBlock, scInfo, 4, 22);           // 18
  b.sym("m", stMember, scInfo, 0, tint);          // 19
  b.sym("nested", stStruct, scInfo, 4, 19);       // 20: its index points backwards
  b.sym("bad", stEnd, scInfo, 0, 18);             // 21
  b.sym("types.c", stEnd, scText, 0, 0);          // 22
  b.ext(0, "origin_g", stGlobal, scData, 0x3004, tpoint);
  read_psymtabs(o.obj, b);

  symtab* st = expand(o.obj, "types.c");
  ASSERT_NE(st, nullptr);
  const block* stat = st->blockvector->block[STATIC_BLOCK];
  symbol* point = in_block(stat, "point", STRUCT_DOMAIN);
  ASSERT_NE(point, nullptr);
  type* pt = point->type;
  EXPECT_EQ(TYPE_CODE(pt), TYPE_CODE_STRUCT);
  EXPECT_STREQ(TYPE_TAG_NAME(pt), "point");
  EXPECT_EQ(TYPE_LENGTH(pt), 8);
  ASSERT_EQ(TYPE_NFIELDS(pt), 2);
  EXPECT_STREQ(TYPE_FIELD_NAME(pt, 1), "y");
  EXPECT_EQ(TYPE_FIELD_BITPOS(pt, 1), 32);
  EXPECT_EQ(TYPE_FIELD_TYPE(pt, 0), mdebug_type_int_32);

  EXPECT_EQ(TYPE_CODE(in_block(stat, "u", STRUCT_DOMAIN)->type), TYPE_CODE_UNION);
  EXPECT_EQ(TYPE_CODE(in_block(stat, "s1", STRUCT_DOMAIN)->type), TYPE_CODE_STRUCT);

  type* colour = in_block(stat, "colour", STRUCT_DOMAIN)->type;
  EXPECT_EQ(TYPE_CODE(colour), TYPE_CODE_ENUM);
  // The enumeration's symbol carries 2, its member count, and that must not be taken for a byte
  // length.
  EXPECT_EQ(TYPE_LENGTH(colour), 4);
  EXPECT_TRUE(TYPE_UNSIGNED(colour));
  symbol* green = in_block(stat, "GREEN");
  ASSERT_NE(green, nullptr);
  EXPECT_EQ(SYMBOL_CLASS(green), LOC_CONST);
  EXPECT_EQ(green->ginfo.value.ivalue, 1);
  EXPECT_EQ(green->type, colour);

  // The typedef, the static and the external share the structure's one type.
  symbol* td = in_block(stat, "pt");
  ASSERT_NE(td, nullptr);
  EXPECT_EQ(SYMBOL_CLASS(td), LOC_TYPEDEF);
  // Pointer equality is intended: a second structure with the same contents would fail here.
  EXPECT_EQ(td->type, pt);
  EXPECT_EQ(in_block(stat, "origin")->type, pt);
  symbol* og = in_block(st->blockvector->block[GLOBAL_BLOCK], "origin_g");
  ASSERT_NE(og, nullptr);
  EXPECT_EQ(og->type, pt);
  EXPECT_EQ(og->ginfo.value.address, 0x3004u);

  EXPECT_EQ(count("bad aux index at block symbol %s"), 1);
  // The corrupt nested entry is skipped without losing the outer structure, which keeps m as its
  // one field.
  EXPECT_EQ(TYPE_NFIELDS(in_block(stat, "bad", STRUCT_DOMAIN)->type), 1);
}

// A procedure that is not text is dropped with its symbols; a stripped file's PDR of a
// static procedure is refused; a file without native debugging information types a void
// procedure as one without debugging information.
TEST(EcoffSymtabs, DiscardedProceduresStrippedFilesAndNoDebugInfo) {
  Objfile o;
  Builder b;
  b.file("quiet.c", 0x2000);
  int aq = proc_aux(b, 3, tir_word(btVoid));
  int ad = proc_aux(b, 8, tir_word(btInt));
  b.sym("quiet.c", stFile, scText, 0, 9);
  b.sym("quiet", stProc, scText, 0x2000, aq);
  b.sym("quiet", stEnd, scText, 0x10, 1);
  // The storage class scData is what makes this procedure not text. Its parameters p and q go
  // without a complaint, and the label between them produces the single one counted below.
  b.sym("data_proc", stProc, scData, 0x2400, ad);
  b.sym("p", stParam, scAbs, 8, indexNil);
  b.sym("lab", stLabel, scText, 0x2404, indexNil);
  b.sym("q", stParam, scAbs, 12, indexNil);
  b.sym("data_proc", stEnd, scText, 4, 3);
  b.sym("quiet.c", stEnd, scText, 0, 0);
  b.pdr(1, 0x2000, -1, -1, 0, -1);
  b.ext(0, "quiet", stProc, scText, 0x2000);

  b.file("stripped");
  // b.cur() is the file most recently opened with b.file, so this has to follow that call and
  // precede the next one.
  b.cur().stripped = true;
  b.sym("s", stProc, scText, 0x2100, indexNil);
  // The symbol index -1 means the descriptor names no local symbol, which is the case refused as a
  // static procedure when the file is expanded.
  b.pdr(-1, 0x2100, -1, -1, 0, -1);
  b.ext(1, "s", stProc, scText, 0x2100);
  b.ext(1, "sv", stGlobal, scData, 0x2200);
  read_psymtabs(o.obj, b);

  symtab* st = expand(o.obj, "quiet.c");
  ASSERT_NE(st, nullptr);
  symbol* quiet = in_block(st->blockvector->block[GLOBAL_BLOCK], "quiet");
  ASSERT_NE(quiet, nullptr);
  EXPECT_EQ(quiet->type, builtin_type(current_dorvarch)->nodebug_text_symbol);
  EXPECT_EQ(in_block(st->blockvector->block[GLOBAL_BLOCK], "data_proc"), nullptr);
  EXPECT_EQ(count("unknown symbol type 0x%x"), 1);  // the label inside data_proc

  // The psymtab of a stripped file is listed under this fixed name, not under the name given to
  // the builder.
  EXPECT_NE(expand(o.obj, "<stripped file>"), nullptr);
  EXPECT_EQ(count("can't handle PDR for static proc at 0x%lx"), 1);
}

TEST(EcoffSymtabs, StabsFileWithOnlyItsMarkerHasNoSymtab) {
  Objfile o;
  Builder b;
  b.file("s.c");
  b.sym("s.c", stFile, scText, 0, 0);
  b.sym("@stabs", stNil, scInfo, 0, 0);
  b.ext(0, "g", stGlobal, scData, 0x10);
  read_psymtabs(o.obj, b);
  // The expected null must come from the expansion itself, since a missing psymtab would have
  // failed the test inside expand.
  EXPECT_EQ(expand(o.obj, "s.c"), nullptr);
}

TEST(EcoffGlue, RegisteredForTheEcoffFlavourAndReadErrors) {
  Objfile o;
  bool found = false;
  // The list may hold readers for other flavours, so the loop picks out the ECOFF entry and also
  // requires it to have a read function.
  for (sym_fns* sf = symtab_fns; sf != nullptr; sf = sf->next)
    if (sf->sym_flavour == zel_target_ecoff_flavour) found = sf->sym_read != nullptr;
  EXPECT_TRUE(found);

  // The null section is never used, because test_swap's read_debug_info ignores its arguments,
  // sets zel_error_invalid_operation and returns false. That makes the failure, and so the message
  // below, predictable.
  dorv_exception e = try_catch(RETURN_MASK_ALL, [&] { elfmdebug_build_psymtabs(o.obj, &test_swap, nullptr); });
  ASSERT_LT(e.reason, 0);
  EXPECT_EQ(std::string(e.message),
            std::string("Error reading ECOFF debugging information: ") + zel_errmsg(zel_error_invalid_operation));
}

}  // namespace

namespace {

// The stab type travels in the symbol's index field, offset by CODE_MASK, which is what separates
// a stab from an ordinary stNil symbol.
int stab(Builder& b, const char* text, unsigned type, zel_vma value = 0) {
  return b.sym(text, stNil, scInfo, value, CODE_MASK + type);
}

// A file of stabs wrapped in ECOFF records goes through the stabs reader: its types and
// symbols come from the stab strings, its lines from stLabel symbols, and its procedure
// descriptors still reach the functions.
TEST(EcoffSymtabs, StabsInEcoffThroughTheStabsReader) {
  Objfile o;
  Builder b;
  b.file("st.c", 0x4000);
  // Only an end index is needed here, one past the stEnd at 11; the return type comes from the
  // stab `f:F1`.
  int a = b.aux(12);
  b.sym("st.c", stFile, scText, 0, 0);             // 0
  b.sym("@stabs", stNil, scInfo, 0, 0);            // 1
  stab(b, "st.c", 0x64, 0x4000);                   // 2
  // Type 1 is a range over itself from -2147483648 to 2147483647, which the reader turns into a
  // 4-byte integer; gv, f and x all refer to it.
  stab(b, "int:t1=r1;-2147483648;2147483647;", 0x80);  // 3
  stab(b, "gv:G1", 0x20);                          // 4
  stab(b, "f:F1", 0x24, 0x4000);                   // 5
  b.sym("f", stProc, scText, 0x4000, a);           // 6
  b.sym(nullptr, stLabel, scText, 0x4004, 7);      // 7: line 7
  stab(b, "x:1", 0x80, static_cast<zel_vma>(-4));  // 8
  // An empty function stab carries the size, not an address: 0x4000 + 0x20 = 0x4020, the address
  // that the closing unit stab gives outright.
  stab(b, "", 0x24, 0x20);                         // 9: the function's end
  stab(b, "", 0x64, 0x4020);                       // 10: the unit's end
  b.sym("f", stEnd, scText, 0x20, 6);              // 11
  // The descriptor refers to the ECOFF stProc at 6, not to the function stab at 5, so this index
  // must follow any change to the list above.
  b.pdr(6, 0x4000, -1, -1, 0, -1);
  b.ext(0, "gv", stGlobal, scData, 0x5000);
  read_psymtabs(o.obj, b);

  symtab* st = expand(o.obj, "st.c");
  ASSERT_NE(st, nullptr);
  const block* global = st->blockvector->block[GLOBAL_BLOCK];
  symbol* gv = in_block(global, "gv");
  ASSERT_NE(gv, nullptr);
  ASSERT_NE(gv->type, nullptr);
  EXPECT_EQ(TYPE_CODE(gv->type), TYPE_CODE_INT);
  EXPECT_EQ(TYPE_LENGTH(gv->type), 4);
  symbol* f = in_block(global, "f");
  ASSERT_NE(f, nullptr);
  ASSERT_EQ(SYMBOL_CLASS(f), LOC_BLOCK);
  const block* fb = f->ginfo.value.block;
  EXPECT_NE(in_block(fb, "x"), nullptr);
  symbol* efi = in_block(fb, MDEBUG_EFI_SYMBOL_NAME, LABEL_DOMAIN);
  ASSERT_NE(efi, nullptr);
  EXPECT_EQ(reinterpret_cast<ecoff_procedure_info*>(efi->ginfo.value.bytes)->pdr.regmask, 0x1234);
  bool line7 = false;
  // Every symtab of the objfile is searched, so the check does not depend on which one received
  // the line entry.
  for (symtab* s = o.obj->symtabs; s != nullptr; s = s->next)
    for (int i = 0; s->linetable != nullptr && i < s->linetable->nitems; i++)
      line7 |= s->linetable->item[i].line == 7 && s->linetable->item[i].pc == 0x4004;
  EXPECT_TRUE(line7);
}

}  // namespace

// A file descriptor whose auxiliary base is the largest long (its auxiliary count then
// drops to 0): every auxiliary index of its procedures, members and typedefs lies past
// the table without the sum leaving a long, in both passes and in the stabs scan.
TEST(EcoffSymtabs, AuxiliaryIndexesFromTheLargestBase) {
  Objfile o;
  Builder b;
  b.file("far.c", 0x100);
  b.sym("far.c", stFile, scText, 0, 9);           // 0
  b.sym("proc", stProc, scText, 0x100, 814188);   // 1
  b.sym("proc", stEnd, scText, 0x10, 1);          // 2
  b.sym("tag", stBlock, scInfo, 0, 6);            // 3
  b.sym("m", stMember, scInfo, 0, 0xfffff);       // 4
  b.sym("tag", stEnd, scInfo, 0, 3);              // 5
  b.sym("td", stTypedef, scInfo, 0, 0xffffe);     // 6
  b.sym("v", stStatic, scData, 0x3000, 0xffffd);  // 7
  b.sym("far.c", stEnd, scText, 0, 0);            // 8
  b.file("farstabs.c", 0x200);
  b.sym("farstabs.c", stFile, scText, 0, 0);
  b.sym("@stabs", stNil, scInfo, 0, 0);
  stab(b, "farstabs.c", 0x64, 0x200);
  b.sym("sproc", stStaticProc, scText, 0x200, 814188);
  b.sym("sproc", stEnd, scText, 0x10, 3);
  // The patch is keyed by file number, 0 for far.c and 1 for farstabs.c, and has to be queued
  // before read_psymtabs.
  b.fdr_patches.push_back({0, [](FDR& f) { f.iauxBase = LONG_MAX; }});
  b.fdr_patches.push_back({1, [](FDR& f) { f.iauxBase = LONG_MAX; }});
  read_psymtabs(o.obj, b);
  EXPECT_EQ(count("file descriptor %d lies partly outside the symbol tables"), 2);
  EXPECT_GE(count("bad aux index at symbol %s"), 1);
  // The count is kept so that complaints raised by the expansion can be told from those of the
  // partial pass; both passes must report the bad indexes.
  const int after_first_pass = count("bad aux index at symbol %s");
  symtab* st = expand(o.obj, "far.c");
  ASSERT_NE(st, nullptr);
  EXPECT_GT(count("bad aux index at symbol %s"), after_first_pass);
}
