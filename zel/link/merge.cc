// Mergeable sections: input sections of constants or strings that go to one output
// section are merged so that identical entries are stored once and a string that is the
// tail of a longer one points into it. The linker registers each candidate, merges once
// all inputs are known, translates offsets inside merged sections and writes the result.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "support/prefetch.h"
#include "zel/libzel/file_map.h"
#include "zel/libzel/libzel.h"
#include "zel/link/merge.h"
#include "zel/link/merge_hash.h"
#include "zel/link/tail_sort.h"
#include "zel/zel.h"

namespace {

struct sec_merge_sec_info;

struct sec_merge_hash_entry {
  const char* string;
  uint32_t len;        // bytes, terminator included; 0: replaced by a better-aligned copy
  uint32_t alignment;  // 0 once stored as a suffix or replaced
  union {
    zel_size_type index;
    sec_merge_hash_entry* suffix;
  } u;
  sec_merge_sec_info* secinfo;
  sec_merge_hash_entry* next;
};

// A slot of the table of entries (open addressing): the hash beside the entry, so that a
// probe that misses reads no entry.
struct table_slot {
  uint32_t hash;
  sec_merge_hash_entry* entry;  // null: free
};

// Entries are allocated in blocks of about a megabyte (mapped apart from the heap, and
// touched only as far as they are used) and never move.
struct entry_block {
  entry_block* next;
  uint32_t used;
  sec_merge_hash_entry entries[(1 << 20) / sizeof(sec_merge_hash_entry)];
};

struct sec_merge_hash {
  table_slot* slots;  // a power of two of them, at most half in use
  uint32_t mask;
  uint32_t used;
  entry_block* blocks;
  zel_size_type size;
  sec_merge_hash_entry* first;
  sec_merge_hash_entry* last;
  unsigned int entsize;
  bool strings;
  // The bytes of every distinct string, gathered from each section as it is recorded
  // (malloc'd blocks): most strings of debugging sections occur in many inputs, and the
  // sections' own copies are let go.
  struct gathered_block* gathered;
  bool kept;  // a string was not gathered: its section keeps its bytes
  // The section being recorded is read where it lies in its file's mapping, which it
  // cannot keep: a string not gathered fails its recording.
  bool must_gather;
};

struct gathered_block {
  gathered_block* next;
  size_t used, room;
  uint8_t data[1];
};

struct sec_merge_sec_info {
  sec_merge_sec_info* next;
  uint64_t registered;  // when it was registered, counted over every group
  zel_section* sec;
  void** psecinfo;
  sec_merge_hash* htab;
  sec_merge_hash_entry* first_str;
  // The section's bytes and, for strings, one zero entry after them: strings are read
  // when the section is recorded (malloc'd) and let go once they are gathered; null for
  // strings hashed where they lie in the file's mapping, which are always gathered.
  uint8_t* contents;
  bool gathered;
  // The entry recorded at each offset where one starts, in offset order (malloc'd): the
  // offsets of relocations into the section are translated through it rather than by
  // hashing the entry again.
  struct recorded_entry {
    uint32_t offset;
    sec_merge_hash_entry* entry;
  }* recorded;
  uint32_t recorded_count;
  uint32_t recorded_room;
  uint32_t recorded_next;  // the one after the last found: relocations come in order
};

bool remember(sec_merge_sec_info* s, uint32_t offset, sec_merge_hash_entry* e) {
  if (s->recorded_count == s->recorded_room) {
    uint32_t room = s->recorded_room ? 2 * s->recorded_room : 64;
    void* grown = std::realloc(s->recorded, room * sizeof *s->recorded);
    if (!grown) return false;
    s->recorded = static_cast<sec_merge_sec_info::recorded_entry*>(grown);
    s->recorded_room = room;
  }
  s->recorded[s->recorded_count++] = {offset, e};
  return true;
}

// Room for n records at once: the count is known before they are made, and growing by
// doubling would hold up to twice the room and copy it at each step. Out of memory the
// room stays as it was, and remember() reports the failure.
void reserve_records(sec_merge_sec_info* s, size_t n) {
  if (n <= s->recorded_room || n > UINT32_MAX / sizeof *s->recorded) return;
  void* grown = std::realloc(s->recorded, n * sizeof *s->recorded);
  if (!grown) return;
  s->recorded = static_cast<sec_merge_sec_info::recorded_entry*>(grown);
  s->recorded_room = static_cast<uint32_t>(n);
}

// The entry that stands for `e` now: one replaced by a copy with a stricter alignment
// (length 0) leads to the copy.
sec_merge_hash_entry* live(sec_merge_hash_entry* e) {
  while (e && e->len == 0) e = e->u.suffix;
  return e;
}

// For lookups out of order (relocations of debugging information name strings in
// another order than their table's): an open table of one section's records by the
// offset they start at, since a relocation names the start of a string nearly always;
// an offset inside a string is searched for. One section's at a time, made when two
// lookups in a row miss the order in the same section: the relocations of one input
// section ask mostly of one merged section, and sections asked of in turns keep to the
// search.
struct recorded_starts {
  const sec_merge_sec_info* owner = nullptr;
  const sec_merge_sec_info::recorded_entry* records = nullptr;  // what it was made from
  uint32_t count = 0;
  std::vector<uint32_t> slots;  // a record's index + 1, or 0: free
  unsigned bits = 0;            // log2 of the slots
  const sec_merge_sec_info* last_miss = nullptr;

