/*
 * Serves the debugger's file requests on the stub's host: open, positioned read and write, close
 * and unlink. handle_vFile picks a handler by prefix; the handler parses the fields with the
 * require_ helpers, makes the system call and writes its reply over the request in own_buf.
 * Whatever is needed from the request must therefore be taken before the reply is formatted.
 * open_fds links the handlers: open adds a descriptor, close removes it, and reads and writes with
 * a number not listed are answered as malformed.
 */
#include "dorvserver/hostio.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string_view>
#include <vector>

#include "dorvserver/connection.h"
#include "dorvserver/encoding.h"
#include "dorvserver/target.h"

namespace {

// Descriptors opened through "vFile:open:", newest first: only these may be used.
struct fd_list {
  int fd;
  fd_list* next;
};
fd_list* open_fds;

constexpr int FILEIO_EINVAL = 22;
constexpr int HOSTIO_PATH_MAX = 4095;

// The file-I/O open flags and the host's.
constexpr struct {
  int fileio;
  int host;
} open_flags[] = {
    {0x1, O_WRONLY}, {0x2, O_RDWR}, {0x8, O_APPEND},
    {0x200, O_CREAT}, {0x400, O_TRUNC}, {0x800, O_EXCL},
};

int hex_digit(int c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Fields of a request; each answers false for a malformed one. Hex of either case.
bool require_filename(const char** pp, char* filename) {
  const char* p = *pp;
  int count = 0;
  while (*p != 0 && *p != ',') {
    int hi = hex_digit(p[0]);
    if (hi < 0 || p[1] == 0) return false;
    int lo = hex_digit(p[1]);
    // At 4095 bytes another one is refused, which leaves room for the NUL in the callers'
    // 4096-byte buffers. "2f746d70" decodes to "/tmp".
    if (lo < 0 || count == HOSTIO_PATH_MAX) return false;
    filename[count++] = static_cast<char>(hi * 16 + lo);
    p += 2;
  }
  filename[count] = 0;
  *pp = p;
  return true;
}

bool require_int(const char** pp, int* value) {
  const char* p = *pp;
  int digits = 0, v = 0;
  while (*p != 0 && *p != ',') {
    int d = hex_digit(*p);
    // Seven digits reach at most 0xfffffff, so the value cannot overflow an int or turn negative;
    // an eighth digit is refused even after leading zeros. An empty field gives 0.
    if (d < 0 || digits == 7) return false;
    v = v * 16 + d;
    ++digits;
    ++p;
  }
  *value = v;
  *pp = p;
  return true;
}

bool require_comma(const char** pp) {
  if (**pp != ',') return false;
  ++*pp;
  return true;
}

bool require_end(const char* p) { return *p == 0; }

bool require_valid_fd(int fd) {
  for (fd_list* l = open_fds; l != nullptr; l = l->next)
    if (l->fd == fd) return true;
  return false;
}

bool fileio_open_flags_to_host(int fileio, int* host) {
  int h = 0;
  // Each known bit is moved over and cleared, so whatever remains is unknown and refuses the
  // request. 0x601 becomes O_WRONLY | O_CREAT | O_TRUNC; 0 stays 0, which is O_RDONLY.
  for (const auto& f : open_flags)
    if (fileio & f.fileio) {
      h |= f.host;
      fileio &= ~f.fileio;
    }
  if (fileio != 0) return false;
  *host = h;
  return true;
}

// Reads errno, so it must follow the failed system call with nothing between them that could
// change it.
void hostio_error(char* own_buf) { hostio_last_error_from_errno(own_buf); }

void hostio_packet_error(char* own_buf) {
  // The error number is sent in hex, so 22 makes the reply "F-1,16".
  std::sprintf(own_buf, "F-1,%x", FILEIO_EINVAL);
}

void handle_open(char* own_buf) {
  char filename[HOSTIO_PATH_MAX + 1];
  const char* p = own_buf + std::strlen("vFile:open:");
  int fileio_flags, mode, flags;
  // The chain runs strictly left to right and each helper moves p on, so the order of the tests is
  // the order of the fields in the packet.
  if (!require_filename(&p, filename) || !require_comma(&p) || !require_int(&p, &fileio_flags) ||
      !require_comma(&p) || !require_int(&p, &mode) || !require_end(p) ||
      !fileio_open_flags_to_host(fileio_flags, &flags)) {
    hostio_packet_error(own_buf);
    return;
  }
  // The peer never sets setuid, setgid or sticky bits.
  int fd = open(filename, flags, mode & 0777);
  if (fd == -1) {
    hostio_error(own_buf);
    return;
  }
  auto* entry = static_cast<fd_list*>(std::malloc(sizeof(fd_list)));
  entry->fd = fd;
  entry->next = open_fds;
  open_fds = entry;
  std::sprintf(own_buf, "F%x", fd);
}

void handle_pread(char* own_buf, int* new_packet_len) {
  const char* p = own_buf + std::strlen("vFile:pread:");
  int fd, len, offset;
  if (!require_int(&p, &fd) || !require_comma(&p) || !require_valid_fd(fd) ||
      !require_int(&p, &len) || !require_comma(&p) || !require_int(&p, &offset) ||
      !require_end(p)) {
    hostio_packet_error(own_buf);
    return;
  }
  // No more than one reply can carry: the count is clipped before the buffer is made.
  if (len > PBUFSIZ) len = PBUFSIZ;
  std::vector<unsigned char> data(static_cast<std::size_t>(len));
  ssize_t ret = pread(fd, data.data(), static_cast<std::size_t>(len), offset);
  if (ret == -1) {
    hostio_error(own_buf);
    return;
  }
  int bytes_sent;
  // The header states the count, yet how much fits is known only after escaping. 2000 plain bytes
  // behind "F7d0;" leave room for 1995, so the second pass writes "F7cb;" and those 1995 fit
  // exactly. The count only shrinks and the header never grows, so the loop ends. At end of file
  // the reply is "F0;".
  for (int count = static_cast<int>(ret);;) {
    int head = std::sprintf(own_buf, "F%x;", count);
    int out = remote_escape_output(data.data(), count, reinterpret_cast<unsigned char*>(own_buf) + head,
                                   &bytes_sent, PBUFSIZ - head);
    if (bytes_sent == count) {
      *new_packet_len = head + out;
      return;
    }
    // Not all fitted: the reply is made again with the count that does.
    count = bytes_sent;
  }
}

void handle_pwrite(char* own_buf, int packet_len) {
  const char* p = own_buf + std::strlen("vFile:pwrite:");
  int fd, offset;
  if (!require_int(&p, &fd) || !require_comma(&p) || !require_valid_fd(fd) ||
      !require_int(&p, &offset) || !require_comma(&p)) {
    hostio_packet_error(own_buf);
    return;
  }
  // The length comes from packet_len, because the data may contain NUL bytes.
  int data_len = packet_len - static_cast<int>(p - own_buf);
  // Unescaping never lengthens the data, so the raw length is room enough.
  std::vector<unsigned char> data(static_cast<std::size_t>(data_len > 0 ? data_len : 1));
  const unsigned char* in = reinterpret_cast<const unsigned char*>(p);
  int n = 0;
  for (int i = 0; i < data_len; ++i) {
    unsigned char b = in[i];
    if (b == '}') {
      // A '}' with nothing after it gets an error reply here, where remote_unescape_input would
      // throw.
      if (++i == data_len) {
        hostio_packet_error(own_buf);
        return;
      }
      b = in[i] ^ 0x20;
    }
    data[n++] = b;
  }
  ssize_t ret = pwrite(fd, data.data(), static_cast<std::size_t>(n), offset);
  if (ret == -1) {
    hostio_error(own_buf);
    return;
  }
  std::sprintf(own_buf, "F%x", static_cast<int>(ret));
}

void handle_close(char* own_buf) {
  const char* p = own_buf + std::strlen("vFile:close:");
  int fd;
  if (!require_int(&p, &fd) || !require_valid_fd(fd) || !require_end(p)) {
    hostio_packet_error(own_buf);
    return;
  }
  if (close(fd) == -1) {
    hostio_error(own_buf);
    return;
  }
  // link addresses the pointer that leads to the entry, so removing the newest one updates
  // open_fds with no special case. A closed number left on the list would pass require_valid_fd
  // after the system had reused it for something else.
  for (fd_list** link = &open_fds; *link != nullptr; link = &(*link)->next) {
    if ((*link)->fd != fd) continue;
    fd_list* gone = *link;
    *link = gone->next;
    std::free(gone);
    break;
  }
  std::sprintf(own_buf, "F%x", 0);
}

void handle_unlink(char* own_buf) {
  char filename[HOSTIO_PATH_MAX + 1];
  const char* p = own_buf + std::strlen("vFile:unlink:");
  if (!require_filename(&p, filename) || !require_end(p)) {
    hostio_packet_error(own_buf);
    return;
  }
  if (unlink(filename) == -1) {
    hostio_error(own_buf);
    return;
  }
  std::strcpy(own_buf, "F0");
}

}  // namespace

int errno_to_fileio_error(int error) {
  // The listed codes go out unchanged; the two with a number of their own are translated, and the
  // rest become 9999.
  switch (error) {
    case EPERM: case ENOENT: case EINTR: case EIO: case EBADF: case EACCES: case EFAULT:
    case EBUSY: case EEXIST: case ENODEV: case ENOTDIR: case EISDIR: case EINVAL:
    case ENFILE: case EMFILE: case EFBIG: case ENOSPC: case ESPIPE: case EROFS:
      return error;
    case ENAMETOOLONG:
      return 91;
    case ENOSYS:
      return 88;
    default:
      return 9999;
  }
}

void hostio_last_error_from_errno(char* own_buf) {
  std::sprintf(own_buf, "F-1,%x", errno_to_fileio_error(errno));
}

int handle_vFile(char* own_buf, int packet_len, int* new_packet_len) {
  // The prefixes include the second colon, so a longer operation name does not match a shorter
  // one. Only a successful pread sets *new_packet_len, as its data may hold NULs; the other
  // replies are NUL-terminated text and leave it as the caller set it. An unknown request leaves
  // own_buf untouched.
  if (std::string_view(own_buf).starts_with("vFile:open:"))
    handle_open(own_buf);
  else if (std::string_view(own_buf).starts_with("vFile:pread:"))
    handle_pread(own_buf, new_packet_len);
  else if (std::string_view(own_buf).starts_with("vFile:pwrite:"))
    handle_pwrite(own_buf, packet_len);
  else if (std::string_view(own_buf).starts_with("vFile:close:"))
    handle_close(own_buf);
  else if (std::string_view(own_buf).starts_with("vFile:unlink:"))
    handle_unlink(own_buf);
  else
    return 0;
  return 1;
}
