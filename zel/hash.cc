// String hash tables: chains of caller-extended entries in buckets, all memory in the
// table's own arena. The growth sizes and the rehash order are part of the interface:
// traversal order is observable.
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "support/objalloc.h"
#include "support/prefetch.h"
#include "zel/libzel/libzel.h"

namespace {

// Finds strings by walking the one chain that the hash modulo the table size selects, and on a
// miss can create an entry through the table's newfunc, which may embed zel_hash_entry in a larger
// record. Insertion grows the bucket array past three quarters full unless the table is frozen, as
// it is during a walk or after a failed growth. String tables build on this: adding a string fixes
// its byte offset and appends it to a list, which emitting writes in that order. The default size
// is shared and is read when a table is made.
uint32_t default_size = 4051;

// Must stay in ascending order, because zel_hash_set_default_size takes the first size that is
// large enough.
const uint32_t kDefaultSizes[] = {251, 509, 1021, 2039, 4051, 8599, 16699, 32749};

// Also ascending, for next_size: a table made with 4051 buckets grows to 32749, one with 127 to
// 2039.
const uint32_t kGrowthSizes[] = {
    127,       2039,      32749,      65521,      131071,     262139,    524287,
    1048573,   2097143,   4194301,    8388593,    16777213,   33554393,  67108859,
    134217689, 268435399, 536870909,  1073741789, 2147483647, 4294967291u,
};

// The smallest growth size strictly above `size`, or 0 when there is none.
uint32_t next_size(uint32_t size) {
  for (uint32_t s : kGrowthSizes)
    if (s > size) return s;
  return 0;
}

}  // namespace

// Each byte is added at bit 0 and bit 17, then the higher bits are folded down; the length goes in
// the same way at the end. For "a" the loop gives 0xf28079 and the length step 0xc9a064. The empty
// string hashes to 0.
uint32_t zel_hash_string(const char* string) {
  uint32_t hash = 0;
  // Unsigned bytes make characters above 127 hash alike whether or not plain char is signed.
  const unsigned char* s = reinterpret_cast<const unsigned char*>(string);
  uint32_t len = 0;
  for (; s[len] != 0; ++len) {
    uint32_t c = s[len];
    hash += c + (c << 17);
    hash ^= hash >> 2;
  }
  hash += len + (len << 17);
  hash ^= hash >> 2;
  return hash;
}

// The size must not be 0, since lookups and insertions take the hash modulo it.
bool zel_hash_table_init_n(zel_hash_table* table, zel_hash_newfunc_t newfunc,
                           unsigned int entsize, unsigned int size) {
  // Widened before multiplying so the product cannot wrap: with 8-byte pointers, 0x20000000
  // buckets need 0x100000000 bytes and are refused.
  uint64_t bytes = static_cast<uint64_t>(size) * sizeof(zel_hash_entry*);
  if (bytes > 0xffffffffu) {
    zel_set_error(zel_error_memory_exhausted);
    return false;
  }
  table->arena = objalloc_create();
  if (table->arena == nullptr) {
    zel_set_error(zel_error_memory_exhausted);
    return false;
  }
  table->buckets = static_cast<zel_hash_entry**>(objalloc_alloc(table->arena, bytes));
  if (table->buckets == nullptr) {
    objalloc_free(table->arena);
    // A null arena makes a later zel_hash_table_free do nothing.
    table->arena = nullptr;
    zel_set_error(zel_error_memory_exhausted);
    return false;
  }
  memset(table->buckets, 0, bytes);
  table->newfunc = newfunc;
  table->size = size;
  table->count = 0;
  table->entsize = entsize;
  table->frozen = 0;
  return true;
}

bool zel_hash_table_init(zel_hash_table* table, zel_hash_newfunc_t newfunc,
                         unsigned int entsize) {
  return zel_hash_table_init_n(table, newfunc, entsize, default_size);
}

void zel_hash_table_free(zel_hash_table* table) {
  // Entries and copied strings handed out earlier become invalid here. The null arena set next
  // makes a second call harmless.
  if (table->arena != nullptr) objalloc_free(table->arena);
  table->arena = nullptr;
}

