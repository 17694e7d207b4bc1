// Throwing, catching and the cleanup chains.
#include "dorv/errors/exceptions.h"

#include <termios.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>

#include "dorv/output/annotate.h"
#include "dorv/errors/errors.h"
#include "dorv/shell/interps.h"
#include "dorv/output/pager.h"
#include "dorv/breakpoint/breakpoint.h"
#include "dorv/print/printcmd.h"
#include "dorv/target/target.h"
#include "dorv/output/ui_file.h"
#include "dorv/output/ui_out.h"
#include "dorv/text/utils.h"
#include "zel/zel.h"

// Carries out throws, catches and the cleanup lists they depend on. A throw runs the cleanups
// first, in prepare_to_throw, and then throws a dorv_exception by value. open_catcher sets the
// current cleanup chain aside and starts an empty one, so a throw inside the block runs just the
// cleanups made there; close_catcher puts the old chain back, innermost catcher first. The catch
// functions run a callback under try_catch and turn the exception into a return value, most of
// them printing the message. Continuations are separate lists, run or dropped on request.
const dorv_exception exception_none = {REASON_NONE, ERROR_NONE, nullptr};

namespace {

// Newest entry first, and just those of the innermost open block: the chains of outer blocks are
// held in their catchers.
cleanup* cleanup_chain;
cleanup* final_cleanup_chain;
cleanup* exec_cleanup_chain;
cleanup* exec_error_cleanup_chain;

continuation* cmd_continuation;
continuation* intermediate_continuation;

// The innermost open catcher; the others are reached through prev.
ixo::dorv::Catcher* current_catcher;

// The message of the last throw; freed by the next throw that makes a new one.
char* last_message;

// Returns the previous head, which serves as a mark. If the chain holds A and B is added, A is
// returned, and do_cleanups(A) later runs B and anything newer but leaves A in place. arg is
// stored as it is, so what it points to must still be valid when the cleanup runs.
cleanup* make_my_cleanup(cleanup** chain, make_cleanup_ftype* function, void* arg) {
  cleanup* c = static_cast<cleanup*>(xmalloc(sizeof(cleanup)));
  cleanup* old = *chain;
  c->next = old;
  c->function = function;
  c->arg = arg;
  *chain = c;
  return old;
}

// Each entry is unlinked and freed before its function runs, so a cleanup that throws is
// never run a second time by the throw it starts, and its record is not lost.
void do_my_cleanups(cleanup** chain, cleanup* mark) {
  cleanup* c;
  // The head is read afresh each time, so a cleanup added by a running function is run too. A mark
  // that is not on the chain empties it.
  while ((c = *chain) != mark && c != nullptr) {
    *chain = c->next;
    make_cleanup_ftype* function = c->function;
    void* arg = c->arg;
    xfree(c);
    function(arg);
  }
}

// Frees the records without calling the functions, so whatever the arguments own stays with the
// caller.
void discard_my_cleanups(cleanup** chain, cleanup* mark) {
  cleanup* c;
  while ((c = *chain) != mark && c != nullptr) {
    *chain = c->next;
    xfree(c);
  }
}

// The steps every throw takes before leaving: clear the quit state, drop what the last
// stop queued, run the ordinary cleanups of the innermost block and the execution ones.
void prepare_to_throw() {
  quit_flag = 0;
  immediate_quit = 0;
  clear_stop_bpstat_actions();
  disable_current_display();
  // These run before the C++ throw unwinds anything, so a cleanup may still use local variables of
  // the functions that are about to be left.
  do_cleanups(ALL_CLEANUPS);
  // Execution cleanups wait while an asynchronous target is still running, since the command they
  // belong to has not finished.
  if (target_can_async_p() && !target_executing) do_exec_cleanups(ALL_CLEANUPS);
  if (sync_execution) do_exec_error_cleanups(ALL_CLEANUPS);
}

[[noreturn]] void throw_it(return_reason reason, errors kind, const char* fmt, va_list ap) {
  // Formatted before the old message is freed, because the arguments may point into it, as when a
  // caught message is put into a new one.
  char* message = xstrvprintf(fmt, ap);
  xfree(last_message);
  last_message = message;
  // The exception borrows the text, so a catcher that keeps it past the next formatted throw must
  // copy it.
  dorv_exception e = {reason, kind, last_message};
  throw_exception(e);
}

// Writes the message one line at a time (whole lines directly, the last piece paged),
// then the newline and the annotation that closes it.
void print_exception(ui_file* file, dorv_exception e) {
  const char* start = e.message;
  // For "a\nb" the piece "a\n" is written directly and "b" is left for the paged write below. The
  // message must not be null.
  for (;;) {
    const char* end = strchr(start, '\n');
    if (end == nullptr) break;
    ui_file_write(file, start, end - start + 1);
    start = end + 1;
  }
  fputs_filtered(start, file);
  fprintf_filtered(file, "\n");
  switch (e.reason) {
    case REASON_QUIT:
      annotate_quit();
      break;
    case REASON_ERROR:
      annotate_error();
      break;
    default:
      internal_error(__FILE__, __LINE__, _("Bad switch."));
  }
}

void print_flush() {
  if (deprecated_error_begin_hook) deprecated_error_begin_hook();
  target_terminal_ours();
  wrap_here("");
  dorv_flush(dorv_stdout);
  dorv_flush(dorv_stderr);
  // Let what was written to a terminal reach it before the message.
  if (isatty(1)) tcdrain(1);
  annotate_error_begin();
}

// The form used by the catch functions: no full flush, an optional prefix.
void print_any_exception(ui_file* file, const char* prefix, dorv_exception e) {
  // Reasons of real exceptions are negative, so a normal finish prints nothing. Neither does an
  // exception without a message, such as one from deprecated_throw_reason.
  if (e.reason < 0 && e.message != nullptr) {
    target_terminal_ours();
    wrap_here("");
    dorv_flush(dorv_stdout);
    annotate_error_begin();
    if (prefix != nullptr && prefix[0] != '\0') fputs_filtered(prefix, file);
    print_exception(file, e);
  }
}

}  // namespace

