// The machine interface's output object and console streams.
#include "dorv/mi/mi_out.h"

#include <cstring>

#include "dorv/errors/errors.h"
#include "dorv/output/pager.h"
#include "dorv/text/utils.h"

namespace {

// Builds protocol text in memory and wraps console text into records. The mi_ui_out_impl table
// directs calls on an output object to the functions here, which append fields, tuples and lists
// to the object's buffer; the text reaches a real stream when mi_out_put is called. A flag in the
// shared data decides where commas go, so opens and closes must pair up. The console streams work
// separately: text gathers in a buffer of their own and a flush turns it into one prefixed record
// on the raw stream.
struct mi_out_data {
  // Nonzero between an opening bracket and its first element, which takes no comma.
  int suppress_field_separator;
  int mi_version;
  ui_file* buffer;
};

mi_out_data* out_data(ui_out* uiout) { return static_cast<mi_out_data*>(ui_out_data(uiout)); }

// Called before each element. A new object starts with the flag at 0, so even the first top-level
// field gets a comma, which joins it to the "^done" or "*stopped" in front.
void field_separator(ui_out* uiout) {
  mi_out_data* data = out_data(uiout);
  if (data->suppress_field_separator)
    data->suppress_field_separator = 0;
  else
    fputc_unfiltered(',', data->buffer);
}

void mi_open(ui_out* uiout, const char* name, ui_out_type type) {
  mi_out_data* data = out_data(uiout);
  field_separator(uiout);
  // Set after the separator of this element itself has been settled; it now applies to the first
  // child.
  data->suppress_field_separator = 1;
  if (name != nullptr) fprintf_unfiltered(data->buffer, "%s=", name);
  switch (type) {
    case ui_out_type_tuple: fputc_unfiltered('{', data->buffer); break;
    case ui_out_type_list: fputc_unfiltered('[', data->buffer); break;
    default: internal_error(__FILE__, __LINE__, _("bad switch"));
  }
}

void mi_close(ui_out* uiout, ui_out_type type) {
  mi_out_data* data = out_data(uiout);
  switch (type) {
    case ui_out_type_tuple: fputc_unfiltered('}', data->buffer); break;
    case ui_out_type_list: fputc_unfiltered(']', data->buffer); break;
    default: internal_error(__FILE__, __LINE__, _("bad switch"));
  }
  // Needed for empty containers, where no child has cleared the flag: the result is a=[],b="1" and
  // not a=[]b="1".
  data->suppress_field_separator = 0;
}

void mi_field_string(ui_out* uiout, int, int, ui_out_align, const char* fldname, const char* string) {
  mi_out_data* data = out_data(uiout);
  field_separator(uiout);
  if (fldname != nullptr) fprintf_unfiltered(data->buffer, "%s=", fldname);
  fputc_unfiltered('"', data->buffer);
  // A null string still gives the field, with an empty value. The value is escaped against the
  // quote; the name is written as it stands.
  if (string != nullptr) fputstr_unfiltered(string, '"', data->buffer);
  fputc_unfiltered('"', data->buffer);
}

void mi_field_int(ui_out* uiout, int fldno, int width, ui_out_align alignment, const char* fldname,
                  int value) {
  // Room enough for a 32-bit int: "-2147483648" takes 11 characters and the closing null. Numbers
  // end up quoted like strings, as in nr_rows="3".
  char buffer[20];
  xsnprintf(buffer, sizeof buffer, "%d", value);
  mi_field_string(uiout, fldno, width, alignment, fldname, buffer);
}

void mi_field_skip(ui_out* uiout, int fldno, int width, ui_out_align alignment, const char* fldname) {
  // A skipped field appears with an empty value instead of being left out, so a reader still finds
  // its name.
  mi_field_string(uiout, fldno, width, alignment, fldname, "");
}

void mi_field_fmt(ui_out* uiout, int, int, ui_out_align, const char* fldname, const char* format,
                  va_list args) {
  mi_out_data* data = out_data(uiout);
  field_separator(uiout);
  if (fldname != nullptr)
    fprintf_unfiltered(data->buffer, "%s=\"", fldname);
  else
    fputc_unfiltered('"', data->buffer);
  // The formatted text goes in without the escaping of mi_field_string, so the caller must see to
  // any quotes in it.
  vfprintf_unfiltered(data->buffer, format, args);
  fputc_unfiltered('"', data->buffer);
}

// Leaves two levels open, the table's tuple and the header list. mi_table_body swaps the list for
// "body" and mi_table_end closes both, giving t={nr_rows="1",nr_cols="2",hdr=[...],body=[...]}.
// The three must be called in that order.
void mi_table_begin(ui_out* uiout, int nr_cols, int nr_rows, const char* tblid) {
  mi_open(uiout, tblid, ui_out_type_tuple);
  mi_field_int(uiout, -1, -1, ui_noalign, "nr_rows", nr_rows);
  mi_field_int(uiout, -1, -1, ui_noalign, "nr_cols", nr_cols);
  mi_open(uiout, "hdr", ui_out_type_list);
}

void mi_table_body(ui_out* uiout) {
  mi_close(uiout, ui_out_type_list);
  mi_open(uiout, "body", ui_out_type_list);
}

void mi_table_end(ui_out* uiout) {
  mi_close(uiout, ui_out_type_list);
  mi_close(uiout, ui_out_type_tuple);
}

void mi_table_header(ui_out* uiout, int width, ui_out_align alignment, const char* col_name,
                     const char* colhdr) {
  mi_open(uiout, nullptr, ui_out_type_tuple);
  mi_field_int(uiout, 0, 0, ui_noalign, "width", width);
  // The alignment is written as the number of its enum value.
  mi_field_int(uiout, 0, 0, ui_noalign, "alignment", alignment);
  mi_field_string(uiout, 0, 0, ui_noalign, "col_name", col_name);
  mi_field_string(uiout, 0, width, alignment, "colhdr", colhdr);
  mi_close(uiout, ui_out_type_tuple);
}

void mi_begin(ui_out* uiout, ui_out_type type, int, const char* id) { mi_open(uiout, id, type); }
void mi_end(ui_out* uiout, ui_out_type type, int) { mi_close(uiout, type); }
// Padding, loose text and messages are dropped, as they would break the syntax of the record.
void mi_spaces(ui_out*, int) {}
void mi_text(ui_out*, const char*) {}
void mi_message(ui_out*, int, const char*, va_list) {}
void mi_wrap_hint(ui_out*, const char* identstring) { wrap_here(identstring); }
void mi_flush(ui_out* uiout) { dorv_flush(out_data(uiout)->buffer); }

// The entries are matched by position. Several share a signature, such as mi_table_body,
// mi_table_end and mi_flush, so swapping them would still compile.
ui_out_impl mi_ui_out_impl = {
    mi_table_begin, mi_table_body, mi_table_end, mi_table_header, mi_begin,   mi_end,
    mi_field_int,   mi_field_skip, mi_field_string, mi_field_fmt, mi_spaces, mi_text,
    mi_message,     mi_wrap_hint,  mi_flush,        nullptr,      1,
};

// Adapts ui_file_write to the callback form of ui_file_put, with the stream passed as void*.
void out_put_writer(void* stream, const char* buffer, long length) {
  ui_file_write(static_cast<ui_file*>(stream), buffer, length);
}

// ---- Console streams ------------------------------------------------------------------

int mi_console_file_magic;

struct mi_console_file {
  // Holds the address of mi_console_file_magic; the address is the mark, and the value of that
  // variable is not used.
  int* magic;
  ui_file* raw;
  ui_file* buffer;
  const char* prefix;
  char quote;
};

mi_console_file* console_data(ui_file* file, const char* operation) {
  auto* mi = static_cast<mi_console_file*>(ui_file_data(file));
  if (mi == nullptr || mi->magic != &mi_console_file_magic)
    internal_error(__FILE__, __LINE__, "%s: bad magic number", operation);
  return mi;
}

void mi_console_file_delete(ui_file* file) {
  mi_console_file* mi = console_data(file, "mi_console_file_delete");
  // Text not yet flushed is lost with the buffer. The raw stream is left alone, since this object
  // does not own it.
  ui_file_delete(mi->buffer);
  xfree(mi);
}

// Writes one record of the gathered bytes.
void mi_console_raw_packet(void* data, const char* buf, long length_buf) {
  auto* mi = static_cast<mi_console_file*>(data);
  if (mi->magic != &mi_console_file_magic)
    internal_error(__FILE__, __LINE__, "mi_console_file_transform: bad magic number");
  // A flush with nothing gathered writes no empty record.
  if (length_buf <= 0) return;
  fputs_unfiltered(mi->prefix, mi->raw);
  if (mi->quote) {
    fputc_unfiltered(mi->quote, mi->raw);
    fputstrn_unfiltered(buf, static_cast<int>(length_buf), mi->quote, mi->raw);
    fputc_unfiltered(mi->quote, mi->raw);
    fputc_unfiltered('\n', mi->raw);
  } else {
    fputstrn_unfiltered(buf, static_cast<int>(length_buf), 0, mi->raw);
    fputc_unfiltered('\n', mi->raw);
  }
  // Passes the record on at once instead of leaving it in the raw stream's buffer.
  dorv_flush(mi->raw);
}

void mi_console_file_flush(ui_file* file) {
  mi_console_file* mi = console_data(file, "mi_console_file_flush");
  ui_file_put(mi->buffer, mi_console_raw_packet, mi);
  // Without this the next flush would repeat the text just written.
  ui_file_rewind(mi->buffer);
}

void mi_console_file_fputs(const char* buf, ui_file* file) {
  mi_console_file* mi = console_data(file, "mi_console_file_fputs");
  fputs_unfiltered(buf, mi->buffer);
  // Checked once for the whole string: "a\nb" goes out as one record with both parts, while "abc"
  // waits for a later newline or an explicit flush.
  if (strchr(buf, '\n') != nullptr) dorv_flush(file);
}

}  // namespace

