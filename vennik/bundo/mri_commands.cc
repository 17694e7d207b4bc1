// The script commands. One output archive is open at a time: a `zel` written to a
// temporary file beside the name it will be saved under, with its members as the
// library's contents list (`archive_head`, linked through `archive_next`).
#include <cstdlib>
#include <cstring>
#include <unistd.h>

#include "support/xexit.h"
#include "support/xstring.h"
#include "vennik/bundo/bundo.h"
#include "vennik/bundo/mri_script.h"
#include "vennik/common/common.h"
#include "vennik/common/replace_output.h"
#include "zel/archive/archive.h"

namespace {

struct open_output {
  zel* output = nullptr;
  char* temp_name = nullptr;  // from malloc
  std::string saved_name;
} current;

bool output_is_open(const char* missing_message) {
  if (current.output != nullptr) return true;
  fprintf(stderr, missing_message, program_name);
  archive_cmd_check_interactive();
  return false;
}

// Drops the open output unsaved, removing the temporary file this run made.
void discard_output() {
  if (current.output == nullptr) return;
  // Marked failed, the close writes nothing and frees the record.
  current.output->output_failed = true;
  zel_close_all_done(current.output);
  unlink(current.temp_name);
  clear_pending_output();
  free(current.temp_name);
  current = {};
}

void push_front(zel* member) {
  member->archive_next = current.output->archive_head;
  current.output->archive_head = member;
}


bool name_is(zel* member, const std::string& name) {
  return member->filename != nullptr && name == member->filename;
}

}  // namespace

void archive_cmd_check_interactive() {
  if (!settings.is_interactive) xexit(9);
}

void archive_cmd_prompt() {
  if (!settings.is_interactive) return;
  printf("BUNDO >");
  fflush(stdout);
}

void archive_cmd_open(const std::string& name, bool create) {
  discard_output();
  char* temp_name = nullptr;
  zel* output = zel_open_replacement(name.c_str(), nullptr, &temp_name);
  if (output == nullptr) {
    char* shown = temp_template_in_dir(name.c_str());
    fprintf(stderr, "%s: Can't open output archive %s\n", program_name, shown);
    free(shown);
    archive_cmd_check_interactive();
    return;
  }
  current.output = output;
  current.temp_name = temp_name;
  current.saved_name = name;
  set_pending_output(temp_name, output);

  if (!create) {
    // A failed OPEN leaves no output open, so that a later SAVE cannot empty the file.
    zel* input = zel_openr(keep_name(name), nullptr);
    if (input == nullptr) {
      fprintf(stderr, "%s: Can't open input archive %s\n", program_name, name.c_str());
      discard_output();
      archive_cmd_check_interactive();
      return;
    }
    if (!zel_check_format(input, zel_archive)) {
      fprintf(stderr, "%s: file %s is not an archive\n", program_name, name.c_str());
      zel_close(input);
      discard_output();
      archive_cmd_check_interactive();
      return;
    }
    zel** link = &output->archive_head;
    zel* previous = nullptr;
    zel_set_error(zel_error_none);
    while (zel* member = zel_openr_next_archived_file(input, previous)) {
      *link = member;
      link = &member->archive_next;
      previous = member;
    }
    *link = nullptr;
    // A member that cannot be read fails the OPEN: saving the members before it would
    // lose the rest.
    if (zel_get_error() != zel_error_no_more_archived_files) {
      report_library_error(name.c_str());
      output->archive_head = nullptr;
      discard_output();
      zel_close(input);
      archive_cmd_check_interactive();
      return;
    }
  }
  zel_set_format(output, zel_archive);
  output->has_armap = true;
}

void archive_cmd_addlib(const std::string& name, const module_list* modules) {
  if (!output_is_open("%s: no output archive specified yet\n")) return;
  zel* library = open_archive_file(keep_name(name), nullptr);
  if (library == nullptr) return;
  if (modules == nullptr) {
    for (zel* member = library->archive_next; member != nullptr;) {
      zel* next = member->archive_next;
      push_front(member);
      member = next;
    }
    library->archive_next = nullptr;
    return;
  }
  for (const std::string& module : *modules) {
    bool found = false;
    for (zel** at = &library->archive_next; *at != nullptr;) {
      zel* member = *at;
      if (!name_is(member, module)) {
        at = &member->archive_next;
        continue;
      }
      *at = member->archive_next;
      push_front(member);
      found = true;
    }
    if (!found) fprintf(stderr, "No entry %s in archive.\n", module.c_str());
  }
}

void archive_cmd_addmod(const module_list& names) {
  if (!output_is_open("%s: no open output archive\n")) return;
  for (const std::string& name : names) {
    zel* added = open_member_file(keep_name(name));
    if (added == nullptr) {
      fprintf(stderr, "%s: can't open file %s\n", program_name, name.c_str());
      archive_cmd_check_interactive();
      continue;
    }
    push_front(added);
  }
}

