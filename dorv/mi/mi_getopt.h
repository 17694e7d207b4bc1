// Options of machine-interface commands: single-dash words looked up in a command's table.
#pragma once

struct mi_opt {
  const char* name;
  int index;
  int arg_p;
};

// The index of the option at word *optind (advancing past it and its argument, handed back
// in *optarg), or -1 where the options end ("--" is consumed).
int mi_getopt(const char* prefix, int argc, char** argv, const mi_opt* opts, int* optind,
              char** optarg);
// 1 when the command was given no arguments.
int mi_valid_noargs(const char* prefix, int argc, char** argv);
