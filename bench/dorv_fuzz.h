// Shared set-up of the debugger's libFuzzer targets: the debugger's output streams discard
// what they are given, so that warnings about bad input cost nothing.
#pragma once

#include "dorv/ui_file.h"

namespace ixo::fuzz {

inline void silence_debugger_output() {
  static bool ready = false;
  if (ready) return;
  dorv_stdout = ui_file_new();
  dorv_stderr = ui_file_new();
  dorv_stdlog = dorv_stderr;
  ready = true;
}

}  // namespace ixo::fuzz
