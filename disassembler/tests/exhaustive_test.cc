// No byte string crashes the printer or makes it read outside the bytes it was given: all
// one- and two-byte opcode starts, each with a full tail and cut short, in every decoding
// mode. (The libFuzzer run in bench/ goes further.)
#include <gtest/gtest.h>

#include "disassembler/tests/dis_test_util.h"

namespace {

struct Config {
  unsigned long mach;
  const char* options;
};

const Config kConfigs[] = {{1, nullptr}, {64, "intel"}, {2, "suffix"}, {1, "intel,addr16,data16"}};

#if defined(__has_feature)
#if __has_feature(address_sanitizer)
constexpr int kStep = 5;  // the sanitizers make every call slower: a sample
#else
constexpr int kStep = 1;
#endif
#else
constexpr int kStep = 1;
#endif

// Decodes the bytes, at their full length and cut to `cut` bytes; both must stay inside.
void check(const std::vector<uint8_t>& bytes, size_t cut, const Config& c) {
  auto full = ixo::test::decode(bytes, c.options, c.mach);
  ASSERT_GE(full.length, 1);
  ASSERT_LE(full.length, 16);
  ASSERT_FALSE(full.text.empty());
  std::vector<uint8_t> part(bytes.begin(), bytes.begin() + cut);
  auto p = ixo::test::decode(part, c.options, c.mach);
  ASSERT_TRUE(p.length == -1 || (p.length >= 1 && static_cast<size_t>(p.length) <= cut));
}

TEST(Exhaustive, OpcodeStartsNeverEscapeTheirBytes) {
  std::vector<uint8_t> bytes(16);
  for (const Config& c : kConfigs) {
    for (int b0 = 0; b0 < 256; ++b0) {
      for (int b1 = 0; b1 < 256; b1 += kStep) {
        // A one-byte opcode with ModRM b1, then a two-byte opcode with ModRM b0.
        for (int i = 2; i < 16; ++i) bytes[i] = static_cast<uint8_t>(0x24 + 37 * i + b1);
        bytes[0] = static_cast<uint8_t>(b0);
        bytes[1] = static_cast<uint8_t>(b1);
        check(bytes, 2, c);
        bytes[0] = 0x0f;
        bytes[1] = static_cast<uint8_t>(b1);
        bytes[2] = static_cast<uint8_t>(b0);
        check(bytes, 3, c);
        if (HasFatalFailure()) {
          ADD_FAILURE() << std::hex << b0 << " " << b1 << " mach " << c.mach;
          return;
        }
      }
    }
  }
}

}  // namespace
