// Integers of 16, 32 and 64 bits in either byte order at unaligned addresses, integers of
// any whole number of bytes, and LEB128 numbers.
#include <cstring>

#include "zel/libzel/libzel.h"

namespace {

// Going through uint8_t makes each access a single byte, so `p` needs no alignment, and a byte of
// 0x80 or more is not sign-extended when it is ORed into a wider value.
inline const uint8_t* bytes(const void* p) { return static_cast<const uint8_t*>(p); }
inline uint8_t* bytes(void* p) { return static_cast<uint8_t*>(p); }

// `n` runs from 0 to 8: zero bytes give 0, and past eight the earliest bytes would be shifted out
// of the result. The bytes 12 34 give 0x12, then 0x1234.
uint64_t get_be(const void* p, int n) {
  uint64_t v = 0;
  for (int i = 0; i < n; ++i) v = (v << 8) | bytes(p)[i];
  return v;
}
uint64_t get_le(const void* p, int n) {
  uint64_t v = 0;
  // Starts at the last byte, the most significant here, so the same shift-and-OR step works: 34 12
  // also gives 0x12, then 0x1234.
  for (int i = n - 1; i >= 0; --i) v = (v << 8) | bytes(p)[i];
  return v;
}
// Fills from the last address back, taking the low byte of `v` each time. Bits above the `n` bytes
// are dropped without notice: 0x12345 with `n` 2 stores 23 45.
void put_be(uint64_t v, void* p, int n) {
  for (int i = n - 1; i >= 0; --i, v >>= 8) bytes(p)[i] = static_cast<uint8_t>(v);
}
void put_le(uint64_t v, void* p, int n) {
  for (int i = 0; i < n; ++i, v >>= 8) bytes(p)[i] = static_cast<uint8_t>(v);
}

// The 16- and 32-bit forms in 32-bit arithmetic: the compiler makes each a load or a
// store (with a byte swap for the other order). The little-endian ones are the inline
// forms of zel.h.
uint32_t get_le32(const void* p) { return zel_inline_getl32(p); }
uint32_t get_be32(const void* p) {
  const uint8_t* b = bytes(p);
  // Each byte is widened before its shift: left as a promoted int, 0x80 << 24 would not fit in the
  // signed type.
  return static_cast<uint32_t>(b[0]) << 24 | static_cast<uint32_t>(b[1]) << 16 |
         static_cast<uint32_t>(b[2]) << 8 | b[3];
}
uint32_t get_le16(const void* p) { return zel_inline_getl16(p); }
uint32_t get_be16(const void* p) { return static_cast<uint32_t>(bytes(p)[0]) << 8 | bytes(p)[1]; }
void put_le32(uint32_t v, void* p) { zel_inline_putl32(v, p); }
void put_be32(uint32_t v, void* p) {
  uint8_t* b = bytes(p);
  b[0] = static_cast<uint8_t>(v >> 24);
  b[1] = static_cast<uint8_t>(v >> 16);
  b[2] = static_cast<uint8_t>(v >> 8);
  b[3] = static_cast<uint8_t>(v);
}

}  // namespace

zel_vma zel_getb16(const void* p) { return get_be16(p); }
zel_vma zel_getl16(const void* p) { return get_le16(p); }
zel_signed_vma zel_getb_signed_16(const void* p) {
  // The narrowing makes bit 15 the sign before the value is widened again: FF FE reads as 0xFFFE
  // and returns -2.
  return static_cast<int16_t>(get_be16(p));
}
zel_signed_vma zel_getl_signed_16(const void* p) {
  return static_cast<int16_t>(get_le16(p));
}
void zel_putb16(zel_vma data, void* p) { put_be(data, p, 2); }
void zel_putl16(zel_vma data, void* p) { put_le(data, p, 2); }
zel_vma zel_getb32(const void* p) { return get_be32(p); }
zel_vma zel_getl32(const void* p) { return get_le32(p); }
zel_signed_vma zel_getb_signed_32(const void* p) {
  // Bit 31 becomes the sign here, however wide zel_signed_vma is.
  return static_cast<int32_t>(get_be32(p));
}
zel_signed_vma zel_getl_signed_32(const void* p) {
  return static_cast<int32_t>(get_le32(p));
}
void zel_putb32(zel_vma data, void* p) { put_be32(static_cast<uint32_t>(data), p); }
void zel_putl32(zel_vma data, void* p) { put_le32(static_cast<uint32_t>(data), p); }
uint64_t zel_getb64(const void* p) { return get_be(p, 8); }
uint64_t zel_getl64(const void* p) { return get_le(p, 8); }
int64_t zel_getb_signed_64(const void* p) { return static_cast<int64_t>(get_be(p, 8)); }
int64_t zel_getl_signed_64(const void* p) { return static_cast<int64_t>(get_le(p, 8)); }
void zel_putb64(uint64_t data, void* p) { put_be(data, p, 8); }
void zel_putl64(uint64_t data, void* p) { put_le(data, p, 8); }

