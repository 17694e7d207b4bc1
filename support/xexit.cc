/*
 * Runs the optional hook before exit, so the hook still sees a live process.
 */
#include "support/xexit.h"

#include <cstdlib>

void (*_xexit_cleanup)(void) = nullptr;

void xexit(int status) {
  if (_xexit_cleanup) _xexit_cleanup();
  exit(status);
}
