// Planting breakpoint locations into the program and taking them out: duplicates at one
// address are planted once, failures of one pass are gathered into one error, and
// readers of memory see the program's own bytes under planted breakpoints.
#include <cstring>
#include <string>

#include "dorv/arch/dorvarch.h"
#include "dorv/arch/registry.h"
#include "dorv/breakpoint/breakpoint.h"
#include "dorv/breakpoint/commands.h"
#include "dorv/breakpoint/watchpoint.h"
#include "dorv/errors/errors.h"
#include "dorv/errors/exceptions.h"
#include "dorv/objfiles/solib.h"
#include "dorv/output/pager.h"
#include "dorv/infrun/thread.h"
#include "dorv/target/memory.h"
#include "dorv/symtab/overlay.h"
#include "dorv/target/memattr.h"
#include "dorv/target/target.h"
#include "dorv/output/ui_file.h"
#include "dorv/text/utils.h"

// Turns the breakpoint table into instructions and debug-register settings in the program, and
// back. The shared state is the chain of locations and their flags: check_duplicates sets the
// duplicate marks, insert_bp_location obeys them and sets inserted, and the removal and query
// functions go by inserted. Duplicate marks must therefore be current before an insertion pass. At
// the memory end, default_memory_insert_breakpoint saves the overwritten bytes in the location's
// placement record, from which removal restores them and read_memory_nobpt answers. Single-step
// breakpoints live outside the chain in two slots, so the queries that count them look there
// separately.
int automatic_hardware_breakpoints = 1;

namespace {

// Raw plantings of software single-stepping, outside any breakpoint record.
bp_target_info* single_step_breakpoints[2] = {nullptr, nullptr};

// Catchpoints share the kind bp_loc_other, so the owner's type has to tell those planted through
// the target from the rest.
bool is_process_catchpoint(const breakpoint* b) {
  return b->type == bp_catch_fork || b->type == bp_catch_vfork || b->type == bp_catch_exec;
}

// Plants a fork, vfork or exec catchpoint through the target for the current process:
// true when planted. A target that refuses disables the catchpoint, with a warning.
bool insert_process_catchpoint(breakpoint* b) {
  int pid = inferior_ptid.pid;
  // The target reports refusal by raising an error. Catching it here lets the insertion pass go on
  // with the remaining locations.
  dorv_exception e = try_catch(RETURN_MASK_ERROR, [&] {
    switch (b->type) {
      case bp_catch_fork: target_insert_fork_catchpoint(pid); break;
      case bp_catch_vfork: target_insert_vfork_catchpoint(pid); break;
      default: target_insert_exec_catchpoint(pid); break;
    }
  });
  // A caught error has a negative reason, so zero or more means that the call went through.
  if (e.reason >= 0) return true;
  exception_fprintf(dorv_stderr, e, "warning: inserting catchpoint %d: ", b->number);
  // Disabling it also keeps later insertion passes from asking again and repeating the warning.
  b->enable_state = bp_disabled;
  return false;
}

// Removes it again: 0 or the target's failure code.
int remove_process_catchpoint(const breakpoint* b) {
  int pid = inferior_ptid.pid;
  switch (b->type) {
    case bp_catch_fork: return target_remove_fork_catchpoint(pid);
    case bp_catch_vfork: return target_remove_vfork_catchpoint(pid);
    default: return target_remove_exec_catchpoint(pid);
  }
}

// With overlays, different sections can occupy one address at different times, so an equal address
// means the same place only if the section matches too. Without overlay debugging the section is
// ignored.
bool same_place(const bp_location* loc, CORE_ADDR address, zel_section* section) {
  return loc->address == address && (!overlay_debugging || loc->section == section);
}

// Under overlay debugging a location in an overlay section counts while it is mapped.
bool overlay_rule(const bp_location* loc) {
  // Sections that are not overlays pass, as does everything while overlay debugging is off.
  return !(overlay_debugging && section_is_overlay(loc->section) && !section_is_mapped(loc->section));
}

bool breakpoint_kind(const bp_location* loc) {
  return loc->kind == bp_loc_software_breakpoint || loc->kind == bp_loc_hardware_breakpoint;
}

// Recomputes the duplicate marks for one place in two passes over the whole chain. Without a
// permanent breakpoint the first active location in chain order is the one to plant: three enabled
// locations at 0x400 get 0, 1, 1. A permanent breakpoint takes precedence wherever it stands in
// the chain.
void check_duplicates_for(CORE_ADDR address, zel_section* section) {
  int count = 0;
  bp_location* perm = nullptr;
  for (bp_location* b = bp_location_chain; b != nullptr; b = b->chain_next) {
    breakpoint* owner = b->owner;
    // Disabled locations are passed over and keep whatever mark they had. They do not count, so a
    // disabled location at the head of the chain does not stop the next one from being planted.
    if ((owner->enable_state != bp_enabled && owner->enable_state != bp_permanent) || !b->enabled ||
        b->library_disabled || !breakpoint_address_is_meaningful(owner) || !same_place(b, address, section))
      continue;
    if (owner->enable_state == bp_permanent) {
      perm = b;
      // The marks set so far may be wrong now, as an earlier location may hold 0. The second pass
      // overwrites them.
      break;
    }
    count++;
    b->duplicate = count > 1;
  }
  if (perm == nullptr) return;
  perm->duplicate = 0;
  // A permanent breakpoint is an instruction that belongs to the program itself, so its location
  // has to count as inserted at any time.
  if (!perm->inserted)
    internal_error(__FILE__, __LINE__, _("allegedly permanent breakpoint is not actually inserted"));
  for (bp_location* b = bp_location_chain; b != nullptr; b = b->chain_next) {
    if (b == perm) continue;
    breakpoint* owner = b->owner;
    if ((owner->enable_state != bp_enabled && owner->enable_state != bp_permanent) || !b->enabled ||
        b->library_disabled || !breakpoint_address_is_meaningful(owner) || !same_place(b, address, section))
      continue;
    // A planted neighbour would have saved the permanent breakpoint's instruction as its shadow
    // and changed the program's own code.
    if (b->inserted)
      internal_error(__FILE__, __LINE__, _("another breakpoint was inserted on top of a permanent breakpoint"));
    b->duplicate = 1;
  }
}

// Goes by the location's kind, not the owner's type, because insert_bp_location may have switched
// the kind to suit the memory region. The record is a parameter so that the overlay copy can be
// handled with the same code.
int plant(bp_location* loc, bp_target_info* placed) {
  if (loc->kind == bp_loc_hardware_breakpoint) return target_insert_hw_breakpoint(placed);
  return target_insert_breakpoint(placed);
}

int unplant(bp_location* loc, bp_target_info* placed) {
  if (loc->kind == bp_loc_hardware_breakpoint) return target_remove_hw_breakpoint(placed);
  return target_remove_breakpoint(placed);
}

}  // namespace

