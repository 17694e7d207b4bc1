// Macro tables: inclusion tree, position order, and the definitions kept in a splay tree
// ordered by name and then by where each definition starts.
#include "dorv/macro/macrotab.h"

#include <algorithm>
#include <cstring>

#include "dorv/memory/bcache.h"
#include "dorv/errors/errors.h"
#include "dorv/memory/obstack.h"
#include "dorv/symtab/complaints.h"
#include "dorv/text/utils.h"

namespace {

// Records and tree nodes: the table's arena when it has one, else the heap.
void* table_alloc(macro_table* t, size_t size) {
  if (t->obstack != nullptr) return obstack_alloc(t->obstack, size);
  return xmalloc(size);
}

void table_free(macro_table* t, void* p) {
  // Arena memory goes only when the arena does, so with an obstack a dropped record simply stays
  // allocated.
  if (t->obstack == nullptr) xfree(p);
}

// Strings and parameter arrays: shared through the cache when the table has one.
const void* table_share(macro_table* t, const void* addr, size_t len) {
  if (t->bcache != nullptr) return ::bcache(addr, static_cast<int>(len), t->bcache);
  // A function-like macro without parameters arrives here with len 0; asking for one byte still
  // gives it a block of its own.
  void* copy = xmalloc(len == 0 ? 1 : len);
  memcpy(copy, addr, len);
  return copy;
}

const char* table_string(macro_table* t, const char* s) {
  return static_cast<const char*>(table_share(t, s, strlen(s) + 1));
}

void table_unshare(macro_table* t, const void* p) {
  if (t->bcache == nullptr) xfree(const_cast<void*>(p));
}

// The tree passes back the context it was created with, here the table, so nodes follow the same
// arena-or-heap choice as the records they hold.
void* tree_alloc(int size, void* context) {
  return table_alloc(static_cast<macro_table*>(context), static_cast<size_t>(size));
}

void tree_free(void* p, void* context) { table_free(static_cast<macro_table*>(context), p); }

int inclusion_depth(macro_source_file* file) {
  int depth = 0;
  for (; file->included_by != nullptr; file = file->included_by) depth++;
  return depth;
}

// The name comes first, which keeps all definitions of one name side by side for find_node. The
// end of the range takes no part, so macro_undef can set it in place without disturbing the tree.
int key_compare(splay_tree_key a_key, splay_tree_key b_key) {
  auto* a = reinterpret_cast<macro_key*>(a_key);
  auto* b = reinterpret_cast<macro_key*>(b_key);
  if (int c = strcmp(a->name, b->name)) return c;
  return compare_locations(a->start_file, a->start_line, b->start_file, b->start_line);
}

void delete_key(splay_tree_key k) {
  auto* key = reinterpret_cast<macro_key*>(k);
  macro_table* t = key->table;
  table_unshare(t, key->name);
  table_free(t, key);
}

void delete_definition(splay_tree_value v) {
  auto* d = reinterpret_cast<macro_definition*>(v);
  macro_table* t = d->table;
  if (d->kind == macro_function_like && d->argv != nullptr) {
    // With a cache the names and their array are shared and stay.
    if (t->bcache == nullptr) {
      for (int i = 0; i < d->argc; i++) table_unshare(t, d->argv[i]);
      table_unshare(t, d->argv);
    }
  }
  table_unshare(t, d->replacement);
  table_free(t, d);
}

// Siblings are walked in a loop and children by recursion, so stack use grows with inclusion
// nesting, not with the number of siblings. The next link must be read before its node is freed.
void free_source_file(macro_source_file* f) {
  while (f != nullptr) {
    macro_source_file* next = f->next_included;
    free_source_file(f->includes);
    table_unshare(f->table, f->filename);
    table_free(f->table, f);
    f = next;
  }
}

macro_source_file* new_source_file(macro_table* t, const char* filename) {
  auto* f = static_cast<macro_source_file*>(table_alloc(t, sizeof(macro_source_file)));
  *f = macro_source_file{t, table_string(t, filename), nullptr, 0, nullptr, nullptr};
  return f;
}

// The latest-starting definition of name that starts at or before (file, line), whether or
// not it has ended there.
splay_tree_node find_node(const char* name, macro_source_file* file, int line) {
  macro_table* t = file->table;
  // A stack key is enough for a search: key_compare reads just the name and the start, so the end
  // fields are fillers.
  macro_key query{t, name, file, line, nullptr, 0};
  splay_tree_node n = splay_tree_lookup(t->definitions, reinterpret_cast<splay_tree_key>(&query));
  if (n == nullptr) {
    n = splay_tree_predecessor(t->definitions, reinterpret_cast<splay_tree_key>(&query));
    if (n != nullptr && strcmp(reinterpret_cast<macro_key*>(n->key)->name, name) != 0) n = nullptr;
  }
  return n;
}

// The node of the definition in force at (file, line), or null.
splay_tree_node find_definition(const char* name, macro_source_file* file, int line) {
  splay_tree_node n = find_node(name, file, line);
  if (n == nullptr) return nullptr;
  auto* key = reinterpret_cast<macro_key*>(n->key);
  if (compare_locations(file, line, key->end_file, key->end_line) >= 0) return nullptr;
  return n;
}

bool same_definition(const macro_definition* d, macro_kind kind, int argc, const char** argv,
                     const char* replacement) {
  if (d->kind != kind || strcmp(d->replacement, replacement) != 0) return false;
  if (kind != macro_function_like) return true;
  if (d->argc != argc) return false;
  for (int i = 0; i < argc; i++)
    if (strcmp(d->argv[i], argv[i]) != 0) return false;
  return true;
}

void define(macro_source_file* source, int line, const char* name, macro_kind kind, int argc, const char** argv,
            const char* replacement) {
  macro_table* t = source->table;
  // A conflicting redefinition only draws a complaint, and the old definition's end is not
  // changed. When the new one starts later, lookups past that point see it, since find_node picks
  // the latest start.
  if (splay_tree_node n = find_definition(name, source, line)) {
    auto* key = reinterpret_cast<macro_key*>(n->key);
    auto* old = reinterpret_cast<macro_definition*>(n->value);
    if (!same_definition(old, kind, argc, argv, replacement))
      complaint(symfile_complaints, _("macro `%s' redefined at %s:%d; original definition at %s:%d"), name,
                source->filename, line, key->start_file->filename, key->start_line);
  }
  // A definition already starting here (compilers repeat predefined macros) stays: its
  // node's storage may live on the arena.
  macro_key query{t, name, source, line, nullptr, 0};
  if (splay_tree_lookup(t->definitions, reinterpret_cast<splay_tree_key>(&query)) != nullptr) return;

  auto* key = static_cast<macro_key*>(table_alloc(t, sizeof(macro_key)));
  *key = macro_key{t, table_string(t, name), source, line, nullptr, 0};
  auto* d = static_cast<macro_definition*>(table_alloc(t, sizeof(macro_definition)));
  *d = macro_definition{t, kind, 0, nullptr, table_string(t, replacement)};
  if (kind == macro_function_like) {
    d->argc = argc;
    // Collects the shared name pointers, and is freed below once table_share has taken its bytes.
    // With a cache, equal parameter lists hold equal pointers and so can share one array.
    const char** shared = static_cast<const char**>(xmalloc(sizeof(const char*) * (argc > 0 ? argc : 1)));
    for (int i = 0; i < argc; i++) shared[i] = table_string(t, argv[i]);
    d->argv = static_cast<const char* const*>(table_share(t, shared, sizeof(const char*) * argc));
    xfree(shared);
  }
  splay_tree_insert(t->definitions, reinterpret_cast<splay_tree_key>(key), reinterpret_cast<splay_tree_value>(d));
}

}  // namespace

