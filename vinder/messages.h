// The linker's one message printer. Its directives are its own (none is the C
// library's): %A section, %B file, %C/%D/%G source position, %E library error, %F fatal,
// %I input statement, %P program name, %R relocation, %S script position, %T symbol,
// %V/%W/%v addresses, %X link failed, and %d %ld %lu %s %u.
#pragma once

#include <cstdarg>
#include <cstdio>

void link_vformat(FILE* stream, const char* format, va_list args, bool is_warning);
void link_report(const char* format, ...);
void info_printf(const char* format, ...);
void link_fprintf(FILE* stream, const char* format, ...);
void map_printf(const char* format, ...);
void map_newline();
void map_space();
[[noreturn]] void link_internal_abort(const char* file, int line, const char* function);
void link_internal_assert(const char* file, int line);

#define VINDER_ABORT() link_internal_abort(__FILE__, __LINE__, __func__)
#define VINDER_ASSERT(cond) \
  do { if (!(cond)) link_internal_assert(__FILE__, __LINE__); } while (0)

struct zel;
struct zel_symbol;
// A file's symbol table: its input statement's cache, else read now (and cached when the
// file has a statement; *owned says the caller frees it). A failed read ends the link with
// `failure`, a format taking the file.
zel_symbol** input_symbol_table(zel* file, bool* owned, const char* failure);

// When set, a fatal message calls this instead of ending the process (the fuzz target and
// the unit tests throw from it); the exit clean-ups then do not run.
extern void (*link_fatal_hook)();

// The last %C function remembered between calls; tests reset it.
void link_reset_function_memory();
