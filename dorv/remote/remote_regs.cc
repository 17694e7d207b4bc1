// Registers and memory of the remote program: the register block ('g', 'G') laid out by
// the architecture's protocol numbers, single registers ('p', 'P'), memory reads ('m')
// and writes ('X' with binary data, else 'M'), and the sizing of memory packets.
#include <algorithm>
#include <cerrno>
#include <cstdarg>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "dorv/arch/dorvarch.h"
#include "dorv/arch/registry.h"
#include "dorv/errors/errors.h"
#include "dorv/frame/frame.h"
#include "dorv/output/pager.h"
#include "dorv/output/ui_file.h"
#include "dorv/remote/remote.h"
#include "dorv/target/memory.h"
#include "dorv/target/ptid.h"
#include "dorv/tdesc/target_descriptions.h"
#include "dorv/tdesc/tdesc_records.h"
#include "dorv/text/utils.h"
#include "dorv/value/regcache.h"

// Translates between the register cache or a memory range and the stub's text packets. One cached
// layout, rebuilt when the current architecture changes, gives each register its protocol number
// and its offset in the 'g' block; register fetches and stores consult it, and a short 'g' reply
// shrinks it. The same state supplies the default packet size, from which the memory routines work
// out how much fits in one request. Requests and replies share one buffer in the remote state, so
// a reply must be used before the next packet is built. Once the stub's registers are refused,
// fetches and stores raise an error until they are accepted again, while the memory routines do
// not look at the refusal.
extern int remote_debug;

// A size of 0 means none was configured: a limited packet then follows the remote packet size, and
// a fixed one takes the maximum below.
memory_packet_config memory_write_packet_config = {"memory-write-packet-size", 0, 0};
memory_packet_config memory_read_packet_config = {"memory-read-packet-size", 0, 0};

namespace {

// Both bounds are applied last when a memory packet is sized, so they override even a size the
// user has fixed.
constexpr long MAX_REMOTE_PACKET_SIZE = 16384;
constexpr long MIN_REMOTE_PACKET_SIZE = 20;

// The layout of one architecture at a time; the pointer beside it records which one, and a
// mismatch with the current architecture triggers a rebuild.
remote_arch_state the_arch_state;
dorvarch* the_arch_state_arch = nullptr;

// The thread whose registers and memory the packets address.
void select_inferior_thread() { set_thread(ptid_get_pid(inferior_ptid), 1); }

// Why the stub's registers do not fit the layout; empty while they do.
std::string registers_refused;

[[noreturn]] void registers_unavailable() {
  error(_("The remote stub's registers are not available: %s."), registers_refused.c_str());
}

}  // namespace

// The first reason given is kept and later calls return at once, so the user is warned once until
// the registers are accepted again.
void remote_refuse_registers(const char* reason_format, ...) {
  if (!registers_refused.empty()) return;
  va_list args;
  va_start(args, reason_format);
  char* reason = xstrvprintf(reason_format, args);
  va_end(args);
  registers_refused = reason;
  xfree(reason);
  // No frame can be made without registers: globals and memory are read without one.
  if (target_ops* pushed = remote_pushed_target(); pushed != nullptr) {
    // The flags are changed on the pushed target, then the current target is recomputed from it,
    // and last the frame cache is dropped so that no frame built on refused registers stays in
    // use.
    pushed->to_has_stack = 0;
    pushed->to_has_registers = 0;
    update_current_target();
    reinit_frame_cache();
  }
  warning(_("The remote stub's registers cannot be read: %s.\n"
            "Its registers are numbered or laid out otherwise than this debugger's, so none is shown."),
          registers_refused.c_str());
}

bool remote_registers_refused() { return !registers_refused.empty(); }

// Clears only the reason; the stack and register flags that a refusal turned off are not set again
// here.
void remote_accept_registers() { registers_refused.clear(); }

// Decides whether register numbers can be relied on. A description in use is refused only if it
// lists registers that the architecture did not take up; without one, the registers are refused if
// the stub still serves a "target.xml".
void remote_check_description() {
  const target_desc* desc = target_current_description();
  if (desc != nullptr) {
    if (tdesc_has_registers(desc) && !tdesc_registers_used(current_dorvarch))
      remote_refuse_registers(_("its target description lists registers of its own numbering"));
    return;
  }
  // The stub offers a description that could not be used: its numbering is unknown.
  if (packet_support_of(PACKET_qXfer_features) != PACKET_ENABLE) return;
  // The document is fetched only to learn whether the stub has one, so it is freed unread.
  char* document = target_read_stralloc(&current_target, TARGET_OBJECT_FEATURES, "target.xml");
  if (document == nullptr) return;
  xfree(document);
  remote_refuse_registers(_("its target description could not be used"));
}

