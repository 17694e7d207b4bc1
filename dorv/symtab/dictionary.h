// Dictionaries: the symbols of one block, behind one operation table for four kinds
// (hashed or linear, each fixed on an obstack or expandable on the heap).
#pragma once

struct obstack;
struct symbol;
struct dictionary;

// The builder's pending symbols: the newest block first, each block in adding order.
struct pending {
  pending* next;
  int nsyms;
  // Declared with one element but used with nsyms of them, so a block must be allocated with room
  // for the rest.
  symbol* symbol[1];
};

// The position of a walk. It stays valid only while the dictionary is unchanged: an expansion
// moves symbols to other buckets.
struct dict_iterator {
  const dictionary* dict;
  // The bucket in a hashed dictionary, the element in a linear one.
  int index;
  // The symbol last returned by a hashed walk; the linear kinds do not set it.
  symbol* current;
};

enum dict_type { DICT_HASHED = 0, DICT_HASHED_EXPANDABLE = 1, DICT_LINEAR = 2, DICT_LINEAR_EXPANDABLE = 3 };

struct dict_vector {
  dict_type type;
  void (*free)(dictionary* dict);
  void (*add_symbol)(dictionary* dict, symbol* sym);
  symbol* (*iterator_first)(const dictionary* dict, dict_iterator* iterator);
  symbol* (*iterator_next)(dict_iterator* iterator);
  symbol* (*iter_name_first)(const dictionary* dict, const char* name, dict_iterator* iterator);
  symbol* (*iter_name_next)(const char* name, dict_iterator* iterator);
  int (*size)(const dictionary* dict);
};

struct dictionary {
  // Also tells which union member is live.
  const dict_vector* vector;
  union {
    struct {
      int nbuckets;
      symbol** buckets;
    } hashed;
    struct {
      int nbuckets;
      symbol** buckets;
      int nsyms;
    } hashed_expandable;
    // Its two fields must stay the first two of linear_expandable, because the linear functions
    // read both kinds through this member.
    struct {
      int nsyms;
      symbol** syms;
    } linear;
    struct {
      int nsyms;
      symbol** syms;
      int capacity;
    } linear_expandable;
  } data;
};

dictionary* dict_create_hashed(obstack* obstack, const pending* symbol_list);
dictionary* dict_create_hashed_expandable();
dictionary* dict_create_linear(obstack* obstack, const pending* symbol_list);
dictionary* dict_create_linear_expandable();
void dict_free(dictionary* dict);
void dict_add_symbol(dictionary* dict, symbol* sym);
int dict_empty(dictionary* dict);
int dict_size(const dictionary* dict);
symbol* dict_iterator_first(const dictionary* dict, dict_iterator* iterator);
symbol* dict_iterator_next(dict_iterator* iterator);
symbol* dict_iter_name_first(const dictionary* dict, const char* name, dict_iterator* iterator);
symbol* dict_iter_name_next(const char* name, dict_iterator* iterator);

// SYM is null when the loop runs to its end. The step reads the current symbol's link after the
// body, so the body must not free or rehash it.
#define ALL_DICT_SYMBOLS(dict, iter, sym) \
  for ((sym) = dict_iterator_first((dict), &(iter)); (sym); (sym) = dict_iterator_next(&(iter)))
