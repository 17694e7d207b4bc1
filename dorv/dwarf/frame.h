// The DWARF call-frame unwinder: CIEs and FDEs of .eh_frame and .debug_frame, the
// call-frame program, and the sniffer that claims a frame whose code has an FDE.
#pragma once

#include "dorv/frame/frame_unwind.h"

struct objfile;

const frame_unwind* dwarf2_frame_sniffer(frame_info* next_frame);
const frame_base* dwarf2_frame_base_sniffer(frame_info* next_frame);
// The OS ABI's test for signal-return code described by call-frame information.
typedef int dwarf2_frame_signal_frame_p_ftype(struct dorvarch* arch, frame_info* next_frame);
void dwarf2_frame_set_signal_frame_p(dorvarch* dorvarch, dwarf2_frame_signal_frame_p_ftype* signal_frame_p);
// The architecture's reading of an instruction at PC that lowers the stack pointer just
// after a call returned there: the bytes it takes (0 for any other), its length in *LENGTH.
typedef int dwarf2_frame_sp_decrement_ftype(struct dorvarch* arch, CORE_ADDR pc, int* length);
void dwarf2_frame_set_sp_decrement(dorvarch* dorvarch, dwarf2_frame_sp_decrement_ftype* sp_decrement);
