// The displays of clang and lld output agree with llvm-dwarfdump on the values: entry
// offsets and tags, line-table rows, call-frame rules and location-list entries.
#include <gtest/gtest.h>

#include <unistd.h>

#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "tests/harness/harness.h"

namespace {

using ixo::test::run;
using ixo::test::RunSpec;

const char kPeer[] = "/usr/bin/llvm-dwarfdump";

const char* const kFixtures[] = {"dwarf2_frame_o", "dwarf3_opt_o", "dwarf2_opt_exe",
                                 "dwarf3_frame_exe", "dwarf3_cxx_o"};

// A last line without a newline still counts, and empty text gives no lines.
std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> out;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) out.push_back(line);
  return out;
}

std::string ours(const std::string& fixture, std::vector<std::string> args) {
  args.push_back(ixo::test::fixture_path(fixture));
  ixo::test::RunResult r = run(RunSpec{"dwarf_test_host", args});
  // A failed run is recorded but does not stop here, as the fatal assertions work only in
  // functions that return void.
  EXPECT_EQ(r.status, 0) << r.err;
  return r.out;
}

std::string peer(const std::string& fixture, const std::string& option) {
  ixo::test::RunResult r = run(RunSpec{kPeer, {option, ixo::test::fixture_path(fixture)}});
  EXPECT_EQ(r.status, 0) << r.err;
  return r.out;
}

class PeerTest : public ::testing::TestWithParam<const char*> {
 protected:
  // Skipping in SetUp keeps the test body from running, so a machine without the peer reports a
  // skip, not a failure.
  void SetUp() override {
    if (access(kPeer, X_OK) != 0) GTEST_SKIP() << "no llvm-dwarfdump";
  }
};

// (offset, tag) of every entry, in order.
TEST_P(PeerTest, EntriesAndTags) {
  std::vector<std::pair<unsigned long, std::string>> mine, theirs;
  // A line such as " <1><2d>: Abbrev Number: 3 (DW_TAG_base_type)" gives (0x2d, DW_TAG_base_type).
  // The nesting depth is matched but not compared.
  std::regex our_entry(R"(^ <\d+><([0-9a-f]+)>: Abbrev Number: \d+ \((DW_TAG_\w+)\))");
  std::regex peer_entry(R"(^0x([0-9a-f]+):\s+(DW_TAG_\w+))");
  std::smatch m;
  for (const std::string& l : lines_of(ours(GetParam(), {"--only=.debug_info"})))
    if (std::regex_search(l, m, our_entry)) mine.emplace_back(std::stoul(m[1], nullptr, 16), m[2]);
  for (const std::string& l : lines_of(peer(GetParam(), "--debug-info")))
    if (std::regex_search(l, m, peer_entry))
      theirs.emplace_back(std::stoul(m[1], nullptr, 16), m[2]);
  // Two empty lists would be equal, so a changed output format that no pattern matches has to fail
  // here.
  EXPECT_GT(mine.size(), 20u);
  EXPECT_EQ(mine, theirs);
}

// The (address, line) of every row the line programs make.
TEST_P(PeerTest, LineRows) {
  std::vector<std::pair<unsigned long, long>> mine, theirs;
  std::regex to_address(R"(to 0x([0-9a-f]+))"), to_line(R"(Line by -?\d+ to (-?\d+))");
  // Our output lists opcodes, not rows, so the test keeps the line program's address and line
  // itself. They start at 0 and 1, the state a DWARF sequence begins with.
  unsigned long address = 0;
  long line = 1;
  std::smatch m;
  for (const std::string& l : lines_of(ours(GetParam(), {"--only=.debug_line"}))) {
    if (std::regex_search(l, m, to_address)) address = std::stoul(m[1], nullptr, 16);
    if (std::regex_search(l, m, to_line)) line = std::stol(m[1]);
    if (l.find("End of Sequence") != std::string::npos) {
      address = 0;
      line = 1;
    }
    // Runs after both updates, since a special opcode moves address and line first and then makes
    // its row. Copy changes neither and records the values reached so far.
    if (l.rfind("  Special opcode", 0) == 0 || l == "  Copy") mine.emplace_back(address, line);
  }
  std::regex peer_row(R"(^0x([0-9a-f]{16})\s+(\d+)\s)");
  for (const std::string& l : lines_of(peer(GetParam(), "--debug-line")))
    if (std::regex_search(l, m, peer_row) && l.find("end_sequence") == std::string::npos)
      theirs.emplace_back(std::stoul(m[1], nullptr, 16), std::stol(m[2]));
  EXPECT_GT(mine.size(), 3u);
  EXPECT_EQ(mine, theirs);
}

