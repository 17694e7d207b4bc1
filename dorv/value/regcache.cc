// The register cache: a layout per architecture (offsets and sizes of every raw and pseudo
// register, from their types), the one live cache of the current thread, which fetches
// each register from the target once and writes through, and read-only snapshots.
#include "dorv/value/regcache.h"

#include <cstring>

#include "dorv/arch/reggroups.h"
#include "dorv/arch/registry.h"
#include "dorv/errors/errors.h"
#include "dorv/errors/exceptions.h"
#include "dorv/frame/frame.h"
#include "dorv/shell/observer.h"
#include "dorv/target/target.h"
#include "dorv/types/dorvtypes.h"
#include "dorv/text/utils.h"

namespace {

// Caches register contents between the program and the target, one byte buffer and one validity
// array per cache, both laid out by a descriptor shared by all caches of an architecture. Raw
// reads and writes are the base: they go to regcache_target when the cache belongs to a thread,
// while cooked access sends pseudo registers to the architecture. Partial and integer access are
// built on those two. Snapshots are filled by regcache_save and played back by regcache_restore.
// get_thread_regcache owns the single live cache, and registers_changed drops it when its contents
// may be stale.
struct regcache_descr {
  dorvarch* dorvarch;
  int nr_raw_registers;
  int sizeof_raw_registers;
  int sizeof_raw_register_valid_p;
  int nr_cooked_registers;
  int sizeof_cooked_registers;
  int sizeof_cooked_register_valid_p;
  int* register_offset;
  int* sizeof_register;
  type** register_type;
};

// Set by _initialize_regcache; descr_of cannot find a layout before that has run.
dorvarch_data_key* regcache_descr_handle = nullptr;

// Runs once the architecture is set up, since it asks for register counts and types. The
// descriptor and its arrays live on the architecture's obstack, so no cache ever frees them.
void* init_regcache_descr(dorvarch* dorvarch) {
  auto* descr = static_cast<regcache_descr*>(dorvarch_obstack_zalloc(dorvarch, sizeof(regcache_descr)));
  descr->dorvarch = dorvarch;
  descr->nr_raw_registers = dorvarch_num_regs(dorvarch);
  // Raw registers take the low numbers and pseudo registers follow: with 16 raw and 4 pseudo,
  // numbers 16 to 19 are pseudo. Other functions rely on this by comparing with nr_raw_registers.
  descr->nr_cooked_registers = descr->nr_raw_registers + dorvarch_num_pseudo_regs(dorvarch);
  // One validity byte for each raw and pseudo register, in both layouts.
  descr->sizeof_raw_register_valid_p = descr->nr_cooked_registers;
  descr->sizeof_cooked_register_valid_p = descr->nr_cooked_registers;
  int n = descr->nr_cooked_registers;
  descr->register_type = static_cast<type**>(dorvarch_obstack_zalloc(dorvarch, n * sizeof(type*)));
  descr->register_offset = static_cast<int*>(dorvarch_obstack_zalloc(dorvarch, n * sizeof(int)));
  descr->sizeof_register = static_cast<int*>(dorvarch_obstack_zalloc(dorvarch, n * sizeof(int)));
  int offset = 0;
  for (int i = 0; i < n; i++) {
    descr->register_type[i] = dorvarch_register_type(dorvarch, i);
    descr->sizeof_register[i] = TYPE_LENGTH(descr->register_type[i]);
    // Lets the rest of the code read any register into a stack buffer of MAX_REGISTER_SIZE bytes.
    dorv_assert(MAX_REGISTER_SIZE >= descr->sizeof_register[i]);
    // Registers are packed without padding: sizes 8, 8 and 4 get offsets 0, 8 and 16, and the
    // total is 20.
    descr->register_offset[i] = offset;
    offset += descr->sizeof_register[i];
  }
  // Raw caches are sized for every register, so a snapshot can hold pseudo registers.
  descr->sizeof_raw_registers = offset;
  descr->sizeof_cooked_registers = offset;
  return descr;
}

regcache_descr* descr_of(dorvarch* dorvarch) {
  return static_cast<regcache_descr*>(dorvarch_data(dorvarch, regcache_descr_handle));
}

void default_fetch(regcache* cache, int regnum) { target_fetch_registers(cache, regnum); }
void default_prepare(regcache* cache) { target_prepare_to_store(cache); }
void default_store(regcache* cache, int regnum) { target_store_registers(cache, regnum); }
const regcache_target_ops target_stack_ops = {default_fetch, default_prepare, default_store};

// Owned here. Both get_thread_regcache and registers_changed may free it, so a pointer to it must
// not be kept across either call.
regcache* current_regcache = nullptr;

}  // namespace

