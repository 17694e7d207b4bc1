// The checking layer of structured output.
#include "dorv/output/ui_out.h"

#include <cstring>

#include "dorv/errors/errors.h"
#include "dorv/errors/exceptions.h"
#include "dorv/output/ui_file.h"
#include "dorv/text/utils.h"

ui_out_impl default_ui_out_impl = {};
ui_out def_uiout = {0, &default_ui_out_impl, nullptr, 0, {{0, ui_out_type_tuple}}, {}};
ui_out* uiout = &def_uiout;

namespace {

ui_out_level* current_level(ui_out* u) { return &u->levels[u->level]; }

void push_level(ui_out* u, ui_out_type type) {
  u->level++;
  if (!(u->level >= 0 && u->level < MAX_UI_OUT_LEVELS)) {
    u->level--;
    internal_error(__FILE__, __LINE__, _("%s: Assertion `%s' failed."), "push_level",
                   "uiout->level >= 0 && uiout->level < MAX_UI_OUT_LEVELS");
  }
  ui_out_level* current = current_level(u);
  current->field_count = 0;
  current->type = type;
}

int pop_level(ui_out* u, ui_out_type type) {
  if (!(u->level > 0 && u->level < MAX_UI_OUT_LEVELS))
    internal_error(__FILE__, __LINE__, _("%s: Assertion `%s' failed."), "pop_level",
                   "uiout->level > 0 && uiout->level < MAX_UI_OUT_LEVELS");
  if (!(current_level(u)->type == type))
    internal_error(__FILE__, __LINE__, _("%s: Assertion `%s' failed."), "pop_level",
                   "current_level (uiout)->type == type");
  u->level--;
  return u->level + 1;
}

void clear_header_list(ui_out* u) {
  while (u->table.header_first != nullptr) {
    ui_out_hdr* h = u->table.header_first;
    u->table.header_first = h->next;
    xfree(h->colhdr);
    xfree(h->col_name);
    xfree(h);
  }
  u->table.header_last = nullptr;
  u->table.header_next = nullptr;
}

// Numbers the next field of the current level and finds its column's width and alignment.
void verify_field(ui_out* u, int* fldno, int* width, ui_out_align* align) {
  ui_out_level* current = current_level(u);
  if (u->table.flag && !u->table.body_flag)
    internal_error(__FILE__, __LINE__,
                   _("table_body missing; table fields must be specified after table_body and inside a list."));
  current->field_count += 1;
  if (u->table.body_flag && u->table.entry_level == u->level && u->table.header_next != nullptr) {
    ui_out_hdr* h = u->table.header_next;
    u->table.header_next = h->next;
    if (h->colno != current->field_count)
      internal_error(__FILE__, __LINE__, _("ui-out internal error in handling headers."));
    *fldno = current->field_count;
    *width = h->width;
    *align = h->alignment;
    return;
  }
  *width = 0;
  *align = ui_noalign;
  *fldno = current->field_count;
}

void do_cleanup_table_end(void* data) { ui_out_table_end(static_cast<ui_out*>(data)); }

struct ui_out_end_cleanup_data {
  ui_out* uiout;
  ui_out_type type;
};
void do_cleanup_end(void* data) {
  ui_out_end_cleanup_data* d = static_cast<ui_out_end_cleanup_data*>(data);
  ui_out_end(d->uiout, d->type);
  xfree(d);
}
cleanup* make_cleanup_ui_out_end(ui_out* u, ui_out_type type) {
  ui_out_end_cleanup_data* d = static_cast<ui_out_end_cleanup_data*>(xmalloc(sizeof(*d)));
  d->uiout = u;
  d->type = type;
  return make_cleanup(do_cleanup_end, d);
}

void do_stream_delete(void* buf) { ui_out_stream_delete(static_cast<ui_out_stream*>(buf)); }

void uo_field_string(ui_out* u, int fldno, int width, ui_out_align align, const char* fldname,
                     const char* string) {
  if (u->impl->field_string != nullptr) u->impl->field_string(u, fldno, width, align, fldname, string);
}

}  // namespace

ui_out* ui_out_new(ui_out_impl* impl, void* data, int flags) {
  ui_out* u = static_cast<ui_out*>(xzalloc(sizeof(ui_out)));
  u->data = data;
  u->impl = impl;
  u->flags = flags;
  u->level = 0;
  u->levels[0].field_count = 0;
  u->levels[0].type = ui_out_type_tuple;
  return u;
}

