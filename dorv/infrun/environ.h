// What the program is started with: its environment, its argument string and its terminal.
#pragma once

struct environment {
  int allocated;
  char** vector;
};

extern environment* inferior_environ;

environment* make_environ();
void free_environ(environment* e);
void init_environ(environment* e);
char** environ_vector(environment* e);
char* get_in_environ(const environment* e, const char* var);
void set_in_environ(environment* e, const char* var, const char* value);
void unset_in_environ(environment* e, const char* var);

char* get_inferior_args();
// The previous string, which the caller frees.
char* set_inferior_args(char* newargs);
void set_inferior_args_vector(int argc, char** argv);
const char* get_inferior_io_terminal();
void set_inferior_io_terminal(const char* terminal_name);
// The environment, argument and terminal commands (part of the running commands' start-up).
void initialize_inferior_environment_commands();

// The terminal of future runs ("tty").
void tty_command(char* file, int from_tty);
// The architecture's default argument string: the words joined by blanks, shell-special
// characters escaped, an empty word as ''.
struct dorvarch;
char* construct_inferior_arguments(dorvarch* dorvarch, int argc, char** argv);