// One breakpoint can have several locations, and its addition or removal can change the marks at
// each of their addresses. Types whose address means nothing take no part in duplicate detection.
void check_duplicates(breakpoint* bpt) {
  if (!breakpoint_address_is_meaningful(bpt)) return;
  for (bp_location* loc = bpt->loc; loc != nullptr; loc = loc->next) check_duplicates_for(loc->address, loc->section);
}

// Plants one location if it is due. A zero return does not prove that it was planted: skipped
// locations, failed watchpoints, unmapped overlays and shared library failures return 0 as well,
// so callers needing certainty must look at inserted. A nonzero return is the target's failure
// code.
int insert_bp_location(bp_location* bpt, ui_file* tmp_error_stream, int* disabled_breaks, int* process_warning,
                       int* hw_breakpoint_error) {
  // Testing inserted makes a repeated call do nothing, which matters because a second planting
  // would save the breakpoint instruction itself as the program's bytes.
  if (!breakpoint_enabled(bpt->owner) || !bpt->enabled || bpt->library_disabled || bpt->inserted || bpt->duplicate)
    return 0;
  // The record is rebuilt from the location's address for every planting, since the architecture
  // may have moved placed_address and filled the shadow the last time.
  memset(&bpt->placed, 0, sizeof bpt->placed);
  bpt->placed.placed_address = bpt->address;

  if (bpt->kind == bp_loc_hardware_watchpoint) {
    // A failure is left visible just as an unset inserted flag. insert_breakpoints looks for that
    // afterwards, because a watchpoint with several locations has to be judged as a whole.
    if (bpt->owner->disposition != disp_del_at_next_stop &&
        target_insert_watchpoint(bpt->address, bpt->length, bpt->watch_type) != -1)
      bpt->inserted = 1;
    return 0;
  }
  if (bpt->kind == bp_loc_other) {
    if (is_process_catchpoint(bpt->owner) && insert_process_catchpoint(bpt->owner)) bpt->inserted = 1;
    return 0;
  }

  // Read-only memory takes a hardware breakpoint when the choice is automatic.
  if (bpt->owner->type != bp_hardware_breakpoint) {
    // Without a region description for the address nothing is known about its access mode, and the
    // kind stays as it is.
    mem_region* mr = lookup_mem_region(bpt->address);
    if (mr != nullptr) {
      bool read_write = mr->attrib.mode == MEM_RW;
      if (automatic_hardware_breakpoints) {
        // The choice works in both directions: a location that was switched to hardware returns to
        // software when its region is now read-write. Any mode other than MEM_RW counts as not
        // writable here.
        bp_loc_type new_kind = read_write ? bp_loc_software_breakpoint : bp_loc_hardware_breakpoint;
        if (new_kind != bpt->kind) {
          // The flag is static, so the note appears once per run of the debugger, however many
          // locations are switched.
          static bool said = false;
          if (!said) {
            fprintf_filtered(dorv_stdout, _("Note: automatically using hardware breakpoints for read-only addresses.\n"));
            said = true;
          }
          bpt->kind = new_kind;
        }
      } else if (bpt->kind == bp_loc_software_breakpoint && !read_write) {
        // This is a warning and no more: the planting is still tried below, and its result
        // decides.
        warning(_("cannot set software breakpoint at readonly address %s"), paddr(bpt->address));
      }
    }
  }

  int val;
  if (overlay_debugging && section_is_overlay(bpt->section)) {
    // Unless the overlay manager reports its mappings, a copy at the load address goes
    // wherever the program copies the section in from.
    if (!overlay_events_enabled && bpt->kind == bp_loc_hardware_breakpoint) {
      warning(_("hardware breakpoint %d not supported in overlay!"), bpt->owner->number);
    } else if (!overlay_events_enabled) {
      memset(&bpt->overlay_placed, 0, sizeof bpt->overlay_placed);
      bpt->overlay_placed.placed_address = overlay_unmapped_address(bpt->address, bpt->section);
      // A failure at the load address is noted in the stream but does not affect the return value,
      // which depends on the mapped copy.
      if (target_insert_breakpoint(&bpt->overlay_placed) != 0)
        fprintf_unfiltered(tmp_error_stream, "Overlay breakpoint %d failed: in ROM?", bpt->owner->number);
    }
    // While the section is unmapped, other code may occupy its run address, so nothing is written
    // there and inserted stays 0.
    if (!section_is_mapped(bpt->section)) return 0;
  }
  val = plant(bpt, &bpt->placed);

  if (val != 0 && solib_address(bpt->address) != nullptr) {
    // A library's code may be gone or not yet writable: its breakpoints wait for the
    // library to be loaded again.
    bpt->library_disabled = 1;
    if (tmp_error_stream != nullptr) {
      // The flag is shared over the whole pass, so the two heading lines appear before the first
      // affected breakpoint and later ones add just their number.
      if (!*disabled_breaks) {
        fprintf_unfiltered(tmp_error_stream, "Cannot insert breakpoint %d.\n", bpt->owner->number);
        fprintf_unfiltered(tmp_error_stream, "Temporarily disabling shared library breakpoints:\n");
      }
      fprintf_unfiltered(tmp_error_stream, "breakpoint #%d\n", bpt->owner->number);
    }
    *disabled_breaks = 1;
    return 0;
  }
  if (val != 0) {
    // The flag makes insert_breakpoints add its hint about exhausted hardware resources. A
    // software failure is a memory error instead, so the address and the system's error text are
    // given.
    if (bpt->kind == bp_loc_hardware_breakpoint) {
      *hw_breakpoint_error = 1;
      fprintf_unfiltered(tmp_error_stream, "Cannot insert hardware breakpoint %d.\n", bpt->owner->number);
    } else {
      fprintf_unfiltered(tmp_error_stream, "Cannot insert breakpoint %d.\n", bpt->owner->number);
      fprintf_filtered(tmp_error_stream, "Error accessing memory address ");
      fputs_filtered(paddress(bpt->address), tmp_error_stream);
      fprintf_filtered(tmp_error_stream, ": %s.\n", safe_strerror(val));
    }
    return val;
  }
  bpt->inserted = 1;
  return 0;
}

