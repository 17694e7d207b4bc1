// The statement reader: reads each source file statement by statement, defines labels,
// dispatches directives through one table and hands instructions to the target. Every
// directive handler reads its operands at `input_pointer` and ends its statement.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "kwel/expr.h"

struct zel_section;

extern char* input_pointer;
extern char* input_limit;
extern unsigned char name_char_class[256];
extern unsigned char end_of_statement_table[256];
extern struct asm_symbol* line_label;

inline bool is_end_of_statement(char c) { return end_of_statement_table[static_cast<unsigned char>(c)] != 0; }
inline bool is_name_beginner(char c) { return (name_char_class[static_cast<unsigned char>(c)] & 2) != 0; }
inline bool is_part_of_name(char c) { return (name_char_class[static_cast<unsigned char>(c)] & 1) != 0; }
inline void skip_blank() {
  if (*input_pointer == ' ') ++input_pointer;
}

struct directive_entry {
  const char* name;
  void (*handler)(int);
  int value;
};

void reader_init();
void directive_table_add(const directive_entry* table, const char* title, bool override_ok);
void assemble_source_file(const char* name);
bool directive_exists(const char* name);

void demand_empty_rest_of_line();
void ignore_rest_of_line();
void s_ignore(int);
bool at_end_of_statement();
char* statement_end(char* text, bool mri_quotes);
void include_path_add(const char* directory);
const std::vector<std::string>& include_path();
void include_file_here(const char* name);

int32_t absolute_expression_into(expr_rec* e);
int32_t absolute_expression();
zel_section* get_known_segmented_expression(expr_rec* e);
bool linefile_number(int32_t* number);
int string_next_char();
char* string_copy_operand(int* length);
char* string_copy_operand_nonul(int* length);
// Reads a name operand (for .globl and kin) into the notes arena; null with an error.
char* read_symbol_name();

// MRI comment fields: in MRI mode the operands of a directive end at the first blank
// outside a string, and the words after them are a comment. `mri_comment_begin` cuts
// the statement there (a NUL in place of the character it returns through `saved`);
// `mri_comment_end` puts the character back and leaves the input pointer at the end of
// the statement, past the comment.
char* mri_comment_begin(char* saved);
void mri_comment_end(char* position, char saved);
// Set by data directives in MRI mode after an odd number of bytes: the next statement
// that is not byte data, a conditional, .globl or an ignored directive first aligns
// the location to 2 bytes (and moves its line label there).
extern bool mri_pending_align;

namespace ixo {
// Brackets a directive's parsing with the MRI comment field when MRI mode is on.
class mri_comment_scope {
 public:
  mri_comment_scope();
  ~mri_comment_scope();
  mri_comment_scope(const mri_comment_scope&) = delete;
  mri_comment_scope& operator=(const mri_comment_scope&) = delete;

 private:
  char* position_ = nullptr;
  char saved_ = 0;
};

// Reads another text for as long as it lives: `input_pointer` and `input_limit` point
// into the text (NUL-terminated; `limit` its end, by default its NUL), and the reader's
// own position comes back at the end.
class input_redirect {
 public:
  explicit input_redirect(char* text);
  input_redirect(char* text, char* limit);
  ~input_redirect();
  input_redirect(const input_redirect&) = delete;
  input_redirect& operator=(const input_redirect&) = delete;

 private:
  char* saved_pointer_;
  char* saved_limit_;
};
}  // namespace ixo

// The hook for macro calls: whether the statement at the name was a macro call.
extern bool (*macro_try_call_hook)(char end_char, const char* name);
// The line-debugging hook of instruction statements.
void line_debug_hook();
