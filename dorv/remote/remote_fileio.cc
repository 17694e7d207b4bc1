// The host calls a remote program asks for ('F' requests while it runs): files, the
// console, the time and the shell, with target descriptors mapped to the host's.
#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <sys/time.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include "dorv/cli/command.h"
#include "dorv/errors/errors.h"
#include "dorv/errors/exceptions.h"
#include "dorv/output/pager.h"
#include "dorv/output/ui_file.h"
#include "dorv/remote/remote.h"
#include "dorv/text/utils.h"

namespace {

// Markers stored in the descriptor map in place of a host descriptor. They are negative, so they
// cannot collide with a real one, and remote_fileio_reset closes only entries of 0 and up.
constexpr int FIO_FD_INVALID = -1;
constexpr int FIO_FD_CONSOLE_IN = -2;
constexpr int FIO_FD_CONSOLE_OUT = -3;

// File-I/O wire values.
constexpr int FILEIO_O_WRONLY = 0x1, FILEIO_O_RDWR = 0x2, FILEIO_O_APPEND = 0x8, FILEIO_O_CREAT = 0x200,
              FILEIO_O_TRUNC = 0x400, FILEIO_O_EXCL = 0x800;
constexpr int FILEIO_S_IFREG = 0x8000, FILEIO_S_IFDIR = 0x4000, FILEIO_S_IFCHR = 0x2000;
constexpr int FILEIO_EPERM = 1, FILEIO_EIO = 5, FILEIO_EBADF = 9, FILEIO_EACCES = 13,
              FILEIO_ENODEV = 19, FILEIO_EISDIR = 21, FILEIO_EINVAL = 22, FILEIO_ESPIPE = 29,
              FILEIO_ENAMETOOLONG = 91, FILEIO_ENOSYS = 88, FILEIO_EUNKNOWN = 9999;
// What one read or write request moves at most, and the longest path or command.
constexpr long FILEIO_MAX_TRANSFER = 32 * 1024;
// The limit counts the terminating NUL, as the lengths in the requests do.
constexpr long FILEIO_MAX_PATH = 4096;

// The host descriptor of every target descriptor.
std::vector<int> remote_fio_data;
// Console bytes read beyond what the target asked for.
std::string remote_fio_console_carry;

// Set by the SIGINT handler and read by ordinary code, hence the type. While it is set, each reply
// carries the ",C" mark.
volatile sig_atomic_t remote_fio_ctrl_c_flag;
// 0 while a request can still be abandoned, 1 once its host call is due. From then on an interrupt
// is only reported with the result, because the call may already have had its effect.
volatile sig_atomic_t remote_fio_no_longjmp;
// Off until the user allows it. remote_fileio_reset leaves it alone, so the setting outlasts a
// connection.
int remote_fio_system_call_allowed = 0;

// Builds the map on first use and again after a reset has emptied it; otherwise it does nothing.
// Target descriptors 1 and 2 share one marker, so code that must tell them apart has to look at
// the target's number.
void remote_fileio_init_fd_map() {
  if (!remote_fio_data.empty()) return;
  remote_fio_data.assign(10, FIO_FD_INVALID);
  remote_fio_data[0] = FIO_FD_CONSOLE_IN;
  remote_fio_data[1] = FIO_FD_CONSOLE_OUT;
  remote_fio_data[2] = FIO_FD_CONSOLE_OUT;
}

// Stores FD in the lowest free slot from 3 up and returns the slot's index as the target's
// descriptor. Slots 0 to 2 are not handed out again, even after the target closes them. With ten
// slots and 3 to 9 taken, the map grows to twenty and the result is 10.
int remote_fileio_fd_to_targetfd(int fd) {
  remote_fileio_init_fd_map();
  auto free_slot = std::find(remote_fio_data.begin() + 3, remote_fio_data.end(), FIO_FD_INVALID);
  if (free_slot == remote_fio_data.end()) {
    size_t old = remote_fio_data.size();
    remote_fio_data.resize(old + 10, FIO_FD_INVALID);
    // Growing the vector invalidates its iterators, so the slot is found again from the old size.
    free_slot = remote_fio_data.begin() + static_cast<long>(old);
  }
  *free_slot = fd;
  return static_cast<int>(free_slot - remote_fio_data.begin());
}

// A number outside the map gives the same marker as a closed slot, so callers test for one value
// only.
int remote_fileio_map_fd(int target_fd) {
  remote_fileio_init_fd_map();
  if (target_fd < 0 || static_cast<size_t>(target_fd) >= remote_fio_data.size()) return FIO_FD_INVALID;
  return remote_fio_data[static_cast<size_t>(target_fd)];
}

// The wire bits are translated one by one because the host's values may differ; unknown bits are
// dropped. 0x601 becomes O_WRONLY | O_CREAT | O_TRUNC, and with neither write bit set the file is
// opened for reading.
int remote_fileio_oflags_to_host(long flags) {
  int hflags = 0;
  if (flags & FILEIO_O_CREAT) hflags |= O_CREAT;
  if (flags & FILEIO_O_EXCL) hflags |= O_EXCL;
  if (flags & FILEIO_O_TRUNC) hflags |= O_TRUNC;
  if (flags & FILEIO_O_APPEND) hflags |= O_APPEND;
  if (flags & FILEIO_O_WRONLY) hflags |= O_WRONLY;
  if (flags & FILEIO_O_RDWR) hflags |= O_RDWR;
  return hflags;
}

// Keeps the file type and the nine permission bits; types other than these three get no type bits.
// A regular file with mode 0644 becomes 0x81a4.
int remote_fileio_mode_to_target(mode_t mode) {
  int tmode = 0;
  if (S_ISREG(mode)) tmode |= FILEIO_S_IFREG;
  if (S_ISDIR(mode)) tmode |= FILEIO_S_IFDIR;
  if (S_ISCHR(mode)) tmode |= FILEIO_S_IFCHR;
  return tmode | static_cast<int>(mode & 0777);
}

// The errors in the first group are sent under the host's own number, the next two under a
// different wire number, and the rest as FILEIO_EUNKNOWN. A caller that wants a more telling
// answer must change errno beforehand, as the rename request does for ENOTEMPTY.
int remote_fileio_errno_to_target(int error) {
  switch (error) {
    case EPERM: case ENOENT: case EINTR: case EIO: case EBADF: case EACCES: case EFAULT: case EBUSY: case EEXIST:
    case ENODEV: case ENOTDIR: case EISDIR: case EINVAL: case ENFILE: case EMFILE: case EFBIG: case ENOSPC:
    case ESPIPE: case EROFS:
      return error;
    case ENAMETOOLONG: return FILEIO_ENAMETOOLONG;
    case ENOSYS: return FILEIO_ENOSYS;
    default: return FILEIO_EUNKNOWN;
  }
}

void remote_fileio_sig_set(void (*handler)(int)) {
  struct sigaction sa {};
  sa.sa_handler = handler;
  sigemptyset(&sa.sa_mask);
  // No restart: an interrupt ends a console read that waits for input.
  sa.sa_flags = 0;
  sigaction(SIGINT, &sa, nullptr);
}

// Only flags: the request looks at them when its host call returns.
void remote_fileio_ctrl_c_signal_handler(int) { remote_fio_ctrl_c_flag = 1; }

// Sends "F", the result in hex, and if needed the error and the interrupt mark. The sign is
// written apart because %lx prints unsigned values: a result of 16 gives "F10", and -1 with
// FILEIO_EBADF gives "F-1,9".
void remote_fileio_reply(long retcode, int error) {
  char buf[64];
  int n = snprintf(buf, sizeof buf, "F%s%lx", retcode < 0 ? "-" : "", retcode < 0 ? -retcode : retcode);
  // An interrupt forces the error field out even when it is 0, so that the mark stays the third
  // field: "F10,0,C".
  if (error != 0 || remote_fio_ctrl_c_flag) {
    // With both a failure and an interrupt, the error becomes 4, the same code
    // remote_fileio_request sends for an abandoned request.
    if (error != 0 && remote_fio_ctrl_c_flag) error = 4;
    n += snprintf(buf + n, sizeof buf - static_cast<size_t>(n), ",%x", error);
    if (remote_fio_ctrl_c_flag) snprintf(buf + n, sizeof buf - static_cast<size_t>(n), ",C");
  }
  // SIGINT is ignored while the packet goes out, so an interrupt typed during the send is dropped.
  // Afterwards the flag handler is armed, whatever was installed before; remote_fileio_request
  // puts the user's handler back at the end.
  remote_fileio_sig_set(SIG_IGN);
  putpkt(buf);
  remote_fileio_sig_set(remote_fileio_ctrl_c_signal_handler);
}

// Reads errno, so nothing that may change it can come between the failing call and this one. For a
// result of 0 or more errno is ignored, which lets callers pass success and failure alike.
void remote_fileio_return_errno(long retcode) {
  remote_fileio_reply(retcode, retcode < 0 ? remote_fileio_errno_to_target(errno) : 0);
}
void remote_fileio_return_success(long retcode) { remote_fileio_reply(retcode, 0); }
void remote_fileio_ioerror() { remote_fileio_reply(-1, FILEIO_EIO); }
void remote_fileio_badfd() { remote_fileio_reply(-1, FILEIO_EBADF); }

// An interrupt before the host call began abandons the request.
void remote_fileio_check_interrupt() {
  // The exception is caught in remote_fileio_request, which sends the reply; a handler must
  // therefore not have replied before it gets here.
  if (remote_fio_ctrl_c_flag && !remote_fio_no_longjmp) throw_exception(dorv_exception{REASON_QUIT, ERROR_GENERIC, "Quit"});
}

// The next argument of *buf (up to ',' or the end); false when there is none.
bool next_argument(char** buf, std::string* arg) {
  // An empty argument between two commas is still an argument, and parse_signed_hex reads it as 0.
  // Nothing after a last comma counts as no argument.
  if (*buf == nullptr || **buf == '\0') return false;
  char* comma = strchr(*buf, ',');
  if (comma != nullptr) {
    arg->assign(*buf, static_cast<size_t>(comma - *buf));
    *buf = comma + 1;
  } else {
    arg->assign(*buf);
    *buf += strlen(*buf);
  }
  return true;
}

// Signs may repeat and each '-' flips the result: "-1f" is -31 and "--1f" is 31. Text without
// digits gives 0. A character that is not a hex digit fails the parse and leaves *value untouched.
bool parse_signed_hex(const std::string& text, long long* value) {
  size_t at = 0;
  int sign = 1;
  while (at < text.size() && (text[at] == '+' || text[at] == '-')) {
    if (text[at] == '-') sign = -sign;
    at++;
  }
  unsigned long long v = 0;
  for (; at < text.size(); at++) {
    int digit;
    if (!ishex(text[at], &digit)) return false;
    v = v * 16 + static_cast<unsigned>(digit);
  }
  *value = sign * static_cast<long long>(v);
  return true;
}

}  // namespace

