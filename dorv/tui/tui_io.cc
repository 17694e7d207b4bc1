// Command-window I/O. The line editor writes into a pipe whose read end the event loop
// watches, so that its output reaches the screen only through curses; keys are read
// from the command window's curses window, and the input line is drawn there.
#include "dorv/tui/tui_io.h"

#include <curses.h>
#include <fcntl.h>
#include <sys/ioctl.h>
#include <readline/readline.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <cstdlib>
#include <cstring>

#include "dorv/errors/errors.h"
#include "dorv/output/pager.h"
#include "dorv/output/ui_file.h"
#include "dorv/output/ui_out.h"
#include "dorv/shell/event_loop.h"
#include "dorv/shell/interps.h"
#include "dorv/shell/top.h"
#include "dorv/text/utils.h"
#include "dorv/shell/init.h"
#include "dorv/tui/tui.h"
#include "dorv/tui/tui_data.h"
#include "dorv/tui/tui_keys.h"
#include "dorv/tui/tui_layout.h"
#include "dorv/tui/tui_out.h"
#include "dorv/tui/tui_win.h"

ui_out* tui_out;
ui_out* tui_old_uiout;
int tui_reading_answer;

namespace {

ui_file* tui_stdout;
ui_file* tui_stderr;
ui_file* tui_old_stdout;
ui_file* tui_old_stderr;
ui_out* tui_old_current_uiout;
ui_file* tui_old_console_stream;
rl_voidfunc_t* tui_old_rl_redisplay_function;
rl_vintfunc_t* tui_old_rl_prep_terminal;
rl_voidfunc_t* tui_old_rl_deprep_terminal;
rl_getc_func_t* tui_old_rl_getc_function;
FILE* tui_old_rl_outstream;
int tui_old_readline_echoing_p;
rl_hook_func_t* tui_old_rl_input_available_hook;
int tui_readline_pipe[2];
FILE* tui_rl_outstream;
char* tui_rl_saved_prompt;
int annotation_counter = -1;
// Marked by the SIGWINCH and SIGCONT handlers; served by the event loop at the prompt.
async_signal_handler* tui_resize_token;

// A text-window stream: a file kind shows what is written in the command window, a
// string kind collects it.
int tui_file_magic;
enum tui_file_kind { TUI_FILE_KIND = 0, TUI_STRING_KIND = 1 };

struct tui_file_data {
  int* magic;
  tui_file_kind kind;
  FILE* stream;
  char* buffer;
  int buffer_size;
};

tui_file_data* checked(ui_file* file, const char* op) {
  auto* data = static_cast<tui_file_data*>(ui_file_data(file));
  if (data == nullptr || data->magic != &tui_file_magic)
    internal_error(__FILE__, __LINE__, "%s: bad magic number", op);
  return data;
}

void tui_file_fputs(const char* text, ui_file* file) {
  auto* data = static_cast<tui_file_data*>(ui_file_data(file));
  if (data->kind == TUI_STRING_KIND) {
    tui_file_adjust_strbuf(strlen(text), file);
    strcat(data->buffer, text);
  } else {
    tui_puts(text);
  }
}
int tui_file_isatty(ui_file* file) {
  tui_file_data* data = checked(file, "tui_file_isatty");
  return data->kind == TUI_FILE_KIND ? isatty(fileno(data->stream)) : 0;
}
void tui_file_flush(ui_file* file) {
  tui_file_data* data = checked(file, "tui_file_flush");
  if (data->kind == TUI_FILE_KIND) fflush(data->stream);
}
void tui_file_rewind(ui_file* file) {
  tui_file_data* data = checked(file, "tui_file_rewind");
  if (data->kind == TUI_STRING_KIND && data->buffer != nullptr) data->buffer[0] = '\0';
}
void tui_file_put(ui_file* file, ui_file_put_method_ftype* write, void* dest) {
  tui_file_data* data = checked(file, "tui_file_put");
  if (data->kind == TUI_STRING_KIND && data->buffer != nullptr)
    write(dest, data->buffer, strlen(data->buffer));
}
void tui_file_delete(ui_file* file) {
  tui_file_data* data = checked(file, "tui_file_delete");
  if (data->kind == TUI_STRING_KIND) xfree(data->buffer);
  xfree(data);
}

ui_file* tui_file_new(tui_file_kind kind, FILE* stream, int size) {
  ui_file* file = ui_file_new();
  auto* data = static_cast<tui_file_data*>(xmalloc(sizeof(tui_file_data)));
  data->magic = &tui_file_magic;
  data->kind = kind;
  data->stream = stream;
  data->buffer = nullptr;
  data->buffer_size = 0;
  if (kind == TUI_STRING_KIND && size > 0) {
    data->buffer = static_cast<char*>(xmalloc(size + 1));
    data->buffer[0] = '\0';
    data->buffer_size = size;
  }
  set_ui_file_data(file, data, tui_file_delete);
  set_ui_file_fputs(file, tui_file_fputs);
  set_ui_file_flush(file, tui_file_flush);
  set_ui_file_isatty(file, tui_file_isatty);
  set_ui_file_rewind(file, tui_file_rewind);
  set_ui_file_put(file, tui_file_put);
  return file;
}

void tui_readline_output(int, void*) {
  char buffer[256];
  ssize_t size = read(tui_readline_pipe[0], buffer, sizeof buffer - 1);
  if (size > 0 && tui_active) {
    buffer[size] = '\0';
    tui_puts(buffer);
  }
}

// The line editor takes keys typed ahead into the line without drawing it first; the
// newline's echo would then come before the line it ends. Keys are taken one at a time.
int tui_no_typeahead() { return 0; }

void tui_prep_terminal(int) {
  xfree(tui_rl_saved_prompt);
  tui_rl_saved_prompt = xstrdup(rl_prompt != nullptr ? rl_prompt : "");
}

void tui_deprep_terminal() {}

void tui_cont_sig(int) {
  // Only a mark: the repaint runs from the event loop or the next key read.
  tui_note_resize();
  signal(SIGCONT, tui_cont_sig);
}

WINDOW* command_curses_win() { return TUI_CMD_WIN != nullptr ? TUI_CMD_WIN->generic.curses_win : nullptr; }

// The windows take the terminal's new size.
void follow_resize() {
  tui_resize_all();
  tui_refresh_all_win();
  tui_set_win_resized_to(0);
}

// A new size (or a return from the background) noticed while the prompt waits for a key:
// the windows follow at once and the prompt with the line typed so far is drawn again, so
// no key is spent on the repaint.
void tui_resize_at_prompt(dorv_client_data) {
  if (!tui_active || !tui_win_resized()) return;
  follow_resize();
  // The Return a user gives to see the new size repeats nothing.
  dont_repeat();
  WINDOW* w = command_curses_win();
  if (w == nullptr) return;
  tui_command_info& cmd = TUI_CMD_WIN->detail.command_info;
  // The command window was made anew: the prompt goes on a line it still has.
  cmd.prompt_line = std::clamp(cmd.prompt_line, 0, std::max(0, getmaxy(w) - 1));
  tui_redisplay_readline();
}

int tui_handle_resize_during_io(int key) {
  if (!tui_win_resized()) return key;
  follow_resize();
  dont_repeat();
  return '\n';
}

}  // namespace

