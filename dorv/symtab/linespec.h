// Linespecs: the text by which the user names a place in the program.
#pragma once

#include "dorv/symtab/symtab.h"

// Decodes the linespec at *argptr, advancing it; the caller frees the array (and the
// canonical texts when asked for). "No source file named" and "Function not defined"
// errors are of the not-found kind and set *not_found_ptr.
symtabs_and_lines decode_line_1(char** argptr, int funfirstline, symtab* default_symtab, int default_line,
                                char*** canonical, int* not_found_ptr);
// Decodes a whole text against the current source position.
symtabs_and_lines decode_line_spec(const char* string, int funfirstline);
