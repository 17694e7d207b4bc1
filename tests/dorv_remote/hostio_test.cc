// The stub's files and monitor through the debugger's remote target: `monitor`, and
// `remote put`, `get` and `delete` round trips through the project's stub, also over a
// line that is lost in the middle.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "tests/dorv_remote/remote_session.h"

using namespace ixo::test;

namespace {

TEST(RemoteMonitor, HelpAndExit) {
  Stub stub({fixture_path("remote_prog")});
  RunResult r = run_remote("remote", stub.address(), "remote_prog", {"monitor help", "monitor exit"});
  // The stub's answer comes as console output, which goes where the program's does.
  EXPECT_NE(r.err.find("The following monitor commands are supported:\n"
                       "  set debug <0|1>\n"
                       "    Enable general debugging messages\n"
                       "  set remote-debug <0|1>\n"
                       "    Enable remote protocol debugging messages\n"
                       "  exit\n"
                       "    Quit DORVserver\n"),
            std::string::npos)
      << r.err;
  // The stub closes the line as it exits. The debugger's next packet finds the line at its
  // end, or reset when that packet reached the closed socket first.
  EXPECT_TRUE(r.err.find("Remote connection closed\n") != std::string::npos ||
              r.err.find("Remote communication error: Connection reset by peer") != std::string::npos)
      << r.err;
  stub.kill_program();
  EXPECT_EQ(stub.client.wait_exit(), 0);
}

TEST(RemoteHostFiles, PutGetAndDeleteRoundTrips) {
  ScratchDir dir;
  // Bytes that travel escaped, runs the stub may compress, and more than one packet.
  std::string special = "#$}*";
  special += std::string(300, '\0') + "}}}###$$$***" + std::string(40, '*');
  std::string several;
  for (int i = 0; i < 9000; i++) several += static_cast<char>((i * 7) % 256);
  struct Case {
    const char* name;
    std::string contents;
  };
  std::vector<Case> cases = {{"special", special}, {"several", several}, {"empty", ""}};
  Stub stub({fixture_path("remote_prog")});
  std::vector<std::string> commands;
  for (const Case& c : cases) {
    std::string local = dir.write(c.name, c.contents);
    commands.push_back("remote put " + local + " " + dir.file(std::string(c.name) + ".there"));
    commands.push_back("remote get " + dir.file(std::string(c.name) + ".there") + " " +
                       dir.file(std::string(c.name) + ".back"));
  }
  commands.push_back("remote delete " + dir.file("special.there"));
  // The file is gone; a failed get leaves the local file as it was.
  dir.write("kept", "unchanged");
  commands.push_back("remote get " + dir.file("special.there") + " " + dir.file("kept"));
  commands.push_back("remote put just-one");
  commands.push_back("remote get a b c");
  commands.push_back("remote delete");
  commands.push_back("kill");
  RunResult r = run_remote("remote", stub.address(), "remote_prog", commands);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(dir.read(std::string(c.name) + ".back"), c.contents);
  }
  struct stat st;
  EXPECT_NE(stat(dir.file("special.there").c_str(), &st), 0);
  EXPECT_EQ(stat(dir.file("empty.there").c_str(), &st), 0);
  EXPECT_EQ(st.st_size, 0);
  EXPECT_EQ(dir.read("kept"), "unchanged");
  EXPECT_EQ(r.err,
            "Remote I/O error: No such file or directory\n"
            "Invalid parameters to remote put\n"
            "Invalid parameters to remote get\n"
            "Invalid parameters to remote delete\n");
  // No temporary is left beside the local file.
  for (const char* name : {"kept.", "special.back."})
    EXPECT_EQ(system(("ls " + dir.path() + " | grep -q '^" + name + "'").c_str()) == 0, false) << name;
}

