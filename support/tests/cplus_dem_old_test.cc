// The older C++ mangling schemes, reached through cplus_demangle with a style bit.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include "support/demangle.h"

namespace {

struct Case {
  const char* mangled;
  const char* expected;  // null: not demangled
};

// Runs each mangled name through cplus_demangle with the style bit added to the options, and
// compares the text or expects null. A failed case does not stop the ones after it.
void expect_style(int style, int options, const std::vector<Case>& cases) {
  for (const Case& c : cases) {
    char* s = cplus_demangle(c.mangled, options | style);
    if (c.expected == nullptr) {
      // The message is put together only when the check fails, and s is not null then.
      EXPECT_EQ(s, nullptr) << c.mangled << " gave " << s;
    } else if (s == nullptr) {
      ADD_FAILURE() << c.mangled << " did not demangle";
    } else {
      EXPECT_STREQ(s, c.expected) << c.mangled << " style " << style;
    }
    // The result is the caller's to free; free accepts the null of a name that did not demangle.
    free(s);
  }
}

// Prints argument lists and also the const and volatile qualifiers.
constexpr int PA = DEMANGLE_PARAMS | DEMANGLE_ANSI;

TEST(OldSchemes, FunctionsAndArguments) {
  expect_style(DEMANGLE_IXO, PA, {
      {"foo__Fi", "foo(int)"},
      {"foo__Fv", "foo(void)"},
      {"foo__Fie", "foo(int,...)"},
      {"foo__Fe", "foo(...)"},
      {"foo__FUlUcScwxbrdfs", "foo(unsigned long, unsigned char, signed char, wchar_t, long long, "
                              "bool, long double, double, float, short)"},
      {"foo__FJd", "foo(__complex double)"},
      {"foo__FI20", "foo(int32_t)"},
      {"foo__FI_40_", "foo(int64_t)"},
      {"foo__FPCc", "foo(char const *)"},
      {"foo__FCPc", "foo(char *const)"},
      {"foo__FRC3Foo", "foo(Foo const &)"},
      {"foo__FPFi_v", "foo(void (*)(int))"},
      {"foo__FPFv_v", "foo(void (*)(void))"},
      {"foo__FRA10_i", "foo(int (&)[10])"},
      {"foo__FA10_i", "foo(int [10])"},
      {"f__FPM3FooFi_v", "f(void (Foo::*)(int))"},
      {"f__FPM3FooCFi_v", "f(void (Foo::*)(int) const)"},
      {"f__FPO3Foo_i", "f(int (Foo::*))"},
      {"foo__Fi", "foo(int)"},
      {"foo__Fk", nullptr},
      {"foo__FA", nullptr},
  });
  // Without DEMANGLE_ANSI the qualifiers are not printed; without PARAMS no arguments.
  expect_style(DEMANGLE_IXO, DEMANGLE_PARAMS, {
      {"foo__FPCc", "foo(char *)"},
      {"bar__C3Fooi", "Foo::bar(int) const"},
  });
  expect_style(DEMANGLE_IXO, 0, {
      {"foo__FPCc", "foo"},
      {"bar__C3Fooi", "Foo::bar"},
      {"bar__S3Foo", "Foo::bar"},
  });
}

TEST(OldSchemes, RepeatsAndBackReferences) {
  // N takes a count and then an index: in FiN20 argument 0 is repeated twice more, giving three
  // ints. T takes just an index, and n repeats the argument before it. Indexes start at 0 here, so
  // FiT1 names an argument that was not yet seen. A count of several digits ends with an
  // underscore.
  expect_style(DEMANGLE_IXO, PA, {
      {"foo__FiN20", "foo(int, int, int)"},
      {"foo__FiiN21", "foo(int, int, int, int)"},
      {"foo__Fin2", "foo(int, int, int)"},
      {"foo__FcT0", "foo(char, char)"},
      {"foo__F3FooT0", "foo(Foo, Foo)"},
      {"foo__F3FooB0", "foo(Foo, Foo)"},
      {"foo__FiPFiT0_v", "foo(int, void (*)(int, int))"},
      {"foo__FiT1", nullptr},
      {"foo__FB0", nullptr},
      {"foo__Fn2", nullptr},  // nothing to repeat
      {"foo__FiN999999999_0", nullptr},  // far more text than any name
  });
  // Unprinted arguments cost time all the same: a billion repeats fail too.
  expect_style(DEMANGLE_IXO, 0, {{"foo__FiN999999999_0", nullptr}, {"foo__FiN20", "foo"}});
  // The cfront styles count remembered types from 1.
  expect_style(DEMANGLE_ARM, PA, {
      {"foo__FiT1", "foo(int, int)"},
      {"foo__FiN21", "foo(int, int, int)"},
      {"foo__FiT0", nullptr},
  });
}

TEST(OldSchemes, ClassesConstructorsAndQualifiers) {
  // Each name carries its length, so bar__4Foo fails: four characters are promised and three are
  // left. Q2 announces two nested names, and K0 refers back to the first qualifier, Foo. In
  // Foo__Fi__Fi the first "__F" belongs to the function's own name and only the second starts the
  // arguments.
  expect_style(DEMANGLE_IXO, PA, {
      {"bar__C3Fooi", "Foo::bar(int) const"},
      {"bar__V3Foo", "Foo::bar(void) volatile"},
      {"bar__CV3Foo", "Foo::bar(void) const volatile"},
      {"bar__S3Foo", "Foo::bar(void) static"},
      {"__3Foo", "Foo::Foo(void)"},
      {"__3Fooi", "Foo::Foo(int)"},
      {"_$_3Foo", "Foo::~Foo(void)"},
      {"_._3Foo", "Foo::~Foo(void)"},
      {"bar__Q23Foo3Baz", "Foo::Baz::bar(void)"},
      {"bar__Q_2_3Foo3Baz", "Foo::Baz::bar(void)"},
      {"__Q23Foo3Bar", "Foo::Bar::Bar(void)"},
      {"bar__Q23Foo3BazK0", "Foo::Baz::bar(Foo)"},
      {"__pl__3FooRC3Foo", "Foo::operator+(Foo const &)"},
      {"__aml__3Fooi", "Foo::operator*=(int)"},
      {"op$assign_plus__3Foo", "Foo::operator+=(void)"},
      {"type$i__3Foo", "Foo::operator int(void)"},
      {"__op3Bar__3Foo", "Foo::operator Bar(void)"},
      {"__ls__7ostreamPCc", "ostream::operator<<(char const *)"},
      {"Foo__Fi__Fi", "Foo__Fi(int)"},
      {"_imp__foo__Fi", "import stub for foo(int)"},
      {"bar__3Foo", "Foo::bar(void)"},
      {"bar__4Foo", nullptr},
      {"bar__Q03Foo", nullptr},
  });
}

TEST(OldSchemes, SpecialNames) {
  // The name keyed to a global constructor is demangled in turn when it can be, as foo__Fi is, and
  // is printed as it stands otherwise. Characters left over make the whole name fail, as the x in
  // __ti3Foox does. The 11 in the last case spans "_GLOBAL_$N$", which prints as {anonymous}.
  expect_style(DEMANGLE_IXO, PA, {
      {"_vt$3Foo", "Foo virtual table"},
      {"_vt$3Foo$3Bar", "Foo::Bar virtual table"},
      {"__vt_3Foo", "Foo virtual table"},
      {"_vt$Q23Foo3Bar", "Foo::Bar virtual table"},
      {"__thunk_8_bar__3Foo", "virtual function thunk (delta:-8) for Foo::bar(void)"},
      {"__thunk_8_", nullptr},
      {"_GLOBAL_$I$foo", "global constructors keyed to foo"},
      {"_GLOBAL_$D$foo", "global destructors keyed to foo"},
      {"_GLOBAL_.I.foo__Fi", "global constructors keyed to foo(int)"},
      {"__ti3Foo", "Foo type_info node"},
      {"__tf3Foo", "Foo type_info function"},
      {"__tft3Foo1Zi", "Foo<int> type_info function"},
      {"__ti3Foox", nullptr},
      {"_3Foo$bar", "Foo::bar"},
      {"_Q23Foo3Bar$baz", "Foo::Bar::baz"},
      {"_11_GLOBAL_$N$$x", "{anonymous}::x"},
  });
}

TEST(OldSchemes, Templates) {
  // After t come the template's name, the number of arguments and the arguments: Z marks a type,
  // and a value argument gives its type and then the value. Thus 1im5 is one int, -5, with m as
  // the minus sign; c97 is the character 'a'; E to W encloses an expression; and 3.5e2 is copied
  // as text, not worked out. In the H forms X01 stands for the function's own first template
  // argument, and the return type comes last.
  expect_style(DEMANGLE_IXO, PA, {
      {"bar__t3Foo1Zi", "Foo<int>::bar(void)"},
      {"__t3Foo1Zi", "Foo<int>::Foo(void)"},
      {"_$_t3Foo1Zi", "Foo<int>::~Foo(void)"},
      {"foo__Ft3Foo2ZiZc", "foo(Foo<int, char>)"},
      {"foo__Ft3Foo1Zt3Bar1Zi", "foo(Foo<Bar<int> >)"},
      {"foo__Ft3Foo1i5", "foo(Foo<5>)"},
      {"foo__Ft3Foo1im5", "foo(Foo<-5>)"},
      {"foo__Ft3Foo1i12_", "foo(Foo<12>)"},
      {"foo__Ft3Foo1b1", "foo(Foo<true>)"},
      {"foo__Ft3Foo1b2", nullptr},
      {"foo__Ft3Foo1c97", "foo(Foo<'a'>)"},
      {"foo__Ft3Foo1d3.5e2", "foo(Foo<3.5e2>)"},
      {"foo__Ft3Foo1PFv_v3bar", "foo(Foo<&bar>)"},
      {"foo__Ft3Foo1PFv_v0", "foo(Foo<0>)"},
      {"foo__Ft3Foo1iE1pl2W", "foo(Foo<(1 + 2)>)"},
      {"foo__Ft3Foo1iEm1mlm2W", "foo(Foo<(-1 * -2)>)"},
      {"foo__Ft3Foo1iE1pl2", nullptr},
      {"foo__H1Zi_i_v", "void foo<int>(int)"},
      {"foo__H1Zi_X01_X01", "int foo<int>(int)"},
      {"foo__Ft4Foo", nullptr},
      {"foo__H88888888_Zi_i_v", nullptr},  // more arguments than characters
      {"foo__Ft3Foo", nullptr},
  });
  // Java arrays print as their element type and "[]".
  expect_style(DEMANGLE_IXO, PA | DEMANGLE_JAVA, {
      {"foo__Ft6JArray1Zi", "foo(int[])"},
  });
}

TEST(OldSchemes, CfrontStyles) {
  // In these styles the class stands before the F of the argument list, as in foo__3FooFi, and
  // constructors and destructors are spelled __ct and __dt.
  for (int style : {DEMANGLE_ARM, DEMANGLE_HP, DEMANGLE_EDG, DEMANGLE_LUCID}) {
    expect_style(style, PA, {
        {"foo__3FooFi", "Foo::foo(int)"},
        {"__ct__3FooFi", "Foo::Foo(int)"},
        {"__dt__3FooFv", "Foo::~Foo(void)"},
        {"__vtbl__3Foo", "Foo virtual table"},
        {"__vtbl__3Foo__3Bar", "Bar::Foo virtual table"},
        {"_vt$3Foo", nullptr},  // the family's own forms are not tried
    });
  }
  for (int style : {DEMANGLE_ARM, DEMANGLE_HP, DEMANGLE_EDG}) {
    // The 12 covers all of "Foo__pt__1_i", so the template arguments sit inside the class name's
    // length.
    expect_style(style, PA, {
        {"__std__foo", "global destructors keyed to foo"},
        {"__sti__bar", "global constructors keyed to bar"},
        {"bar__12Foo__pt__1_iFv", "Foo<int>::bar(void)"},
    });
  }
  // The same name as above: this style does not look for template arguments inside the class name
  // and prints it whole.
  expect_style(DEMANGLE_LUCID, PA, {{"bar__12Foo__pt__1_iFv", "Foo__pt__1_i::bar(void)"}});
  expect_style(DEMANGLE_ARM, PA, {{"__3foo", "foo"}});
  expect_style(DEMANGLE_EDG, PA, {
      {"foo__Fi_v", "foo(int)"},
      {"__3foo", nullptr},
      {"_____ps__3__Io", nullptr},  // a template argument that reads nothing
  });
  // The length again covers the arguments, which stand between X marks: "FooXTiX" is 7 characters,
  // with T before a type, and "FooXSP5_X" is 9.
  expect_style(DEMANGLE_HP, PA, {
      {"bar__7FooXTiXFv", "Foo<int>::bar(void)"},
      {"bar__9FooXSP5_XFv", "Foo<5>::bar(void)"},
  });
}

TEST(OldSchemes, AutoStyleTriesTheCurrentAbiFirst) {
  // _Z names print an empty argument list as "()", where the older schemes print "(void)". _Z1fS_
  // fails because S_ refers to an earlier component and there is none. Ordinary C names must give
  // null even when they hold a double underscore.
  expect_style(DEMANGLE_AUTO, PA, {
      {"_Z1fv", "f()"},
      {"foo__Fi", "foo(int)"},
      {"_Z1fS_", nullptr},
      {"main", nullptr},
      {"__libc_start_main", nullptr},
      {"_init", nullptr},
  });
}

// Counts read from the name are compared with what is left of it, never added to a
// pointer first: the names live on the stack, near the top of the address space, where a
// count of 2^31-1 added to the position would wrap (a fatal report in the sanitizer build).
TEST(OldSchemes, CountsPastTheNameNeverFormAPointerPastIt) {
  struct StackCase {
    int style;
    const char* mangled;
    const char* expected;
  };
  // For the __pt__, __tm__ and __ps__ forms an argument length greater than what is left means
  // that the class is no template, and its name is printed as it stands. In the XA form the same
  // excess makes the whole name fail. The 9 cases pass the end by a little, the 2147483647 cases
  // by far.
  const StackCase cases[] = {
      {DEMANGLE_ARM, "bar__21Foo__pt__2147483647_iFv", "Foo__pt__2147483647_i::bar(void)"},
      {DEMANGLE_ARM, "bar__12Foo__pt__9_iFv", "Foo__pt__9_i::bar(void)"},
      {DEMANGLE_HP, "bar__21Foo__tm__2147483647_iFv", "Foo__tm__2147483647_i::bar(void)"},
      {DEMANGLE_EDG, "bar__21Foo__ps__2147483647_iFv", "Foo__ps__2147483647_i::bar(void)"},
      {DEMANGLE_HP, "bar__19FooXA2147483647fooXFv", nullptr},
      {DEMANGLE_HP, "bar__11FooXA9fooXFv", nullptr},
  };
  for (const StackCase& c : cases) {
    char name[64];
    // The copy puts the name in this stack frame; the literal itself would lie in static storage.
    // The longest case has 30 characters, so none is cut short.
    snprintf(name, sizeof name, "%s", c.mangled);
    char* s = cplus_demangle(name, PA | c.style);
    if (c.expected == nullptr)
      EXPECT_EQ(s, nullptr) << c.mangled << " gave " << s;
    else if (s == nullptr)
      ADD_FAILURE() << c.mangled << " did not demangle";
    else
      EXPECT_STREQ(s, c.expected) << c.mangled;
    free(s);
  }
}

// The first part feeds very deep or very repetitive names and the second random ones. Apart from
// the length limit in the first part nothing is compared: the calls have to return, without a
// crash or a memory error.
TEST(OldSchemes, HostileInputsFailCleanly) {
  std::vector<std::string> names;
  std::string thunks;
  // A million characters of nested thunk prefixes, so one level of recursion for each would go
  // 100000 deep.
  for (int i = 0; i < 100000; ++i) thunks += "__thunk_1_";
  names.push_back(thunks + "bar__3Foo");
  std::string ptrs = "foo__F";
  // Each PF opens a pointer to function inside the arguments of the one before, and only the
  // innermost list is ever closed.
  for (int i = 0; i < 100000; ++i) ptrs += "PF";
  names.push_back(ptrs + "i_v");
  std::string tmpl = "foo__F";
  // Each round opens a template whose single argument is the next template, 50000 levels down.
  for (int i = 0; i < 50000; ++i) tmpl += "t3Foo1Z";
  names.push_back(tmpl + "i");
  std::string repeats = "foo__Fi";
  // Each N90 asks for argument 0 nine more times, so the 50 groups ask for 450 repeats.
  for (int i = 0; i < 50; ++i) repeats += "N90";
  names.push_back(repeats);
  // Repeats of a previous argument under every split of a name: one work budget bounds
  // all of them (a fuzzer's find, which took seconds a name under the sanitizers).
  names.push_back(
      "^7?7777=7__FicpuP111Q11_tm_\xff\xff" "7777Z^7?777777__FicpuP111Q11_tm_\xff\xff"
      "777777__FicpuPCxn27777777__ic_77__FicpuPCcn27777777__ic_F11");
  for (const std::string& n : names) {
    for (int style : {DEMANGLE_IXO, DEMANGLE_ARM, DEMANGLE_HP, DEMANGLE_EDG}) {
      char* s = cplus_demangle(n.c_str(), PA | style);
      // Output must stay under 2097152 characters, which leaves room for the million-character
      // input but not for runaway growth.
      if (s != nullptr) EXPECT_LT(strlen(s), size_t{1} << 21);
      free(s);
    }
  }
  // The fixed seed gives the same names on every run, so a failure can be repeated.
  std::mt19937 rng(7);
  // Mostly letters that the schemes use as codes, so that random names get past the first
  // character more often. The underscore is listed twice and is drawn twice as often.
  const char alphabet[] = "_$.QKBTNtHFPRAMOCVuSUJIGXYZzcisvlxbdfrwe0123456789_";
  for (int round = 0; round < 20000; ++round) {
    std::string n;
    int len = static_cast<int>(1 + rng() % 30);
    // The - 1 keeps the array's closing NUL out of the draw; it would cut the name short in
    // c_str().
    for (int i = 0; i < len; ++i) n += alphabet[rng() % (sizeof alphabet - 1)];
    // Every third name gets a double underscore, which parts the function name from its signature
    // and seldom comes up by chance. len is at least 1, so the remainder is never taken by zero.
    if (round % 3 == 0) n.insert(rng() % n.size(), "__");
    for (int style : {DEMANGLE_IXO, DEMANGLE_ARM, DEMANGLE_HP, DEMANGLE_EDG, DEMANGLE_LUCID})
      free(cplus_demangle(n.c_str(), PA | style));
  }
}

}  // namespace
