// The stop status: which breakpoint locations explain a stop, what run control does about
// them (one fixed table), the breakpoint part of the stop report, and the command lists of
// the breakpoints hit.
#include <cstring>

#include "dorv/breakpoint/breakpoint.h"
#include "dorv/breakpoint/watchpoint.h"
#include "dorv/output/annotate.h"
#include "dorv/cli/script.h"
#include "dorv/errors/errors.h"
#include "dorv/errors/exceptions.h"
#include "dorv/frame/frame.h"
#include "dorv/infrun/infrun.h"
#include "dorv/infrun/thread.h"
#include "dorv/output/pager.h"
#include "dorv/expr/eval.h"
#include "dorv/expr/parse.h"
#include "dorv/lang/language.h"
#include "dorv/target/target.h"
#include "dorv/output/ui_file.h"
#include "dorv/output/ui_out.h"
#include "dorv/text/utils.h"
#include "dorv/value/value.h"
#include "dorv/mi/mi_parse.h"

int executing_breakpoint_commands;

namespace {

// Classes of a chain entry: the rows of the table.
enum bs_class {
  no_effect = 0,
  wp_silent = 1,
  wp_noisy = 2,
  bp_nostop = 3,
  bp_silent = 4,
  bp_noisy = 5,
  long_jump = 6,
  long_resume = 7,
  step_resume = 8,
  shlib_event = 9,
  catch_shlib_event = 10,
  class_last = 11,
};

// New action by class (row) and current action (column).
constexpr bpstat_what_main_action kc = BPSTAT_WHAT_KEEP_CHECKING;
constexpr bpstat_what_main_action ss = BPSTAT_WHAT_STOP_SILENT;
constexpr bpstat_what_main_action sn = BPSTAT_WHAT_STOP_NOISY;
constexpr bpstat_what_main_action sgl = BPSTAT_WHAT_SINGLE;
constexpr bpstat_what_main_action slr = BPSTAT_WHAT_SET_LONGJMP_RESUME;
constexpr bpstat_what_main_action clr = BPSTAT_WHAT_CLEAR_LONGJMP_RESUME;
constexpr bpstat_what_main_action clrs = BPSTAT_WHAT_CLEAR_LONGJMP_RESUME_SINGLE;
constexpr bpstat_what_main_action sr = BPSTAT_WHAT_STEP_RESUME;
constexpr bpstat_what_main_action shl = BPSTAT_WHAT_CHECK_SHLIBS;
constexpr bpstat_what_main_action shlr = BPSTAT_WHAT_CHECK_SHLIBS_CATCH;

const bpstat_what_main_action table[class_last][BPSTAT_WHAT_LAST] = {
    /* no_effect */ {kc, ss, sn, sgl, slr, clr, clrs, sr, shl, shlr},
    /* wp_silent */ {ss, ss, sn, ss, ss, ss, ss, sr, shl, shlr},
    /* wp_noisy */ {sn, sn, sn, sn, sn, sn, sn, sr, shl, shlr},
    /* bp_nostop */ {sgl, ss, sn, sgl, slr, clrs, clrs, sr, shl, shlr},
    /* bp_silent */ {ss, ss, sn, ss, ss, ss, ss, sr, shl, shlr},
    /* bp_noisy */ {sn, sn, sn, sn, sn, sn, sn, sr, shl, shlr},
    /* long_jump */ {slr, ss, sn, slr, slr, sn, sn, sr, shl, shlr},
    /* long_resume */ {clr, ss, sn, clrs, sn, sn, sn, sr, shl, shlr},
    /* step_resume */ {sr, sr, sr, sr, sr, sr, sr, sr, sr, sr},
    /* shlib_event */ {shl, shl, shl, shl, shl, shl, shl, sr, shl, shlr},
    /* catch_shlib_event */ {shlr, shlr, shlr, shlr, shlr, shlr, shlr, sr, shlr, shlr},
};

bs_class class_of(const bpstats* bs) {
  const breakpoint* b = bs->location->owner;
  switch (b->type) {
    case bp_breakpoint:
    case bp_hardware_breakpoint:
    case bp_until:
    case bp_finish:
      if (!bs->stop) return bp_nostop;
      return bs->print ? bp_noisy : bp_silent;
    case bp_watchpoint:
    case bp_hardware_watchpoint:
    case bp_read_watchpoint:
    case bp_access_watchpoint:
      if (!bs->stop) return no_effect;
      return bs->print ? wp_noisy : wp_silent;
    case bp_longjmp: return long_jump;
    case bp_longjmp_resume: return long_resume;
    case bp_step_resume: return bs->stop ? step_resume : bp_nostop;
    case bp_watchpoint_scope:
    case bp_thread_event:
    case bp_overlay_event: return bp_nostop;
    case bp_shlib_event: return shlib_event;
    case bp_catch_load:
    case bp_catch_unload: return bs->stop ? catch_shlib_event : no_effect;
    case bp_catch_fork:
    case bp_catch_vfork:
    case bp_catch_exec:
      if (!bs->stop) return no_effect;
      return bs->print ? bp_noisy : bp_silent;
    case bp_call_dummy: return bp_silent;
    default: return no_effect;
  }
}

bpstats* bpstat_alloc(bp_location* loc, bpstats* cbs) {
  auto* bs = static_cast<bpstats*>(xzalloc(sizeof(bpstats)));
  cbs->next = bs;
  bs->location = loc;
  bs->old_value = nullptr;
  bs->print_it = print_it_normal;
  return bs;
}

void free_old_value(bpstats* bs) {
  if (bs->old_value != nullptr) value_free(bs->old_value);
  bs->old_value = nullptr;
}

void bpstat_free(bpstats* bs) {
  free_old_value(bs);
  free_command_lines(&bs->commands);
  xfree(bs);
}

// The watchpoint's value check of a stop under an error catcher: an error prints its
// message and ends the watchpoint at the next stop.
int checked_watchpoint(bpstats* bs) {
  breakpoint* b = bs->location->owner;
  int result = 0;
  dorv_exception e = try_catch(RETURN_MASK_ALL, [&] { result = watchpoint_check(bs); });
  if (e.reason >= 0) return result;
  fprintf_filtered(dorv_stderr, _("Error evaluating expression for watchpoint %d\n"), b->number);
  exception_print(dorv_stderr, e);
  printf_filtered(_("Watchpoint %d deleted.\n"), b->number);
  b->disposition = disp_del_at_next_stop;
  if (b->related != nullptr) b->related->disposition = disp_del_at_next_stop;
  return 0;
}

// "Old value = ", "New value = " or "Value = " with the values printed as fields.
void print_watch_value(const char* label, const char* field, value* val) {
  ui_out_text(uiout, label);
  ui_out_stream* stb = ui_out_stream_new(uiout);
  cleanup* chain = make_cleanup_ui_out_stream_delete(stb);
  value_print(val, stb->stream, 0, Val_pretty_default);
  ui_out_field_stream(uiout, field, stb);
  do_cleanups(chain);
}

print_stop_action print_watchpoint_stop(bpstats* bs) {
  breakpoint* b = bs->location->owner;
  bool mi = ui_out_is_mi_like_p(uiout);
  switch (b->type) {
    case bp_watchpoint:
    case bp_hardware_watchpoint: {
      if (bs->old_value == nullptr) return PRINT_UNKNOWN;
      annotate_watchpoint(b->number);
      if (mi) ui_out_field_string(uiout, "reason",
                                  async_reason_lookup(EXEC_ASYNC_WATCHPOINT_TRIGGER));
      mention(b);
      cleanup* tuple = make_cleanup_ui_out_tuple_begin_end(uiout, "value");
      print_watch_value("\nOld value = ", "old", bs->old_value);
      free_old_value(bs);
      print_watch_value("\nNew value = ", "new", b->old_value);
      do_cleanups(tuple);
      ui_out_text(uiout, "\n");
      return PRINT_UNKNOWN;
    }
    case bp_read_watchpoint: {
      if (mi) ui_out_field_string(uiout, "reason",
                                  async_reason_lookup(EXEC_ASYNC_READ_WATCHPOINT_TRIGGER));
      mention(b);
      cleanup* tuple = make_cleanup_ui_out_tuple_begin_end(uiout, "value");
      print_watch_value("\nValue = ", "value", b->old_value);
      do_cleanups(tuple);
      ui_out_text(uiout, "\n");
      return PRINT_UNKNOWN;
    }
    default: {  // access
      cleanup* tuple;
      if (bs->old_value != nullptr) {
        annotate_watchpoint(b->number);
        if (mi) ui_out_field_string(uiout, "reason",
                                    async_reason_lookup(EXEC_ASYNC_ACCESS_WATCHPOINT_TRIGGER));
        mention(b);
        tuple = make_cleanup_ui_out_tuple_begin_end(uiout, "value");
        print_watch_value("\nOld value = ", "old", bs->old_value);
        free_old_value(bs);
        print_watch_value("\nNew value = ", "new", b->old_value);
      } else {
        mention(b);
        if (mi) ui_out_field_string(uiout, "reason",
                                    async_reason_lookup(EXEC_ASYNC_ACCESS_WATCHPOINT_TRIGGER));
        tuple = make_cleanup_ui_out_tuple_begin_end(uiout, "value");
        print_watch_value("\nValue = ", "new", b->old_value);
      }
      do_cleanups(tuple);
      ui_out_text(uiout, "\n");
      return PRINT_UNKNOWN;
    }
  }
}

void finish_entry(bpstats* bs, breakpoint* b, int thread_id);

// The location's condition, parsed when the breakpoint was set (in its own language,
// radix and scope), is evaluated in the current frame; a watchpoint of locals reads it in
// its own thread and in the frame its expression belongs to, which is not the current one
// when a callee wrote the watched value. A condition that cannot be evaluated counts as
// true: the program stops.
bool condition_is_false(breakpoint* b, bp_location* bl) {
  int is_false = 0;
  bool own_frame = false;
  dorv_exception e = try_catch(RETURN_MASK_ALL, [&] {
    in_watch_thread own_thread(b);
    frame_info* frame = get_current_frame();
    if (is_watchpoint(b) && frame_id_p(b->watch_frame)) {
      if (frame_info* watched = frame_find_by_id(b->watch_frame); watched != nullptr && watched != frame) {
        frame = watched;
        own_frame = true;
      }
    }
    select_frame(frame);
    is_false = breakpoint_cond_eval(bl->condition);
  });
  if (own_frame) select_frame(get_current_frame());
  if (e.reason < 0) {
    fprintf_filtered(dorv_stderr, _("Error in testing breakpoint condition:\n"));
    exception_print(dorv_stderr, e);
    return false;
  }
  return is_false != 0;
}

print_stop_action print_bp_stop_message(bpstats* bs) {
  switch (bs->print_it) {
    case print_it_noop: return PRINT_UNKNOWN;
    case print_it_done: return PRINT_SRC_AND_LOC;
    default: break;
  }
  if (bs->location == nullptr) return PRINT_UNKNOWN;
  breakpoint* b = bs->location->owner;
  if (b->ops != nullptr && b->ops->print_it != nullptr) return b->ops->print_it(b);
  return print_it_typical(bs);
}

}  // namespace

