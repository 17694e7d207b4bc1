// Breakpoints through 'Z0'/'z0' (with breakpoint instructions written into memory when
// the stub has no such packet) and the transfer of named objects: memory, and the
// "qXfer" reads of target descriptions, the auxiliary vector and the library list, and
// "qXfer" reads and writes of co-processor objects.
#include <algorithm>
#include <cerrno>
#include <cctype>
#include <cstring>
#include <string>
#include <vector>

#include "dorv/arch/dorvarch.h"
#include "dorv/arch/registry.h"
#include "dorv/breakpoint/breakpoint.h"
#include "dorv/errors/errors.h"
#include "dorv/errors/exceptions.h"
#include "dorv/output/pager.h"
#include "dorv/output/ui_file.h"
#include "dorv/remote/remote.h"
#include "dorv/target/memory.h"
#include "dorv/tdesc/memory_map.h"
#include "dorv/text/utils.h"

namespace {

// Where the last object read ended with 'l'.
struct qxfer_end {
  std::string object;
  std::string annex;
  ULONGEST offset = 0;
  bool valid = false;
} finished;

}  // namespace

// A new connection has to call this, as remote_open_1 does. An end remembered from the previous
// stub would make a read of the same object, annex and offset return 0 without asking the new one.
void remote_reset_qxfer_cache() { finished = qxfer_end{}; }

// Returns 0 when the breakpoint is in and -1 when the stub answers 'Z0' with an error. An unknown
// packet is not a failure: that case leaves the switch and the breakpoint is written through
// memory instead.
int remote_insert_breakpoint(bp_target_info* bp_tgt) {
  if (packet_support_of(PACKET_Z0) != PACKET_DISABLE) {
    CORE_ADDR addr = bp_tgt->placed_address;
    int bpsize;
    // The architecture gets the address by pointer and may move it. Address and size therefore go
    // back into BP_TGT before anything is sent, since both the memory fallback and the later
    // removal read them from there.
    dorvarch_breakpoint_from_pc(current_dorvarch, &addr, &bpsize);
    bp_tgt->placed_address = addr;
    bp_tgt->placed_size = bpsize;
    char buf[64];
    char* p = buf;
    *p++ = 'Z';
    *p++ = '0';
    *p++ = ',';
    // hexnumstr returns the number of digits it wrote, which moves P to the place of the comma.
    // The snprintf that follows gets just the room left in BUF.
    p += hexnumstr(p, static_cast<ULONGEST>(remote_address_masked(addr)));
    snprintf(p, sizeof buf - static_cast<size_t>(p - buf), ",%d", bpsize);
    char* reply = remote_exchange(buf);
    switch (packet_ok(reply, &remote_protocol_packets[PACKET_Z0])) {
      case PACKET_ERROR: return -1;
      case PACKET_OK: return 0;
      case PACKET_UNKNOWN: break;
    }
  }
  return memory_insert_breakpoint(bp_tgt);
}

// Works from the address and size that the insertion left in BP_TGT and does not ask the
// architecture again. The path depends on the support state of 'Z0' at this moment, not on a
// record of how the breakpoint went in.
int remote_remove_breakpoint(bp_target_info* bp_tgt) {
  if (packet_support_of(PACKET_Z0) != PACKET_DISABLE) {
    char buf[64];
    char* p = buf;
    *p++ = 'z';
    *p++ = '0';
    *p++ = ',';
    p += hexnumstr(p, static_cast<ULONGEST>(remote_address_masked(bp_tgt->placed_address)));
    snprintf(p, sizeof buf - static_cast<size_t>(p - buf), ",%d", bp_tgt->placed_size);
    return remote_exchange(buf)[0] == 'E';
  }
  return memory_remove_breakpoint(bp_tgt);
}

