// The remote target against the machine's foreign stubs, which are packet-level peers
// only: lldb-server (its packet size, its stop replies' own fields, memory reads and
// writes, its '?' without a program, its files) and qemu-i386; neither numbers its
// registers as this client does, and their registers are refused.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "tests/dorv_remote/remote_session.h"

using namespace ixo::test;

namespace {

// A port no one listens on now.
int free_port() {
  int fd = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
  socklen_t len = sizeof a;
  getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len);
  close(fd);
  return ntohs(a.sin_port);
}

bool listening(int port) {
  std::ifstream tcp("/proc/net/tcp");
  char want[16];
  snprintf(want, sizeof want, ":%04X", port);
  for (std::string line; std::getline(tcp, line);)
    if (line.find(want) != std::string::npos && line.find(" 0A ") != std::string::npos) return true;
  return false;
}

// A foreign stub listening on 127.0.0.1; "PORT" in its arguments is the port.
class ForeignStub {
 public:
  ForeignStub(const std::string& program, std::vector<std::string> args) : port_(free_port()) {
    for (std::string& a : args) {
      size_t at = a.find("PORT");
      if (at != std::string::npos) a.replace(at, 4, std::to_string(port_));
    }
    pid_ = fork();
    if (pid_ == 0) {
      freopen("/dev/null", "w", stdout);
      freopen("/dev/null", "w", stderr);
      std::vector<char*> argv{const_cast<char*>(program.c_str())};
      for (std::string& a : args) argv.push_back(a.data());
      argv.push_back(nullptr);
      execv(program.c_str(), argv.data());
      _exit(127);
    }
    // Generous: the machine may be loaded.
    for (int i = 0; i < 400 && !listening(port_); i++) usleep(25 * 1000);
  }
  ~ForeignStub() {
    kill(pid_, SIGKILL);
    waitpid(pid_, nullptr, 0);
  }
  ForeignStub(const ForeignStub&) = delete;
  ForeignStub& operator=(const ForeignStub&) = delete;
  std::string address() const { return "127.0.0.1:" + std::to_string(port_); }

 private:
  int port_;
  pid_t pid_ = -1;
};

const char kLldbServer[] = "/usr/bin/lldb-server-14";
const char kQemu[] = "/usr/bin/qemu-i386";

const char kRefusedDescription[] =
    "warning: The remote stub's registers cannot be read: its target description could not be used.\n"
    "Its registers are numbered or laid out otherwise than this debugger's, so none is shown.\n";
const char kUnavailable[] =
    "The remote stub's registers are not available: its target description could not be used.\n";

size_t count(const std::string& text, const std::string& part) {
  size_t n = 0;
  for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) n++;
  return n;
}

// Neither stub numbers its registers as this client does, and neither description can
// be used: the registers are refused, said once, and nothing is shown in their place.
// Memory stays readable and writable, and the program can be killed.
TEST(ForeignStubs, RegistersOfEachStubAreRefusedAndMemoryStays) {
  const std::vector<std::string> commands = {"print counter", "set var bytes[0] = 9", "print bytes[0]",
                                             "bt", "info registers", "print $pc", "info frame", "signal 0", "kill"};
  struct Peer {
    const char* program;
    std::vector<std::string> args;
  };
  for (const Peer& peer : {Peer{kLldbServer, {"g", "127.0.0.1:PORT", "--", fixture_path("remote_prog_static")}},
                           Peer{kQemu, {"-g", "PORT", fixture_path("remote_prog_static")}}}) {
    SCOPED_TRACE(peer.program);
    if (access(peer.program, X_OK) != 0) continue;
    ForeignStub stub(peer.program, peer.args);
    RunResult r = run_remote("remote", stub.address(), "remote_prog_static", commands);
    EXPECT_EQ(normalized(r.out),
              "[New Thread N]\n$1 = 5\n$2 = 9 '\\t'\n"
              "Kill the program being debugged? (y or n) [answered Y; input not from terminal]\n")
        << r.err;
    EXPECT_EQ(count(r.err, kRefusedDescription), 1u) << r.err;
    EXPECT_NE(r.err.find(std::string(kRefusedDescription) +
                         "No stack.\n"
                         "The program has no registers now.\n"
                         "No registers.\n"
                         "No stack.\n" +
                         kUnavailable),
              std::string::npos)
        << r.err;
    if (peer.program == kLldbServer)
      EXPECT_NE(r.err.find("warning: limiting remote suggested packet size (1249394 bytes) to 16384\n"),
                std::string::npos)
          << r.err;
    // The kill ends the program: nothing is left to kill.
    EXPECT_EQ(r.err.find("You can't do that without a process to debug."), std::string::npos) << r.err;
  }
}

