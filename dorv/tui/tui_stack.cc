// The status line and the windows following the selected frame.
#include "dorv/tui/tui_stack.h"

#include <curses.h>

#include <algorithm>
#include <cstring>

#include "dorv/cli/command.h"
#include "dorv/errors/errors.h"
#include "dorv/frame/frame.h"
#include "dorv/output/pager.h"
#include "dorv/output/ui_file.h"
#include "dorv/print/printcmd.h"
#include "dorv/shell/init.h"
#include "dorv/shell/top.h"
#include "dorv/symtab/block.h"
#include "dorv/symtab/symtab.h"
#include "dorv/target/ptid.h"
#include "dorv/target/target.h"
#include "dorv/text/utils.h"
#include "dorv/tui/tui.h"
#include "dorv/tui/tui_disasm.h"
#include "dorv/tui/tui_keys.h"
#include "dorv/tui/tui_layout.h"
#include "dorv/tui/tui_source.h"
#include "dorv/tui/tui_winsource.h"

namespace {

// Composes the status line and brings the source and disassembly windows to a frame. The locator's
// element is the shared record: the setters write it, tui_show_locator_content draws it, and
// tui_show_frame_info reads it back to place each window. Fitting the fields into the width is
// done by tui_format_status_line on plain values, while tui_make_status_line gathers them from the
// target, the inferior and the element.
constexpr int kMaxTargetWidth = 10;
constexpr int kMaxPidWidth = 14;
constexpr int kMinLineWidth = 4;
constexpr int kMinProcWidth = 12;
constexpr int kSingleKeyWidth = 12;

// Appends a formatted piece, the whole line never growing past WIDTH characters.
void append(std::string& line, int width, const char* piece) {
  // Returning once the line is full also keeps the subtraction below positive; a negative result
  // would turn into a huge size_t.
  if (static_cast<int>(line.size()) >= width) return;
  line.append(piece, std::min<size_t>(strlen(piece), width - line.size()));
}

void copy_name(char* to, const char* from) {
  to[0] = '\0';
  // The destination needs room for 4096 bytes, counting the terminator that strncat adds. A null
  // name becomes an empty string.
  if (from != nullptr) strncat(to, from, 4095);
}

}  // namespace

std::string tui_format_status_line(int width, int single_key, const char* target, const char* process,
                                   const char* proc_name, int line_no, const char* address) {
  char line_text[16];
  if (line_no > 0)
    xsnprintf(line_text, sizeof line_text, "%d", line_no);
  else
    strcpy(line_text, "??");
  int target_width = std::min<int>(strlen(target), kMaxTargetWidth);
  int pid_width = std::min<int>(strlen(process), kMaxPidWidth);
  int line_width = std::max<int>(strlen(line_text), kMinLineWidth);
  int pc_width = strlen(address);
  // The labels and the spaces between fields take 18 columns, and 19 leaves one spare. At width 80
  // with fields of 6, 12, 4 and 8 columns, the procedure name gets 80 - 49 = 31.
  int proc_width = width - (target_width + pid_width + line_width + pc_width + 19);
  if (single_key) proc_width -= kSingleKeyWidth;
  // Fields are given up in a fixed order, target, process, address, then line, until the name has
  // room, each giving back its own width and its separators or label. With the same fields at
  // width 50 the name starts at 1, gains 7 from the target and 13 from the process, and stops at
  // 21 with the address kept.
  if (proc_width < kMinProcWidth) {
    proc_width += target_width + 1;
    target_width = 0;
    if (proc_width < kMinProcWidth) {
      proc_width += pid_width + 1;
      pid_width = 0;
      // Unlike the two tests above, this one also drops the address when the name has exactly the
      // minimum width.
      if (proc_width <= kMinProcWidth) {
        proc_width += pc_width + 5;
        pc_width = 0;
        if (proc_width < 0) {
          proc_width += line_width + 7;
          line_width = 0;
          if (proc_width < 0) proc_width = 0;
        }
      }
    }
  }

  std::string line;
  // Formats into a temporary string that is freed here, and goes through append so that no piece
  // can exceed the width.
  auto piece = [&](const char* format, auto... args) {
    char* text = xstrprintf(format, args...);
    append(line, width, text);
    xfree(text);
  };
  // A negative field width left-justifies and the precision cuts, so the field takes exactly
  // target_width columns whatever the length of the string.
  if (target_width > 0) piece("%*.*s ", -target_width, target_width, target);
  if (pid_width > 0) piece("%*.*s ", -pid_width, pid_width, process);
  if (single_key) {
    append(line, width, "(SingleKey)");
    append(line, width, " ");
  }
  if (proc_width > 0) {
    // A name too long is cut one character short to make room for a star: at width 12,
    // "frame_command_core" shows as "frame_comma*".
    if (static_cast<int>(strlen(proc_name)) > proc_width)
      piece("%s%*.*s* ", "In: ", 1 - proc_width, proc_width - 1, proc_name);
    else
      piece("%s%*.*s ", "In: ", -proc_width, proc_width, proc_name);
  }
  if (line_width > 0) piece("%s%*.*s ", "Line: ", -line_width, line_width, line_text);
  if (pc_width > 0) {
    append(line, width, "PC: ");
    append(line, width, address);
  }
  // Padding to the full width makes the standout bar reach the right edge.
  if (static_cast<int>(line.size()) < width) line.resize(width, ' ');
  return line;
}

