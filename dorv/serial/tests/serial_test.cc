// The serial-line layer and its interfaces: pipes to a command, TCP and UDP to listeners
// on 127.0.0.1, a pseudo-terminal as a terminal device, and the session log.
#include <arpa/inet.h>
#include <dlfcn.h>
#include <poll.h>
#include <gtest/gtest.h>

#include <cerrno>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <pty.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>

#include "dorv/shell/event_loop.h"
#include "dorv/errors/exceptions.h"
#include "dorv/shell/init.h"
#include "dorv/serial/serial.h"
#include "dorv/tests/test_env.h"
#include "dorv/output/ui_file.h"
#include "dorv/text/utils.h"

namespace t = ixo::dorv::test;

namespace {

// While set, every connect is left in progress and every poll of a descriptor sees
// nothing happen (and is counted): a host that never answers, without the wait.
bool silent_network = false;
int polls_seen = 0;

}  // namespace

// Defined in the test program with C linkage, so the dynamic linker binds calls from the serial
// code to this function ahead of libc's. Failing with EINPROGRESS is what a non-blocking connect
// reports while the handshake is under way, so the opener goes on to poll.
extern "C" int connect(int fd, const sockaddr* addr, socklen_t len) {
  if (silent_network) {
    errno = EINPROGRESS;
    return -1;
  }
  // RTLD_NEXT finds the definition that comes after this program's own; an ordinary lookup would
  // return this very function and recurse. The static keeps the result, so the lookup is done
  // once.
  static auto real = reinterpret_cast<int (*)(int, const sockaddr*, socklen_t)>(dlsym(RTLD_NEXT, "connect"));
  return real(fd, addr, len);
}

// Answering 0 means the time ran out, and it is given at once whatever the timeout. The event
// loop's poll is bound here too, so the flag has to be down again before other tests wait for real
// input.
extern "C" int poll(pollfd* fds, nfds_t n, int timeout) {
  if (silent_network) {
    polls_seen++;
    return 0;
  }
  static auto real = reinterpret_cast<int (*)(pollfd*, nfds_t, int)>(dlsym(RTLD_NEXT, "poll"));
  return real(fds, n, timeout);
}

