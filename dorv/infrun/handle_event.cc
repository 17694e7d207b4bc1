// Stop-event handling: waiting for the target's events and deciding, one event at a time,
// whether the command is complete or the program must go on (step once more inside a
// line, run through a call to a breakpoint at its return, step past a breakpoint, or
// simply continue).
#include <cstring>
#include <string>

#include "dorv/arch/dorvarch.h"
#include "dorv/arch/registry.h"
#include "dorv/breakpoint/breakpoint.h"
#include "dorv/shell/defs.h"
#include "dorv/errors/errors.h"
#include "dorv/shell/event_top.h"
#include "dorv/errors/exceptions.h"
#include "dorv/frame/frame.h"
#include "dorv/infrun/infrun.h"
#include "dorv/infrun/infrun_internal.h"
#include "dorv/infrun/thread.h"
#include "dorv/shell/interps.h"
#include "dorv/shell/observer.h"
#include "dorv/objfiles/solib.h"
#include "dorv/objfiles/symfile.h"
#include "dorv/output/pager.h"
#include "dorv/lang/language.h"
#include "dorv/symtab/block.h"
#include "dorv/symtab/pc_lookup.h"
#include "dorv/target/dcache.h"
#include "dorv/target/exec.h"
#include "dorv/target/target.h"
#include "dorv/output/ui_file.h"
#include "dorv/text/utils.h"
#include "dorv/value/regcache.h"
#include "dorv/types/dorvtypes.h"
#include "dorv/value/value.h"

