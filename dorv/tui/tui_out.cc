// The text-window output object. It writes through the console object it wraps, which
// already writes into the command window while the windows are on; what it adds is the
// source-listing row: while the windows are on, a row that starts with a "line" field
// and names a "file" moves the source window to that line instead of being printed.
#include "dorv/tui/tui_out.h"

#include <cstring>

#include "dorv/output/ui_out.h"
#include "dorv/text/utils.h"
#include "dorv/tui/tui.h"
#include "dorv/tui/tui_source.h"

namespace {

struct tui_ui_out_data {
  ui_out* console;
  int line;         // the held line number, -1 for none
  int start_of_line;  // fields written since the row began
};

tui_ui_out_data* tui_data(ui_out* u) { return static_cast<tui_ui_out_data*>(ui_out_data(u)); }
ui_out* console(ui_out* u) { return tui_data(u)->console; }
ui_out_impl* impl(ui_out* u) { return console(u)->impl; }

// Whether rows are being watched: only with the windows on, where listings come as rows.
bool watching(ui_out* u) { return tui_active && !ui_out_test_flags(u, ui_source_list); }

void tui_table_begin(ui_out* u, int columns, int rows, const char* id) {
  impl(u)->table_begin(console(u), columns, rows, id);
}
void tui_table_body(ui_out* u) { impl(u)->table_body(console(u)); }
void tui_table_end(ui_out* u) { impl(u)->table_end(console(u)); }
void tui_table_header(ui_out* u, int width, ui_out_align align, const char* col_name, const char* header) {
  impl(u)->table_header(console(u), width, align, col_name, header);
}
void tui_begin(ui_out* u, ui_out_type type, int level, const char* id) {
  impl(u)->begin(console(u), type, level, id);
}
void tui_end(ui_out* u, ui_out_type type, int level) { impl(u)->end(console(u), type, level); }

void tui_field_int(ui_out* u, int fldno, int width, ui_out_align align, const char* name, int value) {
  tui_ui_out_data* data = tui_data(u);
  if (watching(u) && data->start_of_line == 0 && name != nullptr && strcmp(name, "line") == 0) {
    data->line = value;
    data->start_of_line = 1;
    return;
  }
  data->start_of_line++;
  impl(u)->field_int(console(u), fldno, width, align, name, value);
}

void tui_field_skip(ui_out* u, int fldno, int width, ui_out_align align, const char* name) {
  tui_data(u)->start_of_line++;
  impl(u)->field_skip(console(u), fldno, width, align, name);
}

void tui_field_string(ui_out* u, int fldno, int width, ui_out_align align, const char* name, const char* text) {
  tui_ui_out_data* data = tui_data(u);
  data->start_of_line++;
  if (watching(u) && data->line != -1 && name != nullptr && strcmp(name, "file") == 0) {
    tui_show_source(text, data->line);
    return;
  }
  impl(u)->field_string(console(u), fldno, width, align, name, text);
}

void tui_field_fmt(ui_out* u, int fldno, int width, ui_out_align align, const char* name, const char* format,
                   va_list args) {
  tui_data(u)->start_of_line++;
  impl(u)->field_fmt(console(u), fldno, width, align, name, format, args);
}

void tui_spaces(ui_out* u, int n) { impl(u)->spaces(console(u), n); }

void tui_text(ui_out* u, const char* text) {
  tui_ui_out_data* data = tui_data(u);
  data->start_of_line++;
  bool newline = strchr(text, '\n') != nullptr;
  if (watching(u) && data->line != -1) {
    if (newline) {
      data->line = -1;
      data->start_of_line = 0;
    }
    return;
  }
  if (newline) data->start_of_line = 0;
  impl(u)->text(console(u), text);
}

void tui_message(ui_out* u, int verbosity, const char* format, va_list args) {
  impl(u)->message(console(u), verbosity, format, args);
}
void tui_wrap_hint(ui_out* u, const char* ident) { impl(u)->wrap_hint(console(u), ident); }
void tui_flush(ui_out* u) { impl(u)->flush(console(u)); }
int tui_redirect(ui_out* u, ui_file* stream) {
  return impl(u)->redirect != nullptr ? impl(u)->redirect(console(u), stream) : -1;
}

ui_out_impl tui_ui_out_impl = {
    tui_table_begin, tui_table_body, tui_table_end, tui_table_header, tui_begin,  tui_end,
    tui_field_int,   tui_field_skip, tui_field_string, tui_field_fmt,  tui_spaces, tui_text,
    tui_message,     tui_wrap_hint,  tui_flush,        tui_redirect,   0,
};

}  // namespace

ui_out* tui_out_new(ui_out* console_out) {
  auto* data = static_cast<tui_ui_out_data*>(xmalloc(sizeof(tui_ui_out_data)));
  data->console = console_out;
  data->line = -1;
  data->start_of_line = 0;
  return ui_out_new(&tui_ui_out_impl, data, ui_source_list);
}

void tui_out_end_row(ui_out* u) {
  tui_data(u)->line = -1;
  tui_data(u)->start_of_line = 0;
}

void tui_out_set_windows(ui_out* u, int on) {
  if (on)
    ui_out_clear_flags(u, ui_source_list);
  else
    ui_out_set_flags(u, ui_source_list);
  tui_out_end_row(u);
}
