// The text windows' records and shared state: the four main windows and their details,
// the status line and the execution-information columns, and the interface-wide values
// (layout, focus, terminal size, tab width, resize flag, the listed source-type windows).
// Nothing here draws: the curses windows inside the records are made and deleted by the
// window primitives (tui_layout.h).
#pragma once

#include "dorv/shell/defs.h"

// The curses window, as curses itself declares it; curses.h stays out of the headers,
// whose macros would clash with names everywhere else.
typedef struct _win_st WINDOW;

enum tui_win_type {
  WINTYPE_SOURCE = 0,
  WINTYPE_DISASSEMBLY = 1,
  WINTYPE_DATA = 2,
  WINTYPE_COMMAND = 3,
  MAX_MAJOR_WINDOWS = 4,
  WINTYPE_LOCATOR = 5,
  WINTYPE_EXEC_INFO = 6,
  WINTYPE_DATA_ITEM = 7,
};

enum tui_layout_type {
  LAYOUT_SOURCE_COMMAND = 0,
  LAYOUT_DISASSEMBLY_COMMAND = 1,
  LAYOUT_SPLIT = 2,
  LAYOUT_SOURCE_DATA = 3,
  LAYOUT_DISASSEMBLY_DATA = 4,
  LAYOUT_UNDEFINED = 5,
};

enum tui_scroll_direction { FORWARD_SCROLL = 0, BACKWARD_SCROLL = 1, LEFT_SCROLL = 2, RIGHT_SCROLL = 3 };

enum tui_line_or_address_kind { LOA_LINE = 0, LOA_ADDRESS = 1 };

struct tui_line_or_address {
  tui_line_or_address_kind loa;
  union {
    int line_no;
    CORE_ADDR addr;
  } u;
};

struct tui_win_element;

struct tui_gen_win_info {
  WINDOW* curses_win;
  tui_win_type type;
  int width;
  int height;
  int origin_x;
  int origin_y;
  tui_win_element** content;
  int content_size;
  int content_shown;
  int viewport_lines;
  int last_visible_line;
  int visible;
  char* title;
};

struct tui_source_info {
  int has_locator;
  tui_gen_win_info* exec_info;
  int horizontal_offset;
  tui_line_or_address start;
  char* file_name;
};

struct reggroup;

struct tui_data_info {
  tui_win_element** other_items;
  int other_item_count;
  tui_win_element** reg_items;
  int reg_item_count;
  int reg_display_type;
  int reg_columns;
  int show_regs;
  reggroup* reg_group;
};

struct tui_command_info {
  int cursor_line;
  int cursor_col;
  int prompt_line;
};

struct tui_win_info {
  tui_gen_win_info generic;
  union {
    tui_source_info source_info;
    tui_data_info data_display_info;
    tui_command_info command_info;
  } detail;
  int may_highlight;
  int highlighted;
};

// The status line's one element.
struct tui_locator_element {
  char file_name[4096];
  char proc_name[4096];
  int line_no;
  CORE_ADDR addr;
};

// Breakpoint bits of a source or disassembly line.
enum tui_bp_flags {
  BRK_ENABLED = 1,
  BRK_DISABLED = 2,
  BRK_HIT = 4,
  BRK_CONDITIONAL = 8,
  BRK_HARDWARE = 16,
};

// One line of a source or disassembly window: its text points into the window's one line
// buffer.
struct tui_source_element {
  char* line;
  tui_line_or_address line_or_addr;
  int is_exec_point;
  int has_break;
};

// One cell of the data window: a register's name (borrowed), number, the raw bytes seen at
// the last check, whether they changed then, and the formatted text.
struct tui_data_element {
  const char* name;
  int item_no;
  int item_kind;
  unsigned char* value;
  int highlight;
  char* content;
};

// The marker of one line of an execution-information column.
constexpr int TUI_EXECINFO_SIZE = 4;

// One content element, its variant chosen by the kind of window that owns it.
struct tui_win_element {
  int highlight;
  union {
    tui_source_element source;
    tui_gen_win_info data_window;
    char* command_line;
    tui_locator_element locator;
    char simple_string[TUI_EXECINFO_SIZE];
    tui_data_element data;
  } which_element;
};

struct tui_layout_def {
  int display_mode;  // 0 source, 1 disassembly
  int split;
};

struct tui_list {
  tui_win_info* list[2];
  int count;
};

// The main windows by kind; a slot is null until that window is first made.
extern tui_win_info* tui_win_list[MAX_MAJOR_WINDOWS];
#define TUI_SRC_WIN tui_win_list[WINTYPE_SOURCE]
#define TUI_DISASM_WIN tui_win_list[WINTYPE_DISASSEMBLY]
#define TUI_DATA_WIN tui_win_list[WINTYPE_DATA]
#define TUI_CMD_WIN tui_win_list[WINTYPE_COMMAND]

int tui_win_is_source_type(tui_win_type kind);
int tui_win_is_auxillary(tui_win_type kind);

tui_win_info* tui_win_with_focus();
void tui_set_win_with_focus(tui_win_info* win);
int tui_term_height();
void tui_set_term_height_to(int height);
int tui_term_width();
void tui_set_term_width_to(int width);
tui_layout_type tui_current_layout();
void tui_set_current_layout_to(tui_layout_type layout);
int tui_default_tab_len();
void tui_set_default_tab_len(int len);
int tui_win_resized();
void tui_set_win_resized_to(int resized);
struct tui_layout_def* tui_layout_def();
tui_list* tui_source_windows();
tui_gen_win_info* tui_locator_win_info_ptr();
tui_gen_win_info* tui_source_exec_info_win_ptr();
tui_gen_win_info* tui_disassem_exec_info_win_ptr();
int tui_win_has_locator(tui_win_info* win);
void tui_set_win_highlight(tui_win_info* win, int highlight);
void set_gen_win_origin(tui_gen_win_info* win, int x, int y);

void tui_clear_source_windows();
void tui_add_to_source_windows(tui_win_info* win);
void tui_clear_source_windows_detail();
void tui_free_all_source_wins_content();

const char* tui_win_name(tui_gen_win_info* win);
tui_win_info* tui_partial_win_by_name(const char* name);
tui_win_info* tui_next_win(tui_win_info* win);
tui_win_info* tui_prev_win(tui_win_info* win);

void tui_initialize_static_data();
tui_gen_win_info* tui_alloc_generic_win_info();
tui_win_info* tui_alloc_win_info(tui_win_type kind);
void tui_init_generic_part(tui_gen_win_info* win);
void tui_clear_win_detail(tui_win_info* win);
tui_win_element** tui_alloc_content(int count, tui_win_type kind);
int tui_add_content_elements(tui_gen_win_info* win, int count);
void tui_free_win_content(tui_gen_win_info* win);
void tui_free_data_content(tui_win_element** content, int count);
void tui_del_data_windows(tui_win_element** content, int count);
void tui_free_window(tui_win_info* win);

// Forgets every window and restores the start-up state (for the unit tests, which lay
// windows out many times in one process).
void tui_reset_data_for_tests();
