// The breakpoint model: the two chains, numbering, construction of breakpoints and
// locations, the predicates over kinds, the default position, and deletion.
#include "dorv/breakpoint/breakpoint.h"

#include <cstring>
#include <string>

#include "dorv/output/annotate.h"
#include "dorv/arch/dorvarch.h"
#include "dorv/arch/registry.h"
#include "dorv/cli/script.h"
#include "dorv/errors/errors.h"
#include "dorv/errors/exceptions.h"
#include "dorv/shell/interps.h"
#include "dorv/shell/observer.h"
#include "dorv/value/value.h"
#include "dorv/lang/language.h"
#include "dorv/objfiles/objfiles.h"
#include "dorv/print/valprint.h"
#include "dorv/infrun/thread.h"
#include "dorv/symtab/block.h"
#include "dorv/symtab/overlay.h"
#include "dorv/symtab/symtab.h"
#include "dorv/target/target.h"
#include "dorv/text/utils.h"
#include "zel/zel.h"

// Creates breakpoint records and their locations, links them into two global chains and takes them
// apart again. set_raw_breakpoint makes a zeroed record, gives it one location and resolves the
// address; the internal and momentary variants then set number, disposition, frame or thread on
// top. Each location sits on two lists, its owner's and the global one, and both must be kept in
// step. A record owns its texts, parsed expression and locations, and delete_breakpoint releases
// them in an order that later steps depend on.
breakpoint* breakpoint_chain = nullptr;
bp_location* bp_location_chain = nullptr;
int breakpoint_count = 0;
int show_breakpoint_hit_counts = 1;
int default_breakpoint_valid = 0;
CORE_ADDR default_breakpoint_address = 0;
symtab* default_breakpoint_symtab = nullptr;
int default_breakpoint_line = 0;

namespace {

// Counts down from -1, so internal numbers never meet the positive ones given to users'
// breakpoints.
int internal_breakpoint_number = -1;
// Must name the highest bptype value; the table's size check and the range check in bptype_string
// rest on it.
constexpr int bp_last_kind = bp_catch_exec;

struct bptype_row {
  bptype type;
  const char* description;
};
// Indexed by kind and checked against it when listed.
constexpr bptype_row bptypes[] = {
    {bp_none, "?deleted?"},
    {bp_breakpoint, "breakpoint"},
    {bp_hardware_breakpoint, "hw breakpoint"},
    {bp_until, "until"},
    {bp_finish, "finish"},
    {bp_watchpoint, "watchpoint"},
    {bp_hardware_watchpoint, "hw watchpoint"},
    {bp_read_watchpoint, "read watchpoint"},
    {bp_access_watchpoint, "acc watchpoint"},
    {bp_longjmp, "longjmp"},
    {bp_longjmp_resume, "longjmp resume"},
    {bp_step_resume, "step resume"},
    {bp_watchpoint_scope, "watchpoint scope"},
    {bp_call_dummy, "call dummy"},
    {bp_shlib_event, "shlib events"},
    {bp_thread_event, "thread events"},
    {bp_overlay_event, "overlay events"},
    {bp_catch_load, "catch load"},
    {bp_catch_unload, "catch unload"},
    {bp_catch_fork, "catch fork"},
    {bp_catch_vfork, "catch vfork"},
    {bp_catch_exec, "catch exec"},
};
// Checks only the number of rows, 22 for kinds 0 to 21; a row out of order is caught by
// bptype_string.
static_assert(sizeof bptypes / sizeof bptypes[0] == bp_last_kind + 1);

// No constructor runs, so T must be valid as all zero bytes, and the result is released with
// xfree, not delete.
template <typename T>
T* zalloc() {
  auto* p = static_cast<T*>(xmalloc(sizeof(T)));
  memset(static_cast<void*>(p), 0, sizeof(T));
  return p;
}

// These range tests depend on the enum's order: 5 to 8 are the watchpoints, 19 to 21 the fork,
// vfork and exec catches. A new kind placed inside a range joins it.
bool is_watchpoint_kind(int type) { return type >= bp_watchpoint && type <= bp_access_watchpoint; }
bool is_process_catch_kind(int type) { return type >= bp_catch_fork && type <= bp_catch_exec; }

}  // namespace

// Indexed by bpdisp, so the order must follow that enum.
const char* const bpdisps[] = {"del", "dstp", "dis", "keep"};
const char bpenables[] = "nynny";

const char* bptype_string(int type) {
  if (type < 0 || type > bp_last_kind || bptypes[type].type != type)
    internal_error(__FILE__, __LINE__, _("bptypes table does not describe type #%d."), type);
  return bptypes[type].description;
}

