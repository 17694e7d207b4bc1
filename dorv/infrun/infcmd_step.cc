// The commands that move a stopped program by steps or to a place: step, next, stepi,
// nexti (with counts), until, advance, jump, go, signal and interrupt.
#include <cstring>
#include <string>

#include "dorv/arch/registry.h"
#include "dorv/breakpoint/breakpoint.h"
#include "dorv/cli/command.h"
#include "dorv/shell/completer.h"
#include "dorv/errors/errors.h"
#include "dorv/errors/exceptions.h"
#include "dorv/frame/frame.h"
#include "dorv/frame/frame_block.h"
#include "dorv/infrun/infrun.h"
#include "dorv/infrun/infrun_internal.h"
#include "dorv/objfiles/minsyms.h"
#include "dorv/output/pager.h"
#include "dorv/expr/parse.h"
#include "dorv/shell/event_top.h"
#include "dorv/symtab/block.h"
#include "dorv/symtab/overlay.h"
#include "dorv/symtab/pc_lookup.h"
#include "dorv/symtab/symtab.h"
#include "dorv/target/target.h"
#include "dorv/shell/top.h"
#include "dorv/value/regcache.h"
#include "dorv/output/ui_file.h"
#include "dorv/text/utils.h"

namespace {

// Sets up one step of a step command and resumes the program; STEPS_LEFT counts this one.
void step_once(int skip_subroutines, int single_inst, LONGEST steps_left) {
  // Clears what the previous command left behind, before this step makes its own settings below.
  clear_proceed_status();
  frame_info* frame = get_current_frame();
  if (frame == nullptr) error(_("No current frame"));
  // The frame lets a later stop be told apart from one in a called function or in the caller.
  step_frame_id = get_frame_id(frame);
  if (!single_inst) {
    // A step by lines goes on while the pc stays inside the range of the current line. For a line
    // covering 0x1000 to 0x1010, the instructions in between do not end the step.
    find_pc_line_pc_range(stop_pc, &step_range_start, &step_range_end);
    // No line information here, so the whole function becomes the range and the step runs until
    // the function is left. The user is told, because that can take much longer than a line.
    if (step_range_end == 0) {
      const char* name = nullptr;
      if (find_pc_partial_function(stop_pc, &name, &step_range_start, &step_range_end) == 0)
        error(_("Cannot find bounds of current function"));
      target_terminal_ours();
      printf_filtered(_("Single stepping until exit from function %s, \nwhich has no line number information.\n"),
                      name);
    }
  } else {
    // Start and end are equal, so the range is empty and no line can hold the step beyond its one
    // instruction.
    step_range_start = step_range_end = 1;
    if (!skip_subroutines) step_over_calls = STEP_OVER_NONE;
  }
  // Applies to next and nexti alike. For nexti it is the sole choice made, as the branch above
  // leaves step_over_calls alone in that case.
  if (skip_subroutines) step_over_calls = STEP_OVER_ALL;
  // Tells the stop handling that more steps follow. For "step 3" it is 1, 1 and then 0.
  step_multi = steps_left > 1;
  proceed(static_cast<CORE_ADDR>(-1), TARGET_SIGNAL_DEFAULT, 1);
}

// A counted step in the background: each step that ended as a step starts the next one
// from the event loop.
struct background_steps {
  int skip_subroutines;
  int single_inst;
  bool catch_longjmp;
  // A single shared record, since the steps go on after step_1 has returned. A new background step
  // command overwrites it.
  LONGEST steps_left;
} background_step;

void step_in_background();

void step_1_continuation(void*) {
  // Breakpoints, signals and exits leave stop_step at 0, which ends the series early.
  if (!stop_step || background_step.steps_left <= 1) return;
  // Counted down before the next step is set up. "step 3 &" starts with 3, continues with 2 and
  // then 1; at 1 no further continuation is added and the series is over.
  background_step.steps_left--;
  step_in_background();
}

void step_in_background() {
  if (background_step.catch_longjmp) {
    enable_longjmp_breakpoint();
    // Tied to the execution and not to the command, which returns at once. Each step therefore
    // enables the longjmp breakpoints anew.
    make_exec_cleanup([](void*) { disable_longjmp_breakpoint(); }, nullptr);
  }
  // Added before the program is resumed, so that it is in place when the stop arrives.
  if (background_step.steps_left > 1) add_intermediate_continuation(step_1_continuation, nullptr);
  // Needed for each step: later ones start from the event loop, where no command line with "&" has
  // been read.
  background_execution = 1;
  step_once(background_step.skip_subroutines, background_step.single_inst, background_step.steps_left);
}

// One to COUNT steps; a stop that did not end its step (a breakpoint, a signal, an exit)
// drops the steps that remain.
void step_1(int skip_subroutines, int single_inst, char* count_string) {
  ensure_running(_("The program is not being run."));
  async_or_not(&count_string);
  // Read right after async_or_not, before any step can change the flag.
  bool in_background = background_execution != 0;
  // Steps an earlier command left behind belong to no one now.
  discard_all_intermediate_continuations();
  LONGEST count = count_string != nullptr ? parse_and_eval_long(count_string) : 1;
  // A step that leaves through longjmp stops where the jump lands, not where the program
  // runs to; the breakpoints that catch it live as long as the command (in the
  // background, as long as each step).
  bool catch_longjmp = !single_inst || skip_subroutines;
  if (in_background) {
    if (count <= 0) return;
    background_step = {skip_subroutines, single_inst, catch_longjmp, count};
    step_in_background();
    return;
  }
  cleanup* old_chain = nullptr;
  if (catch_longjmp) {
    enable_longjmp_breakpoint();
    // A cleanup rather than a plain call at the end, so that the breakpoints are also disabled
    // when a step leaves through an error.
    old_chain = make_cleanup([](void*) { disable_longjmp_breakpoint(); }, nullptr);
  }
  // A count of zero or less takes no step. In the foreground step_once returns after the stop, so
  // stop_step describes the step just made.
  for (; count > 0; count--) {
    step_once(skip_subroutines, single_inst, count);
    if (!stop_step) break;
  }
  if (catch_longjmp) do_cleanups(old_chain);
}

void step_command(char* count_string, int) { step_1(0, 0, count_string); }
void next_command(char* count_string, int) { step_1(1, 0, count_string); }
void stepi_command(char* count_string, int) { step_1(0, 1, count_string); }
void nexti_command(char* count_string, int) { step_1(1, 1, count_string); }

// `next` whose range starts at the function's start, so that a loop's backward jump to
// an earlier line of the same function does not end it.
void until_next_command(int) {
  clear_proceed_status();
  frame_info* frame = get_current_frame();
  CORE_ADDR pc = read_pc();
  symbol* func = find_pc_function(pc);
  if (func == nullptr) {
    minimal_symbol* msymbol = lookup_minimal_symbol_by_pc(pc);
    if (msymbol == nullptr) error(_("Execution is not within a known function."));
    // Without debugging symbols the linker symbol gives the start of the function, and the range
    // ends at the current pc, as no line end is known.
    step_range_start = SYMBOL_VALUE_ADDRESS(msymbol);
    step_range_end = pc;
  } else {
    symtab_and_line sal = find_pc_line(pc, 0);
    step_range_start = func->ginfo.value.block->startaddr;
    // The range runs from the function's start to the end of the current line. If the function
    // starts at 0x1000 and the line ends at 0x1040, a jump back to 0x1010 stays inside, and the
    // first stop is past the loop.
    step_range_end = sal.end;
  }
  step_over_calls = STEP_OVER_ALL;
  step_frame_id = get_frame_id(frame);
  step_multi = 0;
  proceed(static_cast<CORE_ADDR>(-1), TARGET_SIGNAL_DEFAULT, 1);
}

// Two commands in one: with a location it runs to that place, without one it leaves a loop. The
// "&" is taken off first, so "until &" is the second form.
void until_command(char* arg, int from_tty) {
  ensure_running(_("The program is not running."));
  async_or_not(&arg);
  if (arg != nullptr)
    until_break_command(arg, from_tty, 0);
  else
    until_next_command(from_tty);
}

void advance_command(char* arg, int from_tty) {
  ensure_running(_("The program is not running."));
  async_or_not(&arg);
  if (arg == nullptr) error_no_arg(_("a location"));
  // The last argument is what sets advance apart from until with a location, which passes 0.
  until_break_command(arg, from_tty, 1);
}

void jump_command(char* arg, int from_tty) {
  ensure_running(_("The program is not being run."));
  async_or_not(&arg);
  if (arg == nullptr) error_no_arg(_("starting address"));
  symtabs_and_lines sals = decode_line_spec_1(arg, 1);
  // A jump needs one destination. A location that names several places, or none, is refused; the
  // array is freed first, because error does not return.
  if (sals.nelts != 1) {
    xfree(sals.sals);
    error(_("Unreasonable jump request"));
  }
  // Copied out of the array, which can then be freed.
  symtab_and_line sal = sals.sals[0];
  xfree(sals.sals);
  if (sal.symtab == nullptr && sal.pc == 0) error(_("No source file has been specified."));
  // A location given as file and line has no address yet; one is needed from here on.
  resolve_sal_pc(&sal);

  symbol* fn = get_frame_function(get_current_frame());
  symbol* sfn = find_pc_function(sal.pc);
  // Leaving the function keeps its stack frame under code that does not expect it, so the user
  // must agree. A destination in no known function counts as leaving too.
  if (fn != nullptr && sfn != fn) {
    if (!query(_("Line %d is not in `%s'.  Jump anyway? "), sal.line, SYMBOL_PRINT_NAME(fn)))
      error(_("Not confirmed."));
  }
  // Code in an unmapped overlay is not in memory at its running address, so this asks separately,
  // even after a yes above.
  if (sfn != nullptr && overlay_debugging != ovly_off) {
    zel_section* section = sfn->ginfo.zsection;
    if (section_is_overlay(section) && !section_is_mapped(section) &&
        !query(_("WARNING!!!  Destination is in unmapped overlay!  Jump anyway? ")))
      error(_("Not confirmed."));
  }
  CORE_ADDR addr = sal.pc;
  if (from_tty) {
    printf_filtered(_("Continuing at "));
    fputs_filtered(paddress(addr), dorv_stdout);
    printf_filtered(".\n");
  }
  clear_proceed_status();
  // The resume address is given here, where the other commands pass -1. No signal goes along, even
  // if one stopped the program.
  proceed(addr, TARGET_SIGNAL_0, 0);
}

// A temporary breakpoint is set at the location and the program is then resumed from that same
// location, both worked out from the same text.
void go_command(char* line_no, int from_tty) {
  if (line_no == nullptr || *line_no == '\0') {
    printf_filtered(_("Usage: go <location>\n"));
    return;
  }
  tbreak_command(line_no, from_tty);
  jump_command(line_no, from_tty);
}

void signal_command(char* signum_exp, int from_tty) {
  dont_repeat();
  ensure_running(_("The program is not being run."));
  if (signum_exp == nullptr) error_no_arg(_("signal number"));
  // A signal name first, else an expression: 0 is no signal.
  target_signal oursig = target_signal_from_name(signum_exp);
  if (oursig == TARGET_SIGNAL_UNKNOWN) {
    int num = static_cast<int>(parse_and_eval_long(signum_exp));
    // Zero is singled out to mean "deliver nothing"; other numbers are translated to the
    // debugger's own signal numbering.
    oursig = num == 0 ? TARGET_SIGNAL_0 : target_signal_from_command(num);
  }
  if (from_tty) {
    if (oursig == TARGET_SIGNAL_0)
      printf_filtered(_("Continuing with no signal.\n"));
    else
      printf_filtered(_("Continuing with signal %s.\n"), target_signal_to_name(oursig));
  }
  clear_proceed_status();
  if (oursig == TARGET_SIGNAL_0)
    proceed(static_cast<CORE_ADDR>(-1), TARGET_SIGNAL_0, 0);
  else
    proceed(stop_pc, oursig, 0);
}

}  // namespace

