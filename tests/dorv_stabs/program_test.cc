// The stabs reader on a linked ELF program whose only debugging information is
// hand-written ".stab"/".stabstr" entries: partial symbols, types, lines, the address of a
// global taken from the minimal symbols, breakpoints; and variants with broken entries.
#include <gtest/gtest.h>

#include <cstdio>
#include <regex>
#include <string>

#include "tests/dorv/dorv_run.h"
#include "tests/harness/harness.h"

using namespace ixo::test;

namespace {

std::string fixture(const std::string& name) { return std::string(IXO_FIXTURE_DIR) + "/" + name; }

// The value of a symbol as llvm-readobj lists it.
unsigned long peer_symbol_value(const std::string& file, const std::string& name) {
  RunSpec spec;
  spec.program = "/usr/bin/llvm-readobj";
  spec.args = {"--symbols", file};
  RunResult r = run(spec);
  std::regex entry("Name: " + name + " \\([0-9]+\\)\\n\\s+Value: (0x[0-9A-Fa-f]+)");
  std::smatch m;
  if (!std::regex_search(r.out, m, entry)) return 0;
  return std::stoul(m[1].str(), nullptr, 16);
}

std::string hex(unsigned long v) {
  char buf[32];
  snprintf(buf, sizeof buf, "0x%lx", v);
  return buf;
}

RunResult run_on(const std::string& name, std::initializer_list<std::string> commands, ScratchDir& dir) {
  std::vector<std::string> args = dorv_batch(commands);
  args.push_back(fixture(name));
  return run_dorv({name, args}, dir);
}

TEST(StabsProgram, PartialSymbolsTypesLinesAndGlobals) {
  std::string prog = fixture("stabs_prog");
  unsigned long main_addr = peer_symbol_value(prog, "main");
  unsigned long counter_addr = peer_symbol_value(prog, "counter");
  ASSERT_NE(main_addr, 0u);
  ASSERT_NE(counter_addr, 0u);
  ScratchDir dir;
  std::string dump = dir.file("psymbols");
  RunResult r = run_on("stabs_prog",
                       {"maintenance print psymbols " + dump, "whatis counter", "ptype struct point", "info line prog.c:11",
                        "info address counter", "break prog.c:11", "ptype enum color", "ptype shade", "print/d blue",
                        "whatis hword", "ptype hword"},
                       dir);
  EXPECT_EQ(r.err, "");
  std::string ps = read_file(dump);
  // The directory N_SO names the unit's directory; the header is an include psymtab that
  // depends on the unit.
  EXPECT_NE(ps.find("Partial symtab for source file prog.c "), std::string::npos) << ps;
  EXPECT_NE(ps.find("Partial symtab for source file prog.h "), std::string::npos) << ps;
  EXPECT_NE(ps.find("`main', function, " + hex(main_addr) + "\n"), std::string::npos) << ps;
  EXPECT_NE(ps.find("`counter', static, "), std::string::npos) << ps;
  EXPECT_NE(ps.find("`point', struct domain, type, 0x0\n"), std::string::npos) << ps;
  // Enumerators of 'e' types, also continued into the next entry's string; the members of
  // other types are not taken for enumerators.
  for (const char* e : {"red", "green", "blue", "light", "dark"})
    EXPECT_NE(ps.find(std::string("`") + e + "', constant int"), std::string::npos) << e;
  std::regex constant(", constant ");
  EXPECT_EQ(std::distance(std::sregex_iterator(ps.begin(), ps.end(), constant), std::sregex_iterator()), 5) << ps;

  std::string line_at = hex(main_addr + 3);
  std::string expect =
      "type = int\n"
      "type = struct point {\n    int x;\n    int y;\n}\n"
      "Line 11 of \"prog.c\" starts at address " + line_at + " <main+3>\n   and ends at " + hex(main_addr + 8) +
      " <main+8>.\n"
      "Symbol \"counter\" is static storage at address " + hex(counter_addr) + ".\n"
      "Breakpoint 1 at " + line_at + ": file prog.c, line 11.\n"
      "type = enum color {red, green, blue}\n"
      "type = enum {light, dark}\n"
      "$1 = 2\n"
      "type = hword\n"
      // A named range of itself is the type of that name, not a typedef.
      "type = hword\n";
  EXPECT_EQ(without_final_quit(r.out, expect), expect);
  EXPECT_EQ(r.status, 0);
}

TEST(StabsProgram, TypesOfTheTableAndAClassUnitSharingAHeader) {
  std::string prog = fixture("stabs_prog");
  unsigned long area_addr = peer_symbol_value(prog, "_ZN6Square4areaEv");
  ASSERT_NE(area_addr, 0u);
  ScratchDir dir;
  std::string dump = dir.file("psymbols");
  RunResult r = run_on("stabs_prog",
                       {"ptype vals", "ptype flags", "print sizeof(wide)", "print sizeof(big)", "whatis hw",
                        "ptype Square", "ptype Shape", "info line shapes.cc:21", "maintenance print psymbols " + dump},
                       dir);
  EXPECT_EQ(r.err, "");
  std::string expect =
      "type = int [10]\n"
      "type = struct {\n    int lo : 3;\n    int hi : 3;\n}\n"
      "$1 = 8\n"
      "$2 = 8\n"
      // The second unit excludes the header the first included and uses its type.
      "type = hword\n"
      "type = class Square : public Shape {\n  public:\n    int side;\n\n    virtual int area();\n}\n"
      "type = class Shape {\n  public:\n    int w;\n\n    virtual int area();\n}\n"
      "Line 21 of \"shapes.cc\" starts at address " + hex(area_addr + 4) + " <_ZN6Square4areaEv+4>\n   and ends at " +
      hex(area_addr + 11) + ".\n";
  EXPECT_EQ(without_final_quit(r.out, expect), expect);
  // The N_EXCL makes the first unit a dependency of the second.
  std::string ps = read_file(dump);
  size_t unit = ps.find("Partial symtab for source file shapes.cc ");
  ASSERT_NE(unit, std::string::npos) << ps;
  EXPECT_NE(ps.find("Depends on 1 other partial symtabs.\n    0 0x", unit), std::string::npos) << ps;
  EXPECT_NE(ps.find("prog.c\n", unit), std::string::npos) << ps;
}

// A cross-check of the fixture itself: the utilities' stabs display lists the entries as
// written, each unit's strings found from its own header.
TEST(StabsProgram, FixtureEntriesAsTheStabsDisplayShowsThem) {
  RunSpec spec;
  spec.program = program_path("ovik");
  spec.args = {"-G", fixture("stabs_prog")};
  RunResult r = run(spec);
  ASSERT_EQ(r.status, 0) << r.err;
  for (const char* row : {"0      SO     0      0      00", "1      SO     0      0      00",
                          "8      BINCL  0      0      000004d2 ", "22     HdrSym 0      12     ",
                          "24     EXCL   0      0      000004d2 ", "30     FUN    0      0      00"})
    EXPECT_NE(r.out.find(row), std::string::npos) << row;
  for (const char* text : {" /src/\n", " prog.c\n", " main:F1\n", " shade:t5=elight:0,\\\n", " shapes.cc\n",
                           " _ZN6Square4areaEv:F1\n", " hw:G(1,1)\n"})
    EXPECT_NE(r.out.find(text), std::string::npos) << text;
}

std::string query_of(const std::string& fixture) {
  if (fixture == "stabs_prog_badtype") return "whatis huge";
  if (fixture == "stabs_prog_unknown_header") return "whatis hw";
  return "whatis counter";
}

TEST(StabsProgram, MalformedEntriesComplainOrFail) {
  struct Case {
    const char* fixture;
    std::string out;
    std::string err;
  } cases[] = {
      // A string index past the table: the entry's string is replaced, the rest is read
      // (once by each pass: positions count from the file's and from the unit's start).
      {"stabs_prog_badstr", "type = int\n",
       "During symbol reading...bad string table offset in symbol 12...\n"
       "During symbol reading, bad string table offset in symbol 11.\n"},
      // An N_EXCL of a header no unit included (by name and value): complaints in both
      // passes; the header seen twice before is still one dependency and one entry.
      {"stabs_prog_unknown_header", "type = hword\n",
       "During symbol reading...\"repeated\" header file prog.h not previously seen, at symtab pos 27...\n"
       "During symbol reading, \"repeated\" header file prog.h not previously seen, at symtab pos 3.\n"},
      // A type number past the tables is the error type, never a table of that size.
      {"stabs_prog_badtype", "type = <unknown type>\n",
       "During symbol reading, Invalid symbol data: type number (0,99999999) out of range at symtab pos 11..\n"
       "During symbol reading, couldn't parse type; debugger out of date?.\n"},
  };
  for (const Case& c : cases) {
    ScratchDir dir;
    RunResult r = run_dorv({c.fixture, dorv_batch({"set complaints 10", "file " + fixture(c.fixture),
                                                   query_of(c.fixture)})},
                           dir);
    EXPECT_EQ(r.err, c.err) << c.fixture;
    EXPECT_EQ(without_final_quit(r.out, c.out), c.out) << c.fixture;
  }
  // A unit header whose size wraps the string offset ends the read with the error.
  ScratchDir dir;
  RunResult r = run_on("stabs_prog_wrap", {"whatis counter"}, dir);
  EXPECT_NE(r.err.find("string table offset backs up at 0\n"), std::string::npos) << r.err;
}

// Mismatched block stabs only complain: a surplus block end leaves main's own context for
// its end, and blocks left open to the end of the unit are finished there, main's among
// them; either way main has its block and the commands that look at it work.
TEST(StabsProgram, MismatchedBlocksStillGiveTheFunctionItsBlock) {
  const std::string lines =
      "Line 10 of \"prog.c\" starts at address " + hex(peer_symbol_value(fixture("stabs_prog"), "main")) +
      " <main>\n   and ends at ";
  struct Case {
    const char* fixture;
    std::string complaints;
    std::string scope;
  } cases[] = {
      {"stabs_prog_surplus_rbrac", "During symbol reading, N_LBRAC/N_RBRAC symbol mismatch at symtab pos 22.\n",
       "Scope for main:\nSymbol total is a local variable at frame offset -4, length 4.\n"},
      {"stabs_prog_open_lbrac", "During symbol reading, Context stack not empty in end_symtab.\n",
       "Scope for main:\nSymbol step is a local variable at frame offset -8, length 4.\n"
       "Symbol total is a local variable at frame offset -4, length 4.\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.fixture);
    ScratchDir dir;
    RunResult r = run_dorv(
        {c.fixture, dorv_batch({"set complaints 10", "file " + fixture(c.fixture), "info line main", "list main",
                                "info scope main"})},
        dir);
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.err, c.complaints + "5\tprog.c: No such file or directory.\n");
    EXPECT_EQ(r.out.find(lines), 0u) << r.out;
    EXPECT_NE(r.out.find(">.\n" + c.scope), std::string::npos) << r.out;
  }
}

}  // namespace
