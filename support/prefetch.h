// A hint to the processor to bring a cache line in before it is read: for walks over
// records scattered in memory (hash chains, symbols and their sections), where each
// record is a cache miss the walk knows of some steps ahead. The build targets plain
// i686, whose compilers emit nothing for a prefetch; the instruction is asked for only
// on processors that have it (SSE), found once at start-up.
#pragma once

namespace ixo {

#if defined(__i386__) || defined(__x86_64__)
inline const bool kHavePrefetch = [] {
  __builtin_cpu_init();
  return __builtin_cpu_supports("sse") != 0;
}();
#else
inline constexpr bool kHavePrefetch = false;
#endif

// Never faults: `p` may be any address, though null is best left out.
inline void prefetch(const void* p) {
#if defined(__i386__) || defined(__x86_64__)
  if (kHavePrefetch) asm volatile("prefetcht0 %0" : : "m"(*static_cast<const char*>(p)));
#else
  (void)p;
#endif
}

}  // namespace ixo
