// The script grammar, parsed by hand with the recovery of an LALR(1) parser:
//   script: prompt lines          lines: empty | lines command END_OF_LINE
//   command: OPEN WORD | CREATE WORD | VERBOSE | DIRECTORY WORD modules [WORD]
//          | ADDLIB WORD modules | CLEAR | ADDMOD names | SAVE | EXTRACT names
//          | REPLACE names | DELETE names | LIST | END | error | WORD | empty
//   modules: ( names ) | empty    names: empty | names [,] WORD
// A command runs as soon as its rule is complete, which for a list is at the first token
// that cannot continue it. A syntax error is reported and the rest of its line skipped;
// no further error is reported until three tokens have been accepted. An error at the
// end of the script, including a last line without its end of line, stops the parse.
#include "vennik/bundo/mri_script.h"

namespace {

enum class outcome { done, error, ended };

class script_parser {
 public:
  void run() {
    archive_cmd_prompt();
    while (peek() != tok_end_of_script) {
      outcome result = command();
      if (result == outcome::ended) return;
      if (result == outcome::done && peek() == tok_end_of_line) {
        accept();
        archive_cmd_prompt();
        continue;
      }
      if (errors_quiet_ == 0) archive_script_syntax_error();
      errors_quiet_ = 3;
      while (peek() != tok_end_of_line) {
        if (peek() == tok_end_of_script) return;
        have_token_ = false;
      }
      accept();
      archive_cmd_prompt();
    }
  }

 private:
  mri_token peek() {
    if (!have_token_) {
      token_ = archive_script_lex(&text_);
      have_token_ = true;
    }
    return token_;
  }
  void accept() {
    have_token_ = false;
    if (errors_quiet_ > 0) --errors_quiet_;
  }
  std::string accept_word() {
    std::string word = text_;
    accept();
    return word;
  }

  // names: the words in held order, the last written first.
  bool names(module_list* held) {
    for (;;) {
      if (peek() == tok_comma) {
        accept();
        if (peek() != tok_word) return false;
      } else if (peek() != tok_word) {
        return true;
      }
      held->insert(held->begin(), accept_word());
    }
  }

  // modules: a parenthesised list, or nothing (null).
  bool modules(module_list* held, bool* present) {
    *present = peek() == tok_lparen;
    if (!*present) return true;
    accept();
    if (!names(held) || peek() != tok_rparen) return false;
    accept();
    return true;
  }

  outcome command() {
    mri_token first = peek();
    switch (first) {
      case tok_end_of_line: return outcome::done;
      case tok_word:
        accept();
        archive_script_syntax_error();
        return outcome::done;
      case tok_open:
      case tok_create: {
        accept();
        if (peek() != tok_word) return outcome::error;
        archive_cmd_open(accept_word(), first == tok_create);
        return outcome::done;
      }
      case tok_verbose:
      case tok_clear:
      case tok_save:
      case tok_list:
        accept();
        if (first == tok_verbose) archive_cmd_verbose();
        if (first == tok_clear) archive_cmd_clear();
        if (first == tok_save) archive_cmd_save();
        if (first == tok_list) archive_cmd_list();
        return outcome::done;
      case tok_end:
        accept();
        archive_cmd_end();
        return outcome::ended;
      case tok_extract:
      case tok_replace:
      case tok_delete:
      case tok_addmod: {
        accept();
        module_list held;
        if (!names(&held)) return outcome::error;
        if (first == tok_extract) archive_cmd_extract(held);
        if (first == tok_replace) archive_cmd_replace(held);
        if (first == tok_delete) archive_cmd_delete(held);
        if (first == tok_addmod) archive_cmd_addmod(held);
        return outcome::done;
      }
      case tok_addlib:
      case tok_directory: {
        accept();
        if (peek() != tok_word) return outcome::error;
        std::string archive = accept_word();
        module_list held;
        bool listed = false;
        if (!modules(&held, &listed)) return outcome::error;
        if (first == tok_addlib) {
          archive_cmd_addlib(archive, listed ? &held : nullptr);
          return outcome::done;
        }
        std::string listing;
        bool to_file = peek() == tok_word;
        if (to_file) listing = accept_word();
        archive_cmd_directory(archive, listed ? &held : nullptr, to_file ? &listing : nullptr);
        return outcome::done;
      }
      default: return outcome::error;
    }
  }

  mri_token token_ = tok_end_of_script;
  bool have_token_ = false;
  std::string text_;
  int errors_quiet_ = 0;
};

}  // namespace

void parse_archive_script() { script_parser().run(); }