int breakpoint_cond_eval(expression* exp) {
  value* mark = value_mark();
  int is_false = !value_true(evaluate_expression(exp));
  value_free_to_mark(mark);
  return is_false;
}

print_stop_action print_it_typical(bpstats* bs) {
  bp_location* bl = bs->location;
  breakpoint* b = bl->owner;
  switch (b->type) {
    case bp_breakpoint:
    case bp_hardware_breakpoint:
      if (bl->address != bl->requested_address)
        warning(_("Breakpoint %d address previously adjusted from %s to %s."), b->number,
                hex_string_custom(bl->requested_address, 8), hex_string_custom(bl->address, 8));
      annotate_breakpoint(b->number);
      ui_out_text(uiout, "\nBreakpoint ");
      if (ui_out_is_mi_like_p(uiout)) ui_out_field_string(uiout, "reason",
          async_reason_lookup(EXEC_ASYNC_BREAKPOINT_HIT));
      ui_out_field_int(uiout, "bkptno", b->number);
      ui_out_text(uiout, ", ");
      return PRINT_SRC_AND_LOC;
    case bp_watchpoint:
    case bp_hardware_watchpoint:
    case bp_read_watchpoint:
    case bp_access_watchpoint:
      return print_watchpoint_stop(bs);
    case bp_until:
      if (ui_out_is_mi_like_p(uiout)) ui_out_field_string(uiout, "reason",
          async_reason_lookup(EXEC_ASYNC_LOCATION_REACHED));
      return PRINT_UNKNOWN;
    case bp_finish:
      if (ui_out_is_mi_like_p(uiout)) ui_out_field_string(uiout, "reason",
          async_reason_lookup(EXEC_ASYNC_FUNCTION_FINISHED));
      return PRINT_UNKNOWN;
    case bp_shlib_event:
      printf_filtered(_("Stopped due to shared library event\n"));
      return PRINT_NOTHING;
    case bp_thread_event:
      printf_filtered(_("Thread Event Breakpoint: dorv should not stop!\n"));
      return PRINT_NOTHING;
    case bp_overlay_event:
      printf_filtered(_("Overlay Event Breakpoint: dorv should not stop!\n"));
      return PRINT_NOTHING;
    case bp_catch_load:
      printf_filtered(_("\nCatchpoint %d (loaded %s), "), b->number, b->triggered_library);
      return PRINT_SRC_AND_LOC;
    case bp_catch_unload:
      printf_filtered(_("\nCatchpoint %d (unloaded %s), "), b->number, b->triggered_library);
      return PRINT_SRC_AND_LOC;
    case bp_catch_fork:
      printf_filtered(_("\nCatchpoint %d (forked process %d), "), b->number, b->forked_pid);
      return PRINT_SRC_AND_LOC;
    case bp_catch_vfork:
      printf_filtered(_("\nCatchpoint %d (vforked process %d), "), b->number, b->forked_pid);
      return PRINT_SRC_AND_LOC;
    case bp_catch_exec:
      printf_filtered(_("\nCatchpoint %d (exec'd %s), "), b->number, b->exec_path);
      return PRINT_SRC_AND_LOC;
    default: return PRINT_UNKNOWN;
  }
}

