// The stream object and its four basic kinds: null, memory, stdio and tee.
#include "dorv/output/ui_file.h"

#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "dorv/errors/errors.h"
#include "dorv/text/utils.h"

ui_file* dorv_stdout;
ui_file* dorv_stderr;
ui_file* dorv_stdlog;
ui_file* dorv_stdtarg;
ui_file* dorv_stdin;
ui_file* dorv_stdtargin;
ui_file* dorv_stdtargerr;

namespace {

int ui_file_magic;

void null_file_flush(ui_file*) {}
void null_file_rewind(ui_file*) {}
void null_file_put(ui_file*, ui_file_put_method_ftype*, void*) {}
void null_file_delete(ui_file*) {}
int null_file_isatty(ui_file*) { return 0; }
long null_file_read(ui_file*, char*, long) {
  errno = EBADF;
  return 0;
}
void null_file_fputs(const char* buf, ui_file* file);

// Each of write and fputs is derived from the other when only one is implemented.
void null_file_write(ui_file* file, const char* buf, long size) {
  if (file->to_fputs == null_file_fputs) return;
  char b[2];
  b[1] = '\0';
  for (long i = 0; i < size; i++) {
    b[0] = buf[i];
    file->to_fputs(b, file);
  }
}

void null_file_fputs(const char* buf, ui_file* file) {
  if (file->to_write == null_file_write) return;
  file->to_write(file, buf, strlen(buf));
}

// Fetches a kind's state and checks the kind's own magic word, the first of the state.
template <typename State>
State* kind_data(ui_file* file, int* magic, const char* op) {
  State* s = static_cast<State*>(ui_file_data(file));
  if (s->magic != magic) internal_error(__FILE__, __LINE__, "%s: bad magic number", op);
  return s;
}

// Memory stream.
int mem_file_magic;
struct mem_file {
  int* magic;
  char* buffer;
  long sizeof_buffer;
  long length_buffer;
};

void mem_file_delete(ui_file* file) {
  mem_file* s = kind_data<mem_file>(file, &mem_file_magic, "mem_file_delete");
  xfree(s->buffer);
  xfree(s);
}
void mem_file_rewind(ui_file* file) {
  kind_data<mem_file>(file, &mem_file_magic, "mem_file_rewind")->length_buffer = 0;
}
void mem_file_put(ui_file* file, ui_file_put_method_ftype* write, void* dest) {
  mem_file* s = kind_data<mem_file>(file, &mem_file_magic, "mem_file_put");
  if (s->length_buffer > 0) write(dest, s->buffer, s->length_buffer);
}
void mem_file_write(ui_file* file, const char* buf, long length) {
  mem_file* s = kind_data<mem_file>(file, &mem_file_magic, "mem_file_write");
  if (s->buffer == nullptr) {
    s->buffer = static_cast<char*>(xmalloc(length));
    memcpy(s->buffer, buf, length);
    s->sizeof_buffer = length;
    s->length_buffer = length;
    return;
  }
  long new_length = s->length_buffer + length;
  if (new_length >= s->sizeof_buffer) {
    s->sizeof_buffer = new_length;
    s->buffer = static_cast<char*>(xrealloc(s->buffer, s->sizeof_buffer));
  }
  memcpy(s->buffer + s->length_buffer, buf, length);
  s->length_buffer = new_length;
}

// Stdio stream.
int stdio_file_magic;
struct stdio_file {
  int* magic;
  FILE* file;
  int close_p;
};

void stdio_file_delete(ui_file* file) {
  stdio_file* s = kind_data<stdio_file>(file, &stdio_file_magic, "stdio_file_delete");
  if (s->close_p) fclose(s->file);
  xfree(s);
}
void stdio_file_flush(ui_file* file) {
  fflush(kind_data<stdio_file>(file, &stdio_file_magic, "stdio_file_flush")->file);
}
long stdio_file_read(ui_file* file, char* buf, long length) {
  stdio_file* s = kind_data<stdio_file>(file, &stdio_file_magic, "stdio_file_read");
  return read(fileno(s->file), buf, length);
}
void stdio_file_write(ui_file* file, const char* buf, long length) {
  stdio_file* s = kind_data<stdio_file>(file, &stdio_file_magic, "stdio_file_write");
  if (length > 0) fwrite(buf, length, 1, s->file);
}
void stdio_file_fputs(const char* str, ui_file* file) {
  fputs(str, kind_data<stdio_file>(file, &stdio_file_magic, "stdio_file_fputs")->file);
}
int stdio_file_isatty(ui_file* file) {
  return isatty(fileno(kind_data<stdio_file>(file, &stdio_file_magic, "stdio_file_isatty")->file));
}

ui_file* stdio_file_new(FILE* f, int close_p) {
  ui_file* ui = ui_file_new();
  stdio_file* s = static_cast<stdio_file*>(xmalloc(sizeof(stdio_file)));
  s->magic = &stdio_file_magic;
  s->file = f;
  s->close_p = close_p;
  set_ui_file_data(ui, s, stdio_file_delete);
  set_ui_file_flush(ui, stdio_file_flush);
  set_ui_file_write(ui, stdio_file_write);
  set_ui_file_fputs(ui, stdio_file_fputs);
  set_ui_file_read(ui, stdio_file_read);
  set_ui_file_isatty(ui, stdio_file_isatty);
  return ui;
}

// Tee stream.
int tee_file_magic;
struct tee_file {
  int* magic;
  ui_file* one;
  ui_file* two;
  int close_one;
  int close_two;
};

void tee_file_delete(ui_file* file) {
  tee_file* s = kind_data<tee_file>(file, &tee_file_magic, "tee_file_delete");
  if (s->close_one) ui_file_delete(s->one);
  if (s->close_two) ui_file_delete(s->two);
  xfree(s);
}
void tee_file_flush(ui_file* file) {
  tee_file* s = kind_data<tee_file>(file, &tee_file_magic, "tee_file_flush");
  s->one->to_flush(s->one);
  s->two->to_flush(s->two);
}
void tee_file_write(ui_file* file, const char* buf, long length) {
  tee_file* s = kind_data<tee_file>(file, &tee_file_magic, "tee_file_write");
  ui_file_write(s->one, buf, length);
  ui_file_write(s->two, buf, length);
}
void tee_file_fputs(const char* str, ui_file* file) {
  tee_file* s = kind_data<tee_file>(file, &tee_file_magic, "tee_file_fputs");
  s->one->to_fputs(str, s->one);
  s->two->to_fputs(str, s->two);
}
int tee_file_isatty(ui_file* file) {
  kind_data<tee_file>(file, &tee_file_magic, "tee_file_isatty");
  return 0;
}

// The appending writer of ui_file_xstrdup.
struct accumulated {
  char* buffer;
  long length;
};
void do_ui_file_xstrdup(void* context, const char* buffer, long length) {
  accumulated* acc = static_cast<accumulated*>(context);
  if (acc->buffer == nullptr)
    acc->buffer = static_cast<char*>(xmalloc(length + 1));
  else
    acc->buffer = static_cast<char*>(xrealloc(acc->buffer, acc->length + length + 1));
  memcpy(acc->buffer + acc->length, buffer, length);
  acc->length += length;
  acc->buffer[acc->length] = '\0';
}

}  // namespace

