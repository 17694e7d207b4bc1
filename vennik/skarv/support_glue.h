// The support-library services the displayer uses: the checked allocators and the
// expansion of "@file" arguments.
#pragma once

#include <cstddef>

namespace skarv {

void set_alloc_program_name(const char* name);
void* xmalloc(size_t size);
char* xstrdup(const char* text);
void expandargv(int* argc, char*** argv);

}  // namespace skarv
