// Text buffers and the preprocessing-token scanner (the pp-tokens of ISO C 1999, 6.4).
#include "dorv/macro/macro_text.h"

#include <cstring>
#include <utility>

#include "dorv/errors/errors.h"
#include "dorv/macro/macro_lex.h"
#include "dorv/text/utils.h"

// Holds the characters that macro expansion works on and cuts them into preprocessing tokens. An
// owned buffer grows through append and hands its characters over through release, while a window
// borrows them, so the shared flag decides here whether they are freed. lex_token finds one token
// and reports malformed text in its result; get_token raises that as an error and otherwise moves
// the source window past the token. Tokens are windows too, so the source characters must outlive
// them.
macro_text::~macro_text() {
  if (!shared) xfree(text);
}

macro_text::macro_text(macro_text&& other) noexcept
    : text(std::exchange(other.text, nullptr)),
      len(other.len),
      allocated(other.allocated),
      shared(other.shared),
      last_token(other.last_token),
      is_identifier(other.is_identifier) {
  // With a null text, a leftover allocated size would make a later append skip the allocation and
  // copy through the null pointer.
  other.len = other.allocated = 0;
}

macro_text& macro_text::operator=(macro_text&& other) noexcept {
  // Without this test, a self-move would free the characters and then keep the pointer to them.
  if (this != &other) {
    if (!shared) xfree(text);
    text = std::exchange(other.text, nullptr);
    len = other.len;
    allocated = other.allocated;
    shared = other.shared;
    last_token = other.last_token;
    is_identifier = other.is_identifier;
    other.len = other.allocated = 0;
  }
  return *this;
}

// last_token stays -1, so a caller that needs the offset has to set it, as get_token does.
macro_text macro_text::window(const char* text, int len) {
  macro_text t;
  t.text = const_cast<char*>(text);
  t.len = len;
  t.shared = true;
  return t;
}

// The characters at addr must not lie in this buffer, because growing may move it before they are
// copied. last_token is left alone for the caller to update.
void macro_text::append(const char* addr, int n) {
  dorv_assert(!shared);
  // One character beyond the text stays a terminator, so escapes never read past it.
  int needed = len + n + 1;
  // The first allocation is exact and later ones double: 5 characters take 6 bytes, and 3 more
  // need 9, which gives 12.
  if (needed > allocated) {
    if (allocated == 0) {
      allocated = needed;
    } else {
      while (allocated < needed) allocated *= 2;
    }
    text = static_cast<char*>(xrealloc(text, static_cast<size_t>(allocated)));
  }
  if (n > 0) memcpy(text + len, addr, static_cast<size_t>(n));
  len += n;
  text[len] = '\0';
}

char* macro_text::release() {
  dorv_assert(!shared);
  // An untouched buffer gets an empty terminated string, so the caller does not receive null.
  if (text == nullptr) append("", 0);
  char* out = std::exchange(text, nullptr);
  len = allocated = 0;
  return out;
}