// Works in three steps: refresh watchpoint locations, plant every eligible location, then check
// that watchpoints are complete. One failure does not stop the pass, so the final error can name
// every breakpoint that failed.
int insert_breakpoints() {
  ui_file* tmp_error_stream = mem_fileopen();
  cleanup* old_chain = make_cleanup_ui_file_delete(tmp_error_stream);
  fprintf_unfiltered(tmp_error_stream, "Warning:\n");

  // The spans of hardware watchpoints follow the current values of their expressions.
  for (breakpoint* bpt = breakpoint_chain; bpt != nullptr; bpt = bpt->next)
    if (is_hardware_watchpoint(bpt)) update_watchpoint(bpt, 0);

  int error_flag = 0;
  int disabled_breaks = 0, hw_breakpoint_error = 0, process_warning = 0;
  for (bp_location* b = bp_location_chain; b != nullptr; b = b->chain_next) {
    if (!breakpoint_enabled(b->owner)) continue;
    // A breakpoint bound to a thread that no longer exists could not match, so it is left out.
    if (b->owner->thread != -1 && !valid_thread_id(b->owner->thread)) continue;
    int val = insert_bp_location(b, tmp_error_stream, &disabled_breaks, &process_warning, &hw_breakpoint_error);
    // The last failure code wins. Its value matters less than its being nonzero, since the details
    // are in the stream.
    if (val != 0) error_flag = val;
  }

  for (breakpoint* bpt = breakpoint_chain; bpt != nullptr; bpt = bpt->next) {
    if (!is_hardware_watchpoint(bpt) || !breakpoint_enabled(bpt)) continue;
    // A watchpoint covering part of its expression would miss changes without notice. If one of
    // three locations fails, the other two are taken out again.
    bool some_failed = false;
    for (bp_location* loc = bpt->loc; loc != nullptr; loc = loc->next)
      if (!loc->inserted) some_failed = true;
    if (!some_failed) continue;
    for (bp_location* loc = bpt->loc; loc != nullptr; loc = loc->next)
      if (loc->inserted) remove_breakpoint(loc, 1);
    // A write watchpoint on a target that turns out to have none is served by stepping.
    if (bpt->type == bp_hardware_watchpoint && target_can_use_hardware_watchpoint(bpt->type, 1, 0) == 0) {
      // The change of type settles the failure, so error_flag is left alone and the pass can still
      // succeed.
      bpt->type = bp_watchpoint;
      update_watchpoint(bpt, 0);
      continue;
    }
    hw_breakpoint_error = 1;
    fprintf_unfiltered(tmp_error_stream, "Could not insert hardware watchpoint %d.\n", bpt->number);
    error_flag = -1;
  }

  // Locations disabled in shared libraries are no failure, but the user is told of them.
  if (error_flag == 0 && disabled_breaks) {
    target_terminal_ours_for_output();
    long length;
    char* text = ui_file_xstrdup(tmp_error_stream, &length);
    fputs_unfiltered(text, dorv_stderr);
    xfree(text);
  }
  if (error_flag != 0) {
    if (hw_breakpoint_error)
      fprintf_unfiltered(tmp_error_stream,
                         "Could not insert hardware breakpoints:\n"
                         "You may have requested too many hardware breakpoints/watchpoints.\n");
    target_terminal_ours_for_output();
    // The error leaves the function here, and the stream is then freed by the cleanup registered
    // at the top.
    error_stream(tmp_error_stream);
  }
  do_cleanups(old_chain);
  return error_flag;
}

