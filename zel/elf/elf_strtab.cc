// ELF string tables with tail sharing: see elf_strtab.h.
#include "zel/elf/elf_strtab.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>

#include "zel/zel.h"

namespace {

constexpr size_t kNoIndex = static_cast<size_t>(-1);

// Orders strings by their reversed bytes: every string sorts just before the strings it
// is a tail of, so a run of strings sharing a tail ends with its longest member.
bool reversed_less(const elf_strtab_entry* a, const elf_strtab_entry* b) {
  const auto* s1 = reinterpret_cast<const unsigned char*>(a->root.string) + a->len;
  const auto* s2 = reinterpret_cast<const unsigned char*>(b->root.string) + b->len;
  int l = std::min(a->len, b->len);
  for (; l > 0; --l) {
    --s1;
    --s2;
    if (*s1 != *s2) return *s1 < *s2;
  }
  return a->len < b->len;
}

}  // namespace

zel_hash_entry* elf_strtab_hash_newfunc(zel_hash_entry* entry, zel_hash_table* table,
                                        const char* string) {
  if (!entry) entry = static_cast<zel_hash_entry*>(zel_hash_allocate(table, sizeof(elf_strtab_entry)));
  if (!entry) return nullptr;
  entry = zel_hash_newfunc(entry, table, string);
  if (entry) {
    auto* e = reinterpret_cast<elf_strtab_entry*>(entry);
    e->len = 0;
    e->refcount = 0;
    e->u.index = kNoIndex;
  }
  return entry;
}

elf_strtab* _zel_elf_strtab_init() {
  auto* tab = static_cast<elf_strtab*>(std::calloc(1, sizeof(elf_strtab)));
  if (!tab) {
    zel_set_error(zel_error_memory_exhausted);
    return nullptr;
  }
  if (!zel_hash_table_init(&tab->table, elf_strtab_hash_newfunc, sizeof(elf_strtab_entry))) {
    std::free(tab);
    return nullptr;
  }
  tab->size = 1;
  tab->alloced = 64;
  tab->array = static_cast<elf_strtab_entry**>(std::calloc(tab->alloced, sizeof(elf_strtab_entry*)));
  if (!tab->array) {
    zel_hash_table_free(&tab->table);
    std::free(tab);
    zel_set_error(zel_error_memory_exhausted);
    return nullptr;
  }
  return tab;
}

void _zel_elf_strtab_free(elf_strtab* tab) {
  if (!tab) return;
  zel_hash_table_free(&tab->table);
  std::free(tab->array);
  std::free(tab);
}

size_t _zel_elf_strtab_add(elf_strtab* tab, const char* str, bool copy) {
  if (!str || *str == '\0') return 0;
  ZEL_ASSERT(tab->sec_size == 0);
  auto* e = reinterpret_cast<elf_strtab_entry*>(zel_hash_lookup(&tab->table, str, true, copy));
  if (!e) return kNoIndex;
  ++e->refcount;
  if (e->len == 0) {
    size_t n = std::strlen(str) + 1;
    ZEL_ASSERT(n > 0 && n <= 0x7fffffff);
    e->len = static_cast<int32_t>(n);
    if (tab->size == tab->alloced) {
      size_t grown = tab->alloced * 2;
      auto* a = static_cast<elf_strtab_entry**>(std::realloc(tab->array, grown * sizeof(elf_strtab_entry*)));
      if (!a) {
        // The table can no longer be used; the index array is gone with it.
        std::free(tab->array);
        tab->array = nullptr;
        tab->alloced = 0;
        zel_set_error(zel_error_memory_exhausted);
        return kNoIndex;
      }
      tab->array = a;
      tab->alloced = grown;
    }
    e->u.index = tab->size++;
    tab->array[e->u.index] = e;
  }
  return e->u.index;
}

void _zel_elf_strtab_addref(elf_strtab* tab, size_t idx) {
  if (idx == 0 || idx == kNoIndex) return;
  ZEL_ASSERT(tab->sec_size == 0);
  ZEL_ASSERT(idx < tab->size);
  if (idx < tab->size) ++tab->array[idx]->refcount;
}

