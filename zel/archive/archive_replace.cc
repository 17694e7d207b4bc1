// Replacing an archive safely: the new contents go to a temporary file in the same
// directory (so that the final rename stays within one file system), written through the
// descriptor that created it, and the rename happens only after a complete write. Until
// then the old archive, from which members may still be read, is untouched.
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>

#include "support/temp_file.h"
#include "zel/libzel/archive.h"

namespace {

// "DIR/stXXXXXX" for the directory of `path` (the current directory when it has none).
char* temp_template(const char* path) {
  const char* slash = strrchr(path, '/');
  size_t dirlen = slash != nullptr ? static_cast<size_t>(slash - path) + 1 : 0;
  static const char kName[] = "stXXXXXX";
  auto* tmpl = static_cast<char*>(malloc(dirlen + sizeof kName));
  if (tmpl == nullptr) return nullptr;
  memcpy(tmpl, path, dirlen);
  memcpy(tmpl + dirlen, kName, sizeof kName);
  return tmpl;
}

}  // namespace

zel* zel_open_replacement(const char* path, const char* target, char** temp_name) {
  *temp_name = nullptr;
  char* tmpl = temp_template(path);
  if (tmpl == nullptr) {
    zel_set_error(zel_error_memory_exhausted);
    return nullptr;
  }
  int fd = make_unique_temp_file(tmpl, 0);
  if (fd < 0) {
    zel_set_error(zel_error_system_call);
    free(tmpl);
    return nullptr;
  }
  zel* output = zel_fopen(tmpl, target, "w", fd);
  if (output == nullptr) {
    int hold = errno;
    close(fd);
    unlink(tmpl);
    free(tmpl);
    errno = hold;
    return nullptr;
  }
  *temp_name = tmpl;
  return output;
}

bool zel_commit_replacement(zel* output, const char* path, char* temp_name) {
  // The contents are written here rather than by zel_close, so that the record is freed
  // whether or not the write succeeded.
  bool ok = output->target->_zel_write_contents[output->format](output) &&
            zel_flush(output) == 0;
  if (!zel_close_all_done(output)) ok = false;
  if (ok) {
    // The new archive keeps the old one's permissions; a new one gets the usual ones.
    struct stat old;
    mode_t mode;
    if (stat(path, &old) == 0) {
      mode = old.st_mode & 07777;
    } else {
      mode_t mask = umask(0);
      umask(mask);
      mode = 0666 & ~mask;
    }
    if (chmod(temp_name, mode) != 0 || rename(temp_name, path) != 0) {
      zel_set_error(zel_error_system_call);
      ok = false;
    }
  }
  if (!ok) {
    int hold = errno;
    unlink(temp_name);
    errno = hold;
  }
  free(temp_name);
  return ok;
}
