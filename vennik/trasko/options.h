// The option tables of both modes and their usage texts.
#pragma once

#include <cstdio>

struct copier_options {
  const char* input_target = nullptr;
  const char* output_target = nullptr;
  const char* output_file = nullptr;  // strip's -o
};

// Parse argv into the settings; optind is left at the first file argument.
copier_options parse_strip_options(int argc, char** argv);
copier_options parse_copy_options(int argc, char** argv);
[[noreturn]] void strip_usage(FILE* stream, int status);
[[noreturn]] void copy_usage(FILE* stream, int status);
