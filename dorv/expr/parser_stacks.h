// What every generated expression grammar shares: parser stacks above the initial one that
// an error thrown from an action or a lexer leaves behind, and the parse-error report that
// the grammar's error routine records while the parser unwinds and makes afterwards.
#pragma once

#include <cstddef>
#include <string>

void* parser_stack_alloc(size_t n);
void parser_stack_free(void* p);
// Frees the stacks a parse left behind.
void parser_release_stacks();

// Called by the parser with its message, records it (the parser's "memory exhausted" as
// "parser stack overflow"); called again with null once the parser has returned, backs
// lexptr up to the last token's start and raises "A %s in expression, near `%s'.".
void record_or_report_parse_error(std::string& pending, const char* msg);
