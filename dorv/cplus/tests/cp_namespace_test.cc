// Recording using directives while a unit is built: duplicates stored once, the
// directives anonymous namespaces imply, a nested unit that leaves the outer unit's
// directives alone, and the copies attached to the static block in order.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "dorv/cplus/cp_namespace.h"
#include "dorv/dwarf/dwarf2read.h"
#include "dorv/memory/obstack.h"
#include "dorv/symtab/block.h"

namespace {

// A static block: the one whose superblock is the global block.
block* static_block(obstack* ob) {
  block* b = allocate_block(ob);
  b->superblock = allocate_block(ob);
  return b;
}

struct Unit {
  obstack ob;
  Unit() {
    obstack_init(&ob);
    cp_initialize_namespace();
  }
  ~Unit() { obstack_free(&ob, nullptr); }

  // The directives attached to a fresh static block, as "outer>inner" lines.
  std::string finish() {
    block* b = static_block(&ob);
    cp_finalize_namespace(b, &ob);
    std::string listed;
    for (const using_direct* d = block_using(b); d != nullptr; d = d->next)
      listed += std::string(d->outer) + ">" + d->inner + "\n";
    return listed;
  }

  // A C++ symbol whose demangled name is the given text.
  symbol* cplus_symbol(const char* mangled, const char* demangled) {
    auto* s = static_cast<symbol*>(obstack_alloc(&ob, sizeof(symbol)));
    std::memset(s, 0, sizeof *s);
    s->ginfo.name = const_cast<char*>(mangled);
    s->ginfo.language = language_cplus;
    s->ginfo.language_specific.cplus_specific.demangled_name = const_cast<char*>(demangled);
    return s;
  }
};

TEST(CpNamespace, DirectivesAreStoredOnceNewestFirst) {
  Unit u;
  const char* name = "A::B::c";
  cp_add_using_directive(name, 1, 4);
  cp_add_using_directive(name, 1, 4);
  cp_add_using_directive(name, 0, 1);
  cp_add_using("X", "Y");
  cp_add_using("X", "Y");
  cp_add_using("X", "X");
  EXPECT_EQ(u.finish(), "X>Y\n>A\nA>A::B\n");
  // Finishing hands the records over: the next unit starts empty.
  EXPECT_EQ(u.finish(), "");
}

TEST(CpNamespace, AnonymousNamespacesInDemangledNames) {
  Unit u;
  processing_has_namespace_info = 0;
  cp_scan_for_anonymous_namespaces(u.cplus_symbol("_ZN1A12_GLOBAL__N_11fEv", "A::(anonymous namespace)::f()"));
  cp_scan_for_anonymous_namespaces(u.cplus_symbol("_ZN12_GLOBAL__N_11gEv", "(anonymous namespace)::g()"));
  cp_scan_for_anonymous_namespaces(u.cplus_symbol("_ZN12_GLOBAL__N_11hEv", "(anonymous namespace)::h()"));
  cp_scan_for_anonymous_namespaces(u.cplus_symbol("_ZN1N1iEv", "N::i()"));
  cp_scan_for_anonymous_namespaces(u.cplus_symbol("plain", nullptr));
  EXPECT_EQ(u.finish(), ">(anonymous namespace)\nA>A::(anonymous namespace)\n");

  // With the reader's own namespace information nothing is derived from names.
  Unit v;
  processing_has_namespace_info = 1;
  cp_scan_for_anonymous_namespaces(v.cplus_symbol("_ZN12_GLOBAL__N_11gEv", "(anonymous namespace)::g()"));
  EXPECT_EQ(v.finish(), "");
  processing_has_namespace_info = 0;
}

TEST(CpNamespace, NestedUnitKeepsTheOuterDirectives) {
  Unit u;
  cp_add_using("Outer", "Used");
  cp_push_namespace_state();
  cp_initialize_namespace();
  cp_add_using("Nested", "Other");
  {
    obstack ob;
    obstack_init(&ob);
    block* b = static_block(&ob);
    cp_finalize_namespace(b, &ob);
    EXPECT_STREQ(block_using(b)->outer, "Nested");
    EXPECT_EQ(block_using(b)->next, nullptr);
    obstack_free(&ob, nullptr);
  }
  cp_pop_namespace_state();
  EXPECT_EQ(u.finish(), "Outer>Used\n");
}

}  // namespace
