// The breakpoint table of "info breakpoints", "info watchpoints" and "maintenance info
// breakpoints", built through structured output so that the console table, the machine
// interface's tuples and the level-2 annotations come from one walk.
#include <cstring>
#include <string>

#include "dorv/ada/ada_exceptions.h"
#include "dorv/output/annotate.h"
#include "dorv/breakpoint/breakpoint.h"
#include "dorv/breakpoint/commands.h"
#include "dorv/cli/command.h"
#include "dorv/cli/script.h"
#include "dorv/errors/errors.h"
#include "dorv/errors/exceptions.h"
#include "dorv/output/pager.h"
#include "dorv/expr/parse.h"
#include "dorv/print/valprint.h"
#include "dorv/print/printcmd.h"
#include "dorv/symtab/block.h"
#include "dorv/symtab/pc_lookup.h"
#include "dorv/symtab/source.h"
#include "dorv/symtab/symtab.h"
#include "dorv/shell/top.h"
#include "dorv/output/ui_file.h"
#include "dorv/output/ui_out.h"
#include "dorv/text/utils.h"

namespace {

// The wrap indent of a long "What" text: past the columns before it.
const char* wrap_indent_for_table() {
  // Both strings are static so that the returned pointer outlives the call; the choice between
  // them is made anew each time and follows the current addressprint setting.
  static const std::string with_address(27 + 11, ' ');
  static const std::string without(27, ' ');
  return addressprint ? with_address.c_str() : without.c_str();
}

// "<function+offset>" of an address, or nothing when no function holds it.
std::string symbolic_address(CORE_ADDR addr) {
  // The offset is in decimal: with a function f starting at 0x1000, address 0x1000 gives "<f>" and
  // 0x1010 gives "<f+16>".
  const char* name = nullptr;
  CORE_ADDR start = 0;
  if (!find_pc_partial_function(addr, &name, &start, nullptr) || name == nullptr) return "";
  if (addr == start) return std::string("<") + name + ">";
  return std::string("<") + name + "+" + std::to_string(addr - start) + ">";
}

// The function is looked up from the location's address, but file and line come from the
// breakpoint, so its locations can differ in function while showing one source line. The caller
// must pass a non-null loc.
void print_position(breakpoint* b, bp_location* loc) {
  if (b->source_file != nullptr) {
    symbol* sym = find_pc_sect_function(loc->address, loc->section);
    if (sym != nullptr) {
      ui_out_text(uiout, "in ");
      ui_out_field_string(uiout, "func", demangle ? SYMBOL_PRINT_NAME(sym) : SYMBOL_LINKAGE_NAME(sym));
      ui_out_wrap_hint(uiout, wrap_indent_for_table());
      ui_out_text(uiout, " at ");
    }
    ui_out_field_string(uiout, "file", b->source_file);
    ui_out_text(uiout, ":");
    // The lookup of the full path is made for the machine interface alone; the field is left out
    // when no symtab covers the address or no full name is found.
    if (ui_out_is_mi_like_p(uiout)) {
      symtab_and_line sal = find_pc_sect_line(loc->address, loc->section, 0);
      const char* fullname = sal.symtab != nullptr ? symtab_to_fullname(sal.symtab) : nullptr;
      if (fullname != nullptr) ui_out_field_string(uiout, "fullname", fullname);
    }
    ui_out_field_int(uiout, "line", b->line);
  } else {
    std::string at = symbolic_address(loc->address);
    ui_out_field_string(uiout, "at", at.c_str());
  }
}

// Prints one row in one of two forms: a null loc asks for the breakpoint's own row with its detail
// lines, a non-null loc for the row of that one location, numbered by loc_number.
void print_one_breakpoint_location(breakpoint* b, bp_location* loc, int loc_number, CORE_ADDR* last_addr) {
  bool part_of_multiple = loc != nullptr;
  // The breakpoint's own row stands for its single location, if it has one.
  bool header_of_multiple = !part_of_multiple && b->loc != nullptr && (b->loc->next != nullptr || !b->loc->enabled);
  // After this, loc is still null for a header row and for a breakpoint without locations, so the
  // code below has to test header_of_multiple and b->loc before it reads loc.
  if (!part_of_multiple && !header_of_multiple) loc = b->loc;

  annotate_record();
  cleanup* bkpt_chain = make_cleanup_ui_out_tuple_begin_end(uiout, "bkpt");

  annotate_field(0);
  if (part_of_multiple)
  {
    // The second location of breakpoint 3 is numbered "3.2".
    std::string number = std::to_string(b->number) + "." + std::to_string(loc_number);
    ui_out_field_string(uiout, "number", number.c_str());
  }
  else
    ui_out_field_int(uiout, "number", b->number);

  annotate_field(1);
  // Type and disposition belong to the whole breakpoint, so a location row skips them, while the
  // skipped fields keep the later ones under their headers.
  if (part_of_multiple)
    ui_out_field_skip(uiout, "type");
  else
    ui_out_field_string(uiout, "type", bptype_string(b->type));

  annotate_field(2);
  if (part_of_multiple)
    ui_out_field_skip(uiout, "disp");
  else
    ui_out_field_string(uiout, "disp", bpdisps[b->disposition]);

  annotate_field(3);
  if (part_of_multiple)
    ui_out_field_string(uiout, "enabled", loc->enabled ? "y" : "n");
  else
  {
    const char letter[2] = {bpenables[b->enable_state], '\0'};
    ui_out_field_string(uiout, "enabled", letter);
  }

  // A breakpoint with its own print_one fills the address and what columns itself and is handed
  // last_addr to update. Such a breakpoint may have at most one location, since no location rows
  // follow it.
  if (b->ops != nullptr && b->ops->print_one != nullptr) {
    dorv_assert(b->loc == NULL || b->loc->next == NULL);
    b->ops->print_one(b, last_addr);
  } else {
    switch (b->type) {
      case bp_none:
        internal_error(__FILE__, __LINE__, _("print_one_breakpoint: bp_none encountered\n"));
      case bp_watchpoint:
      case bp_hardware_watchpoint:
      case bp_read_watchpoint:
      case bp_access_watchpoint:
        // The address field may be skipped only while the column exists; with addressprint off the
        // table has five columns and even a skipped field would be one too many.
        if (addressprint) ui_out_field_skip(uiout, "addr");
        annotate_field(5);
        ui_out_field_string(uiout, "what", b->expression_text != nullptr ? b->expression_text : "");
        break;
      case bp_catch_load:
      case bp_catch_unload:
        if (addressprint) ui_out_field_skip(uiout, "addr");
        annotate_field(5);
        if (b->library_name != nullptr) {
          ui_out_text(uiout, "library \"");
          ui_out_field_string(uiout, "what", b->library_name);
          ui_out_text(uiout, "\" ");
        } else {
          ui_out_field_string(uiout, "what", "<any library>");
          ui_out_spaces(uiout, 1);
        }
        break;
      case bp_catch_fork:
      case bp_catch_vfork:
        if (addressprint) ui_out_field_skip(uiout, "addr");
        annotate_field(5);
        // A zero process id means there is no fork to report, and the what column then gets no
        // field.
        if (b->forked_pid != 0) {
          ui_out_text(uiout, "process ");
          ui_out_field_int(uiout, "what", b->forked_pid);
          ui_out_spaces(uiout, 1);
        }
        break;
      case bp_catch_exec:
        if (addressprint) ui_out_field_skip(uiout, "addr");
        annotate_field(5);
        if (b->exec_path != nullptr) {
          ui_out_text(uiout, "program \"");
          ui_out_field_string(uiout, "what", b->exec_path);
          ui_out_text(uiout, "\" ");
        }
        break;
      default:
        if (addressprint) {
          annotate_field(4);
          // The order of these tests matters: a header row has a null loc, and so does a
          // breakpoint without locations, so both are ruled out before loc->library_disabled is
          // read.
          if (header_of_multiple)
            ui_out_field_string(uiout, "addr", "<MULTIPLE>");
          else if (b->loc == nullptr || loc->library_disabled)
            ui_out_field_string(uiout, "addr", "<PENDING>");
          else
            ui_out_field_core_addr(uiout, "addr", loc->address);
        }
        annotate_field(5);
        if (!header_of_multiple) {
          // A breakpoint without locations shows its location text instead of a position. One
          // whose library is disabled still has a location, so it reads "<PENDING>" in the address
          // column but keeps its source position here.
          if (b->loc == nullptr)
            ui_out_field_string(uiout, "pending", b->location_text != nullptr ? b->location_text : "");
          else
            print_position(b, loc);
        }
        // This takes the breakpoint's first location even on a location row, so the rows of 3.1
        // and 3.2 both leave the address of 3.1.
        if (b->loc != nullptr) *last_addr = b->loc->address;
        break;
    }
  }

  if (!part_of_multiple && b->thread != -1) {
    ui_out_text(uiout, " thread ");
    ui_out_field_int(uiout, "thread", b->thread);
  }
  ui_out_text(uiout, "\n");

  // These details hold for the breakpoint as a whole, so they appear once under its own row, ahead
  // of any location rows.
  if (!part_of_multiple) {
    if (frame_id_p(b->frame)) {
      annotate_field(6);
      ui_out_text(uiout, "\tstop only in stack frame at ");
      ui_out_field_core_addr(uiout, "frame", b->frame.stack_addr);
      ui_out_text(uiout, "\n");
    }
    // An Ada catchpoint's condition is its own, not the user's.
    if (b->condition_text != nullptr && !ada_exception_catchpoint_p(b)) {
      annotate_field(7);
      ui_out_text(uiout, "\tstop only if ");
      ui_out_field_string(uiout, "cond", b->condition_text);
      ui_out_text(uiout, "\n");
    }
    if (b->thread != -1) {
      ui_out_text(uiout, "\tstop only in thread ");
      ui_out_field_int(uiout, "thread", b->thread);
      ui_out_text(uiout, "\n");
    }
    if (show_breakpoint_hit_counts && b->hit_count != 0) {
      ui_out_text(uiout, ep_is_catchpoint(b) ? "\tcatchpoint" : "\tbreakpoint");
      ui_out_text(uiout, " already hit ");
      ui_out_field_int(uiout, "times", b->hit_count);
      ui_out_text(uiout, b->hit_count == 1 ? " time\n" : " times\n");
    } else if (ui_out_is_mi_like_p(uiout) && show_breakpoint_hit_counts) {
      // The machine interface gets the count even when it is zero, whereas the console omits the
      // line.
      ui_out_field_int(uiout, "times", b->hit_count);
    }
    if (b->ignore_count != 0) {
      annotate_field(8);
      ui_out_text(uiout, "\tignore next ");
      ui_out_field_int(uiout, "ignore", b->ignore_count);
      ui_out_text(uiout, " hits\n");
    }
    if (b->commands != nullptr) {
      annotate_field(9);
      // The script tuple nests inside the bkpt tuple, so its cleanup has to run before bkpt_chain
      // is closed below.
      cleanup* script_chain = make_cleanup_ui_out_tuple_begin_end(uiout, "script");
      print_command_lines(uiout, b->commands, 4);
      do_cleanups(script_chain);
    }
  }
  do_cleanups(bkpt_chain);
}

// Prints the breakpoint's own row, then one row per location where that row could not stand for
// them. Two locations of breakpoint 3 give rows 3, 3.1 and 3.2.
void print_one_breakpoint(breakpoint* b, CORE_ADDR* last_addr) {
  print_one_breakpoint_location(b, nullptr, 0, last_addr);
  if (b->ops != nullptr && b->ops->print_one != nullptr) return;
  // The locations of a hardware watchpoint are spans of one watched value, not places to list. The
  // machine interface gets just the breakpoint's own row.
  if (b->loc == nullptr || is_hardware_watchpoint(b) || ui_out_is_mi_like_p(uiout)) return;
  // This must stay the exact opposite of header_of_multiple: a single enabled location is already
  // in the main row, while a single disabled one needs its own row to show the "n".
  if (b->loc->next == nullptr && b->loc->enabled) return;
  int n = 1;
  for (bp_location* loc = b->loc; loc != nullptr; loc = loc->next, n++)
    print_one_breakpoint_location(b, loc, n, last_addr);
}

// Both passes of breakpoint_1 use this test, which keeps the announced row count equal to the rows
// printed. A bnum of -1 matches every number, and without allflag an internal breakpoint is
// refused even when named by number.
bool row_wanted(const breakpoint* b, int bnum, int allflag) {
  return (bnum == -1 || b->number == bnum) && (allflag || user_settable_breakpoint(b));
}

// The argument is evaluated as an expression, so "info breakpoints 1+2" lists number 3; no
// argument becomes -1, meaning all.
void breakpoints_info(char* bnum_exp, int) {
  int bnum = bnum_exp != nullptr ? static_cast<int>(parse_and_eval_long(bnum_exp)) : -1;
  breakpoint_1(bnum, 0);
}

void maintenance_info_breakpoints(char* bnum_exp, int) {
  int bnum = bnum_exp != nullptr ? static_cast<int>(parse_and_eval_long(bnum_exp)) : -1;
  breakpoint_1(bnum, 1);
}

}  // namespace