bpstat bpstat_stop_status(CORE_ADDR bp_addr, ptid_t ptid) {
  bpstats root_bs[1];
  root_bs->next = nullptr;
  bpstats* bs = root_bs;
  int thread_id = pid_to_thread_id(ptid);
  bool any_hw_watchpoint = false;
  for (breakpoint* b = breakpoint_chain; b != nullptr; b = b->next)
    if (is_hardware_watchpoint(b)) any_hw_watchpoint = true;
  if (any_hw_watchpoint) watchpoints_triggered();

  for (bp_location* bl = bp_location_chain; bl != nullptr; bl = bl->chain_next) {
    breakpoint* b = bl->owner;
    if (b == nullptr) internal_error(__FILE__, __LINE__, _("%s: Assertion `%s' failed."), "bpstat_stop_status", "b");
    if (!breakpoint_enabled(b) && b->enable_state != bp_permanent) continue;
    if (is_hardware_watchpoint(b) && b->watch_triggered == watch_triggered_no) continue;
    // A hardware watchpoint is checked once, whichever of its spans fired.
    if (is_hardware_watchpoint(b) && bl != b->loc) continue;
    if (b->type == bp_catch_load || b->type == bp_catch_unload) continue;
    if (is_watchpoint(b)) {
      bs = bpstat_alloc(bl, bs);
      bs->stop = 1;
      bs->print = 1;
      bool must_check = b->type == bp_watchpoint || b->watch_triggered == watch_triggered_yes ||
                        (b->watch_triggered == watch_triggered_unknown && b->type == bp_hardware_watchpoint);
      if (!must_check) {
        bs->print_it = print_it_noop;
        bs->stop = 0;
        continue;
      }
      // A write to a pointer that a read or access watchpoint goes through is no read or
      // access of its value: the value it now stands for becomes the old value, and its
      // spans are planted again below.
      if (b->watch_triggered == watch_triggered_yes && leading_span_triggered(b)) {
        if (checked_watchpoint(bs) == WP_DELETED) {
          bs->print_it = print_it_done;
          finish_entry(bs, b, thread_id);
          continue;
        }
        bs->print_it = print_it_noop;
        bs->stop = 0;
        continue;
      }
      switch (checked_watchpoint(bs)) {
        case WP_DELETED:
          bs->print_it = print_it_done;
          break;
        case WP_VALUE_CHANGED:
          // A read watch fires on writes too: a changed value means a write.
          if (b->type == bp_read_watchpoint) {
            bs->print_it = print_it_noop;
            bs->stop = 0;
            continue;
          }
          ++b->hit_count;
          break;
        case WP_VALUE_NOT_CHANGED:
          if (b->type == bp_watchpoint || b->type == bp_hardware_watchpoint) {
            bs->print_it = print_it_noop;
            bs->stop = 0;
            continue;
          }
          ++b->hit_count;
          break;
        default:  // the check failed and deleted it
          bs->print_it = print_it_done;
          break;
      }
      finish_entry(bs, b, thread_id);
      continue;
    }
    if (b->type == bp_catch_fork || b->type == bp_catch_vfork || b->type == bp_catch_exec) {
      int pid = ptid_get_pid(inferior_ptid);
      if (b->type == bp_catch_fork && !inferior_has_forked(pid, &b->forked_pid)) continue;
      if (b->type == bp_catch_vfork && !inferior_has_vforked(pid, &b->forked_pid)) continue;
      if (b->type == bp_catch_exec) {
        char* path = nullptr;
        if (!inferior_has_execd(pid, &path)) continue;
        xfree(b->exec_path);
        b->exec_path = path;
      }
    } else if (bl->address != bp_addr) {
      continue;
    }

    bs = bpstat_alloc(bl, bs);
    bs->stop = 1;
    bs->print = 1;
    ++b->hit_count;
    finish_entry(bs, b, thread_id);
  }

  for (bpstats* e = root_bs->next; e != nullptr; e = e->next)
    if (e->stop) return root_bs->next;
  // Nothing stops: the spans of the watchpoints follow their new values. Planting them
  // again replaces every hardware watchpoint's locations, so no entry may keep one.
  bool respan = false;
  for (bpstats* e = root_bs->next; e != nullptr; e = e->next)
    if (e->location != nullptr && is_hardware_watchpoint(e->location->owner)) {
      e->location = nullptr;
      respan = true;
    }
  if (respan) {
    remove_breakpoints();
    insert_breakpoints();
  }
  return root_bs->next;
}