// Plants the locations of write and access watchpoints alone, leaving ordinary breakpoints as they
// are. It returns 0 whatever happens, so a failure shows just in the inserted flags.
int insert_hw_watchpoints() {
  int disabled_breaks = 0, hw_breakpoint_error = 0, process_warning = 0;
  for (breakpoint* bpt = breakpoint_chain; bpt != nullptr; bpt = bpt->next) {
    if (bpt->type != bp_hardware_watchpoint && bpt->type != bp_access_watchpoint) continue;
    if (!breakpoint_enabled(bpt)) continue;
    if (bpt->thread != -1 && !valid_thread_id(bpt->thread)) continue;
    update_watchpoint(bpt, 0);
    for (bp_location* loc = bpt->loc; loc != nullptr; loc = loc->next)
      insert_bp_location(loc, nullptr, &disabled_breaks, &process_warning, &hw_breakpoint_error);
  }
  return 0;
}

// Takes one location out of the program. With mark 1 the location is recorded as out; with mark 0
// inserted stays 1, which detach_breakpoints needs when it cleans another process while the
// current one keeps its breakpoints.
int remove_breakpoint(bp_location* b, int mark) {
  int is = mark == 0 ? 1 : 0;  // the inserted mark left behind
  // The instruction is part of the program and has no shadow to restore, so this counts as success
  // and inserted stays set.
  if (b->owner->enable_state == bp_permanent) return 0;
  if (b->owner->type == bp_none)
    warning(_("attempted to remove apparently deleted breakpoint #%d?"), b->owner->number);

  if (b->kind == bp_loc_software_breakpoint || b->kind == bp_loc_hardware_breakpoint) {
    int val = 0;
    if (overlay_debugging && section_is_overlay(b->section)) {
      // The copy at the load address is removed even when inserted is 0, because insertion plants
      // it before it finds the section unmapped.
      if (!overlay_events_enabled) unplant(b, &b->overlay_placed);
      if (b->inserted) {
        // If the section has been unmapped since, other code may lie at the run address, and
        // writing the shadow back would damage it. The location is then simply marked out.
        if (b->kind == bp_loc_hardware_breakpoint || section_is_mapped(b->section)) val = unplant(b, &b->placed);
      } else {
        val = 0;
      }
    } else if (b->inserted) {
      val = unplant(b, &b->placed);
    }
    // On failure inserted is left unchanged, so the location still counts as planted.
    if (val != 0) return val;
    b->inserted = is;
    return 0;
  }
  if (b->kind == bp_loc_hardware_watchpoint) {
    // The mark changes before the target is asked and the target's answer is not used, so removing
    // a watchpoint reports success in every case.
    b->inserted = is;
    target_remove_watchpoint(b->address, b->length, b->watch_type);
    return 0;
  }
  if (is_process_catchpoint(b->owner) && breakpoint_enabled(b->owner) && !b->duplicate) {
    int val = remove_process_catchpoint(b->owner);
    if (val != 0) return val;
    b->inserted = is;
  }
  return 0;
}

