// The per-member actions of `t`, `p` and `x`, and applying an action to members by name.
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <sys/stat.h>

#include "support/xexit.h"
#include "vennik/bundo/bundo.h"
#include "vennik/common/common.h"
#include "vennik/common/replace_output.h"

namespace {

constexpr zel_size_type kCopyBlock = 8192;

struct stat member_status_or_die(zel* member) {
  struct stat status;
  if (zel_stat_arch_elt(member, &status) != 0)
    fatal_message("internal stat error on %s", member->filename);
  return status;
}

const char* archive_name_of(zel* member) {
  return member->containing_archive != nullptr ? member->containing_archive->filename
                                               : member->filename;
}

}  // namespace

void for_each_named_member(zel* archive, void (*action)(zel*), char** names, int count) {
  if (count == 0) {
    for (zel* member = archive->archive_next; member != nullptr; member = member->archive_next)
      action(member);
    return;
  }
  for (int i = 0; i < count; ++i) {
    const char* wanted = member_name_for_archive(names[i], archive);
    bool found = false;
    int matches = 0;
    for (zel* member = archive->archive_next; member != nullptr; member = member->archive_next) {
      if (member->filename == nullptr) {
        struct stat status;
        zel_stat_arch_elt(member, &status);
        if (member->filename == nullptr) continue;
      }
      if (strcmp(member->filename, wanted) != 0) continue;
      if (settings.instance_mode && ++matches != settings.instance_count) continue;
      action(member);
      found = true;
    }
    if (!found) {
      fflush(stdout);
      fprintf(stderr, "no entry %s in archive\n", names[i]);
    }
  }
}

void print_member_line(zel* member) { print_member_listing_line(stdout, member, settings.verbose); }

void print_member_contents(zel* member) {
  struct stat status = member_status_or_die(member);
  if (settings.verbose) printf("\n<%s>\n\n", member->filename);
  char buffer[kCopyBlock];
  for (off_t left = status.st_size; left > 0;) {
    zel_size_type amount = left < static_cast<off_t>(kCopyBlock) ? left : kCopyBlock;
    if (zel_bread_original(buffer, amount, status.st_size - left, member) != amount)
      fatal_message("%s is not a valid archive", archive_name_of(member));
    if (fwrite(buffer, 1, amount, stdout) != amount) fatal_message("stdout: %s", strerror(errno));
    left -= amount;
  }
  if (fflush(stdout) != 0) fatal_message("stdout: %s", strerror(errno));
}

void extract_member(zel* member) {
  const char* name = member->filename;
  if (!is_safe_member_name(name)) {
    warn_message("not extracting member `%s': its name leaves the current directory", name);
    return;
  }
  struct stat status = member_status_or_die(member);
  if (settings.verbose) printf("x - %s\n", name);

  FILE* out = nullptr;
  auto open_output = [&] {
    out = fopen(name, "wb");
    if (out == nullptr) {
      perror(name);
      xexit(1);
    }
    // Only a file this run opened is removed by a failure from here on.
    set_pending_extraction(name, out);
  };
  if (status.st_size == 0) open_output();
  char buffer[kCopyBlock];
  for (off_t left = status.st_size; left > 0;) {
    zel_size_type amount = left < static_cast<off_t>(kCopyBlock) ? left : kCopyBlock;
    if (zel_bread_original(buffer, amount, status.st_size - left, member) != amount)
      fatal_message("%s is not a valid archive", archive_name_of(member));
    if (out == nullptr) open_output();
    if (fwrite(buffer, 1, amount, out) != amount) fatal_message("%s: %s", name, strerror(errno));
    left -= amount;
  }
  set_pending_extraction(name);
  if (fclose(out) != 0) fatal_message("%s: %s", name, strerror(errno));
  set_pending_extraction(nullptr);

  // Set-id and sticky bits stored in an archive never reach the disk.
  chmod(name, status.st_mode & 0777);
  if (settings.keep_dates) {
    struct stat times = {};
    times.st_atim.tv_sec = status.st_mtime;
    times.st_mtim.tv_sec = status.st_mtime;
    copy_file_times(name, &times);
  }
}
