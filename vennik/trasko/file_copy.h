// The output of one file's copy: its name and, for a temporary file, the descriptor that
// created it (-1 once the output owns it, or for an output opened by name).
#pragma once

#include <string>

struct output_file {
  const char* name;
  int fd = -1;
  const char* final_name = nullptr;  // the name after an in-place copy; null: `name`
  std::string made_name;             // holds `name` when the copier made it
};

void copy_one_file(const char* input, output_file* out, const char* input_target,
                   const char* output_target);
