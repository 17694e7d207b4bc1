// Macro tables built through define and undef the way a reader fills them: which
// definition is in force where, inclusions, and the complaints for faulty information.
#include <gtest/gtest.h>

#include <string>

#include "dorv/memory/bcache.h"
#include "dorv/macro/macrotab.h"
#include "dorv/memory/obstack.h"
#include "dorv/symtab/complaints.h"
#include "dorv/tests/test_env.h"

using ixo::dorv::test::take_stderr;

namespace {

// A table on the heap, or on an arena with a byte-string cache as the reader makes them.
struct Table {
  struct obstack arena;
  struct bcache* cache = nullptr;
  bool on_arena;
  macro_table* t;
  macro_source_file* main;

  explicit Table(bool arena_and_cache) : on_arena(arena_and_cache) {
    ixo::dorv::test::reset_output();
    stop_whining = 10;
    if (on_arena) {
      obstack_init(&arena);
      cache = bcache_xmalloc();
      t = new_macro_table(&arena, cache);
    } else {
      t = new_macro_table(nullptr, nullptr);
    }
    main = macro_set_main(t, "/src/main.c");
  }
  ~Table() {
    free_macro_table(t);
    if (on_arena) {
      obstack_free(&arena, nullptr);
      bcache_xfree(cache);
    }
    stop_whining = 0;
  }
};

// The body in force, or "-" when none.
std::string in_force(macro_source_file* f, int line, const char* name) {
  macro_definition* d = macro_lookup_definition(f, line, name);
  return d != nullptr ? d->replacement : "-";
}

class MacroTable : public ::testing::TestWithParam<bool> {};

TEST_P(MacroTable, DefinitionsAreInForceFromTheirLineToTheirEnd) {
  Table tb(GetParam());
  macro_source_file* h = macro_include(tb.main, 5, "/src/h.h");
  macro_define_object(h, 2, "HDR", "7");
  macro_define_object(tb.main, 10, "FOO", "1");
  macro_define_object(tb.main, 20, "FOO", "2");
  macro_define_object(tb.main, 10, "BAR", "b");
  macro_undef(tb.main, 30, "BAR");
  const char* params[] = {"x", "y"};
  macro_define_function(tb.main, 12, "MAX", 2, params, "((x)>(y)?(x):(y))");

  struct Case {
    macro_source_file* file;
    int line;
    const char* name;
    const char* body;
  } cases[] = {
      {tb.main, 5, "FOO", "-"},   {tb.main, 10, "FOO", "1"}, {tb.main, 15, "FOO", "1"},
      {tb.main, 25, "FOO", "2"},  {tb.main, 29, "BAR", "b"}, {tb.main, 30, "BAR", "-"},
      {tb.main, 99, "BAR", "-"},  {tb.main, 5, "HDR", "-"},  {tb.main, 6, "HDR", "7"},
      {h, 1, "HDR", "-"},         {h, 3, "HDR", "7"},        {h, 3, "FOO", "-"},
      {tb.main, 11, "FO", "-"},  {tb.main, 11, "FOOD", "-"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(in_force(c.file, c.line, c.name), c.body) << c.name << " at line " << c.line;
  }
  macro_definition* max = macro_lookup_definition(tb.main, 13, "MAX");
  ASSERT_NE(max, nullptr);
  EXPECT_EQ(max->kind, macro_function_like);
  ASSERT_EQ(max->argc, 2);
  EXPECT_STREQ(max->argv[1], "y");

  int line = 0;
  EXPECT_EQ(macro_definition_location(tb.main, 8, "HDR", &line), h);
  EXPECT_EQ(line, 2);
  EXPECT_EQ(macro_definition_location(tb.main, 8, "FOO", &line), nullptr);
  // The redefinition with another body was reported; nothing else was.
  EXPECT_EQ(take_stderr(),
            "During symbol reading, macro `FOO' redefined at /src/main.c:20; original definition at "
            "/src/main.c:10.\n");
  // Past every line the table records, what holds at the end of the unit holds.
  EXPECT_EQ(macro_main_end_line(tb.t), 31);
}

TEST_P(MacroTable, FaultyInformationIsToleratedWithComplaints) {
  Table tb(GetParam());
  // Two headers at one line: the second moves to the next free line.
  macro_source_file* a = macro_include(tb.main, 7, "/src/a.h");
  macro_source_file* c = macro_include(tb.main, 8, "/src/c.h");
  macro_source_file* b = macro_include(tb.main, 7, "/src/b.h");
  EXPECT_EQ(a->included_at_line, 7);
  EXPECT_EQ(c->included_at_line, 8);
  EXPECT_EQ(b->included_at_line, 9);
  EXPECT_EQ(tb.main->includes, a);
  EXPECT_EQ(a->next_included, c);
  EXPECT_EQ(c->next_included, b);
  EXPECT_EQ(take_stderr(), "During symbol reading, both `/src/b.h' and `/src/a.h' allegedly #included at /src/main.c:7.\n");

  // The same body again is no redefinition; the same position again is ignored.
  macro_define_object(tb.main, 3, "SAME", "1");
  macro_define_object(tb.main, 4, "SAME", "1");
  macro_define_object(tb.main, 4, "SAME", "1");
  const char* xs[] = {"x"};
  const char* ys[] = {"y"};
  macro_define_function(tb.main, 5, "FN", 1, xs, "x");
  macro_define_function(tb.main, 6, "FN", 1, ys, "x");
  EXPECT_EQ(take_stderr(),
            "During symbol reading, macro `FN' redefined at /src/main.c:6; original definition at /src/main.c:5.\n");

  // An #undef of nothing changes nothing; a second one complains and the definition
  // stays ended at the first.
  macro_undef(tb.main, 2, "NOTHING");
  macro_undef(tb.main, 2, "SAME");
  macro_define_object(tb.main, 10, "U", "u");
  macro_undef(tb.main, 20, "U");
  macro_undef(tb.main, 25, "U");
  EXPECT_EQ(in_force(tb.main, 19, "U"), "u");
  EXPECT_EQ(in_force(tb.main, 22, "U"), "-");
  EXPECT_EQ(in_force(tb.main, 25, "U"), "-");
  EXPECT_EQ(in_force(tb.main, 3, "SAME"), "1");
  EXPECT_EQ(take_stderr(),
            "During symbol reading, macro 'U' is #undefined twice, at /src/main.c:25 and /src/main.c:20.\n");

  // Defined and undefined at one position (as on a command line): gone.
  macro_define_object(tb.main, 0, "CMDLINE", "1");
  macro_undef(tb.main, 0, "CMDLINE");
  EXPECT_EQ(in_force(tb.main, 50, "CMDLINE"), "-");
  // Undefined, then defined anew with another body: no complaint.
  macro_define_object(tb.main, 30, "U", "v");
  EXPECT_EQ(in_force(tb.main, 31, "U"), "v");
  EXPECT_EQ(take_stderr(), "");
}

TEST_P(MacroTable, InclusionsAreFoundByFullNameOrTrailingComponents) {
  Table tb(GetParam());
  macro_source_file* deep_parent = macro_include(tb.main, 1, "/src/outer.h");
  macro_source_file* deep = macro_include(deep_parent, 3, "/src/dir/h.h");
  macro_source_file* other = macro_include(tb.main, 2, "/src/dirh.h");
  macro_source_file* shallow = macro_include(tb.main, 4, "/inc/dir/h.h");
  EXPECT_EQ(macro_lookup_inclusion(tb.main, "/src/main.c"), tb.main);
  EXPECT_EQ(macro_lookup_inclusion(tb.main, "main.c"), tb.main);
  EXPECT_EQ(macro_lookup_inclusion(tb.main, "ain.c"), nullptr);
  // The shallowest match wins, even when a deeper one comes first in line order.
  EXPECT_EQ(macro_lookup_inclusion(tb.main, "h.h"), shallow);
  EXPECT_EQ(macro_lookup_inclusion(tb.main, "dirh.h"), other);
  EXPECT_EQ(macro_lookup_inclusion(deep_parent, "h.h"), deep);
  EXPECT_EQ(macro_lookup_inclusion(tb.main, "/src/dir/h.h"), deep);
  EXPECT_EQ(macro_main(tb.t), tb.main);

  // Positions in different files compare as in the preprocessed text.
  EXPECT_LT(compare_locations(tb.main, 1, deep, 1), 0);   // the #include line itself first
  EXPECT_GT(compare_locations(tb.main, 2, deep, 100), 0);
  EXPECT_LT(compare_locations(deep, 100, other, 1), 0);
  EXPECT_GT(compare_locations(shallow, 1, deep, 5), 0);
  EXPECT_EQ(compare_locations(deep, 5, deep, 5), 0);
  EXPECT_GT(compare_locations(nullptr, 0, shallow, 1000), 0);
  EXPECT_EQ(compare_locations(nullptr, 0, nullptr, 3), 0);
}

INSTANTIATE_TEST_SUITE_P(Storage, MacroTable, ::testing::Values(false, true),
                         [](const auto& info) { return info.param ? "ArenaAndCache" : "Heap"; });

}  // namespace
