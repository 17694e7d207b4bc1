// Call arcs: looking one up, adding or summing one, and taking the arcs of the data
// files into the graph through the -k/-q from/to filters.
#include "kalvo/kalvo.h"
#include "support/xmalloc.h"

call_arc** arcs = nullptr;
unsigned numarcs = 0;

namespace {

unsigned maxarcs = 0;

const char* name_of(const profile_symbol* s) { return s->name != nullptr ? s->name : ""; }

// Whether a from/to specification of `tab` covers the pair.
bool spec_arc_present(const profile_symbol_table* tab, profile_symbol* parent,
                      profile_symbol* child) {
  for (profile_symbol* entry = tab->base; entry < tab->limit(); ++entry)
    if (entry->addr <= parent->addr && parent->addr <= entry->last_addr &&
        arc_lookup(entry, child) != nullptr)
      return true;
  return false;
}

}  // namespace

call_arc* arc_lookup(profile_symbol* parent, profile_symbol* child) {
  if (parent == nullptr || child == nullptr) {
    printf("[arc_lookup] parent == 0 || child == 0\n");
    return nullptr;
  }
  if (debugging(LOOKUPDEBUG))
    printf("[arc_lookup] parent %s child %s\n", name_of(parent), name_of(child));
  for (call_arc* arc = parent->children; arc != nullptr; arc = arc->next_in_children) {
    if (debugging(LOOKUPDEBUG))
      printf("[arc_lookup]\t parent %s child %s\n", name_of(arc->parent), name_of(arc->child));
    if (child->addr >= arc->child->addr && child->last_addr <= arc->child->last_addr)
      return arc;
  }
  return nullptr;
}

namespace {

// Adds the count to the arc from parent to child, or makes the arc. Only arcs between
// entries of the main table join the run's list: a from/to filter's arcs join copies in
// the filter tables, which the ordering suggestions would otherwise print as functions.
void add_arc(profile_symbol* parent, profile_symbol* child, uint32_t count, bool listed) {
  if (debugging(TALLYDEBUG))
    printf("[arc_add] %lu arcs from %s to %s\n", static_cast<unsigned long>(count),
           name_of(parent), name_of(child));
  call_arc* arc = arc_lookup(parent, child);
  if (arc != nullptr) {
    if (debugging(TALLYDEBUG))
      printf("[tally] hit %lu += %lu\n", static_cast<unsigned long>(arc->count),
             static_cast<unsigned long>(count));
    arc->count += count;
    return;
  }
  arc = new call_arc{};
  arc->parent = parent;
  arc->child = child;
  arc->count = count;
  if (listed && parent != child) {
    if (numarcs == maxarcs) {
      maxarcs = maxarcs == 0 ? 2 : 2 * maxarcs;
      arcs = static_cast<call_arc**>(xrealloc(arcs, maxarcs * sizeof *arcs));
    }
    arcs[numarcs++] = arc;
  }
  arc->next_in_children = parent->children;
  parent->children = arc;
  arc->next_in_parents = child->parents;
  child->parents = arc;
}

}  // namespace

void arc_add(profile_symbol* parent, profile_symbol* child, uint32_t count) {
  add_arc(parent, child, count, true);
}

void filter_arc_add(profile_symbol* left, profile_symbol* right) { add_arc(left, right, 0, false); }

void cg_tally(zel_vma from_pc, zel_vma self_pc, uint32_t count) {
  profile_symbol* parent = sym_lookup(&symtab, from_pc);
  profile_symbol* child = sym_lookup(&symtab, self_pc);
  if (parent == nullptr || child == nullptr) return;
  // With -l the callee's address may fall on a line entry: take its function.
  long i = child - symtab.base;
  while (i >= 0 && !symtab.base[i].is_function) --i;
  if (i < 0) return;
  child = &symtab.base[i];
  bool keep = spec_arc_present(&syms[INCL_ARCS], parent, child) ||
              (syms[INCL_ARCS].len == 0 && !spec_arc_present(&syms[EXCL_ARCS], parent, child));
  if (!keep) return;
  child->calls += count;
  if (debugging(TALLYDEBUG))
    printf("[cg_tally] arc from %s to %s traversed %lu times\n", name_of(parent), name_of(child),
           static_cast<unsigned long>(count));
  arc_add(parent, child, count);
}
