// The breakpoint commands: inserting a breakpoint, answered with its row of the breakpoint
// table, and setting a watchpoint.
#include <cstdlib>

#include "dorv/breakpoint/breakpoint.h"
#include "dorv/breakpoint/watchpoint.h"
#include "dorv/errors/errors.h"
#include "dorv/errors/exceptions.h"
#include "dorv/mi/mi_cmds.h"
#include "dorv/mi/mi_getopt.h"
#include "dorv/mi/mi_main.h"
#include "dorv/output/ui_out.h"
#include "dorv/shell/observer.h"
#include "dorv/text/utils.h"

namespace {

// Every change to a breakpoint while one is inserted writes its row.
void breakpoint_notify(int b) { dorv_breakpoint_query(uiout, b, nullptr); }

// The first three slots share one function, so these events all answer with the breakpoint's row;
// the null slots have no handler here.
dorv_events breakpoint_hooks = {
    breakpoint_notify, breakpoint_notify, breakpoint_notify, nullptr, nullptr, nullptr, nullptr,
};

}  // namespace

// Reads the options, requires exactly one location after them, and sets the breakpoint with the
// hooks installed, so that the row is written as a side effect of set_breakpoint.
mi_cmd_result mi_cmd_break_insert(char*, char** argv, int argc) {
  enum opt { HARDWARE_OPT, TEMP_OPT, CONDITION_OPT, IGNORE_COUNT_OPT, THREAD_OPT, PENDING_OPT };
  // The last number tells whether the option takes a word of its own, which then arrives in
  // optarg. Note that p selects the thread and f the pending flag.
  static const mi_opt opts[] = {
      {"h", HARDWARE_OPT, 0},    {"t", TEMP_OPT, 0}, {"c", CONDITION_OPT, 1}, {"i", IGNORE_COUNT_OPT, 1},
      {"p", THREAD_OPT, 1},      {"f", PENDING_OPT, 0}, {nullptr, 0, 0},
  };
  int temp_p = 0;
  int thread = -1;
  int ignore_count = 0;
  char* condition = nullptr;
  int pending = 0;
  int hardware = 0;
  int optind = 0;
  char* optarg;
  // When the options run out, optind is the index of the first word after them.
  for (int opt; (opt = mi_getopt("mi_cmd_break_insert", argc, argv, opts, &optind, &optarg)) >= 0;) {
    switch (opt) {
      case TEMP_OPT: temp_p = 1; break;
      case HARDWARE_OPT: hardware = 1; break;
      case CONDITION_OPT: condition = optarg; break;
      case IGNORE_COUNT_OPT: ignore_count = static_cast<int>(strtol(optarg, nullptr, 10)); break;
      case THREAD_OPT: thread = static_cast<int>(strtol(optarg, nullptr, 10)); break;
      case PENDING_OPT: pending = 1; break;
      default: break;
    }
  }
  if (optind >= argc) error(_("mi_cmd_break_insert: Missing <location>"));
  if (optind < argc - 1) error(_("mi_cmd_break_insert: Garbage following <location>"));
  char* address = argv[optind];

  // Installed only around the call below, with the previous hooks kept for putting back.
  dorv_events* old_hooks = deprecated_set_dorv_event_hooks(&breakpoint_hooks);
  // Everything is caught here so that the old hooks are restored on failure as well; the exception
  // is then thrown on.
  dorv_exception e = try_catch(RETURN_MASK_ALL, [&] {
    set_breakpoint(address, condition, hardware, temp_p, thread, ignore_count, pending);
  });
  deprecated_set_dorv_event_hooks(old_hooks);
  if (e.reason < 0) throw_exception(e);
  return MI_RESULT_DONE;
}

// Chooses among the three kinds of watchpoint. Without an option it is the plain one, and if both
// options are given the last one counts.
mi_cmd_result mi_cmd_break_watch(char*, char** argv, int argc) {
  enum wp_type { REG_WP, READ_WP, ACCESS_WP };
  enum opt { READ_OPT, ACCESS_OPT };
  static const mi_opt opts[] = {{"r", READ_OPT, 0}, {"a", ACCESS_OPT, 0}, {nullptr, 0, 0}};
  wp_type type = REG_WP;
  int optind = 0;
  char* optarg;
  for (int opt; (opt = mi_getopt("mi_cmd_break_watch", argc, argv, opts, &optind, &optarg)) >= 0;)
    type = opt == READ_OPT ? READ_WP : ACCESS_WP;
  if (optind >= argc) error(_("mi_cmd_break_watch: Missing <expression>"));
  // The expression has to arrive as a single word: for a + b in three words, optind is 0 and argc
  // - 1 is 2, so it is refused.
  if (optind < argc - 1) error(_("mi_cmd_break_watch: Garbage following <expression>"));
  char* expr = argv[optind];
  switch (type) {
    case REG_WP: watch_command_wrapper(expr, 0); break;
    case READ_WP: rwatch_command_wrapper(expr, 0); break;
    case ACCESS_WP: awatch_command_wrapper(expr, 0); break;
  }
  return MI_RESULT_DONE;
}
