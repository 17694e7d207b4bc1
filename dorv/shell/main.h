// The debugger's entry and start-up.
#pragma once

#include "dorv/shell/defs.h"

struct ui_file;

struct captured_main_args {
  int argc;
  char** argv;
  int use_windows;
  const char* interpreter_p;
};

int dorv_main(captured_main_args* args);
void print_dorv_help(ui_file* stream);
void print_dorv_version(ui_file* stream);
void dorv_init(char* argv0);

// The init file's name, ".dorvinit".
extern char dorvinit[];
