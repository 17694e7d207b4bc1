// The frame chain: the arena, the memoised properties of a frame, the walk to a caller
// with the backtrace policy and its stop reasons, the current and selected frame.
#include "dorv/frame/frame.h"

#include <cstring>

#include "dorv/output/annotate.h"
#include "dorv/arch/registry.h"
#include "dorv/errors/errors.h"
#include "dorv/errors/exceptions.h"
#include "dorv/frame/frame_info.h"
#include "dorv/memory/obstack.h"
#include "dorv/objfiles/minsyms.h"
#include "dorv/objfiles/objfiles.h"
#include "dorv/output/pager.h"
#include "dorv/shell/interps.h"
#include "dorv/breakpoint/breakpoint.h"
#include "dorv/target/memory.h"
#include "dorv/lang/language.h"
#include "dorv/symtab/block.h"
#include "dorv/symtab/pc_lookup.h"
#include "dorv/symtab/symtab.h"
#include "dorv/target/target.h"
#include "dorv/output/ui_file.h"
#include "dorv/text/utils.h"
#include "dorv/value/regcache.h"

namespace {

// Builds and caches the chain of stack frames, from the innermost outwards, and answers questions
// about each. "next" leads to the inner frame and "prev" to the caller. A frame stores what it
// unwinds for its caller, so a frame's own pc and function start are kept in its next frame; a
// sentinel at level -1 does this for frame 0. get_prev_frame applies the backtrace settings, then
// prev_frame_1 checks the chain and adds a frame. Frames live in an arena that reinit_frame_cache
// discards, so a pointer kept longer must go through frame_find_again or a frame id.
regcache* target_current_regcache() { return get_current_regcache(); }
const frame_target_ops target_frame_ops = {target_has_registers, target_has_stack,  target_has_memory,
                                           target_current_regcache, read_memory_nobpt, target_read_memory,
                                           target_write_memory};

obstack frame_cache_obstack;
// Tells whether the arena is initialised, so that repeated calls to frame_cache_init do not set it
// up twice.
bool frame_cache_ready = false;
// Frame 0, or the sentinel if unwinding to frame 0 failed. It is null until get_current_frame is
// first called after a reset.
frame_info* current_frame = nullptr;
frame_info* selected_frame = nullptr;
// Bumped each time the cache is thrown away.
unsigned long frame_generation = 0;

// Chooses the unwinder on first use and remembers it. The choice is made from the next frame,
// which supplies the registers of this one, and it may fill the prologue cache at the same time.
const frame_unwind* frame_unwinder(frame_info* fi) {
  if (fi->unwind == nullptr) fi->unwind = frame_unwind_find_by_frame(fi->next, &fi->prologue_cache);
  return fi->unwind;
}

bool target_has_frames() {
  return frame_target->has_registers() && frame_target->has_stack() && frame_target->has_memory();
}

void trace_prev_frame_refusal(frame_info* fi, const char* reason) {
  if (!frame_debug) return;
  fprintf_unfiltered(dorv_stdlog, "{ get_prev_frame (this_frame=");
  if (fi != nullptr)
    fprintf_unfiltered(dorv_stdlog, "%d", fi->level);
  else
    fprintf_unfiltered(dorv_stdlog, "<NULL>");
  fprintf_unfiltered(dorv_stdlog, ") -> // %s}\n", reason);
}

// Where the register of FRAME's caller is saved, following register-to-register saves
// inwards down to frame 0.
void frame_register_unwind_location(frame_info* fi, int regnum, int* optimizedp, lval_type* lvalp, CORE_ADDR* addrp,
                                    int* realnump) {
  // The sentinel is not accepted: the walk asks real frames only and ends at frame 0, where
  // get_next_frame returns null.
  dorv_assert(fi == NULL || fi->level >= 0);
  while (fi != nullptr) {
    frame_register_unwind(fi, regnum, optimizedp, lvalp, addrp, realnump, nullptr);
    if (*optimizedp || *lvalp != lval_register) break;
    // If frame 2 reports that its caller's value is in register 14, the question for frame 1
    // becomes where register 14 is saved.
    regnum = *realnump;
    fi = get_next_frame(fi);
  }
}

// Whether the frame is in the program's main function.
bool inside_main_func(frame_info* fi) {
  // Without a symbol file or a main symbol the answer is no, so the backtrace is not cut short.
  if (symfile_objfile == nullptr) return false;
  minimal_symbol* msym = lookup_minimal_symbol(main_name(), nullptr, symfile_objfile);
  if (msym == nullptr) return false;
  CORE_ADDR maddr = dorvarch_convert_from_func_ptr_addr(current_dorvarch, SYMBOL_VALUE_ADDRESS(msym), nullptr);
  return maddr == get_frame_func(fi);
}

bool inside_entry_func(frame_info* fi) { return entry_point_address() == get_frame_func(fi); }

const char* prev_frame_1_note(frame_info* prev, unwind_stop_reason reason) {
  if (prev != nullptr) return " }\n";
  switch (reason) {
    case UNWIND_NULL_ID: return " // this ID is NULL }\n";
    case UNWIND_INNER_ID: return " // this frame ID is inner }\n";
    case UNWIND_SAME_ID: return " // this frame has same ID }\n";
    case UNWIND_NO_SAVED_PC: return " // no saved PC }\n";
    default: return " }\n";
  }
}

// Finds or makes the caller with no regard to the backtrace settings. Returns null, with the
// reason in stop_reason, if the chain looks broken.
frame_info* prev_frame_1(frame_info* this_frame) {
  if (this_frame->prev_p) return this_frame->prev;
  // Set before the checks, so that a refusal is remembered as well: a later call returns the null
  // prev and leaves stop_reason as it was.
  this_frame->prev_p = 1;
  this_frame->stop_reason = UNWIND_NO_REASON;
  dorvarch* arch = get_frame_arch(this_frame);

  frame_id this_id = get_frame_id(this_frame);
  // The sentinel, at level -1, is exempt from this test; a real frame without an id ends the
  // chain.
  if (this_frame->level >= 0 && !frame_id_p(this_id)) {
    this_frame->stop_reason = UNWIND_NULL_ID;
    return nullptr;
  }
  // Ids grow outwards. An alternate signal stack can make them go backwards, so frames
  // above a signal trampoline are exempt; the test means nothing next to the sentinel.
  if (this_frame->next->level >= 0 && get_frame_type(this_frame->next) != SIGTRAMP_FRAME &&
      frame_id_inner(arch, this_id, get_frame_id(this_frame->next))) {
    this_frame->stop_reason = UNWIND_INNER_ID;
    return nullptr;
  }
  // Two neighbours with one id would make the walk repeat itself. Frame 0 is skipped because its
  // next frame is the sentinel.
  if (this_frame->level > 0 && frame_id_eq(this_id, get_frame_id(this_frame->next))) {
    this_frame->stop_reason = UNWIND_SAME_ID;
    return nullptr;
  }
  // Two frames that would take their caller's pc from the same place would loop.
  int pc_regnum = dorvarch_pc_regnum(arch);
  if (this_frame->level > 0 && pc_regnum >= 0 && get_frame_type(this_frame) == NORMAL_FRAME &&
      get_frame_type(this_frame->next) == NORMAL_FRAME) {
    int optimized, realnum, next_optimized, next_realnum;
    lval_type lval, next_lval;
    CORE_ADDR addr, next_addr;
    frame_register_unwind_location(this_frame, pc_regnum, &optimized, &lval, &addr, &realnum);
    frame_register_unwind_location(get_next_frame(this_frame), pc_regnum, &next_optimized, &next_lval, &next_addr,
                                   &next_realnum);
    // The same memory address, or the same register in the end, means that this frame did not save
    // a pc of its own. If frames 1 and 2 both find it at 0x7ff0, the walk stops at frame 2.
    if ((lval == lval_memory && lval == next_lval && addr == next_addr) ||
        (lval == lval_register && lval == next_lval && realnum == next_realnum)) {
      this_frame->stop_reason = UNWIND_NO_SAVED_PC;
      this_frame->prev = nullptr;
      return nullptr;
    }
  }

  // The zeroed memory matters: the flags of the new frame start clear, so its id, pc and caller
  // count as not yet computed. From the sentinel the level becomes -1 + 1 = 0.
  frame_info* prev = frame_obstack_zalloc<frame_info>();
  prev->level = this_frame->level + 1;
  prev->next = this_frame;
  this_frame->prev = prev;
  return prev;
}

}  // namespace

