// The argument types of C++ method variants that stabs give only as a stub (a method type
// without arguments) and a mangled name: the physical name is rebuilt from the field
// name, the class tag and the argument text, and the arguments are read off that name.
#pragma once

#include "vennik/debug/stabs.h"

// The method type of a stub variant, and its physical name in *physname; null after a
// message on standard error (the stab then fails).
debug_type* stab_parse_argtypes(debug_model* m, stab_reader* r, debug_type* class_type,
                                const char* fieldname, const char* tagname,
                                debug_type* return_type, const char* argtypes, bool constp,
                                bool volatilep, const char** physname);

// The argument types named by an older-scheme mangled name (a "_Z" name goes to the
// current-scheme reader); `name_length` is the length of the function-name part when
// known, else 0. A null-terminated array, or null after "bad mangled name".
debug_type** stab_demangle_argtypes(debug_model* m, stab_reader* r, const char* physname,
                                    bool* varargs, unsigned name_length);

// The same for a current-scheme name, through the support library's component tree.
debug_type** stab_demangle_components_argtypes(debug_model* m, stab_reader* r,
                                               const char* physname, bool* varargs);
