// Errors, warnings and internal problems.
#include "dorv/errors/errors.h"

#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "dorv/shell/interps.h"
#include "dorv/output/pager.h"
#include "dorv/target/target.h"
#include "dorv/output/ui_file.h"
#include "dorv/text/utils.h"

// Reports trouble at three levels. Errors and quits format a message and leave by an exception
// through throw_verror and throw_vfatal; warnings print to dorv_stderr and return; internal
// problems go through internal_vproblem, which asks whether to quit and whether to dump core.
// dejavu guards that last path against a problem raised while another is being reported. If the
// user goes on, an internal error still throws, while an internal warning returns to its caller.
const char* warning_pre_print = "\nwarning: ";
const char* error_pre_print;

// Both answers start as ask. Errors and warnings have separate descriptors, so a fixed answer for
// one does not affect the other.
internal_problem internal_error_problem = {"internal-error", AUTO_BOOLEAN_AUTO, AUTO_BOOLEAN_AUTO};
internal_problem internal_warning_problem = {"internal-warning", AUTO_BOOLEAN_AUTO,
                                             AUTO_BOOLEAN_AUTO};

void verror(const char* fmt, va_list ap) { throw_verror(ERROR_GENERIC, fmt, ap); }

void error(const char* fmt, ...) {
  va_list ap;
  va_start(ap, fmt);
  throw_verror(ERROR_GENERIC, fmt, ap);
}

// Throws with the quit reason, not the error reason, so a catcher can tell the two apart by the
// mask or the reason.
void vfatal(const char* fmt, va_list ap) { throw_vfatal(fmt, ap); }

void fatal(const char* fmt, ...) {
  va_list ap;
  va_start(ap, fmt);
  throw_vfatal(fmt, ap);
}

void quit() {
  if (job_control || !target_has_terminal_switch())
    fatal("Quit");
  else
    fatal("Quit (expect signal SIGINT when the program is resumed)");
}

// Throws the text collected in the stream. The copy is freed by a cleanup because control does not
// come back here; throw_it formats the message before cleanups run, so the copy is still valid
// when it is read.
void error_stream(ui_file* stream) {
  long len;
  char* message = ui_file_xstrdup(stream, &len);
  make_cleanup(xfree, message);
  // Passed as an argument, so a percent sign in the text is not taken as a format.
  error("%s", message);
}

// For an unknown number the result is in a static buffer, which the next unknown number
// overwrites; use or copy it before calling again.
const char* safe_strerror(int errnum) {
  static char buf[32];
  const char* msg = strerrordesc_np(errnum);
  if (msg == nullptr) {
    xsnprintf(buf, sizeof buf, "(undocumented errno %d)", errnum);
    msg = buf;
  }
  return msg;
}

void perror_with_name(const char* string) {
  // errno is read before anything else here, since the calls below may change it.
  const char* err = safe_strerror(errno);
  char* combined = xstrprintf("%s: %s", string, err);
  make_cleanup(xfree, combined);
  // The object-file library's error state would be cleared here too once it is linked.
  errno = 0;
  error(_("%s."), combined);
}

// Prints and returns, unlike perror_with_name. Standard output is flushed first so that the
// message appears after what was written earlier.
void print_sys_errmsg(const char* string, int errcode) {
  const char* err = safe_strerror(errcode);
  dorv_flush(dorv_stdout);
  fprintf_unfiltered(dorv_stderr, "%s: %s.\n", string, err);
}

void nomem(long size) {
  // A size of zero or less means the amount is not known, and the message leaves it out.
  if (size > 0)
    internal_error(__FILE__, __LINE__, _("virtual memory exhausted: can't allocate %ld bytes."), size);
  else
    internal_error(__FILE__, __LINE__, _("virtual memory exhausted."));
}