// Returns 0, or -1 with *retlong unchanged. *buf moves past the argument even when its digits are
// bad, so a failed argument cannot be tried again.
int remote_fileio_extract_long(char** buf, LONGEST* retlong) {
  std::string arg;
  long long v;
  if (!next_argument(buf, &arg) || !parse_signed_hex(arg, &v)) return -1;
  *retlong = v;
  return 0;
}

// The value is cut to an int before it is stored, so "ffffffff" arrives as -1 where long is wider.
int remote_fileio_extract_int(char** buf, long* retint) {
  LONGEST v;
  if (remote_fileio_extract_long(buf, &v) != 0) return -1;
  *retint = static_cast<int>(v);
  return 0;
}

// Address and length form one argument, both in hex: "1000/20" is address 0x1000 and length 32.
// Without the slash the argument is refused.
int remote_fileio_extract_ptr_w_len(char** buf, CORE_ADDR* ptrval, int* length) {
  std::string arg;
  if (!next_argument(buf, &arg)) return -1;
  size_t slash = arg.find('/');
  long long ptr, len;
  if (slash == std::string::npos || !parse_signed_hex(arg.substr(0, slash), &ptr) ||
      !parse_signed_hex(arg.substr(slash + 1), &len))
    return -1;
  *ptrval = static_cast<CORE_ADDR>(ptr);
  *length = static_cast<int>(len);
  return 0;
}

