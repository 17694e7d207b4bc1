// Input file search and opening. A candidate found by a search is checked against the
// output: a library that cannot serve it is skipped with a message and the search goes
// on; a searched file that is not an object is peeked at as a script, so a library stub
// script for another output format is skipped too.
#include "vinder/search.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>

#include "support/concat.h"
#include "support/paths.h"
#include "support/safe_ctype.h"
#include "support/xmalloc.h"
#include "support/xstring.h"
#include "vinder/config.h"
#include "vinder/emul/emulation.h"
#include "vinder/link_pass.h"
#include "vinder/messages.h"
#include "vinder/script/lexer.h"
#include "vinder/script/tokens.h"
#include "vinder/script/tree.h"
#include "zel/zel.h"

search_dirs_type* search_head;
// Holds the address of the last next-link, at first that of search_head itself, so the first
// append sets the head and directories are searched in the order they were added.
static search_dirs_type** search_tail = &search_head;

const zel_arch_info* output_arch;
const char* output_machine_name;

namespace {

struct search_arch_type {
  search_arch_type* next;
  const char* name;
};
search_arch_type* search_arch_head;
search_arch_type** search_arch_tail = &search_arch_head;

}  // namespace

// Resolves links and dots in the path before comparing, and answers false when there is no sysroot
// or the path cannot be resolved. The character after the prefix decides: with sysroot "/sr",
// "/sr/lib" is inside and "/srv" is not, while "/sr" itself counts only if must_differ is false.
bool lies_in_sysroot(const char* path, bool must_differ) {
  if (!canonical_sysroot || canonical_sysroot_len < 0) return false;
  char* real = lrealpath(path);
  if (!real) return false;
  size_t len = static_cast<size_t>(canonical_sysroot_len);
  bool inside = strncmp(real, canonical_sysroot, len) == 0 &&
                ((real[len] == '\0' && !must_differ) || real[len] == '/');
  free(real);
  return inside;
}

// The name is copied, so the caller keeps its own string. Directories that do not come from the
// command line are dropped under only_command_line_dirs.
void add_search_dir(const char* name, bool cmdline) {
  if (!cmdline && config.only_command_line_dirs) return;
  auto* dir = static_cast<search_dirs_type*>(xmalloc(sizeof(search_dirs_type)));
  dir->next = nullptr;
  dir->cmdline = cmdline;
  if (name[0] == '=') {
    // With sysroot "/sr", "=/usr/lib" becomes "/sr/usr/lib" and is marked sysrooted without
    // resolving the path.
    dir->name = concat(sysroot, name + 1, nullptr);
    dir->sysrooted = true;
  } else {
    dir->name = xstrdup(name);
    dir->sysrooted = lies_in_sysroot(name, false);
  }
  *search_tail = dir;
  search_tail = &dir->next;
}

void add_search_arch(const char* name) {
  auto* arch = static_cast<search_arch_type*>(xmalloc(sizeof(search_arch_type)));
  char* lower = xstrdup(name);
  for (char* p = lower; *p; ++p) *p = static_cast<char>(TOLOWER(*p));
  arch->name = lower;
  arch->next = nullptr;
  *search_arch_tail = arch;
  search_arch_tail = &arch->next;
  // The last name added wins. The string is shared with the list entry, so neither holder may free
  // it.
  output_machine_name = lower;
}

// An unknown name falls back to default_arch; with no default either, output_arch keeps its
// earlier value and the failure is reported.
void set_output_arch_by_name(const char* name, const zel_arch_info* default_arch) {
  if (const zel_arch_info* found = zel_scan_arch(name)) {
    output_arch = found;
  } else if (default_arch) {
    output_arch = default_arch;
  } else {
    link_report("%P%F: cannot represent machine `%s'\n", name);
  }
}

namespace {

FILE* try_open_script(const std::string& path) {
  FILE* f = fopen(path.c_str(), "r");
  if (verbose)
    info_printf(f ? "opened script file %s\n" : "cannot find script file %s\n", path.c_str());
  return f;
}

}  // namespace

// The name is tried as given first, then under each search directory in order, and the first that
// opens wins.
void open_script_file(const char* name) {
  FILE* f = try_open_script(name);
  const char* opened_name = name;
  for (search_dirs_type* d = search_head; !f && d; d = d->next) {
    std::string path = std::string(d->name) + "/" + name;
    f = try_open_script(path);
    // The path dies with this loop iteration, so the name the lexer keeps is copied into the
    // arena.
    if (f) opened_name = stat_strdup(path.c_str());
  }
  if (!f) {
    zel_set_error(zel_error_system_call);
    link_report("%P%F: cannot open linker script file %s: %E\n", name);
  }
  // The stream is not closed here: the lexer goes on reading from it after this function returns.
  lex_push_input_file(f, opened_name);
  script_file_stream = f;
}

