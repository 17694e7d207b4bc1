// Copying files to and from a remote target, and deleting them there, through the remote
// client's host file transfer (the console's "remote put", "remote get" and "remote delete").
#include "dorv/errors/errors.h"
#include "dorv/mi/mi_cmds.h"
#include "dorv/mi/mi_getopt.h"
#include "dorv/remote/remote.h"
#include "dorv/text/utils.h"

namespace {

// The words after the options, which these commands have none of: a word that begins with
// a dash raises the option error; COUNT words are required, else the usage error.
char** file_words(const char* prefix, int argc, char** argv, int count, const char* usage) {
  static const mi_opt no_options[] = {{nullptr, 0, 0}};
  int optind = 0;
  char* optarg;
  while (mi_getopt(prefix, argc, argv, no_options, &optind, &optarg) >= 0) {
  }
  if (argc - optind != count) error(_("%s: Usage: %s"), prefix, usage);
  return argv + optind;
}

}  // namespace

mi_cmd_result mi_cmd_target_file_get(char*, char** argv, int argc) {
  char** words = file_words("mi_cmd_target_file_get", argc, argv, 2, "REMOTE_FILE LOCAL_FILE");
  remote_file_get(words[0], words[1], 0);
  return MI_RESULT_DONE;
}

mi_cmd_result mi_cmd_target_file_put(char*, char** argv, int argc) {
  char** words = file_words("mi_cmd_target_file_put", argc, argv, 2, "LOCAL_FILE REMOTE_FILE");
  remote_file_put(words[0], words[1], 0);
  return MI_RESULT_DONE;
}

mi_cmd_result mi_cmd_target_file_delete(char*, char** argv, int argc) {
  char** words = file_words("mi_cmd_target_file_delete", argc, argv, 1, "REMOTE_FILE");
  remote_file_delete(words[0], 0);
  return MI_RESULT_DONE;
}
