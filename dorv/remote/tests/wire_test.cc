// The client's side of the wire against a scripted peer: framing, acknowledgements and
// retransmission, run-length decoding, the reply classes, the hexadecimal routines and
// the binary escape.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "dorv/errors/exceptions.h"
#include "dorv/remote/remote.h"
#include "dorv/remote/tests/scripted_peer.h"
#include "dorv/tests/test_env.h"

namespace t = ixo::dorv::test;
using t::frame;
using Wire = t::Wire;

namespace {

TEST_F(Wire, SendsAFrameWithLowerCaseChecksumAndTakesTheAck) {
  // The ack is queued before the send because putpkt waits for it in this same thread. The sum is
  // 0x71 + 0x43 = 0xb4, modulo 256.
  peer_sends("+");
  EXPECT_EQ(putpkt("qC"), 1);
  EXPECT_EQ(peer_reads(), "$qC#b4");
  peer_sends("+");
  EXPECT_EQ(putpkt("m8049000,4"), 1);
  EXPECT_EQ(peer_reads(), frame("m8049000,4"));
}

// Each '-' answers one transmission, so the fourth ends the attempts and putpkt returns 0.
TEST_F(Wire, FourNaksMakeFourTransmissionsThenGiveUp) {
  peer_sends("----");
  EXPECT_EQ(putpkt("qC"), 0);
  EXPECT_EQ(peer_reads(), "$qC#b4$qC#b4$qC#b4$qC#b4");
}

TEST_F(Wire, AReplyInPlaceOfTheAckIsAcknowledgedAndDropped) {
  // The stub's retransmitted reply, whose count byte is '#', then the ack.
  peer_sends("$x*#x#00+");
  // The stale frame's bytes sum to 3d, not 00, yet it is acknowledged: a dropped frame's checksum
  // isn't compared. The request goes out once, with the '+' for the stale frame after it.
  EXPECT_EQ(putpkt("g"), 1);
  EXPECT_EQ(peer_reads(), "$g#67+");
  // Junk before the ack is skipped.
  peer_sends("zz+");
  EXPECT_EQ(putpkt("g"), 1);
}

TEST_F(Wire, RunLengthDecoding) {
  // "x*!": '!' is 33, four more copies.
  peer_sends(frame("x*!"));
  EXPECT_EQ(receive(), 5);
  EXPECT_EQ(buf(), "xxxxx");
  EXPECT_EQ(peer_reads(), "+");
  // The stub's run of seven: 'a', '*', '"' and one more 'a'; the sum counts the pair.
  peer_sends(frame("0a*\"a1"));
  // '"' is 34, so five copies follow the first 'a'. Six copies would need count byte 35, which is
  // '#', the frame's end mark; hence the shorter run and a literal 'a'.
  EXPECT_EQ(receive(), 9);
  EXPECT_EQ(buf(), "0aaaaaaa1");
  EXPECT_EQ(peer_reads(), "+");
}

// A run repeats the character before the star, and here there is none. The frame is refused with
// '-', and the same receive goes on to the next one.
TEST_F(Wire, ALeadingStarIsABadRunLength) {
  peer_sends(frame("*!") + frame("OK"));
  EXPECT_EQ(receive(), 2);
  EXPECT_EQ(buf(), "OK");
  EXPECT_EQ(t::take_stdout(), "Invalid run length encoding: \n");
  EXPECT_EQ(peer_reads(), "-+");
}

TEST_F(Wire, ThreeBadChecksumsGiveUpWithTimeoutInTheBuffer) {
  // The right sums are 9a, 9a and a6, so all three frames fail. Each draws a '-', and the final
  // '+' is sent on giving up, so that the peer stops resending.
  peer_sends("$OK#00$OK#9b$E01#ff");
  EXPECT_EQ(receive(), -1);
  EXPECT_EQ(peer_reads(), "---+");
  EXPECT_EQ(t::take_stdout(), "Ignoring packet error, continuing...\n");
  EXPECT_EQ(buf(), "timeout");
}

TEST_F(Wire, UpperCaseChecksumDigitsAreRead) {
  // The checksum must contain a letter, or the upper-casing below would change nothing and the
  // test would prove nothing.
  std::string payload = "T05thread:1fa;";  // checksum 9e
  std::string f = frame(payload);
  for (size_t i = f.size() - 2; i < f.size(); i++) f[i] = static_cast<char>(toupper(f[i]));
  peer_sends(f);
  EXPECT_EQ(receive(), static_cast<int>(payload.size()));
  EXPECT_EQ(buf(), payload);
}

TEST_F(Wire, ABufferGrowsForALongReply) {
  std::string payload(5000, '7');
  peer_sends(frame(payload));
  EXPECT_EQ(receive(), 5000);
  EXPECT_EQ(buf(), payload);
}

TEST_F(Wire, APayloadPastTheLimitIsReadToItsEndAndRefused) {
  // Runs of 97 that expand past 1 MiB, then a good packet.
  std::string huge;
  // '~' is 126, so each three-byte group decodes to 1 + 97 characters. Dividing by 97 and adding 2
  // makes up for the rounding and takes the total past the limit.
  for (long n = 0; n < REMOTE_MAX_PAYLOAD / 97 + 2; n++) huge += "a*~";
  std::string bytes = frame(huge) + frame("OK");
  // The frames may not fit in the socket's buffer, and a write from the test's own thread would
  // then block with nobody reading. The join comes before bytes goes out of scope.
  std::thread writer([&] { peer_sends(bytes); });
  int got = receive();
  writer.join();
  EXPECT_EQ(got, 2);
  EXPECT_EQ(buf(), "OK");
  EXPECT_EQ(peer_reads(), "-+");
}

TEST_F(Wire, SkipFrameReadsTheCountByteAfterAStar) {
  // No '$' here: skip_frame starts inside the frame. The first '#' is a count, the second ends the
  // payload and is followed by two checksum digits.
  peer_sends("x*#yy#00+");
  skip_frame();
  // The rest is the ack, read by a send.
  EXPECT_EQ(putpkt("?"), 1);
}

TEST(PacketClass, ErrorRepliesAreEAndTwoHexDigitsOrEDot) {
  struct Case {
    const char* reply;
    packet_result result;
  };
  // Length decides as well as the digits: "E1" and "E123" are ordinary replies, while "E." needs
  // nothing after the dot.
  for (const Case& c : std::vector<Case>{{"E01", PACKET_ERROR},
                                         {"Eff", PACKET_ERROR},
                                         {"E.x", PACKET_ERROR},
                                         {"E.", PACKET_ERROR},
                                         {"E1", PACKET_OK},
                                         {"E123", PACKET_OK},
                                         {"Exy", PACKET_OK},
                                         {"OK", PACKET_OK},
                                         {"", PACKET_UNKNOWN}})
    EXPECT_EQ(packet_check_result(c.reply), c.result) << c.reply;
}

TEST(PacketClass, DetectionFromReplies) {
  packet_config config{"Z0", "software-breakpoint", 2, PACKET_SUPPORT_UNKNOWN};
  EXPECT_EQ(packet_ok("", &config), PACKET_UNKNOWN);
  EXPECT_EQ(config.support, PACKET_DISABLE);
  config.support = PACKET_SUPPORT_UNKNOWN;
  // An error still shows that the stub knows the packet, so support becomes enabled; only an empty
  // reply means unknown.
  EXPECT_EQ(packet_ok("E01", &config), PACKET_ERROR);
  EXPECT_EQ(config.support, PACKET_ENABLE);
  // Accepted once, refused later.
  dorv_exception e = try_catch(RETURN_MASK_ALL, [&] { packet_ok("", &config); });
  EXPECT_STREQ(e.message, "Protocol error: Z0 (software-breakpoint) conflicting enabled responses.");
  // With detect at 0, the same empty reply raises a different error, not the conflict.
  config.detect = 0;
  e = try_catch(RETURN_MASK_ALL, [&] { packet_ok("", &config); });
  EXPECT_STREQ(e.message, "Enabled packet Z0 (software-breakpoint) not recognized by stub");
}

TEST(Hex, NumbersAndDigits) {
  char buf[32];
  EXPECT_EQ(hexnumstr(buf, 0), 1);
  EXPECT_STREQ(buf, "0");
  // The width keeps the low digits: 0x1234 in two digits is "34".
  EXPECT_EQ(hexnumnstr(buf, 0x1234, 2), 2);
  EXPECT_STREQ(buf, "34");
  EXPECT_EQ(hexnumstr(buf, 0x8049abcULL), 7);
  EXPECT_STREQ(buf, "8049abc");
  EXPECT_EQ(hexnumlen(0xffffffffffffffffULL), 16);
  EXPECT_EQ(fromhex('B'), 11);
  dorv_exception e = try_catch(RETURN_MASK_ALL, [] { fromhex('g'); });
  EXPECT_STREQ(e.message, "Reply contains invalid hex digit 103");
  unsigned char bytes[4];
  // Only whole pairs are converted, so the fifth digit is left over and the count is 2, below the
  // 4 allowed.
  EXPECT_EQ(hex2bin("0aFf1", bytes, 4), 2);
  EXPECT_EQ(bytes[0], 0x0a);
  EXPECT_EQ(bytes[1], 0xff);
  const unsigned char text[] = "hi";
  // A count of 0 takes the length from the terminating null, here two bytes.
  EXPECT_EQ(bin2hex(text, buf, 0), 2);
  EXPECT_STREQ(buf, "6869");
  ULONGEST v;
  EXPECT_STREQ(unpack_varlen_hex("1fZ", &v), "Z");
  EXPECT_EQ(v, 0x1fu);
}

TEST(Hex, EscapesBothWays) {
  const unsigned char data[] = {0x24, 0x2a, 0x23, 0x7d, 0x41};
  unsigned char out[16];
  int consumed;
  int n = remote_escape_output(data, 5, out, &consumed, 16);
  // '$', '#' and '}' become '}' and the byte xor 0x20, so 0x7d gives 0x5d, ']'. '*' passes
  // unescaped.
  EXPECT_EQ(std::string(reinterpret_cast<char*>(out), static_cast<size_t>(n)), "}\x04*}\x03}]A");
  EXPECT_EQ(consumed, 5);
  // An escape pair that would pass the limit is not split.
  n = remote_escape_output(data, 5, out, &consumed, 3);
  // The pair for '$' and the plain '*' fill three bytes; consumed tells the caller to resume at
  // the third input byte.
  EXPECT_EQ(n, 3);
  EXPECT_EQ(consumed, 2);
  unsigned char back[8];
  EXPECT_EQ(remote_unescape_input(reinterpret_cast<const unsigned char*>("}\x04*}]"), 5, back, 8), 3);
  EXPECT_EQ(back[0], 0x24);
  EXPECT_EQ(back[2], 0x7d);
  dorv_exception e = try_catch(RETURN_MASK_ALL, [&] {
    remote_unescape_input(reinterpret_cast<const unsigned char*>("ab}"), 3, back, 8);
  });
  EXPECT_STREQ(e.message, "Unmatched escape character in target response.");
  t::reset_output();
  // Output past the limit is cut with a warning, whereas a dangling escape is an error.
  EXPECT_EQ(remote_unescape_input(reinterpret_cast<const unsigned char*>("abcd"), 4, back, 2), 2);
  EXPECT_EQ(t::take_stderr(), "warning: Received too much data from remote target; ignoring overflow.\n");
}

}  // namespace
