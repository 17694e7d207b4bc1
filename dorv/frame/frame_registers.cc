// Registers and memory seen through a frame: unwinding a register from a frame, reading
// and writing one in a frame, byte ranges over several registers, snapshots and popping.
#include <algorithm>
#include <cstring>

#include "dorv/arch/registry.h"
#include "dorv/arch/user_regs.h"
#include "dorv/errors/errors.h"
#include "dorv/frame/frame_info.h"
#include "dorv/output/pager.h"
#include "dorv/target/memory.h"
#include "dorv/frame/frame.h"
#include "dorv/output/ui_file.h"
#include "dorv/text/utils.h"
#include "dorv/value/regcache.h"

namespace {

// Finishes the trace entry that frame_register_unwind opened, closing its brace. A null bufferp
// means the caller wanted only the location, so there are no bytes to print.
void trace_register_unwind(frame_info* frame, int regnum, int optimized, lval_type lval, CORE_ADDR addr,
                           const unsigned char* bufferp) {
  fprintf_unfiltered(dorv_stdlog, "->");
  fprintf_unfiltered(dorv_stdlog, " *optimizedp=%d", optimized);
  fprintf_unfiltered(dorv_stdlog, " *lvalp=%d", static_cast<int>(lval));
  fprintf_unfiltered(dorv_stdlog, " *addrp=0x%s", paddr_nz(addr));
  fprintf_unfiltered(dorv_stdlog, " *bufferp=");
  if (bufferp == nullptr) {
    fprintf_unfiltered(dorv_stdlog, "<NULL>");
  } else {
    fprintf_unfiltered(dorv_stdlog, "[");
    for (int i = 0; i < register_size(get_frame_arch(frame), regnum); i++)
      fprintf_unfiltered(dorv_stdlog, "%02x", bufferp[i]);
    fprintf_unfiltered(dorv_stdlog, "]");
  }
  fprintf_unfiltered(dorv_stdlog, " }\n");
}

// Cooked numbers run from 0 to this sum less one: with 40 raw and 10 pseudo registers, 0 to 49 are
// valid.
int num_cooked_regs(dorvarch* arch) { return dorvarch_num_regs(arch) + dorvarch_num_pseudo_regs(arch); }

// The register that byte OFFSET of the frame's register file starting at REGNUM falls in,
// with the offset made relative to it; -1 past the last register.
int register_at(dorvarch* arch, int regnum, CORE_ADDR* offset) {
  // With 8-byte registers, regnum 3 and offset 12 step to register 4 with offset 4. An offset
  // equal to the size already belongs to the next register.
  while (regnum < num_cooked_regs(arch)) {
    CORE_ADDR size = register_size(arch, regnum);
    if (*offset < size) return regnum;
    *offset -= size;
    regnum++;
  }
  return -1;
}

// The target reports failure as an error number; this turns it into a raised error.
void write_frame_memory(CORE_ADDR addr, const unsigned char* buf, int len) {
  int status = frame_target->write(addr, buf, len);
  if (status != 0) memory_error(status, addr);
}

}  // namespace

// Gives the register's value in the caller of FRAME, together with where that value lives: memory
// at *addrp or the register *realnump, as *lvalp says. bufferp may be null when only the location
// is wanted; the other pointers are required.
void frame_register_unwind(frame_info* frame, int regnum, int* optimizedp, enum lval_type* lvalp, CORE_ADDR* addrp,
                           int* realnump, unsigned char* bufferp) {
  dorv_assert(frame != NULL);
  dorv_assert(optimizedp != NULL);
  dorv_assert(lvalp != NULL);
  dorv_assert(addrp != NULL);
  dorv_assert(realnump != NULL);
  if (frame_debug) {
    // The number is checked before the name lookup because tracing comes before the unwinder has
    // seen it; an out-of-range number prints an empty name.
    const char* name = regnum >= 0 && regnum < num_cooked_regs(get_frame_arch(frame))
                           ? dorvarch_register_name(get_frame_arch(frame), regnum)
                           : nullptr;
    fprintf_unfiltered(dorv_stdlog, "{ frame_register_unwind (frame=%d,regnum=%d(%s),...) ", frame->level, regnum,
                       name != nullptr ? name : "");
  }
  // The unwinder is picked on first need and then kept in the frame. It is handed the next frame,
  // since this frame's own registers are found by unwinding that one, and the address of
  // prologue_cache, so that what it works out can be kept between calls.
  if (frame->unwind == nullptr) frame->unwind = frame_unwind_find_by_frame(frame->next, &frame->prologue_cache);
  frame->unwind->prev_register(frame->next, &frame->prologue_cache, regnum, optimizedp, lvalp, addrp, realnump,
                               bufferp);
  if (frame_debug) trace_register_unwind(frame, regnum, *optimizedp, *lvalp, *addrp, bufferp);
}

