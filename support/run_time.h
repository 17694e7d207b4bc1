// Processor time of the process.
#pragma once

// User plus system time of the process itself in microseconds, in 32-bit arithmetic: it
// wraps after about 71 minutes of processor time.
long get_run_time(void);
