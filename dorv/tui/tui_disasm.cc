// The disassembly window's content.
#include "dorv/tui/tui_disasm.h"

#include <cstring>
#include <string>
#include <vector>

#include "dorv/errors/exceptions.h"
#include "dorv/objfiles/minsyms.h"
#include "dorv/output/pager.h"
#include "dorv/output/ui_file.h"
#include "dorv/print/disasm.h"
#include "dorv/print/printcmd.h"
#include "dorv/symtab/pc_lookup.h"
#include "dorv/symtab/source.h"
#include "dorv/text/utils.h"
#include "dorv/tui/tui_layout.h"
#include "dorv/tui/tui_stack.h"
#include "dorv/tui/tui_win.h"
#include "dorv/tui/tui_winsource.h"

namespace {

// Fills the disassembly window and works out which address its first line should have.
// Instructions are decoded into asm_line records, which tui_set_disassem_content() lays out as
// text in the window's content. Since instructions can only be decoded forwards, moving back means
// starting at an earlier symbol and decoding up to the target, with a ring of records keeping the
// latest lines. The show and scroll functions choose an address and hand it to the source-window
// update functions.
struct asm_line {
  CORE_ADDR addr;
  std::string addr_string;
  std::string insn;
};

// Rewinds the stream after copying its text, so that the next print starts empty;
// tui_disassemble() uses one stream for both parts of a line.
std::string stream_text(ui_file* stream) {
  long length;
  char* text = ui_file_xstrdup(stream, &length);
  std::string result(text);
  xfree(text);
  ui_file_rewind(stream);
  return result;
}

// Disassembles COUNT instructions from PC into LINES from index FIRST on (wrapping in a
// ring of LINES' size) and returns the address after the last.
CORE_ADDR tui_disassemble(std::vector<asm_line>& lines, size_t first, CORE_ADDR pc, int count) {
  ui_file* stream = mem_fileopen();
  cleanup* chain = make_cleanup_ui_file_delete(stream);
  for (int i = 0; i < count; i++) {
    asm_line& line = lines[(first + i) % lines.size()];
    print_address(pc, stream);
    line.addr_string = stream_text(stream);
    line.addr = pc;
    pc += dorv_print_insn(pc, stream, nullptr);
    line.insn = stream_text(stream);
  }
  do_cleanups(chain);
  return pc;
}

// The minimal symbol holding ADDRESS, or the one before the alignment padding that holds
// it: symbols with sizes cover no padding.
minimal_symbol* preceding_symbol(CORE_ADDR address) {
  constexpr int kMaxPadding = 64;
  for (int back = 0; back <= kMaxPadding && back <= static_cast<int>(address); back++) {
    minimal_symbol* msymbol = lookup_minimal_symbol_by_pc(address - back);
    if (msymbol != nullptr) return msymbol;
  }
  return nullptr;
}

// The current source file wins; PC is looked up only when there is none.
symtab* current_symtab_or(CORE_ADDR pc) {
  symtab_and_line cursal = get_current_source_symtab_and_line();
  return cursal.symtab != nullptr ? cursal.symtab : find_pc_symtab(pc);
}

}  // namespace

// Counts PC as line one: with 4-byte instructions, N = 3 gives PC + 8, and N of 0, 1 or -1 gives
// PC. For a negative N the result is the top line of a listing of -N lines that has PC on its
// last.
CORE_ADDR tui_find_disassembly_address(CORE_ADDR pc, int n) {
  int max_lines = n < 0 ? -n : n;
  if (max_lines <= 1) return pc;
  std::vector<asm_line> lines(max_lines);
  if (n > 0) {
    tui_disassemble(lines, 0, pc, max_lines);
    return lines[max_lines - 1].addr;
  }
  CORE_ADDR new_low = pc;
  CORE_ADDR last_addr;
  minimal_symbol* msymbol;
  do {
    CORE_ADDR before = new_low;
    // An instruction takes at least one byte, so going back max_lines bytes is a first guess; each
    // further pass starts from a lower symbol while the last line still lies beyond PC.
    new_low -= max_lines;
    msymbol = preceding_symbol(new_low);
    if (msymbol != nullptr)
      new_low = SYMBOL_VALUE_ADDRESS(msymbol);
    else
      new_low += max_lines;
    tui_disassemble(lines, 0, new_low, max_lines);
    last_addr = lines[max_lines - 1].addr;
    // A symbol no lower than where the search stood would go round for ever.
    if (new_low >= before) break;
  } while (last_addr > pc && msymbol != nullptr);

  // POS is the newest line in the ring. Say four lines, 4-byte instructions, a symbol at 0x100 and
  // PC 0x120: the first pass holds 0x100 to 0x10c, and the loop then overwrites the oldest line
  // each time until the ring holds 0x114 to 0x120.
  size_t pos = max_lines - 1;
  if (last_addr < pc) {
    CORE_ADDR next_addr = tui_disassemble(lines, pos, last_addr, 1);
    for (;;) {
      // Stops once the newest line covers PC, or when decoding no longer moves forward.
      if (next_addr > pc || next_addr <= last_addr) break;
      pos = (pos + 1) % max_lines;
      last_addr = next_addr;
      next_addr = tui_disassemble(lines, pos, last_addr, 1);
    }
  }
  // The slot after the newest is the oldest, 0x114 in the example. If no step was taken, this is
  // slot 0.
  return lines[(pos + 1) % max_lines].addr;
}