namespace {

// Moves LEN bytes between the program's memory and the host, a packet at a time; the
// bytes moved before a packet moved none.
int move_target_bytes(CORE_ADDR addr, unsigned char* host, int len, bool to_target) {
  int done = 0;
  while (done < len) {
    // A call may move fewer bytes than asked, so each round asks for the rest. Callers compare the
    // returned count with LEN to notice a transfer that stopped early.
    int n = to_target ? remote_write_bytes(addr + static_cast<CORE_ADDR>(done), host + done, len - done)
                      : remote_read_bytes(addr + static_cast<CORE_ADDR>(done), host + done, len - done);
    if (n <= 0) break;
    done += n;
  }
  return done;
}
int read_target(CORE_ADDR addr, unsigned char* host, int len) { return move_target_bytes(addr, host, len, false); }
int write_target(CORE_ADDR addr, const unsigned char* host, int len) {
  // The cast only fits the shared signature: in this direction the host bytes go to
  // remote_write_bytes, which takes them as const.
  return move_target_bytes(addr, const_cast<unsigned char*>(host), len, true);
}

// A NUL-terminated path or command of LENGTH bytes (its NUL included) from target memory;
// false after answering the request.
bool read_target_string(CORE_ADDR ptr, int length, std::string* out) {
  // The length comes from the target, so it is checked before a buffer of that size is allocated.
  if (length > FILEIO_MAX_PATH) {
    remote_fileio_reply(-1, FILEIO_ENAMETOOLONG);
    return false;
  }
  if (length <= 0) {
    remote_fileio_ioerror();
    return false;
  }
  std::vector<unsigned char> bytes(static_cast<size_t>(length));
  // The assign below reads up to the first NUL, so the last byte has to be one. A NUL further
  // forward cuts the string there.
  if (read_target(ptr, bytes.data(), length) != length || bytes.back() != '\0') {
    remote_fileio_ioerror();
    return false;
  }
  out->assign(reinterpret_cast<char*>(bytes.data()));
  return true;
}

// On false the reply has been sent already, and the caller must return without another: the target
// expects one reply for each request.
bool path_argument(char** buf, std::string* path) {
  CORE_ADDR ptr;
  int length;
  if (remote_fileio_extract_ptr_w_len(buf, &ptr, &length) != 0) {
    remote_fileio_ioerror();
    return false;
  }
  return read_target_string(ptr, length, path);
}

// An existing path that is neither a regular file nor a directory.
bool special_file(const std::string& path, struct stat* st) {
  // stat follows symbolic links, so a link to a device counts as one. A path that does not exist
  // gives false, which lets open create it and leaves other calls to report their own error.
  return stat(path.c_str(), st) == 0 && !S_ISREG(st->st_mode) && !S_ISDIR(st->st_mode);
}

// Stores the low SIZE bytes of VALUE with the highest first: 0x1234 in 4 bytes is 00 00 12 34.
// Higher bits are lost, as with an inode number wider than 32 bits.
void put_be(unsigned char* at, ULONGEST value, int size) {
  for (int i = size - 1; i >= 0; i--) {
    at[i] = static_cast<unsigned char>(value & 0xff);
    value >>= 8;
  }
}

// Writes the 64-byte record of ST; false (with errno) when the target took less.
bool write_stat(CORE_ADDR where, const struct stat& st, ULONGEST dev) {
  // The record has a fixed layout: fields of 4 bytes, except for the size, block size and block
  // count at 28, 36 and 44, which take 8. The fields fill all 64 bytes, so none is sent unset.
  unsigned char rec[64];
  put_be(rec + 0, dev, 4);
  put_be(rec + 4, st.st_ino, 4);
  put_be(rec + 8, static_cast<ULONGEST>(remote_fileio_mode_to_target(st.st_mode)), 4);
  put_be(rec + 12, st.st_nlink, 4);
  put_be(rec + 16, st.st_uid, 4);
  put_be(rec + 20, st.st_gid, 4);
  put_be(rec + 24, st.st_rdev, 4);
  put_be(rec + 28, static_cast<ULONGEST>(st.st_size), 8);
  // The block size is given as 512 whatever the host uses, and the count that follows is worked
  // out from the size to match it: 1000 bytes make 2 blocks.
  put_be(rec + 36, 512, 8);
  put_be(rec + 44, (static_cast<ULONGEST>(st.st_size) + 511) / 512, 8);
  put_be(rec + 52, static_cast<ULONGEST>(st.st_atime), 4);
  put_be(rec + 56, static_cast<ULONGEST>(st.st_mtime), 4);
  put_be(rec + 60, static_cast<ULONGEST>(st.st_ctime), 4);
  // Callers answer from errno, so a short write that left it at 0 is given EIO; a failure without
  // an error would otherwise be sent.
  if (write_target(where, rec, 64) != 64) {
    if (errno == 0) errno = EIO;
    return false;
  }
  return true;
}

void remote_fileio_func_open(char* buf) {
  std::string path;
  LONGEST flags, mode;
  if (!path_argument(&buf, &path)) return;
  if (remote_fileio_extract_long(&buf, &flags) != 0 || remote_fileio_extract_long(&buf, &mode) != 0) {
    remote_fileio_ioerror();
    return;
  }
  int hflags = remote_fileio_oflags_to_host(static_cast<long>(flags));
  struct stat st;
  if (special_file(path, &st)) {
    remote_fileio_reply(-1, FILEIO_ENODEV);
    return;
  }
  // Only opening a directory for writing is refused here; opening one for reading goes on to the
  // host's open.
  if (stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode) && (hflags & (O_WRONLY | O_RDWR))) {
    remote_fileio_reply(-1, FILEIO_EISDIR);
    return;
  }
  // The order matters: a pending interrupt gives up the request while nothing has been opened, and
  // after the flag is set the new descriptor is sure to be entered in the map and reported.
  remote_fileio_check_interrupt();
  remote_fio_no_longjmp = 1;
  // Close-on-exec keeps the program's files out of the shells started by its "system" requests.
  int fd = open(path.c_str(), hflags | O_CLOEXEC, static_cast<mode_t>(mode & 0777));
  if (fd < 0) {
    remote_fileio_return_errno(-1);
    return;
  }
  remote_fileio_return_success(remote_fileio_fd_to_targetfd(fd));
}

