// Bounded reading of file data: every reader of bytes that came from a file (object
// headers, DWARF, notes, archive maps) goes through this, so that a length or offset that
// lies can only make a read fail, never reach outside the buffer.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace ixo {

// A cursor over [begin, end). Every get_ returns false (and reads nothing, leaving the
// cursor where it was) when the value would not lie wholly inside the buffer.
class ByteReader {
 public:
  ByteReader() = default;
  ByteReader(const uint8_t* data, size_t size, bool big_endian = false)
      : begin_(data), end_(data + size), pos_(data), big_(big_endian) {}

  size_t offset() const { return static_cast<size_t>(pos_ - begin_); }
  size_t size() const { return static_cast<size_t>(end_ - begin_); }
  size_t left() const { return static_cast<size_t>(end_ - pos_); }
  bool at_end() const { return pos_ >= end_; }
  const uint8_t* here() const { return pos_; }
  bool big_endian() const { return big_; }
  void set_big_endian(bool big) { big_ = big; }

  // Moves to an absolute offset; false when it lies past the end.
  bool seek(uint64_t off) {
    if (off > size()) return false;
    pos_ = begin_ + off;
    return true;
  }
  bool skip(uint64_t n) {
    if (n > left()) return false;
    pos_ += n;
    return true;
  }

  bool get_u8(uint8_t& v) { return get_uint(1, v); }
  bool get_u16(uint16_t& v) { return get_uint(2, v); }
  bool get_u32(uint32_t& v) { return get_uint(4, v); }
  bool get_u64(uint64_t& v) { return get_uint(8, v); }

  // An unsigned value of 1 to 8 bytes in the reader's byte order.
  template <typename T>
  bool get_uint(unsigned n, T& v) {
    if (n == 0 || n > 8 || n > left()) return false;
    uint64_t x = 0;
    for (unsigned i = 0; i < n; ++i) {
      unsigned idx = big_ ? i : n - 1 - i;
      x = (x << 8) | pos_[idx];
    }
    pos_ += n;
    v = static_cast<T>(x);
    return true;
  }

  // LEB128; false when the encoding runs off the end. Bits past 64 are dropped.
  bool get_uleb(uint64_t& v) { return get_leb(v, false); }
  bool get_sleb(int64_t& v) {
    uint64_t u;
    if (!get_leb(u, true)) return false;
    v = static_cast<int64_t>(u);
    return true;
  }

  // A NUL-terminated string that must end inside the buffer; len excludes the NUL.
  bool get_cstring(const char*& s, size_t* len = nullptr) {
    const void* nul = std::memchr(pos_, 0, left());
    if (!nul) return false;
    s = reinterpret_cast<const char*>(pos_);
    size_t n = static_cast<const uint8_t*>(nul) - pos_;
    if (len) *len = n;
    pos_ += n + 1;
    return true;
  }

  bool get_bytes(size_t n, const uint8_t*& p) {
    if (n > left()) return false;
    p = pos_;
    pos_ += n;
    return true;
  }

 private:
  // The LEB128 decoder of both forms; `sign` extends the last byte's sign bit.
  bool get_leb(uint64_t& v, bool sign) {
    uint64_t result = 0;
    unsigned shift = 0;
    const uint8_t* p = pos_;
    while (p < end_) {
      uint8_t b = *p++;
      if (shift < 64) result |= static_cast<uint64_t>(b & 0x7f) << shift;
      shift += 7;
      if (!(b & 0x80)) {
        if (sign && shift < 64 && (b & 0x40)) result |= ~uint64_t{0} << shift;
        pos_ = p;
        v = result;
        return true;
      }
    }
    return false;
  }

  const uint8_t* begin_ = nullptr;
  const uint8_t* end_ = nullptr;
  const uint8_t* pos_ = nullptr;
  bool big_ = false;
};

// True when [off, off + len) lies inside a buffer of size total, without overflow.
inline bool range_inside(uint64_t off, uint64_t len, uint64_t total) {
  return off <= total && len <= total - off;
}

}  // namespace ixo
