// The Scheme reader: one datum read from lexptr. Numbers and quoted forms become SCM
// constants (a quoted form evaluated by the program's interpreter), names lookups by the
// interpreter, "$" names the debugger's own variables; lists, vectors, strings, comments
// and the other "#" forms are read over.
#include <cstring>
#include <string>

#include "dorv/errors/errors.h"
#include "dorv/expr/expression.h"
#include "dorv/scheme/scm_lang.h"
#include "dorv/text/utils.h"
#include "dorv/types/dorvtypes.h"
#include "dorv/value/findvar.h"
#include "dorv/value/value.h"

namespace {

int digit_value(int c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

}  // namespace

LONGEST scm_istr2int(const char* text, int length, int radix) {
  if (length <= 0) return SCM_BOOL_F;
  int i = 0;
  bool negative = false;
  if (text[0] == '+' || text[0] == '-') {
    negative = text[0] == '-';
    if (++i == length) return SCM_BOOL_F;
  }
  ULONGEST n = 0;
  for (; i < length; i++) {
    int digit = digit_value(static_cast<unsigned char>(text[i]));
    if (digit < 0 || digit >= radix) return SCM_BOOL_F;
    n = n * static_cast<ULONGEST>(radix) + static_cast<ULONGEST>(digit);
  }
  if (negative) n = ~n + 1;
  return scm_make_fixnum(static_cast<LONGEST>(n));
}

LONGEST scm_istring2number(const char* text, int length, int radix) {
  if (length == 1 && (text[0] == '+' || text[0] == '-')) return SCM_BOOL_F;
  int i = 0;
  bool radix_seen = false;
  bool exactness_seen = false;
  bool inexact = false;
  while (length - i >= 2 && text[i] == '#') {
    int prefix = static_cast<unsigned char>(text[i + 1]);
    i += 2;
    int new_radix = 0;
    switch (prefix) {
      case 'b': case 'B': new_radix = 2; break;
      case 'o': case 'O': new_radix = 8; break;
      case 'd': case 'D': new_radix = 10; break;
      case 'x': case 'X': new_radix = 16; break;
      case 'i': case 'I': case 'e': case 'E':
        if (exactness_seen) return SCM_BOOL_F;
        exactness_seen = true;
        inexact = prefix == 'i' || prefix == 'I';
        continue;
      default: return SCM_BOOL_F;
    }
    if (radix_seen) return SCM_BOOL_F;
    radix_seen = true;
    radix = new_radix;
  }
  if (inexact) return SCM_BOOL_F;
  return scm_istr2int(text + i, length - i, radix);
}

namespace {

void write_scm_constant(LONGEST word) {
  write_exp_elt_opcode(OP_LONG);
  write_exp_elt_type(builtin_type_scm);
  write_exp_elt_longcst(word);
  write_exp_elt_opcode(OP_LONG);
}

void write_name(char* start, char* end) {
  stoken str{start, static_cast<int>(end - start)};
  if (*start == '$') {
    write_dollar_variable(str);
    return;
  }
  write_exp_elt_opcode(OP_NAME);
  write_exp_string(str);
  write_exp_elt_opcode(OP_NAME);
}

bool is_blank(int c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f'; }

bool is_delimiter(int c) {
  return is_blank(c) || c == '"' || c == '(' || c == ')' || c == '[' || c == ']' || c == ';' || c == '\0';
}

// The rest of a token whose first character has been read. In weird mode ("#{...}#")
// delimiters belong to it, a backslash takes the next character and "}#" ends it. The end
// of the text is never consumed.
void scm_read_token(int, int weird) {
  for (;;) {
    int c = static_cast<unsigned char>(*lexptr);
    if (c == '\0') return;
    if (!weird) {
      if (is_delimiter(c)) return;
      lexptr++;
      continue;
    }
    lexptr++;
    if (c == '\\') {
      if (*lexptr == '\0') return;
      lexptr++;
    } else if (c == '}' && *lexptr == '#') {
      lexptr++;
      return;
    }
  }
}

// The first character that is neither white space nor inside a ";" comment, consumed;
// 0 at the end of the text (left unread).
int scm_skip_ws() {
  for (;;) {
    int c = static_cast<unsigned char>(*lexptr);
    if (c == '\0') return 0;
    lexptr++;
    if (is_blank(c)) continue;
    if (c != ';') return c;
    while (*lexptr != '\n') {
      if (*lexptr == '\0') return 0;
      lexptr++;
    }
    lexptr++;
  }
}

void scm_lreadr(int skipping);

// The data of a list up to its ")" or "]". Only the elements of the last datum that
// writes any are kept, so that the expression stays one tree (with that datum's value).
void scm_lreadparen(int skipping) {
  check_expression_nesting();
  int list_start = expout_ptr;
  for (;;) {
    int c = scm_skip_ws();
    if (c == ')' || c == ']') return;
    if (c == 0) error(_("missing close paren"));
    lexptr--;
    int before = expout_ptr;
    scm_lreadr(skipping);
    int written = expout_ptr - before;
    if (written == 0 || before == list_start) continue;
    memmove(&expout->elts[list_start], &expout->elts[before], written * sizeof(exp_element));
    expout_ptr = list_start + written;
  }
}

void skip_block_comment() {
  int depth = 1;
  for (;;) {
    int c = static_cast<unsigned char>(*lexptr);
    if (c == '\0') error(_("unbalanced comment"));
    lexptr++;
    if (c == '#' && *lexptr == '|') {
      lexptr++;
      depth++;
    } else if (c == '|' && *lexptr == '#') {
      lexptr++;
      if (--depth == 0) return;
    }
  }
}

// A number token from start (its first character read); not a number, it is a name.
void read_number(char* start, int skipping) {
  scm_read_token(*start, 0);
  if (skipping) return;
  LONGEST svalue = scm_istring2number(start, static_cast<int>(lexptr - start), 10);
  if (svalue != SCM_BOOL_F)
    write_scm_constant(svalue);
  else
    write_name(start, lexptr);
}

void scm_lreadr(int skipping) {
  for (;;) {
    char* start = lexptr;
    int c = static_cast<unsigned char>(*lexptr);
    if (c == '\0') return;
    lexptr++;
    switch (c) {
      case '(': case '[':
        scm_lreadparen(skipping);
        return;
      case ')': case ']':
        error(_("unexpected #\\%c"), c);
      case '\'': case '`': {
        // The quoted datum is only text for the program's evaluator: read over, it writes
        // nothing of its own beside the constant.
        scm_lreadr(1);
        if (skipping) return;
        value* val = scm_evaluate_string(start, static_cast<int>(lexptr - start));
        if (!is_scmvalue_type(value_type(val))) error(_("quoted scm form yields non-SCM value"));
        // The word itself, not the number it may encode.
        write_scm_constant(extract_signed_integer(value_contents(val), TYPE_LENGTH(value_type(val))));
        return;
      }
      case ',':
        if (*lexptr == '@') lexptr++;
        continue;
      case '"':
        for (;;) {
          int ch = static_cast<unsigned char>(*lexptr);
          if (ch == '\0') error(_("non-terminated string literal"));
          lexptr++;
          if (ch == '"') break;
          if (ch == '\\') {
            if (*lexptr == '\0') error(_("non-terminated string literal"));
            lexptr++;
          }
        }
        return;
      case '#': {
        int next = static_cast<unsigned char>(*lexptr);
        if (next == '\0') return;
        lexptr++;
        switch (next) {
          case '(': case '[':
            scm_lreadparen(skipping);
            return;
          case 't': case 'T':
            if (!skipping) write_scm_constant(SCM_BOOL_T);
            return;
          case 'f': case 'F':
            if (!skipping) write_scm_constant(SCM_BOOL_F);
            return;
          case 'b': case 'B': case 'o': case 'O': case 'd': case 'D': case 'x': case 'X': case 'i': case 'I':
          case 'e': case 'E':
            read_number(start, skipping);
            return;
          case '*':
            scm_read_token(next, 0);
            return;
          case '{':
            scm_read_token(next, 1);
            return;
          case '\\':
            if (*lexptr == '\0') return;
            lexptr++;
            scm_read_token(lexptr[-1], 0);
            return;
          case '|':
            skip_block_comment();
            continue;
          default:
            // An unknown "#" form: both characters are dropped.
            continue;
        }
      }
      case ':':
        scm_read_token('-', 0);
        return;
      default:
        if ((c >= '0' && c <= '9') || c == '.' || c == '-' || c == '+') {
          read_number(start, skipping);
          return;
        }
        scm_read_token(c, 0);
        if (!skipping) write_name(start, lexptr);
        return;
    }
  }
}

}  // namespace

int scm_parse() {
  while (*lexptr == ' ') lexptr++;
  const char* start = lexptr;
  int before = expout_ptr;
  scm_lreadr(0);
  // Strings, characters, keywords and the other data read over write nothing: there is
  // nothing to evaluate.
  if (expout_ptr == before)
    error(_("scm form `%.*s' yields no value"), static_cast<int>(lexptr - start), start);
  return 0;
}
