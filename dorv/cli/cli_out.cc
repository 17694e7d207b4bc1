// Console structured output: fields padded to their columns and followed by one space;
// a table declared with no rows prints nothing at all.
#include <cstring>

#include "dorv/errors/errors.h"
#include "dorv/output/pager.h"
#include "dorv/output/ui_file.h"
#include "dorv/output/ui_out.h"
#include "dorv/text/utils.h"

namespace {

// The state behind one console ui_out. While a redirection is in force original_stream holds the
// stream to return to, otherwise it is null. suppress_output is set from the start to the end of a
// table without rows.
struct cli_ui_out_data {
  ui_file* stream;
  ui_file* original_stream;
  int suppress_output;
};

// The cast relies on cli_out_new having attached a cli_ui_out_data to this ui_out.
cli_ui_out_data* cli_data(ui_out* u) { return static_cast<cli_ui_out_data*>(ui_out_data(u)); }

void field_separator(ui_out* u) { fputc_filtered(' ', cli_data(u)->stream); }

void cli_spaces(ui_out* u, int numspaces) {
  cli_ui_out_data* data = cli_data(u);
  if (data->suppress_output) return;
  print_spaces_filtered(numspaces, data->stream);
}

// Pads the string to width according to align. A string as long as the column or longer is printed
// whole, without padding, and the separator still follows. Unaligned fields get neither padding
// nor separator, and a null string prints no text.
void cli_field_string(ui_out* u, int, int width, ui_out_align align, const char*, const char* string) {
  cli_ui_out_data* data = cli_data(u);
  if (data->suppress_output) return;
  int before = 0, after = 0;
  if (align != ui_noalign && string != nullptr) {
    before = width - static_cast<int>(strlen(string));
    if (before <= 0) {
      before = 0;
    } else if (align == ui_right) {
      after = 0;
    } else if (align == ui_left) {
      after = before;
      before = 0;
    } else {
      // Centring an odd remainder puts the extra space in front: width 10 and five characters
      // leave 5, so 2 go after and 3 before.
      after = before / 2;
      before -= after;
    }
  }
  if (before) cli_spaces(u, before);
  if (string != nullptr) fprintf_filtered(data->stream, "%s", string);
  if (after) cli_spaces(u, after);
  if (align != ui_noalign) field_separator(u);
}

void cli_table_begin(ui_out* u, int, int nr_rows, const char*) {
  cli_ui_out_data* data = cli_data(u);
  // Suppression starts here and lasts until cli_table_end, so headers, fields and text in between
  // are dropped. A table with rows must not begin while it is still in force, and the assertion
  // checks that.
  if (nr_rows == 0)
    data->suppress_output = 1;
  else if (!(data->suppress_output == 0))
    internal_error(__FILE__, __LINE__, _("%s: Assertion `%s' failed."), "cli_table_begin",
                   "data->suppress_output == 0");
}

void cli_table_body(ui_out* u) {
  cli_ui_out_data* data = cli_data(u);
  if (data->suppress_output) return;
  // Ends the header line before the first row.
  ui_out_text(u, "\n");
}

// Cleared for each table, whether or not it was set, so that output after an empty table appears
// again.
void cli_table_end(ui_out* u) { cli_data(u)->suppress_output = 0; }

void cli_table_header(ui_out* u, int width, ui_out_align alignment, const char*, const char* colhdr) {
  if (cli_data(u)->suppress_output) return;
  cli_field_string(u, 0, width, alignment, nullptr, colhdr);
}

// Tuples and lists have no visible marks on the console, so nothing is printed at either end.
void cli_begin(ui_out*, ui_out_type, int, const char*) {}
void cli_end(ui_out*, ui_out_type, int) {}

void cli_field_int(ui_out* u, int fldno, int width, ui_out_align alignment, const char* fldname, int value) {
  if (cli_data(u)->suppress_output) return;
  // The longest 32-bit value, -2147483648, takes 11 characters and the terminator, which fits.
  char buffer[20];
  xsnprintf(buffer, sizeof buffer, "%d", value);
  cli_field_string(u, fldno, width, alignment, fldname, buffer);
}

void cli_field_skip(ui_out* u, int fldno, int width, ui_out_align alignment, const char* fldname) {
  if (cli_data(u)->suppress_output) return;
  cli_field_string(u, fldno, width, alignment, fldname, "");
}

// The text goes straight to the stream without its length being measured, so width is ignored here
// and only the separator depends on align.
void cli_field_fmt(ui_out* u, int, int, ui_out_align align, const char*, const char* format, va_list args) {
  cli_ui_out_data* data = cli_data(u);
  if (data->suppress_output) return;
  vfprintf_filtered(data->stream, format, args);
  if (align != ui_noalign) field_separator(u);
}

void cli_text(ui_out* u, const char* string) {
  cli_ui_out_data* data = cli_data(u);
  if (data->suppress_output) return;
  fputs_filtered(string, data->stream);
}

void cli_message(ui_out* u, int verbosity, const char* format, va_list args) {
  cli_ui_out_data* data = cli_data(u);
  if (data->suppress_output) return;
  // A message appears when the current level is at least its own verbosity. With level 1, a
  // message of verbosity 2 is dropped.
  if (ui_out_get_verblvl(u) >= verbosity) vfprintf_unfiltered(data->stream, format, args);
}

void cli_wrap_hint(ui_out* u, const char* identstring) {
  if (cli_data(u)->suppress_output) return;
  wrap_here(identstring);
}

void cli_flush(ui_out* u) { dorv_flush(cli_data(u)->stream); }

// A stream starts a redirection and null ends it. One former stream is remembered, so redirections
// do not nest. Ending one that was not started changes nothing. The result is 0 in each case,
// which handle_redirections takes as success.
int cli_redirect(ui_out* u, ui_file* outstream) {
  cli_ui_out_data* data = cli_data(u);
  if (outstream != nullptr) {
    data->original_stream = data->stream;
    data->stream = outstream;
  } else if (data->original_stream != nullptr) {
    data->stream = data->original_stream;
    data->original_stream = nullptr;
  }
  return 0;
}

// The entries are matched to the fields of ui_out_impl by position, so their order must follow
// that declaration.
ui_out_impl cli_ui_out_impl = {
    cli_table_begin, cli_table_body, cli_table_end, cli_table_header, cli_begin,   cli_end,
    cli_field_int,   cli_field_skip, cli_field_string, cli_field_fmt,  cli_spaces, cli_text,
    cli_message,     cli_wrap_hint,  cli_flush,     cli_redirect,     0,
};

}  // namespace

ui_out* cli_out_new(ui_file* stream) {
  cli_ui_out_data* data = static_cast<cli_ui_out_data*>(xmalloc(sizeof(cli_ui_out_data)));
  data->stream = stream;
  data->original_stream = nullptr;
  data->suppress_output = 0;
  return ui_out_new(&cli_ui_out_impl, data, ui_source_list);
}

// Returns the former stream so that the caller can put it back. original_stream is untouched: if a
// redirection is in force, ending it brings back the stream from before the redirection and not
// the one set here.
ui_file* cli_out_set_stream(ui_out* u, ui_file* stream) {
  cli_ui_out_data* data = cli_data(u);
  ui_file* old = data->stream;
  data->stream = stream;
  return old;
}

void _initialize_cli_out() {}
