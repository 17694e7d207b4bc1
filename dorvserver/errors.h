// How the stub reports trouble. `error` and `perror_with_name` print their message on
// standard error and throw `server_error`, which the packet loop answers with "E01" (when
// a reply is owed) and `main` turns into its exit paths; `fatal` ends the stub with
// status 1; `warning` prints and goes on. The thread-debugging callbacks catch
// `server_error` so that nothing unwinds through the library.
#pragma once

#define SERVER_PRINTF(m, n) __attribute__((format(printf, m, n)))

struct server_error {};

[[noreturn]] void error(const char* fmt, ...) SERVER_PRINTF(1, 2);
[[noreturn]] void perror_with_name(const char* text);
[[noreturn]] void fatal(const char* fmt, ...) SERVER_PRINTF(1, 2);
void warning(const char* fmt, ...) SERVER_PRINTF(1, 2);

// General debugging output ("--debug", monitor "set debug 1").
extern int debug_threads;
void debug_printf(const char* fmt, ...) SERVER_PRINTF(1, 2);