macro_table* new_macro_table(struct obstack* obstack, struct bcache* b) {
  macro_table* t = obstack != nullptr ? static_cast<macro_table*>(obstack_alloc(obstack, sizeof(macro_table)))
                                      : static_cast<macro_table*>(xmalloc(sizeof(macro_table)));
  *t = macro_table{obstack, b, nullptr, nullptr};
  // The obstack field must be set before this call, because the tree gets its memory through
  // tree_alloc, which reads that field from the context.
  t->definitions = splay_tree_new_with_allocator(key_compare, delete_key, delete_definition, tree_alloc, tree_free, t);
  return t;
}

void free_macro_table(macro_table* table) {
  free_source_file(table->main_source);
  table->main_source = nullptr;
  // The delete callbacks read the table's obstack and bcache, so this must come before the record
  // is freed. Keys still point to the source files freed above, but the callbacks do not follow
  // those pointers.
  splay_tree_delete(table->definitions);
  table->definitions = nullptr;
  // An arena's record goes with the arena; a heap record would be lost with its last
  // pointer.
  if (table->obstack == nullptr) xfree(table);
}

macro_source_file* macro_set_main(macro_table* t, const char* filename) {
  dorv_assert(!t->main_source);
  t->main_source = new_source_file(t, filename);
  return t->main_source;
}

