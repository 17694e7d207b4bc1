// Shared set-up of the debugger's libFuzzer targets: the debugger's output streams discard
// what they are given, so that warnings about bad input cost nothing.
#pragma once

#include <string>

#include "dorv/arch/registry.h"
#include "dorv/cli/command.h"
#include "dorv/errors/exceptions.h"
#include "dorv/expr/eval.h"
#include "dorv/expr/expression.h"
#include "dorv/shell/init.h"
#include "dorv/output/pager.h"
#include "dorv/shell/top.h"
#include "dorv/output/ui_file.h"
#include "dorv/output/ui_out.h"
#include "dorv/value/value.h"

namespace ixo::fuzz {

inline void silence_debugger_output() {
  static bool ready = false;
  if (ready) return;
  dorv_stdout = ui_file_new();
  dorv_stderr = ui_file_new();
  dorv_stdlog = dorv_stderr;
  ready = true;
}

// The debugger's foundations as start-up makes them (command lists, the pager, the
// structured output), over discarded streams, for targets that run whole subsystems.
inline void start_debugger() {
  static bool ready = false;
  if (ready) return;
  silence_debugger_output();
  init_cmd_lists();
  initialize_utils();
  uiout = cli_out_new(dorv_stdout);
  ready = true;
}

// The whole debugger, for targets that read symbol files or evaluate in it: its
// foundations, every module's initialisation and the current architecture.
inline void start_whole_debugger() {
  static bool ready = false;
  if (ready) return;
  start_debugger();
  initialize_all_files();
  initialize_current_architecture();
  ready = true;
}

// The text parsed as an expression of the current language, dumped, and evaluated for its
// type only (which reads and writes nothing); an error ends it. Frees the values made.
inline void parse_dump_and_type(const std::string& text) {
  try_catch(RETURN_MASK_ERROR, [&] {
    expression* exp = parse_expression(text.c_str());
    struct cleanup* old_chain = make_cleanup_free_expression(exp);
    dump_prefix_expression(exp, dorv_stdout);
    evaluate_type(exp);
    do_cleanups(old_chain);
  });
  free_all_values();
}

}  // namespace ixo::fuzz