// Rebuilds the layout for ARCH: registers that have a protocol number are placed one after another
// in the order of that number. With numbers 0, 1 and 2 of 4, 4 and 8 bytes, the offsets are 0, 4
// and 8 and the block is 16 bytes.
remote_arch_state* init_remote_state(dorvarch* arch) {
  remote_arch_state* rsa = &the_arch_state;
  // The old array goes away here, so a packet_reg pointer obtained before a rebuild must not be
  // used after it.
  xfree(rsa->regs);
  rsa->num_regs = dorvarch_num_regs(arch);
  rsa->regs = static_cast<packet_reg*>(xzalloc(sizeof(packet_reg) * static_cast<size_t>(rsa->num_regs)));
  std::vector<packet_reg*> transferred;
  for (long regnum = 0; regnum < rsa->num_regs; regnum++) {
    packet_reg* r = &rsa->regs[regnum];
    r->regnum = regnum;
    // A register of size 0 has no bytes to transfer, so it gets -1, the mark for "no protocol
    // number" that the 'p' and 'P' routines test.
    r->pnum = register_size(arch, static_cast<int>(regnum)) == 0
                  ? -1
                  : dorvarch_remote_register_number(arch, static_cast<int>(regnum));
    if (r->pnum != -1) transferred.push_back(r);
  }
  // The sort is stable, so registers that share a protocol number keep the order of their register
  // numbers and the layout is deterministic.
  std::stable_sort(transferred.begin(), transferred.end(),
                   [](const packet_reg* a, const packet_reg* b) { return a->pnum < b->pnum; });
  long offset = 0;
  for (packet_reg* r : transferred) {
    r->offset = offset;
    r->in_g_packet = 1;
    offset += register_size(arch, static_cast<int>(r->regnum));
  }
  rsa->sizeof_g_packet = offset;
  // Zero means that no 'g' reply has been seen yet; the first one fills it in.
  rsa->actual_register_packet_size = 0;
  // Two hex digits per byte plus 32 for the rest of the packet, but at least 399: 184 bytes give 2
  // * 184 + 32 = 400, while 183 would give only 398.
  rsa->default_packet_size = rsa->sizeof_g_packet > 183 ? 2 * rsa->sizeof_g_packet + 32 : 399;
  the_arch_state_arch = arch;
  remote_state* rs = get_remote_state();
  if (rs->buf_size < rsa->default_packet_size) remote_grow_buffer(2 * rsa->default_packet_size);
  return rsa;
}

// Rebuilding on a change of architecture also forgets what earlier 'g' replies taught: the
// shortened block and the observed reply length.
remote_arch_state* get_remote_arch_state() {
  if (the_arch_state_arch != current_dorvarch || the_arch_state.regs == nullptr)
    return init_remote_state(current_dorvarch);
  return &the_arch_state;
}

// An explicit size, when set, wins over the default computed from the register block.
long get_remote_packet_size() {
  remote_state* rs = get_remote_state();
  if (rs->explicit_packet_size) return rs->explicit_packet_size;
  return get_remote_arch_state()->default_packet_size;
}

// Gives null for a number outside the layout; the fetch and store routines assert that this did
// not happen.
packet_reg* packet_reg_from_regnum(remote_arch_state* rsa, long regnum) {
  if (regnum < 0 || regnum >= rsa->num_regs) return nullptr;
  return &rsa->regs[regnum];
}

// Searches in register order, so the first match wins, and gives null when the layout has no such
// number.
packet_reg* packet_reg_from_pnum(remote_arch_state* rsa, LONGEST pnum) {
  for (long i = 0; i < rsa->num_regs; i++)
    if (rsa->regs[i].pnum == pnum) return &rsa->regs[i];
  return nullptr;
}

// ---------------------------------------------------------------------------------------
// Registers.

