/*
 * Keeps keys in a binary search tree that reshapes itself around the keys asked for. The splay
 * step brings the sought key, or the last node on its search path, to the root; insertion, removal
 * and the keyed searches then work from there. Even a lookup therefore rewrites links, while
 * minimum, maximum and the in-order walk leave the shape alone. Nodes and the tree record come
 * from, and return to, the allocator pair stored in the tree.
 */
#include "support/splay_tree.h"

#include <cstdlib>
#include <vector>

#include "support/xmalloc.h"

namespace {

// pp must be the link that holds p, since it is redirected to n; the order of the keys is
// unchanged.
splay_tree_node rotate_left(splay_tree_node* pp, splay_tree_node p, splay_tree_node n) {
  // n is p's left child: n comes up, p becomes its right child and takes n's right subtree.
  p->left = n->right;
  n->right = p;
  *pp = n;
  return n;
}

splay_tree_node rotate_right(splay_tree_node* pp, splay_tree_node p, splay_tree_node n) {
  p->right = n->left;
  n->left = p;
  *pp = n;
  return n;
}

// When key is absent, the node left at the root is its direct neighbour: no stored key lies
// between the two. Insertion, predecessor and successor depend on this.
void splay(splay_tree t, splay_tree_key key) {
  if (!t->root) return;
  for (;;) {
    splay_tree_node n = t->root;
    int cmp1 = t->comp(key, n->key);
    if (cmp1 == 0) return;
    splay_tree_node c = cmp1 < 0 ? n->left : n->right;
    if (!c) return;

    int cmp2 = t->comp(key, c->key);
    // The search path ends at c, so one rotation puts it at the root and finishes.
    if (cmp2 == 0 || (cmp2 < 0 && !c->left) || (cmp2 > 0 && !c->right)) {
      if (cmp1 < 0)
        rotate_left(&t->root, n, c);
      else
        rotate_right(&t->root, n, c);
      return;
    }

    // The lower rotation comes first and stores the grandchild in n->left, which the second then
    // lifts to the root. Seeking 10 under 30 -> 20 -> 10 leaves 10 on top, 30 as its right child
    // and 20 to the left of 30.
    if (cmp1 < 0 && cmp2 < 0) {  // left-left
      rotate_left(&n->left, c, c->left);
      rotate_left(&t->root, n, n->left);
    } else if (cmp1 > 0 && cmp2 > 0) {  // right-right
      rotate_right(&n->right, c, c->right);
      rotate_right(&t->root, n, n->right);
    } else if (cmp1 < 0 && cmp2 > 0) {  // left-right
      rotate_right(&n->left, c, c->right);
      rotate_left(&t->root, n, n->left);
    } else {  // right-left
      rotate_left(&n->right, c, c->left);
      rotate_right(&t->root, n, n->right);
    }
  }
}

}  // namespace

int splay_tree_compare_ints(splay_tree_key a, splay_tree_key b) {
  // The keys compare as signed values, so -1 sorts before 0; comparing instead of subtracting
  // cannot overflow.
  auto x = static_cast<intptr_t>(a), y = static_cast<intptr_t>(b);
  return x < y ? -1 : x > y ? 1 : 0;
}

int splay_tree_compare_pointers(splay_tree_key a, splay_tree_key b) {
  return a < b ? -1 : a > b ? 1 : 0;
}

void* splay_tree_xmalloc_allocate(int size, void*) { return xmalloc(static_cast<size_t>(size)); }
void splay_tree_xmalloc_deallocate(void* p, void*) { free(p); }

splay_tree splay_tree_new(splay_tree_compare_fn comp, splay_tree_delete_key_fn delete_key,
                          splay_tree_delete_value_fn delete_value) {
  return splay_tree_new_with_allocator(comp, delete_key, delete_value, splay_tree_xmalloc_allocate,
                                       splay_tree_xmalloc_deallocate, nullptr);
}

splay_tree splay_tree_new_with_allocator(splay_tree_compare_fn comp,
                                         splay_tree_delete_key_fn delete_key,
                                         splay_tree_delete_value_fn delete_value,
                                         splay_tree_allocate_fn allocate,
                                         splay_tree_deallocate_fn deallocate, void* context) {
  auto* t = static_cast<splay_tree>(allocate(sizeof(splay_tree_s), context));
  t->root = nullptr;
  t->comp = comp;
  t->delete_key = delete_key;
  t->delete_value = delete_value;
  t->allocate = allocate;
  t->deallocate = deallocate;
  t->allocate_data = context;
  return t;
}

