// The tests' own raw client of dorvserver: starts the stub by its build path, reads the
// port it listens on, and exchanges framed packets over 127.0.0.1 (or a pseudo-terminal).
// Every read is bounded by a time-out that only guards against a hang.
#pragma once

#include <sys/types.h>

#include <map>
#include <string>
#include <vector>

#include "tests/harness/packet_frame.h"

namespace ixo::test {

std::string to_hex(const std::string& bytes);
// A number in lower-case hex, as packets carry addresses and thread ids.
std::string hex_number(unsigned long v);
std::string from_hex(const std::string& hex);
// The payload of a frame with run-length encoding undone.
std::string rle_decode(const std::string& payload);
// Binary data as the client sends it ('#', '$' and '}' as '}' and the byte XOR 0x20),
// and the stub's escapes undone.
std::string escape_binary(const std::string& data);
std::string unescape_binary(const std::string& data);

// Symbols of an ELF file as llvm-readobj lists them (regular and dynamic), by name
// without version; their values.
std::map<std::string, unsigned long> read_symbols(const std::string& file);
// The thread id a stop reply names ("thread:%x;"), or 0.
unsigned long stop_thread(const std::string& reply);
// The value of an expedited register of a stop reply ("08:...;"), little-endian bytes.
unsigned long stop_register(const std::string& reply, const std::string& number);

class StubClient {
 public:
  // Runs dorvserver with the arguments; "{comm}" in them is replaced by the connection
  // (127.0.0.1:0, or the pseudo-terminal's device when use_pty).
  explicit StubClient(const std::vector<std::string>& args, bool use_pty = false,
                      const std::string& cwd = "");
  ~StubClient();
  StubClient(const StubClient&) = delete;
  StubClient& operator=(const StubClient&) = delete;

  // Waits for "Listening on port %d" (or the tty line) and connects. False when the stub
  // ended before.
  bool connect();
  // Only waits for the "Listening on port" line (for another client to connect).
  bool wait_listening();
  int port() const { return port_; }
  pid_t pid() const { return pid_; }

  void write_raw(const std::string& bytes);
  // One byte of the connection; -1 at end or on time-out.
  int read_byte();
  // A whole frame as sent, "$...#cc", without acknowledging it.
  std::string read_frame();
  // Sends a packet and reads its acknowledgement; returns that byte.
  int send(const std::string& payload);
  // Reads the next packet, acknowledges it, and returns its payload (RLE undone).
  std::string receive();
  // send + receive.
  std::string ask(const std::string& payload);
  void close_connection();

  // Waits for the stub to end; its exit status (128 + signal when killed).
  int wait_exit();
  bool exited() const { return exited_; }
  // Everything the stub wrote on standard error (or output) so far, read without waiting.
  const std::string& err();
  const std::string& out();
  // Reads standard error until it holds the text; false on time-out or end.
  bool wait_err(const std::string& text);
  bool wait_out(const std::string& text);

 private:
  void drain(int fd, std::string& into, int timeout_ms);
  bool wait_for(int fd, std::string& into, const std::string& text);
  pid_t pid_ = -1;
  int err_fd_ = -1, out_fd_ = -1, conn_fd_ = -1, pty_slave_ = -1;
  bool use_pty_ = false;
  std::string pty_name_;
  int port_ = -1;
  std::size_t listen_seen_ = 0;
  bool exited_ = false;
  int status_ = -1;
  std::string err_, out_;
};

}  // namespace ixo::test