void remote_fileio_func_close(char* buf) {
  long num;
  if (remote_fileio_extract_int(&buf, &num) != 0) {
    remote_fileio_ioerror();
    return;
  }
  int fd = remote_fileio_map_fd(static_cast<int>(num));
  if (fd == FIO_FD_INVALID) {
    remote_fileio_badfd();
    return;
  }
  remote_fio_no_longjmp = 1;
  // The console entries have no host descriptor to close; for them only the slot is cleared.
  int failed = fd != FIO_FD_CONSOLE_IN && fd != FIO_FD_CONSOLE_OUT && close(fd) != 0;
  int saved = errno;
  // The slot is freed even when close failed. The index is in range, because remote_fileio_map_fd
  // returned a valid entry for it.
  remote_fio_data[static_cast<size_t>(num)] = FIO_FD_INVALID;
  if (failed) {
    errno = saved;
    remote_fileio_return_errno(-1);
    return;
  }
  remote_fileio_return_success(0);
}

void remote_fileio_func_read(char* buf) {
  long target_fd, length;
  LONGEST ptrval;
  if (remote_fileio_extract_int(&buf, &target_fd) != 0 || remote_fileio_extract_long(&buf, &ptrval) != 0 ||
      remote_fileio_extract_int(&buf, &length) != 0) {
    remote_fileio_ioerror();
    return;
  }
  int fd = remote_fileio_map_fd(static_cast<int>(target_fd));
  if (fd == FIO_FD_INVALID || fd == FIO_FD_CONSOLE_OUT) {
    remote_fileio_badfd();
    return;
  }
  // A negative length becomes 0 and a large one is cut: a request for 100000 bytes moves at most
  // 32768. The target learns the real count from the reply.
  long count = std::clamp<long>(length, 0, FILEIO_MAX_TRANSFER);
  std::vector<char> data;
  long ret;
  if (fd == FIO_FD_CONSOLE_IN) {
    // Console input comes in as much as is ready, not as much as was asked for. If 12 bytes arrive
    // for a request of 5, the other 7 are kept and answer the next reads without waiting for the
    // user, even if that makes those reads short.
    if (!remote_fio_console_carry.empty()) {
      ret = std::min<long>(count, static_cast<long>(remote_fio_console_carry.size()));
      data.assign(remote_fio_console_carry.begin(), remote_fio_console_carry.begin() + ret);
      remote_fio_console_carry.erase(0, static_cast<size_t>(ret));
    } else {
      std::vector<char> input(32768);
      ret = ui_file_read(dorv_stdtargin, input.data(), 32767);
      // Here the check follows the read, because the read is where the request waits for the user:
      // an interrupt typed then abandons it, and the bytes are not delivered.
      remote_fileio_check_interrupt();
      remote_fio_no_longjmp = 1;
      if (ret < 0) {
        remote_fileio_return_errno(-1);
        return;
      }
      if (ret > count) {
        remote_fio_console_carry.assign(input.data() + count, static_cast<size_t>(ret - count));
        ret = count;
      }
      data.assign(input.begin(), input.begin() + ret);
    }
  } else {
    data.resize(static_cast<size_t>(count));
    // The position before the read shows afterwards how far an interrupted read got. It is -1 for
    // a descriptor that cannot seek.
    off_t before = lseek(fd, 0, SEEK_CUR);
    remote_fileio_check_interrupt();
    remote_fio_no_longjmp = 1;
    ret = read(fd, data.data(), static_cast<size_t>(count));
    if (ret < 0 && errno == EINTR) {
      // Bytes read before the interrupt still count; the seek must not change the error
      // of a read that moved nothing (on a pipe it fails).
      off_t after = lseek(fd, 0, SEEK_CUR);
      if (before != -1 && after > before) ret = static_cast<long>(after - before);
      errno = EINTR;
    }
    if (ret < 0) {
      remote_fileio_return_errno(-1);
      return;
    }
  }
  if (ret > 0 &&
      write_target(static_cast<CORE_ADDR>(ptrval), reinterpret_cast<unsigned char*>(data.data()),
                         static_cast<int>(ret)) != ret) {
    if (errno == 0) errno = EIO;
    remote_fileio_return_errno(-1);
    return;
  }
  remote_fileio_return_success(ret);
}