ui_file* ui_file_new() {
  ui_file* file = static_cast<ui_file*>(xmalloc(sizeof(ui_file)));
  file->magic = &ui_file_magic;
  set_ui_file_data(file, nullptr, null_file_delete);
  set_ui_file_flush(file, null_file_flush);
  set_ui_file_write(file, null_file_write);
  set_ui_file_fputs(file, null_file_fputs);
  set_ui_file_read(file, null_file_read);
  set_ui_file_isatty(file, null_file_isatty);
  set_ui_file_rewind(file, null_file_rewind);
  set_ui_file_put(file, null_file_put);
  return file;
}

void ui_file_delete(ui_file* file) {
  file->to_delete(file);
  xfree(file);
}

void* ui_file_data(ui_file* file) {
  if (file->magic != &ui_file_magic) internal_error(__FILE__, __LINE__, _("ui_file_data: bad magic number"));
  return file->to_data;
}

void set_ui_file_flush(ui_file* f, ui_file_flush_ftype* op) { f->to_flush = op; }
void set_ui_file_write(ui_file* f, ui_file_write_ftype* op) { f->to_write = op; }
void set_ui_file_fputs(ui_file* f, ui_file_fputs_ftype* op) { f->to_fputs = op; }
void set_ui_file_read(ui_file* f, ui_file_read_ftype* op) { f->to_read = op; }
void set_ui_file_isatty(ui_file* f, ui_file_isatty_ftype* op) { f->to_isatty = op; }
void set_ui_file_rewind(ui_file* f, ui_file_rewind_ftype* op) { f->to_rewind = op; }
void set_ui_file_put(ui_file* f, ui_file_put_ftype* op) { f->to_put = op; }
void set_ui_file_data(ui_file* f, void* data, ui_file_delete_ftype* del) {
  f->to_data = data;
  f->to_delete = del;
}

