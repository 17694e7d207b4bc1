// The input stack: source files, included files and pushed text (macro expansions,
// repetitions, #APP blocks), each read as one buffer of whole lines whose first byte
// is a newline and whose last byte is followed by a NUL. It keeps the physical and the
// logical (line-marker) position for messages.
#pragma once

#include <string>

void input_scrub_begin();
void input_scrub_end();

// Opens a file ("" is standard input) as the outermost input; returns the buffer start.
char* input_scrub_new_file(const char* name);
// Pushes a file as input; reading resumes at `resume` in the current buffer afterwards.
char* input_scrub_include_file(const char* name, char* resume);
// Pushes text as input (scrubbed here); an expansion counts towards the nesting limit.
void input_scrub_include_sb(const std::string& text, char* resume, bool is_expansion);
// The next buffer: its start in *start and its limit, or null at the end of the input.
char* input_scrub_next_buffer(char** start);
void input_scrub_close();

void input_where(const char** file, unsigned* line);
void bump_line_counters();
int new_logical_line_flags(const char* name, int line, int flags);
int new_logical_line(const char* name, int line);
bool input_seen_a_file();
// The physical name of the file being read (null before any file).
const char* input_physical_file();
// The nesting level of text inputs that are macro expansions.
int macro_nesting_level();
// Whether the current input is pushed text.
bool input_is_text();
