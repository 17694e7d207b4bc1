// The interpreter registry, the user-interface hooks and "interpreter-exec".
#include "dorv/shell/interps.h"

#include <cstring>

#include "dorv/cli/command.h"
#include "dorv/errors/errors.h"
#include "dorv/shell/event_top.h"
#include "dorv/shell/observer.h"
#include "dorv/shell/top.h"
#include "dorv/output/ui_file.h"
#include "dorv/output/ui_out.h"
#include "dorv/text/utils.h"

// Keeps the registered interpreters in a linked list with one of them current, and switches
// between them. interp_new builds a record and interp_add lists it; interp_set suspends the old
// interpreter, makes the new one current, initialises it on first use, clears the shared hooks and
// resumes it. The "interpreter-exec" command is built on this: it switches, runs its commands and
// switches back. A first interp_set has to come before calls that read the current interpreter
// without a null check.
char* interpreter_p;

void (*deprecated_init_ui_hook)(char* argv0);
void (*deprecated_print_frame_info_listing_hook)(void* symtab, int line, int stopline, int noerror);
int (*deprecated_query_hook)(const char* format, va_list args);
void (*deprecated_warning_hook)(const char* format, va_list args);
void (*deprecated_create_breakpoint_hook)(breakpoint* b);
void (*deprecated_interactive_hook)();
void (*deprecated_readline_begin_hook)(const char* format, ...);
char* (*deprecated_readline_hook)(const char* prompt);
void (*deprecated_readline_end_hook)();
void (*deprecated_register_changed_hook)(int regno);
void (*deprecated_memory_changed_hook)(CORE_ADDR addr, int len);
void (*deprecated_call_command_hook)(void* c, char* cmd, int from_tty);
void (*deprecated_error_hook)();
void (*deprecated_delete_breakpoint_hook)(breakpoint* bpt);
void (*deprecated_modify_breakpoint_hook)(breakpoint* bpt);
void (*deprecated_error_begin_hook)();
void (*deprecated_context_hook)(int id);
ptid_t (*deprecated_target_wait_hook)(ptid_t ptid, target_waitstatus* status);
void (*deprecated_command_loop_hook)();
void (*deprecated_trace_find_hook)(char* arg, int from_tty);
void (*deprecated_trace_start_stop_hook)(int start, int from_tty);
void (*deprecated_selected_frame_level_changed_hook)(int level);
void (*deprecated_detach_hook)();

namespace {

// Newest first, since interp_add puts each record at the head.
interp* interp_list;
// Null until the first interp_set, which is how interp_set recognises the start-up switch.
interp* current_interpreter;
int interpreter_initialized;

void interpreter_exec_cmd(char* args, int) {
  if (args == nullptr) error(_("unable to parse arguments"));
  char** prules = buildargv(args);
  if (prules == nullptr) error(_("unable to parse arguments"));
  // With the vector registered as a cleanup, the error exits below need not free it themselves.
  cleanup* old_chain = make_cleanup_freeargv(prules);
  unsigned int nrules = 0;
  while (prules[nrules] != nullptr) nrules++;
  // One interpreter name and at least one command: the arguments mi1 "info frame" step split into
  // three words, so nrules is 3 and two commands run.
  if (nrules < 2) error(_("usage: interpreter-exec <interpreter> [ <command> ... ]"));

  interp* old_interp = current_interpreter;
  interp* interp_to_use = interp_lookup(prules[0]);
  if (interp_to_use == nullptr) error(_("Could not find interpreter \"%s\"."), prules[0]);
  // An interpreter without an exec procedure would run nothing and report success.
  if (!interp_exec_p(interp_to_use))
    error(_("interpreter \"%s\" does not support command execution"), prules[0]);

  // Both are made quiet so that neither the switch there nor the switch back prints its message.
  // The saved values are put back in reverse order, which matters when the named interpreter is
  // the current one: use_quiet is then the 1 just stored, and restoring old_quiet last brings back
  // the real setting.
  int old_quiet = interp_set_quiet(old_interp, 1);
  int use_quiet = interp_set_quiet(interp_to_use, 1);
  if (!interp_set(interp_to_use)) {
    interp_set_quiet(interp_to_use, use_quiet);
    interp_set_quiet(old_interp, old_quiet);
    error(_("Could not switch to interpreter \"%s\"."), prules[0]);
  }
  for (unsigned int i = 1; i < nrules; i++) {
    dorv_exception e = interp_exec(interp_to_use, prules[i]);
    if (e.reason < 0) {
      // The old interpreter and both quiet flags are restored before the error is raised, because
      // control does not come back here afterwards. The commands after the failing one are not
      // run.
      interp_set(old_interp);
      interp_set_quiet(interp_to_use, use_quiet);
      interp_set_quiet(old_interp, old_quiet);
      error(_("error in command: \"%s\"."), prules[i]);
    }
  }
  interp_set(old_interp);
  interp_set_quiet(interp_to_use, use_quiet);
  interp_set_quiet(old_interp, old_quiet);
  do_cleanups(old_chain);
}

// Returns a heap array of heap strings ended by a null, or null when nothing matches. An empty
// text matches every registered name.
char** interpreter_completer(char* text, char* word) {
  int alloced = 0;
  for (interp* i = interp_list; i != nullptr; i = i->next) ++alloced;
  // Sized for all names matching, plus the closing null.
  char** matches = static_cast<char**>(xmalloc((alloced + 1) * sizeof(char*)));
  int num_matches = 0;
  size_t textlen = strlen(text);
  for (interp* i = interp_list; i != nullptr; i = i->next) {
    if (strncmp(i->name, text, textlen) != 0) continue;
    char* match;
    if (word == text) {
      match = xstrdup(i->name);
    } else if (word > text) {
      // The word starts inside text, so only the rest of the name is given: for "console" with
      // word two characters past text, the match is "nsole". The offset stays within the name,
      // because the name begins with the whole of text.
      match = xstrdup(i->name + (word - text));
    } else {
      // The word starts before text, so the characters between them are put in front of the name.
      // With two of them and the name "mi1", the block is 3 + 2 + 1 = 6 bytes.
      size_t lead = text - word;
      match = static_cast<char*>(xmalloc(strlen(i->name) + lead + 1));
      memcpy(match, word, lead);
      strcpy(match + lead, i->name);
    }
    matches[num_matches++] = match;
  }
  if (num_matches == 0) {
    xfree(matches);
    return nullptr;
  }
  matches[num_matches] = nullptr;
  return matches;
}

}  // namespace