// A register in a frame is what the next inner frame unwinds: for level 2, level 1 is asked, and
// for level 0 the sentinel is.
void frame_register(frame_info* frame, int regnum, int* optimizedp, enum lval_type* lvalp, CORE_ADDR* addrp,
                    int* realnump, unsigned char* bufferp) {
  dorv_assert(frame != NULL && frame->next != NULL);
  frame_register_unwind(frame->next, regnum, optimizedp, lvalp, addrp, realnump, bufferp);
}

// Fetches the value and drops the location and the optimized-out flag; frame_register_read is the
// one that reports the flag.
void frame_unwind_register(frame_info* frame, int regnum, unsigned char* buf) {
  int optimized, realnum;
  lval_type lval;
  CORE_ADDR addr;
  frame_register_unwind(frame, regnum, &optimized, &lval, &addr, &realnum, buf);
}

void get_frame_register(frame_info* frame, int regnum, unsigned char* buf) {
  frame_unwind_register(frame->next, regnum, buf);
}

// buf has room for the largest register, but only register_size bytes of it are converted, with
// the top bit taken as the sign.
LONGEST frame_unwind_register_signed(frame_info* frame, int regnum) {
  unsigned char buf[MAX_REGISTER_SIZE];
  frame_unwind_register(frame, regnum, buf);
  return extract_signed_integer(buf, register_size(get_frame_arch(frame), regnum));
}

ULONGEST frame_unwind_register_unsigned(frame_info* frame, int regnum) {
  unsigned char buf[MAX_REGISTER_SIZE];
  frame_unwind_register(frame, regnum, buf);
  return extract_unsigned_integer(buf, register_size(get_frame_arch(frame), regnum));
}

LONGEST get_frame_register_signed(frame_info* frame, int regnum) {
  return frame_unwind_register_signed(frame->next, regnum);
}

ULONGEST get_frame_register_unsigned(frame_info* frame, int regnum) {
  return frame_unwind_register_unsigned(frame->next, regnum);
}

// Returns 1 when the value is available and 0 when it was optimized out.
int frame_register_read(frame_info* frame, int regnum, unsigned char* buf) {
  int optimized, realnum;
  lval_type lval;
  CORE_ADDR addr;
  frame_register(frame, regnum, &optimized, &lval, &addr, &realnum, buf);
  return !optimized;
}

void put_frame_register(frame_info* frame, int regnum, const unsigned char* buf) {
  int optimized, realnum;
  lval_type lval;
  CORE_ADDR addr;
  // The null buffer asks only where the register lives, since its old value is not needed.
  frame_register(frame, regnum, &optimized, &lval, &addr, &realnum, nullptr);
  if (optimized) error(_("Attempt to assign to a value that was optimized out."));
  switch (lval) {
    // An inner frame saved this register in memory, so the saved copy is what has to change.
    case lval_memory: write_frame_memory(addr, buf, register_size(get_frame_arch(frame), regnum)); break;
    // The value is still in a live register, whose number realnum may differ from regnum, so the
    // write goes to realnum.
    case lval_register: regcache_cooked_write(frame_target->current_regcache(), realnum, buf); break;
    default: error(_("Attempt to assign to an unmodifiable value."));
  }
}

// Copies len bytes that may span several registers. With 8-byte registers, offset 4 and len 8 take
// the last 4 bytes of one register and the first 4 of the next. On a 0 return, myaddr may already
// hold the bytes of earlier registers.
int get_frame_register_bytes(frame_info* frame, int regnum, CORE_ADDR offset, int len, unsigned char* myaddr) {
  dorvarch* arch = get_frame_arch(frame);
  regnum = register_at(arch, regnum, &offset);
  while (len > 0) {
    // Catches both the -1 from register_at and a range that runs past the last register. A zero
    // len never gets here and succeeds.
    if (regnum < 0 || regnum >= num_cooked_regs(arch)) return 0;
    unsigned char buf[MAX_REGISTER_SIZE];
    if (!frame_register_read(frame, regnum, buf)) return 0;
    int size = register_size(arch, regnum);
    int part = std::min<CORE_ADDR>(len, size - offset);
    memcpy(myaddr, buf + offset, part);
    myaddr += part;
    len -= part;
    // Only the first register can start partway in; the ones after it are read from their first
    // byte.
    offset = 0;
    regnum++;
  }
  return 1;
}

