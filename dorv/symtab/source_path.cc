// The generic path search, and the source path with its "directory" edits.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <readline/tilde.h>

#include <cerrno>
#include <cstring>
#include <string>
#include <vector>

#include "dorv/errors/errors.h"
#include "dorv/output/pager.h"
#include "dorv/symtab/source.h"
#include "dorv/output/ui_file.h"
#include "dorv/text/utils.h"

namespace {

// A regular file, or one whose stat fails for another reason than a missing file.
bool is_regular_file(const char* name) {
  // A stat that fails with ENOENT rules the name out, while another failure such as EACCES lets it
  // through, so the open that follows decides and sets errno.
  struct stat st;
  if (stat(name, &st) < 0) return errno != ENOENT;
  return S_ISREG(st.st_mode);
}

}  // namespace

// Works in two stages. The name as given is tried first when it is absolute or OPF_TRY_CWD_FIRST
// is set; if that opens nothing, the name is tried under the directories of path in order, and the
// first successful open wins. Returns the descriptor, or -1 with *filename_opened set to null.
// filename_opened may itself be null when the caller does not need the name.
int openp(const char* path, int opts, const char* string, int mode, int prot, char** filename_opened) {
  if (path == nullptr) path = ".";
  // Keeps the descriptor from being inherited by programs the debugger executes.
  mode |= O_CLOEXEC;
  int fd = -1;
  std::string tried;
  if ((opts & OPF_TRY_CWD_FIRST) != 0 || string[0] == '/') {
    if (is_regular_file(string)) {
      tried = string;
      fd = open(string, mode, prot);
    }
    // A name with a slash, such as "src/a.c", ends the search here unless OPF_SEARCH_IN_PATH is
    // given. A bare "a.c" goes on to the path list either way.
    if (fd < 0 && (opts & OPF_SEARCH_IN_PATH) == 0 && strchr(string, '/') != nullptr) {
      if (filename_opened != nullptr) *filename_opened = nullptr;
      return -1;
    }
  }
  // Leading slashes and "./" are dropped so that the rest can be appended to a directory: with
  // OPF_SEARCH_IN_PATH, "/src/a.c" is looked up under "/work" as "/work/src/a.c".
  if (fd < 0) {
    while (*string == '/') string++;
    while (string[0] == '.' && string[1] == '/') string += 2;
    const char* p = path;
    while (fd < 0 && *p != '\0') {
      const char* colon = strchr(p, ':');
      std::string dir(p, colon != nullptr ? static_cast<size_t>(colon - p) : strlen(p));
      p = colon != nullptr ? colon + 1 : p + strlen(p);
      // "$cwd" is expanded at search time, so the entry follows later changes of the current
      // directory.
      if (dir == "$cwd") dir = current_directory != nullptr ? current_directory : ".";
      while (dir.size() > 1 && dir.back() == '/') dir.pop_back();
      std::string candidate = dir + "/" + string;
      if (is_regular_file(candidate.c_str())) {
        fd = open(candidate.c_str(), mode, prot);
        // Recorded on success alone, because the block below builds the reported name from tried.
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
      // The slash is added unless cwd already ends in one, so a cwd of "/" gives "/a.c" and not
      // "//a.c".
      std::string cwd = current_directory != nullptr ? current_directory : ".";
      if (cwd.empty() || cwd.back() != '/') cwd += '/';
      *filename_opened = xfullpath((cwd + tried).c_str());
    }
  }
  return fd;
}


namespace {

// Removes trailing slashes (keeping a lone root slash), resolves "." and trailing "/.",
// and makes a relative name absolute; a name beginning with "$" is kept as it is.
std::string normalise_directory(std::string name) {
  while (name.size() > 1 && name.back() == '/') name.pop_back();
  std::string cwd = current_directory != nullptr ? current_directory : ".";
  if (name == ".") return cwd;
  if (name == "/.") return "/";
  // Repeats because removing one "/." can uncover another: "/a/./." becomes "/a/." and then "/a".
  while (name.size() > 2 && name.compare(name.size() - 2, 2, "/.") == 0) {
    name.erase(name.size() - 2);
    if (name.empty()) return "/";
  }
  // Tested a second time since the loop can reduce "./." to ".".
  if (name == ".") return cwd;
  if (name[0] == '~') {
    // tilde_expand returns allocated memory, which is freed once the text has been copied into
    // name.
    char* expanded = tilde_expand(name.c_str());
    name = expanded;
    xfree(expanded);
  } else if (name[0] != '/' && name[0] != '$') {
    name = cwd + "/" + name;
  }
  return name;
}

// The words of a directory list: blank-separated words, each split at colons.
std::vector<std::string> directory_words(const char* dirname, int parse_separators) {
  std::vector<std::string> out;
  // Without separator parsing the whole argument is a single directory, so a name containing
  // blanks stays in one piece.
  if (!parse_separators) {
    out.push_back(dirname);
    return out;
  }
  char** argv = buildargv(dirname);
  // dirname is not null here, as add_path has checked it, so a null result means that memory ran
  // out.
  if (argv == nullptr) nomem(0);
  for (char** a = argv; *a != nullptr; a++) {
    std::string word = *a;
    size_t start = 0;
    while (start <= word.size()) {
      size_t colon = word.find(':', start);
      std::string part = word.substr(start, colon == std::string::npos ? std::string::npos : colon - start);
      // Empty parts are dropped, so "/a::/b" yields "/a" and "/b".
      if (!part.empty()) out.push_back(part);
      if (colon == std::string::npos) break;
      start = colon + 1;
    }
  }
  freeargv(argv);
  return out;
}

// Splits the existing list at colons and, unlike directory_words, keeps empty entries. An empty
// path gives no entries at all; otherwise the loop ends at the last colon-free part.
std::vector<std::string> split_path(const std::string& path) {
  std::vector<std::string> entries;
  size_t start = 0;
  while (!path.empty()) {
    size_t colon = path.find(':', start);
    entries.push_back(path.substr(start, colon == std::string::npos ? std::string::npos : colon - start));
    if (colon == std::string::npos) break;
    start = colon + 1;
  }
  return entries;
}

}  // namespace

// Puts the new directories at the front of *which_path in the order given, moving those already
// listed. Adding "/x /y" to "/y:/z" with parsing on gives "/x:/y:/z". The old string is freed and
// replaced, so pointers to it must not be kept across the call.
void add_path(const char* dirname, char** which_path, int parse_separators) {
  if (dirname == nullptr) return;
  std::vector<std::string> entries = split_path(*which_path != nullptr ? *which_path : "");
  size_t added = 0;  // entries at the front put there by this call
  for (std::string name : directory_words(dirname, parse_separators)) {
    bool special = false;
    std::string cwd = current_directory != nullptr ? current_directory : ".";
    name = normalise_directory(name);
    special = name == cwd || name == "/";
    // The check merely warns: a directory that is missing now is still added and may exist by the
    // time of a search. Names beginning with "$" are placeholders, not file names, so they are not
    // checked.
    if (!special && name[0] != '$') {
      struct stat st;
      if (stat(name.c_str(), &st) < 0) {
        // Saved at once, because printing the warning may change errno.
        int save_errno = errno;
        fprintf_unfiltered(dorv_stderr, "Warning: ");
        print_sys_errmsg(name.c_str(), save_errno);
      } else if (!S_ISDIR(st.st_mode)) {
        warning(_("%s is not a directory."), name.c_str());
      }
    }
    bool repeat = false;
    for (size_t i = 0; i < entries.size();) {
      if (entries[i] != name) {
        i++;
        continue;
      }
      // Entries below added came from this call. A match there means the name was given twice, and
      // the first mention keeps its place; a match further back is an older entry, which is erased
      // and inserted again at the front.
      if (i < added) {
        repeat = true;
        break;
      }
      entries.erase(entries.begin() + static_cast<long>(i));
    }
    if (repeat) continue;
    entries.insert(entries.begin() + static_cast<long>(added), name);
    // Advancing the insertion point keeps the new names in the order given instead of reversing
    // them.
    added++;
  }
  std::string joined;
  for (size_t i = 0; i < entries.size(); i++) joined += (i > 0 ? ":" : "") + entries[i];
  xfree(*which_path);
  *which_path = xstrdup(joined.c_str());
}

void mod_path(const char* dirname, char** which_path) { add_path(dirname, which_path, 1); }

// Takes its argument as one directory, without splitting at blanks or colons.
void directory_switch(char* dirname, int) { add_path(dirname, &source_path, 0); }
