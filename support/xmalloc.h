// Checked allocation: these never return null. On exhaustion the utilities' versions print
// one message naming the program, the size asked for and how far the heap had grown, and
// end the process through xexit (1). The debugger links its own xmalloc, xcalloc and
// xrealloc with the same signatures; the three here live alone in xmalloc.cc so that its
// definitions take their place without a clash.
#pragma once

#include <cstddef>

// Records the program name for the exhaustion message and, the first time, the initial
// end of the heap. Every utility calls it at start-up.
void set_alloc_program_name(const char* name);

// A size of 0 is treated as 1 (a count or size of 0 for xcalloc allocates one byte).
void* xmalloc(size_t size);
void* xcalloc(size_t count, size_t size);
void* xrealloc(void* block, size_t size);

// Prints "\n%s%sout of memory allocating %lu bytes after a total of %lu bytes\n" and ends
// the process through xexit (1).
[[noreturn]] void report_alloc_failure(size_t size);
