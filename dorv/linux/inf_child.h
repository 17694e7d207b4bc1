// The native process targets, built in layers: a child of the debugger, process control
// through ptrace, the Linux lightweight-process layer, the i386 register transfer.
#pragma once

#include "dorv/target/target.h"

// A new zeroed vector for a child process, with harmless defaults.
target_ops* inf_child_target();
// The same with ptrace process control.
target_ops* inf_ptrace_target();
// The vector the ptrace layer pushes and pops.
extern target_ops* ptrace_ops_hack;