// Files made mostly of the bytes that travel escaped ('}', '#', '$') and of '*', which the
// stub reads as itself; of sizes around the packet's, and ending in each of those bytes.
TEST(RemoteHostFiles, FilesOfEscapedBytesGoAndComeBackByteForByte) {
  ScratchDir dir;
  std::mt19937 random(116);
  const std::string rich = "}#$*}#$*xy\0";
  std::vector<std::string> names, contents;
  for (size_t size : {1u, 2u, 300u, 655u, 656u, 1500u, 9000u}) {
    for (char last : std::string("}#$*")) {
      std::string data;
      for (size_t i = 0; i + 1 < size; i++)
        data += random() % 4 == 0 ? static_cast<char>(random() % 256) : rich[random() % rich.size()];
      data += last;
      names.push_back("f" + std::to_string(names.size()));
      contents.push_back(data);
    }
  }
  Stub stub({fixture_path("remote_prog")});
  std::vector<std::string> commands;
  for (size_t i = 0; i < names.size(); i++) {
    std::string local = dir.write(names[i], contents[i]);
    commands.push_back("remote put " + local + " " + dir.file(names[i] + ".there"));
    // The copy back comes from a file the test wrote itself.
    dir.write(names[i] + ".source", contents[i]);
    commands.push_back("remote get " + dir.file(names[i] + ".source") + " " + dir.file(names[i] + ".back"));
  }
  commands.push_back("kill");
  RunResult r = run_remote("remote", stub.address(), "remote_prog", commands);
  EXPECT_EQ(r.err, "");
  for (size_t i = 0; i < names.size(); i++) {
    SCOPED_TRACE(names[i] + " of " + std::to_string(contents[i].size()) + " bytes");
    EXPECT_TRUE(dir.read(names[i] + ".there") == contents[i]);
    EXPECT_TRUE(dir.read(names[i] + ".back") == contents[i]);
  }
}