// The name is copied, but data, uiout_arg and procs are kept as pointers and must outlive the
// record. The result cannot be found by name until interp_add has listed it.
interp* interp_new(const char* name, void* data, ui_out* uiout_arg, const interp_procs* procs) {
  interp* i = static_cast<interp*>(xmalloc(sizeof(interp)));
  i->name = xstrdup(name);
  i->data = data;
  i->interpreter_out = uiout_arg;
  i->quiet_p = 0;
  i->procs = procs;
  // Initialisation waits for the first interp_set, and what init_proc returns then replaces data.
  i->inited = 0;
  i->next = nullptr;
  return i;
}

// Names must be unique: a second record of the same name is an internal error, not a replacement.
void interp_add(interp* i) {
  if (interp_lookup(i->name) != nullptr)
    internal_error(__FILE__, __LINE__, _("%s: Assertion `%s' failed."), "interp_add",
                   "interp_lookup (interp->name) == NULL");
  i->next = interp_list;
  interp_list = i;
}

// Returns 1 after a switch and 0 when the new interpreter would not resume but the old one was
// brought back. A refusal to suspend raises an error instead, with current_interpreter still
// unchanged.
int interp_set(interp* i) {
  interp* old_interp = current_interpreter;
  int first_time = 0;

  if (current_interpreter != nullptr) {
    // Pending continuations and buffered output belong to the outgoing interpreter, so they are
    // dealt with while it and its uiout are still current.
    do_all_continuations();
    ui_out_flush(uiout);
    if (current_interpreter->procs->suspend_proc != nullptr &&
        !current_interpreter->procs->suspend_proc(current_interpreter->data))
      error(_("Could not suspend interpreter \"%s\"."), current_interpreter->name);
  } else {
    first_time = 1;
  }

  current_interpreter = i;
  // interpreter_p follows the current name. It is replaced on the heap, so whoever sets it must
  // give it a heap string.
  if (interpreter_p != nullptr && strcmp(current_interpreter->name, interpreter_p) != 0) {
    xfree(interpreter_p);
    interpreter_p = xstrdup(current_interpreter->name);
  }
  uiout = i->interpreter_out;

  if (!i->inited) {
    if (i->procs->init_proc != nullptr) i->data = i->procs->init_proc();
    i->inited = 1;
  }

  // Hooks are cleared after init_proc and before resume_proc, so an interpreter has to install its
  // hooks on resume; those set in init_proc would be lost here.
  clear_interpreter_hooks();

  if (i->procs->resume_proc != nullptr && !i->procs->resume_proc(i->data)) {
    // By now the failed interpreter is current, so the recursive call suspends it on the way back.
    // With no old interpreter, as at start-up, there is nothing to return to and the failure is
    // internal.
    if (old_interp == nullptr || !interp_set(old_interp))
      internal_error(__FILE__, __LINE__, _("Failed to initialize new interp \"%s\" %s"), i->name,
                     "and could not restore old interp!\n");
    return 0;
  }

  if (!first_time && !interpreter_initialized) interpreter_initialized = 1;
  if (!first_time) {
    if (!interp_quiet_p(i)) {
      char buffer[64];
      // The name is cut at 24 characters: 26 before it, 24, 3 after it and the terminator make 54,
      // within the 64 of the buffer.
      xsnprintf(buffer, sizeof buffer, "Switching to interpreter \"%.24s\".\n", i->name);
      ui_out_text(uiout, buffer);
    }
    // The prompt is shown after a later switch even when the interpreter is quiet; only the
    // message depends on quiet_p.
    display_dorv_prompt(nullptr);
  }
  return 1;
}