// The code here asks for registers, stack and memory through this pointer, so the table behind it
// can be exchanged.
const frame_target_ops* frame_target = &target_frame_ops;

void frame_cache_init() {
  if (frame_cache_ready) return;
  obstack_init(&frame_cache_obstack);
  frame_cache_ready = true;
}

// Returns zeroed memory from the arena. It is not freed piece by piece but goes with the whole
// arena in reinit_frame_cache.
void* frame_obstack_zalloc(unsigned long size) {
  frame_cache_init();
  void* data = obstack_alloc(&frame_cache_obstack, size);
  memset(data, 0, size);
  return data;
}

// Throws away all cached frames. Every frame pointer obtained earlier is dangling afterwards.
void reinit_frame_cache() {
  if (frame_debug) fprintf_unfiltered(dorv_stdlog, "{ reinit_frame_cache () }\n");
  for (frame_info* fi = current_frame; fi != nullptr; fi = fi->prev) {
    // The unwinders' cleanup must run while the frames still exist, so this loop comes before the
    // arena is freed.
    if (fi->prologue_cache != nullptr && fi->unwind != nullptr && fi->unwind->dealloc_cache != nullptr)
      fi->unwind->dealloc_cache(fi, fi->prologue_cache);
    if (fi->base_cache != nullptr && fi->base != nullptr && fi->base->unwind != nullptr &&
        fi->base->unwind->dealloc_cache != nullptr)
      fi->base->unwind->dealloc_cache(fi, fi->base_cache);
  }
  if (frame_cache_ready) {
    // Freeing with a null object releases the whole obstack and leaves it uninitialised, so the
    // flag is cleared for frame_cache_init to set it up again.
    obstack_free(&frame_cache_obstack, nullptr);
    frame_cache_ready = false;
  }
  // Lets holders of a frame pointer notice that it is stale; see frame_find_again.
  frame_generation++;
  frame_cache_init();
  if (current_frame != nullptr) annotate_frames_invalid();
  current_frame = nullptr;
  // Runs the selection hook with level -1 and returns before any symbol lookup.
  select_frame(nullptr);
}