namespace {

// Whether a searched file that is not an object is a script for another output format:
// its OUTPUT_FORMAT (the name -EB/-EL choose among three) differs from the output's.
bool script_names_other_format(const char* path) {
  FILE* f = fopen(path, "r");
  if (!f) return false;
  lex_push_input_file(f, stat_strdup(path));
  assumed_script = true;
  peeking_script = true;
  // Must be cleared before the first token is read, since the loop below stops as soon as it is
  // set.
  peek_found_binary = false;
  lex_enter_both_mode();
  bool skip = false;
  script_token_value v;
  int tok = yylex(&v);
  // Each failed test continues with the offending token still in tok, so it is examined again as a
  // possible OUTPUT_FORMAT or end of input. Only the one-name and three-name forms get as far as
  // the comparison.
  while (tok != 0 && tok != END && !peek_found_binary) {
    if (tok != OUTPUT_FORMAT) {
      tok = yylex(&v);
      continue;
    }
    if ((tok = yylex(&v)) != '(') continue;
    if ((tok = yylex(&v)) != NAME) continue;
    const char* names[3] = {v.name, nullptr, nullptr};
    tok = yylex(&v);
    if (tok == ',') {
      if ((tok = yylex(&v)) != NAME) continue;
      names[1] = v.name;
      if ((tok = yylex(&v)) != ',') continue;
      if ((tok = yylex(&v)) != NAME) continue;
      names[2] = v.name;
      tok = yylex(&v);
    }
    if (tok != ')') continue;
    // For OUTPUT_FORMAT(a, b, c), -EB picks b, -EL picks c and neither option picks a; a single
    // name serves every byte order.
    const char* chosen = names[0];
    if (command_line.endian == endian_big && names[1]) chosen = names[1];
    if (command_line.endian == endian_little && names[2]) chosen = names[2];
    // One mismatch is enough: a later OUTPUT_FORMAT that agrees does not clear skip.
    if (strcmp(chosen, lang_output_target_name()) != 0) skip = true;
    tok = yylex(&v);
  }
  // A binary file the library does not know (a 64-bit object, say) cannot serve the
  // output either; the rest of it is not read.
  if (peek_found_binary) {
    skip = true;
    lex_drop_input();
  }
  lex_leave_mode();
  peeking_script = false;
  assumed_script = false;
  fclose(f);
  return skip;
}

void skipping_incompatible(const char* path, lang_input_statement_type* entry) {
  if (command_line.warn_search_mismatch)
    link_report("%P: skipping incompatible %s when searching for %s\n", path,
                entry->local_sym_name);
}

}  // namespace

// True means the search may stop, not that the file is an object: scripts and empty archives are
// accepted too. When an opened file is rejected, the_zel is closed and reset to null, so that
// open_input_file does not take the entry as already open.
bool try_open_input(const char* path, lang_input_statement_type* entry) {
  entry->the_zel = zel_openr(path, entry->target);
  adopt_output_vector(entry->the_zel);
  if (verbose)
    info_printf(entry->the_zel ? "attempt to open %s succeeded\n" : "attempt to open %s failed\n",
                path);
  if (!entry->the_zel) {
    if (zel_get_error() == zel_error_invalid_target)
      link_report("%F%P: invalid ZEL target `%s'\n", entry->target);
    return false;
  }
  // A dynamic entry named directly, not searched for, is accepted without looking at its format.
  if (!entry->search_dirs_flag && entry->dynamic) return true;

  zel* file = entry->the_zel;
  zel* check = file;
  bool is_object = zel_check_format(file, zel_object);
  if (!is_object && zel_check_format(file, zel_archive)) {
    // An archive is judged by its first member alone; one without members has nothing to conflict
    // with the output and is accepted.
    check = zel_openr_next_archived_file(file, nullptr);
    if (!check) return true;
    is_object = zel_check_format(check, zel_object);
  }
  if (!is_object) {
    // Only a searched file that is itself unrecognised, not an archive member, and that the
    // emulation does not claim is peeked at as a script.
    if (check == file && entry->search_dirs_flag &&
        zel_get_error() == zel_error_format_not_recognized && !emulation_unrecognized_file(entry)) {
      if (script_names_other_format(path)) {
        skipping_incompatible(path, entry);
        zel_close(entry->the_zel);
        entry->the_zel = nullptr;
        return false;
      }
    }
    return true;
  }
  if (!entry->dynamic && (check->flags & DYNAMIC))
    link_report("%F%P: attempted static link of dynamic object `%s'\n", path);
  // Compatibility is tested only for searched files and once an output exists. An archive member
  // passes despite a mismatch if it and the output are both of xcoff flavour.
  if (entry->search_dirs_flag && output_zel &&
      !zel_arch_get_compatible(check, output_zel, command_line.accept_unknown_input_arch) &&
      !(check->target->flavour == zel_target_xcoff_flavour &&
        output_zel->target->flavour == zel_target_xcoff_flavour && check != file)) {
    skipping_incompatible(path, entry);
    zel_close(entry->the_zel);
    entry->the_zel = nullptr;
    return false;
  }
  return true;
}

