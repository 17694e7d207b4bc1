// The thread commands, and connecting to a target.
#include "dorv/errors/exceptions.h"
#include "dorv/infrun/thread.h"
#include "dorv/mi/mi_cmds.h"
#include "dorv/mi/mi_main.h"
#include "dorv/mi/mi_out.h"
#include "dorv/output/pager.h"
#include "dorv/output/ui_out.h"
#include "dorv/shell/top.h"
#include "dorv/text/utils.h"

mi_cmd_result mi_cmd_thread_select(char*, char** argv, int argc) {
  if (argc != 1) {
    mi_error_message = xstrdup("mi_cmd_thread_select: USAGE: threadnum.");
    return MI_RESULT_ERROR;
  }
  if (dorv_thread_select(uiout, argv[0], &mi_error_message) == 0) return MI_RESULT_ERROR;
  return MI_RESULT_DONE;
}

mi_cmd_result mi_cmd_thread_list_ids(char*, char**, int argc) {
  if (argc != 0) {
    mi_error_message = xstrdup("mi_cmd_thread_list_ids: No arguments required.");
    return MI_RESULT_ERROR;
  }
  if (dorv_list_thread_ids(uiout, &mi_error_message) == 0) return MI_RESULT_ERROR;
  return MI_RESULT_DONE;
}

mi_cmd_result mi_cmd_target_select(char* args, int from_tty) {
  char* run = xstrprintf("target %s", args != nullptr ? args : "");
  cleanup* old_cleanups = make_cleanup(xfree, run);
  execute_command(run, from_tty);
  do_cleanups(old_cleanups);
  // Only a target command that raised no error gets here.
  if (last_async_command != nullptr) fputs_unfiltered(last_async_command, raw_stdout);
  fputs_unfiltered("^connected", raw_stdout);
  mi_out_put(uiout, raw_stdout);
  fputs_unfiltered("\n", raw_stdout);
  do_exec_cleanups(ALL_CLEANUPS);
  return MI_RESULT_QUIET;
}