// Fetches and stores of thread caches go through this pointer, so pointing it at another table
// redirects them without touching the callers.
const regcache_target_ops* regcache_target = &target_stack_ops;

struct regcache {
  regcache_descr* descr;
  // The bytes of all registers, found through register_offset. They mean something only where the
  // matching byte of register_valid_p is set.
  unsigned char* registers;
  unsigned char* register_valid_p;
  // Set for snapshots. Raw write, supply and invalidate assert that it is clear, while
  // regcache_save asserts that it is set.
  int readonly_p;
  // The thread that the target is asked about. It stays minus_one_ptid until get_thread_regcache
  // assigns a cache to a thread.
  ptid_t ptid;
  // Only a thread's cache goes to the target for registers it lacks and writes through;
  // another writable cache holds what it is given (core-file sets, unwinder tests).
  bool on_target;
};

type* register_type(dorvarch* dorvarch, int regnum) {
  regcache_descr* descr = descr_of(dorvarch);
  dorv_assert(regnum >= 0 && regnum < descr->nr_cooked_registers);
  return descr->register_type[regnum];
}

int register_size(dorvarch* dorvarch, int regnum) {
  regcache_descr* descr = descr_of(dorvarch);
  dorv_assert(regnum >= 0 && regnum < dorvarch_num_regs(dorvarch) + dorvarch_num_pseudo_regs(dorvarch));
  return descr->sizeof_register[regnum];
}

// A new cache is a read-only snapshot with nothing valid: the zeroed memory leaves every validity
// byte and on_target clear. The extra byte keeps the allocations above zero size even for an
// architecture without registers.
regcache* regcache_xmalloc(dorvarch* dorvarch) {
  dorv_assert(dorvarch != NULL);
  regcache_descr* descr = descr_of(dorvarch);
  auto* cache = static_cast<regcache*>(xzalloc(sizeof(regcache)));
  cache->descr = descr;
  cache->registers = static_cast<unsigned char*>(xzalloc(descr->sizeof_raw_registers + 1));
  cache->register_valid_p = static_cast<unsigned char*>(xzalloc(descr->sizeof_raw_register_valid_p + 1));
  cache->readonly_p = 1;
  cache->ptid = minus_one_ptid;
  return cache;
}

// Writable, but still detached: on_target stays clear, so writes stop at the buffer unless
// get_thread_regcache sets it.
regcache* regcache_xmalloc_live(dorvarch* dorvarch) {
  regcache* cache = regcache_xmalloc(dorvarch);
  cache->readonly_p = 0;
  return cache;
}

void regcache_xfree(regcache* cache) {
  if (cache == nullptr) return;
  xfree(cache->registers);
  xfree(cache->register_valid_p);
  xfree(cache);
}

cleanup* make_cleanup_regcache_xfree(regcache* cache) {
  return make_cleanup([](void* arg) { regcache_xfree(static_cast<regcache*>(arg)); }, cache);
}

dorvarch* get_regcache_arch(const regcache* cache) { return cache->descr->dorvarch; }

int regcache_nr_cooked_registers(const regcache* cache) { return cache->descr->nr_cooked_registers; }

long register_offset_of(const regcache* cache, int regnum) {
  dorv_assert(regnum >= 0 && regnum < cache->descr->nr_cooked_registers);
  return cache->descr->register_offset[regnum];
}

// There is room for one thread only. Asking for thread A, then B, then A again builds three
// caches, and each switch frees the one before. A change of the current architecture does the
// same, since the layout would no longer fit.
regcache* get_thread_regcache(ptid_t ptid) {
  if (current_regcache != nullptr && ptid_equal(current_regcache->ptid, ptid) &&
      get_regcache_arch(current_regcache) == current_dorvarch)
    return current_regcache;
  regcache_xfree(current_regcache);
  current_regcache = regcache_xmalloc_live(current_dorvarch);
  current_regcache->ptid = ptid;
  current_regcache->on_target = true;
  return current_regcache;
}

regcache* get_current_regcache() { return get_thread_regcache(inferior_ptid); }

// Frame data is derived from registers, so it is dropped along with them. The next
// get_thread_regcache starts with an empty cache.
void registers_changed() {
  regcache_xfree(current_regcache);
  current_regcache = nullptr;
  reinit_frame_cache();
}

