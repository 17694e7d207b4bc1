// The symbol index and real inputs: the index holds exactly the global and weak symbols
// the members define (read by ar_tool.py from the members' own symbol tables), lld links
// a program from an archive bundo made, and the members of the machine's libc.a (long
// names, so the "//" table) survive extraction and re-archiving unchanged.
#include <gtest/gtest.h>

#include <sstream>

#include "tests/bundo/bundo_run.h"

using namespace bundo_test;

namespace {

const char kLibc[] = "/usr/lib32/libc.a";

TEST(BundoIndex, HoldsTheDefinedSymbols) {
  ScratchDir dir;
  put_objects(dir);
  expect_run(dir, "bundo", {"rcs", "new.a", "alpha.o", "beta.o", "gamma.o"}, "", "", 0);
  std::string index = ar_tool(dir, {"index", "new.a"});
  EXPECT_EQ(index, ar_tool(dir, {"defined", "new.a"}));
  // Weak and common symbols are in it; locals and undefined references are not.
  for (const char* entry : {"alpha_weak alpha.o\n", "alpha_common alpha.o\n", "beta_text beta.o\n"})
    EXPECT_NE(index.find(entry), std::string::npos) << entry;
  EXPECT_EQ(index.find("alpha_local"), std::string::npos);
  EXPECT_EQ(index.find("alpha beta.o"), std::string::npos);
}

TEST(BundoIndex, LldLinksFromTheArchive) {
  ScratchDir dir;
  put_objects(dir);
  expect_run(dir, "bundo", {"rcs", "lib.a", "main.o"}, "", "", 0);
  ixo::test::RunSpec link;
  link.program = "/usr/bin/clang";
  link.args = {"-m32", "-fuse-ld=lld", "-no-pie", "-o", "prog", "main.o", "lib.a"};
  link.cwd = dir.path();
  RunResult linked = ixo::test::run(link);
  ASSERT_EQ(linked.status, 0) << linked.err;
  ixo::test::RunSpec prog;
  prog.program = dir.file("prog");
  RunResult ran = ixo::test::run(prog);
  EXPECT_EQ(ran.out, "16 7\n");
}

TEST(BundoIndex, LibcMembersRoundTrip) {
  if (!exists(kLibc)) GTEST_SKIP() << "no " << kLibc;
  ScratchDir dir;
  RunResult listing = bundo(dir, {"t", kLibc});
  ASSERT_EQ(listing.status, 0);
  expect_run(dir, "bundo", {"x", kLibc}, "", "", 0);
  std::vector<std::string> args = {"rcs", "copy.a"};
  std::istringstream names(listing.out);
  for (std::string name; std::getline(names, name);) args.push_back(name);
  ASSERT_GT(args.size(), 100u);
  RunResult made = bundo(dir, args);
  ASSERT_EQ(made.status, 0) << made.err;
  EXPECT_EQ(bundo(dir, {"t", "copy.a"}).out, listing.out);
  // Same member names and sizes (the modes are the extracted files'); the same index.
  std::string ours = ar_tool(dir, {"members", "copy.a"}), theirs = ar_tool(dir, {"members", kLibc});
  auto without_modes = [](const std::string& lines) {
    std::string out;
    std::istringstream in(lines);
    for (std::string line; std::getline(in, line);) out += line.substr(0, line.rfind(' ')) + "\n";
    return out;
  };
  EXPECT_EQ(without_modes(ours), without_modes(theirs));
  std::string index = ar_tool(dir, {"index", "copy.a"});
  EXPECT_EQ(index, ar_tool(dir, {"defined", "copy.a"}));
  EXPECT_EQ(index, ar_tool(dir, {"index", kLibc}));
  EXPECT_NE(dir.read("copy.a").find("//              "), std::string::npos);
}

}  // namespace
