#include "support/paths.h"

#include <gtest/gtest.h>

#include <dirent.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "support/run_time.h"
#include "support/tests/scratch_dir.h"

namespace {

TEST(Lbasename, PointsAfterTheLastSlash) {
  struct Case {
    const char* path;
    const char* base;
  };
  for (Case c : {Case{"a/b/", ""}, {"plain", "plain"}, {"/usr/lib/libc.so", "libc.so"},
                 {"/", ""}, {"", ""}, {"a//b", "b"}}) {
    const char* got = lbasename(c.path);
    EXPECT_STREQ(got, c.base) << c.path;
    EXPECT_EQ(got, c.path + strlen(c.path) - strlen(c.base));  // a pointer into the text
  }
  EXPECT_EQ(filename_cmp("a/B", "a/B"), 0);
  EXPECT_NE(filename_cmp("a/B", "a/b"), 0);  // case-sensitive
  EXPECT_LT(filename_cmp("a", "b"), 0);
}

// A malloc'd result as a string ("(null)" for null), freed.
std::string take(char* p) {
  std::unique_ptr<char, decltype(&free)> owner(p, free);
  return p ? p : "(null)";
}

class Paths : public ixo::test::ScratchDir {
 protected:
  void SetUp() override {
    ScratchDir::SetUp();
    char* real = realpath(dir().c_str(), nullptr);
    root_ = real;
    free(real);
  }
  void make_program(const std::string& name) {
    std::ofstream(path(name)) << "#!/bin/sh\n";
    chmod(path(name).c_str(), 0755);
  }
  // The canonical form of the scratch directory (the temporary directory may be a link).
  std::string root_;
};

TEST_F(Paths, LrealpathResolvesOrCopies) {
  mkdir(path("d").c_str(), 0755);
  symlink("d", path("link").c_str());
  EXPECT_EQ(take(lrealpath(path("link/../d/.").c_str())), root_ + "/d");
  EXPECT_EQ(take(lrealpath(path("link").c_str())), root_ + "/d");
  EXPECT_EQ(take(lrealpath("no/such/file")), "no/such/file");
}

TEST(MakeRelativePrefix, ComponentArithmetic) {
  // Absolute program paths of directories that exist, so that resolving changes nothing.
  struct Case {
    const char *prog, *bin, *target, *want;
  };
  const Case cases[] = {
      {"/usr/bin/prog", "/usr/bin", "/usr/share", "(null)"},  // installed where configured
      {"/usr/bin/prog", "/usr/bin/", "/usr/share", "(null)"},
      {"/usr/lib/prog", "/usr/bin", "/usr/share/tool", "/usr/lib/../share/tool"},
      {"/usr/lib/prog", "/usr/bin", "/opt/other", "/usr/lib/../../opt/other"},
      {"/usr/lib/prog", "/usr/bin", "/usr/bin/sub", "/usr/lib/sub"},
      {"/usr/lib/prog", "usr/bin", "/opt", "(null)"},  // nothing in common
      {"/usr/lib/prog", "/a/b/c", "/a/d", "/usr/lib/../../d"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(take(make_relative_prefix_ignore_links(c.prog, c.bin, c.target)), c.want)
        << c.prog << " " << c.bin << " " << c.target;
  EXPECT_EQ(make_relative_prefix(nullptr, "/usr/bin", "/usr/share"), nullptr);
  EXPECT_EQ(make_relative_prefix("/usr/bin/prog", nullptr, "/usr/share"), nullptr);
  EXPECT_EQ(make_relative_prefix("/usr/bin/prog", "/usr/bin", nullptr), nullptr);
  EXPECT_EQ(make_relative_prefix("/usr/bin/prog", "", "/usr/share"), nullptr);
}

TEST_F(Paths, MakeRelativePrefixFindsTheProgram) {
  mkdir(path("bin").c_str(), 0755);
  mkdir(path("real").c_str(), 0755);
  make_program("real/tool");
  symlink("../real/tool", path("bin/tool").c_str());
  mkdir(path("bin/dirprog").c_str(), 0755);  // a directory is no program

  std::string old_path = getenv("PATH") ? getenv("PATH") : "";
  std::string old_cwd = std::unique_ptr<char, decltype(&free)>(getcwd(nullptr, 0), free).get();
  setenv("PATH", ("/nonexistent:" + path("bin")).c_str(), 1);
  // Found along PATH; the link resolves to real/, the ignoring variant stays in bin/.
  EXPECT_EQ(take(make_relative_prefix("tool", "/usr/bin", "/usr/share/tool")),
            root_ + "/real/../share/tool");
  EXPECT_EQ(take(make_relative_prefix_ignore_links("tool", "/usr/bin", "/usr/share/tool")),
            path("bin") + "/../share/tool");
  // An empty PATH element stands for the current directory.
  ASSERT_EQ(chdir(path("real").c_str()), 0);
  setenv("PATH", "/nonexistent::/also-not", 1);
  EXPECT_EQ(take(make_relative_prefix_ignore_links("tool", "/usr/bin", "/usr/share/tool")),
            "./../share/tool");
  setenv("PATH", path("bin").c_str(), 1);
  EXPECT_EQ(make_relative_prefix_ignore_links("dirprog", "/usr/bin", "/usr/share"), nullptr);
  ASSERT_EQ(chdir(old_cwd.c_str()), 0);
  setenv("PATH", old_path.c_str(), 1);
}

TEST_F(Paths, UnlinkIfOrdinaryRemovesOnlyFilesAndLinks) {
  for (auto remove : {unlink_if_ordinary, unlink_if_ordinary_in_background}) {
    std::ofstream(path("file")) << "x";
    mkdir(path("dir").c_str(), 0755);
    symlink("nowhere", path("dangling").c_str());
    mkfifo(path("fifo").c_str(), 0600);
    struct Case {
      const char* name;
      int result;
      bool gone;
    };
    for (Case c : {Case{"file", 0, true}, {"dir", 1, false}, {"dangling", 0, true},
                   {"fifo", 1, false}, {"missing", 1, true}}) {
      EXPECT_EQ(remove(path(c.name).c_str()), c.result) << c.name;
      struct stat st;
      EXPECT_EQ(lstat(path(c.name).c_str(), &st) != 0, c.gone) << c.name;
    }
    rmdir(path("dir").c_str());
    unlink(path("fifo").c_str());
  }
}

// Execute bits go to regular files (through a symbolic link too), never to a pipe or a
// directory, whose modes stay as they were.
TEST_F(Paths, ExecutePermissionOnlyForRegularFiles) {
  mode_t mask = umask(022);
  std::ofstream(path("file")) << "x";
  chmod(path("file").c_str(), 0640);
  std::ofstream(path("target")) << "x";
  chmod(path("target").c_str(), 0600);
  symlink("target", path("link").c_str());
  mkdir(path("dir").c_str(), 0600);
  mkfifo(path("fifo").c_str(), 0600);
  struct Case {
    const char* name;
    const char* examined;
    mode_t mode;
  };
  for (Case c : {Case{"file", "file", 0751}, {"link", "target", 0711}, {"dir", "dir", 0600}, {"fifo", "fifo", 0600}}) {
    add_execute_permission(path(c.name).c_str());
    struct stat st;
    ASSERT_EQ(stat(path(c.examined).c_str(), &st), 0) << c.name;
    EXPECT_EQ(st.st_mode & 07777, c.mode) << c.name;
  }
  umask(mask);
  rmdir(path("dir").c_str());
  unlink(path("fifo").c_str());
}

// A removal left to the background is done by the time the program has exited: nothing
// of the file is left beside it under another name.
TEST_F(Paths, BackgroundRemovalEndsBeforeExit) {
  std::ofstream(path("output")) << std::string(1 << 20, 'x');
  pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) exit(unlink_if_ordinary_in_background(path("output").c_str()) == 0 ? 0 : 1);
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  std::vector<std::string> left;
  if (DIR* d = opendir(root_.c_str())) {
    while (dirent* e = readdir(d))
      if (e->d_name[0] != '.' || std::string(e->d_name).find(".removed") != std::string::npos)
        left.push_back(e->d_name);
    closedir(d);
  }
  EXPECT_EQ(left, std::vector<std::string>{});
}

// A child forked after the parent left removals to the background inherits none of their
// threads: it exits normally, starting and ending removals of its own.
TEST_F(Paths, ChildOfAProcessWithBackgroundRemovalsExitsCleanly) {
#if defined(__has_feature)
#if __has_feature(address_sanitizer)
  // The sanitizer's allocator of this release is not made safe across fork: a child forked
  // while the removal threads run may wait for good on a lock one of them held.
  GTEST_SKIP() << "fork while threads run is not safe under the sanitizer's allocator";
#endif
#endif
  for (int i = 0; i < 4; ++i) {
    std::string p = path("parent" + std::to_string(i));
    std::ofstream(p) << std::string(1 << 16, 'x');
    ASSERT_EQ(unlink_if_ordinary_in_background(p.c_str()), 0);
  }
  std::ofstream(path("child")) << "x";
  pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) exit(unlink_if_ordinary_in_background(path("child").c_str()) == 0 ? 0 : 1);
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  struct stat st;
  EXPECT_NE(lstat(path("child").c_str(), &st), 0);
}

// The process's address space in KiB, from /proc.
long address_space_kib() {
  std::ifstream status("/proc/self/status");
  std::string key;
  long value = -1;
  while (status >> key)
    if (key == "VmSize:" && status >> value) break;
  return value;
}

// Each removal's thread is joined once it is done, so that a program writing many outputs
// does not keep a stack for every one it has replaced.
TEST_F(Paths, ManyBackgroundRemovalsKeepFewStacks) {
  long before = address_space_kib();
  for (int i = 0; i < 200; ++i) {
    std::string p = path("out" + std::to_string(i));
    std::ofstream(p) << "x";
    EXPECT_EQ(unlink_if_ordinary_in_background(p.c_str()), 0);
    struct stat st;
    EXPECT_NE(lstat(p.c_str(), &st), 0);
  }
  // 200 stacks of 8 MiB would be 1.6 GiB.
  EXPECT_LT(address_space_kib() - before, 200 * 1024);
}

TEST(GetRunTime, GrowsWithWork) {
  long before = get_run_time();
  volatile unsigned sink = 0;
  long now = before;
  for (int round = 0; round < 1000 && now == before; ++round) {
    for (unsigned i = 0; i < 1000000; ++i) sink = sink + i;
    now = get_run_time();
  }
  EXPECT_GT(now, before);
  EXPECT_GE(get_run_time(), now);
}

}  // namespace