void vwarning(const char* fmt, va_list ap) {
  // An installed hook takes over completely: nothing below is printed.
  if (deprecated_warning_hook != nullptr) {
    deprecated_warning_hook(fmt, ap);
    return;
  }
  // Take the terminal back and push out pending output first, so the warning does not land in the
  // middle of it.
  target_terminal_ours();
  wrap_here("");
  dorv_flush(dorv_stdout);
  if (warning_pre_print != nullptr) fputs_unfiltered(warning_pre_print, dorv_stderr);
  vfprintf_unfiltered(dorv_stderr, fmt, ap);
  fprintf_unfiltered(dorv_stderr, "\n");
}

void warning(const char* fmt, ...) {
  va_list ap;
  va_start(ap, fmt);
  vwarning(fmt, ap);
  va_end(ap);
}

namespace {

// 0 idle, 1 reporting, 2 a problem during a report, 3 a problem after that.
int dejavu;

// An array and not a pointer, because the raw write takes its length from sizeof.
const char msg_recursive[] = "Recursive internal problem.\n";

bool decide(int answer, const char* question, const char* reason) {
  switch (answer) {
    case AUTO_BOOLEAN_TRUE:
      return true;
    case AUTO_BOOLEAN_FALSE:
      return false;
    case AUTO_BOOLEAN_AUTO:
      return query(question, reason);
    default:
      // Enters internal_vproblem a second time, which finds dejavu at 1 and aborts.
      internal_error(__FILE__, __LINE__, _("bad switch"));
  }
}

void internal_vproblem(internal_problem* problem, const char* file, int line, const char* fmt,
                       va_list ap) {
  switch (dejavu) {
    case 0:
      dejavu = 1;
      break;
    // This report still uses the stream layer. If that fails with another problem, the next entry
    // finds 2 and falls back to a raw write and exit.
    case 1:
      dejavu = 2;
      fputs_unfiltered(msg_recursive, dorv_stderr);
      abort();
    default:
      dejavu = 3;
      if (write(STDERR_FILENO, msg_recursive, sizeof(msg_recursive)) != sizeof(msg_recursive))
        abort();
      exit(1);
  }

  target_terminal_ours();
  begin_line();

  char* msg = xstrvprintf(fmt, ap);
  char* reason = xstrprintf(
      "%s:%d: %s: %s\n"
      "A problem internal to DORV has been detected,\n"
      "further debugging may prove unreliable.",
      file, line, problem->name, msg);
  xfree(msg);
  // Frees the text on the normal path through do_cleanups below, and also if a question ends in a
  // throw.
  cleanup* old = make_cleanup(xfree, reason);

  // Both questions come before any action, since the second answer decides how a quit is carried
  // out: by abort or by a plain exit.
  bool quit_p = decide(problem->should_quit, _("%s\nQuit this debugging session? "), reason);
  bool dump_core_p =
      decide(problem->should_dump_core, _("%s\nCreate a core file of DORV? "), reason);

  if (quit_p) {
    if (dump_core_p) abort();
    exit(1);
  }
  // The forked child aborts to leave the core file while this process carries on.
  if (dump_core_p && fork() == 0) abort();
  dejavu = 0;
  do_cleanups(old);
}

}  // namespace

void internal_verror(const char* file, int line, const char* fmt, va_list ap) {
  internal_vproblem(&internal_error_problem, file, line, fmt, ap);
  // The exception has no message, because the report was already shown and the catchers print
  // nothing for a null message.
  deprecated_throw_reason(REASON_ERROR);
}

void internal_error(const char* file, int line, const char* fmt, ...) {
  va_list ap;
  va_start(ap, fmt);
  internal_verror(file, line, fmt, ap);
}

void internal_vwarning(const char* file, int line, const char* fmt, va_list ap) {
  internal_vproblem(&internal_warning_problem, file, line, fmt, ap);
}

void internal_warning(const char* file, int line, const char* fmt, ...) {
  va_list ap;
  va_start(ap, fmt);
  internal_vwarning(file, line, fmt, ap);
  va_end(ap);
}
