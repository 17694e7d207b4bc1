// The script scanner: nine start states chosen by the grammar, an input stack for
// INCLUDE and string inputs, and the position that messages print for %S.
#pragma once

#include <cstdio>

#include "zel/zel.h"

enum parser_input_kinds : int {
  input_none = 0,
  input_script = 1,
  input_mri_script = 2,
  input_version_script = 3,
  input_dynamic_list = 4,
  input_defsym = 5,
};

extern parser_input_kinds parser_input_kind;
extern unsigned script_line;
extern const char* script_file_name;
extern bool assumed_script;
// While a searched library is peeked at for its OUTPUT_FORMAT: an invalid character
// (binary data) sets peek_found_binary instead of ending the link, so the search can
// skip the file and go on.
extern bool peeking_script;
extern bool peek_found_binary;

// A token's value: a number with its optional digit string, or a name, or the token's
// own code.
struct script_token_value {
  zel_vma integer;
  const char* digits;
  const char* name;
  int token;
};

int yylex(script_token_value* value);

void lex_push_input_file(FILE* stream, const char* name);
void lex_from_string(const char* text);
void lex_enter_script_mode();
void lex_enter_both_mode();
void lex_enter_expression_mode();
void lex_enter_defsym_mode();
void lex_enter_mri_mode();
void lex_enter_version_command_mode();
void lex_enter_version_mode();
void lex_leave_mode();
// Drops every input and state (after a parse that ended in a message, in the fuzz build).
void lex_reset();
// Pops the current input without producing END.
void lex_drop_input();
// The current input's nesting depth (1 for the outermost).
int lex_input_depth();
