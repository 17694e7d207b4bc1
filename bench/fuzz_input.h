// Shared set-up of the object-file library's libFuzzer targets: the library's messages
// are silenced once, and each input is written to a file of this process's own that the
// library can open by name.
#pragma once

#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <string>

#include "zel/zel.h"

namespace ixo::fuzz {

inline void silent_handler(const char*, ...) {}

// Writes the input to /tmp/STEM.PID and returns that path; nullptr when it cannot be
// written.
inline const char* write_input(const char* stem, const uint8_t* data, size_t size) {
  static std::string name = std::string("/tmp/") + stem + "." + std::to_string(getpid());
  static bool init = false;
  if (!init) {
    zel_set_error_handler(silent_handler);
    init = true;
  }
  FILE* out = fopen(name.c_str(), "wb");
  if (out == nullptr) return nullptr;
  fwrite(data, 1, size, out);
  fclose(out);
  return name.c_str();
}

}  // namespace ixo::fuzz
