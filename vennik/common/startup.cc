// Start-up and per-file steps that the object-file utilities share: the program name,
// '@' file arguments, the library and its default target; the demangling style option;
// the report of an unrecognised file; the walk over an archive's members.
#include <cstdlib>

#include "support/argv.h"
#include "support/demangle.h"
#include "support/xmalloc.h"
#include "vennik/common/common.h"

void start_utility(int* argc, char*** argv) {
  program_name = (*argv)[0];
  set_alloc_program_name(program_name);
  expandargv(argc, argv);
  zel_init();
  set_default_target_or_die();
}

void set_demangling_style_or_die(const char* style_name) {
  demangling_style style = cplus_demangle_name_to_style(style_name);
  if (style == unknown_demangling) fatal_message("unknown demangling style `%s'", style_name);
  cplus_demangle_set_style(style);
}

void report_unrecognised_file(const char* name, char** matching) {
  report_library_error(name);
  if (zel_get_error() == zel_error_ambiguous_format) list_matching_target_names(matching);
  free(matching);
}

bool walk_archive_members(zel* archive, const std::function<void(zel*)>& visit,
                          const std::function<void()>& before_close) {
  bool ok = true;
  zel* previous = nullptr;
  auto close_previous = [&] {
    if (previous == nullptr) return;
    if (before_close) before_close();
    zel_close(previous);
  };
  for (;;) {
    zel_set_error(zel_error_none);
    zel* member = zel_openr_next_archived_file(archive, previous);
    if (member == nullptr) {
      ok = zel_get_error() == zel_error_no_more_archived_files;
      break;
    }
    visit(member);
    close_previous();
    previous = member;
  }
  // Keep the walk's error for the caller's report across the last close.
  zel_error_type error = zel_get_error();
  close_previous();
  zel_set_error(error);
  return ok;
}
