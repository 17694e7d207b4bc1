// The annotations of error and quit messages.
#include "dorv/annotate.h"

#include "dorv/defs.h"
#include "dorv/pager.h"
#include "dorv/ui_file.h"

// Writes the front-end markers for errors and quits, each only when annotation_level exceeds 1;
// error-begin goes to dorv_stderr, the other two through printf_filtered.
void annotate_error_begin() {
  if (annotation_level > 1) fprintf_filtered(dorv_stderr, "\n\032\032error-begin\n");
}

void annotate_error() {
  if (annotation_level > 1) printf_filtered("\n\032\032error\n");
}

void annotate_quit() {
  if (annotation_level > 1) printf_filtered("\n\032\032quit\n");
}

void _initialize_annotate() {}
