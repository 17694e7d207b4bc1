// The terminal the debugger and the program share: each side's modes, flags and
// foreground process group saved and restored as the terminal changes hands.
#pragma once

void terminal_init_inferior();
void terminal_init_inferior_with_pgrp(int pgrp);
void terminal_inferior();
void terminal_ours();
void terminal_ours_for_output();
void terminal_save_ours();
void child_terminal_info(char* args, int from_tty);
void new_tty_prefork(const char* ttyname);
// In the child before the exec: only async-signal-safe calls.
void new_tty();
int dorv_setpgid();
void set_sigint_trap();
void clear_sigint_trap();
void set_sigio_trap();
void clear_sigio_trap();
// The terminal device of future runs (the "inferior-tty" setting), or null.
const char* get_inferior_io_terminal_name();
extern int inferior_process_group;

// The debugger's standard input as a serial device for the event loop.
void initialize_stdin_serial();
