// The pieces of the linespec decoder shared by its plain and its C++ halves.
#pragma once

#include "dorv/symtab/symtab.h"

struct type;

namespace linespec {

// A result of one position; the caller frees the array.
symtabs_and_lines one(const symtab_and_line& sal);
// A one-entry canonical array holding FILE:NAME, or FILE:LINE without a name.
void build_canonical_line_spec(const symtab_and_line& sal, const char* symname, char*** canonical);
// The position of a symbol found by name: a function's start, else its declaration line.
symtabs_and_lines symbol_found(int funfirstline, char*** canonical, const char* copy, symbol* sym,
                               symtab* file_symtab, symtab* sym_symtab);

// An Ada operator function's quoted symbol after a period, as in pkg."<": the end of the
// closing double quote when P is at the opening one, else null.
char* skip_ada_operator_name(char* p);

// CLASS::METHOD, NAMESPACE::NAME, ::NAME and Class.method: *argptr at the start of the
// qualified text, p at the separator that ends its first part, saved_arg the whole text.
symtabs_and_lines decode_compound(char** argptr, int funfirstline, char*** canonical, const char* saved_arg,
                                  char* p);
// The menu of several functions: the user picks one or more.
symtabs_and_lines decode_line_2(symbol* sym_arr[], int nelts, int funfirstline, char*** canonical);
// Objective-C methods and selectors: the implementations the text at *argptr names
// (the cursor moves past it), or no position when it names none.
symtabs_and_lines decode_objc(char** argptr, int funfirstline, char*** canonical);
// An error about a C++ name, with the hint to complete it quoted.
[[noreturn]] void cplusplus_error(const char* name, const char* fmt, ...) ATTRIBUTE_PRINTF(2, 3);

}  // namespace linespec
