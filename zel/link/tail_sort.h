// Sorting strings by their tails: the order of the strings read from their last byte
// backwards, in which a string that ends another comes before it. Merging sections of
// strings sorts every distinct string so, to find those that lie at the end of others;
// a multikey quicksort compares each byte position once per partition instead of whole
// tails per comparison (the strings of debugging sections share long tails).
#pragma once

#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

namespace zel_tail_sort {

// `tail(item)` gives the item's bytes as {start, length}.
template <class T, class Tail>
void sort_by_tails(T* items, size_t count, Tail tail) {
  // The byte `depth` places before the end, -1 past the start.
  auto byte_at = [&](const T& item, uint32_t depth) -> int {
    std::pair<const uint8_t*, uint32_t> s = tail(item);
    return depth < s.second ? s.first[s.second - 1 - depth] : -1;
  };
  // Compares two items whose last `depth` bytes are equal.
  auto less_from = [&](const T& a, const T& b, uint32_t depth) {
    std::pair<const uint8_t*, uint32_t> x = tail(a), y = tail(b);
    for (uint32_t d = depth;; ++d) {
      int ca = d < x.second ? x.first[x.second - 1 - d] : -1;
      int cb = d < y.second ? y.first[y.second - 1 - d] : -1;
      if (ca != cb) return ca < cb;
      if (ca < 0) return false;
    }
  };
  struct range {
    size_t start, count;
    uint32_t depth;
  };
  std::vector<range> pending{{0, count, 0}};
  while (!pending.empty()) {
    range r = pending.back();
    pending.pop_back();
    while (r.count > 1) {
      T* a = items + r.start;
      if (r.count <= 12) {
        for (size_t i = 1; i < r.count; ++i)
          for (size_t j = i; j > 0 && less_from(a[j], a[j - 1], r.depth); --j) std::swap(a[j], a[j - 1]);
        break;
      }
      int x = byte_at(a[0], r.depth), y = byte_at(a[r.count / 2], r.depth),
          z = byte_at(a[r.count - 1], r.depth);
      int pivot = x < y ? (y < z ? y : (x < z ? z : x)) : (x < z ? x : (y < z ? z : y));
      // Three ways: below, equal to and above the pivot at this depth.
      size_t lt = 0, i = 0, gt = r.count;
      while (i < gt) {
        int c = byte_at(a[i], r.depth);
        if (c < pivot) std::swap(a[lt++], a[i++]);
        else if (c > pivot) std::swap(a[i], a[--gt]);
        else ++i;
      }
      if (lt > 1) pending.push_back({r.start, lt, r.depth});
      if (r.count - gt > 1) pending.push_back({r.start + gt, r.count - gt, r.depth});
      if (pivot < 0) break;  // the equal ones all ended here
      r = {r.start + lt, gt - lt, r.depth + 1};
    }
  }
}

}  // namespace zel_tail_sort
