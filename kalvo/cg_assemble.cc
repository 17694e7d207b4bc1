// Call-graph analysis: recursive calls, depth-first numbering and cycles, which entries
// print, how much of each function's time reaches its callers, and the final order of
// the listing (entries and cycle headers together).
#include <algorithm>
#include <cstring>
#include <vector>

#include "kalvo/kalvo.h"

// Runs the whole analysis over symtab in passes that cg_assemble calls in a fixed order. It resets
// the entries and splits self calls off, dfn numbers them, cycle_link builds one header per cycle,
// print flags and time fractions then flow from callers to callees, and ticks flow back from
// callees to callers. The passes talk to each other only through fields of the symbols and arcs
// and the globals here, so each needs the results of those before it. Cycle headers live in
// cycle_header, outside symtab, and join the functions only in the array that is returned.
profile_symbol* cycle_header = nullptr;
unsigned num_cycles = 0;
double print_ticks = 0;

namespace {

// Gives each cycle found by dfn a header symbol. An entry that heads itself but has no cycle_next
// stands alone and gets none.
void cycle_link() {
  num_cycles = 0;
  for (profile_symbol* sym = symtab.base; sym < symtab.limit(); ++sym)
    if (sym->cycle_head == sym && sym->cycle_next != nullptr) ++num_cycles;
  cycle_header = new profile_symbol[num_cycles + 1];
  int cycle = 0;
  for (profile_symbol* sym = symtab.base; sym < symtab.limit(); ++sym) {
    if (!(sym->cycle_head == sym && sym->cycle_next != nullptr)) continue;
    // The index is taken before the increment and the number after it, so cycle_header[0]
    // describes cycle 1, and 0 remains the mark of an entry outside any cycle.
    profile_symbol* header = &cycle_header[cycle++];
    init_symbol(header);
    header->printable = true;
    header->cycle = cycle;
    header->cycle_head = header;
    header->cycle_next = sym;
    if (debugging(CYCLEDEBUG)) {
      printf("[cycle_link] ");
      print_symbol_label(sym);
      printf(" is the head of cycle %d\n", cycle);
    }
    // Numbering must finish for the whole cycle before the arcs are sorted into inner and outer
    // below. In a single loop, a call from a member not yet numbered would count as coming from
    // outside.
    for (profile_symbol* member = sym; member != nullptr; member = member->cycle_next) {
      member->cycle = cycle;
      member->cycle_head = header;
    }
    for (profile_symbol* member = sym; member != nullptr; member = member->cycle_next) {
      for (call_arc* arc = member->parents; arc != nullptr; arc = arc->next_in_parents) {
        // Self arcs are already in the member's own recursive_calls. If A calls B 3 times, B calls
        // A twice and main calls A 5 times, the header gets 5 recursive calls (3 + 2) and 5 calls.
        if (arc->parent == member) continue;
        if (arc->parent->cycle == cycle)
          header->recursive_calls += arc->count;
        else
          header->calls += arc->count;
      }
    }
  }
}

// An entry's print flag and time fraction come from its callers; a cycle's from the
// callers outside it, shared by every member.
void inherit_flags(profile_symbol* child) {
  // After cycle_link a member's cycle_head is the header, so this equality holds only for entries
  // outside cycles.
  profile_symbol* head = child->cycle_head;
  if (child == head) {
    child->printable = false;
    child->prop_fraction = 0.0;
    for (call_arc* arc = child->parents; arc != nullptr; arc = arc->next_in_parents) {
      profile_symbol* parent = arc->parent;
      if (parent == child) continue;
      child->printable |= parent->printable;
      // A callee with no counted calls still inherits the print flag, but has nothing to divide
      // by.
      if (child->calls == 0) continue;
      // The fraction is a weighted sum over callers: with 10 calls, 4 from a parent at 1.0 and 6
      // from a parent at 0.0, the child gets 0.4.
      child->prop_fraction += parent->prop_fraction * (static_cast<double>(arc->count) / child->calls);
    }
    return;
  }
  head->printable = false;
  head->prop_fraction = 0.0;
  for (profile_symbol* member = head->cycle_next; member != nullptr; member = member->cycle_next) {
    for (call_arc* arc = member->parents; arc != nullptr; arc = arc->next_in_parents) {
      profile_symbol* parent = arc->parent;
      if (parent->cycle_head == head) continue;
      head->printable |= parent->printable;
      if (head->calls == 0) continue;
      head->prop_fraction += parent->prop_fraction * (static_cast<double>(arc->count) / head->calls);
    }
  }
  for (profile_symbol* member = head->cycle_next; member != nullptr; member = member->cycle_next) {
    member->printable = head->printable;
    member->prop_fraction = head->prop_fraction;
  }
}

// Goes from the highest top_order down. Callers outside a cycle are numbered after their callees,
// so a parent's flags are final before its children inherit them.
void propagate_flags(const std::vector<profile_symbol*>& top_sorted) {
  const profile_symbol* old_head = nullptr;
  for (auto it = top_sorted.rbegin(); it != top_sorted.rend(); ++it) {
    profile_symbol* child = *it;
    // Members of a cycle share one top_order and so sit next to each other. Inheriting once per
    // head matters: a second call would overwrite what the filters below had already changed on an
    // earlier member.
    if (child->cycle_head != old_head) {
      old_head = child->cycle_head;
      inherit_flags(child);
    }
    if (debugging(PROPDEBUG)) {
      printf("[prop_flags] ");
      print_symbol_label(child);
      printf("inherits print-flag %d and prop-fract %f\n", child->printable, child->prop_fraction);
    }
    if (!child->printable) {
      if (symbol_selected(INCL_GRAPH, EXCL_GRAPH, child->addr)) child->printable = true;
    } else if (sym_lookup(&syms[INCL_GRAPH], child->addr) == nullptr &&
               sym_lookup(&syms[EXCL_GRAPH], child->addr) != nullptr) {
      child->printable = false;
    }
    // The filters act on the inherited value. A function selected for time restarts at the full
    // fraction 1.0, and one that is excluded without being included drops to 0.0, which its own
    // callees then inherit.
    if (child->prop_fraction == 0.0) {
      if (symbol_selected(INCL_TIME, EXCL_TIME, child->addr)) child->prop_fraction = 1.0;
    } else if (sym_lookup(&syms[INCL_TIME], child->addr) == nullptr &&
               sym_lookup(&syms[EXCL_TIME], child->addr) != nullptr) {
      child->prop_fraction = 0.0;
    }
    child->prop_self = child->self_ticks * child->prop_fraction;
    // This sum becomes the denominator of the percentages in the listing.
    print_ticks += child->prop_self;
    if (debugging(PROPDEBUG)) {
      printf("[prop_flags] ");
      print_symbol_label(child);
      printf(" ends up with printflag %d and prop-fract %f\n", child->printable,
             child->prop_fraction);
      printf("[prop_flags] time %f propself %f print_time %f\n", child->self_ticks,
             child->prop_self, print_ticks);
    }
  }
}

void cycle_time() {
  for (unsigned i = 0; i < num_cycles; ++i) {
    profile_symbol* header = &cycle_header[i];
    for (profile_symbol* member = header->cycle_next; member != nullptr;
         member = member->cycle_next) {
      // Members filtered out of the time add nothing to the header. Two members of 30 and 10 ticks
      // with a header fraction of 0.5 give self_ticks 40 and prop_self 20.
      if (member->prop_fraction == 0.0) continue;
      header->self_ticks += member->self_ticks;
    }
    header->prop_self = header->prop_fraction * header->self_ticks;
  }
}

// Charges the parent with its share of each callee's time. Parents must arrive in ascending
// top_order, so that a callee's child_ticks is complete before it is divided among callers.
void propagate_time(profile_symbol* parent) {
  if (parent->prop_fraction == 0.0) return;
  for (call_arc* arc = parent->children; arc != nullptr; arc = arc->next_in_children) {
    profile_symbol* child = arc->child;
    if (arc->count == 0 || child == parent || child->prop_fraction == 0.0) continue;
    // Calls between members pass no time on. A caller from outside takes its share from the
    // header, which stands for the cycle as a whole.
    if (child->cycle_head != child) {
      if (parent->cycle == child->cycle) continue;
      if (parent->top_order <= child->top_order) fprintf(stderr, "[propagate] toporder botches\n");
      child = child->cycle_head;
    } else if (parent->top_order <= child->top_order) {
      fprintf(stderr, "[propagate] toporder botches\n");
      continue;
    }
    if (child->calls == 0) continue;
    // A callee with 60 self and 20 child ticks and 8 calls, 2 of them over this arc, yields 15 +
    // 5, a share of 20. With a parent fraction of 0.5, child_ticks grows by the full 20, for the
    // parent's own callers to divide, while prop_child grows by 10 and the arc keeps 7.5 and 2.5
    // for printing.
    arc->ticks = child->self_ticks * arc->count / child->calls;
    arc->child_ticks = child->child_ticks * arc->count / child->calls;
    double share = arc->ticks + arc->child_ticks;
    parent->child_ticks += share;
    double prop_share = parent->prop_fraction * share;
    parent->prop_child += prop_share;
    arc->ticks *= parent->prop_fraction;
    arc->child_ticks *= parent->prop_fraction;
    // The header collects what its members receive, since outside callers read their share from
    // there.
    if (parent != parent->cycle_head) {
      parent->cycle_head->child_ticks += share;
      parent->cycle_head->prop_child += prop_share;
    }
    if (debugging(PROPDEBUG)) {
      printf("[prop_time] child \t");
      print_symbol_label(child);
      printf(" with %f %f %lu/%lu\n", child->self_ticks, child->child_ticks,
             static_cast<unsigned long>(arc->count), static_cast<unsigned long>(child->calls));
      printf("[prop_time] parent\t");
      print_symbol_label(parent);
      printf("\n[prop_time] share %f\n", share);
    }
  }
}

// Orders by propagated time, largest first. On a tie, cycle headers come first, then unnamed
// entries, then names without a leading underscore, then more calls, then the alphabet.
bool listing_order(const profile_symbol* l, const profile_symbol* r) {
  double lt = l->prop_self + l->prop_child, rt = r->prop_self + r->prop_child;
  if (lt != rt) return lt > rt;
  bool l_unnamed = l->name == nullptr, r_unnamed = r->name == nullptr;
  bool l_header = l_unnamed && l->cycle != 0, r_header = r_unnamed && r->cycle != 0;
  if (l_header != r_header) return l_header;
  if (l_unnamed != r_unnamed) return l_unnamed;
  if (l_unnamed) return false;
  bool l_under = l->name[0] == '_', r_under = r->name[0] == '_';
  if (l_under != r_under) return r_under;
  if (l->calls != r->calls) return l->calls > r->calls;
  return strcmp(l->name, r->name) < 0;
}

}  // namespace