namespace {

void setup() {
  t::reset_output();
  // The interfaces are registered once per process, however many tests run in it; the captured
  // output is reset for every test.
  static bool ready = false;
  if (!ready) {
    _initialize_serial();
    _initialize_ser_hardwire();
    _initialize_ser_pipe();
    _initialize_ser_tcp();
    ready = true;
  }
}

// Reads until end of file or an error; timeouts of 5 seconds guard against a hang.
std::string read_all(serial* s) {
  std::string got;
  // Bytes are 0 to 255 and the special results that end a read are negative, so a zero byte is
  // kept while end of file, a timeout and an error all stop the loop. The caller cannot tell from
  // the text which of them it was.
  for (int c; (c = serial_readchar(s, 5)) >= 0;) got += static_cast<char>(c);
  return got;
}

// A listening socket on 127.0.0.1 at a port the system chooses.
struct Listener {
  int fd;
  int port;
  explicit Listener(int type) {
    // The address is zeroed, so bind is asked for port 0 and the kernel picks a free one;
    // getsockname has to follow bind to learn which.
    fd = socket(AF_INET, type, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
    // A datagram socket cannot listen. For a stream the backlog completes a connection before
    // accept is called, which lets one thread open the line first and accept afterwards.
    if (type == SOCK_STREAM) listen(fd, 4);
    socklen_t len = sizeof a;
    getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len);
    port = ntohs(a.sin_port);
  }
  ~Listener() { close(fd); }
};

TEST(Serial, PipeCopiesErrorOutputLineByLineAndEndsWithStickyEof) {
  setup();
  serial* s = serial_open("|  printf 'e1\\ne2\\npartial' >&2; printf hi");
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(read_all(s), "hi");
  // The command's error output is passed on while its standard output is being read, so it is
  // complete once read_all has seen the end. The last piece has no newline and must come through
  // as well.
  EXPECT_EQ(t::take_stderr(), "e1\ne2\npartial");
  EXPECT_EQ(serial_readchar(s, 0), SERIAL_EOF);
  // Flushing must not forget the end of file: the read after it still gives SERIAL_EOF and not
  // SERIAL_TIMEOUT.
  EXPECT_EQ(serial_flush_input(s), -1);
  EXPECT_EQ(serial_readchar(s, 0), SERIAL_EOF);
  serial_close(s);
}

TEST(Serial, PipeTalksBothWays) {
  setup();
  // head exits after four bytes and thereby closes its output, so read_all ends on end of file
  // without sitting out its 5 seconds.
  serial* s = serial_open("|head -c 4");
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(serial_write(s, "ping", 4), 0);
  EXPECT_EQ(read_all(s), "ping");
  serial_ttystate state = serial_get_tty_state(s);
  EXPECT_NE(state, nullptr);
  // The state is a heap block that belongs to the caller.
  xfree(state);
  serial_close(s);
}

TEST(Serial, NamesWithoutAnInterfaceOpenNothing) {
  setup();
  for (const char* name : {"pc", "lpt1", "lpt"}) {
    // Cleared first, so that an ENODEV left by the previous name cannot satisfy the check.
    errno = 0;
    EXPECT_EQ(serial_open(name), nullptr) << name;
    EXPECT_EQ(errno, ENODEV) << name;
  }
  EXPECT_EQ(serial_open("/nonexistent/tty"), nullptr);
}

TEST(Serial, TcpLineIsSharedByNameAndTalks) {
  setup();
  Listener server(SOCK_STREAM);
  std::string name = "127.0.0.1:" + std::to_string(server.port);
  serial* s = serial_open(name.c_str());
  ASSERT_NE(s, nullptr);
  // The second open returns the same object and makes no new connection, so a single accept is
  // enough, but two closes are needed.
  EXPECT_EQ(serial_open(name.c_str()), s);
  EXPECT_EQ(s->refcnt, 2);
  int conn = accept(server.fd, nullptr, nullptr);
  ASSERT_GE(conn, 0);
  serial_printf(s, "%s%d", "ping", 1);
  char buf[8] = {};
  // The stream may deliver the text in pieces, hence MSG_WAITALL. Asking for 5 of the 8 zeroed
  // bytes leaves a terminator for the string comparison.
  EXPECT_EQ(recv(conn, buf, 5, MSG_WAITALL), 5);
  EXPECT_STREQ(buf, "ping1");
  send(conn, "pong", 4, 0);
  EXPECT_EQ(serial_readchar(s, 5), 'p');
  EXPECT_EQ(serial_readchar(s, 5), 'o');
  // This drops the count from 2 to 1, so s may still be used below; only the second close ends the
  // line.
  serial_close(s);
  EXPECT_EQ(serial_for_fd(s->fd), s);  // still open once
  int one = 0;
  socklen_t len = sizeof one;
  EXPECT_EQ(getsockopt(s->fd, IPPROTO_TCP, TCP_NODELAY, &one, &len), 0);
  EXPECT_NE(one, 0);
  // Of "pong" two bytes are read, and "ng" is still due. Data sent before the peer closed must
  // arrive ahead of the end of file.
  close(conn);
  EXPECT_EQ(read_all(s), "ng");
  serial_close(s);
}

TEST(Serial, AConnectionNobodyAnswersIsGivenUpAfterThirtyOnePolls) {
  setup();
  silent_network = true;
  polls_seen = 0;
  serial* s = serial_open("127.0.0.1:9");
  // errno is saved before anything else can change it, and the flag is lowered before the checks,
  // so that a failing check cannot leave later tests without a network.
  int saved = errno;
  silent_network = false;
  EXPECT_EQ(s, nullptr);
  EXPECT_EQ(saved, ETIMEDOUT);
  EXPECT_EQ(polls_seen, 31);
}

TEST(Serial, EmptyHostAndPrefixesConnectLocally) {
  setup();
  Listener server(SOCK_STREAM);
  for (std::string prefix : {"", "tcp:"}) {
    // Gives ":PORT" and "tcp::PORT". With nothing before the last colon the host is empty, and the
    // line must reach the loopback listener.
    std::string name = prefix + ":" + std::to_string(server.port);
    serial* s = serial_open(name.c_str());
    ASSERT_NE(s, nullptr) << name;
    int conn = accept(server.fd, nullptr, nullptr);
    EXPECT_GE(conn, 0);
    close(conn);
    serial_close(s);
  }
}

TEST(Serial, UdpMakesADatagramSocket) {
  setup();
  Listener server(SOCK_DGRAM);
  std::string name = "udp:127.0.0.1:" + std::to_string(server.port);
  serial* s = serial_open(name.c_str());
  ASSERT_NE(s, nullptr);
  int type = 0;
  socklen_t len = sizeof type;
  getsockopt(s->fd, SOL_SOCKET, SO_TYPE, &type, &len);
  EXPECT_EQ(type, SOCK_DGRAM);
  // A successful write returns 0, not the number of bytes.
  EXPECT_EQ(serial_write(s, "hello", 5), 0);
  char buf[8] = {};
  sockaddr_in from{};
  socklen_t flen = sizeof from;
  // The line's own port was chosen by the system, so the sender's address is recorded here and the
  // reply goes back to it.
  EXPECT_EQ(recvfrom(server.fd, buf, sizeof buf, 0, reinterpret_cast<sockaddr*>(&from), &flen), 5);
  EXPECT_STREQ(buf, "hello");
  sendto(server.fd, "back", 4, 0, reinterpret_cast<sockaddr*>(&from), flen);
  EXPECT_EQ(serial_readchar(s, 5), 'b');
  serial_close(s);
}

TEST(Serial, BadNetworkNamesAreRefused) {
  setup();
  // Each name must raise an error with exactly this text. The ports sit just outside the range (0,
  // 65536, -1), have trailing letters or are empty; the host of 100 characters is one over the
  // limit of 99.
  struct Case {
    std::string name;
    const char* message;
  } cases[] = {
      {"tcp:nohost", "net_open: No colon in host name!"},
      {"udp:", "net_open: No colon in host name!"},
      {"127.0.0.1:0", "net_open: Invalid port \"0\": a port is a number from 1 to 65535."},
      {":65536", "net_open: Invalid port \"65536\": a port is a number from 1 to 65535."},
      {":-1", "net_open: Invalid port \"-1\": a port is a number from 1 to 65535."},
      {":12ab", "net_open: Invalid port \"12ab\": a port is a number from 1 to 65535."},
      {"host:", "net_open: Invalid port \"\": a port is a number from 1 to 65535."},
      {std::string(100, 'h') + ":1", "net_open: Host name is too long: at most 99 characters are allowed."},
  };
  for (const Case& c : cases) {
    dorv_exception e = try_catch(RETURN_MASK_ALL, [&] { serial_open(c.name.c_str()); });
    EXPECT_EQ(e.reason, REASON_ERROR) << c.name;
    EXPECT_STREQ(e.message, c.message) << c.name;
  }
}

std::string read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream ss;
  // A file that could not be opened yields an empty string, which then fails the comparison.
  ss << in.rdbuf();
  return ss.str();
}

