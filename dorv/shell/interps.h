// The interpreter registry and the user-interface hooks through which an interpreter may
// take over parts of the debugger's behaviour.
#pragma once

#include "dorv/shell/defs.h"
#include "dorv/errors/exceptions.h"

#include "dorv/target/ptid.h"

struct ui_out;
struct target_waitstatus;
struct ui_file;

typedef void*(interp_init_ftype)();
typedef int(interp_resume_ftype)(void* data);
typedef int(interp_suspend_ftype)(void* data);
typedef int(interp_prompt_p_ftype)(void* data);
typedef dorv_exception(interp_exec_ftype)(void* data, const char* command);
typedef void(interp_command_loop_ftype)(void* data);

struct interp_procs {
  interp_init_ftype* init_proc;
  interp_resume_ftype* resume_proc;
  interp_suspend_ftype* suspend_proc;
  interp_exec_ftype* exec_proc;
  interp_prompt_p_ftype* prompt_proc_p;
  interp_command_loop_ftype* command_loop_proc;
};

struct interp {
  const char* name;
  interp* next;
  void* data;
  int inited;
  ui_out* interpreter_out;
  const interp_procs* procs;
  int quiet_p;
};

interp* interp_new(const char* name, void* data, ui_out* uiout, const interp_procs* procs);
void interp_add(interp* interp);
int interp_set(interp* interp);
interp* interp_lookup(const char* name);
ui_out* interp_ui_out(interp* interp);
int current_interp_named_p(const char* name);
int current_interp_display_prompt_p();
void current_interp_command_loop();
int interp_quiet_p(interp* interp);
int interp_set_quiet(interp* interp, int quiet);
int interp_exec_p(interp* interp);
dorv_exception interp_exec(interp* interp, const char* command);
void clear_interpreter_hooks();
dorv_exception safe_execute_command(ui_out* uiout, char* command, int from_tty);

extern char* interpreter_p;

// The user-interface hooks that an interpreter switch resets, in their order.
struct breakpoint;
extern void (*deprecated_init_ui_hook)(char* argv0);
extern void (*deprecated_print_frame_info_listing_hook)(void* symtab, int line, int stopline,
                                                        int noerror);
extern int (*deprecated_query_hook)(const char* format, va_list args);
extern void (*deprecated_warning_hook)(const char* format, va_list args);
extern void (*deprecated_create_breakpoint_hook)(breakpoint* b);
extern void (*deprecated_interactive_hook)();
extern void (*deprecated_readline_begin_hook)(const char* format, ...);
extern char* (*deprecated_readline_hook)(const char* prompt);
extern void (*deprecated_readline_end_hook)();
extern void (*deprecated_register_changed_hook)(int regno);
extern void (*deprecated_memory_changed_hook)(CORE_ADDR addr, int len);
extern void (*deprecated_call_command_hook)(void* c, char* cmd, int from_tty);
extern void (*deprecated_error_hook)();
extern void (*deprecated_delete_breakpoint_hook)(breakpoint* bpt);
extern void (*deprecated_modify_breakpoint_hook)(breakpoint* bpt);
extern void (*deprecated_error_begin_hook)();
extern void (*deprecated_context_hook)(int id);
// Called instead of the target's wait, with its arguments and result.
extern ptid_t (*deprecated_target_wait_hook)(ptid_t ptid, target_waitstatus* status);
extern void (*deprecated_command_loop_hook)();
// A trace frame is being selected (the tfind argument); a trace collection starts (1) or
// stops (0).
extern void (*deprecated_trace_find_hook)(char* arg, int from_tty);
extern void (*deprecated_trace_start_stop_hook)(int start, int from_tty);
// Told the level of each frame selected, and of each detach; the text windows follow
// both while they are on.
extern void (*deprecated_selected_frame_level_changed_hook)(int level);
extern void (*deprecated_detach_hook)();

// The console interpreter's structured output.
extern ui_out* cli_uiout;
// The console's four output streams (and its target error stream) are kept when it is
// suspended and are current again when it resumes, whatever the interpreter between put
// in their place; the interpreters that print as the console does ("console", "tui")
// call these from their suspend and resume.
void console_streams_suspend();
void console_streams_resume();
// The console's kept streams that are GONE (a log's, which stops while another interpreter
// is current) become the ones given.
void console_streams_put_back(ui_file* gone, ui_file* out, ui_file* err, ui_file* log, ui_file* targ);
