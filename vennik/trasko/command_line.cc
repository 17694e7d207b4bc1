// The two command lines: `strip`'s options and driver, which strips each file in place
// (or into -o), and `trasko`'s, which copies one file to another or over itself. Both
// write the shared settings, then copy through copy_one_file, and put a temporary output
// in place with replace_output_file.
#include <getopt.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>

#include "support/argv.h"
#include "support/paths.h"
#include "support/temp_file.h"
#include "support/xexit.h"
#include "support/xmalloc.h"
#include "vennik/common/common.h"
#include "vennik/common/replace_output.h"
#include "vennik/trasko/copier.h"
#include "vennik/trasko/file_copy.h"
#include "vennik/trasko/options.h"

namespace {

// A copy written to a name of its own is executable wherever its input is (as far as the
// file-creation mask allows): the output's flags make it executable only for a program
// at a fixed address, and a position-independent program reads as a shared object.
void keep_execute_permission(const char* input, const char* output) {
  struct stat in;
  if (stat(input, &in) == 0) add_execute_permission(output, in.st_mode & 0111);
}

// Whether `a` and `b` name one file (a second name, "./a.o", a hard link).
bool same_file(const char* a, const char* b) {
  if (strcmp(a, b) == 0) return true;
  struct stat sa, sb;
  return stat(a, &sa) == 0 && stat(b, &sb) == 0 && sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
}

// A temporary file beside `path`, created exclusively, mode 0600, and kept open.
bool make_temporary_output(const char* path, output_file* out) {
  char* name = temp_template_in_dir(path);
  int fd = make_unique_temp_file(name, 0);
  if (fd < 0) {
    free(name);
    return false;
  }
  out->made_name = name;
  free(name);
  out->name = out->made_name.c_str();
  out->fd = fd;
  out->created = true;
  add_pending_path(out->made_name, false);
  return true;
}

// Removes what this run wrote of a failed copy; an output it never opened (the input
// was missing, or not an object) is left as it was.
void discard_output(output_file* out) {
  if (out->fd >= 0) close(out->fd);
  out->fd = -1;
  if (!out->created) return;
  unlink_if_ordinary(out->name);
  remove_pending_path(out->name);
}

[[noreturn]] void strip_main(int argc, char** argv) {
  copier_options options = parse_strip_options(argc, argv);
  if (settings.strip == STRIP_UNDEF && settings.discard_locals == LOCALS_UNDEF &&
      settings.strip_specific.empty())
    settings.strip = STRIP_ALL;
  if (options.output_target == nullptr) options.output_target = options.input_target;
  int files = argc - optind;
  if (files == 0 || (options.output_file != nullptr && files > 1)) strip_usage(stderr, 1);

  for (int i = optind; i < argc; ++i) {
    const char* input = argv[i];
    int remembered = copier_status;
    if (regular_file_size(input) < 1) {
      copier_status = 1;
      continue;
    }
    struct stat times;
    bool have_times = settings.preserve_dates && stat(input, &times) == 0;
    output_file out;
    bool temporary = options.output_file == nullptr || same_file(options.output_file, input);
    if (!temporary) {
      out.name = options.output_file;
    } else if (!make_temporary_output(input, &out)) {
      warn_message("could not create temporary file to hold stripped copy of '%s'", input);
      copier_status = 1;
      continue;
    } else {
      out.final_name = input;
    }
    copier_status = 0;
    copy_one_file(input, &out, options.input_target, options.output_target);
    if (copier_status != 0) {
      discard_output(&out);
      continue;
    }
    if (!temporary) keep_execute_permission(input, out.name);
    if (have_times) copy_file_times(out.name, &times);
    remove_pending_path(out.name);
    if (temporary) {
      const char* to = options.output_file != nullptr ? options.output_file : input;
      if (replace_output_file(out.name, to, settings.preserve_dates) != 0) remembered = 1;
    }
    copier_status = remembered;
  }
  xexit(copier_status);
}

[[noreturn]] void copy_main(int argc, char** argv) {
  copier_options options = parse_copy_options(argc, argv);
  if (settings.copy_byte >= settings.interleave) fatal_message("byte number must be less than interleave");
  int files = argc - optind;
  if (files < 1 || files > 2) copy_usage(stderr, 1);
  const char* input = argv[optind];
  const char* output = files == 2 ? argv[optind + 1] : nullptr;
  if (settings.strip == STRIP_UNDEF && settings.discard_locals == LOCALS_UNDEF) settings.strip = STRIP_NONE;
  if (options.output_target == nullptr) options.output_target = options.input_target;

  if (settings.binary_architecture != nullptr) {
    if (options.input_target != nullptr && strcmp(options.input_target, "binary") == 0) {
      const zel_arch_info* arch = zel_scan_arch(settings.binary_architecture);
      if (arch == nullptr) fatal_message("architecture %s unknown", settings.binary_architecture);
      zel_external_binary_architecture = arch->arch;
      zel_external_machine = arch->mach;
    } else {
      warn_message("Warning: input target 'binary' required for binary architecture parameter.");
      warn_message(" Argument %s ignored", settings.binary_architecture);
    }
  }
  struct stat times;
  if (settings.preserve_dates && stat(input, &times) != 0)
    fatal_message("warning: could not locate '%s'.  System error message: %s", input, strerror(errno));

  output_file out;
  bool temporary = output == nullptr || same_file(output, input);
  if (temporary) {
    if (!make_temporary_output(input, &out))
      fatal_message("warning: could not create temporary file whilst copying '%s', (error: %s)", input,
                    strerror(errno));
    out.final_name = output != nullptr ? output : input;
  } else {
    out.name = output;
  }
  copy_one_file(input, &out, options.input_target, options.output_target);
  if (copier_status != 0) {
    discard_output(&out);
  } else {
    if (!temporary) keep_execute_permission(input, out.name);
    if (settings.preserve_dates) copy_file_times(out.name, &times);
    remove_pending_path(out.name);
    if (temporary && replace_output_file(out.name, input, settings.preserve_dates) != 0) copier_status = 1;
  }
  if (settings.change_warn) {
    for (const auto& r : section_requests) {
      if (r->used) continue;
      if (r->change_vma != CHANGE_IGNORE)
        warn_message("%s %s%c0x%08lx never used", "--change-section-vma", r->name.c_str(),
                     r->change_vma == CHANGE_SET ? '=' : '+', static_cast<unsigned long>(r->vma_val));
      if (r->change_lma != CHANGE_IGNORE)
        warn_message("%s %s%c0x%08lx never used", "--change-section-lma", r->name.c_str(),
                     r->change_lma == CHANGE_SET ? '=' : '+', static_cast<unsigned long>(r->lma_val));
    }
  }
  xexit(copier_status);
}

// Strip mode when the whole invocation name is longer than four characters and ends in
// "strip".
bool name_says_strip(const char* invocation) {
  size_t len = strlen(invocation);
  return len > 4 && strcmp(invocation + len - 5, "strip") == 0;
}

}  // namespace

int main(int argc, char** argv) {
  program_name = argv[0];
  set_alloc_program_name(program_name);
  expandargv(&argc, &argv);
  zel_init();
  set_default_target_or_die();
  register_exit_cleanup(cleanup_copier_output);
  bool strip_mode = copier_mode_flag > 0 || (copier_mode_flag < 0 && name_says_strip(argv[0]));
  if (strip_mode) strip_main(argc, argv);
  copy_main(argc, argv);
}
