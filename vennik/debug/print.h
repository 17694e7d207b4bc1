// Printing a generic debugging model as C-like declarations.
#pragma once

#include <cstdio>

#include "vennik/debug/debug.h"

struct zel;
struct zel_symbol;

// A routine that returns a newly allocated demangled name, or null.
using debug_demangler = char* (*)(zel* file, const char* name, int options);

// Writes every unit of the model on `f`, as C-like declarations or, with `tags`, as a file
// of tags lines after its header; false when the traversal failed.
bool print_debugging_model(FILE* f, debug_model* m, zel* file, zel_symbol** symbols,
                           debug_demangler demangler, bool tags = false);
