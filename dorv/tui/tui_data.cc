// The text windows' records and shared state.
#include "dorv/tui/tui_data.h"

#include <cstring>
#include <initializer_list>

#include "dorv/text/utils.h"
#include "dorv/tui/tui_layout.h"

// Keeps the shared state of the text windows and manages the memory behind their content. A window
// record is allocated, given its type, and later filled with an array of element pointers whose
// memory layout depends on that type. Freeing reads the type again to know what to release, so
// type and content_size must match the content for as long as it lives. The data window nests:
// each of its elements holds a further window record with one data item inside. Getters and
// setters expose the file-level variables, and tui_initialize_static_data() has to run before the
// static records receive content.
tui_win_info* tui_win_list[MAX_MAJOR_WINDOWS];

namespace {

// Unlike the main windows, these three records are static: their content may be freed with
// tui_free_win_content(), the records themselves may not.
tui_gen_win_info locator;
tui_gen_win_info source_exec_info;
tui_gen_win_info disassem_exec_info;
tui_list source_windows;
tui_win_info* win_with_focus;
int term_height;
int term_width;
tui_layout_type current_layout = LAYOUT_UNDEFINED;
int default_tab_len = 8;
int win_resized;
// The struct keyword is needed because the function tui_layout_def() in the header hides the type
// of the same name.
struct tui_layout_def layout_def;

void init_content_element(tui_win_element* element, tui_win_type kind);

// Releases the elements and what they own, but not the pointer array, which free_content() frees
// afterwards. Where tui_alloc_content() made the elements as one block, content[0] is the start of
// that block: it is freed once, after the loops that read the elements, and the later pointers,
// which lead into the block, must not be freed.
void free_content_elements(tui_win_element** content, int count, tui_win_type kind) {
  switch (kind) {
    case WINTYPE_SOURCE:
    case WINTYPE_DISASSEMBLY:
      // One line buffer for all lines, one block for all elements.
      if (count > 0 && content[0] != nullptr) {
        // The line buffer goes first, since its address is read from the block freed next.
        xfree(content[0]->which_element.source.line);
        xfree(content[0]);
      }
      break;
    case WINTYPE_DATA:
      // Cells were allocated singly by tui_add_content_elements(), hence one xfree() for each. The
      // inner tui_free_win_content() comes back to this function with WINTYPE_DATA_ITEM, and must
      // run before the element holding the cell record is freed.
      for (int i = 0; i < count; i++) {
        if (content[i] == nullptr) continue;
        tui_gen_win_info& cell = content[i]->which_element.data_window;
        tui_delete_win(cell.curses_win);
        tui_free_win_content(&cell);
        xfree(content[i]);
      }
      break;
    case WINTYPE_COMMAND:
      for (int i = 0; i < count; i++)
        if (content[i] != nullptr) xfree(content[i]->which_element.command_line);
      if (count > 0) xfree(content[0]);
      break;
    case WINTYPE_DATA_ITEM:
      for (int i = 0; i < count; i++) {
        tui_data_element& item = content[i]->which_element.data;
        // A register's name belongs to the architecture.
        if (item.item_kind != 0) xfree(const_cast<char*>(item.name));
        xfree(item.value);
        xfree(item.content);
      }
      if (count > 0) xfree(content[0]);
      break;
    default:
      if (count > 0) xfree(content[0]);
      break;
  }
}

void free_content(tui_win_element** content, int count, tui_win_type kind) {
  if (content == nullptr) return;
  free_content_elements(content, count, kind);
  xfree(content);
}

// Zeroes the whole element first, so that pointers in whichever variant is used start null, then
// sets the values that must not be zero.
void init_content_element(tui_win_element* element, tui_win_type kind) {
  memset(element, 0, sizeof *element);
  switch (kind) {
    case WINTYPE_SOURCE:
    case WINTYPE_DISASSEMBLY:
      element->which_element.source.line_or_addr.loa = LOA_LINE;
      break;
    case WINTYPE_DATA: {
      tui_gen_win_info& cell = element->which_element.data_window;
      tui_init_generic_part(&cell);
      cell.type = WINTYPE_DATA_ITEM;
      // This runs init_content_element() again for the inner item. The nesting stops there, as a
      // data item allocates nothing.
      cell.content = tui_alloc_content(1, WINTYPE_DATA_ITEM);
      cell.content_size = 1;
      break;
    }
    case WINTYPE_EXEC_INFO:
      // Blanks fill the whole array and leave no terminator, so it is not yet a C string.
      memset(element->which_element.simple_string, ' ', TUI_EXECINFO_SIZE);
      break;
    case WINTYPE_DATA_ITEM:
      element->which_element.data.item_no = -1;
      break;
    default:
      break;
  }
}

}  // namespace

