// The string printer that Modula-2 and Fortran share: runs of one character longer than
// the repeat threshold as the character and "<repeats N times>", the rest between the
// language's quotes, each character through the current language's emitter with the
// double quote as quoter.
#pragma once

struct ui_file;

struct string_quotes {
  const char* open;            // "\"" or "'"
  const char* inspect_open;    // the same under "inspect"
  void (*printchar)(int c, ui_file* stream);
};

void print_quoted_string(ui_file* stream, const unsigned char* string, unsigned length, int force_ellipses,
                         const string_quotes& quotes);
