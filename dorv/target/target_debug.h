// Tracing of calls through current_target ("set debug target").
#pragma once

#include "dorv/target/target.h"

// Saves the flattened stack in debug_target and puts logging wrappers in its place.
void setup_target_debug();
// Whether the remote-command operation underneath any tracing is the "not supported" default.
int target_rcmd_is_unsupported();
// The remote-command default of the flattening ("You can't do that when your target is ...").
void (*default_rcmd_operation())(char*, ui_file*);
// Logs ", bytes =" and the transferred bytes (one line below level 2).
void dump_transferred_bytes(const unsigned char* myaddr, LONGEST len);

// The target command family, the info and maintenance commands of the stack.
void add_target_subcommand(target_ops* t);
void initialize_target_commands();
