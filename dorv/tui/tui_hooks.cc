// The hooks that make the windows follow the program while they are on.
#include "dorv/tui/tui_hooks.h"

#include <curses.h>

#include <cstdarg>
#include <cstdio>

#include "dorv/errors/exceptions.h"
#include "dorv/frame/frame.h"
#include "dorv/output/pager.h"
#include "dorv/output/ui_file.h"
#include "dorv/shell/init.h"
#include "dorv/shell/interps.h"
#include "dorv/shell/observer.h"
#include "dorv/symtab/pc_lookup.h"
#include "dorv/symtab/source.h"
#include "dorv/target/target.h"
#include "dorv/tui/tui.h"
#include "dorv/tui/tui_disasm.h"
#include "dorv/tui/tui_io.h"
#include "dorv/tui/tui_out.h"
#include "dorv/tui/tui_regs.h"
#include "dorv/tui/tui_stack.h"
#include "dorv/tui/tui_winsource.h"

namespace {

// Keeps a register write made while the data window is checked from starting another
// check.
int tui_refreshing_registers;
dorv_events* tui_old_event_hooks;

// A key of the answer, shown in the command window as it is typed.
int read_answer_key() {
  int key = tui_getc(stdin);
  clearerr(stdin);
  if (key == '\r') key = '\n';
  if (key != EOF && key < 0400) {
    char text[2] = {static_cast<char>(key), '\0'};
    tui_puts(text);
  }
  return key;
}

int tui_query_hook(const char* format, va_list args) {
  int answer;
  tui_reading_answer = 1;
  for (;;) {
    wrap_here("");
    dorv_flush(dorv_stdout);
    va_list copy;
    va_copy(copy, args);
    vfprintf_filtered(dorv_stdout, format, copy);
    va_end(copy);
    printf_filtered(_("(y or n) "));
    wrap_here("");
    dorv_flush(dorv_stdout);
    int key = read_answer_key();
    if (key == EOF) {
      answer = 1;
      break;
    }
    if (key != '\n') {
      int c;
      do c = read_answer_key();
      while (c != EOF && c != '\n' && c != '\r');
    }
    if (key >= 'a') key -= 040;
    if (key == 'Y') {
      answer = 1;
      break;
    }
    if (key == 'N') {
      answer = 0;
      break;
    }
    printf_filtered(_("Please answer y or n.\n"));
  }
  tui_reading_answer = 0;
  return answer;
}

ptid_t tui_target_wait_hook(ptid_t ptid, target_waitstatus* status) { return target_wait(ptid, status); }

void tui_selected_frame_level_changed_hook(int level) {
  // A frame cache flushed while the program runs selects no frame (level -1): the
  // registers cannot be read then.
  if (level < 0) return;
  frame_info* frame = deprecated_safe_get_selected_frame();
  if (frame == nullptr) return;
  symtab* s = find_pc_symtab(get_frame_pc(frame));
  if (s != nullptr) select_source_symtab(s);
  // A frame is selected in the middle of the debugger's own work (a stop, an unwind):
  // what the windows cannot show is said, not raised through it.
  dorv_exception e = try_catch(RETURN_MASK_ERROR, [&] { tui_show_frame_info(frame); });
  if (e.reason < 0) exception_print(dorv_stderr, e);
  if (TUI_DATA_WIN != nullptr && TUI_DATA_WIN->generic.visible) {
    tui_refreshing_registers = 1;
    tui_check_data_values(frame);
    tui_refreshing_registers = 0;
  }
}

void tui_print_frame_info_listing_hook(void* s, int, int, int) {
  select_source_symtab(static_cast<symtab*>(s));
  tui_show_frame_info(deprecated_safe_get_selected_frame());
  // The window shows the listing that would have ended the frame's row (after the pc of a
  // stop inside a statement): the next listing row starts afresh and moves the window too.
  if (tui_out != nullptr) tui_out_end_row(tui_out);
}

void tui_register_changed_hook(int) {
  if (tui_refreshing_registers) return;
  tui_refreshing_registers = 1;
  tui_check_data_values(deprecated_safe_get_selected_frame());
  tui_refreshing_registers = 0;
}

void tui_detach_hook() {
  tui_show_frame_info(nullptr);
  tui_display_main();
}

void tui_breakpoint_event(int) { tui_update_all_breakpoint_info(); }
// A breakpoint is told deleted while it is still in the chain.
void tui_breakpoint_deleted(int number) {
  tui_deleted_breakpoint = number;
  tui_update_all_breakpoint_info();
  tui_deleted_breakpoint = 0;
}
void tui_event_default(int) {}

dorv_events tui_event_hooks = {
    tui_breakpoint_event, tui_breakpoint_deleted, tui_breakpoint_event,
    tui_event_default,    tui_event_default,    tui_event_default,
    nullptr,
};

void tui_new_objfile_hook(objfile*) {
  if (tui_active) tui_display_main();
}

}  // namespace

void tui_install_hooks() {
  deprecated_target_wait_hook = tui_target_wait_hook;
  deprecated_selected_frame_level_changed_hook = tui_selected_frame_level_changed_hook;
  deprecated_print_frame_info_listing_hook = tui_print_frame_info_listing_hook;
  deprecated_query_hook = tui_query_hook;
  deprecated_register_changed_hook = tui_register_changed_hook;
  deprecated_detach_hook = tui_detach_hook;
  tui_old_event_hooks = deprecated_set_dorv_event_hooks(&tui_event_hooks);
}

void tui_remove_hooks() {
  deprecated_target_wait_hook = nullptr;
  deprecated_selected_frame_level_changed_hook = nullptr;
  deprecated_print_frame_info_listing_hook = nullptr;
  deprecated_query_hook = nullptr;
  deprecated_register_changed_hook = nullptr;
  deprecated_detach_hook = nullptr;
  deprecated_set_dorv_event_hooks(tui_old_event_hooks);
}

void _initialize_tui_hooks() { observer_attach_new_objfile(tui_new_objfile_hook); }
