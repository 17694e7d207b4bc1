/*
 * Forks and execs dorvserver with its output on two pipes, then speaks the remote protocol to it
 * over a TCP socket or a pseudo-terminal, beside helpers that code and decode packet text. The
 * constructor starts the process, connect() waits for the line on standard error that shows the
 * stub is ready, and ask() then sends a framed packet, checks its acknowledgement and decodes the
 * reply. Text from the pipes gathers in err_ and out_, which the waiting methods search.
 * wait_exit() reaps the process and keeps its status for later calls.
 */
#include "tests/dorvserver/stub_client.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <regex>

#include "tests/harness/harness.h"

namespace ixo::test {

namespace {
// Milliseconds for a single wait, not for a whole operation: read_frame() starts afresh with each
// byte.
constexpr int kTimeoutMs = 30000;

// True also at hang-up or error, since poll() counts those events too; the caller learns of the
// end only from the read that follows. An interrupted poll starts again with the full time-out.
bool wait_readable(int fd, int timeout_ms) {
  pollfd p = {fd, POLLIN, 0};
  int r;
  do r = poll(&p, 1, timeout_ms);
  while (r < 0 && errno == EINTR);
  return r > 0;
}
}  // namespace

std::string to_hex(const std::string& bytes) {
  static const char digits[] = "0123456789abcdef";
  std::string out;
  // Unsigned, so that a byte of 0x80 or more doesn't shift to a negative index.
  for (unsigned char c : bytes) {
    out += digits[c >> 4];
    out += digits[c & 15];
  }
  return out;
}

std::string hex_number(unsigned long v) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%lx", v);
  return buf;
}

std::string from_hex(const std::string& hex) {
  std::string out;
  // An odd last digit is ignored; std::stoi throws on a pair that doesn't begin with a hex digit.
  for (std::size_t i = 0; i + 1 < hex.size(); i += 2)
    out += static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16));
  return out;
}

std::string rle_decode(const std::string& payload) {
  std::string out;
  for (std::size_t i = 0; i < payload.size(); ++i) {
    if (payload[i] == '*' && i + 1 < payload.size() && !out.empty()) {
      // The character after '*' is the number of further copies plus 29: in "0* " the space is 32,
      // so three more zeros follow the first, four in all.
      out.append(static_cast<unsigned char>(payload[i + 1]) - 29, out.back());
      ++i;
    } else {
      out += payload[i];
    }
  }
  return out;
}

std::string escape_binary(const std::string& data) {
  std::string out;
  for (char c : data) {
    if (c == '#' || c == '$' || c == '}') {
      out += '}';
      // '#' (0x23) becomes '}' and 0x03, so a bare '#' in the result can't end the frame early.
      out += static_cast<char>(c ^ 0x20);
    } else {
      out += c;
    }
  }
  return out;
}

std::string unescape_binary(const std::string& data) {
  std::string out;
  for (std::size_t i = 0; i < data.size(); ++i)
    out += data[i] == '}' && i + 1 < data.size() ? static_cast<char>(data[++i] ^ 0x20) : data[i];
  return out;
}

std::map<std::string, unsigned long> read_symbols(const std::string& file) {
  std::map<std::string, unsigned long> symbols;
  std::string command = "llvm-readobj --symbols --dyn-symbols '" + file + "' 2>/dev/null";
  FILE* p = popen(command.c_str(), "r");
  if (p == nullptr) return symbols;
  char line[512];
  std::string name;
  static const std::regex name_re("^\\s*Name: ([^ @(]+)");
  static const std::regex value_re("^\\s*Value: 0x([0-9A-Fa-f]+)");
  while (std::fgets(line, sizeof line, p) != nullptr) {
    std::cmatch m;
    if (std::regex_search(line, m, name_re)) {
      name = m[1];
    } else if (!name.empty() && std::regex_search(line, m, value_re)) {
      unsigned long v = std::stoul(m[1].str(), nullptr, 16);
      // A zero value is passed over, so a later non-zero entry of the same name can still be
      // taken; after that the first one stays.
      if (v != 0 && symbols.find(name) == symbols.end()) symbols[name] = v;
      name.clear();
    }
  }
  pclose(p);
  return symbols;
}

// "T05thread:1a2b;" gives 0x1a2b, while an exit reply such as "W00" has no thread field and gives
// 0.
unsigned long stop_thread(const std::string& reply) {
  std::smatch m;
  static const std::regex re("thread:([0-9a-f]+);");
  return std::regex_search(reply, m, re) ? std::stoul(m[1].str(), nullptr, 16) : 0;
}

