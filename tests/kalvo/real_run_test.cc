// kalvo on the gmon.out of real profiled runs: the file summary, the calls of the flat
// profile against the fixture's source, the call graph's structure (callers, callees,
// self recursion, a cycle, <spontaneous>), the index, summing and the summed file, and
// the ordering suggestions. Times depend on sampling, so only counts, names and layout
// are compared here; exact numbers come from written files (data_files_test.cc).
#include <gtest/gtest.h>

#include <regex>
#include <sstream>

#include "tests/kalvo/kalvo_run.h"

using namespace ixo::test;
using namespace kalvo_test;

namespace {

// Name -> calls column of a flat profile printed with -b.
std::map<std::string, unsigned long> flat_calls(const std::string& out) {
  std::map<std::string, unsigned long> calls;
  std::istringstream in(out);
  std::regex row(R"(^ *[0-9.]+ +[0-9.]+ +[0-9.]+ +([0-9]+) +[0-9.]+ +[0-9.]+  (\S+)$)");
  for (std::string line; std::getline(in, line);) {
    std::smatch m;
    if (std::regex_match(line, m, row)) calls[m[2]] = std::stoul(m[1]);
  }
  return calls;
}

bool has_line(const std::string& out, const std::string& pattern) {
  std::istringstream in(out);
  std::regex re(pattern);
  for (std::string line; std::getline(in, line);)
    if (std::regex_match(line, re)) return true;
  return false;
}

const std::map<std::string, unsigned long> kSourceCalls = {
    {"leaf", 30}, {"mid", 3}, {"fact", 1}, {"even", 4}, {"odd", 3}, {"helper", 2}, {"caller", 1}};

TEST(KalvoRealRun, FileSummaryOfTwoCallSites) {
  ScratchDir dir;
  std::string prog = profiled_run("kalvo_two_sites", dir);
  RunResult r = kalvo({"-i", prog}, dir.path());
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out,
            "File `gmon.out' (version 1) contains:\n"
            "\t1 histogram record\n"
            "\t2 call-graph records\n"
            "\t0 basic-block count records\n");
  EXPECT_EQ(r.err, "");
}

TEST(KalvoRealRun, FlatProfileCallsAreTheSourcesCounts) {
  ScratchDir dir;
  std::string prog = profiled_run("kalvo_calls", dir);
  RunResult r = kalvo({"-p", "-b", prog}, dir.path());
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out.rfind("Flat profile:\n\nEach sample counts as 0.01 seconds.\n", 0), 0u) << r.out;
  EXPECT_EQ(flat_calls(r.out), kSourceCalls);
  EXPECT_EQ(r.out.find("Call graph"), std::string::npos);
  // With -b no explanation follows.
  EXPECT_EQ(r.out.find("cumulative a running sum"), std::string::npos);
}

TEST(KalvoRealRun, SummingDoublesEveryCountAndTheSumReadsBackAlike) {
  ScratchDir dir;
  std::string prog = profiled_run("kalvo_calls", dir);
  std::map<std::string, unsigned long> doubled;
  for (auto [name, n] : kSourceCalls) doubled[name] = 2 * n;

  RunResult twice = kalvo({"-p", "-b", prog, "gmon.out", "gmon.out"}, dir.path());
  ASSERT_EQ(twice.status, 0) << twice.err;
  EXPECT_EQ(flat_calls(twice.out), doubled);

  // -s alone writes the sum and prints no report.
  RunResult sum = kalvo({"-s", prog, "gmon.out", "gmon.out"}, dir.path());
  ASSERT_EQ(sum.status, 0) << sum.err;
  EXPECT_EQ(sum.out, "");
  RunResult back = kalvo({"-p", "-b", prog, "gmon.sum"}, dir.path());
  ASSERT_EQ(back.status, 0) << back.err;
  EXPECT_EQ(flat_calls(back.out), doubled);
}

TEST(KalvoRealRun, CallGraphShowsCallersCalleesRecursionAndCycles) {
  ScratchDir dir;
  std::string prog = profiled_run("kalvo_calls", dir);
  RunResult r = kalvo({"-q", "-b", "-z", prog}, dir.path());
  ASSERT_EQ(r.status, 0) << r.err;
  const std::string& out = r.out;
  EXPECT_EQ(out.rfind("\t\t\tCall graph\n\n\ngranularity: each sample hit covers 4 byte(s)", 0), 0u);
  EXPECT_NE(out.find("\nindex % time    self  children    called     name\n"), std::string::npos);
  const std::string t = R"( +\d+\.\d\d +\d+\.\d\d +)";  // self and children of an arc
  // mid calls leaf 30 times out of its 30; leaf's entry lists mid as its parent.
  EXPECT_TRUE(has_line(out, t + R"(30/30          mid \[\d+\])"));
  EXPECT_TRUE(has_line(out, R"(\[\d+\] +\d+\.\d +\d+\.\d\d +\d+\.\d\d +30         leaf \[\d+\])"));
  // fact calls itself: the count of its own calls after '+', no cycle, and the self arc
  // with its count alone among both its parents and its children.
  EXPECT_TRUE(has_line(out, R"(\[\d+\] +\d+\.\d +\d+\.\d\d +\d+\.\d\d +1\+4       fact \[\d+\])"));
  EXPECT_EQ(lines_with(out, "                                   4             fact [").size(), 2u);
  EXPECT_TRUE(lines_with(out, "fact <cycle").empty());
  // even and odd call each other: cycle 1, called once from outside and 6 times inside.
  EXPECT_TRUE(has_line(out, R"(\[\d+\] +\d+\.\d +\d+\.\d\d +\d+\.\d\d +1\+6       <cycle 1 as a whole> \[\d+\])"));
  EXPECT_TRUE(has_line(out, R"( +\d+\.\d\d +\d+\.\d\d +4             even <cycle 1> \[\d+\])"));
  EXPECT_TRUE(has_line(out, R"( +\d+\.\d\d +\d+\.\d\d +3             odd <cycle 1> \[\d+\])"));
  EXPECT_TRUE(has_line(out, R"( +3             odd <cycle 1> \[\d+\])"));
  // helper has two callers, each with one of its two calls.
  EXPECT_TRUE(has_line(out, t + R"(1/2           caller \[\d+\])"));
  EXPECT_TRUE(has_line(out, t + R"(1/2           main \[\d+\])"));
  // Nothing profiled calls main: <spontaneous> after 49 blanks stands above its line.
  std::vector<std::string> lines;
  std::istringstream in(out);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  std::regex main_entry(R"(\[\d+\] .* main \[\d+\])");
  auto it = std::find_if(lines.begin(), lines.end(),
                         [&](const std::string& l) { return std::regex_match(l, main_entry); });
  ASSERT_NE(it, lines.end());
  ASSERT_NE(it, lines.begin());
  EXPECT_EQ(it[-1], std::string(49, ' ') + "<spontaneous>");
  EXPECT_NE(out.find("\n-----------------------------------------------\n"), std::string::npos);
  EXPECT_TRUE(lines_with(out, "------------------------------------------------").empty());
}

