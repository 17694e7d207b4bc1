// bundo's member operations: delete, move, replace with and without `u', quick append,
// positions, instances, truncated names, print and extract, and the index choices.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utime.h>

#include "tests/bundo/bundo_run.h"

using namespace bundo_test;

namespace {

// The mode field of a member made from a file: its whole st_mode, in octal.
const char kFileMode[] = "100644";

// "name size mode" of a fixture object as ar_tool.py lists it.
std::string line_of(const std::string& stored, const std::string& object, const char* mode = "644") {
  return stored + " " + std::to_string(fixture_object(object).size()) + " " + mode + "\n";
}

// An archive with two members named same.o: alpha's bytes, then beta's.
void put_duplicates(const ScratchDir& dir) {
  put_objects(dir);
  ar_tool(dir, {"write", "dup.a", "same.o=alpha.o", "gamma.o=gamma.o", "same.o=beta.o"});
}

void set_mtime(const std::string& path, time_t when) {
  struct utimbuf times = {when, when};
  ASSERT_EQ(utime(path.c_str(), &times), 0);
}

TEST(BundoMembers, Delete) {
  ScratchDir dir;
  put_duplicates(dir);
  // A name that two members bear: only the first goes.
  expect_run(dir, "bundo", {"dv", "dup.a", "same.o"}, "d - same.o\n", "", 0);
  EXPECT_EQ(members(dir, "dup.a"), line_of("gamma.o", "gamma.o") + line_of("same.o", "beta.o"));
  // With N, the count-th of them.
  put_duplicates(dir);
  expect_run(dir, "bundo", {"dN", "2", "dup.a", "same.o"}, "", "", 0);
  EXPECT_EQ(members(dir, "dup.a"), line_of("same.o", "alpha.o") + line_of("gamma.o", "gamma.o"));
  // "__.SYMDEF" with a member: the member goes and so does the index.
  expect_run(dir, "bundo", {"s", "lib.a"}, "", "", 0);
  ASSERT_NE(ar_tool(dir, {"index", "lib.a"}), "\n");
  expect_run(dir, "bundo", {"d", "lib.a", "__.SYMDEF", "beta.o"}, "", "", 0);
  EXPECT_EQ(ar_tool(dir, {"index", "lib.a"}), "\n");
  EXPECT_EQ(members(dir, "lib.a"), line_of("alpha.o", "alpha.o") + line_of("gamma.o", "gamma.o"));
  // "__.SYMDEF" alone changes nothing, so nothing is written.
  expect_run(dir, "bundo", {"s", "lib.a"}, "", "", 0);
  std::string before = dir.read("lib.a");
  expect_run(dir, "bundo", {"d", "lib.a", "__.SYMDEF"}, "", "", 0);
  EXPECT_EQ(dir.read("lib.a"), before);
}

TEST(BundoMembers, MoveToPositions) {
  struct Case {
    std::vector<std::string> args;
    std::string order;
  };
  const Case cases[] = {
      {{"mv", "lib.a", "alpha.o"}, "beta.o\ngamma.o\nalpha.o\n"},
      {{"mb", "alpha.o", "lib.a", "gamma.o"}, "gamma.o\nalpha.o\nbeta.o\n"},
      {{"ma", "gamma.o", "lib.a", "alpha.o"}, "beta.o\ngamma.o\nalpha.o\n"},
      {{"ma", "alpha.o", "lib.a", "gamma.o", "beta.o"}, "alpha.o\nbeta.o\ngamma.o\n"},
      {{"m", "lib.a"}, "alpha.o\nbeta.o\ngamma.o\n"},
  };
  for (const Case& c : cases) {
    ScratchDir dir;
    put_objects(dir);
    RunResult r = bundo(dir, c.args);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(bundo(dir, {"t", "lib.a"}).out, c.order) << c.args[0];
  }
}

TEST(BundoMembers, ReplaceAndInsert) {
  struct Case {
    std::vector<std::string> args;
    std::string out;
    std::string order;
  };
  // new.o is a copy of main.o under a name not in the archive; beta.o replaces in place.
  const Case cases[] = {
      {{"rv", "lib.a", "beta.o", "new.o"}, "r - beta.o\na - new.o\n", "alpha.o\nbeta.o\ngamma.o\nnew.o\n"},
      {{"rb", "beta.o", "lib.a", "new.o"}, "", "alpha.o\nnew.o\nbeta.o\ngamma.o\n"},
      {{"rb", "nosuch.o", "lib.a", "new.o"}, "", "alpha.o\nbeta.o\ngamma.o\nnew.o\n"},
      {{"ra", "alpha.o", "lib.a", "gamma.o"}, "", "alpha.o\ngamma.o\nbeta.o\n"},
      {{"rb", "alpha.o", "lib.a", "gamma.o", "new.o"}, "", "gamma.o\nnew.o\nalpha.o\nbeta.o\n"},
      // Quick append does not look for a member of the same name...
      {{"q", "lib.a", "beta.o"}, "", "alpha.o\nbeta.o\ngamma.o\nbeta.o\n"},
      // ...unless an index is asked for, when it is replace.
      {{"qs", "lib.a", "beta.o"}, "", "alpha.o\nbeta.o\ngamma.o\n"},
      // A file added twice in one run is added twice.
      {{"r", "lib.a", "new.o", "new.o"}, "", "alpha.o\nbeta.o\ngamma.o\nnew.o\nnew.o\n"},
      // Names are compared by their last component.
      {{"r", "lib.a", "sub/gamma.o"}, "", "alpha.o\nbeta.o\ngamma.o\n"},
      {{"rP", "lib.a", "sub/gamma.o"}, "", "alpha.o\nbeta.o\ngamma.o\nsub/gamma.o\n"},
  };
  for (const Case& c : cases) {
    ScratchDir dir;
    put_objects(dir);
    dir.write("new.o", fixture_object("main.o"));
    dir.write("sub/gamma.o", fixture_object("main.o"));
    expect_run(dir, "bundo", c.args, c.out, "", 0);
    EXPECT_EQ(bundo(dir, {"t", "lib.a"}).out, c.order) << c.args[0];
  }
  // The replaced member's bytes are the file's.
  ScratchDir dir;
  put_objects(dir);
  dir.write("beta.o", fixture_object("main.o"));
  expect_run(dir, "bundo", {"r", "lib.a", "beta.o"}, "", "", 0);
  EXPECT_EQ(members(dir, "lib.a"),
            line_of("alpha.o", "alpha.o") + line_of("beta.o", "main.o", kFileMode) + line_of("gamma.o", "gamma.o"));
}

TEST(BundoMembers, ReplaceOnlyNewer) {
  ScratchDir dir;
  put_objects(dir);
  // The members of lib.a carry the date 0; a file of that date is not newer, and a
  // member's missing file is passed over.
  set_mtime(dir.file("beta.o"), 0);
  unlink(dir.file("alpha.o").c_str());
  std::string before = dir.read("lib.a");
  expect_run(dir, "bundo", {"ru", "lib.a", "beta.o", "alpha.o"}, "", "", 0);
  EXPECT_EQ(dir.read("lib.a"), before);
  set_mtime(dir.file("beta.o"), 1000);
  dir.write("gamma.o", fixture_object("main.o"));
  set_mtime(dir.file("gamma.o"), 0);
  expect_run(dir, "bundo", {"ruv", "lib.a", "gamma.o", "beta.o"}, "r - beta.o\n", "", 0);
  EXPECT_EQ(members(dir, "lib.a"), line_of("alpha.o", "alpha.o") + line_of("beta.o", "beta.o", kFileMode) +
                                       line_of("gamma.o", "gamma.o"));
}

TEST(BundoMembers, TruncatedNames) {
  ScratchDir dir;
  put_objects(dir);
  const std::string long_name = "a_rather_long_object_name.o";
  dir.write(long_name, fixture_object("gamma.o"));
  expect_run(dir, "bundo", {"rf", "cut.a", long_name}, "", "bundo: creating cut.a\n", 0);
  expect_run(dir, "bundo", {"t", "cut.a"}, "a_rather_long_o\n", "", 0);
  EXPECT_EQ(dir.read("cut.a").find("//"), std::string::npos);
  // The cut name is what a later `f' run compares with: a replacement, not a second member.
  dir.write(long_name, fixture_object("alpha.o"));
  expect_run(dir, "bundo", {"rf", "cut.a", long_name}, "", "", 0);
  EXPECT_EQ(members(dir, "cut.a"), line_of("a_rather_long_o", "alpha.o", kFileMode));
  // Without `f' the whole name goes into the long-name table.
  expect_run(dir, "bundo", {"r", "long.a", long_name}, "", "bundo: creating long.a\n", 0);
  expect_run(dir, "bundo", {"t", "long.a"}, long_name + "\n", "", 0);
}

// With `P' a member keeps its name as given: a name with a directory part goes through
// the long-name table (a slash in the header's field would end the name), and t, x and d
// find the member by that name only.
TEST(BundoMembers, FullPathNames) {
  ScratchDir dir;
  dir.write("sub/s.txt", "short\n");
  dir.write("sub/a_rather_long_directory/t.txt", "long\n");
  dir.write("s.txt", "plain\n");
  expect_run(dir, "bundo", {"rcP", "p.a", "sub/s.txt", "sub/a_rather_long_directory/t.txt", "s.txt"},
             "", "", 0);
  EXPECT_EQ(members(dir, "p.a"), "sub/s.txt 6 100644\nsub/a_rather_long_directory/t.txt 5 100644\n"
                                 "s.txt 6 100644\n");
  expect_run(dir, "bundo", {"tP", "p.a", "sub/s.txt"}, "sub/s.txt\n", "", 0);
  // Without `P' the last component is compared: s.txt, not sub/s.txt.
  expect_run(dir, "bundo", {"t", "p.a", "sub/s.txt"}, "s.txt\n", "", 0);
  expect_run(dir, "bundo", {"tP", "p.a", "t.txt"}, "", "no entry t.txt in archive\n", 0);
  // Replacing under the whole name replaces; it adds no second member.
  dir.write("sub/s.txt", "again\n");
  expect_run(dir, "bundo", {"rP", "p.a", "sub/s.txt"}, "", "", 0);
  EXPECT_EQ(bundo(dir, {"p", "p.a"}).out, "again\nlong\nplain\n");
  ScratchDir out;
  out.write("sub/keep", "");
  expect_run(out, "bundo", {"xP", dir.file("p.a"), "sub/s.txt"}, "", "", 0);
  EXPECT_EQ(out.read("sub/s.txt"), "again\n");
  expect_run(dir, "bundo", {"dP", "p.a", "sub/a_rather_long_directory/t.txt"}, "", "", 0);
  expect_run(dir, "bundo", {"t", "p.a"}, "sub/s.txt\ns.txt\n", "", 0);

  // The traditional format has no long-name table and its field ends a name at a slash:
  // with `f' the last component is stored, cut, and compared, so a second `rfP' replaces.
  expect_run(dir, "bundo", {"rcfP", "f.a", "sub/s.txt", "sub/a_rather_long_directory/t.txt"}, "", "", 0);
  dir.write("sub/a_rather_long_directory/t.txt", "longer\n");
  expect_run(dir, "bundo", {"rfP", "f.a", "sub/a_rather_long_directory/t.txt"}, "", "", 0);
  EXPECT_EQ(members(dir, "f.a"), "s.txt 6 100644\nt.txt 7 100644\n");
  expect_run(dir, "bundo", {"tfP", "f.a", "sub/s.txt"}, "s.txt\n", "", 0);
}

TEST(BundoMembers, PrintAndExtract) {
  ScratchDir dir;
  put_duplicates(dir);
  dir.write("text.txt", "some text\n");
  ar_tool(dir, {"write", "text.a", "text.txt=text.txt", "empty=/dev/null"});
  expect_run(dir, "bundo", {"p", "text.a"}, "some text\n", "", 0);
  expect_run(dir, "bundo", {"pv", "text.a", "text.txt"}, "\n<text.txt>\n\nsome text\n", "", 0);

  // N 2 takes the second of two members of one name; plain x writes both in turn.
  ScratchDir out;
  expect_run(out, "bundo", {"xN", "2", dir.file("dup.a"), "same.o"}, "", "", 0);
  EXPECT_EQ(out.read("same.o"), fixture_object("beta.o"));
  expect_run(out, "bundo", {"xvN", "1", dir.file("dup.a"), "same.o"}, "x - same.o\n", "", 0);
  EXPECT_EQ(out.read("same.o"), fixture_object("alpha.o"));
  expect_run(out, "bundo", {"xv", dir.file("dup.a")}, "x - same.o\nx - gamma.o\nx - same.o\n", "", 0);
  EXPECT_EQ(out.read("same.o"), fixture_object("beta.o"));
  expect_run(out, "bundo", {"x", dir.file("text.a"), "empty"}, "", "", 0);
  EXPECT_EQ(out.read("empty"), "");

  // Extracted files get the member's date only with `o'.
  struct stat st;
  ASSERT_EQ(stat(out.file("gamma.o").c_str(), &st), 0);
  EXPECT_NE(st.st_mtime, 0);
  expect_run(out, "bundo", {"xo", dir.file("dup.a"), "gamma.o"}, "", "", 0);
  ASSERT_EQ(stat(out.file("gamma.o").c_str(), &st), 0);
  EXPECT_EQ(st.st_mtime, 0);
}

TEST(BundoMembers, IndexChoices) {
  ScratchDir dir;
  put_objects(dir);
  const std::string defined = ar_tool(dir, {"defined", "lib.a"});
  // `ts' and a lone `s' write the index and list nothing.
  expect_run(dir, "bundo", {"ts", "lib.a"}, "", "", 0);
  EXPECT_EQ(ar_tool(dir, {"index", "lib.a"}), defined);
  expect_run(dir, "bundo", {"rS", "lib.a", "beta.o"}, "", "", 0);
  EXPECT_EQ(ar_tool(dir, {"index", "lib.a"}), "\n");
  expect_run(dir, "bundo", {"s", "lib.a"}, "", "", 0);
  EXPECT_EQ(ar_tool(dir, {"index", "lib.a"}), defined);
  // Plain r writes one; the last of s and S wins.
  expect_run(dir, "bundo", {"rsS", "lib.a", "beta.o"}, "", "", 0);
  EXPECT_EQ(ar_tool(dir, {"index", "lib.a"}), "\n");
  expect_run(dir, "bundo", {"r", "lib.a", "beta.o"}, "", "", 0);
  EXPECT_EQ(ar_tool(dir, {"index", "lib.a"}), defined);
  EXPECT_TRUE(temporary_files(dir.path()).empty());
}

}  // namespace