namespace {

// The most a function may take off its caller's stack as it returns (`ret $N`).
constexpr CORE_ADDR kMaxCalleePop = 0xffff;

// Whether the current frame is the one the breakpoint is for. The breakpoints with a frame
// sit where a caller resumes (finish, a step over a call, a local watchpoint's scope),
// and a callee that pops its own arguments (`ret $4` of a function that returns through
// a hidden pointer) leaves the stack that much above where the caller's unwinding
// information has it at that one pc, until the caller's next instruction takes the bytes
// back: the caller is then seen a few bytes outer, in the same function. A deeper instance
// of the function (a recursive call returning) is inner and never meets it.
bool in_breakpoint_frame(const breakpoint* b) {
  frame_id current = get_frame_id(get_current_frame());
  if (frame_id_eq(b->frame, current)) return true;
  return b->frame.stack_addr_p && current.stack_addr_p && b->frame.code_addr_p && current.code_addr_p &&
         b->frame.code_addr == current.code_addr && !b->frame.special_addr_p && !current.special_addr_p &&
         current.stack_addr > b->frame.stack_addr && current.stack_addr - b->frame.stack_addr <= kMaxCalleePop;
}

// The frame, condition, thread and ignore-count steps of one entry, and its commands.
void finish_entry(bpstats* bs, breakpoint* b, int thread_id) {
  // A watchpoint keeps its condition in its first location, which the check of its value
  // may have made anew.
  bp_location* cond_loc = is_watchpoint(b) ? b->loc : bs->location;
  bool other_frame = frame_id_p(b->frame) && !in_breakpoint_frame(b);
  // The program is leaving the frame of a local watchpoint: it is checked now.
  if (!other_frame && b->type == bp_watchpoint_scope && b->related != nullptr)
    b->related->watch_triggered = watch_triggered_yes;
  if (other_frame) {
    bs->stop = 0;
  } else if (cond_loc != nullptr && cond_loc->condition != nullptr && b->disposition != disp_del_at_next_stop &&
             condition_is_false(b, cond_loc)) {
    bs->stop = 0;
    --b->hit_count;
  } else if (b->thread != -1 && b->thread != thread_id) {
    bs->stop = 0;
    --b->hit_count;
  } else if (b->ignore_count > 0) {
    b->ignore_count--;
    annotate_ignore_count_change();
    bs->stop = 0;
  } else if (b->type == bp_thread_event || b->type == bp_overlay_event) {
    bs->stop = 0;
  } else {
    if (b->disposition == disp_disable) b->enable_state = bp_disabled;
    if (b->silent) bs->print = 0;
    command_line* commands = b->commands;
    if (commands != nullptr && commands->text != nullptr &&
        (std::strcmp(commands->text, "silent") == 0 || (xdb_commands && std::strcmp(commands->text, "Q") == 0))) {
      commands = commands->next;
      bs->print = 0;
    }
    bs->commands = copy_command_lines(commands);
  }
  if (!bs->stop || !bs->print) bs->print_it = print_it_noop;
}

}  // namespace

