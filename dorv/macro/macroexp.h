// Expansion of C preprocessor macros in expression text, with the definitions a lookup
// function finds (usually those in force at one source position, macroscope.h).
#pragma once

struct macro_definition;

// The definition to use for name, or null.
typedef macro_definition* macro_lookup_ftype(const char* name, void* baton);

// Every macro invocation in source fully expanded, in a malloc'd string the caller frees.
char* macro_expand(const char* source, macro_lookup_ftype* lookup_func, void* lookup_baton);
// Single-level expansion: always an error.
char* macro_expand_once(const char* source, macro_lookup_ftype* lookup_func, void* lookup_baton);
// When the first token at *lexptr is a macro invocation, its full expansion (malloc'd) with
// *lexptr moved past the invocation; otherwise null with *lexptr unchanged. The C lexer
// calls this for each identifier.
char* macro_expand_next(const char** lexptr, macro_lookup_ftype* lookup_func, void* lookup_baton);
