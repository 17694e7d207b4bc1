// The script scanner. Hand-written longest-match rules per start state; where two rules
// match the same length, the earlier one wins in this order: keywords, operators and
// punctuation, numbers, names. Inputs nest through `input_stack`; the end of an inner
// input gives END, the end of the outermost the end-of-input token.
#include "vinder/script/lexer.h"

#include <cstdlib>
#include <cstring>
#include <string>

#include "support/safe_ctype.h"
#include "support/xstring.h"
#include "vinder/messages.h"
#include "vinder/script/keywords.h"
#include "vinder/script/tokens.h"
#include "vinder/script/tree.h"

parser_input_kinds parser_input_kind;
unsigned script_line = 1;
const char* script_file_name;
bool assumed_script;
bool peeking_script;
bool peek_found_binary;

namespace {

enum start_state : int {
  initial_state,
  mixed_state,
  script_state,
  expression_state,
  defsym_state,
  mri_state,
  version_open_state,
  version_tags_state,
  version_node_state,
};

constexpr int max_inputs = 10;
constexpr int max_states = 20;
constexpr size_t read_limit = 8192;

struct input_source {
  std::string buffer;
  size_t pos = 0;
  FILE* stream = nullptr;  // null for a string input
  bool at_eof = false;
  const char* name = nullptr;   // this input's name
  unsigned saved_line = 0;      // the line of the input it suspended
  const char* saved_name = nullptr;
};

input_source inputs[max_inputs];
int depth;
start_state states[max_states];
int state_depth;
start_state state = initial_state;
int version_nesting;

input_source& cur() { return inputs[depth - 1]; }

// Makes at least n more characters available unless the input ends first.
bool fill(size_t n) {
  input_source& in = cur();
  while (in.buffer.size() - in.pos < n && in.stream && !in.at_eof) {
    if (in.pos > 16384) {
      in.buffer.erase(0, in.pos);
      in.pos = 0;
    }
    char chunk[read_limit];
    size_t got = fread(chunk, 1, sizeof chunk, in.stream);
    if (got == 0) {
      if (ferror(in.stream)) link_report("%F%P: read in flex scanner failed\n");
      in.at_eof = true;
    }
    in.buffer.append(chunk, got);
  }
  return in.buffer.size() - in.pos >= n;
}

// The character k places ahead, or -1 past the end.
int peek(size_t k = 0) {
  if (!fill(k + 1)) return -1;
  return static_cast<unsigned char>(cur().buffer[cur().pos + k]);
}

void advance(size_t n) { cur().pos += n; }

std::string text_at(size_t len) { return cur().buffer.substr(cur().pos, len); }

void push_input(FILE* stream, const char* name, std::string text) {
  input_source& in = inputs[depth];
  in = input_source{};
  in.stream = stream;
  in.buffer = std::move(text);
  in.name = name;
  in.saved_line = script_line;
  in.saved_name = script_file_name;
  ++depth;
  script_line = 1;
}

void push_state(start_state s) {
  if (state_depth == max_states) link_report("%F%P: script modes nested too deeply\n");
  states[state_depth++] = state;
  state = s;
}

bool is_letter_start(int c) {
  return ISALPHA(c) || c == '_' || c == '.' || c == '$' || c == '/' || c == '\\' || c == '~';
}
bool is_filename_char(int c) {
  return is_letter_start(c) || ISDIGIT(c) || c == '-' || c == '+' || c == ':' || c == '[' ||
         c == ']';
}
bool is_wild_char(int c) {
  return is_filename_char(c) || c == '*' || c == '?' || c == '=' || c == ',';
}
bool is_mixed_char(int c) { return is_filename_char(c) || c == ',' || c == '='; }
bool is_defsym_char(int c) { return is_letter_start(c) || ISDIGIT(c); }
bool is_vers_start(int c) {
  return ISALPHA(c) || c == '_' || c == '.' || c == '$' || c == '*' || c == '?' || c == '[' ||
         c == ']' || c == '-' || c == '!' || c == '^' || c == '\\';
}

// The length of the operator or punctuation token at the input, and its code.
size_t match_operator(int* token, bool defsym) {
  int c0 = peek(), c1 = peek(1), c2 = peek(2);
  if (defsym) {
    if (c0 == '+' || c0 == '-' || c0 == '=') {
      *token = c0;
      return 1;
    }
    return 0;
  }
  struct three { char a, b, c; int token; };
  static const three threes[] = {{'<', '<', '=', LSHIFTEQ}, {'>', '>', '=', RSHIFTEQ}};
  for (auto& t : threes)
    if (c0 == t.a && c1 == t.b && c2 == t.c) {
      *token = t.token;
      return 3;
    }
  struct two { char a, b; int token; };
  static const two twos[] = {
      {'+', '=', PLUSEQ}, {'-', '=', MINUSEQ}, {'*', '=', MULTEQ}, {'/', '=', DIVEQ},
      {'&', '=', ANDEQ},  {'|', '=', OREQ},    {'|', '|', OROR},   {'&', '&', ANDAND},
      {'=', '=', EQ},     {'!', '=', NE},      {'>', '=', GE},     {'<', '=', LE},
      {'<', '<', LSHIFT}, {'>', '>', RSHIFT},
  };
  for (auto& t : twos)
    if (c0 == t.a && c1 == t.b) {
      *token = t.token;
      return 2;
    }
  if (c0 >= 0 && strchr("=<>+-*/%&|~!?:;,(){}[]^", c0)) {
    *token = c0;
    return 1;
  }
  return 0;
}

int digit_value(int c) {
  if (ISDIGIT(c)) return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return 99;
}

// Number form 1: "$" or 0x with hex digits, or decimal digits; an optional K/M suffix.
size_t match_number(zel_vma* value, const char** digits, bool allow_dollar) {
  size_t n = 0;
  bool hex_prefix = false, dollar = false;
  if (peek() == '$' && allow_dollar && ISXDIGIT(peek(1))) {
    dollar = true;
    n = 1;
    while (ISXDIGIT(peek(n))) ++n;
  } else if (peek() == '0' && (peek(1) == 'x' || peek(1) == 'X') && ISXDIGIT(peek(2))) {
    hex_prefix = true;
    n = 2;
    while (ISXDIGIT(peek(n))) ++n;
  } else if (ISDIGIT(peek())) {
    while (ISDIGIT(peek(n))) ++n;
  } else {
    return 0;
  }
  std::string text = text_at(n);
  int suffix = peek(n);
  unsigned long v = dollar ? strtoul(text.c_str() + 1, nullptr, 16) : strtoul(text.c_str(), nullptr, 0);
  *digits = nullptr;
  if (suffix == 'K' || suffix == 'k') {
    v *= 1024;
    ++n;
  } else if (suffix == 'M' || suffix == 'm') {
    v *= 1024 * 1024;
    ++n;
  } else if (hex_prefix) {
    *digits = stat_strdup(text.c_str() + 2);
  }
  *value = static_cast<zel_vma>(v);
  return n;
}

// Number form 2 (expression and MRI states): hex digits and a base letter.
size_t match_based_number(zel_vma* value) {
  size_t run = 0;
  while (ISXDIGIT(peek(run))) ++run;
  // The longest split of the run whose next character is a base letter.
  for (size_t n = run + 1; n-- > 1;) {
    int s = peek(n);
    int base = 0;
    switch (s) {
      case 'H': case 'h': case 'X': case 'x': base = 16; break;
      case 'B': case 'b': base = 2; break;
      case 'O': case 'o': base = 8; break;
      case 'D': case 'd': base = 10; break;
      default: continue;
    }
    zel_vma v = 0;
    for (size_t i = 0; i < n; ++i) {
      int d = digit_value(peek(i));
      if (d >= base) break;
      v = v * base + d;
    }
    *value = v;
    return n + 1;
  }
  return 0;
}

size_t run_length(bool (*first)(int), bool (*rest)(int)) {
  if (!first(peek())) return 0;
  size_t n = 1;
  while (rest(peek(n))) ++n;
  return n;
}

// Skips a comment whose opener is at the input.
void skip_comment() {
  advance(2);
  for (;;) {
    int c = peek();
    if (c < 0) link_report("%F%P: EOF in comment\n");
    if (c == '*' && peek(1) == '/') {
      advance(2);
      return;
    }
    if (c == '\n') ++script_line;
    advance(1);
  }
}

void invalid_character(int c) {
  if (peeking_script) {
    peek_found_binary = true;
    return;
  }
  if (assumed_script) {
    zel_set_error(zel_error_format_not_recognized);
    link_report("%F%s: file not recognized: %E\n", script_file_name);
  }
  char shown[8];
  if (ISPRINT(c))
    snprintf(shown, sizeof shown, "%c", c);
  else
    snprintf(shown, sizeof shown, "\\%03o", c);
  bool in_expression = state == expression_state || state == mixed_state || state == defsym_state;
  link_report("%P:%S: ignoring invalid character `%s'%s\n", shown,
              in_expression ? " in expression" : " in script");
}

int name_token(script_token_value* v, int token, size_t start, size_t len) {
  v->name = stat_strdup(text_at(len).substr(start).c_str());
  advance(len);
  return token;
}

int keyword_in_state(const std::string& word) {
  unsigned n = static_cast<unsigned>(word.size());
  const char* w = word.c_str();
  int k = 0;
  switch (state) {
    case script_state:
      if (!(k = find_keyword(common_keywords, w, n))) k = find_keyword(script_keywords, w, n);
      return k;
    case mixed_state:
      if (!(k = find_keyword(common_keywords, w, n)) && !(k = find_keyword(script_keywords, w, n)))
        k = find_keyword(expression_keywords, w, n);
      return k;
    case expression_state:
      if (!(k = find_keyword(common_keywords, w, n))) k = find_keyword(expression_keywords, w, n);
      return k;
    case mri_state: return find_keyword(mri_keywords, w, n);
    case version_node_state: return find_keyword(version_node_keywords, w, n);
    default: return 0;
  }
}

// The longest keyword at the input: a keyword is a run of letters, digits and
// underscores (no keyword holds anything else).
size_t match_keyword(int* token) {
  size_t n = 0;
  while (ISALNUM(peek(n)) || peek(n) == '_') ++n;
  for (; n > 0; --n) {
    if ((*token = keyword_in_state(text_at(n)))) return n;
  }
  return 0;
}

int quoted_string(script_token_value* v) {
  size_t n = 1;
  while (peek(n) >= 0 && peek(n) != '"') ++n;
  if (peek(n) < 0) {
    // An unterminated quote is an invalid character; the rest scans on.
    invalid_character('"');
    advance(1);
    return -1;
  }
  v->name = stat_strdup(text_at(n).substr(1).c_str());
  advance(n + 1);
  return NAME;
}

// One token of the script, mixed, expression, defsym and MRI states.
int scan_script_like(script_token_value* v) {
  int c = peek();
  bool defsym = state == defsym_state;
  bool mri = state == mri_state;
  bool expr_like = state == expression_state || mri;

  if (!defsym && !mri && c == '"') return quoted_string(v);

  // Candidate matches, in rule order.
  int kw_token = 0, op_token = 0;
  size_t kw = defsym ? 0 : match_keyword(&kw_token);
  size_t op = match_operator(&op_token, defsym);
  zel_vma num_value = 0, based_value = 0;
  const char* digits = nullptr;
  size_t num = match_number(&num_value, &digits, !defsym);
  size_t based = expr_like ? match_based_number(&based_value) : 0;
  if (!expr_like && !defsym && !ISDIGIT(c) && c != '$') num = 0;
  size_t name = 0;
  size_t lname = 0;
  switch (state) {
    case script_state: name = run_length(is_wild_char, is_wild_char); break;
    case mixed_state: name = run_length(is_letter_start, is_mixed_char); break;
    case expression_state:
    case mri_state: name = run_length(is_letter_start, is_filename_char); break;
    case defsym_state: name = run_length(is_letter_start, is_defsym_char); break;
    default: break;
  }
  if ((state == expression_state || state == mixed_state) && c == '-' && peek(1) == 'l' &&
      (state == mixed_state ? is_mixed_char(peek(2)) : is_filename_char(peek(2)))) {
    lname = 2;
    while (state == mixed_state ? is_mixed_char(peek(lname)) : is_filename_char(peek(lname)))
      ++lname;
  }
  if (defsym && c == '$' && name) num = 0;  // a dollar and letters is a name there

  size_t best = kw;
  int kind = kw ? 1 : 0;
  auto consider = [&](size_t len, int k) {
    if (len > best) {
      best = len;
      kind = k;
    }
  };
  consider(op, 2);
  consider(num, 3);
  consider(lname, 5);
  consider(name, 6);
  // A base-letter number beats a name only when longer, so symbols such as "add" stay
  // names; the form only starts a token with a digit in practice ("12h", "0ffh").
  consider(based, 4);
  switch (kind) {
    case 1:
      advance(kw);
      if (mri && kw_token == LIST) return LIST;
      v->token = kw_token;
      return kw_token;
    case 2:
      advance(op);
      v->token = op_token;
      return op_token;
    case 3:
      advance(num);
      v->integer = num_value;
      v->digits = digits;
      return INT;
    case 4:
      advance(based);
      v->integer = based_value;
      v->digits = nullptr;
      return INT;
    case 5: return name_token(v, LNAME, 2, lname);
    case 6: return name_token(v, NAME, 0, name);
    default:
      invalid_character(c);
      advance(1);
      return -1;
  }
}

int scan_version(script_token_value* v) {
  int c = peek();
  if (c == '{') {
    advance(1);
    if (state == version_open_state) {
      state = version_tags_state;
    } else if (state == version_tags_state) {
      state = version_node_state;
      version_nesting = 0;
    } else {
      ++version_nesting;
    }
    return '{';
  }
  if (c == '}') {
    advance(1);
    if (state == version_node_state && --version_nesting < 0) state = version_tags_state;
    return '}';
  }
  if (c == ':' || c == ',' || c == ';') {
    advance(1);
    return c;
  }
  if (state == version_node_state) {
    if (c == '"') return quoted_string(v);
    if (is_vers_start(c)) {
      size_t n = 1;
      for (;;) {
        int d = peek(n);
        if (is_vers_start(d) || ISDIGIT(d)) {
          ++n;
        } else if (d == ':' && peek(n + 1) == ':') {
          n += 2;
        } else {
          break;
        }
      }
      std::string word = text_at(n);
      if (int k = keyword_in_state(word)) {
        advance(n);
        return k;
      }
      return name_token(v, VERS_IDENTIFIER, 0, n);
    }
  } else if (ISALPHA(c) || c == '_' || c == '.' || c == '$') {
    size_t n = 1;
    while (ISALNUM(peek(n)) || peek(n) == '_' || peek(n) == '.') ++n;
    return name_token(v, VERS_TAG, 0, n);
  }
  invalid_character(c);
  advance(1);
  return -1;
}

// Skips white space and comments; answers false at the end of the current input.
bool skip_blanks() {
  for (;;) {
    int c = peek();
    if (c < 0) return false;
    switch (state) {
      case defsym_state:
        if (c == '\n') {
          putchar('\n');
          advance(1);
          continue;
        }
        return true;
      case mri_state:
        if (c == ' ' || c == '\t' || c == '\r') {
          advance(1);
          continue;
        }
        // A '#' comment takes its newline with it; a '*' or ';' comment ends before the
        // newline, which still ends the command in front of it.
        if (c == '#' || ((c == '*' || c == ';') && peek(1) >= 0 && peek(1) != '\n')) {
          while (peek() >= 0 && peek() != '\n') advance(1);
          if (c == '#' && peek() == '\n') {
            advance(1);
            ++script_line;
          }
          continue;
        }
        return true;
      case version_open_state:
      case version_tags_state:
      case version_node_state:
        if (c == ' ' || c == '\t' || c == '\r') {
          advance(1);
          continue;
        }
        if (c == '\n') {
          advance(1);
          ++script_line;
          continue;
        }
        if (c == '#') {
          while (peek() >= 0 && peek() != '\n') advance(1);
          continue;
        }
        if (c == '/' && peek(1) == '*') {
          skip_comment();
          continue;
        }
        return true;
      default:
        if (c == ' ' || c == '\t' || c == '\r') {
          advance(1);
          continue;
        }
        if (c == '\n') {
          advance(1);
          ++script_line;
          continue;
        }
        if (c == '/' && peek(1) == '*') {
          skip_comment();
          continue;
        }
        return true;
    }
  }
}

}  // namespace