// Reads one piece of an object and returns the number of bytes put in READBUF, 0 at the end of the
// object, or -1 when the object cannot be had. A caller continues at OFFSET plus the result until
// it gets 0.
LONGEST remote_read_qxfer(target_ops*, const char* object_name, const char* annex, unsigned char* readbuf,
                          ULONGEST offset, LONGEST len, packet_config* packet) {
  if (packet->support == PACKET_DISABLE) return -1;
  std::string annex_text = annex != nullptr ? annex : "";
  if (finished.valid && finished.object == object_name && finished.annex == annex_text && finished.offset == offset)
    return 0;
  // One end is remembered at a time, so a read of anything else drops it. Clearing it before the
  // exchange also keeps a failed read from leaving an old end behind.
  finished.valid = false;

  remote_state* rs = get_remote_state();
  long packet_size = get_remote_packet_size();
  // N limits both the request and the bytes unescaped into READBUF, so a long reply cannot pass
  // LEN. With a packet size of 400 and a LEN of 4096 it is 395, and a request for target.xml reads
  // "qXfer:features:read:target.xml:0,18b".
  LONGEST n = std::min<LONGEST>(len, packet_size - 5);
  remote_grow_buffer(packet_size + 1);
  int written = snprintf(rs->buf, static_cast<size_t>(packet_size - 4), "qXfer:%s:read:%s:%s,%s", object_name,
                         annex_text.c_str(), phex_nz(offset, sizeof offset), phex_nz(static_cast<ULONGEST>(n), sizeof n));
  // snprintf returns the length the whole text needed. A request that was cut would ask for
  // another range or object, so it is given up before it is sent.
  if (written < 0 || written >= packet_size - 4) return -1;
  putpkt(rs->buf);
  rs->buf[0] = '\0';
  int got = getpkt_sane(&rs->buf, &rs->buf_size, 0);
  if (got < 0 || packet_ok(rs->buf, packet) != PACKET_OK) return -1;
  if (rs->buf[0] != 'l' && rs->buf[0] != 'm') error(_("Unknown remote qXfer reply: %s"), rs->buf);
  // 'm' says that more data follows. GOT counts the marker too, so 1 means no data, and returning
  // 0 here would look like the end of the object to the caller.
  if (rs->buf[0] == 'm' && got == 1) error(_("Remote qXfer reply contained no data."));
  int i = remote_unescape_input(reinterpret_cast<unsigned char*>(rs->buf + 1), got - 1, readbuf, static_cast<int>(n));
  // The last reply may still carry data, so its count is returned now and the end is kept for the
  // next call. If 'l' arrives with 0x20 bytes at offset 0x100, the read at 0x120 returns 0 without
  // a packet. An empty object at offset 0 is not recorded.
  if (rs->buf[0] == 'l' && offset + static_cast<ULONGEST>(i) > 0) {
    finished.object = object_name;
    finished.annex = annex_text;
    finished.offset = offset + static_cast<ULONGEST>(i);
    finished.valid = true;
  }
  return i;
}

// Sends as much of WRITEBUF as one packet holds and returns how many bytes the stub says it took,
// which may be fewer than LEN. The caller has to send the rest from the new offset. A failure
// gives -1.
LONGEST remote_write_qxfer(target_ops*, const char* object_name, const char* annex, const unsigned char* writebuf,
                           ULONGEST offset, LONGEST len, packet_config* packet) {
  if (packet->support == PACKET_DISABLE) return -1;
  remote_state* rs = get_remote_state();
  long max_size = get_memory_write_packet_size();
  remote_grow_buffer(max_size + 1);
  int header = snprintf(rs->buf, static_cast<size_t>(max_size), "qXfer:%s:write:%s:%s:", object_name,
                        annex != nullptr ? annex : "", phex_nz(offset, sizeof offset));
  if (header < 0 || header >= max_size - 1) return -1;
  int carried = 0;
  // A byte that must be escaped takes two places in the packet, so OUT, the length sent, and
  // CARRIED, the source bytes it stands for, can differ. The check of the stub's count below needs
  // CARRIED.
  int out = remote_escape_output(writebuf, static_cast<int>(std::min<LONGEST>(len, max_size)),
                                 reinterpret_cast<unsigned char*>(rs->buf + header), &carried,
                                 static_cast<int>(max_size - header - 1));
  // The data may contain zero bytes, so the packet goes out with an explicit length and not as a
  // string.
  if (putpkt_binary(rs->buf, header + out) < 0) return -1;
  rs->buf[0] = '\0';
  if (getpkt_sane(&rs->buf, &rs->buf_size, 0) < 0 || packet_ok(rs->buf, packet) != PACKET_OK) return -1;
  ULONGEST written = 0;
  const char* end = unpack_varlen_hex(rs->buf, &written);
  // The count must be a number, and no more than the bytes this packet carried: a larger
  // one would make the caller skip data the stub never received.
  if (end == rs->buf || *end != '\0' || written > static_cast<ULONGEST>(carried)) {
    errno = EINVAL;
    return -1;
  }
  return static_cast<LONGEST>(written);
}

