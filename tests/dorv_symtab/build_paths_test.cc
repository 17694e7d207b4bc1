// A program whose files are compiled by their full paths, as build systems compile: one
// unit from the top of the tree (its file named by its full path in the unit and relative
// to the compilation directory in its line table), another from a build directory (its
// header named by its full path, which the first unit names relative to the tree). Each
// file is one source file: listed once, and its lines found whichever unit has them. And
// a file compiled as a unit of its own that another unit includes through "sub/../": a
// line of it has code in both units.
#include <gtest/gtest.h>

#include <cstdlib>
#include <set>
#include <string>
#include <vector>

#include "tests/dorv/dorv_run.h"
#include "tests/dorv_breakpoint/addresses.h"

using namespace ixo::test;

namespace {

const char kHelper[] =
    "inline int twice(int x) {\n"
    "  return x * 2;\n"
    "}\n"
    "inline int thrice(int x) {\n"
    "  return x * 3;\n"
    "}\n";
const char kMain[] =
    "#include \"helper.h\"\n"
    "int other(int x);\n"
    "int total;\n"
    "int main() {\n"
    "  for (int i = 0; i < 3; i++)\n"
    "    total += twice(i) + other(i);\n"
    "  return total == 15 ? 0 : 1;\n"
    "}\n";
const char kOther[] =
    "#include \"helper.h\"\n"
    "int other(int x) {\n"
    "  return thrice(x);\n"
    "}\n";

// The names listed between FROM and TO, separated by commas, blanks and line ends.
std::multiset<std::string> listed(const std::string& text, size_t from, size_t to) {
  std::multiset<std::string> names;
  std::string name;
  for (size_t i = from; i < to && i < text.size(); i++) {
    char c = text[i];
    if (c == ',' || c == ' ' || c == '\n') {
      if (!name.empty()) names.insert(name);
      name.clear();
    } else {
      name += c;
    }
  }
  if (!name.empty()) names.insert(name);
  return names;
}

void compile(const ScratchDir& dir, const std::string& cwd, std::vector<std::string> args) {
  RunSpec spec{"/usr/bin/clang++", {"-m32", "-gdwarf-3", "-gno-column-info", "-O0", "-fuse-ld=lld"}};
  spec.args.insert(spec.args.end(), args.begin(), args.end());
  spec.cwd = dir.file(cwd);
  RunResult r = run(spec);
  ASSERT_EQ(r.status, 0) << r.err;
}

TEST(BuildPaths, FilesCompiledByTheirFullPaths) {
  ScratchDir dir;
  dir.write("src/helper.h", kHelper);
  dir.write("src/main.cpp", kMain);
  dir.write("src/other.cpp", kOther);
  dir.write("build/keep", "");
  const std::string src = dir.file("src");
  compile(dir, ".", {"-c", src + "/main.cpp", "-I" + src, "-o", "main.o"});
  compile(dir, "build", {"-c", src + "/other.cpp", "-I" + src, "-o", "other.o"});
  compile(dir, ".", {"main.o", "build/other.o", "-o", "prog"});

  std::vector<std::string> args =
      dorv_batch({"info sources", "break main.cpp:6", "break helper.h:5", "break helper.h:2", "info sources", "run",
                  "bt"});
  args.push_back(dir.file("prog"));
  RunResult r = run_dorv({"", args}, dir);
  EXPECT_EQ(r.err, "");
  // The two listings of "info sources": before any unit is read, and after the three
  // locations read them all; each file once.
  const std::string read_in = "Source files for which symbols have been read in:\n";
  const std::string on_demand = "Source files for which symbols will be read in on demand:\n";
  size_t first = r.out.find(read_in), second = r.out.find(read_in, first + 1);
  ASSERT_EQ(first, 0u) << r.out;
  ASSERT_NE(second, std::string::npos) << r.out;
  const std::multiset<std::string> all = {src + "/helper.h", src + "/main.cpp", src + "/other.cpp"};
  EXPECT_EQ(listed(r.out, first + read_in.size(), r.out.find(on_demand, first)), std::multiset<std::string>{});
  EXPECT_EQ(listed(r.out, r.out.find(on_demand, first) + on_demand.size(), r.out.find("Breakpoint 1 at ")), all);
  EXPECT_EQ(listed(r.out, second + read_in.size(), r.out.find(on_demand, second)), all);

  EXPECT_NE(r.out.find(": file " + src + "/main.cpp, line 6.\nBreakpoint 2 at 0x"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("helper.h, line 5.\nBreakpoint 3 at 0x"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("helper.h, line 2.\n" + read_in), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("\nBreakpoint 1, main () at " + src + "/main.cpp:6\n6\t    total += twice(i) + other(i);\n"
                       "#0  main () at " + src + "/main.cpp:6\n"),
            std::string::npos)
      << r.out;
}

TEST(BuildPaths, FileIncludedThroughDotDot) {
  const std::string fixtures = std::string(IXO_SOURCE_DIR) + "/tests/dorv_symtab/fixtures";
  char* real = realpath(fixtures.c_str(), nullptr);
  ASSERT_NE(real, nullptr);
  const std::string sources = real;
  free(real);
  const std::multiset<std::string> found = {sources + "/dotdot.c", sources + "/sub/dotdot_main.c"};
  struct Case {
    std::string fixture;
    std::vector<std::string> first;  // commands before the others
    std::string shown;               // the included file's name as the breakpoint shows it
    std::multiset<std::string> on_demand, read_in;
  } cases[] = {
      // Names relative to the build, where the sources are not: each listed as recorded.
      {"dotdot", {}, "sub/../dotdot.c", {"dotdot.c", "sub/../dotdot.c", "sub/dotdot_main.c"},
       {"dotdot.c", "sub/../dotdot.c", "sub/dotdot_main.c"}},
      {"dotdot", {"directory " + fixtures}, "sub/../dotdot.c", found, found},
      {"dotdot_full", {}, fixtures + "/sub/../dotdot.c", found, found},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.fixture + (c.first.empty() ? "" : " with its sources"));
    // The rows of line 2 of dotdot.c, the included copy's first.
    std::vector<unsigned> at;
    for (const Row& row : line_rows(c.fixture)) {
      const std::string& f = row.file;
      if (row.line == 2 && f.size() >= 8 && f.compare(f.size() - 8, 8, "dotdot.c") == 0) at.push_back(row.addr);
    }
    ASSERT_EQ(at.size(), 2u);
    std::vector<std::string> args = {"-nx", "-batch", "-ex", "set width 0"};
    for (const std::string& command : c.first) args.insert(args.end(), {"-ex", command});
    for (const char* command : {"info sources", "break dotdot.c:2", "info breakpoints", "info sources"})
      args.insert(args.end(), {"-ex", command});
    args.push_back(fixture_path(c.fixture));
    ScratchDir dir;
    RunResult r = run_dorv({"", args}, dir);
    EXPECT_EQ(r.err, "");

    const std::string read_in = "Source files for which symbols have been read in:\n";
    const std::string on_demand = "Source files for which symbols will be read in on demand:\n";
    size_t first = r.out.find(read_in), second = r.out.find(read_in, first + 1);
    ASSERT_NE(second, std::string::npos) << r.out;
    EXPECT_EQ(listed(r.out, r.out.find(on_demand, first) + on_demand.size(), r.out.find("Breakpoint 1 at ")),
              c.on_demand);
    EXPECT_EQ(listed(r.out, second + read_in.size(), r.out.find(on_demand, second)), c.read_in);
    EXPECT_EQ(listed(r.out, r.out.find(on_demand, second) + on_demand.size(), r.out.size()),
              std::multiset<std::string>{});

    const std::string where = "Breakpoint 1 at " + hex(at[0]) + ": file ";
    const std::string table = "Num     Type           Disp Enb Address    What\n"
                              "1       breakpoint     keep y   <MULTIPLE> \n"
                              "1.1                         y   " + hex8(at[0]) + " in local_twice at " + c.shown +
                              ":2\n"
                              "1.2                         y   " + hex8(at[1]) + " in dotdot_twice at " + c.shown +
                              ":2\n";
    EXPECT_NE(r.out.find(where + c.shown + ", line 2. (2 locations)\n" + table), std::string::npos) << r.out;
  }
}

}  // namespace