void _zel_elf_strtab_delref(elf_strtab* tab, size_t idx) {
  if (idx == 0 || idx == kNoIndex) return;
  ZEL_ASSERT(tab->sec_size == 0);
  ZEL_ASSERT(idx < tab->size);
  if (idx >= tab->size) return;
  ZEL_ASSERT(tab->array[idx]->refcount > 0);
  if (tab->array[idx]->refcount > 0) --tab->array[idx]->refcount;
}

void _zel_elf_strtab_clear_all_refs(elf_strtab* tab) {
  for (size_t i = 1; i < tab->size; ++i) tab->array[i]->refcount = 0;
}

size_t _zel_elf_strtab_size(const elf_strtab* tab) {
  return tab->sec_size ? tab->sec_size : tab->size;
}

void _zel_elf_strtab_finalize(elf_strtab* tab) {
  // The temporary array may fail without ending the program: the table is then written
  // without shared tails.
  std::unique_ptr<elf_strtab_entry*[]> live(new (std::nothrow) elf_strtab_entry*[tab->size]);
  size_t count = 0;
  if (live) {
    for (size_t i = 1; i < tab->size; ++i) {
      elf_strtab_entry* e = tab->array[i];
      if (e->refcount) {
        --e->len;  // without the zero while sorting
        live[count++] = e;
      } else {
        e->len = 0;
      }
    }
    if (count != 0) {
      std::sort(live.get(), live.get() + count, reversed_less);
      elf_strtab_entry* owner = live[count - 1];
      ++owner->len;
      for (size_t k = count - 1; k-- > 0;) {
        elf_strtab_entry* c = live[k];
        ++c->len;
        if (c->len < owner->len) {
          // The owner's string, without its zero, ends with c's characters.
          size_t n = static_cast<size_t>(c->len) - 1;
          const char* tail = owner->root.string + (owner->len - 1) - n;
          if (std::memcmp(c->root.string, tail, n) == 0) {
            c->u.suffix = owner;
            c->len = -c->len;
            continue;
          }
        }
        owner = c;
      }
    }
  } else {
    // Without room to sort, every referenced string is stored whole.
    for (size_t i = 1; i < tab->size; ++i)
      if (tab->array[i]->refcount == 0) tab->array[i]->len = 0;
  }

  size_t size = 1;
  for (size_t i = 1; i < tab->size; ++i) {
    elf_strtab_entry* e = tab->array[i];
    if (e->refcount && e->len > 0) {
      e->u.offset = size;
      size += static_cast<size_t>(e->len);
    }
  }
  tab->sec_size = size;
  for (size_t i = 1; i < tab->size; ++i) {
    elf_strtab_entry* e = tab->array[i];
    if (e->refcount && e->len < 0) {
      elf_strtab_entry* o = e->u.suffix;
      e->u.offset = o->u.offset + static_cast<size_t>(o->len) - static_cast<size_t>(-e->len);
    }
  }
}

size_t _zel_elf_strtab_offset(elf_strtab* tab, size_t idx) {
  if (idx == 0) return 0;
  ZEL_ASSERT(idx < tab->size);
  ZEL_ASSERT(tab->sec_size != 0);
  if (idx >= tab->size) return 0;
  elf_strtab_entry* e = tab->array[idx];
  ZEL_ASSERT(e->refcount > 0);
  if (e->refcount > 0) --e->refcount;
  return e->u.offset;
}

bool _zel_elf_strtab_emit(zel* file, elf_strtab* tab) {
  if (zel_bwrite("", 1, file) != 1) return false;
  size_t written = 1;
  for (size_t i = 1; i < tab->size; ++i) {
    elf_strtab_entry* e = tab->array[i];
    ZEL_ASSERT(e->refcount == 0);
    if (e->len <= 0) continue;
    size_t n = static_cast<size_t>(e->len);
    if (zel_bwrite(e->root.string, n, file) != n) return false;
    written += n;
  }
  ZEL_ASSERT(written == tab->sec_size);
  return true;
}

void _zel_elf_strtab_copy(const elf_strtab* tab, uint8_t* out) {
  out[0] = 0;
  size_t at = 1;
  for (size_t i = 1; i < tab->size; ++i) {
    const elf_strtab_entry* e = tab->array[i];
    if (e->len <= 0) continue;
    std::memcpy(out + at, e->root.string, static_cast<size_t>(e->len));
    at += static_cast<size_t>(e->len);
  }
}
