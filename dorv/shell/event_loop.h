// The event loop: descriptors watched with poll, one-shot timers, and signal tokens that
// real signal handlers only mark. One call of dorv_do_one_event serves one event.
#pragma once

#include <sys/select.h>

typedef void*(dorv_client_data);
typedef void(handler_func)(int error, dorv_client_data client_data);
typedef void(sig_handler_func)(dorv_client_data client_data);
typedef void(timer_handler_func)(dorv_client_data client_data);

struct async_signal_handler;

void start_event_loop();
// 1 when an event was served (or the wait ended), -1 when no descriptor is watched.
int dorv_do_one_event();

void add_file_handler(int fd, handler_func* proc, dorv_client_data client_data);
void delete_file_handler(int fd);

async_signal_handler* create_async_signal_handler(sig_handler_func* proc, dorv_client_data client_data);
// The only operation allowed inside a signal handler.
void mark_async_signal_handler(async_signal_handler* token);
void delete_async_signal_handler(async_signal_handler** token);

int create_timer(int milliseconds, timer_handler_func* proc, dorv_client_data client_data);
void delete_timer(int id);

int dorv_select(int n, fd_set* readfds, fd_set* writefds, fd_set* exceptfds, struct timeval* timeout);
// Waits up to timeout_ms (negative: without limit) for fd to be readable or in error:
// 1 ready, 0 timed out, -1 failed (errno set). Any descriptor number is allowed.
int dorv_wait_readable(int fd, int timeout_ms);

// The line editor's after-character hook, run when the loop redisplays the prompt after
// an error (null when none).
extern void (*after_char_processing_hook)();
