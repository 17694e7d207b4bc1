// The running commands: run, continue, finish, and the status commands "info program" and
// "info registers".
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#include "dorv/arch/dorvarch.h"
#include "dorv/arch/registry.h"
#include "dorv/arch/reggroups.h"
#include "dorv/breakpoint/breakpoint.h"
#include "dorv/cli/command.h"
#include "dorv/errors/errors.h"
#include "dorv/errors/exceptions.h"
#include "dorv/frame/frame.h"
#include "dorv/infrun/environ.h"
#include "dorv/infrun/infrun.h"
#include "dorv/infrun/infrun_internal.h"
#include "dorv/infrun/stack.h"
#include "dorv/infrun/thread.h"
#include "dorv/objfiles/objfiles.h"
#include "dorv/objfiles/solib.h"
#include "dorv/objfiles/symfile.h"
#include "dorv/shell/completer.h"
#include "dorv/shell/event_top.h"
#include "dorv/shell/observer.h"
#include "dorv/output/pager.h"
#include "dorv/expr/parse.h"
#include "dorv/print/valprint.h"
#include "dorv/symtab/block.h"
#include "dorv/symtab/pc_lookup.h"
#include "dorv/symtab/symtab.h"
#include "dorv/target/exec.h"
#include "dorv/target/target.h"
#include "dorv/shell/top.h"
#include "dorv/types/dorvtypes.h"
#include "dorv/output/ui_file.h"
#include "dorv/output/ui_out.h"
#include "dorv/text/utils.h"
#include "dorv/value/findvar.h"
#include "dorv/value/regcache.h"
#include "dorv/value/value.h"

