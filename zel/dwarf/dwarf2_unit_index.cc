// The DWARF 2 reader's per-unit lookup indexes, built once when a unit's DIEs have been
// scanned: every function range sorted by its low address with a tree of the highest end
// over them, so that finding the ranges that contain an address costs a logarithmic walk
// per range found instead of a pass over every function; and the variables sorted by
// address. The lookups keep the choice rules of a pass over the lists newest first.
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <vector>

#include "zel/dwarf/dwarf2_records.h"

namespace ixo::dwarf2 {

namespace {

// A range of a function that contains the address: the function's place in the unit's
// list and the range's place in the function's range list.
struct hit {
  uint32_t func;
  uint32_t ordinal;
  zel_vma size;
};

// The ranges containing `addr`, newest function first and in list order within one.
std::vector<hit> ranges_containing(const comp_unit& u, zel_vma addr) {
  const function_index& ix = u.function_ranges;
  std::vector<hit> hits;
  size_t n = ix.ranges.size();
  // Only ranges beginning at or below the address can contain it.
  size_t limit = static_cast<size_t>(
      std::upper_bound(ix.ranges.begin(), ix.ranges.end(), addr,
                       [](zel_vma a, const indexed_range& r) { return a < r.low; }) -
      ix.ranges.begin());
  if (limit == 0) return hits;
  // Depth-first over the tree: a subtree whose highest end is at or below the address
  // holds nothing; leaves past the limit are not visited.
  struct frame {
    size_t node, first, count;
  };
  std::vector<frame> stack{{1, 0, ix.leaves}};
  while (!stack.empty()) {
    frame f = stack.back();
    stack.pop_back();
    if (f.first >= limit || f.first >= n || ix.max_high[f.node] <= addr) continue;
    if (f.count == 1) {
      const indexed_range& r = ix.ranges[f.first];
      hits.push_back({r.func, r.ordinal, r.high - r.low});
      continue;
    }
    size_t half = f.count / 2;
    stack.push_back({2 * f.node + 1, f.first + half, half});
    stack.push_back({2 * f.node, f.first, half});
  }
  std::sort(hits.begin(), hits.end(), [](const hit& a, const hit& b) {
    return a.func != b.func ? a.func > b.func : a.ordinal < b.ordinal;
  });
  return hits;
}

}  // namespace

void build_unit_indexes(comp_unit& u) {
  function_index& ix = u.function_ranges;
  ix.ranges.clear();
  uint32_t func = 0;
  for (const funcinfo& f : u.functions) {
    uint32_t ordinal = 0;
    for (const arange* a = &f.ranges; a; a = a->next, ++ordinal)
      if (a->low < a->high) ix.ranges.push_back({a->low, a->high, func, ordinal});
    ++func;
  }
  std::sort(ix.ranges.begin(), ix.ranges.end(),
            [](const indexed_range& a, const indexed_range& b) { return a.low < b.low; });
  ix.leaves = 1;
  while (ix.leaves < ix.ranges.size()) ix.leaves *= 2;
  ix.max_high.assign(2 * ix.leaves, 0);
  for (size_t i = 0; i < ix.ranges.size(); ++i) ix.max_high[ix.leaves + i] = ix.ranges[i].high;
  for (size_t node = ix.leaves; node-- > 1;)
    ix.max_high[node] = std::max(ix.max_high[2 * node], ix.max_high[2 * node + 1]);

  u.variables_by_address.clear();
  uint32_t var = 0;
  for (const varinfo& v : u.variables) u.variables_by_address.push_back({v.addr, var++});
  // Newest first at one address, as the list is searched.
  std::sort(u.variables_by_address.begin(), u.variables_by_address.end(),
            [](const auto& a, const auto& b) {
              return a.first != b.first ? a.first < b.first : a.second > b.second;
            });
}

funcinfo* lookup_address_in_function_table(comp_unit& u, zel_vma addr) {
  // A function competes with the first of its ranges that contains the address, and wins
  // when that range is strictly smaller than the first range of the best so far.
  funcinfo* best = nullptr;
  zel_vma best_size = 0;
  uint32_t last_func = UINT32_MAX;
  for (const hit& h : ranges_containing(u, addr)) {
    if (h.func == last_func) continue;
    last_func = h.func;
    if (!best || h.size < best_size) {
      best = &u.functions[h.func];
      best_size = best->ranges.high - best->ranges.low;
    }
  }
  return best;
}

funcinfo* lookup_symbol_in_function_table(comp_unit& u, const zel_symbol* sym, zel_vma addr) {
  // Every range of a function of that name and section that contains the address
  // competes; the strictly smallest wins, the newest function on equal sizes.
  funcinfo* best = nullptr;
  zel_vma best_size = 0;
  for (const hit& h : ranges_containing(u, addr)) {
    funcinfo& f = u.functions[h.func];
    if (f.section && f.section != sym->section) continue;
    if (!f.name || std::strcmp(f.name, sym->name) != 0) continue;
    if (!best || h.size < best_size) {
      best = &f;
      best_size = h.size;
    }
  }
  return best;
}

varinfo* lookup_symbol_in_variable_table(comp_unit& u, const zel_symbol* sym, zel_vma addr) {
  auto at = std::equal_range(
      u.variables_by_address.begin(), u.variables_by_address.end(),
      std::pair<zel_vma, uint32_t>{addr, 0},
      [](const auto& a, const auto& b) { return a.first < b.first; });
  for (auto it = at.first; it != at.second; ++it) {
    varinfo& v = u.variables[it->second];
    if (v.stack || v.file.empty() || !v.name) continue;
    if (v.section && v.section != sym->section) continue;
    if (std::strcmp(v.name, sym->name) == 0) return &v;
  }
  return nullptr;
}

}  // namespace ixo::dwarf2