// Half a default viewport goes back from PC, but not below LOW: a height of 20 starts the window
// nine instructions before PC.
CORE_ADDR tui_get_low_disassembly_address(CORE_ADDR low, CORE_ADDR pc) {
  int half = tui_default_win_viewport_height(WINTYPE_DISASSEMBLY, LAYOUT_DISASSEMBLY_COMMAND) / 2;
  CORE_ADDR start = tui_find_disassembly_address(pc, -half);
  return start < low ? low : start;
}

// Returns 0 once the content is filled and 1 if it could not be.
int tui_set_disassem_content(CORE_ADDR pc) {
  tui_win_info* win = TUI_DISASM_WIN;
  if (win == nullptr || pc == 0) return 1;
  if (tui_alloc_source_buffer(win) != 0) return 1;
  tui_source_info& source = win->detail.source_info;
  source.start.loa = LOA_ADDRESS;
  source.start.u.addr = pc;
  CORE_ADDR cur_pc = tui_locator()->addr;
  int max_lines = win->generic.height - 2;
  // A negative count would turn into a huge size for the vector below.
  if (max_lines <= 0) return 1;
  std::vector<asm_line> lines(max_lines);
  tui_disassemble(lines, 0, pc, max_lines);

  size_t addr_size = 0;
  for (const asm_line& line : lines) addr_size = std::max(addr_size, line.addr_string.size());
  int tab_len = tui_default_tab_len();
  // The column is the first tab stop past the longest address, so a blank always separates the
  // two: with tabs of 8, lengths 13 and 16 give columns 16 and 24.
  size_t insn_pos = (addr_size / tab_len + 1) * tab_len;
  int offset = source.horizontal_offset;
  // Cutting at width - 2 + offset and then skipping offset characters leaves at most width - 2 to
  // copy.
  size_t limit = win->generic.width - 2 + offset;
  for (int i = 0; i < max_lines; i++) {
    std::string text = lines[i].addr_string;
    text.resize(std::max(insn_pos, text.size()), ' ');
    text += lines[i].insn;
    if (text.size() > limit) text.resize(limit);
    tui_source_element& element = win->generic.content[i]->which_element.source;
    strcpy(element.line, static_cast<int>(text.size()) > offset ? text.c_str() + offset : "");
    element.line_or_addr.loa = LOA_ADDRESS;
    element.line_or_addr.u.addr = lines[i].addr;
    element.is_exec_point = lines[i].addr == cur_pc;
  }
  win->generic.content_size = max_lines;
  return 0;
}

void tui_show_disassem(CORE_ADDR address) {
  tui_add_win_to_layout(WINTYPE_DISASSEMBLY);
  tui_line_or_address position;
  position.loa = LOA_ADDRESS;
  position.u.addr = address;
  tui_win_info* focus = tui_win_with_focus();
  tui_update_source_window(TUI_DISASM_WIN, find_pc_symtab(address), position, 0);
  // Outside the split layout, focus held by the source window moves to the disassembly.
  if (tui_current_layout() != LAYOUT_SPLIT && focus == TUI_SRC_WIN) tui_set_win_focus_to(TUI_DISASM_WIN);
}

void tui_show_disassem_and_update_source(CORE_ADDR address) {
  tui_show_disassem(address);
  if (tui_current_layout() != LAYOUT_SPLIT) return;
  symtab_and_line sal = find_pc_line(address, 0);
  tui_line_or_address position;
  position.loa = LOA_LINE;
  position.u.line_no = sal.line;
  tui_update_source_window(TUI_SRC_WIN, sal.symtab, position, 1);
  if (sal.symtab != nullptr) {
    set_current_source_symtab_and_line(&sal);
    tui_update_locator_filename(sal.symtab->filename);
  } else {
    tui_update_locator_filename("?");
  }
}

// Prefers the status line's address, then the first start symbol found; 0 means there is nothing
// to show.
CORE_ADDR tui_get_begin_asm_address() {
  CORE_ADDR addr = tui_locator()->addr;
  if (addr != 0) return addr;
  for (const char* name : {"main", "MAIN", "_start"}) {
    minimal_symbol* msymbol = lookup_minimal_symbol(name, nullptr, nullptr);
    if (msymbol != nullptr) return SYMBOL_VALUE_ADDRESS(msymbol);
  }
  return 0;
}

void tui_display_main() {
  if (tui_source_windows()->count == 0) return;
  CORE_ADDR addr = tui_get_begin_asm_address();
  if (addr == 0) return;
  tui_update_source_windows_with_addr(addr);
  symtab_and_line sal = find_pc_line(addr, 0);
  tui_update_locator_filename(sal.symtab != nullptr ? sal.symtab->filename : "??");
}

// The line count is ignored: it moves by a page, and any direction but FORWARD_SCROLL goes back.
void tui_vertical_disassem_scroll(tui_scroll_direction direction, int) {
  tui_win_info* win = TUI_DISASM_WIN;
  if (win == nullptr || win->generic.content == nullptr || win->generic.content_size == 0) return;
  CORE_ADDR pc = win->generic.content[0]->which_element.source.line_or_addr.u.addr;
  int max_lines = win->generic.height - 2;
  tui_line_or_address position;
  position.loa = LOA_ADDRESS;
  // One line stays in view: going forward the old last line becomes the first, and going back the
  // old first line becomes the last if a symbol allows it.
  position.u.addr = tui_find_disassembly_address(pc, direction == FORWARD_SCROLL ? max_lines : -max_lines);
  tui_update_source_window_as_is(win, current_symtab_or(pc), position, 0);
}
