// Reporting primitives: errors (thrown), warnings (printed), internal problems (the user
// decides whether to go on and whether to leave a core file) and yes/no questions.
#pragma once

#include "dorv/shell/defs.h"
#include "dorv/errors/exceptions.h"

// Declares the ways to report trouble, which differ in whether control returns. Functions marked
// noreturn leave by an exception or end the process; warnings and print_sys_errmsg return to the
// caller. The forms that begin with v take a va_list, for callers that are variadic themselves. An
// internal problem consults its descriptor for the two decisions and asks the user where that says
// so.
struct ui_file;

[[noreturn]] void error(const char* fmt, ...) ATTRIBUTE_PRINTF(1, 2);
[[noreturn]] void verror(const char* fmt, va_list ap) ATTRIBUTE_PRINTF(1, 0);
[[noreturn]] void fatal(const char* fmt, ...) ATTRIBUTE_PRINTF(1, 2);
[[noreturn]] void vfatal(const char* fmt, va_list ap) ATTRIBUTE_PRINTF(1, 0);
[[noreturn]] void quit();
[[noreturn]] void error_stream(ui_file* stream);
[[noreturn]] void perror_with_name(const char* string);
void print_sys_errmsg(const char* string, int errcode);
const char* safe_strerror(int errnum);
[[noreturn]] void nomem(long size);

void warning(const char* fmt, ...) ATTRIBUTE_PRINTF(1, 2);
void vwarning(const char* fmt, va_list ap) ATTRIBUTE_PRINTF(1, 0);

[[noreturn]] void internal_error(const char* file, int line, const char* fmt, ...)
    ATTRIBUTE_PRINTF(3, 4);
[[noreturn]] void internal_verror(const char* file, int line, const char* fmt, va_list ap)
    ATTRIBUTE_PRINTF(3, 0);
void internal_warning(const char* file, int line, const char* fmt, ...) ATTRIBUTE_PRINTF(3, 4);
void internal_vwarning(const char* file, int line, const char* fmt, va_list ap)
    ATTRIBUTE_PRINTF(3, 0);

// An expression, so it can stand wherever a void value may. The condition is evaluated once, and
// its source text goes into the message as an argument, so a percent sign in it does no harm.
#define dorv_assert(expr)                                                                   \
  ((void)((expr) ? 0                                                                        \
                 : (internal_error(__FILE__, __LINE__, _("%s: Assertion `%s' failed."),    \
                                   __func__, #expr),                                        \
                    0)))

// Answers of an internal-problem descriptor: 0 yes, 1 no, 2 ask.
enum auto_boolean { AUTO_BOOLEAN_TRUE = 0, AUTO_BOOLEAN_FALSE = 1, AUTO_BOOLEAN_AUTO = 2 };
// One kind of internal problem with its two standing answers. The answers are ints that hold
// auto_boolean values; since yes is 0, they must not be tested as plain truth values.
struct internal_problem {
  // Printed in the report before the message.
  const char* name;
  int should_quit;
  int should_dump_core;
};
extern internal_problem internal_error_problem;
extern internal_problem internal_warning_problem;

int query(const char* fmt, ...) ATTRIBUTE_PRINTF(1, 2);
int nquery(const char* fmt, ...) ATTRIBUTE_PRINTF(1, 2);
int yquery(const char* fmt, ...) ATTRIBUTE_PRINTF(1, 2);

extern const char* warning_pre_print;
extern const char* error_pre_print;