TEST(Serial, SessionLogInEachBase) {
  setup();
  char path[] = "/tmp/serial-log-XXXXXX";
  int fd = mkstemp(path);
  ASSERT_GE(fd, 0);
  // mkstemp is used just to reserve a name; the serial layer opens the file by itself.
  close(fd);
  // The setting points into this function's array, so it has to be null again before the test
  // returns.
  serial_logfile = path;
  struct Case {
    const char* base;
    const char* expected;
  } cases[] = {
      {"hex", "\nw  4f 4b 09\nr  4f 4b 09 <Eof>\nEnd of log\n"},
      {"octal", "\nw  117 113 011\nr  117 113 011 <Eof>\nEnd of log\n"},
      {"ascii", "\nw OK\\t\nr OK\\t<Eof>\nEnd of log\n"},
  };
  for (const Case& c : cases) {
    // The base is set before the open. Every round compares the whole file, so opening a line must
    // start the log afresh and not append to the previous round.
    serial_logbase = c.base;
    serial* s = serial_open("|head -c 3");
    ASSERT_NE(s, nullptr);
    serial_write(s, "OK\t", 3);
    // Reads up to the end of file so that <Eof> is logged too. The file is compared after the
    // close, which writes "End of log".
    while (serial_readchar(s, 5) >= 0) {
    }
    serial_close(s);
    EXPECT_EQ(read_file(path), c.expected) << c.base;
  }
  serial_logbase = "ascii";
  // Special bytes, a timeout and a command in the ascii base.
  serial* s = serial_open("|cat");
  ASSERT_NE(s, nullptr);
  serial_log_command("target remote");
  // Four bytes: a backslash, a newline, a carriage return and 0x01. The log must show them as \\,
  // \n, \r and \x01.
  serial_write(s, "\\\n\r\x01", 4);
  for (int i = 0; i < 4; i++) serial_readchar(s, 5);
  // All four echoed bytes have been taken and cat keeps its output open, so this really waits one
  // second and logs the timeout.
  EXPECT_EQ(serial_readchar(s, 1), SERIAL_TIMEOUT);
  serial_close(s);
  EXPECT_EQ(read_file(path), "\nc target remote\nw \\\\\\n\\r\\x01\nr \\\\\\n\\r\\x01<Timeout: 1 seconds>\nEnd of log\n");
  serial_logfile = nullptr;
  unlink(path);
}

