// A small builder of IEEE-695 debugging record streams for the tests: numbers and names
// in their encodings, and the records made of them.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <string>
#include <vector>

namespace ieee_test {

struct Bytes {
  std::vector<uint8_t> b;

  Bytes& raw(std::initializer_list<unsigned> bytes) {
    for (unsigned x : bytes) b.push_back(static_cast<uint8_t>(x));
    return *this;
  }
  Bytes& num(uint32_t v) {
    if (v < 0x80) return raw({v});
    int n = v <= 0xff ? 1 : v <= 0xffff ? 2 : v <= 0xffffff ? 3 : 4;
    b.push_back(static_cast<uint8_t>(0x80 + n));
    for (int i = n - 1; i >= 0; --i) b.push_back(static_cast<uint8_t>(v >> (8 * i)));
    return *this;
  }
  Bytes& id(const std::string& s) {
    if (s.size() < 0x80) {
      raw({static_cast<unsigned>(s.size())});
    } else if (s.size() < 0x100) {
      raw({0xde, static_cast<unsigned>(s.size())});
    } else {
      raw({0xdf, static_cast<unsigned>(s.size() >> 8), static_cast<unsigned>(s.size() & 0xff)});
    }
    b.insert(b.end(), s.begin(), s.end());
    return *this;
  }
  Bytes& nn(uint32_t index, const std::string& name) { return raw({0xf0}).num(index).id(name); }
  // TY index 0xCE variable code; the caller adds the code's fields.
  Bytes& ty(uint32_t index, uint32_t var, char code) {
    return raw({0xf2}).num(index).raw({0xce}).num(var).num(static_cast<unsigned char>(code));
  }
  Bytes& bb(unsigned type, const std::string& name) { return raw({0xf8, type, 0}).id(name); }
  // BB4/BB6 with stack space 0, the type index and the start address.
  Bytes& fn(unsigned type, const std::string& name, uint32_t typeindex, uint32_t addr) {
    return bb(type, name).num(0).num(typeindex).num(addr);
  }
  Bytes& be() { return raw({0xf9}); }
  Bytes& atn(uint32_t var, uint32_t type, uint32_t code) {
    return raw({0xf1, 0xce}).num(var).num(type).num(code);
  }
  Bytes& asn(uint32_t var, uint32_t value) { return raw({0xe2, 0xce}).num(var).num(value); }
  Bytes& atn65(uint32_t var, const std::string& name) { return atn(var, 0, 65).id(name); }
  // An ATN62 C++ record of `count` records, then its code as the first of them.
  Bytes& cxx(uint32_t var, uint32_t count, char code) {
    return atn(var, 0, 62).num(80).num(count).asn(var, static_cast<unsigned char>(code));
  }
  Bytes& add(const Bytes& o) {
    b.insert(b.end(), o.b.begin(), o.b.end());
    return *this;
  }
  Bytes operator+(const Bytes& o) const {
    Bytes sum = *this;
    return sum.add(o);
  }
};

}  // namespace ieee_test
