// Small helpers for reading the indented "Key: value (code)" output of llvm-readobj, which
// the object-file tests compare with the library.
#pragma once

#include <cstdint>
#include <cstdlib>
#include <string>

namespace ixo::test {

inline std::string peer_trim(const std::string& s) {
  size_t b = s.find_first_not_of(' ');
  if (b == std::string::npos) return "";
  size_t e = s.find_last_not_of(" \n");
  return s.substr(b, e - b + 1);
}

// "name (12)" -> "name"; the number in parentheses is the string offset or code.
inline std::string peer_before_paren(const std::string& v) {
  size_t p = v.rfind(" (");
  return p == std::string::npos ? v : v.substr(0, p);
}

inline std::string peer_in_paren(const std::string& v) {
  size_t p = v.rfind(" (");
  size_t q = v.rfind(')');
  if (p == std::string::npos || q == std::string::npos || q < p) return "";
  return v.substr(p + 2, q - p - 2);
}

inline uint32_t peer_number(const std::string& v) {
  return static_cast<uint32_t>(std::strtoul(v.c_str(), nullptr, 0));
}

}  // namespace ixo::test
