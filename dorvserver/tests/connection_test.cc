// The stub's packet reader over one end of a socket pair: acknowledgements, and the
// bounded waits that keep a peer which stops reading, or stops in the middle of a
// packet, from holding the stub for ever.
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <string>

#include "dorvserver/connection.h"

namespace {

struct Pair {
  int peer = -1;
  Pair() {
    int fds[2];
    if (socketpair(AF_UNIX, SOCK_STREAM, 0, fds) != 0) ADD_FAILURE() << "socketpair";
    remote_desc = fds[0];
    peer = fds[1];
    saved_timeout = remote_io_timeout_ms;
    remote_io_timeout_ms = 200;
    // A stub that waits for ever fails the test rather than holding it.
    alarm(120);
  }
  ~Pair() {
    alarm(0);
    remote_io_timeout_ms = saved_timeout;
    remote_close();
    close(peer);
  }
  void send(const std::string& bytes) const {
    ASSERT_EQ(write(peer, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
  }
  std::string acks() const {
    char buf[64];
    ssize_t n = recv(peer, buf, sizeof buf, MSG_DONTWAIT);
    return n > 0 ? std::string(buf, static_cast<std::size_t>(n)) : "";
  }
  int saved_timeout;
};

char buf[PBUFSIZ + 1];

TEST(StubConnection, BadChecksumIsRefusedAndTheNextPacketRead) {
  Pair p;
  p.send("$qC#00junk$qC#b4");
  EXPECT_EQ(getpkt(buf), 2);
  EXPECT_STREQ(buf, "qC");
  EXPECT_EQ(p.acks(), "-+");
}

// The input a fuzz run hung on: a long run of packets with bad checksums from a peer that
// never reads the refusals. The stub's writes used to block for ever once the
// connection's buffer was full; now the connection is given up after one time-out.
TEST(StubConnection, PeerThatReadsNoRefusalsIsGivenUp) {
  Pair p;
  std::string input;
  for (int i = 0; i < 2000; i++) input += "$q#b4";
  p.send(input);
  shutdown(p.peer, SHUT_WR);
  auto start = std::chrono::steady_clock::now();
  int n = 0;
  for (int i = 0; i < 64 && n != -1; i++) n = getpkt(buf);
  EXPECT_EQ(n, -1);
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(60));
}

// A packet begun and never finished, and a sent packet never acknowledged: each ends
// after the time-out instead of waiting on the peer, and says so; a peer that goes away
// instead of acknowledging is the end of input.
TEST(StubConnection, HalfPacketAndMissingAcknowledgementTimeOut) {
  {
    Pair p;
    p.send("$qSupported:multipro");
    testing::internal::CaptureStderr();
    EXPECT_EQ(getpkt(buf), -1);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "readchar: Timeout\n");
  }
  {
    Pair p;
    testing::internal::CaptureStderr();
    EXPECT_EQ(putpkt("OK"), -1);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "putpkt(read): Timeout\n");
    char frame[16] = {};
    EXPECT_EQ(read(p.peer, frame, sizeof frame - 1), 6);
    EXPECT_STREQ(frame, "$OK#9a");
  }
  Pair p;
  shutdown(p.peer, SHUT_WR);
  testing::internal::CaptureStderr();
  EXPECT_EQ(putpkt("OK"), -1);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "putpkt(read): Got EOF\n");
}

}  // namespace
