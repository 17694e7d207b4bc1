// Annotations for front ends: markers beginning "\n\032\032" written into the console
// output. Level 0 writes none, level 1 only the source position, level 2 every marker;
// markers of "level 2 and above" also appear at higher levels, the others at 2 only.
#pragma once

#include "dorv/shell/defs.h"

struct type;

// Errors and quits.
void annotate_error_begin();
void annotate_error();
void annotate_quit();

// Breakpoints: a change to any of them, a swallowed hit (sets a flag that the next stop
// reports), the stop reports of each kind, and the breakpoint table.
void breakpoints_changed();
void annotate_ignore_count_change();
void annotate_breakpoint(int num);
void annotate_catchpoint(int num);
void annotate_watchpoint(int num);
void annotate_breakpoints_headers();
void annotate_field(int num);
void annotate_breakpoints_table();
void annotate_record();
void annotate_breakpoints_table_end();

// Running and stopping.
void annotate_starting();
void annotate_stopped();
void annotate_exited(int exitstatus);
void annotate_signalled();
void annotate_signal_name();
void annotate_signal_name_end();
void annotate_signal_string();
void annotate_signal_string_end();
void annotate_signal();

// Frames and the source position.
void annotate_frames_invalid();
void annotate_source(const char* filename, int line, int character, int mid_statement, CORE_ADDR pc);
void annotate_frame_begin(int level, CORE_ADDR pc);
void annotate_function_call();
void annotate_signal_handler_caller();
void annotate_frame_address();
void annotate_frame_address_end();
void annotate_frame_function_name();
void annotate_frame_args();
void annotate_frame_source_begin();
void annotate_frame_source_file();
void annotate_frame_source_file_end();
void annotate_frame_source_line();
void annotate_frame_source_end();
void annotate_frame_where();
void annotate_frame_end();
void annotate_arg_begin();
void annotate_arg_name_end();
void annotate_arg_value(type* type);
void annotate_arg_end();

// Values, structure fields, displays and arrays; TYPE gives the value flag ("*" for a
// pointer to something other than void, else "-").
void annotate_field_begin(type* type);
void annotate_field_name_end();
void annotate_field_value();
void annotate_field_end();
void annotate_value_history_begin(int histindex, type* type);
void annotate_value_begin(type* type);
void annotate_value_history_value();
void annotate_value_history_end();
void annotate_value_end();
void annotate_display_begin();
void annotate_display_number_end();
void annotate_display_format();
void annotate_display_expression();
void annotate_display_expression_end();
void annotate_display_value();
void annotate_display_end();
void annotate_array_section_begin(int index, type* elttype);
void annotate_elt_rep(unsigned int repcount);
void annotate_elt_rep_end();
void annotate_elt();
void annotate_array_section_end();
