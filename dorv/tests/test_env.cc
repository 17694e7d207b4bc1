#include "dorv/tests/test_env.h"

#include <climits>
#include <cstdarg>
#include <cstdio>

#include "dorv/cli/command.h"
#include "dorv/errors/errors.h"
#include "dorv/output/pager.h"
#include "dorv/shell/interps.h"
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

namespace {
// Keeps the first question of an internal problem and answers no.
std::string last_question;
int refuse(const char* format, va_list args) {
  char buf[1024];
  va_list copy;
  va_copy(copy, args);
  vsnprintf(buf, sizeof buf, format, copy);
  va_end(copy);
  if (last_question.empty()) last_question = buf;
  return 0;
}
}  // namespace

std::string internal_error_of(void (*body)(void*), void* context) {
  last_question.clear();
  auto saved_hook = deprecated_query_hook;
  deprecated_query_hook = refuse;
  bool thrown = false;
  bool an_error = false;
  try {
    body(context);
  } catch (const dorv_exception& e) {
    thrown = true;
    an_error = e.reason == REASON_ERROR;
  }
  deprecated_query_hook = saved_hook;
  if (!thrown) return "nothing thrown";
  if (!an_error) return "not an error";
  // "FILE:LINE: internal-error: MESSAGE\nA problem internal to DORV ..."
  size_t start = last_question.find(": internal-error: ");
  size_t end = last_question.find("\nA problem internal to DORV has been detected,\n"
                                  "further debugging may prove unreliable.\nQuit this debugging session? ");
  if (start == std::string::npos || end == std::string::npos) return "bad report: " + last_question;
  return last_question.substr(start + 18, end - start - 18);
}

void set_screen(unsigned width, unsigned height) {
  wrap_here("");
  chars_per_line = width;
  lines_per_page = height;
  set_width();
  reinitialize_more_filter();
}

}  // namespace ixo::dorv::test
