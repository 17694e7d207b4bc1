// What a target's wait operation reports besides the ptid of the thread.
#pragma once

#include "dorv/signals/signals.h"

enum target_waitkind {
  TARGET_WAITKIND_EXITED = 0,     // value: exit code
  TARGET_WAITKIND_STOPPED = 1,    // value: target signal
  TARGET_WAITKIND_SIGNALLED = 2,  // value: the terminating signal
  TARGET_WAITKIND_LOADED = 3,     // a shared library was loaded
  TARGET_WAITKIND_FORKED = 4,     // value: the child's pid
  TARGET_WAITKIND_VFORKED = 5,    // value: the child's pid
  TARGET_WAITKIND_EXECD = 6,      // value: the new program's path, owned by the status
  TARGET_WAITKIND_SYSCALL_ENTRY = 7,
  TARGET_WAITKIND_SYSCALL_RETURN = 8,
  TARGET_WAITKIND_SPURIOUS = 9,
  TARGET_WAITKIND_IGNORE = 10,  // nothing to do: wait again
};

struct target_waitstatus {
  target_waitkind kind;
  union {
    int integer;
    target_signal sig;
    int related_pid;
    char* execd_pathname;
  } value;
};

// The kind's name as the run-control debug log spells it ("TARGET_WAITKIND_EXITED").
const char* target_waitkind_name(target_waitkind kind);
