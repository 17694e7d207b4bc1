// The DWARF 2 reader's per-unit indexes answer as a pass over the unit's lists, newest
// first, would: checked against such a pass at every address of units of nested,
// overlapping, split and equal-sized functions.
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>

#include "zel/dwarf/dwarf2_records.h"

using namespace ixo::dwarf2;

namespace {

// The pass over the functions: each competes with its first range containing the
// address, against the first range of the best so far.
const funcinfo* by_address_pass(const comp_unit& u, zel_vma addr) {
  const funcinfo* best = nullptr;
  zel_vma best_size = 0;
  for (auto it = u.functions.rbegin(); it != u.functions.rend(); ++it)
    for (const arange* a = &it->ranges; a; a = a->next)
      if (a->low <= addr && addr < a->high) {
        if (!best || a->high - a->low < best_size) {
          best = &*it;
          best_size = best->ranges.high - best->ranges.low;
        }
        break;
      }
  return best;
}

// The pass for a symbol: every range of a function of that name competes.
const funcinfo* by_symbol_pass(const comp_unit& u, const char* name, zel_vma addr) {
  const funcinfo* best = nullptr;
  zel_vma best_size = 0;
  for (auto it = u.functions.rbegin(); it != u.functions.rend(); ++it) {
    if (std::strcmp(it->name, name) != 0) continue;
    for (const arange* a = &it->ranges; a; a = a->next)
      if (a->low <= addr && addr < a->high && (!best || a->high - a->low < best_size)) {
        best = &*it;
        best_size = a->high - a->low;
      }
  }
  return best;
}

struct Unit {
  comp_unit u;
  std::deque<std::string> names;
  ~Unit() {
    for (funcinfo& f : u.functions) arange_free(&f.ranges);
  }
};

// Functions of one to three ranges (some nested in others, some overlapping, some of
// equal sizes) over addresses 0-399, named from a few names so that symbols repeat.
void fill(Unit& t, unsigned seed, int count) {
  std::mt19937 rng(seed);
  auto pick = [&](unsigned n) { return static_cast<zel_vma>(rng() % n); };
  for (int i = 0; i < count; ++i) {
    funcinfo& f = t.u.functions.emplace_back();
    t.names.push_back("f" + std::to_string(pick(5)));
    f.name = t.names.back().c_str();
    unsigned pieces = 1 + pick(3);
    for (unsigned p = 0; p < pieces; ++p) {
      zel_vma low = pick(380), size = 1 + pick(p == 0 && i % 4 == 0 ? 200 : 20);
      arange_add(&f.ranges, low, low + size);
    }
  }
  for (int i = 0; i < count; ++i) {
    varinfo& v = t.u.variables.emplace_back();
    v.name = t.names[pick(count)].c_str();
    v.addr = pick(50);
    v.file = "v.c";
    v.line = i;
    v.stack = pick(4) == 0;
  }
}

TEST(Dwarf2UnitIndex, SameChoiceAsAPassOverTheLists) {
  for (unsigned seed : {1u, 2u, 3u, 4u}) {
    for (int count : {0, 1, 7, 60}) {
      SCOPED_TRACE("seed " + std::to_string(seed) + ", " + std::to_string(count) + " functions");
      Unit t;
      fill(t, seed, count);
      build_unit_indexes(t.u);
      for (zel_vma addr = 0; addr < 620; ++addr) {
        ASSERT_EQ(lookup_address_in_function_table(t.u, addr), by_address_pass(t.u, addr))
            << "address " << addr;
        for (const char* name : {"f0", "f3"}) {
          zel_symbol sym{nullptr, name, addr, 0, nullptr, nullptr};
          ASSERT_EQ(lookup_symbol_in_function_table(t.u, &sym, addr),
                    by_symbol_pass(t.u, name, addr))
              << name << " at " << addr;
          // The newest variable of that name at exactly that address with a static place.
          const varinfo* want = nullptr;
          for (auto it = t.u.variables.rbegin(); it != t.u.variables.rend() && !want; ++it)
            if (!it->stack && it->addr == addr && std::strcmp(it->name, name) == 0) want = &*it;
          ASSERT_EQ(lookup_symbol_in_variable_table(t.u, &sym, addr), want);
        }
      }
    }
  }
}

}  // namespace
