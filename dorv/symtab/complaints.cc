// The complaint book of symbol reading and the "complaints" setting.
#include "dorv/symtab/complaints.h"

#include <cstdarg>
#include <cstring>

#include "dorv/cli/settings.h"
#include "dorv/errors/errors.h"
#include "dorv/errors/exceptions.h"
#include "dorv/shell/interps.h"
#include "dorv/output/pager.h"
#include "dorv/output/ui_file.h"
#include "dorv/text/utils.h"

namespace {

// The shared empty entry every book's list ends with.
complaint_entry complaint_sentinel = {nullptr, 0, nullptr, 0, nullptr};

const complaint_explanation symfile_explanations[] = {
    {"During symbol reading, ", "."},
    {"During symbol reading...", "..."},
    {"", "..."},
    {"", "..."},
    {nullptr, nullptr},
};

complaints symfile_complaint_book = {&complaint_sentinel, series_isolated, symfile_explanations};

complaints* get_complaints(complaints** book) {
  if (*book == nullptr) {
    *book = static_cast<complaints*>(xzalloc(sizeof(complaints)));
    (*book)->root = &complaint_sentinel;
    (*book)->series = series_isolated;
    (*book)->explanation = nullptr;
  }
  return *book;
}

// An entry is the identity of its format text with its source position.
complaint_entry* find_complaint(complaints* book, const char* file, int line, const char* fmt) {
  for (complaint_entry* c = book->root; c != &complaint_sentinel; c = c->next)
    if (c->fmt == fmt && c->file == file && c->line == line) return c;
  complaint_entry* c = static_cast<complaint_entry*>(xzalloc(sizeof(complaint_entry)));
  c->fmt = fmt;
  c->file = file;
  c->line = line;
  c->counter = 0;
  c->next = book->root;
  book->root = c;
  return c;
}

void free_string_cleanup(void* p) { xfree(p); }

void vcomplaint(complaints** handle, const char* file, int line, const char* fmt, va_list args) {
  complaints* book = get_complaints(handle);
  complaint_entry* c = find_complaint(book, file, line, fmt);
  c->counter++;
  if (c->counter > stop_whining) return;

  complaint_series series = info_verbose ? series_subsequent : book->series;
  if (c->file != nullptr) {
    internal_vwarning(c->file, c->line, fmt, args);
  } else if (deprecated_warning_hook != nullptr) {
    (*deprecated_warning_hook)(fmt, args);
  } else if (book->explanation == nullptr) {
    vwarning(fmt, args);
  } else {
    const complaint_explanation& e = book->explanation[series];
    char* msg = xstrvprintf(fmt, args);
    cleanup* back = make_cleanup(free_string_cleanup, msg);
    // The message goes to the error stream alone: the wrap point and the line count are
    // the output stream's, and a line of it that a complaint interrupts stays whole.
    fprintf_filtered(dorv_stderr, "%s%s%s", e.prefix, msg, e.postfix);
    if (series == series_isolated) fputs_filtered("\n", dorv_stderr);
    do_cleanups(back);
  }
  if (series != series_isolated) book->series = series_subsequent;
  dorv_flush(dorv_stderr);
}

void complaints_show_value(ui_file* file, int, cmd_list_element*, const char* value) {
  fprintf_filtered(file, _("Max number of complaints about incorrect symbols is %s.\n"), value);
}

}  // namespace

complaints* symfile_complaints = &symfile_complaint_book;
int stop_whining = 0;

void complaint(complaints* book, const char* fmt, ...) {
  va_list args;
  va_start(args, fmt);
  vcomplaint(&book, nullptr, 0, fmt, args);
  va_end(args);
}

void internal_complaint(complaints* book, const char* file, int line, const char* fmt, ...) {
  va_list args;
  va_start(args, fmt);
  vcomplaint(&book, file, line, fmt, args);
  va_end(args);
}

void clear_complaints(complaints* handle, int less_verbose, int noisy) {
  complaints* book = get_complaints(&handle);
  for (complaint_entry* c = book->root; c != &complaint_sentinel; c = c->next) c->counter = 0;
  switch (book->series) {
    case series_first:
    case series_short_first:
    case series_isolated:
      break;
    case series_subsequent:
      // The run-on line of the load ends here.
      fputs_unfiltered("\n", dorv_stderr);
      break;
    default:
      internal_error(__FILE__, __LINE__, _("bad switch"));
  }
  if (!less_verbose)
    book->series = series_isolated;
  else if (!noisy)
    book->series = series_first;
  else
    book->series = series_short_first;
}

int complaint_count(const complaints* book, const char* fmt) {
  if (book == nullptr) return 0;
  for (const complaint_entry* c = book->root; c != &complaint_sentinel; c = c->next)
    if (c->fmt == fmt || (c->fmt != nullptr && strcmp(c->fmt, fmt) == 0)) return c->counter;
  return 0;
}

void _initialize_complaints() {
  add_setshow_zinteger_cmd("complaints", class_support, &stop_whining,
                           _("Set max number of complaints about incorrect symbols."),
                           _("Show max number of complaints about incorrect symbols."), nullptr, nullptr,
                           complaints_show_value, &setlist, &showlist);
}
