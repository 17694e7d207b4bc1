// Diagnostics of the utilities: the program name, a colon and the message on standard
// error; fatal ones end the process with status 1, the others leave the exit status to
// the caller.
#include <cstdarg>
#include <cstdio>

#include "support/xexit.h"
#include "vennik/common/common.h"

const char* program_name = nullptr;

void report_message(const char* format, va_list args) {
  fflush(stdout);
  fprintf(stderr, "%s: ", program_name != nullptr ? program_name : "");
  vfprintf(stderr, format, args);
  putc('\n', stderr);
}

void warn_message(const char* format, ...) {
  va_list args;
  va_start(args, format);
  report_message(format, args);
  va_end(args);
}

void fatal_message(const char* format, ...) {
  va_list args;
  va_start(args, format);
  report_message(format, args);
  va_end(args);
  xexit(1);
}

void report_library_error(const char* subject) {
  const char* errmsg = zel_errmsg(zel_get_error());
  fflush(stdout);
  const char* name = program_name != nullptr ? program_name : "";
  if (subject != nullptr)
    fprintf(stderr, "%s: %s: %s\n", name, subject, errmsg);
  else
    fprintf(stderr, "%s: %s\n", name, errmsg);
}

void fatal_library_error(const char* subject) {
  report_library_error(subject);
  xexit(1);
}
