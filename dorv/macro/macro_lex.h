// The scanner's core: the next preprocessing token in [p, end), reported rather than
// thrown so that the splice check of the expander can look at text without failing.
#pragma once

struct lex_result {
  bool found;          // a token starts at start
  const char* start;   // after whitespace and comments
  int len;
  bool is_identifier;
  const char* error;   // the scanner's error text, when the text is malformed
};

lex_result lex_token(const char* p, const char* end);
