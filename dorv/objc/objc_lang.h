// Objective-C: method symbols' names, and what the debugger asks of the program's
// Objective-C run time (classes and selectors by name, new string objects). Every call
// into the program needs a live process: without one the answers are 0 or null.
#pragma once

#include "dorv/shell/defs.h"

struct block;
struct symbol;
struct value;

// The structure tag name in block (null: the global scope); null with noerr when there is
// none or it is not a structure, else an error.
symbol* lookup_struct_typedef(const char* name, const block* block, int noerr);
// The class object of a name in the program, 0 when there is none.
CORE_ADDR lookup_objc_class(const char* name);
// The selector id of a selector name, 0 when there is none.
CORE_ADDR lookup_child_selector(const char* name);
// A pointer to a new string object made from len bytes at ptr, null without a process.
value* value_nsstring(const char* ptr, int len);
// "-[Class sel:]" or "+[Class(Category) sel:]" for an instance ("_i_") or class ("_c_")
// method symbol, as a new heap string; null for other names. options is not used.
char* objc_demangle(const char* mangled, int options);
