// Host file access on the stub's side ("vFile" packets) and the commands that use it:
// `remote put`, `remote get` and `remote delete`.
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "dorv/cli/command.h"
#include "dorv/errors/errors.h"
#include "dorv/output/pager.h"
#include "dorv/output/ui_file.h"
#include "dorv/remote/remote.h"
#include "dorv/text/utils.h"
#include "support/temp_file.h"

namespace {

// File-I/O open flags and error numbers on the wire.
constexpr int FILEIO_O_RDONLY = 0x0;
constexpr int FILEIO_O_WRONLY = 0x1;
constexpr int FILEIO_O_CREAT = 0x200;
constexpr int FILEIO_O_TRUNC = 0x400;
constexpr int FILEIO_EINVAL = 22;
constexpr int FILEIO_ENOSYS = 88;
constexpr int FILEIO_ENAMETOOLONG = 91;

// Builds a host I/O packet in the remote buffer; every append keeps it NUL-terminated.
struct packet_builder {
  char* p;
  int left;
  packet_builder(char* start, int room) : p(start), left(room) { *p = '\0'; }
  void need(int n) {
    if (n >= left) error(_("Packet too long for target."));
  }
  void add_string(const char* s) {
    int n = static_cast<int>(strlen(s));
    need(n);
    memcpy(p, s, static_cast<size_t>(n) + 1);
    p += n;
    left -= n;
  }
  void add_bytes(const unsigned char* bytes, int count) {
    need(count * 2);
    bin2hex(bytes, p, count);
    p += count * 2;
    left -= count * 2;
    *p = '\0';
  }
  void add_int(LONGEST value) {
    char text[32];
    snprintf(text, sizeof text, "%llx", static_cast<unsigned long long>(value));
    add_string(text);
  }
};

// The reply's result, error number and attachment; 0, or -1 when it is malformed.
int remote_hostio_parse_result(char* buffer, int* retcode, int* remote_errno, char** attachment) {
  *remote_errno = 0;
  *retcode = 0;
  *attachment = nullptr;
  if (buffer[0] != 'F') return -1;
  errno = 0;
  char* p;
  *retcode = static_cast<int>(strtol(buffer + 1, &p, 16));
  if (errno != 0 || p == buffer + 1) return -1;
  if (*p == ',') {
    char* q = p + 1;
    *remote_errno = static_cast<int>(strtol(q, &p, 16));
    if (errno != 0 || p == q) return -1;
  }
  if (*p == ';') {
    *attachment = p + 1;
    return 0;
  }
  return *p == '\0' ? 0 : -1;
}

// Sends the LEN bytes of the packet in the buffer; the result, or -1 with *remote_errno.
int remote_hostio_send_command(int command_bytes, int which_packet, int* remote_errno, char** attachment,
                               int* attachment_len) {
  remote_state* rs = get_remote_state();
  packet_config* config = &remote_protocol_packets[which_packet];
  if (config->support == PACKET_DISABLE) {
    *remote_errno = FILEIO_ENOSYS;
    return -1;
  }
  putpkt_binary(rs->buf, command_bytes);
  int bytes_read = getpkt_sane(&rs->buf, &rs->buf_size, 0);
  if (bytes_read < 0) {
    *remote_errno = FILEIO_EINVAL;
    return -1;
  }
  switch (packet_ok(rs->buf, config)) {
    case PACKET_ERROR: *remote_errno = FILEIO_EINVAL; return -1;
    case PACKET_UNKNOWN: *remote_errno = FILEIO_ENOSYS; return -1;
    case PACKET_OK: break;
  }
  int ret;
  char* attachment_tmp;
  if (remote_hostio_parse_result(rs->buf, &ret, remote_errno, &attachment_tmp) != 0) {
    *remote_errno = FILEIO_EINVAL;
    return -1;
  }
  // Only a read carries data, and only a successful one.
  if ((attachment_tmp == nullptr) != (attachment == nullptr)) {
    *remote_errno = FILEIO_EINVAL;
    return -1;
  }
  if (attachment_tmp != nullptr) {
    *attachment = attachment_tmp;
    *attachment_len = bytes_read - static_cast<int>(attachment_tmp - rs->buf);
  }
  return ret;
}

// A builder over the remote buffer with room for ROOM characters.
packet_builder hostio_packet(long room) {
  remote_grow_buffer(get_remote_packet_size() + 1);
  return packet_builder(get_remote_state()->buf, static_cast<int>(room));
}

int packet_length(const packet_builder& b) { return static_cast<int>(b.p - get_remote_state()->buf); }

}  // namespace