void splay_tree_delete(splay_tree t) {
  // Without recursion or a stack of our own: once a node's key has been given to the key
  // delete function, its key word links the nodes still to visit.
  splay_tree_node pending = t->root;
  if (pending) {
    if (t->delete_key) t->delete_key(pending->key);
    // Zero marks the end of the pending list.
    pending->key = 0;
  }
  while (pending) {
    splay_tree_node n = pending;
    pending = reinterpret_cast<splay_tree_node>(n->key);
    // Both children join the list before n is released, because n holds the links to them. A root
    // 2 with children 1 and 3 is released in the order 2, 3, 1.
    for (splay_tree_node child : {n->left, n->right}) {
      if (!child) continue;
      if (t->delete_key) t->delete_key(child->key);
      child->key = reinterpret_cast<splay_tree_key>(pending);
      pending = child;
    }
    if (t->delete_value) t->delete_value(n->value);
    t->deallocate(n, t->allocate_data);
  }
  t->deallocate(t, t->allocate_data);
}

splay_tree_node splay_tree_insert(splay_tree t, splay_tree_key key, splay_tree_value value) {
  splay(t, key);
  int cmp = t->root ? t->comp(t->root->key, key) : 0;
  // An equal key reuses its node: the old value is released and replaced, and the stored key
  // stays.
  if (t->root && cmp == 0) {
    if (t->delete_value) t->delete_value(t->root->value);
    t->root->value = value;
    return t->root;
  }
  auto* node = static_cast<splay_tree_node>(t->allocate(sizeof(splay_tree_node_s), t->allocate_data));
  node->key = key;
  node->value = value;
  if (!t->root) {
    node->left = node->right = nullptr;
  } else if (cmp < 0) {
    // The root is the nearest smaller key, so everything in its right subtree is greater than the
    // new key. Adding 20 to a root 10 with right child 30 puts 10 on the left and 30 on the right.
    node->left = t->root;
    node->right = t->root->right;
    t->root->right = nullptr;
  } else {
    node->right = t->root;
    node->left = t->root->left;
    t->root->left = nullptr;
  }
  t->root = node;
  return node;
}

void splay_tree_remove(splay_tree t, splay_tree_key key) {
  splay(t, key);
  if (!t->root || t->comp(t->root->key, key) != 0) return;
  splay_tree_node old = t->root;
  // The subtree links are saved here because old is released before they are joined.
  splay_tree_node left = old->left, right = old->right;
  if (t->delete_value) t->delete_value(old->value);
  t->deallocate(old, t->allocate_data);
  if (left) {
    t->root = left;
    if (right) {
      while (left->right) left = left->right;
      // The greatest node on the left has no right child, so the whole right subtree, whose keys
      // are all greater, can hang there.
      left->right = right;
    }
  } else {
    t->root = right;
  }
}

splay_tree_node splay_tree_lookup(splay_tree t, splay_tree_key key) {
  splay(t, key);
  if (t->root && t->comp(t->root->key, key) == 0) return t->root;
  return nullptr;
}

splay_tree_node splay_tree_max(splay_tree t) {
  splay_tree_node n = t->root;
  if (!n) return nullptr;
  while (n->right) n = n->right;
  return n;
}

splay_tree_node splay_tree_min(splay_tree t) {
  splay_tree_node n = t->root;
  if (!n) return nullptr;
  while (n->left) n = n->left;
  return n;
}

splay_tree_node splay_tree_predecessor(splay_tree t, splay_tree_key key) {
  if (!t->root) return nullptr;
  splay(t, key);
  // After the splay the root is key itself or a neighbour. If it is not smaller, the answer is the
  // greatest node of its left subtree, or null when that is empty.
  if (t->comp(t->root->key, key) < 0) return t->root;
  splay_tree_node n = t->root->left;
  if (n)
    while (n->right) n = n->right;
  return n;
}

splay_tree_node splay_tree_successor(splay_tree t, splay_tree_key key) {
  if (!t->root) return nullptr;
  splay(t, key);
  // The mirror case: with 10, 20 and 30 stored and 20 sought, the root is 20 and the least node on
  // its right is 30.
  if (t->comp(t->root->key, key) > 0) return t->root;
  splay_tree_node n = t->root->right;
  if (n)
    while (n->left) n = n->left;
  return n;
}

int splay_tree_foreach(splay_tree t, splay_tree_foreach_fn fn, void* data) {
  // In order without recursion: the path of nodes whose right side is still to come.
  std::vector<splay_tree_node> path;
  splay_tree_node n = t->root;
  for (;;) {
    for (; n; n = n->left) path.push_back(n);
    if (path.empty()) return 0;
    n = path.back();
    path.pop_back();
    // A nonzero result stops the walk and is passed back. The right link is read after the call,
    // so fn must neither release the node nor reshape the tree.
    if (int r = fn(n, data)) return r;
    n = n->right;
  }
}