namespace {

// Returns 1 when the register was supplied, even if as unavailable, and 0 when 'p' cannot be used
// for it, so that the caller can fall back. An error reply from the stub does not return.
int fetch_register_using_p(regcache* regcache, packet_reg* reg) {
  if (packet_support_of(PACKET_p) == PACKET_DISABLE || reg->pnum == -1) return 0;
  remote_state* rs = get_remote_state();
  char* p = rs->buf;
  *p++ = 'p';
  // The number goes out in hex, so protocol number 16 is asked for as "p10".
  hexnumstr(p, static_cast<ULONGEST>(reg->pnum));
  remote_send(&rs->buf, &rs->buf_size);
  // The send is given the address of the buffer pointer and may replace it, so the pointer is read
  // again from the state.
  char* buf = rs->buf;
  switch (packet_ok(buf, &remote_protocol_packets[PACKET_p])) {
    case PACKET_OK: break;
    case PACKET_UNKNOWN: return 0;
    case PACKET_ERROR:
      error(_("Could not fetch register \"%s\""),
            dorvarch_register_name(get_regcache_arch(regcache), static_cast<int>(reg->regnum)));
  }
  // An 'x' in place of a digit means the stub has no value for the register; it is supplied with a
  // null value rather than as zeros.
  if (buf[0] == 'x') {
    regcache_raw_supply(regcache, static_cast<int>(reg->regnum), nullptr);
    return 1;
  }
  int size = register_size(get_regcache_arch(regcache), static_cast<int>(reg->regnum));
  // Starts out zeroed, so a reply shorter than the register leaves the remaining bytes 0: "12" for
  // a 4-byte register gives 12 00 00 00. Half a byte is an error.
  unsigned char regp[MAX_REGISTER_SIZE] = {};
  // A reply longer than the register gives the register's own bytes.
  for (int i = 0; buf[0] != 0 && i < size; i++) {
    if (buf[1] == 0) error(_("fetch_register_using_p: early buf termination"));
    regp[i] = static_cast<unsigned char>(fromhex(buf[0]) * 16 + fromhex(buf[1]));
    buf += 2;
  }
  regcache_raw_supply(regcache, static_cast<int>(reg->regnum), regp);
  return 1;
}

// Leaves the reply in the shared buffer for process_g_packet and returns its length in bytes,
// which remote_read_description uses alone.
int send_g_packet() {
  remote_state* rs = get_remote_state();
  snprintf(rs->buf, static_cast<size_t>(rs->buf_size), "g");
  remote_send(&rs->buf, &rs->buf_size);
  // Stubs may send the odd unrelated packet first ('O' output, say).
  for (;;) {
    int c = rs->buf[0];
    int digit;
    if (ishex(c, &digit) || c == 'x') break;
    if (strcmp(rs->buf, "timeout") == 0) error(_("Remote failure reply: %s"), rs->buf);
    if (remote_debug) fprintf_unfiltered(dorv_stdlog, "Bad register packet; fetching a new packet\n");
    getpkt(&rs->buf, &rs->buf_size, 0);
  }
  long len = static_cast<long>(strlen(rs->buf));
  // Each byte takes two characters, so "0a1b" counts as 2 bytes and an odd length cannot be a
  // register block.
  if (len % 2 != 0) error(_("Remote 'g' packet reply is of odd length: %s"), rs->buf);
  return static_cast<int>(len / 2);
}

// Decodes the 'g' reply in the shared buffer into the cache. A block longer than the layout is
// refused outright; a shorter one is taken as the stub's real size and the layout is cut to it.
void process_g_packet(regcache* regcache) {
  remote_state* rs = get_remote_state();
  remote_arch_state* rsa = get_remote_arch_state();
  const char* buf = rs->buf;
  long buf_len = static_cast<long>(strlen(buf));
  // A longer block is laid out by another numbering than this one.
  if (buf_len > 2 * rsa->sizeof_g_packet) {
    remote_refuse_registers(_("its register block ('g' reply) is %ld bytes, this debugger's %ld"), buf_len / 2,
                            rsa->sizeof_g_packet);
    registers_unavailable();
  }
  // Kept in characters, not bytes, and only from the first reply; get_memory_packet_size uses it
  // as a length the stub is known to handle.
  if (rsa->actual_register_packet_size == 0) rsa->actual_register_packet_size = buf_len;
  if (buf_len < 2 * rsa->sizeof_g_packet) {
    // Registers that start past the end leave the block and are asked for with 'p' from then on.
    // With offsets 0, 4 and 8, a reply of 16 characters is 8 bytes, so the register at offset 8
    // drops out.
    rsa->sizeof_g_packet = buf_len / 2;
    for (long i = 0; i < rsa->num_regs; i++) {
      if (rsa->regs[i].pnum == -1) continue;
      rsa->regs[i].in_g_packet = rsa->regs[i].offset < rsa->sizeof_g_packet;
    }
  }
  std::vector<unsigned char> regs(static_cast<size_t>(rsa->sizeof_g_packet));
  const char* p = buf;
  for (long i = 0; i < rsa->sizeof_g_packet; i++) {
    if (p[0] == 0 || p[1] == 0) internal_error(__FILE__, __LINE__, _("unexpected end of 'g' packet reply"));
    // The zero is only a filler: the loop below looks at the text again to tell an unavailable
    // register from one that holds 0.
    if (p[0] == 'x' && p[1] == 'x')
      regs[static_cast<size_t>(i)] = 0;
    else
      regs[static_cast<size_t>(i)] = static_cast<unsigned char>(fromhex(p[0]) * 16 + fromhex(p[1]));
    p += 2;
  }
  for (long i = 0; i < rsa->num_regs; i++) {
    packet_reg* r = &rsa->regs[i];
    if (!r->in_g_packet) continue;
    if (r->offset * 2 >= buf_len) internal_error(__FILE__, __LINE__, _("unexpected end of 'g' packet reply"));
    // The first character of a register's field decides for the whole register.
    if (buf[r->offset * 2] == 'x')
      regcache_raw_supply(regcache, static_cast<int>(r->regnum), nullptr);
    else
      regcache_raw_supply(regcache, static_cast<int>(r->regnum), regs.data() + r->offset);
  }
}

// The two calls communicate through the shared buffer, so no other packet may be exchanged between
// them.
void fetch_registers_using_g(regcache* regcache) {
  send_g_packet();
  process_g_packet(regcache);
}

// Returns 1 once the stub has accepted the value and 0 when 'P' cannot be used, which lets the
// caller turn to 'G'. An error reply does not return.
int store_register_using_P(const regcache* regcache, packet_reg* reg) {
  if (packet_support_of(PACKET_P) == PACKET_DISABLE || reg->pnum == -1) return 0;
  remote_state* rs = get_remote_state();
  dorvarch* arch = get_regcache_arch(regcache);
  int size = register_size(arch, static_cast<int>(reg->regnum));
  // For protocol number 16 and cached bytes 78 56 34 12 the packet reads "P10=78563412": the
  // number is hex and the bytes go in cache order.
  snprintf(rs->buf, static_cast<size_t>(rs->buf_size), "P%s=", phex_nz(static_cast<ULONGEST>(reg->pnum), 0));
  char* p = rs->buf + strlen(rs->buf);
  unsigned char regp[MAX_REGISTER_SIZE];
  regcache_raw_collect(regcache, static_cast<int>(reg->regnum), regp);
  bin2hex(regp, p, size);
  remote_send(&rs->buf, &rs->buf_size);
  switch (packet_ok(rs->buf, &remote_protocol_packets[PACKET_P])) {
    case PACKET_OK: return 1;
    case PACKET_ERROR:
      error(_("Could not write register \"%s\""), dorvarch_register_name(arch, static_cast<int>(reg->regnum)));
    case PACKET_UNKNOWN: return 0;
  }
  return 0;
}

// 'G' overwrites the whole block, so the cache must hold a current value for each register in it,
// not just the changed one; remote_prepare_to_store sees to that.
void store_registers_using_G(const regcache* regcache) {
  remote_state* rs = get_remote_state();
  remote_arch_state* rsa = get_remote_arch_state();
  std::vector<unsigned char> regs(static_cast<size_t>(rsa->sizeof_g_packet));
  for (long i = 0; i < rsa->num_regs; i++) {
    packet_reg* r = &rsa->regs[i];
    if (!r->in_g_packet) continue;
    unsigned char value[MAX_REGISTER_SIZE];
    regcache_raw_collect(regcache, static_cast<int>(r->regnum), value);
    int size = register_size(get_regcache_arch(regcache), static_cast<int>(r->regnum));
    // A short 'g' reply may have ended the block inside a register, so only the part that lies
    // within the block is copied.
    long fits = std::min<long>(size, rsa->sizeof_g_packet - r->offset);
    if (fits > 0) memcpy(regs.data() + r->offset, value, static_cast<size_t>(fits));
  }
  // One character for the 'G', two for each byte and one for the terminating NUL.
  remote_grow_buffer(2 * rsa->sizeof_g_packet + 2);
  rs->buf[0] = 'G';
  bin2hex(regs.data(), rs->buf + 1, static_cast<int>(rsa->sizeof_g_packet));
  if (rsa->sizeof_g_packet == 0) rs->buf[1] = '\0';
  remote_send(&rs->buf, &rs->buf_size);
}

}  // namespace