namespace {

ptid_t target_last_wait_ptid = {-1, 0, 0};
target_waitstatus target_last_waitstatus;
execution_control_state async_ecss;
execution_control_state* async_ecs;

void delete_step_resume_breakpoint_cleanup(void*) { delete_step_resume_breakpoint(&step_resume_breakpoint); }

void stop_stepping(execution_control_state* ecs) {
  infrun_debug("stop_stepping\n");
  ecs->wait_some_more = 0;
}

void prepare_to_wait(execution_control_state* ecs) {
  infrun_debug("prepare_to_wait\n");
  if (ecs->infwait_state == infwait_normal_state) {
    registers_changed();
    ecs->waiton_ptid = minus_one_ptid;
    ecs->wp = &ecs->ws;
  }
  ecs->wait_some_more = 1;
}

void keep_going(execution_control_state* ecs) {
  prev_pc = read_pc();
  if (stepping_over_breakpoint && stop_signal != TARGET_SIGNAL_TRAP) {
    // A signal arrived while stepping off a breakpoint: deliver it with the breakpoints
    // still out, and step again afterwards.
  } else {
    // The step off a breakpoint runs with the write and access watchpoints still
    // planted, so what that one instruction does to their values is seen.
    if (ecs->expect_another_trap) remove_breakpoints();
    dorv_exception e = try_catch(RETURN_MASK_ERROR, [ecs] {
      if (ecs->expect_another_trap)
        insert_hw_watchpoints();
      else
        insert_breakpoints();
    });
    if (e.reason < 0) {
      // The stop that follows would otherwise give no reason for itself.
      exception_print(dorv_stderr, e);
      stop_stepping(ecs);
      return;
    }
    stepping_over_breakpoint = ecs->expect_another_trap;
    if (stop_signal == TARGET_SIGNAL_TRAP && !signal_pass_state(TARGET_SIGNAL_TRAP)) stop_signal = TARGET_SIGNAL_0;
  }
  resume(currently_stepping(ecs), stop_signal);
  prepare_to_wait(ecs);
}

void context_switch(execution_control_state* ecs) {
  infrun_debug("Switching context from %s ", target_pid_to_str(inferior_ptid));
  if (debug_infrun) fprintf_unfiltered(dorv_stdlog, "to %s\n", target_pid_to_str(ecs->ptid));
  if (in_thread_list(inferior_ptid) && in_thread_list(ecs->ptid)) {
    infrun_thread_state saved = {prev_pc,
                                 step_resume_breakpoint,
                                 step_range_start,
                                 step_range_end,
                                 step_frame_id,
                                 ecs->step_start_line,
                                 ecs->step_start_symtab,
                                 stepping_over_breakpoint,
                                 ecs->longjmp_in_progress,
                                 ecs->expect_another_trap,
                                 ecs->stepping_through_solib_after_catch,
                                 ecs->stepping_through_solib_catchpoints};
    save_infrun_state(inferior_ptid, saved);
    infrun_thread_state loaded{};
    load_infrun_state(ecs->ptid, &loaded);
    prev_pc = loaded.prev_pc;
    step_resume_breakpoint = loaded.step_resume_breakpoint;
    step_range_start = loaded.step_range_start;
    step_range_end = loaded.step_range_end;
    step_frame_id = loaded.step_frame_id;
    ecs->step_start_line = loaded.step_start_line;
    ecs->step_start_symtab = loaded.step_start_symtab;
    stepping_over_breakpoint = loaded.stepping_over_breakpoint;
    ecs->longjmp_in_progress = loaded.longjmp_in_progress;
    ecs->expect_another_trap = loaded.expect_another_trap;
    ecs->stepping_through_solib_after_catch = loaded.solib_catch_pending;
    ecs->stepping_through_solib_catchpoints = loaded.solib_catch_bpstat;
  }
  switch_to_thread(ecs->ptid);
}

void insert_step_resume_breakpoint_at_sal(symtab_and_line sr_sal, frame_id sr_id) {
  if (step_resume_breakpoint != nullptr)
    internal_error(__FILE__, __LINE__, _("%s: Assertion `%s' failed."), "insert_step_resume_breakpoint_at_sal",
                   "step_resume_breakpoint == NULL");
  infrun_debug("inserting step-resume breakpoint at 0x%s\n", paddr_nz(sr_sal.pc));
  step_resume_breakpoint = set_momentary_breakpoint(sr_sal, sr_id, bp_step_resume);
}

void insert_step_resume_breakpoint_at_frame(frame_info* step_frame) {
  symtab_and_line sr_sal{};
  sr_sal.pc = dorvarch_addr_bits_remove(current_dorvarch, get_frame_pc(step_frame));
  insert_step_resume_breakpoint_at_sal(sr_sal, get_frame_id(step_frame));
}

void insert_step_resume_breakpoint_at_caller(frame_info* next_frame) {
  frame_id caller_id = frame_unwind_id(next_frame);
  if (!frame_id_p(caller_id))
    internal_error(__FILE__, __LINE__, _("%s: Assertion `%s' failed."), "insert_step_resume_breakpoint_at_caller",
                   "frame_id_p (frame_unwind_id (next_frame))");
  symtab_and_line sr_sal{};
  sr_sal.pc = dorvarch_addr_bits_remove(current_dorvarch, frame_pc_unwind(next_frame));
  insert_step_resume_breakpoint_at_sal(sr_sal, caller_id);
}

void end_stepping_range(execution_control_state* ecs) {
  stop_step = 1;
  print_stop_reason(END_STEPPING_RANGE, 0);
  stop_stepping(ecs);
}

void step_into_function(execution_control_state* ecs) {
  symtab_and_line sal = find_pc_line(stop_pc, 0);
  if (sal.symtab == nullptr || sal.symtab->language != language_asm)
    ecs->func_start = dorvarch_skip_prologue(current_dorvarch, ecs->func_start);
  symtab_and_line func_sal = find_pc_line(ecs->func_start, 0);
  ecs->stop_sal = func_sal;
  if (func_sal.end != 0 && func_sal.pc != ecs->func_start && func_sal.end < ecs->func_end)
    ecs->func_start = func_sal.end;
  if (dorvarch_adjust_breakpoint_address_p(current_dorvarch))
    ecs->func_start = dorvarch_adjust_breakpoint_address(current_dorvarch, ecs->func_start);
  if (ecs->func_start == stop_pc) {
    end_stepping_range(ecs);
    return;
  }
  symtab_and_line sr_sal{};
  sr_sal.pc = ecs->func_start;
  insert_step_resume_breakpoint_at_sal(sr_sal, null_frame_id);
  // The step range becomes empty, so that the breakpoint's stop ends the step.
  step_range_end = step_range_start;
  keep_going(ecs);
}

// Whether the stop is at a breakpoint the debugger keeps for its own events.
bool stopped_at_internal_event(bpstat bs) {
  for (; bs != nullptr; bs = bs->next) {
    if (bs->location == nullptr) continue;
    bptype type = bs->location->owner->type;
    if (type == bp_thread_event || type == bp_shlib_event || type == bp_overlay_event) return true;
  }
  return false;
}

// Step 9 of the event: the stepping decisions, each ending the event by keeping going or
// stopping.
void process_stepping(execution_control_state* ecs) {
  if (ecs->stepping_through_solib_after_catch) {
    ecs->stepping_through_solib_after_catch = 0;
    bpstat_clear(&stop_bpstat);
    stop_bpstat = bpstat_copy(ecs->stepping_through_solib_catchpoints);
    bpstat_clear(&ecs->stepping_through_solib_catchpoints);
    stop_print_frame = 1;
    infrun_debug("step past dynamic linker\n");
    stop_stepping(ecs);
    return;
  }
  if (step_resume_breakpoint != nullptr) {
    keep_going(ecs);
    return;
  }
  if (step_range_end == 0) {
    infrun_debug("no stepping, continue\n");
    keep_going(ecs);
    return;
  }
  if (stop_pc >= step_range_start && stop_pc < step_range_end) {
    infrun_debug("stepping inside range [0x%s-0x%s]\n", paddr_nz(step_range_start), paddr_nz(step_range_end));
    keep_going(ecs);
    return;
  }
  // A stepping thread is let run while another thread's event is dealt with, and may meet
  // an event breakpoint of the thread library or the dynamic linker on its way (its thread
  // ending): the step goes on to where that event function returns, never ending inside it.
  if (step_range_end != 1 && stopped_at_internal_event(stop_bpstat)) {
    infrun_debug("stepped into an internal event breakpoint\n");
    frame_info* frame = get_current_frame();
    if (frame_id_p(frame_unwind_id(frame))) insert_step_resume_breakpoint_at_caller(frame);
    keep_going(ecs);
    return;
  }
  if (step_over_calls == STEP_OVER_UNDEBUGGABLE && in_solib_dynsym_resolve_code(stop_pc)) {
    infrun_debug("stepped into dynsym resolve code\n");
    keep_going(ecs);
    return;
  }
  frame_info* frame = get_current_frame();
  if (step_range_end != 1 && (step_over_calls == STEP_OVER_UNDEBUGGABLE || step_over_calls == STEP_OVER_ALL) &&
      get_frame_type(frame) == SIGTRAMP_FRAME) {
    infrun_debug("stepped into signal trampoline\n");
    keep_going(ecs);
    return;
  }
  // A function without lines that the dynamic linker calls while it binds a symbol (the
  // resolver of an indirect function, on a call's first use) is part of the binding: run
  // back into the linker and go on stepping through it to the function bound.
  if (step_over_calls == STEP_OVER_UNDEBUGGABLE && find_pc_line(stop_pc, 0).line == 0 &&
      in_solib_dynsym_resolve_code(frame_pc_unwind(frame))) {
    infrun_debug("stepped into a function the dynamic linker calls\n");
    insert_step_resume_breakpoint_at_caller(frame);
    keep_going(ecs);
    return;
  }
  if (!frame_id_eq(get_frame_id(frame), step_frame_id) && frame_id_eq(frame_unwind_id(frame), step_frame_id)) {
    infrun_debug("stepped into subroutine\n");
    if (step_over_calls == STEP_OVER_NONE ||
        (step_range_end == 1 && in_prologue(prev_pc, ecs->func_start))) {
      end_stepping_range(ecs);
      return;
    }
    if (step_over_calls == STEP_OVER_ALL) {
      insert_step_resume_breakpoint_at_caller(frame);
      keep_going(ecs);
      return;
    }
    CORE_ADDR real_stop_pc = skip_language_trampoline(frame, stop_pc);
    if (real_stop_pc == 0) real_stop_pc = dorvarch_skip_trampoline_code(current_dorvarch, frame, stop_pc);
    if (real_stop_pc != 0) ecs->func_start = real_stop_pc;
    if (in_solib_dynsym_resolve_code(ecs->func_start)) {
      symtab_and_line sr_sal{};
      sr_sal.pc = ecs->func_start;
      insert_step_resume_breakpoint_at_sal(sr_sal, null_frame_id);
      keep_going(ecs);
      return;
    }
    symtab_and_line tmp_sal = find_pc_line(ecs->func_start, 0);
    if (tmp_sal.line != 0) {
      step_into_function(ecs);
      return;
    }
    if (step_over_calls == STEP_OVER_UNDEBUGGABLE && step_stop_if_no_debug) {
      end_stepping_range(ecs);
      return;
    }
    insert_step_resume_breakpoint_at_caller(frame);
    keep_going(ecs);
    return;
  }
  if (dorvarch_in_solib_return_trampoline(current_dorvarch, stop_pc, ecs->func_name)) {
    CORE_ADDR real_stop_pc = dorvarch_skip_trampoline_code(current_dorvarch, frame, stop_pc);
    infrun_debug("stepped into solib return tramp\n");
    if (real_stop_pc != 0) {
      symtab_and_line sr_sal{};
      sr_sal.pc = real_stop_pc;
      insert_step_resume_breakpoint_at_sal(sr_sal, null_frame_id);
      keep_going(ecs);
      return;
    }
  }
  ecs->stop_sal = find_pc_line(stop_pc, 0);
  if (step_over_calls == STEP_OVER_UNDEBUGGABLE && ecs->func_name == nullptr && ecs->stop_sal.line == 0) {
    infrun_debug("stepped into undebuggable function\n");
    if (!step_stop_if_no_debug && frame_id_p(frame_unwind_id(frame))) {
      insert_step_resume_breakpoint_at_caller(frame);
      keep_going(ecs);
      return;
    }
    end_stepping_range(ecs);
    return;
  }
  if (step_range_end == 1) {
    infrun_debug("stepi/nexti\n");
    end_stepping_range(ecs);
    return;
  }
  if (ecs->stop_sal.line == 0) {
    infrun_debug("no line number info\n");
    end_stepping_range(ecs);
    return;
  }
  if (ecs->stop_sal.pc == stop_pc &&
      (ecs->step_start_line != ecs->stop_sal.line || ecs->step_start_symtab != ecs->stop_sal.symtab)) {
    infrun_debug("stepped to a different line\n");
    end_stepping_range(ecs);
    return;
  }
  // The middle of a line, or the start of the same line again: step through its range.
  // A row of the same line that begins where the range just left ends (compilers write a
  // line as several rows, one per column) continues that range instead of replacing it, so
  // that the range of `until`, which starts at the function's start, still holds a loop.
  bool continues_range = ecs->stop_sal.pc == step_range_end && ecs->stop_sal.line == ecs->step_start_line &&
                         ecs->stop_sal.symtab == ecs->step_start_symtab &&
                         frame_id_eq(get_frame_id(frame), step_frame_id);
  if (!continues_range) step_range_start = ecs->stop_sal.pc;
  step_range_end = ecs->stop_sal.end;
  step_frame_id = get_frame_id(frame);
  ecs->step_start_line = ecs->stop_sal.line;
  ecs->step_start_symtab = ecs->stop_sal.symtab;
  infrun_debug("keep going\n");
  keep_going(ecs);
}

// Step 8: what the breakpoints of the stop ask for.
void process_event_stop_test(execution_control_state* ecs) {
  struct bpstat_what what = bpstat_what(stop_bpstat);
  if (what.call_dummy) stop_stack_dummy = 1;
  switch (what.main_action) {
    case BPSTAT_WHAT_SET_LONGJMP_RESUME: {
      infrun_debug("BPSTAT_WHAT_SET_LONGJMP_RESUME\n");
      disable_longjmp_breakpoint();
      CORE_ADDR jmp_buf_pc;
      if (dorvarch_get_longjmp_target_p(current_dorvarch) &&
          dorvarch_get_longjmp_target(current_dorvarch, get_current_frame(), &jmp_buf_pc)) {
        delete_step_resume_breakpoint(&step_resume_breakpoint);
        set_longjmp_resume_breakpoint(jmp_buf_pc, null_frame_id);
        ecs->longjmp_in_progress = 1;
      }
      keep_going(ecs);
      return;
    }
    case BPSTAT_WHAT_CLEAR_LONGJMP_RESUME:
    case BPSTAT_WHAT_CLEAR_LONGJMP_RESUME_SINGLE:
      infrun_debug("BPSTAT_WHAT_CLEAR_LONGJMP_RESUME\n");
      disable_longjmp_breakpoint();
      ecs->longjmp_in_progress = 0;
      if (what.main_action == BPSTAT_WHAT_CLEAR_LONGJMP_RESUME_SINGLE) ecs->expect_another_trap = 1;
      break;
    case BPSTAT_WHAT_SINGLE:
      infrun_debug("BPSTAT_WHAT_SINGLE\n");
      ecs->expect_another_trap = 1;
      break;
    case BPSTAT_WHAT_STOP_NOISY:
      infrun_debug("BPSTAT_WHAT_STOP_NOISY\n");
      stop_print_frame = 1;
      stop_stepping(ecs);
      return;
    case BPSTAT_WHAT_STOP_SILENT:
      infrun_debug("BPSTAT_WHAT_STOP_SILENT\n");
      stop_print_frame = 0;
      stop_stepping(ecs);
      return;
    case BPSTAT_WHAT_STEP_RESUME:
      infrun_debug("BPSTAT_WHAT_STEP_RESUME\n");
      if (step_resume_breakpoint == nullptr)
        step_resume_breakpoint = bpstat_find_step_resume_breakpoint(stop_bpstat);
      delete_step_resume_breakpoint(&step_resume_breakpoint);
      if (ecs->step_after_step_resume_breakpoint) {
        ecs->step_after_step_resume_breakpoint = 0;
        ecs->expect_another_trap = 1;
        keep_going(ecs);
        return;
      }
      break;
    case BPSTAT_WHAT_CHECK_SHLIBS:
    case BPSTAT_WHAT_CHECK_SHLIBS_CATCH:
      infrun_debug("BPSTAT_WHAT_CHECK_SHLIBS\n");
      remove_breakpoints();
      target_terminal_ours_for_output();
      solib_add(nullptr, 0, &current_target, auto_solib_add);
      target_terminal_inferior();
      if (stop_on_solib_events || stop_stack_dummy) {
        stop_stepping(ecs);
        return;
      }
      ecs->expect_another_trap = 1;
      break;
    default: break;
  }
  process_stepping(ecs);
}

// Step 7k: a signal that no breakpoint or step explains.
void handle_random_signal(execution_control_state* ecs) {
  infrun_debug("random signal %d\n", stop_signal);
  stopped_by_random_signal = 1;
  if (signal_print_state(stop_signal)) {
    target_terminal_ours_for_output();
    print_stop_reason(SIGNAL_RECEIVED, stop_signal);
  }
  if (signal_stop_state(stop_signal)) {
    stop_stepping(ecs);
    return;
  }
  if (signal_print_state(stop_signal)) target_terminal_inferior();
  if (!signal_pass_state(stop_signal)) stop_signal = TARGET_SIGNAL_0;

  if (prev_pc == read_pc() && breakpoint_here_p(read_pc()) != no_breakpoint_here &&
      !breakpoint_inserted_here_p(read_pc()) && step_resume_breakpoint == nullptr) {
    // Stepping off a breakpoint when the signal came: come back here after the handler.
    insert_step_resume_breakpoint_at_frame(get_current_frame());
    ecs->step_after_step_resume_breakpoint = 1;
  } else if (step_range_end != 0 && stop_signal != TARGET_SIGNAL_0 && stop_pc >= step_range_start &&
             stop_pc < step_range_end && frame_id_eq(get_frame_id(get_current_frame()), step_frame_id) &&
             step_resume_breakpoint == nullptr) {
    // The handler returns here; the step goes on from there.
    insert_step_resume_breakpoint_at_frame(get_current_frame());
  }
  keep_going(ecs);
}

// A fork or exec event stops only for a catchpoint that explains it.
// The program became another: its breakpoints, executable and symbols are the new
// program's from here on.
void follow_exec(ptid_t ptid, const std::string& execd_pathname) {
  update_breakpoints_after_exec();
  if (step_resume_breakpoint != nullptr) {
    delete_step_resume_breakpoint(&step_resume_breakpoint);
  }
  step_range_start = 0;
  step_range_end = 0;
  printf_unfiltered(_("Executing new program: %s\n"), execd_pathname.c_str());
  dorv_flush(dorv_stdout);
  generic_mourn_inferior();
  // The old program's threads went with it: the new one starts with one, the process.
  init_thread_list();
  inferior_ptid = ptid;
  std::string path = execd_pathname;
  if (dorv_sysroot != nullptr && *dorv_sysroot != '\0') path = std::string(dorv_sysroot) + path;
  // The old program's libraries are forgotten before the new program's symbols come, so
  // that nothing looked up when they arrive (the thread library's symbols) is found at
  // the old addresses.
  no_shared_libraries(nullptr, 0);
  exec_file_attach(path.data(), 0);
  symbol_file_add_main(path.data(), 0);
  solib_create_inferior_hook();
  // The new program is a new inferior to those who read what the kernel maps into it
  // (its system-supplied DSO).
  observer_notify_inferior_created(&current_target, 0);
  insert_breakpoints();
}

void stop_for_event_catchpoints(execution_control_state* ecs) {
  ecs->random_signal = stop_bpstat == nullptr;
  if (ecs->random_signal) {
    stop_signal = TARGET_SIGNAL_0;
    keep_going(ecs);
    return;
  }
  process_event_stop_test(ecs);
}

}  // namespace