void dorv_flush(ui_file* f) { f->to_flush(f); }
int ui_file_isatty(ui_file* f) { return f->to_isatty(f); }
void ui_file_rewind(ui_file* f) { f->to_rewind(f); }
void ui_file_put(ui_file* f, ui_file_put_method_ftype* write, void* dest) { f->to_put(f, write, dest); }
void ui_file_write(ui_file* f, const char* buf, long length) { f->to_write(f, buf, length); }
long ui_file_read(ui_file* f, char* buf, long length) { return f->to_read(f, buf, length); }
void fputs_unfiltered(const char* str, ui_file* f) { f->to_fputs(str, f); }

char* ui_file_xstrdup(ui_file* file, long* length) {
  accumulated acc = {nullptr, 0};
  ui_file_put(file, do_ui_file_xstrdup, &acc);
  if (acc.buffer == nullptr) acc.buffer = xstrdup("");
  *length = acc.length;
  return acc.buffer;
}

ui_file* mem_fileopen() {
  ui_file* ui = ui_file_new();
  mem_file* s = static_cast<mem_file*>(xmalloc(sizeof(mem_file)));
  s->magic = &mem_file_magic;
  s->buffer = nullptr;
  s->sizeof_buffer = 0;
  s->length_buffer = 0;
  set_ui_file_data(ui, s, mem_file_delete);
  set_ui_file_rewind(ui, mem_file_rewind);
  set_ui_file_put(ui, mem_file_put);
  set_ui_file_write(ui, mem_file_write);
  return ui;
}

ui_file* stdio_fileopen(FILE* file) { return stdio_file_new(file, 0); }

ui_file* dorv_fopen(const char* name, const char* mode) {
  FILE* f = fopen(name, mode);
  if (f == nullptr) return nullptr;
  return stdio_file_new(f, 1);
}

ui_file* tee_file_new(ui_file* one, int close_one, ui_file* two, int close_two) {
  ui_file* ui = ui_file_new();
  tee_file* s = static_cast<tee_file*>(xmalloc(sizeof(tee_file)));
  s->magic = &tee_file_magic;
  s->one = one;
  s->two = two;
  s->close_one = close_one;
  s->close_two = close_two;
  set_ui_file_data(ui, s, tee_file_delete);
  set_ui_file_flush(ui, tee_file_flush);
  set_ui_file_write(ui, tee_file_write);
  set_ui_file_fputs(ui, tee_file_fputs);
  set_ui_file_isatty(ui, tee_file_isatty);
  return ui;
}
