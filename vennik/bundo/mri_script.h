// The script mode's scanner, parser and commands, shared by their three files.
#pragma once

#include <string>
#include <vector>

enum mri_token {
  tok_end_of_script,
  tok_end_of_line,
  tok_word,
  tok_lparen,
  tok_rparen,
  tok_comma,
  tok_addlib,
  tok_addmod,
  tok_clear,
  tok_create,
  tok_delete,
  tok_directory,
  tok_end,
  tok_extract,
  tok_fulldir,
  tok_help,
  tok_list,
  tok_open,
  tok_replace,
  tok_save,
  tok_verbose,
};

// The next token from standard input; a word's text goes to *text.
mri_token archive_script_lex(std::string* text);
// Newlines read so far.
int archive_script_line_number();
void archive_script_syntax_error();
// Whether the script so far had a syntax error.
bool archive_script_had_syntax_error();

// A module list in the order its commands process it: the last name written first.
using module_list = std::vector<std::string>;

void archive_cmd_check_interactive();
void archive_cmd_open(const std::string& name, bool create);
void archive_cmd_addlib(const std::string& name, const module_list* modules);
void archive_cmd_addmod(const module_list& names);
void archive_cmd_clear();
void archive_cmd_delete(const module_list& names);
void archive_cmd_directory(const std::string& name, const module_list* modules,
                           const std::string* listing_file);
void archive_cmd_end();
void archive_cmd_extract(const module_list& names);
void archive_cmd_list();
void archive_cmd_replace(const module_list& names);
void archive_cmd_save();
void archive_cmd_prompt();
void archive_cmd_verbose();
// Parses standard input as a script, running each command; returns at its end.
void parse_archive_script();
