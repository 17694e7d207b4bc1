// The exhaustion report of the utilities' checked allocators.
#include <unistd.h>

#include <cstdint>
#include <cstdio>

#include "support/alloc_state.h"
#include "support/xexit.h"
#include "support/xmalloc.h"

extern char** environ;

namespace ixo {

const char* alloc_program_name = "";

namespace {
char* initial_break = nullptr;
}

void record_initial_break() {
  if (!initial_break) initial_break = static_cast<char*>(sbrk(0));
}

}  // namespace ixo

void report_alloc_failure(size_t size) {
  // Without a recorded start, the C library's environment pointer stands in for the
  // bottom of the heap, as a rough figure.
  uintptr_t base = ixo::initial_break ? reinterpret_cast<uintptr_t>(ixo::initial_break)
                                      : reinterpret_cast<uintptr_t>(&environ);
  uintptr_t now = reinterpret_cast<uintptr_t>(sbrk(0));
  const char* name = ixo::alloc_program_name;
  fprintf(stderr, "\n%s%sout of memory allocating %lu bytes after a total of %lu bytes\n",
          name, *name ? ": " : "", static_cast<unsigned long>(size),
          static_cast<unsigned long>(now - base));
  xexit(1);
}
