// Packets on the wire: '$', the payload, '#' and a two-digit checksum; '+' and '-'
// acknowledge. Sending retransmits up to three times; receiving tries three times and
// undoes the stub's run-length encoding.
#include <cstdarg>
#include <cstring>

#include "dorv/errors/errors.h"
#include "dorv/output/pager.h"
#include "dorv/output/ui_file.h"
#include "dorv/remote/remote.h"
#include "dorv/serial/serial.h"
#include "dorv/text/utils.h"

// Frames each payload for the serial line, sends it until it is acknowledged, and reads the reply
// back into a checked, expanded string. The senders go through putpkt_binary and the receivers
// through getpkt_sane, and both take their bytes from readchar, which raises an error when the
// line fails. Request and reply share one buffer in the remote state, so a reply overwrites the
// request and must be used or copied before the next exchange. That buffer may move when it grows.
extern int remote_debug;
extern int watchdog;

// Null while no remote target is open. The functions below expect it to be set.
serial* remote_desc = nullptr;

namespace {

remote_state the_remote_state;

// How long a receive waits for its first byte: the time-out in seconds, or -1 for ever.
int first_byte_timeout(int forever) {
  if (!forever) return remote_timeout;
  // With no watchdog the result is -1, which readchar never counts down, so the wait has no end.
  return watchdog > 0 ? watchdog : -1;
}

void log_escaped(const char* prefix, const char* bytes, long len, const char* suffix) {
  if (!remote_debug) return;
  fputs_unfiltered(prefix, dorv_stdlog);
  fputstrn_unfiltered(bytes, static_cast<int>(len), 0, dorv_stdlog);
  fputs_unfiltered(suffix, dorv_stdlog);
  // Flushed at once, so the packet is visible in the log while the code waits for the stub.
  dorv_flush(dorv_stdlog);
}

void log_text(const char* text) {
  if (remote_debug) fputs_unfiltered(text, dorv_stdlog);
}

void write_ack(const char* ack) {
  if (serial_write(remote_desc, ack, 1)) perror_with_name(_("putpkt: write failed"));
}

}  // namespace

remote_state* get_remote_state() {
  remote_state* rs = &the_remote_state;
  // The first caller allocates the buffer, zeroed so that it starts as an empty string. Code that
  // needs the buffer must come through here rather than use the_remote_state directly.
  if (rs->buf == nullptr) {
    rs->buf_size = 400;
    rs->buf = static_cast<char*>(xzalloc(static_cast<size_t>(rs->buf_size)));
  }
  return rs;
}

// Makes the shared buffer at least SIZE bytes and never shrinks it. The contents survive, but
// xrealloc may move them, so pointers taken into the buffer earlier must be fetched again.
void remote_grow_buffer(long size) {
  remote_state* rs = get_remote_state();
  if (rs->buf_size >= size) return;
  rs->buf = static_cast<char*>(xrealloc(rs->buf, static_cast<size_t>(size)));
  rs->buf_size = size;
}

int readchar(int timeout) {
  // A byte is awaited a second at a time. SIGTERM that came meanwhile ends the session
  // once a second has passed without one: a stub that answers lets the command finish
  // first (the session then ends after it), one that never answers holds it no longer.
  int ch;
  // A time-out of 2 gives two one-second waits, 0 polls once without waiting, and a negative one
  // repeats until a byte comes or the line fails.
  for (int left = timeout;;) {
    ch = serial_readchar(remote_desc, left == 0 ? 0 : 1);
    if (ch != SERIAL_TIMEOUT || left == 0) break;
    if (terminate_requested) {
      remote_connection_lost();
      terminate_check();
    }
    if (left > 0 && --left == 0) break;
  }
  if (ch >= 0) return ch;
  switch (ch) {
    case SERIAL_EOF:
      // This must come before error, which does not return; that is also why the case has no
      // break.
      remote_connection_lost();
      error(_("Remote connection closed"));
    case SERIAL_ERROR:
      perror_with_name(_("Remote communication error"));
    default:
      return SERIAL_TIMEOUT;
  }
}

int putpkt(const char* buf) { return putpkt_binary(buf, static_cast<int>(strlen(buf))); }

