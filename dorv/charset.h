// The character-set services the escape parser needs. The full character-set module
// (host and target sets, conversions) replaces these definitions; until it exists both
// sets are ASCII.
#pragma once

int host_char_to_target(int c, int* target_c);
int target_char_to_control_char(int c, int* ctrl_char);
const char* host_charset();
const char* target_charset();
// The C language's backslash escapes: whether c is one, and its value.
int c_parse_backslash(int host_char, int* target_char);
