// The operations that change an archive's member chain (`d`, `m`, `r`, `q`) and the plain
// emulation that opens the files spliced into it.
#include <cerrno>
#include <cstring>
#include <deque>
#include <string_view>
#include <unordered_map>
#include <sys/stat.h>

#include "support/xexit.h"
#include "vennik/bundo/bundo.h"
#include "vennik/common/common.h"

namespace {

// Opens `file_name` as a new member and splices it in at `link`.
bool splice_new_member(zel** link, const char* file_name, bool verbose, const char* letter) {
  zel* added = open_member_file(file_name);
  if (added == nullptr) fatal_library_error(file_name);
  if (verbose) printf("%s - %s\n", letter, file_name);
  added->archive_next = *link;
  *link = added;
  return true;
}

void plain_usage(FILE* stream) {
  fprintf(stream, " emulation options: \n");
  fprintf(stream, "  No emulation specific options\n");
}
bool plain_append(zel** link, const char* file_name, bool verbose) {
  return splice_new_member(link, file_name, verbose, "a");
}
bool plain_replace(zel** link, const char* file_name, bool verbose) {
  return splice_new_member(link, file_name, verbose, "r");
}
bool plain_parse_arg(const char*) { return false; }

const archiver_emulation plain_emulation = {plain_usage, plain_append, plain_replace,
                                            plain_parse_arg};
const archiver_emulation* emulation = &plain_emulation;

// The link that points at `member`, or null when it is not in the chain.
zel** link_to(zel* archive, zel* member) {
  for (zel** at = &archive->archive_next; *at != nullptr; at = &(*at)->archive_next)
    if (*at == member) return at;
  return nullptr;
}

bool name_is(zel* member, const char* name) {
  return member->filename != nullptr && strcmp(member->filename, name) == 0;
}

[[noreturn]] void finish_unchanged() {
  clear_pending_output();
  xexit(0);
}

}  // namespace

void emul_usage(FILE* stream) {
  if (emulation->usage != nullptr) emulation->usage(stream);
}
bool emul_append(zel** link, const char* file_name, bool verbose) {
  return emulation->append != nullptr && emulation->append(link, file_name, verbose);
}
bool emul_replace(zel** link, const char* file_name, bool verbose) {
  return emulation->replace != nullptr && emulation->replace(link, file_name, verbose);
}
bool emul_parse_arg(const char* arg) {
  return emulation->parse_arg != nullptr && emulation->parse_arg(arg);
}

void delete_members(zel* archive, char** names) {
  bool changed = false;
  for (; *names != nullptr; ++names) {
    if (strcmp(*names, "__.SYMDEF") == 0) {
      archive->has_armap = false;
      settings.index_choice = -1;
      continue;
    }
    const char* wanted = member_name_for_archive(*names, archive);
    bool removed = false;
    int matches = 0;
    for (zel** at = &archive->archive_next; *at != nullptr; at = &(*at)->archive_next) {
      if (!name_is(*at, wanted)) continue;
      if (settings.instance_mode && ++matches != settings.instance_count) continue;
      *at = (*at)->archive_next;
      if (settings.verbose) printf("d - %s\n", *names);
      changed = removed = true;
      break;
    }
    if (!removed && settings.verbose) printf("No member named `%s'\n", *names);
  }
  if (!changed) finish_unchanged();
  rewrite_archive(archive);
}

void move_members(zel* archive, char** names) {
  if (*names == nullptr) finish_unchanged();
  for (; *names != nullptr; ++names) {
    const char* wanted = member_name_for_archive(*names, archive);
    zel** at = &archive->archive_next;
    while (*at != nullptr && !name_is(*at, wanted)) at = &(*at)->archive_next;
    if (*at == nullptr) fatal_message("no entry %s in archive %s!", *names, archive->filename);
    zel* moved = *at;
    *at = moved->archive_next;
    zel** to = find_insert_position(&archive->archive_next, pos_end, nullptr);
    moved->archive_next = *to;
    *to = moved;
    if (settings.verbose) printf("m - %s\n", *names);
  }
  rewrite_archive(archive);
}

void replace_members(zel* archive, char** files, bool quick) {
  if (*files == nullptr) finish_unchanged();
  // The members read from the archive, by name in chain order, and the end of the chain:
  // a run over thousands of files then looks each one up once instead of walking the
  // chain for it.
  std::unordered_map<std::string_view, std::deque<zel*>> existing;
  if (!quick)
    for (zel* member = archive->archive_next; member != nullptr; member = member->archive_next)
      if (member->containing_archive == archive && member->filename != nullptr)
        existing[member->filename].push_back(member);
  zel** end = nullptr;  // the chain's last link, while known
  bool changed = false;
  for (; *files != nullptr; ++files) {
    const char* file = *files;
    const char* wanted = member_name_for_archive(file, archive);
    zel* old = nullptr;
    auto found = quick ? existing.end() : existing.find(wanted);
    if (found != existing.end() && !found->second.empty()) old = found->second.front();
    if (old != nullptr) {
      if (settings.newer_only) {
        struct stat file_status, member_status;
        if (stat(file, &file_status) != 0) {
          if (errno == ENOENT) continue;
          zel_set_error(zel_error_system_call);
          fatal_library_error(file);
        }
        if (zel_stat_arch_elt(old, &member_status) != 0)
          fatal_message("internal stat error on %s", old->filename);
        if (file_status.st_mtime <= member_status.st_mtime) continue;
      }
      zel** link = find_insert_position(&archive->archive_next, pos_after, old->filename);
      if (emul_replace(link, file, settings.verbose)) {
        zel** from = link_to(archive, old);
        if (from != nullptr) *from = old->archive_next;
        found->second.pop_front();
        end = nullptr;
        changed = true;
      }
      continue;
    }
    zel** link = end != nullptr && settings.position_kind == pos_default
                     ? end
                     : find_insert_position(&archive->archive_next, pos_end, nullptr);
    if (emul_append(link, file, settings.verbose)) {
      changed = true;
      // The new member went in at the end: the end is after it.
      end = *link != nullptr && (*link)->archive_next == nullptr ? &(*link)->archive_next : nullptr;
    } else {
      end = nullptr;
    }
  }
  if (!changed) finish_unchanged();
  rewrite_archive(archive);
}
