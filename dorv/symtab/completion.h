// Completion candidates of the symbol tables; the language-independent symbol rule that
// the languages' completion hooks default to. The list and its strings are the caller's.
#pragma once

char** default_make_symbol_completion_list(char* text, char* word);

// The symbol, file-symbol and source-file candidate lists of the symbol tables.
char** make_symbol_completion_list(char* text, char* word);
char** make_file_symbol_completion_list(char* text, char* word, char* srcfile);
char** make_source_files_completion_list(char* text, char* word);
// The completer of commands that take a symbol name.
char** symbol_completer(char* text, char* word);
