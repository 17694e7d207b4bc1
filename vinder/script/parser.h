// The one grammar of linker scripts, MRI scripts, version scripts, dynamic lists and
// --defsym arguments. The caller sets `parser_input_kind` and the scanner's input, then
// calls script_parse; every error is fatal, so a return means success.
#pragma once

void script_parse();
void script_syntax_error(const char* message);
// Parses `size` bytes of text as the input kind (a parser_input_kinds value) under the
// given file name; a --defsym kind scans it as the --defsym argument. For the fuzz
// target and the unit tests.
void script_parse_memory(const char* text, unsigned long size, int kind, const char* name);
// Forgets the parser's, the scanner's and the MRI lists' state after a parse that ended
// in a fatal message (with link_fatal_hook set).
void script_state_reset();