namespace {

void regcache_observer_target_changed(target_ops*) { registers_changed(); }

unsigned char* register_buffer(const regcache* cache, int regnum) {
  return cache->registers + cache->descr->register_offset[regnum];
}

// The target is asked about the cache's own thread, whatever thread is current.
template <typename Body>
void with_cache_ptid(const regcache* cache, Body&& body) {
  // Saves the current thread when it is constructed, so it must come before the assignment below.
  // Its destructor puts the thread back even when the body leaves by an exception.
  struct Restore {
    ptid_t saved = inferior_ptid;
    ~Restore() { inferior_ptid = saved; }
  } restore;
  inferior_ptid = cache->ptid;
  body();
}

}  // namespace

void regcache_raw_read(regcache* regcache, int regnum, unsigned char* buf) {
  dorv_assert(regcache != NULL && buf != NULL);
  dorv_assert(regnum >= 0 && regnum < regcache->descr->nr_raw_registers);
  // Only a thread's cache fetches. The copy afterwards takes whatever the buffer holds without
  // looking at the validity byte again, so callers that care ask regcache_valid_p.
  if (regcache->on_target && !regcache->register_valid_p[regnum])
    with_cache_ptid(regcache, [&] { regcache_target->fetch_registers(regcache, regnum); });
  memcpy(buf, register_buffer(regcache, regnum), regcache->descr->sizeof_register[regnum]);
}

void regcache_raw_write(regcache* regcache, int regnum, const unsigned char* buf) {
  dorv_assert(regcache != NULL && buf != NULL);
  dorv_assert(regnum >= 0 && regnum < regcache->descr->nr_raw_registers);
  dorv_assert(!regcache->readonly_p);
  // A register the architecture cannot store is ignored without an error, and the cached value
  // stays as it was.
  if (dorvarch_cannot_store_register(get_regcache_arch(regcache), regnum)) return;
  int size = regcache->descr->sizeof_register[regnum];
  if (!regcache->on_target) {
    memcpy(register_buffer(regcache, regnum), buf, size);
    regcache->register_valid_p[regnum] = 1;
    return;
  }
  // An unchanged register costs no exchange with the target.
  if (regcache->register_valid_p[regnum] && memcmp(register_buffer(regcache, regnum), buf, size) == 0) return;
  with_cache_ptid(regcache, [&] {
    // Preparation comes before the new bytes enter the cache, so registers it may fetch cannot
    // overwrite them.
    regcache_target->prepare_to_store(regcache);
    // The store receives only the cache and a register number, so the new value has to be in the
    // buffer first.
    memcpy(register_buffer(regcache, regnum), buf, size);
    regcache->register_valid_p[regnum] = 1;
    regcache_target->store_registers(regcache, regnum);
  });
}

// Puts a value into the cache without sending it to the target; this is the direction in which
// fetched registers arrive. A null buf means zeros, and the register still counts as valid, so it
// will not be fetched again.
void regcache_raw_supply(regcache* regcache, int regnum, const void* buf) {
  dorv_assert(regcache != NULL);
  dorv_assert(regnum >= 0 && regnum < regcache->descr->nr_raw_registers);
  dorv_assert(!regcache->readonly_p);
  int size = regcache->descr->sizeof_register[regnum];
  if (buf != nullptr)
    memcpy(register_buffer(regcache, regnum), buf, size);
  else
    memset(register_buffer(regcache, regnum), 0, size);
  regcache->register_valid_p[regnum] = 1;
}

// The counterpart of supply: copies the cached bytes out, never fetches and does not check
// validity, which is why a const cache is enough.
void regcache_raw_collect(const regcache* regcache, int regnum, void* buf) {
  dorv_assert(regcache != NULL && buf != NULL);
  dorv_assert(regnum >= 0 && regnum < regcache->descr->nr_raw_registers);
  memcpy(buf, register_buffer(regcache, regnum), regcache->descr->sizeof_register[regnum]);
}

int regcache_valid_p(const regcache* regcache, int regnum) {
  dorv_assert(regcache != NULL);
  dorv_assert(regnum >= 0);
  // A snapshot can hold pseudo registers, so their numbers are allowed there. A writable cache
  // tracks raw registers only.
  if (regcache->readonly_p)
    dorv_assert(regnum < regcache->descr->nr_cooked_registers);
  else
    dorv_assert(regnum < regcache->descr->nr_raw_registers);
  return regcache->register_valid_p[regnum];
}

