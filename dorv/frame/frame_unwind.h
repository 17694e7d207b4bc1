// Unwinders and frame-base methods: the descriptors, the per-architecture lists that pick
// one for a frame, and the sentinel frame at the register-cache end of every chain.
#pragma once

#include "dorv/frame/frame.h"

struct frame_unwind;
struct frame_data;

// Every method receives the next-inner frame and a pointer to the prologue cache of the
// frame it describes.
typedef void frame_this_id_ftype(frame_info* next_frame, void** this_prologue_cache, frame_id* this_id);
typedef void frame_prev_register_ftype(frame_info* next_frame, void** this_prologue_cache, int regnum,
                                       int* optimized, enum lval_type* lvalp, CORE_ADDR* addrp, int* realnump,
                                       unsigned char* valuep);
typedef int frame_sniffer_ftype(const frame_unwind* self, frame_info* next_frame, void** this_prologue_cache);
typedef CORE_ADDR frame_prev_pc_ftype(frame_info* next_frame, void** this_prologue_cache);
typedef void frame_dealloc_cache_ftype(frame_info* self, void* this_cache);

struct frame_unwind {
  frame_type type;
  frame_this_id_ftype* this_id;
  frame_prev_register_ftype* prev_register;
  const frame_data* unwind_data;
  frame_sniffer_ftype* sniffer;
  frame_prev_pc_ftype* prev_pc;
  frame_dealloc_cache_ftype* dealloc_cache;
};

// A sniffer function: the unwinder of the frame above the next frame, or null.
typedef const frame_unwind* frame_unwind_sniffer_ftype(frame_info* next_frame);

void frame_unwind_append_sniffer(dorvarch* dorvarch, frame_unwind_sniffer_ftype* sniffer);
void frame_unwind_prepend_unwinder(dorvarch* dorvarch, const frame_unwind* unwinder);
const frame_unwind* frame_unwind_find_by_frame(frame_info* next_frame, void** this_cache);

// The unwinder of calls into the program, first in every list (execution control).
extern const frame_unwind dummy_frame_unwinder;

typedef CORE_ADDR frame_this_base_ftype(frame_info* next_frame, void** this_base_cache);
typedef CORE_ADDR frame_this_locals_ftype(frame_info* next_frame, void** this_base_cache);
typedef CORE_ADDR frame_this_args_ftype(frame_info* next_frame, void** this_base_cache);

struct frame_base {
  const frame_unwind* unwind;
  frame_this_base_ftype* this_base;
  frame_this_locals_ftype* this_locals;
  frame_this_args_ftype* this_args;
};

typedef const frame_base* frame_base_sniffer_ftype(frame_info* next_frame);

void frame_base_append_sniffer(dorvarch* dorvarch, frame_base_sniffer_ftype* sniffer);
void frame_base_set_default(dorvarch* dorvarch, const frame_base* def);
const frame_base* frame_base_find_by_frame(frame_info* next_frame);

frame_info* create_sentinel_frame(regcache* regcache);
extern const frame_unwind* const sentinel_frame_unwind;