  uint32_t first_slot(uint32_t offset) const { return (offset * 0x9e3779b1u) >> (32 - bits); }
} starts_index;

// The table of s's records, or null while it is not worth making.
const recorded_starts* starts_of(const sec_merge_sec_info* s) {
  recorded_starts& t = starts_index;
  if (t.owner == s && t.records == s->recorded && t.count == s->recorded_count) return &t;
  bool again = t.last_miss == s;
  t.last_miss = s;
  if (!again || s->recorded_count < 64 || s->recorded_count > (1u << 29)) return nullptr;
  // At most half the slots in use.
  unsigned bits = 1;
  while ((1u << bits) < 2 * s->recorded_count) ++bits;
  t.bits = bits;
  t.slots.assign(size_t{1} << bits, 0);
  uint32_t mask = (1u << bits) - 1;
  for (uint32_t r = 0; r < s->recorded_count; ++r) {
    uint32_t i = t.first_slot(s->recorded[r].offset);
    while (t.slots[i] != 0) i = (i + 1) & mask;
    t.slots[i] = r + 1;
  }
  t.owner = s;
  t.records = s->recorded;
  t.count = s->recorded_count;
  return &t;
}

// The record that starts at `offset` by the table, or null when none does.
inline const sec_merge_sec_info::recorded_entry* indexed_start(const recorded_starts& index,
                                                               const sec_merge_sec_info* s,
                                                               uint32_t offset) {
  uint32_t mask = (1u << index.bits) - 1;
  for (uint32_t i = index.first_slot(offset); index.slots[i] != 0; i = (i + 1) & mask) {
    const sec_merge_sec_info::recorded_entry* r = s->recorded + (index.slots[i] - 1);
    if (r->offset == offset) return r;
  }
  return nullptr;
}

// Forgets the table of a section whose records go.
void forget_starts(const sec_merge_sec_info* s) {
  if (starts_index.owner == s) starts_index.owner = nullptr;
  if (starts_index.last_miss == s) starts_index.last_miss = nullptr;
}

// The record that starts at or last before `offset` (there is one at 0), or null.
const sec_merge_sec_info::recorded_entry* recorded_before(sec_merge_sec_info* s, uint32_t offset) {
  const sec_merge_sec_info::recorded_entry* end = s->recorded + s->recorded_count;
  const sec_merge_sec_info::recorded_entry* at = s->recorded + s->recorded_next;
  if (at == end || at->offset != offset) {
    const recorded_starts* index = starts_of(s);
    at = index ? indexed_start(*index, s, offset) : nullptr;
    if (!at) {
      const sec_merge_sec_info::recorded_entry* lo = s->recorded;
      const sec_merge_sec_info::recorded_entry* hi = end;
      while (lo < hi) {
        const sec_merge_sec_info::recorded_entry* mid = lo + (hi - lo) / 2;
        if (mid->offset <= offset) lo = mid + 1;
        else hi = mid;
      }
      if (lo == s->recorded) return nullptr;
      at = lo - 1;
    }
  }
  s->recorded_next = static_cast<uint32_t>(at - s->recorded) + 1;
  return at;
}

// The entry recorded at `offset`, or null when none starts there.
sec_merge_hash_entry* recorded_at(sec_merge_sec_info* s, uint32_t offset) {
  const sec_merge_sec_info::recorded_entry* r = recorded_before(s, offset);
  return r && r->offset == offset ? live(r->entry) : nullptr;
}

struct sec_merge_info {
  sec_merge_info* next;
  sec_merge_sec_info* chain;
  sec_merge_hash* htab;
};

inline void step(uint32_t& h, uint32_t c) {
  h += c + (c << 17);
  h ^= h >> 2;
}

// The hash of the entry at p and its length in bytes (a string's with its terminator).
uint32_t entry_hash(const sec_merge_hash* table, const uint8_t* p, const uint8_t* limit,
                    uint32_t* length) {
  uint32_t hash = 0;
  unsigned k = table->entsize;
  if (!table->strings) {
    for (unsigned i = 0; i < k; ++i) step(hash, p[i]);
    *length = k;
    return hash;
  }
  // The count of characters (units) is folded into the hash after them.
  uint32_t h = 0, n = 0;
  if (k == 1) {
    h = zel_merge_hash::string_hash(p, limit, &n);
    *length = n + 1;
    return h;
  } else {
    const uint8_t* q = p;
    while (q + k <= limit) {
      bool zero = true;
      for (unsigned i = 0; i < k; ++i) zero &= q[i] == 0;
      if (zero) break;
      for (unsigned i = 0; i < k; ++i) step(h, q[i]);
      q += k;
      ++n;
    }
    *length = (n + 1) * k;
  }
  h += n + (n << 17);
  h ^= h >> 2;
  return h;
}

// A copy of n bytes in the table's gathered blocks, or null when out of memory.
const uint8_t* gather(sec_merge_hash* t, const uint8_t* bytes, size_t n) {
  gathered_block* b = t->gathered;
  if (!b || b->room - b->used < n) {
    size_t room = std::max<size_t>(n, size_t{1} << 20);
    b = static_cast<gathered_block*>(std::malloc(sizeof(gathered_block) + room));
    if (!b) return nullptr;
    b->next = t->gathered;
    b->used = 0;
    b->room = room;
    t->gathered = b;
  }
  uint8_t* at = b->data + b->used;
  std::memcpy(at, bytes, n);
  b->used += n;
  return at;
}

// A new entry for the len bytes at p, or null when out of memory. Strings keep a copy in
// the gathered blocks, so that the section's own bytes can be let go; when there is no
// memory for it, their section keeps its bytes.
sec_merge_hash_entry* new_entry(sec_merge_hash* t, const uint8_t* p, uint32_t len, uint32_t alignment) {
  if (t->strings) {
    if (const uint8_t* copy = gather(t, p, len)) p = copy;
    else if (t->must_gather) return nullptr;
    else t->kept = true;
  }
  entry_block* b = t->blocks;
  if (!b || b->used == sizeof b->entries / sizeof b->entries[0]) {
    b = static_cast<entry_block*>(std::malloc(sizeof(entry_block)));
    if (!b) return nullptr;
    b->next = t->blocks;
    b->used = 0;
    t->blocks = b;
  }
  sec_merge_hash_entry* e = &b->entries[b->used++];
  *e = {};
  e->string = reinterpret_cast<const char*>(p);
  e->len = len;
  e->alignment = alignment;
  return e;
}

// The table with twice the slots, or false when out of memory.
bool grow(sec_merge_hash* t) {
  uint32_t count = t->slots ? 2 * (t->mask + 1) : 1024;
  auto* slots = static_cast<table_slot*>(std::calloc(count, sizeof(table_slot)));
  if (!slots) return false;
  // A large table comes as fresh pages, and the first probes read them: each page would
  // be faulted in once for the read and again for the first write. A write to every page
  // first takes one fault each.
  auto* bytes = reinterpret_cast<volatile uint8_t*>(slots);
  for (size_t at = 0; at < count * sizeof(table_slot); at += 4096) bytes[at] = 0;
  uint32_t mask = count - 1;
  if (t->slots) {
    for (uint32_t i = 0; i <= t->mask; ++i) {
      const table_slot& s = t->slots[i];
      if (!s.entry) continue;
      uint32_t j = s.hash & mask;
      while (slots[j].entry) j = (j + 1) & mask;
      slots[j] = s;
    }
    std::free(t->slots);
  }
  t->slots = slots;
  t->mask = mask;
  return true;
}

// The slot where the entry equal to the len bytes at p lies, or the free slot where it
// would go.
table_slot* find_slot(const sec_merge_hash* t, const uint8_t* p, uint32_t len, uint32_t hash) {
  for (uint32_t i = hash & t->mask;; i = (i + 1) & t->mask) {
    table_slot* s = &t->slots[i];
    if (!s->entry) return s;
    if (s->hash != hash) continue;
    const sec_merge_hash_entry* e = s->entry;
    if (e->len == len && std::memcmp(e->string, p, len) == 0) return s;
  }
}

// The entry of the len bytes at p that has at least `alignment`, or null. With create, one
// is made when there is none (then *created is set): a copy with a stricter alignment
// replaces an earlier entry, which leads to it from then on.
sec_merge_hash_entry* hashed_lookup(sec_merge_hash* t, const uint8_t* p, uint32_t len,
                                    uint32_t hash, uint32_t alignment, bool create,
                                    bool* created = nullptr) {
  if (!t->slots) {
    if (!create || !grow(t)) return nullptr;
  }
  table_slot* s = find_slot(t, p, len, hash);
  if (s->entry) {
    sec_merge_hash_entry* e = s->entry;
    if (e->alignment >= alignment) return e;
    if (!create) return nullptr;
    sec_merge_hash_entry* copy = new_entry(t, p, len, alignment);
    if (!copy) return nullptr;
    e->len = 0;
    e->alignment = 0;
    e->u.suffix = copy;
    s->entry = copy;
    if (created) *created = true;
    return copy;
  }
  if (!create) return nullptr;
  if (2 * (t->used + 1) > t->mask + 1) {
    if (!grow(t)) return nullptr;
    s = find_slot(t, p, len, hash);
  }
  sec_merge_hash_entry* e = new_entry(t, p, len, alignment);
  if (!e) return nullptr;
  *s = {hash, e};
  t->used++;
  if (created) *created = true;
  return e;
}

sec_merge_hash_entry* sec_merge_hash_lookup(sec_merge_hash* table, const uint8_t* p,
                                            const uint8_t* limit, uint32_t alignment,
                                            bool create) {
  uint32_t len;
  uint32_t hash = entry_hash(table, p, limit, &len);
  return hashed_lookup(table, p, len, hash, alignment, create);
}

sec_merge_hash_entry* sec_merge_add(sec_merge_hash* tab, const uint8_t* p, uint32_t len,
                                    uint32_t hash, uint32_t alignment,
                                    sec_merge_sec_info* secinfo) {
  bool created = false;
  sec_merge_hash_entry* e = hashed_lookup(tab, p, len, hash, alignment, true, &created);
  if (!e) return nullptr;
  if (created) {
    e->secinfo = secinfo;
    tab->size++;
    if (tab->first == nullptr)
      tab->first = e;
    else
      tab->last->next = e;
    tab->last = e;
  }
  return e;
}

bool all_zero(const uint8_t* p, unsigned k) {
  for (unsigned i = 0; i < k; ++i)
    if (p[i]) return false;
  return true;
}

// One entry of a section to be added: where it lies, how long it is, its hash and the
// alignment it needs.
struct entry_to_add {
  uint32_t offset, len, hash, alignment;
};

// The entries of the section being recorded (malloc'd, reused from one section to the
// next): a section of debugging strings brings thousands.
struct entry_list {
  entry_to_add* at = nullptr;
  size_t size = 0, room = 0;
  bool failed = false;  // out of memory: entries were lost

