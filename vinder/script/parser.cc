// The script grammar (in progress): scripts are not read yet.
#include "vinder/script/parser.h"

#include "vinder/messages.h"
#include "vinder/script/lexer.h"

void script_parse() {
  bool empty = true;
  script_token_value v;
  int kind = yylex(&v);
  if (kind == 0) return;
  lex_enter_both_mode();
  int tok = yylex(&v);
  while (tok != 0) {
    empty = false;
    tok = yylex(&v);
  }
  lex_leave_mode();
  if (!empty) link_report("%P%F: reading scripts is not built yet\n");
}

void script_syntax_error(const char* message) { link_report("%P%F:%S: %s\n", message); }
