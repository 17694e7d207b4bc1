// Yes/no questions. With input that is not a terminal, or with "confirm" off, a question
// takes its default answer; the former still shows the question and the answer taken.
#include <cstdio>

#include "dorv/errors/errors.h"
#include "dorv/shell/interps.h"
#include "dorv/output/pager.h"
#include "dorv/target/target.h"
#include "dorv/shell/top.h"
#include "dorv/output/ui_file.h"
#include "dorv/text/utils.h"

namespace {

// Settles yes/no questions for query, nquery and yquery, which differ in defchar alone: '\0' marks
// no default, 'y' or 'n' puts one in brackets. The result is 1 for yes and 0 for no. Cases that
// need no typing are settled first, then the hook, and last a loop that asks until the first
// character of a line decides. args can be walked once, so each path uses it once.
int defaulted_query(const char* ctlstr, char defchar, va_list args) {
  int def_value;
  char def_answer, not_def_answer;
  const char *y_string, *n_string;

  if (defchar == '\0') {
    def_value = 1;
    def_answer = 'Y';
    not_def_answer = 'N';
    y_string = "y";
    n_string = "n";
  } else if (defchar == 'y') {
    def_value = 1;
    def_answer = 'Y';
    not_def_answer = 'N';
    y_string = "[y]";
    n_string = "n";
  } else {
    def_value = 0;
    def_answer = 'N';
    not_def_answer = 'Y';
    y_string = "y";
    n_string = "[n]";
  }

  if (!caution) return def_value;

  if (!input_from_terminal_p()) {
    wrap_here("");
    vfprintf_filtered(dorv_stdout, ctlstr, args);
    printf_filtered(_("(%s or %s) [answered %c; input not from terminal]\n"), y_string, n_string,
                    def_answer);
    dorv_flush(dorv_stdout);
    return def_value;
  }

  if (deprecated_query_hook != nullptr) return deprecated_query_hook(ctlstr, args);

  // Formatted once up front, because the loop may print the question several times and args cannot
  // be read again.
  char* question = xstrvprintf(ctlstr, args);
  cleanup* old = make_cleanup(xfree, question);
  int retval;
  for (;;) {
    wrap_here("");
    dorv_flush(dorv_stdout);
    if (annotation_level > 1) printf_filtered("\n\032\032pre-query\n");
    fputs_filtered(question, dorv_stdout);
    printf_filtered(_("(%s or %s) "), y_string, n_string);
    if (annotation_level > 1) printf_filtered("\n\032\032query\n");
    wrap_here("");
    dorv_flush(dorv_stdout);

    int answer = fgetc(stdin);
    // Clears a sticky end-of-file state, so that a later read tries the input again.
    clearerr(stdin);
    if (answer == EOF) {
      printf_filtered(_("EOF [assumed %c]\n"), def_answer);
      retval = def_value;
      break;
    }
    // The rest of the line is read and dropped.
    int ans2 = answer;
    while (ans2 != EOF && ans2 != '\n' && ans2 != '\r') {
      ans2 = fgetc(stdin);
      clearerr(stdin);
    }
    // Lower case becomes upper case by taking off octal 40, which is 32: 'y' is 121 and becomes
    // 89, 'Y'.
    if (answer >= 'a') answer -= 040;
    if (answer == not_def_answer) {
      retval = !def_value;
      break;
    }
    // A bare Return counts when a default was marked; for query it leads to another round.
    if (answer == def_answer || (defchar != '\0' && (answer == '\n' || answer == '\r'))) {
      retval = def_value;
      break;
    }
    printf_filtered(_("Please answer %s or %s.\n"), y_string, n_string);
  }
  if (annotation_level > 1) printf_filtered("\n\032\032post-query\n");
  do_cleanups(old);
  return retval;
}

}  // namespace

int query(const char* ctlstr, ...) {
  va_list args;
  va_start(args, ctlstr);
  int ret = defaulted_query(ctlstr, '\0', args);
  va_end(args);
  return ret;
}

int nquery(const char* ctlstr, ...) {
  va_list args;
  va_start(args, ctlstr);
  int ret = defaulted_query(ctlstr, 'n', args);
  va_end(args);
  return ret;
}

int yquery(const char* ctlstr, ...) {
  va_list args;
  va_start(args, ctlstr);
  int ret = defaulted_query(ctlstr, 'y', args);
  va_end(args);
  return ret;
}