namespace {

// Does nothing when no process is being debugged. Otherwise the kill needs a yes if the command
// was typed, and goes ahead unasked when from_tty is 0. A refusal leaves through error, so
// run_command_1 is abandoned before it has changed anything but the repeat setting.
void kill_if_already_running(int from_tty) {
  if (!ptid_equal(inferior_ptid, null_ptid) && target_has_execution()) {
    if (from_tty && !query(_("The program being debugged has been started already.\nStart it from the beginning? ")))
      error(_("Program not restarted."));
    target_kill();
    // The wait state still describes the killed process, so it is reset before a new one is
    // started.
    init_wait_for_inferior();
  }
}

// Shared body of run and start, which differ in tbreak_at_main. The old process goes first, then
// what was known about it (hit counts, libraries), then the executable and symbols are refreshed,
// and after that the new process is created and resumed.
void run_command_1(char* args, int from_tty, int tbreak_at_main) {
  dont_repeat();
  kill_if_already_running(from_tty);
  // Placed after the kill question, so that answering no keeps the counts of the program still
  // being debugged.
  clear_breakpoint_hit_counts();
  target_pre_inferior(from_tty);
  no_shared_libraries(nullptr, from_tty);
  // The program may have been rebuilt since the last run. File and symbols are brought up to date
  // here because the breakpoint at main, just below, is resolved against them.
  reopen_exec_file();
  reread_symbols();

  if (tbreak_at_main) {
    // Kept in a local string because tbreak_command takes a writable char pointer, which
    // main_fn.data() supplies for the length of the call.
    std::string main_fn = main_name();
    tbreak_command(main_fn.data(), 0);
  }

  // May be null: the message below leaves the name out in that case, and target_create_inferior
  // gets the null as it is.
  char* exec_file = get_exec_file(0);
  if (args != nullptr) {
    // Takes off a trailing "&" and can set args to null. "run in.txt &" stores "in.txt", while
    // "run &" stores nothing and so reuses the arguments of the previous run, just as a plain
    // "run" does.
    async_or_not(&args);
    // set_inferior_args keeps the copy it is given and hands back the string it replaces, which is
    // freed here. Passing args itself would store a pointer into the command line.
    if (args != nullptr) xfree(set_inferior_args(xstrdup(args)));
  }
  if (from_tty) {
    ui_out_field_string(uiout, nullptr, "Starting program");
    ui_out_text(uiout, ": ");
    if (exec_file != nullptr) ui_out_field_string(uiout, "execfile", exec_file);
    ui_out_spaces(uiout, 1);
    ui_out_field_string(uiout, "infargs", get_inferior_args());
    ui_out_text(uiout, "\n");
    // Flushed before the process exists, so that this line comes out ahead of the program's own
    // output.
    ui_out_flush(uiout);
  }
  target_create_inferior(exec_file, get_inferior_args(), environ_vector(inferior_environ), from_tty);
  // Libraries and observers are dealt with while the new process is still held, before proceed
  // lets it run.
  post_create_inferior(&current_target, 0);
  // An address of -1 means resume where the program stands, and TARGET_SIGNAL_0 delivers no signal
  // to it.
  proceed(static_cast<CORE_ADDR>(-1), TARGET_SIGNAL_0, 0);
}

void run_command(char* args, int from_tty) { run_command_1(args, from_tty, 0); }

// xdb's R: run with no arguments at all.
void run_no_args_command(char*, int from_tty) {
  // The stored arguments are emptied first. The null passed on to run_command then means "use what
  // is stored", which is now the empty list.
  xfree(set_inferior_args(xstrdup("")));
  run_command(nullptr, from_tty);
}

void start_command(char* args, int from_tty) {
  // A temporary breakpoint at the main function needs its minimal symbol at least.
  if (!have_minimal_symbols()) error(_("No symbol table loaded.  Use the \"file\" command."));
  // The symbol check above comes before this call, so a start without symbols fails while the old
  // process is still alive.
  run_command_1(args, from_tty, 1);
}

// With a count N, the breakpoints that caused the current stop get an ignore count of N - 1.
// "continue 3" gives 2: two hits are passed over and the third one stops.
void continue_command(char* proc_count_exp, int from_tty) {
  ensure_running(_("The program is not being run."));
  async_or_not(&proc_count_exp);
  if (proc_count_exp != nullptr) {
    // A local cursor: bpstat_num moves it along the chain, and stop_bpstat itself must keep
    // pointing to the start.
    bpstat bs = stop_bpstat;
    int num;
    int stopped = 0;
    int stat;
    // A zero ends the chain, a positive result puts a breakpoint number in num, and a negative one
    // stands for a breakpoint deleted since the stop, which has no ignore count left to set.
    while ((stat = bpstat_num(&bs, &num)) != 0)
      if (stat > 0) {
        // The expression is evaluated again for each breakpoint found, so one with side effects
        // takes effect more than once when several breakpoints share the stop.
        set_ignore_count(num, static_cast<int>(parse_and_eval_long(proc_count_exp)) - 1, from_tty);
        if (from_tty) printf_filtered("  ");
        stopped = 1;
      }
    // A count without a breakpoint to apply it to is not an error; the program is resumed all the
    // same.
    if (!stopped && from_tty) printf_filtered("Not stopped at any breakpoint; argument ignored.\n");
  }
  if (from_tty) printf_filtered(_("Continuing.\n"));
  clear_proceed_status();
  // TARGET_SIGNAL_DEFAULT leaves the choice of signal to proceed, so one that stopped the program
  // can still reach it. The run command passes TARGET_SIGNAL_0 instead, as a new process has none
  // pending.
  proceed(static_cast<CORE_ADDR>(-1), TARGET_SIGNAL_DEFAULT, 0);
}

// Prints the value a finished function left behind and enters it in the value history. The caller
// must have ruled out void, as finish_after_stop does; a void type here is an internal error.
void print_return_value(type* value_type) {
  dorvarch* arch = current_dorvarch;
  value_type = check_typedef(value_type);
  if (TYPE_CODE(value_type) == TYPE_CODE_VOID)
    internal_error(__FILE__, __LINE__, _("%s: Assertion `%s' failed."), "print_return_value",
                   "TYPE_CODE (value_type) != TYPE_CODE_VOID");
  value* val = nullptr;
  if (dorvarch_return_value_p(arch)) {
    // Asked twice. This first call has no registers and no buffers and just classifies the type;
    // the second, made when the value can be fetched, fills the contents of val from
    // stop_registers.
    switch (dorvarch_return_value(arch, value_type, nullptr, nullptr, nullptr)) {
      case RETURN_VALUE_REGISTER_CONVENTION:
      case RETURN_VALUE_ABI_RETURNS_ADDRESS:
      case RETURN_VALUE_ABI_PRESERVES_ADDRESS:
        val = allocate_value(value_type);
        dorvarch_return_value(arch, value_type, stop_registers, value_contents_raw(val), nullptr);
        break;
      // With any other convention val stays null, and the type is printed in place of the value.
      default: break;
    }
  }
  if (val != nullptr) {
    // The value is first printed into a stream of its own, so that it can be handed to uiout as
    // one named field rather than as loose text.
    ui_out_stream* stb = ui_out_stream_new(uiout);
    ui_out_text(uiout, "Value returned is ");
    // Recording the value yields its history number: if that is 4, the line begins "Value returned
    // is $4 = " and the user can refer to $4 later.
    ui_out_field_fmt(uiout, "dorv-result-var", "$%d", record_latest_value(val));
    ui_out_text(uiout, " = ");
    value_print(val, stb->stream, 0, Val_no_prettyprint);
    ui_out_field_stream(uiout, "return-value", stb);
    ui_out_text(uiout, "\n");
    ui_out_stream_delete(stb);
  } else {
    ui_out_text(uiout, "Value returned has type: ");
    // A type may have no name, an unnamed struct for instance, and an empty field is then written.
    ui_out_field_string(uiout, "return-type", TYPE_NAME(value_type) != nullptr ? TYPE_NAME(value_type) : "");
    ui_out_text(uiout, ".");
    ui_out_text(uiout, " Cannot determine contents\n");
  }
}

// Gives delete_breakpoint the void pointer signature that make_cleanup asks for.
void delete_breakpoint_cleanup(void* b) { delete_breakpoint(static_cast<breakpoint*>(b)); }

// The stop was the finish breakpoint: the function's value, unless it returns nothing.
void finish_after_stop(breakpoint* b, symbol* function) {
  // The program may have stopped for another reason first, such as another breakpoint or a signal.
  // There is then no return value to show, and the command ends quietly. The same holds when no
  // symbol is known for the function.
  if (bpstat_find_breakpoint(stop_bpstat, b) == nullptr || function == nullptr) return;
  // The symbol's type is the function type, and its target type is what the function returns.
  type* value_type = TYPE_TARGET_TYPE(function->type);
  if (value_type == nullptr) internal_error(__FILE__, __LINE__, _("finish_command: function has no target type"));
  // check_typedef looks through names, so a function returning a typedef of void counts as
  // returning nothing and print_return_value is not reached.
  if (TYPE_CODE(check_typedef(value_type)) != TYPE_CODE_VOID) print_return_value(value_type);
}

// What a finish in the background must remember between the command and the stop. It lives on the
// heap, because finish_command has returned by then.
struct finish_state {
  breakpoint* b;
  symbol* function;
};

void finish_command_continuation(void* arg) {
  // Takes over the state allocated by finish_command and frees it on leaving, by return or by
  // exception.
  std::unique_ptr<finish_state> state(static_cast<finish_state*>(arg));
  // Registered before the value is printed, so that the breakpoint is not left behind if the
  // printing fails. It must still exist while finish_after_stop looks for it in stop_bpstat.
  cleanup* old_chain = make_cleanup(delete_breakpoint_cleanup, state->b);
  finish_after_stop(state->b, state->function);
  do_cleanups(old_chain);
}

void finish_command(char* arg, int from_tty) {
  // Comes before the argument check, so that "finish &" is accepted: once the "&" is gone the
  // argument is null.
  async_or_not(&arg);
  if (arg != nullptr) error(_("The \"finish\" command does not take any arguments."));
  ensure_running(_("The program is not running."));
  frame_info* selected = get_selected_frame(_("No selected frame."));
  // The selected frame is the one to finish, and its caller is where to stop. If main called f, f
  // called g, and f is selected, the breakpoint goes into main, and g and f both run to their end.
  frame_info* frame = get_prev_frame(selected);
  if (frame == nullptr) error(_("\"finish\" not meaningful in the outermost frame."));
  clear_proceed_status();

  symtab_and_line sal = find_pc_line(get_frame_pc(frame), 0);
  // find_pc_line describes the whole line and gives its start as pc. A return address of 0x1008 in
  // a line starting at 0x1000 would put the breakpoint at 0x1000, ahead of the call, so the exact
  // address is put back.
  sal.pc = get_frame_pc(frame);
  // The frame id ties the stop to this one activation of the caller. In a recursive function, a
  // deeper call returning to the same address is not taken for the end of the finish.
  breakpoint* b = set_momentary_breakpoint(sal, get_frame_id(frame), bp_finish);
  // The breakpoint lives as long as the command: the stop's deletion of used momentary
  // breakpoints would leave the stop unexplained and the cleanup a second deletion.
  b->disposition = disp_donttouch;
  cleanup* old_chain = make_cleanup(delete_breakpoint_cleanup, b);

  // Looked up before the program is resumed, since the selected frame no longer describes anything
  // once it has run.
  symbol* function = find_pc_function(get_frame_pc(selected));
  if (from_tty) {
    printf_filtered(_("Run till exit from "));
    print_stack_frame(selected, 1, LOCATION);
  }
  // Set after clear_proceed_status, which readies the state for a new command. print_return_value
  // later depends on the registers saved in stop_registers at the stop.
  proceed_to_finish = 1;
  // Sampled before proceed, so that nothing done while resuming can change which branch is taken
  // below.
  bool in_background = background_execution != 0;
  proceed(static_cast<CORE_ADDR>(-1), TARGET_SIGNAL_DEFAULT, 0);
  if (in_background) {
    // The program runs: its stop finishes the command.
    discard_cleanups(old_chain);
    // The breakpoint now belongs to the continuation. Had the cleanup stayed on the chain, it
    // would have been deleted at the end of this command, with the function still running.
    add_continuation(finish_command_continuation, new finish_state{b, function});
    return;
  }
  finish_after_stop(b, function);
  do_cleanups(old_chain);
}

// Reports one kind of cause for the last stop: a completed step comes first, then the breakpoints,
// then a signal. A step that ends where a breakpoint also sits is reported as a step.
void program_info(char*, int from_tty) {
  if (!target_has_execution()) {
    printf_filtered(_("The program being debugged is not being run.\n"));
    return;
  }
  target_files_info();
  printf_filtered(_("Program stopped at %s.\n"), hex_string(static_cast<unsigned long>(stop_pc)));
  bpstat bs = stop_bpstat;
  int num;
  int stat = bpstat_num(&bs, &num);
  if (stop_step) {
    printf_filtered(_("It stopped after being stepped.\n"));
  } else if (stat != 0) {
    // Several breakpoints can share one stop, so the chain is walked to its end and each gets a
    // line.
    while (stat != 0) {
      if (stat < 0)
        printf_filtered(_("It stopped at a breakpoint that has since been deleted.\n"));
      else
        printf_filtered(_("It stopped at breakpoint %d.\n"), num);
      stat = bpstat_num(&bs, &num);
    }
  } else if (stop_signal != TARGET_SIGNAL_0) {
    printf_filtered(_("It stopped with signal %s, %s.\n"), target_signal_to_name(stop_signal),
                    target_signal_to_string(stop_signal));
  }
  if (!from_tty) printf_filtered(_("Type \"info stack\" or \"info registers\" for more information.\n"));
}

// Splits the argument at white space and tries each word as a register name, then as a number,
// then as a register group. With fpregs 0, a bare command leaves the choice to the general set;
// with 1 it asks for all registers.
void registers_info_1(char* addr_exp, int fpregs) {
  if (!target_has_registers()) error(_("The program has no registers now."));
  frame_info* frame = get_selected_frame(nullptr);
  dorvarch* arch = get_frame_arch(frame);
  if (addr_exp == nullptr) {
    // The register number -1 asks the architecture's printer for the whole set chosen by fpregs.
    dorvarch_print_registers_info(arch, dorv_stdout, frame, -1, fpregs);
    return;
  }
  while (*addr_exp != '\0') {
    while (std::isspace(static_cast<unsigned char>(*addr_exp))) addr_exp++;
    // Reached when the argument ends in blanks; without it the empty rest would be reported as a
    // missing name.
    if (*addr_exp == '\0') break;
    char* start = addr_exp;
    while (*addr_exp != '\0' && !std::isspace(static_cast<unsigned char>(*addr_exp))) addr_exp++;
    char* end = addr_exp;
    // "$pc" and "pc" name the same register. A "$" on its own leaves no name and is refused on the
    // next line.
    if (*start == '$') start++;
    if (start >= end) error(_("Missing register name"));
    int len = static_cast<int>(end - start);
    // The word is not null terminated, since more words may follow it, so its length goes along.
    int regnum = frame_map_name_to_regnum(frame, start, len);
    if (regnum >= 0) {
      // Numbers past the raw and pseudo registers lie outside what the architecture's printer
      // covers. Such a register is evaluated as a value and printed here in hex.
      if (regnum >= dorvarch_num_regs(arch) + dorvarch_num_pseudo_regs(arch)) {
        value* val = value_of_register(regnum, frame);
        printf_filtered("%.*s: 0x%s\n", len, start, phex_nz(static_cast<ULONGEST>(value_as_long(val)), 4));
      } else {
        dorvarch_print_registers_info(arch, dorv_stdout, frame, regnum, fpregs);
      }
      continue;
    }
    char* endptr;
    // Base 0 accepts decimal, octal and hex: "0x10" is register 16. The whole word must be used
    // up, so "12ab" stops at the "a" and goes on to the group search.
    long num = std::strtol(start, &endptr, 0);
    if (endptr == end && num >= 0 && num < dorvarch_num_regs(arch) + dorvarch_num_pseudo_regs(arch)) {
      dorvarch_print_registers_info(arch, dorv_stdout, frame, static_cast<int>(num), fpregs);
      continue;
    }
    reggroup* group = nullptr;
    // The comparison covers just the length of the word typed, so the start of a group name is
    // enough, and the first group that fits is taken.
    for (group = reggroup_next(arch, nullptr); group != nullptr; group = reggroup_next(arch, group))
      if (std::strncmp(start, reggroup_name(group), static_cast<size_t>(len)) == 0) break;
    if (group != nullptr) {
      for (int r = 0; r < dorvarch_num_regs(arch) + dorvarch_num_pseudo_regs(arch); r++)
        if (dorvarch_register_reggroup_p(arch, r, group))
          dorvarch_print_registers_info(arch, dorv_stdout, frame, r, fpregs);
      continue;
    }
    // Words before the bad one have already been printed; those after it are not looked at.
    error(_("Invalid register `%.*s'"), len, start);
  }
}

// The architecture's own printer of a register group, else every register of the group
// through the register printer; an empty group has its sentence.
void group_info(reggroup* group, const char* none, char* args, bool is_float) {
  if (!target_has_registers()) error(_("The program has no registers now."));
  frame_info* frame = get_selected_frame(nullptr);
  dorvarch* arch = get_frame_arch(frame);
  if (is_float && dorvarch_print_float_info_p(arch)) {
    // The architecture's printer receives args and can interpret them; the fallback loop below
    // does not use them.
    dorvarch_print_float_info(arch, dorv_stdout, frame, args);
    return;
  }
  if (!is_float && dorvarch_print_vector_info_p(arch)) {
    dorvarch_print_vector_info(arch, dorv_stdout, frame, args);
    return;
  }
  int printed = 0;
  for (int r = 0; r < dorvarch_num_regs(arch) + dorvarch_num_pseudo_regs(arch); r++)
    if (dorvarch_register_reggroup_p(arch, r, group)) {
      printed = 1;
      // The group test has already chosen the register, so it is asked for by number, one at a
      // time.
      dorvarch_print_registers_info(arch, dorv_stdout, frame, r, 1);
    }
  if (!printed) printf_filtered("%s", none);
}

void float_info(char* args, int) {
  group_info(float_reggroup, _("No floating-point info available for this processor.\n"), args, true);
}
void vector_info(char* args, int) { group_info(vector_reggroup, _("No vector information\n"), args, false); }

void nofp_registers_info(char* addr_exp, int) { registers_info_1(addr_exp, 0); }
void all_registers_info(char* addr_exp, int) { registers_info_1(addr_exp, 1); }

}  // namespace

