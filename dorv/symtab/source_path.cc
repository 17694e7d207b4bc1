// The generic path search and the current source position.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#define _REGEX_RE_COMP
#include <regex.h>

#include <cerrno>
#include <cstring>
#include <string>

#include "dorv/symtab/source.h"
#include "dorv/utils.h"

namespace {

symtab* current_source_symtab;
int current_source_line;

// A regular file, or one whose stat fails for another reason than a missing file.
bool is_regular_file(const char* name) {
  struct stat st;
  if (stat(name, &st) < 0) return errno != ENOENT;
  return S_ISREG(st.st_mode);
}

}  // namespace

int openp(const char* path, int opts, const char* string, int mode, int prot, char** filename_opened) {
  if (path == nullptr) path = ".";
  mode |= O_CLOEXEC;
  int fd = -1;
  std::string tried;
  if ((opts & OPF_TRY_CWD_FIRST) != 0 || string[0] == '/') {
    if (is_regular_file(string)) {
      tried = string;
      fd = open(string, mode, prot);
    }
    if (fd < 0 && (opts & OPF_SEARCH_IN_PATH) == 0 && strchr(string, '/') != nullptr) {
      if (filename_opened != nullptr) *filename_opened = nullptr;
      return -1;
    }
  }
  if (fd < 0) {
    while (*string == '/') string++;
    while (string[0] == '.' && string[1] == '/') string += 2;
    const char* p = path;
    while (fd < 0 && *p != '\0') {
      const char* colon = strchr(p, ':');
      std::string dir(p, colon != nullptr ? static_cast<size_t>(colon - p) : strlen(p));
      p = colon != nullptr ? colon + 1 : p + strlen(p);
      if (dir == "$cwd") dir = current_directory != nullptr ? current_directory : ".";
      while (dir.size() > 1 && dir.back() == '/') dir.pop_back();
      std::string candidate = dir + "/" + string;
      if (is_regular_file(candidate.c_str())) {
        fd = open(candidate.c_str(), mode, prot);
        if (fd >= 0) tried = candidate;
      }
    }
  }
  if (filename_opened != nullptr) {
    if (fd < 0) {
      *filename_opened = nullptr;
    } else if (tried[0] == '/') {
      *filename_opened = xfullpath(tried.c_str());
    } else {
      std::string cwd = current_directory != nullptr ? current_directory : ".";
      if (cwd.empty() || cwd.back() != '/') cwd += '/';
      *filename_opened = xfullpath((cwd + tried).c_str());
    }
  }
  return fd;
}

symtab_and_line get_current_source_symtab_and_line() {
  symtab_and_line cursal{};
  cursal.symtab = current_source_symtab;
  cursal.line = current_source_line;
  return cursal;
}

symtab_and_line set_current_source_symtab_and_line(const symtab_and_line* sal) {
  symtab_and_line cursal = get_current_source_symtab_and_line();
  current_source_symtab = sal->symtab;
  current_source_line = sal->line;
  return cursal;
}

void clear_current_source_symtab_and_line() {
  current_source_symtab = nullptr;
  current_source_line = 0;
}

void _initialize_source() {
  // The search commands and the symbol searches use grep's expression syntax.
  re_set_syntax(2822);
  source_path = xstrdup("$cdir:$cwd");
}
