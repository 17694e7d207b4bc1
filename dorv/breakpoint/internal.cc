// The breakpoints the debugger plants for itself at known functions: the longjmp family
// and the resume point of a non-local jump, and the overlay manager's event hook. All
// are remade whenever breakpoints are re-resolved.
#include <cstring>

#include "dorv/breakpoint/breakpoint.h"
#include "dorv/objfiles/minsyms.h"
#include "dorv/symtab/overlay.h"
#include "dorv/text/utils.h"

int overlay_events_enabled = 0;

namespace {

// Enables or disables every breakpoint of the kinds the filter accepts.
template <typename Filter>
void switch_kinds(Filter accepts, enable_state state) {
  breakpoint* b;
  ALL_BREAKPOINTS(b) {
    if (!accepts(b->type)) continue;
    b->enable_state = state;
    check_duplicates(b);
  }
}

// An internal breakpoint of KIND at the text minimal symbol NAME, with NAME as its
// location text; null when the program has no such function.
breakpoint* internal_breakpoint_at(const char* name, bptype kind) {
  minimal_symbol* m = lookup_minimal_symbol_text(name, nullptr);
  if (m == nullptr) return nullptr;
  breakpoint* b = create_internal_breakpoint(SYMBOL_VALUE_ADDRESS(m), kind);
  b->location_text = xstrdup(name);
  return b;
}

}  // namespace

void create_longjmp_breakpoint(const char* func_name) {
  breakpoint* b = func_name != nullptr ? internal_breakpoint_at(func_name, bp_longjmp)
                                       : create_internal_breakpoint(0, bp_longjmp_resume);
  if (b == nullptr) return;
  b->enable_state = bp_disabled;
  b->silent = 1;
}

void enable_longjmp_breakpoint() {
  switch_kinds([](bptype t) { return t == bp_longjmp; }, bp_enabled);
}

void disable_longjmp_breakpoint() {
  auto longjmp_kind = [](bptype t) { return t == bp_longjmp || t == bp_longjmp_resume; };
  // A disabled breakpoint must not stay in memory: the program resumes past it from here.
  breakpoint* b;
  ALL_BREAKPOINTS(b)
    if (longjmp_kind(b->type) && b->loc != nullptr && b->loc->inserted) remove_breakpoint(b->loc, 1);
  switch_kinds(longjmp_kind, bp_disabled);
}

void set_longjmp_resume_breakpoint(CORE_ADDR pc, frame_id frame) {
  breakpoint* b;
  ALL_BREAKPOINTS(b) {
    if (b->type != bp_longjmp_resume) continue;
    b->loc->requested_address = pc;
    b->loc->address = adjust_breakpoint_address(pc, b->type);
    b->loc->section = find_pc_overlay(pc);
    b->enable_state = bp_enabled;
    b->frame = frame;
    check_duplicates(b);
    return;
  }
}

void create_overlay_event_breakpoint(const char* func_name) {
  breakpoint* b = internal_breakpoint_at(func_name, bp_overlay_event);
  if (b == nullptr) return;
  overlay_events_enabled = overlay_debugging == ovly_auto;
  b->enable_state = overlay_events_enabled ? bp_enabled : bp_disabled;
}

void enable_overlay_breakpoints() {
  switch_kinds([](bptype t) { return t == bp_overlay_event; }, bp_enabled);
  overlay_events_enabled = 1;
}

void disable_overlay_breakpoints() {
  switch_kinds([](bptype t) { return t == bp_overlay_event; }, bp_disabled);
  overlay_events_enabled = 0;
}
