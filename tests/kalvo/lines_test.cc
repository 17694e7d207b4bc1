// kalvo at line level: the execution-count listing of -l -C against llvm-symbolizer and
// llvm-readobj, basic-block counts written against the fixture's line table (read with
// llvm-dwarfdump), the annotated source of -A with its margin, search list and summary,
// and the arcs -c finds in the code.
#include <gtest/gtest.h>

#include <cstdio>
#include <regex>
#include <sstream>

#include "tests/kalvo/kalvo_run.h"

using namespace ixo::test;
using namespace kalvo_test;

namespace {

const std::string kSource = "/src/tests/kalvo/fixtures/calls.c";

std::string hex(uint32_t v) {
  char buf[16];
  snprintf(buf, sizeof buf, "0x%x", v);
  return buf;
}

// Line -> the addresses of its rows in the fixture's line table, in order.
std::map<int, std::vector<uint32_t>> line_rows(const std::string& prog) {
  RunSpec spec;
  spec.program = "/usr/bin/llvm-dwarfdump";
  spec.args = {"--debug-line", prog};
  RunResult r = run(spec);
  EXPECT_EQ(r.status, 0) << r.err;
  std::map<int, std::vector<uint32_t>> rows;
  std::istringstream in(r.out);
  std::regex row(R"(^0x([0-9a-f]+) +(\d+) .*)");
  for (std::string line; std::getline(in, line);) {
    std::smatch m;
    if (std::regex_match(line, m, row))
      rows[std::stoi(m[2])].push_back(static_cast<uint32_t>(std::stoul(m[1], nullptr, 16)));
  }
  return rows;
}

std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> out;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) out.push_back(line);
  return out;
}

TEST(KalvoLines, ExecCountsAgreeWithTheSymbolizerAndTheSymbolTable) {
  ScratchDir dir;
  std::string prog = profiled_run("kalvo_calls", dir);
  RunResult r = kalvo({"-l", "-C", prog}, dir.path());
  ASSERT_EQ(r.status, 0) << r.err;
  std::map<std::string, uint32_t> sym = symbol_addresses(prog);
  const std::map<std::string, unsigned long> source_calls = {
      {"leaf", 30}, {"mid", 3}, {"fact", 1}, {"even", 4}, {"odd", 3}, {"helper", 2}, {"caller", 1}};
  std::map<std::string, unsigned long> seen;
  std::regex row(R"(^(\S+):(\d+): \((\w+):0x([0-9a-f]+)\) (\d+) executions$)");
  for (const std::string& line : lines_of(r.out)) {
    std::smatch m;
    ASSERT_TRUE(std::regex_match(line, m, row)) << line;
    std::string name = m[3];
    uint32_t address = static_cast<uint32_t>(std::stoul(m[4], nullptr, 16));
    seen[name] = std::stoul(m[5]);
    EXPECT_EQ(sym.at(name), address) << line;
    RunSpec peer;
    peer.program = "/usr/bin/llvm-symbolizer";
    peer.args = {"--obj=" + prog, hex(address)};
    RunResult theirs = run(peer);
    std::vector<std::string> answer = lines_of(theirs.out);
    ASSERT_GE(answer.size(), 2u);
    EXPECT_EQ(answer[0], name);
    EXPECT_EQ(answer[1].substr(0, answer[1].rfind(':')), std::string(m[1]) + ":" + std::string(m[2]));
  }
  EXPECT_EQ(seen, source_calls);
}

class KalvoBlocks : public ::testing::Test {
 protected:
  void SetUp() override {
    prog = fixture_path("kalvo_calls");
    sym = symbol_addresses(prog);
    rows = line_rows(prog);
  }
  // Arcs give the functions their calls; blocks go to the given addresses.
  void write_data(const std::vector<std::pair<uint32_t, uint32_t>>& blocks, uint32_t version = 1) {
    GmonWriter w(version);
    w.arc(sym.at("mid") + 8, sym.at("leaf") + 3, 30);
    w.arc(sym.at("main") + 8, sym.at("mid") + 3, 3);
    if (version == 0)
      w.blocks_v0(blocks);
    else
      w.blocks(blocks);
    dir.write("gmon.out", w.bytes());
  }
  std::string count_line(int line, const char* name, uint32_t address, unsigned long count) {
    return kSource + ":" + std::to_string(line) + ": (" + name + ":" + hex(address) + ") " +
           std::to_string(count) + " executions";
  }
  ScratchDir dir;
  std::string prog;
  std::map<std::string, uint32_t> sym;
  std::map<int, std::vector<uint32_t>> rows;
};

