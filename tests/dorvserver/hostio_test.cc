// Host file access through "vFile:" requests, on real files in a scratch folder.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <string>

#include "tests/dorvserver/stub_client.h"
#include "tests/harness/harness.h"

namespace t = ixo::test;

namespace {

// Sends file requests to a running stub and checks both the replies and what happened to real
// files. SetUp connects and TearDown ends the stub with its monitor command, so a test must leave
// the connection usable. The stub runs with --multi and no program, as file access needs no
// process. Replies are F and a hex result, or F-1 and a hex errno. dir is declared before stub and
// so outlives it.
class HostIo : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(stub.connect()) << stub.err(); }
  void TearDown() override {
    EXPECT_EQ(stub.ask("qRcmd," + t::to_hex("exit")), "OK");
    EXPECT_EQ(stub.wait_exit(), 0);
  }
  std::string open(const std::string& path, const std::string& flags, const std::string& mode) {
    return stub.ask("vFile:open:" + t::to_hex(path) + "," + flags + "," + mode);
  }
  t::ScratchDir dir;
  t::StubClient stub{{"--multi", "{comm}"}};
};

TEST_F(HostIo, RefusedAndFailedRequests) {
  std::string missing = dir.file("missing");
  std::string present = dir.write("present", "text");
  // The errno is hex: 2 is ENOENT, 16 is 22 (EINVAL) and 15 is 21 (EISDIR, Linux's answer to
  // unlinking a directory). Unknown flag bits, a missing or surplus field and a stray digit in the
  // name give EINVAL. So does descriptor 3, which this client never opened.
  const std::string rows[][2] = {
      {"vFile:open:" + t::to_hex(missing) + ",0,0", "F-1,2"},
      {"vFile:open:" + t::to_hex(present) + ",1000,0", "F-1,16"},
      {"vFile:open:" + t::to_hex(present) + ",0", "F-1,16"},
      {"vFile:open:" + t::to_hex(present) + ",0,0,", "F-1,16"},
      {"vFile:open:" + t::to_hex(present) + "z,0,0", "F-1,16"},
      {"vFile:open:" + t::to_hex(present) + ",12345678,0", "F-1,16"},
      {"vFile:pread:3,10,0", "F-1,16"},
      {"vFile:pwrite:3,0,abc", "F-1,16"},
      {"vFile:close:3", "F-1,16"},
      {"vFile:unlink:" + t::to_hex(missing), "F-1,2"},
      {"vFile:unlink:" + t::to_hex(dir.path()), "F-1,15"},
  };
  for (const auto& row : rows) EXPECT_EQ(stub.ask(row[0]), row[1]) << row[0];
}

TEST_F(HostIo, WriteReadBackCloseAndUnlink) {
  std::string path = dir.file("made");
  std::string fd_reply = open(path, "201", "1a4");  // write-only | create, 0644
  ASSERT_EQ(fd_reply[0], 'F') << fd_reply;
  // Kept as the hex text of the reply, since later requests take it in that form.
  std::string fd = fd_reply.substr(1);
  // These bytes include the protocol's special characters and a NUL. The reply counts them
  // unescaped: 11 bytes, so "Fb".
  std::string data = std::string("a#b$c}d*e") + '\0' + "f";
  EXPECT_EQ(stub.ask("vFile:pwrite:" + fd + ",0," + t::escape_binary(data)),
            "F" + t::hex_number(data.size()));
  // An escape character with no byte after it is refused, and the file read below shows that
  // nothing was written.
  EXPECT_EQ(stub.ask("vFile:pwrite:" + fd + ",2,}"), "F-1,16");
  EXPECT_EQ(stub.ask("vFile:close:" + fd), "F0");
  EXPECT_EQ(stub.ask("vFile:close:" + fd), "F-1,16");
  EXPECT_EQ(t::read_file(path), data);

  // Flag 2 opens for reading and writing without truncating, so "XY" at offset 1 replaces "#b" and
  // the length stays 11.
  fd = open(path, "2", "0").substr(1);
  EXPECT_EQ(stub.ask("vFile:pwrite:" + fd + ",1,XY"), "F2");
  std::string reply = stub.ask("vFile:pread:" + fd + ",64,0");
  std::string expect = data;
  expect.replace(1, 2, "XY");
  EXPECT_EQ(reply.substr(0, reply.find(';') + 1), "F" + t::hex_number(expect.size()) + ";");
  EXPECT_EQ(t::unescape_binary(reply.substr(reply.find(';') + 1)), expect);
  EXPECT_EQ(stub.ask("vFile:close:" + fd), "F0");

  EXPECT_EQ(stub.ask("vFile:unlink:" + t::to_hex(path)), "F0");
  EXPECT_NE(access(path.c_str(), F_OK), 0);
}

TEST_F(HostIo, LongReadReturnsWhatFitsOneReply) {
  // Every fourth byte needs an escape, so the reply holds fewer bytes than were read.
  std::string contents;
  for (int i = 0; i < 5000; ++i) contents += "ab#c"[i % 4];
  std::string path = dir.write("long", contents);
  std::string fd = open(path, "0", "0").substr(1);
  // fa0 asks for 4000 of the 5000 bytes, so a shorter answer cannot come from the end of the file.
  std::string reply = stub.ask("vFile:pread:" + fd + ",fa0,0");
  std::size_t semi = reply.find(';');
  ASSERT_NE(semi, std::string::npos) << reply.substr(0, 20);
  unsigned long count = std::stoul(reply.substr(1, semi - 1), nullptr, 16);
  std::string got = t::unescape_binary(reply.substr(semi + 1));
  EXPECT_LT(count, 4000u);
  EXPECT_GT(count, 1000u);
  EXPECT_EQ(got.size(), count);
  EXPECT_EQ(got, contents.substr(0, count));
  // A count above what a reply can carry is clipped before anything is read.
  reply = stub.ask("vFile:pread:" + fd + ",fffffff,0");
  EXPECT_EQ(reply[0], 'F');
  EXPECT_EQ(stub.ask("vFile:close:" + fd), "F0");
}

TEST_F(HostIo, ModesAndUpperCaseNames) {
  // setuid, setgid and sticky bits are never set for the peer.
  std::string path = dir.file("tool");
  std::string fd = open(path, "201", "fed").substr(1);  // 07755
  EXPECT_EQ(stub.ask("vFile:close:" + fd), "F0");
  struct stat st;
  ASSERT_EQ(stat(path.c_str(), &st), 0);
  // The mask can only be read by setting it, so it is put back at once.
  mode_t mask = umask(0);
  umask(mask);
  EXPECT_EQ(st.st_mode & 07777, 0755 & ~mask);

  std::string upper = t::to_hex(path);
  for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  std::string reply = stub.ask("vFile:open:" + upper + ",0,0");
  ASSERT_EQ(reply[0], 'F');
  EXPECT_NE(reply, "F-1,16");
  EXPECT_EQ(stub.ask("vFile:close:" + reply.substr(1)), "F0");
  EXPECT_EQ(stub.ask("vFile:unlink:" + upper), "F0");
}

}  // namespace
