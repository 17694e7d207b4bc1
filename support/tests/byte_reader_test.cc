/*
 * Checks the bounds-checked reader on small byte arrays: fixed-width reads in either byte order,
 * variable-length numbers, strings, and the range test. Reads report failure through their result.
 */
#include "support/byte_reader.h"

#include <gtest/gtest.h>

using ixo::ByteReader;

TEST(ByteReader, ReadsBothByteOrdersAndStopsAtTheEnd) {
  const uint8_t data[] = {0x01, 0x02, 0x03, 0x04, 0x05};
  ByteReader le(data, sizeof data);
  uint32_t v = 0;
  ASSERT_TRUE(le.get_u32(v));
  EXPECT_EQ(v, 0x04030201u);
  EXPECT_FALSE(le.get_u16(reinterpret_cast<uint16_t&>(v)));
  EXPECT_EQ(le.offset(), 4u);  // a failed read leaves the cursor alone
  ByteReader be(data, sizeof data, true);
  ASSERT_TRUE(be.get_u32(v));
  EXPECT_EQ(v, 0x01020304u);
}

TEST(ByteReader, Leb128AndStrings) {
  const uint8_t leb[] = {0xe5, 0x8e, 0x26, 0x7f, 0x80};
  ByteReader r(leb, sizeof leb);
  uint64_t u;
  int64_t s;
  ASSERT_TRUE(r.get_uleb(u));
  // 0x65 + (0x0e << 7) + (0x26 << 14) = 101 + 1792 + 622592.
  EXPECT_EQ(u, 624485u);
  ASSERT_TRUE(r.get_sleb(s));
  // In the single byte 0x7f bit 6 is the sign, so all higher bits fill with ones.
  EXPECT_EQ(s, -1);
  EXPECT_FALSE(r.get_uleb(u));  // continuation bit runs off the end
  const uint8_t str[] = {'a', 'b', 0, 'c'};
  ByteReader t(str, sizeof str);
  const char* p;
  size_t n;
  ASSERT_TRUE(t.get_cstring(p, &n));
  EXPECT_EQ(n, 2u);
  EXPECT_FALSE(t.get_cstring(p));  // unterminated
}

TEST(ByteReader, RangeInsideGuardsOverflow) {
  EXPECT_TRUE(ixo::range_inside(0, 10, 10));
  EXPECT_FALSE(ixo::range_inside(1, 10, 10));
  // A plain 5 + UINT64_MAX would wrap to 4 and seem to fit.
  EXPECT_FALSE(ixo::range_inside(5, UINT64_MAX, 10));
  EXPECT_FALSE(ixo::range_inside(11, 0, 10));
}