void init_execution_control_state(execution_control_state* ecs) {
  ecs->expect_another_trap = 0;
  ecs->random_signal = 0;
  ecs->step_after_step_resume_breakpoint = 0;
  ecs->longjmp_in_progress = 0;
  ecs->stepping_through_solib_after_catch = 0;
  ecs->stepping_through_solib_catchpoints = nullptr;
  ecs->stepped_after_stopped_by_watchpoint = 0;
  ecs->stop_sal = find_pc_line(prev_pc, 0);
  ecs->step_start_line = ecs->stop_sal.line;
  ecs->step_start_symtab = ecs->stop_sal.symtab;
  ecs->infwait_state = infwait_normal_state;
  ecs->waiton_ptid = minus_one_ptid;
  ecs->wp = &ecs->ws;
  ecs->new_thread_event = 0;
  ecs->func_name = nullptr;
  ecs->func_start = ecs->func_end = 0;
}

int currently_stepping(execution_control_state* ecs) {
  return (!ecs->longjmp_in_progress &&
          ((step_range_end != 0 && step_resume_breakpoint == nullptr) || stepping_over_breakpoint)) ||
         ecs->stepping_through_solib_after_catch || bpstat_should_step();
}

namespace {

// The next event of the program: through the interface's wait hook when one is set.
ptid_t wait_for_event(ptid_t ptid, target_waitstatus* status) {
  if (deprecated_target_wait_hook != nullptr) return deprecated_target_wait_hook(ptid, status);
  return target_wait(ptid, status);
}

}  // namespace