namespace {

bool is_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f'; }
bool is_digit(char c) { return c >= '0' && c <= '9'; }
bool is_ident_start(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_'; }
bool is_ident_char(char c) { return is_ident_start(c) || is_digit(c); }

// The order is free, since lex_token compares every entry and keeps the longest match.
const char* const punctuators[] = {
    "[",  "]",  "(",  ")",  "{",  "}",  ".",  "->",  "++",  "--", "&",  "*",  "+",  "-",  "~",  "!",
    "/",  "%",  "<<", ">>", "<",  ">",  "<=", ">=",  "==",  "!=", "^",  "|",  "&&", "||", "?",  ":",
    ";",  "...", "=", "*=", "/=", "%=", "+=", "-=",  "<<=", ">>=", "&=", "^=", "|=", ",",  "#",  "##",
    "<:", ":>", "<%", "%>", "%:", "%:%:",
};

// The end of a quoted constant whose opening quote is at open, or null with *why set.
const char* quoted_end(const char* open, const char* end, char quote, const char** why) {
  const char* p = open + 1;
  // An escape counts as one character. The count serves to refuse an empty character constant; an
  // empty string is allowed.
  int chars = 0;
  while (p < end) {
    char c = *p;
    if (c == quote) break;
    if (quote == '"' && c == '\n') {
      *why = _("Newline characters may not appear in string constants.");
      return nullptr;
    }
    if (c == '\\') {
      p++;
      if (p >= end) break;
      // The lexer's escape parser; the text is terminated, so it cannot run off it.
      parse_escape(&p);
    } else {
      p++;
    }
    chars++;
  }
  if (p >= end) {
    *why = quote == '"' ? _("Unterminated string in expression.") : _("Unmatched single quote.");
    return nullptr;
  }
  if (quote == '\'' && chars == 0) {
    *why = _("A character constant must contain at least one character.");
    return nullptr;
  }
  return p + 1;
}

}  // namespace

lex_result lex_token(const char* p, const char* end) {
  lex_result r{};
  for (;;) {
    while (p < end && is_space(*p)) p++;
    if (end - p > 1 && p[0] == '/' && p[1] == '*') {
      const char* q = p + 2;
      while (end - q > 1 && !(q[0] == '*' && q[1] == '/')) q++;
      if (end - q <= 1) {
        r.error = _("Unterminated comment in macro expansion.");
        return r;
      }
      p = q + 2;
      continue;
    }
    if (end - p > 1 && p[0] == '/' && p[1] == '/') {
      while (p < end && *p != '\n') p++;
      continue;
    }
    break;
  }
  r.start = p;
  // Neither found nor error is set, which means the end of the text.
  if (p >= end) return r;
  const char* q = p;
  if (is_digit(*q) || (*q == '.' && end - q > 1 && is_digit(q[1]))) {
    q++;
    while (q < end) {
      // This test comes before the plain identifier one, so that the sign stays in the number:
      // "1e+5" is one token.
      if ((*q == 'e' || *q == 'E' || *q == 'p' || *q == 'P') && end - q > 1 && (q[1] == '+' || q[1] == '-'))
        q += 2;
      else if (is_ident_char(*q) || *q == '.')
        q++;
      else
        break;
    }
  } else if (*q == '\'' || (*q == 'L' && end - q > 1 && q[1] == '\'')) {
    // The L prefix is handled before identifiers; otherwise L'a' would split into a name and a
    // constant.
    q = quoted_end(*q == 'L' ? q + 1 : q, end, '\'', &r.error);
    if (q == nullptr) return r;
  } else if (*q == '"' || (*q == 'L' && end - q > 1 && q[1] == '"')) {
    q = quoted_end(*q == 'L' ? q + 1 : q, end, '"', &r.error);
    if (q == nullptr) return r;
  } else if (is_ident_start(*q)) {
    while (q < end && is_ident_char(*q)) q++;
    r.is_identifier = true;
  } else {
    // Starting at 1 makes an unlisted character a token by itself. For "<<=3" the match grows to
    // 3.
    size_t best = 1;
    for (const char* punct : punctuators) {
      size_t n = strlen(punct);
      if (n > best && static_cast<size_t>(end - p) >= n && memcmp(p, punct, n) == 0) best = n;
    }
    q = p + best;
  }
  r.found = true;
  r.len = static_cast<int>(q - p);
  return r;
}

bool get_token(macro_text* tok, macro_text* src) {
  dorv_assert(src->shared);
  lex_result r = lex_token(src->text, src->text + src->len);
  if (r.error != nullptr) error("%s", r.error);
  if (!r.found) return false;
  *tok = macro_text::window(r.start, r.len);
  tok->last_token = 0;
  tok->is_identifier = r.is_identifier;
  // Skipped whitespace is counted as well: "  ab+1" consumes 4 and leaves "+1".
  int consumed = static_cast<int>(r.start + r.len - src->text);
  src->text += consumed;
  src->len -= consumed;
  return true;
}