int tui_getc(FILE*) {
  tui_readline_output(0, nullptr);
  WINDOW* w = command_curses_win();
  if (w == nullptr) return EOF;
  int key = wgetch(w);
  // Curses reports each size it takes (ours too, after resizeterm) with a KEY_RESIZE of its
  // own: a notice, not a key of the line.
  while (key == KEY_RESIZE) {
    tui_resize_at_prompt(nullptr);
    w = command_curses_win();
    if (w == nullptr) return EOF;
    key = wgetch(w);
  }
  key = tui_handle_resize_during_io(key);
  // A new size makes the command window anew.
  w = command_curses_win();
  if (w == nullptr) return EOF;
  // A query shows its answer itself.
  if ((key == '\n' || key == '\r') && !tui_reading_answer) {
    if (rl_end > 0) {
      tui_puts("\n");
    } else {
      // An empty line repeats the last command: the prompt is drawn again on its line.
      wmove(w, TUI_CMD_WIN->detail.command_info.prompt_line, 0);
      wclrtoeol(w);
      wrefresh(w);
      napms(20);
    }
  }
  if (key_is_command_char(key)) key = tui_dispatch_ctrl_char(key);
  if (key == '\n' || key == '\r' || key == '\f') TUI_CMD_WIN->detail.command_info.cursor_col = 0;
  if (key == KEY_BACKSPACE) return '\b';
  return key;
}

