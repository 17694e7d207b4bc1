// The script scanner: keywords in all upper or all lower case, words of letters, digits
// and "$-./:\_", the punctuation "(),", comments from '*' or ';' to the end of the line,
// and a '+' that ends a line to continue it. Any other character is echoed and skipped.
#include <cctype>
#include <cstdio>
#include <cstring>

#include "support/xexit.h"
#include "vennik/bundo/mri_script.h"

namespace {

int newlines_read = 0;
bool syntax_errors_seen = false;

struct keyword {
  const char* upper;
  mri_token token;
};
const keyword kKeywords[] = {
    {"ADDLIB", tok_addlib},   {"ADDMOD", tok_addmod},   {"CLEAR", tok_clear},
    {"CREATE", tok_create},   {"DELETE", tok_delete},   {"DIRECTORY", tok_directory},
    {"END", tok_end},         {"EXTRACT", tok_extract}, {"FULLDIR", tok_fulldir},
    {"HELP", tok_help},       {"LIST", tok_list},       {"OPEN", tok_open},
    {"REPLACE", tok_replace}, {"SAVE", tok_save},       {"VERBOSE", tok_verbose},
};

bool is_word_char(int c) {
  return isalnum(c) || (c != '\0' && strchr("$-./:\\_", c) != nullptr);
}

// A word that spells a keyword all in upper or all in lower case is that keyword.
mri_token classify(const std::string& word) {
  for (const keyword& k : kKeywords) {
    if (word.size() != strlen(k.upper)) continue;
    bool upper = true, lower = true;
    for (size_t i = 0; i < word.size(); ++i) {
      upper = upper && word[i] == k.upper[i];
      lower = lower && word[i] == tolower(static_cast<unsigned char>(k.upper[i]));
    }
    if (upper || lower) return k.token;
  }
  return tok_word;
}

// The next character of the script. A read error is not the end of the script: the
// script is abandoned with the scanner's own message and status 2, so a half-read
// script never passes for a complete one.
int next_script_char() {
  int c = getchar();
  if (c == EOF && ferror(stdin)) {
    fputs("input in flex scanner failed\n", stderr);
    xexit(2);
  }
  return c;
}

}  // namespace

int archive_script_line_number() { return newlines_read; }

mri_token archive_script_lex(std::string* text) {
  for (;;) {
    int c = next_script_char();
    switch (c) {
      case EOF: return tok_end_of_script;
      case '\n': ++newlines_read; return tok_end_of_line;
      case '(': return tok_lparen;
      case ')': return tok_rparen;
      case ',': return tok_comma;
      case ' ': continue;
      case '*':
      case ';':
        while ((c = next_script_char()) != EOF && c != '\n') {
        }
        if (c == '\n') ungetc(c, stdin);
        continue;
      case '+': {
        int after = next_script_char();
        if (after == '\n') {
          ++newlines_read;
          continue;
        }
        if (after != EOF) ungetc(after, stdin);
        putchar(c);
        continue;
      }
      default: break;
    }
    if (!is_word_char(c)) {
      putchar(c);
      continue;
    }
    text->clear();
    while (is_word_char(c)) {
      text->push_back(static_cast<char>(c));
      c = next_script_char();
    }
    if (c != EOF) ungetc(c, stdin);
    return classify(*text);
  }
}

void archive_script_syntax_error() {
  printf("Syntax error in archive script, line %d\n", newlines_read + 1);
  syntax_errors_seen = true;
}

bool archive_script_had_syntax_error() { return syntax_errors_seen; }
