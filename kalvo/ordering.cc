// Ordering suggestions: functions (-r) or object files (-R) listed so that those that
// call each other often end up close together. Both build chains of symbols joined by
// their busiest arcs and print the chains.
#include <algorithm>
#include <cstring>
#include <vector>

#include "kalvo/kalvo.h"

namespace {

// Prints symbol names one per line, keeping symbols joined by call arcs next to each other. Chains
// are doubly linked through chain_next and chain_prev in the symbol records themselves, and
// place_functions_by_arcs both grows and prints them. On a symbol, placed means it is already
// printed or must be kept out of chains; on an arc, it means the joining loop passes over it.
// Because these marks live in shared records, each pass depends on what earlier passes left there.
// Both entry points finish with a sweep over symbols that no chain took in.
bool has_neighbour(const profile_symbol* sym) {
  return sym->chain_next != nullptr || sym->chain_prev != nullptr;
}
bool has_both_neighbours(const profile_symbol* sym) {
  return sym->chain_next != nullptr && sym->chain_prev != nullptr;
}

void print_name(const profile_symbol* sym) { printf("%s\n", sym->name != nullptr ? sym->name : ""); }

// Steps from `sym` to each end of its chain.
struct chain_ends {
  profile_symbol* first;
  profile_symbol* last;
  int steps_prev;
  int steps_next;
};
// Walks the links both ways, so it ends only if the chain has no ring. A symbol without neighbours
// is both first and last, with zero steps.
chain_ends ends_of(profile_symbol* sym) {
  chain_ends e{sym, sym, 0, 0};
  while (e.last->chain_next != nullptr) {
    e.last = e.last->chain_next;
    ++e.steps_next;
  }
  while (e.first->chain_prev != nullptr) {
    e.first = e.first->chain_prev;
    ++e.steps_prev;
  }
  return e;
}

// The far end of a chain seen from one of its ends.
profile_symbol* far_end(profile_symbol* sym) {
  chain_ends e = ends_of(sym);
  return sym->chain_next != nullptr ? e.last : e.first;
}

// Joins symbols along the arcs in the order given, then prints the chains and marks their symbols
// placed. Refused arcs are appended to `unplaced` for the caller to try again. With `all` false,
// arcs beyond 99 percent of the summed counts are refused: for counts 900, 80 and 20 the running
// share is 0.90, 0.98 and 1.00, so the third is refused. With `all` true there is no such limit.
void place_functions_by_arcs(call_arc** the_arcs, size_t count, bool all,
                             std::vector<call_arc*>& unplaced) {
  uint64_t total = 0, running = 0;
  if (!all)
    for (size_t i = 0; i < count; ++i) total += the_arcs[i]->count;
  for (size_t i = 0; i < count; ++i) {
    call_arc* arc = the_arcs[i];
    running += arc->count;
    if (arc->placed) continue;
    profile_symbol* parent = arc->parent;
    profile_symbol* child = arc->child;
    if ((!all && total != 0 && static_cast<double>(running) / total > 0.99) || child->placed ||
        parent->placed || (has_both_neighbours(parent) && has_both_neighbours(child))) {
      unplaced.push_back(arc);
      continue;
    }
    // A symbol without neighbours is attached to the nearer end of the other's chain, so caller
    // and callee stay as close as possible. If the child is 1 step from the last symbol and 3 from
    // the first, the parent goes next to the last. Two symbols that both have neighbours are
    // refused, so whole chains are never merged.
    if (!has_neighbour(parent)) {
      chain_ends e = ends_of(child);
      child = e.steps_next < e.steps_prev ? e.last : e.first;
    } else if (!has_neighbour(child)) {
      chain_ends e = ends_of(parent);
      parent = e.steps_prev < e.steps_next ? e.first : e.last;
    } else {
      unplaced.push_back(arc);
      continue;
    }
    if (far_end(parent) == child && far_end(child) == parent) {
      // Joining would close a ring.
      unplaced.push_back(arc);
      continue;
    }
    // The new link always goes on the free side of the chain's end, so no existing link is
    // overwritten. The arcs A to B, B to C and D to A, in that order, build A B, then A B C, then
    // D A B C.
    if (parent->chain_next != nullptr && child->chain_next == nullptr) {
      parent->chain_prev = child;
      child->chain_next = parent;
    } else if (parent->chain_prev != nullptr && child->chain_prev == nullptr) {
      parent->chain_next = child;
      child->chain_prev = parent;
    } else if (child->chain_prev != nullptr) {
      parent->chain_prev = child;
      child->chain_next = parent;
    } else {
      parent->chain_next = child;
      child->chain_prev = parent;
    }
    arc->placed = 1;
  }

  // Chains come out in the order of the arcs that first reach them. Marking every printed symbol
  // keeps later arcs of the same chain, and later calls, from printing it again.
  for (size_t i = 0; i < count; ++i) {
    call_arc* arc = the_arcs[i];
    if (arc->parent->placed || arc->child->placed || !has_neighbour(arc->parent)) continue;
    for (profile_symbol* sym = ends_of(arc->parent).first; sym != nullptr; sym = sym->chain_next) {
      print_name(sym);
      sym->placed = 1;
    }
  }
  if (all) {
    for (size_t i = 0; i < count; ++i) {
      call_arc* arc = the_arcs[i];
      if (arc->parent->placed || arc->child->placed) continue;
      print_name(arc->parent);
      arc->parent->placed = 1;
    }
  }
}

// The sort is stable, so arcs with equal counts keep their relative order and the listing is
// repeatable.
void sort_by_count(std::vector<call_arc*>& list) {
  std::stable_sort(list.begin(), list.end(),
                   [](const call_arc* l, const call_arc* r) { return l->count > r->count; });
}

}  // namespace

