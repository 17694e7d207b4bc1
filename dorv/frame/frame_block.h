// The scope a frame's code is in: its innermost block and its function.
#pragma once

#include "dorv/shell/defs.h"

struct block;
struct frame_info;
struct symbol;

// The innermost block around the frame's address in block (the pc, or the pc less one in
// a caller, so that a call at a block's end is still inside it); that address is also
// stored through addr_in_block when it is not null.
block* get_frame_block(frame_info* frame, CORE_ADDR* addr_in_block);
// The function whose block holds the frame's code, or null.
symbol* get_frame_function(frame_info* frame);
// The innermost frame, walking outwards from the current one, whose address in block lies
// in the block's range; null for a null block, without a stack, or when none does.
frame_info* block_innermost_frame(const block* bl);
// The language of the selected frame's source, or language_unknown without a frame or
// when its code has no symbol table.
enum language get_frame_language();
