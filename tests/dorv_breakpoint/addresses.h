// Addresses of the breakpoint fixtures as the peers list them (symbols and line-table
// rows), and their two printed forms ("0x%x" in announcements, "0x%08x" in the table).
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "tests/harness/harness.h"

namespace ixo::test {

// A row of a line table: its address, line and the name of its file as the table has it.
struct Row {
  unsigned addr;
  int line;
  std::string file;
};

// The rows of a fixture's line tables, each with its file's name.
inline std::vector<Row> line_rows(const std::string& fixture = "bp_dwarf") {
  RunSpec spec;
  spec.program = "/usr/bin/llvm-dwarfdump";
  spec.args = {"--debug-line", fixture_path(fixture)};
  RunResult r = run(spec);
  std::vector<Row> rows;
  std::vector<std::string> files;
  std::istringstream in(r.out);
  std::string text;
  std::smatch m;
  const std::regex file_row("file_names\\[\\s*([0-9]+)\\]:");
  const std::regex name_row("^\\s+name: \"([^\"]+)\"");
  const std::regex line_row("^0x([0-9a-f]+)\\s+([0-9]+)\\s+[0-9]+\\s+([0-9]+)");
  bool want_name = false;
  while (std::getline(in, text)) {
    if (std::regex_search(text, m, file_row)) {
      if (m[1] == "1") files.clear();
      want_name = true;
    } else if (want_name && std::regex_search(text, m, name_row)) {
      files.push_back(m[1]);
      want_name = false;
    } else if (std::regex_search(text, m, line_row) && text.find("end_sequence") == std::string::npos) {
      size_t f = std::stoul(m[3]);
      rows.push_back({static_cast<unsigned>(std::stoul(m[1], nullptr, 16)), std::stoi(m[2]),
                      f >= 1 && f <= files.size() ? files[f - 1] : ""});
    }
  }
  return rows;
}

// The value of a symbol of a fixture as llvm-readobj lists it.
inline unsigned symbol_value(const std::string& fixture, const std::string& name) {
  RunSpec spec;
  spec.program = "/usr/bin/llvm-readobj";
  spec.args = {"--symbols", fixture_path(fixture)};
  RunResult r = run(spec);
  std::smatch m;
  std::regex row("Name: " + name + " \\([0-9]+\\)\\n\\s*Value: 0x([0-9A-Fa-f]+)");
  EXPECT_TRUE(std::regex_search(r.out, m, row)) << name;
  return m.empty() ? 0 : static_cast<unsigned>(std::stoul(m[1].str(), nullptr, 16));
}

inline std::string hex(unsigned v) {
  char buf[16];
  snprintf(buf, sizeof buf, "0x%x", v);
  return buf;
}
inline std::string hex8(unsigned v) {
  char buf[16];
  snprintf(buf, sizeof buf, "0x%08x", v);
  return buf;
}

}  // namespace ixo::test
