// The process-wide error code, its messages, the replaceable error handler and the
// assertion and internal-abort reports.
#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <unistd.h>

#include "support/xexit.h"
#include "support/xstring.h"
#include "zel/libzel/libzel.h"

#ifndef IXO_PACKAGE_VERSION
#define IXO_PACKAGE_VERSION "0.1"
#endif

const char* const zel_version_text = "(Ixo Vennik) " IXO_PACKAGE_VERSION;

namespace {

zel_error_type current_error = zel_error_none;
zel* input_file_of_error = nullptr;
zel_error_type input_error_code = zel_error_none;
const char* error_program_name = nullptr;
char* reading_input_text = nullptr;  // the last text made for zel_error_reading_input

const char* const error_messages[] = {
    "No error",
    "System call error",
    "Invalid zel target",
    "File in wrong format",
    "Archive object file in wrong format",
    "Invalid operation",
    "Memory exhausted",
    "No symbols",
    "Archive has no index; run sorvel to add one",
    "No more archived files",
    "Malformed archive",
    "File format not recognized",
    "File format is ambiguous",
    "Section has no contents",
    "Nonrepresentable section on output",
    "Symbol needs debug section which does not exist",
    "Bad value",
    "File truncated",
    "File too big",
    "Error reading %s: %s",
    "#<Invalid error code>",
};
static_assert(sizeof(error_messages) / sizeof(error_messages[0]) == 21);

// Appends text to the format being built, doubling every '%' so that the final
// formatting prints it literally. At most `room` bytes are used; a doubled '%' is never
// split. Returns the bytes used.
size_t append_escaped(char* out, size_t room, const char* text) {
  size_t used = 0;
  for (const char* p = text; *p != '\0'; ++p) {
    size_t need = *p == '%' ? 2 : 1;
    if (used + need > room) break;
    out[used++] = *p;
    if (*p == '%') out[used++] = '%';
  }
  return used;
}

}  // namespace

zel_error_handler_type _zel_error_handler = _zel_default_error_handler;

zel_error_type zel_get_error() { return current_error; }

void zel_set_error(zel_error_type code, zel* input_file, zel_error_type input_error) {
  current_error = code;
  if (code == zel_error_reading_input) {
    // An input error cannot itself be an input error.
    if (input_error >= zel_error_reading_input) zel_abort();
    input_file_of_error = input_file;
    input_error_code = input_error;
  }
}

const char* zel_errmsg(zel_error_type code) {
  if (code == zel_error_reading_input) {
    const char* inner = zel_errmsg(input_error_code);
    const char* name = input_file_of_error && input_file_of_error->filename
                           ? input_file_of_error->filename
                           : "";
    char* text = nullptr;
    if (asprintf(&text, ZEL_TEXT(error_messages[zel_error_reading_input]), name, inner) < 0)
      return inner;
    free(reading_input_text);
    reading_input_text = text;
    return text;
  }
  if (code == zel_error_system_call) return xstrerror(errno);
  if (code < 0 || code > zel_error_invalid_error_code) code = zel_error_invalid_error_code;
  return ZEL_TEXT(error_messages[code]);
}

void zel_perror(const char* message) {
  if (message != nullptr && *message != '\0')
    fprintf(stderr, "%s: %s\n", message, zel_errmsg(zel_get_error()));
  else
    fprintf(stderr, "%s\n", zel_errmsg(zel_get_error()));
}

zel_error_handler_type zel_set_error_handler(zel_error_handler_type handler) {
  zel_error_handler_type old = _zel_error_handler;
  _zel_error_handler = handler;
  return old;
}

zel_error_handler_type zel_get_error_handler() { return _zel_error_handler; }

void zel_set_error_program_name(const char* name) { error_program_name = name; }

