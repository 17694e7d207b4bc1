// The symbol tables of a program of two files and a header with DWARF 3: searches grouped
// by file, the scopes of lookups, units read on demand and once, pc and line lookups and
// function starts against llvm-dwarfdump's line table and llvm-symbolizer, linespecs,
// and listing the program's sources from where they were moved.
#include <gtest/gtest.h>

#include <map>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "tests/dorv_symtab/scope_program.h"

using namespace ixo::test;

namespace {

const std::string& kSources = kScopeSources;
const auto batch = scope_batch;

RunResult dorv(const std::vector<std::string>& commands) {
  ScratchDir dir;
  return run_dorv({"scope", batch(commands)}, dir);
}

// The rows of the program's line table: address, file name, line; end_sequence rows have
// line 0.
struct LineRow {
  unsigned long address;
  std::string file;
  int line;
};

std::vector<LineRow> line_rows() {
  RunResult r = run({"/usr/bin/llvm-dwarfdump", {"--debug-line", fixture_path("scope")}});
  std::vector<LineRow> rows;
  std::map<int, std::string> files;
  static const std::regex file_name(R"(^file_names\[\s*(\d+)\]:)");
  static const std::regex name(R"(^\s+name: \"([^\"]+)\")");
  static const std::regex row(R"(^0x([0-9a-f]{16})\s+(\d+)\s+\d+\s+(\d+)\s.*?(end_sequence)?$)");
  std::istringstream in(r.out);
  int pending_file = -1;
  for (std::string line; std::getline(in, line);) {
    std::smatch m;
    if (line.rfind("debug_line[", 0) == 0) files.clear();
    if (std::regex_search(line, m, file_name)) pending_file = std::stoi(m[1]);
    if (pending_file >= 0 && std::regex_search(line, m, name)) {
      files[pending_file] = m[1];
      pending_file = -1;
    }
    if (std::regex_match(line, m, row))
      rows.push_back({std::stoul(m[1], nullptr, 16), files[std::stoi(m[3])], m[4].matched ? 0 : std::stoi(m[2])});
  }
  return rows;
}

// llvm-symbolizer's function and "file:line" for an address ("??" and "??:0" outside).
std::pair<std::string, std::string> symbolize(unsigned long address) {
  RunResult r = run({"/usr/bin/llvm-symbolizer", {"--obj=" + fixture_path("scope"), "--basenames", hex(address)}});
  std::istringstream in(r.out);
  std::string function, where;
  std::getline(in, function);
  std::getline(in, where);
  return {function, where.substr(0, where.rfind(':'))};
}

TEST(DwarfSearch, DefinitionsGroupedByFile) {
  expect_dorv_cases({
      {"static functions of one name in two files", batch({"info functions ^helper$"}), "",
       "All functions matching regular expression \"^helper$\":\n\nFile scope_main.c:\nstatic int helper(int);\n"
       "\nFile scope_other.c:\nstatic int helper(int);\n"},
      // A unit's global block comes first, then its static block, each sorted by name.
      {"global before static", batch({"info functions ^[ho]"}), "",
       "All functions matching regular expression \"^[ho]\":\n\nFile scope_main.c:\nstatic int helper(int);\n"
       "\nFile scope_other.c:\nint other_value(void);\nstatic int helper(int);\n"},
      // The header's function is in both units: the heading is not repeated for the second.
      {"a header function", batch({"info functions twice"}), "",
       "All functions matching regular expression \"twice\":\n\nFile scope.h:\nstatic int scope_twice(int);\n"
       "static int scope_twice(int);\n"},
      {"variables", batch({"info variables ^hidden$", "info variables ^level$", "info variables ^origin$"}), "",
       "All variables matching regular expression \"^hidden$\":\n\nFile scope_main.c:\nstatic int hidden;\n"
       "\nFile scope_other.c:\nstatic int hidden;\n"
       "All variables matching regular expression \"^level$\":\n\nFile scope_main.c:\nint level;\n"
       "All variables matching regular expression \"^origin$\":\n\nFile scope_other.c:\npoint_t origin;\n"},
      {"a structure tag", batch({"info types ^point$"}), "",
       "All types matching regular expression \"^point$\":\n\nFile scope_other.c:\nstruct point;\n"},
  });
  // A function without debugging information comes after the units, with its address.
  RunResult r = dorv({"info functions ^_start$"});
  EXPECT_TRUE(std::regex_match(
      r.out, std::regex("All functions matching regular expression \"\\^_start\\$\":\n\nNon-debugging symbols:\n"
                        "0x[0-9a-f]{8}  _start\n")))
      << r.out;
}

// "info sources" before and after units are read: a search or a lookup reads the unit
// that holds a match, once, and each file is named once in each list.
TEST(DwarfSearch, UnitsReadOnDemandAndOnce) {
  const std::string main_c = kSources + "/scope_main.c", other_c = kSources + "/scope_other.c",
                    header = kSources + "/scope.h";
  const std::string read_in = "Source files for which symbols have been read in:\n\n";
  const std::string on_demand = "Source files for which symbols will be read in on demand:\n\n";
  expect_dorv_cases({
      {"one lookup reads one unit",
       batch({"directory " + kSources, "info sources", "set verbose on", "print 'scope_other.c'::hidden",
              "print 'scope_other.c'::hidden", "set verbose off", "info sources"}),
       "",
       read_in + "\n\n" + on_demand + header + ", \n" + other_c + ", \n" + main_c + "\n" +
           "Reading in symbols for scope_other.c...done.\n$1 = 20\n$2 = 20\n" + read_in +
           other_c + ", \n" + header + "\n\n" + on_demand + header + ", \n" + main_c + "\n"},
      {"a search reads the units with matches only",
       batch({"directory " + kSources, "set verbose on", "info variables ^level$", "info variables ^level$"}), "",
       "Reading in symbols for scope_main.c...done.\n"
       "All variables matching regular expression \"^level$\":\n\nFile scope_main.c:\nint level;\n"
       "All variables matching regular expression \"^level$\":\n\nFile scope_main.c:\nint level;\n"},
  });
}

// Names by scope at a stop in main's inner block: a local hides the global, each file's
// static is its own, and the other file's is reached through its file name.
TEST(DwarfLookup, ScopesAtAStop) {
  RunResult r = dorv({"directory " + kSources, "break scope_main.c:18", "run", "print level", "print inner",
                      "print hidden", "print 'scope_other.c'::hidden", "print 'scope_main.c'::level", "print ::level",
                      "print helper", "print 'scope_other.c'::helper", "print origin", "print nosuch", "kill"});
  std::smatch m;
  ASSERT_TRUE(std::regex_search(
      r.out, m,
      std::regex("\n\\$1 = 3\n\\$2 = 4\n\\$3 = 10\n\\$4 = 20\n\\$5 = 1\n\\$6 = 1\n"
                 "\\$7 = \\{int \\(int\\)\\} 0x([0-9a-f]+) <helper>\n\\$8 = \\{int \\(int\\)\\} 0x([0-9a-f]+) "
                 "<helper>\n\\$9 = \\{x = 0, y = 0\\}\n")))
      << r.out;
  EXPECT_EQ(symbolize(std::stoul(m[1], nullptr, 16)).second, "scope_main.c:9");
  EXPECT_EQ(symbolize(std::stoul(m[2], nullptr, 16)).second, "scope_other.c:15");
  EXPECT_EQ(r.err, "No symbol \"nosuch\" in current context.\n");
}

// "info line" for every row of the line table, for addresses inside rows, and for
// padding between functions, against llvm-dwarfdump and llvm-symbolizer.
TEST(DwarfLines, InfoLineAgainstTheLineTable) {
  std::vector<LineRow> rows = line_rows();
  ASSERT_GT(rows.size(), 10u);
  std::vector<std::string> commands;
  std::vector<std::string> expected;
  static const std::string sym = R"( <[^>]+>)";
  for (size_t i = 0; i + 1 < rows.size(); i++) {
    const LineRow& r = rows[i];
    if (r.line == 0) continue;
    // The row's own line by FILE:LINE, and an address inside the row.
    unsigned long end = rows[i + 1].address;
    std::string range = "Line " + std::to_string(r.line) + " of \"" + r.file + "\" starts at address " +
                        hex(r.address) + sym + "\n   and ends at " + hex(end) + "( <[^>]+>)?\\.\n";
    commands.push_back("info line *" + hex(end - 1));
    expected.push_back(range);
    EXPECT_EQ(symbolize(end - 1).second, r.file + ":" + std::to_string(r.line)) << hex(end - 1);
    if (r.file != "scope.h") {
      commands.push_back("info line " + r.file + ":" + std::to_string(r.line));
      expected.push_back(range);
    }
  }
  // After each sequence's end, the padding to the next function has no line.
  for (size_t i = 0; i + 1 < rows.size(); i++) {
    if (rows[i].line != 0 || rows[i + 1].address == rows[i].address) continue;
    commands.push_back("info line *" + hex(rows[i].address));
    expected.push_back("No line number information available for address " + hex(rows[i].address) + "\n");
    EXPECT_EQ(symbolize(rows[i].address).second, "??:0");
  }
  // A line without code is at the next line that has code.
  commands.push_back("info line scope_main.c:16");
  unsigned long line17 = 0;
  for (const LineRow& r : rows)
    if (r.file == "scope_main.c" && r.line == 17) line17 = r.address;
  expected.push_back("Line 16 of \"scope_main.c\" is at address " + hex(line17) + sym + "\n   but contains no code.\n");
  RunResult r = dorv(commands);
  std::string pattern;
  for (const std::string& e : expected) pattern += e;
  EXPECT_TRUE(std::regex_match(r.out, std::regex(pattern))) << r.out << "\nexpected:\n" << pattern;
  EXPECT_EQ(r.err, "");
}

// A function's line is its first row of the line table; a breakpoint on it is placed at
// its second row (after its prologue).
TEST(DwarfLines, FunctionStartsAfterThePrologue) {
  std::vector<LineRow> rows = line_rows();
  std::vector<std::string> commands;
  std::string expected;
  int n = 0;
  for (size_t i = 0; i + 1 < rows.size(); i++) {
    auto [function, where] = symbolize(rows[i].address);
    // Each function's first row: the row before it is in another function or ends a sequence.
    if (function == "scope_twice" || function == "??" || (i > 0 && rows[i - 1].line != 0 &&
                                                          symbolize(rows[i - 1].address).first == function))
      continue;
    const LineRow& second = rows[i + 1];
    std::string spec = rows[i].file + ":" + function;
    commands.push_back("info line " + spec);
    expected += "Line " + std::to_string(rows[i].line) + " of \"" + rows[i].file + "\" starts at address " +
                hex(rows[i].address) + " <" + function + ">\n   and ends at " + hex(second.address) + " <" + function +
                "+" + std::to_string(second.address - rows[i].address) + ">.\n";
    commands.push_back("break " + spec);
    expected += "Breakpoint " + std::to_string(++n) + " at " + hex(second.address) + ": file " + second.file +
                ", line " + std::to_string(second.line) + ".\n";
  }
  ASSERT_EQ(n, 4) << expected;  // main, both helpers and other_value
  RunResult r = dorv(commands);
  EXPECT_EQ(r.out, expected);
  EXPECT_EQ(r.err, "");
}

TEST(DwarfLinespecs, FormsAndErrors) {
  const std::string pending = "Make breakpoint pending on future shared library load? (y or [n]) [answered N; "
                              "input not from terminal]\n";
  std::vector<LineRow> rows = line_rows();
  auto address_of = [&](const std::string& file, int line) {
    for (const LineRow& r : rows)
      if (r.file == file && r.line == line) return hex(r.address);
    return std::string("?");
  };
  expect_dorv_cases({
      {"unknown file and function", batch({"break nosuch.c:3", "break nosuch", "list nosuch.c:1", "list nosuch"}),
       "", pending + pending,
       "No source file named nosuch.c.\nFunction \"nosuch\" not defined.\nNo source file named nosuch.c.\n"
       "Function \"nosuch\" not defined.\n"},
      // The breakpoint goes to the next line with code; it keeps the line asked for.
      {"a line without code", batch({"break scope_main.c:16"}), "",
       "Breakpoint 1 at " + address_of("scope_main.c", 17) + ": file scope_main.c, line 16.\n"},
      {"an address", batch({"break *" + address_of("scope_main.c", 18)}), "",
       "Breakpoint 1 at " + address_of("scope_main.c", 18) + ": file scope_main.c, line 18.\n"},
      {"a function of one file, quoted and not",
       batch({"break scope_other.c:helper", "break 'other_value'", "break scope_other.c:nosuch"}), "",
       "Breakpoint 1 at " + address_of("scope_other.c", 16) + ": file scope_other.c, line 16.\nBreakpoint 2 at " +
           address_of("scope_other.c", 21) + ": file scope_other.c, line 21.\n" + pending,
       "Function \"nosuch\" not defined.\n"},
      // Offsets count from the line after the last one listed; past the last line with
      // code there is none to go to.
      {"offsets", batch({"directory " + kSources, "list scope_main.c:18,18", "break +1", "break -1", "break +2"}), "",
       "18\t    level = helper(inner);\nBreakpoint 1 at " + address_of("scope_main.c", 20) +
           ": file scope_main.c, line 20.\nBreakpoint 2 at " + address_of("scope_main.c", 18) +
           ": file scope_main.c, line 18.\n",
       "No line 21 in file \"scope_main.c\".\n"},
  });
}

// The source file itself, as "list" prints it: "%d\t%s\n" lines.
std::string source_lines(const std::string& file, int first, int last) {
  std::istringstream in(read_file(kSources + "/" + file));
  std::string out;
  int n = 0;
  for (std::string line; std::getline(in, line);)
    if (++n >= first && n <= last) out += std::to_string(n) + "\t" + line + "\n";
  return out;
}

TEST(DwarfListing, MovedSourcesThroughTheSourcePath) {
  ScratchDir dir;
  // Where the build compiled the program, by "info source".
  RunResult where = run_dorv({"scope", batch({"list main", "info source"})}, dir);
  std::smatch m;
  ASSERT_TRUE(std::regex_search(where.out, m, std::regex("\nCompilation directory is (/[^\n]+)\n"))) << where.out;
  const std::string cdir = m[1];
  EXPECT_EQ(where.err, "9\tscope_main.c: No such file or directory.\n");
  EXPECT_EQ(where.out, "Current source file is scope_main.c\n"
                       "Compilation directory is " + cdir + "\nSource language is c.\n"
                       "Compiled with DWARF 2 debugging format.\nDoes not include preprocessor macro info.\n");
  const std::string info_main = "Current source file is scope_main.c\nCompilation directory is " + cdir +
                                "\nLocated in " + kSources + "/scope_main.c\nContains 21 lines.\n"
                                "Source language is c.\nCompiled with DWARF 2 debugging format.\n"
                                "Does not include preprocessor macro info.\n";
  expect_dorv_cases({
      {"no current file", batch({"info source"}), "", "No current source file.\n"},
      {"a function, continued and back",
       batch({"directory " + kSources, "list main", "list", "list -", "info source"}), "",
       source_lines("scope_main.c", 9, 18) + source_lines("scope_main.c", 19, 21) +
           source_lines("scope_main.c", 9, 18) + info_main},
      {"a range of another file and past its end",
       batch({"set substitute-path " + cdir + " " + kSources, "list scope_other.c:19,22", "list", "list 40"}), "",
       source_lines("scope_other.c", 19, 22),
       "Line number 23 out of range; scope_other.c has 22 lines.\n"
       "Line number 35 out of range; scope_other.c has 22 lines.\n"},
      // 0 is unlimited: each form lists to the end of the file (or from its start).
      {"an unlimited list size",
       batch({"directory " + kSources, "set listsize 0", "list main", "list scope_main.c:20,", "list ,2"}), "",
       source_lines("scope_main.c", 1, 21) + source_lines("scope_main.c", 20, 21) + source_lines("scope_main.c", 1, 2)},
  });
}

// The searches start beside the last listed line; running out of lines is a message, while
// a start past either end of the file is an error.
TEST(DwarfListing, SearchesFromTheLastListedLine) {
  const std::string dir = "directory " + kSources;
  const std::string not_found = "Expression not found\n";
  expect_dorv_cases({
      {"forward, found, and the line in $_", batch({dir, "list 9,10", "forward-search level", "print $_"}), "",
       source_lines("scope_main.c", 9, 10) + source_lines("scope_main.c", 15, 15) + "$1 = 15\n"},
      {"forward to the end without a match", batch({dir, "list 9,10", "forward-search nomatch"}), "",
       source_lines("scope_main.c", 9, 10) + not_found},
      {"forward from the last line", batch({dir, "list 20,21", "forward-search return"}), "",
       source_lines("scope_main.c", 20, 21), not_found},
      {"backward, found", batch({dir, "list 17,18", "reverse-search hidden"}), "",
       source_lines("scope_main.c", 17, 18) + source_lines("scope_main.c", 10, 10)},
      {"backward from line 1", batch({dir, "list 1,1", "reverse-search a"}), "", source_lines("scope_main.c", 1, 1),
       not_found},
  });
}

}  // namespace
