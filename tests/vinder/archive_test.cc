// Archives in a link: members join only when they define an undefined symbol, all of them
// with --whole-archive (objects only), and a group searches its archives again until
// nothing new is needed; --exclude-libs keeps an archive's symbols out of the dynamic
// symbols. The archives are written by the project's own archiver.
#include <gtest/gtest.h>

#include "tests/vinder/vinder_run.h"

using namespace ixo::test;
using namespace vinder_test;

namespace {

void archive(const ScratchDir& dir, const std::string& name, const std::vector<std::string>& members) {
  RunSpec spec;
  spec.program = program_path("bundo");
  spec.args = {"rcs", dir.file(name)};
  for (const std::string& m : members) spec.args.push_back(m);
  RunResult r = run(spec);
  ASSERT_EQ(r.status, 0) << r.err;
}

TEST(VinderArchives, MembersJoinWhenNeeded) {
  ScratchDir dir;
  // b refers to data_start, which a defines; the main object needs nothing from b.
  archive(dir, "libb.a", {fixture("vinder_layout_b")});
  archive(dir, "liba.a", {fixture("vinder_layout_a")});
  RunResult v = run_vinder({"-t", fixture("vinder_dup"), "-L.", "-lb", "-o", "out"}, dir.path());
  ASSERT_EQ(v.status, 0) << v.err;
  EXPECT_EQ(v.out.find("vinder_layout_b"), std::string::npos) << v.out;
  // --whole-archive brings the member in, and with it its reference to data_start, which
  // liba.a then satisfies; -t names each member as it joins.
  v = run_vinder({"-t", fixture("vinder_dup"), "--whole-archive", "-L.", "-lb",
                  "--no-whole-archive", "-la", "-o", "out"},
                 dir.path());
  ASSERT_EQ(v.status, 0) << v.err;
  EXPECT_NE(v.out.find("libb.a)vinder_layout_b\n"), std::string::npos) << v.out;
  EXPECT_NE(v.out.find("liba.a)vinder_layout_a\n"), std::string::npos) << v.out;
}

TEST(VinderArchives, GroupsSearchAgain) {
  ScratchDir dir;
  archive(dir, "liba.a", {fixture("vinder_layout_a")});
  archive(dir, "libb.a", {fixture("vinder_layout_b")});
  // liba.a comes first and is needed only by libb.a's member: outside a group the
  // reference stays undefined, inside one the first archive is searched again.
  RunResult v = run_vinder({"-u", "b_func", "-L.", "-la", "-lb", "-o", "out"}, dir.path());
  EXPECT_EQ(v.status, 1);
  EXPECT_NE(v.err.find("undefined reference to `data_start'"), std::string::npos) << v.err;
  v = run_vinder({"-u", "b_func", "-L.", "--start-group", "-la", "-lb", "--end-group", "-o", "out"},
                 dir.path());
  EXPECT_EQ(v.status, 0) << v.err;
}

TEST(VinderArchives, WholeArchiveTakesObjectsOnly) {
  ScratchDir dir;
  dir.write("note.txt", "not an object\n");
  archive(dir, "libw.a", {dir.file("note.txt"), fixture("vinder_start")});
  RunResult v = run_vinder({"--whole-archive", "libw.a", "-o", "out"}, dir.path());
  EXPECT_EQ(v.status, 1);
  EXPECT_EQ(v.err, "libw.a: member libw.a(note.txt) in archive is not an object\n");
}

// A name excludes an archive whose base name it is, with or without ".a"; ALL excludes
// every archive. The shared object then exports nothing that the archive defined.
TEST(VinderArchives, ExcludedLibrariesExportNothing) {
  ScratchDir dir;
  archive(dir, "liba.a", {fixture("vinder_layout_a")});
  archive(dir, "libab.a", {fixture("vinder_layout_a")});
  struct Case {
    std::vector<std::string> options;
    bool exported;
  };
  const Case cases[] = {
      {{"-la"}, true},
      {{"--exclude-libs=liba", "-la"}, false},
      {{"--exclude-libs=liba.a", "-la"}, false},
      {{"--exclude-libs=other,liba", "-la"}, false},
      {{"--exclude-libs=liba", "-lab"}, true},
      {{"--exclude-libs=lib", "-la"}, true},
      {{"--exclude-libs=ALL", "-lab"}, false},
  };
  for (const Case& c : cases) {
    std::vector<std::string> args = {"-shared", "-o", "l.so", fixture("vinder_layout_b"), "-L."};
    args.insert(args.end(), c.options.begin(), c.options.end());
    RunResult v = run_vinder(args, dir.path());
    ASSERT_EQ(v.status, 0) << c.options[0] << v.err;
    std::string dynamic = run_program("/usr/bin/llvm-readobj", {"--dyn-symbols", dir.file("l.so")}).out;
    EXPECT_EQ(dynamic.find("Name: data_start ") != std::string::npos, c.exported) << c.options[0];
    // The object's own symbols are exported either way.
    EXPECT_NE(dynamic.find("Name: b_func "), std::string::npos);
  }
}

}  // namespace