int tui_win_is_source_type(tui_win_type kind) {
  return kind == WINTYPE_SOURCE || kind == WINTYPE_DISASSEMBLY;
}
// MAX_MAJOR_WINDOWS (4) is a count rather than a kind, so the auxiliary kinds start at 5 with the
// locator.
int tui_win_is_auxillary(tui_win_type kind) { return kind > MAX_MAJOR_WINDOWS; }

tui_win_info* tui_win_with_focus() { return win_with_focus; }
void tui_set_win_with_focus(tui_win_info* win) { win_with_focus = win; }
int tui_term_height() { return term_height; }
void tui_set_term_height_to(int height) { term_height = height; }
int tui_term_width() { return term_width; }
void tui_set_term_width_to(int width) { term_width = width; }
tui_layout_type tui_current_layout() { return current_layout; }
void tui_set_current_layout_to(tui_layout_type layout) { current_layout = layout; }
int tui_default_tab_len() { return default_tab_len; }
void tui_set_default_tab_len(int len) { default_tab_len = len; }
int tui_win_resized() { return win_resized; }
void tui_set_win_resized_to(int resized) { win_resized = resized; }
struct tui_layout_def* tui_layout_def() { return &layout_def; }
tui_list* tui_source_windows() { return &source_windows; }
tui_gen_win_info* tui_locator_win_info_ptr() { return &locator; }
tui_gen_win_info* tui_source_exec_info_win_ptr() { return &source_exec_info; }
tui_gen_win_info* tui_disassem_exec_info_win_ptr() { return &disassem_exec_info; }

int tui_win_has_locator(tui_win_info* win) {
  return win != nullptr && win->detail.source_info.has_locator;
}
void tui_set_win_highlight(tui_win_info* win, int highlight) {
  if (win != nullptr) win->highlighted = highlight;
}
void set_gen_win_origin(tui_gen_win_info* win, int x, int y) {
  win->origin_x = x;
  win->origin_y = y;
}

// Only forgets the listed windows; the records stay owned by tui_win_list.
void tui_clear_source_windows() {
  source_windows.list[0] = nullptr;
  source_windows.list[1] = nullptr;
  source_windows.count = 0;
}

// The list has two slots, so a third window is silently ignored. Duplicates are not looked for.
void tui_add_to_source_windows(tui_win_info* win) {
  if (source_windows.count < 2) source_windows.list[source_windows.count++] = win;
}

void tui_clear_source_windows_detail() {
  for (int i = 0; i < source_windows.count; i++) tui_clear_win_detail(source_windows.list[i]);
}

void tui_free_all_source_wins_content() {
  for (int i = 0; i < source_windows.count; i++) {
    tui_win_info* win = source_windows.list[i];
    if (win == nullptr) continue;
    // Only the content goes. The window stays listed and can be filled again.
    tui_free_win_content(&win->generic);
    if (win->detail.source_info.exec_info != nullptr)
      tui_free_win_content(win->detail.source_info.exec_info);
  }
}

const char* tui_win_name(tui_gen_win_info* win) {
  switch (win->type) {
    case WINTYPE_SOURCE: return "SRC";
    case WINTYPE_DISASSEMBLY: return "ASM";
    case WINTYPE_DATA: return "REGS";
    case WINTYPE_COMMAND: return "CMD";
    default: return "";
  }
}

