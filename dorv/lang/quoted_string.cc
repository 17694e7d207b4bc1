/*
 * Prints one character or a whole string with escapes, quotes and folded repeats. The string
 * printer walks the bytes once, taking each position as a long run, through the language's
 * one_char, or through the current language's emitter. The in_quotes flag is shared with one_char,
 * so an open quote is known to whatever prints next and is closed before a repeat and at the end.
 */
#include "dorv/lang/quoted_string.h"

#include "dorv/errors/errors.h"
#include "dorv/lang/language.h"
#include "dorv/output/pager.h"
#include "dorv/output/ui_file.h"
#include "dorv/print/valprint.h"
#include "dorv/shell/interps.h"
#include "dorv/text/utils.h"

bool printable_byte(int c) {
  // Drops the sign extension of a plain char: -23 becomes 233, which prints as itself without
  // seven-bit strings.
  c &= 0xFF;
  return c >= 32 && (c < 127 || c >= 160) && !(sevenbit_strings && c >= 128);
}

void emit_char_with_escapes(int c, ui_file* stream, int quoter) {
  c &= 0xFF;
  if (printable_byte(c)) {
    if (c == '\\' || c == quoter) fputs_filtered("\\", stream);
    fprintf_filtered(stream, "%c", c);
    return;
  }
  switch (c) {
    case 7: fputs_filtered("\\a", stream); break;
    case 8: fputs_filtered("\\b", stream); break;
    case 9: fputs_filtered("\\t", stream); break;
    case 10: fputs_filtered("\\n", stream); break;
    case 12: fputs_filtered("\\f", stream); break;
    case 13: fputs_filtered("\\r", stream); break;
    case 27: fputs_filtered("\\e", stream); break;
    // Three digits in every case, so a digit that follows in the string is not read into the
    // escape: byte 1 before '2' gives \0012.
    default: fprintf_filtered(stream, "\\%.3o", static_cast<unsigned>(c)); break;
  }
}

void print_quoted_string(ui_file* stream, const unsigned char* string, unsigned length, int force_ellipses,
                         const string_quotes& quotes) {
  const char* quote = inspect_it ? quotes.inspect_open : quotes.open;
  unsigned things_printed = 0;
  int in_quotes = 0;
  bool need_comma = false;
  unsigned i = 0;
  for (; i < length && things_printed < print_max; ++i) {
    QUIT;
    if (deprecated_interactive_hook) deprecated_interactive_hook();
    if (need_comma) {
      fputs_filtered(", ", stream);
      need_comma = false;
    }
    unsigned run_end = i + 1;
    while (run_end < length && string[run_end] == string[i]) ++run_end;
    unsigned reps = run_end - i;
    if (reps > repeat_count_threshold) {
      if (in_quotes) {
        fputs_filtered(quote, stream);
        fputs_filtered(", ", stream);
        in_quotes = 0;
      }
      quotes.printchar(string[i], stream);
      fprintf_filtered(stream, _(" <repeats %u times>"), reps);
      // The loop's own increment then lands on the byte after the run.
      i = run_end - 1;
      // A run costs the threshold however long it is: with a threshold of 10 and print_max 200,
      // twenty runs fill the limit.
      things_printed += repeat_count_threshold;
      need_comma = true;
    } else if (quotes.one_char != nullptr) {
      if (!in_quotes && printable_byte(string[i])) {
        fputs_filtered(quote, stream);
        in_quotes = 1;
      }
      quotes.one_char(string[i], stream, &in_quotes);
      ++things_printed;
    } else {
      if (!in_quotes) {
        fputs_filtered(quote, stream);
        in_quotes = 1;
      }
      LA_EMIT_CHAR(string[i], stream, '"');
      ++things_printed;
    }
  }
  if (in_quotes) fputs_filtered(quote, stream);
  if (force_ellipses || i < length) fputs_filtered("...", stream);
}
