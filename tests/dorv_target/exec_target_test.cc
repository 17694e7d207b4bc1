// The executable target and the stack commands on a real program.
#include <gtest/gtest.h>

#include <regex>
#include <set>
#include <sstream>
#include <string>

#include "tests/dorv/dorv_run.h"

using namespace ixo::test;

namespace {

// Each command becomes its own "-ex" pair, so the debugger runs them in the order given, and a
// program name goes last. With the default empty name no program argument is passed, so a test
// starts with no executable unless one of its commands loads it.
std::vector<std::string> batch(std::initializer_list<std::string> commands, const std::string& program = "") {
  std::vector<std::string> args = {"-nx", "-batch"};
  for (const std::string& c : commands) {
    args.push_back("-ex");
    args.push_back(c);
  }
  if (!program.empty()) args.push_back(program);
  return args;
}

// "\t0xLOW - 0xHIGH is NAME" for every allocated section, from llvm-readobj, sorted.
// Relocation sections are not sections to the object-file library: their entries belong
// to the sections they patch.
std::multiset<std::string> readobj_section_lines(const std::string& file) {
  RunResult r = run({"/usr/bin/llvm-readobj", {"--sections", file}});
  EXPECT_EQ(r.status, 0) << r.err;
  // The anchors matter: they keep readobj's "EntrySize:" from being taken for "Size:". The name
  // ends at the first blank, which drops the number printed after it. Addresses are read as
  // hexadecimal, sizes as decimal.
  std::regex name_re(R"(^\s*Name: (\S+))"), addr_re(R"(^\s*Address: 0x([0-9A-Fa-f]+))"),
      size_re(R"(^\s*Size: (\d+))");
  std::istringstream in(r.out);
  std::string name;
  // A multiset ignores the order of the sections but keeps duplicates, so two equal lines must be
  // matched by two.
  std::multiset<std::string> lines;
  unsigned long addr = 0, size = 0;
  bool alloc = false;
  for (std::string line; std::getline(in, line);) {
    std::smatch m;
    if (std::regex_search(line, m, name_re)) {
      name = m[1];
      // Each name starts a new section. Without this reset, a section that is not allocated would
      // inherit the flag of the one before it and be listed.
      alloc = false;
    } else if (line.find("SHF_ALLOC") != std::string::npos) {
      alloc = true;
    } else if (std::regex_search(line, m, addr_re)) {
      addr = std::stoul(m[1], nullptr, 16);
    } else if (std::regex_search(line, m, size_re)) {
      size = std::stoul(m[1]);
      // The size comes after the name, flags and address of its section, so the line can be made
      // here. Address 0x08048134 with size 19 gives "0x08048134 - 0x08048147": the end is the
      // first address past the section.
      if (alloc && !name.empty()) {
        char buf[200];
        snprintf(buf, sizeof buf, "\t0x%08lx - 0x%08lx is %s", addr, addr + size, name.c_str());
        lines.insert(buf);
      }
    }
  }
  return lines;
}

// The listing prints the top of the stack first: loading a file puts "exec" above "None", which
// stays at the bottom.
TEST(ExecTarget, TargetStackAndTheCommandsOfTheDummyTarget) {
  std::string t = fixture_path("target_t");
  expect_dorv_cases({
      {"empty stack", batch({"maintenance print target-stack"}), "",
       "The current target stack is:\n  - None (None)\n", ""},
      {"with a program", batch({"exec-file " + t, "maintenance print target-stack"}), "",
       "The current target stack is:\n  - exec (Local exec file)\n  - None (None)\n", ""},
      {"monitor", batch({"monitor hi"}), "", "", "\"monitor\" command not supported by this target.\n", 0},
      // Tracing logs the calls that the error makes through the stack, and the error stays.
      {"monitor traced", batch({"set debug target 1", "exec-file " + t, "monitor hi"}), "", "",
       "target_terminal_ours ()\n\"monitor\" command not supported by this target.\n", 0},
      {"target alone", batch({"target"}), "", "Argument required (target name).  Try `help target'\n", ""},
      {"target child", batch({"target child"}), "", "", "Use the \"run\" command to start a Unix child process.\n"},
      {"target child traced", batch({"set debug target 1", "exec-file " + t, "target child"}), "", "",
       "target_terminal_ours ()\nUse the \"run\" command to start a Unix child process.\n"},
      {"no such section", batch({"exec-file " + t, "section .nothing 0x1000"}), "", "", "Section .nothing not found\n", 0},
      {"section needs words", batch({"section"}), "", "", "Must specify section name and its virtual address\n", 0},
      {"exec-file without a name", batch({"exec-file -x"}), "", "", "No executable file name was specified\n", 0},
      {"not an executable", batch({"exec-file /etc/hostname"}), "", "",
       "\"/etc/hostname\": not in executable format: File format not recognized\n", 0},
  });
}

TEST(ExecTarget, InfoFilesListsEverySectionOfTheFile) {
  std::string t = fixture_path("target_t");
  ScratchDir dir;
  // Unlimited width: a long fixture path must not move the file type onto a line of its own.
  RunResult r = run_dorv({"info files", batch({"set width 0", "exec-file " + t, "info files"})}, dir);
  EXPECT_EQ(r.status, 0) << r.err;
  std::multiset<std::string> sections = readobj_section_lines(t);
  // Guards the comparison below: if nothing were parsed from readobj, an empty listing would pass
  // as equal.
  ASSERT_GT(sections.size(), 5u);
  // The entry point and the first section share a line.
  std::string head = "Local exec file:\n\t`" + t + "', file type elf32-i386.\n\tEntry point: ";
  // Searching backwards from position 0 makes this a prefix test. It must be fatal, since the text
  // after the prefix is cut off by length next.
  ASSERT_EQ(r.out.rfind(head, 0), 0u) << r.out;
  std::string rest = r.out.substr(head.size());
  std::smatch m;
  ASSERT_TRUE(std::regex_search(rest, m, std::regex("^0x[0-9a-f]+\t"))) << rest;
  // The match took the entry point and the tab after it; putting a tab back gives the first
  // section the same form as the other lines.
  std::istringstream listed("\t" + rest.substr(m.length()));
  std::multiset<std::string> ours;
  for (std::string line; std::getline(listed, line);) ours.insert(line);
  EXPECT_EQ(ours, sections);
}

TEST(ExecTarget, SectionMovesTheFirstEntryOfThatName) {
  std::string t = fixture_path("target_t");
  ScratchDir dir;
  RunResult r = run_dorv({"section", batch({"exec-file " + t, "section .data 0x1000", "info files"})}, dir);
  EXPECT_EQ(r.status, 0) << r.err;
  // Only the new start is checked; the end depends on the size of the section in the fixture.
  EXPECT_NE(r.out.find("\t0x00001000 - 0x"), std::string::npos) << r.out;
}

}  // namespace
