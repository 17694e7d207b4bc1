// The source window's content. Only the lines shown are kept: each fill re-reads the file
// from the first line shown, found through the symtab's table of line offsets.
#include "dorv/tui/tui_source.h"

#include <unistd.h>

#include <cstring>
#include <vector>

#include "dorv/errors/errors.h"
#include "dorv/frame/frame.h"
#include "dorv/output/pager.h"
#include "dorv/symtab/pc_lookup.h"
#include "dorv/symtab/source.h"
#include "dorv/symtab/symtab.h"
#include "dorv/text/utils.h"
#include "dorv/tui/tui_stack.h"
#include "dorv/tui/tui_winsource.h"

// Turns a symtab and a first line number into the rows of the source window, and answers or moves
// that window for its callers. A fill opens the file, seeks to the first row's offset and builds
// each row from the stream in turn. The status line's element is shared state: its file and line
// decide which row is the execution point and whether a file counts as displayed. Scrolling only
// works out a new first line from row 0 and leaves the redisplay to print_source_lines.
int tui_set_source_content(symtab* s, int line_no, int noerror) {
  tui_win_info* win = TUI_SRC_WIN;
  if (win == nullptr || s == nullptr || s->filename == nullptr) return 1;
  if (tui_alloc_source_buffer(win) != 0) return 1;

  int desc = open_source_file(s);
  if (desc < 0) {
    if (!noerror) {
      char* name = xstrprintf("%s:%d", s->filename, line_no);
      print_sys_errmsg(name, errno);
      xfree(name);
    }
    return 1;
  }
  // The offset table is made on first use, and this must come before the range check, which reads
  // nlines, and before the seek, which indexes line_charpos.
  if (s->line_charpos == nullptr) find_source_lines(s, desc);
  if (line_no < 1 || line_no > s->nlines) {
    close(desc);
    printf_unfiltered(_("Line number %d out of range; %s has %d lines.\n"), line_no, s->filename, s->nlines);
    return 0;
  }
  if (lseek(desc, s->line_charpos[line_no - 1], SEEK_SET) < 0) {
    close(desc);
    perror_with_name(s->filename);
  }
  // From here the stream owns the descriptor, so the fclose below closes both; only a failed
  // fdopen leaves desc to be closed by hand.
  FILE* stream = fdopen(desc, "r");
  if (stream == nullptr) {
    close(desc);
    perror_with_name(s->filename);
  }

  tui_source_info& source = win->detail.source_info;
  xfree(win->generic.title);
  win->generic.title = xstrdup(s->filename);
  xfree(source.file_name);
  source.file_name = xstrdup(s->filename);
  source.start.loa = LOA_LINE;
  source.start.u.line_no = line_no;

  int offset = source.horizontal_offset;
  // Rows are built from column 0 and then cut, so tabs stay aligned and the line number scrolls
  // away with the text. With width 80 and offset 10, up to 88 characters are built and the last 78
  // kept.
  int limit = win->generic.width - 2 + offset;
  // One byte is added for the terminator, which the builder writes even when the limit is zero or
  // less.
  std::vector<char> built(limit > 0 ? limit + 1 : 1);
  tui_locator_element* locator = tui_locator();
  int is_current_file = strcmp(locator->file_name, s->filename) == 0;
  int count = win->generic.height - 2;
  for (int i = 0; i < count; i++, line_no++) {
    tui_source_element& element = win->generic.content[i]->which_element.source;
    // Each call consumes its line's end, leaving the stream at the next line. Past the end of the
    // file a row still gets its number, with no text.
    tui_build_source_line(stream, line_no, tui_default_tab_len(), limit, built.data());
    int length = strlen(built.data());
    strcpy(element.line, length > offset ? built.data() + offset : "");
    element.line_or_addr.loa = LOA_LINE;
    element.line_or_addr.u.line_no = line_no;
    element.is_exec_point = is_current_file && locator->line_no == line_no;
  }
  fclose(stream);
  win->generic.content_size = count > 0 ? count : 0;
  return 0;
}

void tui_show_symtab_source(symtab* s, tui_line_or_address position, int noerror) {
  if (TUI_SRC_WIN != nullptr) tui_update_source_window(TUI_SRC_WIN, s, position, noerror);
}

int tui_source_is_displayed(const char* file_name) {
  return TUI_SRC_WIN != nullptr && TUI_SRC_WIN->generic.content_shown &&
         strcmp(tui_locator()->file_name, file_name) == 0;
}

symtab* tui_scroll_symtab() {
  symtab_and_line cursal = get_current_source_symtab_and_line();
  if (cursal.symtab != nullptr) return cursal.symtab;
  frame_info* frame = deprecated_safe_get_selected_frame();
  return frame != nullptr ? find_pc_symtab(get_frame_pc(frame)) : nullptr;
}

void tui_vertical_source_scroll(tui_scroll_direction direction, int n) {
  tui_win_info* win = TUI_SRC_WIN;
  // Row 0 must exist, since its line number is the base of the scroll.
  if (win == nullptr || win->generic.content == nullptr || win->generic.content_size == 0) return;
  symtab* s = tui_scroll_symtab();
  if (s == nullptr) return;
  int first = win->generic.content[0]->which_element.source.line_or_addr.u.line_no;
  int line;
  if (direction == FORWARD_SCROLL) {
    line = first + n;
    if (line > s->nlines) line = first;
  } else {
    line = first - n;
    if (line <= 0) line = 1;
  }
  print_source_lines(s, line, line + 1, 0);
}

void tui_show_source(const char* file, int line) {
  symtab_and_line cursal = get_current_source_symtab_and_line();
  tui_update_source_windows_with_line(cursal.symtab, line);
  tui_update_locator_filename(file);
}