// Leaves the bytes in place and clears only the flag; on a thread's cache the next raw read then
// fetches the register anew.
void regcache_invalidate(regcache* regcache, int regnum) {
  dorv_assert(regcache != NULL);
  dorv_assert(regnum >= 0);
  dorv_assert(!regcache->readonly_p);
  dorv_assert(regnum < regcache->descr->nr_raw_registers);
  regcache->register_valid_p[regnum] = 0;
}

void regcache_cooked_read(regcache* regcache, int regnum, unsigned char* buf) {
  dorv_assert(regnum >= 0);
  dorv_assert(regnum < regcache->descr->nr_cooked_registers);
  // A raw register is read directly. A pseudo register saved in a snapshot comes from its stored
  // copy; in the other cases the architecture computes it from this cache.
  if (regnum < regcache->descr->nr_raw_registers)
    regcache_raw_read(regcache, regnum, buf);
  else if (regcache->readonly_p && regcache->register_valid_p[regnum])
    memcpy(buf, register_buffer(regcache, regnum), regcache->descr->sizeof_register[regnum]);
  else
    dorvarch_pseudo_register_read(get_regcache_arch(regcache), regcache, regnum, buf);
}

// Pseudo registers are never stored in the buffer by this path; the architecture gets the cache
// and decides how the value is spread over it.
void regcache_cooked_write(regcache* regcache, int regnum, const unsigned char* buf) {
  dorv_assert(regnum >= 0);
  dorv_assert(regnum < regcache->descr->nr_cooked_registers);
  if (regnum < regcache->descr->nr_raw_registers)
    regcache_raw_write(regcache, regnum, buf);
  else
    dorvarch_pseudo_register_write(get_regcache_arch(regcache), regcache, regnum, buf);
}

namespace {

// The raw and cooked functions share these signatures, so one partial transfer serves both kinds.
typedef void register_read_ftype(regcache* regcache, int regnum, unsigned char* buf);
typedef void register_write_ftype(regcache* regcache, int regnum, const unsigned char* buf);

// Part of a register: the whole register is read first unless a write covers all of it.
void regcache_xfer_part(regcache* regcache, int regnum, int offset, int len, void* in, const void* out,
                        register_read_ftype* read, register_write_ftype* write) {
  regcache_descr* descr = regcache->descr;
  dorv_assert(offset >= 0 && offset <= descr->sizeof_register[regnum]);
  dorv_assert(len >= 0 && offset + len <= descr->sizeof_register[regnum]);
  if (offset == 0 && len == 0) return;
  unsigned char reg[MAX_REGISTER_SIZE];
  // Writing 2 bytes at offset 2 of an 8-byte register reads all 8, replaces bytes 2 and 3 and
  // writes all 8 back. Without the read, the other six would be undefined stack bytes.
  if (in != nullptr || offset != 0 || len != descr->sizeof_register[regnum]) read(regcache, regnum, reg);
  if (in != nullptr) memcpy(in, reg + offset, len);
  // The callers below pass either in or out and leave the other null, so each call is a pure read
  // or a pure write.
  if (out != nullptr) {
    memcpy(reg + offset, out, len);
    write(regcache, regnum, reg);
  }
}

}  // namespace

void regcache_raw_read_part(regcache* regcache, int regnum, int offset, int len, unsigned char* buf) {
  dorv_assert(regnum >= 0 && regnum < regcache->descr->nr_raw_registers);
  regcache_xfer_part(regcache, regnum, offset, len, buf, nullptr, regcache_raw_read, regcache_raw_write);
}

void regcache_raw_write_part(regcache* regcache, int regnum, int offset, int len, const unsigned char* buf) {
  dorv_assert(regnum >= 0 && regnum < regcache->descr->nr_raw_registers);
  regcache_xfer_part(regcache, regnum, offset, len, nullptr, buf, regcache_raw_read, regcache_raw_write);
}

void regcache_cooked_read_part(regcache* regcache, int regnum, int offset, int len, unsigned char* buf) {
  dorv_assert(regnum >= 0 && regnum < regcache->descr->nr_cooked_registers);
  regcache_xfer_part(regcache, regnum, offset, len, buf, nullptr, regcache_cooked_read, regcache_cooked_write);
}

