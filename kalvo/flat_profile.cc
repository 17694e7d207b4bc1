// The flat profile: one line per function with its share of the run, its calls and its
// time per call, in the SI unit that brings the largest per-call time into [1, 1000).
#include <algorithm>
#include <cstring>
#include <vector>

#include "kalvo/kalvo.h"

namespace {

struct si_prefix {
  char prefix;
  double scale;
};
// Runs from the largest unit to the smallest; scale turns seconds into the unit. Code below relies
// on positions: index 5 is milli, the fixed unit of the traditional layout, and index 0 is the
// fallback.
const si_prefix kUnits[] = {{'T', 1e-12}, {'G', 1e-9}, {'M', 1e-6}, {'K', 1e-3},
                            {' ', 1},     {'m', 1e3},  {'u', 1e6},  {'n', 1e9},
                            {'p', 1e12},  {'f', 1e15}, {'a', 1e18}};

// Most self time comes first, then most calls, then name in ascending order, with a missing name
// compared as an empty string.
bool flat_order(const profile_symbol* l, const profile_symbol* r) {
  if (l->self_ticks != r->self_ticks) return l->self_ticks > r->self_ticks;
  if (l->calls != r->calls) return l->calls > r->calls;
  return strcmp(l->name != nullptr ? l->name : "", r->name != nullptr ? r->name : "") < 0;
}

// Finds the called function with the largest self plus child time per call and takes the unit that
// shows it as at least 1 and below 1000. For 0.0025 seconds, the entries up to the plain second
// stay below 1 and milli gives 2.5. If no function has time per call, or no unit fits, the first
// entry is returned.
const si_prefix& choose_unit(const std::vector<profile_symbol*>& sorted) {
  if (settings.traditional) return kUnits[5];
  const profile_symbol* top = nullptr;
  double top_time = 0;
  for (const profile_symbol* sym : sorted) {
    // Uncalled functions have no time per call, and would divide by zero.
    if (sym->calls == 0) continue;
    double per_call = (sym->self_ticks + sym->child_ticks) / sym->calls;
    if (top == nullptr || per_call > top_time) {
      top = sym;
      top_time = per_call;
    }
  }
  if (top != nullptr && top_time > 0) {
    top_time /= settings.profiling_rate;
    for (const si_prefix& unit : kUnits)
      if (unit.scale * top_time >= 1 && unit.scale * top_time < 1000) return unit;
  }
  return kUnits[0];
}

}  // namespace

void print_flat_profile() {
  begin_output_section();
  double accumulated_ticks = 0;
  if (settings.traditional) {
    if (settings.descriptions) {
      printf("\n\n\nflat profile:\n");
      print_flat_blurb(stdout);
    }
  } else {
    printf("Flat profile:\n");
  }

  std::vector<profile_symbol*> sorted;
  sorted.reserve(symtab.len);
  for (profile_symbol* sym = symtab.base; sym < symtab.limit(); ++sym) sorted.push_back(sym);
  // A stable sort leaves symbols that tie on all three keys in symbol table order.
  std::stable_sort(sorted.begin(), sorted.end(), flat_order);
  const si_prefix& unit = choose_unit(sorted);
  char unit_text[16];
  snprintf(unit_text, sizeof unit_text, "%c%c/call", unit.prefix, settings.dimension_abbrev);

  double rate = settings.profiling_rate;
  if (settings.traditional) {
    // The bin scale is half the bytes per bin, hence the doubling: 4096 bytes in 1024 bins give a
    // scale of 2 and print as 4.
    printf("\ngranularity: each sample hit covers %ld byte(s)",
           static_cast<long>(settings.bin_scale * 2));
    if (total_ticks > 0)
      printf(" for %.2f%% of %.2f %s\n\n", 100.0 / total_ticks, total_ticks / rate,
             settings.dimension_name);
  } else {
    printf("\nEach sample counts as %g %s.\n", 1.0 / rate, settings.dimension_name);
  }
  if (total_ticks <= 0) {
    printf(" no time accumulated\n\n");
    // Keeps the percentages below from dividing by zero. The global itself changes, so this has to
    // follow the granularity line, which tests the real total.
    total_ticks = 1.0;
  }
  printf("%5.5s %10.10s %8.8s %8.8s %8.8s %8.8s  %-8.8s\n", "%  ", "cumulative", "self  ", "",
         "self  ", "total ", "");
  printf("%5.5s %9.9s  %8.8s %8.8s %8.8s %8.8s  %-8.8s\n", "time", settings.dimension_name,
         settings.dimension_name, "calls", unit_text, unit_text, "name");

  for (profile_symbol* sym : sorted) {
    if (!symbol_selected(INCL_FLAT, EXCL_FLAT, sym->addr)) continue;
    if (settings.hide_zeros && sym->calls == 0 && sym->self_ticks == 0) continue;
    // Comes after both filters, so the cumulative column adds up the printed rows only, while
    // percentages still refer to the total of the run.
    accumulated_ticks += sym->self_ticks;
    double percent = total_ticks > 0 ? 100 * sym->self_ticks / total_ticks : 0;
    printf(settings.traditional ? "%5.1f %10.2f %8.2f" : "%6.2f %9.2f %8.2f", percent,
           accumulated_ticks / rate, sym->self_ticks / rate);
    if (sym->calls != 0) {
      // Ticks become seconds through the rate, then the chosen unit: 50 self ticks at rate 100
      // over 250 calls print as 2.00 in milliseconds.
      printf(" %8lu %8.2f %8.2f  ", static_cast<unsigned long>(sym->calls),
             unit.scale * sym->self_ticks / rate / sym->calls,
             unit.scale * (sym->self_ticks + sym->child_ticks) / rate / sym->calls);
    } else {
      printf(" %8.8s %8.8s %8.8s  ", "", "", "");
    }
    if (settings.traditional)
      print_symbol_label(sym);
    else
      print_symbol_name(sym);
    printf("\n");
  }
  if (settings.descriptions && !settings.traditional) print_flat_blurb(stdout);
}
