// Annotations for front ends. Each marker is a line after "\n\032\032"; the table
// markers, field markers and the frame and value parts appear at level 2 only, the stop
// and error markers at level 2 and above.
#include "dorv/output/annotate.h"

#include "dorv/shell/defs.h"
#include "dorv/output/pager.h"
#include "dorv/target/target.h"
#include "dorv/types/dorvtypes.h"
#include "dorv/output/ui_file.h"
#include "dorv/text/utils.h"

namespace {

// Set when an ignore count swallowed a hit; the next stop announces the change.
bool ignore_count_changed = false;

// Prints the markers that let a front end follow the debugger's output, each guarded by a test of
// annotation_level. Plain markers go through mark2 or mark2_up, while those with a number or a
// value flag format their own line. The two invalidation markers first take the terminal back and
// bypass the filtered output. A changed ignore count is only remembered in ignore_count_changed,
// and annotate_stopped later turns it into a breakpoints-invalid marker.
bool level2() { return annotation_level == 2; }
// Differs from level2 above 2: at level 3 "stopped" is still printed but "frame-end" is not.
bool level2_up() { return annotation_level > 1; }

// The leading newline puts the marker at the start of a line even when earlier output stopped in
// the middle of one.
void mark2(const char* name) {
  if (level2()) printf_filtered("\n\032\032%s\n", name);
}
void mark2_up(const char* name) {
  if (level2_up()) printf_filtered("\n\032\032%s\n", name);
}

// "*" for a value whose type can be dereferenced (a pointer to something other than
// void), "-" otherwise.
char value_flag(type* t) {
  // Callers may pass no type at all; that reads as not dereferenceable.
  if (t == nullptr) return '-';
  // Typedefs are resolved on both the pointer and its target, so a typedef for int* gives '*' and
  // a pointer to a typedef for void gives '-'.
  t = check_typedef(t);
  if (TYPE_CODE(t) != TYPE_CODE_PTR || TYPE_TARGET_TYPE(t) == nullptr) return '-';
  return TYPE_CODE(check_typedef(TYPE_TARGET_TYPE(t))) == TYPE_CODE_VOID ? '-' : '*';
}

}  // namespace

void annotate_error_begin() {
  // Written to dorv_stderr, unlike the other markers here, which go through the standard printing
  // calls.
  if (level2_up()) fprintf_filtered(dorv_stderr, "\n\032\032error-begin\n");
}
void annotate_error() { mark2_up("error"); }
void annotate_quit() { mark2_up("quit"); }

void breakpoints_changed() {
  // At other levels this returns with ignore_count_changed untouched, so annotate_stopped cannot
  // rely on it to clear the flag.
  if (!level2()) return;
  // The running program may hold the terminal at this point, so it is taken back before anything
  // is written.
  target_terminal_ours();
  printf_unfiltered("\n\032\032breakpoints-invalid\n");
  // This marker already covers a pending ignore count change, so the next stop need not announce
  // it again.
  ignore_count_changed = false;
}
void annotate_ignore_count_change() {
  // Only records the change; nothing is printed until annotate_stopped runs.
  if (level2_up()) ignore_count_changed = true;
}
void annotate_breakpoint(int num) {
  if (level2_up()) printf_filtered("\n\032\032breakpoint %d\n", num);
}
void annotate_catchpoint(int num) {
  if (level2_up()) printf_filtered("\n\032\032catchpoint %d\n", num);
}
void annotate_watchpoint(int num) {
  if (level2_up()) printf_filtered("\n\032\032watchpoint %d\n", num);
}
void annotate_breakpoints_headers() { mark2("breakpoints-headers"); }
void annotate_field(int num) {
  if (level2()) printf_filtered("\n\032\032field %d\n", num);
}
void annotate_breakpoints_table() { mark2("breakpoints-table"); }
void annotate_record() { mark2("record"); }
void annotate_breakpoints_table_end() { mark2("breakpoints-table-end"); }

void annotate_starting() { mark2_up("starting"); }
void annotate_stopped() {
  // "stopped" comes first, so a breakpoints-invalid marker caused by an ignore count follows it.
  mark2_up("stopped");
  if (level2_up() && ignore_count_changed) {
    // Cleared here because breakpoints_changed returns early above level 2 and would leave the
    // flag set for every later stop.
    ignore_count_changed = false;
    breakpoints_changed();
  }
}
void annotate_exited(int exitstatus) {
  if (level2_up()) printf_filtered("\n\032\032exited %d\n", exitstatus);
}
void annotate_signalled() { mark2_up("signalled"); }
void annotate_signal_name() { mark2("signal-name"); }
void annotate_signal_name_end() { mark2("signal-name-end"); }
void annotate_signal_string() { mark2("signal-string"); }
void annotate_signal_string_end() { mark2("signal-string-end"); }
void annotate_signal() { mark2_up("signal"); }

