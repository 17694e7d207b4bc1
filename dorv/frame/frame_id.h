// The identity of a frame: the stack address that stays fixed while the frame lives, the
// start of its function, and a special address for architectures that need one. The
// three validity bits are bits 0, 1 and 2 of one word, as the trace and callers passing
// ids by value expect. A missing code address is a wildcard; a missing special address
// takes no part in comparisons.
#pragma once

#include "dorv/shell/defs.h"

struct frame_id {
  CORE_ADDR stack_addr;
  CORE_ADDR code_addr;
  CORE_ADDR special_addr;
  unsigned int stack_addr_p : 1;
  unsigned int code_addr_p : 1;
  unsigned int special_addr_p : 1;
};

extern const frame_id null_frame_id;

struct dorvarch;
struct ui_file;

// Why a frame has no caller; 2 is never set.
enum unwind_stop_reason {
  UNWIND_NO_REASON = 0,
  UNWIND_NULL_ID = 1,
  UNWIND_INNER_ID = 3,
  UNWIND_SAME_ID = 4,
  UNWIND_NO_SAVED_PC = 5,
};

frame_id frame_id_build(CORE_ADDR stack_addr, CORE_ADDR code_addr);
frame_id frame_id_build_special(CORE_ADDR stack_addr, CORE_ADDR code_addr, CORE_ADDR special_addr);
frame_id frame_id_build_wild(CORE_ADDR stack_addr);
int frame_id_p(frame_id l);
int frame_id_eq(frame_id l, frame_id r);
int frame_id_inner(dorvarch* dorvarch, frame_id l, frame_id r);
void fprint_frame_id(ui_file* file, frame_id id);
const char* frame_stop_reason_string(unwind_stop_reason reason);
