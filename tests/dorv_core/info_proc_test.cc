// "info proc" on the stopped program against the test's own copies of its /proc files,
// taken by the debugger's shell command while the program is stopped; the program is
// mapped from a file whose path holds blanks and parentheses.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <sstream>
#include <string>
#include <unistd.h>
#include <vector>

#include "tests/dorv_core/core_test_util.h"

using namespace ixo::test;

namespace {

// N separators give N + 1 parts, empty ones included, so text before the first separator is always
// part 0.
std::vector<std::string> split(const std::string& text, const std::string& sep) {
  std::vector<std::string> parts;
  size_t start = 0, at;
  while ((at = text.find(sep, start)) != std::string::npos) {
    parts.push_back(text.substr(start, at - start));
    start = at + sep.size();
  }
  parts.push_back(text.substr(start));
  return parts;
}

// The mapping table as the command prints it for 32-bit addresses, from raw maps text.
std::string expected_mappings(const std::string& maps) {
  std::string out = "Mapped address spaces:\n\n";
  char line[4096];
  std::snprintf(line, sizeof line, "\t%10s %10s %10s %10s %7s\n", "Start Addr", "  End Addr", "      Size",
                "    Offset", "objfile");
  out += line;
  std::istringstream in(maps);
  std::string row;
  while (std::getline(in, row)) {
    unsigned long long start, end, offset;
    // Stays 0 if the scan ends before %n, which sscanf does not count among its 6 conversions. An
    // unnamed mapping gets an empty name either way, and taking the rest of the row keeps the
    // blanks in a path.
    int name_at = 0;
    char perms[8], dev[16];
    unsigned long long inode;
    EXPECT_GE(std::sscanf(row.c_str(), "%llx-%llx %7s %llx %15s %llu %n", &start, &end, perms, &offset, dev, &inode,
                          &name_at),
              6);
    std::string name = name_at > 0 ? row.substr(static_cast<size_t>(name_at)) : "";
    // The # flag adds 0x to nonzero values only, so an offset of zero is printed as a bare "0".
    std::snprintf(line, sizeof line, "\t%#10llx %#10llx %#10llx %#10llx %7s\n", start, end, end - start, offset,
                  name.c_str());
    out += line;
  }
  return out;
}

// The user's count of queued signals changes with other processes of the machine.
std::string without_signal_queue(const std::string& text) {
  std::string out;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);)
    if (line.compare(0, 5, "SigQ:") != 0) out += line + "\n";
  return out;
}

// One finished debugger run: sections[i] is the output of question i, without the mark before it.
struct Stopped {
  ScratchDir dir;
  std::string program;
  std::string pid;
  RunResult r;
  std::vector<std::string> sections;
};

// Fills a fresh Stopped. The /proc files are copied after the stop and before the first question,
// so the copies and the answers describe the same stopped process.
void stop_and_ask(Stopped* s, const std::vector<std::string>& questions) {
  build_program(s->dir, "stop.c", "stop");
  std::string subdir = s->dir.file("a dir (x)");
  // The ")" inside the name makes a reader of /proc stat fail if it ends the name at the first
  // parenthesis.
  s->program = subdir + "/my prog) x";
  s->dir.write("a dir (x)/my prog) x", read_file(s->dir.file("stop")), 0755);
  std::vector<std::string> commands = {"break stop_here", "run"};
  for (const char* f : {"maps", "status", "stat", "cmdline"})
    commands.push_back(std::string("shell cat /proc/$(cat pid)/") + f + " > " + f + ".txt");
  for (const std::string& q : questions) {
    // The debugger's echo receives a backslash and an n and turns them into the newline, so each
    // mark is the line "==" that split looks for.
    commands.push_back("echo ==\\n");
    commands.push_back(q);
  }
  s->r = run_dorv_batch(s->dir, commands, {s->program});
  s->pid = s->dir.read("pid");
  // Drops the newline that ends the pid file.
  s->pid.pop_back();
  s->sections = split(s->r.out, "==\n");
  // What comes before the first mark is the output of break and run, not an answer.
  s->sections.erase(s->sections.begin());
}

