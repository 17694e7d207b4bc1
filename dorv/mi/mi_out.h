// The machine interface's structured output (tables, tuples, lists and fields written in
// the protocol's syntax into a memory buffer) and its console streams ("~", "&", "@").
#pragma once

#include "dorv/output/ui_file.h"
#include "dorv/output/ui_out.h"

ui_out* mi_out_new(int mi_version);
int mi_version(ui_out* uiout);
// Frees an object made by mi_out_new, with its buffer.
void mi_out_delete(ui_out* uiout);
// Writes the buffered text to stream, then empties the buffer.
void mi_out_put(ui_out* uiout, ui_file* stream);
void mi_out_rewind(ui_out* uiout);
// Appends text to the buffer as it stands: no separator, no quoting.
void mi_out_buffered(ui_out* uiout, const char* text);

// A stream that turns what is written to it into records "PREFIX\"TEXT\"" on raw: each
// newline written flushes the text gathered so far. quote is '"' or 0 for a bare record.
// The prefix is kept, not copied.
ui_file* mi_console_file_new(ui_file* raw, const char* prefix, char quote);
