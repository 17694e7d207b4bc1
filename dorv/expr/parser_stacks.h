// What every generated expression grammar shares: parser stacks above the initial one that
// an error thrown from an action or a lexer leaves behind, and the parse-error report that
// the grammar's error routine makes at once, or records while the parser unwinds and
// makes afterwards.
#pragma once

#include <cstddef>
#include <string>

void* parser_stack_alloc(size_t n);
void parser_stack_free(void* p);
// Frees the stacks a parse left behind.
void parser_release_stacks();

// Backs lexptr up to the last token's start and raises "A %s in expression, near `%s'."
// with the parser's message ("error" for none; its "memory exhausted" is "parser stack
// overflow").
[[noreturn]] void report_parse_error(const char* msg);
// Called by the parser with its message, records it; called again with null once the
// parser has returned, reports it.
void record_or_report_parse_error(std::string& pending, const char* msg);
