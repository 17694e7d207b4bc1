// kalvo on profile data files written by the tests, against the profiled fixture's
// symbols: exact flat profiles and call graphs, the unit of the per-call columns, the
// filters, the old layouts, block records, the summed file's bytes, and every refusal
// of a damaged or mismatched file.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <sstream>

#include "tests/kalvo/kalvo_run.h"

using namespace ixo::test;
using namespace kalvo_test;

namespace {

class KalvoData : public ::testing::Test {
 public:
  void SetUp() override {
    prog = fixture_path("kalvo_calls");
    sym = symbol_addresses(prog);
    low = sym.at("leaf");
    high = low + 0x200;
  }
  // A histogram over leaf..main with `ticks` at the given functions' entries.
  std::vector<uint16_t> ticks(const std::vector<std::pair<std::string, uint16_t>>& at) {
    std::vector<std::pair<uint32_t, uint16_t>> by_address;
    for (auto& [name, n] : at) by_address.push_back({sym.at(name) + 4, n});
    return bins_for(low, 128, by_address);
  }
  // An arc from inside `from` to `to`.
  GmonWriter& call(GmonWriter& w, const std::string& from, const std::string& to, uint32_t n) {
    return w.arc(sym.at(from) + 8, sym.at(to) + 3, n);
  }
  std::string write(const std::string& name, const GmonWriter& w) { return dir.write(name, w.bytes()); }

  ScratchDir dir;
  std::string prog;
  std::map<std::string, uint32_t> sym;
  uint32_t low = 0, high = 0;
};

// mid calls leaf 30 times, main calls mid 3 times; 20, 10 and 5 ticks in leaf, mid
// and main.
GmonWriter three_functions(KalvoData& t) {
  GmonWriter w;
  w.histogram(t.low, t.high, t.ticks({{"leaf", 20}, {"mid", 10}, {"main", 5}}));
  t.call(w, "mid", "leaf", 30);
  t.call(w, "main", "mid", 3);
  return w;
}

TEST_F(KalvoData, FlatProfileCallGraphAndIndexExactly) {
  write("gmon.out", three_functions(*this));
  RunResult r = kalvo({"-b", prog}, dir.path());
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out,
            "Flat profile:\n"
            "\n"
            "Each sample counts as 0.01 seconds.\n"
            "  %   cumulative   self              self     total           \n"
            " time   seconds   seconds    calls  ms/call  ms/call  name    \n"
            " 57.14      0.20     0.20       30     6.67     6.67  leaf\n"
            " 28.57      0.30     0.10        3    33.33   100.00  mid\n"
            " 14.29      0.35     0.05                             main\n"
            "\f\n"
            "\t\t\tCall graph\n"
            "\n"
            "\n"
            "granularity: each sample hit covers 4 byte(s) for 2.86% of 0.35 seconds\n"
            "\n"
            "index % time    self  children    called     name\n"
            "                                                 <spontaneous>\n"
            "[1]    100.0    0.05    0.30                 main [1]\n"
            "                0.10    0.20       3/3           mid [2]\n"
            "-----------------------------------------------\n"
            "                0.10    0.20       3/3           main [1]\n"
            "[2]     85.7    0.10    0.20       3         mid [2]\n"
            "                0.20    0.00      30/30          leaf [3]\n"
            "-----------------------------------------------\n"
            "                0.20    0.00      30/30          mid [2]\n"
            "[3]     57.1    0.20    0.00      30         leaf [3]\n"
            "-----------------------------------------------\n"
            "\f\n"
            "Index by function name\n"
            "\n"
            "   [3] leaf                    [1] main                    [2] mid\n");
  EXPECT_EQ(r.err, "");
}