// Stops at the first failure. Locations already taken out have lost their mark, so a later call
// continues with those that remain.
int remove_breakpoints() {
  for (bp_location* b = bp_location_chain; b != nullptr; b = b->chain_next)
    if (b->inserted) {
      int val = remove_breakpoint(b, 1);
      if (val != 0) return val;
    }
  return 0;
}

int remove_hw_watchpoints() {
  for (bp_location* b = bp_location_chain; b != nullptr; b = b->chain_next)
    if (b->inserted && b->kind == bp_loc_hardware_watchpoint) {
      int val = remove_breakpoint(b, 1);
      if (val != 0) return val;
    }
  return 0;
}

// Deleting the planted one of several duplicates leaves the place bare, so a survivor takes over.
// The duplicate marks must already be recomputed without the deleted location: a survivor still
// marked as duplicate is skipped. At most one is planted, then the search ends.
void replant_after_deletion(bp_location* gone) {
  for (bp_location* b = bp_location_chain; b != nullptr; b = b->chain_next) {
    if (b == gone || !same_place(b, gone->address, gone->section) || b->duplicate || !b->enabled ||
        b->library_disabled || b->owner->enable_state == bp_disabled || b->owner->enable_state == bp_call_disabled)
      continue;
    if (b->owner->enable_state == bp_permanent)
      internal_error(__FILE__, __LINE__, _("another breakpoint was inserted on top of a permanent breakpoint"));
    if (b->owner->enable_state != bp_enabled || b->inserted) continue;
    memset(&b->placed, 0, sizeof b->placed);
    b->placed.placed_address = b->address;
    bool hw = b->owner->type == bp_hardware_breakpoint;
    int val = hw ? target_insert_hw_breakpoint(&b->placed) : target_insert_breakpoint(&b->placed);
    if (val != 0) {
      ui_file* tmp_error_stream = mem_fileopen();
      make_cleanup_ui_file_delete(tmp_error_stream);
      if (hw) {
        fprintf_unfiltered(tmp_error_stream,
                           "Cannot insert hardware breakpoint %d.\n"
                           "You may have requested too many hardware breakpoints.\n",
                           b->owner->number);
      } else {
        fprintf_unfiltered(tmp_error_stream, "Cannot insert breakpoint %d.\n", b->owner->number);
        fprintf_filtered(tmp_error_stream, "Error accessing memory address ");
        fputs_filtered(paddress(b->address), tmp_error_stream);
        fprintf_filtered(tmp_error_stream, ": %s.\n", safe_strerror(val));
      }
      fprintf_unfiltered(tmp_error_stream, "The same program may be running in another process.");
      target_terminal_ours_for_output();
      error_stream(tmp_error_stream);
    }
    b->inserted = 1;
    return;
  }
}