// The result is a fresh copy that the caller releases with xfree.
char* tui_make_status_line(tui_locator_element* element) {
  const char* target = current_target.to_shortname != nullptr ? current_target.to_shortname : "";
  const char* process =
      ptid_equal(inferior_ptid, null_ptid) ? "No process" : target_pid_to_str(inferior_ptid);
  ui_file* stream = mem_fileopen();
  fputs_unfiltered(paddress(element->addr), stream);
  long length;
  char* address = ui_file_xstrdup(stream, &length);
  ui_file_delete(stream);
  std::string line = tui_format_status_line(tui_term_width(), tui_current_key_mode == KEYMODE_SINGLE_KEY,
                                            target, process != nullptr ? process : "", element->proc_name,
                                            element->line_no, address);
  xfree(address);
  return xstrdup(line.c_str());
}

tui_locator_element* tui_locator() {
  tui_gen_win_info* locator = tui_locator_win_info_ptr();
  if (locator->content == nullptr) {
    locator->content = tui_alloc_content(1, WINTYPE_LOCATOR);
    locator->content_size = 1;
  }
  return &locator->content[0]->which_element.locator;
}

void tui_show_locator_content() {
  tui_gen_win_info* locator = tui_locator_win_info_ptr();
  // Without a curses window nothing is drawn, but the element keeps its fields for a later call.
  if (locator->curses_win == nullptr) return;
  char* line = tui_make_status_line(tui_locator());
  WINDOW* w = locator->curses_win;
  wattron(w, A_STANDOUT);
  mvwaddstr(w, 0, 0, line);
  wclrtoeol(w);
  wattroff(w, A_STANDOUT);
  tui_refresh_win(locator);
  wmove(w, 0, 0);
  xfree(line);
  locator->content_shown = 1;
}

void tui_set_locator_filename(const char* file_name) {
  copy_name(tui_locator()->file_name, file_name);
}

void tui_set_locator_info(const char* file_name, const char* proc_name, int line_no, CORE_ADDR addr) {
  tui_locator_element* element = tui_locator();
  copy_name(element->proc_name, proc_name);
  element->line_no = line_no;
  element->addr = addr;
  tui_set_locator_filename(file_name);
}

void tui_update_locator_filename(const char* file_name) {
  tui_set_locator_filename(file_name);
  tui_show_locator_content();
}