namespace ixo::dorv {

// Starts a protected block. It saves what the block may change, the output object and the cleanup
// chain, and links the catcher in as the innermost. A null new_uiout keeps the current output
// object.
void open_catcher(Catcher* c, int mask, ui_out* new_uiout) {
  c->saved_uiout = uiout;
  if (new_uiout != nullptr) uiout = new_uiout;
  c->saved_chain = save_cleanups();
  c->mask = mask;
  c->prev = current_catcher;
  current_catcher = c;
}

void close_catcher(Catcher* c) {
  // Catchers must be closed in the reverse order of opening, or the wrong chain and output object
  // would be restored.
  if (current_catcher != c) internal_error(__FILE__, __LINE__, _("bad state"));
  current_catcher = c->prev;
  // Entries the block left on its own chain are dropped without being run.
  discard_cleanups(ALL_CLEANUPS);
  restore_cleanups(c->saved_chain);
  uiout = c->saved_uiout;
}

// Passes a caught exception outward. Once the catcher is closed the chain is that of the
// surrounding block, so its cleanups run now. No new message is made, so the text in e stays
// valid.
void rethrow_exception(dorv_exception e) {
  prepare_to_throw();
  throw e;
}

}  // namespace ixo::dorv

void throw_exception(dorv_exception e) {
  prepare_to_throw();
  throw e;
}

void throw_verror(errors kind, const char* fmt, va_list ap) { throw_it(REASON_ERROR, kind, fmt, ap); }

void throw_vfatal(const char* fmt, va_list ap) { throw_it(REASON_QUIT, ERROR_NONE, fmt, ap); }

void throw_error(errors kind, const char* fmt, ...) {
  va_list ap;
  va_start(ap, fmt);
  throw_verror(kind, fmt, ap);
}

// Throws with a reason but no message, for callers that have already told the user. Reasons other
// than quit and error are an internal error.
void deprecated_throw_reason(int reason) {
  dorv_exception e = {static_cast<return_reason>(reason), ERROR_NONE, nullptr};
  switch (reason) {
    case REASON_QUIT:
      break;
    case REASON_ERROR:
      e.error = ERROR_GENERIC;
      break;
    default:
      internal_error(__FILE__, __LINE__, _("bad switch"));
  }
  throw_exception(e);
}

