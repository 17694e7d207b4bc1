// The call-graph listing (plain and -T) and the index of functions by name. Each
// function's line is framed by its callers above and its callees below.
#include <algorithm>
#include <cstring>
#include <vector>

#include "kalvo/kalvo.h"

namespace {

// Turns the analysed graph into two listings, the entries with their callers and callees and a
// three-column index that refers to them by number. print_call_graph walks the array built by
// cg_assemble, sends cycle headers to print_cycle and other entries through print_parents,
// print_primary_line and print_children. Printing relinks the arc and member lists into display
// order, so the graph itself changes on the way. Both listings need the index, printable and cycle
// values that cg_assemble leaves behind, and print_ticks scales the percentages.
bool within_cycle(const call_arc* arc) {
  return arc->parent->cycle != 0 && arc->parent->cycle == arc->child->cycle;
}

// Compares instead of subtracting, as a difference of unsigned counts would wrap. The results must
// be exactly -1, 0 or 1, because sort_arcs tests for those values.
int compare_counts(uint32_t l, uint32_t r) { return l < r ? -1 : l > r ? 1 : 0; }

void debug_arc(const call_arc* arc) {
  printf("[cmp_arc] ");
  print_symbol_label(arc->parent);
  printf(" calls ");
  print_symbol_label(arc->child);
  printf(" %f + %f %lu/%lu\n", arc->ticks, arc->child_ticks, static_cast<unsigned long>(arc->count),
         static_cast<unsigned long>(arc->child->calls));
}

// Ticks to seconds. Data without a histogram record (arcs alone) sets no rate: its times
// are all zero ticks and print as 0.00 instead of 0/0.
double rate() { return settings.profiling_rate != 0 ? settings.profiling_rate : 1.0; }

// The two widths of the descendants column.
const char* const kCountOnly[2] = {"%6.6s %5.5s %7.7s %7.7s %7lu %7.7s     ",
                                   "%6.6s %5.5s %7.7s %11.11s %7lu %7.7s     "};
const char* const kWithTime[2] = {"%6.6s %5.5s %7.2f %7.2f %7lu/%-7lu     ",
                                  "%6.6s %5.5s %7.2f %11.2f %7lu/%-7lu     "};

int layout() { return settings.traditional ? 1 : 0; }

// One parent or child line: the count alone inside the entry's own cycle, else the
// arc's share of time and the count out of the callee's total calls.
void print_arc_line(const call_arc* arc, const profile_symbol* entry, const profile_symbol* other,
                    const profile_symbol* callee) {
  // The first test catches a self call of a function outside any cycle, whose cycle number is 0.
  // Such arcs carry no time, so the time columns stay blank.
  if (other == entry || (entry->cycle != 0 && other->cycle == entry->cycle)) {
    printf(kCountOnly[layout()], "", "", "", "", static_cast<unsigned long>(arc->count), "");
  } else {
    // For a cycle member, cycle_head leads to the header, so the total is the calls into the whole
    // cycle, the same number propagate_time divided by. For other functions it leads to the
    // function itself.
    printf(kWithTime[layout()], "", "", arc->ticks / rate(), arc->child_ticks / rate(),
           static_cast<unsigned long>(arc->count),
           static_cast<unsigned long>(callee->cycle_head->calls));
  }
  print_symbol_label(other);
  printf("\n");
}

// Sorts a linked list by cmp_arc by insertion: ascending puts each arc before the first
// listed one it is not greater than, descending before the first it is not less than.
template <call_arc* call_arc::*Next>
call_arc* sort_arcs(call_arc* list, bool ascending) {
  call_arc* sorted = nullptr;
  while (list != nullptr) {
    call_arc* arc = list;
    // The next arc is saved first, since inserting this one overwrites its link.
    list = arc->*Next;
    call_arc** at = &sorted;
    while (*at != nullptr) {
      int c = cmp_arc(arc, *at);
      // Both directions stop at an equal arc, so equal arcs end up in reverse order: counts 5, 2,
      // 5 sorted ascending give 2, then the later 5, then the earlier one.
      if (ascending ? c != 1 : c != -1) break;
      at = &((*at)->*Next);
    }
    arc->*Next = *at;
    *at = arc;
  }
  return sorted;
}

void print_parents(profile_symbol* child) {
  // No incoming arc at all means no caller was recorded, so a placeholder line stands in for the
  // list.
  if (child->parents == nullptr) {
    printf(settings.traditional ? "%6.6s %5.5s %7.7s %11.11s %7.7s %7.7s     <spontaneous>\n"
                                : "%6.6s %5.5s %7.7s %7.7s %7.7s %7.7s     <spontaneous>\n",
           "", "", "", "", "", "");
    return;
  }
  // Ascending order puts the heaviest caller right above the function's own line. The new head
  // must be stored back, because the old first arc may now be in the middle of the list.
  child->parents = sort_arcs<&call_arc::next_in_parents>(child->parents, true);
  for (call_arc* arc = child->parents; arc != nullptr; arc = arc->next_in_parents)
    print_arc_line(arc, child, arc->parent, child);
}

void print_children(profile_symbol* parent) {
  // Descending order puts the heaviest callee right below the function's own line, with arcs
  // inside the cycle and then a self arc at the end.
  parent->children = sort_arcs<&call_arc::next_in_children>(parent->children, false);
  for (call_arc* arc = parent->children; arc != nullptr; arc = arc->next_in_children)
    print_arc_line(arc, parent, arc->child, arc->child);
}

void print_primary_line(const profile_symbol* sym) {
  char index[16];
  snprintf(index, sizeof index, "[%d]", sym->index);
  // With 30 self and 20 child ticks out of 200 in print_ticks this shows 25.0. print_call_graph
  // makes sure the divisor is not zero before it gets here.
  printf(settings.traditional ? "%-6.6s %5.1f %7.2f %11.2f" : "%-6.6s %5.1f %7.2f %7.2f", index,
         100 * (sym->prop_self + sym->prop_child) / print_ticks, sym->prop_self / rate(),
         sym->prop_child / rate());
  // calls holds only calls from other functions, as cg_assemble moved the self calls out. Both
  // numbers are tested so that a function called only by itself still shows 0+n.
  if (sym->calls + sym->recursive_calls != 0) {
    printf(" %7lu", static_cast<unsigned long>(sym->calls));
    if (sym->recursive_calls != 0)
      printf("+%-7lu ", static_cast<unsigned long>(sym->recursive_calls));
    else
      printf(" %7.7s ", "");
  } else {
    printf(" %7.7s %7.7s ", "", "");
  }
  print_symbol_label(sym);
  printf("\n");
}

// Strict comparison by time, then by calls including recursive ones. Equal members yield false,
// which print_cycle relies on to keep their order.
bool exceeds(const profile_symbol* l, const profile_symbol* r) {
  double lt = l->prop_self + l->prop_child, rt = r->prop_self + r->prop_child;
  if (lt != rt) return lt > rt;
  return l->calls + l->recursive_calls > r->calls + r->recursive_calls;
}

void print_cycle(profile_symbol* cyc) {
  char index[16];
  snprintf(index, sizeof index, "[%d]", cyc->index);
  printf(settings.traditional ? "%-6.6s %5.1f %7.2f %11.2f %7lu" : "%-6.6s %5.1f %7.2f %7.2f %7lu",
         index, 100 * (cyc->prop_self + cyc->prop_child) / print_ticks, cyc->prop_self / rate(),
         cyc->prop_child / rate(), static_cast<unsigned long>(cyc->calls));
  if (cyc->recursive_calls != 0)
    printf("+%-7lu", static_cast<unsigned long>(cyc->recursive_calls));
  else
    printf(" %7.7s", "");
  printf(" <cycle %d as a whole> [%d]\n", cyc->cycle, cyc->index);

  // Members, largest first; equal members keep their order.
  profile_symbol* sorted = nullptr;
  // Insertion sort that relinks the members through cycle_next itself, which is why the successor
  // is read before the link changes. Members worth 10, 30 and 10 come out as 30, then the two tens
  // in their old order.
  for (profile_symbol* member = cyc->cycle_next; member != nullptr;) {
    profile_symbol* next = member->cycle_next;
    profile_symbol** at = &sorted;
    while (*at != nullptr && !exceeds(member, *at)) at = &(*at)->cycle_next;
    member->cycle_next = *at;
    *at = member;
    member = next;
  }
  // Without this the header would still point at the former first member and lose those now sorted
  // before it.
  cyc->cycle_next = sorted;
  for (profile_symbol* member = sorted; member != nullptr; member = member->cycle_next) {
    printf(settings.traditional ? "%6.6s %5.5s %7.2f %11.2f %7lu" : "%6.6s %5.5s %7.2f %7.2f %7lu",
           "", "", member->prop_self / rate(), member->prop_child / rate(),
           static_cast<unsigned long>(member->calls));
    if (member->recursive_calls != 0)
      printf("+%-7lu", static_cast<unsigned long>(member->recursive_calls));
    else
      printf(" %7.7s", "");
    printf("     ");
    print_symbol_label(member);
    printf("\n");
  }
}

}  // namespace