namespace {

// A query of the stub's own ("qR" and the annex); its reply goes to READBUF. Offset and
// length 0 ask for the room a reply needs.
LONGEST remote_raw_query(const char* annex, unsigned char* readbuf, ULONGEST offset, LONGEST len) {
  long packet_size = get_remote_packet_size();
  if (offset == 0 && len == 0) return packet_size;
  if (len < packet_size) return -1;
  if (remote_desc == nullptr) error(_("remote query is only available after target open"));
  dorv_assert(annex != NULL);
  dorv_assert(readbuf != NULL);
  std::string packet = "qR";
  size_t i = 0;
  // The loop also stops when the annex reaches the packet's limit. The assertion after it then
  // finds characters left, so an annex that is too long is never sent cut short.
  for (; annex[i] != '\0' && static_cast<long>(i) < packet_size - 8; i++) {
    unsigned char c = static_cast<unsigned char>(annex[i]);
    // '$' and '#' mark the start and the end of a packet on the line, so neither may stand
    // unescaped in the text of one.
    dorv_assert(isprint(c) && c != '$' && c != '#');
    packet += annex[i];
  }
  dorv_assert(annex[i] == '\0');
  char* reply = remote_exchange(packet.c_str());
  // A reply may be longer than the packet size the caller made room for: it is cut there.
  size_t n = std::min(strlen(reply), static_cast<size_t>(len - 1));
  std::memcpy(readbuf, reply, n);
  readbuf[n] = '\0';
  return static_cast<LONGEST>(n);
}

}  // namespace

// Does one step of a transfer: a positive result is the number of bytes moved, 0 means nothing
// more to move, and -1 means the request failed or is not supported. WRITEBUF decides the
// direction; for objects other than memory, only co-processor objects and flash can be written.
LONGEST remote_xfer_partial(target_ops* ops, target_object object, const char* annex, unsigned char* readbuf,
                            const unsigned char* writebuf, ULONGEST offset, LONGEST len) {
  if (object == TARGET_OBJECT_MEMORY) {
    errno = 0;
    if (!target_has_execution()) return 0;
    if (readbuf != nullptr) {
      // The code block is tried first and saves an exchange when it has the bytes. If it has none,
      // errno is cleared again, so that nothing it left there is taken for the result of the real
      // read.
      int from_block = remote_read_code_block(static_cast<CORE_ADDR>(offset), readbuf, static_cast<int>(len));
      if (from_block > 0) return from_block;
      errno = 0;
    }
    int xfered = writebuf != nullptr
                     ? remote_write_bytes(static_cast<CORE_ADDR>(offset), writebuf, static_cast<int>(len))
                     : remote_read_bytes(static_cast<CORE_ADDR>(offset), readbuf, static_cast<int>(len));
    if (xfered > 0) return xfered;
    // A count of 0 can mean either nothing transferred or an error, and errno tells the two apart.
    // That is why it is cleared before the transfer.
    if (xfered == 0 && errno == 0) return 0;
    return -1;
  }
  if (writebuf != nullptr) {
    if (object == TARGET_OBJECT_SPU)
      return remote_write_qxfer(ops, "spu", annex, writebuf, offset, len,
                                &remote_protocol_packets[PACKET_qXfer_spu_write]);
    if (object != TARGET_OBJECT_FLASH) return -1;
    errno = 0;
    int xfered = remote_flash_write(ops, offset, len, writebuf);
    if (xfered > 0) return xfered;
    return xfered == 0 && errno == 0 ? 0 : -1;
  }
  // This stands before the READBUF test because a caller may ask for the needed room with offset
  // and length 0 before it has a buffer.
  if (object == TARGET_OBJECT_QUERY) return remote_raw_query(annex, readbuf, offset, len);
  if (readbuf == nullptr) return -1;
  switch (object) {
    case TARGET_OBJECT_SPU:
      return remote_read_qxfer(ops, "spu", annex, readbuf, offset, len,
                               &remote_protocol_packets[PACKET_qXfer_spu_read]);
    case TARGET_OBJECT_AUXV:
      // The auxiliary vector has no annex, so the caller's is dropped and the field between the
      // colons stays empty, as in "qXfer:auxv:read::0,18b". The memory map below does the same.
      return remote_read_qxfer(ops, "auxv", nullptr, readbuf, offset, len,
                               &remote_protocol_packets[PACKET_qXfer_auxv]);
    case TARGET_OBJECT_FEATURES:
      return remote_read_qxfer(ops, "features", annex, readbuf, offset, len,
                               &remote_protocol_packets[PACKET_qXfer_features]);
    case TARGET_OBJECT_LIBRARIES:
      return remote_read_qxfer(ops, "libraries", annex, readbuf, offset, len,
                               &remote_protocol_packets[PACKET_qXfer_libraries]);
    case TARGET_OBJECT_MEMORY_MAP:
      return remote_read_qxfer(ops, "memory-map", nullptr, readbuf, offset, len,
                               &remote_protocol_packets[PACKET_qXfer_memory_map]);
    default:
      return -1;
  }
}

