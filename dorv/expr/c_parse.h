// The C-family parser: the generated grammar's entry, its lexer and error report, the
// support the grammar's actions call, and the macro-expansion switch of its lexer.
#pragma once

struct type;

int c_parse();
int c_lex();
void c_error(const char* msg);
// Frees parser stacks left behind when an error leaves the parser.
void c_parse_release_stacks();
// A type named inside a class or namespace, or null.
type* c_lookup_nested_type(type* parent, const char* name);

void scan_macro_expansion(char* expansion);
int scanning_macro_expansion();
void finished_macro_expansion();
