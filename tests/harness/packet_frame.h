// A remote-protocol packet as it goes on the line: "$payload#cc", with the checksum the
// sum of the payload's bytes modulo 256, in two hex digits.
#pragma once

#include <cstdio>
#include <string>

namespace ixo::test {

inline std::string frame(const std::string& payload) {
  unsigned char sum = 0;
  for (unsigned char c : payload) sum = static_cast<unsigned char>(sum + c);
  char tail[4];
  std::snprintf(tail, sizeof tail, "#%02x", sum);
  return "$" + payload + tail;
}

}  // namespace ixo::test