void wait_for_inferior(int treat_exec_as_sigtrap) {
  infrun_debug("wait_for_inferior (treat_exec_as_sigtrap=%d)\n", treat_exec_as_sigtrap);
  cleanup* old_cleanups = make_cleanup(delete_step_resume_breakpoint_cleanup, nullptr);
  execution_control_state ecss{};
  execution_control_state* ecs = &ecss;
  init_execution_control_state(ecs);
  previous_inferior_ptid = inferior_ptid;
  registers_changed();
  while (true) {
    ecs->ptid = wait_for_event(ecs->waiton_ptid, ecs->wp);
    if (treat_exec_as_sigtrap && ecs->ws.kind == TARGET_WAITKIND_EXECD) {
      xfree(ecs->ws.value.execd_pathname);
      ecs->ws.kind = TARGET_WAITKIND_STOPPED;
      ecs->ws.value.sig = TARGET_SIGNAL_TRAP;
    }
    handle_inferior_event(ecs);
    if (!ecs->wait_some_more) break;
  }
  do_cleanups(old_cleanups);
}

void fetch_inferior_event(void* client_data) {
  // The exec cleanups this wait adds; the older ones are the command's, run when it
  // completes (after its continuations, which may still need what they keep).
  static cleanup* wait_cleanups;
  if (async_ecs == nullptr || !async_ecs->wait_some_more) {
    wait_cleanups = make_exec_cleanup(delete_step_resume_breakpoint_cleanup, nullptr);
    async_ecs = &async_ecss;
    init_execution_control_state(async_ecs);
    previous_inferior_ptid = inferior_ptid;
    registers_changed();
  }
  async_ecs->ptid = wait_for_event(async_ecs->waiton_ptid, async_ecs->wp);
  handle_inferior_event(async_ecs);
  if (!async_ecs->wait_some_more) {
    // The program has stopped: the stop report and the stop hook may read it.
    target_executing = 0;
    do_exec_cleanups(wait_cleanups);
    normal_stop();
    if (step_multi && stop_step)
      inferior_event_handler(INF_EXEC_CONTINUE, nullptr);
    else
      inferior_event_handler(INF_EXEC_COMPLETE, nullptr);
  }
  (void)client_data;
}

