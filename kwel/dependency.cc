/*
 * Collects registered file names and writes them as a single make rule; besides that it rewrites
 * path prefixes and looks up the working directory once. dependency_start has to come first: until
 * it has set a file name, registering and writing do nothing. dependency_write then puts out the
 * target and the registered names through write_name, which keeps the position on the output line
 * in `column`. The prefix map and the directory cache depend neither on the rule nor on each
 * other.
 */
#include "kwel/dependency.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "kwel/messages.h"
#include "kwel/notes.h"
#include "kwel/settings.h"

namespace {

const char* dep_file = nullptr;
std::vector<std::string> dep_names;  // oldest first; written newest first
int column = 0;

struct prefix_entry {
  std::string old_prefix, new_prefix;
};
std::vector<prefix_entry> prefix_map;  // oldest first; tried newest first

// A name as make reads it: blanks and tabs escaped, backslashes before them or at the end
// doubled, `$` doubled.
std::string quote_for_make(const std::string& name) {
  std::string out;
  for (size_t i = 0; i < name.size(); ++i) {
    char c = name[i];
    if (c == '\\') {
      size_t j = i;
      while (j < name.size() && name[j] == '\\') ++j;
      bool before_special = j == name.size() || name[j] == ' ' || name[j] == '\t';
      size_t run = j - i;
      out.append(before_special ? 2 * run : run, '\\');
      i = j - 1;
      continue;
    }
    if (c == ' ' || c == '\t') out += '\\';
    else if (c == '$') out += '$';
    out += c;
  }
  return out;
}

void write_name(FILE* f, const std::string& name, char spacer) {
  std::string q = quote_for_make(name);
  int length = static_cast<int>(q.size());
  if (length == 0) return;
  // A name that would reach position 70 goes to a continuation line. The blank that starts that
  // line already separates it, so the spacer is dropped.
  if (column != 0 && column + length >= 70) {
    fputs(" \\\n ", f);
    column = 0;
    if (spacer == ' ') spacer = 0;
  }
  if (spacer == ' ') {
    fputc(' ', f);
    ++column;
  }
  fputs(q.c_str(), f);
  column += length;
  if (spacer == ':') {
    fputc(':', f);
    ++column;
  }
}

}  // namespace

void dependency_start(const char* name) { dep_file = name; }

void dependency_register(const char* name) {
  if (!dep_file) return;
  for (const std::string& n : dep_names)
    if (n == name) return;
  dep_names.emplace_back(name);
}

void dependency_write() {
  if (!dep_file) return;
  FILE* f = fopen(dep_file, "w");
  if (!f) {
    report_warning("can't open `%s' for writing", dep_file);
    return;
  }
  column = 0;
  write_name(f, settings.output_name, ':');
  for (auto it = dep_names.rbegin(); it != dep_names.rend(); ++it) write_name(f, *it, ' ');
  fputc('\n', f);
  if (fclose(f) != 0) report_warning("can't close `%s'", dep_file);
}

void debug_prefix_map_add(const char* argument) {
  // Splits at the first `=`, so only the new prefix can contain one.
  const char* eq = strchr(argument, '=');
  if (!eq) report_fatal("invalid argument '%s' to -fdebug-prefix-map", argument);
  prefix_map.push_back({std::string(argument, eq), std::string(eq + 1)});
}

const char* debug_prefix_remap(const char* name) {
  for (auto it = prefix_map.rbegin(); it != prefix_map.rend(); ++it) {
    // An empty old prefix compares equal to every name, so its new prefix is put in front of the
    // whole name.
    if (strncmp(name, it->old_prefix.c_str(), it->old_prefix.size()) == 0)
      return notes_strdup(it->new_prefix + (name + it->old_prefix.size()));
  }
  return name;
}

const char* cached_working_directory() {
  static const char* cached = nullptr;
  static int failure = 0;
  if (cached) return cached;
  // A failed lookup is not tried again; later callers get null and the same errno.
  if (failure) {
    errno = failure;
    return nullptr;
  }
  const char* pwd = getenv("PWD");
  struct stat a, b;
  // PWD is used only when it is absolute and has the same device and inode as `.`. It can keep a
  // path through symbolic links that getcwd would resolve.
  if (pwd && pwd[0] == '/' && stat(pwd, &a) == 0 && stat(".", &b) == 0 && a.st_dev == b.st_dev && a.st_ino == b.st_ino)
    return cached = notes_strdup(pwd);
  std::vector<char> buf(4097);
  while (!getcwd(buf.data(), buf.size())) {
    if (errno != ERANGE) {
      failure = errno;
      return nullptr;
    }
    buf.resize(buf.size() * 2);
  }
  return cached = notes_strdup(buf.data());
}
