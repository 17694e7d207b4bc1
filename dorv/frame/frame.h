// Frames: the lazily built, memoised chain from the register cache outwards.
#pragma once

#include "dorv/defs.h"
#include "dorv/frame/frame_id.h"

struct dorvarch;
struct frame_info;

extern int backtrace_past_main;
extern int backtrace_past_entry;
extern int backtrace_limit;
extern int frame_debug;

// Creates the frame-cache arena (module initialisation).
void frame_cache_init();
// Throws the whole chain away; no frame pointer survives, frame ids do.
void reinit_frame_cache();
dorvarch* get_frame_arch(frame_info* frame);
CORE_ADDR get_frame_pc(frame_info* frame);
CORE_ADDR get_frame_base_address(frame_info* frame);
void get_frame_register(frame_info* frame, int regnum, unsigned char* buf);
ULONGEST get_frame_register_unsigned(frame_info* frame, int regnum);
