// The catching wrappers: a failure answers 0 and leaves the caller's result as it was, a
// success stores it, and a quit is never turned into a failure.
#include <gtest/gtest.h>

#include <cstring>

#include "dorv/errors/errors.h"
#include "dorv/errors/exceptions.h"
#include "dorv/expr/expression.h"
#include "dorv/target/fake_target.h"
#include "dorv/target/target.h"
#include "dorv/tests/test_env.h"
#include "dorv/text/utils.h"
#include "dorv/types/dorvtypes.h"
#include "dorv/value/tests/value_env.h"
#include "dorv/value/valops.h"
#include "dorv/value/value.h"
#include "dorv/varobj/wrapper.h"

namespace t = ixo::dorv::test;

namespace {

// A scripted process whose memory from 0x1000 holds the int 7.
struct Memory {
  fake_process process;
  Memory() {
    initialize_targets();
    target_close_all(0);
    // The first byte 7 and three zero bytes read back as the int 7 in little-endian order, so a
    // test sets its ByteOrder before it reads through this object.
    process.memory_base = 0x1000;
    process.memory.assign(16, 0);
    process.memory[0] = 7;
    push_fake_target(&process, 1);
  }
  ~Memory() {
    target_close_all(0);
    // The fake target was given a pointer to the member `process`, which dies with this object, so
    // the pointer is dropped here.
    fake_target_set_process(nullptr);
  }
};

// A marker that is compared and never dereferenced. Because it isn't null, a wrapper that stored
// null on failure would be noticed too.
value* const untouched = reinterpret_cast<value*>(0x1);

TEST(Wrappers, FailuresAnswerZeroAndLeaveTheResult) {
  t::reset_output();
  t::ByteOrder order(ZEL_ENDIAN_LITTLE);
  type* int_type = t::builtins()->builtin_int;
  struct Case {
    const char* text;
    int answer;
    long long number;  // the value stored on success
  };
  // `*(int*)0 + 1` has to fail because the addition needs the int's contents. The dereference
  // alone would succeed, since it only makes a lazy value, as the null pointer further down shows.
  const Case cases[] = {
      {"1+1", 1, 2},
      {"*(int*)0 + 1", 0, 0},
      {"sizeof(int) * 3", 1, 12},
      {"1/0", 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    expression* exp = parse_expression(c.text);
    value* result = untouched;
    EXPECT_EQ(dorv_evaluate_expression(exp, &result), c.answer);
    if (c.answer == 1) {
      ASSERT_NE(result, untouched);
      EXPECT_EQ(value_as_long(result), c.number);
    } else {
      EXPECT_EQ(result, untouched);
    }
    xfree(exp);
  }

  // Parsing: a syntax error answers 0; a valid text moves the cursor past what it parsed.
  char bad[] = "1 +* )";
  char* cursor = bad;
  expression* exp = reinterpret_cast<expression*>(0x1);
  EXPECT_EQ(dorv_parse_exp_1(&cursor, nullptr, 0, &exp), 0);
  EXPECT_EQ(exp, reinterpret_cast<expression*>(0x1));
  char good[] = "4 * 5, 6";
  cursor = good;
  // With 1 as third argument the parser stops at the top-level comma: it consumes `4 * 5` and
  // leaves the cursor at `, 6`.
  EXPECT_EQ(dorv_parse_exp_1(&cursor, nullptr, 1, &exp), 1);
  EXPECT_STREQ(cursor, ", 6");
  xfree(exp);

  // Types named by a text.
  type* named = reinterpret_cast<type*>(0x1);
  EXPECT_EQ(dorv_parse_and_eval_type("int", 3, &named), 1);
  EXPECT_EQ(named, int_type);
  named = reinterpret_cast<type*>(0x1);
  // 17 is the length of the text, as 3 is for `int` above.
  EXPECT_EQ(dorv_parse_and_eval_type("no_such_type_name", 17, &named), 0);
  EXPECT_EQ(named, reinterpret_cast<type*>(0x1));

  // Comparisons, subscripts, dereferences and assignments of values the debugger made.
  value* two = value_from_longest(int_type, 2);
  value* three = value_from_longest(int_type, 3);
  int equal = -1;
  EXPECT_EQ(dorv_value_equal(two, three, &equal), 1);
  EXPECT_EQ(equal, 0);
  value* result = untouched;
  value* object = allocate_value(t::make_struct("one", 4, {{"only", int_type, 0, 0}}));
  EXPECT_EQ(dorv_value_subscript(object, three, &result), 0);
  EXPECT_EQ(dorv_value_ind(object, &result), 0);
  // `two` was made from a number and has no place in memory or a register, so nothing can be
  // stored into it.
  EXPECT_EQ(dorv_value_assign(two, three, &result), 0);
  EXPECT_EQ(result, untouched);
  value* array = allocate_value(create_array_type(nullptr, int_type, create_range_type(nullptr, int_type, 0, 3)));
  // Element 2 of 4-byte ints starts at byte 2 * 4 = 8, and in little-endian order its lowest byte
  // holds the 5.
  value_contents_raw(array)[8] = 5;
  EXPECT_EQ(dorv_value_subscript(array, two, &result), 1);
  EXPECT_EQ(value_as_long(result), 5);
  value* null_pointer = value_from_pointer(lookup_pointer_type(int_type), 0);
  // Dereferencing null answers 1 because no memory is read yet. The fetch is what fails, and it
  // leaves the value lazy.
  EXPECT_EQ(dorv_value_ind(null_pointer, &result), 1);
  EXPECT_TRUE(value_lazy(result));
  EXPECT_EQ(dorv_value_fetch_lazy(result), 0);
  EXPECT_TRUE(value_lazy(result));
  // The failures above were swallowed without printing a message.
  EXPECT_EQ(t::take_stderr(), "");
  free_all_values();
}

TEST(Wrappers, MembersByNameAnswerTwo) {
  t::reset_output();
  t::ByteOrder order(ZEL_ENDIAN_LITTLE);
  type* int_type = t::builtins()->builtin_int;
  type* pair = t::make_struct("pair", 8, {{"first", int_type, 0, 0}, {"second", int_type, 32, 0}});
  value* object = allocate_value(pair);
  // `second` lies at bit 32, which is byte 4 of the contents.
  value_contents_raw(object)[4] = 9;
  value* member = untouched;
  // Success is 2 here, not the 1 of the other wrappers, so a caller must not compare the answer
  // with 1.
  EXPECT_EQ(dorv_value_struct_elt(nullptr, &member, &object, nullptr, "second", nullptr, "structure"), 2);
  ASSERT_NE(member, untouched);
  EXPECT_EQ(value_as_long(member), 9);
  member = untouched;
  EXPECT_EQ(dorv_value_struct_elt(nullptr, &member, &object, nullptr, "third", nullptr, "structure"), 0);
  EXPECT_EQ(member, untouched);
  free_all_values();
}

TEST(Wrappers, MemoryReadsAndQuitsPassThrough) {
  t::reset_output();
  t::ByteOrder order(ZEL_ENDIAN_LITTLE);
  Memory memory;
  type* int_type = t::builtins()->builtin_int;
  value* lazy = value_at_lazy(int_type, 0x1000);
  EXPECT_EQ(dorv_value_fetch_lazy(lazy), 1);
  EXPECT_FALSE(value_lazy(lazy));
  EXPECT_EQ(value_as_long(lazy), 7);

  // An interrupt during the read reaches the outer catcher as a quit.
  lazy = value_at_lazy(int_type, 0x1000);
  int answer = -1;
  // The flag is raised before the fetch, so the read itself runs into it. The quit unwinds through
  // the wrapper before `answer` is assigned, which is why it keeps -1. Clearing the flag
  // afterwards keeps it from interrupting later code.
  quit_flag = 1;
  dorv_exception e = try_catch(RETURN_MASK_ALL, [&] { answer = dorv_value_fetch_lazy(lazy); });
  quit_flag = 0;
  EXPECT_EQ(e.reason, REASON_QUIT);
  EXPECT_EQ(answer, -1);
  free_all_values();
}

}  // namespace
