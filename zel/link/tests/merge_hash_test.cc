// The hash of merged strings: the length found and the hash of a string of every length
// around the 16-byte blocks, whatever follows its terminator and however near the end
// of the bytes it lies (up to running into it unterminated), with SSE2 and without.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "zel/link/merge_hash.h"

namespace {

using hash_fn = uint32_t (*)(const uint8_t*, const uint8_t*, uint32_t*);

TEST(MergeHash, OneStringOneHashWhereverItEnds) {
  std::vector<hash_fn> ways = {zel_merge_hash::portable, zel_merge_hash::string_hash};
  if (zel_merge_hash::have_sse2()) ways.push_back(zel_merge_hash::sse2);
  // Bytes with the top bit set and ones right after the terminator are what a word-wide
  // search for the zero byte could take for zeros.
  const std::string after[] = {std::string(40, '\x01'), std::string(40, '\xff'), std::string(40, '\x80')};
  std::vector<uint32_t> seen;
  for (uint32_t len = 0; len <= 40; ++len) {
    std::string s;
    for (uint32_t i = 0; i < len; ++i) s += static_cast<char>(i % 3 == 0 ? 0x81 + i : 'a' + i);
    std::string terminated = s + '\0' + after[0];
    uint32_t n = 0;
    uint32_t want = zel_merge_hash::portable(reinterpret_cast<const uint8_t*>(terminated.data()),
                                             reinterpret_cast<const uint8_t*>(terminated.data() + terminated.size()), &n);
    ASSERT_EQ(n, len);
    seen.push_back(want);
    for (hash_fn hash : ways)
      for (const std::string& tail : after)
        for (uint32_t room = 0; room <= 20; ++room) {
          // `room` bytes after the string before the limit: its terminator, then others;
          // with none, the string runs into the limit.
          std::string bytes = s + (room ? std::string(1, '\0') + tail.substr(0, room - 1) : "");
          const auto* p = reinterpret_cast<const uint8_t*>(bytes.data());
          n = ~0u;
          EXPECT_EQ(hash(p, p + bytes.size(), &n), want) << len << " " << room;
          EXPECT_EQ(n, len) << len << " " << room;
        }
  }
  // Strings of different lengths, and of one byte more, hash apart.
  std::sort(seen.begin(), seen.end());
  EXPECT_EQ(std::unique(seen.begin(), seen.end()), seen.end());
}

}  // namespace