// Blocks are listed under their line; a line keeps the first ten of its block addresses.
TEST_F(KalvoBlocks, ListedUnderTheirLineAndTenAtMost) {
  std::vector<std::pair<uint32_t, uint32_t>> blocks = {{rows[9][0], 5}};
  // Eleven addresses of line 10 (which runs up to the first of line 11).
  std::vector<uint32_t> line10;
  for (uint32_t a = rows[10][0]; line10.size() < 11; a += 3) line10.push_back(a);
  ASSERT_LT(line10.back(), rows[11][0]);
  for (size_t i = 0; i < line10.size(); ++i) blocks.push_back({line10[i], static_cast<uint32_t>(i + 1)});
  write_data(blocks);
  RunResult r = kalvo({"-l", "-C", prog}, dir.path());
  ASSERT_EQ(r.status, 0) << r.err;
  std::vector<std::string> expect = {count_line(6, "leaf", sym.at("leaf"), 30),
                                     count_line(8, "mid", sym.at("mid"), 3),
                                     count_line(9, "mid", rows[9][0], 5)};
  for (size_t i = 0; i < 10; ++i) expect.push_back(count_line(10, "mid", line10[i], i + 1));
  EXPECT_EQ(lines_of(r.out), expect);
  EXPECT_EQ(r.err, "");

  // The summed file keeps the block counts of every line.
  RunResult sum = kalvo({"-s", prog}, dir.path());
  ASSERT_EQ(sum.status, 0) << sum.err;
  RunResult back = kalvo({"-l", "-C", prog, "gmon.sum"}, dir.path());
  EXPECT_EQ(lines_of(back.out), expect);

  // The version-0 record layout carries the same counts.
  write_data({{rows[9][0], 5}}, 0);
  RunResult v0 = kalvo({"-l", "-C", prog}, dir.path());
  ASSERT_EQ(v0.status, 0) << v0.err;
  EXPECT_NE(v0.out.find(count_line(9, "mid", rows[9][0], 5) + "\n"), std::string::npos) << v0.out;
}

// Specifications of a file, or of a file and line, select entries of the listing.
TEST_F(KalvoBlocks, FileAndLineSpecifications) {
  write_data({{rows[10][0], 7}});
  RunResult line = kalvo({"-l", "-Ccalls.c:10", prog}, dir.path());
  ASSERT_EQ(line.status, 0) << line.err;
  EXPECT_EQ(line.out, count_line(10, "mid", rows[10][0], 7) + "\n");
  // Every entry of mid: its function entry and its lines.
  RunResult function = kalvo({"-l", "-Cmid", prog}, dir.path());
  EXPECT_EQ(function.out, count_line(8, "mid", sym.at("mid"), 3) + "\n" + count_line(10, "mid", rows[10][0], 7) + "\n");
  RunResult file = kalvo({"-l", "-Ccalls.c", prog}, dir.path());
  EXPECT_EQ(file.out, count_line(6, "leaf", sym.at("leaf"), 30) + "\n" + count_line(8, "mid", sym.at("mid"), 3) +
                          "\n" + count_line(10, "mid", rows[10][0], 7) + "\n");
}

TEST_F(KalvoBlocks, IgnoredWithoutLineGranularity) {
  GmonWriter w;
  w.blocks({{rows[9][0], 5}});
  w.blocks({{rows[10][0], 7}});
  dir.write("gmon.out", w.bytes());
  // Block counts alone choose the execution counts; nothing has calls without -l.
  RunResult r = kalvo({prog}, dir.path());
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.err, "kalvo: warning: ignoring basic-block exec counts (use -l or --line)\n");
  EXPECT_EQ(r.out, "");
  RunResult z = kalvo({"-l", "-Z", prog}, dir.path());
  EXPECT_EQ(z.status, 0);
  EXPECT_EQ(z.out, "");
  RunResult l = kalvo({"-l", prog}, dir.path());
  EXPECT_EQ(l.out, count_line(9, "mid", rows[9][0], 5) + "\n" + count_line(10, "mid", rows[10][0], 7) + "\n");
}