  ~entry_list() { std::free(at); }
  void add(const entry_to_add& e) {
    if (size == room && !grow()) return;
    at[size++] = e;
  }
  __attribute__((noinline)) bool grow() {
    size_t more = room ? 2 * room : 1024;
    void* bigger = more <= SIZE_MAX / sizeof *at ? std::realloc(at, more * sizeof *at) : nullptr;
    if (!bigger) {
      failed = true;
      return false;
    }
    at = static_cast<entry_to_add*>(bigger);
    room = more;
    return true;
  }
};

// The entries of a section in order, from its bytes at `start`: its strings and the
// first empty string at an aligned offset (zero units after a string pad it), or its
// constants. Their hash may read up to `limit`, which is past the bytes where a string
// ends after them.
void entries_of(const sec_merge_sec_info* secinfo, const uint8_t* start, const uint8_t* limit,
                entry_list* out) {
  zel_section* sec = secinfo->sec;
  const sec_merge_hash* t = secinfo->htab;
  unsigned k = t->entsize;
  uint32_t mask = sec->alignment_power < 31 ? (static_cast<uint32_t>(1) << sec->alignment_power) : 0x80000000u;
  const uint8_t* end = start + sec->size;
  auto add = [&](const uint8_t* p, uint32_t alignment) {
    uint32_t len;
    uint32_t hash = entry_hash(t, p, limit, &len);
    out->add({static_cast<uint32_t>(p - start), len, hash, alignment});
    return len;
  };
  if (!t->strings) {
    for (const uint8_t* p = start; p + k <= end; p += k) add(p, 1);
    return;
  }
  bool nul = false;  // the empty string has been added for this section
  auto aligned_at = [mask](uint32_t o) {
    uint32_t align = o == 0 ? mask : (o & (0u - o));
    return align > mask ? mask : align;
  };
  // Zero units after a string; the first at an M-aligned offset is the empty string.
  // Inlined, so that the loop over strings of bytes tests one byte a unit.
  auto after_padding = [&](const uint8_t* p, unsigned unit) __attribute__((always_inline)) {
    for (; p + unit <= end && all_zero(p, unit); p += unit)
      if (!nul && ((p - start) & (mask - 1)) == 0) {
        nul = true;
        add(p, mask);
      }
    return p;
  };
  if (k == 1) {
    // Strings of bytes, most of those of a large link: hashed without the steps a general
    // entry takes.
    auto hash = zel_merge_hash::have_sse2() ? zel_merge_hash::sse2 : zel_merge_hash::portable;
    for (const uint8_t* p = start; p < end;) {
      auto o = static_cast<uint32_t>(p - start);
      uint32_t n;
      uint32_t h = hash(p, limit, &n);
      out->add({o, n + 1, h, aligned_at(o)});
      p = after_padding(p + n + 1, 1);
    }
    return;
  }
  for (const uint8_t* p = start; p < end;)
    p = after_padding(p + add(p, aligned_at(static_cast<uint32_t>(p - start))), k);
}

// Reads a section of strings for its recording: its bytes and one zero entry after them.
bool read_strings(sec_merge_sec_info* secinfo) {
  zel_section* sec = secinfo->sec;
  unsigned k = secinfo->htab->entsize;
  // A damaged header may claim more bytes than the file holds: refuse it before
  // allocating. A size the zero entry after the bytes would wrap is reported here, as
  // placing such a section fails first; a smaller one when the section is linked as it is.
  if (sec->size > SIZE_MAX - k) {
    _zel_error_handler("%B: section `%A' runs past the end of the file", sec->owner, sec);
    zel_set_error(zel_error_file_truncated, sec->owner);
    return false;
  }
  if ((sec->flags & SEC_IN_MEMORY) == 0 && !_zel_size_fits_file(sec->owner, sec->size)) return false;
  secinfo->contents = static_cast<uint8_t*>(std::malloc(size_t{sec->size} + k));
  if (!secinfo->contents) return false;
  std::memset(secinfo->contents + sec->size, 0, k);
  if (zel_get_section_contents(sec->owner, sec, secinfo->contents, 0, sec->size)) return true;
  std::free(secinfo->contents);
  secinfo->contents = nullptr;
  return false;
}

// A view of a section of strings where it lies in its file's mapping, when its bytes are
// read from the file as they are and its last string ends inside it (a copy has a zero
// entry after the bytes for one that does not).
bool view_strings(const sec_merge_sec_info* secinfo, zel_file_view* view) {
  zel_section* sec = secinfo->sec;
  unsigned k = secinfo->htab->entsize;
  if ((sec->flags & (SEC_CONSTRUCTOR | SEC_IN_MEMORY | SEC_HAS_CONTENTS)) != SEC_HAS_CONTENTS ||
      sec->owner->target->_zel_get_section_contents != _zel_generic_get_section_contents ||
      sec->size > zel_section_disk_size(sec) || sec->size % k != 0 ||
      !zel_view_bytes(sec->owner, sec->contents_position, sec->size, view))
    return false;
  return all_zero(view->data + sec->size - k, k);
}

void touch_ahead(const sec_merge_hash* t, const entry_to_add* entries, size_t n) {
  uint32_t sum = 0;
  const sec_merge_hash_entry* found[8];
  for (size_t i = 0; i < n; ++i) {
    const table_slot* s = &t->slots[entries[i].hash & t->mask];
    found[i] = s->hash == entries[i].hash ? s->entry : nullptr;
  }
  for (size_t i = 0; i < n; ++i)
    if (found[i]) sum += reinterpret_cast<uintptr_t>(found[i]->string);
  for (size_t i = 0; i < n; ++i)
    if (found[i]) sum += static_cast<uint8_t>(*found[i]->string);
  asm volatile("" : : "r"(sum));
}

bool record_section(sec_merge_info* sinfo, sec_merge_sec_info* secinfo,
                    entry_list* entries) {
  sec_merge_hash* t = secinfo->htab;
  entries->size = 0;
  entries->failed = false;
  // Strings are hashed where they lie in the input's mapping when they can be, else in a
  // copy; constants were read at registration.
  zel_file_view view;
  bool viewed = t->strings && view_strings(secinfo, &view);
  if (t->strings && !viewed && !read_strings(secinfo)) {
    for (sec_merge_sec_info* s = sinfo->chain; s; s = s->next) *s->psecinfo = nullptr;
    return false;
  }
  const uint8_t* bytes = viewed ? view.data : secinfo->contents;
  unsigned k = t->entsize;
  // Hashing a block at a time stops at the terminator, which a view has inside the
  // section: with single bytes the mapping may be read past it.
  const uint8_t* limit = viewed ? (k == 1 ? view.readable_end : bytes + secinfo->sec->size)
                                : bytes + secinfo->sec->size + (t->strings ? k : 0);
  entries_of(secinfo, bytes, limit, entries);
  reserve_records(secinfo, entries->size);
  t->kept = false;
  t->must_gather = viewed;
  bool ok = !entries->failed;
  size_t count = ok ? entries->size : 0;
  const entry_to_add* all = entries->at;
  // Sections met again bring their entries in much the order an earlier one entered
  // them: the entry made after the one last found is tried first, and it lies beside
  // that one, as its string does. Where it is the entry of the same bytes, it is the one
  // the table holds for them.
  sec_merge_hash_entry* hint = nullptr;
  bool hinted = false;  // the last batch was all found beside the one before
  for (size_t i = 0; i < count; ++i) {
    // Every few entries, the slots of the next few and the bytes of the strings found in
    // them are read ahead, together (each is a cache miss, and a processor without SSE
    // has no prefetch instruction), and the slots of the batch after are hinted; not
    // after a batch all found beside the entries before, whose slots are not read.
    constexpr size_t batch = 8;
    if (i % batch == 0) {
      if (t->slots && !hinted) {
        touch_ahead(t, all + i, std::min(batch, count - i));
        // And the slots of the batch after it, to be there when it comes.
        for (size_t j = i + batch; j < count && j < i + 2 * batch; ++j)
          prefetch_line(&t->slots[all[j].hash & t->mask]);
      }
      hinted = true;
    }
    const entry_to_add& a = all[i];
    const uint8_t* p = bytes + a.offset;
    sec_merge_hash_entry* e = hint;
    if (e && (e->len != a.len || e->alignment < a.alignment || std::memcmp(e->string, p, a.len) != 0))
      e = nullptr;
    if (e) {
      hint = e->next;
    } else {
      hinted = false;
      zel_size_type before = t->size;
      e = sec_merge_add(t, p, a.len, a.hash, a.alignment, secinfo);
      if (!e) {
        ok = false;
        break;
      }
      // After a new entry, the one after the entry tried.
      hint = t->size == before ? e->next : hint ? hint->next : nullptr;
    }
    if (!remember(secinfo, a.offset, e)) {
      ok = false;
      break;
    }
  }
  // Pages of the file lost while they were read came as zeros: the section reads as
  // truncated, as a copy of it would.
  if (ok && viewed && !zel_file_view_intact(view)) {
    zel_set_error(zel_error_file_truncated);
    ok = false;
  }
  if (ok && t->strings && !t->kept) {
    // Every string this section brought has its copy: its bytes are let go, those of a
    // view as the pages of the input they take in memory.
    std::free(secinfo->contents);
    secinfo->contents = nullptr;
    secinfo->gathered = true;
    if (viewed) zel_file_view_let_go(view);
  }
  if (ok) return true;
  for (sec_merge_sec_info* s = sinfo->chain; s; s = s->next) *s->psecinfo = nullptr;
  return false;
}

bool is_suffix(const sec_merge_hash_entry* a, const sec_merge_hash_entry* b) {
  // b is a proper tail of a (lengths with terminators).
  if (a->len <= b->len) return false;
  return std::memcmp(a->string + (a->len - b->len), b->string, b->len) == 0;
}

void merge_strings(sec_merge_info* sinfo) {
  sec_merge_hash* t = sinfo->htab;
  unsigned k = t->entsize;
  std::vector<sec_merge_hash_entry*> array;
  array.reserve(t->size);
  uint32_t align = 0;
  bool same_align = true;
  for (sec_merge_hash_entry* e = t->first; e; e = e->next)
    if (e->alignment) {
      array.push_back(e);
      if (align == 0) align = e->alignment;
      else if (align != e->alignment) same_align = false;
    }
  if (!same_align || align <= k) align = 0;
  // By length modulo the alignment when there is one, then by tails (without their
  // terminators). The strings are distinct, so the order is a total one.
  auto tail = [k](const sec_merge_hash_entry* e) {
    return std::pair<const uint8_t*, uint32_t>(reinterpret_cast<const uint8_t*>(e->string), e->len - k);
  };
  auto residue = [k, align](const sec_merge_hash_entry* e) { return (e->len - k) % align; };
  if (align) {
    std::sort(array.begin(), array.end(), [&](const sec_merge_hash_entry* a, const sec_merge_hash_entry* b) {
      return residue(a) < residue(b);
    });
    for (size_t from = 0; from < array.size();) {
      size_t to = from + 1;
      while (to < array.size() && residue(array[to]) == residue(array[from])) ++to;
      zel_tail_sort::sort_by_tails(array.data() + from, to - from, tail);
      from = to;
    }
  } else {
    zel_tail_sort::sort_by_tails(array.data(), array.size(), tail);
  }
  if (!array.empty()) {
    sec_merge_hash_entry* e = array.back();
    for (size_t i = array.size() - 1; i-- > 0;) {
      sec_merge_hash_entry* x = array[i];
      if (e->alignment >= x->alignment && x->alignment != 0 &&
          ((e->len - x->len) % x->alignment) == 0 && is_suffix(e, x)) {
        x->u.suffix = e;
        x->alignment = 0;
      } else {
        e = x;
      }
    }
  }

  // Positions.
  zel_size_type size = 0;
  sec_merge_sec_info* secinfo = nullptr;
  for (sec_merge_hash_entry* e = t->first; e; e = e->next) {
    if (e->secinfo != secinfo) {
      if (secinfo) secinfo->sec->size = size;
      secinfo = e->secinfo;
    }
    if (e->alignment) {
      if (secinfo->first_str == nullptr) {
        secinfo->first_str = e;
        size = 0;
      }
      size = (size + e->alignment - 1) & ~(e->alignment - 1);
      e->u.index = size;
      size += e->len;
    }
  }
  if (secinfo) {
    uint32_t m = static_cast<uint32_t>(1) << secinfo->sec->alignment_power;
    secinfo->sec->size = (size + m - 1) & ~(m - 1);
  }

  // Unlink the suffixes and replaced entries; suffixes take their container's place.
  sec_merge_hash_entry** prev = &t->first;
  sec_merge_hash_entry* last = nullptr;
  for (sec_merge_hash_entry* e = t->first; e; e = e->next) {
    if (e->alignment) {
      *prev = e;
      prev = &e->next;
      last = e;
    } else if (e->len != 0) {
      sec_merge_hash_entry* c = e->u.suffix;
      e->secinfo = c->secinfo;
      e->alignment = c->alignment;
      e->u.index = c->u.index + (c->len - e->len);
    }
  }
  *prev = nullptr;
  t->last = last;
}

}  // namespace

