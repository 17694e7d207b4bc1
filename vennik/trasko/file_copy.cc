// Copying one file: a plain object or core file through copy_one_object, an archive
// member by member through a temporary directory beside the output, with members that
// are not objects copied as raw bytes. Every path made on the way is pending until the
// copy is done, so that a fatal exit leaves none of them behind.
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <string>

#include "support/paths.h"
#include "vennik/common/common.h"
#include "vennik/common/replace_output.h"
#include "vennik/trasko/copier.h"
#include "vennik/trasko/file_copy.h"

namespace {

struct pending_path {
  std::string path;
  bool is_directory;
};
std::vector<pending_path> pending;  // newest last

constexpr zel_size_type kCopyBlock = 8192;

// Opens the output: through the descriptor that created it when there is one (the
// descriptor then belongs to the output), else by name; an output opened by name is
// this run's from then on, and pending until the copy is done.
// A failure is reported and sets the status.
zel* open_output(output_file* out, const char* target) {
  bool by_name = out->fd < 0;
  zel* output = by_name ? zel_openw(out->name, target) : zel_fopen(out->name, target, "w", out->fd);
  if (output == nullptr) {
    report_library_error(out->name);
    copier_status = 1;
    return nullptr;
  }
  out->fd = -1;
  if (by_name && !out->created) add_pending_path(out->name, false);
  out->created = true;
  return output;
}

// A member that is not an object goes into the output archive byte for byte.
bool copy_unknown_member(zel* member, const char* copy_name, const char* output_target) {
  zel* out = zel_openw(copy_name, output_target);
  if (out == nullptr) {
    report_library_error(copy_name);
    return false;
  }
  bool ok = false;
  struct stat status;
  if (zel_stat_arch_elt(member, &status) != 0) {
    report_library_error(zel_get_archive_filename(member));
  } else if (status.st_size < 0) {
    warn_message("stat returns negative size for `%s'", zel_get_archive_filename(member));
  } else if (zel_seek(member, 0, SEEK_SET) == 0) {
    if (settings.verbose)
      printf("copy from `%s' [unknown] to `%s' [unknown]\n", zel_get_archive_filename(member), copy_name);
    std::vector<char> buffer(kCopyBlock);
    ok = true;
    for (off_t left = status.st_size; left > 0 && ok;) {
      zel_size_type amount = std::min<off_t>(left, kCopyBlock);
      if (zel_bread(buffer.data(), amount, member) != amount) {
        report_library_error(zel_get_archive_filename(member));
        ok = false;
      } else if (zel_bwrite(buffer.data(), amount, out) != amount) {
        report_library_error(copy_name);
        ok = false;
      }
      left -= amount;
    }
    // Set-id and sticky bits stored in an archive never reach the disk.
    if (ok) chmod(copy_name, status.st_mode & 0777);
  }
  if (!zel_close_all_done(out)) {
    report_library_error(copy_name);
    ok = false;
  }
  return ok;
}

struct archive_cleanup {
  std::string path;
  zel* reopened;
  bool is_directory;
};

void copy_archive(zel* input, zel* output, const char* output_target, bool target_given) {
  char* dir_name = make_temp_dir_near(output->filename);
  if (dir_name == nullptr)
    fatal_message("cannot create tempdir for archive copying (error: %s)", strerror(errno));
  std::string dir = dir_name;
  free(dir_name);
  add_pending_path(dir, true);
  std::vector<archive_cleanup> cleanups;  // newest last
  // The library keeps the names its files are opened with: they live here, unmoved, until
  // the copy is done.
  std::deque<std::string> file_names;
  auto remove_all = [&] {
    for (auto it = cleanups.rbegin(); it != cleanups.rend(); ++it) {
      if (it->reopened != nullptr) zel_close(it->reopened);
      if (it->is_directory)
        rmdir(it->path.c_str());
      else
        unlink_if_ordinary(it->path.c_str());
      remove_pending_path(it->path);
    }
    rmdir(dir.c_str());
    remove_pending_path(dir);
  };
  // A failed copy drops the unwritten output (its members are the reopened copies,
  // closed by remove_all) and the input with it.
  auto abandon = [&](zel* member) {
    if (member != nullptr) zel_close(member);
    output->archive_head = nullptr;
    zel_close_all_done(output);
    zel_close(input);
    remove_all();
  };

  output->has_armap = input->has_armap;
  if (!zel_set_format(output, input->format)) {
    report_library_error(output->filename);
    copier_status = 1;
    abandon(nullptr);
    return;
  }

  zel** link = &output->archive_head;
  zel_set_error(zel_error_none);
  zel* member = zel_openr_next_archived_file(input, nullptr);
  while (member != nullptr && copier_status == 0) {
    const char* stored = member->filename;
    if (!is_safe_member_name(stored)) {
      warn_message("not copying member `%s': its name leaves the archive's directory", stored);
      copier_status = 1;
      break;
    }
    std::string copy_name = dir + "/" + stored;
    struct stat exists_status;
    if (stat(copy_name.c_str(), &exists_status) == 0) {
      // A second member of the same name goes into a directory of its own.
      char* nested = make_temp_dir_near(copy_name.c_str());
      if (nested == nullptr)
        fatal_message("cannot create tempdir for archive copying (error: %s)", strerror(errno));
      cleanups.push_back({nested, nullptr, true});
      add_pending_path(nested, true);
      copy_name = std::string(nested) + "/" + stored;
      free(nested);
    }
    struct stat member_status;
    bool times_known = false;
    if (settings.preserve_dates) {
      times_known = zel_stat_arch_elt(member, &member_status) == 0;
      if (!times_known) warn_message("internal stat error on %s", stored);
    }
    cleanups.push_back({copy_name, nullptr, false});
    add_pending_path(copy_name, false);

    bool ok;
    if (zel_check_format(member, zel_object)) {
      const char* target = target_given ? output_target : member->target->name;
      zel* out = zel_openw(file_names.emplace_back(copy_name).c_str(), target);
      if (out == nullptr) {
        report_library_error(copy_name.c_str());
        copier_status = 1;
        break;
      }
      copier_output_name = stored;
      ok = copy_one_object(member, out);
      copier_output_name = nullptr;
      if (ok) {
        bool reported = copier_status != 0 && out->output_failed;
        if (!zel_close(out)) {
          if (!reported) report_library_error(copy_name.c_str());
          // A failed close keeps the record.
          zel_close_all_done(out);
          ok = false;
        }
      } else {
        // A failed copy is not written: it would stop again with the same message.
        zel_close_all_done(out);
        if (zel_get_arch(member) == zel_arch_unknown)
          ok = copy_unknown_member(member, copy_name.c_str(), output_target);
      }
    } else {
      warn_message("Unable to recognise the format of the input file `%s'", zel_get_archive_filename(member));
      ok = copy_unknown_member(member, copy_name.c_str(), output_target);
    }
    if (!ok) {
      unlink_if_ordinary(copy_name.c_str());
      copier_status = 1;
      break;
    }
    if (times_known) copy_file_times(copy_name.c_str(), &member_status);
    zel* reopened = zel_openr(file_names.emplace_back(copy_name).c_str(), output_target);
    if (reopened == nullptr) {
      report_library_error(copy_name.c_str());
      copier_status = 1;
      break;
    }
    cleanups.back().reopened = reopened;
    *link = reopened;
    link = &reopened->archive_next;
    zel* next = zel_openr_next_archived_file(input, member);
    zel_error_type error = zel_get_error();
    zel_close(member);
    member = next;
    zel_set_error(error);
  }
  *link = nullptr;
  // The walk ends at the last member, or at one that cannot be read: a truncated or
  // malformed archive is not copied as if it ended there.
  if (member == nullptr && copier_status == 0 && zel_get_error() != zel_error_no_more_archived_files) {
    report_library_error(input->filename);
    copier_status = 1;
  }
  if (copier_status != 0) {
    abandon(member);
    return;
  }
  if (!zel_close(output)) {
    report_library_error(output->filename);
    copier_status = 1;
    zel_close(input);
    remove_all();
    return;
  }
  if (!zel_close(input)) {
    report_library_error(input->filename);
    copier_status = 1;
  }
  remove_all();
}

}  // namespace


