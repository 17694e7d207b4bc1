// Code held in a byte array at a fixed address, which the frame chain reads in place of
// the program's memory: for the tests of the i386 code readers.
#pragma once

#include <cerrno>
#include <cstring>
#include <vector>

#include "dorv/frame/frame.h"

namespace ixo::dorv::test {

constexpr CORE_ADDR kCodeBase = 0x8048000;

// The bytes at kCodeBase.
inline std::vector<unsigned char>& code_image() {
  static std::vector<unsigned char> code;
  return code;
}

inline int read_code_image(CORE_ADDR addr, unsigned char* buf, int len) {
  const std::vector<unsigned char>& code = code_image();
  if (addr < kCodeBase || addr - kCodeBase + len > code.size()) return EIO;
  memcpy(buf, code.data() + (addr - kCodeBase), len);
  return 0;
}

// From now on the frame chain reads its code and memory from the image.
inline void read_from_code_image() {
  static frame_target_ops ops = *frame_target;
  ops.read_nobpt = read_code_image;
  ops.read = read_code_image;
  frame_target = &ops;
}

}  // namespace ixo::dorv::test
