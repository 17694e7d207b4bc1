// The stack of calls into the program under way (newest first) and its unwinder, which
// the frame layer tries before every other one.
#pragma once

#include "dorv/shell/defs.h"
#include "dorv/frame/frame_id.h"

struct frame_unwind;
struct regcache;

extern const frame_unwind* const dummy_frame_unwind;

// Takes ownership of CALLER_REGCACHE; entries inner to the new id (abandoned calls) go.
void dummy_frame_push(regcache* caller_regcache, const frame_id* dummy_id);
// True when PC is a dummy frame's return breakpoint (up to the pc decrement after a trap).
int deprecated_pc_in_call_dummy(CORE_ADDR pc);
// Forgets every entry (the program is gone).
void clear_dummy_frames();
