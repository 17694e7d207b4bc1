#include "dorv/tests/test_env.h"

#include <climits>

#include "dorv/cli/command.h"
#include "dorv/errors/errors.h"
#include "dorv/output/pager.h"
#include "dorv/shell/top.h"
#include "dorv/output/ui_file.h"
#include "dorv/output/ui_out.h"
#include "dorv/text/utils.h"

namespace ixo::dorv::test {

void reset_output() {
  static bool ready = false;
  if (!ready) {
    dorv_stdout = mem_fileopen();
    dorv_stderr = mem_fileopen();
    dorv_stdlog = dorv_stderr;
    init_cmd_lists();
    initialize_utils();
    // Texts that go through structured output (help summaries) reach dorv_stdout.
    uiout = cli_out_new(dorv_stdout);
    ready = true;
  }
  // No input stream outside a user command counts as a terminal: questions go to the
  // query hook that a test installs.
  instream = nullptr;
  warning_pre_print = "warning: ";
  set_screen(UINT_MAX, UINT_MAX);
  ui_file_rewind(dorv_stdout);
  ui_file_rewind(dorv_stderr);
}

std::string take(ui_file* stream) {
  long length;
  char* text = ui_file_xstrdup(stream, &length);
  std::string result(text, length);
  xfree(text);
  ui_file_rewind(stream);
  return result;
}

std::string take_stdout() {
  wrap_here("");
  return take(dorv_stdout);
}
std::string take_stderr() { return take(dorv_stderr); }

void set_screen(unsigned width, unsigned height) {
  wrap_here("");
  chars_per_line = width;
  lines_per_page = height;
  set_width();
  reinitialize_more_filter();
}

}  // namespace ixo::dorv::test
