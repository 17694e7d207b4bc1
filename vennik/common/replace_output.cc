// Replacing an output file. The rename path is the common one; the copy path exists so
// that a symbolic link stays a link and every hard link sees the new contents. Neither
// path removes the new contents before they are safely in place.
#include "vennik/common/replace_output.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

#include "vennik/common/common.h"

namespace {

constexpr size_t kCopyBlock = 8192;

// Writes all of `size` bytes, going on after short writes.
bool write_all(int fd, const char* data, size_t size) {
  while (size > 0) {
    ssize_t done = write(fd, data, size);
    if (done < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    data += done;
    size -= static_cast<size_t>(done);
  }
  return true;
}

// Copies the bytes of `from` into `to` (created if need be, truncated otherwise). On
// failure errno holds the cause of the failing call.
bool copy_contents(const char* from, const char* to) {
  int in = open(from, O_RDONLY);
  if (in < 0) return false;
  int out = open(to, O_WRONLY | O_CREAT | O_TRUNC, 0666);
  if (out < 0) {
    int hold = errno;
    close(in);
    errno = hold;
    return false;
  }
  char buffer[kCopyBlock];
  bool ok = true;
  for (;;) {
    ssize_t got = read(in, buffer, sizeof buffer);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) {
      ok = got == 0;
      break;
    }
    if (!write_all(out, buffer, static_cast<size_t>(got))) {
      ok = false;
      break;
    }
  }
  int hold = errno;
  close(in);
  if (close(out) != 0 && ok) {
    ok = false;
    hold = errno;
  }
  errno = hold;
  return ok;
}

}  // namespace

int replace_output_file(const char* from, const char* to, bool keep_times) {
  struct stat old;
  bool exists = lstat(to, &old) == 0;
  if (!exists || (S_ISREG(old.st_mode) && old.st_nlink == 1 && (old.st_mode & S_IWUSR))) {
    if (rename(from, to) != 0) {
      warn_message("unable to rename '%s' reason: %s", to, strerror(errno));
      warn_message("new contents kept in '%s'", from);
      return -1;
    }
    if (exists) {
      // Set-id bits survive only together with the ownership they were granted to.
      chmod(to, old.st_mode & 0777);
      if (chown(to, old.st_uid, old.st_gid) == 0) chmod(to, old.st_mode & 07777);
    }
    // The times to keep travel with the renamed file.
    return 0;
  }
  // The caller gave `from` the times to keep, recorded before the input was read (reading
  // it may have moved its access time since).
  struct stat times;
  bool have_times = keep_times && stat(from, &times) == 0;
  if (!copy_contents(from, to)) {
    warn_message("unable to copy file '%s' reason: %s", to, strerror(errno));
    warn_message("new contents kept in '%s'", from);
    return -1;
  }
  if (have_times) copy_file_times(to, &times);
  unlink(from);
  return 0;
}

void copy_file_times(const char* path, const struct stat* status) {
  struct timespec times[2] = {status->st_atim, status->st_mtim};
  if (utimensat(AT_FDCWD, path, times, 0) != 0)
    warn_message("%s: cannot set time: %s", path, strerror(errno));
}
