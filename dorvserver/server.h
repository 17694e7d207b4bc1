// The packet loop and its state: one packet read, dispatched on its first byte and
// answered, while the program runs only inside a resume-and-wait.
#pragma once

#include <cstdint>

#include "dorvserver/target.h"

extern char** program_argv;
extern int attached;
extern int extended_protocol;
extern int exit_requested;
extern int response_needed;
extern int server_running;
// The last stop: 'T', 'W' or 'X', and its signal (or exit code).
extern char last_status;
extern unsigned char last_sig;
extern int terminal_fd;

// Starts program_argv; answers the first stop's signal and status.
unsigned char start_inferior(char** argv, char* statusp);
// 0, or -1 when the back end cannot attach.
int attach_inferior(unsigned long pid, char* statusp, unsigned char* sigp);

// Serves one connection until it ends or the monitor command "exit".
void serve_connection(char* own_buf, unsigned char* mem_buf);

// Handlers of the dispatcher (queries.cc, vpackets.cc).
void handle_query(char* own_buf, int packet_len, int* new_packet_len);
void handle_general_set(char* own_buf);
void handle_v_requests(char* own_buf, char* status, unsigned char* signal, int packet_len,
                       int* new_packet_len);
void myresume(char* own_buf, int step, unsigned char* signalp, char* statusp);
// Resumes with the actions (ended by the default one), waits with interrupts honoured
// and builds the stop reply.
void resume_and_wait(char* own_buf, resume_action* actions, unsigned char* signalp,
                     char* statusp);
void prepare_resume_reply(char* buf, char status, unsigned char sig);
