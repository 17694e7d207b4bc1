// The four dictionary kinds: fixed and expandable, hashed and linear.
#include "dorv/symtab/dictionary.h"

#include "dorv/memory/obstack.h"

#include <cstring>

#include "dorv/errors/errors.h"
#include "dorv/objfiles/minsyms.h"
#include "dorv/symtab/symtab.h"
#include "dorv/text/utils.h"


namespace {

// Serves as the first bucket count of the hashed kind and as the first array length of the linear
// kind.
constexpr int DICT_EXPANDABLE_INITIAL_CAPACITY = 10;

// A null list counts as 0, which both fixed constructors accept.
int count_symbols(const pending* list) {
  int n = 0;
  for (; list != nullptr; list = list->next) n += list->nsyms;
  return n;
}

// About five symbols per bucket.
int dict_hashtable_size(int n) { return n / 5 + 1; }

// Lookup depends on strcmp_iw and msymbol_hash_iw agreeing: names that compare equal must hash
// alike, or a hashed dictionary would search the wrong bucket.
bool matches(symbol* sym, const char* name) { return strcmp_iw(SYMBOL_SEARCH_NAME(sym), name) == 0; }

// Puts the symbol at the head of its chain. The link is a field of the symbol itself, so a symbol
// can be in just one hashed dictionary at a time. NBUCKETS must not be 0; the sizing rule gives at
// least 1.
void insert_symbol_hashed(symbol** buckets, int nbuckets, symbol* sym) {
  unsigned int hash_index = msymbol_hash_iw(SYMBOL_SEARCH_NAME(sym)) % nbuckets;
  sym->hash_next = buckets[hash_index];
  buckets[hash_index] = sym;
}

// The two hashed kinds keep their buckets in different union members; choosing here lets them
// share all the iteration code.
symbol** hashed_buckets(const dictionary* d, int* nbuckets) {
  if (d->vector->type == DICT_HASHED) {
    *nbuckets = d->data.hashed.nbuckets;
    return d->data.hashed.buckets;
  }
  *nbuckets = d->data.hashed_expandable.nbuckets;
  return d->data.hashed_expandable.buckets;
}

// Moves to the head of the next chain that is not empty, starting after the current bucket. At the
// end index is nbuckets and current is null, so further calls keep returning null.
symbol* iterator_hashed_advance(dict_iterator* iterator) {
  int nbuckets;
  symbol** buckets = hashed_buckets(iterator->dict, &nbuckets);
  for (int i = iterator->index + 1; i < nbuckets; i++) {
    if (buckets[i] != nullptr) {
      iterator->index = i;
      iterator->current = buckets[i];
      return buckets[i];
    }
  }
  iterator->index = nbuckets;
  iterator->current = nullptr;
  return nullptr;
}

symbol* iterator_first_hashed(const dictionary* dict, dict_iterator* iterator) {
  iterator->dict = dict;
  // One before the first bucket, because the advance begins at index + 1.
  iterator->index = -1;
  return iterator_hashed_advance(iterator);
}

symbol* iterator_next_hashed(dict_iterator* iterator) {
  // Follows the chain first and changes bucket when it runs out.
  symbol* next = iterator->current != nullptr ? iterator->current->hash_next : nullptr;
  if (next == nullptr) return iterator_hashed_advance(iterator);
  iterator->current = next;
  return next;
}

// Needs an iterator whose last lookup succeeded, as current is dereferenced without a test.
// Symbols of the same name share a bucket, so the rest of this chain is all there is to search.
symbol* iter_name_next_hashed(const char* name, dict_iterator* iterator) {
  for (symbol* next = iterator->current->hash_next; next != nullptr; next = next->hash_next) {
    if (matches(next, name)) {
      iterator->current = next;
      return next;
    }
  }
  iterator->current = nullptr;
  return nullptr;
}

symbol* iter_name_first_hashed(const dictionary* dict, const char* name, dict_iterator* iterator) {
  int nbuckets;
  symbol** buckets = hashed_buckets(dict, &nbuckets);
  // The bucket is computed as in insert_symbol_hashed; the two must change together.
  unsigned int hash_index = msymbol_hash_iw(name) % nbuckets;
  iterator->dict = dict;
  iterator->index = static_cast<int>(hash_index);
  for (symbol* sym = buckets[hash_index]; sym != nullptr; sym = sym->hash_next) {
    if (matches(sym, name)) {
      iterator->current = sym;
      return sym;
    }
  }
  iterator->current = nullptr;
  return nullptr;
}

int size_hashed(const dictionary* dict) { return dict->data.hashed.nbuckets; }
int size_hashed_expandable(const dictionary* dict) { return dict->data.hashed_expandable.nsyms; }

// The memory belongs to the obstack and goes when that is released.
void free_obstack(dictionary*) {}

// The bucket count or array length of a fixed dictionary was settled when it was created, so
// adding to one is an internal error.
void add_symbol_nonexpandable(dictionary*, symbol*) {
  internal_error(__FILE__, __LINE__, _("dict_add_symbol: non-expandable dictionary"));
}

// Frees the table alone; the symbols belong to someone else.
void free_hashed_expandable(dictionary* dict) {
  xfree(dict->data.hashed_expandable.buckets);
  xfree(dict);
}

// Grows the table from 10 buckets to 21, then 43, and rehashes every symbol, since its bucket
// depends on the bucket count.
void expand_hashtable(dictionary* dict) {
  int old_nbuckets = dict->data.hashed_expandable.nbuckets;
  symbol** old_buckets = dict->data.hashed_expandable.buckets;
  int new_nbuckets = 2 * old_nbuckets + 1;
  auto** new_buckets = static_cast<symbol**>(xcalloc(new_nbuckets, sizeof(symbol*)));
  for (int i = 0; i < old_nbuckets; i++) {
    symbol* sym = old_buckets[i];
    while (sym != nullptr) {
      // Must be read before the insertion, which overwrites hash_next with the link of the new
      // chain.
      symbol* next = sym->hash_next;
      insert_symbol_hashed(new_buckets, new_nbuckets, sym);
      sym = next;
    }
  }
  dict->data.hashed_expandable.nbuckets = new_nbuckets;
  dict->data.hashed_expandable.buckets = new_buckets;
  // Last, because the loop reads the chain heads from the old array.
  xfree(old_buckets);
}

void add_symbol_hashed_expandable(dictionary* dict, symbol* sym) {
  // Counted first, so that the size test includes the new symbol. With 10 buckets the 50th symbol
  // triggers growth: 50 / 5 + 1 = 11.
  int nsyms = ++dict->data.hashed_expandable.nsyms;
  if (dict_hashtable_size(nsyms) > dict->data.hashed_expandable.nbuckets) expand_hashtable(dict);
  // The fields are read again here because the expansion may have replaced both.
  insert_symbol_hashed(dict->data.hashed_expandable.buckets, dict->data.hashed_expandable.nbuckets, sym);
}

// The linear kinds share the layout of their first two fields.
symbol* iterator_first_linear(const dictionary* dict, dict_iterator* iterator) {
  iterator->dict = dict;
  // The linear kinds keep their place in index alone and leave current unset.
  iterator->index = 0;
  return dict->data.linear.nsyms > 0 ? dict->data.linear.syms[0] : nullptr;
}

symbol* iterator_next_linear(dict_iterator* iterator) {
  const dictionary* dict = iterator->dict;
  // Past the end index keeps growing, so repeated calls still return null.
  if (++iterator->index >= dict->data.linear.nsyms) return nullptr;
  return dict->data.linear.syms[iterator->index];
}

symbol* iter_name_next_linear(const char* name, dict_iterator* iterator) {
  const dictionary* dict = iterator->dict;
  // Starts after the last hit, so the same function serves the first search and the following
  // ones.
  for (int i = iterator->index + 1; i < dict->data.linear.nsyms; i++) {
    if (matches(dict->data.linear.syms[i], name)) {
      iterator->index = i;
      return dict->data.linear.syms[i];
    }
  }
  // Parks the iterator at the end, so that another search finds nothing either.
  iterator->index = dict->data.linear.nsyms;
  return nullptr;
}

symbol* iter_name_first_linear(const dictionary* dict, const char* name, dict_iterator* iterator) {
  iterator->dict = dict;
  // Makes the shared search begin at element 0.
  iterator->index = -1;
  return iter_name_next_linear(name, iterator);
}

int size_linear(const dictionary* dict) { return dict->data.linear.nsyms; }

void free_linear_expandable(dictionary* dict) {
  xfree(dict->data.linear_expandable.syms);
  xfree(dict);
}

void add_symbol_linear_expandable(dictionary* dict, symbol* sym) {
  int nsyms = ++dict->data.linear_expandable.nsyms;
  // The eleventh symbol finds a capacity of 10 and doubles it to 20.
  if (nsyms > dict->data.linear_expandable.capacity) {
    dict->data.linear_expandable.capacity *= 2;
    dict->data.linear_expandable.syms = static_cast<symbol**>(
        xrealloc(dict->data.linear_expandable.syms, dict->data.linear_expandable.capacity * sizeof(symbol*)));
  }
  dict->data.linear_expandable.syms[nsyms - 1] = sym;
}

// The entries must follow the field order of dict_vector. The fixed and the expandable form of a
// kind differ in how they free and add; the iteration functions are the same.
const dict_vector dict_hashed_vector = {DICT_HASHED,           free_obstack,          add_symbol_nonexpandable,
                                        iterator_first_hashed, iterator_next_hashed,  iter_name_first_hashed,
                                        iter_name_next_hashed, size_hashed};
const dict_vector dict_hashed_expandable_vector = {
    DICT_HASHED_EXPANDABLE, free_hashed_expandable, add_symbol_hashed_expandable, iterator_first_hashed,
    iterator_next_hashed,   iter_name_first_hashed, iter_name_next_hashed,        size_hashed_expandable};
const dict_vector dict_linear_vector = {DICT_LINEAR,           free_obstack,          add_symbol_nonexpandable,
                                        iterator_first_linear, iterator_next_linear,  iter_name_first_linear,
                                        iter_name_next_linear, size_linear};
const dict_vector dict_linear_expandable_vector = {
    DICT_LINEAR_EXPANDABLE, free_linear_expandable, add_symbol_linear_expandable, iterator_first_linear,
    iterator_next_linear,   iter_name_first_linear, iter_name_next_linear,        size_linear};

}  // namespace