// A trailing "&" asks for asynchronous execution; it is taken off the argument.
int strip_bg_char(char** args) {
  // The string is shortened in place, so the caller must pass a writable buffer. "a.out  &"
  // becomes "a.out", and the blanks before the "&" go too.
  char* p = *args;
  if (p == nullptr) return 0;
  char* end = p + std::strlen(p);
  // The empty string is tested first, because end[-1] would then lie before the buffer. The "&"
  // has to be the very last character: "foo & " with a blank after it is left alone.
  if (end == p || end[-1] != '&') return 0;
  end--;
  while (end > p && (end[-1] == ' ' || end[-1] == '\t')) end--;
  *end = '\0';
  // A lone "&" becomes null rather than an empty string, so that callers testing for null see a
  // command without arguments.
  if (end == p) *args = nullptr;
  return 1;
}

// Called ahead of a command's own look at its argument, which can become null here. It raises
// background_execution but does not lower it.
void async_or_not(char** args) {
  int background = strip_bg_char(args);
  if (background && !target_can_async_p()) error(_("Asynchronous execution not supported on this target."));
  // `proceed` takes the program to the background, or waits for it.
  if (background) background_execution = 1;
}

void ensure_running(const char* message) {
  // The message goes through "%s", so that a percent sign in a translated text is not read as a
  // format.
  if (!target_has_execution()) error("%s", message);
}