// Changes the records alone and writes nothing to the program, for cases where the planted memory
// is gone. Using it while the program still holds the breakpoints would leave them there with no
// record.
void mark_breakpoints_out() {
  for (bp_location* b = bp_location_chain; b != nullptr; b = b->chain_next) b->inserted = 0;
}

// Prepares the table for a new or ended program. The marks go first, so that the deletions below
// do not find locations still recorded as planted.
void breakpoint_init_inferior(inf_context context) {
  mark_breakpoints_out();
  breakpoint* b;
  breakpoint* temp;
  ALL_BREAKPOINTS_SAFE(b, temp) {
    switch (b->type) {
      case bp_call_dummy:
      case bp_watchpoint_scope:
        delete_breakpoint(b);
        break;
      case bp_watchpoint:
      case bp_hardware_watchpoint:
      case bp_read_watchpoint:
      case bp_access_watchpoint:
        // Such a watchpoint depends on the variables of a block, whose frame does not outlive the
        // process. One without a block can be kept, but a value seen in the old run must not be
        // compared with the new one.
        if (b->expression_block != nullptr) {
          delete_breakpoint(b);
        } else if (context == inf_starting) {
          forget_watchpoint_value(b);
        }
        break;
      default:
        break;
    }
  }
}

// An exec replaces the whole memory image, planted instructions included. What can be found again
// in the new program is kept, and addresses belonging to the old one are dropped.
void update_breakpoints_after_exec() {
  mark_breakpoints_out();
  breakpoint* b;
  breakpoint* temp;
  ALL_BREAKPOINTS_SAFE(b, temp) {
    switch (b->type) {
      case bp_finish:
      case bp_catch_fork:
      case bp_catch_vfork:
      case bp_catch_exec:
        break;
      case bp_step_resume:
      case bp_shlib_event:
      case bp_thread_event:
      case bp_overlay_event:
        delete_breakpoint(b);
        break;
      default:
        // Without location text there is nothing from which to work out an address in the new
        // program.
        if (b->location_text == nullptr) delete_breakpoint(b);
        break;
    }
  }
  // This comes after the loop, which deletes breakpoints of type bp_overlay_event and would remove
  // the new one too.
  create_overlay_event_breakpoint("_ovly_debug_event");
}

// Takes the breakpoints out of a process other than the current one, such as a forked child that
// inherited a copy of the planted memory. The target calls act on inferior_ptid, so it is switched
// for the duration and put back afterwards.
int detach_breakpoints(int pid) {
  if (pid == inferior_ptid.pid) error(_("Cannot detach breakpoints of inferior_ptid"));
  ptid_t saved = inferior_ptid;
  inferior_ptid = ptid_t{pid, 0, 0};
  int result = 0;
  for (bp_location* b = bp_location_chain; b != nullptr && result == 0; b = b->chain_next)
    if (b->inserted) result = remove_breakpoint(b, 0);
  inferior_ptid = saved;
  return result;
}

int reattach_breakpoints(int pid) {
  ptid_t saved = inferior_ptid;
  inferior_ptid = ptid_t{pid, 0, 0};
  ui_file* tmp_error_stream = mem_fileopen();
  int dummy1 = 0, dummy2 = 0, dummy3 = 0;
  int result = 0;
  for (bp_location* b = bp_location_chain; b != nullptr && result == 0; b = b->chain_next)
    if (b->inserted) {
      // insert_bp_location skips a location marked as inserted, so the mark is cleared first. A
      // successful planting sets it again.
      b->inserted = 0;
      result = insert_bp_location(b, tmp_error_stream, &dummy1, &dummy2, &dummy3);
    }
  // The collected messages are dropped unread; the caller gets just the code of the first failure.
  ui_file_delete(tmp_error_stream);
  inferior_ptid = saved;
  return result;
}

