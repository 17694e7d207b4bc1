// Complex relocation symbols (STT_RELC, STT_SRELC): objects whose data words are
// relocated against symbols named by prefix expressions, written by yaml2obj and linked
// into ELF and into a raw image: the output's .data words are the values.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <sstream>

#include "tests/vinder/vinder_run.h"

using namespace ixo::test;
using namespace vinder_test;

namespace {

struct complex_symbol {
  std::string expression;
  bool is_signed = false;
};

// An object with a 4-byte .text (a local label `here` at 2) and one .data word per
// symbol, relocated (R_386_32) against it.
std::string object_yaml(const std::vector<complex_symbol>& symbols) {
  std::ostringstream y;
  y << "--- !ELF\nFileHeader:\n  Class: ELFCLASS32\n  Data: ELFDATA2LSB\n  Type: ET_REL\n"
       "  Machine: EM_386\nSections:\n"
       "  - Name: .text\n    Type: SHT_PROGBITS\n    Flags: [ SHF_ALLOC, SHF_EXECINSTR ]\n"
       "    Content: \"c3909090\"\n"
       "  - Name: .data\n    Type: SHT_PROGBITS\n    Flags: [ SHF_ALLOC, SHF_WRITE ]\n"
       "    Content: \""
    << std::string(8 * symbols.size(), '0') << "\"\n"
    << "  - Name: .rel.data\n    Type: SHT_REL\n    Info: .data\n    Relocations:\n";
  // Symbol 1 is `here`; the complex symbols follow it.
  for (size_t i = 0; i < symbols.size(); ++i)
    y << "      - Offset: " << 4 * i << "\n        Symbol: " << i + 2 << "\n        Type: R_386_32\n";
  y << "Symbols:\n  - Name: here\n    Section: .text\n    Value: 2\n";
  for (const complex_symbol& s : symbols) {
    std::string quoted;
    for (char c : s.expression) quoted += c == '"' || c == '\\' ? std::string("\\") + c : std::string(1, c);
    y << "  - Name: \"" << quoted << "\"\n    Type: " << (s.is_signed ? "0x9" : "0x8") << "\n";
  }
  y << "  - Name: _start\n    Section: .text\n    Binding: STB_GLOBAL\n";
  return y.str();
}

constexpr uint32_t kText = 0x1000, kData = 0x2000;
const char kScript[] = "SECTIONS { .text 0x1000 : { *(.text) } .data 0x2000 : { *(.data) } }\n";

// The two kinds of output: ELF, linked by the ELF final link, and a raw image (from
// .text on), linked by the generic one.
const char* const kFormats[] = {"elf32-i386", "binary"};

// Links `object` into ELF with the script above; the output's .data.
std::string linked_data(const ScratchDir& dir, const std::string& object) {
  RunResult r = run_vinder({"-T", dir.write("link.ld", kScript), "-o", dir.file("out"), object});
  EXPECT_EQ(r.status, 0) << r.err;
  return r.status == 0 ? section_contents(read_file(dir.file("out")), ".data") : "";
}

// Links the object into FORMAT; the result of the link and the output's .data.
RunResult link(const ScratchDir& dir, const std::vector<complex_symbol>& symbols,
               std::string* data, const std::string& format = "elf32-i386",
               const char* script = kScript) {
  make_object(dir, object_yaml(symbols));
  RunResult r = run_vinder({"-T", dir.write("link.ld", script), "--oformat", format, "-o",
                            dir.file("out"), dir.file("in.o")});
  *data = "";
  if (r.status != 0) return r;
  std::string out = read_file(dir.file("out"));
  *data = format == "binary" ? out.substr(kData - kText) : section_contents(out, ".data");
  return r;
}

struct value_case {
  complex_symbol symbol;
  uint32_t value;
};

TEST(VinderComplexReloc, ExpressionsGiveTheirValues) {
  const value_case cases[] = {
      {{"#10"}, 0x10},
      {{"#fffffffF"}, 0xffffffff},
      {{"-:#5:#7"}, 0xfffffffe},
      {{"+#3:#4"}, 7},  // the colon after an operator may be left out
      {{"*:#6:#7"}, 42},
      {{"/:#7:#2"}, 3},
      {{"%:#7:#2"}, 1},
      {{"^:#f0:#ff"}, 0x0f},
      {{"|:#f0:#0f"}, 0xff},
      {{"&:#f0:#3c"}, 0x30},
      {{"0-:#1"}, 0xffffffff},
      {{"~:#0"}, 0xffffffff},
      {{"!:#0"}, 1},
      {{"!:#5"}, 0},
      {{"&&:#2:#0"}, 0},
      {{"||:#0:#3"}, 1},
      {{"==:#3:#3"}, 1},
      {{"!=:#3:#3"}, 0},
      // Shifts and order comparisons read their operands as signed in an STT_SRELC symbol.
      {{">>:#80000000:#4"}, 0x08000000},
      {{">>:#80000000:#04", true}, 0xf8000000},  // names differ: one symbol each
      {{"<<:#1:#4"}, 0x10},
      {{"<<:#1:#20"}, 0},  // a shift by 32 or more moves every bit out
      {{">>:#80000000:#21", true}, 0xffffffff},
      {{"<:#ffffffff:#1"}, 0},
      {{"<:#ffffffff:#01", true}, 1},
      {{">:#ffffffff:#1"}, 1},
      {{">:#ffffffff:#01", true}, 0},
      {{"<=:#2:#2"}, 1},
      {{">=:#1:#2"}, 0},
      {{"/:#80000000:#ffffffff", true}, 0x80000000},
      {{"%:#80000000:#ffffffff", true}, 0},
      {{"/:#fffffff8:#2", true}, 0xfffffffc},
      // Places, sections and symbols.
      {{"."}, kData + 4 * 32},
      {{"S5:.text"}, kText},
      {{"S5:.data"}, kData},
      {{"S9:.text.end"}, kText + 4},
      {{"s6:_start"}, kText},
      {{"s4:here"}, kText + 2},
      {{"+:s4:here:-:S9:.data.end:S5:.data"}, kText + 2 + 4 * 39},
  };
  std::vector<complex_symbol> symbols;
  for (const value_case& c : cases) symbols.push_back(c.symbol);
  ASSERT_EQ(symbols[32].expression, ".");
  ASSERT_EQ(symbols.size(), 39u);
  for (const char* format : kFormats) {
    SCOPED_TRACE(format);
    ScratchDir dir;
    std::string data;
    RunResult r = link(dir, symbols, &data, format);
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "");
    ASSERT_EQ(data.size(), 4 * symbols.size());
    for (size_t i = 0; i < symbols.size(); ++i)
      EXPECT_EQ(get(data, 4 * i, 4), cases[i].value) << symbols[i].expression;
  }
}

