// The --help and version texts.
#include <cstdlib>
#include <cstring>

#include "vinder/config.h"
#include "vinder/emul/emulation.h"
#include "vinder/option_table.h"
#include "vinder/options.h"
#include "zel/target.h"

namespace {

// Prints the help and version texts. In vinder_options a row with a doc text opens a group, and
// the rows after it without one are further spellings of the same option. print_linker_help finds
// each group, print_forms writes its spellings and returns their width, and pad_to_column uses
// that width to line up the doc text.
constexpr int help_column = 30;

// Prints the forms of the rows [first, end) of the table, returning the width printed.
int print_forms(FILE* f, unsigned first, unsigned end) {
  int width = fprintf(f, "  ");
  const char* comma = "";
  for (unsigned j = first; j < end; ++j) {
    const vinder_option& o = vinder_options[j];
    if (!o.shortopt) continue;
    width += fprintf(f, "%s-%c", comma, o.shortopt);
    if (o.arg) {
      // An optional argument is shown joined to the letter, another one after a space.
      if (o.opt.has_arg != optional_argument) width += fprintf(f, " ");
      width += fprintf(f, "%s", o.arg);
    }
    comma = ", ";
  }
  // Long names follow in a second pass, sharing comma with the first so that the list reads as
  // one.
  for (unsigned j = first; j < end; ++j) {
    const vinder_option& o = vinder_options[j];
    if (!o.opt.name || o.control == NO_HELP) continue;
    width += fprintf(f, "%s-%s%s", comma, o.control == ONE_DASH ? "" : "-", o.opt.name);
    if (o.arg) width += fprintf(f, " %s", o.arg);
    comma = ", ";
  }
  return width;
}

void pad_to_column(FILE* f, int width) {
  // Width 29 gets one space; width 30 gets a new line and 30 spaces, so text and forms do not
  // touch.
  if (width >= help_column) {
    fputc('\n', f);
    width = 0;
  }
  do {
    fputc(' ', f);
  } while (++width < help_column);
}

}  // namespace

void print_linker_help(FILE* f) {
  fprintf(f, "Usage: %s [options] file...\n", program_name);
  fprintf(f, "Options:\n");
  for (unsigned i = 0; i < vinder_option_count; ++i) {
    // Rows without a doc were already printed with their group.
    if (!vinder_options[i].doc) continue;
    unsigned end = i + 1;
    while (end < vinder_option_count && !vinder_options[end].doc) ++end;
    int width = print_forms(f, i, end);
    pad_to_column(f, width);
    fprintf(f, "%s\n", vinder_options[i].doc);
  }
  fprintf(f, "  @FILE");
  // "  @FILE" is 7 characters wide.
  pad_to_column(f, 7);
  fprintf(f, "Read options from FILE\n");
  fprintf(f, "%s: supported targets:", program_name);
  const char** targets = zel_target_list();
  for (const char** t = targets; *t; ++t) fprintf(f, " %s", *t);
  // Only the array is freed here, not the names it points to.
  free(targets);
  fprintf(f, "\n");
  fprintf(f, "%s: supported emulations: ", program_name);
  list_emulations(f);
  fprintf(f, "\n");
  fprintf(f, "%s: emulation specific options:\n", program_name);
  list_emulation_options(f);
  fprintf(f, "\n");
  fprintf(f, "Report bugs to %s\n", vinder::bug_address);
}

void print_linker_version(int flags) {
  printf("Ixo vinder %s\n", vinder::version_text);
  if (flags & 2) {
    printf("Copyright (c) the Ixo developers.\n"
           "This program is free software; you may redistribute it under the terms of\n"
           "the license that comes with Ixo.\n"
           "This program has absolutely no warranty.\n");
  }
  if (flags & 1) {
    printf("  Supported emulations:\n");
    for (auto* const* e = vinder_emulations; *e; ++e) printf("   %s\n", (*e)->emulation_name);
  }
}