// The CFA and the saved-at-offset rules at every location of every FDE.
TEST_P(PeerTest, CallFrameRules) {
  // Indexed by i386 DWARF register number: 4 is ESP, 5 is EBP and 8 is the return address, which
  // our table heads "ra".
  static const char* const kRegs[] = {"EAX", "ECX", "EDX", "EBX", "ESP",
                                      "EBP", "ESI", "EDI", "EIP"};
  std::string fixture = GetParam();
  // The fixture's name picks the section: those with "frame" in it are compared on .debug_frame,
  // the others on .eh_frame.
  bool eh = fixture.find("frame") == std::string::npos;
  std::map<unsigned long, std::string> mine, theirs;
  std::vector<int> columns;
  bool in_fde = false;
  std::smatch m;
  std::regex cfa(R"(^r(\d+)([+-]\d+)$)");
  for (const std::string& l : lines_of(ours(fixture, {"--interp", eh ? "--only=.eh_frame"
                                                                     : "--only=.debug_frame"}))) {
    // Entry headers also begin with hex digits, so they must be taken here, before the test for
    // table rows.
    if (l.find(" FDE ") != std::string::npos || l.find(" CIE ") != std::string::npos) {
      in_fde = l.find(" FDE ") != std::string::npos;
      continue;
    }
    if (l.rfind("   LOC   CFA", 0) == 0) {
      columns.clear();
      // Register columns start at character 18 and are five wide. Each table has its own heading,
      // so the list is rebuilt every time.
      for (size_t p = 18; p + 1 < l.size(); p += 5) {
        std::string name = l.substr(p, 5);
        columns.push_back(name.rfind("ra", 0) == 0 ? 8 : std::stoi(name.substr(1)));
      }
      continue;
    }
    // Rows under a CIE are only the starting rules and belong to no code location, so they are
    // passed over.
    if (!in_fde || l.size() < 18 || !isxdigit(static_cast<unsigned char>(l[0]))) continue;
    unsigned long loc = std::stoul(l.substr(0, 8), nullptr, 16);
    std::string c = l.substr(9, 8);
    // For a blank field the search gives npos, and npos + 1 wraps to 0, so the whole string is
    // erased.
    c.erase(c.find_last_not_of(' ') + 1);
    if (!std::regex_match(c, m, cfa)) continue;  // the zero terminator
    std::string rules = "CFA=" + std::string(kRegs[std::stoi(m[1])]) + m[2].str();
    std::map<int, std::string> saved;
    for (size_t i = 0; i < columns.size() && 18 + i * 5 < l.size(); ++i) {
      std::string rule = l.substr(18 + i * 5, 5);
      rule.erase(rule.find_last_not_of(' ') + 1);
      // "c-4" becomes "[CFA-4]", the peer's spelling. Other kinds of rule are dropped, as the
      // pattern for the peer picks up only this form.
      if (rule[0] == 'c') saved[columns[i]] = "[CFA" + rule.substr(1) + "]";
    }
    // The map is ordered by register number, so both sides build the same text, such as "CFA=ESP+4
    // EIP=[CFA-4]", whatever order the columns were printed in.
    for (auto& [reg, text] : saved) rules += std::string(" ") + kRegs[reg] + "=" + text;
    // Keyed by location, so the order of the entries doesn't matter and a later row for the same
    // address replaces the earlier one. The peer's map works the same way.
    mine[loc] = rules;
  }
  std::regex peer_row(R"(^  0x([0-9a-f]+): CFA=(\w+[+-]\d+)(.*)$)");
  std::regex saved_at(R"((\w+)=(\[CFA[+-]\d+\]))");
  // The peer shows both frame sections; only the one asked for counts.
  std::string wanted = eh ? ".eh_frame contents:" : ".debug_frame contents:";
  bool in_section = false;
  for (const std::string& l : lines_of(peer(fixture, eh ? "--eh-frame" : "--debug-frame"))) {
    if (l.find(" contents:") != std::string::npos) in_section = l == wanted;
    if (!in_section || !std::regex_match(l, m, peer_row)) continue;
    std::string rules = "CFA=" + m[2].str();
    // Needs to be a named string, because the iterator below keeps pointing into it.
    std::string rest = m[3];
    std::map<int, std::string> saved;
    for (std::sregex_iterator it(rest.begin(), rest.end(), saved_at), end; it != end; ++it)
      for (int r = 0; r < 9; ++r)
        if ((*it)[1] == kRegs[r]) saved[r] = (*it)[2];
    for (auto& [reg, text] : saved) rules += std::string(" ") + kRegs[reg] + "=" + text;
    theirs[std::stoul(m[1], nullptr, 16)] = rules;
  }
  EXPECT_GT(mine.size(), 3u);
  EXPECT_EQ(mine, theirs);
}