// A REGNUM below zero fetches all registers: the block with 'g', then the rest one by one with
// 'p'. Registers that neither packet delivers are supplied with a null value.
void remote_fetch_registers(regcache* regcache, int regnum) {
  if (remote_registers_refused()) registers_unavailable();
  remote_arch_state* rsa = get_remote_arch_state();
  // The stub answers for the thread last selected with 'H', so the selection has to come before
  // any register packet.
  select_inferior_thread();
  if (regnum >= 0) {
    packet_reg* reg = packet_reg_from_regnum(rsa, regnum);
    dorv_assert(reg != nullptr);
    if (reg->in_g_packet) {
      fetch_registers_using_g(regcache);
      // Tested again because a short reply may just have removed this register from the block; it
      // then still needs 'p'.
      if (reg->in_g_packet) return;
    }
    if (fetch_register_using_p(regcache, reg)) return;
    regcache_raw_supply(regcache, regnum, nullptr);
    return;
  }
  fetch_registers_using_g(regcache);
  for (long i = 0; i < rsa->num_regs; i++)
    if (!rsa->regs[i].in_g_packet && !fetch_register_using_p(regcache, &rsa->regs[i]))
      regcache_raw_supply(regcache, static_cast<int>(i), nullptr);
}

// Reads the block's registers through the cache before a store, because a later 'G' sends them
// all. This is also done while support for 'P' is unknown, since the store may only then find that
// it is missing.
void remote_prepare_to_store(regcache* regcache) {
  remote_arch_state* rsa = get_remote_arch_state();
  switch (packet_support_of(PACKET_P)) {
    case PACKET_DISABLE:
    case PACKET_SUPPORT_UNKNOWN: {
      unsigned char buf[MAX_REGISTER_SIZE];
      for (long i = 0; i < rsa->num_regs; i++)
        if (rsa->regs[i].in_g_packet) regcache_raw_read(regcache, static_cast<int>(i), buf);
      break;
    }
    case PACKET_ENABLE: break;
  }
}