// Builds the fixed hashed form, with the dictionary and its buckets on the obstack. Twelve symbols
// get 12 / 5 + 1 = 3 buckets.
dictionary* dict_create_hashed(obstack* obstack, const pending* symbol_list) {
  int nsyms = count_symbols(symbol_list);
  int nbuckets = dict_hashtable_size(nsyms);
  auto* retval = static_cast<dictionary*>(obstack_alloc(obstack, sizeof(dictionary)));
  retval->vector = &dict_hashed_vector;
  retval->data.hashed.nbuckets = nbuckets;
  auto** buckets = static_cast<symbol**>(obstack_alloc(obstack, nbuckets * sizeof(symbol*)));
  // Obstack memory is not cleared, and a chain must start from null.
  memset(buckets, 0, nbuckets * sizeof(symbol*));
  retval->data.hashed.buckets = buckets;
  // Each block from last to first, so that chains keep the order of adding.
  for (const pending* list = symbol_list; list != nullptr; list = list->next)
    for (int i = list->nsyms - 1; i >= 0; --i) insert_symbol_hashed(buckets, nbuckets, list->symbol[i]);
  return retval;
}

// The counterpart on the heap: it starts empty, is filled through dict_add_symbol and is released
// by dict_free.
dictionary* dict_create_hashed_expandable() {
  auto* retval = static_cast<dictionary*>(xmalloc(sizeof(dictionary)));
  retval->vector = &dict_hashed_expandable_vector;
  retval->data.hashed_expandable.nbuckets = DICT_EXPANDABLE_INITIAL_CAPACITY;
  retval->data.hashed_expandable.buckets =
      static_cast<symbol**>(xcalloc(DICT_EXPANDABLE_INITIAL_CAPACITY, sizeof(symbol*)));
  retval->data.hashed_expandable.nsyms = 0;
  return retval;
}