void archive_cmd_clear() {
  if (current.output != nullptr) current.output->archive_head = nullptr;
}

void archive_cmd_delete(const module_list& names) {
  if (!output_is_open("%s: no open output archive\n")) return;
  for (const std::string& name : names) {
    bool found = false;
    for (zel** at = &current.output->archive_head; *at != nullptr;) {
      if (name_is(*at, name)) {
        *at = (*at)->archive_next;
        found = true;
      } else {
        at = &(*at)->archive_next;
      }
    }
    if (!found) {
      fprintf(stderr, "%s: can't find module file %s\n", program_name, name.c_str());
      archive_cmd_check_interactive();
    }
  }
}

void archive_cmd_directory(const std::string& name, const module_list* modules,
                           const std::string* listing_file) {
  zel* library = open_archive_file(keep_name(name), nullptr);
  if (library == nullptr) return;
  FILE* out = stdout;
  if (listing_file != nullptr) {
    out = fopen(listing_file->c_str(), "w");
    if (out == nullptr) {
      fprintf(stderr, "Can't open file %s\n", listing_file->c_str());
      out = stdout;
    }
  }
  if (modules == nullptr) {
    for (zel* member = library->archive_next; member != nullptr; member = member->archive_next)
      print_member_listing_line(out, member, settings.verbose);
  } else {
    for (const std::string& module : *modules) {
      bool found = false;
      for (zel* member = library->archive_next; member != nullptr; member = member->archive_next) {
        if (!name_is(member, module)) continue;
        print_member_listing_line(out, member, settings.verbose);
        found = true;
      }
      if (!found) fprintf(stderr, "No entry %s in archive.\n", module.c_str());
    }
  }
  zel_close(library);
  if (out != stdout) fclose(out);
}

void archive_cmd_end() { discard_output(); }

void archive_cmd_extract(const module_list& names) {
  if (!output_is_open("%s: no open archive\n")) return;
  for (const std::string& name : names) {
    zel* member = current.output->archive_head;
    while (member != nullptr && !name_is(member, name)) member = member->archive_next;
    if (member != nullptr)
      extract_member(member);
    else
      fprintf(stderr, "%s: can't find module file %s\n", program_name, name.c_str());
  }
}

void archive_cmd_list() {
  if (!output_is_open("%s: no open output archive\n")) return;
  settings.verbose = true;
  printf("Current open archive is %s\n", current.output->filename);
  for (zel* member = current.output->archive_head; member != nullptr; member = member->archive_next)
    print_member_listing_line(stdout, member, true);
}

void archive_cmd_replace(const module_list& names) {
  if (!output_is_open("%s: no open output archive\n")) return;
  for (const std::string& name : names) {
    bool replaced = false;
    for (zel** at = &current.output->archive_head; *at != nullptr; at = &(*at)->archive_next) {
      if (!name_is(*at, name)) continue;
      zel* fresh = open_member_file(keep_name(name));
      if (fresh == nullptr) {
        fprintf(stderr, "%s: can't open file %s\n", program_name, name.c_str());
        archive_cmd_check_interactive();
        continue;
      }
      fresh->archive_next = (*at)->archive_next;
      *at = fresh;
      replaced = true;
    }
    if (replaced) continue;
    fprintf(stderr, "%s: can't find module file %s\n", program_name, name.c_str());
    zel* fresh = open_member_file(keep_name(name));
    if (fresh == nullptr) {
      fprintf(stderr, "%s: can't open file %s\n", program_name, name.c_str());
      archive_cmd_check_interactive();
      continue;
    }
    zel** end = &current.output->archive_head;
    while (*end != nullptr) end = &(*end)->archive_next;
    fresh->archive_next = nullptr;
    *end = fresh;
  }
}

void archive_cmd_save() {
  if (!output_is_open("%s: no open output archive\n")) return;
  char* temp_name = current.temp_name;
  std::string saved_name = current.saved_name;
  // The close may free the record even when it fails: only the name stays pending.
  set_pending_output(temp_name);
  bool written = zel_close(current.output);
  current = {};
  if (!written) {
    report_library_error(saved_name.c_str());
    cleanup_archive_output();
    free(temp_name);
    archive_cmd_check_interactive();
    return;
  }
  clear_pending_output();
  int result = replace_output_file(temp_name, saved_name.c_str(), false);
  free(temp_name);
  if (result != 0) archive_cmd_check_interactive();
}

void archive_cmd_verbose() { settings.verbose = !settings.verbose; }

int run_mri_script() {
  settings.is_interactive = isatty(STDIN_FILENO) != 0;
  parse_archive_script();
  // A piped script with a line that is no command did not do what it says.
  return !settings.is_interactive && archive_script_had_syntax_error() ? 1 : 0;
}