// Returns null when the target gives no map. The text is freed here once parsed, so the result
// must not point into it.
std::vector<mem_region>* remote_memory_map(target_ops* ops) {
  char* text = target_read_stralloc(ops, TARGET_OBJECT_MEMORY_MAP, nullptr);
  if (text == nullptr) return nullptr;
  std::vector<mem_region>* result = parse_memory_map(text);
  xfree(text);
  return result;
}

namespace {

// Flash operations may take long: the stub gets 1000 seconds for each, and the usual
// timeout comes back however the operation ends.
template <typename Fn>
auto with_flash_timeout(Fn&& fn) {
  // GUARD saves the timeout as it is constructed, which has to come before the assignment below.
  // Its destructor also runs when FN throws, so an error in a flash packet does not leave the long
  // timeout in force.
  struct restore {
    int saved = remote_timeout;
    ~restore() { remote_timeout = saved; }
  } guard;
  remote_timeout = 1000;
  return fn();
}

}  // namespace

void remote_flash_erase(target_ops*, ULONGEST address, LONGEST length) {
  with_flash_timeout([&] {
    char buf[64];
    snprintf(buf, sizeof buf, "vFlashErase:%s,%s", phex(address, 4), phex(static_cast<ULONGEST>(length), 4));
    // error() does not return, so the failing cases do not run into the next one.
    switch (packet_check_result(remote_exchange(buf))) {
      case PACKET_ERROR: error(_("Error erasing flash with vFlashErase packet"));
      case PACKET_UNKNOWN: error(_("Remote target does not support flash erase"));
      case PACKET_OK: break;
    }
  });
}

// The result can be smaller than LENGTH. remote_xfer_partial hands a positive count on to its
// caller, which then continues behind it.
LONGEST remote_flash_write(target_ops*, ULONGEST address, LONGEST length, const unsigned char* data) {
  return with_flash_timeout([&] {
    return static_cast<LONGEST>(
        remote_write_bytes_aux("vFlashWrite:", static_cast<CORE_ADDR>(address), data, static_cast<int>(length), 'X', 0));
  });
}

// Ends a series of erases and writes. The protocol lets a stub hold flash writes back until this
// packet, so an error here can concern earlier writes that seemed to succeed.
void remote_flash_done(target_ops*) {
  with_flash_timeout([&] {
    switch (packet_check_result(remote_exchange("vFlashDone"))) {
      case PACKET_ERROR: error(_("Error finishing flash operation"));
      case PACKET_UNKNOWN: error(_("Remote target does not support vFlashDone"));
      case PACKET_OK: break;
    }
  });
}

