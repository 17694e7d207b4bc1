// The binding to the C library's thread-debugging library: thread discovery once the
// debugger offers symbol look-ups, the creation-event breakpoint where the kernel has no
// clone events, thread-local storage addresses.
#pragma once

// The library's header has no C++ linkage block of its own.
extern "C" {
#include <thread_db.h>
}
#include <proc_service.h>

#include <cstdint>

// The process handle given to the library: one word, the id of the thread that was
// current when thread debugging started.
struct ps_prochandle {
  unsigned long pid;
};

extern ps_prochandle proc_handle;
extern td_thragent_t* thread_agent;
extern int thread_db_use_events;
// Forces the creation-event breakpoint on, as on a kernel without clone events (a debug
// switch: "--thread-events").
extern int force_thread_events;

int thread_db_init(int use_events);
// Lets go of the library's view of a program that has gone.
void thread_db_forget();
int thread_db_get_tls_address(void* thread, uint64_t offset, uint64_t load_module,
                              uint64_t* address);
const char* thread_db_err_str(td_err_e err);
