// The output of one file's copy: its name and, for a temporary file, the descriptor that
// created it (-1 once the output owns it, or for an output opened by name). `created`
// says whether this run made (or truncated) the file: a copy that fails before then
// leaves a file of that name alone.
#pragma once

#include <string>

struct output_file {
  const char* name;
  int fd = -1;
  const char* final_name = nullptr;  // the name after an in-place copy; null: `name`
  std::string made_name;             // holds `name` when the copier made it
  bool created = false;
};

void copy_one_file(const char* input, output_file* out, const char* input_target,
                   const char* output_target);
