// Dictionaries (bucket counts, growth, name matching, iteration order) and address maps
// (set_empty, freezing, finding, relocation), with the exact numbers they must give.
#include <gtest/gtest.h>

#include "dorv/memory/obstack.h"

#include <string>
#include <vector>

#include "dorv/symtab/addrmap.h"
#include "dorv/symtab/dictionary.h"
#include "dorv/symtab/symtab.h"
#include "dorv/text/utils.h"


namespace {

// Owns an obstack and releases all of it at once. The fixed dictionaries and the address maps are
// built on it and must not be used after the Arena ends; expandable dictionaries are not, and need
// dict_free.
struct Arena {
  struct obstack ob;
  Arena() { obstack_init(&ob); }
  ~Arena() { obstack_free(&ob, nullptr); }
};

// Symbols with C names; the pending list holds them in adding order in one block.
struct Symbols {
  // The symbols point straight into these strings, so the vector must stay unchanged after
  // construction, and a copied Symbols would still point at the original's names. It is declared
  // before syms because the size of syms is taken from it.
  std::vector<std::string> names;
  std::vector<symbol> syms;
  std::vector<char> pending_storage;

  explicit Symbols(std::vector<std::string> n) : names(std::move(n)), syms(names.size()) {
    for (size_t i = 0; i < names.size(); i++) {
      syms[i] = symbol{};
      syms[i].ginfo.name = names[i].data();
      syms[i].ginfo.language = language_c;
    }
  }
  static Symbols numbered(int n) {
    std::vector<std::string> names;
    for (int i = 0; i < n; i++) names.push_back("s" + std::to_string(i));
    return Symbols(names);
  }
  // Builds one record with room for all symbols in raw bytes; the zero fill leaves next null, so
  // the list ends there. An empty set gives null, the form of an empty pending list. The pointer
  // holds until the next call, which rewrites the storage.
  const pending* list() {
    pending_storage.assign(sizeof(pending) + sizeof(symbol*) * (syms.size() + 1), 0);
    auto* p = reinterpret_cast<pending*>(pending_storage.data());
    p->nsyms = static_cast<int>(syms.size());
    for (size_t i = 0; i < syms.size(); i++) p->symbol[i] = &syms[i];
    return syms.empty() ? nullptr : p;
  }
};

// Collects names in iteration order. For a hashed dictionary that order follows the buckets, so
// callers there compare only the number of names.
std::vector<std::string> all(dictionary* d) {
  std::vector<std::string> out;
  dict_iterator it;
  symbol* s;
  ALL_DICT_SYMBOLS(d, it, s) out.push_back(s->ginfo.name);
  return out;
}

// The same name has to go to the first and the next call, since each step compares against it
// again.
std::vector<std::string> named(dictionary* d, const char* name) {
  std::vector<std::string> out;
  dict_iterator it;
  for (symbol* s = dict_iter_name_first(d, name, &it); s != nullptr; s = dict_iter_name_next(name, &it))
    out.push_back(s->ginfo.name);
  return out;
}

TEST(Dictionaries, FixedHashedSizes) {
  struct {
    int nsyms;
    int buckets;
  } cases[] = {{0, 1}, {4, 1}, {5, 2}, {12, 3}};
  // The bucket count is n / 5 + 1: 4 symbols give 1, 5 give 2 and 12 give 3. With no symbols the
  // list is null and there is still one bucket.
  for (const auto& c : cases) {
    Arena a;
    Symbols syms = Symbols::numbered(c.nsyms);
    dictionary* d = dict_create_hashed(&a.ob, syms.list());
    EXPECT_EQ(dict_size(d), c.buckets) << c.nsyms;
    EXPECT_EQ(static_cast<int>(all(d).size()), c.nsyms);
    EXPECT_EQ(dict_empty(d), c.nsyms == 0);
  }
}

TEST(Dictionaries, NameMatchingIgnoresSpacesAndParameters) {
  Arena a;
  Symbols syms({"foo", "foo(int)", "f oo", "bar"});
  for (dictionary* d : {dict_create_hashed(&a.ob, syms.list()), dict_create_linear(&a.ob, syms.list())}) {
    // Four symbols make a single hash bucket (4 / 5 + 1), so "bar" shares it with the others and
    // must be rejected by comparing names. Matches come in the order of adding.
    EXPECT_EQ(named(d, "foo"), (std::vector<std::string>{"foo", "foo(int)", "f oo"}));
    // The match is one-sided: a search without parameters accepts a stored name that has them, but
    // a search with parameters does not accept plain "foo".
    EXPECT_EQ(named(d, "foo(int)"), (std::vector<std::string>{"foo(int)"}));
    EXPECT_EQ(named(d, "baz"), std::vector<std::string>{});
  }
}

TEST(Dictionaries, LinearKeepsAddingOrderAndRefusesAdding) {
  Arena a;
  Symbols syms({"c", "a", "b"});
  dictionary* d = dict_create_linear(&a.ob, syms.list());
  EXPECT_EQ(all(d), (std::vector<std::string>{"c", "a", "b"}));
  // A linear dictionary's size is its number of symbols, unlike the fixed hashed kind.
  EXPECT_EQ(dict_size(d), 3);
  EXPECT_DEATH(dict_add_symbol(d, &syms.syms[0]), "");
}

TEST(Dictionaries, ExpandableGrowth) {
  Symbols syms = Symbols::numbered(105);
  dictionary* d = dict_create_hashed_expandable();
  std::vector<int> buckets_after;
  for (int i = 0; i < 105; i++) {
    dict_add_symbol(d, &syms.syms[i]);
    // Element i is the bucket count after i + 1 symbols. The table grows once n / 5 + 1 exceeds
    // it, to twice the old count plus one: 10, 21, 43.
    buckets_after.push_back(d->data.hashed_expandable.nbuckets);
  }
  EXPECT_EQ(buckets_after[48], 10);   // 49 symbols: 49 / 5 + 1 = 10
  EXPECT_EQ(buckets_after[49], 21);   // the 50th: 11 > 10
  EXPECT_EQ(buckets_after[103], 21);
  EXPECT_EQ(buckets_after[104], 43);  // the 105th: 22 > 21
  // For the expandable kind this is the number of symbols, not the 43 buckets.
  EXPECT_EQ(dict_size(d), 105);
  EXPECT_EQ(all(d).size(), 105u);
  // The 78th symbol went in after the first growth and was rehashed by the second, and must still
  // be found.
  EXPECT_EQ(named(d, "s77"), std::vector<std::string>{"s77"});
  dict_free(d);

  dictionary* l = dict_create_linear_expandable();
  for (int i = 0; i < 25; i++) dict_add_symbol(l, &syms.syms[i]);
  // Capacity runs ahead of the count: 25 symbols in 40 slots. The walk has to stop at s24 and not
  // enter the 15 spare ones.
  EXPECT_EQ(l->data.linear_expandable.capacity, 40);
  EXPECT_EQ(all(l).front(), "s0");
  EXPECT_EQ(all(l).back(), "s24");
  dict_free(l);
}

// Only the addresses matter, as distinct non-null map values; the integers are not read.
int A, B, C;

TEST(AddressMaps, TransitionsOfOverlappingRanges) {
  Arena a;
  addrmap* m = addrmap_create_mutable(&a.ob);
  addrmap_set_empty(m, 0x100, 0x1ff, &A);
  // Fills only what is still unset, so A keeps 0x100 to 0x1ff and B gets 0x80 to 0xff and 0x200 to
  // 0x2ff. Both bounds are inclusive.
  addrmap_set_empty(m, 0x80, 0x2ff, &B);
  // A mutable map cannot be searched, so it is frozen before any lookup.
  addrmap* f = addrmap_create_fixed(m, &a.ob);
  struct {
    CORE_ADDR addr;
    void* value;
  } cases[] = {{0, nullptr}, {0x7f, nullptr}, {0x80, &B}, {0xff, &B}, {0x100, &A}, {0x1ff, &A},
               {0x200, &B}, {0x2ff, &B},      {0x300, nullptr}, {0xffffffff, nullptr}};
  for (const auto& c : cases) EXPECT_EQ(addrmap_find(f, c.addr), c.value) << std::hex << c.addr;

  // Adds the offset to the transitions in place: B now starts at 0x1080, A at 0x1100, and the map
  // ends before 0x1300.
  addrmap_relocate(f, 0x1000);
  EXPECT_EQ(addrmap_find(f, 0x1080), &B);
  EXPECT_EQ(addrmap_find(f, 0x1100), &A);
  EXPECT_EQ(addrmap_find(f, 0x107f), nullptr);
  EXPECT_EQ(addrmap_find(f, 0x1300), nullptr);
  // The first transition moved too: addresses below it take the last one's value.
  EXPECT_EQ(addrmap_find(f, 0x10), nullptr);
}

TEST(AddressMaps, EmptyAdjacentAndTopOfAddressSpace) {
  Arena a;
  addrmap* empty = addrmap_create_fixed(addrmap_create_mutable(&a.ob), &a.ob);
  EXPECT_EQ(addrmap_find(empty, 0), nullptr);
  EXPECT_EQ(addrmap_find(empty, 0x12345678), nullptr);

  addrmap* m = addrmap_create_mutable(&a.ob);
  addrmap_set_empty(m, 0x10, 0x1f, &A);
  addrmap_set_empty(m, 0x20, 0x2f, &A);  // adjacent, same value: one range
  // The inclusive end is the last 32-bit address. One past it would wrap to 0 in 32 bits, so this
  // range must not be closed by a transition there.
  addrmap_set_empty(m, 0xfffffff0, 0xffffffff, &C);
  addrmap* f = addrmap_create_fixed(m, &a.ob);
  EXPECT_EQ(addrmap_find(f, 0x1f), &A);
  EXPECT_EQ(addrmap_find(f, 0x20), &A);
  EXPECT_EQ(addrmap_find(f, 0x30), nullptr);
  EXPECT_EQ(addrmap_find(f, 0xffffffff), &C);
  EXPECT_EQ(addrmap_find(f, 0xffffffef), nullptr);
}

TEST(AddressMaps, OperationsTheKindDoesNotHave) {
  Arena a;
  addrmap* m = addrmap_create_mutable(&a.ob);
  addrmap* f = addrmap_create_fixed(m, &a.ob);
  // The two kinds split the work: the mutable one is written and the fixed one is searched. The
  // wrong call ends the process, which the death checks run in a child.
  EXPECT_DEATH(addrmap_find(m, 0), "");
  EXPECT_DEATH(addrmap_set_empty(f, 0, 1, &A), "");
}

}  // namespace