// Returns 1 once the stub acknowledges, or 0 after the first sending and three repeats have
// failed. CNT is explicit because a binary payload may contain zero bytes. BUF may be the shared
// buffer, since it is copied into the packet before anything is read.
int putpkt_binary(const char* buf, int cnt) {
  remote_state* rs = get_remote_state();
  rs->stop_reply_pending = 0;
  // Whatever this packet does may change the program's memory; a read does not.
  if (cnt == 0 || buf[0] != 'm') remote_forget_code_block();

  std::string packet;
  packet.reserve(static_cast<size_t>(cnt) + 4);
  packet += '$';
  // The checksum is the payload's byte sum modulo 256, without '$' and '#'. For "OK", 0x4f + 0x4b
  // = 0x9a, so "$OK#9a" is sent.
  unsigned char csum = 0;
  for (int i = 0; i < cnt; i++) {
    csum = static_cast<unsigned char>(csum + static_cast<unsigned char>(buf[i]));
    packet += buf[i];
  }
  packet += '#';
  packet += static_cast<char>(tohex(csum >> 4));
  packet += static_cast<char>(tohex(csum));

  for (int failures = 0;;) {
    log_escaped("Sending packet: ", packet.data(), static_cast<long>(packet.size()), "...");
    if (serial_write(remote_desc, packet.data(), static_cast<int>(packet.size())))
      perror_with_name(_("putpkt: write failed"));

    bool in_junk = false;
    bool failed = false;
    // Only '-' or a time-out leads to another sending. Other bytes are passed over, and each of
    // them starts the time-out afresh.
    while (!failed) {
      int ch = readchar(remote_timeout);
      if (remote_debug && in_junk && (ch == '+' || ch == '-' || ch == '$' || ch == SERIAL_TIMEOUT)) {
        putchar_unfiltered('\n');
        in_junk = false;
      }
      switch (ch) {
        case '+':
          log_text("Ack\n");
          return 1;
        case '-':
          log_text("Nak\n");
          failed = true;
          break;
        case SERIAL_TIMEOUT:
          failed = true;
          break;
        case '$':
          // Usually the stub retransmitting a reply whose acknowledgement it missed.
          log_text("Packet instead of Ack, ignoring it\n");
          // The old reply is read to its end so that its bytes are not taken for acknowledgements.
          // Acknowledging it lets the stub stop repeating it, and the wait for our own '+' goes on
          // without a resend.
          skip_frame();
          write_ack("+");
          break;
        default:
          if (remote_debug) {
            if (!in_junk) fputs_unfiltered("putpkt: Junk: ", dorv_stdlog);
            in_junk = true;
            fputc_unfiltered(ch & 0x7f, dorv_stdlog);
          }
          break;
      }
    }
    if (++failures > 3) return 0;
  }
}

// Reads past a frame whose '$' is already consumed, through both checksum digits, without
// verifying or storing anything. A time-out ends it early.
void skip_frame() {
  for (;;) {
    int c = readchar(remote_timeout);
    switch (c) {
      case SERIAL_TIMEOUT:
        return;
      case '#':
        if (readchar(remote_timeout) == SERIAL_TIMEOUT) return;
        readchar(remote_timeout);
        return;
      case '*':
        // The count byte may itself be '#'.
        if (readchar(remote_timeout) == SERIAL_TIMEOUT) return;
        break;
      default:
        break;
    }
  }
}

// Reads the rest of a frame after its '$'. Returns the expanded length, which may be 0, or -1 when
// the caller should ask for the packet again. BUF_P and SIZEOF_BUF must describe the shared
// buffer, because growth replaces both from the remote state.
long read_frame(char** buf_p, long* sizeof_buf) {
  unsigned char csum = 0;
  long bc = 0;
  // Set once the payload passes the largest one kept: the rest is only checksummed.
  bool overflow = false;
  auto store = [&](char c, long repeat) {
    if (overflow || bc + repeat > REMOTE_MAX_PAYLOAD) {
      overflow = true;
      return;
    }
    // One byte is kept free for the closing NUL. With 400 bytes and bc at 398, one more character
    // gives 399 >= 399, so the size doubles to 800.
    if (bc + repeat >= *sizeof_buf - 1) {
      long wanted = *sizeof_buf;
      while (bc + repeat >= wanted - 1) wanted *= 2;
      remote_grow_buffer(wanted);
      *buf_p = get_remote_state()->buf;
      *sizeof_buf = wanted;
    }
    memset(*buf_p + bc, c, static_cast<size_t>(repeat));
    bc += repeat;
  };

  for (;;) {
    int c = readchar(remote_timeout);
    switch (c) {
      case SERIAL_TIMEOUT:
        log_text("Timeout in mid-packet, retrying\n");
        return -1;
      case '$':
        log_text("Saw new packet start in middle of old one\n");
        return -1;
      case '#': {
        if (!overflow) (*buf_p)[bc] = '\0';
        int check_0 = readchar(remote_timeout);
        int check_1 = check_0 >= 0 ? readchar(remote_timeout) : check_0;
        if (check_0 == SERIAL_TIMEOUT || check_1 == SERIAL_TIMEOUT) {
          log_text("Timeout in checksum, retrying\n");
          return -1;
        }
        if (check_0 < 0 || check_1 < 0) {
          log_text("Communication error in checksum\n");
          return -1;
        }
        int pktcsum = (fromhex(check_0) << 4) | fromhex(check_1);
        // Tested only after both digits are read, so an oversized frame is consumed whole before
        // it is refused.
        if (overflow) return -1;
        if (csum == pktcsum) return bc;
        if (remote_debug) {
          fprintf_unfiltered(dorv_stdlog, "Bad checksum, sentsum=0x%x, csum=0x%x, buf=", pktcsum, csum);
          fputstrn_unfiltered(*buf_p, static_cast<int>(bc), 0, dorv_stdlog);
          fputs_unfiltered("\n", dorv_stdlog);
        }
        return -1;
      }
      case '*': {
        // The sum covers the bytes as sent, so '*' and its count are added here and the expanded
        // characters are not.
        csum = static_cast<unsigned char>(csum + c);
        int count = readchar(remote_timeout);
        if (count == SERIAL_TIMEOUT) {
          log_text("Timeout in mid-packet, retrying\n");
          return -1;
        }
        csum = static_cast<unsigned char>(csum + count);
        // The count is a printable character offset by 29. In "0* " the space gives 32 - 32 + 3 =
        // 3 further zeros, four in all.
        long repeat = count - ' ' + 3;
        // A run repeats the character before it, so one at the very start of a payload has nothing
        // to repeat.
        if (repeat > 0 && bc > 0) {
          store(overflow ? 0 : (*buf_p)[bc - 1], repeat);
          break;
        }
        if (!overflow) (*buf_p)[bc] = '\0';
        printf_filtered(_("Invalid run length encoding: %s\n"), overflow ? "" : *buf_p);
        return -1;
      }
      default:
        store(static_cast<char>(c), 1);
        csum = static_cast<unsigned char>(csum + c);
        break;
    }
  }
}

