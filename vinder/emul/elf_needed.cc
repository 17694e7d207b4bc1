// The libraries that the shared inputs of a program need (their DT_NEEDED names), found
// the way the loader would find them and added to the link: -rpath-link, -rpath, the
// run path of the library that needs one, the loader's configuration and the default
// search directories.
#include "vinder/emul/elf_needed.h"

#include <glob.h>
#include <sys/stat.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "support/paths.h"
#include "support/xstring.h"
#include "vinder/config.h"
#include "vinder/link_pass.h"
#include "vinder/load.h"
#include "vinder/messages.h"
#include "vinder/script/tree.h"
#include "vinder/search.h"
#include "zel/elf/elf_link.h"

namespace {

using file_id = std::pair<dev_t, ino_t>;

// ---- The loader's configuration ----

bool is_blank(char c) {
  return c == ' ' || c == '\t' || c == '\v' || c == '\f' || c == '\r' || c == '\n';
}

void append_dir(std::string* list, const std::string& dir) {
  if (!list->empty()) *list += config.path_separator;
  *list += dir;
}

bool read_loader_conf(const std::string& path, std::string* list, std::vector<file_id>* chain);

// "include PATTERN...": patterns relative to the including file's directory, those
// beginning with '/' under the sysroot.
void read_includes(const char* rest, const std::string& from, std::string* list,
                   std::vector<file_id>* chain) {
  std::string dir = from.substr(0, from.rfind('/') + 1);
  const char* p = rest;
  while (*p) {
    while (*p == ' ' || *p == '\t') ++p;
    const char* end = p;
    while (*end && *end != ' ' && *end != '\t') ++end;
    if (end == p) break;
    std::string pattern(p, static_cast<size_t>(end - p));
    pattern = pattern[0] == '/' ? std::string(sysroot) + pattern : dir + pattern;
    glob_t g{};
    if (glob(pattern.c_str(), 0, nullptr, &g) == 0)
      for (size_t i = 0; i < g.gl_pathc; ++i) read_loader_conf(g.gl_pathv[i], list, chain);
    globfree(&g);
    p = end;
  }
}

bool read_loader_conf(const std::string& path, std::string* list, std::vector<file_id>* chain) {
  // Includes nest at most 16 deep and never re-enter a file being read.
  if (chain->size() >= 16) return false;
  FILE* f = fopen(path.c_str(), "r");
  if (!f) return false;
  struct stat st{};
  if (fstat(fileno(f), &st) == 0) {
    file_id id{st.st_dev, st.st_ino};
    for (const file_id& c : *chain)
      if (c == id) {
        fclose(f);
        return true;
      }
    chain->push_back(id);
  } else {
    chain->push_back({0, 0});
  }
  std::string line;
  int c;
  for (bool eof = false; !eof;) {
    line.clear();
    while ((c = fgetc(f)) != EOF && c != '\n') line += static_cast<char>(c);
    eof = c == EOF;
    size_t hash = line.find('#');
    if (hash != std::string::npos) line.resize(hash);
    const char* p = line.c_str();
    while (is_blank(*p)) ++p;
    if (!*p) continue;
    if (std::strncmp(p, "include", 7) == 0 && (p[7] == ' ' || p[7] == '\t')) {
      read_includes(p + 8, path, list, chain);
      continue;
    }
    const char* end = p;
    while (*end && !is_blank(*end) && *end != '=') ++end;
    std::string dir(p, static_cast<size_t>(end - p));
    while (!dir.empty() && dir.back() == '/') dir.pop_back();
    append_dir(list, dir);
  }
  fclose(f);
  chain->pop_back();
  return true;
}

// The directories of the loader's configuration, each under the sysroot; read once.
const std::string* loader_dirs() {
  static bool read = false;
  static std::string dirs;
  if (!read) {
    read = true;
    std::string raw;
    std::vector<file_id> chain;
    if (!read_loader_conf(std::string(sysroot) + "/opt/velto/etc/ld.so.conf", &raw, &chain))
      read_loader_conf(std::string(sysroot) + "/etc/ld.so.conf", &raw, &chain);
    size_t start = 0;
    bool any = false;
    while (start <= raw.size() && !raw.empty()) {
      size_t end = raw.find(config.path_separator, start);
      if (end == std::string::npos) end = raw.size();
      append_dir(&dirs, std::string(sysroot) + raw.substr(start, end - start));
      any = true;
      start = end + 1;
    }
    if (!any) dirs.clear();
  }
  return dirs.empty() ? nullptr : &dirs;
}

// ---- Candidates ----

struct loaded_library {
  lang_input_statement_type* entry;
  const char* soname;  // its DT_SONAME, else the base name of its file
};

std::vector<loaded_library> loaded_libraries() {
  std::vector<loaded_library> out;
  for (lang_statement_union_type* s = file_chain.head; s; s = s->input_statement.next) {
    lang_input_statement_type* e = &s->input_statement;
    zel* f = e->the_zel;
    if (!f || !(f->flags & DYNAMIC) || f->target->flavour != zel_target_elf_flavour) continue;
    if (zel_elf_get_dyn_lib_class(f) & DYN_AS_NEEDED) continue;  // taken out again
    const char* so = zel_elf_get_dt_soname(f);
    out.push_back({e, so ? so : lbasename(f->filename)});
  }
  return out;
}

// NAME.so.VERSION up to and including ".so.", for a name without '/'; empty otherwise.
std::string versioned_stem(const char* name) {
  if (std::strchr(name, '/')) return {};
  const char* so = std::strstr(name, ".so.");
  return so ? std::string(name, static_cast<size_t>(so + 4 - name)) : std::string();
}

// Whether a candidate's own needs suit the link: no library it needs is in the link
// under another version, and it needs the C library.
bool needs_fit(zel* candidate) {
  const elf_link_needed* list = nullptr;
  if (!zel_elf_get_zel_needed_list(candidate, &list))
    link_report("%F%P:%B: zel_elf_get_zel_needed_list failed: %E\n", candidate);
  if (!list) return true;
  std::vector<loaded_library> libs = loaded_libraries();
  bool has_libc = false;
  for (const elf_link_needed* n = list; n; n = n->next) {
    if (std::strncmp(n->name, "libc.so", 7) == 0) has_libc = true;
    std::string stem = versioned_stem(n->name);
    if (stem.empty()) continue;
    for (const loaded_library& l : libs)
      if (std::strncmp(l.soname, stem.c_str(), stem.size()) == 0 &&
          std::strcmp(l.soname, n->name) != 0)
        return false;
  }
  return has_libc;
}

bool try_needed(const elf_link_needed* need, const std::string& path, bool check_versions) {
  // The open file keeps its name for its messages and to reopen it from the file cache:
  // a copy that lives as long as the link.
  char* name = xstrdup(path.c_str());
  zel* f = zel_openr(name, output_target ? output_target : output_zel->target->name);
  if (!f) {
    free(name);
    return false;
  }
  adopt_output_vector(f);
  if (!zel_check_format(f, zel_object) || !(f->flags & DYNAMIC) ||
      f->target != output_zel->target || (check_versions && !needs_fit(f))) {
    zel_close(f);
    free(name);
    return false;
  }
  struct stat st{};
  if (zel_stat(f, &st) != 0) link_report("%F%P:%B: zel_stat failed: %E\n", f);
  if (verbose) info_printf("found %s at %s\n", lbasename(path.c_str()), path.c_str());
  std::string stem = versioned_stem(need->name);
  for (const loaded_library& l : loaded_libraries()) {
    if (l.entry->as_needed) continue;
    struct stat other{};
    if (zel_stat(l.entry->the_zel, &other) != 0) {
      link_report("%P:%B: zel_stat failed: %E\n", l.entry->the_zel);
      continue;
    }
    if (other.st_ino != 0 && other.st_dev == st.st_dev && other.st_ino == st.st_ino) {
      zel_close(f);
      free(name);
      return true;
    }
  }
  if (!stem.empty())
    for (const loaded_library& l : loaded_libraries())
      if (std::strncmp(l.soname, stem.c_str(), stem.size()) == 0)
        link_report("%P: warning: %s, needed by %B, may conflict with %s\n", need->name,
                    need->by, l.soname);
  zel_elf_set_dt_needed_name(f, lbasename(name));
  unsigned lib_class = DYN_DT_NEEDED;
  if (zel_elf_get_dyn_lib_class(need->by) & DYN_NO_ADD_NEEDED)
    lib_class |= DYN_NO_NEEDED | DYN_NO_ADD_NEEDED;
  zel_elf_set_dyn_lib_class(f, lib_class);
  lang_input_statement_type* entry =
      lang_make_input_statement(name, lang_input_file_is_fake_enum, nullptr, false);
  entry->the_zel = f;
  entry->real = true;
  entry->dynamic = true;
  lang_register_loaded_file(entry);
  if (!zel_link_add_symbols(f, &link_info)) link_report("%F%B: could not read symbols: %E\n", f);
  entry->loaded = true;
  return true;
}

// The directory part of a file name ("." for none).
std::string directory_of(const char* file) {
  const char* slash = std::strrchr(file, '/');
  if (!slash) return ".";
  return slash == file ? "/" : std::string(file, static_cast<size_t>(slash - file));
}

// A run-path component with "$ORIGIN" and "${ORIGIN}" replaced by `origin`, as the loader
// reads them; false when it has none.
bool expand_origin(std::string* dir, const std::string& origin) {
  bool any = false;
  for (const char* token : {"${ORIGIN}", "$ORIGIN"}) {
    size_t len = std::strlen(token);
    for (size_t at = 0; (at = dir->find(token, at)) != std::string::npos; at += origin.size()) {
      dir->replace(at, len, origin);
      any = true;
    }
  }
  return any;
}

// Each component of a path list joined with the name (an absolute name as it is). With
// an origin (the directory of the file the list belongs to), "$ORIGIN" stands for it, and
// such a component takes no prefix.
bool search_path_list(const elf_link_needed* need, const char* list, bool check_versions,
                      const char* prefix = "", const std::string* origin = nullptr) {
  if (!list) return false;
  if (need->name[0] == '/') return try_needed(need, need->name, check_versions);
  for (const char* p = list;;) {
    const char* end = std::strchr(p, config.path_separator);
    std::string dir(p, end ? static_cast<size_t>(end - p) : std::strlen(p));
    const char* head = origin && expand_origin(&dir, *origin) ? "" : prefix;
    std::string path = dir.empty() ? std::string(need->name)
                                   : std::string(head) + dir + "/" + need->name;
    if (try_needed(need, path, check_versions)) return true;
    if (!end) return false;
    p = end + 1;
  }
}

bool search_needed(const elf_link_needed* need, bool check_versions) {
  if (search_path_list(need, command_line.rpath_link, check_versions)) return true;
  // The program's run path starts from its own directory, a library's from the library's.
  std::string output_dir = directory_of(output_file_name);
  if (search_path_list(need, command_line.rpath, check_versions, "", &output_dir)) return true;
  std::string library_dir = directory_of(need->by->filename);
  if (search_path_list(need, zel_elf_get_runpath(need->by), check_versions, sysroot, &library_dir))
    return true;
  if (const std::string* dirs = loader_dirs())
    if (search_path_list(need, dirs->c_str(), check_versions)) return true;
  for (search_dirs_type* d = search_head; d; d = d->next)
    if (!d->cmdline && try_needed(need, std::string(d->name) + "/" + need->name, check_versions))
      return true;
  return false;
}

// Whether a library of that name is already in the link. One linked as needed that was
// not needed is not, but it is the file to take when another library needs it: its
// file name through *dropped.
bool in_link(const char* name, const char** dropped) {
  for (lang_statement_union_type* s = file_chain.head; s; s = s->input_statement.next) {
    lang_input_statement_type* e = &s->input_statement;
    if (!e->the_zel) continue;
    const char* so = zel_elf_get_dt_soname(e->the_zel);
    bool named = (e->filename && (std::strcmp(e->filename, name) == 0 ||
                                  (e->search_dirs_flag && std::strcmp(lbasename(e->filename), name) == 0))) ||
                 (so && std::strcmp(so, name) == 0);
    if (!named) continue;
    if (!(zel_elf_get_dyn_lib_class(e->the_zel) & DYN_AS_NEEDED)) return true;
    if (!*dropped) *dropped = e->the_zel->filename;
  }
  return false;
}

}  // namespace

void elf_search_needed_libraries() {
  if (!link_info.executable || !is_elf_hash_table(link_info.hash)) return;
  std::set<std::string> done;
  // The list grows as libraries found here add their own needs.
  for (const elf_link_needed* need = zel_elf_get_needed_list(output_zel, &link_info); need;
       need = need->next) {
    const char* dropped = nullptr;
    if (!done.insert(need->name).second || in_link(need->name, &dropped)) continue;
    if (verbose) info_printf("%s needed by %B\n", need->name, need->by);
    if (dropped && try_needed(need, dropped, false)) continue;
    if (search_needed(need, true) || search_needed(need, false)) continue;
    link_report("%P: warning: %s, needed by %B, not found (try using -rpath or -rpath-link)\n",
                need->name, need->by);
  }
}