TEST(Serial, SessionLogThatCannotBeOpenedIsAnError) {
  setup();
  serial_logfile = const_cast<char*>("/nonexistent/dir/log");
  dorv_exception e = try_catch(RETURN_MASK_ALL, [&] { serial_open("|true"); });
  serial_logfile = nullptr;
  EXPECT_EQ(e.reason, REASON_ERROR);
  EXPECT_STREQ(e.message, "/nonexistent/dir/log: No such file or directory.");
  // The line itself stays open, shared by its name.
  serial* s = serial_open("|true");
  ASSERT_NE(s, nullptr);
  // The failed open left the line registered with one reference and this open added another, which
  // is why two closes follow.
  EXPECT_EQ(s->refcnt, 2);
  serial_close(s);
  serial_close(s);
}

TEST(Serial, PseudoTerminalAsATerminalDevice) {
  setup();
  int master, slave;
  char name[64];
  ASSERT_EQ(openpty(&master, &slave, name, nullptr, nullptr), 0);
  serial* s = serial_open(name);
  ASSERT_NE(s, nullptr);
  // Without raw mode the terminal would hold "ab" back until a newline, and output could be
  // altered on its way to the master.
  serial_raw(s);
  EXPECT_EQ(serial_setbaudrate(s, 9600), 0);
  // Rates absent from the table are refused with the neighbours named: 9601 lies between 9600 and
  // 19200, while 0 and 40 fall below the lowest rate, 50.
  struct Case {
    int rate;
    const char* warning;
  } cases[] = {
      {9601, "warning: Invalid baud rate 9601.  Closest values are 9600 and 19200.\n"},
      {40, "warning: Invalid baud rate 40.  Minimum value is 50.\n"},
      {500000, "warning: Invalid baud rate 500000.  Maximum value is 460800.\n"},
      {0, "warning: Invalid baud rate 0.  Minimum value is 50.\n"},
      {51, "warning: Invalid baud rate 51.  Closest values are 50 and 75.\n"},
  };
  for (const Case& c : cases) {
    errno = 0;
    EXPECT_EQ(serial_setbaudrate(s, c.rate), -1) << c.rate;
    EXPECT_EQ(errno, EINVAL);
    EXPECT_EQ(t::take_stderr(), c.warning);
  }
  EXPECT_EQ(serial_setstopbits(s, 4), 1);
  EXPECT_EQ(serial_setstopbits(s, SERIAL_2_STOPBITS), 0);
  auto* state = static_cast<termios*>(serial_get_tty_state(s));
  ASSERT_NE(state, nullptr);
  EXPECT_NE(state->c_cflag & CSTOPB, 0u);
  // Still 9600 after five refused rates: a refusal leaves the line's speed alone.
  EXPECT_EQ(cfgetospeed(state), static_cast<speed_t>(B9600));
  serial_print_tty_state(s, state, dorv_stdout);
  std::string shown = t::take_stdout();
  // rfind from position 0 tests for a prefix. Raw mode clears the input, output and local flags;
  // the control flags vary, so the comparison stops at their "0x".
  EXPECT_EQ(shown.rfind("c_iflag = 0x0, c_oflag = 0x0,\nc_cflag = 0x", 0), 0u) << shown;
  EXPECT_NE(shown.find(", c_lflag = 0x0\nc_cc: 0x"), std::string::npos) << shown;
  xfree(state);

  // A timeout of 0 looks without waiting.
  EXPECT_EQ(serial_readchar(s, 0), SERIAL_TIMEOUT);
  ASSERT_EQ(write(master, "ab", 2), 2);
  EXPECT_EQ(serial_readchar(s, 5), 'a');
  EXPECT_EQ(serial_readchar(s, 0), 'b');
  EXPECT_EQ(serial_write(s, "xy", 2), 0);
  char buf[2];
  EXPECT_EQ(read(master, buf, 2), 2);
  EXPECT_EQ(std::string(buf, 2), "xy");
  // A descriptor opened elsewhere is wrapped without being reopened.
  serial* wrapped = serial_fdopen(slave);
  ASSERT_NE(wrapped, nullptr);
  // A wrapped descriptor has no name and so cannot be shared by one. It is released with
  // serial_un_fdopen because the test still owns slave and closes it below.
  EXPECT_EQ(wrapped->name, nullptr);
  serial_un_fdopen(wrapped);
  serial_close(s);
  close(slave);
  close(master);
}