profile_symbol** cg_assemble() {
  for (profile_symbol* sym = symtab.base; sym < symtab.limit(); ++sym) {
    sym->child_ticks = 0.0;
    // arc_lookup matches by address range and can return an arc to a wider entry that contains
    // sym, hence the extra test on the child.
    call_arc* self = arc_lookup(sym, sym);
    if (self != nullptr && self->child == sym) {
      // The tallied calls include the self calls: 12 calls of which 5 are recursive become 7 and
      // 5. Fractions and shares later divide by the 7.
      sym->calls -= self->count;
      sym->recursive_calls = self->count;
    } else {
      sym->recursive_calls = 0;
    }
    sym->prop_fraction = 0.0;
    sym->prop_self = 0.0;
    sym->prop_child = 0.0;
    sym->printable = false;
    // Zero means not yet visited to dfn, which sets -1 while an entry is on its stack.
    sym->top_order = 0;
    sym->cycle = 0;
    sym->cycle_head = sym;
    sym->cycle_next = nullptr;
    if (settings.static_calls) {
      // The scanned range runs up to the next symbol's start; the last symbol has no successor and
      // uses its own last_addr.
      zel_vma high = sym + 1 < symtab.limit() ? sym[1].addr : sym->last_addr;
      find_static_calls(sym, sym->addr, high);
    }
  }
  for (profile_symbol* sym = symtab.base; sym < symtab.limit(); ++sym)
    if (sym->top_order == 0) dfn(sym);
  cycle_link();

  std::vector<profile_symbol*> top_sorted;
  top_sorted.reserve(symtab.len);
  for (profile_symbol* sym = symtab.base; sym < symtab.limit(); ++sym) top_sorted.push_back(sym);
  std::stable_sort(top_sorted.begin(), top_sorted.end(),
                   [](const profile_symbol* l, const profile_symbol* r) {
                     return l->top_order < r->top_order;
                   });
  if (debugging(DFNDEBUG)) {
    printf("[cg_assemble] topological sort listing\n");
    for (profile_symbol* sym : top_sorted) {
      printf("[cg_assemble] %d:", sym->top_order);
      print_symbol_label(sym);
      printf("\n");
    }
  }
  propagate_flags(top_sorted);
  cycle_time();
  // Ascending order here, the reverse of propagate_flags, because time moves from callees to
  // callers.
  for (profile_symbol* sym : top_sorted) propagate_time(sym);

  unsigned total = symtab.len + num_cycles;
  auto** sorted = new profile_symbol*[total];
  for (uint32_t i = 0; i < symtab.len; ++i) sorted[i] = &symtab.base[i];
  for (unsigned i = 0; i < num_cycles; ++i) sorted[symtab.len + i] = &cycle_header[i];
  std::stable_sort(sorted, sorted + total, listing_order);
  // Numbers start at 1 and follow the final order, so this has to wait until the times are
  // settled.
  for (unsigned i = 0; i < total; ++i) sorted[i]->index = static_cast<int32_t>(i + 1);
  return sorted;
}
