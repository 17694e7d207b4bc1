/*
 * Formats the stub's messages onto standard error and decides how control goes on: by a throw, an
 * exit or a plain return. All but debug_printf flush stdout first, so that output queued there
 * appears ahead of the message.
 */
#include "dorvserver/errors.h"

#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

int debug_threads = 0;

void error(const char* fmt, ...) {
  std::fflush(stdout);
  va_list ap;
  va_start(ap, fmt);
  std::vfprintf(stderr, fmt, ap);
  va_end(ap);
  std::fputc('\n', stderr);
  throw server_error{};
}

void perror_with_name(const char* text) {
  const char* err = std::strerror(errno);
  error("%s: %s.", text, err);
}

void fatal(const char* fmt, ...) {
  std::fflush(stdout);
  std::fputs("dorvserver: ", stderr);
  va_list ap;
  va_start(ap, fmt);
  std::vfprintf(stderr, fmt, ap);
  va_end(ap);
  std::fputc('\n', stderr);
  std::exit(1);
}

// Some warnings end their text with a newline of their own; one is added otherwise.
void warning(const char* fmt, ...) {
  std::fflush(stdout);
  char text[1024];
  va_list ap;
  va_start(ap, fmt);
  std::vsnprintf(text, sizeof text, fmt, ap);
  va_end(ap);
  std::size_t n = std::strlen(text);
  // vsnprintf cuts a text past 1023 characters, its own newline included, and the cut text then
  // gets one here.
  std::fprintf(stderr, "dorvserver: %s%s", text, n > 0 && text[n - 1] == '\n' ? "" : "\n");
}

void debug_printf(const char* fmt, ...) {
  if (!debug_threads) return;
  va_list ap;
  va_start(ap, fmt);
  std::vfprintf(stderr, fmt, ap);
  va_end(ap);
}
