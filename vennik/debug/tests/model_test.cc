// The generic debugging model on hand-built models: misuse of the recording order, line
// records, lookups, and the traversal's class identifiers and line placement.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

#include "vennik/debug/debug.h"
#include "vennik/debug/debug_write.h"
#include "vennik/debug/print.h"
#include "vennik/debug/tests/stderr_capture.h"

namespace {

// Builds small models through the recording calls and checks them three ways: by the text captured
// from stderr, by walking the model's own lists, and by comparing the printed output. Each test
// makes one model, drives it through an ordered run of calls and frees it at the end, so a step
// may depend on what earlier steps left open. The printing helper writes into a memory stream
// whose buffer and length are final only after fclose, hence the copy after the close and the free
// after the copy. A failed print is a non-fatal expectation, so the stream is still closed.
std::string printed(debug_model* m) {
  char* buf = nullptr;
  size_t len = 0;
  FILE* f = open_memstream(&buf, &len);
  EXPECT_TRUE(print_debugging_model(f, m, nullptr, nullptr, nullptr));
  fclose(f);
  std::string s(buf, len);
  free(buf);
  return s;
}

// The stages share one model and must stay in this order: calls before any unit exists, then a
// function with an open block, then lookups and tags once the function is closed.
TEST(DebugModel, MisuseOfTheRecordingOrder) {
  debug_model* m = debug_model_new();
  debug_type* i = debug_make_int_type(m, 4, false);
  struct Case {
    const char* message;
    // Lambdas without captures convert to this plain function pointer, so the model and the int
    // type are passed in as arguments.
    bool (*call)(debug_model*, debug_type*);
  };
  // The rows run one after another on the same model, so a refused call must not create a unit,
  // file or function that would let a later row succeed.
  const std::vector<Case> before_unit = {
      {"debug_start_source: no debug_set_filename call\n",
       [](debug_model* m, debug_type*) { return debug_start_source(m, "x.h"); }},
      {"debug_record_function: no debug_set_filename call\n",
       [](debug_model* m, debug_type* t) { return debug_record_function(m, "f", t, true, 0); }},
      {"debug_record_line: no current unit\n",
       [](debug_model* m, debug_type*) { return debug_record_line(m, 1, 0); }},
      {"debug_record_variable: no current file\n",
       [](debug_model* m, debug_type* t) { return debug_record_variable(m, "v", t, DEBUG_GLOBAL, 0); }},
      {"debug_name_type: no current file\n",
       [](debug_model* m, debug_type* t) { return debug_name_type(m, "t", t) != nullptr; }},
      {"debug_add_to_current_namespace: no current file\n",
       [](debug_model* m, debug_type*) { return debug_record_int_const(m, "k", 1); }},
      {"debug_find_named_type: no current compilation unit\n",
       [](debug_model* m, debug_type*) { return debug_find_named_type(m, "t") != nullptr; }},
      {"debug_record_parameter: no current function\n",
       [](debug_model* m, debug_type* t) { return debug_record_parameter(m, "p", t, DEBUG_PARM_STACK, 0); }},
      {"debug_end_function: no current function\n",
       [](debug_model* m, debug_type*) { return debug_end_function(m, 0); }},
      {"debug_start_block: no current block\n",
       [](debug_model* m, debug_type*) { return debug_start_block(m, 0); }},
      {"debug_end_block: no current block\n",
       [](debug_model* m, debug_type*) { return debug_end_block(m, 0); }},
      {"debug_record_label: not implemented\n",
       [](debug_model* m, debug_type* t) { return debug_record_label(m, "l", t, 0); }},
  };
  for (const Case& c : before_unit) {
    SCOPED_TRACE(c.message);
    // Starting from true makes the check below fail if the call did not run at all.
    bool result = true;
    EXPECT_EQ(stderr_of([&] { result = c.call(m, i); }), c.message);
    EXPECT_FALSE(result);
  }
  ASSERT_TRUE(debug_set_filename(m, "a.c"));
  ASSERT_TRUE(debug_record_function(m, "f", i, true, 0x10));
  ASSERT_TRUE(debug_start_block(m, 0x14));
  // The block opened at 0x14 is still open, so the function can't end. The refusal must leave both
  // open, because the next step closes that block successfully.
  EXPECT_EQ(stderr_of([&] { EXPECT_FALSE(debug_end_function(m, 0x20)); }),
            "debug_end_function: some blocks were not closed\n");
  ASSERT_TRUE(debug_end_block(m, 0x18));
  // Only the function's own outermost block is left now. It is closed by debug_end_function, not
  // by debug_end_block.
  EXPECT_EQ(stderr_of([&] { EXPECT_FALSE(debug_end_block(m, 0x20)); }),
            "debug_end_block: attempt to close top level block\n");
  // A typedef made inside the function lives in the file.
  debug_type* named = debug_name_type(m, "word", i);
  EXPECT_TRUE(debug_end_function(m, 0x20));
  EXPECT_EQ(debug_find_named_type(m, "word"), named);
  // Tagging an already tagged type again with the same name returns the same object; a different
  // name is refused with null.
  debug_type* tagged = debug_tag_type(m, "s", debug_make_struct_type(m, true, 4, nullptr));
  EXPECT_EQ(debug_tag_type(m, "s", tagged), tagged);
  EXPECT_EQ(stderr_of([&] { EXPECT_EQ(debug_tag_type(m, "other", tagged), nullptr); }),
            "debug_tag_type: extra tag attempted\n");
  // Pointer types are cached on their target, so two requests for a pointer to one type give the
  // same object, not merely an equal one.
  EXPECT_EQ(debug_make_pointer_type(m, i), debug_make_pointer_type(m, i));
  // A typedef of itself.
  debug_type* loop = debug_make_indirect_type(m, nullptr, nullptr);
  // The indirect type finds its target through the address of this variable, so it must exist
  // before the slot is set and stay alive during the lookup. Once assigned, the chain runs self,
  // loop, slot and back to self, and resolving it has to stop with an error instead of following
  // it forever.
  debug_type* self = nullptr;
  loop->u.kindirect->slot = &self;
  self = debug_name_type(m, "self", loop);
  EXPECT_EQ(stderr_of([&] { EXPECT_EQ(debug_get_real_type(m, self, nullptr), nullptr); }),
            "debug_get_real_type: circular debug information for self\n");
  debug_model_free(m);
}

TEST(DebugModel, LineRecordsHoldTenPairsOfOneFile) {
  debug_model* m = debug_model_new();
  ASSERT_TRUE(debug_set_filename(m, "a.c"));
  for (unsigned n = 1; n <= 11; ++n) ASSERT_TRUE(debug_record_line(m, n, 0x100 + n));
  debug_lineno* first = m->units->linenos;
  ASSERT_NE(first, nullptr);
  ASSERT_NE(first->next, nullptr);
  EXPECT_EQ(first->linenos[9], 10u);
  EXPECT_EQ(first->next->linenos[0], 11u);
  EXPECT_EQ(first->next->linenos[1], DEBUG_LINENO_UNUSED);
  // A file switch starts a record of its own; the primary file is found again by name.
  ASSERT_TRUE(debug_start_source(m, "h.h"));
  ASSERT_TRUE(debug_record_line(m, 20, 0x200));
  ASSERT_TRUE(debug_start_source(m, "a.c"));
  // Returning to "a.c" must select the existing first file. The list then holds just a.c and h.h,
  // which is why the second file's next pointer is null.
  EXPECT_EQ(m->current_file, m->units->files);
  EXPECT_EQ(m->units->files->next->next, nullptr);
  debug_model_free(m);
}

TEST(DebugModel, ClassIdentifiersAndLinesOnTheTraversal) {
  debug_model* m = debug_model_new();
  debug_type* i = debug_make_int_type(m, 4, false);
  // Each call builds a separate struct object with the same field, so a shared identifier can only
  // come from comparing contents, not addresses.
  auto anonymous = [&] {
    auto** fields = m->arena.array<debug_field*>(2);
    fields[0] = debug_make_field(m, "x", i, 0, 32, DEBUG_VISIBILITY_PUBLIC);
    return debug_make_struct_type(m, true, 4, fields);
  };
  // Equal anonymous structs of two units share one id; a function with lines after it.
  ASSERT_TRUE(debug_set_filename(m, "a.c"));
  ASSERT_TRUE(debug_record_variable(m, "a", anonymous(), DEBUG_GLOBAL, 0x10));
  // The first entry among the file's globals is "a", so this reaches the very struct object "a"
  // uses. The pointer then prints as a reference to %anon1 without repeating the body.
  ASSERT_TRUE(debug_record_variable(m, "a2", debug_make_pointer_type(m, m->units->files->globals->list->u.variable->type), DEBUG_GLOBAL, 0x14));
  ASSERT_TRUE(debug_record_function(m, "f", i, false, 0x100));
  ASSERT_TRUE(debug_record_line(m, 5, 0x100));
  ASSERT_TRUE(debug_end_function(m, 0x120));
  ASSERT_TRUE(debug_record_line(m, 9, 0x300));
  ASSERT_TRUE(debug_set_filename(m, "b.c"));
  ASSERT_TRUE(debug_record_variable(m, "b", anonymous(), DEBUG_STATIC, 0x20));
  const std::string first = printed(m);
  // The struct body appears once per unit: b.c prints it again in full, but under the same %anon1.
  EXPECT_EQ(first,
            "a.c:\n"
            "struct %anon1 { /* size 4 */\n"
            "  int32 x; /* bitsize 32, bitpos 0 */\n"
            "} a /* 0x10 */;\n"
            "struct %anon1 *a2 /* 0x14 */;\n"
            "static int32 f ()\n"
            "{ /* 0x100 */\n"
            "  /* file a.c line 5 addr 0x100 */\n"
            "} /* 0x120 */\n"
            "/* file a.c line 9 addr 0x300 */\n"
            "b.c:\n"
            "static struct %anon1 { /* size 4 */\n"
            "  int32 x; /* bitsize 32, bitpos 0 */\n"
            "} b /* 0x20 */;\n");
  // A second pass hands out fresh identifiers above the first pass's.
  const std::string second = printed(m);
  // Identifiers already given out are not reused by a later pass, so printing one model twice
  // yields different text. Compare against a single saved print, as above.
  EXPECT_NE(second.find("struct %anon2 {"), std::string::npos) << second;
  debug_model_free(m);
}

TEST(DebugModel, EnumerationsWithoutMembersCompare) {
  debug_model* m = debug_model_new();
  // The names end with a null entry, and the values run parallel to them.
  const char* names[] = {"a", nullptr};
  debug_saddr values[] = {0, 0};
  debug_type* none1 = debug_make_enum_type(m, nullptr, nullptr);
  debug_type* none2 = debug_make_enum_type(m, nullptr, nullptr);
  debug_type* some = debug_make_enum_type(m, names, values);
  // A null name list has to compare equal to another null list and unequal to a real one, without
  // being read through.
  EXPECT_TRUE(debug_types_equal(m, none1, none2));
  EXPECT_FALSE(debug_types_equal(m, none1, some));
  // Printed, an enumeration without members says so between its braces; a variable of
  // the tagged type names the tag.
  ASSERT_TRUE(debug_set_filename(m, "e.c"));
  debug_type* tagged = debug_tag_type(m, "e", none1);
  ASSERT_TRUE(tagged != nullptr);
  ASSERT_TRUE(debug_record_variable(m, "v", tagged, DEBUG_GLOBAL, 0x8));
  // The tag's definition comes first, on its own line, and the variable then refers to it by name
  // only.
  EXPECT_EQ(printed(m), "e.c:\nenum e { /* undefined */ };\nenum e v /* 0x8 */;\n");
  debug_model_free(m);
}

}  // namespace
