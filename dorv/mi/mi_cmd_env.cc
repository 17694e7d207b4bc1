// The environment commands: the working directory, the program's PATH, the source search
// path, and the terminal of the program's future runs.
#include <unistd.h>

#include <cerrno>
#include <string>
#include <vector>

#include "dorv/errors/errors.h"
#include "dorv/errors/exceptions.h"
#include "dorv/infrun/environ.h"
#include "dorv/mi/mi_cmds.h"
#include "dorv/mi/mi_getopt.h"
#include "dorv/mi/mi_main.h"
#include "dorv/mi/mi_out.h"
#include "dorv/output/ui_out.h"
#include "dorv/shell/top.h"
#include "dorv/symtab/source.h"
#include "dorv/text/utils.h"

namespace {

const char path_var_name[] = "PATH";

// The program's PATH as it was when the debugger started.
char* orig_path;

// The words after the -r option, which is handed back in *reset.
int parse_reset_option(const char* prefix, int argc, char** argv, int* reset) {
  static const mi_opt opts[] = {{"r", 0, 0}, {nullptr, 0, 0}};
  int optind = 0;
  char* optarg;
  *reset = 0;
  while (mi_getopt(prefix, argc, argv, opts, &optind, &optarg) >= 0) *reset = 1;
  return optind;
}

}  // namespace

mi_cmd_result mi_cmd_env_cd(char*, char** argv, int argc) {
  if (argc != 1) error(_("mi_cmd_env_cd: Usage DIRECTORY"));
  mi_execute_cli_command("cd", 1, argv[0]);
  return MI_RESULT_DONE;
}

mi_cmd_result mi_cmd_env_pwd(char*, char**, int argc) {
  if (argc > 0) error(_("mi_cmd_env_pwd: No arguments required"));
  if (mi_version(uiout) < 2) {
    mi_execute_cli_command("pwd", 0, nullptr);
    return MI_RESULT_DONE;
  }
  // However long the directory's name is.
  std::vector<char> buffer(1024);
  while (getcwd(buffer.data(), buffer.size()) == nullptr) {
    if (errno != ERANGE) perror_with_name(_("mi_cmd_env_pwd: getcwd"));
    buffer.resize(buffer.size() * 2);
  }
  ui_out_field_string(uiout, "cwd", buffer.data());
  return MI_RESULT_DONE;
}

mi_cmd_result mi_cmd_env_path(char*, char** argv, int argc) {
  dont_repeat();
  int reset;
  int optind = parse_reset_option("mi_cmd_env_path", argc, argv, &reset);
  // The console command knows no options: -r and -- are not directories to add.
  if (mi_version(uiout) < 2) {
    for (int i = argc - 1; i >= optind; --i) mi_execute_cli_command("path", 1, argv[i]);
    return MI_RESULT_DONE;
  }
  const char* env = reset ? orig_path : get_in_environ(inferior_environ, path_var_name);
  char* exec_path = xstrdup(env != nullptr ? env : "");
  cleanup* old_chain = make_cleanup(free_current_contents, &exec_path);
  for (int i = argc - 1; i >= optind; --i)
    if (*argv[i] != '\0') add_path(argv[i], &exec_path, 0);
  set_in_environ(inferior_environ, path_var_name, exec_path);
  do_cleanups(old_chain);
  ui_out_field_string(uiout, "path", get_in_environ(inferior_environ, path_var_name));
  return MI_RESULT_DONE;
}

mi_cmd_result mi_cmd_env_dir(char*, char** argv, int argc) {
  dont_repeat();
  int reset;
  int optind = parse_reset_option("mi_cmd_env_dir", argc, argv, &reset);
  if (mi_version(uiout) < 2) {
    for (int i = argc - 1; i >= optind; --i) mi_execute_cli_command("dir", 1, argv[i]);
    return MI_RESULT_DONE;
  }
  if (reset) init_source_path();
  for (int i = argc - 1; i >= optind; --i)
    if (*argv[i] != '\0') add_path(argv[i], &source_path, 0);
  init_last_source_visited();
  ui_out_field_string(uiout, "source-path", source_path);
  forget_cached_source_info();
  return MI_RESULT_DONE;
}

mi_cmd_result mi_cmd_inferior_tty_set(char*, char** argv, int argc) {
  set_inferior_io_terminal(argc > 0 ? argv[0] : nullptr);
  return MI_RESULT_DONE;
}

mi_cmd_result mi_cmd_inferior_tty_show(char*, char** argv, int argc) {
  if (!mi_valid_noargs("mi_cmd_inferior_tty_show", argc, argv))
    error(_("mi_cmd_inferior_tty_show: Usage: No args"));
  const char* inferior_io_terminal = get_inferior_io_terminal();
  if (inferior_io_terminal != nullptr) ui_out_field_string(uiout, "inferior_tty_terminal", inferior_io_terminal);
  return MI_RESULT_DONE;
}

void _initialize_mi_cmd_env() {
  // The program's environment starts as the debugger's own.
  environment* environment = make_environ();
  init_environ(environment);
  const char* env = get_in_environ(environment, path_var_name);
  orig_path = xstrdup(env != nullptr ? env : "");
  free_environ(environment);
}