void regcache_cooked_write_part(regcache* regcache, int regnum, int offset, int len, const unsigned char* buf) {
  dorv_assert(regnum >= 0 && regnum < regcache->descr->nr_cooked_registers);
  regcache_xfer_part(regcache, regnum, offset, len, nullptr, buf, regcache_cooked_read, regcache_cooked_write);
}

// kind selects the raw or cooked functions by name, and limit is the descriptor field that bounds
// regnum. The width comes from the register itself: a 4-byte register with all bits set reads as
// -1 through the signed form and as 4294967295 through the unsigned one.
#define REGCACHE_INTEGER_ACCESS(kind, limit)                                                         \
  void regcache_##kind##_read_signed(regcache* cache, int regnum, LONGEST* val) {                   \
    dorv_assert(regnum >= 0 && regnum < cache->descr->limit);                                        \
    unsigned char buf[MAX_REGISTER_SIZE];                                                            \
    regcache_##kind##_read(cache, regnum, buf);                                                      \
    *val = extract_signed_integer(buf, cache->descr->sizeof_register[regnum]);                       \
  }                                                                                                  \
  void regcache_##kind##_read_unsigned(regcache* cache, int regnum, ULONGEST* val) {                \
    dorv_assert(regnum >= 0 && regnum < cache->descr->limit);                                        \
    unsigned char buf[MAX_REGISTER_SIZE];                                                            \
    regcache_##kind##_read(cache, regnum, buf);                                                      \
    *val = extract_unsigned_integer(buf, cache->descr->sizeof_register[regnum]);                     \
  }                                                                                                  \
  void regcache_##kind##_write_signed(regcache* cache, int regnum, LONGEST val) {                   \
    dorv_assert(regnum >= 0 && regnum < cache->descr->limit);                                        \
    unsigned char buf[MAX_REGISTER_SIZE];                                                            \
    store_signed_integer(buf, cache->descr->sizeof_register[regnum], val);                           \
    regcache_##kind##_write(cache, regnum, buf);                                                     \
  }                                                                                                  \
  void regcache_##kind##_write_unsigned(regcache* cache, int regnum, ULONGEST val) {                \
    dorv_assert(regnum >= 0 && regnum < cache->descr->limit);                                        \
    unsigned char buf[MAX_REGISTER_SIZE];                                                            \
    store_unsigned_integer(buf, cache->descr->sizeof_register[regnum], val);                         \
    regcache_##kind##_write(cache, regnum, buf);                                                     \
  }
// Each use defines four functions, signed and unsigned, read and write.
REGCACHE_INTEGER_ACCESS(raw, nr_raw_registers)
REGCACHE_INTEGER_ACCESS(cooked, nr_cooked_registers)
#undef REGCACHE_INTEGER_ACCESS

void regcache_save(regcache* dst, regcache_cooked_read_ftype* cooked_read, void* src) {
  dorv_assert(dst->readonly_p);
  dorvarch* arch = get_regcache_arch(dst);
  // Clearing both arrays first means that a register skipped below ends up as zero and invalid,
  // not with leftovers of an earlier save.
  memset(dst->registers, 0, dst->descr->sizeof_cooked_registers);
  memset(dst->register_valid_p, 0, dst->descr->sizeof_cooked_register_valid_p);
  for (int regnum = 0; regnum < dst->descr->nr_cooked_registers; regnum++) {
    if (!dorvarch_register_reggroup_p(arch, regnum, save_reggroup)) continue;
    unsigned char buf[MAX_REGISTER_SIZE];
    // A zero result means that the source does not have the register, and it stays invalid in the
    // snapshot.
    if (cooked_read(src, regnum, buf)) {
      memcpy(register_buffer(dst, regnum), buf, dst->descr->sizeof_register[regnum]);
      dst->register_valid_p[regnum] = 1;
    }
  }
}

// Goes through the cooked write, so restoring into a thread's cache also updates the target,
// though raw registers that already hold the same value are skipped there. Raw registers are
// written before pseudo ones, following their numbering.
void regcache_restore(regcache* dst, regcache_cooked_read_ftype* cooked_read, void* src) {
  dorv_assert(!dst->readonly_p);
  dorvarch* arch = get_regcache_arch(dst);
  for (int regnum = 0; regnum < dst->descr->nr_cooked_registers; regnum++) {
    if (!dorvarch_register_reggroup_p(arch, regnum, restore_reggroup)) continue;
    unsigned char buf[MAX_REGISTER_SIZE];
    if (cooked_read(src, regnum, buf)) regcache_cooked_write(dst, regnum, buf);
  }
}