void remote_fileio_func_write(char* buf) {
  long target_fd;
  LONGEST ptrval;
  long length;
  if (remote_fileio_extract_int(&buf, &target_fd) != 0 || remote_fileio_extract_long(&buf, &ptrval) != 0 ||
      remote_fileio_extract_int(&buf, &length) != 0) {
    remote_fileio_ioerror();
    return;
  }
  int fd = remote_fileio_map_fd(static_cast<int>(target_fd));
  if (fd == FIO_FD_INVALID || fd == FIO_FD_CONSOLE_IN) {
    remote_fileio_badfd();
    return;
  }
  long count = std::clamp<long>(length, 0, FILEIO_MAX_TRANSFER);
  std::vector<unsigned char> data(static_cast<size_t>(count));
  // The bytes are fetched from the target before the host is touched, so a memory fault writes
  // nothing at all.
  if (count > 0 && read_target(static_cast<CORE_ADDR>(ptrval), data.data(), static_cast<int>(count)) != count) {
    remote_fileio_ioerror();
    return;
  }
  remote_fileio_check_interrupt();
  remote_fio_no_longjmp = 1;
  long ret;
  if (fd == FIO_FD_CONSOLE_OUT) {
    // Both output descriptors map to the same marker, so the target's number picks the stream.
    ui_file* stream = target_fd == 1 ? dorv_stdtarg : dorv_stdtargerr;
    ui_file_write(stream, reinterpret_cast<char*>(data.data()), count);
    dorv_flush(stream);
    ret = count;
  } else {
    ret = write(fd, data.data(), static_cast<size_t>(count));
    if (ret < 0 && errno == EACCES) errno = EBADF;
  }
  // Serves both outcomes, since errno only counts when ret is negative.
  remote_fileio_return_errno(ret);
}

