// The completers that command registrations name. Completion of symbol, file and
// location names arrives with the line editor's completion; until then they offer nothing.
#include "dorv/cli/command.h"

#define WEAK __attribute__((weak))

WEAK char** symbol_completer(char*, char*) { return nullptr; }
WEAK char** filename_completer(char*, char*) { return nullptr; }
WEAK char** location_completer(char*, char*) { return nullptr; }
WEAK char** command_completer(char*, char*) { return nullptr; }