struct bpstat_what bpstat_what(bpstat bs) {
  struct bpstat_what retval;
  retval.main_action = BPSTAT_WHAT_KEEP_CHECKING;
  retval.call_dummy = 0;
  for (; bs != nullptr; bs = bs->next) {
    if (bs->location == nullptr || bs->location->owner == nullptr || bs->location->owner->type == bp_none) continue;
    if (bs->location->owner->type == bp_call_dummy) retval.call_dummy = 1;
    retval.main_action = table[class_of(bs)][retval.main_action];
  }
  return retval;
}

print_stop_action bpstat_print(bpstat bs) {
  for (; bs != nullptr; bs = bs->next) {
    print_stop_action val = print_bp_stop_message(bs);
    if (val == PRINT_SRC_ONLY || val == PRINT_SRC_AND_LOC || val == PRINT_NOTHING) return val;
  }
  return PRINT_UNKNOWN;
}

void bpstat_clear(bpstat* bsp) {
  if (bsp == nullptr) return;
  bpstat p = *bsp;
  while (p != nullptr) {
    bpstat q = p->next;
    bpstat_free(p);
    p = q;
  }
  *bsp = nullptr;
}

bpstat bpstat_copy(bpstat bs) {
  bpstat retval = nullptr;
  bpstat p = nullptr;
  for (; bs != nullptr; bs = bs->next) {
    auto* tmp = static_cast<bpstats*>(xmalloc(sizeof(bpstats)));
    std::memcpy(tmp, bs, sizeof *tmp);
    tmp->commands = copy_command_lines(bs->commands);
    if (bs->old_value != nullptr) {
      tmp->old_value = value_copy(bs->old_value);
      release_value(tmp->old_value);
    }
    tmp->next = nullptr;
    if (p == nullptr)
      retval = tmp;
    else
      p->next = tmp;
    p = tmp;
  }
  return retval;
}

