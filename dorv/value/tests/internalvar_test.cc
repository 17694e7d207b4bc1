// Convenience variables: the list, byte-order reversal, components, "show convenience"
// and "init-if-undefined".
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "dorv/value/tests/value_env.h"
#include "dorv/value/valops.h"
#include "dorv/value/value.h"

namespace t = ixo::dorv::test;

namespace {

type* int_type() { return t::builtins()->builtin_int; }

std::string command_output(void (*command)(char*, int), const char* args) {
  t::reset_output();
  std::string text = args;
  command(text.data(), 0);
  return t::take_stdout();
}

// The variables live for the whole run, so one test walks their life in order.
TEST(ConvenienceVariables, LifeOfTheVariables) {
  t::ByteOrder order(ZEL_ENDIAN_LITTLE);
  t::reset_output();
  show_convenience(nullptr, 0);
  EXPECT_EQ(t::take_stdout(),
            "No debugger convenience variables now defined.\n"
            "Convenience variables have names starting with \"$\";\n"
            "use \"set\" as in \"set $foo = 5\" to define them.\n");

  // A variable mentioned but never set holds a void value.
  internalvar* foo = lookup_internalvar("foo");
  EXPECT_EQ(lookup_only_internalvar("foo"), foo);
  EXPECT_EQ(lookup_only_internalvar("Foo"), nullptr);
  EXPECT_EQ(TYPE_CODE(value_type(value_of_internalvar(foo))), TYPE_CODE_VOID);

  // init-if-undefined sets it once; the right-hand side is not evaluated afterwards.
  EXPECT_EQ(command_output(init_if_undefined_command, "$foo = 3"), "");
  EXPECT_EQ(value_as_long(value_of_internalvar(foo)), 3);
  command_output(init_if_undefined_command, "$foo = 4");
  EXPECT_EQ(value_as_long(value_of_internalvar(foo)), 3);
  // The whole argument is parsed first, so a right-hand side that names nothing fails.
  EXPECT_EQ(t::error_text([] { command_output(init_if_undefined_command, "$foo = (no_such"); }),
            "No symbol table is loaded.  Use the \"file\" command.");
  EXPECT_EQ(t::error_text([] { command_output(init_if_undefined_command, "3"); }),
            "Init-if-undefined requires an assignment expression.");
  EXPECT_EQ(t::error_text([] { command_output(init_if_undefined_command, "$foo == 3"); }),
            "Init-if-undefined requires an assignment expression.");
  EXPECT_EQ(t::error_text([] { command_output(init_if_undefined_command, "$eip = 3"); }),
            "The first parameter to init-if-undefined should be a DORV variable.");

  // Newest first in the listing.
  internalvar* bar = lookup_internalvar("bar");
  set_internalvar(bar, value_from_longest(int_type(), 42));
  EXPECT_EQ(command_output(show_convenience, ""), "$bar = 42\n$foo = 3\n");

  // Values read through a variable write back into it.
  value* v = value_of_internalvar(bar);
  EXPECT_EQ(VALUE_LVAL(v), lval_internalvar);
  value_assign(v, value_from_longest(t::builtins()->builtin_char, 7));
  EXPECT_EQ(value_as_long(value_of_internalvar(bar)), 7);
  // Assignment gives the variable the new value's own type.
  EXPECT_EQ(value_type(value_of_internalvar(bar)), t::builtins()->builtin_char);

  // A structure: assigning to a field changes only that field's bytes; bitfields too.
  const builtin_type_set* b = t::builtins();
  type* s = t::make_struct("s", 8, {{"a", b->builtin_int, 0, 0}, {"b", b->builtin_int, 32, 0},
                                    {"bits", b->builtin_int, 40, 3}});
  value* sv = allocate_value(s);
  memset(value_contents_raw(sv), 0x11, 8);
  internalvar* st = lookup_internalvar("st");
  set_internalvar(st, sv);
  value* field_b = value_field(value_of_internalvar(st), 1);
  EXPECT_EQ(VALUE_LVAL(field_b), lval_internalvar_component);
  value* result = value_assign(field_b, value_from_longest(int_type(), 0x01020304));
  EXPECT_EQ(value_as_long(result), 0x01020304);
  const unsigned char* bytes = value_contents(value_of_internalvar(st));
  const unsigned char expected[8] = {0x11, 0x11, 0x11, 0x11, 0x04, 0x03, 0x02, 0x01};
  EXPECT_EQ(memcmp(bytes, expected, 8), 0);
  value* bits = value_field(value_of_internalvar(st), 2);
  EXPECT_EQ(value_as_long(value_assign(bits, value_from_longest(int_type(), 5))), -3);
  EXPECT_EQ(value_as_long(value_field(value_of_internalvar(st), 2)), -3);
  EXPECT_EQ(value_contents(value_of_internalvar(st))[5], 0x05);
  EXPECT_EQ(value_contents(value_of_internalvar(st))[4], 0x04);

  // Integers and pointers stored under one byte order read reversed under the other;
  // structures are shown as they were stored.
  internalvar* ptr = lookup_internalvar("ptr");
  set_internalvar(ptr, value_from_pointer(lookup_pointer_type(int_type()), 0x11223344));
  {
    t::ByteOrder big(ZEL_ENDIAN_BIG);
    EXPECT_EQ(value_as_address(value_of_internalvar(ptr)), 0x11223344u);
    EXPECT_EQ(memcmp(value_contents(value_of_internalvar(st)), expected, 4), 0);
  }
  EXPECT_EQ(value_as_address(value_of_internalvar(ptr)), 0x11223344u);
  free_all_values();
}

TEST(ConvenienceVariables, ALazyValueIsFetchedWhenStored) {
  t::ByteOrder order(ZEL_ENDIAN_LITTLE);
  internalvar* var = lookup_internalvar("lazy");
  // Without a program the fetch fails at once instead of later, when the variable is read.
  EXPECT_EQ(t::error_text([&] { set_internalvar(var, value_at_lazy(int_type(), 0x1000)); }),
            "Cannot access memory at address 0x1000");
  EXPECT_EQ(internalvar_is_set(var), 0);
  free_all_values();
}

}  // namespace
