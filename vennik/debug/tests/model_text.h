// The C-like text of a model, which the tests compare.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <string>

#include "vennik/debug/print.h"

inline std::string model_text(debug_model* m) {
  char* buf = nullptr;
  size_t len = 0;
  FILE* f = open_memstream(&buf, &len);
  print_debugging_model(f, m, nullptr, nullptr, nullptr);
  fclose(f);
  std::string out(buf, len);
  free(buf);
  return out;
}