bpstat bpstat_find_breakpoint(bpstat bsp, breakpoint* b) {
  for (; bsp != nullptr; bsp = bsp->next)
    if (bsp->location != nullptr && bsp->location->owner == b) return bsp;
  return nullptr;
}

breakpoint* bpstat_find_step_resume_breakpoint(bpstat bsp) {
  if (bsp == nullptr)
    internal_error(__FILE__, __LINE__, _("%s: Assertion `%s' failed."), "bpstat_find_step_resume_breakpoint",
                   "bsp != NULL");
  int current_thread = pid_to_thread_id(inferior_ptid);
  for (; bsp != nullptr; bsp = bsp->next)
    if (bsp->location != nullptr && bsp->location->owner->type == bp_step_resume &&
        (bsp->location->owner->thread == current_thread || bsp->location->owner->thread == -1))
      return bsp->location->owner;
  internal_error(__FILE__, __LINE__, _("No step_resume breakpoint found."));
}

int bpstat_num(bpstat* bsp, int* num) {
  if (*bsp == nullptr) return 0;
  bp_location* loc = (*bsp)->location;
  *bsp = (*bsp)->next;
  if (loc == nullptr) return -1;
  *num = loc->owner->number;
  return 1;
}

void bpstat_clear_actions(bpstat bs) {
  for (; bs != nullptr; bs = bs->next) {
    free_command_lines(&bs->commands);
    free_old_value(bs);
  }
}

