// Option parsing of machine-interface commands.
#include "dorv/mi/mi_getopt.h"

#include <cstring>

#include "dorv/errors/errors.h"
#include "dorv/text/utils.h"

// Reads a command's options one per call, with *optind as the position the caller keeps between
// calls, and reuses that with an empty option table to check for no arguments.
int mi_getopt(const char* prefix, int argc, char** argv, const mi_opt* opts, int* optind,
              char** optarg) {
  if (*optind < 0 || *optind > argc)
    internal_error(__FILE__, __LINE__, _("mi_getopt_long: optind out of bounds"));
  if (*optind == argc) return -1;
  char* arg = argv[*optind];
  if (strcmp(arg, "--") == 0) {
    *optind += 1;
    *optarg = nullptr;
    return -1;
  }
  if (arg[0] != '-') {
    *optarg = nullptr;
    return -1;
  }
  for (const mi_opt* opt = opts; opt->name != nullptr; opt++) {
    if (strcmp(opt->name, arg + 1) != 0) continue;
    if (opt->arg_p) {
      // With argc 3, an option at word 1 takes word 2 as its argument; an option at word 2 has
      // none left.
      if (*optind + 2 > argc) error(_("%s: Option %s requires an argument"), prefix, arg);
      *optarg = argv[*optind + 1];
      *optind += 2;
    } else {
      *optarg = nullptr;
      *optind += 1;
    }
    return opt->index;
  }
  error(_("%s: Unknown option ``%s''"), prefix, arg + 1);
}

int mi_valid_noargs(const char* prefix, int argc, char** argv) {
  static const mi_opt no_options[] = {{nullptr, 0, 0}};
  int optind = 0;
  char* optarg;
  // A lone "--" also passes, while an option word ends in the unknown-option error.
  if (mi_getopt(prefix, argc, argv, no_options, &optind, &optarg) == -1 && optind == argc)
    return 1;
  return 0;
}