unsigned long stop_register(const std::string& reply, const std::string& number) {
  std::size_t at = reply.find(";" + number + ":");
  // The first register follows "T05" with no ';' before it. Stepping back one puts the index where
  // the ';' would be, so one offset serves both cases: in "T0508:78563412;" it is 2, the digits
  // start at 2 + 2 + 2 = 6, and the value is 0x12345678.
  if (at == std::string::npos) at = reply.find(number + ":", 3) - 1;
  std::string bytes = from_hex(reply.substr(at + number.size() + 2, 8));
  unsigned long v = 0;
  for (int i = 3; i >= 0; --i) v = v << 8 | static_cast<unsigned char>(bytes[i]);
  return v;
}

StubClient::StubClient(const std::vector<std::string>& args, bool use_pty, const std::string& cwd)
    : use_pty_(use_pty) {
  std::string comm = "127.0.0.1:0";
  if (use_pty) {
    int master, slave;
    char name[256];
    // An early return leaves pid_ at -1, which makes connect() and wait_listening() fail at once.
    if (openpty(&master, &slave, name, nullptr, nullptr) != 0) return;
    termios t;
    tcgetattr(slave, &t);
    // Raw mode, set before the stub starts, keeps the terminal from echoing packets or translating
    // their bytes.
    cfmakeraw(&t);
    tcsetattr(slave, TCSANOW, &t);
    conn_fd_ = master;
    // Held open until the destructor, so the master side sees no hang-up while the stub has the
    // device closed.
    pty_slave_ = slave;
    pty_name_ = name;
    comm = name;
  }
  std::vector<std::string> full;
  for (const std::string& a : args) full.push_back(a == "{comm}" ? comm : a);
  int err_pipe[2], out_pipe[2];
  if (pipe(err_pipe) != 0 || pipe(out_pipe) != 0) return;
  std::string program = program_path("dorvserver");
  pid_ = fork();
  if (pid_ == 0) {
    dup2(err_pipe[1], 2);
    dup2(out_pipe[1], 1);
    int devnull = open("/dev/null", O_RDONLY);
    dup2(devnull, 0);
    if (!cwd.empty() && chdir(cwd.c_str()) != 0) _exit(126);
    // Drops the child's spare copies of the pipe ends and the pty; descriptors 0 to 2 are already
    // in place.
    for (int fd = 3; fd < 256; ++fd) close(fd);
    std::vector<char*> argv;
    argv.push_back(const_cast<char*>(program.c_str()));
    for (std::string& a : full) argv.push_back(a.data());
    argv.push_back(nullptr);
    execv(program.c_str(), argv.data());
    _exit(127);
  }
  // With the parent's write ends gone, the pipes reach end of file once the stub's side is closed,
  // which is how wait_for() notices the end before the time-out.
  close(err_pipe[1]);
  close(out_pipe[1]);
  err_fd_ = err_pipe[0];
  out_fd_ = out_pipe[0];
}

StubClient::~StubClient() {
  close_connection();
  // A reaped process must not be signalled, as its pid may belong to another by now.
  if (pid_ > 0 && !exited_) {
    kill(pid_, SIGKILL);
    waitpid(pid_, nullptr, 0);
  }
  if (err_fd_ >= 0) close(err_fd_);
  if (out_fd_ >= 0) close(out_fd_);
  if (pty_slave_ >= 0) close(pty_slave_);
}

void StubClient::drain(int fd, std::string& into, int timeout_ms) {
  if (fd < 0) return;
  while (wait_readable(fd, timeout_ms)) {
    char buf[4096];
    ssize_t n = read(fd, buf, sizeof buf);
    if (n <= 0) return;
    into.append(buf, static_cast<std::size_t>(n));
    // Only the first wait may block; after it, the loop takes just what is already there.
    timeout_ms = 0;
  }
}

const std::string& StubClient::err() {
  drain(err_fd_, err_, 0);
  return err_;
}

const std::string& StubClient::out() {
  drain(out_fd_, out_, 0);
  return out_;
}

bool StubClient::wait_for(int fd, std::string& into, const std::string& text) {
  for (;;) {
    drain(fd, into, 0);
    if (into.find(text) != std::string::npos) return true;
    if (!wait_readable(fd, kTimeoutMs)) return false;
    std::size_t before = into.size();
    drain(fd, into, 0);
    // Readable but with nothing added means end of file, where poll() would report readiness for
    // ever.
    if (into.size() == before) return into.find(text) != std::string::npos;
  }
}

