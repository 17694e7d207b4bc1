#include "kwel/messages.h"

#include <cstdio>

#include "kwel/input.h"
#include "kwel/listing.h"
#include "kwel/settings.h"
#include "support/paths.h"
#include "support/xexit.h"

namespace {

int errors = 0;
int warnings = 0;
bool identified = false;
const char* output_name = nullptr;

void identify(const char* file, bool placed = true) {
  if (identified) return;
  identified = true;
  if (!file && placed) {
    unsigned line;
    input_where(&file, &line);
  }
  if (file) fprintf(stderr, "%s: ", file);
  fputs("Assembler messages:\n", stderr);
}

void show_position() {
  const char* file;
  unsigned line;
  input_where(&file, &line);
  identify(file);
  if (file) fprintf(stderr, "%s:%u: ", file, line);
}

void emit(const char* file, unsigned line, const char* prefix, const char* format, va_list ap, bool placed = true) {
  char buffer[2000];
  vsnprintf(buffer, sizeof buffer, format, ap);
  if (!file && placed) input_where(&file, &line);
  identify(file, placed);
  if (file) fprintf(stderr, "%s:%u: ", file, line);
  fprintf(stderr, "%s: %s\n", prefix, buffer);
  listing_message(prefix[0] == 'E' ? "Error:" : "Warning:", buffer);
}

}  // namespace

void messages_set_output_name(const char* name) { output_name = name; }

void report_error(const char* format, ...) {
  ++errors;
  va_list ap;
  va_start(ap, format);
  emit(nullptr, 0, "Error", format, ap);
  va_end(ap);
}

void report_error_at(const char* file, unsigned line, const char* format, ...) {
  ++errors;
  va_list ap;
  va_start(ap, format);
  emit(file, line, "Error", format, ap);
  va_end(ap);
}

void report_error_unplaced(const char* format, ...) {
  ++errors;
  va_list ap;
  va_start(ap, format);
  emit(nullptr, 0, "Error", format, ap, false);
  va_end(ap);
}

void report_warning(const char* format, ...) {
  if (settings.suppress_warnings) return;
  ++warnings;
  va_list ap;
  va_start(ap, format);
  emit(nullptr, 0, "Warning", format, ap);
  va_end(ap);
}

void report_warning_at(const char* file, unsigned line, const char* format, ...) {
  if (settings.suppress_warnings) return;
  ++warnings;
  va_list ap;
  va_start(ap, format);
  emit(file, line, "Warning", format, ap);
  va_end(ap);
}

void report_fatal(const char* format, ...) {
  show_position();
  fputs("Fatal error: ", stderr);
  va_list ap;
  va_start(ap, format);
  vfprintf(stderr, format, ap);
  va_end(ap);
  fputc('\n', stderr);
  if (output_name) unlink_if_ordinary(output_name);
  xexit(1);
}

void report_internal_abort(const char* file, int line, const char* function) {
  show_position();
  if (function) fprintf(stderr, "Internal error, aborting at %s line %d in %s\n", file, line, function);
  else fprintf(stderr, "Internal error, aborting at %s line %d\n", file, line);
  fputs("Please report this bug.\n", stderr);
  xexit(1);
}

void report_assertion_failure(const char* file, int line, const char* function) {
  show_position();
  fputs("Internal error!\n", stderr);
  if (function) fprintf(stderr, "Assertion failure in %s at %s line %d.\n", function, file, line);
  else fprintf(stderr, "Assertion failure at %s line %d.\n", file, line);
  fputs("Please report this bug.\n", stderr);
  xexit(1);
}

int error_count() { return errors; }
int warning_count() { return warnings; }