bool _zel_add_merge_section(zel* file, void** psinfo, zel_section* sec, void** psecinfo) {
  if ((sec->flags & SEC_MERGE) == 0 || (file->flags & DYNAMIC) != 0) zel_abort();
  if (sec->size == 0 || (sec->flags & SEC_EXCLUDE) != 0 || sec->entry_size == 0) return true;
  if ((sec->flags & SEC_RELOC) != 0) return true;
  if (sec->alignment_power >= 31) return true;
  uint32_t a = static_cast<uint32_t>(1) << sec->alignment_power;
  if (sec->entry_size < a) {
    if ((sec->entry_size & (sec->entry_size - 1)) != 0 || (sec->flags & SEC_STRINGS) == 0)
      return true;
  } else if (sec->entry_size % a != 0) {
    return true;
  }

  sec_merge_info* sinfo;
  for (sinfo = static_cast<sec_merge_info*>(*psinfo); sinfo; sinfo = sinfo->next) {
    sec_merge_sec_info* last = sinfo->chain;
    if (last == nullptr) continue;
    zel_section* other = last->sec;
    if (((other->flags ^ sec->flags) & (SEC_MERGE | SEC_STRINGS)) == 0 &&
        other->entry_size == sec->entry_size && other->alignment_power == sec->alignment_power &&
        other->output_section == sec->output_section)
      break;
  }
  if (sinfo == nullptr) {
    sinfo = static_cast<sec_merge_info*>(zel_zalloc(file, sizeof(sec_merge_info)));
    if (!sinfo) {
      *psecinfo = nullptr;
      return false;
    }
    auto* t = static_cast<sec_merge_hash*>(zel_malloc(sizeof(sec_merge_hash)));
    if (!t) {
      *psecinfo = nullptr;
      return false;
    }
    *t = {};
    t->entsize = sec->entry_size;
    t->strings = (sec->flags & SEC_STRINGS) != 0;
    sinfo->htab = t;
    sinfo->next = static_cast<sec_merge_info*>(*psinfo);
    *psinfo = sinfo;
  }

  // Strings are read when they are recorded; constants now.
  bool strings = (sec->flags & SEC_STRINGS) != 0;
  auto* secinfo = static_cast<sec_merge_sec_info*>(zel_zalloc(file, sizeof(sec_merge_sec_info)));
  uint8_t* contents = secinfo && !strings ? static_cast<uint8_t*>(zel_alloc(file, sec->size)) : nullptr;
  if (!secinfo || (!strings && !contents)) {
    *psecinfo = nullptr;
    return false;
  }
  // Records form a ring until merging; the group's chain is the last one registered.
  if (sinfo->chain) {
    secinfo->next = sinfo->chain->next;
    sinfo->chain->next = secinfo;
  } else {
    secinfo->next = secinfo;
  }
  sinfo->chain = secinfo;
  static uint64_t registrations = 0;
  secinfo->registered = ++registrations;
  secinfo->sec = sec;
  secinfo->psecinfo = psecinfo;
  secinfo->htab = sinfo->htab;
  secinfo->contents = contents;
  *psecinfo = secinfo;
  sec->prior_size = sec->size;
  if (!strings && !zel_get_section_contents(sec->owner, sec, contents, 0, sec->size)) {
    *psecinfo = nullptr;
    return false;
  }
  return true;
}

