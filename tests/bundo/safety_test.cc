// No user's file is lost or written where it should not be: unsafe member names, set-id
// bits, archives that are symbolic links or have two names, and rewrites that fail part
// way, which leave the old archive byte for byte and no temporary file.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include "tests/bundo/bundo_run.h"

using namespace bundo_test;

namespace {

mode_t mode_of(const std::string& path) {
  struct stat st;
  EXPECT_EQ(stat(path.c_str(), &st), 0) << path;
  return st.st_mode & 07777;
}

TEST(BundoSafety, UnsafeMemberNamesAreNeverWritten) {
  ScratchDir dir;
  put_objects(dir);
  mkdir(dir.file("work").c_str(), 0755);
  ar_tool(dir, {"write", "weird.a", "../x.o=alpha.o", "/abs_bundo_test.o=beta.o", "sub/../../y.o=beta.o",
                "ok.o=gamma.o"});
  ixo::test::RunSpec spec;
  spec.program = ixo::test::program_path("bundo");
  spec.argv0 = "bundo";
  spec.args = {"xv", "../weird.a"};
  spec.cwd = dir.file("work");
  RunResult r = ixo::test::run(spec);
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out, "x - ok.o\n");
  EXPECT_EQ(r.err,
            "bundo: not extracting member `../x.o': its name leaves the current directory\n"
            "bundo: not extracting member `/abs_bundo_test.o': its name leaves the current directory\n"
            "bundo: not extracting member `sub/../../y.o': its name leaves the current directory\n");
  EXPECT_FALSE(exists(dir.file("x.o")));
  EXPECT_FALSE(exists(dir.file("y.o")));
  EXPECT_FALSE(exists("/abs_bundo_test.o"));
  EXPECT_EQ(ixo::test::read_file(dir.file("work/ok.o")), fixture_object("gamma.o"));
  // Names with dots that are not a ".." component are fine.
  ar_tool(dir, {"write", "dots.a", "..o=gamma.o", "a..b=gamma.o"});
  expect_run(dir, "bundo", {"x", "dots.a"}, "", "", 0);
  EXPECT_TRUE(exists(dir.file("..o")));
  EXPECT_TRUE(exists(dir.file("a..b")));
}

TEST(BundoSafety, ExtractedModesLoseSetIdBits) {
  ScratchDir dir;
  put_objects(dir);
  ar_tool(dir, {"write", "modes.a", "suid=gamma.o:4755", "sgid=gamma.o:2750", "sticky=gamma.o:1777",
                "plain=gamma.o:640"});
  expect_run(dir, "bundo", {"x", "modes.a"}, "", "", 0);
  EXPECT_EQ(mode_of(dir.file("suid")), 0755u);
  EXPECT_EQ(mode_of(dir.file("sgid")), 0750u);
  EXPECT_EQ(mode_of(dir.file("sticky")), 0777u);
  EXPECT_EQ(mode_of(dir.file("plain")), 0640u);
}

TEST(BundoSafety, ArchiveKeepsItsIdentity) {
  ScratchDir dir;
  put_objects(dir);
  // Through a symbolic link: the link stays a link and its target gets the new contents.
  mkdir(dir.file("real").c_str(), 0755);
  ASSERT_EQ(rename(dir.file("lib.a").c_str(), dir.file("real/lib.a").c_str()), 0);
  ASSERT_EQ(symlink("real/lib.a", dir.file("lib.a").c_str()), 0);
  expect_run(dir, "bundo", {"r", "lib.a", "main.o"}, "", "", 0);
  struct stat st;
  ASSERT_EQ(lstat(dir.file("lib.a").c_str(), &st), 0);
  EXPECT_TRUE(S_ISLNK(st.st_mode));
  EXPECT_EQ(bundo(dir, {"t", "real/lib.a"}).out, "alpha.o\nbeta.o\ngamma.o\nmain.o\n");
  // With two names: both see the new contents, as one file.
  ASSERT_EQ(link(dir.file("real/lib.a").c_str(), dir.file("other.a").c_str()), 0);
  ino_t inode = (stat(dir.file("other.a").c_str(), &st), st.st_ino);
  expect_run(dir, "bundo", {"d", "other.a", "main.o"}, "", "", 0);
  ASSERT_EQ(stat(dir.file("real/lib.a").c_str(), &st), 0);
  EXPECT_EQ(st.st_ino, inode);
  EXPECT_EQ(st.st_nlink, 2u);
  EXPECT_EQ(bundo(dir, {"t", "real/lib.a"}).out, "alpha.o\nbeta.o\ngamma.o\n");
  // A plain archive keeps its permission bits.
  chmod(dir.file("other.a").c_str(), 0640);
  unlink(dir.file("lib.a").c_str());
  ASSERT_EQ(rename(dir.file("other.a").c_str(), dir.file("lib.a").c_str()), 0);
  unlink(dir.file("real/lib.a").c_str());
  expect_run(dir, "bundo", {"r", "lib.a", "main.o"}, "", "", 0);
  EXPECT_EQ(mode_of(dir.file("lib.a")), 0640u);
  EXPECT_TRUE(temporary_files(dir.path()).empty());
  EXPECT_TRUE(temporary_files(dir.file("real")).empty());
}