namespace {

void add_shown_char(WINDOW* w, int c) {
  if (c == 127) {
    waddstr(w, "^?");
  } else if (c < 32 && c != '\n') {
    waddch(w, '^');
    waddch(w, c + 64);
  } else {
    waddch(w, c);
  }
}

}  // namespace

int tui_annotation_filter(int c, int* counter) {
  if (c == 26) {
    (*counter)++;
    return 0;
  }
  if (*counter == 1) {
    if (c == '\n') *counter = -1;
    return 0;
  }
  *counter = -1;
  return 1;
}

void tui_puts(const char* text) {
  WINDOW* w = command_curses_win();
  if (w == nullptr) return;
  for (const char* p = text; *p != '\0'; p++)
    if (tui_annotation_filter(static_cast<unsigned char>(*p), &annotation_counter)) waddch(w, *p);
  tui_command_info& cmd = TUI_CMD_WIN->detail.command_info;
  getyx(w, cmd.cursor_line, cmd.cursor_col);
  cmd.prompt_line = cmd.cursor_line;
  wrefresh(w);
  fflush(stdout);
}

void tui_redisplay_readline() {
  WINDOW* w = command_curses_win();
  if (w == nullptr) return;
  tui_command_info& cmd = TUI_CMD_WIN->detail.command_info;
  if (tui_current_key_mode == KEYMODE_ONE_COMMAND && rl_end == 0) tui_set_key_mode(KEYMODE_SINGLE_KEY);
  const char* prompt = tui_current_key_mode == KEYMODE_SINGLE_KEY || tui_rl_saved_prompt == nullptr
                           ? ""
                           : tui_rl_saved_prompt;
  int height = 1, prev_col = 0, line, col;
  int cursor_line = -1, cursor_col = -1;
  wmove(w, cmd.prompt_line, 0);
  for (const char* p = prompt; *p != '\0'; p++) {
    waddch(w, static_cast<unsigned char>(*p));
    getyx(w, line, col);
    if (col < prev_col) height++;
    prev_col = col;
  }
  for (int i = 0; i < rl_end; i++) {
    if (i == rl_point) getyx(w, cursor_line, cursor_col);
    int c = static_cast<unsigned char>(rl_line_buffer[i]);
    add_shown_char(w, c);
    getyx(w, line, col);
    if (c == '\n') {
      cmd.prompt_line = line;
      cmd.cursor_col = col;
    }
    if (col < prev_col) height++;
    prev_col = col;
  }
  wclrtobot(w);
  getyx(w, cmd.prompt_line, cmd.cursor_col);
  if (cursor_col >= 0) {
    wmove(w, cursor_line, cursor_col);
    cmd.cursor_line = cursor_line;
    cmd.cursor_col = cursor_col;
  }
  cmd.prompt_line -= height - 1;
  wrefresh(w);
  fflush(stdout);
}

ui_file* tui_fileopen(FILE* stream) { return tui_file_new(TUI_FILE_KIND, stream, 0); }
ui_file* tui_sfileopen(int size) { return tui_file_new(TUI_STRING_KIND, nullptr, size); }

char* tui_file_get_strbuf(ui_file* file) { return checked(file, "tui_file_get_strbuf")->buffer; }

void tui_file_adjust_strbuf(int n, ui_file* file) {
  tui_file_data* data = checked(file, "tui_file_adjust_strbuf");
  if (data->kind != TUI_STRING_KIND) return;
  if (data->buffer == nullptr) {
    data->buffer = static_cast<char*>(xmalloc(n + 1));
    data->buffer[0] = '\0';
    data->buffer_size = n;
    return;
  }
  int length = strlen(data->buffer);
  if (length + n + 1 > data->buffer_size) {
    data->buffer_size = length + n + 1;
    data->buffer = static_cast<char*>(xrealloc(data->buffer, data->buffer_size + 1));
  }
}

void tui_note_resize() {
  tui_set_win_resized_to(1);
  if (tui_resize_token != nullptr) mark_async_signal_handler(tui_resize_token);
}