bool _zel_merge_sections(zel*, zel_link_info*, void* xsinfo,
                         void (*remove_hook)(zel*, zel_section*)) {
  struct group {
    sec_merge_info* sinfo;
    sec_merge_sec_info* next;  // the next to record
    bool ok;
  };
  std::vector<group> groups;
  for (auto* sinfo = static_cast<sec_merge_info*>(xsinfo); sinfo; sinfo = sinfo->next) {
    if (!sinfo->chain) continue;
    // Open the ring: the first registered record follows the last.
    sec_merge_sec_info* first = sinfo->chain->next;
    sinfo->chain->next = nullptr;
    sinfo->chain = first;
    groups.push_back({sinfo, first, true});
  }
  // Each group records its sections in its own order, but the groups take turns in the
  // order of registration: an input's sections of strings are then read one after another
  // while its file is open, rather than once a group (and a reopening) each.
  entry_list entries;
  for (;;) {
    group* g = nullptr;
    for (group& c : groups)
      if (c.ok && c.next && (!g || c.next->registered < g->next->registered)) g = &c;
    if (!g) break;
    sec_merge_sec_info* s = g->next;
    g->next = s->next;
    if (s->sec->flags & SEC_EXCLUDE) {
      *s->psecinfo = nullptr;
      if (remove_hook) remove_hook(s->sec->owner, s->sec);
    } else if (!record_section(g->sinfo, s, &entries)) {
      g->ok = false;
    }
  }
  for (const group& g : groups) {
    if (!g.ok) continue;
    sec_merge_info* sinfo = g.sinfo;
    sec_merge_sec_info* first = sinfo->chain;
    sec_merge_hash* t = sinfo->htab;
    if (t->first == nullptr) continue;
    if (t->strings) {
      merge_strings(sinfo);
    } else {
      zel_size_type size = 0;
      sec_merge_sec_info* prev = nullptr;
      for (sec_merge_hash_entry* e = t->first; e; e = e->next) {
        if (e->secinfo->first_str == nullptr) {
          if (prev) prev->sec->size = size;
          e->secinfo->first_str = e;
          size = 0;
        }
        prev = e->secinfo;
        size = (size + e->alignment - 1) & ~(e->alignment - 1);
        e->u.index = size;
        size += e->len;
      }
      if (prev) prev->sec->size = size;
    }
    for (sec_merge_sec_info* s = first; s; s = s->next)
      if (s->first_str == nullptr && *s->psecinfo != nullptr)
        s->sec->flags |= SEC_EXCLUDE | SEC_KEEP;
  }
  return true;
}

