// The i386 register block and the x87/SSE conversions between it and the kernel's
// register sets.
#include <gtest/gtest.h>

#include <cstring>

#include "dorvserver/i386_low.h"
#include "dorvserver/inferiors.h"
#include "dorvserver/regcache.h"

namespace {

class I386Registers : public ::testing::Test {
 protected:
  void SetUp() override {
    init_registers();
    clear_inferiors();
    add_thread(100, nullptr, 100);
    // The cache counts as fetched: no process behind it.
    get_regcache(current_inferior, 0)->registers_valid = 1;
  }
  void TearDown() override { clear_inferiors(); }
  uint32_t reg(const char* name) {
    uint32_t v = 0;
    collect_register_by_name(name, &v);
    return v;
  }
};

TEST_F(I386Registers, BlockLayout) {
  EXPECT_EQ(register_bytes, 312);
  EXPECT_EQ(registers_length(), 624);
  EXPECT_EQ(find_register_by_name("eip")->offset, 256);
  EXPECT_EQ(find_register_by_name("st0")->offset, 512);
  EXPECT_EQ(find_register_by_name("xmm0")->offset, 1408);
  EXPECT_EQ(find_register_by_name("orig_eax")->offset, 2464);
  EXPECT_EQ(find_regno("orig_eax"), 41);
}

TEST_F(I386Registers, FxsaveTagWordIsRebuilt) {
  unsigned char fx[512] = {};
  fx[4] = 0x01;                      // only physical register 0 in use
  uint16_t status = 7 << 11;         // top 7: physical 0 is st1
  std::memcpy(fx + 2, &status, 2);
  // st1's slot holds zero.
  i387_fxsave_to_cache(fx);
  EXPECT_EQ(reg("ftag"), 0xfffdu);
  EXPECT_EQ(reg("fstat"), status);

  // Valid and special values: a normal 1.0 and an unnormal (integer bit clear).
  unsigned char one[10] = {0, 0, 0, 0, 0, 0, 0, 0x80, 0xff, 0x3f};
  unsigned char unnormal[10] = {1, 0, 0, 0, 0, 0, 0, 0x00, 0xff, 0x3f};
  std::memset(fx, 0, sizeof fx);
  fx[4] = 0x03;
  std::memcpy(fx + 32, one, 10);          // st0 = physical 0 (top 0)
  std::memcpy(fx + 48, unnormal, 10);     // st1 = physical 1
  i387_fxsave_to_cache(fx);
  EXPECT_EQ(reg("ftag"), 0xfff8u);

  // And back: the abridged tag marks what is not empty; the opcode keeps 11 bits.
  uint32_t fop = 0xffff;
  supply_register_by_name("fop", &fop);
  unsigned char out[512] = {};
  out[7] = 0xf8;
  i387_cache_to_fxsave(out);
  EXPECT_EQ(out[4], 0x03);
  EXPECT_EQ(out[6], 0xff);
  EXPECT_EQ(out[7], 0xff);
  EXPECT_EQ(std::memcmp(out + 32, one, 10), 0);
}

TEST_F(I386Registers, FsaveRoundTrip) {
  unsigned char fs[108] = {};
  for (int i = 0; i < 108; ++i) fs[i] = static_cast<unsigned char>(i * 7 + 1);
  i387_fsave_to_cache(fs);
  EXPECT_EQ(reg("fctrl"), static_cast<uint32_t>(fs[0] | fs[1] << 8));
  EXPECT_EQ(reg("fop"), static_cast<uint32_t>((fs[18] | fs[19] << 8) & 0x7ff));
  unsigned char back[108] = {};
  std::memcpy(back, fs, sizeof back);
  i387_cache_to_fsave(back);
  EXPECT_EQ(std::memcmp(back, fs, sizeof back), 0);
}

}  // namespace