// Tests for exactly bp_enabled: a permanent breakpoint does not count as enabled here.
int breakpoint_enabled(const breakpoint* b) { return b->enable_state == bp_enabled; }
int is_watchpoint(const breakpoint* b) { return is_watchpoint_kind(b->type); }
// Covers the read and access kinds but leaves out bp_watchpoint, the software one.
int is_hardware_watchpoint(const breakpoint* b) {
  return b->type >= bp_hardware_watchpoint && b->type <= bp_access_watchpoint;
}
int ep_is_catchpoint(const breakpoint* b) { return b->type >= bp_catch_load && b->type <= bp_catch_exec; }
int ep_is_shlib_catchpoint(const breakpoint* b) { return b->type == bp_catch_load || b->type == bp_catch_unload; }
int user_settable_breakpoint(const breakpoint* b) {
  return b->type == bp_breakpoint || b->type == bp_hardware_breakpoint || is_watchpoint(b) || ep_is_catchpoint(b);
}
// Library catchpoints pass this test, while the process catches do not, since they have no address
// to show.
int breakpoint_address_is_meaningful(const breakpoint* b) {
  return !is_watchpoint(b) && b->type != bp_longjmp_resume && !is_process_catch_kind(b->type);
}
int breakpoint_has_pc(const breakpoint* b, CORE_ADDR pc, zel_section* section) {
  // With overlays, different sections can share an address, so the section must match too;
  // otherwise the address alone decides.
  for (bp_location* loc = b->loc; loc != nullptr; loc = loc->next)
    if (loc->address == pc && (!overlay_debugging || loc->section == section)) return 1;
  return 0;
}

// Use this instead of assigning breakpoint_count, so that the user's $bpnum variable stays equal
// to it.
void set_breakpoint_count(int num) {
  breakpoint_count = num;
  set_internalvar_integer("bpnum", num);
}

void clear_breakpoint_hit_counts() {
  for (breakpoint* b = breakpoint_chain; b != nullptr; b = b->next) b->hit_count = 0;
}

void breakpoint_clear_ignore_counts() {
  for (breakpoint* b = breakpoint_chain; b != nullptr; b = b->next) b->ignore_count = 0;
}

void set_default_breakpoint(int valid, CORE_ADDR addr, symtab* symtab, int line) {
  default_breakpoint_valid = valid;
  default_breakpoint_address = addr;
  default_breakpoint_symtab = symtab;
  default_breakpoint_line = line;
}

// The record goes on the chain at once with number 0 and no location. Only fields whose empty
// value is not zero, or that copy current settings, are set here.
breakpoint* set_raw_breakpoint_without_location(bptype type) {
  auto* b = zalloc<breakpoint>();
  b->type = type;
  b->enable_state = bp_enabled;
  b->thread = -1;
  b->language = current_language_enum();
  b->input_radix = static_cast<int>(input_radix);
  b->frame = null_frame_id;
  b->watch_frame = null_frame_id;
  b->watch_thread = null_ptid;
  // tail points at the link to fill, so an empty chain needs no special case.
  breakpoint** tail = &breakpoint_chain;
  while (*tail != nullptr) tail = &(*tail)->next;
  *tail = b;
  return b;
}

// Links the new location into the global chain only; the caller must add it to the owner's own
// list.
bp_location* allocate_bp_location(breakpoint* owner, bptype type) {
  auto* loc = zalloc<bp_location>();
  loc->owner = owner;
  loc->enabled = 1;
  switch (type) {
    case bp_breakpoint:
    case bp_until:
    case bp_finish:
    case bp_longjmp:
    case bp_longjmp_resume:
    case bp_step_resume:
    case bp_watchpoint_scope:
    case bp_call_dummy:
    case bp_shlib_event:
    case bp_thread_event:
    case bp_overlay_event:
    case bp_catch_load:
    case bp_catch_unload:
      loc->kind = bp_loc_software_breakpoint;
      break;
    case bp_hardware_breakpoint:
      loc->kind = bp_loc_hardware_breakpoint;
      break;
    case bp_hardware_watchpoint:
    case bp_read_watchpoint:
    case bp_access_watchpoint:
      loc->kind = bp_loc_hardware_watchpoint;
      break;
    // A software watchpoint and the process catches have no address to plant.
    case bp_watchpoint:
    case bp_catch_fork:
    case bp_catch_vfork:
    case bp_catch_exec:
      loc->kind = bp_loc_other;
      break;
    default:
      // The location is not on any list yet, so freeing it before the error is all the undoing
      // needed.
      xfree(loc);
      internal_error(__FILE__, __LINE__, _("unknown breakpoint type"));
  }
  bp_location** tail = &bp_location_chain;
  while (*tail != nullptr) tail = &(*tail)->chain_next;
  *tail = loc;
  return loc;
}

