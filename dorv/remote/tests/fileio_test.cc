// The program's host calls ('F' requests) against a scripted stub whose memory holds the
// paths and buffers the requests name.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "dorv/infrun/infrun.h"
#include "dorv/output/ui_file.h"
#include "dorv/remote/remote.h"
#include "dorv/remote/tests/scripted_peer.h"
#include "dorv/target/ptid.h"

namespace t = ixo::dorv::test;
using t::frame;

namespace {

std::string hex_of(const std::string& bytes) {
  std::string out;
  char two[3];
  for (unsigned char c : bytes) {
    snprintf(two, sizeof two, "%02x", c);
    out += two;
  }
  return out;
}

class FileIo : public t::Wire {
 protected:
  std::string dir;
  void SetUp() override {
    t::Wire::SetUp();
    inferior_ptid = pid_to_ptid(MAGIC_NULL_PID);
    init_all_packet_configs();
    get_remote_state()->explicit_packet_size = 0;
    init_remote_state(current_dorvarch);
    general_thread = 0;
    remote_fileio_reset();
    char tmpl[] = "/tmp/fileio-XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    dir = tmpl;
  }
  void TearDown() override {
    remote_fileio_reset();
    std::string cleanup = "rm -rf " + dir;
    EXPECT_EQ(system(cleanup.c_str()), 0);
    inferior_ptid = null_ptid;
    t::Wire::TearDown();
  }
  // Serves REQUEST; the stub's memory answers with MEMORY_REPLIES first. The reply.
  std::string serve(const std::string& request, const std::vector<std::string>& memory_replies = {}) {
    std::string peer;
    for (const std::string& r : memory_replies) peer += "+" + frame(r);
    peer_sends(peer + "+");
    std::string text = request;
    remote_fileio_request(text.data());
    std::string sent = peer_reads();
    size_t at = sent.rfind('$');
    size_t end = sent.rfind('#');
    return at == std::string::npos || end < at ? sent : sent.substr(at + 1, end - at - 1);
  }
};

TEST_F(FileIo, DescriptorsAreTheLowestFreeNumbers) {
  std::string path = dir + "/f.txt";
  char pointer[64];
  snprintf(pointer, sizeof pointer, "Fopen,1000/%zx,601,1a4", path.size() + 1);
  std::string path_bytes = hex_of(path + std::string(1, '\0'));
  mode_t mask = umask(022);
  EXPECT_EQ(serve(pointer, {path_bytes}), "F3");
  umask(mask);
  struct stat st;
  ASSERT_EQ(stat(path.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0644u);
  EXPECT_EQ(serve(pointer, {path_bytes}), "F4");
  EXPECT_EQ(serve("Fclose,3"), "F0");
  EXPECT_EQ(serve("Fclose,3"), "F-1,9");
  EXPECT_EQ(serve(pointer, {path_bytes}), "F3");
  EXPECT_EQ(serve("Fisatty,1"), "F1");
  EXPECT_EQ(serve("Fisatty,3"), "F0");
  EXPECT_EQ(serve("Flseek,1,0,0"), "F-1,1d");
  EXPECT_EQ(serve("Flseek,3,0,3"), "F-1,16");
  // A path without its NUL, and a path too long to take.
  EXPECT_EQ(serve("Fopen,1000/2,0,0", {hex_of("ab")}), "F-1,5");
  EXPECT_EQ(serve("Fopen,1000/2000,0,0"), "F-1,5b");
  EXPECT_EQ(serve("Fopen,10zz/2,0,0"), "F-1,5");
}

TEST_F(FileIo, RequestsAnsweredWithoutTheHost) {
  EXPECT_EQ(serve("Fgettimeofday,2000,1"), "F-1,16");
  EXPECT_EQ(serve("Fpoll,1"), "F-1,58");
  EXPECT_EQ(serve("Fsystem,0/0"), "F0");
  EXPECT_EQ(serve("Fsystem,1000/3", {hex_of(std::string("ls\0", 3))}), "F-1,1");
  EXPECT_EQ(serve("Fread,1,2000,10"), "F-1,9");
  EXPECT_EQ(serve("Fwrite,0,2000,10"), "F-1,9");
  EXPECT_EQ(serve("Fread,7,2000,10"), "F-1,9");
}

// A console whose reader is interrupted before any input arrives.
long interrupted_read(ui_file*, char*, long) {
  raise(SIGINT);
  errno = EINTR;
  return -1;
}
// A console that offers more than is asked for.
long chatty_read(ui_file*, char* buf, long) {
  memcpy(buf, "abcdef", 6);
  return 6;
}

TEST_F(FileIo, ConsoleReads) {
  ui_file* saved = dorv_stdtargin;
  ui_file* console = mem_fileopen();
  dorv_stdtargin = console;
  set_ui_file_read(console, interrupted_read);
  EXPECT_EQ(serve("Fread,0,2000,10"), "F-1,4,C");
  // Four bytes are taken, the other two wait for the next read.
  set_ui_file_read(console, chatty_read);
  // The first write probes for 'X' with an empty one.
  EXPECT_EQ(serve("Fread,0,2000,4", {"OK", "OK"}), "F4");
  set_ui_file_read(console, interrupted_read);
  EXPECT_EQ(serve("Fread,0,2000,4", {"OK"}), "F2");
  dorv_stdtargin = saved;
  ui_file_delete(console);
}

// A console whose writer is interrupted while it writes.
void interrupted_write(ui_file*, const char*, long) { raise(SIGINT); }

// An interrupt once the host call has begun lets it finish, and its reply carries the
// interrupt (",0,C" after a success).
TEST_F(FileIo, AnInterruptDuringAHostCallEndsItsReply) {
  ui_file* saved = dorv_stdtarg;
  ui_file* console = mem_fileopen();
  dorv_stdtarg = console;
  set_ui_file_write(console, interrupted_write);
  EXPECT_EQ(serve("Fwrite,1,2000,3", {"616263"}), "F3,0,C");
  dorv_stdtarg = saved;
  ui_file_delete(console);
}

// The host descriptor that has PATH open, or -1.
int host_descriptor_of(const std::string& path) {
  for (int fd = 3; fd < 1024; fd++) {
    char link[64], target[4096];
    snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
    ssize_t n = readlink(link, target, sizeof target - 1);
    if (n > 0 && std::string(target, static_cast<size_t>(n)) == path) return fd;
  }
  return -1;
}

// Whether thread TID is in a read of FD now.
bool reading(pid_t tid, int fd) {
  char name[64];
  snprintf(name, sizeof name, "/proc/self/task/%d/syscall", static_cast<int>(tid));
  FILE* f = fopen(name, "r");
  if (f == nullptr) return false;
  long number = -1;
  unsigned long first = 0;
  int got = fscanf(f, "%ld %lx", &number, &first);
  fclose(f);
  return got == 2 && number == SYS_read && first == static_cast<unsigned long>(fd);
}

// An interrupt while a host file read waits: the read fails and its reply ends in ",4,C".
// The program's descriptor is turned into an empty pipe the read waits on; the interrupt
// is sent to this thread once it is in that read.
TEST_F(FileIo, AnInterruptDuringAFailedHostReadEndsItsReply) {
  std::string path = dir + "/waits";
  FILE* f = fopen(path.c_str(), "wb");
  ASSERT_NE(f, nullptr);
  fclose(f);
  char open_request[64];
  snprintf(open_request, sizeof open_request, "Fopen,1000/%zx,0,0", path.size() + 1);
  ASSERT_EQ(serve(open_request, {hex_of(path + std::string(1, '\0'))}), "F3");
  int host_fd = host_descriptor_of(path);
  ASSERT_GE(host_fd, 0);
  int pipe_fds[2];
  ASSERT_EQ(pipe(pipe_fds), 0);
  ASSERT_EQ(dup2(pipe_fds[0], host_fd), host_fd);
  // Between requests the interrupts are ignored, so that a late one is harmless.
  struct sigaction ignore {}, saved {};
  ignore.sa_handler = SIG_IGN;
  sigaction(SIGINT, &ignore, &saved);
  pid_t reader = static_cast<pid_t>(syscall(SYS_gettid));
  std::atomic<bool> done{false};
  std::thread interrupter([&] {
    // Generous: the machine may be loaded. Without /proc's view the signal still comes,
    // late, and the reply is the same.
    for (int i = 0; i < 6000 && !done && !reading(reader, host_fd); i++) usleep(10 * 1000);
    while (!done) {
      syscall(SYS_tgkill, getpid(), reader, SIGINT);
      usleep(100 * 1000);
    }
  });
  std::string reply = serve("Fread,3,2000,10");
  done = true;
  interrupter.join();
  sigaction(SIGINT, &saved, nullptr);
  EXPECT_EQ(reply, "F-1,4,C");
  close(pipe_fds[0]);
  close(pipe_fds[1]);
}

TEST_F(FileIo, AHugeReadIsServedInPieces) {
  std::string path = dir + "/big";
  std::string contents(40000, 'q');
  FILE* f = fopen(path.c_str(), "wb");
  ASSERT_NE(f, nullptr);
  fwrite(contents.data(), 1, contents.size(), f);
  fclose(f);
  char open_request[64];
  snprintf(open_request, sizeof open_request, "Fopen,1000/%zx,0,0", path.size() + 1);
  EXPECT_EQ(serve(open_request, {hex_of(path + std::string(1, '\0'))}), "F3");
  // A gibibyte asked for: 32 KiB read and written to the program's memory.
  std::vector<std::string> oks(600, "OK");
  EXPECT_EQ(serve("Fread,3,2000,40000000", oks), "F8000");
}

}  // namespace