// Answers from the table, whether or not the breakpoint is planted now. A permanent breakpoint
// decides at once, while an enabled one is just remembered because a permanent one may follow in
// the chain.
breakpoint_here breakpoint_here_p(CORE_ADDR pc) {
  bool any = false;
  for (bp_location* b = bp_location_chain; b != nullptr; b = b->chain_next) {
    if (!breakpoint_kind(b) || b->address != pc || !overlay_rule(b)) continue;
    if (b->owner->enable_state == bp_permanent) return permanent_breakpoint_here;
    if (b->owner->enable_state == bp_enabled) any = true;
  }
  return any ? ordinary_breakpoint_here : no_breakpoint_here;
}

int regular_breakpoint_inserted_here_p(CORE_ADDR pc) {
  for (bp_location* b = bp_location_chain; b != nullptr; b = b->chain_next)
    if (breakpoint_kind(b) && b->inserted && b->address == pc && overlay_rule(b)) return 1;
  return 0;
}

int breakpoint_inserted_here_p(CORE_ADDR pc) {
  return regular_breakpoint_inserted_here_p(pc) || single_step_breakpoint_inserted_here_p(pc);
}

// Hardware breakpoints do not count here, as they leave the instruction in memory unchanged.
// Single-step breakpoints do, since they are planted as software ones.
int software_breakpoint_inserted_here_p(CORE_ADDR pc) {
  for (bp_location* b = bp_location_chain; b != nullptr; b = b->chain_next)
    if (b->kind == bp_loc_software_breakpoint && b->inserted && b->address == pc && overlay_rule(b)) return 1;
  return single_step_breakpoint_inserted_here_p(pc);
}

int breakpoint_thread_match(CORE_ADDR pc, ptid_t ptid) {
  int thread = pid_to_thread_id(ptid);
  for (bp_location* b = bp_location_chain; b != nullptr; b = b->chain_next) {
    if (!breakpoint_kind(b) || b->address != pc || !overlay_rule(b)) continue;
    if (b->owner->enable_state != bp_enabled && b->owner->enable_state != bp_permanent) continue;
    // A thread of -1 stands for any thread. One matching location is enough, even if others at the
    // address belong to different threads.
    if (b->owner->thread == -1 || b->owner->thread == thread) return 1;
  }
  return 0;
}

// Finds the first planted software breakpoint overlapping the range and splits the read around it.
// For 16 bytes at 0x1000 and a 4-byte shadow at 0x1004, bytes 4 to 7 come from the shadow, then
// recursion reads 4 bytes at 0x1000 and 8 at 0x1008. Returns 0 or the failure code of a target
// read.
int read_memory_nobpt(CORE_ADDR memaddr, unsigned char* myaddr, int len) {
  CORE_ADDR pc = 0;
  int bplen = 0;
  if (current_dorvarch == nullptr || current_dorvarch->breakpoint_from_pc == nullptr ||
      dorvarch_breakpoint_from_pc(current_dorvarch, &pc, &bplen) == nullptr)
    return target_read_memory(memaddr, myaddr, len);

  for (bp_location* b = bp_location_chain; b != nullptr; b = b->chain_next) {
    if (b->owner->type == bp_none)
      warning(_("reading through apparently deleted breakpoint #%d?"), b->owner->number);
    // Locations without saved bytes have nothing to put back, and the empty length would also give
    // an empty overlap.
    if (b->kind != bp_loc_software_breakpoint || !b->inserted || b->placed.shadow_len == 0) continue;
    CORE_ADDR bp_addr = b->placed.placed_address;
    CORE_ADDR bp_end = bp_addr + b->placed.shadow_len;
    if (bp_end <= memaddr || bp_addr >= memaddr + static_cast<CORE_ADDR>(len)) continue;

    // The overlapping part comes from the shadow; what lies before and after is read
    // by recursion, which puts back the shadows of other breakpoints in turn.
    CORE_ADDR from = bp_addr > memaddr ? bp_addr : memaddr;
    // The overlap is clipped at both ends. A 4-byte shadow at 0xFFE in a read from 0x1000 gives
    // from 0x1000 and to 0x1002, so copying starts 2 bytes into the shadow.
    CORE_ADDR to = bp_end < memaddr + len ? bp_end : memaddr + len;
    memcpy(myaddr + (from - memaddr), b->placed.shadow_contents + (from - bp_addr), to - from);
    if (from > memaddr) {
      int status = read_memory_nobpt(memaddr, myaddr, static_cast<int>(from - memaddr));
      if (status != 0) return status;
    }
    if (to < memaddr + len) return read_memory_nobpt(to, myaddr + (to - memaddr), static_cast<int>(memaddr + len - to));
    return 0;
  }
  return target_read_memory(memaddr, myaddr, len);
}

