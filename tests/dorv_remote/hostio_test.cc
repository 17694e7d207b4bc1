// The stub's files and monitor through the debugger's remote target: `monitor`, and
// `remote put`, `get` and `delete` round trips through the project's stub.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <string>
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