// Leaves the owner's list alone, so delete_breakpoint can go on walking it afterwards. A location
// that is not on the chain is ignored.
void unlink_bp_location(bp_location* loc) {
  for (bp_location** p = &bp_location_chain; *p != nullptr; p = &(*p)->chain_next)
    if (*p == loc) {
      *p = loc->chain_next;
      loc->chain_next = nullptr;
      return;
    }
}

// Does not unlink: the caller must first take the location off both lists. The last stop's entries
// are told before the memory goes.
void free_bp_location(bp_location* loc) {
  stop_bpstat_forget_location(loc);
  xfree(loc->condition);
  xfree(loc->function_name);
  xfree(loc);
}

CORE_ADDR adjust_breakpoint_address(CORE_ADDR bpaddr, bptype type) {
  if (current_dorvarch == nullptr || !dorvarch_adjust_breakpoint_address_p(current_dorvarch)) return bpaddr;
  // The adjustment is for code addresses; a watchpoint watches data and a process catch has no
  // address.
  if (is_watchpoint_kind(type) || is_process_catch_kind(type)) return bpaddr;
  CORE_ADDR adjusted = dorvarch_adjust_breakpoint_address(current_dorvarch, bpaddr);
  if (adjusted != bpaddr) {
    // Copied into a string, so the first text does not depend on what the second hex_string_custom
    // call does with its buffer.
    std::string from = hex_string_custom(bpaddr, 8);
    warning(_("Breakpoint address adjusted from %s to %s."), from.c_str(), hex_string_custom(adjusted, 8));
  }
  return adjusted;
}

namespace {

// Only user breakpoints, software or hardware, get a name. It stays null when no function covers
// the address; otherwise the location owns the copy.
void set_breakpoint_location_function(bp_location* loc) {
  if (loc->owner->type != bp_breakpoint && loc->owner->type != bp_hardware_breakpoint) return;
  const char* name = nullptr;
  find_pc_partial_function(loc->address, &name, nullptr, nullptr);
  if (name != nullptr) loc->function_name = xstrdup(name);
}

// Keeps both the address asked for and the adjusted one. The section lookup uses the adjusted
// address, and relocation stays 0 when no section is found or its index is outside the objfile's
// table.
void fill_location(bp_location* loc, bptype type, const symtab_and_line& sal) {
  loc->requested_address = sal.pc;
  loc->address = adjust_breakpoint_address(sal.pc, type);
  loc->section = sal.section;
  loc->relocation = 0;
  if (obj_section* osect = find_pc_section(loc->address)) {
    int index = osect->the_zel_section->index;
    if (index >= 0 && index < osect->objfile->num_sections)
      loc->relocation = ANOFFSET(osect->objfile->section_offsets, index);
  }
  set_breakpoint_location_function(loc);
}

}  // namespace

// Appends after the existing locations. Unlike set_raw_breakpoint it neither recomputes duplicates
// nor announces a change.
bp_location* add_location_to_breakpoint(breakpoint* b, bptype type, const symtab_and_line* sal) {
  bp_location* loc = allocate_bp_location(b, type);
  bp_location** tail = &b->loc;
  while (*tail != nullptr) tail = &(*tail)->next;
  *tail = loc;
  fill_location(loc, type, *sal);
  return loc;
}

breakpoint* set_raw_breakpoint(symtab_and_line sal, bptype type) {
  breakpoint* b = set_raw_breakpoint_without_location(type);
  b->loc = allocate_bp_location(b, type);
  fill_location(b->loc, type, sal);
  b->source_file = sal.symtab != nullptr ? xstrdup(sal.symtab->filename) : nullptr;
  b->line = sal.line;
  // Needs the location chained and its address final, so it comes after fill_location.
  check_duplicates(b);
  breakpoints_changed();
  return b;
}

breakpoint* create_internal_breakpoint(CORE_ADDR address, bptype type) {
  symtab_and_line sal;
  init_sal(&sal);
  sal.pc = address;
  sal.section = find_pc_overlay(address);
  breakpoint* b = set_raw_breakpoint(sal, type);
  // The first internal breakpoint gets -1, the next -2.
  b->number = internal_breakpoint_number--;
  // Must be set explicitly: the zeroed record would mean disp_del, and the breakpoint would go at
  // its first hit.
  b->disposition = disp_donttouch;
  return b;
}

breakpoint* create_thread_event_breakpoint(CORE_ADDR address) {
  breakpoint* b = create_internal_breakpoint(address, bp_thread_event);
  b->enable_state = bp_enabled;
  // Uses the location's address after adjustment, written in the "*address" form.
  b->location_text = xstrprintf("*0x%s", paddr(b->loc->address));
  return b;
}

