// Types nested deeper than the printers' bound stop with an error, not a stack overflow:
// a chain of pointers for the type printer, structures inside structures for the value
// printer.
#include <gtest/gtest.h>

#include <string>

#include "dorv/print/c_print.h"
#include "dorv/print/valprint.h"
#include "dorv/tests/test_env.h"
#include "dorv/output/ui_file.h"
#include "dorv/value/tests/value_env.h"
#include "dorv/value/value.h"

namespace t = ixo::dorv::test;

namespace {

using t::printed;

TEST(PrintNesting, TypesAndValuesDeeperThanTheBound) {
  t::ByteOrder order(ZEL_ENDIAN_LITTLE);
  type* pointers = t::builtins()->builtin_char;
  for (int i = 0; i < 1200; i++) pointers = lookup_pointer_type(pointers);
  EXPECT_EQ(t::error_text([&] { printed([&](ui_file* f) { c_print_type(pointers, "p", f, 1, 0); }); }),
            "Value nesting exceeds 1000 levels.");

  type* shallow = t::builtins()->builtin_char;
  for (int i = 0; i < 900; i++) shallow = lookup_pointer_type(shallow);
  std::string text = printed([&](ui_file* f) { c_print_type(shallow, "p", f, 1, 0); });
  EXPECT_EQ(text, "char " + std::string(900, '*') + "p");

  type* nested = t::builtins()->builtin_int;
  for (int i = 0; i < 1200; i++) {
    type* outer = init_composite_type(nullptr, TYPE_CODE_STRUCT);
    append_composite_type_field(outer, "in", nested);
    nested = outer;
  }
  value* v = allocate_value(nested);
  std::string shown = printed([&](ui_file* f) { common_val_print(v, f, 0, 0, 0, Val_no_prettyprint); });
  // The guarded printer shows the error where the bound is reached and goes on outside it.
  EXPECT_NE(shown.find("<error reading variable>"), std::string::npos) << shown.substr(0, 200);
  EXPECT_EQ(shown.rfind("{in = ", 0), 0u);
  EXPECT_EQ(shown.find("0}"), std::string::npos);
}

}  // namespace
