// The state of one parse of a C++ name, shared by the generated parser, its lexer and the
// driver (cp_name_parser.cc). Each parse has its own state, so parses never interfere.
#pragma once

#include <string>
#include <vector>

#include "dorv/cplus/cp_name_parser.h"

struct cpname_state {
  demangle_parse_info* info = nullptr;
  const char* lexptr = nullptr;
  const char* prev_lexptr = nullptr;   // start of the last token, for messages
  const char* error_lexptr = nullptr;  // where the first error was seen
  std::string error_message;           // the first error; later ones are ignored
  bool has_error = false;
  demangle_component* result = nullptr;
  // For telling two closing angle brackets from a shift: the token before, and the
  // template argument lists open at this level of parentheses and at the outer ones.
  int previous_token = 0;
  int open_angles = 0;
  std::vector<int> outer_angles;
};

// The generated parser: 0 when the whole text was a name (the tree is in result).
int cpname_parse(cpname_state* st);
// Records the first error of a parse (null means "parse error") at the last token.
void cpname_error(cpname_state* st, const char* message);
