// The stabs reader on a.out files made by a tiny generator: the linker symbols become
// minimal symbols, absolute line addresses, the compiler marker before the unit, globals
// placed by the minimal symbols (the main program's first, or left unresolved), blocks and
// a foreign compiler's brackets, reference numbers, and string tables the reader takes to
// their end or refuses.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/dorv/dorv_run.h"
#include "tests/dorv_stabs/aout_writer.h"
#include "tests/harness/harness.h"

using namespace ixo::test;

namespace {

AoutWriter program() {
  AoutWriter w;
  w.entries = {
      {"gcc2_compiled.", 0x04, 0, 0},
      {"prog.c", 0x64, 0, 0},
      {"int:t1=r1;-2147483648;2147483647;", 0x80, 0, 0},
      {"total:G1", 0x20, 0, 0},
      {"lost:G1", 0x20, 0, 0},
      {"main:F1", 0x24, 0, 0},
      // With the compiler marker the first line goes to the function's start.
      {"", 0x44, 5, 1},
      {"", 0x44, 6, 3},
      {"", 0x24, 0, 6},
      {"", 0x64, 0, 8},
      {"main", 0x05, 0, 0},
      {"total", 0x07, 0, 8},
  };
  return w;
}

RunResult load(const AoutWriter& w, std::initializer_list<std::string> commands, ScratchDir& dir) {
  std::string file = dir.write("prog.aout", w.bytes());
  std::vector<std::string> args = dorv_batch({"set complaints 10", "file " + file});
  for (const std::string& c : commands) {
    args.push_back("-ex");
    args.push_back(c);
  }
  return run_dorv({"a.out", args}, dir);
}

TEST(StabsAout, LinesGlobalsAndMinimalSymbols) {
  ScratchDir dir;
  RunResult r = load(program(), {"info line prog.c:5", "info line prog.c:6", "whatis total", "info address total",
                                 "info address lost", "info symbol 3"},
                     dir);
  EXPECT_EQ(r.err, "");
  std::string expect =
      "Line 5 of \"prog.c\" starts at address 0x0 <main> and ends at 0x3 <main+3>.\n"
      "Line 6 of \"prog.c\" starts at address 0x3 <main+3> and ends at 0x6 <main+6>.\n"
      "type = int\n"
      "Symbol \"total\" is static storage at address 0x8.\n"
      // No minimal symbol: the address is looked up by name when used.
      "Symbol \"lost\" is unresolved.\n"
      "main + 3 in section .text\n";
  EXPECT_EQ(without_final_quit(r.out, expect), expect);
}

// A function with a nested block and a common block of two members; the block's name is
// a data symbol (moving the members by its address) or unknown (a complaint).
AoutWriter blocks_program(bool with_block_symbol) {
  AoutWriter w;
  w.entries = {
      {"prog.c", 0x64, 0, 0},
      {"int:t1=r1;-2147483648;2147483647;", 0x80, 0, 0},
      {"main:F1", 0x24, 0, 0},
      {"", 0x44, 5, 0},
      {"x:1", 0x80, 0, 0xfffffffc},
      {"blk_", 0xe2, 0, 0},
      {"m1:V1", 0x26, 0, 0},
      {"m2:V1", 0x26, 0, 4},
      {"", 0xe4, 0, 0},
      {"", 0xe4, 0, 0},
      {"", 0xc0, 1, 0},
      {"y:1", 0x80, 0, 0xfffffff8},
      {"", 0xc0, 2, 1},
      {"", 0xe0, 2, 5},
      {"", 0xe0, 1, 6},
      {"", 0x24, 0, 6},
      {"", 0x64, 0, 8},
      {"main", 0x05, 0, 0},
  };
  if (with_block_symbol) w.entries.push_back({"blk_", 0x07, 0, 8});
  return w;
}

TEST(StabsAout, BlocksAndCommonBlocks) {
  for (bool known : {true, false}) {
    ScratchDir dir;
    std::string dump = dir.file("symbols");
    RunResult r = load(blocks_program(known), {"info line prog.c:5", "maintenance print symbols " + dump}, dir);
    std::string syms = read_file(dump);
    std::string block = known ? "     int m1; static at 0x8\n     int m2; static at 0xc\n"
                              : "     int m1; static at 0x0\n     int m2; static at 0x4\n";
    EXPECT_NE(syms.find("function main\n     int x; local at offset 0xfffffffc\n" + block), std::string::npos) << syms;
    EXPECT_NE(syms.find("in 0x1..0x5\n       int y; local at offset 0xfffffff8\n"), std::string::npos) << syms;
    // The second N_ECOMM has no N_BCOMM.
    std::string err = "During symbol reading, ECOMM symbol unmatched by BCOMM.\n";
    if (!known) err += "During symbol reading, " + dir.file("prog.aout") + ": common block `blk_' from global_sym_chain unresolved.\n";
    EXPECT_EQ(r.err, err) << known;
  }
}

// A foreign compiler's N_OPT marks its outermost brackets (description 1) as the
// function's own: they are skipped until the next N_SO, and the locals inside them are
// the function's. The compiler marker is no foreign N_OPT, and the flag of a unit read
// before does not carry over.
TEST(StabsAout, BracketsAfterAForeignOption) {
  const std::string nested = "     int m2; static at 0xc\n      block #003";
  const std::string flat = "     int m2; static at 0xc\n     int y; local at offset 0xfffffff8\n";
  struct Case {
    const char* what;
    std::vector<AoutWriter::Entry> before_unit, in_unit;
    const std::string& block;
  } cases[] = {
      {"foreign N_OPT in the unit", {}, {{"acc_compiled.", 0x3c, 0, 0}}, flat},
      {"compiler marker", {}, {{"gcc2_compiled.", 0x3c, 0, 0}}, nested},
      {"foreign N_OPT in the unit read before",
       {{"other.c", 0x64, 0, 0},
        {"acc_compiled.", 0x3c, 0, 0},
        {"int:t1=r1;-2147483648;2147483647;", 0x80, 0, 0},
        {"other:G1", 0x20, 0, 0},
        {"", 0x64, 0, 0}},
       {},
       nested},
  };
  for (const Case& c : cases) {
    AoutWriter w = blocks_program(true);
    w.entries.insert(w.entries.begin() + 1, c.in_unit.begin(), c.in_unit.end());
    w.entries.insert(w.entries.begin(), c.before_unit.begin(), c.before_unit.end());
    ScratchDir dir;
    std::string dump = dir.file("symbols");
    // The other unit, when there is one, is read first.
    RunResult r = load(w, {"whatis other", "info line prog.c:5", "maintenance print symbols " + dump}, dir);
    std::string syms = read_file(dump);
    EXPECT_NE(syms.find(c.block), std::string::npos) << c.what << "\n" << syms;
    EXPECT_EQ(r.err.find("mismatch"), std::string::npos) << c.what << "\n" << r.err;
  }
}

// Globals of a library read after the main program take the main program's address when
// its minimal symbols define them (file-local ones aside), else the library's own.
TEST(StabsAout, LibraryGlobalsPreferTheMainProgram) {
  AoutWriter main_program;
  main_program.entries = {{"main", 0x05, 0, 0}, {"total", 0x07, 0, 8}, {"hidden", 0x06, 0, 8}};
  AoutWriter library;
  library.entries = {
      {"lib.c", 0x64, 0, 0}, {"int:t1=r1;-2147483648;2147483647;", 0x80, 0, 0},
      {"total:G1", 0x20, 0, 0}, {"hidden:G1", 0x20, 0, 0}, {"mine:G1", 0x20, 0, 0},
      {"", 0x64, 0, 8}, {"total", 0x07, 0, 8}, {"hidden", 0x07, 0, 8}, {"mine", 0x07, 0, 8},
  };
  ScratchDir dir;
  std::string lib = dir.write("lib.aout", library.bytes());
  RunResult r = load(main_program,
                     {"add-symbol-file " + lib + " 0x1000 -s .data 0x2000", "info address total",
                      "info address hidden", "info address mine"},
                     dir);
  EXPECT_EQ(r.err, "");
  std::string expect =
      "Symbol \"total\" is static storage at address 0x8.\n"
      "Symbol \"hidden\" is static storage at address 0x2000.\n"
      "Symbol \"mine\" is static storage at address 0x2000.\n";
  EXPECT_NE(r.out.find(expect), std::string::npos) << r.out;
}

// Units from their N_SO entries: a unit with nothing in it is dropped until a line entry
// has been seen in the file, and a second N_SO straight after an opened unit opens none.
TEST(StabsAout, UnitsFromTheirSourceEntries) {
  AoutWriter w;
  w.entries = {
      // Each unit ends at the N_SO without a name that begins the next group of N_SOs.
      {"empty.c", 0x64, 0, 0}, {"", 0x3c, 0, 0},       {"", 0x64, 0, 2},        {"lines.c", 0x64, 0, 2},
      {"", 0x44, 5, 2},        {"", 0x64, 0, 4},       {"after.c", 0x64, 0, 4}, {"again.c", 0x64, 0, 4},
      {"", 0x3c, 0, 0},        {"", 0x64, 0, 8},       {"main", 0x05, 0, 0},
  };
  ScratchDir dir;
  std::string dump = dir.file("psymbols");
  RunResult r = load(w, {"maintenance print psymbols " + dump}, dir);
  EXPECT_EQ(r.err, "");
  std::string ps = read_file(dump);
  std::vector<std::string> units;
  const std::string head = "Partial symtab for source file ";
  for (size_t at = ps.find(head); at != std::string::npos; at = ps.find(head, at + 1))
    units.push_back(ps.substr(at + head.size(), ps.find(' ', at + head.size()) - at - head.size()));
  EXPECT_EQ(units, (std::vector<std::string>{"after.c", "lines.c"})) << ps;
}

// The last string of the table has no NUL: it ends at the table's end. Reference
// numbers past the table's ceiling, however many digits they have, are complaints.
TEST(StabsAout, UnterminatedStringTableAndReferenceNumbers) {
  ScratchDir dir;
  AoutWriter w = program();
  w.entries.insert(w.entries.begin() + 3, {{"#5=", 0x3c, 0, 0}, {"#70000=", 0x3c, 0, 0},
                                           {"#123456789012345678901234567890=", 0x3c, 0, 0}});
  w.unterminated = true;
  RunResult r = load(w, {"whatis total", "info address total"}, dir);
  EXPECT_EQ(r.err,
            "During symbol reading, reference number 70000 too large at symtab pos 3.\n"
            "During symbol reading, reference number 123456789012345678901234567890 too large at symtab pos 4.\n");
  std::string expect = "type = int\nSymbol \"total\" is static storage at address 0x8.\n";
  EXPECT_EQ(without_final_quit(r.out, expect), expect);
}

TEST(StabsAout, StringTablesTheReaderRefuses) {
  ScratchDir dir;
  AoutWriter w = program();
  w.forced_string_size = 0x7fffffff;
  RunResult r = load(w, {}, dir);
  EXPECT_NE(r.err.find("ridiculous string table size (2147483647 bytes).\n"), std::string::npos) << r.err;
  w.forced_string_size = 2;
  r = load(w, {}, dir);
  EXPECT_NE(r.err.find("ridiculous string table size (2 bytes).\n"), std::string::npos) << r.err;
}

}  // namespace
