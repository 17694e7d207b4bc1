// Machine code for the user: one instruction at a time to a stream ("x/i", "display/i")
// and listings of an address range through structured output, with or without the source
// lines the instructions were compiled from ("disassemble").
#pragma once

#include "disassembler/dis_asm.h"
#include "dorv/shell/defs.h"

struct dorvarch;
struct ui_file;
struct ui_out;

// A decoder record that reads the program's memory, prints addresses symbolically and
// writes through the paging printer to stream.
disassemble_info dorv_disassemble_info(dorvarch* arch, ui_file* stream);

// Prints the instruction at memaddr to stream and returns its length in bytes; when
// branch_delay_insns is given it receives the decoder's branch-delay count (0 when the
// decoder left its instruction information unset).
int dorv_print_insn(CORE_ADDR memaddr, ui_file* stream, int* branch_delay_insns);

// Lists the instructions of [low, high) to out, grouped under their source lines when
// mixed is set and the code has line information; how_many limits the instructions
// (negative: no limit). file_string and line are accepted and not used.
void dorv_disassembly(ui_out* out, const char* file_string, int line, int mixed, int how_many, CORE_ADDR low,
                      CORE_ADDR high);
