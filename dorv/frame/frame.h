// Frames: the lazily built, memoised chain from the register cache outwards.
#pragma once

#include "dorv/defs.h"
#include "dorv/frame/frame_id.h"

struct dorvarch;
struct frame_info;

// Throws the whole chain away; no frame pointer survives, frame ids do.
void reinit_frame_cache();
dorvarch* get_frame_arch(frame_info* frame);
CORE_ADDR get_frame_pc(frame_info* frame);
CORE_ADDR get_frame_base_address(frame_info* frame);
