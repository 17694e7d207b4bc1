// The registry without a program: roots of expressions of constants, the root list newest
// first, deleted names most recent first, and the display format's range.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "dorv/tests/test_env.h"
#include "dorv/text/utils.h"
#include "dorv/value/tests/value_env.h"
#include "dorv/varobj/varobj.h"

namespace t = ixo::dorv::test;

namespace {

std::vector<std::string> names_of(char** list) {
  std::vector<std::string> names;
  for (char** p = list; *p != nullptr; p++) {
    names.push_back(*p);
    xfree(*p);
  }
  xfree(list);
  return names;
}

TEST(VarobjRegistry, RootsDeletionAndFormats) {
  t::reset_output();
  t::ByteOrder order(ZEL_ENDIAN_LITTLE);
  varobj* first = varobj_create("first", "1 + 2", 0, USE_CURRENT_FRAME);
  varobj* second = varobj_create("second", "-5", 0, USE_CURRENT_FRAME);
  ASSERT_NE(first, nullptr);
  ASSERT_NE(second, nullptr);
  EXPECT_EQ(varobj_get_handle("first"), first);
  char* value = varobj_get_value(first);
  EXPECT_STREQ(value, "3");
  xfree(value);
  // Constants are no lvalues.
  EXPECT_EQ(varobj_editable_p(first), 0);

  varobj** roots = nullptr;
  ASSERT_EQ(varobj_list(&roots), 2);
  EXPECT_EQ(roots[0], second);
  EXPECT_EQ(roots[1], first);
  EXPECT_EQ(roots[2], nullptr);
  xfree(roots);

  EXPECT_EQ(varobj_set_display_format(second, FORMAT_HEXADECIMAL), FORMAT_HEXADECIMAL);
  value = varobj_get_value(second);
  EXPECT_STREQ(value, "0xfffffffb");
  xfree(value);
  EXPECT_EQ(varobj_set_display_format(second, static_cast<varobj_display_format>(5)), FORMAT_NATURAL);

  // An update of an unchanged constant reports nothing.
  varobj** changes = nullptr;
  EXPECT_EQ(varobj_update(&second, &changes, 1), 0);
  EXPECT_EQ(changes[0], nullptr);
  xfree(changes);

  char** deleted = nullptr;
  EXPECT_EQ(varobj_delete(second, &deleted, 0), 1);
  EXPECT_EQ(names_of(deleted), std::vector<std::string>{"second"});
  EXPECT_EQ(varobj_delete(first, nullptr, 0), 1);
  EXPECT_EQ(t::error_text([] { varobj_get_handle("first"); }), "Variable object not found");
  ASSERT_EQ(varobj_list(&roots), 0);
  xfree(roots);
  // A type name is no expression.
  EXPECT_EQ(varobj_create("type", "int", 0, USE_CURRENT_FRAME), nullptr);
  EXPECT_EQ(t::take_stderr(), "Attempt to use a type name as an expression.\n");
}

}  // namespace
