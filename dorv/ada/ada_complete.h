// Completion of Ada names: the language's word-break characters and its candidate list.
#pragma once

#include <vector>

// The characters that end a word being completed.
const char* ada_get_dorv_completer_word_break_characters();
// The names that complete the text typed so far, relative to WORD (where the line
// editor's word starts); a null-terminated array of new strings that the caller frees.
char** ada_make_symbol_completion_list(char* text0, char* word);
// The completion a linkage name gives for the prepared text, or null; the result lives in
// the name routines' buffers until their next call.
const char* symbol_completion_match(const char* sym_name, const char* text, int text_len, int wild_match_p,
                                    int encoded_p);
// Appends SYM_NAME's completion, if it has one, to LIST.
void symbol_completion_add(std::vector<char*>* list, const char* sym_name, const char* text, int text_len,
                           const char* orig_text, const char* word, int wild_match_p, int encoded_p);