// A single register goes by 'P' if possible, which leaves the others alone, and otherwise inside a
// full 'G' block. A REGNUM below zero writes the block first, then the registers outside it.
void remote_store_registers(regcache* regcache, int regnum) {
  if (remote_registers_refused()) registers_unavailable();
  remote_arch_state* rsa = get_remote_arch_state();
  select_inferior_thread();
  if (regnum >= 0) {
    packet_reg* reg = packet_reg_from_regnum(rsa, regnum);
    dorv_assert(reg != nullptr);
    if (store_register_using_P(regcache, reg)) return;
    if (!reg->in_g_packet) return;
    store_registers_using_G(regcache);
    return;
  }
  store_registers_using_G(regcache);
  for (long i = 0; i < rsa->num_regs; i++)
    if (!rsa->regs[i].in_g_packet) store_register_using_P(regcache, &rsa->regs[i]);
}

// ---------------------------------------------------------------------------------------
// Memory.

CORE_ADDR remote_address_masked(CORE_ADDR addr) {
  // The configured width takes precedence; 0 means use the architecture's address width.
  int address_size = remote_address_size;
  if (address_size == 0 && current_dorvarch != nullptr) address_size = dorvarch_addr_bit(current_dorvarch);
  // A width of the full type needs no mask, and shifting by it would be undefined. With 32 bits
  // the mask is 0xffffffff, so 0xffffffff80001000 becomes 0x80001000.
  if (address_size > 0 && address_size < static_cast<int>(sizeof(ULONGEST) * 8)) {
    ULONGEST mask = (static_cast<ULONGEST>(1) << address_size) - 1;
    addr = static_cast<CORE_ADDR>(addr & mask);
  }
  return addr;
}

