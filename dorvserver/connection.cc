/*
 * Carries packets between the stub and a debugger over one descriptor, a TCP connection or a
 * device, which remote_open sets up and the other routines share. getpkt and putpkt frame, check
 * and acknowledge packets; input passes through one buffer that outlives each packet. While the
 * program runs, enable_async_io lets SIGIO pick up a 0x03 directly from the descriptor, and
 * check_buffered_interrupt finds one already buffered. Symbol lookup uses the same packet exchange
 * and keeps what it finds until forget_symbols.
 */
#include "dorvserver/connection.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "dorvserver/encoding.h"
#include "dorvserver/errors.h"
#include "dorvserver/inferiors.h"
#include "dorvserver/target.h"

// Negative while there is no connection; the signal handler tests this before it polls.
int remote_desc = -1;
int remote_debug;
int all_symbols_looked_up;
// Bounds each single wait for input or output, not the transfer of a whole packet.
int remote_io_timeout_ms = 30000;

namespace {

// Unread bytes of the connection, kept across packets.
unsigned char readchar_buf[8192];
int readchar_bufcnt;
// Unread bytes lie from here up to readchar_bufcnt; when the two are equal the buffer is empty.
int readchar_pos;

// Nonzero while SIGIO leads to input_interrupt, zero while it is ignored; it makes repeated
// enabling or disabling harmless.
int async_io_enabled;

struct sym_cache {
  char* name;
  uint64_t addr;
  sym_cache* next;
};
// Newest entry first. Only symbols that were found are kept, and each entry owns its name.
sym_cache* symbol_cache;

void reset_input() {
  readchar_bufcnt = 0;
  readchar_pos = 0;
}

// Waits until the connection is ready for events (or has failed), at most
// remote_io_timeout_ms; false on a time-out, with errno ETIMEDOUT.
bool wait_ready(short events) {
  pollfd pfd = {remote_desc, events, 0};
  int n;
  // An interrupted wait starts again with the full time-out.
  do n = poll(&pfd, 1, remote_io_timeout_ms);
  while (n < 0 && errno == EINTR);
  if (n == 0) errno = ETIMEDOUT;
  return n > 0;
}

// Why no byte came: the connection's end, a read error (in errno), or nothing within the
// time-out of a bounded read.
constexpr int read_eof = -1;
constexpr int read_error = -2;
constexpr int read_timeout = -3;

// The next byte of the connection, or one of the three reasons above; says nothing.
int next_byte(bool bounded) {
  if (readchar_pos >= readchar_bufcnt) {
    // Buffered bytes are handed out without waiting; only an empty buffer can run into the
    // time-out.
    if (bounded && !wait_ready(POLLIN)) return read_timeout;
    ssize_t n;
    do n = read(remote_desc, readchar_buf, sizeof readchar_buf);
    while (n < 0 && errno == EINTR);
    if (n <= 0) return n == 0 ? read_eof : read_error;
    readchar_bufcnt = static_cast<int>(n);
    readchar_pos = 0;
  }
  // The buffer is unsigned, so a byte is 0 to 255 and cannot be mistaken for one of the negative
  // reasons.
  return readchar_buf[readchar_pos++];
}

// Reports why a read by WHO ("readchar", "putpkt(read)") gave no byte.
void report_no_byte(int why, const char* who) {
  if (why == read_eof)
    std::fprintf(stderr, "%s: Got EOF\n", who);
  else if (why == read_error)
    std::perror(who);
  else
    std::fprintf(stderr, "%s: Timeout\n", who);
}

// The next byte of a packet being received, -1 (reported) when there is none.
int readchar(bool bounded) {
  int c = next_byte(bounded);
  if (c >= 0) return c;
  report_no_byte(c, "readchar");
  return -1;
}

// Writes in pieces small enough that a connection ready for output takes each without
// blocking, so that a peer which reads nothing stops the stub for one time-out only.
bool write_all(const void* data, std::size_t len) {
  constexpr std::size_t piece = 256;
  const char* p = static_cast<const char*>(data);
  while (len > 0) {
    if (!wait_ready(POLLOUT)) return false;
    // A write may take less than the piece offered, so the position moves by what was really
    // written.
    ssize_t n = write(remote_desc, p, len < piece ? len : piece);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    p += n;
    len -= static_cast<std::size_t>(n);
  }
  return true;
}

// The SIGIO handler: only async-signal-safe calls. A 0x03 asks the back end to stop the
// program (a kill(2) or tkill); other bytes are reported and dropped.
void input_interrupt(int) {
  // The handler can run between a system call and the test of its errno, so the value is put back
  // at the end.
  int saved_errno = errno;
  pollfd pfd = {remote_desc, POLLIN, 0};
  // The zero time-out keeps the handler from blocking in read when the signal comes without input.
  if (remote_desc >= 0 && poll(&pfd, 1, 0) > 0 && (pfd.revents & POLLIN)) {
    unsigned char c;
    ssize_t n = read(remote_desc, &c, 1);
    if (n == 1 && c == 0x03 && target_running()) {
      the_target->request_interrupt();
    } else if (n > 0) {
      char text[64] = "input_interrupt, count = 1 c = ";
      char* p = text + std::strlen(text);
      int v = c;
      char digits[4];
      int nd = 0;
      // Digits come out lowest first and are copied back reversed: 65 is stored as 5, 6 and
      // printed as 65 ('A').
      do digits[nd++] = static_cast<char>('0' + v % 10);
      while ((v /= 10) > 0);
      while (nd > 0) *p++ = digits[--nd];
      *p++ = ' ';
      *p++ = '(';
      *p++ = '\'';
      *p++ = static_cast<char>(c);
      *p++ = '\'';
      *p++ = ')';
      *p++ = '\n';
      ssize_t ignored = write(2, text, static_cast<std::size_t>(p - text));
      (void)ignored;
    }
  }
  errno = saved_errno;
}

// RLE of one position: a run of 4-97 equal bytes is the byte, '*' and n + 28; runs of 7
// and 8 are cut to 6 so that no count byte is '#' or '$'.
int try_rle(const char* buf, int remaining, unsigned char* csum, char** p) {
  *csum += static_cast<unsigned char>(buf[0]);
  *(*p)++ = buf[0];
  int n = 1;
  while (n < remaining && n < 97 && buf[n] == buf[0]) ++n;
  // The encoded form takes three bytes, so shorter runs gain nothing. One byte has been written,
  // and the caller goes on with the next.
  if (n < 4) return 1;
  if (n == 7 || n == 8) n = 6;
  *csum += '*';
  *(*p)++ = '*';
  // Lengths 4 to 97 give the printable characters from space (32) to '}' (125); 7 and 8 would have
  // given 35 '#' and 36 '$'.
  char count = static_cast<char>(n + 28);
  *csum += static_cast<unsigned char>(count);
  *(*p)++ = count;
  // The number of input bytes consumed. After a run cut from 7 to 6, the seventh byte starts the
  // next call.
  return n;
}

void open_tcp(const char* name, const char* colon) {
  char* end;
  errno = 0;
  long port = std::strtol(colon + 1, &end, 10);
  if (colon[1] == 0 || *end != 0 || errno != 0 || port < 0 || port > 65535)
    fatal("Bad port argument: %s", name);
  std::string host(name, colon);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_port = htons(static_cast<uint16_t>(port));
  // ":2345" without a host listens on the loopback address only.
  if (host.empty()) {
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  } else if (inet_pton(AF_INET, host.c_str(), &addr.sin_addr) != 1) {
    addrinfo hints{};
    hints.ai_family = AF_INET;
    addrinfo* res = nullptr;
    if (getaddrinfo(host.c_str(), nullptr, &hints, &res) != 0 || res == nullptr)
      fatal("Bad port argument: %s", name);
    addr.sin_addr = reinterpret_cast<sockaddr_in*>(res->ai_addr)->sin_addr;
    freeaddrinfo(res);
  }
  int listener = socket(PF_INET, SOCK_STREAM, 0);
  if (listener < 0) perror_with_name("Can't open socket");
  int one = 1;
  // Lets the stub listen again on a port that still has old connections in TIME_WAIT.
  setsockopt(listener, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
  if (bind(listener, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 ||
      listen(listener, 1) != 0) {
    close(listener);
    perror_with_name("Can't bind address");
  }
  if ((ntohl(addr.sin_addr.s_addr) >> 24) != 127)
    warning("listening on a non-loopback address; anyone who can connect controls the program");
  socklen_t len = sizeof addr;
  // With port 0 the system picks the port, so the real number has to be asked for before it is
  // printed.
  if (getsockname(listener, reinterpret_cast<sockaddr*>(&addr), &len) != 0) {
    close(listener);
    perror_with_name("Can't determine port");
  }
  std::fprintf(stderr, "Listening on port %d\n", ntohs(addr.sin_port));
  std::fflush(stderr);
  sockaddr_in peer{};
  len = sizeof peer;
  int fd;
  do fd = accept(listener, reinterpret_cast<sockaddr*>(&peer), &len);
  while (fd < 0 && errno == EINTR);
  if (fd < 0) {
    close(listener);
    perror_with_name("Accept failed");
  }
  setsockopt(fd, SOL_SOCKET, SO_KEEPALIVE, &one, sizeof one);
  setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
  // One debugger is served per open, so the listener goes once the connection is accepted.
  close(listener);
  // Writing to a peer that has gone then fails with an error that write_all can report, instead of
  // killing the stub.
  signal(SIGPIPE, SIG_IGN);
  remote_desc = fd;
  std::fprintf(stderr, "Remote debugging from host %s\n", inet_ntoa(peer.sin_addr));
  std::fflush(stderr);
}

void open_device(const char* name) {
  struct stat st;
  // Regular files, directories and the like are refused; a name that does not exist goes on to
  // open, which reports it.
  if (stat(name, &st) == 0 && !S_ISCHR(st.st_mode) && !S_ISFIFO(st.st_mode)) {
    errno = EINVAL;
    perror_with_name(name);
  }
  int fd = open(name, O_RDWR);
  if (fd < 0) perror_with_name("Could not open remote device");
  termios t;
  // Succeeds only for a terminal, so a FIFO skips the raw 8-bit setup without parity.
  if (tcgetattr(fd, &t) == 0) {
    t.c_iflag = 0;
    t.c_oflag = 0;
    t.c_lflag = 0;
    t.c_cflag &= ~(CSIZE | PARENB);
    t.c_cflag |= CLOCAL | CS8;
    // A read waits for at least one byte and has no timer of its own.
    t.c_cc[VMIN] = 1;
    t.c_cc[VTIME] = 0;
    tcsetattr(fd, TCSANOW, &t);
  }
  remote_desc = fd;
  std::fprintf(stderr, "Remote debugging using %s\n", name);
  std::fflush(stderr);
}

}  // namespace

void remote_open(const char* name) {
  reset_input();
  if (const char* colon = std::strchr(name, ':'))
    open_tcp(name, colon);
  else
    open_device(name);
  // New input now raises SIGIO, and the next call directs the signal to this process;
  // input_interrupt depends on both.
  fcntl(remote_desc, F_SETFL, fcntl(remote_desc, F_GETFL) | O_ASYNC);
  fcntl(remote_desc, F_SETOWN, getpid());
}

void remote_close() {
  if (remote_desc >= 0) close(remote_desc);
  remote_desc = -1;
  reset_input();
}

// The buffer must hold PBUFSIZ + 1 bytes: up to PBUFSIZ of packet and the final NUL.
int getpkt(char* buf) {
  for (;;) {
    int c;
    // Between packets the wait is unlimited, as the debugger may stay idle; once '$' has come,
    // each byte must arrive within the time-out.
    while ((c = readchar(false)) != '$') {
      if (c == -1) return -1;
      if (remote_debug) std::fprintf(stderr, "[getpkt: discarding char '%c']\n", c);
    }
    unsigned char csum = 0;
    int len = 0;
    bool too_long = false;
    while ((c = readchar(true)) != '#') {
      if (c == -1) return -1;
      csum += static_cast<unsigned char>(c);
      // An overlong packet is still read to its end and summed, so that it can be acknowledged and
      // the next one starts in step.
      if (len < PBUFSIZ)
        buf[len++] = static_cast<char>(c);
      else
        too_long = true;
    }
    buf[len] = 0;
    int hi = readchar(true);
    if (hi == -1) return -1;
    int lo = readchar(true);
    if (lo == -1) return -1;
    // Two hex digits make the sum modulo 256: "2a" is 2 * 16 + 10 = 42.
    int sent = (fromhex(hi) << 4) + fromhex(lo);
    if (sent != csum) {
      std::fprintf(stderr, "Bad checksum, sentsum=0x%x, csum=0x%x, buf=%s\n", sent, csum, buf);
      if (!write_all("-", 1)) return -1;
      // The rejected packet is dropped and the loop waits for the debugger to send it again.
      continue;
    }
    if (remote_debug) std::fprintf(stderr, "getpkt (\"%s\");  [sending ack] \n", buf);
    if (!write_all("+", 1)) return -1;
    if (remote_debug) std::fprintf(stderr, "[sent ack]\n");
    return too_long ? PACKET_TOO_LONG : len;
  }
}

int putpkt_binary(const char* buf, int cnt) {
  // Worst case without RLE: every byte as is, plus '$', '#', two digits and a NUL.
  std::vector<char> frame(static_cast<std::size_t>(cnt) + 5);
  char* p = frame.data();
  unsigned char csum = 0;
  *p++ = '$';
  // Four '0' bytes go out as '0', '*' and a space. The checksum covers the encoded bytes, as they
  // are what the receiver adds up.
  for (int i = 0; i < cnt;) i += try_rle(buf + i, cnt - i, &csum, &p);
  *p++ = '#';
  *p++ = static_cast<char>(tohex((csum >> 4) & 0xf));
  *p++ = static_cast<char>(tohex(csum & 0xf));
  *p = 0;
  // The whole frame is sent again until '+' arrives; any other byte, an interrupt request
  // included, leads to another round.
  for (;;) {
    if (!write_all(frame.data(), static_cast<std::size_t>(p - frame.data()))) {
      std::perror("putpkt(write)");
      return -1;
    }
    if (remote_debug) std::fprintf(stderr, "putpkt (\"%s\"); [looking for ack]\n", frame.data());
    int c = next_byte(true);
    if (c < 0) {
      report_no_byte(c, "putpkt(read)");
      return -1;
    }
    if (remote_debug) std::fprintf(stderr, "[received '%c' (0x%x)]\n", c, c);
    if (c == 0x03 && target_running()) the_target->request_interrupt();
    if (c == '+') return 1;
  }
}

int putpkt(const char* buf) { return putpkt_binary(buf, static_cast<int>(std::strlen(buf))); }

void initialize_async_io() {
  // Set first because disable_async_io returns at once when the flag is clear, and SIGIO would
  // then keep its default action, which ends the process.
  async_io_enabled = 1;
  disable_async_io();
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, SIGIO);
  sigprocmask(SIG_UNBLOCK, &set, nullptr);
}

void enable_async_io() {
  if (async_io_enabled) return;
  signal(SIGIO, input_interrupt);
  async_io_enabled = 1;
  // Input that arrived before the handler was in place raised no signal.
  input_interrupt(SIGIO);
}

void disable_async_io() {
  if (!async_io_enabled) return;
  signal(SIGIO, SIG_IGN);
  async_io_enabled = 0;
}

void check_buffered_interrupt() {
  bool interrupt = false;
  // Bytes read along with an earlier packet are out of the signal handler's reach, so they are
  // searched here. Stopping at '$' leaves a buffered packet whole for getpkt.
  while (readchar_pos < readchar_bufcnt && readchar_buf[readchar_pos] != '$') {
    if (readchar_buf[readchar_pos] == 0x03) interrupt = true;
    ++readchar_pos;
  }
  if (interrupt && target_running()) the_target->request_interrupt();
}

// Answers 1 with the address, 0 when the symbol is not known, and -1 when the exchange failed.
int look_up_one_symbol(const char* name, uint64_t* addrp) {
  for (sym_cache* s = symbol_cache; s != nullptr; s = s->next) {
    if (std::strcmp(name, s->name) == 0) {
      *addrp = s->addr;
      return 1;
    }
  }
  if (all_symbols_looked_up) return 0;
  std::size_t name_len = std::strlen(name);
  // Each character becomes two hex digits after the 8-character prefix, so a longer name would not
  // fit the packet.
  if (name_len > (PBUFSIZ - 16) / 2) return 0;
  std::vector<char> own(PBUFSIZ + 1);
  char* buf = own.data();
  std::strcpy(buf, "qSymbol:");
  hexify(buf + 8, name, static_cast<int>(name_len));
  if (putpkt(buf) < 0) return -1;
  int len = getpkt(buf);
  if (len < 0) return -1;
  // The debugger may read memory to find the symbol.
  while (buf[0] == 'm') {
    uint64_t mem_addr;
    unsigned int mem_len;
    std::vector<unsigned char> mem;
    if (decode_m_packet(buf + 1, &mem_addr, &mem_len) == 0) {
      // The reply also needs two digits per byte plus a NUL, so a larger request is answered only
      // in part.
      if (mem_len > (PBUFSIZ - 1) / 2) mem_len = (PBUFSIZ - 1) / 2;
      mem.resize(mem_len);
      if (read_inferior_memory(mem_addr, mem.data(), static_cast<int>(mem_len)) == 0)
        convert_int_to_ascii(mem.data(), buf, static_cast<int>(mem_len));
      else
        write_enn(buf);
    } else {
      write_enn(buf);
    }
    if (putpkt(buf) < 0) return -1;
    if (getpkt(buf) < 0) return -1;
  }
  if (std::strncmp(buf, "qSymbol:", 8) != 0) {
    warning("Malformed response to qSymbol, ignoring: %s\n", buf);
    return -1;
  }
  const char* value = buf + 8;
  const char* colon = std::strchr(value, ':');
  // An empty address before the colon means that the debugger does not know the symbol; this
  // answer is not cached.
  if (colon == nullptr || colon == value) return 0;
  decode_address(addrp, value, static_cast<int>(colon - value));
  auto* entry = static_cast<sym_cache*>(std::malloc(sizeof(sym_cache)));
  entry->name = strdup(name);
  entry->addr = *addrp;
  entry->next = symbol_cache;
  symbol_cache = entry;
  return 1;
}

void forget_symbols() {
  while (sym_cache* s = symbol_cache) {
    symbol_cache = s->next;
    std::free(s->name);
    std::free(s);
  }
  // Lookups may ask the debugger again after this, which the flag would otherwise prevent.
  all_symbols_looked_up = 0;
}

void monitor_output(const char* msg) {
  std::size_t len = std::strlen(msg);
  // Room for 'O', two digits per character and the NUL: "hi" becomes O6869, 6 bytes in all.
  std::vector<char> buf(2 * len + 2);
  buf[0] = 'O';
  hexify(buf.data() + 1, msg, static_cast<int>(len));
  putpkt(buf.data());
}
