// Frames: the lazily built, memoised chain from the register cache outwards. A question
// about frame F (its pc, a register's value in it) is answered by asking F's next (inner)
// frame to unwind it; every frame lives on one arena that a flush throws away.
#pragma once

#include "dorv/shell/defs.h"
#include "dorv/frame/frame_id.h"
#include "dorv/value/value.h"

struct dorvarch;
struct frame_info;
struct regcache;
struct symtab_and_line;

extern int backtrace_past_main;
extern int backtrace_past_entry;
extern int backtrace_limit;
extern int frame_debug;

enum frame_type {
  NORMAL_FRAME = 0,
  DUMMY_FRAME = 1,
  SIGTRAMP_FRAME = 2,
  SENTINEL_FRAME = 3,
};

// The program as the frame chain sees it: whether it has registers, a stack and memory,
// its register cache, and its memory (0 or an error number, never raising; the nobpt form
// shows the program's own bytes under inserted breakpoints). The default goes to the
// target stack; unit tests put a register and memory image here.
struct frame_target_ops {
  int (*has_registers)();
  int (*has_stack)();
  int (*has_memory)();
  regcache* (*current_regcache)();
  int (*read_nobpt)(CORE_ADDR addr, unsigned char* buf, int len);
  int (*read)(CORE_ADDR addr, unsigned char* buf, int len);
  int (*write)(CORE_ADDR addr, const unsigned char* buf, int len);
};
extern const frame_target_ops* frame_target;

// The frame-cache arena.
void frame_cache_init();
void* frame_obstack_zalloc(unsigned long size);
template <typename T>
T* frame_obstack_zalloc() {
  return static_cast<T*>(frame_obstack_zalloc(sizeof(T)));
}
// Throws the whole chain away; no frame pointer survives, frame ids do.
void reinit_frame_cache();
frame_info* create_new_frame(CORE_ADDR addr, CORE_ADDR pc);
void deprecated_update_frame_pc_hack(frame_info* frame, CORE_ADDR pc);
void deprecated_update_frame_base_hack(frame_info* frame, CORE_ADDR base);

// The chain.
frame_info* get_current_frame();
frame_info* get_selected_frame(const char* message);
frame_info* deprecated_safe_get_selected_frame();
// Whether a frame is selected now, without building one (which reads registers).
bool frame_is_selected();
void select_frame(frame_info* frame);
frame_info* get_prev_frame(frame_info* frame);
// One unwinding step without the backtrace policy.
frame_info* get_prev_frame_1(frame_info* frame);
frame_info* get_next_frame(frame_info* frame);
int frame_relative_level(frame_info* frame);
frame_type get_frame_type(frame_info* frame);
frame_id get_frame_id(frame_info* frame);
frame_id frame_unwind_id(frame_info* frame);
frame_info* frame_find_by_id(frame_id id);
// Moves *LEVEL_OFFSET frames towards the callers (positive) or callees (negative), as far
// as frames exist; what could not be done stays in *LEVEL_OFFSET.
frame_info* find_relative_frame(frame_info* frame, int* level_offset_ptr);
// How many times the cache has been thrown away.
unsigned long frame_cache_generation();
// A frame of the chain held at LEVEL across something that may throw the cache away (a
// call into the program does): FRAME itself while the cache is the one of *GENERATION,
// else the frame at LEVEL of the chain rebuilt since, *GENERATION then brought up to
// date. The error "Frame %d is no longer on the stack." when the chain no longer
// reaches LEVEL.
frame_info* frame_find_again(frame_info* frame, int level, unsigned long* generation);
unwind_stop_reason get_frame_unwind_stop_reason(frame_info* frame);
dorvarch* get_frame_arch(frame_info* frame);

// Code and stack addresses.
CORE_ADDR get_frame_pc(frame_info* frame);
CORE_ADDR frame_pc_unwind(frame_info* frame);
CORE_ADDR frame_func_unwind(frame_info* frame, frame_type this_type);
CORE_ADDR get_frame_func(frame_info* frame);
CORE_ADDR frame_unwind_address_in_block(frame_info* frame, frame_type this_type);
CORE_ADDR get_frame_address_in_block(frame_info* frame);
void find_frame_sal(frame_info* frame, symtab_and_line* sal);
CORE_ADDR get_frame_sp(frame_info* frame);
CORE_ADDR frame_sp_unwind(frame_info* frame);
CORE_ADDR get_frame_base(frame_info* frame);
CORE_ADDR get_frame_base_address(frame_info* frame);
CORE_ADDR get_frame_locals_address(frame_info* frame);
CORE_ADDR get_frame_args_address(frame_info* frame);

// Registers, by the architecture's cooked numbers.
void frame_register_unwind(frame_info* frame, int regnum, int* optimizedp, enum lval_type* lvalp, CORE_ADDR* addrp,
                           int* realnump, unsigned char* bufferp);
void frame_register(frame_info* frame, int regnum, int* optimizedp, enum lval_type* lvalp, CORE_ADDR* addrp,
                    int* realnump, unsigned char* bufferp);
void frame_unwind_register(frame_info* frame, int regnum, unsigned char* buf);
void get_frame_register(frame_info* frame, int regnum, unsigned char* buf);
LONGEST frame_unwind_register_signed(frame_info* frame, int regnum);
ULONGEST frame_unwind_register_unsigned(frame_info* frame, int regnum);
LONGEST get_frame_register_signed(frame_info* frame, int regnum);
ULONGEST get_frame_register_unsigned(frame_info* frame, int regnum);
int frame_register_read(frame_info* frame, int regnum, unsigned char* buf);
void put_frame_register(frame_info* frame, int regnum, const unsigned char* buf);
int get_frame_register_bytes(frame_info* frame, int regnum, CORE_ADDR offset, int len, unsigned char* myaddr);
void put_frame_register_bytes(frame_info* frame, int regnum, CORE_ADDR offset, int len, const unsigned char* myaddr);
int frame_map_name_to_regnum(frame_info* frame, const char* name, int len);
const char* frame_map_regnum_to_name(frame_info* frame, int regnum);
regcache* frame_save_as_regcache(frame_info* frame);
void frame_pop(frame_info* frame);

// Memory; the frame is not consulted.
void get_frame_memory(frame_info* frame, CORE_ADDR addr, unsigned char* buf, int len);
LONGEST get_frame_memory_signed(frame_info* frame, CORE_ADDR addr, int len);
ULONGEST get_frame_memory_unsigned(frame_info* frame, CORE_ADDR addr, int len);
int safe_frame_unwind_memory(frame_info* frame, CORE_ADDR addr, unsigned char* buf, int len);