// Follows the same steps as breakpoints_changed: exactly level 2, terminal taken back, unfiltered
// output.
void annotate_frames_invalid() {
  if (!level2()) return;
  target_terminal_ours();
  printf_unfiltered("\n\032\032frames-invalid\n");
}

void annotate_source(const char* filename, int line, int character, int mid_statement, CORE_ADDR pc) {
  if (level2_up())
    printf_filtered("\n\032\032source ");
  else
    printf_filtered("\032\032");
  // paddr_nz supplies only the digits; the 0x comes from the format.
  printf_filtered("%s:%d:%d:%s:0x%s\n", filename, line, character, mid_statement ? "middle" : "beg", paddr_nz(pc));
}

// Also printed above level 2, unlike the frame's parts below, which use mark2.
void annotate_frame_begin(int level, CORE_ADDR pc) {
  if (level2_up()) printf_filtered("\n\032\032frame-begin %d 0x%s\n", level, paddr_nz(pc));
}
void annotate_function_call() { mark2("function-call"); }
void annotate_signal_handler_caller() { mark2("signal-handler-caller"); }
void annotate_frame_address() { mark2("frame-address"); }
void annotate_frame_address_end() { mark2("frame-address-end"); }
void annotate_frame_function_name() { mark2("frame-function-name"); }
void annotate_frame_args() { mark2("frame-args"); }
void annotate_frame_source_begin() { mark2("frame-source-begin"); }
void annotate_frame_source_file() { mark2("frame-source-file"); }
void annotate_frame_source_file_end() { mark2("frame-source-file-end"); }
void annotate_frame_source_line() { mark2("frame-source-line"); }
void annotate_frame_source_end() { mark2("frame-source-end"); }
void annotate_frame_where() { mark2("frame-where"); }
void annotate_frame_end() { mark2("frame-end"); }
void annotate_arg_begin() { mark2("arg-begin"); }
void annotate_arg_name_end() { mark2("arg-name-end"); }
// The flag tells the front end whether the argument can be followed: '*' for a char*, '-' for an
// int.
void annotate_arg_value(type* type) {
  if (level2()) printf_filtered("\n\032\032arg-value %c\n", value_flag(type));
}
void annotate_arg_end() { mark2("arg-end"); }

void annotate_field_begin(type* type) {
  if (level2()) printf_filtered("\n\032\032field-begin %c\n", value_flag(type));
}
void annotate_field_name_end() { mark2("field-name-end"); }
void annotate_field_value() { mark2("field-value"); }
void annotate_field_end() { mark2("field-end"); }
// The history number comes before the flag, so value number 3 of type int* ends in "3 *".
void annotate_value_history_begin(int histindex, type* type) {
  if (level2()) printf_filtered("\n\032\032value-history-begin %d %c\n", histindex, value_flag(type));
}
void annotate_value_begin(type* type) {
  if (level2()) printf_filtered("\n\032\032value-begin %c\n", value_flag(type));
}
void annotate_value_history_value() { mark2("value-history-value"); }
void annotate_value_history_end() { mark2("value-history-end"); }
void annotate_value_end() { mark2("value-end"); }
void annotate_display_begin() { mark2("display-begin"); }
void annotate_display_number_end() { mark2("display-number-end"); }
void annotate_display_format() { mark2("display-format"); }
void annotate_display_expression() { mark2("display-expression"); }
void annotate_display_expression_end() { mark2("display-expression-end"); }
void annotate_display_value() { mark2("display-value"); }
void annotate_display_end() { mark2("display-end"); }
// The flag describes the elements and not the array, so an array of int* gets '*'.
void annotate_array_section_begin(int index, type* elttype) {
  if (level2()) printf_filtered("\n\032\032array-section-begin %d %c\n", index, value_flag(elttype));
}
void annotate_elt_rep(unsigned int repcount) {
  if (level2()) printf_filtered("\n\032\032elt-rep %u\n", repcount);
}
void annotate_elt_rep_end() { mark2("elt-rep-end"); }
void annotate_elt() { mark2("elt"); }
void annotate_array_section_end() { mark2("array-section-end"); }

// Deletions and enable changes announce themselves from the breakpoint module at any
// level (hooks set here would be cleared when the interpreter is installed).
void _initialize_annotate() {}