// Mirrors get_frame_register_bytes, but raises an error where that one returns 0.
void put_frame_register_bytes(frame_info* frame, int regnum, CORE_ADDR offset, int len,
                              const unsigned char* myaddr) {
  dorvarch* arch = get_frame_arch(frame);
  regnum = register_at(arch, regnum, &offset);
  while (len > 0) {
    if (regnum < 0 || regnum >= num_cooked_regs(arch)) error(_("Attempt to assign to an unmodifiable value."));
    int size = register_size(arch, regnum);
    int part = std::min<CORE_ADDR>(len, size - offset);
    // part can equal size only when offset is 0, so the caller's bytes cover the whole register
    // and can be written directly.
    if (part == size) {
      put_frame_register(frame, regnum, myaddr);
    } else {
      // A register only partly covered is read, patched and written back whole.
      unsigned char buf[MAX_REGISTER_SIZE];
      frame_register_read(frame, regnum, buf);
      memcpy(buf + offset, myaddr, part);
      put_frame_register(frame, regnum, buf);
    }
    myaddr += part;
    len -= part;
    offset = 0;
    regnum++;
  }
}

int frame_map_name_to_regnum(frame_info* frame, const char* name, int len) {
  return user_reg_map_name_to_regnum(get_frame_arch(frame), name, len);
}

const char* frame_map_regnum_to_name(frame_info* frame, int regnum) {
  return user_reg_map_regnum_to_name(get_frame_arch(frame), regnum);
}

namespace {

// Fits frame_register_read to the callback that regcache_save takes; src is the frame given to
// frame_save_as_regcache.
int do_frame_register_read(void* src, int regnum, unsigned char* buf) {
  frame_register_read(static_cast<frame_info*>(src), regnum, buf);
  return 1;
}

}  // namespace

// The caller owns the returned cache and releases it with regcache_xfree, as frame_pop does. It is
// not on the frame arena, so it outlives a flush.
regcache* frame_save_as_regcache(frame_info* this_frame) {
  regcache* cache = regcache_xmalloc(get_frame_arch(this_frame));
  regcache_save(cache, do_frame_register_read, this_frame);
  return cache;
}

void frame_pop(frame_info* this_frame) {
  // The step without the backtrace policy is used, so a limit on backtraces does not stop a pop.
  frame_info* prev_frame = get_prev_frame_1(this_frame);
  if (prev_frame == nullptr) error(_("Cannot pop the initial frame."));
  // The caller's registers are copied aside first because reading them unwinds through the live
  // register cache; writing straight into that cache would change the source during the copy.
  regcache* scratch = frame_save_as_regcache(prev_frame);
  regcache_cpy(frame_target->current_regcache(), scratch);
  regcache_xfree(scratch);
  // The chain was built from the old registers. After this, this_frame and prev_frame are both
  // dead pointers.
  reinit_frame_cache();
}

// Raises an error on failure, unlike safe_frame_unwind_memory.
void get_frame_memory(frame_info*, CORE_ADDR addr, unsigned char* buf, int len) {
  int status = frame_target->read(addr, buf, len);
  if (status != 0) memory_error(status, addr);
}

// len must be 1 to 8 to fit buf. The single byte 0xff reads as -1 here and as 255 in the unsigned
// form.
LONGEST get_frame_memory_signed(frame_info* frame, CORE_ADDR addr, int len) {
  unsigned char buf[8];
  dorv_assert(len > 0 && len <= 8);
  get_frame_memory(frame, addr, buf, len);
  return extract_signed_integer(buf, len);
}

ULONGEST get_frame_memory_unsigned(frame_info* frame, CORE_ADDR addr, int len) {
  unsigned char buf[8];
  dorv_assert(len > 0 && len <= 8);
  get_frame_memory(frame, addr, buf, len);
  return extract_unsigned_integer(buf, len);
}

// Returns 1 on success and 0 on failure, the reverse of the target's status, and does not raise.
// The read shows the program's own bytes under inserted breakpoints, which matters when the memory
// is code.
int safe_frame_unwind_memory(frame_info*, CORE_ADDR addr, unsigned char* buf, int len) {
  return frame_target->read_nobpt(addr, buf, len) == 0;
}