void deprecated_update_frame_pc_hack(frame_info* frame, CORE_ADDR pc) {
  if (frame_debug)
    fprintf_unfiltered(dorv_stdlog, "{ deprecated_update_frame_pc_hack (frame=%d,pc=0x%s) }\n", frame->level,
                       paddr_nz(pc));
  // A frame's pc is kept in its next frame, as the pc unwound for the caller.
  frame->next->prev_pc.value = pc;
  frame->next->prev_pc.p = 1;
}

void deprecated_update_frame_base_hack(frame_info* frame, CORE_ADDR base) {
  if (frame_debug)
    fprintf_unfiltered(dorv_stdlog, "{ deprecated_update_frame_base_hack (frame=%d,base=0x%s) }\n", frame->level,
                       paddr_nz(base));
  // Only the stack address of the id is written. If this_id.p is not set by then, get_frame_id
  // would compute the id and overwrite it, which is why create_new_frame sets the flag first.
  frame->this_id.value.stack_addr = base;
}

// Makes a frame at level 0 for a given stack address and pc, with a sentinel of its own. It does
// not become the current frame and is not linked into the existing chain, but it lives in the same
// arena and goes with it.
frame_info* create_new_frame(CORE_ADDR addr, CORE_ADDR pc) {
  if (frame_debug)
    fprintf_unfiltered(dorv_stdlog, "{ create_new_frame (addr=0x%s, pc=0x%s) ", paddr_nz(addr), paddr_nz(pc));
  frame_info* fi = frame_obstack_zalloc<frame_info>();
  fi->next = create_sentinel_frame(frame_target->current_regcache());
  // The pc comes first, so that the unwinder is chosen for it.
  deprecated_update_frame_pc_hack(fi, pc);
  fi->unwind = frame_unwind_find_by_frame(fi->next, &fi->prologue_cache);
  fi->this_id.p = 1;
  deprecated_update_frame_base_hack(fi, addr);
  fi->level = 0;
  if (frame_debug) {
    fprintf_unfiltered(dorv_stdlog, "-> ");
    fprint_frame(dorv_stdlog, fi);
    fprintf_unfiltered(dorv_stdlog, " }\n");
  }
  return fi;
}