TEST_F(KalvoData, TraditionalLayout) {
  write("gmon.out", three_functions(*this));
  RunResult r = kalvo({"-T", "-b", prog}, dir.path());
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out,
            "\n"
            "granularity: each sample hit covers 4 byte(s) for 2.86% of 0.35 seconds\n"
            "\n"
            "                                  called/total       parents \n"
            "index  %time    self descendants  called+self    name    \tindex\n"
            "                                  called/total       children\n"
            "\n"
            "                                                     <spontaneous>\n"
            "[1]    100.0    0.05        0.30                 main [1]\n"
            "                0.10        0.20       3/3           mid [2]\n"
            "\n"
            "-----------------------------------------------\n"
            "\n"
            "                0.10        0.20       3/3           main [1]\n"
            "[2]     85.7    0.10        0.20       3         mid [2]\n"
            "                0.20        0.00      30/30          leaf [3]\n"
            "\n"
            "-----------------------------------------------\n"
            "\n"
            "                0.20        0.00      30/30          mid [2]\n"
            "[3]     57.1    0.20        0.00      30         leaf [3]\n"
            "\n"
            "-----------------------------------------------\n"
            "\n"
            "\f\n"
            "\n"
            "granularity: each sample hit covers 4 byte(s) for 2.86% of 0.35 seconds\n"
            "\n"
            "  %   cumulative   self              self     total           \n"
            " time   seconds   seconds    calls  ms/call  ms/call  name    \n"
            " 57.1       0.20     0.20       30     6.67     6.67  leaf [3]\n"
            " 28.6       0.30     0.10        3    33.33   100.00  mid [2]\n"
            " 14.3       0.35     0.05                             main [1]\n"
            "\f\n"
            "Index by function name\n"
            "\n"
            "   [3] leaf                  [1] main                  [2] mid                \n");
}

// The per-call columns take the first SI prefix that brings the largest per-call time
// into [1, 1000); without calls the first row of the table.
TEST_F(KalvoData, PerCallUnit) {
  struct Case {
    uint16_t ticks;
    uint32_t calls;
    const char* unit;
  };
  for (const Case& c : {Case{1, 40, "us/call"}, Case{20, 30, "ms/call"}, Case{100, 1, " s/call"},
                        Case{5, 0, "Ts/call"}}) {
    GmonWriter w;
    w.histogram(low, high, ticks({{"leaf", c.ticks}}));
    if (c.calls != 0) call(w, "mid", "leaf", c.calls);
    write("gmon.out", w);
    RunResult r = kalvo({"-p", "-b", prog}, dir.path());
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.out.find(std::string("  ") + c.unit + "  " + c.unit + "  name"), std::string::npos)
        << c.unit << "\n" << r.out;
  }
}

// Which reports print, and what the specifications leave in them.
TEST_F(KalvoData, ReportChoiceAndSymbolFilters) {
  write("gmon.out", three_functions(*this));
  struct Case {
    std::vector<std::string> options;
    std::vector<std::string> present;
    std::vector<std::string> absent;
  };
  const std::vector<Case> cases = {
      // -p alone: the flat profile only; -q alone: the graph and its index only.
      {{"-p"}, {"Flat profile:"}, {"Call graph", "Index by function name"}},
      {{"-q"}, {"Call graph", "Index by function name"}, {"Flat profile:"}},
      {{"-P"}, {"Call graph", "Index by function name"}, {"Flat profile:"}},
      {{"-Q"}, {"Flat profile:"}, {"Call graph"}},
      // Only leaf is credited: the others' samples leave the total.
      {{"-pleaf"}, {"100.00      0.20     0.20       30     6.67     6.67  leaf\n"}, {"  mid\n", "  main\n"}},
      // mid's samples leave the total: 20 of 25 ticks for leaf.
      {{"-Pmid"}, {" 80.00      0.20     0.20       30     6.67     6.67  leaf\n", " 20.00 "}, {"  mid\n", "Call graph"}},
      // The graph from mid down (its callee inherits the print flag), or without mid.
      {{"-qmid"}, {"[2]     85.7    0.10    0.20       3         mid [2]\n", "[3]     57.1"}, {"[1]    100.0"}},
      {{"-Qmid"}, {"[1]    100.0", "[3]     57.1"}, {"[2]     85.7"}},
      // -E hides mid and keeps its time (and leaf's through it) from main, whose share
      // is then 5 of 25 ticks; -e only hides.
      {{"-Emid", "-q"}, {"[2]     20.0    0.05    0.00                 main [2]\n"}, {"       3         mid ["}},
      {{"-emid", "-q"}, {"[1]    100.0    0.05    0.30                 main [1]\n"}, {"       3         mid ["}},
      // -k removes the arc from mid to leaf: leaf has no callers left.
      {{"-kmid/leaf", "-q"}, {"[1]     57.1    0.20    0.00                 leaf [1]\n"}, {"30/30"}},
      // Specifications of one table select the union of their symbols, in either order:
      // a file and its first function start at one address, a function lies inside the
      // file's range.
      {{"-pcalls.c", "-pleaf"}, {" 57.14      0.20     0.20       30     6.67     6.67  leaf\n", "  mid\n", "  main\n"}, {}},
      {{"-pleaf", "-pcalls.c"}, {" 57.14      0.20     0.20       30     6.67     6.67  leaf\n", "  mid\n", "  main\n"}, {}},
      {{"-pmid", "-pcalls.c"}, {" 57.14 ", "  mid\n", "  main\n"}, {}},
      // Two from/to pairs whose callers start at one address each remove their arcs.
      {{"-kcalls.c/leaf", "-kleaf/mid", "-q"}, {"[1]     57.1    0.20    0.00                 leaf [1]\n"}, {"30/30"}},
      {{"-kleaf/mid", "-kcalls.c/leaf", "-q"}, {"[1]     57.1    0.20    0.00                 leaf [1]\n"}, {"30/30"}},
      // -z lists functions without calls or time, with blank per-call columns.
      {{"-z", "-p"}, {"  0.00      0.35     0.00                             rarely\n"}, {}},
  };
  for (const Case& c : cases) {
    std::vector<std::string> args = c.options;
    args.push_back("-b");
    args.push_back(prog);
    RunResult r = kalvo(args, dir.path());
    std::string shown;
    for (const std::string& option : c.options) shown += option + " ";
    ASSERT_EQ(r.status, 0) << shown << r.err;
    for (const std::string& text : c.present)
      EXPECT_NE(r.out.find(text), std::string::npos) << shown << ": " << text << "\n" << r.out;
    for (const std::string& text : c.absent)
      EXPECT_EQ(r.out.find(text), std::string::npos) << shown << ": " << text << "\n" << r.out;
  }
}

