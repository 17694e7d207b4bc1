// The scripted process target.
#include "dorv/target/fake_target.h"

#include <algorithm>
#include <cstring>

#include "dorv/arch/dorvarch.h"
#include "dorv/errors/errors.h"
#include "dorv/frame/frame.h"
#include "dorv/value/regcache.h"

// Plays a process from the script held in a fake_process, which push_fake_target or
// fake_target_set_process names and current() hands to the target functions. A wait takes the next
// event and writes its registers into the table before it reports, so a fetch that follows sees
// the values of that stop. A resume is just recorded and moves nothing in the script. Killing
// counts the request, then mourning takes the target off the stack.
target_ops fake_ops;

namespace {

// Not owned: the caller of fake_target_set_process or push_fake_target keeps the object alive for
// as long as the target may use it.
fake_process* process;

fake_process& current() {
  if (process == nullptr) error(_("The scripted target has no process."));
  return *process;
}

void fake_open(char*, int) { error(_("The scripted target is pushed by its owner.")); }
// Closed, the scripted process leaves no program behind: no current process, and no
// frames read from it.
void fake_close(int) {
  // The process pointer stays set, so the owner can still read the recorded resumes and kills
  // after the target is closed.
  inferior_ptid = null_ptid;
  reinit_frame_cache();
}

void fake_resume_op(ptid_t ptid, int step, target_signal sig) { current().resumes.push_back({ptid, step, sig}); }

ptid_t fake_wait(ptid_t, target_waitstatus* status) {
  fake_process& p = current();
  // next_event does not move once the list is used up, so further waits report the same exit, with
  // status 0. An empty script exits at the first wait.
  if (p.next_event >= p.events.size()) {
    // The script has run out: the program exits.
    status->kind = TARGET_WAITKIND_EXITED;
    status->value.integer = 0;
    return inferior_ptid;
  }
  const fake_event& e = p.events[p.next_event++];
  for (const auto& [regnum, value] : e.registers) p.registers[regnum] = value;
  *status = e.status;
  return e.ptid;
}

// A register missing from the script's table is supplied as zero bytes, so a fetch leaves no
// register unsupplied.
void supply_one(regcache* regcache, int regnum) {
  fake_process& p = current();
  unsigned char buf[MAX_REGISTER_SIZE] = {};
  auto it = p.registers.find(regnum);
  if (it != p.registers.end())
    store_unsigned_integer(buf, register_size(get_regcache_arch(regcache), regnum), it->second);
  regcache_raw_supply(regcache, regnum, buf);
}

void fake_fetch_registers(regcache* regcache, int regnum) {
  if (regnum >= 0) {
    supply_one(regcache, regnum);
    return;
  }
  int n = dorvarch_num_regs(get_regcache_arch(regcache));
  for (int r = 0; r < n; r++) supply_one(regcache, r);
}

void fake_store_registers(regcache* regcache, int regnum) {
  fake_process& p = current();
  dorvarch* arch = get_regcache_arch(regcache);
  // A regnum of 5 gives the range 5 to 6, that one register; a negative regnum gives every
  // register of the architecture.
  int first = regnum >= 0 ? regnum : 0;
  int last = regnum >= 0 ? regnum + 1 : dorvarch_num_regs(arch);
  for (int r = first; r < last; r++) {
    unsigned char buf[MAX_REGISTER_SIZE];
    regcache_raw_collect(regcache, r, buf);
    p.registers[r] = extract_unsigned_integer(buf, register_size(arch, r));
  }
}

void fake_prepare_to_store(regcache*) {}

LONGEST fake_xfer_partial(target_ops* ops, target_object object, const char* annex, unsigned char* readbuf,
                          const unsigned char* writebuf, ULONGEST offset, LONGEST len) {
  // The script answers for memory alone; requests for other objects go to the target beneath, or
  // fail with -1 when there is none.
  if (object != TARGET_OBJECT_MEMORY) {
    if (ops->beneath != nullptr)
      return ops->beneath->to_xfer_partial(ops->beneath, object, annex, readbuf, writebuf, offset, len);
    return -1;
  }
  fake_process& p = current();
  ULONGEST end = p.memory_base + p.memory.size();
  // An address outside the array fails here and is not passed beneath. With no memory, end equals
  // memory_base and no offset gets through.
  if (offset < p.memory_base || offset >= end) return -1;
  // A transfer over the end is cut short, and the caller learns so from the returned count: with
  // 16 bytes at 0x1000, 8 bytes asked at 0x100c give 4.
  LONGEST n = std::min<LONGEST>(len, static_cast<LONGEST>(end - offset));
  unsigned char* bytes = p.memory.data() + (offset - p.memory_base);
  if (readbuf != nullptr)
    std::memcpy(readbuf, bytes, static_cast<size_t>(n));
  else
    std::memcpy(bytes, writebuf, static_cast<size_t>(n));
  return n;
}

void fake_files_info(target_ops*) {}

void fake_kill() {
  current().kills++;
  target_mourn_inferior();
}

void fake_mourn_inferior() {
  unpush_target(&fake_ops);
  generic_mourn_inferior();
}

int fake_thread_alive(ptid_t ptid) {
  fake_process& p = current();
  // Without a list of live threads, a thread counts as alive when it shares the current process's
  // pid; otherwise the list alone decides.
  if (p.live_threads.empty()) return ptid_get_pid(ptid) == ptid_get_pid(inferior_ptid);
  return std::any_of(p.live_threads.begin(), p.live_threads.end(),
                     [ptid](ptid_t t) { return ptid_equal(t, ptid); });
}

char* fake_pid_to_str(ptid_t ptid) {
  // One static buffer serves each call, so a caller must use or copy the text before it asks for
  // another.
  static char buf[64];
  if (ptid_get_lwp(ptid) != 0)
    snprintf(buf, sizeof buf, "LWP %ld", ptid_get_lwp(ptid));
  else
    snprintf(buf, sizeof buf, "process %d", ptid_get_pid(ptid));
  return buf;
}

std::vector<mem_region>* fake_memory_map(target_ops*) {
  fake_process& p = current();
  // The copy is allocated for the caller, who has to delete it; this target keeps no pointer to
  // it.
  return p.has_memory_map ? new std::vector<mem_region>(p.memory_map) : nullptr;
}

void init_fake_ops() {
  fake_ops.to_shortname = "scripted";
  fake_ops.to_longname = "Scripted process";
  fake_ops.to_doc = "A process whose events, registers and memory come from a script.";
  fake_ops.to_open = fake_open;
  fake_ops.to_close = fake_close;
  fake_ops.to_resume = fake_resume_op;
  fake_ops.to_wait = fake_wait;
  fake_ops.to_fetch_registers = fake_fetch_registers;
  fake_ops.to_store_registers = fake_store_registers;
  fake_ops.to_prepare_to_store = fake_prepare_to_store;
  fake_ops.to_xfer_partial = fake_xfer_partial;
  fake_ops.to_files_info = fake_files_info;
  fake_ops.to_kill = fake_kill;
  fake_ops.to_mourn_inferior = fake_mourn_inferior;
  fake_ops.to_thread_alive = fake_thread_alive;
  fake_ops.to_pid_to_str = fake_pid_to_str;
  fake_ops.to_memory_map = fake_memory_map;
  fake_ops.to_stratum = process_stratum;
  fake_ops.to_has_all_memory = 1;
  fake_ops.to_has_memory = 1;
  fake_ops.to_has_stack = 1;
  fake_ops.to_has_registers = 1;
  fake_ops.to_has_execution = 1;
  fake_ops.to_magic = OPS_MAGIC;
}

}  // namespace

void fake_target_set_process(fake_process* p) { process = p; }
fake_process* fake_target_process() { return process; }

void push_fake_target(fake_process* p, int pid) {
  // The magic number doubles as the mark that the vector has been filled in, so later pushes skip
  // the setup.
  if (fake_ops.to_magic != OPS_MAGIC) init_fake_ops();
  process = p;
  push_target(&fake_ops);
  // Set after the push because fake_close clears inferior_ptid: a push that closed an earlier fake
  // target would wipe a pid set before it.
  inferior_ptid = pid_to_ptid(pid);
}