void* ui_out_data(ui_out* u) { return u->data; }
int ui_out_is_mi_like_p(ui_out* u) { return u->impl->is_mi_like_p; }
int ui_out_get_verblvl(ui_out*) { return 0; }

int ui_out_set_flags(ui_out* u, int mask) {
  int old = u->flags;
  u->flags |= mask;
  return old;
}
int ui_out_clear_flags(ui_out* u, int mask) {
  int old = u->flags;
  u->flags &= ~mask;
  return old;
}
int ui_out_test_flags(ui_out* u, int mask) { return u->flags & mask; }

void ui_out_begin(ui_out* u, ui_out_type type, const char* id) {
  if (u->table.flag && !u->table.body_flag)
    internal_error(__FILE__, __LINE__,
                   _("table header or table_body expected; lists must be specified after table_body."));
  int fldno, fldwidth;
  ui_out_align fldalign;
  verify_field(u, &fldno, &fldwidth, &fldalign);
  push_level(u, type);
  // Each row of a table is a tuple at the entry level: header matching starts again.
  if (u->table.body_flag && u->table.entry_level == u->level)
    u->table.header_next = u->table.header_first;
  if (u->impl->begin != nullptr) u->impl->begin(u, type, u->level, id);
}

void ui_out_end(ui_out* u, ui_out_type type) {
  int old_level = pop_level(u, type);
  if (u->impl->end != nullptr) u->impl->end(u, type, old_level);
}

cleanup* make_cleanup_ui_out_tuple_begin_end(ui_out* u, const char* id) {
  ui_out_begin(u, ui_out_type_tuple, id);
  return make_cleanup_ui_out_end(u, ui_out_type_tuple);
}

cleanup* make_cleanup_ui_out_list_begin_end(ui_out* u, const char* id) {
  ui_out_begin(u, ui_out_type_list, id);
  return make_cleanup_ui_out_end(u, ui_out_type_list);
}

void ui_out_table_begin(ui_out* u, int nbrofcols, int nr_rows, const char* tblid) {
  if (u->table.flag)
    internal_error(__FILE__, __LINE__,
                   _("tables cannot be nested; table_begin found before previous table_end."));
  u->table.flag = 1;
  u->table.body_flag = 0;
  u->table.entry_level = u->level + 1;
  u->table.columns = nbrofcols;
  u->table.id = tblid != nullptr ? xstrdup(tblid) : nullptr;
  clear_header_list(u);
  if (u->impl->table_begin != nullptr) u->impl->table_begin(u, nbrofcols, nr_rows, u->table.id);
}

void ui_out_table_header(ui_out* u, int width, ui_out_align alignment, const char* col_name,
                         const char* colhdr) {
  if (!u->table.flag || u->table.body_flag)
    internal_error(__FILE__, __LINE__,
                   _("table header must be specified after table_begin and before table_body."));
  ui_out_hdr* h = static_cast<ui_out_hdr*>(xmalloc(sizeof(ui_out_hdr)));
  h->width = width;
  h->alignment = alignment;
  h->colhdr = colhdr != nullptr ? xstrdup(colhdr) : nullptr;
  h->col_name = col_name != nullptr ? xstrdup(col_name) : (colhdr != nullptr ? xstrdup(colhdr) : nullptr);
  h->next = nullptr;
  if (u->table.header_last == nullptr) {
    h->colno = 1;
    u->table.header_first = h;
  } else {
    h->colno = u->table.header_last->colno + 1;
    u->table.header_last->next = h;
  }
  u->table.header_last = h;
  u->table.header_next = h;
  if (u->impl->table_header != nullptr) u->impl->table_header(u, width, alignment, h->col_name, h->colhdr);
}

void ui_out_table_body(ui_out* u) {
  if (!u->table.flag)
    internal_error(__FILE__, __LINE__,
                   _("table_body outside a table is not valid; it must be after a table_begin and before a table_end."));
  if (u->table.body_flag)
    internal_error(__FILE__, __LINE__,
                   _("extra table_body call not allowed; there must be only one table_body after a table_begin and before a table_end."));
  int headers = u->table.header_last != nullptr ? u->table.header_last->colno : 0;
  if (headers != u->table.columns)
    internal_error(__FILE__, __LINE__, _("number of headers differ from number of table columns."));
  u->table.body_flag = 1;
  u->table.header_next = u->table.header_first;
  if (u->impl->table_body != nullptr) u->impl->table_body(u);
}

