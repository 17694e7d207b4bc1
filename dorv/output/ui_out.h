// Structured output: tables, tuples, lists and named fields, checked for well-formedness
// and forwarded to an implementation's operation table.
#pragma once

#include "dorv/shell/defs.h"

struct ui_out;
struct ui_file;
struct cleanup;

enum ui_out_align : int { ui_left = -1, ui_center = 0, ui_right = 1, ui_noalign = 2 };
enum ui_flags : int { ui_from_tty = 1, ui_source_list = 2 };
#define ui_out_flag_source_text ui_source_list
enum ui_out_type : int { ui_out_type_tuple = 0, ui_out_type_list = 1 };

constexpr int MAX_UI_OUT_LEVELS = 6;

typedef void table_begin_ftype(ui_out* uiout, int nbrofcols, int nr_rows, const char* tblid);
typedef void table_body_ftype(ui_out* uiout);
typedef void table_end_ftype(ui_out* uiout);
typedef void table_header_ftype(ui_out* uiout, int width, ui_out_align align, const char* col_name,
                                const char* colhdr);
typedef void ui_out_begin_ftype(ui_out* uiout, ui_out_type type, int level, const char* id);
typedef void ui_out_end_ftype(ui_out* uiout, ui_out_type type, int level);
typedef void field_int_ftype(ui_out* uiout, int fldno, int width, ui_out_align align,
                             const char* fldname, int value);
typedef void field_skip_ftype(ui_out* uiout, int fldno, int width, ui_out_align align,
                              const char* fldname);
typedef void field_string_ftype(ui_out* uiout, int fldno, int width, ui_out_align align,
                                const char* fldname, const char* string);
typedef void field_fmt_ftype(ui_out* uiout, int fldno, int width, ui_out_align align,
                             const char* fldname, const char* format, va_list args);
typedef void spaces_ftype(ui_out* uiout, int numspaces);
typedef void text_ftype(ui_out* uiout, const char* string);
typedef void message_ftype(ui_out* uiout, int verbosity, const char* format, va_list args);
typedef void wrap_hint_ftype(ui_out* uiout, const char* identstring);
typedef void flush_ftype(ui_out* uiout);
typedef int redirect_ftype(ui_out* uiout, ui_file* outstream);

struct ui_out_impl {
  table_begin_ftype* table_begin;
  table_body_ftype* table_body;
  table_end_ftype* table_end;
  table_header_ftype* table_header;
  ui_out_begin_ftype* begin;
  ui_out_end_ftype* end;
  field_int_ftype* field_int;
  field_skip_ftype* field_skip;
  field_string_ftype* field_string;
  field_fmt_ftype* field_fmt;
  spaces_ftype* spaces;
  text_ftype* text;
  message_ftype* message;
  wrap_hint_ftype* wrap_hint;
  flush_ftype* flush;
  redirect_ftype* redirect;
  int is_mi_like_p;
};

extern ui_out_impl default_ui_out_impl;
extern ui_out* uiout;
extern ui_out def_uiout;

ui_out* ui_out_new(ui_out_impl* impl, void* data, int flags);
void* ui_out_data(ui_out* uiout);
int ui_out_is_mi_like_p(ui_out* uiout);
int ui_out_get_verblvl(ui_out* uiout);
int ui_out_set_flags(ui_out* uiout, int mask);
int ui_out_clear_flags(ui_out* uiout, int mask);
int ui_out_test_flags(ui_out* uiout, int mask);

void ui_out_begin(ui_out* uiout, ui_out_type type, const char* id);
void ui_out_end(ui_out* uiout, ui_out_type type);
cleanup* make_cleanup_ui_out_tuple_begin_end(ui_out* uiout, const char* id);
cleanup* make_cleanup_ui_out_list_begin_end(ui_out* uiout, const char* id);

void ui_out_table_begin(ui_out* uiout, int nbrofcols, int nr_rows, const char* tblid);
void ui_out_table_header(ui_out* uiout, int width, ui_out_align alignment, const char* col_name,
                         const char* colhdr);
void ui_out_table_body(ui_out* uiout);
void ui_out_table_end(ui_out* uiout);
cleanup* make_cleanup_ui_out_table_begin_end(ui_out* uiout, int nbrofcols, int nr_rows,
                                             const char* tblid);

void ui_out_field_int(ui_out* uiout, const char* fldname, int value);
void ui_out_field_fmt_int(ui_out* uiout, int width, ui_out_align align, const char* fldname, int value);
void ui_out_field_core_addr(ui_out* uiout, const char* fldname, CORE_ADDR address);
void ui_out_field_string(ui_out* uiout, const char* fldname, const char* string);
void ui_out_field_skip(ui_out* uiout, const char* fldname);
void ui_out_field_fmt(ui_out* uiout, const char* fldname, const char* format, ...)
    ATTRIBUTE_PRINTF(3, 4);

struct ui_out_stream {
  ui_out* uiout;
  ui_file* stream;
};
void ui_out_field_stream(ui_out* uiout, const char* fldname, ui_out_stream* buf);
ui_out_stream* ui_out_stream_new(ui_out* uiout);
void ui_out_stream_delete(ui_out_stream* buf);
cleanup* make_cleanup_ui_out_stream_delete(ui_out_stream* buf);

void ui_out_text(ui_out* uiout, const char* string);
void ui_out_spaces(ui_out* uiout, int numspaces);
void ui_out_message(ui_out* uiout, int verbosity, const char* format, ...) ATTRIBUTE_PRINTF(3, 4);
void ui_out_wrap_hint(ui_out* uiout, const char* identstring);
void ui_out_flush(ui_out* uiout);
int ui_out_redirect(ui_out* uiout, ui_file* outstream);

// Console output (cli_out.cc).
ui_out* cli_out_new(ui_file* stream);
ui_file* cli_out_set_stream(ui_out* uiout, ui_file* stream);

// The record itself, visible so that the default object can be a static one.
struct ui_out_hdr {
  int colno;
  int width;
  ui_out_align alignment;
  char* col_name;
  char* colhdr;
  ui_out_hdr* next;
};
struct ui_out_level {
  int field_count;
  ui_out_type type;
};
struct ui_out_table {
  int flag;
  int body_flag;
  int entry_level;
  int columns;
  char* id;
  ui_out_hdr* header_first;
  ui_out_hdr* header_last;
  ui_out_hdr* header_next;
};
struct ui_out {
  int flags;
  ui_out_impl* impl;
  void* data;
  int level;
  ui_out_level levels[MAX_UI_OUT_LEVELS];
  ui_out_table table;
};
