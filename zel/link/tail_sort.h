// Sorting strings by their tails: the order of the strings read from their last byte
// backwards, in which a string that ends another comes before it. Merging sections of
// strings sorts every distinct string so, to find those that lie at the end of others.
// A multikey quicksort partitions on seven bytes at a time, taken once per level into a
// small record beside each string's place: the strings of debugging sections share long
// tails, and there are hundreds of thousands of them, so that reaching each string's
// record and bytes again at every comparison was most of the cost. Ranges of many
// strings are put in order of their keys by a radix sort instead of partitions.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <utility>
#include <vector>

namespace zel_tail_sort {

// From how many strings a range's keys are radix sorted rather than partitioned.
constexpr size_t kRadixFrom = 512;

// Puts n records in the order of their 64-bit `key`, a byte at a time from the lowest (a
// stable counting sort each, through `spare`, room for n more), skipping the bytes every
// key shares: partitioning on keys cost a mispredicted branch a record a level.
template <class Slot>
void radix_sort_by_key(Slot* a, size_t n, Slot* spare) {
  size_t counts[8][256] = {};
  for (size_t i = 0; i < n; ++i)
    for (unsigned b = 0; b < 8; ++b) ++counts[b][(a[i].key >> (8 * b)) & 0xff];
  Slot* from = a;
  Slot* to = spare;
  for (unsigned b = 0; b < 8; ++b) {
    size_t* c = counts[b];
    if (c[(a[0].key >> (8 * b)) & 0xff] == n) continue;
    size_t at = 0;
    for (unsigned k = 0; k < 256; ++k) {
      size_t m = c[k];
      c[k] = at;
      at += m;
    }
    for (size_t i = 0; i < n; ++i) to[c[(from[i].key >> (8 * b)) & 0xff]++] = from[i];
    std::swap(from, to);
  }
  if (from != a) std::copy(from, from + n, a);
}

// `tail(item)` gives the item's bytes as {start, length}.
template <class T, class Tail>
void sort_by_tails(T* items, size_t count, Tail tail) {
  if (count < 2) return;
  constexpr uint32_t kWidth = 7;  // bytes a key holds
  struct slot {
    // The kWidth bytes `depth` keys before the end, the last byte in the top bits, then in
    // the low byte how many of them the string has (fewer at its start): so a string
    // that ends before another's zero byte comes first.
    uint64_t key;
    const uint8_t* s;
    uint32_t len;
    T item;
  };
  std::vector<slot> v(count);
  for (size_t i = 0; i < count; ++i) {
    std::pair<const uint8_t*, uint32_t> t = tail(items[i]);
    v[i] = slot{0, t.first, t.second, items[i]};
  }
  auto load = [](slot& x, uint32_t depth) {
    uint32_t done = depth * kWidth;
    uint32_t rem = x.len > done ? x.len - done : 0;
    uint32_t n = rem < kWidth ? rem : kWidth;
    const uint8_t* p = x.s + (x.len - done);
    if (std::endian::native == std::endian::little && rem > kWidth) {
      // The eight bytes before p, read at once: p[-1] lands in the top byte and the
      // lowest one, which precedes the key's bytes, gives way to the count.
      uint64_t w;
      std::memcpy(&w, p - 8, 8);
      x.key = (w & ~uint64_t{0xff}) | kWidth;
      return;
    }
    uint64_t k = n;
    for (uint32_t i = 0; i < n; ++i) k |= static_cast<uint64_t>(p[-1 - static_cast<ptrdiff_t>(i)]) << (56 - 8 * i);
    x.key = k;
  };
  // Compares two strings whose last `from` bytes are equal.
  auto less_from = [](const slot& a, const slot& b, uint32_t from) {
    for (uint32_t d = from;; ++d) {
      int ca = d < a.len ? a.s[a.len - 1 - d] : -1;
      int cb = d < b.len ? b.s[b.len - 1 - d] : -1;
      if (ca != cb) return ca < cb;
      if (ca < 0) return false;
    }
  };
  struct range {
    size_t start, count;
    uint32_t depth;
    bool loaded;  // the keys are those of `depth`
  };
  std::vector<range> pending{{0, count, 0, false}};
  std::vector<slot> spare;
  while (!pending.empty()) {
    range r = pending.back();
    pending.pop_back();
    while (r.count > 1) {
      slot* a = v.data() + r.start;
      if (r.count <= 12) {
        for (size_t i = 1; i < r.count; ++i)
          for (size_t j = i; j > 0 && less_from(a[j], a[j - 1], r.depth * kWidth); --j)
            std::swap(a[j], a[j - 1]);
        break;
      }
      if (!r.loaded)
        for (size_t i = 0; i < r.count; ++i) load(a[i], r.depth);
      if (r.count >= kRadixFrom) {
        if (spare.empty()) spare.resize(count);
        radix_sort_by_key(a, r.count, spare.data());
        // Runs of equal keys that go on are sorted at the next depth.
        for (size_t i = 0; i < r.count;) {
          size_t j = i + 1;
          while (j < r.count && a[j].key == a[i].key) ++j;
          if (j - i > 1 && (a[i].key & 0xff) == kWidth)
            pending.push_back({r.start + i, j - i, r.depth + 1, false});
          i = j;
        }
        break;
      }
      uint64_t x = a[0].key, y = a[r.count / 2].key, z = a[r.count - 1].key;
      uint64_t pivot = x < y ? (y < z ? y : (x < z ? z : x)) : (x < z ? x : (y < z ? z : y));
      // Three ways: below, equal to and above the pivot at this depth.
      size_t lt = 0, i = 0, gt = r.count;
      while (i < gt) {
        uint64_t c = a[i].key;
        if (c < pivot) std::swap(a[lt++], a[i++]);
        else if (c > pivot) std::swap(a[i], a[--gt]);
        else ++i;
      }
      if (lt > 1) pending.push_back({r.start, lt, r.depth, true});
      if (r.count - gt > 1) pending.push_back({r.start + gt, r.count - gt, r.depth, true});
      if ((pivot & 0xff) < kWidth) break;  // the equal ones all ended here
      r = {r.start + lt, gt - lt, r.depth + 1, false};
    }
  }
  for (size_t i = 0; i < count; ++i) items[i] = v[i].item;
}

}  // namespace zel_tail_sort