dictionary* dict_create_linear(obstack* obstack, const pending* symbol_list) {
  int nsyms = count_symbols(symbol_list);
  auto* retval = static_cast<dictionary*>(obstack_alloc(obstack, sizeof(dictionary)));
  retval->vector = &dict_linear_vector;
  retval->data.linear.nsyms = nsyms;
  // An empty list still gets one element, so syms is a real allocation.
  auto** syms = static_cast<symbol**>(obstack_alloc(obstack, (nsyms == 0 ? 1 : nsyms) * sizeof(symbol*)));
  retval->data.linear.syms = syms;
  // Filled from the back, which undoes the newest-first order of the blocks. With D, E in the
  // first block and A, B, C in the next, E goes to 4, D to 3, and A ends at 0.
  int j = nsyms - 1;
  for (const pending* list = symbol_list; list != nullptr; list = list->next)
    for (int i = list->nsyms - 1; i >= 0; --i, --j) syms[j] = list->symbol[i];
  return retval;
}

dictionary* dict_create_linear_expandable() {
  auto* retval = static_cast<dictionary*>(xmalloc(sizeof(dictionary)));
  retval->vector = &dict_linear_expandable_vector;
  retval->data.linear_expandable.nsyms = 0;
  retval->data.linear_expandable.capacity = DICT_EXPANDABLE_INITIAL_CAPACITY;
  // The array is not cleared; elements from nsyms on hold no valid pointer.
  retval->data.linear_expandable.syms =
      static_cast<symbol**>(xmalloc(DICT_EXPANDABLE_INITIAL_CAPACITY * sizeof(symbol*)));
  return retval;
}

// For an expandable dictionary the pointer is dead afterwards; for a fixed one the call does
// nothing.
void dict_free(dictionary* dict) { dict->vector->free(dict); }
void dict_add_symbol(dictionary* dict, symbol* sym) { dict->vector->add_symbol(dict, sym); }
int dict_size(const dictionary* dict) { return dict->vector->size(dict); }
symbol* dict_iterator_first(const dictionary* dict, dict_iterator* iterator) {
  return dict->vector->iterator_first(dict, iterator);
}
// The iterator carries its dictionary, so it must first have been set up by one of the two "first"
// calls.
symbol* dict_iterator_next(dict_iterator* iterator) { return iterator->dict->vector->iterator_next(iterator); }
symbol* dict_iter_name_first(const dictionary* dict, const char* name, dict_iterator* iterator) {
  return dict->vector->iter_name_first(dict, name, iterator);
}
// NAME must be the one given to dict_iter_name_first, as a hashed dictionary goes on in that
// name's bucket.
symbol* dict_iter_name_next(const char* name, dict_iterator* iterator) {
  return iterator->dict->vector->iter_name_next(name, iterator);
}
int dict_empty(dictionary* dict) {
  dict_iterator iter;
  return dict_iterator_first(dict, &iter) == nullptr;
}
