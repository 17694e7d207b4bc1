// What the fuzz targets of the remote client share: the client's line as one end of a
// socketpair, the fuzzer writing the stub's bytes on the other, and packet framing.
#pragma once

#include <sys/socket.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "dorv/remote/remote.h"
#include "dorv/serial/serial.h"
#include "tests/harness/packet_frame.h"

namespace ixo::fuzz {

// The stub's end of the line; the client's is remote_desc, opened once.
inline int remote_peer = -1;

inline void open_remote_line() {
  if (remote_desc != nullptr) return;
  int fds[2];
  if (socketpair(AF_UNIX, SOCK_STREAM, 0, fds) != 0) abort();
  // A stream line (poll and read), as the network kinds are.
  static serial_ops ops = ser_base_stream_ops(
      "socketpair", nullptr, [](serial* s) { close(s->fd); }, ser_unix_read_prim, ser_unix_write_prim);
  remote_desc = serial_fdopen(fds[0]);
  remote_desc->ops = &ops;
  remote_peer = fds[1];
}

inline void peer_sends(const std::string& bytes) {
  if (write(remote_peer, bytes.data(), bytes.size()) != static_cast<ssize_t>(bytes.size())) abort();
}

// Throws away what the client wrote (its replies and acknowledgements).
inline void drain() {
  char buf[4096];
  while (recv(remote_peer, buf, sizeof buf, MSG_DONTWAIT) > 0) {
  }
}

// Drops what either side left unread.
inline void drop_unread() {
  drain();
  while (serial_readchar(remote_desc, 0) >= 0) {
  }
}

using ixo::test::frame;

}  // namespace ixo::fuzz