// A non-archive entry is tried under its own name before the directories, and an absolute one
// never reaches them. On success entry->filename takes over the path built here; on failure that
// path is freed.
bool search_dirs_open_input(const char* arch, lang_input_statement_type* entry,
                            const char* prefix, const char* suffix) {
  if (!entry->is_archive) {
    // With sysroot "/sr", "/lib/x" is tried only as "/sr/lib/x", never as the bare path.
    if (entry->sysrooted && entry->filename[0] == '/') {
      char* path = concat(sysroot, entry->filename, nullptr);
      if (try_open_input(path, entry)) {
        entry->filename = path;
        return true;
      }
      free(path);
    } else if (try_open_input(entry->filename, entry)) {
      entry->sysrooted = entry->filename[0] == '/' && lies_in_sysroot(entry->filename, true);
      return true;
    }
    if (entry->filename[0] == '/') return false;
  }
  for (search_dirs_type* d = search_head; d; d = d->next) {
    // The dynamic form is tried first within each directory, so a static archive in an earlier
    // directory still beats a dynamic library in a later one.
    if (entry->dynamic && !link_info.relocatable &&
        emulation_open_dynamic_archive(arch, d->name, entry)) {
      entry->sysrooted = d->sysrooted;
      return true;
    }
    // With prefix "lib", suffix ".a" and an empty arch, the archive entry "foo" in "/d" gives
    // "/d/libfoo.a".
    char* path = entry->is_archive
                     ? concat(d->name, "/", prefix, entry->filename, arch, suffix, nullptr)
                     : concat(d->name, "/", entry->filename, nullptr);
    if (try_open_input(path, entry)) {
      entry->filename = path;
      entry->sysrooted = d->sysrooted;
      return true;
    }
    free(path);
  }
  return false;
}

// Leaves entry->sysrooted alone; entry->filename changes only on success.
bool try_open_library(const char* dir, lang_input_statement_type* entry, const char* arch,
                      const char* suffix) {
  char* path = concat(dir, "/lib", entry->filename, arch, suffix, nullptr);
  if (!try_open_input(path, entry)) {
    free(path);
    return false;
  }
  entry->filename = path;
  return true;
}

void open_input_file(lang_input_statement_type* entry) {
  if (entry->the_zel) return;
  if (!entry->search_dirs_flag) {
    if (try_open_input(entry->filename, entry)) return;
    if (strcmp(entry->filename, entry->local_sym_name) != 0)
      link_report("%F%P: %s (%s): No such file: %E\n", entry->filename, entry->local_sym_name);
    else
      link_report("%F%P: %s: No such file: %E\n", entry->local_sym_name);
  }
  // All directories are searched for one arch before the next arch is tried. With an empty list
  // nothing is searched, so at least one arch, even an empty name, must have been added.
  for (search_arch_type* a = search_arch_head; a; a = a->next) {
    if (search_dirs_open_input(a->name, entry, "lib", ".a") ||
        emulation_find_potential_libraries(a->name, entry)) {
      // Any later open of this entry tries entry->filename directly instead of searching again.
      entry->search_dirs_flag = false;
      return;
    }
  }
  if (entry->sysrooted && sysroot && *sysroot && entry->local_sym_name[0] == '/')
    link_report("%F%P: cannot find %s inside %s\n", entry->local_sym_name, sysroot);
  else
    link_report("%F%P: cannot find %s\n", entry->local_sym_name);
}