void remote_fileio_func_lseek(char* buf) {
  long target_fd, origin;
  LONGEST offset;
  if (remote_fileio_extract_int(&buf, &target_fd) != 0 || remote_fileio_extract_long(&buf, &offset) != 0 ||
      remote_fileio_extract_int(&buf, &origin) != 0) {
    remote_fileio_ioerror();
    return;
  }
  int fd = remote_fileio_map_fd(static_cast<int>(target_fd));
  if (fd == FIO_FD_INVALID) {
    remote_fileio_badfd();
    return;
  }
  if (fd == FIO_FD_CONSOLE_IN || fd == FIO_FD_CONSOLE_OUT) {
    remote_fileio_reply(-1, FILEIO_ESPIPE);
    return;
  }
  // The origin is checked and then mapped by hand, so the wire values 0, 1 and 2 do not depend on
  // the host's constants.
  if (origin < 0 || origin > 2) {
    remote_fileio_reply(-1, FILEIO_EINVAL);
    return;
  }
  remote_fileio_check_interrupt();
  remote_fio_no_longjmp = 1;
  int whence = origin == 0 ? SEEK_SET : origin == 1 ? SEEK_CUR : SEEK_END;
  remote_fileio_return_errno(static_cast<long>(lseek(fd, static_cast<off_t>(offset), whence)));
}

void remote_fileio_func_rename(char* buf) {
  std::string oldpath, newpath;
  // The || stops at the first bad path, which has already been answered; reading the second could
  // send another reply.
  if (!path_argument(&buf, &oldpath) || !path_argument(&buf, &newpath)) return;
  struct stat st;
  if (special_file(oldpath, &st) || special_file(newpath, &st)) {
    remote_fileio_reply(-1, FILEIO_EACCES);
    return;
  }
  remote_fileio_check_interrupt();
  remote_fio_no_longjmp = 1;
  int ret = rename(oldpath.c_str(), newpath.c_str());
  // remote_fileio_errno_to_target has no case for ENOTEMPTY and would send it as unknown.
  if (ret != 0 && errno == ENOTEMPTY) errno = EEXIST;
  remote_fileio_return_errno(ret);
}

void remote_fileio_func_unlink(char* buf) {
  std::string path;
  if (!path_argument(&buf, &path)) return;
  struct stat st;
  // Devices, pipes and sockets are refused; a missing path or a directory goes on to unlink, whose
  // errno becomes the answer.
  if (special_file(path, &st)) {
    remote_fileio_reply(-1, FILEIO_ENODEV);
    return;
  }
  remote_fileio_check_interrupt();
  remote_fio_no_longjmp = 1;
  remote_fileio_return_errno(unlink(path.c_str()));
}

void remote_fileio_func_stat(char* buf) {
  std::string path;
  if (!path_argument(&buf, &path)) return;
  LONGEST statptr;
  if (remote_fileio_extract_long(&buf, &statptr) != 0) {
    remote_fileio_ioerror();
    return;
  }
  remote_fileio_check_interrupt();
  remote_fio_no_longjmp = 1;
  struct stat st;
  if (stat(path.c_str(), &st) != 0) {
    remote_fileio_return_errno(-1);
    return;
  }
  if (!S_ISREG(st.st_mode) && !S_ISDIR(st.st_mode)) {
    remote_fileio_reply(-1, FILEIO_EACCES);
    return;
  }
  // A null pointer asks only whether the path can be examined: nothing is written and the request
  // succeeds. The device field is 0 for files and 1 for the console, as the fstat request fills
  // it.
  if (statptr != 0 && !write_stat(static_cast<CORE_ADDR>(statptr), st, 0)) {
    remote_fileio_return_errno(-1);
    return;
  }
  remote_fileio_return_success(0);
}

