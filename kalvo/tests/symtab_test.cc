// Symbol tables: which of two entries at one address survives finalisation, ranges
// completed and empty ones dropped, lookups inside and between entries, and depth-first
// numbering of a call chain far deeper than the program's stack would allow recursing.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "kalvo/kalvo.h"

namespace {

struct Entry {
  zel_vma addr;
  zel_vma last_addr;
  const char* name;
  bool function;
  bool local;
};

profile_symbol_table make_table(std::vector<profile_symbol>& storage, const std::vector<Entry>& entries) {
  storage.resize(entries.size());
  for (size_t i = 0; i < entries.size(); ++i) {
    init_symbol(&storage[i]);
    storage[i].addr = entries[i].addr;
    storage[i].last_addr = entries[i].last_addr;
    storage[i].name = entries[i].name;
    storage[i].is_function = entries[i].function;
    storage[i].is_local = entries[i].local;
  }
  return {storage.data(), static_cast<uint32_t>(storage.size())};
}

std::vector<std::string> names(const profile_symbol_table& tab) {
  std::vector<std::string> out;
  for (profile_symbol* s = tab.base; s < tab.limit(); ++s) out.push_back(s->name);
  return out;
}

TEST(Symtab, DuplicatesKeepTheFavouredEntry) {
  struct Case {
    Entry first, second;
    const char* survivor;
  };
  const std::vector<Case> cases = {
      {{0x10, 0, "loc", true, true}, {0x10, 0, "glob", true, false}, "glob"},
      {{0x10, 0, "glob", true, false}, {0x10, 0, "loc", true, true}, "glob"},
      {{0x10, 0, "data", false, false}, {0x10, 0, "func", true, false}, "func"},
      {{0x10, 0, "_under", true, false}, {0x10, 0, "plain", true, false}, "plain"},
      {{0x10, 0, "x__y", true, false}, {0x10, 0, "xy", true, false}, "xy"},
      {{0x10, 0, "xy", true, false}, {0x10, 0, "x__y", true, false}, "xy"},
  };
  zel_section text{};
  text.vma = 0x10;
  text.size = 0x10;
  core_text_sect = &text;
  for (const Case& c : cases) {
    std::vector<profile_symbol> storage;
    profile_symbol_table tab = make_table(storage, {c.first, c.second});
    symtab_finalize(&tab);
    EXPECT_EQ(names(tab), std::vector<std::string>{c.survivor}) << c.first.name << " " << c.second.name;
    // The last entry's range runs to the end of the code section.
    EXPECT_EQ(tab.base[0].last_addr, 0x1fu);
  }
  core_text_sect = nullptr;
}

TEST(Symtab, RangesAndLookups) {
  std::vector<profile_symbol> storage;
  // b's explicit range ends below its start: dropped, after a's open range was closed
  // before it.
  profile_symbol_table tab = make_table(storage, {{0x300, 0x3ff, "c", true, false},
                                                  {0x100, 0, "a", true, false},
                                                  {0x200, 0x1ff, "b", true, false},
                                                  {0x500, 0x5ff, "d", true, false}});
  symtab_finalize(&tab);
  ASSERT_EQ(names(tab), (std::vector<std::string>{"a", "c", "d"}));
  EXPECT_EQ(tab.base[0].last_addr, 0x1ffu);
  struct Probe {
    zel_vma address;
    const char* found;
  };
  for (const Probe& p : {Probe{0x0ff, nullptr}, Probe{0x100, "a"}, Probe{0x1ff, "a"}, Probe{0x2ff, nullptr}, Probe{0x300, "c"},
                         Probe{0x400, nullptr}, Probe{0x4ff, nullptr}, Probe{0x5ff, "d"}, Probe{0x600, nullptr}}) {
    profile_symbol* s = sym_lookup(&tab, p.address);
    EXPECT_STREQ(s != nullptr ? s->name : nullptr, p.found) << std::hex << p.address;
  }
  // A table of one entry answers only inside its range.
  profile_symbol_table one{&storage[2], 1};
  EXPECT_EQ(sym_lookup(&one, 0x5ff), &storage[2]);
  EXPECT_EQ(sym_lookup(&one, 0x4ff), nullptr);
  EXPECT_EQ(sym_lookup(&one, 0x600), nullptr);
  profile_symbol_table empty{nullptr, 0};
  EXPECT_EQ(sym_lookup(&empty, 0x500), nullptr);
}

// A chain of 300000 calls: numbered from the bottom up without running out of stack.
TEST(Dfn, DeepChainNumbersEveryEntry) {
  constexpr int kDepth = 300000;
  std::vector<profile_symbol> chain(kDepth);
  for (profile_symbol& s : chain) {
    init_symbol(&s);
    s.cycle_head = &s;
  }
  for (int i = 0; i + 1 < kDepth; ++i) arc_add(&chain[i], &chain[i + 1], 1);
  dfn(&chain[0]);
  EXPECT_EQ(chain[kDepth - 1].top_order, 1);
  EXPECT_EQ(chain[0].top_order, kDepth);
  for (const profile_symbol& s : chain) EXPECT_EQ(s.cycle_head, &s);
}

// A ring of three calls is one cycle whose members share the number.
TEST(Dfn, RingBecomesOneCycle) {
  std::vector<profile_symbol> ring(3);
  for (profile_symbol& s : ring) {
    init_symbol(&s);
    s.cycle_head = &s;
  }
  arc_add(&ring[0], &ring[1], 1);
  arc_add(&ring[1], &ring[2], 1);
  arc_add(&ring[2], &ring[0], 1);
  dfn(&ring[0]);
  for (const profile_symbol& s : ring) {
    EXPECT_EQ(s.cycle_head, &ring[0]);
    EXPECT_EQ(s.top_order, ring[0].top_order);
  }
  int members = 0;
  for (profile_symbol* m = &ring[0]; m != nullptr; m = m->cycle_next) ++members;
  EXPECT_EQ(members, 3);
}

}  // namespace
