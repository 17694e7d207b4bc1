// The identity of a frame: the stack address that stays fixed while the frame lives, the
// start of its function, and a special address for architectures that need one. The
// three validity bits are bits 0, 1 and 2 of one word, as the trace and callers passing
// ids by value expect. A missing code address is a wildcard; a missing special address
// takes no part in comparisons.
#pragma once

#include "dorv/defs.h"

struct frame_id {
  CORE_ADDR stack_addr;
  CORE_ADDR code_addr;
  CORE_ADDR special_addr;
  unsigned int stack_addr_p : 1;
  unsigned int code_addr_p : 1;
  unsigned int special_addr_p : 1;
};

extern const frame_id null_frame_id;