void ui_out_table_end(ui_out* u) {
  if (!u->table.flag) internal_error(__FILE__, __LINE__, _("misplaced table_end or missing table_begin."));
  u->table.entry_level = 0;
  u->table.body_flag = 0;
  u->table.flag = 0;
  if (u->impl->table_end != nullptr) u->impl->table_end(u);
  xfree(u->table.id);
  u->table.id = nullptr;
  clear_header_list(u);
}

cleanup* make_cleanup_ui_out_table_begin_end(ui_out* u, int nbrofcols, int nr_rows,
                                             const char* tblid) {
  ui_out_table_begin(u, nbrofcols, nr_rows, tblid);
  return make_cleanup(do_cleanup_table_end, u);
}

void ui_out_field_int(ui_out* u, const char* fldname, int value) {
  int fldno, width;
  ui_out_align align;
  verify_field(u, &fldno, &width, &align);
  if (u->impl->field_int != nullptr) u->impl->field_int(u, fldno, width, align, fldname, value);
}

void ui_out_field_fmt_int(ui_out* u, int input_width, ui_out_align input_align, const char* fldname,
                          int value) {
  int fldno, width;
  ui_out_align align;
  verify_field(u, &fldno, &width, &align);
  if (u->impl->field_int != nullptr) u->impl->field_int(u, fldno, input_width, input_align, fldname, value);
}

void ui_out_field_core_addr(ui_out* u, const char* fldname, CORE_ADDR address) {
  int addr_bit = current_addr_bit();
  if (addr_bit < 32) address &= (static_cast<CORE_ADDR>(1) << addr_bit) - 1;
  const char* text = hex_string_custom(address, addr_bit <= 32 ? 8 : 16);
  ui_out_field_string(u, fldname, text);
}

void ui_out_field_string(ui_out* u, const char* fldname, const char* string) {
  int fldno, width;
  ui_out_align align;
  verify_field(u, &fldno, &width, &align);
  uo_field_string(u, fldno, width, align, fldname, string);
}

void ui_out_field_skip(ui_out* u, const char* fldname) {
  int fldno, width;
  ui_out_align align;
  verify_field(u, &fldno, &width, &align);
  if (u->impl->field_skip != nullptr) u->impl->field_skip(u, fldno, width, align, fldname);
}

void ui_out_field_fmt(ui_out* u, const char* fldname, const char* format, ...) {
  int fldno, width;
  ui_out_align align;
  verify_field(u, &fldno, &width, &align);
  va_list args;
  va_start(args, format);
  if (u->impl->field_fmt != nullptr) u->impl->field_fmt(u, fldno, width, align, fldname, format, args);
  va_end(args);
}

void ui_out_field_stream(ui_out* u, const char* fldname, ui_out_stream* buf) {
  long length;
  char* buffer = ui_file_xstrdup(buf->stream, &length);
  cleanup* old = make_cleanup(xfree, buffer);
  if (length > 0)
    ui_out_field_string(u, fldname, buffer);
  else
    ui_out_field_skip(u, fldname);
  ui_file_rewind(buf->stream);
  do_cleanups(old);
}

ui_out_stream* ui_out_stream_new(ui_out* u) {
  ui_out_stream* s = static_cast<ui_out_stream*>(xmalloc(sizeof(ui_out_stream)));
  s->uiout = u;
  s->stream = mem_fileopen();
  return s;
}

void ui_out_stream_delete(ui_out_stream* buf) {
  ui_file_delete(buf->stream);
  xfree(buf);
}

cleanup* make_cleanup_ui_out_stream_delete(ui_out_stream* buf) { return make_cleanup(do_stream_delete, buf); }

void ui_out_text(ui_out* u, const char* string) {
  if (u->impl->text != nullptr) u->impl->text(u, string);
}
void ui_out_spaces(ui_out* u, int numspaces) {
  if (u->impl->spaces != nullptr) u->impl->spaces(u, numspaces);
}
void ui_out_message(ui_out* u, int verbosity, const char* format, ...) {
  va_list args;
  va_start(args, format);
  if (u->impl->message != nullptr) u->impl->message(u, verbosity, format, args);
  va_end(args);
}
void ui_out_wrap_hint(ui_out* u, const char* identstring) {
  if (u->impl->wrap_hint != nullptr) u->impl->wrap_hint(u, identstring);
}
void ui_out_flush(ui_out* u) {
  if (u->impl->flush != nullptr) u->impl->flush(u);
}
int ui_out_redirect(ui_out* u, ui_file* outstream) {
  if (u->impl->redirect == nullptr) return -1;
  u->impl->redirect(u, outstream);
  return 0;
}
void _initialize_ui_out() {}
