// The dispatching demangler: styles, the order the schemes are tried in, Ada names and
// the old-scheme operator-name helpers.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "support/demangle.h"

namespace {

// Restores the process-wide style after each test.
class CplusDemangle : public ::testing::Test {
 protected:
  // The style and the marker outlive a single test, so a test that sets a style and did not have
  // it put back would change the results of the tests run after it.
  void TearDown() override {
    cplus_demangle_set_style(auto_demangling);
    set_cplus_marker_for_demangling('$');
  }
  // Takes over the malloc'ed result, copies it and frees it. A null result becomes the text
  // "(null)", because building a std::string from a null pointer is undefined; ok tells a real
  // null from a name that yields text.
  static std::string dem(const char* name, int options, bool* ok = nullptr) {
    char* s = cplus_demangle(name, options);
    if (ok != nullptr) *ok = s != nullptr;
    std::string text = s != nullptr ? s : "(null)";
    free(s);
    return text;
  }
};

// Holds no style bit, so the current style alone picks the scheme wherever a test passes PA by
// itself.
constexpr int PA = DEMANGLE_PARAMS | DEMANGLE_ANSI;

TEST_F(CplusDemangle, StyleTable) {
  EXPECT_EQ(cplus_demangle_name_to_style("ixo-v3"), 0x4000);
  // "none" is a known style with the value -1, while 0 means that the name was not found. The
  // match is case-sensitive, so "Auto" gives 0.
  EXPECT_EQ(cplus_demangle_name_to_style("none"), -1);
  EXPECT_EQ(cplus_demangle_name_to_style("kemb"), 0x8000);
  EXPECT_EQ(cplus_demangle_name_to_style("java"), 0x4);
  EXPECT_EQ(cplus_demangle_name_to_style("Auto"), 0);
  EXPECT_EQ(cplus_demangle_name_to_style("nonsense"), 0);

  // An unknown value is refused with 0 and must leave the current style as it was, here auto from
  // the start of the test.
  EXPECT_EQ(cplus_demangle_set_style(static_cast<demangling_style>(0x9999)), 0);
  EXPECT_EQ(current_demangling_style, auto_demangling);
  EXPECT_EQ(cplus_demangle_set_style(arm_demangling), arm_demangling);
  EXPECT_EQ(current_demangling_style, arm_demangling);

  std::string names;
  int rows = 0;
  // The table ends with a row whose name is null, and that row is not counted in rows.
  for (const demangle_style_info* p = cplus_demangle_styles; p->name != nullptr; ++p, ++rows) {
    names += names.empty() ? "" : ",";
    names += p->name;
    EXPECT_NE(p->doc, nullptr);
  }
  EXPECT_EQ(rows, 10);
  EXPECT_EQ(names, "none,auto,ixo,lucid,arm,hp,edg,ixo-v3,java,kemb");
  EXPECT_STREQ(cplus_demangle_styles[0].doc, "Demangling disabled");
}

TEST_F(CplusDemangle, StyleNoneCopiesEveryName) {
  // With demangling off the caller still gets a string it owns, even for an empty name, and not a
  // null pointer.
  cplus_demangle_set_style(no_demangling);
  EXPECT_EQ(dem("_Z1fv", PA), "_Z1fv");
  EXPECT_EQ(dem("plain", PA), "plain");
  EXPECT_EQ(dem("", 0), "");
}

TEST_F(CplusDemangle, DispatchOrder) {
  bool ok;
  // The current ABI first in auto style; the current style fills in missing style bits.
  EXPECT_EQ(dem("_ZN1A1fEi", PA), "A::f(int)");
  EXPECT_EQ(dem("_ZN1A1fEi", PA | DEMANGLE_IXO_V3), "A::f(int)");
  // A "_Z" name the current ABI rejects: null in ixo-v3, handed on in auto.
  dem("_Z1fS_", PA | DEMANGLE_IXO_V3, &ok);
  EXPECT_FALSE(ok);
  // An old-scheme name: "__F" starts its parameter list. The ixo-v3 style must give null for it
  // instead of trying the older schemes, whether the style comes from an option bit or, below,
  // from the current style.
  dem("foo__Fi", PA | DEMANGLE_IXO_V3, &ok);
  EXPECT_FALSE(ok);
  cplus_demangle_set_style(ixo_v3_demangling);
  dem("foo__Fi", PA, &ok);
  EXPECT_FALSE(ok);
  // Java after the current ABI.
  EXPECT_EQ(dem("_ZN1A1fEv", PA | DEMANGLE_JAVA), "A.f()");
  cplus_demangle_set_style(java_demangling);
  EXPECT_EQ(dem("_ZN1A1fEv", PA), "A.f()");
  // Ada: its answer stands, also null.
  cplus_demangle_set_style(kemb_demangling);
  EXPECT_EQ(dem("pkg__sub", PA), "pkg.sub");
  dem("plain", PA, &ok);
  EXPECT_FALSE(ok);
  // The angle brackets are the Ada decoder's answer, which shows that the current ABI was not
  // tried first in this style.
  EXPECT_EQ(dem("_Z1fv", PA), "<_Z1fv>");
  // Plain words are no mangled names under any scheme.
  cplus_demangle_set_style(auto_demangling);
  // The words with a double underscore matter most, since the old schemes use it to divide a name
  // from its signature.
  for (const char* word : {"main", "printf", "x", "", "__", "_", "a__", "__libc_start_main"}) {
    dem(word, PA, &ok);
    EXPECT_FALSE(ok) << word;
  }
}

TEST_F(CplusDemangle, AdaNames) {
  // There are three outcomes: a decoded name, null, or the input in angle brackets. A numeric
  // ending is dropped, so "name__2" and "name$3" both give "name". A capital, a leading underscore
  // or a blank leads to brackets, and text already in brackets gets no second pair.
  struct {
    const char* in;
    const char* out;  // null: not an encoded name
  } cases[] = {
      {"_ada_main", "main"},
      {"pkg__sub", "pkg.sub"},
      {"a__b__c", "a.b.c"},
      {"foo___XVE", "foo"},
      {"name__2", "name"},
      {"name$3", "name"},
      {"plain", nullptr},
      {"x__", nullptr},
      {"Pkg__Sub", "<Pkg__Sub>"},
      {"_hidden", "<_hidden>"},
      {"<already>", "<already>"},
      {"foo___bar", "<foo___bar>"},
      {"has blank__x", "<has blank__x>"},
  };
  for (const auto& c : cases) {
    char* s = ada_demangle(c.in);
    if (c.out == nullptr) {
      EXPECT_EQ(s, nullptr) << c.in;
    } else {
      ASSERT_NE(s, nullptr) << c.in;
      EXPECT_STREQ(s, c.out) << c.in;
    }
    free(s);
  }
}

TEST_F(CplusDemangle, OperatorNames) {
  // The rows mix several spellings: "__" with a two-letter code, where a leading "a" makes the
  // assigning form ("__aml" is "*="), "op" with a marker and a word, and "type$" or "__op" with an
  // encoded type for conversions.
  struct {
    const char* in;
    const char* out;  // null: not an operator name
  } cases[] = {
      {"__pl", "operator+"},
      {"__aml", "operator*=" },
      {"__nw", "operator new"},
      {"__vd", "operator delete []"},
      {"__cl", "operator()"},
      {"op$assign_plus", "operator+="},
      {"op$plus", "operator+"},
      {"op.bit_and", "operator&"},
      {"op$nop", "operator"},
      {"type$i", "operator int"},
      {"__opPc", "operator char *"},
      {"__zz", nullptr},
      {"__plx", nullptr},
      {"op$plu", nullptr},
      {"foo", nullptr},
  };
  for (const auto& c : cases) {
    // The old content proves that a failed call empties the buffer. No size is passed, so the
    // caller must supply enough room.
    char buf[256] = "stale";
    int ok = cplus_demangle_opname(c.in, buf, 0);
    if (c.out == nullptr) {
      EXPECT_EQ(ok, 0) << c.in;
      EXPECT_STREQ(buf, "") << c.in;
    } else {
      EXPECT_EQ(ok, 1) << c.in;
      EXPECT_STREQ(buf, c.out) << c.in;
    }
  }
  // The reverse lookup gives the old word by default and the two-letter code with DEMANGLE_ANSI.
  // The blank in " new" is part of the operator's text.
  EXPECT_STREQ(cplus_mangle_opname("+", 0), "plus");
  EXPECT_STREQ(cplus_mangle_opname("+", DEMANGLE_ANSI), "pl");
  EXPECT_STREQ(cplus_mangle_opname("*", 0), "mult");
  EXPECT_STREQ(cplus_mangle_opname(" new", DEMANGLE_ANSI), "nw");
  EXPECT_EQ(cplus_mangle_opname("+++", 0), nullptr);
}

}  // namespace
