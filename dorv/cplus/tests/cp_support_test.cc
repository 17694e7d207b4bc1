// Name support over tables of names: canonical forms, class and method parts, first
// components and prefixes, and malformed names with their complaint.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "dorv/cplus/cp_support.h"
#include "dorv/symtab/complaints.h"

namespace {

// The malloc'd result as a string; "<null>" for none.
std::string take(char* s) {
  // A null result gets its own text so that the tables can tell it from an empty string.
  if (s == nullptr) return "<null>";
  std::string r = s;
  free(s);
  return r;
}

TEST(CpSupport, CanonicalForms) {
  // Null stands for two outcomes: the name is already canonical, as with A::B::c, or it does not
  // parse, as with f(...). A caller keeps its own name in both cases.
  const std::pair<const char*, const char*> cases[] = {
      {"foo", "<null>"},
      {"foo_bar1", "<null>"},
      {"unsigned", "unsigned int"},
      {"signed", "int"},
      {"A::B::c", "<null>"},
      {"f(int, char const*) const", "<null>"},
      {"f(int, const char *) const", "f(int, char const*) const"},
      {"std::vector<int, std::allocator<int>>", "std::vector<int, std::allocator<int> >"},
      {"unsigned long int", "unsigned long"},
      {"f(...)", "<null>"},  // does not parse
      {"", "<null>"},
  };
  for (const auto& [name, canonical] : cases) EXPECT_EQ(take(cp_canonicalize_string(name)), canonical) << name;
}

TEST(CpSupport, ClassAndMethodParts) {
  struct Case {
    const char* physname;
    const char* class_name;
    const char* method_name;
  };
  // Template arguments stay with the component they belong to: N::C<int>::f gives the class
  // N::C<int>, while N::f<int> gives the method f<int>. A function without a scope has a method
  // part but no class part, and a special name such as a vtable has neither.
  const Case cases[] = {
      {"N::C::f(int)", "N::C", "f"},
      {"N::C<int>::f(int)", "N::C<int>", "f"},
      {"N::f<int>(int)", "N", "f<int>"},
      {"f(int)", "<null>", "f"},
      {"A::operator<(A const&) const", "A", "operator<"},
      {"A::~A()", "A", "~A"},
      {"f()::x", "f()", "x"},
      // Mangled names go through the demangler's own trees.
      {"_ZN1N1C1fEi", "N::C", "f"},
      {"_ZNK1N1C1gEv", "N::C", "g"},
      {"_ZN1N1CIiE1fEv", "N::C<int>", "f"},
      {"_Z1fv", "<null>", "f"},
      {"vtable for A", "<null>", "<null>"},
      {"f(...)", "<null>", "<null>"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(take(cp_class_name_from_physname(c.physname)), c.class_name) << c.physname;
    EXPECT_EQ(take(method_name_from_physname(c.physname)), c.method_name) << c.physname;
  }
  EXPECT_EQ(take(cp_func_name("N::C::f(int)")), "f");
  EXPECT_EQ(take(cp_func_name("N::f<int>(int)")), "f<int>");
  EXPECT_EQ(take(cp_func_name("f(...)")), "<null>");
  EXPECT_EQ(take(cp_remove_params("N::f(int) const")), "N::f");
  // N::x parses but has no parameter list, so the answer is null rather than the name unchanged.
  EXPECT_EQ(take(cp_remove_params("N::x")), "<null>");
}

TEST(CpSupport, FirstComponentAndPrefix) {
  struct Case {
    const char* name;
    unsigned first;
    unsigned prefix;
  };
  // Both numbers are lengths in characters, and a :: inside brackets does not count. A<B::C>::D
  // has a first component of 7, and in A::operator->()::x the prefix is 15, which is 3 for A:: and
  // 12 for operator->(). A single colon ends the first component but makes no prefix.
  const Case cases[] = {
      {"A::B", 1, 1},
      {"A<B::C>::D", 7, 7},
      {"operator<", 9, 0},
      {"operator()", 10, 0},
      {"A::operator<<(int)", 1, 1},
      {"A::operator->()::x", 1, 15},
      {"A::B::c", 1, 4},
      {"c", 1, 0},
      {"f(A::B, C<D>)::x", 13, 13},
      {"(anonymous namespace)::f", 21, 21},
      {"a:b", 1, 0},
      {"", 0, 0},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(cp_find_first_component(c.name), c.first) << c.name;
    EXPECT_EQ(cp_entire_prefix_len(c.name), c.prefix) << c.name;
  }
}

TEST(CpSupport, MalformedNamesAreOneComponentWithAComplaint) {
  std::string deep;
  for (int i = 0; i < 300; i++) deep += "A<";
  const char* cases[] = {"A)::b", "f(int", "A<B:C>::d", "A<B>>::c", "A<B::", "A<(1>2)>::b", deep.c_str()};
  for (const char* name : cases) {
    // Counted by the unfilled format text, and read anew for each name because the count grows
    // from row to row.
    int before = complaint_count(symfile_complaints, "unexpected demangled name '%s'");
    // The full length is returned, so a caller that steps by components reaches the end of the
    // name.
    EXPECT_EQ(cp_find_first_component(name), strlen(name)) << name;
    EXPECT_EQ(complaint_count(symfile_complaints, "unexpected demangled name '%s'"), before + 1) << name;
  }
  // Within the depth bound nesting is fine.
  std::string nested = "x";
  for (int i = 0; i < 200; i++) nested = "A<" + nested + ">";
  // Each level adds three characters to the x, making 601; the ::y must stay outside the
  // component.
  EXPECT_EQ(cp_find_first_component((nested + "::y").c_str()), nested.size());
}

}  // namespace
