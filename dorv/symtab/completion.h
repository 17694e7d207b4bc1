// Completion candidates of the symbol tables; the language-independent symbol rule that
// the languages' completion hooks default to. The list and its strings are the caller's.
#pragma once

char** default_make_symbol_completion_list(char* text, char* word);
