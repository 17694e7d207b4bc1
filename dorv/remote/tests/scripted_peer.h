// A scripted peer for the client's unit tests: the client's line is one end of a
// socketpair and the test writes the peer's bytes on the other end before the client
// reads them, so every exchange runs in one thread.
#pragma once

#include <gtest/gtest.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdio>
#include <string>

#include "dorv/arch/tests/arch_env.h"
#include "dorv/remote/remote.h"
#include "dorv/serial/serial.h"
#include "dorv/tests/test_env.h"
#include "tests/harness/packet_frame.h"

namespace ixo::dorv::test {

using ixo::test::frame;

// A descriptor as a line of the stream kind (waits by poll, as the network lines do), not
// as a terminal.
inline serial* stream_line(int fd) {
  static serial_ops ops = ser_base_stream_ops(
      "socketpair", nullptr, [](serial* s) { ::close(s->fd); }, ser_unix_read_prim, ser_unix_write_prim);
  serial* line = serial_fdopen(fd);
  if (line != nullptr) line->ops = &ops;
  return line;
}

// The client's line and the peer's descriptor.
class Wire : public ::testing::Test {
 protected:
  int peer = -1;
  void SetUp() override {
    init_architecture();
    int fds[2];
    ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, fds), 0);
    remote_desc = stream_line(fds[0]);
    ASSERT_NE(remote_desc, nullptr);
    peer = fds[1];
    remote_state* rs = get_remote_state();
    rs->stop_reply_pending = 0;
    remote_accept_registers();
  }
  void TearDown() override {
    if (remote_desc != nullptr) serial_close(remote_desc);
    remote_desc = nullptr;
    close(peer);
  }
  void peer_sends(const std::string& bytes) {
    ASSERT_EQ(write(peer, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
  }
  // Everything the client wrote so far.
  std::string peer_reads() {
    std::string got;
    pollfd p{peer, POLLIN, 0};
    while (poll(&p, 1, 0) > 0) {
      char buf[4096];
      ssize_t n = read(peer, buf, sizeof buf);
      if (n <= 0) break;
      got.append(buf, static_cast<size_t>(n));
    }
    return got;
  }
  // The warnings printed, without the terminal layer's complaints about a socket that is
  // no terminal.
  std::string warnings() {
    std::string all = take_stderr(), kept;
    for (size_t at = 0; at < all.size();) {
      size_t end = all.find('\n', at);
      end = end == std::string::npos ? all.size() : end + 1;
      std::string line = all.substr(at, end - at);
      if (line.find("tty_state failed") == std::string::npos) kept += line;
      at = end;
    }
    return kept;
  }
  int receive() {
    remote_state* rs = get_remote_state();
    return getpkt_sane(&rs->buf, &rs->buf_size, 0);
  }
  std::string buf() { return get_remote_state()->buf; }
};

}  // namespace ixo::dorv::test