void remote_fileio_func_fstat(char* buf) {
  long target_fd;
  LONGEST statptr;
  if (remote_fileio_extract_int(&buf, &target_fd) != 0 || remote_fileio_extract_long(&buf, &statptr) != 0) {
    remote_fileio_ioerror();
    return;
  }
  int fd = remote_fileio_map_fd(static_cast<int>(target_fd));
  if (fd == FIO_FD_INVALID) {
    remote_fileio_badfd();
    return;
  }
  remote_fileio_check_interrupt();
  remote_fio_no_longjmp = 1;
  // Zeroed, because the console branch sets only some of the fields that write_stat sends.
  struct stat st {};
  ULONGEST dev = 0;
  if (fd == FIO_FD_CONSOLE_IN || fd == FIO_FD_CONSOLE_OUT) {
    dev = 1;
    // The console has no host descriptor to examine, so its record is made up: a character device,
    // readable or writable by its owner, with the debugger's user and group and the current time.
    st.st_mode = S_IFCHR | (fd == FIO_FD_CONSOLE_IN ? S_IRUSR : S_IWUSR);
    st.st_nlink = 1;
    st.st_uid = getuid();
    st.st_gid = getgid();
    timeval tv;
    time_t now = gettimeofday(&tv, nullptr) == 0 ? tv.tv_sec : 0;
    st.st_atime = st.st_mtime = st.st_ctime = now;
  } else if (fstat(fd, &st) != 0) {
    remote_fileio_return_errno(-1);
    return;
  }
  if (statptr != 0 && !write_stat(static_cast<CORE_ADDR>(statptr), st, dev)) {
    remote_fileio_return_errno(-1);
    return;
  }
  remote_fileio_return_success(0);
}

void remote_fileio_func_gettimeofday(char* buf) {
  LONGEST tvptr, tzptr;
  if (remote_fileio_extract_long(&buf, &tvptr) != 0 || remote_fileio_extract_long(&buf, &tzptr) != 0) {
    remote_fileio_ioerror();
    return;
  }
  // Time zones are not served: a non-null second pointer is refused before anything is written.
  if (tzptr != 0) {
    remote_fileio_reply(-1, FILEIO_EINVAL);
    return;
  }
  remote_fileio_check_interrupt();
  remote_fio_no_longjmp = 1;
  timeval tv;
  if (gettimeofday(&tv, nullptr) != 0) {
    remote_fileio_return_errno(-1);
    return;
  }
  if (tvptr != 0) {
    // Seconds take 4 bytes and microseconds 8, both big-endian. Only the low 32 bits of the
    // seconds are sent.
    unsigned char rec[12];
    put_be(rec, static_cast<ULONGEST>(tv.tv_sec), 4);
    put_be(rec + 4, static_cast<ULONGEST>(tv.tv_usec), 8);
    if (write_target(static_cast<CORE_ADDR>(tvptr), rec, 12) != 12) {
      if (errno == 0) errno = EIO;
      remote_fileio_return_errno(-1);
      return;
    }
  }
  remote_fileio_return_success(0);
}

void remote_fileio_func_isatty(char* buf) {
  long target_fd;
  if (remote_fileio_extract_int(&buf, &target_fd) != 0) {
    remote_fileio_ioerror();
    return;
  }
  remote_fio_no_longjmp = 1;
  int fd = remote_fileio_map_fd(static_cast<int>(target_fd));
  // Only the console entries count as a terminal. An unknown descriptor is answered with 0, not
  // with an error.
  remote_fileio_return_success(fd == FIO_FD_CONSOLE_IN || fd == FIO_FD_CONSOLE_OUT);
}

void remote_fileio_func_system(char* buf) {
  CORE_ADDR ptr;
  int length;
  if (remote_fileio_extract_ptr_w_len(&buf, &ptr, &length) != 0) {
    remote_fileio_ioerror();
    return;
  }
  std::string command;
  // A length of 0 stands for system(NULL), the question whether a shell is available, and has no
  // command to read.
  if (length != 0 && !read_target_string(ptr, length, &command)) return;
  // While the setting is off no shell is started: the question is answered with 0, meaning no
  // shell, and a command with FILEIO_EPERM.
  if (!remote_fio_system_call_allowed) {
    if (length == 0)
      remote_fileio_return_success(0);
    else
      remote_fileio_reply(-1, FILEIO_EPERM);
    return;
  }
  remote_fileio_check_interrupt();
  remote_fio_no_longjmp = 1;
  int ret = system(length != 0 ? command.c_str() : nullptr);
  // The answer to the question is passed on as it is. For a command the wait status is reduced to
  // the exit code, so "exit 3" gives 3.
  if (length == 0)
    remote_fileio_return_success(ret);
  else if (ret == -1)
    remote_fileio_return_errno(-1);
  else
    remote_fileio_return_success(WEXITSTATUS(ret));
}

