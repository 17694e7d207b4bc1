// Printing frames: the location line, the source line, backtraces.
#pragma once

struct frame_info;

// Print forms: the source line only, the location only, both, the location with the pc.
enum print_what { SRC_LINE = -1, LOCATION = 0, SRC_AND_LOC = 1, LOC_AND_ADDRESS = 2 };

void print_stack_frame(frame_info* frame, int print_level, print_what print_what);
void print_frame_info(frame_info* frame, int print_level, print_what print_what, int print_args);
void set_current_sal_from_frame(frame_info* frame, int center);
// Selects the frame and prints it with its level, source and location.
void select_and_print_frame(frame_info* frame);
