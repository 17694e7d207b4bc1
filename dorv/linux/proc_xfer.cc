// Transfers through /proc: the auxiliary vector and large memory reads.
#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <unistd.h>

#include "dorv/errors/errors.h"
#include "dorv/linux/linux_fork.h"
#include "dorv/linux/linux_proc.h"
#include "dorv/target/ptid.h"

namespace {

// Puts /proc in front of the native target's own transfer. linux_target_install_ops saves that
// transfer here and installs linux_xfer_partial over it. Requests for the auxiliary vector are
// then answered from /proc alone, while others try /proc/PID/mem first and go to the saved
// transfer when that gives 0.
LONGEST (*super_xfer_partial)(target_ops*, target_object, const char*, unsigned char*, const unsigned char*,
                              ULONGEST, LONGEST);

int inferior_process_id() {
  // Prefers the LWP id; a ptid without one falls back to the process id.
  int pid = static_cast<int>(ptid_get_lwp(inferior_ptid));
  return pid != 0 ? pid : ptid_get_pid(inferior_ptid);
}

LONGEST linux_xfer_partial(target_ops* ops, target_object object, const char* annex, unsigned char* readbuf,
                           const unsigned char* writebuf, ULONGEST offset, LONGEST len) {
  if (object == TARGET_OBJECT_AUXV) return procfs_xfer_auxv(ops, object, annex, readbuf, writebuf, offset, len);
  LONGEST xfer = linux_proc_xfer_partial(ops, object, annex, readbuf, writebuf, offset, len);
  // 0 means "not handled", not "end of data", so the request is passed on whole.
  if (xfer != 0) return xfer;
  return super_xfer_partial(ops, object, annex, readbuf, writebuf, offset, len);
}

}  // namespace

LONGEST procfs_xfer_auxv(target_ops*, target_object object, const char*, unsigned char* readbuf,
                         const unsigned char* writebuf, ULONGEST offset, LONGEST len) {
  dorv_assert(object == TARGET_OBJECT_AUXV);
  dorv_assert(readbuf || writebuf);
  char pathname[64];
  std::snprintf(pathname, sizeof pathname, "/proc/%d/auxv", ptid_get_pid(inferior_ptid));
  int fd = open(pathname, writebuf != nullptr ? O_WRONLY : O_RDONLY);
  if (fd < 0) return -1;
  // Offset 0 needs no seek, as a newly opened file starts there.
  if (offset != 0 && lseek(fd, static_cast<off_t>(offset), SEEK_SET) != static_cast<off_t>(offset)) {
    close(fd);
    return -1;
  }
  ssize_t n = readbuf != nullptr ? read(fd, readbuf, static_cast<size_t>(len))
                                 : write(fd, writebuf, static_cast<size_t>(len));
  close(fd);
  return n < 0 ? -1 : n;
}

LONGEST linux_proc_xfer_partial(target_ops*, target_object object, const char*, unsigned char* readbuf,
                                const unsigned char* writebuf, ULONGEST offset, LONGEST len) {
  // Writes and other objects are left to the saved transfer, as are short reads: under 24 bytes
  // with 8-byte words, under 12 with 4-byte ones.
  if (object != TARGET_OBJECT_MEMORY || readbuf == nullptr || writebuf != nullptr) return 0;
  // Fewer than three words are not worth opening a file for.
  if (len < 3 * static_cast<LONGEST>(sizeof(long))) return 0;
  char filename[64];
  std::snprintf(filename, sizeof filename, "/proc/%d/mem", inferior_process_id());
  int fd = open(filename, O_RDONLY | O_LARGEFILE);
  if (fd < 0) return 0;
  ssize_t n = pread(fd, readbuf, static_cast<size_t>(len), static_cast<off_t>(offset));
  close(fd);
  // A partial read counts as none. The saved transfer then starts again from OFFSET and overwrites
  // what was put in READBUF.
  return n == len ? len : 0;
}

void linux_target_install_ops(target_ops* t) {
  linux_install_fork_ops(t);
  t->to_find_memory_regions = linux_nat_find_memory_regions;
  t->to_make_corefile_notes = linux_nat_make_corefile_notes;
  // Save before replacing. Install once per target: a second call would save linux_xfer_partial
  // itself, which would then call itself without end.
  super_xfer_partial = t->to_xfer_partial;
  t->to_xfer_partial = linux_xfer_partial;
}
