// The C-family parser: the generated grammar's entry, its lexer and error report, the
// support the grammar's actions call, and the macro-expansion switch of its lexer.
#pragma once

#include "dorv/macro/macroexp.h"

// The macro definitions the lexer expands with, set for each parse.
extern macro_lookup_ftype* expression_macro_lookup_func;
extern void* expression_macro_lookup_baton;

int c_parse();
int c_lex();
void c_error(const char* msg);
// Frees parser stacks left behind when an error leaves the parser.
void c_parse_release_stacks();
void scan_macro_expansion(char* expansion);
int scanning_macro_expansion();
void finished_macro_expansion();
