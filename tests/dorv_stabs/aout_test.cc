// The stabs reader on a.out files made by a tiny generator: the linker symbols become
// minimal symbols, absolute line addresses, the compiler marker before the unit, globals
// placed by the minimal symbols (or left unresolved), and string tables the reader
// refuses.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "tests/dorv/dorv_run.h"
#include "tests/harness/harness.h"

using namespace ixo::test;

namespace {

// An OMAGIC a.out file for i386 Linux: 8 bytes of text at 0, a 4-byte datum at 8, and the
// given entries over their string table.
struct AoutWriter {
  struct Entry {
    std::string name;
    uint8_t type;
    uint16_t desc;
    uint32_t value;
  };
  std::vector<Entry> entries;
  // Replaces the string table's size word when non-zero.
  uint32_t forced_string_size = 0;

  static void put32(std::string& out, uint32_t v) {
    for (int i = 0; i < 4; i++) out.push_back(static_cast<char>((v >> (8 * i)) & 0xff));
  }
  std::string bytes() const {
    std::string strings;
    std::vector<uint32_t> offsets;
    for (const Entry& e : entries) {
      offsets.push_back(static_cast<uint32_t>(4 + strings.size()));
      strings += e.name;
      strings.push_back('\0');
    }
    std::string symtab;
    for (size_t i = 0; i < entries.size(); i++) {
      put32(symtab, offsets[i]);
      symtab.push_back(static_cast<char>(entries[i].type));
      symtab.push_back(0);
      symtab.push_back(static_cast<char>(entries[i].desc & 0xff));
      symtab.push_back(static_cast<char>(entries[i].desc >> 8));
      put32(symtab, entries[i].value);
    }
    std::string out;
    put32(out, (100u << 16) | 0407);
    for (uint32_t v : {8u, 4u, 0u, static_cast<uint32_t>(symtab.size()), 0u, 0u, 0u}) put32(out, v);
    out += std::string("\x55\x89\xe5\x90\x5d\xc3\x90\x90", 8);
    put32(out, 42);
    out += symtab;
    put32(out, forced_string_size != 0 ? forced_string_size : static_cast<uint32_t>(4 + strings.size()));
    return out + strings;
  }
};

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
