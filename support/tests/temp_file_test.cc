/*
 * Checks how temporary names are filled in, how the temporary directory is chosen, and that an
 * opened file matches its reported name. Files are made under the fixture's scratch directory. The
 * tests that change TMPDIR, TMP or TEMP run in an EXPECT_EXIT child, so neither the environment
 * nor the remembered directory leaks into later tests. Each failed check there leaves with its own
 * exit code, and the parent accepts only 0.
 */
#include "support/temp_file.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include "support/tests/scratch_dir.h"

namespace {

class TempFile : public ixo::test::ScratchDir {};

TEST_F(TempFile, UniqueTemplateReplacement) {
  std::string tmpl = path("outXXXXXX.o");
  // The 2 is the length of ".o", the part after the X's that must survive; the name is written
  // into the string's own buffer.
  int fd = make_unique_temp_file(tmpl.data(), 2);
  ASSERT_GE(fd, 0);
  EXPECT_EQ(tmpl.find("XXXXXX"), std::string::npos);
  EXPECT_EQ(tmpl.substr(tmpl.size() - 2), ".o");
  EXPECT_EQ(tmpl.substr(0, path("out").size()), path("out"));
  struct stat st;
  ASSERT_EQ(fstat(fd, &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  EXPECT_EQ(write(fd, "ok", 2), 2);
  close(fd);

  // Malformed templates are refused and left alone.
  for (const char* bad : {"fiveXXXXX.o", "XXXXXX", "abXXXXXXc"}) {
    std::string t = path(bad);
    std::string before = t;
    // Each length leaves the six characters before the suffix one X short: "abXXXXXXc" without its
    // last 2 ends in "bXXXXX".
    int suffix = std::string(bad) == "XXXXXX" ? 1 : 2;
    EXPECT_EQ(make_unique_temp_file(t.data(), suffix), -1) << bad;
    EXPECT_EQ(t, before);
  }
  // A directory where nothing can be created: every attempt fails.
  std::string none = path("missing/ccXXXXXX");
  EXPECT_EQ(make_unique_temp_file(none.data(), 0), -1);
  // Unlike a malformed template, one that was tried and failed comes back as an empty string.
  EXPECT_EQ(none[0], '\0');
}

TEST_F(TempFile, DirectoryChoiceAndDistinctNames) {
  // In a child, so that the process-wide choice starts afresh.
  std::string unusable = path("missing");
  // TMPDIR names a missing directory, so TMP must win. In the length check, 8 is "cc" plus six
  // replaced characters and 2 is ".s".
  EXPECT_EXIT(
      {
        setenv("TMPDIR", unusable.c_str(), 1);
        setenv("TMP", dir().c_str(), 1);
        unsetenv("TEMP");
        const char* d = choose_temp_directory();
        if (std::string(d) != dir() + "/") exit(2);
        if (choose_temp_directory() != d) exit(3);
        char* a = create_temp_file(".s");
        char* b = create_temp_file(nullptr);
        if (strcmp(a, b) == 0 || strncmp(a, d, strlen(d)) != 0) exit(4);
        if (strncmp(a + strlen(d), "cc", 2) != 0 || strlen(a) != strlen(d) + 8 + 2) exit(5);
        if (access(a, F_OK) != 0 || access(b, F_OK) != 0) exit(6);
        unlink(a);
        unlink(b);
        exit(0);
      },
      testing::ExitedWithCode(0), "");
  EXPECT_EXIT(
      {
        unsetenv("TMPDIR");
        unsetenv("TMP");
        setenv("TEMP", "/no/such/dir", 1);
        exit(std::string(choose_temp_directory()) == "/tmp/" ? 0 : 1);
      },
      testing::ExitedWithCode(0), "");
}

TEST_F(TempFile, OpenTempFileKeepsTheDescriptor) {
  // Equal inode numbers show that the descriptor and the name mean the same file; the size of 4
  // shows that the write reached it.
  EXPECT_EXIT(
      {
        setenv("TMPDIR", dir().c_str(), 1);
        char* name = nullptr;
        int fd = ixo::open_temp_file(".tmp", &name);
        if (fd < 0 || write(fd, "data", 4) != 4) exit(1);
        struct stat by_fd;
        struct stat by_name;
        if (fstat(fd, &by_fd) != 0 || stat(name, &by_name) != 0) exit(2);
        exit(by_fd.st_ino == by_name.st_ino && by_name.st_size == 4 ? 0 : 3);
      },
      testing::ExitedWithCode(0), "");
}

}  // namespace