zel_hash_entry* zel_hash_lookup(zel_hash_table* table, const char* string, bool create,
                                bool copy) {
  return zel_hash_lookup_hashed(table, string, zel_hash_string(string), create, copy);
}

zel_hash_entry* zel_hash_lookup_hashed(zel_hash_table* table, const char* string, uint32_t hash,
                                       bool create, bool copy) {
  // Comparing the hashes first spares a strcmp for entries that merely share the bucket.
  for (zel_hash_entry* e = table->buckets[hash % table->size]; e != nullptr; e = e->next)
    if (e->hash == hash && strcmp(e->string, string) == 0) return e;
  if (!create) return nullptr;
  // Without copy the entry keeps the caller's pointer, so that string must outlive the table.
  // Copying waits until the search has missed, so a hit uses no memory.
  if (copy) {
    size_t len = strlen(string);
    char* newstr = static_cast<char*>(objalloc_alloc(table->arena, len + 1));
    if (newstr == nullptr) {
      zel_set_error(zel_error_memory_exhausted);
      return nullptr;
    }
    memcpy(newstr, string, len + 1);
    string = newstr;
  }
  return zel_hash_insert(table, string, hash);
}

// Does not search first, so a string already present gets a second entry; zel_hash_lookup_hashed
// comes here only after a miss.
zel_hash_entry* zel_hash_insert(zel_hash_table* table, const char* string, uint32_t hash) {
  zel_hash_entry* entry = table->newfunc(nullptr, table, string);
  if (entry == nullptr) return nullptr;
  entry->string = string;
  zel_hash_insert_entry(table, entry, hash);
  return entry;
}

void zel_hash_insert_entry(zel_hash_table* table, zel_hash_entry* entry, uint32_t hash) {
  entry->hash = hash;
  uint32_t index = hash % table->size;
  entry->next = table->buckets[index];
  table->buckets[index] = entry;
  table->count += 1;

  // For 4051 buckets the limit is 3038, so the 3039th entry triggers growth. That entry is already
  // linked and moves with the others.
  if (!table->frozen && table->count > table->size * 3 / 4) {
    uint32_t newsize = next_size(table->size);
    uint64_t bytes = static_cast<uint64_t>(newsize) * sizeof(zel_hash_entry*);
    if (newsize == 0 || bytes > 0xffffffffu) {
      // The insertion itself has succeeded, so no error is reported; the table keeps working with
      // longer chains, and freezing avoids a fresh attempt at each insertion.
      table->frozen = 1;
      return;
    }
    auto** newtable = static_cast<zel_hash_entry**>(objalloc_alloc(table->arena, bytes));
    if (newtable == nullptr) {
      table->frozen = 1;
      return;
    }
    memset(newtable, 0, bytes);
    // Move runs of entries with one hash together, keeping their order.
    for (uint32_t hi = 0; hi < table->size; ++hi) {
      while (table->buckets[hi] != nullptr) {
        // Runs leave the front of the old chain and join the front of the new one, so runs that
        // meet again come out reversed. Growing from 127 to 2039, a chain with hashes 5, 5, 258958
        // stays in bucket 5 and becomes 258958, 5, 5.
        zel_hash_entry* chain = table->buckets[hi];
        zel_hash_entry* chain_end = chain;
        while (chain_end->next != nullptr && chain_end->next->hash == chain->hash)
          chain_end = chain_end->next;
        table->buckets[hi] = chain_end->next;
        uint32_t ni = chain->hash % newsize;
        chain_end->next = newtable[ni];
        newtable[ni] = chain;
      }
    }
    // Switched only after the loop, which still reads the old buckets and size.
    table->buckets = newtable;
    table->size = newsize;
  }
}

