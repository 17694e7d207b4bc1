// The completers that command registrations name, as weak defaults that offer nothing:
// the completion modules give the real ones.
#include "dorv/cli/command.h"

#define WEAK __attribute__((weak))

WEAK char** symbol_completer(char*, char*) { return nullptr; }
WEAK char** filename_completer(char*, char*) { return nullptr; }
WEAK char** location_completer(char*, char*) { return nullptr; }
WEAK char** command_completer(char*, char*) { return nullptr; }