interp* interp_lookup(const char* name) {
  // A null or empty name finds nothing, so callers can pass an unset name.
  if (name == nullptr || name[0] == '\0') return nullptr;
  for (interp* i = interp_list; i != nullptr; i = i->next)
    if (strcmp(i->name, name) == 0) return i;
  return nullptr;
}

// Null stands for the current interpreter, which must then exist; interp_quiet_p has the same
// rule.
ui_out* interp_ui_out(interp* i) {
  if (i != nullptr) return i->interpreter_out;
  return current_interpreter->interpreter_out;
}

int current_interp_named_p(const char* interp_name) {
  return current_interpreter != nullptr && strcmp(current_interpreter->name, interp_name) == 0;
}

int current_interp_display_prompt_p() {
  if (current_interpreter == nullptr || current_interpreter->procs->prompt_proc_p == nullptr) return 0;
  return current_interpreter->procs->prompt_proc_p(current_interpreter->data);
}

void current_interp_command_loop() {
  // A hook comes first, then the interpreter's own loop, and the console loop serves when neither
  // is set.
  if (deprecated_command_loop_hook != nullptr)
    deprecated_command_loop_hook();
  else if (current_interpreter != nullptr && current_interpreter->procs->command_loop_proc != nullptr)
    current_interpreter->procs->command_loop_proc(current_interpreter->data);
  else
    cli_command_loop();
}

int interp_quiet_p(interp* i) {
  if (i != nullptr) return i->quiet_p;
  return current_interpreter->quiet_p;
}

// Returns the previous value so that the caller can restore it.
int interp_set_quiet(interp* i, int quiet) {
  int old_val = i->quiet_p;
  i->quiet_p = quiet;
  return old_val;
}

int interp_exec_p(interp* i) { return i->procs->exec_proc != nullptr; }

dorv_exception interp_exec(interp* i, const char* command_str) {
  if (i->procs->exec_proc != nullptr) return i->procs->exec_proc(i->data, command_str);
  return exception_none;
}

// Only the hooks an interpreter installs for itself are reset; every other hook stays
// as it is (ruling 40).
void clear_interpreter_hooks() {
  deprecated_init_ui_hook = nullptr;
  deprecated_print_frame_info_listing_hook = nullptr;
  deprecated_query_hook = nullptr;
  deprecated_warning_hook = nullptr;
  deprecated_create_breakpoint_hook = nullptr;
  deprecated_interactive_hook = nullptr;
  deprecated_readline_begin_hook = nullptr;
  deprecated_readline_hook = nullptr;
  deprecated_readline_end_hook = nullptr;
  deprecated_register_changed_hook = nullptr;
  deprecated_memory_changed_hook = nullptr;
  deprecated_call_command_hook = nullptr;
  deprecated_error_hook = nullptr;
  deprecated_delete_breakpoint_hook = nullptr;
  deprecated_modify_breakpoint_hook = nullptr;
  deprecated_error_begin_hook = nullptr;
  deprecated_context_hook = nullptr;
  deprecated_target_wait_hook = nullptr;
  // With this null, current_interp_command_loop goes back to the interpreter's own loop.
  deprecated_command_loop_hook = nullptr;
  clear_dorv_event_hooks();
}

// Errors and quits raised by the command are caught, printed on dorv_stderr and returned, so the
// caller learns of a failure from a negative reason and not by being unwound.
dorv_exception safe_execute_command(ui_out* command_uiout, char* command, int from_tty) {
  dorv_exception e = try_catch(RETURN_MASK_ALL, [&] { execute_command(command, from_tty); }, command_uiout);
  if (e.reason < 0) exception_print(dorv_stderr, e);
  return e;
}

void _initialize_interpreter() {
  cmd_list_element* c = add_cmd(
      "interpreter-exec", class_support, interpreter_exec_cmd,
      _("Execute a command in an interpreter.  It takes two arguments:\n"
        "The first argument is the name of the interpreter to use.\n"
        "The second argument is the command to execute.\n"),
      &cmdlist);
  set_cmd_completer(c, interpreter_completer);
}