// C++ names print demangled, but as stored with --no-demangle or -T.
TEST(KalvoRealRun, NamesDemangledUnlessTraditional) {
  ScratchDir dir;
  std::string prog = profiled_run("kalvo_names", dir);
  struct Case {
    std::vector<std::string> options;
    std::string name;
  };
  for (const Case& c : {Case{{}, "ns::twice(int)"}, Case{{"--no-demangle"}, "_ZN2ns5twiceEi"},
                        Case{{"-T"}, "_ZN2ns5twiceEi ["}}) {
    std::vector<std::string> args = c.options;
    args.insert(args.end(), {"-p", "-b", prog});
    RunResult r = kalvo(args, dir.path());
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(lines_with(r.out, "twice").size(), 1u) << r.out;
    EXPECT_NE(r.out.find("  " + c.name), std::string::npos) << r.out;
  }
}

TEST(KalvoRealRun, FunctionOrderingPutsUnusedFunctionsLast) {
  ScratchDir dir;
  std::string prog = profiled_run("kalvo_calls", dir);
  RunResult r = kalvo({"-r", prog}, dir.path());
  ASSERT_EQ(r.status, 0) << r.err;
  std::vector<std::string> names;
  std::istringstream in(r.out);
  for (std::string line; std::getline(in, line);) names.push_back(line);
  ASSERT_GE(names.size(), 9u);
  std::vector<std::string> used(names.begin(), names.begin() + 7);
  std::sort(used.begin(), used.end());
  EXPECT_EQ(used, (std::vector<std::string>{"caller", "even", "fact", "helper", "leaf", "mid", "odd"}));
  EXPECT_NE(std::find(names.begin() + 7, names.end(), "rarely"), names.end());
  EXPECT_NE(std::find(names.begin() + 7, names.end(), "main"), names.end());
  EXPECT_EQ(std::find(names.begin(), names.end(), "<locore>"), names.end());
  EXPECT_EQ(std::find(names.begin(), names.end(), "<hicore>"), names.end());

  // No name comes twice: the arcs a from/to filter joins are not calls of the run, and
  // the line entries of -l are no functions.
  for (std::vector<std::string> options :
       {std::vector<std::string>{"-k", "mid/leaf"}, {"-k", "main/mid"}, {"-k", "caller/rarely"}, {"-l"}}) {
    std::string shown = options[0] + (options.size() > 1 ? " " + options[1] : "");
    options.insert(options.begin(), "-r");
    options.push_back(prog);
    RunResult other = kalvo(options, dir.path());
    ASSERT_EQ(other.status, 0) << other.err;
    std::istringstream lines(other.out);
    std::map<std::string, int> seen;
    for (std::string line; std::getline(lines, line);) EXPECT_EQ(++seen[line], 1) << shown << ": " << line;
    EXPECT_EQ(seen.count("rarely"), 1u) << shown;
    EXPECT_EQ(seen.count("main"), 1u) << shown;
  }
}

TEST(KalvoRealRun, FileOrderingNamesObjectFilesFromTheMap) {
  ScratchDir dir;
  std::string prog = profiled_run("kalvo_calls", dir);
  // leaf and mid come from one object file: one entry, named after it. c.o has no
  // function of the program and comes last.
  dir.write("map",
            "a.o:00000000 T leaf\n"
            "a.o:00000000 T mid\n"
            "No symbols in empty.o\n"
            "b.o:00000000 T fact\n"
            "c.o:00000000 T nothing_here\n");
  RunResult r = kalvo({"-R", "map", prog}, dir.path());
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, "a.o\nb.o\nc.o\n");
  RunResult broken = kalvo({"-R", "broken", prog}, [&] {
    dir.write("broken", "a.o:00000000 T leaf\n\nb.o:00000000 T fact\n");
    return dir.path();
  }());
  EXPECT_EQ(broken.status, 1);
  EXPECT_EQ(broken.err, "kalvo: unable to parse mapping file broken.\n");
}

}  // namespace