// Raises an error if the target has no registers, stack or memory; otherwise the result is not
// null.
frame_info* get_current_frame() {
  if (!frame_target->has_registers()) error(_("No registers."));
  if (!frame_target->has_stack()) error(_("No stack."));
  if (!frame_target->has_memory()) error(_("No memory."));
  if (current_frame == nullptr) {
    frame_info* sentinel = create_sentinel_frame(frame_target->current_regcache());
    frame_info* innermost = nullptr;
    // An error while unwinding to frame 0 is caught, and the sentinel then stands in as the
    // current frame. The same happens if get_prev_frame refuses.
    dorv_exception e = try_catch(RETURN_MASK_ERROR, [&] { innermost = get_prev_frame(sentinel); });
    current_frame = e.reason < 0 || innermost == nullptr ? sentinel : innermost;
  }
  return current_frame;
}

// Selects the current frame if nothing is selected yet. message replaces the more specific errors
// of get_current_frame when the target has no frames; with a null message those errors come
// through.
frame_info* get_selected_frame(const char* message) {
  if (selected_frame == nullptr) {
    if (message != nullptr && !target_has_frames()) error("%s", message);
    select_frame(get_current_frame());
  }
  dorv_assert(selected_frame != NULL);
  return selected_frame;
}

// Returns null, where get_selected_frame would raise an error, if the target has no registers,
// stack or memory.
frame_info* deprecated_safe_get_selected_frame() {
  if (!target_has_frames()) return nullptr;
  return get_selected_frame(nullptr);
}

bool frame_is_selected() { return selected_frame != nullptr; }

void select_frame(frame_info* fi) {
  selected_frame = fi;
  if (deprecated_selected_frame_level_changed_hook != nullptr)
    deprecated_selected_frame_level_changed_hook(frame_relative_level(fi));
  if (fi == nullptr) return;
  // The current language follows the frame's source when the language mode is automatic.
  symtab* s = find_pc_symtab(get_frame_address_in_block(fi));
  // The language changes only if the source's language is known, differs from the current one and
  // the mode is automatic.
  if (s != nullptr && s->language != current_language_enum() && s->language != language_unknown &&
      language_mode_auto())
    set_language(static_cast<enum language>(s->language));
}

frame_info* get_prev_frame_1(frame_info* this_frame) {
  dorv_assert(this_frame != NULL);
  if (this_frame->prev_p && frame_debug) {
    fprintf_unfiltered(dorv_stdlog, "{ get_prev_frame_1 (this_frame=%d) -> ", this_frame->level);
    fprint_frame(dorv_stdlog, this_frame->prev);
    fprintf_unfiltered(dorv_stdlog, " // cached \n");
  }
  // Read before the call, because prev_frame_1 sets prev_p and the trace would take each result
  // for a cached one.
  bool was_cached = this_frame->prev_p;
  frame_info* prev = prev_frame_1(this_frame);
  if (frame_debug && !was_cached) {
    fprintf_unfiltered(dorv_stdlog, "{ get_prev_frame_1 (this_frame=%d) -> ", this_frame->level);
    fprint_frame(dorv_stdlog, prev);
    fprintf_unfiltered(dorv_stdlog, "%s", prev_frame_1_note(prev, this_frame->stop_reason));
  }
  return prev;
}