// Runs bundo with a file-size limit of `bytes` and SIGXFSZ ignored, so that writes past
// it fail with EFBIG as on a full disk.
RunResult bundo_with_size_limit(const ScratchDir& dir, int bytes, const std::vector<std::string>& args) {
  ixo::test::RunSpec spec;
  spec.program = "/usr/bin/python3";
  spec.args = {"-c",
               "import os, resource, signal, sys\n"
               "limit = int(sys.argv[1])\n"
               "resource.setrlimit(resource.RLIMIT_FSIZE, (limit, limit))\n"
               "signal.signal(signal.SIGXFSZ, signal.SIG_IGN)\n"
               "os.execv(sys.argv[2], ['bundo'] + sys.argv[3:])\n",
               std::to_string(bytes), ixo::test::program_path("bundo")};
  spec.args.insert(spec.args.end(), args.begin(), args.end());
  spec.cwd = dir.path();
  return ixo::test::run(spec);
}

TEST(BundoSafety, FailedRewriteLeavesTheOldArchive) {
  ScratchDir dir;
  put_objects(dir);
  std::string big(200000, 'x');
  dir.write("big.o", big);
  const std::string before = dir.read("lib.a");

  // A full disk.
  RunResult full = bundo_with_size_limit(dir, 10000, {"r", "lib.a", "big.o"});
  EXPECT_EQ(full.status, 1);
  EXPECT_EQ(full.err, "bundo: lib.a: No space left on device\n");
  EXPECT_EQ(dir.read("lib.a"), before);
  EXPECT_TRUE(temporary_files(dir.path()).empty());

  // A member file that cannot be read (a directory stands in for one).
  mkdir(dir.file("unreadable.o").c_str(), 0755);
  RunResult unreadable = bundo(dir, {"r", "lib.a", "unreadable.o"});
  EXPECT_EQ(unreadable.status, 1);
  EXPECT_NE(unreadable.err.find("lib.a"), std::string::npos) << unreadable.err;
  EXPECT_EQ(dir.read("lib.a"), before);
  EXPECT_TRUE(temporary_files(dir.path()).empty());

  // A new archive whose first write fails is not left behind.
  RunResult fresh = bundo(dir, {"r", "fresh.a", "nosuch.o"});
  EXPECT_EQ(fresh.status, 1);
  EXPECT_EQ(fresh.err, "bundo: creating fresh.a\nbundo: nosuch.o: No such file or directory\n");
  EXPECT_FALSE(exists(dir.file("fresh.a")));

  // Nor one whose write fails on a member that opened but cannot be read.
  RunResult pending = bundo(dir, {"r", "new.a", "alpha.o", "unreadable.o"});
  EXPECT_EQ(pending.status, 1);
  EXPECT_EQ(pending.err, "bundo: creating new.a\nbundo: new.a: Error reading unreadable.o: Is a directory\n");
  EXPECT_FALSE(exists(dir.file("new.a")));
  EXPECT_TRUE(temporary_files(dir.path()).empty());

  // A full disk while extracting removes the half-written file and keeps the archive.
  ar_tool(dir, {"write", "big.a", "big.o=big.o"});
  ScratchDir out;
  RunResult extract = bundo_with_size_limit(out, 10000, {"x", dir.file("big.a")});
  EXPECT_EQ(extract.status, 1);
  EXPECT_EQ(extract.err, "bundo: big.o: File too large\n");
  EXPECT_FALSE(exists(out.file("big.o")));
}

}  // namespace