void tui_check_terminal_size() {
  struct winsize size;
  if (ioctl(STDOUT_FILENO, TIOCGWINSZ, &size) != 0 || size.ws_row == 0 || size.ws_col == 0) return;
  if (size.ws_row != tui_term_height() || size.ws_col != tui_term_width()) tui_note_resize();
}

void tui_initialize_io() {
  tui_old_uiout = cli_uiout;
  if (tui_stdout != nullptr) return;
  tui_resize_token = create_async_signal_handler(tui_resize_at_prompt, nullptr);
  signal(SIGCONT, tui_cont_sig);
  tui_stdout = tui_fileopen(stdout);
  tui_stderr = tui_fileopen(stderr);
  if (pipe(tui_readline_pipe) != 0) {
    fprintf_unfiltered(dorv_stderr, "Cannot create pipe for readline");
    exit(1);
  }
  tui_rl_outstream = fdopen(tui_readline_pipe[1], "w");
  if (tui_rl_outstream == nullptr) {
    fprintf_unfiltered(dorv_stderr, "Cannot redirect readline output");
    exit(1);
  }
  setvbuf(tui_rl_outstream, nullptr, _IOLBF, BUFSIZ);
  fcntl(tui_readline_pipe[0], F_SETFL, fcntl(tui_readline_pipe[0], F_GETFL) | O_NONBLOCK);
  fcntl(tui_readline_pipe[0], F_SETFD, FD_CLOEXEC);
  fcntl(tui_readline_pipe[1], F_SETFD, FD_CLOEXEC);
  add_file_handler(tui_readline_pipe[0], tui_readline_output, nullptr);
}

void tui_setup_io(int mode) {
  if (mode) {
    tui_old_rl_redisplay_function = rl_redisplay_function;
    tui_old_rl_prep_terminal = rl_prep_term_function;
    tui_old_rl_deprep_terminal = rl_deprep_term_function;
    tui_old_rl_getc_function = rl_getc_function;
    tui_old_rl_outstream = rl_outstream;
    tui_old_readline_echoing_p = rl_tty_set_echoing(0);
    tui_old_rl_input_available_hook = rl_input_available_hook;
    rl_input_available_hook = tui_no_typeahead;
    rl_redisplay_function = tui_redisplay_readline;
    rl_prep_term_function = tui_prep_terminal;
    rl_deprep_term_function = tui_deprep_terminal;
    rl_getc_function = tui_getc;
    rl_outstream = tui_rl_outstream;
    rl_prompt = nullptr;
    rl_completion_display_matches_hook = tui_rl_display_match_list;
    rl_already_prompted = 0;

    tui_old_stdout = dorv_stdout;
    tui_old_stderr = dorv_stderr;
    tui_old_current_uiout = uiout;
    dorv_stdout = tui_stdout;
    dorv_stdlog = tui_stdout;
    dorv_stderr = tui_stderr;
    dorv_stdtarg = tui_stderr;
    // The command loop makes the interpreter's console object current before each
    // command: while the windows are on, that object writes into the command window.
    tui_old_console_stream = cli_out_set_stream(tui_old_uiout, tui_stdout);
    tui_out_set_windows(tui_out, 1);
    uiout = tui_out;
  } else {
    dorv_stdout = tui_old_stdout;
    dorv_stdlog = tui_old_stdout;
    dorv_stderr = tui_old_stderr;
    dorv_stdtarg = tui_old_stderr;
    cli_out_set_stream(tui_old_uiout, tui_old_console_stream);
    tui_out_set_windows(tui_out, 0);
    uiout = tui_out;
    rl_input_available_hook = tui_old_rl_input_available_hook;
    rl_redisplay_function = tui_old_rl_redisplay_function;
    rl_prep_term_function = tui_old_rl_prep_terminal;
    rl_deprep_term_function = tui_old_rl_deprep_terminal;
    rl_getc_function = tui_old_rl_getc_function;
    rl_outstream = tui_old_rl_outstream;
    rl_tty_set_echoing(tui_old_readline_echoing_p);
    rl_completion_display_matches_hook = nullptr;
    rl_already_prompted = 0;
  }
  if (tui_screen_started) savetty();
}
void _initialize_tui_out() {}