// Returns the exception itself and prints nothing; reporting it is up to the caller.
dorv_exception catch_exception(ui_out* func_uiout, catch_exception_ftype* func, void* args, int mask) {
  return try_catch(mask, [&] { func(uiout, args); }, func_uiout);
}

// Folds two results into one int: the negative reason after an exception, otherwise what func
// returned, which must therefore not be negative. *message is written only after an exception.
int catch_exceptions_with_msg(ui_out* func_uiout, catch_exceptions_ftype* func, void* args,
                              char** message, int mask) {
  int val = 0;
  dorv_exception e = try_catch(mask, [&] { val = func(uiout, args); }, func_uiout);
  if (e.reason > 0) internal_error(__FILE__, __LINE__, "exception.reason <= 0");
  if (e.reason < 0) {
    print_any_exception(dorv_stderr, nullptr, e);
    // Copied because the next throw frees the original; the caller owns the copy.
    if (message != nullptr) *message = e.message != nullptr ? xstrdup(e.message) : nullptr;
    return e.reason;
  }
  if (val < 0) internal_error(__FILE__, __LINE__, "val >= 0");
  return val;
}

int catch_exceptions(ui_out* func_uiout, catch_exceptions_ftype* func, void* args, int mask) {
  return catch_exceptions_with_msg(func_uiout, func, args, nullptr, mask);
}

// Returns 0 after an exception, so func has to return something else on success if the caller is
// to tell the two apart.
int catch_errors(catch_errors_ftype* func, void* args, const char* errstring, int mask) {
  int val = 0;
  dorv_exception e = try_catch(mask, [&] { val = func(args); });
  print_any_exception(dorv_stderr, errstring, e);
  return e.reason != REASON_NONE ? 0 : val;
}

// Returns 1 when the command finished and 0 when it threw.
int catch_command_errors(catch_command_errors_ftype* command, char* arg, int from_tty, int mask) {
  dorv_exception e = try_catch(mask, [&] { command(arg, from_tty); });
  print_any_exception(dorv_stderr, nullptr, e);
  return e.reason == REASON_NONE;
}

// Unlike the catch functions, this flushes both output streams and waits for the terminal to drain
// before printing.
void exception_print(ui_file* file, dorv_exception e) {
  if (e.reason < 0 && e.message != nullptr) {
    print_flush();
    print_exception(file, e);
  }
}

// As exception_print, with a formatted prefix written between the flush and the message.
void exception_fprintf(ui_file* file, dorv_exception e, const char* prefix, ...) {
  if (e.reason < 0 && e.message != nullptr) {
    print_flush();
    va_list ap;
    va_start(ap, prefix);
    vfprintf_filtered(file, prefix, ap);
    va_end(ap);
    print_exception(file, e);
  }
}

// Cleanups.

cleanup* make_cleanup(make_cleanup_ftype* f, void* arg) { return make_my_cleanup(&cleanup_chain, f, arg); }
cleanup* make_final_cleanup(make_cleanup_ftype* f, void* arg) {
  return make_my_cleanup(&final_cleanup_chain, f, arg);
}
cleanup* make_exec_cleanup(make_cleanup_ftype* f, void* arg) {
  return make_my_cleanup(&exec_cleanup_chain, f, arg);
}
cleanup* make_exec_error_cleanup(make_cleanup_ftype* f, void* arg) {
  return make_my_cleanup(&exec_error_cleanup_chain, f, arg);
}
void do_cleanups(cleanup* mark) { do_my_cleanups(&cleanup_chain, mark); }
void do_final_cleanups(cleanup* mark) { do_my_cleanups(&final_cleanup_chain, mark); }
void do_exec_cleanups(cleanup* mark) { do_my_cleanups(&exec_cleanup_chain, mark); }
void do_exec_error_cleanups(cleanup* mark) { do_my_cleanups(&exec_error_cleanup_chain, mark); }
void discard_cleanups(cleanup* mark) { discard_my_cleanups(&cleanup_chain, mark); }
void discard_final_cleanups(cleanup* mark) { discard_my_cleanups(&final_cleanup_chain, mark); }
void discard_exec_error_cleanups(cleanup* mark) { discard_my_cleanups(&exec_error_cleanup_chain, mark); }

