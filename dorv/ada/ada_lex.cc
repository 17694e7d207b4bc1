// The Ada expression scanner. The longest match wins, and of equally long matches the
// earlier rule; a name that ends in a quote leaves the scanner in the after-name state,
// in which a lone quote is a token of its own and character literals are not read.
#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "dorv/ada/ada_lang.h"
#include "dorv/arch/dorvarch.h"
#include "dorv/arch/registry.h"
#include "dorv/errors/errors.h"
#include "dorv/text/utils.h"
#include "dorv/types/dorvtypes.h"

// The grammar's token numbers (generated), which need the types above.
#include "ada_exp.tab.h"

namespace {

// Turns the text at lexptr into tokens for the Ada grammar. On a call, ada_lex skips blanks,
// chooses a rule by the first character, moves lexptr past the match and returns the token number,
// leaving any value in ada_yylval. The small length functions only measure text; the process
// functions then convert what was measured, and names and strings are stored through
// ada_parse_save. The position, the parenthesis depth and after_name_state persist between calls,
// and lexer_init resets only the last. A return of 0 ends the expression, which can happen before
// the end of the text.
bool is_digit(char c) { return c >= '0' && c <= '9'; }
bool is_hex(char c) { return is_digit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }
// The underscore counts as a letter here, so a name may begin with one; is_alpha, used for
// attribute words, leaves it out.
bool is_letter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_'; }
bool is_alpha(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool is_white(char c) { return c == ' ' || c == '\t' || c == '\n'; }
// A zero byte is not graphic, which is what stops the string scan at the end of the text.
bool is_graphic(char c) { return c >= ' ' && c <= '~'; }
char to_lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

// Set by name_token when a name is followed by a quote, cleared by lexer_init and when the lone
// quote is returned. In T'('a') it keeps '(' from being read as a character literal: the quote
// comes back alone, and 'a' is then read as a character.
bool after_name_state = false;

// Lengths of the pieces the rules are made of, 0 when the piece does not start at P.
int num10(const char* p) {
  // Underscores are accepted after the first digit, so "1_000" measures 5; canonical_numeral
  // removes them later.
  if (!is_digit(*p)) return 0;
  const char* q = p + 1;
  while (is_digit(*q) || *q == '_') q++;
  return static_cast<int>(q - p);
}
// Takes hexadecimal digits whatever the base; process_int rejects those too large for it. Since
// 'e' is a digit here, an exponent can only follow the closing '#'.
int num16(const char* p) {
  if (!is_hex(*p)) return 0;
  const char* q = p + 1;
  while (is_hex(*q) || *q == '_') q++;
  return static_cast<int>(q - p);
}
// Accepts an optional plus but no minus: "e+3" gives 3, while "e-3" gives 0 and stays unread.
int int_exponent(const char* p) {
  if (*p != 'e' && *p != 'E') return 0;
  int k = 1;
  if (p[k] == '+') k++;
  int n = num10(p + k);
  return n == 0 ? 0 : k + n;
}
// The sign is mandatory here, unlike in int_exponent: "e-3" gives 3 and "e3" gives 0.
int real_exponent(const char* p) {
  if ((*p != 'e' && *p != 'E') || (p[1] != '+' && p[1] != '-')) return 0;
  int n = num10(p + 2);
  return n == 0 ? 0 : 2 + n;
}
int identifier(const char* p) {
  if (!is_letter(*p)) return 0;
  const char* q = p + 1;
  while (is_letter(*q) || is_digit(*q)) q++;
  return static_cast<int>(q - p);
}
// The length includes both brackets, so "<abc>" gives 5.
int bracketed_id(const char* p) {
  if (*p != '<') return 0;
  int n = identifier(p + 1);
  return n != 0 && p[1 + n] == '>' ? n + 2 : 0;
}
int whites(const char* p) {
  int k = 0;
  while (is_white(p[k])) k++;
  return k;
}

// Only the text at P is lowered, so WORD must be in lower case. The loop stops at the first
// difference, so a zero byte in P ends the comparison and nothing after it is read.
bool word_equal(const char* p, int len, const char* word) {
  if (static_cast<int>(strlen(word)) != len) return false;
  for (int i = 0; i < len; i++)
    if (to_lower(p[i]) != word[i]) return false;
  return true;
}

// An operator symbol between double quotes, as a name may hold it.
int quoted_operator(const char* p) {
  // The closing quote is part of the entries, so none is a prefix of another and their order does
  // not matter.
  static const char* const ops[] = {"\"**\"",  "\"/=\"",  "\"<=\"",  "\">=\"", "\"and\"", "\"xor\"", "\"mod\"",
                                    "\"rem\"", "\"abs\"", "\"not\"", "\"or\"", "\"+\"",   "\"-\"",   "\"*\"",
                                    "\"/\"",   "\"&\"",   "\"=\"",   "\"<\"",  "\">\""};
  for (const char* op : ops) {
    int n = static_cast<int>(strlen(op));
    if (word_equal(p, n, op)) return n;
  }
  return 0;
}

// The name rule: an identifier (or bracketed one), more components after dots, and
// optionally spaces and a quote.
int name_rule(const char* p) {
  int n = identifier(p);
  if (n == 0) n = bracketed_id(p);
  if (n == 0) return 0;
  for (;;) {
    // N moves forward only after a complete component, so a dot that starts none is left unread:
    // "a..b" gives the name "a" and leaves ".." for the next call.
    int k = n + whites(p + n);
    if (p[k] != '.') break;
    k += 1;
    k += whites(p + k);
    int c = identifier(p + k);
    if (c == 0) c = bracketed_id(p + k);
    if (c == 0) c = quoted_operator(p + k);
    if (c == 0) break;
    n = k + c;
  }
  int k = n;
  while (p[k] == ' ') k++;
  // The quote is counted in the length to tell name_token that it is there; name_token does not
  // consume it.
  if (p[k] == '\'') n = k + 1;
  return n;
}

// The start of a ".all" inside a name (exactly "all", not followed by an identifier
// character), or -1.
int find_dot_all(const char* p, int len) {
  // For "p.all.x" the result is 1, the index of the dot. The name is cut there, and the next calls
  // return DOT_ALL and then DOT_ID for "x".
  for (int i = 0; i < len; i++) {
    if (p[i] != '.') continue;
    int k = i + 1;
    while (k < len && is_white(p[k])) k++;
    if (k + 3 <= len && strncmp(p + k, "all", 3) == 0 && (k + 3 >= len || !(is_letter(p[k + 3]) || is_digit(p[k + 3]))))
      return i;
  }
  return -1;
}

// Identifier text: lower case outside quotes and brackets, blanks dropped. An operator
// symbol keeps its double quotes, and its '<' or '>' is an operator, not a bracket.
stoken process_id(const char* p, int len) {
  while (len > 0 && is_white(p[len - 1])) len--;
  std::string out;
  for (int i = 0; i < len;) {
    char c = p[i];
    // Tested before the bracket case so that the '<' of "<=" is never taken for an opening
    // bracket.
    if (int op = c == '"' ? quoted_operator(p + i) : 0; op != 0 && i + op <= len) {
      for (int k = 0; k < op; k++) out += to_lower(p[i + k]);
      i += op;
    } else if (c == '\'') {
      // The opening quote is kept and the closing one dropped, with the case between them
      // unchanged: 'File.c' becomes 'File.c without its last quote.
      out += c;
      i++;
      while (i < len && p[i] != '\'') out += p[i++];
      if (i < len) i++;
    } else if (c == '<') {
      // Both brackets are dropped and the case inside is kept, so <Foo> becomes Foo.
      i++;
      while (i < len && p[i] != '>') out += p[i++];
      if (i < len) i++;
    } else if (c == ' ' || c == '\t') {
      i++;
    } else {
      out += to_lower(c);
      i++;
    }
  }
  // OUT ends with this function, so the result must point at text saved for the lifetime of the
  // parse.
  stoken result;
  result.length = static_cast<int>(out.size());
  result.ptr = ada_parse_save(out.data(), result.length);
  return result;
}

// A bracket code inside a string: '["' two hex digits '"]', or '[' three double quotes
// ']' for one double quote; its length.
int bracket_code(const char* p, int* code) {
  // The tests run left to right and stop at the first mismatch, so a string that ends early is not
  // read past its zero byte. On a result of 0, CODE is left unset.
  if (p[0] != '[' || p[1] != '"') return 0;
  if (p[2] == '"' && p[3] == '"' && p[4] == ']') {
    *code = '"';
    return 5;
  }
  if (is_hex(p[2]) && is_hex(p[3]) && p[4] == '"' && p[5] == ']') {
    // For ["41"] the digits give 65 and the length is 6.
    char hex[3] = {p[2], p[3], 0};
    *code = static_cast<int>(strtol(hex, nullptr, 16));
    return 6;
  }
  return 0;
}

// The string rule: its length, 0 when the text is no complete literal.
int string_rule(const char* p) {
  if (*p != '"') return 0;
  int k = 1;
  for (;;) {
    int code;
    // Bracket codes must be tried before the closing quote because they contain quotes themselves:
    // "a["41"]" measures 9, where a plain search would stop at the quote after '['.
    if (int n = bracket_code(p + k, &code); n != 0) {
      k += n;
      continue;
    }
    if (p[k] == '"') return k + 1;
    if (!is_graphic(p[k])) return 0;
    k++;
  }
}

stoken process_string(const char* p, int len) {
  std::string out;
  // Starts after the opening quote and stops before the closing one; string_rule has already found
  // the literal complete. The codes are tried in the same order as there, so both functions split
  // the text alike.
  for (int i = 1; i < len - 1;) {
    int code;
    if (int n = bracket_code(p + i, &code); n != 0) {
      out += static_cast<char>(code);
      i += n;
    } else {
      out += p[i++];
    }
  }
  stoken result;
  // The length is carried separately because a ["00"] code puts a zero byte inside the text.
  result.length = static_cast<int>(out.size());
  result.ptr = ada_parse_save(out.data(), result.length);
  return result;
}

// Underscores out, letters lowered.
std::string canonical_numeral(const char* p, int len) {
  std::string out;
  for (int i = 0; i < len; i++)
    if (p[i] != '_') out += to_lower(p[i]);
  // The limit applies after the underscores are gone, while the message shows the text as typed.
  if (out.size() > 255) error(_("Numeric literal too long: %.*s"), len, p);
  return out;
}

// A null BASE0 means base 10 and a null EXP0 means no exponent; EXP0 points at the 'e' itself. The
// exponent is a power of the base: 16#1F#e2 is 31 * 16 * 16 = 7936.
int process_int(const char* base0, int base_len, const char* num0, int num_len, const char* exp0, int exp_len) {
  int base = 10;
  if (base0 != nullptr) {
    std::string b = canonical_numeral(base0, base_len);
    base = static_cast<int>(strtol(b.c_str(), nullptr, 10));
    if (base < 2 || base > 16) error(_("Invalid base: %d."), base);
  }
  std::string digits = canonical_numeral(num0, num_len);
  long exp = 0;
  if (exp0 != nullptr) {
    std::string e = canonical_numeral(exp0 + 1, exp_len - 1);
    exp = strtol(e.c_str() + (e[0] == '+' ? 1 : 0), nullptr, 10);
  }
  const char* trailer = nullptr;
  // Cleared first, since a stale ERANGE from an earlier call would look like an overflow here.
  errno = 0;
  ULONGEST result = strtoulst(digits.c_str(), &trailer, base);
  if (errno == ERANGE) error(_("Integer literal out of range"));
  // Conversion stops at the first character that is no digit of the base: in 8#19# it stops at
  // '9', which is then reported.
  if (trailer != nullptr && *trailer != '\0') {
    if (is_hex(*trailer)) error(_("Invalid digit `%c' in based literal"), *trailer);
  }
  for (; exp > 0; exp--) {
    // Dividing the limit first means the product cannot overflow before it is tested. In base 10,
    // 3e9 passes because 300000000 is below 429496729, while 5e9 fails on its last step.
    if (result > 4294967295ULL / static_cast<ULONGEST>(base)) error(_("Integer literal out of range"));
    result *= static_cast<ULONGEST>(base);
  }
  dorvarch* arch = current_dorvarch;
  int int_bits = dorvarch_int_bit(arch);
  int long_bits = dorvarch_long_bit(arch);
  // Picks the first type that holds the value. With a 32-bit int and a 64-bit long, 2147483647 is
  // an int and 2147483648 a long. The test for long_bits >= 64 comes before the shift by
  // long_bits, which would be undefined at 64.
  if (result < (1ULL << (int_bits - 1)))
    ada_yylval.typed_val.type = type_int();
  else if (result < (1ULL << (long_bits - 1)))
    ada_yylval.typed_val.type = type_long();
  else if (long_bits >= 64 || result < (1ULL << long_bits))
    ada_yylval.typed_val.type = builtin_type(arch)->builtin_unsigned_long;
  else
    ada_yylval.typed_val.type = type_long_long();
  ada_yylval.typed_val.val = static_cast<LONGEST>(result);
  return INT;
}

int process_real(const char* p, int len) {
  std::string text = canonical_numeral(p, len);
  ada_yylval.typed_val_float.dval = strtold(text.c_str(), nullptr);
  dorvarch* arch = current_dorvarch;
  ada_yylval.typed_val_float.type = type_float();
  // The later test overrides the earlier one, so the widest type of at most 12 bytes wins: a
  // 12-byte long double is chosen, but a 16-byte one leaves an 8-byte double in place.
  if (dorvarch_double_bit(arch) / TARGET_CHAR_BIT <= 12) ada_yylval.typed_val_float.type = type_double();
  if (dorvarch_long_double_bit(arch) / TARGET_CHAR_BIT <= 12) ada_yylval.typed_val_float.type = type_long_double();
  return FLOAT;
}

struct attribute_row {
  const char* name;
  int token;
};
// Three names share TICK_ACCESS, so an abbreviation such as "acc" that fits all three still has
// one meaning.
const attribute_row attributes[] = {
    {"address", TICK_ADDRESS},
    {"unchecked_access", TICK_ACCESS},
    {"unrestricted_access", TICK_ACCESS},
    {"access", TICK_ACCESS},
    {"first", TICK_FIRST},
    {"last", TICK_LAST},
    {"length", TICK_LENGTH},
    {"max", TICK_MAX},
    {"min", TICK_MIN},
    {"modulus", TICK_MODULUS},
    {"pos", TICK_POS},
    {"range", TICK_RANGE},
    {"size", TICK_SIZE},
    {"tag", TICK_TAG},
    {"val", TICK_VAL},
};

// Whether the letters of WORD appear in NAME in order, case ignored.
bool subsequence_match(const std::string& word, const char* name) {
  // Letters are compared as they are, so the caller must have lowered WORD; "lst" matches "last".
  size_t k = 0;
  for (const char* p = name; *p != '\0' && k < word.size(); p++)
    if (word[k] == *p) k++;
  return k == word.size();
}

// An exact name wins; otherwise the word may be an abbreviation, as "len" is for "length". A word
// that fits names with different tokens is an error: "ss" fits both "address" and "access".
int process_attribute(const char* p, int len) {
  std::string word;
  for (int i = 0; i < len; i++) word += to_lower(p[i]);
  for (const attribute_row& row : attributes)
    if (word == row.name) return row.token;
  int found = -1;
  int count = 0;
  for (const attribute_row& row : attributes) {
    if (subsequence_match(word, row.name)) {
      // Counts a match only when its token differs from that of the previous match, so several
      // spellings of one attribute count once.
      if (count == 0 || row.token != found) count++;
      found = row.token;
    }
  }
  if (count > 1) error(_("ambiguous attribute name: `%s'"), word.c_str());
  if (count == 0) error(_("unrecognized attribute: `%s'"), word.c_str());
  return found;
}

// A NAME token (or what the rules above take in its place) of LEN characters at P.
int name_token(const char* p, int len) {
  // The ".all" cut comes first, and everything from its dot on, including a quote at the end,
  // stays unread for later calls.
  int dot_all = find_dot_all(p, len);
  if (dot_all >= 0) {
    len = dot_all;
  } else if (p[len - 1] == '\'') {
    // The quote is handed back: "x'first" yields NAME for "x", and the next call starts at the
    // quote and reads the attribute.
    len -= 1;
    after_name_state = true;
  }
  lexptr = const_cast<char*>(p + len);
  ada_yylval.sval = process_id(p, len);
  return NAME;
}

struct keyword {
  const char* word;
  int token;
};
// The words must be in lower case for word_equal. They are compared with the whole match of
// name_rule, so a dotted name that begins with one of them remains a name.
const keyword keywords[] = {
    {"abs", ABS},       {"and", _AND_}, {"else", ELSE},     {"in", IN},   {"mod", MOD},   {"new", NEW}, {"not", NOT},
    {"null", NULL_PTR}, {"or", OR},     {"others", OTHERS}, {"rem", REM}, {"then", THEN}, {"xor", XOR},
};

}  // namespace

stoken string_to_operator(stoken string) {
  for (const ada_opname_map* m = ada_opname_table; m->encoded != nullptr; m++) {
    // The decoded name is the operator symbol between double quotes.
    const char* symbol = m->decoded + 1;
    // Leaves out the two quotes of the decoded name, which the incoming string lacks.
    size_t length = strlen(m->decoded) - 2;
    // A negative length is ruled out before the cast, which would turn it into a huge size.
    if (string.length < 0 || static_cast<size_t>(string.length) != length) continue;
    bool same = true;
    for (size_t i = 0; i < length && same; i++) same = to_lower(string.ptr[i]) == to_lower(symbol[i]);
    if (!same) continue;
    // Copies the quotes too but no ending zero, so "mod" grows from 3 to 5 characters and only the
    // length marks its end.
    memcpy(string.ptr, m->decoded, length + 2);
    string.length += 2;
    return string;
  }
  // A negative precision would count as none and print up to the next zero byte, hence the lower
  // limit of 0.
  error(_("Invalid operator symbol `%.*s'"), std::max(string.length, 0), string.ptr);
}

// Kept for the operator-symbol names the grammar does not read yet.
stoken (*dummy_string_to_ada_operator)(stoken) = string_to_operator;

// Needed before a new expression: a parse that stopped just after a quoted name leaves the state
// set, and character literals would then not be recognised.
void lexer_init() { after_name_state = false; }

// Relies on lexptr pointing at zero-terminated text. Where a case returns 0 without moving lexptr,
// the caller finds the unread rest there and a further call gives 0 again.
int ada_lex() {
  const char* p = lexptr;
  while (is_white(*p)) p++;
  lexptr = const_cast<char*>(p);
  prev_lexptr = lexptr;
  char c = *p;
  if (c == '\0') return 0;
  // Two hyphens start a comment, so the rest of the text is skipped and "a--b" is just "a".
  if (c == '-' && p[1] == '-') {
    lexptr = const_cast<char*>(p + strlen(p));
    return 0;
  }

  if (is_digit(c)) {
    int n = num10(p);
    // Hexadecimal "0x..." beats the single digit.
    if (c == '0' && (p[1] == 'x' || p[1] == 'X') && is_hex(p[2])) {
      int k = 2;
      while (is_hex(p[k])) k++;
      if (k > n) {
        lexptr = const_cast<char*>(p + k);
        return process_int("16", 2, p + 2, k - 2, nullptr, 0);
      }
    }
    // A based literal needs its second '#'. Without one, control falls through and the digits
    // before the first '#' are read as an ordinary number.
    if (p[n] == '#') {
      int h = num16(p + n + 1);
      if (h != 0 && p[n + 1 + h] == '#') {
        int end = n + 1 + h + 1;
        int e = int_exponent(p + end);
        lexptr = const_cast<char*>(p + end + e);
        return process_int(p, n, p + n + 1, h, e != 0 ? p + end : nullptr, e);
      }
      if (h != 0 && p[n + 1 + h] == '.') {
        int h2 = num16(p + n + 2 + h);
        if (h2 != 0 && p[n + 2 + h + h2] == '#') error(_("Based real literals not implemented yet."));
      }
    }
    // A digit must follow the dot, so "1..5" is read as 1, DOTDOT and 5 rather than as a real
    // number.
    if (p[n] == '.' && num10(p + n + 1) != 0) {
      int f = num10(p + n + 1);
      int e = real_exponent(p + n + 1 + f);
      int len = n + 1 + f + e;
      lexptr = const_cast<char*>(p + len);
      return process_real(p, len);
    }
    int e = int_exponent(p + n);
    lexptr = const_cast<char*>(p + n + e);
    return process_int(nullptr, 0, p, n, e != 0 ? p + n : nullptr, e);
  }

  if (c == '\'') {
    // A quoted file or function name before "::".
    int q = 1;
    while (p[q] != '\0' && p[q] != '\'') q++;
    int block_len = 0;
    // The "::" counts towards the match length, so 'a'::b measures 5 and beats the character
    // literal 'a', which measures 3.
    if (q > 1 && p[q] == '\'') {
      int k = q + 1 + whites(p + q + 1);
      if (p[k] == ':' && p[k + 1] == ':') block_len = k + 2;
    }
    int attr_len = 0;
    int attr_start = 1 + whites(p + 1);
    // At least two letters are required, so the 'a of a character literal is not taken for an
    // attribute.
    if (is_alpha(p[attr_start]) && is_alpha(p[attr_start + 1])) {
      int k = attr_start + 2;
      while (is_alpha(p[k])) k++;
      attr_len = k;
    }
    int char_len = 0;
    int hex_char = -1;
    if (!after_name_state) {
      if (is_graphic(p[1]) && p[2] == '\'') char_len = 3;
      // The bracketed form is eight characters long: '["41"]' has the value 65.
      if (p[1] == '[' && p[2] == '"' && is_hex(p[3]) && is_hex(p[4]) && p[5] == '"' && p[6] == ']' && p[7] == '\'') {
        char_len = 8;
        char hex[3] = {p[3], p[4], 0};
        hex_char = static_cast<int>(strtol(hex, nullptr, 16));
      }
    }
    int best = std::max({block_len, attr_len, char_len});
    // No rule matched. Directly after a name the quote is a token of its own, as in a qualified
    // expression; elsewhere it is an error.
    if (best == 0 || (best == 1)) {
      if (after_name_state) {
        after_name_state = false;
        lexptr = const_cast<char*>(p + 1);
        return '\'';
      }
      error(_("Invalid character '%s' in expression."), "'");
    }
    if (char_len == best) {
      lexptr = const_cast<char*>(p + char_len);
      ada_yylval.typed_val.type = type_char();
      ada_yylval.typed_val.val = hex_char >= 0 ? hex_char : static_cast<unsigned char>(p[1]);
      return CHARLIT;
    }
    if (attr_len == best) {
      lexptr = const_cast<char*>(p + attr_len);
      return process_attribute(p + attr_start, attr_len - attr_start);
    }
    // Moves past the closing quote only, although "::" was part of the measured length, so the
    // next call returns COLONCOLON.
    lexptr = const_cast<char*>(p + q + 1);
    ada_yylval.sval = process_id(p, q + 1);
    return NAME;
  }

  if (c == '"') {
    // An operator symbol called as a function ("+" (a, b)) names the user's operator, as
    // it does after a package name (pk."+").
    if (int op = quoted_operator(p); op != 0 && p[op + whites(p + op)] == '(') {
      lexptr = const_cast<char*>(p + op);
      ada_yylval.sval = process_id(p, op);
      return NAME;
    }
    // A quoted operator without a following '(' also arrives here and is plain text: "and" alone
    // is a string of three characters.
    int n = string_rule(p);
    if (n == 0) error(_("ill-formed or non-terminated string literal"));
    lexptr = const_cast<char*>(p + n);
    ada_yylval.sval = process_string(p, n);
    return STRING;
  }

  if (int n = name_rule(p); n != 0) {
    // The word is left unread, so a caller that accepts a trailing "if" clause finds it at lexptr.
    if (word_equal(p, n, "if")) return 0;
    for (const keyword& k : keywords) {
      if (word_equal(p, n, k.word)) {
        lexptr = const_cast<char*>(p + n);
        return k.token;
      }
    }
    return name_token(p, n);
  }

  static const struct {
    const char* text;
    int token;
  } pairs[] = {{"=>", ARROW},    {"..", DOTDOT}, {"**", STARSTAR}, {":=", ASSIGN},
               {"/=", NOTEQUAL}, {"<=", LEQ},    {">=", GEQ},      {"::", COLONCOLON}};
  // Handles selectors that name_rule could not absorb, such as ".y" in "f(x).y". In ".." no
  // identifier follows the first dot, so control goes on to the pairs.
  if (c == '.') {
    int k = 1 + whites(p + 1);
    int id = identifier(p + k);
    if (id != 0) {
      lexptr = const_cast<char*>(p + k + id);
      if (word_equal(p + k, id, "all")) return DOT_ALL;
      ada_yylval.sval = process_id(p + k, id);
      return DOT_ID;
    }
  }
  // Pairs are tried before single characters; otherwise "<=" would come back as '<' and then '='.
  for (const auto& pair : pairs) {
    if (c == pair.text[0] && p[1] == pair.text[1]) {
      lexptr = const_cast<char*>(p + 2);
      return pair.token;
    }
  }
  switch (c) {
    case ',':
      // At depth 0 such a comma belongs to the caller and stays unread; inside parentheses it
      // separates items of the expression.
      if (paren_depth == 0 && comma_terminates) return 0;
      lexptr = const_cast<char*>(p + 1);
      return ',';
    case '(':
      paren_depth++;
      lexptr = const_cast<char*>(p + 1);
      return '(';
    case ')':
      // With no open parenthesis in this expression, the ')' belongs to the surrounding text, and
      // the depth never drops below 0 here.
      if (paren_depth == 0) return 0;
      paren_depth--;
      lexptr = const_cast<char*>(p + 1);
      return ')';
    case '-':
    case '&':
    case '*':
    case '+':
    case '.':
    case '/':
    case ':':
    case '<':
    case '>':
    case '=':
    case '|':
    case ';':
    case '[':
    case ']':
    case '{':
    case '}':
    case '@':
      lexptr = const_cast<char*>(p + 1);
      return c;
    case '$': {
      int k = 1;
      while (is_letter(p[k]) || is_digit(p[k]) || p[k] == '$') k++;
      lexptr = const_cast<char*>(p + k);
      // Points into the expression text itself, with the '$' and the case kept, unlike names,
      // which are saved copies. That text must therefore outlive the use of the token.
      ada_yylval.sval.ptr = const_cast<char*>(p);
      ada_yylval.sval.length = k;
      return SPECIAL_VARIABLE;
    }
    default: {
      char text[2] = {c, 0};
      error(_("Invalid character '%s' in expression."), text);
    }
  }
}
