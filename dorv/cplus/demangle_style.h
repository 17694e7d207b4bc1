// The demangling style of the debugger ("set demangle-style") and the C++ marker test.
#pragma once

// Stores a copy of the style name and applies it like the setting.
void set_demangling_style(const char* style);
// 1 for a nonzero character that compilers put into generated C++ names ('$' or '.').
int is_cplus_marker(int c);