// Walks the chain twice, because the table has to be opened with its row count before any row is
// printed. Headers, body and rows then follow in that order.
void breakpoint_1(int bnum, int allflag) {
  int nr_printable = 0;
  for (breakpoint* b = breakpoint_chain; b != nullptr; b = b->next)
    if (row_wanted(b, bnum, allflag)) nr_printable++;

  cleanup* chain = make_cleanup_ui_out_table_begin_end(uiout, addressprint ? 6 : 5, nr_printable, "BreakpointTable");
  if (nr_printable > 0) annotate_breakpoints_headers();
  struct Column {
    int width;
    ui_out_align align;
    const char* name;
    const char* header;
  };
  // The order has to match the order in which print_one_breakpoint_location emits its fields.
  const Column columns[] = {{7, ui_left, "number", "Num"},    {14, ui_left, "type", "Type"},
                            {4, ui_left, "disp", "Disp"},     {3, ui_left, "enabled", "Enb"},
                            {10, ui_left, "addr", "Address"}, {40, ui_noalign, "what", "What"}};
  for (int i = 0; i < 6; i++) {
    // Skipping the entry rather than renumbering keeps "What" at annotation index 5, the index the
    // rows use, whether or not addresses are shown. It also brings the headers to the five columns
    // announced above.
    if (i == 4 && !addressprint) continue;
    if (nr_printable > 0) annotate_field(i);
    ui_out_table_header(uiout, columns[i].width, columns[i].align, columns[i].name, columns[i].header);
  }
  ui_out_table_body(uiout);
  if (nr_printable > 0) annotate_breakpoints_table();

  CORE_ADDR last_addr = 0;
  bool have_last = false;
  for (breakpoint* b = breakpoint_chain; b != nullptr; b = b->next) {
    // Lets the user interrupt a long listing between rows.
    QUIT;
    if (!row_wanted(b, bnum, allflag)) continue;
    print_one_breakpoint(b, &last_addr);
    // Tells a real address from the initial zero of last_addr. Watchpoint rows leave last_addr
    // alone, so a breakpoint at 0x1000 followed by a watchpoint still yields 0x1000.
    if (b->loc != nullptr && breakpoint_address_is_meaningful(b)) have_last = true;
  }
  do_cleanups(chain);

  if (nr_printable == 0) {
    if (bnum == -1)
      ui_out_message(uiout, 0, "No breakpoints or watchpoints.\n");
    else
      ui_out_message(uiout, 0, "No breakpoint or watchpoint number %d.\n", bnum);
  } else if (have_last && !server_command) {
    // A server command skips this, so its listing leaves the user's default address unchanged.
    set_next_address(last_addr);
  }
  annotate_breakpoints_table_end();
}

