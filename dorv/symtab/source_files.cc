// Finding a symtab's source file: the source path with "$cdir" and "$cwd", the
// substitution rules for recorded paths, and the cached full names.
#include <fcntl.h>
#include <unistd.h>

#include <cstring>
#include <string>

#include "dorv/objfiles/symfile.h"
#include "dorv/symtab/source.h"
#include "dorv/symtab/substitute_path.h"
#include "dorv/text/utils.h"
#include "support/paths.h"

// Locates and opens source files along a colon-separated path. find_and_open_source tries the
// cached full name first, then searches the path with the compilation directory in place of
// "$cdir", and last looks for the base name alone. The lookups for symtabs wrap it and cache the
// name in the symtab. A change of path must drop those names, since they are tried before it.
char* source_path;

namespace {

// The source path with its first whole "$cdir" entry replaced by the directory.
std::string path_with_cdir(const char* path, const char* dirname) {
  std::string p = path;
  size_t pos = 0;
  while ((pos = p.find("$cdir", pos)) != std::string::npos) {
    // Both sides must be a colon or an end of the text, so "$cdirs" is left alone. "$cdir:$cwd"
    // with "/usr/src" gives "/usr/src:$cwd".
    bool starts = pos == 0 || p[pos - 1] == ':';
    bool ends = pos + 5 == p.size() || p[pos + 5] == ':';
    if (starts && ends) return p.substr(0, pos) + dirname + p.substr(pos + 5);
    pos += 5;
  }
  return p;
}

}  // namespace

int find_and_open_source(objfile*, const char* filename, const char* dirname, char** fullname) {
  if (*fullname != nullptr) {
    char* rewritten = rewrite_source_path(*fullname);
    int result = open(rewritten != nullptr ? rewritten : *fullname, O_RDONLY | O_CLOEXEC);
    if (rewritten != nullptr) {
      // The rewritten name replaces the cached one only after it has opened.
      if (result >= 0) {
        xfree(*fullname);
        *fullname = rewritten;
      } else {
        xfree(rewritten);
      }
    }
    if (result >= 0) return result;
    xfree(*fullname);
    *fullname = nullptr;
  }

  std::string path = source_path != nullptr ? source_path : "$cdir:$cwd";
  if (dirname != nullptr) {
    char* rewritten_dir = rewrite_source_path(dirname);
    path = path_with_cdir(path.c_str(), rewritten_dir != nullptr ? rewritten_dir : dirname);
    xfree(rewritten_dir);
  }
  char* rewritten_file = filename[0] == '/' ? rewrite_source_path(filename) : nullptr;
  if (rewritten_file != nullptr) filename = rewritten_file;

  int result = openp(path.c_str(), OPF_SEARCH_IN_PATH, filename, O_RDONLY, 0, fullname);
  if (result < 0) {
    // When "src/a.c" is not found, "a.c" is looked for along the same path.
    const char* base = lbasename(filename);
    if (base != filename) result = openp(path.c_str(), OPF_SEARCH_IN_PATH, base, O_RDONLY, 0, fullname);
  }
  // filename may point into this string, so it has to outlive both searches.
  xfree(rewritten_file);
  return result;
}

int open_source_file(symtab* s) {
  if (s == nullptr) return -1;
  return find_and_open_source(s->objfile, s->filename, s->dirname, &s->fullname);
}

char* symtab_to_fullname(symtab* s) {
  if (s == nullptr) return nullptr;
  // Opening checks that the file is there and fills in the cached name; the descriptor itself is
  // not needed. The returned string belongs to the symtab.
  int r = find_and_open_source(s->objfile, s->filename, s->dirname, &s->fullname);
  if (r < 0) return nullptr;
  close(r);
  return s->fullname;
}

char* psymtab_to_fullname(partial_symtab* ps) {
  if (ps == nullptr) return nullptr;
  int r = find_and_open_source(ps->objfile, ps->filename, ps->dirname, &ps->fullname);
  if (r < 0) return nullptr;
  close(r);
  return ps->fullname;
}

void forget_source_info_of(objfile* objfile) {
  for (symtab* s = objfile->symtabs; s != nullptr; s = s->next) {
    xfree(s->line_charpos);
    s->line_charpos = nullptr;
    // The count goes with the offsets: nlines must be 0 while line_charpos is null.
    s->nlines = 0;
    xfree(s->fullname);
    s->fullname = nullptr;
  }
  for (partial_symtab* ps = objfile->psymtabs; ps != nullptr; ps = ps->next) {
    xfree(ps->fullname);
    ps->fullname = nullptr;
  }
}

void forget_cached_source_info() {
  objfile* objfile;
  ALL_OBJFILES(objfile) { forget_source_info_of(objfile); }
}

int source_full_path_of(const char* filename, char** full_pathname) {
  int fd = openp(source_path, OPF_TRY_CWD_FIRST | OPF_SEARCH_IN_PATH, filename, O_RDONLY, 0, full_pathname);
  if (fd < 0) {
    *full_pathname = nullptr;
    return 0;
  }
  close(fd);
  return 1;
}