// The margin of mid's lines for blocks on lines 9 and 10, with and without -x and -m.
TEST_F(KalvoBlocks, AnnotatedMargins) {
  dir.write("src/calls.c", read_file(std::string(IXO_SOURCE_DIR) + "/tests/kalvo/fixtures/calls.c"));
  struct Case {
    std::vector<std::pair<uint32_t, uint32_t>> blocks;
    std::vector<std::string> options;
    std::vector<std::string> margins;  // of lines 8 to 12
  };
  const std::string blank(16, ' ');
  const std::vector<Case> cases = {
      {{{rows[9][0], 5}, {rows[10][0], 5}, {rows[10][4], 7}}, {},
       {"           3 -> ", "           5 -> ", "         5,7 -> ", blank, blank}},
      // -x: equal counts of a line print once, line 11 (no blocks) carries the last
      // count; line 12 has no entry and stays blank.
      {{{rows[9][0], 5}, {rows[10][0], 5}, {rows[10][4], 5}}, {"-x"},
       {"           3 -> ", "           5 -> ", "           5 -> ", "           5 -> ", blank}},
      // -x, and line 10's first block starts after the line: the carried count first.
      {{{rows[9][0], 5}, {rows[10][4], 7}}, {"-x"},
       {"           3 -> ", "           5 -> ", "         5,7 -> ", "           7 -> ", blank}},
      // Below -m: five hashes.
      {{{rows[9][0], 5}, {rows[10][0], 7}}, {"-m", "6"},
       {"       ##### -> ", "       ##### -> ", "           7 -> ", blank, blank}},
  };
  for (const Case& c : cases) {
    write_data(c.blocks);
    std::vector<std::string> args = {"-l", "-A", "-I", "src"};
    args.insert(args.end(), c.options.begin(), c.options.end());
    args.push_back(prog);
    RunResult r = kalvo(args, dir.path());
    ASSERT_EQ(r.status, 0) << r.err;
    std::vector<std::string> out = lines_of(r.out);
    ASSERT_GT(out.size(), 13u);
    EXPECT_EQ(out[0], "*** File " + kSource + ":");
    for (int line = 8; line <= 12; ++line)
      EXPECT_EQ(out[line].substr(0, 16), c.margins[line - 8]) << "line " << line << "\n" << r.out;
  }
}

TEST(KalvoAnnotate, SourceWithCountsTopLinesAndSummary) {
  ScratchDir dir;
  std::string prog = profiled_run("kalvo_calls", dir);
  dir.write("src/calls.c", read_file(std::string(IXO_SOURCE_DIR) + "/tests/kalvo/fixtures/calls.c"));
  RunResult r = kalvo({"-l", "-A", "-I", "nowhere:src", prog}, dir.path());
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.err, "");
  std::vector<std::string> out = lines_of(r.out);
  ASSERT_GT(out.size(), 40u);
  EXPECT_EQ(out[0], "*** File " + kSource + ":");
  EXPECT_EQ(out[1], "                /* A profiled program whose call counts the tests know from the source:");
  EXPECT_EQ(out[6], "          30 -> int leaf(int x) { return x * 2; }");
  EXPECT_EQ(out[8], "           3 -> int mid(int n) {");
  EXPECT_EQ(out[9], "                  int s = 0;");
  EXPECT_EQ(out[14], "           1 -> int fact(int n) { return n <= 1 ? 1 : n * fact(n - 1); }");
  EXPECT_EQ(out[22], "       ##### -> int rarely(int x) { return x - 1; }");
  EXPECT_EQ(out[31], "       ##### -> int main(int argc, char **argv) {");
  size_t top = r.out.find("\n\n\nTop 10 Lines:\n");
  ASSERT_NE(top, std::string::npos);
  EXPECT_EQ(r.out.substr(top),
            "\n\n\nTop 10 Lines:\n\n     Line      Count\n\n"
            "        6         30\n"
            "       18          4\n"
            "        8          3\n"
            "       17          3\n"
            "       20          2\n"
            "       14          1\n"
            "       24          1\n"
            "\nExecution Summary:\n\n"
            "       23   Executable lines in this file\n"
            "        9   Lines executed\n"
            "    39.13   Percent of the file executed\n"
            "\n"
            "       44   Total number of line executions\n"
            "     1.91   Average executions per line\n");

  // The same through KALVO_PATH, and with a shorter table.
  RunResult env = kalvo({"-l", "-A", "-t", "2", prog}, dir.path(), {{"KALVO_PATH", dir.file("src")}});
  ASSERT_EQ(env.status, 0) << env.err;
  EXPECT_NE(env.out.find("     Line      Count\n\n        6         30\n       18          4\n\nExecution"),
            std::string::npos)
      << env.out;
  EXPECT_EQ(lines_of(env.out)[6], out[6]);
}