// Gives the packet length in characters, not the number of data bytes. A fixed size replaces the
// remote packet size; a limited one can only lower it.
long get_memory_packet_size(memory_packet_config* config) {
  remote_state* rs = get_remote_state();
  remote_arch_state* rsa = get_remote_arch_state();
  long what_they_get;
  if (config->fixed_p) {
    what_they_get = config->size <= 0 ? MAX_REMOTE_PACKET_SIZE : config->size;
  } else {
    what_they_get = get_remote_packet_size();
    if (config->size > 0 && config->size < what_they_get) what_they_get = config->size;
    // If the stub stated no size, the length of its first 'g' reply is a further limit: a default
    // of 399 with a reply of 336 characters gives 336.
    if (rs->explicit_packet_size == 0 && rsa->actual_register_packet_size > 0 &&
        rsa->actual_register_packet_size < what_they_get)
      what_they_get = rsa->actual_register_packet_size;
  }
  what_they_get = std::clamp(what_they_get, MIN_REMOTE_PACKET_SIZE, MAX_REMOTE_PACKET_SIZE);
  // The buffer needs one more character than the packet for the terminating NUL; growing it here
  // may move it, so callers take their pointer into it afterwards.
  if (rs->buf_size < what_they_get + 1) remote_grow_buffer(2 * what_they_get);
  return what_they_get;
}

long get_memory_write_packet_size() { return get_memory_packet_size(&memory_write_packet_config); }

// Reads are held to the remote packet size even when the configured size is fixed and larger;
// writes have no such second cap.
long get_memory_read_packet_size() {
  long size = get_memory_packet_size(&memory_read_packet_config);
  return std::min(size, get_remote_packet_size());
}

// A keyword changes only the mode and a number only the size. Both are worked on as copies and
// stored at the end, so bad syntax or a declined question leaves the configuration as it was.
void set_memory_packet_size(const char* args, memory_packet_config* config) {
  int fixed_p = config->fixed_p;
  long size = config->size;
  if (args == nullptr) error(_("Argument required (integer, `fixed' or `limited')."));
  if (strcmp(args, "hard") == 0 || strcmp(args, "fixed") == 0) {
    fixed_p = 1;
  } else if (strcmp(args, "soft") == 0 || strcmp(args, "limit") == 0) {
    fixed_p = 0;
  } else {
    char* end;
    // Base 0 takes C notation: "0x400" is 1024 and "010" is 8.
    size = strtol(args, &end, 0);
    if (args == end) error(_("Invalid %s (bad syntax)."), config->name);
  }
  // Asked only on going from limited to fixed, since a fixed size bypasses the remote packet size.
  if (fixed_p && !config->fixed_p) {
    if (!query(_("The target may not be able to correctly handle a %s\nof %ld bytes. Change the packet size? "),
               config->name, size))
      error(_("Packet size not changed."));
  }
  config->fixed_p = fixed_p;
  config->size = size;
}

// Prints the configured number first and then the effective size, which may differ: a configured 0
// still yields a usable limit.
void show_memory_packet_size(memory_packet_config* config) {
  printf_filtered(_("The %s is %ld. "), config->name, config->size);
  if (config->fixed_p)
    printf_filtered(_("Packets are fixed at %ld bytes.\n"), get_memory_packet_size(config));
  else
    printf_filtered(_("Packets are limited to %ld bytes.\n"), get_memory_packet_size(config));
}

namespace {

// Finds out once whether the stub knows 'X' by writing zero bytes at ADDR, as in "X1000,0:", and
// records the answer for later writes.
void check_binary_download(CORE_ADDR addr) {
  if (packet_support_of(PACKET_X) != PACKET_SUPPORT_UNKNOWN) return;
  remote_state* rs = get_remote_state();
  char* p = rs->buf;
  *p++ = 'X';
  p += hexnumstr(p, static_cast<ULONGEST>(addr));
  *p++ = ',';
  p += hexnumstr(p, 0);
  *p++ = ':';
  *p = '\0';
  putpkt_binary(rs->buf, static_cast<int>(p - rs->buf));
  getpkt(&rs->buf, &rs->buf_size, 0);
  // An empty reply is how a stub says it does not know a packet. Any other reply, even an error,
  // shows that 'X' was understood.
  if (rs->buf[0] == '\0') {
    if (remote_debug) fprintf_unfiltered(dorv_stdlog, "binary downloading NOT suppported by target\n");
    remote_protocol_packets[PACKET_X].support = PACKET_DISABLE;
  } else {
    if (remote_debug) fprintf_unfiltered(dorv_stdlog, "binary downloading suppported by target\n");
    remote_protocol_packets[PACKET_X].support = PACKET_ENABLE;
  }
}

}  // namespace

