// Catchpoints on Ada exceptions and failed assertions: breakpoints at the entries of the
// Ada run time's raise, unhandled-exception and assertion-failure routines, with reports
// of their own. The catch command (dorv/breakpoint/catch.cc) decodes its arguments here
// and builds the breakpoint from the results.
#pragma once

#include "dorv/symtab/symtab.h"

struct breakpoint;
struct breakpoint_ops;
struct expression;

enum exception_catchpoint_kind {
  ex_catch_exception = 0,
  ex_catch_exception_unhandled = 1,
  ex_catch_assert = 2,
};

// "catch exception [NAME|unhandled]": the position of the run-time routine, its name (a
// new copy) for re-setting, the exception's name (a new copy, or null), and for a named
// exception the condition that compares the raised exception with it. An existing
// *COND_STRING and *COND are freed first.
symtab_and_line ada_decode_exception_location(char* args, char** addr_string, char** exp_string,
                                              char** cond_string, expression** cond, const breakpoint_ops** ops);
// "catch assert": the position of the assertion-failure routine, its name and operations.
symtab_and_line ada_decode_assert_location(char* args, char** addr_string, const breakpoint_ops** ops);
// Non-zero for the breakpoints of the three kinds above (their condition is internal).
int ada_exception_catchpoint_p(const breakpoint* b);
// The run time is probed again after the executable changes.
void ada_executable_changed_observer(void* unused);

// The argument splitter of "catch exception": the kind, and the exception's name (a new
// copy) or null.
void catch_ada_exception_command_split(char* args, exception_catchpoint_kind* kind, char** exception_name);

namespace ixo {
// Whether a source or object file name belongs to the Ada run time or the system
// libraries, and whether a function name is one the compiler generates.
bool is_known_runtime_file_name(const char* name);
bool is_known_auxiliary_function_name(const char* name);
}  // namespace ixo
