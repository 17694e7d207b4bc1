// Printing frames: the location line, the source line, backtraces.
#pragma once

#include <string>

#include "dorv/shell/defs.h"

struct frame_info;
struct symbol;
struct ui_file;

// Print forms: the source line only, the location only, both, the location with the pc.
enum print_what { SRC_LINE = -1, LOCATION = 0, SRC_AND_LOC = 1, LOC_AND_ADDRESS = 2 };

void print_stack_frame(frame_info* frame, int print_level, print_what print_what);
void print_frame_info(frame_info* frame, int print_level, print_what print_what, int print_args);
// The name of the function at the frame's address-in-block as the location line and the
// frame's details show it, and its language; empty when no symbol covers it.
std::string frame_function_name(frame_info* frame, enum language* funlang);
void set_current_sal_from_frame(frame_info* frame, int center);
// Selects the frame and prints it with its level, source and location.
void select_and_print_frame(frame_info* frame);
// The arguments of FUNC's block as the location line shows them, and the locals of the
// frame's blocks (innermost first), each line indented by NUM_TABS tabs.
void print_frame_args(symbol* func, frame_info* frame, ui_file* stream);
void print_frame_local_vars(frame_info* frame, int num_tabs, ui_file* stream);
// A frame from "LEVEL", "STACK-ADDRESS" or "STACK-ADDRESS PC"; none: the selected frame.
frame_info* parse_frame_specification(const char* frame_exp);
void select_frame_command(char* level_exp, int from_tty);
void return_command(char* retval_exp, int from_tty);
void register_stack_commands();

// The block of the selected frame's pc (null without a stack), and that pc.
struct block;
const block* get_selected_block(CORE_ADDR* addr_in_block);
