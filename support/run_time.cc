#include "support/run_time.h"

#include <sys/resource.h>

long get_run_time(void) {
  struct rusage r;
  getrusage(RUSAGE_SELF, &r);
  // Unsigned so that the wrap is defined; the result is the same bit pattern.
  unsigned long secs = static_cast<unsigned long>(r.ru_utime.tv_sec + r.ru_stime.tv_sec);
  unsigned long usecs = static_cast<unsigned long>(r.ru_utime.tv_usec + r.ru_stime.tv_usec);
  return static_cast<long>(secs * 1000000UL + usecs);
}
