// The names of the wait kinds in the run-control log.
#include "dorv/target/waitstatus.h"

const char* target_waitkind_name(target_waitkind kind) {
  static const char* const names[] = {
      "TARGET_WAITKIND_EXITED",        "TARGET_WAITKIND_STOPPED",       "TARGET_WAITKIND_SIGNALLED",
      "TARGET_WAITKIND_LOADED",        "TARGET_WAITKIND_FORKED",        "TARGET_WAITKIND_VFORKED",
      "TARGET_WAITKIND_EXECD",         "TARGET_WAITKIND_SYSCALL_ENTRY", "TARGET_WAITKIND_SYSCALL_RETURN",
      "TARGET_WAITKIND_SPURIOUS",      "TARGET_WAITKIND_IGNORE",
  };
  unsigned index = static_cast<unsigned>(kind);
  return index < sizeof names / sizeof names[0] ? names[index] : "TARGET_WAITKIND_UNKNOWN";
}
