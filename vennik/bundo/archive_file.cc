// Opening an archive with all its members chained, naming and placing members, writing
// the chain back through a temporary file, and the exit clean-up that removes whatever
// output a failed run left half made.
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <string>
#include <sys/stat.h>
#include <vector>

#include "support/paths.h"
#include "support/xexit.h"
#include "support/xmalloc.h"
#include "support/xstring.h"
#include "vennik/bundo/bundo.h"
#include "vennik/common/common.h"
#include "vennik/common/replace_output.h"
#include "zel/archive/archive.h"

archiver_settings settings;

namespace {

// The output being produced (a temporary file), and an archive this run created, which
// stays pending beside the temporary that is written to replace it until the replacement
// is done. The names are owned here.
struct pending_output {
  char* name = nullptr;
  zel* output = nullptr;
  FILE* stream = nullptr;
  char* created_archive = nullptr;
} pending;

// A file being extracted, held apart: the script mode extracts while its own temporary
// output is pending, and that must stay pending once the extraction is done.
struct pending_extraction {
  char* name = nullptr;
  FILE* stream = nullptr;
} extracting;

// Held through pointers that are never freed, so that what they hold stays reachable
// until the process ends, whichever way it ends.
std::deque<std::string>& kept_names() {
  static auto* names = new std::deque<std::string>;
  return *names;
}
std::vector<zel*>& member_files() {
  static auto* files = new std::vector<zel*>;
  return *files;
}

}  // namespace

const char* keep_name(std::string_view name) { return kept_names().emplace_back(name).c_str(); }

zel* open_member_file(const char* file_name) {
  zel* file = zel_openr(file_name, nullptr);
  if (file != nullptr) member_files().push_back(file);
  return file;
}

void set_pending_output(const char* name, zel* output, FILE* stream) {
  free(pending.name);
  pending.name = name != nullptr ? xstrdup(name) : nullptr;
  pending.output = output;
  pending.stream = stream;
}

void clear_pending_output() {
  free(pending.name);
  free(pending.created_archive);
  pending = {};
}

void set_pending_extraction(const char* name, FILE* stream) {
  free(extracting.name);
  extracting.name = name != nullptr ? xstrdup(name) : nullptr;
  extracting.stream = stream;
}

void cleanup_archive_output() {
  if (extracting.name != nullptr) {
    if (extracting.stream != nullptr) fclose(extracting.stream);
    unlink_if_ordinary(extracting.name);
  }
  set_pending_extraction(nullptr);
  if (pending.name != nullptr) {
    if (pending.output != nullptr) zel_cache_close(pending.output);
    if (pending.stream != nullptr) fclose(pending.stream);
    unlink_if_ordinary(pending.name);
  }
  if (pending.created_archive != nullptr) unlink_if_ordinary(pending.created_archive);
  clear_pending_output();
}

zel* open_archive_file(const char* archive_name, const char* file_name) {
  zel_set_error(zel_error_none);
  const char* target = nullptr;
  struct stat status;
  if (stat(archive_name, &status) != 0) {
    if (errno != ENOENT) {
      zel_set_error(zel_error_system_call);
      fatal_library_error(archive_name);
    }
    if (!settings.may_create) {
      int hold = errno;
      fflush(stdout);
      fprintf(stderr, "%s: ", program_name);
      errno = hold;
      perror(archive_name);
      if (!settings.is_interactive) xexit(9);
      return nullptr;
    }
    // A new archive takes the format of the first file put into it.
    if (file_name != nullptr) {
      zel* first = zel_openr(file_name, nullptr);
      if (first != nullptr) {
        if (zel_check_format(first, zel_object)) target = first->target->name;
        zel_close(first);
      }
    }
    zel* created = zel_openw(archive_name, target);
    if (created == nullptr || !zel_set_format(created, zel_archive) || !zel_close(created))
      fatal_library_error(archive_name);
    if (!settings.quiet_create) warn_message("creating %s", archive_name);
    free(pending.created_archive);
    pending.created_archive = xstrdup(archive_name);
  }

  zel* archive = zel_openr(archive_name, target);
  if (archive == nullptr) fatal_library_error(archive_name);
  char** matching = nullptr;
  if (!zel_check_format_matches(archive, zel_archive, &matching)) {
    report_unrecognised_file(archive_name, matching);
    xexit(1);
  }

  zel** link = &archive->archive_next;
  zel* previous = nullptr;
  while (zel* member = zel_openr_next_archived_file(archive, previous)) {
    *link = member;
    link = &member->archive_next;
    previous = member;
  }
  *link = nullptr;
  if (zel_get_error() != zel_error_no_more_archived_files) fatal_library_error(archive_name);
  return archive;
}

const char* member_name_for_archive(const char* file_name, zel* archive) {
  const char* name = file_name;
  // Cut names are written in the traditional format, which keeps no directory part: the
  // name compared is the one stored.
  if (!settings.full_paths || settings.truncate_names) {
    const char* slash = strrchr(file_name, '/');
    if (slash != nullptr) name = slash + 1;
  }
  if (settings.truncate_names && archive != nullptr) {
    size_t limit = archive->target->ar_max_namelen;
    if (strlen(name) > limit) return keep_name(std::string_view(name, limit));
  }
  return name;
}

zel** find_insert_position(zel** link, insert_kind default_kind, const char* default_name) {
  insert_kind kind = default_kind;
  const char* name = default_name;
  if (settings.position_kind != pos_default) {
    kind = settings.position_kind;
    name = settings.position_member;
  }
  if (kind != pos_end) {
    for (zel** at = link; *at != nullptr; at = &(*at)->archive_next) {
      const char* stored = (*at)->filename;
      if (stored != nullptr && strcmp(stored, name) == 0)
        return kind == pos_before ? at : &(*at)->archive_next;
    }
  }
  while (*link != nullptr) link = &(*link)->archive_next;
  return link;
}

void rewrite_archive(zel* archive) {
  char* archive_name = xstrdup(archive->filename);
  char* temp_name = nullptr;
  zel* output = zel_open_replacement(archive_name, archive->target->name, &temp_name);
  if (output == nullptr) fatal_library_error("could not create temporary file whilst writing archive");
  set_pending_output(temp_name, output);
  if (!zel_set_format(output, zel_archive)) fatal_library_error(archive_name);
  output->has_armap = settings.index_choice != -1;
  if (settings.truncate_names) output->flags |= ZEL_TRADITIONAL_FORMAT;
  if (settings.full_paths) output->flags |= ZEL_ARCHIVE_FULL_PATH;
  if (!zel_set_archive_head(output, archive->archive_next)) fatal_library_error(archive_name);
  // The close may free the record even when it fails: only the name stays pending.
  set_pending_output(temp_name);
  if (!zel_close(output)) fatal_library_error(archive_name);
  set_pending_output(nullptr);

  zel_close(archive);
  int result = replace_output_file(temp_name, archive_name, false);
  free(temp_name);
  free(archive_name);
  if (result != 0) xexit(1);
  clear_pending_output();
}

int update_index_only(const char* archive_name) {
  if (regular_file_size(archive_name) < 1) return 1;
  settings.index_choice = 1;
  zel* archive = open_archive_file(archive_name, nullptr);
  if (archive == nullptr) xexit(1);
  rewrite_archive(archive);
  return 0;
}