// Detaches the chain and leaves an empty one. The result must be given back to restore_cleanups,
// or its entries will not run.
cleanup* save_cleanups() {
  cleanup* old = cleanup_chain;
  cleanup_chain = nullptr;
  return old;
}
// Overwrites the current chain without freeing it, which is why close_catcher discards the
// leftovers first.
void restore_cleanups(cleanup* chain) { cleanup_chain = chain; }
cleanup* save_final_cleanups() {
  cleanup* old = final_cleanup_chain;
  final_cleanup_chain = nullptr;
  return old;
}
void restore_final_cleanups(cleanup* chain) { final_cleanup_chain = chain; }

namespace {
void do_freeargv(void* arg) { freeargv(static_cast<char**>(arg)); }
void do_close_cleanup(void* arg) {
  int* fd = static_cast<int*>(arg);
  close(*fd);
  xfree(fd);
}
void do_ui_file_delete(void* arg) { ui_file_delete(static_cast<ui_file*>(arg)); }
}  // namespace

cleanup* make_cleanup_freeargv(char** argv) { return make_cleanup(do_freeargv, argv); }
cleanup* make_cleanup_close(int fd) {
  // The number gets a heap cell of its own because the cleanup runs after this function has
  // returned; do_close_cleanup frees the cell.
  int* holder = static_cast<int*>(xmalloc(sizeof(int)));
  *holder = fd;
  return make_cleanup(do_close_cleanup, holder);
}
cleanup* make_cleanup_zel_close(zel* file) {
  return make_cleanup([](void* arg) { zel_close(static_cast<zel*>(arg)); }, file);
}
cleanup* make_cleanup_ui_file_delete(ui_file* file) { return make_cleanup(do_ui_file_delete, file); }

// Takes the address of a pointer variable, not the pointer, so the cleanup can be made early and
// frees whatever the variable holds when it runs. The variable is then cleared, so running this
// again frees nothing.
void free_current_contents(void* ptr) {
  void** location = static_cast<void**>(ptr);
  if (location == nullptr)
    internal_error(__FILE__, __LINE__, _("free_current_contents: NULL pointer"));
  if (*location != nullptr) {
    xfree(*location);
    *location = nullptr;
  }
}

// Does nothing when run. Registering it still returns a mark, which lets a function have one
// before it knows whether it needs real cleanups.
void null_cleanup(void*) {}

// Continuations.

namespace {
// Adds at the front, so continuations run newest first.
void add_to(continuation** list, continuation_ftype* f, void* arg) {
  continuation* c = static_cast<continuation*>(xmalloc(sizeof(continuation)));
  c->function = f;
  c->arg = arg;
  c->next = *list;
  *list = c;
}
// The list is detached first, so that continuations may add new ones for the next pass.
void run_all(continuation** list) {
  continuation* c = *list;
  *list = nullptr;
  while (c != nullptr) {
    // Saved before the call, since the record is freed right after it.
    continuation* next = c->next;
    c->function(c->arg);
    xfree(c);
    c = next;
  }
}
// The functions are not called and their arguments are not freed.
void discard_all(continuation** list) {
  while (*list != nullptr) {
    continuation* c = *list;
    *list = c->next;
    xfree(c);
  }
}
}  // namespace

// The command list and the intermediate list are independent: running or discarding one leaves the
// other as it was.
void add_continuation(continuation_ftype* f, void* arg) { add_to(&cmd_continuation, f, arg); }
void add_intermediate_continuation(continuation_ftype* f, void* arg) {
  add_to(&intermediate_continuation, f, arg);
}
void do_all_continuations() { run_all(&cmd_continuation); }
void do_all_intermediate_continuations() { run_all(&intermediate_continuation); }
void discard_all_continuations() { discard_all(&cmd_continuation); }
void discard_all_intermediate_continuations() { discard_all(&intermediate_continuation); }