// Takes NAME as a case-sensitive prefix of the tui_win_name() texts and tries the windows in order
// of kind, visible or not: "R" finds the data window through "REGS". An empty NAME has length 0
// and so matches the first window that exists.
tui_win_info* tui_partial_win_by_name(const char* name) {
  if (name == nullptr) return nullptr;
  size_t length = strlen(name);
  for (tui_win_info* win : tui_win_list) {
    if (win == nullptr) continue;
    const char* display = tui_win_name(&win->generic);
    if (length <= strlen(display) && strncmp(name, display, length) == 0) return win;
  }
  return nullptr;
}

namespace {

// The first visible window met stepping from WIN's kind by STEP (1 or -1), wrapping.
tui_win_info* step_win(tui_win_info* win, int step) {
  // The walk ends on coming back to this kind, so WIN must be one of the main windows. WIN itself
  // is not returned, even if it is the sole visible one; the result is then null.
  int start = win->generic.type;
  // Adding MAX_MAJOR_WINDOWS keeps the operand of % from going negative: from kind 0 with step -1
  // it gives (0 - 1 + 4) % 4 = 3.
  for (int kind = (start + step + MAX_MAJOR_WINDOWS) % MAX_MAJOR_WINDOWS; kind != start;
       kind = (kind + step + MAX_MAJOR_WINDOWS) % MAX_MAJOR_WINDOWS) {
    tui_win_info* other = tui_win_list[kind];
    if (other != nullptr && other->generic.visible) return other;
  }
  return nullptr;
}

}  // namespace

tui_win_info* tui_next_win(tui_win_info* win) { return step_win(win, 1); }
tui_win_info* tui_prev_win(tui_win_info* win) { return step_win(win, -1); }

// Leaves type alone, which init_win_info() relies on and which other callers must set themselves.
// Old pointers are overwritten without being freed, so use it only on records that own nothing.
void tui_init_generic_part(tui_gen_win_info* win) {
  win->curses_win = nullptr;
  win->width = win->height = 0;
  win->origin_x = win->origin_y = 0;
  win->content = nullptr;
  win->content_size = 0;
  win->content_shown = 0;
  win->viewport_lines = 0;
  win->last_visible_line = 0;
  win->visible = 0;
  win->title = nullptr;
}

void tui_initialize_static_data() {
  tui_init_generic_part(&source_exec_info);
  tui_init_generic_part(&disassem_exec_info);
  tui_init_generic_part(&locator);
  // Static storage starts with type 0, which is WINTYPE_SOURCE. Without these assignments
  // free_content_elements() would treat marker characters as a line buffer's address.
  source_exec_info.type = disassem_exec_info.type = WINTYPE_EXEC_INFO;
  locator.type = WINTYPE_LOCATOR;
}

tui_gen_win_info* tui_alloc_generic_win_info() {
  auto* win = static_cast<tui_gen_win_info*>(xmalloc(sizeof(tui_gen_win_info)));
  tui_init_generic_part(win);
  return win;
}

namespace {

// Expects generic.type to be set already, because the switch picks the variant of detail by it.
// The memory is fresh from xmalloc(), so each remaining field has to be written here.
void init_win_info(tui_win_info* win) {
  tui_init_generic_part(&win->generic);
  win->highlighted = 0;
  win->may_highlight = 0;
  memset(&win->detail, 0, sizeof win->detail);
  switch (win->generic.type) {
    case WINTYPE_SOURCE:
    case WINTYPE_DISASSEMBLY:
      win->detail.source_info.start.loa = LOA_ADDRESS;
      win->detail.source_info.start.u.addr = 0;
      break;
    case WINTYPE_DATA:
      win->detail.data_display_info.reg_columns = 1;
      break;
    default:
      break;
  }
}

}  // namespace

tui_win_info* tui_alloc_win_info(tui_win_type kind) {
  auto* win = static_cast<tui_win_info*>(xmalloc(sizeof(tui_win_info)));
  win->generic.type = kind;
  init_win_info(win);
  return win;
}

