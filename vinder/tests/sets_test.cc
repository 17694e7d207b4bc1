// Constructor and set vectors: the table's layout and the priority order of
// SORT(CONSTRUCTORS).
#include <gtest/gtest.h>

#include <unistd.h>

#include "vinder/script/tokens.h"
#include "vinder/sets.h"
#include "vinder/tests/linker_state.h"
#include "zel/link/link.h"

using namespace vinder_unit;

namespace {

// Builds one constructor set by hand and checks the statements generated for it. Elements are
// added to a hash entry with lang_add_set, lang_build_constructor_sets turns them into a chain on
// constructor_list, and the test reads that chain by position.
class VinderSets : public LinkerOutputState {};

TEST_F(VinderSets, SortedConstructorsAndLayout) {
  zel_section* text = zel_make_section(output_zel, ".text");
  zel_link_hash_entry* h = zel_link_hash_lookup(link_info.hash, "__CTOR_LIST__", true, true, false);
  h->type = zel_link_entry_undefined;
  // The last argument, 1 to 4 in order of arrival, serves as a tag by which each element is
  // recognised in the finished table.
  lang_add_set(h, ZEL_RELOC_32, "_GLOBAL_$I$00100$f", text, 1);
  lang_add_set(h, ZEL_RELOC_32, "_GLOBAL_$I$65535$g", text, 2);
  lang_add_set(h, ZEL_RELOC_32, nullptr, text, 3);
  lang_add_set(h, ZEL_RELOC_32, "_GLOBAL_$I$00100$f2", text, 4);
  constructors_sorted = true;
  lang_build_constructor_sets();
  // Reset before the first ASSERT, which returns from the test on failure and would otherwise
  // leave the global flag set.
  constructors_sorted = false;
  // . = ALIGN (4); __CTOR_LIST__ = .; LONG (count); the elements; LONG (0).
  std::vector<lang_statement_union_type*> st;
  for (lang_statement_union_type* s = constructor_list.head; s; s = s->header.next) st.push_back(s);
  ASSERT_EQ(st.size(), 8u);
  EXPECT_EQ(st[0]->header.type, lang_assignment_statement_enum);
  EXPECT_STREQ(st[1]->assignment_statement.exp->assign.dst, "__CTOR_LIST__");
  ASSERT_EQ(st[2]->header.type, lang_data_statement_enum);
  EXPECT_EQ(st[2]->data_statement.type, LONG);
  EXPECT_EQ(st[2]->data_statement.exp->value.value, 4u);
  // Higher priority first; equal priorities keep their arrival order; unnamed last.
  zel_vma order[4];
  for (int i = 0; i < 4; ++i) order[i] = st[3 + i]->data_statement.exp->binary.rhs->value.value;
  // Tag 2 has 65535 in its name and leads, tags 1 and 4 share 00100, and tag 3 was added with a
  // null name.
  EXPECT_EQ(order[0], 2u);
  EXPECT_EQ(order[1], 1u);
  EXPECT_EQ(order[2], 4u);
  EXPECT_EQ(order[3], 3u);
  EXPECT_EQ(st[7]->data_statement.exp->value.value, 0u);
}

}  // namespace