bool StubClient::wait_err(const std::string& text) { return wait_for(err_fd_, err_, text); }
bool StubClient::wait_out(const std::string& text) { return wait_for(out_fd_, out_, text); }

bool StubClient::connect() {
  if (pid_ <= 0) return false;
  // The constructor has already made the master side conn_fd_, so only the stub's opening of the
  // device is awaited.
  if (use_pty_) return wait_err("Remote debugging using " + pty_name_ + "\n");
  if (!wait_listening()) return false;
  conn_fd_ = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_port = htons(static_cast<uint16_t>(port_));
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  return ::connect(conn_fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0;
}

bool StubClient::wait_listening() {
  if (pid_ <= 0) return false;
  std::smatch m;
  static const std::regex listening("Listening on port (\\d+)\n");
  // Declared outside the loop because the match refers into this string and is still used after
  // the break.
  std::string text;
  for (int rounds = 0; rounds < 1000; ++rounds) {
    text = err().substr(listen_seen_);
    if (std::regex_search(text, m, listening)) break;
    if (!wait_readable(err_fd_, kTimeoutMs)) return false;
    std::size_t before = err_.size();
    drain(err_fd_, err_, 0);
    if (err_.size() == before) return false;
  }
  if (m.empty()) return false;
  port_ = std::stoi(m[1]);
  // Moves past the matched line, so the next call waits for a new one: a match of "Listening on
  // port 4321\n" at the start advances the offset by 23.
  listen_seen_ += static_cast<std::size_t>(m.position(0) + m.length(0));
  return true;
}

void StubClient::write_raw(const std::string& bytes) {
  std::size_t done = 0;
  while (done < bytes.size()) {
    ssize_t n = write(conn_fd_, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    // Gives up without a report; the caller notices through the missing acknowledgement.
    if (n <= 0) return;
    done += static_cast<std::size_t>(n);
  }
}

int StubClient::read_byte() {
  if (conn_fd_ < 0 || !wait_readable(conn_fd_, kTimeoutMs)) return -1;
  unsigned char c;
  ssize_t n = read(conn_fd_, &c, 1);
  return n == 1 ? c : -1;
}

std::string StubClient::read_frame() {
  int c;
  // Skips whatever precedes the frame, such as a leftover '+'.
  while ((c = read_byte()) != '$')
    if (c < 0) return "";
  std::string f = "$";
  while ((c = read_byte()) != '#') {
    if (c < 0) return "";
    f += static_cast<char>(c);
  }
  f += '#';
  for (int i = 0; i < 2; ++i) {
    c = read_byte();
    if (c < 0) return "";
    f += static_cast<char>(c);
  }
  return f;
}

int StubClient::send(const std::string& payload) {
  // The next byte is taken as the acknowledgement whatever it is, so earlier replies must have
  // been received first.
  write_raw(frame(payload));
  return read_byte();
}

std::string StubClient::receive() {
  std::string f = read_frame();
  // The shortest frame, "$#00", has four characters. From "$OK#9a", six long, the two after '$'
  // are kept.
  if (f.size() < 4) return "<no reply>";
  write_raw("+");
  return rle_decode(f.substr(1, f.size() - 4));
}

std::string StubClient::ask(const std::string& payload) {
  if (send(payload) != '+') return "<no ack>";
  return receive();
}

void StubClient::close_connection() {
  if (conn_fd_ >= 0) close(conn_fd_);
  conn_fd_ = -1;
}

int StubClient::wait_exit() {
  if (exited_) return status_;
  // Bounded: the stub is killed after the time-out, which the status then shows.
  for (int waited = 0; waited < kTimeoutMs / 10; ++waited) {
    int st;
    pid_t r = waitpid(pid_, &st, WNOHANG);
    if (r == pid_) {
      exited_ = true;
      status_ = WIFEXITED(st) ? WEXITSTATUS(st) : 128 + WTERMSIG(st);
      drain(err_fd_, err_, 0);
      drain(out_fd_, out_, 0);
      return status_;
    }
    // Emptying the pipes on each round keeps a stub with much to print from blocking on a full
    // pipe and never ending.
    drain(err_fd_, err_, 0);
    drain(out_fd_, out_, 0);
    usleep(10000);
  }
  kill(pid_, SIGKILL);
  waitpid(pid_, nullptr, 0);
  exited_ = true;
  status_ = 128 + SIGKILL;
  return status_;
}

}  // namespace ixo::test
