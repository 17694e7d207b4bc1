// SHA-1 and MD5 against the vectors of their standards, and fed in pieces of every size
// around a block.
#include <gtest/gtest.h>

#include <string>

#include "vinder/digest.h"

namespace {

// Hashes a string through the init, add and result calls of each digest and compares the outcome
// as lowercase hex. The sha1 and md5 helpers take a piece size, so the same data can go in with
// one call or many; one test checks known answers, the other that the split makes no difference.
std::string hex(const uint8_t* p, size_t n) {
  static const char digits[] = "0123456789abcdef";
  std::string s;
  for (size_t i = 0; i < n; ++i) {
    // High half first, so the byte 0xa9 becomes "a9".
    s += digits[p[i] >> 4];
    s += digits[p[i] & 15];
  }
  return s;
}

std::string sha1(const std::string& data, size_t piece) {
  sha1_context ctx;
  sha1_context_init(&ctx);
  // The piece must not be zero, or the loop would not advance. Empty data skips the loop, leaving
  // just init and result.
  for (size_t at = 0; at < data.size(); at += piece)
    sha1_add_bytes(data.data() + at, std::min(piece, data.size() - at), &ctx);
  uint8_t out[20];
  sha1_result(&ctx, out);
  return hex(out, 20);
}

std::string md5(const std::string& data, size_t piece) {
  md5_context ctx;
  md5_context_init(&ctx);
  for (size_t at = 0; at < data.size(); at += piece)
    md5_add_bytes(data.data() + at, std::min(piece, data.size() - at), &ctx);
  uint8_t out[16];
  md5_result(&ctx, out);
  return hex(out, 16);
}

TEST(Digest, StandardVectors) {
  const std::string million(1000000, 'a');
  struct { std::string data, digest; } sha1_cases[] = {
      {"abc", "a9993e364706816aba3e25717850c26c9cd0d89d"},
      {"abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq",
       "84983e441c3bd26ebaae4aa1f95129e5e54670f1"},
      {million, "34aa973cd4c4daa4f61eeb2bdbad27316534016f"},
      {"", "da39a3ee5e6b4b0d3255bfef95601890afd80709"},
  };
  // One more than the size means a single call, and a nonzero piece even for empty data. A failure
  // prints the size, to keep a million letters out of the log.
  for (auto& c : sha1_cases) EXPECT_EQ(sha1(c.data, c.data.size() + 1), c.digest) << c.data.size();
  struct { std::string data, digest; } md5_cases[] = {
      {"", "d41d8cd98f00b204e9800998ecf8427e"},
      {"a", "0cc175b9c0f1b6a831c399e269772661"},
      {"abc", "900150983cd24fb0d6963f7d28e17f72"},
      {"message digest", "f96b697d7cb7938d525a2f31aaf161d0"},
      {"abcdefghijklmnopqrstuvwxyz", "c3fcd3d76192e4007dfb496cca67e13b"},
      {"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789",
       "d174ab98d277d9f5a5611c2c9f419d9f"},
      {"12345678901234567890123456789012345678901234567890123456789012345678901234567890",
       "57edf4a22be3c955ac49da2e2107b67a"},
  };
  for (auto& c : md5_cases) EXPECT_EQ(md5(c.data, c.data.size() + 1), c.digest) << c.data;
}

TEST(Digest, PiecesGiveTheSameDigest) {
  std::string data;
  for (int i = 0; i < 1000; ++i) data += static_cast<char>(i * 7 + 3);
  // Padding takes one byte and the length eight, so 55 bytes just fill a 64-byte block and 56
  // spill into a second; 119 is 64 + 55, the same edge one block later.
  for (size_t length : {0u, 55u, 56u, 63u, 64u, 65u, 119u, 1000u}) {
    std::string d = data.substr(0, length);
    std::string whole_sha1 = sha1(d, d.size() + 1), whole_md5 = md5(d, d.size() + 1);
    // Pieces of 63 and 65 make later calls start inside a block, while 64 keeps to its edges.
    for (size_t piece : {1u, 63u, 64u, 65u}) {
      EXPECT_EQ(sha1(d, piece), whole_sha1) << length << " in " << piece;
      EXPECT_EQ(md5(d, piece), whole_md5) << length << " in " << piece;
    }
  }
}

}  // namespace
