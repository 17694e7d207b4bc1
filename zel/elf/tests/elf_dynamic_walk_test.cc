// The walk over a link's dynamic symbols alone: the entries a whole-table walk would
// give such a step, in its order, and never a list gone stale when an entry is added or
// made dynamic after it was taken.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "zel/elf/elf_link.h"
#include "zel/libzel/libzel.h"

namespace {

struct Table {
  zel_link_info info{};
  zel* file;
  Table() {
    file = _zel_new_zel();
    file->filename = "in.o";
    file->target = zel_find_target("elf32-i386", nullptr);
    file->format = zel_object;
    info.hash = elf_i386_link_hash_table_create(file);
    info.output_file = file;
  }
  ~Table() {
    zel_link_hash_table_free(file, info.hash);
    zel_close_all_done(file);
  }
  elf_link_hash_entry* entry(const std::string& name) {
    return elf_entry(zel_link_hash_lookup(info.hash, name.c_str(), true, true, false));
  }
};

bool dynamic_or_warning(zel_link_hash_entry* e) {
  return e->type == zel_link_entry_warning || elf_entry(e)->dynamic_index != -1;
}

// A step over dynamic symbols: it notes the entries it acts on.
bool note(zel_link_hash_entry* e, void* data) {
  if (dynamic_or_warning(e)) static_cast<std::vector<std::string>*>(data)->push_back(e->root.string);
  return true;
}

std::vector<std::string> expected(Table& t) {
  std::vector<std::string> names;
  zel_link_hash_traverse(t.info.hash, note, &names);
  return names;
}

std::vector<std::string> walked(Table& t) {
  std::vector<std::string> names;
  elf_link_traverse_dynamic(&t.info, note, &names);
  return names;
}

TEST(ElfDynamicWalk, GivesTheDynamicEntriesInTableOrderAndFollowsChanges) {
  Table t;
  std::vector<elf_link_hash_entry*> all;
  for (int i = 0; i < 400; ++i) all.push_back(t.entry("sym" + std::to_string(i)));
  for (int i = 0; i < 400; i += 37) ASSERT_TRUE(zel_elf_link_record_dynamic_symbol(&t.info, all[i]));
  all[5]->root.type = zel_link_entry_warning;
  all[5]->root.u.i.link = &all[6]->root;
  std::vector<std::string> want = expected(t);
  ASSERT_EQ(want.size(), 12u);
  EXPECT_EQ(walked(t), want);  // the whole table, noting the finds
  EXPECT_EQ(walked(t), want);  // the finds alone
  // Any step may note them in a walk of the whole table.
  std::vector<std::string> every;
  elf_link_traverse_noting_dynamic(
      &t.info,
      [](zel_link_hash_entry* e, void* data) {
        static_cast<std::vector<std::string>*>(data)->push_back(e->root.string);
        return true;
      },
      &every);
  EXPECT_EQ(every.size(), 400u);
  EXPECT_EQ(walked(t), want);

  // An entry made dynamic afterwards, and one added afterwards and made dynamic.
  ASSERT_TRUE(zel_elf_link_record_dynamic_symbol(&t.info, all[201]));
  EXPECT_EQ(walked(t), expected(t));
  ASSERT_TRUE(zel_elf_link_record_dynamic_symbol(&t.info, t.entry("late")));
  want = expected(t);
  ASSERT_EQ(want.size(), 14u);
  EXPECT_EQ(walked(t), want);
  EXPECT_EQ(walked(t), want);

  // A step that stops ends the walk.
  std::vector<std::string> first;
  elf_link_traverse_dynamic(
      &t.info,
      [](zel_link_hash_entry* e, void* data) {
        note(e, data);
        return !dynamic_or_warning(e);
      },
      &first);
  ASSERT_EQ(first.size(), 1u);
  EXPECT_EQ(first[0], want[0]);
}

}  // namespace
