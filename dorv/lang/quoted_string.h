// The character emitter and string printer that Modula-2 and Fortran share.
#pragma once

struct ui_file;

// A byte as itself when it is at least 32 and below 127 or at least 160 (and, with
// seven-bit strings, below 128), after a backslash when it is one or the quoter; any
// other byte as \a \b \t \n \f \r \e or a backslash and three octal digits.
void emit_char_with_escapes(int c, ui_file* stream, int quoter);

// A string: runs of one character longer than the repeat threshold as the character and
// "<repeats N times>", the rest between the language's quotes, each character through
// the current language's emitter with the double quote as quoter. A language whose
// unprintable characters stand outside the quotes (Pascal's #9) gives one_char instead:
// a quote is opened before a printable character, and one_char opens and closes the
// quotes around the others as it prints them.
struct string_quotes {
  const char* open;          // "\"" or "'"
  const char* inspect_open;  // the same under "inspect"
  void (*printchar)(int c, ui_file* stream);
  void (*one_char)(int c, ui_file* stream, int* in_quotes) = nullptr;
};

// A byte printed as itself: at least 32 and below 127 or at least 160 (below 128 with
// seven-bit strings).
bool printable_byte(int c);
void print_quoted_string(ui_file* stream, const unsigned char* string, unsigned length, int force_ellipses,
                         const string_quotes& quotes);
