// Ending the process with clean-ups: xexit runs the one hook _xexit_cleanup, which
// register_exit_cleanup points at the list of registered clean-ups.
#pragma once

// Called by xexit before exit; null by default.
extern void (*_xexit_cleanup)(void);

// Runs _xexit_cleanup when set, then exit (status).
[[noreturn]] void xexit(int status);

// Adds fn to the exit-time clean-up list (blocks of 32 entries; a new block is allocated
// when the newest is full). The first call makes run_exit_cleanups the hook of xexit.
// Returns 0, or -1 when no block can be allocated (nothing is registered then).
int register_exit_cleanup(void (*fn)(void));

// Runs the registered clean-ups, newest first. Each entry is taken off the list before it
// runs, so a clean-up that itself ends the process through xexit does not run twice.
void run_exit_cleanups(void);