int lex_input_depth() { return depth; }

void lex_drop_input() {
  if (depth == 0) return;
  input_source& done = cur();
  script_line = done.saved_line;
  script_file_name = done.saved_name;
  done = input_source{};
  --depth;
}

void lex_push_input_file(FILE* stream, const char* name) {
  if (depth == max_inputs) link_report("%F:includes nested too deeply\n");
  push_input(stream, name, std::string());
  script_file_name = name;
}

void lex_from_string(const char* text) {
  if (depth == max_inputs) link_report("%F: macros nested too deeply\n");
  const char* saved = script_file_name;
  push_input(nullptr, "redirect", text);
  inputs[depth - 1].name = saved;  // a string input keeps the name it is part of
  script_file_name = saved;
}

void lex_enter_script_mode() { push_state(script_state); }
void lex_enter_both_mode() { push_state(mixed_state); }
void lex_enter_expression_mode() { push_state(expression_state); }
void lex_enter_defsym_mode() { push_state(defsym_state); }
void lex_enter_mri_mode() { push_state(mri_state); }
void lex_enter_version_command_mode() { push_state(version_open_state); }
void lex_enter_version_mode() { push_state(version_tags_state); }
void lex_leave_mode() {
  if (state_depth > 0) state = states[--state_depth];
}