void handle_inferior_event(execution_control_state* ecs) {
  // 1. The event becomes the last one.
  target_last_wait_ptid = ecs->ptid;
  // The last exec event's program name goes with the event it belonged to.
  if (target_last_waitstatus.kind == TARGET_WAITKIND_EXECD &&
      !(ecs->wp->kind == TARGET_WAITKIND_EXECD &&
        ecs->wp->value.execd_pathname == target_last_waitstatus.value.execd_pathname))
    xfree(target_last_waitstatus.value.execd_pathname);
  target_last_waitstatus = *ecs->wp;
  stop_stack_dummy = 0;
  dcache_invalidate(target_dcache);

  // 2. Back up the pc over a breakpoint instruction that trapped.
  // (Not while the program starts: the shell before it may be a program of another word
  // size, whose registers the debugger never touches.)
  CORE_ADDR decr = dorvarch_decr_pc_after_break(current_dorvarch);
  if (decr != 0 && stop_soon != STOP_QUIETLY && ecs->ws.kind == TARGET_WAITKIND_STOPPED &&
      ecs->ws.value.sig == TARGET_SIGNAL_TRAP) {
    CORE_ADDR bp = read_pc_pid(ecs->ptid) - decr;
    if (software_breakpoint_inserted_here_p(bp) &&
        (!ptid_equal(ecs->ptid, inferior_ptid) || !currently_stepping(ecs) || prev_pc == bp))
      write_pc_pid(bp, ecs->ptid);
  }

  // 3. The wait sub-state lasts for one event.
  switch (ecs->infwait_state) {
    case infwait_thread_hop_state:
      infrun_debug("infwait_thread_hop_state\n");
      ecs->waiton_ptid = minus_one_ptid;
      break;
    case infwait_normal_state: infrun_debug("infwait_normal_state\n"); break;
    case infwait_step_watch_state:
      infrun_debug("infwait_step_watch_state\n");
      ecs->stepped_after_stopped_by_watchpoint = 1;
      break;
    case infwait_nonstep_watch_state:
      infrun_debug("infwait_nonstep_watch_state\n");
      insert_breakpoints();
      ecs->stepped_after_stopped_by_watchpoint = 1;
      break;
    default: internal_error(__FILE__, __LINE__, _("bad switch"));
  }
  ecs->infwait_state = infwait_normal_state;
  reinit_frame_cache();

  // 4. A thread not seen before.
  ecs->new_thread_event = !ptid_equal(ecs->ptid, inferior_ptid) && !ptid_equal(ecs->ptid, minus_one_ptid) &&
                          !in_thread_list(ecs->ptid);
  // (An exec event names the process, whose old threads are forgotten at the exec.)
  if (ecs->new_thread_event && ecs->ws.kind != TARGET_WAITKIND_EXITED && ecs->ws.kind != TARGET_WAITKIND_SIGNALLED &&
      ecs->ws.kind != TARGET_WAITKIND_EXECD)
    add_thread(ecs->ptid);

  // 5. By kind.
  switch (ecs->ws.kind) {
    case TARGET_WAITKIND_LOADED:
      infrun_debug("TARGET_WAITKIND_LOADED\n");
      if (stop_soon == NO_STOP_QUIETLY) {
        if (stop_on_solib_events) {
          stop_stepping(ecs);
          return;
        }
        insert_breakpoints();
      }
      if (stop_soon == NO_STOP_QUIETLY || stop_soon == STOP_QUIETLY) {
        resume(0, TARGET_SIGNAL_0);
        prepare_to_wait(ecs);
        return;
      }
      break;

    case TARGET_WAITKIND_SPURIOUS:
      infrun_debug("TARGET_WAITKIND_SPURIOUS\n");
      resume(0, TARGET_SIGNAL_0);
      prepare_to_wait(ecs);
      return;

    case TARGET_WAITKIND_EXITED:
      infrun_debug("TARGET_WAITKIND_EXITED\n");
      target_terminal_ours();
      print_stop_reason(EXITED, ecs->ws.value.integer);
      set_internalvar(lookup_internalvar("_exitcode"),
                      value_from_longest(builtin_type(current_dorvarch)->builtin_int, ecs->ws.value.integer));
      dorv_flush(dorv_stdout);
      target_mourn_inferior();
      stop_print_frame = 0;
      stop_stepping(ecs);
      return;

    case TARGET_WAITKIND_SIGNALLED:
      infrun_debug("TARGET_WAITKIND_SIGNALLED\n");
      stop_print_frame = 0;
      stop_signal = ecs->ws.value.sig;
      target_terminal_ours();
      target_mourn_inferior();
      print_stop_reason(SIGNAL_EXITED, stop_signal);
      stop_stepping(ecs);
      return;

    case TARGET_WAITKIND_FORKED:
    case TARGET_WAITKIND_VFORKED:
      infrun_debug("TARGET_WAITKIND_FORKED\n");
      pending_follow.kind = ecs->ws.kind;
      pending_follow.parent_pid = ptid_get_pid(ecs->ptid);
      pending_follow.child_pid = ecs->ws.value.related_pid;
      stop_signal = TARGET_SIGNAL_TRAP;
      if (!ptid_equal(ecs->ptid, inferior_ptid)) {
        context_switch(ecs);
        reinit_frame_cache();
      }
      stop_pc = read_pc();
      stop_bpstat = bpstat_stop_status(stop_pc, ecs->ptid);
      stop_for_event_catchpoints(ecs);
      return;

    case TARGET_WAITKIND_EXECD: {
      infrun_debug("TARGET_WAITKIND_EXECD\n");
      stop_signal = TARGET_SIGNAL_TRAP;
      if (inferior_ignoring_leading_exec_events > 0) {
        inferior_ignoring_leading_exec_events--;
        target_resume(ecs->ptid, 0, TARGET_SIGNAL_0);
        prepare_to_wait(ecs);
        return;
      }
      inferior_ignoring_leading_exec_events = target_reported_exec_events_per_exec_call() - 1;
      std::string path = ecs->ws.value.execd_pathname;
      follow_exec(ecs->ptid, path);
      stop_pc = read_pc_pid(ecs->ptid);
      ecs->saved_inferior_ptid = inferior_ptid;
      inferior_ptid = ecs->ptid;
      stop_bpstat = bpstat_stop_status(stop_pc, ecs->ptid);
      inferior_ptid = ecs->saved_inferior_ptid;
      if (!ptid_equal(ecs->ptid, inferior_ptid)) context_switch(ecs);
      stop_for_event_catchpoints(ecs);
      return;
    }

    case TARGET_WAITKIND_SYSCALL_ENTRY:
      infrun_debug("TARGET_WAITKIND_SYSCALL_ENTRY\n");
      resume(0, TARGET_SIGNAL_0);
      prepare_to_wait(ecs);
      return;

    case TARGET_WAITKIND_SYSCALL_RETURN:
      infrun_debug("TARGET_WAITKIND_SYSCALL_RETURN\n");
      target_resume(ecs->ptid, 1, TARGET_SIGNAL_0);
      prepare_to_wait(ecs);
      return;

    case TARGET_WAITKIND_STOPPED:
      infrun_debug("TARGET_WAITKIND_STOPPED\n");
      stop_signal = ecs->ws.value.sig;
      break;

    case TARGET_WAITKIND_IGNORE:
      infrun_debug("TARGET_WAITKIND_IGNORE\n");
      prepare_to_wait(ecs);
      return;
  }

  // 6. A new thread is not looked at.
  if (ecs->new_thread_event) {
    target_resume(minus_one_ptid, 0, TARGET_SIGNAL_0);
    prepare_to_wait(ecs);
    return;
  }

  // 7. The stop proper. During the start-up through the shell every stop is a quiet one,
  // decided without the registers of the stopped process.
  if (stop_soon == STOP_QUIETLY) {
    infrun_debug("quietly stopped\n");
    stop_stepping(ecs);
    return;
  }
  stop_pc = read_pc_pid(ecs->ptid);
  infrun_debug("stop_pc = 0x%s\n", paddr_nz(stop_pc));

  if (!ptid_equal(deferred_step_ptid, null_ptid)) {
    if (stop_signal == TARGET_SIGNAL_TRAP) {
      ecs->ptid = deferred_step_ptid;
      context_switch(ecs);
      deferred_step_ptid = null_ptid;
      previous_inferior_ptid = inferior_ptid;
      resume(1, TARGET_SIGNAL_0);
      prepare_to_wait(ecs);
      return;
    }
    deferred_step_ptid = null_ptid;
  }

  // A breakpoint of another thread: step this thread over it with the breakpoints out.
  if (stop_signal == TARGET_SIGNAL_TRAP && breakpoint_here_p(stop_pc) != no_breakpoint_here &&
      regular_breakpoint_inserted_here_p(stop_pc) && !breakpoint_thread_match(stop_pc, ecs->ptid)) {
    if (remove_breakpoints()) error(_("Cannot step over breakpoint hit in wrong thread"));
    if (!ptid_equal(inferior_ptid, ecs->ptid)) context_switch(ecs);
    ecs->waiton_ptid = ecs->ptid;
    ecs->wp = &ecs->ws;
    ecs->expect_another_trap = 1;
    ecs->infwait_state = infwait_thread_hop_state;
    keep_going(ecs);
    registers_changed();
    return;
  }

  if (!ptid_equal(ecs->ptid, inferior_ptid)) {
    infrun_debug("context switch\n");
    context_switch(ecs);
    if (deprecated_context_hook) deprecated_context_hook(pid_to_thread_id(ecs->ptid));
    reinit_frame_cache();
  }

  // A triggered watchpoint is stepped over first when the target needs it.
  // (Asked in this order: a target without them is not queried at every stop.)
  if (!ecs->stepped_after_stopped_by_watchpoint && current_target.to_have_steppable_watchpoint &&
      target_stopped_by_watchpoint()) {
    registers_changed();
    target_resume(ecs->ptid, 1, TARGET_SIGNAL_0);
    ecs->waiton_ptid = ecs->ptid;
    ecs->wp = &ecs->ws;
    ecs->infwait_state = infwait_step_watch_state;
    prepare_to_wait(ecs);
    return;
  }

  ecs->stop_sal = find_pc_line(stop_pc, 0);
  find_pc_partial_function(stop_pc, &ecs->func_name, &ecs->func_start, &ecs->func_end);
  ecs->func_start += dorvarch_deprecated_function_start_offset(current_dorvarch);
  ecs->expect_another_trap = 0;
  bpstat_clear(&stop_bpstat);
  stop_print_frame = 1;
  stop_step = 0;
  ecs->random_signal = 0;
  stopped_by_random_signal = 0;

  if (stop_signal == TARGET_SIGNAL_TRAP ||
      (breakpoint_inserted_here_p(stop_pc) &&
       (stop_signal == TARGET_SIGNAL_ILL || stop_signal == TARGET_SIGNAL_SEGV || stop_signal == TARGET_SIGNAL_EMT)) ||
      stop_soon == STOP_QUIETLY || stop_soon == STOP_QUIETLY_REMOTE || stop_soon == STOP_QUIETLY_NO_SIGSTOP) {
    if (stop_signal == TARGET_SIGNAL_TRAP && stop_after_trap) {
      infrun_debug("stopped\n");
      stop_print_frame = 0;
      stop_stepping(ecs);
      return;
    }
    if (stop_soon == STOP_QUIETLY || stop_soon == STOP_QUIETLY_REMOTE) {
      infrun_debug("quietly stopped\n");
      stop_stepping(ecs);
      return;
    }
    if (stop_soon == STOP_QUIETLY_NO_SIGSTOP) {
      if (stop_signal == TARGET_SIGNAL_STOP) stop_signal = TARGET_SIGNAL_0;
      stop_stepping(ecs);
      return;
    }
    stop_bpstat = bpstat_stop_status(stop_pc, ecs->ptid);
    stop_print_frame = 1;
    if (stop_signal == TARGET_SIGNAL_TRAP)
      ecs->random_signal = !(stop_bpstat != nullptr || stepping_over_breakpoint ||
                             (step_range_end != 0 && step_resume_breakpoint == nullptr));
    else {
      ecs->random_signal = stop_bpstat == nullptr;
      if (!ecs->random_signal) stop_signal = TARGET_SIGNAL_TRAP;
    }
  } else {
    ecs->random_signal = 1;
  }

  if (ecs->random_signal) {
    handle_random_signal(ecs);
    return;
  }
  process_event_stop_test(ecs);
}