int getpkt(char** buf, long* sizeof_buf, int forever) { return getpkt_sane(buf, sizeof_buf, forever); }

// Returns the payload length, or -1 after three failed tries with "timeout" left in the buffer.
// With FOREVER set, a time-out raises an error instead of using up a try.
int getpkt_sane(char** buf, long* sizeof_buf, int forever) {
  remote_state* rs = get_remote_state();
  rs->stop_reply_pending = 0;
  // In remote_send the buffer still holds the request. This text replaces it, so callers that
  // ignore the result do not read their own request as a reply.
  strcpy(*buf, "timeout");
  int timeout = first_byte_timeout(forever);

  for (int tries = 1; tries <= 3; tries++) {
    bool timed_out = false;
    // Bytes ahead of '$', such as a stray '+', are dropped.
    for (;;) {
      int c = forever ? remote_wait_char(timeout) : readchar(timeout);
      if (c == SERIAL_TIMEOUT) {
        timed_out = true;
        break;
      }
      if (c == '$') break;
    }
    if (timed_out) {
      if (forever) {
        QUIT;
        remote_connection_lost();
        error(_("Watchdog timeout has expired.  Target detached."));
      }
      log_text("Timed out.\n");
    } else {
      long val = read_frame(buf, sizeof_buf);
      if (val >= 0) {
        log_escaped("Packet received: ", *buf, val, "\n");
        write_ack("+");
        return static_cast<int>(val);
      }
    }
    write_ack("-");
  }
  printf_unfiltered(_("Ignoring packet error, continuing...\n"));
  write_ack("+");
  // A damaged payload is never handed on as a reply.
  strcpy(*buf, "timeout");
  return -1;
}

// BUF carries the request in and the reply out. A reply starting with 'E' raises an error.
void remote_send(char** buf, long* sizeof_buf) {
  putpkt(*buf);
  getpkt(buf, sizeof_buf, 0);
  if ((*buf)[0] == 'E') error(_("Remote failure reply: %s"), *buf);
}

// The result points into the shared buffer and lasts only until the next exchange.
char* remote_exchange(const char* text) {
  remote_state* rs = get_remote_state();
  putpkt(text);
  getpkt(&rs->buf, &rs->buf_size, 0);
  return rs->buf;
}

// The arguments must not point into the shared buffer, which is cleared and then written while
// they are being formatted.
int remote_send_printf(const char* format, ...) {
  remote_state* rs = get_remote_state();
  long max_size = get_remote_packet_size();
  remote_grow_buffer(max_size + 1);
  va_list ap;
  va_start(ap, format);
  rs->buf[0] = '\0';
  int n = vsnprintf(rs->buf, static_cast<size_t>(max_size), format, ap);
  va_end(ap);
  // vsnprintf returns the length the full text needs, so n >= max_size means it was cut. A
  // shortened packet is never sent.
  if (n < 0 || n >= max_size) internal_error(__FILE__, __LINE__, "Too long remote packet.");
  if (putpkt(rs->buf) < 0) error(_("Communication problem with target."));
  rs->buf[0] = '\0';
  getpkt(&rs->buf, &rs->buf_size, 0);
  return packet_check_result(rs->buf);
}

void print_packet(const char* buf) {
  puts_filtered("\"");
  fputstr_filtered(buf, '"', dorv_stdout);
  puts_filtered("\"");
}
