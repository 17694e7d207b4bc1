// The field layer of profile data files: integers in the executable's byte order and
// address fields of its address width, read from a file held whole in memory and
// written to a buffer that goes to disk in one piece.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "support/byte_reader.h"

// Width in bytes of an address field (4 or 8) for the executable; another address size
// ends the run.
unsigned gmon_address_size();
bool gmon_big_endian();

class GmonReader : public ixo::ByteReader {
 public:
  explicit GmonReader(const std::vector<uint8_t>& bytes)
      : ixo::ByteReader(bytes.data(), bytes.size(), gmon_big_endian()) {}
  // An address field: 8-byte fields keep their low 32 bits.
  bool get_address(uint32_t& v) {
    uint64_t wide;
    if (!get_uint(gmon_address_size(), wide)) return false;
    v = static_cast<uint32_t>(wide);
    return true;
  }
  bool get_bytes(void* out, size_t n) {
    if (n > left()) return false;
    memcpy(out, here(), n);
    skip(n);
    return true;
  }
};

class GmonWriter {
 public:
  void put_u8(uint8_t v) { bytes_.push_back(v); }
  void put_uint(unsigned n, uint64_t v);
  void put_u16(uint16_t v) { put_uint(2, v); }
  void put_u32(uint32_t v) { put_uint(4, v); }
  void put_address(uint32_t v) { put_uint(gmon_address_size(), v); }
  void put_bytes(const void* p, size_t n) {
    const auto* b = static_cast<const uint8_t*>(p);
    bytes_.insert(bytes_.end(), b, b + n);
  }
  const std::vector<uint8_t>& bytes() const { return bytes_; }

 private:
  std::vector<uint8_t> bytes_;
};

// The magic of the tagged layout and the version word of the old layout's rate header.
constexpr char kGmonMagic[4] = {'g', 'm', 'o', 'n'};
constexpr uint32_t kGmonVersion = 1;
constexpr uint32_t kOldRateHeaderVersion = 0x51879;
enum gmon_record_tag : uint8_t { GMON_TAG_TIME_HIST = 0, GMON_TAG_CG_ARC = 1, GMON_TAG_BB_COUNT = 2 };