// Steps to the caller as the user's backtrace settings allow. A refusal here is not stored in the
// frame: neither prev_p nor stop_reason changes, so the same call can succeed once a setting is
// changed. A null argument gives the current frame, which may itself be null.
frame_info* get_prev_frame(frame_info* this_frame) {
  if (this_frame == nullptr) {
    trace_prev_frame_refusal(this_frame, "this_frame NULL");
    return current_frame;
  }
  // Checked before prev_p, so that switching the setting takes effect at once.
  if (this_frame->level >= 0 && get_frame_type(this_frame) != DUMMY_FRAME && !backtrace_past_main &&
      inside_main_func(this_frame)) {
    trace_prev_frame_refusal(this_frame, "inside main func");
    return nullptr;
  }
  // The limit counts from 1, levels from 0, and the new frame is one level further.
  if (this_frame->level + 2 > backtrace_limit) {
    // With a limit of 3, frame 1 may still step, as 1 + 2 is not above 3, but frame 2 may not,
    // which leaves frames 0, 1 and 2.
    trace_prev_frame_refusal(this_frame, "backtrace limit exceeded");
    return nullptr;
  }
  if (!backtrace_past_entry && get_frame_type(this_frame) != DUMMY_FRAME && this_frame->level >= 0 &&
      inside_entry_func(this_frame)) {
    trace_prev_frame_refusal(this_frame, "inside entry func");
    return nullptr;
  }
  // Only a signal or dummy frame can have pc 0 above a normal frame.
  if (this_frame->level > 0 && get_frame_type(this_frame) == NORMAL_FRAME &&
      get_frame_type(this_frame->next) == NORMAL_FRAME && get_frame_pc(this_frame) == 0) {
    trace_prev_frame_refusal(this_frame, "zero PC");
    return nullptr;
  }
  return get_prev_frame_1(this_frame);
}

// Returns null for frame 0, so that callers do not get to see the sentinel.
frame_info* get_next_frame(frame_info* frame) { return frame->level > 0 ? frame->next : nullptr; }

int frame_relative_level(frame_info* fi) { return fi == nullptr ? -1 : fi->level; }

frame_type get_frame_type(frame_info* frame) { return frame_unwinder(frame)->type; }

// The reason is known only after a step to the caller was tried. Stops caused by the backtrace
// settings are not reported.
unwind_stop_reason get_frame_unwind_stop_reason(frame_info* frame) {
  return frame->prev_p ? frame->stop_reason : UNWIND_NO_REASON;
}

dorvarch* get_frame_arch(frame_info*) { return current_dorvarch; }

frame_id get_frame_id(frame_info* fi) {
  if (fi == nullptr) return null_frame_id;
  if (!fi->this_id.p) {
    if (frame_debug) fprintf_unfiltered(dorv_stdlog, "{ get_frame_id (fi=%d) ", fi->level);
    const frame_unwind* unwinder = frame_unwinder(fi);
    // If the unwinder leaves the id alone, it stays null, and prev_frame_1 takes that as the end
    // of the stack.
    fi->this_id.value = null_frame_id;
    unwinder->this_id(fi->next, &fi->prologue_cache, &fi->this_id.value);
    // Set only after the unwinder returns, so an error inside it leaves the id to be computed
    // again.
    fi->this_id.p = 1;
    if (frame_debug) {
      fprintf_unfiltered(dorv_stdlog, "-> ");
      fprint_frame_id(dorv_stdlog, fi->this_id.value);
      fprintf_unfiltered(dorv_stdlog, " }\n");
    }
  }
  return fi->this_id.value;
}

frame_id frame_unwind_id(frame_info* next_frame) {
  // The caller is made without the backtrace policy: a frame's id stays known past main.
  return get_frame_id(get_prev_frame_1(next_frame));
}

// Searches outwards from frame 0 through get_prev_frame, so frames hidden by the backtrace
// settings are not found.
frame_info* frame_find_by_id(frame_id id) {
  if (!frame_id_p(id)) return nullptr;
  for (frame_info* fi = get_current_frame(); fi != nullptr; fi = get_prev_frame(fi)) {
    frame_id this_id = get_frame_id(fi);
    if (frame_id_eq(id, this_id)) return fi;
    // Every further frame is outer still.
    if (frame_id_inner(get_frame_arch(fi), id, this_id)) return nullptr;
  }
  return nullptr;
}

unsigned long frame_cache_generation() { return frame_generation; }

