// What the thread layer's parts share: the library's entry points, the agent for the
// process, the per-thread data and the event breakpoints.
#pragma once

#include <proc_service.h>
#include <thread_db.h>

#include "dorv/linux/thread_db.h"

struct thread_info;

// The layer's data for one thread, hung from its thread_info record and freed with it.
struct private_thread_info {
  unsigned exiting : 1;       // its death event was seen
  unsigned handle_valid : 1;  // th holds the library's handle
  unsigned ti_valid : 1;      // ti holds the library's information
  td_thrhandle_t th;
  td_thrinfo_t ti;
};

// What the library passes back to every proc-service callback: the process.
struct ps_prochandle {
  pid_t pid;
};

extern target_ops thread_db_ops;
extern target_ops* target_beneath;
extern int using_thread_db;
extern ps_prochandle proc_handle;
extern td_thragent_t* thread_agent;
extern CORE_ADDR td_create_bp_addr;
extern CORE_ADDR td_death_bp_addr;

extern decltype(&td_ta_map_id2thr) td_ta_map_id2thr_p;
extern decltype(&td_thr_tls_get_addr) td_thr_tls_get_addr_p;

[[noreturn]] void layer_assert(const char* function, const char* condition);
// The thread's data, made zero-filled when it has none yet.
private_thread_info* thread_private(thread_info* tp);
bool thread_db_load();
// The library's agent for the process is deleted; there is none after.
void release_thread_agent();
void thread_db_find_new_threads();
// The same, where a program still setting up its thread library makes the walk fail.
void thread_db_find_new_threads_silently();
// False, with the warning told once and the agent let go, when the library's record of
// the stopped current LWP is not that LWP's: the caller takes the layer away.
bool thread_db_keep_layer();
// After an exec the process runs another program, with a C library of its own: the
// library is tried on it again.
void forget_refused_process();
void attach_thread(ptid_t ptid, const td_thrhandle_t* th_p, const td_thrinfo_t* ti_p);
// Refreshes the thread's handle and information, attaching a live thread not yet
// listed: 0, or TD_THR_ZOMBIE for a dead thread (OUT then the record, maybe none).
int thread_get_info_callback(const td_thrhandle_t* th_p, thread_info** out);
void check_event(ptid_t ptid);
void disable_thread_event_reporting();
// The address the library gives, as the executable file extends addresses.
CORE_ADDR library_address(psaddr_t address);