void print_function_ordering() {
  std::vector<profile_symbol*> used, unused;
  for (profile_symbol* sym = symtab.base; sym < symtab.limit(); ++sym) {
    // Symbols that were never called are marked placed at the start, so the joining loop refuses
    // their arcs; the functions among them are listed last.
    if (sym->calls == 0) {
      sym->placed = 1;
      // Only functions are listed: not the two sentinels, nor the line entries of -l,
      // which would repeat their function's name once per line.
      if (sym->is_function) unused.push_back(sym);
    } else {
      sym->placed = 0;
      sym->chain_next = sym->chain_prev = nullptr;
      sym->heavy_uses = 0;
      used.push_back(sym);
    }
  }

  std::vector<call_arc*> sorted_arcs(arcs, arcs + numarcs);
  sort_by_count(sorted_arcs);
  uint64_t total = 0;
  for (call_arc* arc : sorted_arcs) {
    total += arc->count;
    arc->placed = 0;
  }
  // Each child gets one heavy use per arc within the busiest 90 percent of calls. With counts 80,
  // 15 and 5 only the first arc qualifies, as the second brings the share to 0.95.
  uint64_t running = 0;
  for (call_arc* arc : sorted_arcs) {
    running += arc->count;
    if (total == 0 || static_cast<double>(running) / total > 0.90) break;
    arc->child->heavy_uses++;
  }

  std::vector<profile_symbol*> by_use(used);
  std::stable_sort(by_use.begin(), by_use.end(), [](const profile_symbol* l, const profile_symbol* r) {
    return l->heavy_uses > r->heavy_uses;
  });
  std::vector<profile_symbol*> taken;
  std::vector<call_arc*> collected;
  // The division is integral: fewer than 80 called symbols give no candidates, and 200 give at
  // most 2.
  for (size_t i = 0; i < used.size() / 80 && i < by_use.size(); ++i) {
    profile_symbol* sym = by_use[i];
    if (sym->heavy_uses == 5) break;
    for (call_arc* arc = sym->children; arc != nullptr; arc = arc->next_in_children) {
      if (arc->parent != arc->child) collected.push_back(arc);
      arc->placed = 1;
    }
    for (call_arc* arc = sym->parents; arc != nullptr; arc = arc->next_in_parents) {
      if (arc->parent != arc->child) collected.push_back(arc);
      arc->placed = 1;
    }
    sym->placed = 1;
    taken.push_back(sym);
  }
  std::vector<call_arc*> heavy;
  for (call_arc* arc : collected) {
    if (arc->parent->placed && arc->child->placed) {
      heavy.push_back(arc);
      arc->parent->placed = 0;
      arc->child->placed = 0;
    }
  }
  // Symbols whose mark the loop above did not clear are printed here, ahead of every chain, and
  // stay placed so no later step repeats them.
  for (profile_symbol* sym : taken)
    if (sym->placed) print_name(sym);

  sort_by_count(heavy);
  std::vector<call_arc*> unplaced;
  place_functions_by_arcs(heavy.data(), heavy.size(), true, unplaced);
  place_functions_by_arcs(sorted_arcs.data(), sorted_arcs.size(), false, unplaced);
  std::vector<call_arc*> leftovers(unplaced);
  std::vector<call_arc*> unused_list;
  // Arcs refused so far get another try without the 99 percent limit. What this pass refuses can
  // be dropped, because the sweep below prints each called symbol still unplaced.
  place_functions_by_arcs(leftovers.data(), leftovers.size(), true, unused_list);

  for (profile_symbol* sym : used)
    if (!sym->placed) print_name(sym);
  for (profile_symbol* sym : unused) print_name(sym);
}

// Resets no marks or links, so it needs them clear on entry. Arcs with an unmapped end are marked
// placed to keep them out of the chains, though their counts still weigh in the 99 percent limit.
// The arcs are taken in list order, without sorting.
void print_file_ordering() {
  for (unsigned i = 0; i < numarcs; ++i)
    if (!arcs[i]->parent->is_mapped || !arcs[i]->child->is_mapped) arcs[i]->placed = 1;
  std::vector<call_arc*> unplaced;
  place_functions_by_arcs(arcs, numarcs, false, unplaced);
  for (profile_symbol* sym = symtab.base; sym < symtab.limit(); ++sym)
    if (sym->is_mapped && !sym->placed) print_name(sym);

  const char* last = nullptr;
  for (unsigned i = 0; i < symbol_map_count; ++i) {
    const char* file = symbol_map[i].file_name;
    // Only the previous name is compared, so the map entries of one file must be adjacent for it
    // to be listed once.
    if (last != nullptr && strcmp(file, last) == 0) continue;
    bool has_entry = false;
    for (profile_symbol* sym = symtab.base; sym < symtab.limit() && !has_entry; ++sym)
      has_entry = sym->is_mapped && strcmp(sym->name, file) == 0;
    if (!has_entry) printf("%s\n", file);
    last = file;
  }
}