void interrupt_target_command(char*, int) {
  // Does nothing, without a message, when the target cannot run asynchronously: the prompt is then
  // not available while the program runs.
  if (target_can_async_p()) {
    dont_repeat();
    target_stop();
  }
}

void register_stepping_commands() {
  cmd_list_element* c;
  add_com("step", class_run, step_command,
          _("Step program until it reaches a different source line.\n"
            "Argument N means do this N times (or till program stops for another reason)."));
  // One-letter aliases are registered after the full command, whose name they refer to.
  add_com_alias("s", "step", class_run, 1);
  add_com("next", class_run, next_command,
          _("Step program, proceeding through subroutine calls.\n"
            "Like the \"step\" command as long as subroutine calls do not happen;\n"
            "when they do, the call is treated as one instruction.\n"
            "Argument N means do this N times (or till program stops for another reason)."));
  add_com_alias("n", "next", class_run, 1);
  if (xdb_commands) add_com_alias("S", "next", class_run, 1);
  add_com("stepi", class_run, stepi_command,
          _("Step one instruction exactly.\n"
            "Argument N means do this N times (or till program stops for another reason)."));
  add_com_alias("si", "stepi", class_alias, 0);
  add_com("nexti", class_run, nexti_command,
          _("Step one instruction, but proceed through subroutine calls.\n"
            "Argument N means do this N times (or till program stops for another reason)."));
  add_com_alias("ni", "nexti", class_alias, 0);
  c = add_com("until", class_run, until_command,
              _("Execute until the program reaches a source line greater than the current\n"
                "or a specified location (same args as break command) within the current frame."));
  // The argument is a place in the program, so completion offers locations; advance, jump and go
  // do the same.
  set_cmd_completer(c, location_completer);
  add_com_alias("u", "until", class_run, 1);
  c = add_com("advance", class_run, advance_command,
              _("Continue the program up to the given location (same form as args for break command).\n"
                "Execution will also stop upon exit from the current stack frame."));
  set_cmd_completer(c, location_completer);
  c = add_com("jump", class_run, jump_command,
              _("Continue program being debugged at specified line or address.\n"
                "Give as argument either LINENUM or *ADDR, where ADDR is an expression\n"
                "for an address to start at."));
  set_cmd_completer(c, location_completer);
  // "go" and its alias belong to the xdb command set and are registered together, so the alias
  // does not stand without its command.
  if (xdb_commands) {
    c = add_com("go", class_run, go_command,
                _("Usage: go <location>\n"
                  "Continue program being debugged, stopping at specified line or address.\n"
                  "Give as argument either LINENUM or *ADDR, where ADDR is an expression\n"
                  "for an address to start at."));
    set_cmd_completer(c, location_completer);
    add_com_alias("g", "go", class_run, 1);
  }
  add_com("signal", class_run, signal_command,
          _("Continue program giving it signal specified by the argument.\n"
            "An argument of \"0\" means continue program without giving it a signal."));
  add_com("interrupt", class_run, interrupt_target_command,
          _("Interrupt the execution of the debugged program."));
}