// Arcs without a histogram: only the call graph is printed, and its times are zero
// seconds (no profiling rate was read).
TEST_F(KalvoData, ArcsWithoutAHistogram) {
  GmonWriter w;
  call(w, "mid", "leaf", 30);
  call(w, "main", "mid", 3);
  write("gmon.out", w);
  RunResult r = kalvo({"-b", prog}, dir.path());
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out.find("Flat profile:"), std::string::npos) << r.out;
  EXPECT_EQ(r.out.find("nan"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("                0.00    0.00      30/30          mid [2]\n"
                       "[1]      0.0    0.00    0.00      30         leaf [1]\n"),
            std::string::npos)
      << r.out;
}

// Four names and no cycle: two rows filled down the columns, names 1 and 3 in the
// first, 2 and 4 in the second.
TEST_F(KalvoData, IndexOfFourNames) {
  GmonWriter w;
  call(w, "main", "leaf", 1);
  call(w, "main", "mid", 1);
  call(w, "main", "fact", 1);
  call(w, "main", "helper", 1);
  write("gmon.out", w);
  RunResult r = kalvo({"-q", "-b", prog}, dir.path());
  ASSERT_EQ(r.status, 0) << r.err;
  size_t at = r.out.find("\f\nIndex by function name\n\n");
  ASSERT_NE(at, std::string::npos) << r.out;
  EXPECT_EQ(r.out.substr(at),
            "\f\nIndex by function name\n\n"
            "   [1] fact                    [3] leaf\n"
            "   [2] helper (calls.c)        [4] mid\n");
}

