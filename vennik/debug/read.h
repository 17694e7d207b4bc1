// Finding and reading the debugging information of an opened object file.
#pragma once

#include "vennik/debug/debug.h"

struct zel;
struct zel_symbol;

// The model of the file's stabs (sections, or an a.out symbol table), or null after a
// message: a stab that cannot be read, or "no recognized debugging information".
debug_model* read_debugging_model(zel* file, zel_symbol** syms, long symcount);