// The last step shared by run and attach once a process exists. It leaves the terminal with the
// debugger, so a caller that needs it back with the program must say so, as attach_command does.
void post_create_inferior(target_ops* target, int from_tty) {
  target_terminal_ours();
  if (exec_zel != nullptr) {
    // Library handling needs an executable to start from and is left out when there is none.
    solib_add(nullptr, from_tty, target, auto_solib_add);
    solib_create_inferior_hook();
  }
  // Comes last, so that observers find the libraries already added.
  observer_notify_inferior_created(target, from_tty);
}

// The registers of a frame, one a line: the name in 15 columns, the value in hex and in its
// natural format (floating-point registers: natural, then the raw bytes).
void default_print_registers_info(dorvarch* arch, ui_file* file, frame_info* frame, int regnum, int print_all) {
  // Pseudo registers are numbered directly after the raw ones, so one loop covers both.
  int numregs = dorvarch_num_regs(arch) + dorvarch_num_pseudo_regs(arch);
  for (int i = 0; i < numregs; i++) {
    if (regnum == -1) {
      // Asking for all registers takes the group of all of them, otherwise the general one. A
      // single register asked for by number is not filtered by group.
      if (!dorvarch_register_reggroup_p(arch, i, print_all ? all_reggroup : general_reggroup)) continue;
    } else if (i != regnum) {
      continue;
    }
    const char* name = dorvarch_register_name(arch, i);
    // An empty name marks a number without a register on this machine. It prints nothing, even if
    // asked for by number.
    if (name == nullptr || *name == '\0') continue;
    fputs_filtered(name, file);
    // A name such as "eax" has 3 characters and is followed by 12 blanks, which puts the values in
    // column 16.
    print_spaces_filtered(15 - static_cast<int>(std::strlen(name)), file);
    unsigned char buffer[MAX_REGISTER_SIZE];
    // A register that cannot be read in this frame still gets its line, and the listing goes on
    // with the next one.
    if (!frame_register_read(frame, i, buffer)) {
      fprintf_filtered(file, "*value not available*\n");
      continue;
    }
    type* regtype = register_type(arch, i);
    int size = register_size(arch, i);
    if (TYPE_CODE(regtype) == TYPE_CODE_FLT) {
      common_val_print(value_of_register(i, frame), file, 0, 1, 0, Val_pretty_default);
      fprintf_filtered(file, "\t(raw 0x");
      for (int j = size - 1; j >= 0; j--) fprintf_filtered(file, "%02x", buffer[j]);
      fprintf_filtered(file, ")");
    } else {
      // Every byte, most significant first, without leading zeros.
      std::string hex;
      for (int j = size - 1; j >= 0; j--) {
        char two[3];
        std::snprintf(two, sizeof two, "%02x", buffer[j]);
        hex += two;
      }
      // The bytes 34 12 00 00 are put together as "00001234". The first digit other than zero is
      // at position 4, so "0x1234" is printed. If there is none, the value is zero and a single
      // "0" stands for it.
      size_t first = hex.find_first_not_of('0');
      fprintf_filtered(file, "0x%s", first == std::string::npos ? "0" : hex.c_str() + first);
      // Vector registers end with the hex digits; their natural form is left out.
      if (TYPE_VECTOR(regtype) == 0) {
        fprintf_filtered(file, "\t");
        common_val_print(value_of_register(i, frame), file, 0, 1, 0, Val_pretty_default);
      }
    }
    fprintf_filtered(file, "\n");
  }
}

