// The C++ allocation operators of every program that links this library: their memory
// comes from the program's checked allocator, so that exhausted memory ends the run with
// that allocator's report (the utilities' out-of-memory message and status 1) instead of
// an uncaught exception. The no-throw forms still answer null. The release operators are
// replaced with them, since the memory is the C library's.
#include <cstdlib>
#include <new>

#include "support/xmalloc.h"

void* operator new(std::size_t size) { return xmalloc(size); }
void* operator new[](std::size_t size) { return xmalloc(size); }
void* operator new(std::size_t size, const std::nothrow_t&) noexcept { return malloc(size ? size : 1); }
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept { return malloc(size ? size : 1); }
void operator delete(void* p) noexcept { free(p); }
void operator delete[](void* p) noexcept { free(p); }
void operator delete(void* p, std::size_t) noexcept { free(p); }
void operator delete[](void* p, std::size_t) noexcept { free(p); }
void operator delete(void* p, const std::nothrow_t&) noexcept { free(p); }
void operator delete[](void* p, const std::nothrow_t&) noexcept { free(p); }