macro_source_file* macro_main(macro_table* t) {
  dorv_assert(t->main_source);
  return t->main_source;
}

macro_source_file* macro_include(macro_source_file* source, int line, const char* included) {
  // Walking the links themselves makes insertion at the head, between siblings and at the end one
  // case, and keeps siblings in ascending line order.
  macro_source_file** link = &source->includes;
  while (*link != nullptr && line > (*link)->included_at_line) link = &(*link)->next_included;
  if (*link != nullptr && line == (*link)->included_at_line) {
    complaint(symfile_complaints, _("both `%s' and `%s' allegedly #included at %s:%d"), included,
              (*link)->filename, source->filename, line);
    while (*link != nullptr && line == (*link)->included_at_line) {
      link = &(*link)->next_included;
      line++;
    }
  }
  macro_source_file* f = new_source_file(source->table, included);
  f->included_by = source;
  f->included_at_line = line;
  f->next_included = *link;
  *link = f;
  return f;
}

macro_source_file* macro_lookup_inclusion(macro_source_file* source, const char* name) {
  if (strcmp(name, source->filename) == 0) return source;
  size_t name_len = strlen(name);
  size_t src_len = strlen(source->filename);
  // A trailing part of the path also matches if a slash precedes it: sys/types.h finds
  // /usr/include/sys/types.h, but types.h does not match mytypes.h. The length test keeps the
  // index in range.
  if (name_len < src_len && source->filename[src_len - name_len - 1] == '/' &&
      strcmp(name, source->filename + src_len - name_len) == 0)
    return source;
  macro_source_file* best = nullptr;
  int best_depth = 0;
  for (macro_source_file* child = source->includes; child != nullptr; child = child->next_included) {
    macro_source_file* found = macro_lookup_inclusion(child, name);
    if (found == nullptr) continue;
    int depth = inclusion_depth(found);
    // The least nested match wins; at equal depth the strict comparison keeps the one included
    // earlier.
    if (best == nullptr || depth < best_depth) {
      best = found;
      best_depth = depth;
    }
  }
  return best;
}