// Either returns the address the stub reported or throws ERROR_TLS_GENERIC, whatever the cause, so
// a caller can catch one kind of error. In the packet OFFSET comes before LM, the reverse of the
// parameter order.
CORE_ADDR remote_get_thread_local_address(ptid_t ptid, CORE_ADDR lm, CORE_ADDR offset) {
  packet_config* packet = &remote_protocol_packets[PACKET_qGetTLSAddr];
  if (packet->support == PACKET_DISABLE)
    throw_error(ERROR_TLS_GENERIC, _("TLS not supported or disabled on this target"));
  char buf[96];
  snprintf(buf, sizeof buf, "qGetTLSAddr:%x,%s,%s", static_cast<unsigned>(ptid_get_pid(ptid)),
           phex_nz(offset, sizeof offset), phex_nz(lm, sizeof lm));
  char* reply = remote_exchange(buf);
  switch (packet_ok(reply, packet)) {
    case PACKET_OK: {
      ULONGEST addr;
      unpack_varlen_hex(reply, &addr);
      return static_cast<CORE_ADDR>(addr);
    }
    case PACKET_UNKNOWN: throw_error(ERROR_TLS_GENERIC, _("Remote target doesn't support qGetTLSAddr packet"));
    case PACKET_ERROR: break;
  }
  throw_error(ERROR_TLS_GENERIC, _("Remote target failed to process qGetTLSAddr request"));
}

// Sends COMMAND in hex and handles replies until one ends the command: "OK", an error, an empty
// reply, or hex text, which is decoded to OUTBUF. A null command is sent as an empty one.
void remote_rcmd(char* command, ui_file* outbuf) {
  if (remote_desc == nullptr) error(_("remote rcmd is only available after target open"));
  if (command == nullptr) command = const_cast<char*>("");
  remote_state* rs = get_remote_state();
  long packet_size = get_remote_packet_size();
  size_t length = strlen(command);
  // Two hex digits go out for each character, plus the prefix and 8 bytes to spare. With a packet
  // size of 400 the longest command has 193 characters: 6 + 386 + 8 is exactly 400.
  if (static_cast<long>(strlen("qRcmd,") + length * 2 + 8) > packet_size)
    error(_("\"monitor\" command ``%s'' is too long."), command);
  remote_grow_buffer(packet_size + 1);
  strcpy(rs->buf, "qRcmd,");
  bin2hex(reinterpret_cast<const unsigned char*>(command), rs->buf + strlen("qRcmd,"), static_cast<int>(length));
  rs->buf[strlen("qRcmd,") + length * 2] = '\0';
  if (putpkt(rs->buf) < 0) error(_("Communication problem with target."));
  while (true) {
    rs->buf[0] = '\0';
    getpkt(&rs->buf, &rs->buf_size, 0);
    const char* buf = rs->buf;
    if (buf[0] == '\0') error(_("Target does not support this command."));
    // An 'O' reply is console output on the way, and the loop then waits for the next one. "OK"
    // starts with the same letter, so the second character has to be tested as well.
    if (buf[0] == 'O' && buf[1] != 'K') {
      remote_console_output(buf + 1);
      continue;
    }
    if (strcmp(buf, "OK") == 0) break;
    // The length is part of the test because hex output may also begin with 'E'. "E01" is an
    // error, while "E012" is two bytes of output.
    if (strlen(buf) == 3 && buf[0] == 'E' && isdigit(static_cast<unsigned char>(buf[1])) &&
        isdigit(static_cast<unsigned char>(buf[2])))
      error(_("Protocol error with Rcmd"));
    for (const char* p = buf; p[0] != '\0' && p[1] != '\0'; p += 2) fputc_unfiltered(fromhex(p[0]) * 16 + fromhex(p[1]), outbuf);
    break;
  }
}

