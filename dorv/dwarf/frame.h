// The DWARF call-frame unwinder: CIEs and FDEs of .eh_frame and .debug_frame, the
// call-frame program, and the sniffer that claims a frame whose code has an FDE.
#pragma once

#include "dorv/frame/frame_unwind.h"

struct objfile;
struct cfi_register_rule;

const frame_unwind* dwarf2_frame_sniffer(frame_info* next_frame);
const frame_base* dwarf2_frame_base_sniffer(frame_info* next_frame);
// The architecture's rule for register REGNUM before the frame's program is applied; the
// default gives the pc the return-address rule and the stack pointer the CFA.
typedef void dwarf2_frame_init_reg_ftype(struct dorvarch* arch, int regnum, cfi_register_rule* reg,
                                         frame_info* next_frame);
void dwarf2_frame_set_init_reg(dorvarch* dorvarch, dwarf2_frame_init_reg_ftype* init_reg);
dwarf2_frame_init_reg_ftype dwarf2_frame_default_init_reg;
// The architecture's renumbering of a DWARF register number read from a CIE or a
// call-frame instruction, by whether it came from .eh_frame; none leaves numbers as they
// are (no i386 OS ABI sets one).
typedef int dwarf2_frame_adjust_regnum_ftype(struct dorvarch* arch, int regnum, int eh_frame_p);
void dwarf2_frame_set_adjust_regnum(dorvarch* dorvarch, dwarf2_frame_adjust_regnum_ftype* adjust_regnum);
int dwarf2_frame_adjust_regnum(dorvarch* dorvarch, int regnum, int eh_frame_p);
// A register column of a call-frame program through the adjustment; one too large for a
// register number is left for the program's column ceiling to refuse.
ULONGEST dwarf2_frame_adjust_column(dorvarch* dorvarch, ULONGEST column, bool eh_frame_p);
// The OS ABI's test for signal-return code described by call-frame information.
typedef int dwarf2_frame_signal_frame_p_ftype(struct dorvarch* arch, frame_info* next_frame);
void dwarf2_frame_set_signal_frame_p(dorvarch* dorvarch, dwarf2_frame_signal_frame_p_ftype* signal_frame_p);
// The architecture's reading of an instruction at PC that lowers the stack pointer just
// after a call returned there: the bytes it takes (0 for any other), its length in *LENGTH.
typedef int dwarf2_frame_sp_decrement_ftype(struct dorvarch* arch, CORE_ADDR pc, int* length);
void dwarf2_frame_set_sp_decrement(dorvarch* dorvarch, dwarf2_frame_sp_decrement_ftype* sp_decrement);
