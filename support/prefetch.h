// A hint to start loading a cache line that code will read shortly. The build targets
// plain i686, which has no prefetch instruction; processors with SSE have one, so it is
// chosen at run time (once), and elsewhere the hint does nothing. It never faults and
// never changes memory.
#pragma once

inline bool have_prefetch() {
  static const bool have = __builtin_cpu_supports("sse");
  return have;
}

inline void prefetch_line(const void* p) {
  if (have_prefetch()) asm volatile("prefetcht0 %0" : : "m"(*static_cast<const char*>(p)));
}