namespace {

// "Z"/"z" of KIND at ADDR with the length LEN; 0 when the stub did it, -1 otherwise.
int send_z_packet(char letter, int kind, CORE_ADDR addr, int len, const char* where) {
  char buf[64];
  int n = snprintf(buf, sizeof buf, "%c%x,", letter, kind);
  n += hexnumstr(buf + n, static_cast<ULONGEST>(remote_address_masked(addr)));
  snprintf(buf + n, sizeof buf - static_cast<size_t>(n), ",%x", len);
  char* reply = remote_exchange(buf);
  // The entry is found by adding KIND to PACKET_Z0, so the entries for kinds 0 to 4 must stay next
  // to each other in this order.
  switch (packet_ok(reply, &remote_protocol_packets[PACKET_Z0 + kind])) {
    case PACKET_ERROR:
    case PACKET_UNKNOWN: return -1;
    case PACKET_OK: return 0;
  }
  internal_error(__FILE__, __LINE__, _("%s: reached end of function"), where);
}

// Settles the address and size through the architecture and stores them in BP_TGT, even if the
// stub turns out to have no 'Z1'. remote_remove_hw_breakpoint relies on these stored values.
int hw_breakpoint_packet(char letter, bp_target_info* bp_tgt, const char* where) {
  CORE_ADDR addr = bp_tgt->placed_address;
  int bpsize;
  dorvarch_breakpoint_from_pc(current_dorvarch, &addr, &bpsize);
  bp_tgt->placed_address = addr;
  bp_tgt->placed_size = bpsize;
  if (packet_support_of(PACKET_Z1) == PACKET_DISABLE) return -1;
  return send_z_packet(letter, 1, addr, bpsize, where);
}

}  // namespace

int remote_insert_hw_breakpoint(bp_target_info* bp_tgt) {
  return hw_breakpoint_packet('Z', bp_tgt, "remote_insert_hw_breakpoint");
}

int remote_remove_hw_breakpoint(bp_target_info* bp_tgt) {
  if (packet_support_of(PACKET_Z1) == PACKET_DISABLE) return -1;
  return send_z_packet('z', 1, bp_tgt->placed_address, bp_tgt->placed_size, "remote_remove_hw_breakpoint");
}

// Gives the digit of the 'Z' packet, which also serves as the distance from PACKET_Z0. Another
// type is an internal error, so callers must pass one of the three watch types.
int watchpoint_to_Z_packet(int type) {
  switch (type) {
    case hw_write: return 2;
    case hw_read: return 3;
    case hw_access: return 4;
    default: internal_error(__FILE__, __LINE__, _("hw_bp_to_z: bad watchpoint type %d"), type);
  }
}

int remote_insert_watchpoint(CORE_ADDR addr, int len, int type) {
  int kind = watchpoint_to_Z_packet(type);
  if (packet_support_of(PACKET_Z0 + kind) == PACKET_DISABLE) return -1;
  return send_z_packet('Z', kind, addr, len, "remote_insert_watchpoint");
}

int remote_remove_watchpoint(CORE_ADDR addr, int len, int type) {
  int kind = watchpoint_to_Z_packet(type);
  if (packet_support_of(PACKET_Z0 + kind) == PACKET_DISABLE) return -1;
  return send_z_packet('z', kind, addr, len, "remote_remove_watchpoint");
}

// Returns 1 when CNT points of this type can be used, 0 when the target has none of them, and -1
// when there are too many.
int remote_check_watch_resources(int type, int cnt, int ot) {
  // A stub that refused the packet of this kind has none of it.
  int kind = type == bp_hardware_breakpoint ? 1 : type == bp_read_watchpoint ? 3 : type == bp_access_watchpoint ? 4 : 2;
  if (packet_support_of(PACKET_Z0 + kind) == PACKET_DISABLE) return 0;
  int limit = type == bp_hardware_breakpoint ? remote_hw_breakpoint_limit : remote_hw_watchpoint_limit;
  if (limit == 0) return 0;
  // A negative limit means no limit, so this test must come before CNT is compared. With a limit
  // of 4, a CNT of 4 gives 1 and a CNT of 5 gives -1.
  if (limit < 0) return 1;
  if (type != bp_hardware_breakpoint && ot) return -1;
  return cnt <= limit ? 1 : -1;
}

int remote_stopped_by_watchpoint() { return remote_stopped_by_watchpoint_p; }

// *ADDR_P is set only when the result is 1; after a stop for another reason it keeps its old
// value.
int remote_stopped_data_address(target_ops*, CORE_ADDR* addr_p) {
  if (!remote_stopped_by_watchpoint()) return 0;
  *addr_p = remote_watch_data_address;
  return 1;
}