// Resets the display position but keeps has_locator, exec_info and file_name of a source-type
// window, and reg_group of the data window.
void tui_clear_win_detail(tui_win_info* win) {
  if (win == nullptr) return;
  switch (win->generic.type) {
    case WINTYPE_SOURCE:
    case WINTYPE_DISASSEMBLY:
      win->detail.source_info.start.loa = LOA_ADDRESS;
      win->detail.source_info.start.u.addr = 0;
      win->detail.source_info.horizontal_offset = 0;
      break;
    case WINTYPE_DATA: {
      tui_data_info& data = win->detail.data_display_info;
      // The item arrays are only forgotten here, not freed.
      data.other_items = data.reg_items = nullptr;
      data.other_item_count = data.reg_item_count = 0;
      data.reg_display_type = 0;
      data.reg_columns = 1;
      data.show_regs = 0;
      break;
    }
    case WINTYPE_COMMAND:
      win->detail.command_info.cursor_line = win->detail.command_info.cursor_col = 0;
      break;
    default:
      break;
  }
}

// Returns a zeroed pointer array and, for kinds other than WINTYPE_DATA, one block of COUNT
// initialised elements that the pointers lead into. A COUNT of 0 or less still yields an array
// with one null slot, so the result can be passed to free_content() with a count of 0.
tui_win_element** tui_alloc_content(int count, tui_win_type kind) {
  auto** content = static_cast<tui_win_element**>(xcalloc(count > 0 ? count : 1, sizeof(tui_win_element*)));
  if (kind == WINTYPE_DATA || count <= 0) return content;
  auto* block = static_cast<tui_win_element*>(xmalloc(count * sizeof(tui_win_element)));
  for (int i = 0; i < count; i++) {
    init_content_element(&block[i], kind);
    content[i] = &block[i];
  }
  return content;
}

// Cells are made one by one, so that each can be freed alone.
int tui_add_content_elements(tui_gen_win_info* win, int count) {
  int start = 0;
  if (win->content == nullptr) {
    // WINTYPE_DATA is passed whatever the window's type, because it makes tui_alloc_content()
    // return the pointer array alone and leaves the elements to the loop below.
    win->content = tui_alloc_content(count, WINTYPE_DATA);
  } else {
    start = win->content_size;
  }
  for (int i = start; i < start + count; i++) {
    auto* element = static_cast<tui_win_element*>(xmalloc(sizeof(tui_win_element)));
    init_content_element(element, win->type);
    win->content[i] = element;
    win->content_size++;
  }
  // The index of the first new element, 0 for a window that had no content.
  return start;
}

// Resetting the pointer and the size makes a second call harmless, since free_content() returns at
// once on null.
void tui_free_win_content(tui_gen_win_info* win) {
  free_content(win->content, win->content_size, win->type);
  win->content = nullptr;
  win->content_size = 0;
}

void tui_free_data_content(tui_win_element** content, int count) {
  free_content(content, count, WINTYPE_DATA);
}

// Deletes the curses windows but keeps the cells and their values. The pointer is nulled so that a
// later free of the content does not delete the same window twice.
void tui_del_data_windows(tui_win_element** content, int count) {
  for (int i = 0; i < count; i++) {
    tui_gen_win_info& cell = content[i]->which_element.data_window;
    tui_delete_win(cell.curses_win);
    cell.curses_win = nullptr;
    cell.visible = 0;
  }
}

// The caller must clear the window's slot in tui_win_list, as tui_reset_data_for_tests() does,
// along with other pointers to it. The type is read before the record goes, since it decides
// whether detail holds a file name.
void tui_free_window(tui_win_info* win) {
  if (tui_win_is_source_type(win->generic.type)) {
    xfree(win->detail.source_info.file_name);
    win->detail.source_info.file_name = nullptr;
  }
  tui_free_win_content(&win->generic);
  xfree(win->generic.title);
  xfree(win);
}

void tui_reset_data_for_tests() {
  for (tui_win_info*& win : tui_win_list) {
    if (win != nullptr) tui_free_window(win);
    win = nullptr;
  }
  // This must come before tui_initialize_static_data(), which nulls the content pointers and would
  // leak what they lead to.
  for (tui_gen_win_info* aux : {&locator, &source_exec_info, &disassem_exec_info}) tui_free_win_content(aux);
  tui_initialize_static_data();
  tui_clear_source_windows();
  win_with_focus = nullptr;
  current_layout = LAYOUT_UNDEFINED;
  default_tab_len = 8;
  win_resized = 0;
  layout_def = {};
}