void _initialize_infcmd() {
  // Run once at startup. An alias names its command by text, so each command is added before its
  // aliases.
  initialize_inferior_environment_commands();
  cmd_list_element* c = add_com("run", class_run, run_command,
                                _("Start debugged program.  You may specify arguments to give it.\n"
                                  "Args may include \"*\", or \"[...]\"; they are expanded using \"sh\".\n"
                                  "Input and output redirection with \">\", \"<\", or \">>\" are also allowed.\n\n"
                                  "With no arguments, uses arguments last specified (with \"run\" or \"set args\").\n"
                                  "To cancel previous arguments and run with no arguments,\n"
                                  "use \"set args\" without arguments."));
  // Arguments of run are often files, so the word being typed is completed as a file name.
  set_cmd_completer(c, filename_completer);
  add_com_alias("r", "run", class_run, 1);
  // Added just when the xdb command set is asked for, as is "lr" below.
  if (xdb_commands)
    add_com("R", class_run, run_no_args_command, _("Start debugged program with no arguments."));
  c = add_com("start", class_run, start_command,
              _("Run the debugged program until the beginning of the main procedure.\n"
                "You may specify arguments to give to your program, just as with the\n"
                "\"run\" command."));
  set_cmd_completer(c, filename_completer);
  // The stepping and attach commands live in files of their own and are registered from here.
  register_stepping_commands();
  register_attach_commands();
  add_com("continue", class_run, continue_command,
          _("Continue program being debugged, after signal or breakpoint.\n"
            "If proceeding from breakpoint, a number N may be used as an argument,\n"
            "which means to set the ignore count of that breakpoint to N - 1 (so that\n"
            "the breakpoint won't break until the Nth time it is reached)."));
  // "c" and "fg" both resume the program; "fg" reads naturally after a command started with "&".
  add_com_alias("c", "continue", class_run, 1);
  add_com_alias("fg", "continue", class_run, 1);
  add_com("finish", class_run, finish_command,
          _("Execute until selected stack frame returns.\n"
            "Upon return, the value returned is printed and put in the value history."));
  add_info("program", program_info, _("Execution status of the program."));
  add_info("registers", nofp_registers_info,
           _("List of integer registers and their contents, for selected stack frame.\n"
             "Register name as argument means describe only that register."));
  add_info_alias("r", "registers", 1);
  if (xdb_commands)
    add_com("lr", class_status, nofp_registers_info,
            _("List of integer registers and their contents, for selected stack frame.\n"
              "Register name as argument means describe only that register."));
  add_info("float", float_info, _("Print the status of the floating point unit\n"));
  add_info("vector", vector_info, _("Print the status of the vector unit\n"));
  add_info("all-registers", all_registers_info,
           _("List of all registers and their contents, for selected stack frame.\n"
             "Register name as argument means describe only that register."));
}