// Ours has no Z0, and breakpoints go into memory.
TEST(ForeignStubs, SoftwareBreakpointPacketsOfEachStub) {
  const std::vector<std::string> commands = {"break spin", "show remote software-breakpoint-packet", "signal 0",
                                             "show remote software-breakpoint-packet"};
  const std::string unknown = "Support for the `Z0' packet is auto-detected, currently unknown.\n";
  if (access(kLldbServer, X_OK) == 0) {
    // Breakpoints are planted as the program resumes, which needs its registers: refused,
    // before any Z0 is sent.
    ForeignStub stub(kLldbServer, {"g", "127.0.0.1:PORT", "--", fixture_path("remote_prog_static")});
    RunResult r = run_remote("remote", stub.address(), "remote_prog_static", commands);
    EXPECT_EQ(count(r.out, unknown), 2u) << r.out;
    EXPECT_NE(r.err.find(kUnavailable), std::string::npos) << r.err;
  }
  Stub stub({fixture_path("remote_prog")});
  RunResult r = run_remote("remote", stub.address(), "remote_prog", commands);
  EXPECT_NE(r.out.find(unknown), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("\nProgram exited with code 01.\n"
                       "Support for the `Z0' packet is auto-detected, currently disabled.\n"),
            std::string::npos)
      << r.out << r.err;
}

TEST(ForeignStubs, LldbServerWithoutAProgramAnswersAnError) {
  if (access(kLldbServer, X_OK) != 0) GTEST_SKIP() << "no lldb-server";
  {
    ForeignStub stub(kLldbServer, {"g", "127.0.0.1:PORT"});
    RunResult r = run_remote("remote", stub.address(), "", {"maintenance packet qC"});
    EXPECT_NE(r.err.find("The target is not running (try extended-remote?)\n"
                         "command can only be used with remote target\n"),
              std::string::npos)
        << r.err;
  }
  {
    // The extended target stays connected, with no program.
    ForeignStub stub(kLldbServer, {"g", "127.0.0.1:PORT"});
    RunResult r = run_remote("extended-remote", stub.address(), "", {"maintenance packet ?", "info registers"});
    EXPECT_NE(r.out.find("sending: \"?\"\nreceived: \"E"), std::string::npos) << r.out << r.err;
    EXPECT_NE(r.err.find("The program has no registers now.\n"), std::string::npos) << r.err;
  }
}

TEST(ForeignStubs, LldbServerFilesRoundTrip) {
  if (access(kLldbServer, X_OK) != 0) GTEST_SKIP() << "no lldb-server";
  ScratchDir dir;
  // Several packets of bytes that need no escape, runs of zeros among them.
  std::string contents = std::string(200, '\0');
  for (int i = 0; i < 40000; i++) contents += static_cast<char>('A' + i % 26);
  // '#', '$' and '}' travel escaped, also as the last byte. A '*' goes as it is, which
  // this stub reads as a run length: its count covers more than the packet carried.
  std::string escaped = "#$}xx}}##$$" + std::string(100, 'x') + "}";
  std::string starred = "#$}*" + std::string(100, 'x');
  std::string local = dir.write("local", contents);
  std::string special = dir.write("special", escaped);
  std::string star = dir.write("star", starred);
  dir.write("empty", "");
  ForeignStub stub(kLldbServer, {"g", "127.0.0.1:PORT", "--", fixture_path("remote_prog_static")});
  RunResult r = run_remote("remote", stub.address(), "remote_prog_static",
                           {"remote put " + local + " " + dir.file("there"),
                            "remote get " + dir.file("there") + " " + dir.file("back"),
                            "remote put " + dir.file("empty") + " " + dir.file("empty.there"),
                            "remote get " + dir.file("empty.there") + " " + dir.file("empty.back"),
                            "remote delete " + dir.file("there"), "remote put " + special + " " + dir.file("s"),
                            "remote get " + dir.file("s") + " " + dir.file("s.back"),
                            "remote put " + star + " " + dir.file("star.there"), "kill"});
  ASSERT_EQ(access(dir.file("back").c_str(), F_OK), 0) << r.err;
  EXPECT_EQ(dir.read("back"), contents);
  EXPECT_EQ(dir.read("empty.back"), "");
  EXPECT_NE(access(dir.file("there").c_str(), F_OK), 0);
  EXPECT_EQ(dir.read("s"), escaped);
  EXPECT_EQ(dir.read("s.back"), escaped);
  EXPECT_NE(r.err.find("Remote I/O error: Invalid argument\n"), std::string::npos) << r.err;
}

TEST(ForeignStubs, QemuStaysConnectedWithoutRegisters) {
  if (access(kQemu, X_OK) != 0) GTEST_SKIP() << "no qemu-i386";
  ForeignStub stub(kQemu, {"-g", "PORT", fixture_path("remote_prog_static")});
  RunResult r = run_remote("remote", stub.address(), "remote_prog_static", {"info target", "kill"},
                           {"set debug remote 1"});
  EXPECT_NE(r.err.find("Sending packet: $qSupported#37"), std::string::npos);
  EXPECT_NE(r.err.find(kRefusedDescription), std::string::npos) << r.err;
  // No register block is asked for.
  EXPECT_EQ(r.err.find("Sending packet: $g#67"), std::string::npos) << r.err;
  EXPECT_NE(r.out.find("Debugging a target over a serial line."), std::string::npos) << r.out;
}

}  // namespace
