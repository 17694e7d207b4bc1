// The language rules on objects made by hand: Java's names, the C rules for arrays of
// empty elements and for pointers to structures whose value is missing, and the access
// groups of a class that has only some kinds of members.
#include <gtest/gtest.h>

#include <string>

#include "dorv/tests/test_env.h"
#include "dorv/text/utils.h"
#include "dorv/types/dorvtypes.h"
#include "dorv/value/tests/value_env.h"
#include "dorv/value/value.h"
#include "dorv/varobj/varobj.h"

namespace t = ixo::dorv::test;

namespace {

std::string taken(char* text) {
  std::string copy = text != nullptr ? text : "(null)";
  xfree(text);
  return copy;
}

// A root of the given language and type, without value.
struct Root {
  varobj var;
  varobj_root root;
  Root(const char* name, type* type, varobj_languages language) {
    var.name = name;
    var.path_expr = name;
    var.type = type;
    var.root = &root;
    root.rootvar = &var;
    root.lang = &languages[language];
  }
};

TEST(VarobjLanguages, JavaNamesAndNoPathExpressions) {
  t::reset_output();
  t::ByteOrder order(ZEL_ENDIAN_LITTLE);
  type* int_type = t::builtins()->builtin_int;
  type* record = t::make_struct("record", 8, {{"outer.inner", int_type, 0, 0}, {"plain", int_type, 32, 0}});
  Root java("pkg-Name", record, vlang_java);
  const varobj_language_ops* ops = java.root.lang;
  EXPECT_EQ(taken(ops->name_of_variable(&java.var)), "pkg.Name");
  EXPECT_EQ(ops->number_of_children(&java.var), 1);  // one "public" group
  EXPECT_EQ(taken(ops->name_of_child(&java.var, 0)), "public");
  varobj group;
  group.name = "public";
  group.parent = &java.var;
  group.index = 0;
  group.root = &java.root;
  EXPECT_EQ(ops->number_of_children(&group), 2);
  EXPECT_EQ(taken(ops->name_of_child(&group, 0)), "outer-inner");
  EXPECT_EQ(taken(ops->name_of_child(&group, 1)), "plain");
  EXPECT_EQ(ops->path_expr_of_child(&group), nullptr);
  EXPECT_EQ(ops->type_of_child(&group, 0), int_type);
  EXPECT_EQ(taken(ops->value_of_variable(&group)), "");
  // The same structure under the C rules: fields by name, and no value without a parent's.
  Root c("r", record, vlang_c);
  EXPECT_EQ(c.root.lang->number_of_children(&c.var), 2);
  EXPECT_EQ(taken(c.root.lang->name_of_child(&c.var, 0)), "outer.inner");
  EXPECT_EQ(c.root.lang->value_of_child(&c.var, 1), nullptr);
  EXPECT_EQ(taken(c.root.lang->value_of_variable(&c.var)), "{...}");
}

TEST(VarobjLanguages, CRulesForArraysAndPointers) {
  t::reset_output();
  t::ByteOrder order(ZEL_ENDIAN_LITTLE);
  type* int_type = t::builtins()->builtin_int;
  type* empty = t::make_struct("empty", 0, {});
  type* range = create_range_type(nullptr, int_type, 1, 3);
  Root of_empty("e", create_array_type(nullptr, empty, range), vlang_c);
  EXPECT_EQ(of_empty.root.lang->number_of_children(&of_empty.var), 0);
  Root ints("a", create_array_type(nullptr, int_type, range), vlang_c);
  EXPECT_EQ(ints.root.lang->number_of_children(&ints.var), 3);
  // Children of an array with lower bound 1 are named from 1.
  EXPECT_EQ(taken(ints.root.lang->name_of_child(&ints.var, 0)), "1");
  // A pointer to a structure stands for the structure, without values when it has none.
  type* record = t::make_struct("record", 4, {{"x", int_type, 0, 0}});
  Root pointer("p", lookup_pointer_type(record), vlang_c);
  EXPECT_EQ(pointer.root.lang->number_of_children(&pointer.var), 1);
  EXPECT_EQ(taken(pointer.root.lang->name_of_child(&pointer.var, 0)), "x");
  EXPECT_EQ(pointer.root.lang->value_of_child(&pointer.var, 0), nullptr);
  Root to_int("q", lookup_pointer_type(int_type), vlang_c);
  EXPECT_EQ(taken(to_int.root.lang->name_of_child(&to_int.var, 0)), "*q");
  Root to_void("v", lookup_pointer_type(t::builtins()->builtin_void), vlang_c);
  EXPECT_EQ(to_void.root.lang->number_of_children(&to_void.var), 0);
  Root plain("i", int_type, vlang_c);
  EXPECT_EQ(taken(plain.root.lang->name_of_child(&plain.var, 0)), "???");
}

}  // namespace
