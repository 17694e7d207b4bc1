// The thread commands, and connecting to a target and loading the program into it.
#include "dorv/errors/exceptions.h"
#include "dorv/infrun/thread.h"
#include "dorv/mi/mi_cmds.h"
#include "dorv/mi/mi_main.h"
#include "dorv/mi/mi_out.h"
#include "dorv/output/pager.h"
#include "dorv/output/ui_out.h"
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

mi_cmd_result mi_cmd_target_select(char* args, int) {
  mi_execute_cli_command("target", 1, args);
  // Only a target command that raised no error gets here.
  if (last_async_command != nullptr) fputs_unfiltered(last_async_command, raw_stdout);
  fputs_unfiltered("^connected", raw_stdout);
  mi_out_put(uiout, raw_stdout);
  fputs_unfiltered("\n", raw_stdout);
  do_exec_cleanups(ALL_CLEANUPS);
  return MI_RESULT_QUIET;
}

mi_cmd_result mi_cmd_target_download(char* args, int) {
  // The load writes its "+download" progress records through the load-progress hook.
  mi_execute_cli_command("load", 1, args);
  return MI_RESULT_DONE;
}