// Moves outwards for a positive offset and inwards for a negative one, and leaves the steps it
// could not take in *level_offset_ptr. From frame 1 of a stack with frames 0 to 2, an offset of 5
// ends at frame 2 with 4 left.
frame_info* find_relative_frame(frame_info* frame, int* level_offset_ptr) {
  while (*level_offset_ptr > 0) {
    frame_info* prev = get_prev_frame(frame);
    if (prev == nullptr) break;
    (*level_offset_ptr)--;
    frame = prev;
  }
  while (*level_offset_ptr < 0) {
    frame_info* next = get_next_frame(frame);
    if (next == nullptr) break;
    (*level_offset_ptr)++;
    frame = next;
  }
  return frame;
}

// Returns a usable pointer for a frame kept since an earlier call. While the generation is
// unchanged the old pointer still holds; otherwise the frame is found by its level, counted from
// frame 0, so it is whatever frame has that level now. *generation is updated only on success.
frame_info* frame_find_again(frame_info* frame, int level, unsigned long* generation) {
  if (*generation == frame_generation) return frame;
  int missing = level;
  frame_info* fi = find_relative_frame(get_current_frame(), &missing);
  if (missing != 0) error(_("Frame %d is no longer on the stack."), level);
  *generation = frame_generation;
  return fi;
}

// Gives the pc of this_frame's caller and keeps it in this_frame. The unwinder's own method comes
// first, then the architecture's; having neither is an internal error.
CORE_ADDR frame_pc_unwind(frame_info* this_frame) {
  if (!this_frame->prev_pc.p) {
    const frame_unwind* unwinder = frame_unwinder(this_frame);
    CORE_ADDR pc;
    if (unwinder->prev_pc != nullptr)
      pc = unwinder->prev_pc(this_frame->next, &this_frame->prologue_cache);
    else if (dorvarch_unwind_pc_p(get_frame_arch(this_frame)))
      pc = dorvarch_unwind_pc(get_frame_arch(this_frame), this_frame);
    else
      internal_error(__FILE__, __LINE__, _("No unwind_pc method"));
    this_frame->prev_pc.value = pc;
    this_frame->prev_pc.p = 1;
    if (frame_debug)
      fprintf_unfiltered(dorv_stdlog, "{ frame_pc_unwind (this_frame=%d) -> 0x%s }\n", this_frame->level,
                         paddr_nz(pc));
  }
  return this_frame->prev_pc.value;
}

CORE_ADDR get_frame_pc(frame_info* frame) {
  dorv_assert(frame->next != NULL);
  return frame_pc_unwind(frame->next);
}

// Gives a pc that surely lies in the calling code, for block and function lookups. If a call is
// the last instruction of a function and returns to 0x1005, that address may already belong to the
// next function, while 0x1004 still lies in the call. Frame 0 keeps its pc, as no call is pending
// there.
CORE_ADDR frame_unwind_address_in_block(frame_info* next_frame, frame_type this_type) {
  CORE_ADDR pc = frame_pc_unwind(next_frame);
  if (this_type != NORMAL_FRAME || next_frame->level < 0) return pc;
  // A return address points after the call; above a signal or dummy frame the pc is where
  // the frame resumes.
  return get_frame_type(next_frame) == NORMAL_FRAME ? pc - 1 : pc;
}

CORE_ADDR get_frame_address_in_block(frame_info* this_frame) {
  return frame_unwind_address_in_block(this_frame->next, get_frame_type(this_frame));
}

CORE_ADDR frame_func_unwind(frame_info* fi, frame_type this_type) {
  if (!fi->prev_func.p) {
    // The result is stored once, so this_type matters only in the first call for this frame.
    fi->prev_func.p = 1;
    fi->prev_func.addr = get_pc_function_start(frame_unwind_address_in_block(fi, this_type));
    if (frame_debug)
      fprintf_unfiltered(dorv_stdlog, "{ frame_func_unwind (fi=%d) -> 0x%s }\n", fi->level,
                         paddr_nz(fi->prev_func.addr));
  }
  return fi->prev_func.addr;
}

CORE_ADDR get_frame_func(frame_info* fi) { return frame_func_unwind(fi->next, get_frame_type(fi)); }

void find_frame_sal(frame_info* frame, symtab_and_line* sal) {
  // Above a normal frame the pc is a return address, and the flag tells find_pc_line so; otherwise
  // it could report the line after the call.
  int notcurrent = frame->level > 0 && get_frame_type(frame->next) == NORMAL_FRAME;
  *sal = find_pc_line(get_frame_pc(frame), notcurrent);
}