uint64_t zel_get_bits(const void* p, int bits, bool big_p) {
  // The sign needs its own test because -8 % 8 is also 0. Zero bits pass and read nothing, giving
  // 0; 24 bits read three bytes.
  if (bits % 8 != 0 || bits < 0 || bits > 64) zel_abort();
  return big_p ? get_be(p, bits / 8) : get_le(p, bits / 8);
}

void zel_put_bits(uint64_t data, void* p, int bits, bool big_p) {
  // Only the width is checked, not whether `data` fits: 0x12345678 in 24 bits, big-endian, stores
  // 34 56 78.
  if (bits % 8 != 0 || bits < 0 || bits > 64) zel_abort();
  if (big_p)
    put_be(data, p, bits / 8);
  else
    put_le(data, p, bits / 8);
}

bool zel_write_bigendian_4byte_int(zel* file, unsigned int i) {
  uint8_t buffer[4];
  // Laid out in a buffer first, so the order in the file does not depend on the host's.
  zel_putb32(i, buffer);
  return zel_bwrite(buffer, 4, file) == 4;
}

namespace {

// Decodes up to `end` (null: no bound). Groups that would start at bit 32 or higher add
// nothing; the count is the number of bytes taken.
zel_vma decode_uleb(const uint8_t* buf, const uint8_t* end, unsigned int* count,
                    unsigned int* shift_out, uint8_t* last) {
  // Seven bits a byte, lowest group first: E5 8E 26 gives 0x65 + (0x0E << 7) + (0x26 << 14) =
  // 624485, with a count of 3 and a shift of 21.
  zel_vma result = 0;
  unsigned int shift = 0;
  unsigned int n = 0;
  uint8_t byte = 0;
  // Reaching `end` also stops the loop; if no byte was taken, the value, count, shift and last
  // byte are all 0.
  while (end == nullptr || buf + n < end) {
    byte = buf[n++];
    if (shift < 32) result |= static_cast<zel_vma>(byte & 0x7f) << shift;
    // Advances even for groups that add nothing, so a long encoding is consumed to its end and the
    // count still leads to what follows it.
    shift += 7;
    if ((byte & 0x80) == 0) break;
  }
  *count = n;
  *shift_out = shift;
  *last = byte;
  return result;
}

// `shift` is the number of bits decoded and bit 0x40 of the last byte is the number's sign. The
// single byte 7E has shift 7 and that bit set, so ones are filled in from bit 7 up, giving -2.
zel_signed_vma sign_extend(zel_vma value, unsigned int shift, uint8_t last) {
  if (shift < 32 && (last & 0x40) != 0) value |= ~static_cast<zel_vma>(0) << shift;
  return static_cast<zel_signed_vma>(value);
}

}  // namespace

zel_vma read_unsigned_leb128_bounded(const uint8_t* buf, const uint8_t* end,
                                     unsigned int* bytes_read) {
  unsigned int count, shift;
  uint8_t last;
  zel_vma v = decode_uleb(buf, end, &count, &shift, &last);
  // A caller that does not need the length passes null.
  if (bytes_read) *bytes_read = count;
  return v;
}

zel_signed_vma read_signed_leb128_bounded(const uint8_t* buf, const uint8_t* end,
                                          unsigned int* bytes_read) {
  unsigned int count, shift;
  uint8_t last;
  zel_vma v = decode_uleb(buf, end, &count, &shift, &last);
  if (bytes_read) *bytes_read = count;
  // The signed form differs from the unsigned one only in this step, which is why the decoder also
  // hands back the shift and the last byte.
  return sign_extend(v, shift, last);
}

// Without a bound: the encoding's own end stops it.
zel_vma read_unsigned_leb128(zel*, const uint8_t* buf, unsigned int* bytes_read) {
  // The buffer must hold a byte with its top bit clear, as nothing else ends the loop when `end`
  // is null.
  return read_unsigned_leb128_bounded(buf, nullptr, bytes_read);
}

zel_signed_vma read_signed_leb128(zel*, const uint8_t* buf, unsigned int* bytes_read) {
  return read_signed_leb128_bounded(buf, nullptr, bytes_read);
}