int remote_hostio_open(const char* filename, int flags, int mode, int* remote_errno) {
  packet_builder b = hostio_packet(get_remote_packet_size() - 1);
  b.add_string("vFile:open:");
  b.add_bytes(reinterpret_cast<const unsigned char*>(filename), static_cast<int>(strlen(filename)));
  b.add_string(",");
  b.add_int(flags);
  b.add_string(",");
  b.add_int(mode);
  return remote_hostio_send_command(packet_length(b), PACKET_vFile_open, remote_errno, nullptr, nullptr);
}

int remote_hostio_pwrite(int fd, const unsigned char* write_buf, int len, ULONGEST offset, int* remote_errno) {
  long size = get_remote_packet_size();
  packet_builder b = hostio_packet(size);
  b.add_string("vFile:pwrite:");
  b.add_int(fd);
  b.add_string(",");
  b.add_int(static_cast<LONGEST>(offset));
  b.add_string(",");
  // As many bytes as fit once escaped; the stub's count tells the caller how many went.
  int carried;
  int escaped_len =
      remote_escape_output(write_buf, len, reinterpret_cast<unsigned char*>(b.p), &carried, b.left);
  int ret = remote_hostio_send_command(packet_length(b) + escaped_len, PACKET_vFile_pwrite, remote_errno, nullptr,
                                       nullptr);
  // A count past the input bytes the packet carried would skip bytes never written.
  if (ret > carried) {
    *remote_errno = FILEIO_EINVAL;
    return -1;
  }
  return ret;
}

int remote_hostio_pread(int fd, unsigned char* read_buf, int len, ULONGEST offset, int* remote_errno) {
  packet_builder b = hostio_packet(get_remote_packet_size());
  b.add_string("vFile:pread:");
  b.add_int(fd);
  b.add_string(",");
  b.add_int(len);
  b.add_string(",");
  b.add_int(static_cast<LONGEST>(offset));
  char* attachment;
  int attachment_len;
  int ret = remote_hostio_send_command(packet_length(b), PACKET_vFile_pread, remote_errno, &attachment,
                                       &attachment_len);
  if (ret < 0) return ret;
  int read_len = remote_unescape_input(reinterpret_cast<unsigned char*>(attachment), attachment_len, read_buf, len);
  if (read_len != ret) error(_("Read returned %d, but %d bytes."), ret, read_len);
  return ret;
}

int remote_hostio_close(int fd, int* remote_errno) {
  packet_builder b = hostio_packet(get_remote_packet_size() - 1);
  b.add_string("vFile:close:");
  b.add_int(fd);
  return remote_hostio_send_command(packet_length(b), PACKET_vFile_close, remote_errno, nullptr, nullptr);
}

int remote_hostio_unlink(const char* filename, int* remote_errno) {
  packet_builder b = hostio_packet(get_remote_packet_size() - 1);
  b.add_string("vFile:unlink:");
  b.add_bytes(reinterpret_cast<const unsigned char*>(filename), static_cast<int>(strlen(filename)));
  return remote_hostio_send_command(packet_length(b), PACKET_vFile_unlink, remote_errno, nullptr, nullptr);
}

int remote_fileio_errno_to_host(int errnum) {
  switch (errnum) {
    case 1: case 2: case 4: case 5: case 9: case 13: case 14: case 16: case 17: case 19: case 20: case 21:
    case 22: case 23: case 24: case 27: case 28: case 29: case 30:
      return errnum;
    case FILEIO_ENOSYS: return ENOSYS;
    case FILEIO_ENAMETOOLONG: return ENAMETOOLONG;
    default: return -1;
  }
}