struct fio_func {
  const char* name;
  void (*func)(char*);
};
// Each handler gets the text after the name and its comma, and either replies itself or throws.
// The null row ends the search, so new requests go above it.
const fio_func remote_fio_func_map[] = {
    {"open", remote_fileio_func_open},
    {"close", remote_fileio_func_close},
    {"read", remote_fileio_func_read},
    {"write", remote_fileio_func_write},
    {"lseek", remote_fileio_func_lseek},
    {"rename", remote_fileio_func_rename},
    {"unlink", remote_fileio_func_unlink},
    {"stat", remote_fileio_func_stat},
    {"fstat", remote_fileio_func_fstat},
    {"gettimeofday", remote_fileio_func_gettimeofday},
    {"isatty", remote_fileio_func_isatty},
    {"system", remote_fileio_func_system},
    {nullptr, nullptr},
};

void do_remote_fileio_request(char* buf) {
  remote_fileio_sig_set(remote_fileio_ctrl_c_signal_handler);
  char* args = strchr(buf, ',');
  std::string name = args != nullptr ? std::string(buf, static_cast<size_t>(args - buf)) : std::string(buf);
  // Without a comma args points at the terminating NUL, so the handler finds no arguments rather
  // than a null pointer.
  args = args != nullptr ? args + 1 : buf + strlen(buf);
  for (const fio_func* f = remote_fio_func_map; f->name != nullptr; f++) {
    if (name == f->name) {
      f->func(args);
      return;
    }
  }
  // The error ends up in remote_fileio_request, which answers the target with FILEIO_ENOSYS.
  error(_("Unknown remote file-I/O request: %s"), name.c_str());
}

void set_system_call_allowed(char* args, int) {
  if (args != nullptr) {
    char* end;
    long value = strtol(args, &end, 10);
    // The whole argument has to be a decimal number, with only blanks after it: "1x" is refused,
    // and any value but 0 turns the calls on.
    if (end != args && end[strspn(end, " \t")] == '\0') {
      remote_fio_system_call_allowed = value != 0;
      return;
    }
  }
  error(_("Illegal argument for \"set remote system-call-allowed\" command"));
}

void show_system_call_allowed(char* args, int) {
  if (args != nullptr) error(_("Garbage after \"show remote system-call-allowed\" command: `%s'"), args);
  printf_unfiltered("Calling host system(3) call from target is %sallowed\n",
                    remote_fio_system_call_allowed ? "" : "not ");
}

}  // namespace

void remote_fileio_request(char* buf) {
  struct sigaction saved;
  struct sigaction ignore {};
  ignore.sa_handler = SIG_IGN;
  sigemptyset(&ignore.sa_mask);
  // SIGINT is ignored until the flags are cleared and do_remote_fileio_request arms the flag
  // handler, so an interrupt cannot be recorded and then wiped out.
  sigaction(SIGINT, &ignore, &saved);
  remote_fio_ctrl_c_flag = 0;
  remote_fio_no_longjmp = 0;
  // The handlers' memory packets reuse the packet buffer that holds the request.
  std::string request = buf + 1;
  // Every exception is caught, because the program on the target stands still until its request is
  // answered.
  dorv_exception e = try_catch(RETURN_MASK_ALL, [&] { do_remote_fileio_request(request.data()); });
  // Setting the flag makes the reply carry the interrupt mark: "F-1,4,C".
  if (e.reason == REASON_QUIT) {
    remote_fio_ctrl_c_flag = 1;
    remote_fileio_reply(-1, 4);
  } else if (e.reason < 0) {
    remote_fileio_reply(-1, FILEIO_ENOSYS);
  }
  // This has to come last, since each reply arms the flag handler again.
  sigaction(SIGINT, &saved, nullptr);
}

// An empty map makes the next request build a new one with the three console entries. The kept
// console bytes go too, so that input typed for one program does not reach the next.
void remote_fileio_reset() {
  for (size_t i = 0; i < remote_fio_data.size(); i++)
    if (remote_fio_data[i] >= 0) close(remote_fio_data[i]);
  remote_fio_data.clear();
  remote_fio_console_carry.clear();
}

int remote_fileio_system_call_allowed() { return remote_fio_system_call_allowed; }

void initialize_remote_fileio(cmd_list_element** remote_set_cmdlist, cmd_list_element** remote_show_cmdlist) {
  add_cmd("system-call-allowed", no_class, set_system_call_allowed,
          _("Set if the host system(3) call is allowed for the target."), remote_set_cmdlist);
  add_cmd("system-call-allowed", no_class, show_system_call_allowed,
          _("Show if the host system(3) call is allowed for the target."), remote_show_cmdlist);
}