// A relay between the debugger and the stub that cuts both lines when the debugger's
// bytes hold CUT_AT.
class CuttingRelay {
 public:
  CuttingRelay(int stub_port, std::string cut_at) : cut_at_(std::move(cut_at)) {
    listener_ = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    EXPECT_EQ(bind(listener_, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
    socklen_t len = sizeof a;
    getsockname(listener_, reinterpret_cast<sockaddr*>(&a), &len);
    port_ = ntohs(a.sin_port);
    EXPECT_EQ(listen(listener_, 1), 0);
    thread_ = std::thread([this, stub_port] { run(stub_port); });
  }
  ~CuttingRelay() {
    thread_.join();
    close(listener_);
  }
  CuttingRelay(const CuttingRelay&) = delete;
  CuttingRelay& operator=(const CuttingRelay&) = delete;
  std::string address() const { return "127.0.0.1:" + std::to_string(port_); }
  bool cut() const { return cut_; }

 private:
  void run(int stub_port) {
    // Bounded waits only guard against a hang.
    pollfd waiting{listener_, POLLIN, 0};
    if (poll(&waiting, 1, 20000) <= 0) return;
    int client = accept(listener_, nullptr, nullptr);
    int stub = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    a.sin_port = htons(static_cast<uint16_t>(stub_port));
    if (connect(stub, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0) {
      // Small packets pass on at once, as over a direct line.
      int on = 1;
      setsockopt(client, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
      setsockopt(stub, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
      std::string from_client;
      for (;;) {
        pollfd ends[2] = {{client, POLLIN, 0}, {stub, POLLIN, 0}};
        if (poll(ends, 2, 20000) <= 0) break;
        char buf[4096];
        if (ends[0].revents != 0) {
          ssize_t n = read(client, buf, sizeof buf);
          if (n <= 0) break;
          from_client.append(buf, static_cast<size_t>(n));
          if (from_client.find(cut_at_) != std::string::npos) {
            cut_ = true;
            break;
          }
          if (write(stub, buf, static_cast<size_t>(n)) != n) break;
        }
        if (ends[1].revents != 0) {
          ssize_t n = read(stub, buf, sizeof buf);
          if (n <= 0 || write(client, buf, static_cast<size_t>(n)) != n) break;
        }
      }
    }
    close(stub);
    // The debugger sees the end of its line, not a reset: what it sent is read first.
    shutdown(client, SHUT_WR);
    pollfd rest{client, POLLIN, 0};
    char buf[4096];
    while (poll(&rest, 1, 20000) > 0 && read(client, buf, sizeof buf) > 0) {
    }
    close(client);
  }
  std::string cut_at_;
  int listener_ = -1;
  int port_ = 0;
  std::atomic<bool> cut_{false};
  std::thread thread_;
};

// The line is lost while a file goes either way: the target is closed with "Remote
// connection closed", the local side is cleaned up, and the session goes on.
TEST(RemoteHostFiles, ALineLostDuringATransferEndsOnlyThatCommand) {
  struct Case {
    const char* cut_at;
    const char* command;
  };
  for (const Case& c : {Case{"vFile:pwrite:", "remote put"}, Case{"vFile:pread:", "remote get"}}) {
    SCOPED_TRACE(c.command);
    ScratchDir dir;
    std::string local = dir.write("local", std::string(5000, 'x'));
    std::string remote = dir.write("remote", std::string(5000, 'y'));
    dir.write("kept", "unchanged");
    Stub stub({fixture_path("remote_prog")});
    ASSERT_TRUE(stub.client.wait_listening());
    CuttingRelay relay(stub.client.port(), c.cut_at);
    std::string command = std::string(c.command) == "remote put" ? "remote put " + local + " " + dir.file("there")
                                                                 : "remote get " + remote + " " + dir.file("kept");
    RunResult r = run_remote("remote", relay.address(), "remote_prog",
                             {command, "print 6 * 7", "info target", command});
    EXPECT_TRUE(relay.cut());
    EXPECT_FALSE(r.signaled) << r.err;
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.out.find("$1 = 42\n"), std::string::npos) << r.out;
    EXPECT_EQ(r.out.find("Remote serial target"), std::string::npos) << r.out;
    EXPECT_EQ(r.err,
              "Remote connection closed\n"
              "command can only be used with remote target\n");
    EXPECT_EQ(dir.read("kept"), "unchanged");
    // No temporary of the copy is left.
    EXPECT_EQ(system(("test $(ls " + dir.path() + " | wc -l) -le 4").c_str()), 0);
    stub.kill_program();
  }
}

TEST(RemoteHostFiles, CommandsNeedARemoteTarget) {
  ScratchDir dir;
  RunResult r = run_dorv(DorvCase{"", {"-nx", "-batch", "-ex", "remote put a b", "-ex", "remote delete x",
                                       "-ex", "monitor help", "-ex", "remote"},
                                  ""},
                         dir);
  EXPECT_EQ(r.err.substr(0, r.err.find("\"monitor\"")),
            "command can only be used with remote target\n"
            "command can only be used with remote target\n");
  EXPECT_NE(r.out.find("remote delete -- Delete a remote file\n"
                       "remote get -- Copy a remote file to the local system\n"
                       "remote put -- Copy a local file to the remote system\n"),
            std::string::npos)
      << r.out;
}

TEST(RemoteHostFiles, TheShellIsRefusedUnlessAllowed) {
  ScratchDir dir;
  RunResult r = run_dorv(DorvCase{"", {"-nx", "-batch", "-ex", "show remote system-call-allowed", "-ex",
                                       "set remote system-call-allowed 1", "-ex", "show remote system-call-allowed",
                                       "-ex", "set remote system-call-allowed x", "-ex",
                                       "show remote system-call-allowed now"},
                                  ""},
                         dir);
  EXPECT_EQ(r.out,
            "Calling host system(3) call from target is not allowed\n"
            "Calling host system(3) call from target is allowed\n");
  EXPECT_EQ(r.err,
            "Illegal argument for \"set remote system-call-allowed\" command\n"
            "Garbage after \"show remote system-call-allowed\" command: `now'\n");
}

}  // namespace