void remote_hostio_error(int errnum) {
  int host_error = remote_fileio_errno_to_host(errnum);
  if (host_error == -1) error(_("Unknown remote I/O error %d"), errnum);
  error(_("Remote I/O error: %s"), safe_strerror(host_error));
}

namespace {

void require_remote() {
  if (remote_desc == nullptr) error(_("command can only be used with remote target"));
}

// Raises again a failure whose message was copied: the message of a caught failure
// lasts only until the next one is raised.
[[noreturn]] void raise_again(const dorv_exception& failure, const std::string& message) {
  if (failure.reason == REASON_QUIT) fatal("%s", message.c_str());
  throw_error(failure.error, "%s", message.c_str());
}

// Runs TRANSFER on the open remote descriptor FD, then closes FD (a failed close raises).
// When the transfer fails, FD is closed while the line is still open, that close's own
// failure is ignored, and the transfer's failure is raised again; a lost line has already
// closed the target, and with it every remote descriptor.
template <typename Transfer>
void with_remote_file(int fd, Transfer&& transfer) {
  dorv_exception failure = try_catch(RETURN_MASK_ALL, transfer);
  int remote_errno;
  if (failure.reason == REASON_NONE) {
    if (remote_hostio_close(fd, &remote_errno) != 0) remote_hostio_error(remote_errno);
    return;
  }
  std::string message = failure.message != nullptr ? failure.message : "";
  if (remote_desc != nullptr) try_catch(RETURN_MASK_ALL, [&] { remote_hostio_close(fd, &remote_errno); });
  raise_again(failure, message);
}

}  // namespace

void remote_file_put(const char* local_file, const char* remote_file, int from_tty) {
  require_remote();
  FILE* file = fopen(local_file, "rb");
  if (file == nullptr) perror_with_name(local_file);
  struct closer {
    FILE* f;
    ~closer() { fclose(f); }
  } local{file};
  int remote_errno;
  int fd = remote_hostio_open(remote_file, FILEIO_O_WRONLY | FILEIO_O_CREAT | FILEIO_O_TRUNC, 0700, &remote_errno);
  if (fd == -1) remote_hostio_error(remote_errno);

  with_remote_file(fd, [&] {
    // The packet carries at most this many escaped bytes, and fewer once escapes are added.
    std::vector<unsigned char> buffer(static_cast<size_t>(get_remote_packet_size()));
    size_t kept = 0;
    bool saw_eof = false;
    ULONGEST offset = 0;
    while (true) {
      size_t got = 0;
      if (!saw_eof) {
        got = fread(buffer.data() + kept, 1, buffer.size() - kept, file);
        if (got == 0) {
          if (ferror(file)) error(_("Error reading %s."), local_file);
          saw_eof = true;
        }
      }
      size_t have = kept + got;
      if (have == 0) break;
      int written = remote_hostio_pwrite(fd, buffer.data(), static_cast<int>(have), offset, &remote_errno);
      if (written < 0) remote_hostio_error(remote_errno);
      if (written == 0) error(_("Remote write of %d bytes returned 0!"), static_cast<int>(have));
      kept = have - static_cast<size_t>(written);
      if (kept > 0) memmove(buffer.data(), buffer.data() + written, kept);
      offset += static_cast<ULONGEST>(written);
      if (saw_eof && kept == 0) break;
    }
  });
  if (from_tty) printf_filtered(_("Successfully sent file \"%s\".\n"), local_file);
}

