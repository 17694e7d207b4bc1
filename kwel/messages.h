// The assembler's diagnostics: one header per run naming the input, then one line per
// message with the source position and a severity prefix, all on standard error.
#pragma once

#include <cstdarg>

void report_error(const char* format, ...) __attribute__((format(printf, 1, 2)));
void report_error_at(const char* file, unsigned line, const char* format, ...) __attribute__((format(printf, 3, 4)));
// An error about no place of the source (a file named on the command line).
void report_error_unplaced(const char* format, ...) __attribute__((format(printf, 1, 2)));
void report_warning(const char* format, ...) __attribute__((format(printf, 1, 2)));
void report_warning_at(const char* file, unsigned line, const char* format, ...) __attribute__((format(printf, 3, 4)));
[[noreturn]] void report_fatal(const char* format, ...) __attribute__((format(printf, 1, 2)));
[[noreturn]] void report_internal_abort(const char* file, int line, const char* function);
[[noreturn]] void report_assertion_failure(const char* file, int line, const char* function);

int error_count();
int warning_count();

// The output file a fatal error removes (set once the output has been created).
void messages_set_output_name(const char* name);

#define kwel_assert(cond) \
  ((cond) ? (void)0 : report_assertion_failure(__FILE__, __LINE__, __func__))
#define kwel_abort() report_internal_abort(__FILE__, __LINE__, __func__)