namespace {

// The merged place of `offset` in a section of strings whose own copy is gone: inside
// the string recorded at or before it, or in the zero units that pad it (which stand for
// the empty string).
zel_vma gathered_offset(zel_section** psec, sec_merge_sec_info* secinfo, zel_vma offset) {
  sec_merge_hash* t = secinfo->htab;
  unsigned k = t->entsize;
  const sec_merge_sec_info::recorded_entry* r = recorded_before(secinfo, offset);
  sec_merge_hash_entry* e = r ? live(r->entry) : nullptr;
  zel_vma at = r ? r->offset : 0;
  if (!e || offset >= at + e->len) {
    at = k == 1 ? offset : (offset / k) * k;
    static const uint8_t zeros[16] = {};
    e = nullptr;
    if (k <= sizeof zeros) {
      uint32_t len;
      uint32_t hash = entry_hash(t, zeros, zeros + k, &len);
      e = hashed_lookup(t, zeros, len, hash, 0, false);
    }
    if (!e) {
      e = t->first;
      if (!e) zel_abort();
      at = (offset / k + 1) * k - e->len;
    }
  }
  *psec = e->secinfo->sec;
  return e->u.index + (offset - at);
}

// The general case of _zel_merged_section_offset, kept out of its short path.
__attribute__((noinline)) zel_vma merged_offset(zel_section** psec, sec_merge_sec_info* secinfo, zel_vma offset) {
  if (!secinfo) return offset;
  zel_section* sec = *psec;
  if (offset >= sec->prior_size) {
    if (offset > sec->prior_size)
      _zel_error_handler("%s: access beyond end of merged section (%ld)", sec->owner->filename,
                         static_cast<long>(offset));
    return secinfo->first_str ? sec->size : 0;
  }
  sec_merge_hash* t = secinfo->htab;
  unsigned k = t->entsize;
  if (secinfo->gathered) return gathered_offset(psec, secinfo, offset);
  if (!secinfo->contents) return offset;  // not merged yet
  const uint8_t* start = secinfo->contents;
  const uint8_t* limit = start + sec->prior_size + (t->strings ? k : 0);
  const uint8_t* p;
  if (t->strings) {
    if (k == 1) {
      p = start + offset - 1;
      while (p >= start && *p) --p;
      ++p;
    } else {
      p = start + (offset / k) * k;
      p -= k;
      while (p >= start && !all_zero(p, k)) p -= k;
      p += k;
    }
  } else {
    p = start + (offset / k) * k;
  }
  sec_merge_hash_entry* e = recorded_at(secinfo, static_cast<uint32_t>(p - start));
  if (!e) e = sec_merge_hash_lookup(t, p, limit, 0, false);
  if (!e) {
    if (!t->strings || *p != 0) zel_abort();
    e = t->first;
    if (!e) zel_abort();
    p = start + (offset / k + 1) * k - e->len;
  }
  *psec = e->secinfo->sec;
  return e->u.index + (offset - static_cast<zel_vma>(p - start));
}

}  // namespace

