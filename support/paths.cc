#include "support/paths.h"

#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <cstdlib>
#include <cstring>

const char* lbasename(const char* path) {
  const char* slash = strrchr(path, '/');
  return slash ? slash + 1 : path;
}

int filename_cmp(const char* a, const char* b) { return strcmp(a, b); }

char* lrealpath(const char* path) {
  char buf[4096];
  if (realpath(path, buf)) return strdup(buf);
  return strdup(path);
}

int unlink_if_ordinary(const char* path) {
  struct stat st;
  if (lstat(path, &st) != 0) return 1;
  if (S_ISREG(st.st_mode) || S_ISLNK(st.st_mode)) return unlink(path);
  return 1;
}