// Only the link leading to the entry changes, so new_entry must already hold the old entry's next,
// hash and string.
void zel_hash_replace(zel_hash_table* table, zel_hash_entry* old_entry,
                      zel_hash_entry* new_entry) {
  uint32_t index = old_entry->hash % table->size;
  // Walking the links rather than the entries lets the head of a chain be replaced like any other
  // entry.
  for (zel_hash_entry** pph = &table->buckets[index]; *pph != nullptr; pph = &(*pph)->next) {
    if (*pph == old_entry) {
      *pph = new_entry;
      return;
    }
  }
  zel_abort();
}

void* zel_hash_allocate(zel_hash_table* table, unsigned int size) {
  void* ret = objalloc_alloc(table->arena, size);
  if (ret == nullptr && size != 0) zel_set_error(zel_error_memory_exhausted);
  return ret;
}

// An entry passed in comes back untouched, which lets a larger record be allocated first and its
// root handed on here. The string, hash and link are filled in on insertion.
zel_hash_entry* zel_hash_newfunc(zel_hash_entry* entry, zel_hash_table* table,
                                 const char*) {
  if (entry == nullptr)
    entry = static_cast<zel_hash_entry*>(zel_hash_allocate(table, sizeof(zel_hash_entry)));
  return entry;
}

void zel_hash_traverse_ahead(zel_hash_table* table, bool (*func)(zel_hash_entry*, void*),
                             void* data, void (*ahead)(const zel_hash_entry*)) {
  // Growth during the walk would replace the buckets under the loop. An entry that func inserts is
  // still linked, but is visited only if its bucket lies ahead.
  table->frozen = 1;
  // Each entry is a cache miss (the buckets are in hash order, the entries in the order
  // they were made): the first entries of the buckets some steps on are asked for now,
  // and what the steps read through them when those have come in.
  constexpr uint32_t kEntryAhead = 32, kStepAhead = 16;
  uint32_t lines = table->entsize > 64 ? 2 : 1;
  for (uint32_t i = 0; i < table->size; ++i) {
    if (i + kEntryAhead < table->size) {
      if (const char* e = reinterpret_cast<const char*>(table->buckets[i + kEntryAhead])) {
        for (uint32_t l = 0; l < lines; ++l) prefetch_line(e + 64 * l);
      }
    }
    if (ahead && i + kStepAhead < table->size && table->buckets[i + kStepAhead])
      ahead(table->buckets[i + kStepAhead]);
    // The link is read after func returns, so func must leave the entry's next usable.
    for (zel_hash_entry* p = table->buckets[i]; p != nullptr; p = p->next) {
      if (!func(p, data)) {
        table->frozen = 0;
        return;
      }
    }
  }
  table->frozen = 0;
}

void zel_hash_traverse(zel_hash_table* table, bool (*func)(zel_hash_entry*, void*),
                       void* data) {
  zel_hash_traverse_ahead(table, func, data, nullptr);
}

// Rounds up to a listed size: 1000 gives 1021, and anything above 32749 gives 32749. Existing
// tables keep their size.
void zel_hash_set_default_size(uint32_t size) {
  for (uint32_t s : kDefaultSizes) {
    if (s >= size) {
      default_size = s;
      return;
    }
  }
  default_size = 32749;
}

uint32_t zel_hash_get_default_size() { return default_size; }

// ---------------------------------------------------------------------------------------
// String tables.

namespace {

zel_hash_entry* strtab_hash_newfunc(zel_hash_entry* entry, zel_hash_table* table,
                                    const char* string) {
  auto* ret = reinterpret_cast<strtab_hash_entry*>(entry);
  if (ret == nullptr)
    ret = static_cast<strtab_hash_entry*>(zel_hash_allocate(table, sizeof(strtab_hash_entry)));
  if (ret == nullptr) return nullptr;
  zel_hash_newfunc(&ret->root, table, string);
  // Marks the entry as new, so _zel_stringtab_add can tell it from a string that already has an
  // offset.
  ret->index = 0xffffffffu;
  ret->next = nullptr;
  return &ret->root;
}

zel_strtab_hash* stringtab_init(bool length_prefix) {
  auto* table = static_cast<zel_strtab_hash*>(zel_malloc(sizeof(zel_strtab_hash)));
  if (table == nullptr) return nullptr;
  if (!zel_hash_table_init(&table->table, strtab_hash_newfunc, sizeof(strtab_hash_entry))) {
    // The record comes from zel_malloc, not from the table's arena, so it is freed separately.
    free(table);
    return nullptr;
  }
  table->size = 0;
  table->first = nullptr;
  table->last = nullptr;
  table->length_prefix = length_prefix;
  return table;
}

}  // namespace