// Leaves inserted untouched, so a location that is still planted can be removed later. The
// disabled mark just keeps it from being planted again.
void disable_breakpoints_in_shlibs() {
  for (bp_location* loc = bp_location_chain; loc != nullptr; loc = loc->chain_next) {
    breakpoint* b = loc->owner;
    if ((b->type == bp_breakpoint || b->type == bp_hardware_breakpoint) && !loc->library_disabled &&
        address_in_loaded_library(loc->address))
      loc->library_disabled = 1;
  }
}

void disable_breakpoints_in_unloaded_shlib(so_list* solib) {
  bool warned = false;
  for (bp_location* loc = bp_location_chain; loc != nullptr; loc = loc->chain_next) {
    if (!breakpoint_kind(loc) || loc->library_disabled || !address_in_library(loc->address, solib)) continue;
    loc->library_disabled = 1;
    // The library's memory is gone, so there is nothing to restore. Clearing the mark keeps a
    // later removal from writing to that address.
    loc->inserted = 0;
    if (!warned) {
      target_terminal_ours_for_output();
      warning(_("Temporarily disabling breakpoints for unloaded shared library \"%s\""), library_name(solib));
      warned = true;
    }
  }
}

// There is room for two, enough for an instruction with two possible successors. A third call
// without remove_single_step_breakpoints in between fails the assertion.
void insert_single_step_breakpoint(CORE_ADDR next_pc) {
  bp_target_info** slot;
  if (single_step_breakpoints[0] == nullptr) {
    slot = &single_step_breakpoints[0];
  } else {
    dorv_assert(single_step_breakpoints[1] == NULL);
    slot = &single_step_breakpoints[1];
  }
  auto* placed = static_cast<bp_target_info*>(xcalloc(1, sizeof(bp_target_info)));
  placed->placed_address = next_pc;
  *slot = placed;
  if (target_insert_breakpoint(placed) != 0)
    error(_("Could not insert single-step breakpoint at 0x%s"), paddr_nz(next_pc));
}

void remove_single_step_breakpoints() {
  dorv_assert(single_step_breakpoints[0] != NULL);
  // The loop variable is a reference to the slot itself, so that setting it to null empties the
  // array entry and the next step can use it.
  for (bp_target_info*& slot : single_step_breakpoints) {
    if (slot == nullptr) continue;
    target_remove_breakpoint(slot);
    xfree(slot);
    slot = nullptr;
  }
}

int single_step_breakpoint_inserted_here_p(CORE_ADDR pc) {
  for (bp_target_info* slot : single_step_breakpoints)
    if (slot != nullptr && slot->placed_address == pc) return 1;
  return 0;
}

int default_memory_insert_breakpoint(dorvarch* dorvarch, bp_target_info* bp_tgt) {
  int bplen = 0;
  // The architecture gets the address by pointer and may adjust it, so the read, the write and the
  // later removal use placed_address and not the location's original address.
  const unsigned char* bp = dorvarch != nullptr && dorvarch->breakpoint_from_pc != nullptr
                                ? dorvarch_breakpoint_from_pc(dorvarch, &bp_tgt->placed_address, &bplen)
                                : nullptr;
  if (bp == nullptr) error(_("Software breakpoints not implemented for this target."));
  bp_tgt->shadow_len = bp_tgt->placed_size = bplen;
  // The old bytes must be saved before the write. If they cannot be read, nothing is written, and
  // the failure code goes back to the caller.
  int val = target_read_memory(bp_tgt->placed_address, bp_tgt->shadow_contents, bplen);
  if (val == 0) val = target_write_memory(bp_tgt->placed_address, bp, bplen);
  return val;
}

int default_memory_remove_breakpoint(dorvarch*, bp_target_info* bp_tgt) {
  // Relies on the record filled at insertion: the address as adjusted, the saved bytes and their
  // length.
  return target_write_memory(bp_tgt->placed_address, bp_tgt->shadow_contents, bp_tgt->placed_size);
}

// Goes through the current architecture's own method, so that an architecture can plant
// breakpoints in a way of its own.
int memory_insert_breakpoint(bp_target_info* bp_tgt) {
  return dorvarch_memory_insert_breakpoint(current_dorvarch, bp_tgt);
}

int memory_remove_breakpoint(bp_target_info* bp_tgt) {
  return dorvarch_memory_remove_breakpoint(current_dorvarch, bp_tgt);
}