TEST(KalvoAnnotate, SeparateFilesAndMissingSources) {
  ScratchDir dir;
  std::string prog = profiled_run("kalvo_calls", dir);
  RunResult missing = kalvo({"-l", "-A", prog}, dir.path());
  EXPECT_EQ(missing.status, 0);
  EXPECT_EQ(missing.err, "kalvo: could not locate `" + kSource + "'\n");
  EXPECT_EQ(missing.out, "");

  dir.write("src/calls.c", read_file(std::string(IXO_SOURCE_DIR) + "/tests/kalvo/fixtures/calls.c"));
  RunResult y = kalvo({"-l", "-A", "-y", "-I", "src", prog}, dir.path());
  ASSERT_EQ(y.status, 0) << y.err;
  EXPECT_EQ(y.out, "");
  std::vector<std::string> ann = lines_of(dir.read("calls.c-ann"));
  ASSERT_GT(ann.size(), 6u);
  EXPECT_EQ(ann[0], "                /* A profiled program whose call counts the tests know from the source:");
  EXPECT_EQ(ann[5], "          30 -> int leaf(int x) { return x * 2; }");
}

// -c adds the calls found in the code that the run never made: count 0, no time.
TEST(KalvoStaticCalls, CallsNeverMadeGetZeroArcs) {
  ScratchDir dir;
  std::string prog = profiled_run("kalvo_calls", dir);
  RunResult plain = kalvo({"-q", "-b", prog}, dir.path());
  RunResult c = kalvo({"-c", "-q", "-b", prog}, dir.path());
  ASSERT_EQ(c.status, 0) << c.err;
  EXPECT_EQ(plain.out.find("0/0"), std::string::npos);
  std::vector<std::string> out = lines_of(c.out);
  std::regex caller_entry(R"(\[\d+\] .* caller \[\d+\])");
  auto it = std::find_if(out.begin(), out.end(), [&](const std::string& l) { return std::regex_match(l, caller_entry); });
  ASSERT_NE(it, out.end()) << c.out;
  std::vector<std::string> children;
  for (++it; it != out.end() && it->front() == ' '; ++it) children.push_back(*it);
  ASSERT_EQ(children.size(), 2u) << c.out;
  EXPECT_TRUE(std::regex_match(children[0], std::regex(R"( +\d+\.\d\d +\d+\.\d\d +1/2           helper \[\d+\])")));
  EXPECT_TRUE(std::regex_match(children[1], std::regex(R"(                0\.00    0\.00       0/0           rarely \[\d+\])")))
      << children[1];

  // Without a histogram no code is covered: -c adds nothing.
  std::map<std::string, uint32_t> sym = symbol_addresses(prog);
  GmonWriter arcs;
  arcs.arc(sym.at("main") + 8, sym.at("caller") + 3, 1);
  dir.write("arcs.gmon", arcs.bytes());
  RunResult without = kalvo({"-q", "-b", prog, "arcs.gmon"}, dir.path());
  RunResult with = kalvo({"-c", "-q", "-b", prog, "arcs.gmon"}, dir.path());
  EXPECT_EQ(with.status, 0);
  EXPECT_EQ(with.out, without.out);
}

}  // namespace
