// The old-scheme names of stub methods, built from a class's name, the method's qualifiers
// and the argument mangling the method holds, as a table; and a stub whose name cannot be
// read back.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "dorv/arch/tests/arch_env.h"
#include "dorv/errors/errors.h"
#include "dorv/errors/exceptions.h"
#include "dorv/types/cp_abi.h"
#include "dorv/types/dorvtypes.h"

namespace t = ixo::dorv::test;

namespace {

struct OneMethod {
  type* cls;
  fn_fieldlist list;
  member_function fn;
};

// A class (nameless when class_name is null) with one method list of one method.
void make_class(OneMethod* m, const char* class_name, const char* field_name, const char* physname, bool is_const,
                bool is_volatile) {
  m->cls = init_type(TYPE_CODE_STRUCT, 8, 0, class_name, nullptr);
  allocate_cplus_struct_type(m->cls);
  m->fn = member_function{};
  m->fn.physname = const_cast<char*>(physname);
  m->fn.type = allocate_stub_method(builtin_type(current_dorvarch)->builtin_int);
  m->fn.is_const = is_const;
  m->fn.is_volatile = is_volatile;
  m->fn.is_stub = 1;
  m->list = fn_fieldlist{const_cast<char*>(field_name), 1, &m->fn};
  TYPE_FN_FIELDLISTS(m->cls) = &m->list;
  TYPE_NFN_FIELDS(m->cls) = 1;
}

TEST(StubMethods, OldSchemeNames) {
  t::init_architecture();
  switch_to_cp_abi("ixo-v2");
  struct Case {
    const char* cls;
    const char* field;
    const char* physname;
    bool is_const, is_volatile;
    const char* mangled;
  };
  const Case cases[] = {
      {"Foo", "f", "Fi", true, false, "f__C3FooFi"},
      {"Foo", "f", "ii", false, true, "f__V3Fooii"},
      {"Foo", "f", "v", true, true, "f__CV3Foov"},
      {"Account", "get", "v", false, false, "get__7Accountv"},
      // Constructors drop the field name.
      {"Foo", "Foo", "i", false, false, "__3Fooi"},
      // Names that already hold the class, and names of other kinds, are kept.
      {"Foo", "g", "Q23Bar3Bazi", false, false, "g__Q23Bar3Bazi"},
      {"Foo", "g", "t3Vec1Zii", true, false, "g__Ct3Vec1Zii"},
      {"Foo", "f", "_ZN3Foo1fEi", true, false, "_ZN3Foo1fEi"},
      {"Foo", "operator+", "RC3Foo", false, false, "RC3Foo"},
      {"Foo", "~Foo", "_$_3Foo", false, false, "_$_3Foo"},
      {"Foo", "~Foo", "__dt__3Foo", false, false, "__dt__3Foo"},
      {"Foo", "Foo", "__3Fooi", false, false, "__3Fooi"},
      // A nameless class has no class part.
      {nullptr, "h", "i", true, false, "h__Ci"},
  };
  for (const Case& c : cases) {
    OneMethod m;
    make_class(&m, c.cls, c.field, c.physname, c.is_const, c.is_volatile);
    char* mangled = dorv_mangle_name(m.cls, 0, 0);
    EXPECT_STREQ(mangled, c.mangled) << c.field << " " << c.physname;
    free(mangled);
  }
  switch_to_cp_abi("auto");
}

// A stub whose built name does not demangle is refused and stays a stub.
TEST(StubMethods, UnreadableNameIsAnError) {
  t::init_architecture();
  OneMethod m;
  make_class(&m, "Foo", "odd", "Z", false, false);
  std::string message;
  try {
    check_stub_method_group(m.cls, 0);
  } catch (const dorv_exception& e) {
    message = e.message != nullptr ? e.message : "";
  }
  EXPECT_EQ(message, "Internal: Cannot demangle mangled name `odd__3FooZ'.");
  EXPECT_TRUE(m.fn.is_stub);
  EXPECT_STREQ(m.fn.physname, "Z");
}

}  // namespace
