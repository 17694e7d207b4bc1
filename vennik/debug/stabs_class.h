// Struct, union and class bodies of the stabs type grammar.
#pragma once

#include "vennik/debug/stabs.h"

// The body after 's' or 'u': size, base classes, fields, methods and the virtual-table
// part; a plain struct or union unless C++ members make it a class.
debug_type* stab_parse_class_members(debug_model* m, stab_reader* r, const char* tag_name,
                                     const char** pp, bool structp, const int typenums[2],
                                     int depth);
