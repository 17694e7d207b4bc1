// The end of a run: every message that stops kalvo comes here with status 1. In a file
// of its own so that the fuzz target can end a read with an exception instead.
#include "kalvo/kalvo.h"
#include "support/xexit.h"

void profile_done(int status) {
  fflush(stdout);
  xexit(status);
}