int compare_locations(macro_source_file* file1, int line1, macro_source_file* file2, int line2) {
  if (file1 == nullptr) return file2 == nullptr ? 0 : 1;
  if (file2 == nullptr) return -1;
  bool included1 = false, included2 = false;
  if (file1 != file2) {
    int depth1 = inclusion_depth(file1), depth2 = inclusion_depth(file2);
    for (; depth1 > depth2; depth1--) {
      line1 = file1->included_at_line;
      file1 = file1->included_by;
      included1 = true;
    }
    for (; depth2 > depth1; depth2--) {
      line2 = file2->included_at_line;
      file2 = file2->included_by;
      included2 = true;
    }
    // Depths are equal now, so both sides climb in step until they meet, at the latest in the main
    // file. Files from two different tables would climb past their roots and fail the assertion.
    while (file1 != file2) {
      line1 = file1->included_at_line;
      file1 = file1->included_by;
      included1 = true;
      line2 = file2->included_at_line;
      file2 = file2->included_by;
      included2 = true;
      dorv_assert(file1 && file2);
    }
  }
  if (line1 != line2) return line1 < line2 ? -1 : 1;
  // Both sides lifted to the same line would mean two files included there, which macro_include
  // prevents by moving the later arrival.
  dorv_assert(!included1 || !included2);
  return included1 ? 1 : included2 ? -1 : 0;
}

void macro_define_object(macro_source_file* source, int line, const char* name, const char* replacement) {
  define(source, line, name, macro_object_like, 0, nullptr, replacement);
}

void macro_define_function(macro_source_file* source, int line, const char* name, int argc, const char** argv,
                           const char* replacement) {
  define(source, line, name, macro_function_like, argc, argv, replacement);
}

void macro_undef(macro_source_file* source, int line, const char* name) {
  // This is find_node and not find_definition because a definition that has already ended must
  // still be found for a repeated #undef to be noticed.
  splay_tree_node n = find_node(name, source, line);
  if (n == nullptr) return;
  auto* key = reinterpret_cast<macro_key*>(n->key);
  auto undefined_twice = [&] {
    complaint(symfile_complaints, _("macro '%s' is #undefined twice, at %s:%d and %s:%d"), name, source->filename,
              line, key->end_file->filename, key->end_line);
  };
  // A definition that has already ended stays ended where it did: nothing is in force
  // here for this #undef to end. The repetition is still worth a complaint.
  if (compare_locations(source, line, key->end_file, key->end_line) >= 0) {
    undefined_twice();
    return;
  }
  if (key->start_file == source && key->start_line == line) {
    // Defined and undefined at one position, as on a command line.
    splay_tree_remove(source->table->definitions, n->key);
    delete_key(reinterpret_cast<splay_tree_key>(key));
    return;
  }
  // An end still set here lies past this position, so the range shrinks: defined at 3, ended at
  // 20, then undefined at 10 leaves 3 up to 10.
  if (key->end_file != nullptr) undefined_twice();
  key->end_file = source;
  key->end_line = line;
}

macro_definition* macro_lookup_definition(macro_source_file* source, int line, const char* name) {
  splay_tree_node n = find_definition(name, source, line);
  return n != nullptr ? reinterpret_cast<macro_definition*>(n->value) : nullptr;
}

macro_source_file* macro_definition_location(macro_source_file* source, int line, const char* name,
                                             int* definition_line) {
  splay_tree_node n = find_definition(name, source, line);
  if (n == nullptr) return nullptr;
  auto* key = reinterpret_cast<macro_key*>(n->key);
  *definition_line = key->start_line;
  return key->start_file;
}

namespace {

// The line in the main file at which the position (file, line) appears.
int main_line_of(macro_source_file* file, int line) {
  for (; file->included_by != nullptr; file = file->included_by) line = file->included_at_line;
  return line;
}

int max_main_line(splay_tree_node n, void* data) {
  auto* key = reinterpret_cast<macro_key*>(n->key);
  int* max = static_cast<int*>(data);
  *max = std::max(*max, main_line_of(key->start_file, key->start_line));
  if (key->end_file != nullptr) *max = std::max(*max, main_line_of(key->end_file, key->end_line));
  return 0;
}

}  // namespace

int macro_main_end_line(macro_table* table) {
  int max = 0;
  // Direct inclusions are enough, since a deeper one appears in the main file at the line of the
  // direct one leading to it.
  for (macro_source_file* f = macro_main(table)->includes; f != nullptr; f = f->next_included)
    max = std::max(max, f->included_at_line);
  splay_tree_foreach(table->definitions, max_main_line, &max);
  return max + 1;
}