// Sends one packet and returns how many bytes of MYADDR it carried, which may be fewer than LEN,
// so the caller has to continue from there. An error reply gives 0 with errno set to EIO.
int remote_write_bytes_aux(const char* header, CORE_ADDR memaddr, const unsigned char* myaddr, int len,
                           char packet_format, int use_length) {
  if (packet_format != 'X' && packet_format != 'M')
    internal_error(__FILE__, __LINE__, _("remote_write_bytes_aux: bad packet format"));
  if (len <= 0) return 0;
  remote_state* rs = get_remote_state();
  long payload_size = get_memory_write_packet_size();
  // '$', ',', ':', '#' and the checksum; no ',' without the length field.
  payload_size -= static_cast<long>(strlen("$,:#NN"));
  if (!use_length) payload_size += 1;
  long header_length = static_cast<long>(strlen(header));
  payload_size -= header_length;
  payload_size -= hexnumlen(static_cast<ULONGEST>(memaddr));

  long todo;
  if (packet_format == 'X') {
    // The digits of the count take room too, so the amount is computed twice. With 399 characters,
    // header "X" and address 0x1000, 388 are left; the count takes 3 digits, leaving 385 bytes,
    // which the 16-byte rule below trims to 384 if more data follows.
    todo = std::min<long>(len, payload_size);
    if (use_length) payload_size -= hexnumlen(static_cast<ULONGEST>(todo));
    todo = std::min<long>(todo, payload_size);
  } else {
    // Hex data needs two characters a byte: 388 characters allow 194 bytes, and after the 2 digits
    // of the count 386 allow 193.
    todo = std::min<long>(len, payload_size / 2);
    if (use_length) payload_size -= hexnumlen(static_cast<ULONGEST>(todo));
    todo = std::min<long>(todo, payload_size / 2);
  }
  if (todo <= 0) internal_error(__FILE__, __LINE__, _("minumum packet size too small to write data"));
  // More packets follow: end this one on a 16-byte boundary.
  if (todo > 32 && todo < len) todo = static_cast<long>(((memaddr + todo) & ~static_cast<CORE_ADDR>(15)) - memaddr);

  // Must come before the pointer into the buffer is taken, as growing may move the buffer.
  remote_grow_buffer(header_length + 64 + 2 * todo + 16);
  char* p = rs->buf;
  strcpy(p, header);
  p += header_length;
  memaddr = remote_address_masked(memaddr);
  p += hexnumstr(p, static_cast<ULONGEST>(memaddr));
  char* plen = nullptr;
  int plenlen = 0;
  if (use_length) {
    *p++ = ',';
    // The place and width of the count are remembered because escaping may let fewer bytes fit,
    // and the count is then rewritten in place without moving the data.
    plen = p;
    plenlen = hexnumstr(p, static_cast<ULONGEST>(todo));
    p += plenlen;
  }
  *p++ = ':';
  *p = '\0';

  long units_written;
  if (packet_format == 'X') {
    int consumed;
    long room = payload_size;
    // Escaped bytes take extra characters, so the output may fill the room before all of the input
    // is used; the consumed count is what was really packed.
    long out = remote_escape_output(myaddr, static_cast<int>(todo), reinterpret_cast<unsigned char*>(p), &consumed,
                                    static_cast<int>(room));
    units_written = consumed;
    if (units_written < todo && units_written > 32 && ((memaddr + units_written) & 15) != 0) {
      // Cuts back to a 16-byte boundary and escapes again from the start, overwriting the first
      // attempt. From 0x1000, 300 bytes that fit become 288.
      long new_todo = static_cast<long>(((memaddr + units_written) & ~static_cast<CORE_ADDR>(15)) - memaddr);
      out = remote_escape_output(myaddr, static_cast<int>(new_todo), reinterpret_cast<unsigned char*>(p), &consumed,
                                 static_cast<int>(room));
      units_written = consumed;
    }
    p += out;
    if (use_length && units_written < todo) hexnumnstr(plen, static_cast<ULONGEST>(units_written), plenlen);
    // hexnumnstr wrote a NUL over the ':' that follows the count.
    if (use_length && units_written < todo) plen[plenlen] = ':';
  } else {
    units_written = todo;
    p += 2 * bin2hex(myaddr, p, static_cast<int>(todo));
  }

  // The length is passed explicitly because 'X' data may contain NUL bytes, which would end a
  // string early.
  putpkt_binary(rs->buf, static_cast<int>(p - rs->buf));
  getpkt(&rs->buf, &rs->buf_size, 0);
  if (rs->buf[0] == 'E') {
    errno = EIO;
    return 0;
  }
  return static_cast<int>(units_written);
}