int handler_calls;
// Takes one byte per call, so after the first one the rest of "xyz" may already be buffered, where
// poll on the descriptor would not show it; the handler must be called again all the same.
void on_ready(serial* s, void* context) {
  handler_calls++;
  int c = serial_readchar(s, 0);
  *static_cast<std::string*>(context) += static_cast<char>(c);
}

TEST(Serial, AsynchronousInputReachesTheHandlerThroughTheEventLoop) {
  setup();
  // The sleep keeps the pipe open after the text, so no end of file reaches the handler during the
  // test.
  serial* s = serial_open("|printf xyz; exec sleep 5");
  ASSERT_NE(s, nullptr);
  EXPECT_TRUE(serial_can_async_p(s));
  std::string got;
  std::string other;
  serial_debug(s, 1);
  serial_async(s, on_ready, &other);
  // Replaces the context as well: the bytes must land in got, and the log must show a single
  // switch to asynchronous.
  serial_async(s, on_ready, &got);  // same kind: no second switch
  EXPECT_TRUE(serial_is_async_p(s));
  std::string fd = std::to_string(s->fd);
  EXPECT_EQ(t::take_stderr(), "[fd" + fd + "->asynchronous]\n[fd" + fd + "->fd-scheduled]\n");
  handler_calls = 0;
  // One event need not bring one byte, so the loop counts events and gives up after 50.
  for (int i = 0; i < 50 && got.size() < 3; i++) dorv_do_one_event();
  EXPECT_EQ(got, "xyz");
  serial_async(s, nullptr, nullptr);
  EXPECT_FALSE(serial_is_async_p(s));
  std::string log = t::take_stderr();
  EXPECT_NE(log.find("[fd" + fd + "->timer-scheduled]\n"), std::string::npos) << log;
  EXPECT_NE(log.find("[fd" + fd + "->synchronous]\n"), std::string::npos) << log;
  serial_close(s);
}

}  // namespace