void get_last_target_status(ptid_t* ptidp, target_waitstatus* status) {
  *ptidp = target_last_wait_ptid;
  *status = target_last_waitstatus;
}

void nullify_last_target_wait_ptid() { target_last_wait_ptid = minus_one_ptid; }

int inferior_has_forked(int pid, int* child_pid) {
  if (target_last_waitstatus.kind != TARGET_WAITKIND_FORKED || ptid_get_pid(target_last_wait_ptid) != pid) return 0;
  *child_pid = target_last_waitstatus.value.related_pid;
  return 1;
}

int inferior_has_vforked(int pid, int* child_pid) {
  if (target_last_waitstatus.kind != TARGET_WAITKIND_VFORKED || ptid_get_pid(target_last_wait_ptid) != pid)
    return 0;
  *child_pid = target_last_waitstatus.value.related_pid;
  return 1;
}

int inferior_has_execd(int pid, char** execd_pathname) {
  if (target_last_waitstatus.kind != TARGET_WAITKIND_EXECD || ptid_get_pid(target_last_wait_ptid) != pid) return 0;
  *execd_pathname = xstrdup(target_last_waitstatus.value.execd_pathname);
  return 1;
}

void start_remote(int from_tty) {
  init_thread_list();
  init_wait_for_inferior();
  stop_soon = STOP_QUIETLY_REMOTE;
  stepping_over_breakpoint = 0;
  wait_for_inferior(0);
  (void)from_tty;
  normal_stop();
}