// Ranks arcs in three classes: self arcs lowest, then arcs inside a cycle by count, then the rest
// by time and, on equal time, by count. An inner arc with 900 calls therefore ranks below an
// outside arc with a fraction of a tick.
int cmp_arc(const call_arc* left, const call_arc* right) {
  if (debugging(TIMEDEBUG)) {
    debug_arc(left);
    debug_arc(right);
    printf("\n");
  }
  if (left->parent == left->child) return -1;
  if (right->parent == right->child) return 1;
  if (within_cycle(left)) return within_cycle(right) ? compare_counts(left->count, right->count) : -1;
  if (within_cycle(right)) return 1;
  double lt = left->ticks + left->child_ticks, rt = right->ticks + right->child_ticks;
  if (lt < rt) return -1;
  if (lt > rt) return 1;
  return compare_counts(left->count, right->count);
}

// Takes over the array from cg_assemble and deletes it at the end, so the caller must not use it
// afterwards.
void print_call_graph(profile_symbol** sorted) {
  if (settings.traditional && settings.descriptions) print_traditional_graph_blurb(stdout);
  begin_output_section();
  if (!settings.traditional)
    printf(settings.descriptions ? "\t\t     Call graph (explanation follows)\n\n"
                                 : "\t\t\tCall graph\n\n");
  printf("\ngranularity: each sample hit covers %ld byte(s)",
         static_cast<long>(settings.bin_scale * 2));
  if (print_ticks > 0) {
    // The percentage is the weight of one tick: 400 ticks at a rate of 100 print as 0.25% of 4.00
    // seconds.
    printf(" for %.2f%% of %.2f seconds\n\n", 100.0 / print_ticks, print_ticks / rate());
  } else {
    printf(" no time propagated\n\n");
    // Later lines divide by print_ticks; 1.0 keeps that division defined when no time was
    // propagated.
    print_ticks = 1.0;
  }
  if (settings.traditional) {
    printf("%6.6s %5.5s %7.7s %11.11s %7.7s/%-7.7s     %-8.8s\n", "", "", "", "", "called",
           "total", "parents");
    printf("%-6.6s %5.5s %7.7s %11.11s %7.7s+%-7.7s %-8.8s\t%5.5s\n", "index", "%time", "self",
           "descendants", "called", "self", "name", "index");
    printf("%6.6s %5.5s %7.7s %11.11s %7.7s/%-7.7s     %-8.8s\n", "", "", "", "", "called",
           "total", "children");
    printf("\n");
  } else {
    printf("index %% time    self  children    called     name\n");
  }
  unsigned total = symtab.len + num_cycles;
  for (unsigned i = 0; i < total; ++i) {
    profile_symbol* sym = sorted[i];
    if (settings.hide_zeros && sym->calls == 0 && sym->recursive_calls == 0 &&
        sym->prop_self == 0 && sym->prop_child == 0)
      continue;
    // Skipped entries keep their index, so the numbers in the listing can have gaps.
    if (!sym->printable) continue;
    if (settings.line_granularity && !sym->is_function) continue;
    // Members have a cycle number as well; only the missing name together with a number marks a
    // header.
    if (sym->name == nullptr && sym->cycle != 0) {
      print_cycle(sym);
    } else {
      print_parents(sym);
      print_primary_line(sym);
      print_children(sym);
    }
    if (settings.traditional) printf("\n");
    printf("-----------------------------------------------\n");
    if (settings.traditional) printf("\n");
  }
  delete[] sorted;
  if (!settings.traditional && settings.descriptions) print_graph_blurb(stdout);
}

