// The frame record, shared by the frame modules only; everyone else holds frame_info*.
#pragma once

#include "dorv/frame/frame_unwind.h"

struct frame_info {
  // -1 for the sentinel, 0 for the innermost frame, +1 for each caller.
  int level;
  void* prologue_cache;
  const frame_unwind* unwind;
  // Memos about this frame's caller: its pc and the start of its function.
  struct {
    int p;
    CORE_ADDR value;
  } prev_pc;
  struct {
    CORE_ADDR addr;
    int p;
  } prev_func;
  struct {
    int p;
    frame_id value;
  } this_id;
  const frame_base* base;
  void* base_cache;
  // The sentinel's next is the sentinel itself.
  frame_info* next;
  int prev_p;
  frame_info* prev;
  unwind_stop_reason stop_reason;
};

// Frames print in the debug trace as "{level=..,type=..,unwind=..,pc=..,id=..,func=..}".
void fprint_frame(ui_file* file, frame_info* fi);