ui_out* mi_out_new(int mi_version) {
  auto* data = static_cast<mi_out_data*>(xmalloc(sizeof(mi_out_data)));
  data->suppress_field_separator = 0;
  data->mi_version = mi_version;
  data->buffer = mem_fileopen();
  return ui_out_new(&mi_ui_out_impl, data, 0);
}

int mi_version(ui_out* uiout) { return out_data(uiout)->mi_version; }

void mi_out_delete(ui_out* uiout) {
  // Fetched first, because the pointer to the data is reached through uiout, which is freed last.
  mi_out_data* data = out_data(uiout);
  ui_file_delete(data->buffer);
  xfree(data);
  xfree(uiout);
}

void mi_out_put(ui_out* uiout, ui_file* stream) {
  mi_out_data* data = out_data(uiout);
  ui_file_put(data->buffer, out_put_writer, stream);
  ui_file_rewind(data->buffer);
}

void mi_out_rewind(ui_out* uiout) { ui_file_rewind(out_data(uiout)->buffer); }

void mi_out_buffered(ui_out* uiout, const char* text) {
  // Leaves the separator flag alone, so the text must bring any comma it needs.
  fputs_unfiltered(text, out_data(uiout)->buffer);
}

void _initialize_mi_out() {}

ui_file* mi_console_file_new(ui_file* raw, const char* prefix, char quote) {
  ui_file* file = ui_file_new();
  auto* mi = static_cast<mi_console_file*>(xmalloc(sizeof(mi_console_file)));
  mi->magic = &mi_console_file_magic;
  mi->raw = raw;
  mi->buffer = mem_fileopen();
  mi->prefix = prefix;
  mi->quote = quote;
  set_ui_file_fputs(file, mi_console_file_fputs);
  set_ui_file_flush(file, mi_console_file_flush);
  // Hands mi over to the file together with the function that frees it.
  set_ui_file_data(file, mi, mi_console_file_delete);
  return file;
}