// Expands %B (a file: "archive(member)" for a member) and %A (a section, with its group
// name in brackets) as data, in one pass over the caller's format; their arguments come
// first in the argument list, before those of the ordinary directives. Text that names
// files is escaped, so it is never taken as a format. The handler allocates nothing.
void _zel_default_error_handler(const char* format, ...) {
  constexpr size_t kBufferSize = 1000;
  fflush(stdout);
  if (error_program_name != nullptr)
    fprintf(stderr, "%s: ", error_program_name);
  else
    fprintf(stderr, "ZEL: ");

  size_t flen = strlen(format);
  if (flen + 1 > kBufferSize) _exit(1);
  size_t room = kBufferSize - (flen + 1);

  va_list ap;
  va_start(ap, format);
  char buf[kBufferSize];
  size_t out = 0;
  bool replaced = false;
  const char* copied_to = format;
  const char* p = format;
  while ((p = strchr(p, '%')) != nullptr) {
    if (p[1] == '\0') break;
    if (p[1] != 'A' && p[1] != 'B') {
      p += 2;
      continue;
    }
    size_t before = static_cast<size_t>(p - copied_to);
    memcpy(buf + out, copied_to, before);
    out += before;
    char name[kBufferSize];
    const char* text;
    if (p[1] == 'B') {
      zel* file = va_arg(ap, zel*);
      if (file == nullptr) zel_abort();
      if (file->containing_archive != nullptr) {
        snprintf(name, sizeof name, "%s(%s)",
                 file->containing_archive->filename ? file->containing_archive->filename : "",
                 file->filename ? file->filename : "");
        text = name;
      } else {
        text = file->filename ? file->filename : "";
      }
    } else {
      zel_section* sec = va_arg(ap, zel_section*);
      if (sec == nullptr) zel_abort();
      const char* group = _zel_section_group_name(sec);
      if (group != nullptr) {
        snprintf(name, sizeof name, "%s[%s]", sec->name, group);
        text = name;
      } else {
        text = sec->name;
      }
    }
    // The directive's two characters are free now.
    room += 2;
    if (room == 2) {
      // No room at all: a marker instead of the name.
      memcpy(buf + out, "**", 2);
      out += 2;
      room = 0;
    } else {
      size_t used = append_escaped(buf + out, room, text);
      out += used;
      room -= used;
    }
    replaced = true;
    p += 2;
    copied_to = p;
  }
  const char* fmt = format;
  if (replaced) {
    size_t rest = strlen(copied_to);
    memcpy(buf + out, copied_to, rest);
    out += rest;
    buf[out] = '\0';
    fmt = buf;
  }
#pragma clang diagnostic push
#pragma clang diagnostic ignored "-Wformat-nonliteral"
  vfprintf(stderr, fmt, ap);
#pragma clang diagnostic pop
  va_end(ap);
  putc('\n', stderr);
}

void zel_assert(const char* file, int line) {
  _zel_error_handler(ZEL_TEXT("ZEL %s assertion fail %s:%d"), zel_version_text, file, line);
}

void _zel_abort(const char* file, int line, const char* function) {
  if (function != nullptr)
    _zel_error_handler(ZEL_TEXT("ZEL %s internal error, aborting at %s line %d in %s\n"),
                       zel_version_text, file, line, function);
  else
    _zel_error_handler(ZEL_TEXT("ZEL %s internal error, aborting at %s line %d\n"),
                       zel_version_text, file, line);
  _zel_error_handler(ZEL_TEXT("Please report this bug.\n"));
  // The program's exit clean-ups still run: a linker's half-written output is removed.
  if (_xexit_cleanup != nullptr) _xexit_cleanup();
  _exit(1);
}

void warn_deprecated(const char* what, const char* file, int line, const char* function) {
  // Functions already reported; a null function is reported at most once.
  static uintptr_t mask = 0;
  static bool null_seen = false;
  if (function == nullptr) {
    if (null_seen) return;
    null_seen = true;
    fprintf(stderr, ZEL_TEXT("Deprecated %s called\n"), what);
    return;
  }
  uintptr_t bits = ~reinterpret_cast<uintptr_t>(function);
  if (mask != 0 && (mask & bits) == bits) return;
  fprintf(stderr, ZEL_TEXT("Deprecated %s called at %s line %d in %s\n"), what, file, line,
          function);
  mask |= bits;
}