TEST_F(KalvoData, SumOfFilesAndTheSummedFile) {
  GmonWriter w;
  w.histogram(low, high, ticks({{"leaf", 35000}}));
  call(w, "mid", "leaf", 7);
  write("a.gmon", w);
  write("b.gmon", w);
  RunResult r = kalvo({"-s", prog, "a.gmon", "b.gmon"}, dir.path());
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, "");
  std::string sum = dir.read("gmon.sum");
  // Header, one histogram record with leaf's bin summed to 70000 and kept to 16 bits,
  // then the arc per calling symbol.
  ASSERT_EQ(sum.size(), 20u + 1 + 16 + 15 + 1 + 2 * 128 + 13);
  EXPECT_EQ(sum.substr(0, 8), std::string("gmon\1\0\0\0", 8));
  size_t bin = 20 + 1 + 16 + 16 + 2 * ((sym.at("leaf") + 4 - low) / 4);
  EXPECT_EQ(static_cast<uint8_t>(sum[bin]) | static_cast<uint8_t>(sum[bin + 1]) << 8, 4464);
  std::string arc = sum.substr(sum.size() - 13);
  EXPECT_EQ(arc[0], 1);
  RunResult back = kalvo({"-p", "-b", prog, "gmon.sum"}, dir.path());
  ASSERT_EQ(back.status, 0) << back.err;
  EXPECT_NE(back.out.find("100.00     44.64    44.64       14     3.19     3.19  leaf\n"), std::string::npos)
      << back.out;
  // The same record twice in the run sums too: 70000 ticks.
  RunResult twice = kalvo({"-p", "-b", prog, "a.gmon", "b.gmon"}, dir.path());
  EXPECT_NE(twice.out.find("100.00    700.00   700.00       14    50.00    50.00  leaf\n"), std::string::npos)
      << twice.out;
}

TEST_F(KalvoData, OldLayouts) {
  std::vector<uint16_t> bins = ticks({{"leaf", 20}, {"mid", 10}});
  GmonWriter plain = GmonWriter::old_layout(low, high, bins);
  plain.old_arc(sym.at("mid") + 8, sym.at("leaf") + 3, 30);
  write("plain", plain);
  GmonWriter rated = GmonWriter::old_layout(low, high, bins, 100);
  rated.old_arc(sym.at("mid") + 8, sym.at("leaf") + 3, 30);
  write("rated", rated);
  const std::string leaf_line = " 66.67      0.20     0.20       30     6.67     6.67  leaf\n";
  for (const char* file : {"plain", "rated"}) {
    RunResult r = kalvo({"-p", "-b", prog, file}, dir.path());
    ASSERT_EQ(r.status, 0) << file << r.err;
    EXPECT_NE(r.out.find(leaf_line), std::string::npos) << file << "\n" << r.out;
  }
  RunResult i = kalvo({"-i", prog, "rated"}, dir.path());
  EXPECT_EQ(i.out,
            "File `rated' (version 0) contains:\n\t1 histogram record\n\t1 call-graph record\n"
            "\t0 basic-block count records\n");
  // Summed in the old layout: the local clock's rate gives the plain header.
  RunResult s = kalvo({"-s", "-Ob", prog, "rated", "plain"}, dir.path());
  ASSERT_EQ(s.status, 0) << s.err;
  std::string sum = dir.read("gmon.sum");
  ASSERT_EQ(sum.size(), 12u + 2 * 128 + 12);
  EXPECT_EQ(sum.substr(0, 12), plain.bytes().substr(0, 12));
  RunResult back = kalvo({"-p", "-b", prog, "gmon.sum"}, dir.path());
  EXPECT_NE(back.out.find(" 66.67      0.40     0.40       60     6.67     6.67  leaf\n"), std::string::npos)
      << back.out;
  // Forced rate header: the version word and rate follow the size.
  RunResult s4 = kalvo({"-s", "-O4", prog, "rated"}, dir.path());
  ASSERT_EQ(s4.status, 0) << s4.err;
  EXPECT_EQ(dir.read("gmon.sum").substr(0, 20), rated.bytes().substr(0, 20));
}

