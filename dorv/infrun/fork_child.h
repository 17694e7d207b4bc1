// Starting the program through the shell.
#pragma once

#include <string>

// Forks; the child runs traceme_fun and then "SHELL -c 'exec PROGRAM ARGS'" in env; the
// parent runs init_trace_fun with the child's pid. shell_file null: $SHELL or /bin/sh.
void fork_inferior(char* exec_file_arg, char* allargs, char** env, void (*traceme_fun)(),
                   void (*init_trace_fun)(int), void (*pre_trace_fun)(), const char* shell_file);
// Lets the new program pass ntraps exec stops.
void startup_inferior(int ntraps);
// The "exec 'PROGRAM' ARGS" line given to the shell.
std::string shell_command_line(const char* exec_file, const char* allargs, const char* shell_file);