const char* tui_get_function_from_frame(frame_info* frame) {
  // The result lives in a static buffer that the next call overwrites, so callers must copy it, as
  // tui_set_locator_info does.
  static char name[256];
  ui_file* stream = mem_fileopen();
  print_address_symbolic(get_frame_pc(frame), stream, demangle, "");
  long length;
  char* text = ui_file_xstrdup(stream, &length);
  ui_file_delete(stream);
  // Strips the symbolic form down to the bare name: "<main+4>" becomes "main" and "<foo(int)+8>"
  // becomes "foo". The cut at '(' is tried first, '>' is the fallback, and any offset after '+'
  // goes last.
  const char* p = text[0] == '<' ? text + 1 : text;
  name[0] = '\0';
  strncat(name, p, sizeof name - 1);
  char* end = strchr(name, '(');
  if (end == nullptr) end = strchr(name, '>');
  if (end != nullptr) *end = '\0';
  end = strchr(name, '+');
  if (end != nullptr) *end = '\0';
  xfree(text);
  return name;
}

void tui_show_frame_info(frame_info* frame) {
  tui_list* list = tui_source_windows();
  // With no frame the locator is emptied and each source-type window is cleared.
  if (frame == nullptr) {
    tui_set_locator_info(nullptr, nullptr, 0, 0);
    tui_show_locator_content();
    for (int i = 0; i < list->count; i++) {
      tui_clear_source_content(list->list[i], 1);
      tui_update_exec_info(list->list[i]);
    }
    return;
  }
  symtab_and_line sal;
  find_frame_sal(frame, &sal);
  // This must be asked before tui_set_locator_info below, because the answer compares against the
  // file name still held by the locator.
  int source_already_displayed = sal.symtab != nullptr && tui_source_is_displayed(sal.symtab->filename);
  CORE_ADDR pc = get_frame_pc(frame);
  tui_set_locator_info(sal.symtab != nullptr ? sal.symtab->filename : "??", tui_get_function_from_frame(frame),
                       sal.line, pc);
  tui_show_locator_content();
  tui_locator_element* locator = tui_locator();
  for (int i = 0; i < list->count; i++) {
    tui_win_info* win = list->list[i];
    tui_line_or_address position;
    if (win == TUI_SRC_WIN) {
      int start_line = std::max(locator->line_no - win->generic.viewport_lines / 2 + 1, 1);
      position.loa = LOA_LINE;
      // When the same file is shown and the line is already visible, only the execution mark moves
      // and the text stays still; otherwise the window is filled again from start_line.
      if (source_already_displayed && tui_line_is_displayed(locator->line_no, win, 1)) {
        position.u.line_no = locator->line_no;
        tui_set_is_exec_point_at(position, win);
      } else {
        position.u.line_no = start_line;
        tui_update_source_window(win, sal.symtab, position, 1);
      }
    } else {
      CORE_ADDR low;
      // The function's low address is needed to choose where disassembly starts, so a pc outside
      // any known function ends the update with an error.
      if (find_pc_partial_function(pc, nullptr, &low, nullptr) == 0)
        error(_("No function contains program counter for selected frame."));
      position.loa = LOA_ADDRESS;
      if (tui_addr_is_displayed(locator->addr, win, 1)) {
        position.u.addr = pc;
        tui_set_is_exec_point_at(position, win);
      } else {
        position.u.addr = tui_get_low_disassembly_address(low, pc);
        tui_update_source_window(win, sal.symtab, position, 1);
      }
    }
    tui_update_exec_info(win);
  }
}

namespace {

// Runs the ordinary command, so the selected frame itself goes back to the innermost one rather
// than just the display.
void tui_update_command(char*, int from_tty) {
  char command[] = "frame 0";
  execute_command(command, from_tty);
}

}  // namespace

void _initialize_tui_stack() {
  add_com("update", class_tui, tui_update_command,
          _("Update the source window and locator to display the current execution point.\n"));
}
