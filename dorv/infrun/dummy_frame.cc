// Dummy frames: one entry per call into the program under way, newest first, each holding
// the caller's registers from before the call, and the unwinder that lets the frame chain
// see through such a call as if the caller had made it.
#include "dorv/infrun/dummy_frame.h"

#include <cstdint>

#include "dorv/arch/dorvarch.h"
#include "dorv/arch/registry.h"
#include "dorv/cli/command.h"
#include "dorv/errors/errors.h"
#include "dorv/errors/exceptions.h"
#include "dorv/frame/frame.h"
#include "dorv/frame/frame_unwind.h"
#include "dorv/output/pager.h"
#include "dorv/output/ui_file.h"
#include "dorv/shell/init.h"
#include "dorv/text/utils.h"
#include "dorv/value/regcache.h"

namespace {

struct dummy_frame {
  dummy_frame* next;
  frame_id id;
  regcache* regcache;  // owned
};

dummy_frame* dummy_frame_stack = nullptr;

struct dummy_frame_cache {
  frame_id this_id;
  regcache* prev_regcache;
};

void free_dummy_frame(dummy_frame* d) {
  regcache_xfree(d->regcache);
  xfree(d);
}

int dummy_frame_sniffer(const frame_unwind*, frame_info* next_frame, void** this_prologue_cache) {
  if (dummy_frame_stack == nullptr) return 0;
  dorvarch* arch = get_frame_arch(next_frame);
  if (!dorvarch_unwind_dummy_id_p(arch)) return 0;
  frame_id this_id = dorvarch_unwind_dummy_id(arch, next_frame);
  for (dummy_frame* d = dummy_frame_stack; d != nullptr; d = d->next)
    if (frame_id_eq(d->id, this_id)) {
      auto* cache = frame_obstack_zalloc<dummy_frame_cache>();
      cache->this_id = this_id;
      cache->prev_regcache = d->regcache;
      *this_prologue_cache = cache;
      return 1;
    }
  return 0;
}

void dummy_frame_this_id(frame_info*, void** this_prologue_cache, frame_id* this_id) {
  if (*this_prologue_cache == nullptr)
    internal_error(__FILE__, __LINE__, _("%s: Assertion `%s' failed."), "dummy_frame_this_id",
                   "(*this_prologue_cache) != NULL");
  *this_id = static_cast<dummy_frame_cache*>(*this_prologue_cache)->this_id;
}

// The caller's registers are exactly those of before the call: none lives anywhere.
void dummy_frame_prev_register(frame_info*, void** this_prologue_cache, int regnum, int* optimized,
                               enum lval_type* lvalp, CORE_ADDR* addrp, int* realnum, unsigned char* bufferp) {
  auto* cache = static_cast<dummy_frame_cache*>(*this_prologue_cache);
  dorv_assert(cache != nullptr);
  *optimized = 0;
  *lvalp = not_lval;
  *addrp = 0;
  *realnum = -1;
  if (bufferp != nullptr) regcache_cooked_read(cache->prev_regcache, regnum, bufferp);
}

void fprint_dummy_frames(ui_file* file) {
  for (dummy_frame* s = dummy_frame_stack; s != nullptr; s = s->next) {
    fputs_unfiltered(hex_string(static_cast<unsigned long>(reinterpret_cast<uintptr_t>(s))), file);
    fprintf_unfiltered(file, ":");
    fprintf_unfiltered(file, " id=");
    fprint_frame_id(file, s->id);
    fprintf_unfiltered(file, "\n");
  }
}

void maintenance_print_dummy_frames(char* args, int) {
  if (args == nullptr) {
    fprint_dummy_frames(dorv_stdout);
    return;
  }
  ui_file* file = dorv_fopen(args, "w");
  if (file == nullptr) perror_with_name(_("maintenance print dummy-frames"));
  fprint_dummy_frames(file);
  ui_file_delete(file);
}

}  // namespace

extern const frame_unwind dummy_frame_unwinder = {
    DUMMY_FRAME, dummy_frame_this_id, dummy_frame_prev_register, nullptr, dummy_frame_sniffer, nullptr, nullptr};
const frame_unwind* const dummy_frame_unwind = &dummy_frame_unwinder;

void dummy_frame_push(regcache* caller_regcache, const frame_id* dummy_id) {
  dorvarch* arch = get_regcache_arch(caller_regcache);
  // Calls that were abandoned lie inner to the new one, and a finished call made from the
  // same frame has the new one's id: they go, so the stack never grows with old calls.
  while (dummy_frame_stack != nullptr && (frame_id_inner(arch, dummy_frame_stack->id, *dummy_id) ||
                                          frame_id_eq(dummy_frame_stack->id, *dummy_id))) {
    dummy_frame* d = dummy_frame_stack;
    dummy_frame_stack = d->next;
    free_dummy_frame(d);
  }
  auto* d = static_cast<dummy_frame*>(xzalloc(sizeof(dummy_frame)));
  d->regcache = caller_regcache;
  d->id = *dummy_id;
  d->next = dummy_frame_stack;
  dummy_frame_stack = d;
}

int deprecated_pc_in_call_dummy(CORE_ADDR pc) {
  for (dummy_frame* d = dummy_frame_stack; d != nullptr; d = d->next)
    if (pc >= d->id.code_addr && pc <= d->id.code_addr + dorvarch_decr_pc_after_break(current_dorvarch)) return 1;
  return 0;
}

void clear_dummy_frames() {
  while (dummy_frame_stack != nullptr) {
    dummy_frame* d = dummy_frame_stack;
    dummy_frame_stack = d->next;
    free_dummy_frame(d);
  }
}

void _initialize_dummy_frame() {
  add_cmd("dummy-frames", class_maintenance, maintenance_print_dummy_frames,
          _("Print the contents of the internal dummy-frame stack."), &maintenanceprintlist);
}
