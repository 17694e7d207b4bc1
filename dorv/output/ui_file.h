// Output (and input) streams: a table of operations over an implementation's state.
#pragma once

#include <cstdio>

#include "dorv/shell/defs.h"

struct ui_file;
typedef void(ui_file_flush_ftype)(ui_file* stream);
typedef void(ui_file_write_ftype)(ui_file* stream, const char* buf, long length_buf);
typedef void(ui_file_fputs_ftype)(const char* str, ui_file* stream);
typedef long(ui_file_read_ftype)(ui_file* stream, char* buf, long length_buf);
typedef void(ui_file_delete_ftype)(ui_file* stream);
typedef int(ui_file_isatty_ftype)(ui_file* stream);
typedef void(ui_file_rewind_ftype)(ui_file* stream);
typedef void(ui_file_put_method_ftype)(void* object, const char* buffer, long length_buffer);
typedef void(ui_file_put_ftype)(ui_file* stream, ui_file_put_method_ftype* method, void* context);

struct ui_file {
  int* magic;
  ui_file_flush_ftype* to_flush;
  ui_file_write_ftype* to_write;
  ui_file_fputs_ftype* to_fputs;
  ui_file_read_ftype* to_read;
  ui_file_delete_ftype* to_delete;
  ui_file_isatty_ftype* to_isatty;
  ui_file_rewind_ftype* to_rewind;
  ui_file_put_ftype* to_put;
  void* to_data;
};

ui_file* ui_file_new();
void ui_file_delete(ui_file* stream);
void* ui_file_data(ui_file* stream);
void set_ui_file_flush(ui_file* stream, ui_file_flush_ftype* flush);
void set_ui_file_write(ui_file* stream, ui_file_write_ftype* write);
void set_ui_file_fputs(ui_file* stream, ui_file_fputs_ftype* fputs);
void set_ui_file_read(ui_file* stream, ui_file_read_ftype* read);
void set_ui_file_isatty(ui_file* stream, ui_file_isatty_ftype* isatty);
void set_ui_file_rewind(ui_file* stream, ui_file_rewind_ftype* rewind);
void set_ui_file_put(ui_file* stream, ui_file_put_ftype* put);
void set_ui_file_data(ui_file* stream, void* data, ui_file_delete_ftype* del);

void dorv_flush(ui_file* stream);
int ui_file_isatty(ui_file* stream);
void ui_file_rewind(ui_file* stream);
void ui_file_put(ui_file* stream, ui_file_put_method_ftype* write, void* dest);
void ui_file_write(ui_file* stream, const char* buf, long length_buf);
long ui_file_read(ui_file* stream, char* buf, long length_buf);
void fputs_unfiltered(const char* str, ui_file* stream);

// A newly allocated copy of the stream's contents; *length gets its length.
char* ui_file_xstrdup(ui_file* file, long* length);

ui_file* mem_fileopen();
ui_file* stdio_fileopen(FILE* file);
ui_file* dorv_fopen(const char* name, const char* mode);
ui_file* tee_file_new(ui_file* one, int close_one, ui_file* two, int close_two);

extern ui_file* dorv_stdout;
extern ui_file* dorv_stderr;
extern ui_file* dorv_stdlog;
extern ui_file* dorv_stdtarg;
extern ui_file* dorv_stdin;
extern ui_file* dorv_stdtargin;
extern ui_file* dorv_stdtargerr;