void add_pending_path(const std::string& path, bool is_directory) { pending.push_back({path, is_directory}); }

void remove_pending_path(const std::string& path) {
  for (auto it = pending.rbegin(); it != pending.rend(); ++it)
    if (it->path == path) {
      pending.erase(std::next(it).base());
      return;
    }
}

void cleanup_copier_output() {
  zel_cache_close_all();
  while (!pending.empty()) {
    pending_path p = pending.back();
    pending.pop_back();
    if (p.is_directory)
      rmdir(p.path.c_str());
    else
      unlink_if_ordinary(p.path.c_str());
  }
}

void copy_one_file(const char* input_name, output_file* out, const char* input_target, const char* output_target) {
  if (regular_file_size(input_name) < 1) {
    copier_status = 1;
    return;
  }
  zel* input = zel_openr(input_name, input_target);
  if (input == nullptr) {
    report_library_error(input_name);
    copier_status = 1;
    return;
  }
  if (zel_check_format(input, zel_archive)) {
    bool target_given = output_target != nullptr;
    if (output_target == nullptr) output_target = input->target->name;
    zel* output = open_output(out, output_target);
    if (output != nullptr)
      copy_archive(input, output, output_target, target_given);
    else
      zel_close(input);
    return;
  }
  char** object_matching = nullptr;
  char** core_matching = nullptr;
  if (zel_check_format_matches(input, zel_object, &object_matching)) {
    // Recognised as an object.
  } else {
    zel_error_type object_error = zel_get_error();
    if (zel_check_format_matches(input, zel_core, &core_matching)) {
      free(object_matching);
      object_matching = nullptr;
    } else {
      zel_error_type core_error = zel_get_error();
      zel_set_error(object_error);
      report_library_error(input_name);
      if (object_error == zel_error_ambiguous_format) list_matching_target_names(object_matching);
      if (core_error == zel_error_ambiguous_format) list_matching_target_names(core_matching);
      free(object_matching);
      free(core_matching);
      zel_close(input);
      copier_status = 1;
      return;
    }
  }
  if (output_target == nullptr) output_target = input->target->name;
  zel* output = open_output(out, output_target);
  if (output == nullptr) {
    zel_close(input);
    return;
  }
  copier_output_name = out->final_name ? out->final_name : out->name;
  bool copied = copy_one_object(input, output);
  copier_output_name = nullptr;
  if (!copied) {
    // The output is discarded: writing it would only stop again where the copy stopped,
    // with the same message.
    copier_status = 1;
    zel_close_all_done(output);
    zel_close(input);
    return;
  }
  // A copy that failed in writing its output has reported why (and set the status); the
  // close then only removes the output.
  bool reported = copier_status != 0 && output->output_failed;
  if (!zel_close(output)) {
    if (!reported) report_library_error(out->name);
    zel_close_all_done(output);
    copier_status = 1;
    zel_close(input);
    return;
  }
  if (!zel_close(input)) {
    report_library_error(input_name);
    copier_status = 1;
  }
}
