// Character sets: the host set (the terminal's) and the target set (the program's), the
// translations between them, and the C escapes and printability questions the printers
// and the parsers ask.
#pragma once

struct charset;
struct translation;

const char* host_charset();
const char* target_charset();
int host_char_print_literally(int host_char);
int target_char_to_control_char(int target_char, int* ctrl_char);
// One character converted; 0 when it has no counterpart.
int host_char_to_target(int host_char, int* target_char);
int target_char_to_host(int target_char, int* host_char);
// The C escape letter of a target character ("n" for a newline), or null.
const char* c_target_char_has_backslash_escape(int target_char);
// The target character of a C escape letter typed on the host; 0 when it is none.
int c_parse_backslash(int host_char, int* target_char);

charset* lookup_charset(const char* name);
void set_host_charset(const char* name);
void set_target_charset(const char* name);