// Prints one breakpoint's rows to the given output, returning 2 on success and 0 on an error. A
// number that matches nothing prints nothing and also returns 2.
int dorv_breakpoint_query(ui_out* out, int bnum, char** error_message) {
  ui_out* saved = uiout;
  uiout = out;
  dorv_exception e = try_catch(RETURN_MASK_ALL, [&] {
    for (breakpoint* b = breakpoint_chain; b != nullptr; b = b->next)
      if (b->number == bnum) {
        // The address is discarded, so a query does not move the default address as a listing
        // does.
        CORE_ADDR dummy = 0;
        print_one_breakpoint(b, &dummy);
      }
  });
  // The catcher returns here after an error too, so the global uiout is restored on both paths.
  uiout = saved;
  if (e.reason < 0) {
    // The message is a fresh copy that passes to the caller; a null error_message means it is not
    // wanted.
    if (error_message != nullptr) *error_message = xstrdup(e.message != nullptr ? e.message : "");
    return 0;
  }
  return 2;
}

void register_breakpoint_table_commands() {
  const char* breakpoints_doc =
      _("Status of user-settable breakpoints, or breakpoint number NUMBER.\n"
        "Columns: Num is the breakpoint's number (N.M for its locations); Type its kind;\n"
        "Disp what a hit does to it (keep, del: deleted, dis: disabled); Enb whether it\n"
        "is enabled; Address and What where it is, by address and by source line.\n"
        "The address of the last breakpoint listed becomes the default of \"x\" and\n"
        "the value of \"$_\"; \"$bpnum\" holds the number of the last one set.");
  add_info("breakpoints", breakpoints_info, breakpoints_doc);
  // xdb's name for the table.
  if (xdb_commands) add_com("lb", class_breakpoint, breakpoints_info, breakpoints_doc);
  // Shares the handler of "info breakpoints", so it lists breakpoints as well as watchpoints.
  add_info("watchpoints", breakpoints_info, _("Synonym for ``info breakpoints''."));
  add_cmd("breakpoints", class_maintenance, maintenance_info_breakpoints,
          _("Status of all breakpoints, or breakpoint number NUMBER.\n"
            "Besides the user's breakpoints the table lists the debugger's own: until and\n"
            "finish breakpoints, step resume, longjmp and longjmp resume, call dummy, and the\n"
            "shared library, thread and overlay event breakpoints.  The columns are those of\n"
            "\"info breakpoints\"."),
          &maintenanceinfolist);
}