void remote_file_get(const char* remote_file, const char* local_file, int from_tty) {
  require_remote();
  int remote_errno;
  int fd = remote_hostio_open(remote_file, FILEIO_O_RDONLY, 0, &remote_errno);
  if (fd == -1) remote_hostio_error(remote_errno);

  // The copy goes to a temporary beside the local file and replaces it only when whole.
  struct temporary {
    std::string name;
    int fd = -1;
    bool made = false;
    bool keep = false;
    ~temporary() {
      if (fd >= 0) close(fd);
      if (made && !keep) unlink(name.c_str());
    }
  } partial{std::string(local_file) + ".XXXXXX"};
  with_remote_file(fd, [&] {
    partial.fd = make_unique_temp_file(partial.name.data(), 0);
    if (partial.fd < 0) perror_with_name(local_file);
    partial.made = true;
    // As an ordinary creation would: every permission the umask allows.
    mode_t mask = umask(0);
    umask(mask);
    fchmod(partial.fd, 0666 & ~mask);

    std::vector<unsigned char> buffer(static_cast<size_t>(get_remote_packet_size()));
    ULONGEST offset = 0;
    while (true) {
      int got = remote_hostio_pread(fd, buffer.data(), static_cast<int>(buffer.size()), offset, &remote_errno);
      if (got == 0) break;
      if (got < 0) remote_hostio_error(remote_errno);
      offset += static_cast<ULONGEST>(got);
      const unsigned char* p = buffer.data();
      while (got > 0) {
        ssize_t done = write(partial.fd, p, static_cast<size_t>(got));
        if (done < 0 && errno == EINTR) continue;
        if (done <= 0) perror_with_name(local_file);
        p += done;
        got -= static_cast<int>(done);
      }
    }
  });
  int out = partial.fd;
  partial.fd = -1;
  if (close(out) != 0) perror_with_name(local_file);
  if (rename(partial.name.c_str(), local_file) != 0) perror_with_name(local_file);
  partial.keep = true;
  if (from_tty) printf_filtered(_("Successfully fetched file \"%s\".\n"), remote_file);
}

void remote_file_delete(const char* remote_file, int from_tty) {
  require_remote();
  int remote_errno;
  if (remote_hostio_unlink(remote_file, &remote_errno) != 0) remote_hostio_error(remote_errno);
  if (from_tty) printf_filtered(_("Successfully deleted file \"%s\".\n"), remote_file);
}

namespace {

cmd_list_element* remote_cmdlist;

// The argument line as words; exactly COUNT of them, else the command's error.
std::vector<std::string> file_arguments(const char* args, size_t count, const char* command) {
  std::vector<std::string> words;
  if (args != nullptr) {
    char** argv = buildargv(args);
    if (argv == nullptr) nomem(0);
    for (char** a = argv; *a != nullptr; a++) words.emplace_back(*a);
    freeargv(argv);
  }
  if (words.size() != count) error(_("Invalid parameters to remote %s"), command);
  return words;
}

void remote_put_command(char* args, int from_tty) {
  std::vector<std::string> argv = file_arguments(args, 2, "put");
  remote_file_put(argv[0].c_str(), argv[1].c_str(), from_tty);
}

void remote_get_command(char* args, int from_tty) {
  std::vector<std::string> argv = file_arguments(args, 2, "get");
  remote_file_get(argv[0].c_str(), argv[1].c_str(), from_tty);
}

void remote_delete_command(char* args, int from_tty) {
  std::vector<std::string> argv = file_arguments(args, 1, "delete");
  remote_file_delete(argv[0].c_str(), from_tty);
}

void remote_command(char*, int) { help_list(remote_cmdlist, "remote ", -1, dorv_stdout); }

}  // namespace

void initialize_remote_hostio_commands() {
  add_prefix_cmd("remote", class_files, remote_command,
                 _("Manipulate files on the remote system\nTransfer files to and from the remote target system."),
                 &remote_cmdlist, "remote ", 0, &cmdlist);
  add_cmd("put", class_files, remote_put_command, _("Copy a local file to the remote system."), &remote_cmdlist);
  add_cmd("get", class_files, remote_get_command, _("Copy a remote file to the local system."), &remote_cmdlist);
  add_cmd("delete", class_files, remote_delete_command, _("Delete a remote file."), &remote_cmdlist);
}