// Each refusal ends the run with status 1 and the one message.
TEST_F(KalvoData, Refusals) {
  const std::string l = std::to_string(low);
  GmonWriter arcs_only;
  call(arcs_only, "mid", "leaf", 1);
  GmonWriter hist_only;
  hist_only.histogram(low, high, ticks({{"leaf", 1}}));
  GmonWriter bad_tag;
  call(bad_tag, "mid", "leaf", 1);
  bad_tag.u8(3);
  GmonWriter overlapping;
  overlapping.histogram(low, low + 0x100, std::vector<uint16_t>(64));
  overlapping.histogram(low + 0x80, low + 0x180, std::vector<uint16_t>(64));
  GmonWriter no_bins;
  no_bins.histogram(low, high, {});
  GmonWriter reversed;
  reversed.histogram(high, low, std::vector<uint16_t>(128));
  GmonWriter too_many;
  too_many.u8(0).u32(low).u32(high).u32(0x40000000).u32(100).raw(std::string("seconds\0\0\0\0\0\0\0\0s", 16));
  too_many.u16(1);
  // Files cut inside their samples: 100 of 128 left, and 4 and a half of 6 in the old layout.
  GmonWriter whole_hist;
  whole_hist.histogram(low, high, std::vector<uint16_t>(128, 1));
  std::string cut_samples = whole_hist.bytes().substr(0, whole_hist.bytes().size() - 56);
  GmonWriter whole_old = GmonWriter::old_layout(low, high, std::vector<uint16_t>(6, 1));
  std::string cut_old = whole_old.bytes().substr(0, whole_old.bytes().size() - 3);
  GmonWriter cut_arc;
  cut_arc.u8(1).u32(low);
  GmonWriter other_unit;
  other_unit.histogram(low, low + 0x100, std::vector<uint16_t>(64));
  other_unit.histogram(low + 0x100, low + 0x200, std::vector<uint16_t>(64), 100, "cycles", 'c');
  GmonWriter old_short = GmonWriter::old_layout(low, high, {});
  old_short.raw(std::string(8, '\0'));
  std::string old_bad = old_short.bytes();
  old_bad.replace(8, 4, std::string("\4\0\0\0", 4));  // total size below the header's
  std::string old_huge = old_bad;
  old_huge.replace(8, 4, std::string("\0\0\0\x80", 4));  // 2 GiB of samples claimed
  GmonWriter old_empty = GmonWriter::old_layout(low, high, {});
  old_empty.raw(std::string(8, '\0'));

  struct Case {
    std::string name;
    std::string contents;  // of gmon.out; empty: no file
    std::vector<std::string> options;
    std::string err;
  };
  const std::vector<Case> cases = {
      {"missing data file", "", {}, "gmon.out: No such file or directory\n"},
      {"short file", "gmon\1\0\0\0", {}, "gmon.out: file too short to be a gmon file\n"},
      {"bad tag", bad_tag.bytes(), {}, "kalvo: gmon.out: found bad tag 3 (file corrupted?)\n"},
      {"version 2", GmonWriter(2).bytes(), {}, "kalvo: file `gmon.out' has unsupported version 2\n"},
      {"overlap", overlapping.bytes(), {}, "kalvo: overlapping histogram records\n"},
      {"no bins", no_bins.bytes(), {}, "kalvo: file 'gmon.out' does not appear to be in gmon.out format\n"},
      {"reversed range", reversed.bytes(), {}, "kalvo: file 'gmon.out' does not appear to be in gmon.out format\n"},
      {"more bins than bytes", too_many.bytes(), {}, "kalvo: file 'gmon.out' does not appear to be in gmon.out format\n"},
      {"cut inside samples", cut_samples, {}, "kalvo: file 'gmon.out' does not appear to be in gmon.out format\n"},
      {"old cut inside samples", cut_old, {}, "kalvo: file 'gmon.out' does not appear to be in gmon.out format\n"},
      {"cut arc", cut_arc.bytes(), {}, "kalvo: gmon.out: unexpected end of file\n"},
      {"unit changed", other_unit.bytes(), {},
       "kalvo: dimension unit changed between histogram records\nkalvo: from 'seconds'\nkalvo: to 'cycles'\n"},
      {"old size below header", old_bad, {}, "kalvo: file 'gmon.out' does not appear to be in gmon.out format\n"},
      {"old size past the file", old_huge, {}, "kalvo: file 'gmon.out' does not appear to be in gmon.out format\n"},
      {"old forced as rate header", old_empty.bytes(), {"-O4"}, "kalvo: file `gmon.out' has bad magic cookie\n"},
      {"old forced as tagged", old_empty.bytes(), {"-Om"}, "kalvo: file `gmon.out' has bad magic cookie\n"},
      {"old sum without histogram", old_empty.bytes(), {"-s", "-Ob"}, "kalvo: gmon.out file is missing histogram\n"},
      {"flat without histogram", arcs_only.bytes(), {"-p"}, "kalvo: gmon.out file is missing histogram\n"},
      {"graph without arcs", hist_only.bytes(), {"-q"}, "kalvo: gmon.out file is missing call-graph data\n"},
      {"both orderings", arcs_only.bytes(), {"-r", "-R", "map"},
       "kalvo: Only one of --function-ordering and --file-ordering may be specified.\n"},
      {"unknown format", arcs_only.bytes(), {"-O", "x"}, "kalvo: unknown file format x\n"},
      {"single-table format", arcs_only.bytes(), {"-Op"}, "kalvo: sorry, file format `prof' is not yet supported\n"},
      {"no map", arcs_only.bytes(), {"-R", "nomap"}, "kalvo: could not open nomap.\n"},
  };
  for (const Case& c : cases) {
    ScratchDir cdir;
    if (!c.contents.empty()) cdir.write("gmon.out", c.contents);
    std::vector<std::string> args = c.options;
    args.push_back(prog);
    RunResult r = kalvo(args, cdir.path());
    EXPECT_EQ(r.status, 1) << c.name;
    EXPECT_FALSE(r.signaled) << c.name;
    EXPECT_EQ(r.err, c.err) << c.name;
    EXPECT_EQ(r.out, "") << c.name;
  }

  RunResult data_only = kalvo({fixture_path("kalvo_data_only")}, dir.path());
  EXPECT_EQ(data_only.status, 1);
  EXPECT_EQ(data_only.err, "kalvo: file `" + fixture_path("kalvo_data_only") + "' has no symbols\n");
  RunResult no_exe = kalvo({"missing-program"}, dir.path());
  EXPECT_EQ(no_exe.status, 1);
  EXPECT_EQ(no_exe.err, "missing-program: No such file or directory\n");
}