TEST(InfoProc, EachPartAgainstTheProcFiles) {
  Stopped s;
  stop_and_ask(&s, {"info proc", "info proc mappings", "info proc status", "info proc stat", "info proc all"});
  EXPECT_EQ(s.r.err, "");
  ASSERT_EQ(s.sections.size(), 5u) << s.r.out;
  std::string cmdline = s.dir.read("cmdline.txt");
  // The arguments in cmdline are each ended by a NUL; the first is the program's path.
  cmdline = cmdline.substr(0, cmdline.find('\0'));
  EXPECT_EQ(cmdline, s.program);
  std::string head = "process " + s.pid + "\ncmdline = '" + cmdline + "'\ncwd = '" + s.dir.path() + "'\nexe = '" +
                     s.program + "'\n";
  EXPECT_EQ(s.sections[0], head);
  std::string maps = expected_mappings(s.dir.read("maps.txt"));
  EXPECT_EQ(s.sections[1], head + maps);
  // The file's first mapping has offset 0, so its row ends in a bare "0", a blank and the whole
  // path.
  EXPECT_NE(s.sections[1].find("0 " + s.program + "\n"), std::string::npos);
  std::string status = s.dir.read("status.txt");
  EXPECT_EQ(without_signal_queue(s.sections[2]), without_signal_queue(head + status));

  std::vector<std::string> fields;
  std::string stat = s.dir.read("stat.txt");
  // The name is searched from the end because it holds a ")" itself. Skipping ") " makes the state
  // fields[0], so field N of the stat line is fields[N - 3]: the parent is field 4 and fields[1],
  // the start of the stack is field 28 and fields[25].
  size_t close = stat.rfind(')');
  std::istringstream rest(stat.substr(close + 2));
  for (std::string f; rest >> f;) fields.push_back(f);
  ASSERT_GT(fields.size(), 26u);
  std::string stat_out = s.sections[3].substr(head.size());
  EXPECT_EQ(stat_out.substr(0, stat_out.find("Process group: ")),
            "Process: " + s.pid + "\nExec file: my prog) x\nState: t\nParent process: " + fields[1] + "\n");
  char stack[64];
  std::snprintf(stack, sizeof stack, "Start of stack: 0x%llx\n", std::stoull(fields[25]));
  EXPECT_EQ(last_line(stat_out) + "\n", stack);
  EXPECT_EQ(std::count(stat_out.begin(), stat_out.end(), '\n'), 28);

  // "all" prints the head once and then the mappings, status and stat in that order.
  EXPECT_EQ(without_signal_queue(s.sections[4]), without_signal_queue(head + maps + status + stat_out));
}

// Keywords can be shortened and combined, and an empty quoted argument means the mappings. The
// last two cases name none of the three parts, yet the process line is still printed.
TEST(InfoProc, KeywordsChooseTheParts) {
  Stopped s;
  struct Case {
    const char* args;
    bool mappings, status, stat;
  };
  const std::vector<Case> cases = {
      {"m", true, false, false},     {"\"\"", true, false, false}, {"stat", false, false, true},
      {"status", false, true, false}, {"stat status", false, true, true}, {"a", true, true, true},
      {"exe cwd cmd", false, false, false}, {"other", false, false, false},
  };
  std::vector<std::string> questions;
  for (const Case& c : cases) questions.push_back(std::string("info proc ") + c.args);
  stop_and_ask(&s, questions);
  ASSERT_EQ(s.sections.size(), cases.size()) << s.r.out;
  for (size_t i = 0; i < cases.size(); i++) {
    const std::string& out = s.sections[i];
    // Position 0, not just present: the answer has to begin with the process line.
    EXPECT_EQ(out.find("process " + s.pid + "\n"), 0u) << cases[i].args;
    EXPECT_EQ(out.find("Mapped address spaces:") != std::string::npos, cases[i].mappings) << cases[i].args;
    EXPECT_EQ(out.find("\nName:\t") != std::string::npos, cases[i].status) << cases[i].args;
    // The capital P and the newline before it tell the stat part from the "process" line that
    // opens every answer.
    EXPECT_EQ(out.find("\nProcess: ") != std::string::npos, cases[i].stat) << cases[i].args;
  }
}

// The test's own pid stands for a live process the debugger did not start; 999999999 is above any
// pid Linux hands out. The first command fails, yet the two after it still run.
TEST(InfoProc, WithoutAProgram) {
  ScratchDir dir;
  std::string me = std::to_string(getpid());
  RunResult r = run_dorv_batch(dir, {"info proc", "info proc " + me + " stat", "info proc 999999999"}, {});
  EXPECT_EQ(r.err,
            "No current process: you must name one.\n"
            "No /proc directory: '/proc/999999999'\n");
  EXPECT_EQ(r.out.find("process " + me + "\ncmdline = '"), 0u) << r.out;
  EXPECT_NE(r.out.find("\nProcess: " + me + "\nExec file: "), std::string::npos);
}

}  // namespace