// The architecture's own method is preferred, then the unwound value of its stack pointer
// register.
CORE_ADDR frame_sp_unwind(frame_info* next_frame) {
  dorvarch* arch = get_frame_arch(next_frame);
  if (dorvarch_unwind_sp_p(arch)) return dorvarch_unwind_sp(arch, next_frame);
  if (dorvarch_sp_regnum(arch) >= 0) return frame_unwind_register_unsigned(next_frame, dorvarch_sp_regnum(arch));
  internal_error(__FILE__, __LINE__, _("Missing unwind SP method"));
}

CORE_ADDR get_frame_sp(frame_info* this_frame) { return frame_sp_unwind(this_frame->next); }

CORE_ADDR get_frame_base(frame_info* fi) { return get_frame_id(fi).stack_addr; }

namespace {

// One of the frame-base method's three addresses; the method is found once, and works on
// the unwinder's own cache when it shares it. Only normal frames have these.
CORE_ADDR frame_base_method(frame_info* fi, frame_this_base_ftype* frame_base::*which) {
  if (get_frame_type(fi) != NORMAL_FRAME) return 0;
  if (fi->base == nullptr) fi->base = frame_base_find_by_frame(fi->next);
  // The get_frame_type call above has already settled fi->unwind, so this comparison is valid.
  // With a shared unwinder both sides use one cache; otherwise the base method gets its own.
  void** cache = fi->base->unwind == fi->unwind ? &fi->prologue_cache : &fi->base_cache;
  return (fi->base->*which)(fi->next, cache);
}

}  // namespace

CORE_ADDR get_frame_base_address(frame_info* fi) { return frame_base_method(fi, &frame_base::this_base); }
CORE_ADDR get_frame_locals_address(frame_info* fi) { return frame_base_method(fi, &frame_base::this_locals); }
CORE_ADDR get_frame_args_address(frame_info* fi) { return frame_base_method(fi, &frame_base::this_args); }

// Prints only what is already known and computes nothing, so tracing does not set off unwinding.
// Fields not yet filled show as "<unknown>", and the pc and function come from the next frame,
// where they are stored.
void fprint_frame(ui_file* file, frame_info* fi) {
  if (fi == nullptr) {
    fprintf_unfiltered(file, "<NULL frame>");
    return;
  }
  fprintf_unfiltered(file, "{");
  fprintf_unfiltered(file, "level=%d", fi->level);
  fprintf_unfiltered(file, ",type=");
  if (fi->unwind == nullptr) {
    fprintf_unfiltered(file, "<unknown>");
  } else {
    switch (fi->unwind->type) {
      case NORMAL_FRAME: fprintf_unfiltered(file, "NORMAL_FRAME"); break;
      case DUMMY_FRAME: fprintf_unfiltered(file, "DUMMY_FRAME"); break;
      case SIGTRAMP_FRAME: fprintf_unfiltered(file, "SIGTRAMP_FRAME"); break;
      default: fprintf_unfiltered(file, "<unknown type>"); break;
    }
  }
  fprintf_unfiltered(file, ",unwind=");
  if (fi->unwind != nullptr)
    fprintf_unfiltered(file, "%p", static_cast<const void*>(fi->unwind));
  else
    fprintf_unfiltered(file, "<unknown>");
  fprintf_unfiltered(file, ",pc=");
  if (fi->next != nullptr && fi->next->prev_pc.p)
    fprintf_unfiltered(file, "0x%s", paddr_nz(fi->next->prev_pc.value));
  else
    fprintf_unfiltered(file, "<unknown>");
  fprintf_unfiltered(file, ",id=");
  if (fi->this_id.p)
    fprint_frame_id(file, fi->this_id.value);
  else
    fprintf_unfiltered(file, "<unknown>");
  fprintf_unfiltered(file, ",func=");
  if (fi->next != nullptr && fi->next->prev_func.p)
    fprintf_unfiltered(file, "0x%s", paddr_nz(fi->next->prev_func.addr));
  else
    fprintf_unfiltered(file, "<unknown>");
  fprintf_unfiltered(file, "}");
}