// A summed file that cannot be written completely is removed.
TEST_F(KalvoData, FailedSumWriteLeavesNoFile) {
  write("gmon.out", three_functions(*this));
  ASSERT_EQ(symlink("/dev/full", dir.file("gmon.sum").c_str()), 0);
  RunResult r = kalvo({"-s", prog}, dir.path());
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, "gmon.sum: No space left on device\n");
  struct stat st;
  EXPECT_NE(lstat(dir.file("gmon.sum").c_str(), &st), 0);
}

TEST_F(KalvoData, UsageForHelpAndForAnUnknownOption) {
  const std::string usage = "Usage: kalvo [-[abcDhilLsTvwxyz]] [-[ACeEfFJnNOpPqQZ][name]] [-I dirs]\n";
  RunResult help = kalvo({"--help"}, dir.path());
  EXPECT_EQ(help.status, 0);
  EXPECT_EQ(help.out.rfind(usage, 0), 0u);
  EXPECT_NE(help.out.find("\t[image-file] [profile-file...]\nReport bugs to "), std::string::npos);
  RunResult bad = kalvo({"--bogus", prog}, dir.path());
  EXPECT_EQ(bad.status, 1);
  EXPECT_EQ(bad.out, "");
  EXPECT_NE(bad.err.find(usage), std::string::npos);
  EXPECT_EQ(bad.err.find("Report bugs"), std::string::npos);
}

// Which symbols are functions: globals, weak ones and locals, but no local whose name
// has a '$' or a dot not followed by digits only; -a drops every local.
TEST(KalvoSymbols, FunctionClasses) {
  ScratchDir dir;
  std::string prog = fixture_path("kalvo_classes");
  uint32_t start = symbol_addresses(prog).at("_start");
  GmonWriter w;
  w.histogram(start, start + 16, std::vector<uint16_t>(4));
  dir.write("gmon.out", w.bytes());
  auto functions = [&](const std::vector<std::string>& options) {
    std::vector<std::string> args = options;
    args.insert(args.end(), {"-z", "-p", "-b", prog});
    RunResult r = kalvo(args, dir.path());
    EXPECT_EQ(r.status, 0) << r.err;
    std::vector<std::string> names;
    std::istringstream in(r.out.substr(r.out.find("  name    \n") + 11));
    for (std::string line; std::getline(in, line);) names.push_back(line.substr(line.rfind(' ') + 1));
    return names;
  };
  EXPECT_EQ(functions({}), (std::vector<std::string>{"_start", "global_fn", "keep.3", "local_fn", "weakfn"}));
  EXPECT_EQ(functions({"-a"}), (std::vector<std::string>{"_start", "global_fn", "weakfn"}));
  // -D keeps only the locals marked as functions.
  EXPECT_EQ(functions({"-D"}), (std::vector<std::string>{"_start", "global_fn", "keep.3", "weakfn"}));
}

}  // namespace
