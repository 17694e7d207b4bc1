// The symbol-table maintenance commands on a DWARF program of two files and a header:
// the symtab and psymtab listings, the check of partial against full symbols, and the
// dumps of partial and full symbols to files.
#include <gtest/gtest.h>

#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "tests/dorv_symtab/scope_program.h"

using namespace ixo::test;

namespace {

const auto batch = scope_batch;

// A host address in the listings, and an address of the program.
const std::string kHost = "0x[0-9a-f]+";
const std::string kAddr = "0x[0-9a-f]+";

std::string quote(const std::string& text) {
  static const std::regex special(R"([.^$|()\[\]{}*+?\\])");
  return std::regex_replace(text, special, R"(\$&)");
}

// The value of a symbol of the program by llvm-readobj.
unsigned long symbol_value(const std::string& name) {
  RunResult r = run({"/usr/bin/llvm-readobj", {"--symbols", fixture_path("scope")}});
  std::smatch m;
  std::regex entry("Name: " + name + " \\(\\d+\\)\n\\s+Value: 0x([0-9A-F]+)");
  return std::regex_search(r.out, m, entry) ? std::stoul(m[1], nullptr, 16) : 0;
}

// An objfile's heading; its long name makes the line wrap before the record's address.
std::string objfile_heading() {
  return "\\{ objfile " + quote(fixture_path("scope")) + " (\n  )?\\(\\(struct objfile \\*\\) " + kHost + "\\)\n";
}

// The record of scope_other.c's psymtab: its line table names the file relative to the
// compilation directory, which is the unit's own file and makes no include psymtab.
std::string other_psymtabs(const char* readin) {
  std::string r = readin;
  return objfile_heading() +
         "  \\{ psymtab scope_other\\.c \\(\\(struct partial_symtab \\*\\) " + kHost + "\\)\n    readin " + r +
         "\n    fullname \\(null\\)\n    text addresses " + kAddr + " -- " + kAddr + "\n" +
         "    globals \\(\\* \\(struct partial_symbol \\*\\*\\) " + kHost + " @ 2\\)\n" +
         "    statics \\(\\* \\(struct partial_symbol \\*\\*\\) " + kHost + " @ 6\\)\n" +
         "    dependencies \\(none\\)\n  \\}\n\\}\n";
}

TEST(SymtabMaintenance, ListingsAndTheConsistencyCheck) {
  ScratchDir dir;
  RunResult r = run_dorv(
      {"maint", batch({"maintenance info psymtabs scope_other", "maintenance info psymtabs nosuch",
                       "maintenance info symtabs", "maintenance check-symtabs", "maintenance info psymtabs scope_other",
                       "maintenance info symtabs ^scope_o"})},
      dir);
  // Nothing is read before the check; the check reads every psymtab and finds them sound.
  const std::string symtab = objfile_heading() + "  \\{ symtab scope_other\\.c \\(\\(struct symtab \\*\\) " + kHost +
                             "\\)\n    dirname /[^\n]+\n    fullname \\(null\\)\n"
                             "    blockvector \\(\\(struct blockvector \\*\\) " + kHost + "\\) \\(primary\\)\n"
                             "    linetable \\(\\(struct linetable \\*\\) " + kHost + "\\)\n"
                             "    debugformat DWARF 2\n  \\}\n\\}\n";
  EXPECT_TRUE(std::regex_match(r.out, std::regex(other_psymtabs("no") + other_psymtabs("yes") + symtab))) << r.out;
  EXPECT_EQ(r.err, "");
}

// The check's three reports, newest unit first (fixtures/check_ranges.S): a range that
// the full symbols do not cover, a range that ends before it starts, and a partial
// static symbol with no full symbol.
TEST(SymtabMaintenance, ConsistencyCheckReports) {
  ScratchDir dir;
  RunResult r = run_dorv({"check", {"-nx", "-batch", "-ex", "maintenance check-symtabs", fixture_path("check_ranges")}},
                         dir);
  EXPECT_EQ(r.out,
            "Psymtab empty.c covers 0x3000 - 0x3010 but symtab covers only 0x3000 - 0x3000\n"
            "Psymtab backwards.c covers bad range 0x2000 - 0x1000\n"
            "Static symbol `(anonymous class)' only found in nameless.c psymtab\n");
  EXPECT_EQ(r.err, "");
}

// The statistics of the program before anything is expanded and after the check has
// expanded every psymtab: the counts of full symbols and types appear once they are not
// zero, and each objfile's byte cache follows its counts.
TEST(SymtabMaintenance, Statistics) {
  ScratchDir dir;
  RunResult r = run_dorv({"maint", batch({"maintenance print statistics", "maintenance check-symtabs",
                                          "maintenance print statistics"})},
                         dir);
  const std::string name = quote(fixture_path("scope"));
  auto counts = [&](const std::string& full, const std::string& tables) {
    return "Statistics for '" + name + "':\n  Number of \"minimal\" symbols read: 34\n"
           "  Number of \"partial\" symbols read: 14\n" + full + tables +
           "  Total memory used for objfile obstack: \\d+\n  Total memory used for psymbol cache: \\d+\n"
           "  Total memory used for macro cache: 0\n"
           "Byte cache statistics for '" + name + "':\n  Cached 'partial symbol cache' statistics:\n"
           "    Total object count:  14\n(.*\n)*?\n";
  };
  const std::string before = counts("",
                                    "  Number of psym tables \\(not yet expanded\\): 4\n  Number of symbol tables: 0\n"
                                    "  Number of symbol tables with line tables: 0\n"
                                    "  Number of symbol tables with blockvectors: 0\n");
  const std::string after = counts("  Number of \"full\" symbols read: 20\n  Number of \"types\" defined: 10\n",
                                   "  Number of psym tables \\(not yet expanded\\): 0\n  Number of symbol tables: 4\n"
                                   "  Number of symbol tables with line tables: 4\n"
                                   "  Number of symbol tables with blockvectors: 2\n");
  EXPECT_TRUE(std::regex_match(r.out, std::regex(before + after))) << r.out;
  EXPECT_EQ(r.err, "");
}

TEST(SymtabMaintenance, PartialSymbolsToAFile) {
  ScratchDir dir;
  RunResult r = run_dorv({"maint", batch({"maintenance print psymbols {dir}/out scope_other.c"})}, dir);
  EXPECT_EQ(r.out + r.err, "");
  std::string dump = dir.read("out");
  const std::string unit = "\nPartial symtab for source file scope_other\\.c \\(object " + kHost + "\\)\n\n" +
                           "  Read from object file " + quote(fixture_path("scope")) + " \\(" + kHost + "\\)\n" +
                           "  Relocate symbols by (0x0, )*0x0\n  Symbols cover text addresses " + kAddr + "-" +
                           kAddr + "\n  Depends on 0 other partial symtabs\\.\n";
  const std::string symbols =
      "  Global partial symbols:\n    `origin', static, " + hex(symbol_value("origin")) +
      "\n    `other_value', function, " + hex(symbol_value("other_value")) +
      "\n  Static partial symbols:\n    `point_t', type, 0x0\n    `int', type, 0x0\n"
      "    `point', struct domain, type, 0x0\n    `hidden', static, " + kAddr + "\n    `helper', function, " +
      kAddr + "\n    `scope_twice', function, " + kAddr + "\n\n";
  EXPECT_TRUE(std::regex_match(dump, std::regex(unit + symbols))) << dump;
}

TEST(SymtabMaintenance, FullSymbolsToAFile) {
  ScratchDir dir;
  RunResult r = run_dorv({"maint", batch({"maintenance print symbols {dir}/before", "maintenance check-symtabs",
                                          "maintenance print symbols {dir}/out scope_main.c"})},
                         dir);
  EXPECT_EQ(r.out + r.err, "");
  // Only symtabs already read are written.
  EXPECT_EQ(dir.read("before"), "");
  std::string dump = dir.read("out");
  // The line table with the end of its sequence, then the blocks: global, static, the
  // functions, and main's inner block, each with its symbols.
  const std::string expected =
      "\nSymtab for file scope_main\\.c\nCompilation directory is /[^\n]+\nRead from object file " +
      quote(fixture_path("scope")) + " \\(" + kHost + "\\)\nLanguage: c\n\nLine table:\n\n" +
      " line 14 at " + hex(symbol_value("main")) + "\n line 15 at " + kAddr + "\n line 17 at " + kAddr +
      "\n line 18 at " + kAddr + "\n line 20 at " + kAddr + "\n line 9 at " + kAddr + "\n line 10 at " + kAddr +
      "\n line 0 at " + kAddr + "\n\nBlockvector:\n\n" +
      "block #000, object at " + kHost + ", \\d+ syms/buckets in " + kAddr + "\\.\\." + kAddr + "\n" +
      " int level; static at " + hex(symbol_value("level")) + " section \\.data\n" +
      " int main\\(void\\); block object " + kHost + ", " + hex(symbol_value("main")) + "\\.\\." + kAddr + "\n" +
      "  block #001, object at " + kHost + " under " + kHost + ", \\d+ syms/buckets in " + kAddr + "\\.\\." + kAddr +
      "\n   typedef int int; \n   int hidden; static at " + kAddr + " section \\.data\n" +
      "   int helper\\(int\\); block object " + kHost + ", " + kAddr + "\\.\\." + kAddr + "\n" +
      "   int scope_twice\\(int\\); block object " + kHost + ", " + kAddr + "\\.\\." + kAddr + "\n" +
      "    block #002, object at " + kHost + " under " + kHost + ", \\d+ syms/buckets in " + kAddr + "\\.\\." + kAddr +
      ", function main\n     int level; computed at runtime\n" +
      "      block #003, object at " + kHost + " under " + kHost + ", \\d+ syms/buckets in " + kAddr + "\\.\\." +
      kAddr + "\n       int inner; computed at runtime\n" +
      "    block #004, object at " + kHost + " under " + kHost + ", \\d+ syms/buckets in " + kAddr + "\\.\\." + kAddr +
      ", function helper\n     int x; computed at runtime\n" +
      "    block #005, object at " + kHost + " under " + kHost + ", \\d+ syms/buckets in " + kAddr + "\\.\\." + kAddr +
      ", function scope_twice\n     int v; computed at runtime\n\n";
  EXPECT_TRUE(std::regex_match(dump, std::regex(expected))) << dump;
}

TEST(SymtabMaintenance, Errors) {
  expect_dorv_cases({
      {"arguments missing",
       batch({"maintenance print symbols", "maintenance print psymbols", "maintenance print msymbols"}), "", "",
       "Arguments missing: an output file name and an optional symbol file name\n"
       "print-psymbols takes an output file name and optional symbol file name\n"
       "print-msymbols takes an output file name and optional symbol file name\n"},
      {"an output file that cannot be written", batch({"maintenance print psymbols {dir}/nosuch/out"}), "", "",
       "{dir}/nosuch/out: No such file or directory.\n"},
      {"a bad pattern", batch({"maintenance info psymtabs [", "maintenance info symtabs ["}), "", "",
       "Invalid regexp: Invalid regular expression\nInvalid regexp: Invalid regular expression\n"},
  });
}

}  // namespace