namespace {

int do_cooked_read(void* src, int regnum, unsigned char* buf) {
  auto* cache = static_cast<regcache*>(src);
  // Only a snapshot can lack a register for good. On a writable cache a clear flag is no obstacle,
  // because the read below fetches or computes the value.
  if (!cache->register_valid_p[regnum] && cache->readonly_p) return 0;
  regcache_cooked_read(cache, regnum, buf);
  return 1;
}

}  // namespace

void regcache_cpy(regcache* dst, regcache* src) {
  dorv_assert(src != NULL && dst != NULL);
  dorv_assert(src->descr->dorvarch == dst->descr->dorvarch);
  dorv_assert(src != dst);
  // One side at least must be a snapshot; copying between two writable caches is refused.
  dorv_assert(src->readonly_p || dst->readonly_p);
  // A writable source is saved, fetching what it lacks; a snapshot going to a writable cache is
  // restored; two snapshots are copied byte for byte.
  if (!src->readonly_p)
    regcache_save(dst, do_cooked_read, src);
  else if (!dst->readonly_p)
    regcache_restore(dst, do_cooked_read, src);
  else
    regcache_cpy_no_passthrough(dst, src);
}

// Copies bytes and validity flags as they stand and never asks the target, so registers that a
// live source has not fetched stay invalid. The architectures must match, since the offsets come
// from the descriptor.
void regcache_cpy_no_passthrough(regcache* dst, regcache* src) {
  dorv_assert(src != NULL && dst != NULL);
  dorv_assert(src->descr->dorvarch == dst->descr->dorvarch);
  dorv_assert(dst->readonly_p);
  memcpy(dst->registers, src->registers, dst->descr->sizeof_raw_registers);
  memcpy(dst->register_valid_p, src->register_valid_p, dst->descr->sizeof_raw_register_valid_p);
}

// Returns a read-only copy that the caller must free. From a thread's cache this reads every
// register in the save group, which may cost exchanges with the target.
regcache* regcache_dup(regcache* src) {
  regcache* newbuf = regcache_xmalloc(get_regcache_arch(src));
  regcache_cpy(newbuf, src);
  return newbuf;
}

// Cheaper than regcache_dup on a live cache, but holds only what had already been cached.
regcache* regcache_dup_no_passthrough(regcache* src) {
  regcache* newbuf = regcache_xmalloc(get_regcache_arch(src));
  regcache_cpy_no_passthrough(newbuf, src);
  return newbuf;
}

CORE_ADDR read_pc_pid(ptid_t ptid) {
  regcache* cache = get_thread_regcache(ptid);
  dorvarch* arch = get_regcache_arch(cache);
  // The architecture's own method wins when there is one. Otherwise the PC register is read and
  // stripped of bits that do not belong to an address; a negative register number means there is
  // none.
  if (dorvarch_read_pc_p(arch)) return dorvarch_read_pc(arch, cache);
  if (dorvarch_pc_regnum(arch) >= 0) {
    ULONGEST raw_val;
    regcache_cooked_read_unsigned(cache, dorvarch_pc_regnum(arch), &raw_val);
    return dorvarch_addr_bits_remove(arch, static_cast<CORE_ADDR>(raw_val));
  }
  internal_error(__FILE__, __LINE__, _("read_pc_pid: Unable to find PC"));
}

CORE_ADDR read_pc() { return read_pc_pid(inferior_ptid); }

// Follows the same order as read_pc_pid, but the address goes into the register unchanged. The
// write lands in the thread's cache and passes on to the target from there.
void write_pc_pid(CORE_ADDR pc, ptid_t ptid) {
  regcache* cache = get_thread_regcache(ptid);
  dorvarch* arch = get_regcache_arch(cache);
  if (dorvarch_write_pc_p(arch))
    dorvarch_write_pc(arch, cache, pc);
  else if (dorvarch_pc_regnum(arch) >= 0)
    regcache_cooked_write_unsigned(cache, dorvarch_pc_regnum(arch), pc);
  else
    internal_error(__FILE__, __LINE__, _("write_pc_pid: Unable to update PC"));
}

void write_pc(CORE_ADDR pc) { write_pc_pid(pc, inferior_ptid); }

void _initialize_regcache() {
  regcache_descr_handle = dorvarch_data_register_post_init(init_regcache_descr);
  // A change of target makes the cached values meaningless, so the observer throws them away.
  observer_attach_target_changed(regcache_observer_target_changed);
  register_regcache_commands();
}
