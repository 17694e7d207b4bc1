// Command-line completion: the dispatcher that decides from the line whether a command
// name, a setting value or a command's argument is completed, and the completers.
#pragma once

// The line editor's completion set-up (word breaks, quotes, the entry function).
void init_readline_completion();
char* readline_line_completion_function(const char* text, int matches);
char* line_completion_function(const char* text, int matches, char* line_buffer, int point);
const char* get_dorv_completer_quote_characters();
const char* skip_quoted_chars(const char* str, const char* quotechars, const char* breakchars);
const char* skip_quoted(const char* str);
// The candidates for the word TEXT at POINT of LINE_BUFFER, whatever the line holds (a
// command name, a setting's value or a command's argument); null when there are none.
char** complete_line(const char* text, char* line_buffer, int point);

// The completers that command registrations name.
char** noop_completer(char* text, char* word);
char** command_completer(char* text, char* word);
char** filename_completer(char* text, char* word);
char** location_completer(char* text, char* word);
