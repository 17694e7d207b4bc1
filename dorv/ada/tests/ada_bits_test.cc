// Packed bits over host bytes: moving bit fields at every offset and size in both bit
// numberings, extracting packed elements with and without sign, and the bit-size limit.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>

#include "dorv/ada/ada_types.h"
#include "dorv/types/dorvtypes.h"
#include "dorv/value/tests/value_env.h"
#include "dorv/value/value.h"
#include "zel/zel.h"

namespace t = ixo::dorv::test;

namespace {

// Bit K of eight bytes read as one number: little-endian numbering counts from the low
// end of byte 0, big-endian numbering from the high end of byte 0.
int model_bit(const unsigned char* bytes, int k, bool big) {
  uint64_t x = 0;
  for (int i = 0; i < 8; i++) x |= static_cast<uint64_t>(bytes[i]) << (big ? 8 * (7 - i) : 8 * i);
  return static_cast<int>(big ? (x >> (63 - k)) & 1 : (x >> k) & 1);
}

void fill(unsigned char* bytes, int n, unsigned seed) {
  for (int i = 0; i < n; i++) {
    seed = seed * 1103515245u + 12345u;
    bytes[i] = static_cast<unsigned char>(seed >> 16);
  }
}

void check_move_bits(bool big) {
  for (int size = 1; size <= 33; size++)
    for (int src_off = 0; src_off < 8; src_off++)
      for (int targ_off = 0; targ_off < 8; targ_off++) {
        // Guard bytes on both sides of each area must never change.
        unsigned char source[10], target[10], before[10];
        fill(source, 10, static_cast<unsigned>(size * 64 + src_off * 8 + targ_off));
        fill(target, 10, static_cast<unsigned>(size * 7 + targ_off));
        memcpy(before, target, 10);
        unsigned char source_copy[10];
        memcpy(source_copy, source, 10);
        move_bits(target + 1, targ_off, source + 1, src_off, size);
        ASSERT_EQ(0, memcmp(source, source_copy, 10));
        ASSERT_EQ(target[0], before[0]);
        ASSERT_EQ(target[9], before[9]);
        for (int k = 0; k < 64; k++) {
          int expected = k >= targ_off && k < targ_off + size ? model_bit(source + 1, src_off + k - targ_off, big)
                                                              : model_bit(before + 1, k, big);
          ASSERT_EQ(expected, model_bit(target + 1, k, big))
              << "size " << size << " src " << src_off << " targ " << targ_off << " bit " << k;
        }
      }
}

}  // namespace

TEST(AdaBits, MoveBitsLittleEndian) {
  t::ByteOrder order(ZEL_ENDIAN_LITTLE);
  check_move_bits(false);
}

TEST(AdaBits, MoveBitsBigEndian) {
  t::ByteOrder order(ZEL_ENDIAN_BIG);
  check_move_bits(true);
}

TEST(AdaBits, PackedValueEveryOffsetAndSize) {
  for (bool big : {false, true}) {
    t::ByteOrder order(big ? ZEL_ENDIAN_BIG : ZEL_ENDIAN_LITTLE);
    type* u64 = builtin_type_uint64;
    type* s64 = builtin_type_int64;
    unsigned char bytes[8];
    fill(bytes, 8, big ? 99u : 7u);
    for (int size = 1; size <= 33; size++)
      for (int off = 0; off < 8; off++) {
        uint64_t field = 0;
        for (int i = 0; i < size; i++) field = field << 1 | static_cast<uint64_t>(model_bit(bytes, off + i, big));
        if (!big) {
          field = 0;
          for (int i = size - 1; i >= 0; i--) field = field << 1 | static_cast<uint64_t>(model_bit(bytes, off + i, big));
        }
        value* u = ada_value_primitive_packed_val(nullptr, bytes, 0, off, size, u64);
        ASSERT_EQ(field, static_cast<uint64_t>(value_as_long(u))) << size << " at " << off;
        value* s = ada_value_primitive_packed_val(nullptr, bytes, 0, off, size, s64);
        int64_t signed_field = static_cast<int64_t>(field << (64 - size)) >> (64 - size);
        ASSERT_EQ(signed_field, value_as_long(s)) << size << " at " << off;
        ASSERT_EQ(size, value_bitsize(s));
      }
  }
}

TEST(AdaBits, PackedElementsAndLimits) {
  t::ByteOrder order(ZEL_ENDIAN_LITTLE);
  type* i8 = builtin_type_int8;
  // A 3-bit element at bit 6 spans two bytes; its top bit set makes it negative.
  const unsigned char spans[2] = {0xc0, 0x01};
  EXPECT_EQ(-1, value_as_long(ada_value_primitive_packed_val(nullptr, spans, 0, 6, 3, i8)));
  EXPECT_EQ(7, value_as_long(ada_value_primitive_packed_val(nullptr, spans, 0, 6, 3, builtin_type_uint8)));
  // Element 7 of a 1-based Boolean array is bit 6 of byte 0.
  const unsigned char flags[2] = {0x40, 0x00};
  EXPECT_EQ(1, value_as_long(ada_value_primitive_packed_val(nullptr, flags, 0, 6, 1, builtin_type_uint8)));
  EXPECT_EQ(0, value_as_long(ada_value_primitive_packed_val(nullptr, flags, 0, 0, 0, i8)));
  // A bit size beyond its type is refused before anything is read.
  EXPECT_EQ("bad bit size 9 in packed field",
            t::error_text([&] { ada_value_primitive_packed_val(nullptr, flags, 0, 0, 9, i8); }));
  // A field beyond the value it comes from is no read outside it.
  value* small = allocate_value(builtin_type_uint16);
  set_value_lazy(small, 0);
  value* outside = ada_value_primitive_packed_val(small, nullptr, 1, 4, 8, builtin_type_uint8);
  EXPECT_TRUE(value_optimized_out(outside));
}

TEST(AdaBits, BitFieldIntoContainer) {
  t::ByteOrder order(ZEL_ENDIAN_LITTLE);
  type* u8 = builtin_type_uint8;
  type* rec = t::make_struct("rec", 4, {{"a", u8, 3, 5}, {"b", builtin_type_uint16, 8, 0}});
  value* container = allocate_value(rec);
  set_value_lazy(container, 0);
  memset(value_contents_raw(container), 0xff, 4);
  value* a = ada_value_primitive_field(container, 0, 0, rec);
  value_assign_to_component(container, a, value_from_longest(u8, 0x0a));
  EXPECT_EQ(0x57, value_contents(container)[0]);
  EXPECT_EQ(0xff, value_contents(container)[1]);
  modify_general_field(value_contents_raw(container), 0x1234, 8, 16);
  EXPECT_EQ(0x34, value_contents(container)[1]);
  EXPECT_EQ(0x12, value_contents(container)[2]);
  EXPECT_EQ(0xff, value_contents(container)[3]);
}