void print_function_index() {
  unsigned column_width = (settings.output_width - 1) / 3;
  std::vector<profile_symbol*> entries;
  for (profile_symbol* sym = symtab.base; sym < symtab.limit(); ++sym) {
    // This looks at the function's own ticks, not at propagated time as the graph does, so the two
    // listings may hide different functions.
    if (settings.hide_zeros && sym->calls == 0 && sym->self_ticks == 0) continue;
    entries.push_back(sym);
  }
  std::stable_sort(entries.begin(), entries.end(), [](const profile_symbol* l, const profile_symbol* r) {
    return strcmp(l->name != nullptr ? l->name : "", r->name != nullptr ? r->name : "") < 0;
  });
  // Remembers where the names end. Headers are appended after the sort, so a position from nnames
  // on is a cycle.
  size_t nnames = entries.size();
  for (unsigned i = 0; i < num_cycles; ++i) entries.push_back(&cycle_header[i]);

  printf("\f\nIndex by function name\n\n");
  size_t count = entries.size();
  // Rounds up and fills column by column: 7 entries make 3 rows, and the first row shows entries
  // 0, 3 and 6.
  size_t rows = (count + 2) / 3;
  for (size_t row = 0; row < rows; ++row) {
    unsigned column = 0, start = 0;
    for (size_t j = row; j < count; j += rows) {
      profile_symbol* sym = entries[j];
      char label[32];
      // Parentheses instead of brackets tell the reader that the entry was not selected for
      // printing in the graph.
      snprintf(label, sizeof label, sym->printable ? "[%d]" : "(%d)", sym->index);
      bool is_header = j >= nnames;
      if (settings.traditional) {
        if (is_header) {
          char text[32];
          snprintf(text, sizeof text, "<cycle %d>", sym->cycle);
          printf("%6.6s ", label);
          printf("%-19.19s", text);
        } else {
          printf("%6.6s %-19.19s", label, sym->name != nullptr ? sym->name : "");
        }
      } else {
        // The label's length is counted before padding, so the blanks go in front and labels end
        // at the same column. With start at 26 and 20 columns used, "[7]" makes 23 and 8 blanks
        // follow up to 31. If a long name already ran past that point, no blanks are added.
        column += static_cast<unsigned>(strlen(label));
        for (; column < start + 5; ++column) putchar(' ');
        printf(" %s ", label);
        if (is_header) {
          char text[32];
          snprintf(text, sizeof text, "<cycle %d>", sym->cycle);
          printf("%s", text);
          column += static_cast<unsigned>(strlen(text));
        } else {
          column += print_symbol_name(sym);
          // Local functions in different files can share a name, so the source file is added. The
          // extra 3 covers the blank and the two parentheses.
          if (!settings.line_granularity && sym->is_local && sym->source != nullptr) {
            const char* filename = source_name_for_print(sym->source);
            printf(" (%s)", filename);
            column += static_cast<unsigned>(strlen(filename)) + 3;
          }
        }
      }
      start += column_width;
    }
    printf("\n");
  }
}
