/*
 * Exercises the splay tree through its public calls and looks directly at the root and child links
 * to check its shape. Most tests build a Tree, whose delete callbacks log keys and values into two
 * shared vectors, and compare those logs or an in-order walk with the expected lists. Since
 * inserts and successful lookups move the node to the root, order is checked again after such
 * calls. The last test replaces the allocator and counts live blocks instead.
 */
#include "support/splay_tree.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <random>
#include <vector>

namespace {

// These logs are globals because the delete callbacks receive just a key or a value, with no
// context argument. The Tree constructor clears them, so each test that builds one starts with
// empty logs.
std::vector<splay_tree_key> keys_deleted;
std::vector<splay_tree_value> values_deleted;
void del_key(splay_tree_key k) { keys_deleted.push_back(k); }
void del_value(splay_tree_value v) { values_deleted.push_back(v); }

struct Tree {
  splay_tree t;
  Tree() {
    keys_deleted.clear();
    values_deleted.clear();
    t = splay_tree_new(splay_tree_compare_ints, del_key, del_value);
  }
  // A test that deletes the tree itself must set t to null afterwards, or this would delete it a
  // second time.
  ~Tree() {
    if (t) splay_tree_delete(t);
  }
};

int collect(splay_tree_node n, void* out) {
  static_cast<std::vector<splay_tree_key>*>(out)->push_back(n->key);
  // Zero lets the walk go on; a nonzero result would end it early.
  return 0;
}

std::vector<splay_tree_key> in_order(splay_tree t) {
  std::vector<splay_tree_key> keys;
  splay_tree_foreach(t, collect, &keys);
  return keys;
}

// Checks the search-tree order of every node against its subtree bounds.
bool ordered(splay_tree_node n, long lo, long hi) {
  // Both bounds are exclusive, so a repeated key fails too: under the left link of 4, hi is 4 and
  // neither 4 nor 6 passes. The recursion goes one level deeper per tree level, so it suits small
  // trees, not the degenerate one below.
  if (!n) return true;
  long k = static_cast<long>(n->key);
  return k > lo && k < hi && ordered(n->left, lo, k) && ordered(n->right, k, hi);
}

TEST(SplayTree, InsertLookupAndSplayToTheRoot) {
  Tree tr;
  std::mt19937 rng(7);
  std::vector<long> keys(300);
  // Multiples of 3 from 0 to 299 * 3 = 897, which leaves gaps such as 4 for the failed lookup.
  for (size_t i = 0; i < keys.size(); ++i) keys[i] = static_cast<long>(i * 3);
  std::shuffle(keys.begin(), keys.end(), rng);
  for (long k : keys) {
    splay_tree_node n = splay_tree_insert(tr.t, k, k + 1);
    EXPECT_EQ(tr.t->root, n);
  }
  EXPECT_TRUE(ordered(tr.t->root, -1000000, 1000000));
  for (long k : keys) {
    splay_tree_node n = splay_tree_lookup(tr.t, k);
    ASSERT_NE(n, nullptr);
    EXPECT_EQ(n->value, static_cast<splay_tree_value>(k + 1));
    EXPECT_EQ(tr.t->root, n);
  }
  EXPECT_EQ(splay_tree_lookup(tr.t, 4), nullptr);
  EXPECT_TRUE(ordered(tr.t->root, -1000000, 1000000));
  EXPECT_EQ(splay_tree_min(tr.t)->key, 0u);
  EXPECT_EQ(splay_tree_max(tr.t)->key, 897u);
  std::vector<splay_tree_key> want(300);
  for (size_t i = 0; i < want.size(); ++i) want[i] = i * 3;
  EXPECT_EQ(in_order(tr.t), want);
}

TEST(SplayTree, InsertingAnExistingKeyReplacesOnlyTheValue) {
  Tree tr;
  splay_tree_node first = splay_tree_insert(tr.t, 5, 50);
  // This insert takes over the root, so the next insert of 5 has to find its node below the root.
  splay_tree_insert(tr.t, 9, 90);
  splay_tree_node again = splay_tree_insert(tr.t, 5, 51);
  EXPECT_EQ(again, first);
  EXPECT_EQ(again->value, 51u);
  EXPECT_EQ(values_deleted, std::vector<splay_tree_value>{50});
  EXPECT_TRUE(keys_deleted.empty());
}

TEST(SplayTree, RemoveCallsOnlyTheValueDeleteAndDeleteCallsBoth) {
  Tree tr;
  for (splay_tree_key k : {4, 2, 6, 1, 3, 5, 7}) splay_tree_insert(tr.t, k, k * 10);
  splay_tree_remove(tr.t, 4);
  splay_tree_remove(tr.t, 99);  // absent: only the shape changes
  EXPECT_EQ(values_deleted, std::vector<splay_tree_value>{40});
  EXPECT_TRUE(keys_deleted.empty());
  EXPECT_EQ(in_order(tr.t), (std::vector<splay_tree_key>{1, 2, 3, 5, 6, 7}));
  for (splay_tree_key k : {1, 7, 3}) splay_tree_remove(tr.t, k);
  EXPECT_EQ(in_order(tr.t), (std::vector<splay_tree_key>{2, 5, 6}));
  // Drops the values logged by the four removals, leaving only those the tree's deletion adds.
  values_deleted.clear();
  splay_tree_delete(tr.t);
  tr.t = nullptr;
  // Sorting keeps the test independent of the order in which the deletion visits nodes.
  std::sort(keys_deleted.begin(), keys_deleted.end());
  std::sort(values_deleted.begin(), values_deleted.end());
  EXPECT_EQ(keys_deleted, (std::vector<splay_tree_key>{2, 5, 6}));
  EXPECT_EQ(values_deleted, (std::vector<splay_tree_value>{20, 50, 60}));
}

TEST(SplayTree, PredecessorAndSuccessor) {
  Tree tr;
  EXPECT_EQ(splay_tree_predecessor(tr.t, 5), nullptr);
  EXPECT_EQ(splay_tree_successor(tr.t, 5), nullptr);
  for (splay_tree_key k : {10, 20, 30}) splay_tree_insert(tr.t, k, 0);
  struct Case {
    long key, pred, succ;  // -1: none
  };
  for (Case c : {Case{5, -1, 10}, {10, -1, 20}, {15, 10, 20}, {20, 10, 30}, {30, 20, -1},
                 {35, 30, -1}}) {
    // The key need not be in the tree, and a present key is not its own neighbour: 15 gives 10 and
    // 20, while 20 gives 10 and 30.
    splay_tree_node p = splay_tree_predecessor(tr.t, c.key);
    splay_tree_node s = splay_tree_successor(tr.t, c.key);
    EXPECT_EQ(p ? static_cast<long>(p->key) : -1, c.pred) << c.key;
    EXPECT_EQ(s ? static_cast<long>(s->key) : -1, c.succ) << c.key;
  }
}

TEST(SplayTree, ForeachOrderAndEarlyStop) {
  Tree tr;
  for (splay_tree_key k : {3, 1, 2}) splay_tree_insert(tr.t, k, 0);
  EXPECT_EQ(in_order(tr.t), (std::vector<splay_tree_key>{1, 2, 3}));
  int visits = 0;
  int r = splay_tree_foreach(
      tr.t, [](splay_tree_node, void* n) { return ++*static_cast<int*>(n) == 2 ? 7 : 0; },
      &visits);
  // The walk returns the callback's nonzero result, and the third node is not visited.
  EXPECT_EQ(r, 7);
  EXPECT_EQ(visits, 2);
}

TEST(SplayTree, CompareFunctionsDifferOnTheTopBit) {
  // Read as a signed 32-bit int, the high key is -2147483632 and sorts below 16; compared
  // unsigned, it sorts above.
  splay_tree_key high = 0x80000010u, low = 0x10;
  EXPECT_EQ(splay_tree_compare_pointers(high, low), 1);
  EXPECT_EQ(splay_tree_compare_ints(high, low), -1);
  EXPECT_EQ(splay_tree_compare_ints(low, low), 0);
}

TEST(SplayTree, DeepDegenerateTreesNeedNoRecursion) {
  // Ascending inserts leave a left spine; deleting and walking it must not use the stack.
  Tree tr;
  const int n = 200000;
  for (int k = 0; k < n; ++k) splay_tree_insert(tr.t, k, 0);
  EXPECT_EQ(in_order(tr.t).size(), static_cast<size_t>(n));
  splay_tree_delete(tr.t);
  tr.t = nullptr;
  EXPECT_EQ(keys_deleted.size(), static_cast<size_t>(n));
}

// A counting allocator with a context.
void* counted_alloc(int size, void* ctx) {
  ++*static_cast<int*>(ctx);
  return malloc(static_cast<size_t>(size));
}
void counted_free(void* p, void* ctx) {
  --*static_cast<int*>(ctx);
  free(p);
}

TEST(SplayTree, CustomAllocatorGetsEveryBlockBack) {
  int live = 0;
  // The address of live is passed as the context for both functions, so the counter must outlive
  // the tree.
  splay_tree t = splay_tree_new_with_allocator(splay_tree_compare_pointers, nullptr, nullptr,
                                               counted_alloc, counted_free, &live);
  for (splay_tree_key k = 1; k <= 10; ++k) splay_tree_insert(t, k, k);
  // Ten nodes plus one block for the tree record itself.
  EXPECT_EQ(live, 11);
  splay_tree_remove(t, 3);
  EXPECT_EQ(live, 10);
  splay_tree_delete(t);
  EXPECT_EQ(live, 0);
}

}  // namespace