zel_vma _zel_merged_section_offset(zel*, zel_section** psec, void* psecinfo, zel_vma offset) {
  // Most offsets asked for are those of relocations at the start of a string: in order,
  // each at the start of the string recorded after the one found last.
  auto* secinfo = static_cast<sec_merge_sec_info*>(psecinfo);
  if (secinfo && secinfo->gathered && offset < (*psec)->prior_size &&
      secinfo->recorded_next < secinfo->recorded_count) {
    const sec_merge_sec_info::recorded_entry* r = secinfo->recorded + secinfo->recorded_next;
    // Else one at the start of a string of the section whose table was made last.
    const recorded_starts& index = starts_index;
    if (r->offset != offset && index.owner == secinfo && index.records == secinfo->recorded &&
        index.count == secinfo->recorded_count)
      r = indexed_start(index, secinfo, static_cast<uint32_t>(offset));
    if (r && r->offset == offset && r->entry->len != 0) {
      secinfo->recorded_next = static_cast<uint32_t>(r - secinfo->recorded) + 1;
      *psec = r->entry->secinfo->sec;
      return r->entry->u.index;
    }
  }
  return merged_offset(psec, secinfo, offset);
}

bool _zel_write_merged_section(zel* output, zel_section* sec, void* psecinfo) {
  auto* secinfo = static_cast<sec_merge_sec_info*>(psecinfo);
  if (!secinfo) return false;
  if (!secinfo->first_str) return true;
  file_ptr pos = sec->output_section->contents_position + sec->output_offset;
  if (zel_seek(output, pos, SEEK_SET) != 0) return false;
  // The entries are written from where they are stored, a run at a time: those entered
  // one after another lie one after another in the gathered blocks, and only a dropped
  // tail, padding for alignment or a new block ends a run.
  static const uint8_t zeros[256] = {};
  auto pad = [output](zel_size_type n) {
    for (zel_size_type m; n != 0; n -= m) {
      m = std::min<zel_size_type>(n, sizeof zeros);
      if (zel_bwrite(zeros, m, output) != m) return false;
    }
    return true;
  };
  zel_size_type at = 0;
  const char* run = nullptr;
  zel_size_type run_size = 0;
  for (sec_merge_hash_entry* e = secinfo->first_str; e && e->secinfo == secinfo; e = e->next) {
    zel_size_type aligned = (at + e->alignment - 1) & ~(static_cast<zel_size_type>(e->alignment) - 1);
    if (aligned != at || run == nullptr || e->string != run + run_size) {
      if (run_size != 0 && zel_bwrite(run, run_size, output) != run_size) return false;
      if (!pad(aligned - at)) return false;
      run = e->string;
      run_size = 0;
    }
    run_size += e->len;
    at = aligned + e->len;
  }
  if (run_size != 0 && zel_bwrite(run, run_size, output) != run_size) return false;
  return at >= sec->size || pad(sec->size - at);
}

void _zel_merge_sections_free(void* xsinfo) {
  for (auto* sinfo = static_cast<sec_merge_info*>(xsinfo); sinfo; sinfo = sinfo->next) {
    // The records form a ring until they are merged.
    bool strings = sinfo->htab && sinfo->htab->strings;
    for (sec_merge_sec_info* s = sinfo->chain; s;) {
      if (strings) {  // kept when gathering ran out of memory
        std::free(s->contents);
        s->contents = nullptr;
      }
      forget_starts(s);
      std::free(s->recorded);
      s->recorded = nullptr;
      s->recorded_count = s->recorded_room = s->recorded_next = 0;
      s = s->next;
      if (s == sinfo->chain) break;
    }
    if (!sinfo->htab) continue;
    for (gathered_block* b = sinfo->htab->gathered; b;) {
      gathered_block* next = b->next;
      std::free(b);
      b = next;
    }
    for (entry_block* b = sinfo->htab->blocks; b;) {
      entry_block* next = b->next;
      std::free(b);
      b = next;
    }
    std::free(sinfo->htab->slots);
    std::free(sinfo->htab);
    sinfo->htab = nullptr;
  }
}