// Each test above runs once per fixture, so a new one must have more than 20 entries and more than
// three line rows and frame locations.
INSTANTIATE_TEST_SUITE_P(Fixtures, PeerTest, ::testing::ValuesIn(kFixtures));

// Location lists of a linked file: each entry's length and first operation.
TEST(PeerLocationLists, LinkedFile) {
  // This test does not use the PeerTest class, so it has to check for the peer itself.
  if (access(kPeer, X_OK) != 0) GTEST_SKIP() << "no llvm-dwarfdump";
  // Lengths are compared because a base address added to both ends cancels out: 0x10 to 0x18 is 8
  // bytes with or without it. Being sets, they ignore order and count equal entries once.
  std::set<std::tuple<unsigned long, unsigned long, std::string>> mine, theirs;
  std::regex our_entry(R"(^    ([0-9a-f]{8}) ([0-9a-f]{8}) ([0-9a-f]{8}) \((DW_OP_\w+))");
  std::smatch m;
  for (const std::string& l : lines_of(ours("dwarf2_opt_exe", {"--only=.debug_loc"})))
    if (std::regex_search(l, m, our_entry))
      mine.emplace(std::stoul(m[1], nullptr, 16),
                   std::stoul(m[3], nullptr, 16) - std::stoul(m[2], nullptr, 16), m[4]);
  std::regex peer_list(R"(^0x([0-9a-f]+):)");
  std::regex peer_entry(R"(^\s+\(0x([0-9a-f]+), 0x([0-9a-f]+)\): (DW_OP_\w+))");
  // The peer prints a list's offset once, ahead of its entries, so it is carried along to pair
  // with each of them.
  unsigned long list = 0;
  for (const std::string& l : lines_of(peer("dwarf2_opt_exe", "--debug-loc"))) {
    if (std::regex_search(l, m, peer_list)) list = std::stoul(m[1], nullptr, 16);
    if (std::regex_search(l, m, peer_entry))
      theirs.emplace(list, std::stoul(m[2], nullptr, 16) - std::stoul(m[1], nullptr, 16), m[3]);
  }
  EXPECT_GT(mine.size(), 3u);
  EXPECT_EQ(mine, theirs);
}

}  // namespace
