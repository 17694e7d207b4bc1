// The routines of the utilities' common code that morvel needs, used only while that
// library has none of its own (see CMakeLists.txt).
#include <cstdio>

#include "support/xexit.h"
#include "vennik/common/common.h"

const char* program_name = "";
const char* const vennik_version_text = "(Ixo Vennik) 2.18.50.20070820";

void print_program_version(const char* program_word) {
  std::printf("Ixo %s %s\n", program_word, vennik_version_text);
  std::printf("Copyright 2026 The Ixo developers\n");
  std::printf("This program is free software; you may redistribute it under the terms of\n"
              "the Ixo licence.  This program has absolutely no warranty.\n"
              "See the LICENSE file of the Ixo sources for details.\n");
  xexit(0);
}

void fatal_message(const char* format, ...) {
  va_list args;
  va_start(args, format);
  std::fprintf(stderr, "%s: ", program_name);
  std::vfprintf(stderr, format, args);
  std::fputc('\n', stderr);
  va_end(args);
  xexit(1);
}