int bpstat_should_step() {
  for (breakpoint* b = breakpoint_chain; b != nullptr; b = b->next)
    if (breakpoint_enabled(b) && b->type == bp_watchpoint) return 1;
  return 0;
}

void bpstat_get_triggered_catchpoints(bpstat ep_list, bpstat* cp_list) {
  bpstat_clear(cp_list);
  bpstats root_bs[1];
  root_bs->next = nullptr;
  bpstats* tail = root_bs;
  for (bpstat bs = ep_list; bs != nullptr; bs = bs->next) {
    if (bs->location == nullptr) continue;
    breakpoint* b = bs->location->owner;
    if (b->type != bp_catch_load && b->type != bp_catch_unload) continue;
    tail = bpstat_alloc(bs->location, tail);
    xfree(b->triggered_library);
    b->triggered_library = nullptr;
  }
  *cp_list = root_bs->next;
}

void bpstat_do_actions(bpstat* bsp) {
  if (executing_breakpoint_commands) return;
  executing_breakpoint_commands = 1;
  struct restore_flag {
    ~restore_flag() { executing_breakpoint_commands = 0; }
  } guard;
  // A command that resumes the program starts the lists of the new stop afresh.
  while (true) {
    bpstat bs = *bsp;
    breakpoint_proceeded = 0;
    bool restarted = false;
    for (; bs != nullptr; bs = bs->next) {
      // The list is taken out of the entry, so that it runs once.
      command_line* head = bs->commands;
      bs->commands = nullptr;
      cleanup* old_chain = make_cleanup_free_command_lines(&head);
      for (command_line* cmd = head; cmd != nullptr; cmd = cmd->next) {
        execute_control_command(cmd);
        if (breakpoint_proceeded) break;
      }
      do_cleanups(old_chain);
      if (breakpoint_proceeded) {
        restarted = true;
        break;
      }
    }
    if (!restarted) break;
  }
}

void breakpoint_auto_delete_hit(bpstat bs) {
  for (; bs != nullptr; bs = bs->next)
    if (bs->location != nullptr && bs->location->owner->disposition == disp_del && bs->stop)
      delete_breakpoint(bs->location->owner);
}

void delete_momentary_breakpoints() {
  breakpoint* b;
  breakpoint* temp;
  ALL_BREAKPOINTS_SAFE(b, temp) {
    if (b->disposition == disp_del_at_next_stop) delete_breakpoint(b);
  }
}

void breakpoint_auto_delete(bpstat bs) {
  breakpoint_auto_delete_hit(bs);
  delete_momentary_breakpoints();
}

// A deleted breakpoint's entries in the last stop lose their location but keep their
// commands, so that a temporary breakpoint still runs its commands after its stop.
void stop_bpstat_forget_breakpoint(breakpoint* b) {
  for (bpstat bs = stop_bpstat; bs != nullptr; bs = bs->next)
    if (bs->location != nullptr && bs->location->owner == b) {
      bs->location = nullptr;
      free_old_value(bs);
    }
}

// A location freed while its breakpoint lives on (its locations re-resolved) leaves the
// last stop's entries the same way.
void stop_bpstat_forget_location(bp_location* loc) {
  for (bpstat bs = stop_bpstat; bs != nullptr; bs = bs->next)
    if (bs->location == loc) {
      bs->location = nullptr;
      free_old_value(bs);
    }
}

void run_stop_bpstat_actions() { bpstat_do_actions(&stop_bpstat); }
void clear_stop_bpstat_actions() { bpstat_clear_actions(stop_bpstat); }
