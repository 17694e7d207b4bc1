// The symbol-table builder and the complaint book, driven the way a reader drives them.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "dorv/objfiles/symfile.h"
#include "dorv/memory/obstack.h"
#include "dorv/symtab/block.h"
#include "dorv/symtab/buildsym.h"
#include "dorv/symtab/complaints.h"
#include "dorv/symtab/dictionary.h"
#include "dorv/tests/test_env.h"
#include "dorv/types/dorvtypes.h"
#include "zel/zel.h"

using ixo::dorv::test::take_stderr;

namespace {

// An objfile over the machine's C library, without its symbols: a home for the obstack.
struct Unit {
  // Owned by this struct. Symbols from sym() lie on its obstack, so they are gone once the
  // destructor frees the objfile.
  objfile* obj = nullptr;
  Unit() {
    ixo::dorv::test::reset_output();
    zel_init();
    zel* file = zel_openr("/usr/lib/i386-linux-gnu/libc.so.6", "default");
    EXPECT_TRUE(file != nullptr && zel_check_format(file, zel_object));
    obj = allocate_objfile(file, 0);
    obj->flags &= ~OBJF_REORDERED;
    init_filename_language_table();
    buildsym_init();
    // The limit on how often one complaint is printed. At zero complaints are counted silently, so
    // the tests that compare stderr text need it above zero.
    stop_whining = 10;
    // Starts the counts afresh and outside a series, which makes each complaint a full sentence on
    // its own line.
    clear_complaints(symfile_complaints, 0, 0);
  }
  ~Unit() {
    // Pending lists go first, while the objfile still exists. The limit is a global, so it returns
    // to zero for whichever test runs next.
    really_free_pendings(nullptr);
    stop_whining = 0;
    free_objfile(obj);
  }
  // Makes a zeroed symbol on the objfile's obstack, so type, symtab and value are null until a
  // test sets them. The name is copied, which lets callers pass the text of a temporary string.
  // With the default class the packed field becomes 1 | (2 << 6) = 0x81.
  symbol* sym(const char* name, address_class c = LOC_STATIC, enum language lang = language_c) {
    auto* s = static_cast<symbol*>(obstack_alloc(&obj->objfile_obstack, sizeof(symbol)));
    memset(s, 0, sizeof *s);
    s->ginfo.name = obsavestring(name, static_cast<int>(strlen(name)), &obj->objfile_obstack);
    s->ginfo.language = lang;
    SYMBOL_SET_DOMAIN(s, VAR_DOMAIN);
    SYMBOL_SET_CLASS(s, c);
    return s;
  }
};

// Flattens a line table into (line, pc) pairs; a null table gives an empty vector.
std::vector<std::pair<int, CORE_ADDR>> items(const linetable* l) {
  std::vector<std::pair<int, CORE_ADDR>> out;
  for (int i = 0; l != nullptr && i < l->nitems; i++) out.push_back({l->item[i].line, l->item[i].pc});
  return out;
}

TEST(Buildsym, ListsFillRecordsOfAHundredAndSkipAliases) {
  Unit u;
  start_symtab("a.c", "/src", 0x1000);
  pending* list = nullptr;
  std::vector<symbol*> made;
  // One more symbol than a record holds: the 101st opens a new record at the head, and the full
  // one moves behind its next pointer.
  for (int i = 0; i < 101; i++) {
    made.push_back(u.sym(("v" + std::to_string(i)).c_str()));
    add_symbol_to_list(made.back(), &list);
  }
  // A name that starts with '#' is not stored, so the head record still counts one symbol and the
  // lookup of "#1" below finds nothing.
  add_symbol_to_list(u.sym("#1"), &list);
  ASSERT_NE(list, nullptr);
  EXPECT_EQ(list->nsyms, 1);
  EXPECT_EQ(list->symbol[0], made[100]);
  ASSERT_NE(list->next, nullptr);
  EXPECT_EQ(list->next->nsyms, 100);
  EXPECT_EQ(list->next->next, nullptr);
  // Only the given length of the name counts: 3 characters of "v42xyz" are "v42". That symbol is
  // in the older record, so the search has to follow next.
  EXPECT_EQ(find_symbol_in_list(list, "v42xyz", 3), made[42]);
  EXPECT_EQ(find_symbol_in_list(list, "#1", 2), nullptr);

  // A function block keeps the order of adding; its parameters become the type's fields.
  pending* merged = nullptr;
  // Moves the symbols over and leaves the source list null. finish_block then does the same to
  // merged once the block's dictionary holds them.
  merge_symbol_lists(&list, &merged);
  EXPECT_EQ(list, nullptr);
  block* b = finish_block(nullptr, &merged, nullptr, 0x1000, 0x1100, u.obj);
  int n = 0;
  dict_iterator it;
  // Counted by walking, because dict_size of a fixed hashed dictionary gives its buckets rather
  // than its symbols.
  for (symbol* s = dict_iterator_first(b->dict, &it); s != nullptr; s = dict_iterator_next(&it)) n++;
  EXPECT_EQ(n, 101);
  EXPECT_EQ(merged, nullptr);
  end_symtab(0x1100, u.obj, 0);
}

TEST(Buildsym, FunctionBlockTakesParametersInOrder) {
  Unit u;
  start_symtab("a.c", nullptr, 0x1000);
  // Opens a function scope. The record remembers the pending blocks of this moment in old_blocks,
  // which later bounds what the finished block may enclose.
  struct context_stack* c = push_context(0, 0x1000);
  symbol* a = u.sym("a", LOC_ARG);
  symbol* l = u.sym("l", LOC_LOCAL);
  symbol* b = u.sym("b", LOC_COMPUTED_ARG);
  a->type = init_type(TYPE_CODE_INT, 4, 0, "int", u.obj);
  b->type = init_type(TYPE_CODE_INT, 1, 0, "char", u.obj);
  // The local sits between the two parameters on purpose: it must be passed over without leaving a
  // gap in the fields. LOC_ARG and LOC_COMPUTED_ARG both count as argument classes.
  for (symbol* s : {a, l, b}) add_symbol_to_list(s, &local_symbols);
  symbol* fn = u.sym("f", LOC_BLOCK);
  // The function type starts without fields; finish_block fills them in from the parameters.
  fn->type = init_type(TYPE_CODE_FUNC, 1, 0, nullptr, u.obj);
  c = pop_context();
  // Must follow the pop, and reads old_blocks from the popped record before another push could
  // reuse it.
  block* blk = finish_block(fn, &local_symbols, c->old_blocks, 0x1000, 0x1010, u.obj);
  EXPECT_EQ(blk->function, fn);
  EXPECT_EQ(fn->ginfo.value.block, blk);
  // Two of the three symbols are arguments: a becomes field 0 and b field 1, in the order of
  // adding.
  ASSERT_EQ(TYPE_NFIELDS(fn->type), 2);
  EXPECT_EQ(TYPE_FIELD_TYPE(fn->type, 0), a->type);
  EXPECT_EQ(TYPE_FIELD_TYPE(fn->type, 1), b->type);
  end_symtab(0x1010, u.obj, 0);
}

TEST(Buildsym, BadNestingIsPatchedWithComplaints) {
  Unit u;
  start_symtab("a.c", nullptr, 0x10);
  pending* list = nullptr;
  // The end, 0x10, lies below the start, 0x20, so it is raised to the start and the block becomes
  // empty.
  block* patched = finish_block(nullptr, &list, nullptr, 0x20, 0x10, u.obj);
  EXPECT_EQ(patched->endaddr, 0x20u);
  EXPECT_EQ(take_stderr(),
            "During symbol reading, block end address 0x10 less than block start address 0x20 (patched it).\n");

  // An inner lexical block past its outer one is clipped; a nested function is left alone.
  pending_block* mark = pending_blocks;
  add_symbol_to_list(u.sym("x", LOC_LOCAL), &list);
  block* inner = finish_block(nullptr, &list, mark, 0x100, 0x180, u.obj);
  symbol* nested = u.sym("g", LOC_BLOCK);
  // Passing the current head of pending_blocks as the boundary means this block encloses nothing,
  // which leaves inner free for outer to adopt.
  block* nested_fn = finish_block(nested, &list, pending_blocks, 0x90, 0x300, u.obj);
  // Everything finished since mark gets outer as its superblock. The inner end 0x180 is cut to
  // 0x140, while the block with a function keeps 0x90 to 0x300. Hence there is one complaint, not
  // two. The block patched earlier lies before mark and is not touched.
  block* outer = finish_block(nullptr, &list, mark, 0x100, 0x140, u.obj);
  EXPECT_EQ(inner->superblock, outer);
  EXPECT_EQ(nested_fn->superblock, outer);
  EXPECT_EQ(inner->endaddr, 0x140u);
  EXPECT_EQ(nested_fn->startaddr, 0x90u);
  EXPECT_EQ(nested_fn->endaddr, 0x300u);
  EXPECT_EQ(take_stderr(), "During symbol reading, inner block (0x100-0x180) not inside outer block (0x100-0x140).\n");
  end_symtab(0x400, u.obj, 0);
  // Discards whatever closing the unit printed, so that it cannot turn up in a later comparison.
  take_stderr();
}

TEST(Buildsym, LineVectorsDropMarkersAndNoLineNumbers) {
  Unit u;
  start_symtab("a.c", nullptr, 0x100);
  record_line(current_subfile, 5, 0x100);
  record_line(current_subfile, 7, 0x110);
  record_line(current_subfile, 8, 0x110);
  record_line(current_subfile, 0xffff, 0x118);
  record_line(current_subfile, 0, 0x110);
  for (int i = 0; i < 1500; i++) record_line(current_subfile, 100 + i, 0x200 + i);
  symtab* s = end_symtab(0x1000, u.obj, 0);
  ASSERT_NE(s, nullptr);
  std::vector<std::pair<int, CORE_ADDR>> got = items(s->linetable);
  ASSERT_EQ(got.size(), 1502u);
  EXPECT_EQ(got[0], (std::pair<int, CORE_ADDR>{5, 0x100}));
  EXPECT_EQ(got[1], (std::pair<int, CORE_ADDR>{0, 0x110}));
  EXPECT_EQ(got.back(), (std::pair<int, CORE_ADDR>{1599, 0x200 + 1499}));
}

TEST(Buildsym, SubfilesMatchLanguagesAndPrimary) {
  Unit u;
  start_symtab("a.c", "/src", 0x100);
  subfile* first = current_subfile;
  // "a.c" in directory "/src" is the same file as this full path, so the existing subfile becomes
  // current again and no second one is made.
  start_subfile("/src/a.c", nullptr);
  EXPECT_EQ(current_subfile, first);
  start_subfile("b.h", "/src");
  EXPECT_EQ(current_subfile->language, language_c);
  // Opening a C++ source turns the C subfile already in the unit into C++. The d.c opened
  // afterwards is C++ too, despite its extension.
  start_subfile("c.cc", "/src");
  EXPECT_EQ(first->language, language_cplus);
  // New subfiles go in front, so the first one opened remains the tail of the chain.
  EXPECT_EQ(first->next, nullptr);
  start_subfile("d.c", "/src");
  EXPECT_EQ(current_subfile->language, language_cplus);
  record_line(current_subfile, 3, 0x100);
  add_symbol_to_list(u.sym("g"), &global_symbols);
  add_symbol_to_list(u.sym("s"), &file_symbols);
  symtab* primary = end_symtab(0x200, u.obj, 0);
  ASSERT_NE(primary, nullptr);
  // The primary symtab is that of the file named to start_symtab, although d.c was the current
  // subfile at the end.
  EXPECT_STREQ(primary->filename, "a.c");
  int nprimary = 0, count = 0;
  for (symtab* s = u.obj->symtabs; s != nullptr; s = s->next, count++) {
    nprimary += s->primary;
    EXPECT_EQ(s->blockvector, primary->blockvector);
  }
  // One symtab each for a.c, b.h, c.cc and d.c, even though only d.c has line entries; all share
  // one blockvector.
  EXPECT_EQ(count, 4);
  EXPECT_EQ(nprimary, 1);
  blockvector* bv = primary->blockvector;
  // No function was finished, so there are just the global and static blocks, with the static one
  // nested in the global one.
  ASSERT_EQ(bv->nblocks, 2);
  dict_iterator it;
  EXPECT_STREQ(dict_iterator_first(BLOCKVECTOR_BLOCK(bv, GLOBAL_BLOCK)->dict, &it)->ginfo.name, "g");
  EXPECT_STREQ(dict_iterator_first(BLOCKVECTOR_BLOCK(bv, STATIC_BLOCK)->dict, &it)->ginfo.name, "s");
  EXPECT_EQ(BLOCKVECTOR_BLOCK(bv, STATIC_BLOCK)->superblock, BLOCKVECTOR_BLOCK(bv, GLOBAL_BLOCK));

  // An empty unit gives no symtab at all.
  start_symtab("empty.c", nullptr, 0);
  // A second subfile does not make the unit count as non-empty: without symbols, blocks or lines,
  // end_symtab returns null and adds nothing to the objfile.
  start_subfile("other.c", nullptr);
  EXPECT_EQ(end_symtab(0, u.obj, 0), nullptr);
  EXPECT_EQ(u.obj->symtabs->filename, primary->filename == nullptr ? nullptr : u.obj->symtabs->filename);
  EXPECT_STRNE(u.obj->symtabs->filename, "empty.c");
}

TEST(Buildsym, NestedUnitLeavesTheOuterOneIntact) {
  Unit u;
  start_symtab("outer.c", nullptr, 0x100);
  add_symbol_to_list(u.sym("o"), &file_symbols);
  push_context(0, 0x100);
  // Sets the outer unit's pending lists, context stack and file name aside, so that another unit
  // can be built in the same globals.
  buildsym_saved_state* saved = buildsym_save_state();
  // A context opened before the nested unit's start makes its own stack, and grows it.
  for (int i = 0; i < 12; i++) push_context(i, 0x500);
  // The twelve pushes used depths 0 to 11, and the last comes off first. The outer context is not
  // on this stack.
  EXPECT_EQ(pop_context()->depth, 11);
  start_symtab("inner.c", nullptr, 0x500);
  add_symbol_to_list(u.sym("i"), &file_symbols);
  EXPECT_NE(end_symtab(0x600, u.obj, 0), nullptr);
  // Comes after the inner end_symtab, which uses up the current pending lists; restoring earlier
  // would hand it the outer unit's symbols.
  buildsym_restore_state(saved);
  EXPECT_EQ(context_stack_depth, 1);
  EXPECT_STREQ(last_source_file, "outer.c");
  ASSERT_NE(file_symbols, nullptr);
  EXPECT_STREQ(file_symbols->symbol[0]->ginfo.name, "o");
  // The outer context is still open here, and the unit yields its symtab all the same.
  symtab* s = end_symtab(0x200, u.obj, 0);
  ASSERT_NE(s, nullptr);
  EXPECT_STREQ(s->filename, "outer.c");
}

TEST(Complaints, LimitSeriesAndCounting) {
  ixo::dorv::test::reset_output();
  static const char kOne[] = "first fault %d";
  static const char kTwo[] = "second fault";
  stop_whining = 0;
  // With a limit of zero nothing is printed, yet the complaint is counted.
  complaint(symfile_complaints, kOne, 1);
  EXPECT_EQ(take_stderr(), "");
  EXPECT_EQ(complaint_count(symfile_complaints, kOne), 1);

  // A quiet load: one run-on line, ended when the book is cleared.
  stop_whining = 2;
  // Also clears the count of 1 left from above; otherwise only one more copy of the first message
  // would fit under the limit of 2.
  clear_complaints(symfile_complaints, 1, 0);
  // Counting goes by the format, not the finished text: 0 and 1 are printed, 2 to 4 are
  // suppressed. The second format has its own count and still appears.
  for (int i = 0; i < 5; i++) complaint(symfile_complaints, kOne, i);
  complaint(symfile_complaints, kTwo);
  clear_complaints(symfile_complaints, 0, 0);
  EXPECT_EQ(take_stderr(), "During symbol reading...first fault 0...first fault 1...second fault...\n");
  EXPECT_EQ(complaint_count(symfile_complaints, kOne), 0);

  // A verbose load leaves the lead-in out; outside a load each stands alone.
  clear_complaints(symfile_complaints, 1, 1);
  complaint(symfile_complaints, kTwo);
  // Ends the open line with a newline and leaves the series, so the next complaint gets the full
  // lead-in and a closing period.
  clear_complaints(symfile_complaints, 0, 1);
  complaint(symfile_complaints, kOne, 7);
  EXPECT_EQ(take_stderr(), "second fault...\nDuring symbol reading, first fault 7.\n");
  stop_whining = 0;
}

}  // namespace