TEST(VinderComplexReloc, WholeSectionNameBeforeEndSuffix) {
  // ".end" gives a section's end only when no section has the whole name.
  ScratchDir dir;
  std::string data;
  RunResult r = link(dir, {{"S9:.data.end"}, {"S9:.text.end"}}, &data, "elf32-i386",
                     "SECTIONS { .text 0x1000 : { *(.text) } .data 0x2000 : { *(.data) }\n"
                     "  .data.end 0x3000 : { LONG(0) } }\n");
  ASSERT_EQ(r.status, 0) << r.err;
  ASSERT_EQ(data.size(), 8u);
  EXPECT_EQ(get(data, 0, 4), 0x3000u);
  EXPECT_EQ(get(data, 4, 4), kText + 4);
}

TEST(VinderComplexReloc, CopiedObjectKeepsSignedExpressions) {
  // A signed and an unsigned shift of the same bits, linked from a copy of the object.
  ScratchDir dir;
  make_object(dir, object_yaml({{">>:#80000000:#4"}, {">>:#80000000:#04", true}}));
  RunSpec copy;
  copy.program = program_path("trasko");
  copy.args = {dir.file("in.o"), dir.file("copy.o")};
  RunResult c = run(copy);
  ASSERT_EQ(c.status, 0) << c.err;
  std::string data = linked_data(dir, dir.file("copy.o"));
  ASSERT_EQ(data.size(), 8u);
  EXPECT_EQ(get(data, 0, 4), 0x08000000u);
  EXPECT_EQ(get(data, 4, 4), 0xf8000000u);
}

// Global expression symbols, which only the link's table can tell from others, give
// their values too.
TEST(VinderComplexReloc, GlobalExpressionsGiveTheirValues) {
  ScratchDir dir;
  make_object(
      dir,
      "--- !ELF\nFileHeader: { Class: ELFCLASS32, Data: ELFDATA2LSB, Type: ET_REL, Machine: EM_386 }\n"
      "Sections:\n"
      "  - { Name: .text, Type: SHT_PROGBITS, Flags: [ SHF_ALLOC, SHF_EXECINSTR ], Content: \"c3909090\" }\n"
      "  - { Name: .data, Type: SHT_PROGBITS, Flags: [ SHF_ALLOC, SHF_WRITE ], Content: \"0000000000000000\" }\n"
      "  - Name: .rel.data\n    Type: SHT_REL\n    Info: .data\n    Relocations:\n"
      "      - { Offset: 0, Symbol: \"+:#3:#4\", Type: R_386_32 }\n"
      "      - { Offset: 4, Symbol: \"s6:_start\", Type: R_386_32 }\n"
      "Symbols:\n"
      "  - { Name: \"+:#3:#4\", Type: 0x8, Binding: STB_GLOBAL }\n"
      "  - { Name: \"s6:_start\", Type: 0x9, Binding: STB_GLOBAL }\n"
      "  - { Name: _start, Section: .text, Binding: STB_GLOBAL }\n");
  std::string data = linked_data(dir, dir.file("in.o"));
  ASSERT_EQ(data.size(), 8u);
  EXPECT_EQ(get(data, 0, 4), 7u);
  EXPECT_EQ(get(data, 4, 4), kText);
}

struct error_case {
  std::string expression;
  std::string message;  // the line before the final link's failure
};

TEST(VinderComplexReloc, MalformedExpressionsFailTheLink) {
  const error_case cases[] = {
      {"s4:nope", "vinder: undefined symbol reference in complex symbol: nope\n"},
      {"S5:.nope", "vinder: undefined section reference in complex symbol: .nope\n"},
      {"@#1", "vinder: unknown operator '@' in complex symbol\n"},
      {"/:#1:#0", "vinder: division by zero in complex symbol\n"},
      {"%:#1:#0", "vinder: division by zero in complex symbol\n"},
      // No text, names longer than the text, operators without their operands, and texts
      // of over 4096 characters.
      {"", ""},
      {"s9:ab", ""},
      {"+:#1", ""},
      {"-", ""},
      {"s5000:" + std::string(5000, 'x'), ""},
      {"+:#1:" + std::string(4096, '0'), ""},
  };
  for (const char* format : kFormats)
    for (const error_case& c : cases) {
      SCOPED_TRACE(format + (" " + c.expression.substr(0, 20)));
      ScratchDir dir;
      std::string data;
      RunResult r = link(dir, {{c.expression}}, &data, format);
      EXPECT_EQ(r.status, 1);
      EXPECT_EQ(r.err, c.message + "vinder: final link failed: Invalid operation\n");
      struct stat st;
      EXPECT_NE(stat(dir.file("out").c_str(), &st), 0);
    }
}

}  // namespace