int remote_write_bytes(CORE_ADDR memaddr, const unsigned char* myaddr, int len) {
  // Settles whether 'X' is supported before the switch, which treats an unknown state as an
  // internal error.
  check_binary_download(memaddr);
  char packet_format;
  switch (packet_support_of(PACKET_X)) {
    case PACKET_ENABLE: packet_format = 'X'; break;
    case PACKET_DISABLE: packet_format = 'M'; break;
    default: internal_error(__FILE__, __LINE__, _("remote_write_bytes: bad internal state"));
  }
  const char header[2] = {packet_format, '\0'};
  return remote_write_bytes_aux(header, memaddr, myaddr, len, packet_format, 1);
}

// Reads in as many packets as needed and returns the number of bytes stored. A short reply ends
// the read with the count so far, while an error or time-out gives 0 with errno EIO, even if
// earlier packets succeeded.
int remote_read_bytes(CORE_ADDR memaddr, unsigned char* myaddr, int len) {
  if (len <= 0) return 0;
  remote_state* rs = get_remote_state();
  // Two reply characters per byte, so a size of 399 allows 199 bytes a request.
  int max_buf_size = static_cast<int>(get_memory_read_packet_size() / 2);
  int origlen = len;
  while (len > 0) {
    int todo = std::min(len, max_buf_size);
    char* p = rs->buf;
    *p++ = 'm';
    p += hexnumstr(p, static_cast<ULONGEST>(remote_address_masked(memaddr)));
    *p++ = ',';
    p += hexnumstr(p, static_cast<ULONGEST>(todo));
    *p = '\0';
    putpkt(rs->buf);
    getpkt(&rs->buf, &rs->buf_size, 0);
    int val;
    // The exact form 'E' and two digits is required because memory data may itself begin with an
    // 'e' digit; three characters cannot be whole bytes, so the two are not confused.
    if (rs->buf[0] == 'E' && ishex(rs->buf[1], &val) && ishex(rs->buf[2], &val) && rs->buf[3] == '\0') {
      errno = EIO;
      return 0;
    }
    // A damaged reply left "timeout": no data.
    if (strcmp(rs->buf, "timeout") == 0) {
      errno = EIO;
      return 0;
    }
    int got = hex2bin(rs->buf, myaddr, todo);
    myaddr += got;
    memaddr += got;
    len -= got;
    if (got < todo) break;
  }
  return origlen - len;
}

// Either direction may transfer less than MEM_LEN; the return value is the number of bytes done.
int remote_xfer_memory(CORE_ADDR mem_addr, unsigned char* buffer, int mem_len, int should_write, mem_attrib*,
                       target_ops*) {
  if (should_write) return remote_write_bytes(mem_addr, buffer, mem_len);
  return remote_read_bytes(mem_addr, buffer, mem_len);
}



// ---------------------------------------------------------------------------------------
// Recognising a target by the size of its register block.

namespace {

// Pairs a 'g' reply length, in bytes rather than characters, with the description to assume for
// it.
struct g_packet_guess {
  long bytes;
  const target_desc* tdesc;
};

std::map<dorvarch*, std::vector<g_packet_guess>>& g_packet_guesses() {
  // A function-local static is built on first use, so descriptions can be registered during static
  // initialisation whatever the order of the source files.
  static std::map<dorvarch*, std::vector<g_packet_guess>> guesses;
  return guesses;
}

}  // namespace

// Each size may appear only once per architecture, since the size is all that
// remote_read_description has to choose by. The description is kept by pointer and must outlive
// the table.
void register_remote_g_packet_guess(dorvarch* arch, int bytes, const target_desc* tdesc) {
  dorv_assert(tdesc != nullptr);
  auto& guesses = g_packet_guesses()[arch];
  for (const g_packet_guess& g : guesses)
    if (g.bytes == bytes)
      internal_error(__FILE__, __LINE__, _("Duplicate g packet description added for size %d"), bytes);
  guesses.push_back({bytes, tdesc});
}

// Sends 'g' only if the current architecture has guesses, and uses just the reply's length; no
// register is supplied to a cache. Without an exact match the result is null.
const target_desc* remote_read_description(target_ops*) {
  auto found = g_packet_guesses().find(current_dorvarch);
  if (found == g_packet_guesses().end() || found->second.empty()) return nullptr;
  int bytes = send_g_packet();
  for (const g_packet_guess& g : found->second)
    if (g.bytes == bytes) return g.tdesc;
  return nullptr;
}
