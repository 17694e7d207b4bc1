// Rebasing a directory fixed at configuration time onto the place where the program was
// actually found: with the program at /opt/x/bin/tool, configured in /usr/bin, the
// configured /usr/share/tool becomes /opt/x/bin/../share/tool.
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "support/paths.h"

namespace {

using components = std::vector<std::string_view>;

// Each component is the text up to and including a run of '/'; a last component without
// '/' is kept when not empty.
components split_directories(std::string_view path) {
  components out;
  size_t start = 0, i = 0;
  while (i < path.size()) {
    if (path[i] == '/') {
      while (i < path.size() && path[i] == '/') ++i;
      out.push_back(path.substr(start, i - start));
      start = i;
    } else {
      ++i;
    }
  }
  if (start < path.size()) out.push_back(path.substr(start));
  return out;
}

// Components are the same directory whatever run of '/' ends them.
bool same_component(std::string_view a, std::string_view b) {
  while (!a.empty() && a.back() == '/') a.remove_suffix(1);
  while (!b.empty() && b.back() == '/') b.remove_suffix(1);
  return a == b;
}

bool is_program(const std::string& path) {
  struct stat st;
  return access(path.c_str(), X_OK) == 0 && stat(path.c_str(), &st) == 0 && !S_ISDIR(st.st_mode);
}

// A program name without '/' is looked up along PATH; an empty element stands for the
// current directory.
std::string find_on_path(const char* progname) {
  if (strchr(progname, '/')) return progname;
  const char* path = getenv("PATH");
  if (!path) return progname;
  for (;;) {
    const char* end = strchr(path, ':');
    std::string dir(path, end ? static_cast<size_t>(end - path) : strlen(path));
    if (dir.empty()) dir = "./";
    if (dir.back() != '/') dir += '/';
    std::string candidate = dir + progname;
    if (is_program(candidate)) return candidate;
    if (!end) return progname;
    path = end + 1;
  }
}

char* relative_prefix(const char* progname, const char* bin_dir, const char* target_dir,
                      bool resolve_links) {
  if (!progname || !bin_dir || !target_dir) return nullptr;
  std::string found = find_on_path(progname);
  std::string prog;
  if (resolve_links) {
    char* real = lrealpath(found.c_str());
    if (!real) return nullptr;
    prog = real;
    free(real);
  } else {
    prog = found;
  }

  components p = split_directories(prog), b = split_directories(bin_dir),
             d = split_directories(target_dir);
  if (p.empty() || b.empty() || d.empty()) return nullptr;
  p.pop_back();  // the program's own file name

  if (p.empty()) return nullptr;
  if (p.size() == b.size()) {
    bool same = true;
    for (size_t i = 0; i < p.size() && same; ++i) same = same_component(p[i], b[i]);
    if (same) return nullptr;  // installed where configured: nothing to relocate
  }

  size_t common = 0;
  while (common < b.size() && common < d.size() && same_component(b[common], d[common])) ++common;
  if (common == 0) return nullptr;

  std::string out;
  for (std::string_view c : p) out += c;
  for (size_t i = common; i < b.size(); ++i) out += "../";
  for (size_t i = common; i < d.size(); ++i) out += d[i];

  char* result = static_cast<char*>(malloc(out.size() + 1));
  if (!result) return nullptr;
  memcpy(result, out.c_str(), out.size() + 1);
  return result;
}

}  // namespace

char* make_relative_prefix(const char* progname, const char* bin_dir, const char* target_dir) {
  return relative_prefix(progname, bin_dir, target_dir, true);
}

char* make_relative_prefix_ignore_links(const char* progname, const char* bin_dir,
                                        const char* target_dir) {
  return relative_prefix(progname, bin_dir, target_dir, false);
}