zel_strtab_hash* _zel_stringtab_init() { return stringtab_init(false); }
zel_strtab_hash* _zel_xcoff_stringtab_init() { return stringtab_init(true); }

void _zel_stringtab_free(zel_strtab_hash* table) {
  zel_hash_table_free(&table->table);
  free(table);
}

uint32_t _zel_stringtab_add(zel_strtab_hash* tab, const char* str, bool hash, bool copy) {
  strtab_hash_entry* entry;
  // With hash, equal strings share one entry and one offset. Without it, the entry enters no
  // bucket, so each call takes new space and later lookups do not find it.
  if (hash) {
    entry = reinterpret_cast<strtab_hash_entry*>(zel_hash_lookup(&tab->table, str, true, copy));
    if (entry == nullptr) return 0xffffffffu;
  } else {
    entry = static_cast<strtab_hash_entry*>(
        zel_hash_allocate(&tab->table, sizeof(strtab_hash_entry)));
    if (entry == nullptr) return 0xffffffffu;
    if (copy) {
      size_t len = strlen(str) + 1;
      char* n = static_cast<char*>(zel_hash_allocate(&tab->table, len));
      if (n == nullptr) return 0xffffffffu;
      memcpy(n, str, len);
      str = n;
    }
    entry->root.string = str;
    entry->root.next = nullptr;
    entry->root.hash = 0;
    entry->index = 0xffffffffu;
    entry->next = nullptr;
  }
  if (entry->index == 0xffffffffu) {
    entry->index = tab->size;
    tab->size += strlen(str) + 1;
    // The offset points past the two-byte length. With prefixes, "ab" then "c" get offsets 2 and 7
    // and the size ends at 9; without them, 0 and 3, ending at 5.
    if (tab->length_prefix) {
      entry->index += 2;
      tab->size += 2;
    }
    if (tab->first == nullptr)
      tab->first = entry;
    else
      tab->last->next = entry;
    tab->last = entry;
  }
  return entry->index;
}

uint32_t _zel_stringtab_size(zel_strtab_hash* tab) { return tab->size; }

bool _zel_stringtab_emit(zel* file, zel_strtab_hash* tab) {
  // The strings go out in runs of up to 64 KiB rather than a write each; a string's
  // length (with its terminator) is the distance to the next one's offset.
  constexpr size_t kRun = 64 * 1024;
  const uint32_t prefix = tab->length_prefix ? 2 : 0;
  std::vector<uint8_t> run;
  run.reserve(std::min<size_t>(kRun, tab->size));
  auto flush = [&] {
    bool ok = run.empty() || zel_bwrite(run.data(), run.size(), file) == run.size();
    run.clear();
    return ok;
  };
  for (strtab_hash_entry* entry = tab->first; entry != nullptr; entry = entry->next) {
    const char* str = entry->root.string;
    // For "ab" and "c" with prefixes, this gives 7 - 2 - 2 = 3 and, for the last string, 9 - 7 =
    // 2.
    size_t len = (entry->next ? entry->next->index - prefix : tab->size) - entry->index;
    if (run.size() + prefix + len > kRun && !flush()) return false;
    if (prefix) {
      uint8_t buf[2];
      file->target->zel_putx16(static_cast<zel_vma>(len), buf);
      run.insert(run.end(), buf, buf + 2);
    }
    if (len > kRun) {
      // The run goes out first because it holds this string's prefix and all that precedes it.
      if (!flush() || zel_bwrite(str, len, file) != len) return false;
      continue;
    }
    run.insert(run.end(), str, str + len);
  }
  return flush();
}
