// The one grammar of linker scripts, MRI scripts, version scripts, dynamic lists and
// --defsym arguments. The caller sets `parser_input_kind` and the scanner's input, then
// calls script_parse; every error is fatal, so a return means success.
#pragma once

void script_parse();
void script_syntax_error(const char* message);