void lex_reset() {
  for (int i = 0; i < depth; ++i) inputs[i] = input_source{};
  depth = 0;
  state_depth = 0;
  state = initial_state;
  parser_input_kind = input_none;
}

int yylex(script_token_value* v) {
  if (parser_input_kind != input_none) {
    parser_input_kinds kind = parser_input_kind;
    parser_input_kind = input_none;
    switch (kind) {
      case input_script: return INPUT_SCRIPT;
      case input_mri_script: return INPUT_MRI_SCRIPT;
      case input_version_script: return INPUT_VERSION_SCRIPT;
      case input_dynamic_list: return INPUT_DYNAMIC_LIST;
      case input_defsym: return INPUT_DEFSYM;
      default: VINDER_ABORT();
    }
  }
  *v = {};
  for (;;) {
    if (depth == 0) return 0;
    if (!skip_blanks()) {
      // The end of the outermost input keeps its name and line for messages.
      if (depth == 1) {
        cur() = input_source{};
        depth = 0;
        return 0;
      }
      lex_drop_input();
      return END;
    }
    int c = peek();
    int token;
    switch (state) {
      case initial_state:
        putchar(c);
        advance(1);
        continue;
      case mri_state:
        if (c == '\n') {
          advance(1);
          ++script_line;
          return NEWLINE;
        }
        token = scan_script_like(v);
        if (token == LIST) {
          while (peek() >= 0 && peek() != '\n') advance(1);
        }
        break;
      case version_open_state:
      case version_tags_state:
      case version_node_state:
        token = scan_version(v);
        break;
      default:
        token = scan_script_like(v);
        break;
    }
    if (token >= 0) return token;
  }
}
