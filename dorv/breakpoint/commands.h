// The breakpoint commands as the other files of the module register and call them.
#pragma once

void hbreak_command(char* arg, int from_tty);
void thbreak_command(char* arg, int from_tty);
// The table commands: info breakpoints, info watchpoints, maintenance info breakpoints.
void register_breakpoint_table_commands();
// The "breakpoint auto-hw" setting: read-only memory gets hardware breakpoints.
extern int automatic_hardware_breakpoints;