void remove_thread_event_breakpoints() {
  breakpoint* b;
  breakpoint* temp;
  // The safe form reads the next link before the body frees b.
  ALL_BREAKPOINTS_SAFE(b, temp)
  if (b->type == bp_thread_event) delete_breakpoint(b);
}

// Lives until the next stop and keeps number 0.
breakpoint* set_momentary_breakpoint(symtab_and_line sal, frame_id frame_id, bptype type) {
  breakpoint* b = set_raw_breakpoint(sal, type);
  b->enable_state = bp_enabled;
  b->disposition = disp_del_at_next_stop;
  b->frame = frame_id;
  // Bound to the current thread when it is known, otherwise -1 so that any thread matches.
  b->thread = in_thread_list(inferior_ptid) ? pid_to_thread_id(inferior_ptid) : -1;
  return b;
}

void make_breakpoint_permanent(breakpoint* b) {
  b->enable_state = bp_permanent;
  // The instruction is already in the program, so every location counts as inserted from the
  // start.
  for (bp_location* loc = b->loc; loc != nullptr; loc = loc->next) loc->inserted = 1;
}

void delete_breakpoint(breakpoint* bpt) {
  dorv_assert(bpt != nullptr);
  // bp_none marks a record whose deletion is under way, so a second request does nothing.
  if (bpt->type == bp_none) return;

  if (bpt->type == bp_step_resume) forget_step_resume_breakpoint(bpt);
  if (deprecated_delete_breakpoint_hook != nullptr) deprecated_delete_breakpoint_hook(bpt);
  // The hook, the marker and the event all run before anything is released, while the record is
  // still complete and on the chain.
  breakpoints_changed();
  breakpoint_delete_event(bpt->number);

  for (bp_location* loc = bpt->loc; loc != nullptr; loc = loc->next) {
    // Mark 0 keeps the inserted flag after the instruction is taken out; the replanting step below
    // reads it.
    if (loc->inserted) remove_breakpoint(loc, 0);
    xfree(loc->condition);
    loc->condition = nullptr;
  }

  for (breakpoint** p = &breakpoint_chain; *p != nullptr; p = &(*p)->next)
    if (*p == bpt) {
      *p = bpt->next;
      break;
    }
  // Off the global chain but still on bpt->loc, which the remaining steps walk.
  for (bp_location* loc = bpt->loc; loc != nullptr; loc = loc->next) unlink_bp_location(loc);
  // The marks of the others at these addresses are recomputed without this one.
  check_duplicates(bpt);

  // Another breakpoint at the same address may have relied on the instruction just removed. If two
  // share 0x1000 and the one that carried it is deleted, the survivor must be planted again or it
  // would be missed.
  if (!is_hardware_watchpoint(bpt) && !is_process_catch_kind(bpt->type))
    for (bp_location* loc = bpt->loc; loc != nullptr; loc = loc->next)
      if (loc->inserted && !loc->duplicate) replant_after_deletion(loc);

  // A watchpoint and its scope breakpoint point to each other.
  if (bpt->related != nullptr && bpt->related->related == bpt) bpt->related->related = nullptr;
  if (bpt->old_value != nullptr) value_free(bpt->old_value);

  free_command_lines(&bpt->commands);
  xfree(bpt->condition_text);
  xfree(bpt->location_text);
  xfree(bpt->expression);
  xfree(bpt->expression_text);
  xfree(bpt->source_file);
  xfree(bpt->library_name);
  xfree(bpt->triggered_library);
  xfree(bpt->exec_path);
  // Status entries point at the locations freed just below, so they must let go first.
  stop_bpstat_forget_breakpoint(bpt);

  bpt->type = bp_none;
  // Freed directly rather than through free_bp_location, because the conditions and the status
  // entries were dealt with above. The next link is read before its holder is freed.
  for (bp_location* loc = bpt->loc; loc != nullptr;) {
    bp_location* next = loc->next;
    xfree(loc->function_name);
    xfree(loc);
    loc = next;
  }
  xfree(bpt);
}

namespace {
// A momentary breakpoint may already have gone with the stop that hit it (it is deleted at
// the next stop): only a breakpoint still on the chain is deleted.
void do_delete_breakpoint_cleanup(void* b) {
  // Only compares the pointer with live records, so b is not read if it has already been freed.
  for (breakpoint* p = breakpoint_chain; p != nullptr; p = p->next)
    if (p == b) {
      delete_breakpoint(p);
      return;
    }
}
}  // namespace

cleanup* make_cleanup_delete_breakpoint(breakpoint* b) { return make_cleanup(do_delete_breakpoint_cleanup, b); }
// Same check and deletion as above, registered on the exec cleanups instead of the ordinary ones.
cleanup* make_exec_cleanup_delete_breakpoint(breakpoint* b) {
  return make_exec_cleanup(do_delete_breakpoint_cleanup, b);
}
