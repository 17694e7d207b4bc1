// The sentinel frame: the register-cache end of every chain. Its caller is frame 0, whose
// registers are the cache's own.
#include "dorv/arch/registry.h"
#include "dorv/errors/errors.h"
#include "dorv/frame/frame_info.h"
#include "dorv/output/pager.h"
#include "dorv/output/ui_file.h"
#include "dorv/value/regcache.h"

namespace {

struct sentinel_frame_cache {
  regcache* regcache;
};

void sentinel_frame_prev_register(frame_info*, void** this_prologue_cache, int regnum, int* optimized,
                                  enum lval_type* lvalp, CORE_ADDR* addrp, int* realnum, unsigned char* bufferp) {
  auto* cache = static_cast<sentinel_frame_cache*>(*this_prologue_cache);
  *optimized = 0;
  *lvalp = lval_register;
  *addrp = 0;
  *realnum = regnum;
  // A cooked read, so that pseudo registers are built on the fly.
  if (bufferp != nullptr) regcache_cooked_read(cache->regcache, regnum, bufferp);
}

void sentinel_frame_this_id(frame_info*, void**, frame_id*) {
  // The sentinel's id is preset: nothing asks for it.
  internal_error(__FILE__, __LINE__, _("sentinel_frame_this_id called"));
}

CORE_ADDR sentinel_frame_prev_pc(frame_info* next_frame, void**) {
  return dorvarch_unwind_pc(get_frame_arch(next_frame), next_frame);
}

const frame_unwind sentinel_frame_unwinder = {
    SENTINEL_FRAME, sentinel_frame_this_id, sentinel_frame_prev_register, nullptr, nullptr, sentinel_frame_prev_pc,
    nullptr};

}  // namespace

const frame_unwind* const sentinel_frame_unwind = &sentinel_frame_unwinder;

frame_info* create_sentinel_frame(regcache* regcache) {
  frame_info* frame = frame_obstack_zalloc<frame_info>();
  frame->level = -1;
  auto* cache = frame_obstack_zalloc<sentinel_frame_cache>();
  cache->regcache = regcache;
  frame->prologue_cache = cache;
  frame->unwind = sentinel_frame_unwind;
  frame->next = frame;
  frame->this_id.p = 1;
  frame->this_id.value = null_frame_id;
  if (frame_debug) {
    fprintf_unfiltered(dorv_stdlog, "{ create_sentinel_frame (...) -> ");
    fprint_frame(dorv_stdlog, frame);
    fprintf_unfiltered(dorv_stdlog, " }\n");
  }
  return frame;
}
