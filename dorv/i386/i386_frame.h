// The i386 unwinders and the architecture hooks that read a frame.
#pragma once

#include "dorv/frame/frame_unwind.h"

struct type;

const frame_unwind* i386_frame_sniffer(frame_info* next_frame);
const frame_unwind* i386_sigtramp_frame_sniffer(frame_info* next_frame);
const frame_base* i386_prologue_frame_base();
CORE_ADDR i386_unwind_pc(dorvarch* dorvarch, frame_info* next_frame);
frame_id i386_unwind_dummy_id(dorvarch* dorvarch, frame_info* next_frame);
// The default signal-trampoline test: the function at the caller pc is "_sigtramp".
int i386_sigtramp_p(frame_info* next_frame);
CORE_ADDR i386_fetch_pointer_argument(frame_info* frame, int argi, type* type);
int i386_get_longjmp_target(frame_info* frame, CORE_ADDR* pc);
// Whether pc lies in a code section of a loaded file.
bool in_code_section(CORE_ADDR pc);
