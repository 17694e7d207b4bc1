// The "tcp" serial interface: a TCP or UDP connection to host:port, with an optional
// "tcp:" or "udp:" prefix. The connection is made without blocking and given up after
// 31 half-second polls.
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>

#include "dorv/errors/errors.h"
#include "dorv/shell/init.h"
#include "dorv/output/pager.h"
#include "dorv/serial/serial.h"
#include "dorv/output/ui_file.h"
#include "dorv/text/utils.h"

namespace {

// Turns a host:port name into a connected IPv4 socket and hands it to the generic stream code
// through tcp_ops. net_open parses the name, looks up the host, connects and sets the socket
// options in that order, so a bad name is refused before a descriptor exists. The socket lives in
// scb->fd, which net_close sets back to -1 so that a second close does nothing. Reads and writes
// are then plain recv and send calls on it.
constexpr int kPollInterval = 500;  // milliseconds
constexpr int kMaxPolls = 30;
constexpr size_t kMaxHostName = 99;

void net_close(serial* scb) {
  if (scb->fd < 0) return;
  close(scb->fd);
  scb->fd = -1;
}

// The port text after the colon: all digits, 1 to 65535.
int parse_port(const char* text) {
  char* end;
  // strtol sets errno only on failure, so a stale value has to be cleared first. "2345" passes,
  // while an empty text, "80x" with its leftover x, and "70000" are refused.
  errno = 0;
  long port = strtol(text, &end, 10);
  if (end == text || *end != '\0' || errno != 0 || port < 1 || port > 65535)
    error(_("net_open: Invalid port \"%s\": a port is a number from 1 to 65535."), text);
  return static_cast<int>(port);
}

int net_open(serial* scb, const char* name) {
  bool use_udp = false;
  if (strncmp(name, "udp:", 4) == 0) {
    use_udp = true;
    name += 4;
  } else if (strncmp(name, "tcp:", 4) == 0) {
    name += 4;
  }
  const char* port_str = strchr(name, ':');
  if (port_str == nullptr) error(_("net_open: No colon in host name!"));
  size_t host_len = port_str - name;
  // Checked before the copy because hostname holds 99 characters and the terminator.
  // "udp:box:2000" gives host_len 3 and port 2000; ":2000" gives an empty host, which becomes
  // localhost.
  if (host_len > kMaxHostName)
    error(_("net_open: Host name is too long: at most %d characters are allowed."), static_cast<int>(kMaxHostName));
  char hostname[kMaxHostName + 1];
  memcpy(hostname, name, host_len);
  hostname[host_len] = '\0';
  int port = parse_port(port_str + 1);
  if (hostname[0] == '\0') strcpy(hostname, "localhost");

  hostent* hostent = gethostbyname(hostname);
  if (hostent == nullptr || hostent->h_addrtype != AF_INET || hostent->h_addr_list[0] == nullptr) {
    fprintf_unfiltered(dorv_stderr, "%s: unknown host\n", hostname);
    errno = ENOENT;
    return -1;
  }

  scb->fd = socket(PF_INET, use_udp ? SOCK_DGRAM : SOCK_STREAM, 0);
  if (scb->fd < 0) return -1;
  fcntl(scb->fd, F_SETFD, FD_CLOEXEC);
  int flags = fcntl(scb->fd, F_GETFL);
  fcntl(scb->fd, F_SETFL, flags | O_NONBLOCK);

  sockaddr_in sockaddr{};
  sockaddr.sin_family = PF_INET;
  sockaddr.sin_port = htons(port);
  memcpy(&sockaddr.sin_addr.s_addr, hostent->h_addr_list[0], sizeof(struct in_addr));
  int n = connect(scb->fd, reinterpret_cast<struct sockaddr*>(&sockaddr), sizeof sockaddr);
  if (n < 0 && errno != EINPROGRESS) {
    int saved = errno;
    net_close(scb);
    errno = saved;
    return -1;
  }
  // A connect that succeeded at once needs no wait; only EINPROGRESS gets here with -1.
  if (n != 0) {
    int polls = 0;
    do {
      pollfd p{scb->fd, POLLIN | POLLOUT | POLLPRI, 0};
      n = poll(&p, 1, kPollInterval);
      if (n < 0 && errno != EINTR) {
        int saved = errno;
        net_close(scb);
        errno = saved;
        return -1;
      }
      // An interrupted poll counts as an empty one, so signals cannot stretch the wait beyond
      // about 15.5 seconds.
      if (n < 0) n = 0;
    } while (n == 0 && ++polls <= kMaxPolls);
    if (n == 0) {
      net_close(scb);
      errno = ETIMEDOUT;
      return -1;
    }
  }

  int err = 0;
  socklen_t len = sizeof err;
  // poll also wakes for a connect that failed, so SO_ERROR gives the real outcome. It is passed on
  // in errno, kept across net_close.
  if (getsockopt(scb->fd, SOL_SOCKET, SO_ERROR, &err, &len) < 0 || err != 0) {
    if (err != 0) errno = err;
    int saved = errno;
    net_close(scb);
    errno = saved;
    return -1;
  }
  // Back to the original flags: only the connect had to be non-blocking.
  fcntl(scb->fd, F_SETFL, flags);
  if (!use_udp) {
    int one = 1;
    setsockopt(scb->fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
  }
  // Process-wide: writing to a closed connection now fails with EPIPE instead of ending the
  // program.
  signal(SIGPIPE, SIG_IGN);
  return 0;
}

int net_read_prim(serial* scb, size_t count) { return static_cast<int>(recv(scb->fd, scb->buf, count, 0)); }
int net_write_prim(serial* scb, const void* buf, size_t count) {
  return static_cast<int>(send(scb->fd, buf, count, 0));
}

serial_ops tcp_ops = ser_base_stream_ops("tcp", net_open, net_close, net_read_prim, net_write_prim);

}  // namespace

void _initialize_ser_tcp() { serial_add_interface(&tcp_ops); }
