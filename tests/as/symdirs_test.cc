// Symbol directives and the dependency file: symbols and relocations read back with
// llvm-readobj, bytes checked against llvm-mc, make reading the dependency file.
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>

#include "tests/as/as_util.h"

namespace ixo::test {
namespace {

std::string symbols_of(const std::string& object) { return readobj(object, {"--symbols"}); }

TEST(AsSymbols, SetEquivWeakrefCommAndReloc) {
  ScratchDir dir;
  std::string src =
      "\t.data\n"
      "\t.set x, 1\n"
      "\t.set x, 2\n"
      "\t.byte x\n"
      "d:\t.byte 0\n"
      "\t.equiv d, 5\n"
      "\t.weakref wa, ext\n"
      "\t.long wa\n"
      "\t.weakref wd, d\n"
      "\t.long wd\n"
      "\t.comm c, 4, 4\n"
      "\t.comm c, 8\n"
      "\t.lcomm lc, 16\n"
      "\t.reloc 0, R_386_NONE, d\n";
  RunResult r = assemble(dir, "x.s", src, {"-Z"});
  EXPECT_EQ(r.err,
            "x.s: Assembler messages:\n"
            "x.s:6: Error: symbol `d' is already defined\n"
            "x.s:12: Warning: size of \"c\" is already 4; not changing to 8\n"
            "x.s:14: Warning: 1 error, 1 warning, generating bad object file\n");
  std::string syms = symbols_of(dir.file("x.s.o"));
  EXPECT_EQ(symbol_entry(syms, "ext"), "Value: 0x0;Size: 0;Binding: Weak (0x2);Type: None (0x0);Section: Undefined (0x0);");
  EXPECT_EQ(symbol_entry(syms, "wa"), "");
  EXPECT_EQ(symbol_entry(syms, "c"), "Value: 0x4;Size: 4;Binding: Global (0x1);Type: Object (0x1);Section: Common (0xFFF2);");
  EXPECT_EQ(symbol_entry(syms, "lc"), "Value: 0x0;Size: 16;Binding: Local (0x0);Type: Object (0x1);Section: .bss (0x4);");
  std::string relocs = contents_and_relocs(dir.file("x.s.o"), {".data"});
  EXPECT_NE(relocs.find("0x2 R_386_32 ext"), std::string::npos) << relocs;
  EXPECT_NE(relocs.find("0x6 R_386_32 .data"), std::string::npos) << relocs;
  EXPECT_NE(relocs.find("0x0 R_386_NONE d"), std::string::npos) << relocs;
  EXPECT_EQ(section_bytes(dir.file("x.s.o"), ".data"), "02 00 00 00 00 00 01 00 00 00");
}

// A symbol set to a sized one takes its size and type, as a compiler's alias does
// (`.set alias, target` after the target's `.size`), be the size a difference of labels
// or a number; a size given after the .set stays the target's own.
TEST(AsSymbols, SetCopiesSizeOfTarget) {
  ScratchDir dir;
  std::string src =
      "\t.text\n\t.globl f\n\t.type f,@function\nf:\n\tnop\n\tret\n.Lend:\n\t.size f, .Lend-f\n"
      "\t.globl g\n\t.type g,@function\n.set g, f\n"
      "\t.data\n\t.globl o\n\t.type o,@object\no:\t.long 1\n\t.size o, 4\n\t.globl p\n\t.set p, o\n"
      "r:\t.long 2\n\t.globl s\n\t.set s, r\n\t.size r, 4\n";
  RunResult r = assemble(dir, "x.s", src);
  ASSERT_EQ(r.status, 0) << r.err;
  ASSERT_TRUE(assemble_peer(dir, "x.s", src));
  std::string ours = symbols_of(dir.file("x.s.o")), peer = symbols_of(dir.file("x.s.mc.o"));
  EXPECT_EQ(symbol_entry(ours, "g"), "Value: 0x0;Size: 2;Binding: Global (0x1);Type: Function (0x2);Section: .text (0x1);");
  EXPECT_EQ(symbol_entry(ours, "p"), "Value: 0x0;Size: 4;Binding: Global (0x1);Type: Object (0x1);Section: .data (0x2);");
  for (const char* name : {"g", "p"}) {
    std::string a = symbol_entry(ours, name), b = symbol_entry(peer, name);
    EXPECT_EQ(a.substr(0, a.find("Section:")), b.substr(0, b.find("Section:"))) << name;
  }
  EXPECT_EQ(symbol_entry(ours, "s"), "Value: 0x4;Size: 0;Binding: Global (0x1);Type: None (0x0);Section: .data (0x2);");
}

// The symbol directives in a program lld links and that runs: the second .set wins, a
// weak reference to an undefined symbol reads 0 and one to a defined symbol reads that
// symbol, the common symbol keeps its first size, .lcomm and local common storage is in
// .bss, and the linker resolves .reloc's named relocation. Exit status 42 + 7.
TEST(AsSymbols, DirectivesLinkAndRun) {
  ScratchDir dir;
  std::string src =
      "\t.data\n"
      "defined_here:\n"
      "\t.long 7\n"
      "slot:\n"
      "\t.long 0\n"
      "\t.long .data\n"
      "\t.reloc slot, R_386_32, defined_here\n"
      "\t.text\n"
      "\t.globl main\n"
      "\t.set answer, 40\n"
      "\t.set answer, 42\n"
      "\t.weakref wu, not_defined_anywhere\n"
      "\t.weakref wd, defined_here\n"
      "\t.comm counter, 4, 4\n"
      "\t.comm counter, 8\n"
      "\t.lcomm scratch, 16\n"
      "\t.local private\n"
      "\t.comm private, 8, 8\n"
      "main:\n"
      "\tmovl $answer, %eax\n"
      "\taddl wd, %eax\n"
      "\taddl $wu, %eax\n"
      "\tmovl %eax, counter\n"
      "\tmovl %eax, scratch+12\n"
      "\tmovl %eax, private+4\n"
      "\tmovl slot, %ecx\n"
      "\tcmpl $defined_here, %ecx\n"
      "\tje 1f\n"
      "\tmovl $99, %eax\n"
      "1:\tcmpl private+4, %eax\n"
      "\tje 2f\n"
      "\tmovl $98, %eax\n"
      "2:\tret\n";
  RunResult r = assemble(dir, "p.s", src);
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.err, "p.s: Assembler messages:\np.s:15: Warning: size of \"counter\" is already 4; not changing to 8\n");
  std::string syms = symbols_of(dir.file("p.s.o"));
  EXPECT_EQ(symbol_entry(syms, "not_defined_anywhere"),
            "Value: 0x0;Size: 0;Binding: Weak (0x2);Type: None (0x0);Section: Undefined (0x0);");
  EXPECT_EQ(symbol_entry(syms, "defined_here"), "Value: 0x0;Size: 0;Binding: Local (0x0);Type: None (0x0);Section: .data (0x3);");
  EXPECT_EQ(symbol_entry(syms, "wd"), "");
  EXPECT_EQ(symbol_entry(syms, "counter"),
            "Value: 0x4;Size: 4;Binding: Global (0x1);Type: Object (0x1);Section: Common (0xFFF2);");
  EXPECT_EQ(symbol_entry(syms, "private"), "Value: 0x10;Size: 8;Binding: Local (0x0);Type: Object (0x1);Section: .bss (0x5);");
  std::string relocs = contents_and_relocs(dir.file("p.s.o"), {});
  EXPECT_NE(relocs.find("0x4 R_386_32 defined_here"), std::string::npos) << relocs;
  EXPECT_NE(relocs.find("0x8 R_386_32 .data"), std::string::npos) << relocs;
  EXPECT_NE(relocs.find("R_386_32 not_defined_anywhere"), std::string::npos) << relocs;
  EXPECT_EQ(link_and_run(dir, "p", {"-no-pie", "p.s.o"}), 49);
}

// Symbols that cannot be written as they stand: a numeric label referred to but never
// defined, and a common symbol also declared weak. Both fail the run.
TEST(AsSymbols, UndefinedLocalLabelsAndWeakCommons) {
  const std::string head = "x.s: Assembler messages:\n";
  expect_messages({
      {"backward", {}, "", head + "x.s:1: Error: backward ref to unknown label \"3:\"\n", 1, "jmp 3b\n"},
      {"forward", {}, "", head + "x.s:2: Error: local label `\"3\" (instance number 1 of a fb label)' is not defined\n",
       1, ".long 3f\n1: nop\n"},
      {"defined", {}, "", "", 0, "3: nop\njmp 3b\njmp 3f\n3: nop\n"},
      {"weak_common", {}, "", head + "x.s:2: Error: symbol `x' can not be both weak and common\n", 1,
       ".weak x\n.comm x,4\n"},
  });
}

// Line markers and .appline: the flags of a marker and lines below 0.
TEST(AsSymbols, LineMarkerFlagsAndNegativeLines) {
  expect_messages({
      {"incompatible", {}, "",
       "x.s: Assembler messages:\nx.s:1: Warning: incompatible flag 2 in line directive\na.c:10: Error: .err encountered\n", 1,
       ".linefile 10 \"a.c\" 1 2\n.err\n"},
      {"same_twice", {}, "", "a.c: Assembler messages:\na.c:10: Error: .err encountered\n", 1,
       ".linefile 10 \"a.c\" 2 2\n.err\n"},
      {"marker_flags", {}, "",
       "x.s: Assembler messages:\nx.s:1: Warning: unsupported flag 9 in line directive\nb.c:7: Error: .err encountered\n", 1,
       "# 7 \"b.c\" 1 3 4 9\n.err\n"},
      {"appline_negative", {}, "",
       "x.s: Assembler messages:\nx.s:1: Warning: line numbers must be positive; line number -3 rejected\n"
       "x.s:2: Error: .err encountered\n",
       1, ".appline 0-3\n.err\n"},
      {"linefile_negative", {}, "",
       "x.s: Assembler messages:\nx.s:1: Warning: line numbers must be positive; line number -3 rejected\n"
       "x.s:2: Error: .err encountered\n",
       1, ".linefile 0-3 \"a.c\"\n.err\n"},
      {"linefile_no_number", {}, "", "x.s: Assembler messages:\nx.s:2: Error: .err encountered\n", 1,
       ".linefile -3 \"a.c\"\n.err\n"},
  });
}

// .func/.endfunc pair up; .appfile names the logical file and adds a file symbol
// only when the table does not already start with one.
TEST(AsSymbols, FuncPairsAndAppfile) {
  const std::string head = "x.s: Assembler messages:\n";
  expect_messages({
      {"endfunc_alone", {}, "", head + "x.s:1: Error: missing .func\n", 1, ".endfunc\n"},
      {"nested", {}, "", head + "x.s:2: Error: .endfunc missing for previous .func\n", 1,
       ".func f\n.func g\n.endfunc\n"},
      {"paired", {}, "", "", 0, ".func f, lab\nlab: ret\n.endfunc\n.func g\ng: ret\n.endfunc\n"},
      {"appfile_without_name", {}, "", head + "x.s:1: Error: missing string\n", 1, ".appfile a.c\n"},
  });
  ScratchDir dir;
  RunResult r = assemble(dir, "x.s", ".appfile \"a.c\"\n.appfile \"b.c\"\n.appfile \"b.c\"\nnop\n");
  ASSERT_EQ(r.status, 0) << r.err;
  std::string syms = symbols_of(dir.file("x.s.o"));
  EXPECT_EQ(symbol_entry(syms, "a.c"), "Value: 0x0;Size: 0;Binding: Local (0x0);Type: File (0x4);Section: Absolute (0xFFF1);");
  EXPECT_EQ(symbol_entry(syms, "b.c"), "");
}

// .reloc checks its offset, relocation name and target where they stand; nothing is
// recorded then.
TEST(AsSymbols, RelocDirectiveErrors) {
  auto error = [](const std::string& text) { return "x.s: Assembler messages:\nx.s:2: Error: " + text + "\n"; };
  expect_messages({
      {"offset", {}, "", error("missing or bad offset expression"), 1, ".data\n.reloc , R_386_32, x\n"},
      {"no_type", {}, "", error("missing reloc type"), 1, ".data\n.reloc 0 R_386_32\n"},
      {"unknown_type", {}, "", error("unrecognized reloc type"), 1, ".data\n.reloc 0, R_386_BOGUS, x\n.long 0\n"},
      {"register_target", {}, "", error("bad reloc expression"), 1, ".data\n.reloc 0, R_386_32, %eax\n.long 0\n"},
      {"bignum_target", {}, "", error("bad reloc expression"), 1,
       ".data\n.reloc 0, R_386_32, 0x123456789abcdef0123\n.long 0\n"},
      {"no_target", {}, "", "", 0, ".data\n.reloc 0, R_386_NONE\n.long 0\n"},
      {"outside_the_contents", {}, "", error("reloc not within (fixed part of) section"), 1,
       ".data\n.reloc 8, R_386_32, x\n.long 0\n"},
      {"offset_in_no_section", {}, "", error("invalid offset expression"), 1,
       ".data\n.reloc undef, R_386_32, x\n.long 0\n"},
      {"absolute_offset", {}, "", error("invalid offset expression"), 1,
       ".data\n.reloc abs+2, R_386_32, x\nabs = 8\n.long 0\n"},
      {"common_offset", {}, "", error("invalid offset expression"), 1,
       ".data\n.reloc c, R_386_32, x\n.long 0\n.comm c,4\n"},
      {"target_of_two_symbols", {}, "",
       "x.s: Assembler messages:\nx.s:2: Error: undefined symbol `a' in operation\n"
       "x.s:2: Error: undefined symbol `b' in operation\nx.s:2: Error: invalid reloc expression\n",
       1, ".data\n.reloc 0, R_386_32, a*b\n.long 0\n"},
  });
}

// A .reloc entry belongs to the section of its offset, wherever the directive stands,
// and keeps its addend (in the field, as every entry of this format does): the linked
// program reads sym+4 and foo+4 (exit status 8).
TEST(AsSymbols, RelocEntryInBaseSectionWithAddend) {
  ScratchDir dir;
  std::string src =
      "\t.data\n"
      "\t.reloc 0, R_386_32, sym+4\n"
      "\t.long 0\n"
      "lab:\t.long 0\n"
      "\t.section .rodata\n"
      "sym:\t.long 0\n"
      "foo:\t.long 0\n"
      "\t.text\n"
      "\t.reloc lab, R_386_32, foo+4\n"
      "\t.globl main\n"
      "main:\tmovl .data, %eax\n"
      "\tsubl $sym, %eax\n"
      "\tmovl lab, %ecx\n"
      "\tsubl $foo, %ecx\n"
      "\taddl %ecx, %eax\n"
      "\tret\n";
  RunResult r = assemble(dir, "p.s", src);
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.err, "");
  std::string relocs = contents_and_relocs(dir.file("p.s.o"), {".data"});
  EXPECT_NE(relocs.find("Section .rel.data {\n    0x0 R_386_32 sym\n    0x4 R_386_32 foo\n  }"), std::string::npos)
      << relocs;
  EXPECT_EQ(relocs.find("R_386_32 foo"), relocs.rfind("R_386_32 foo")) << relocs;
  EXPECT_EQ(section_bytes(dir.file("p.s.o"), ".data"), "04 00 00 00 04 00 00 00");
  EXPECT_EQ(link_and_run(dir, "p", {"-no-pie", "p.s.o"}), 8);
}

// A symbol whose value leads back to itself: the loop is reported once, when values
// are final, both symbols are 0 and the run ends with status 1, whichever symbol the
// data names and wherever the data stands.
TEST(AsSymbols, DefinitionLoop) {
  const struct {
    const char* source;
    const char* reloc;
  } cases[] = {
      {"a = b\nb = a\n.long a\n", "0x0 R_386_32 a"},
      {"a = b\nb = a\n.long b\n", "0x0 R_386_32 a"},
      {"a = b + 1\nb = a\n.long b\n", "0x0 R_386_32 a"},
      {".long a\na = b\nb = a\n", "0x0 R_386_32 a"},
      {"a = b * 2\nb = a\n.long a\n", nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.source);
    ScratchDir dir;
    RunResult r = assemble(dir, "x.s", c.source, {"-Z"});
    EXPECT_EQ(r.err, "x.s: Assembler messages:\nx.s:3: Error: symbol definition loop encountered at `a'\n");
    EXPECT_EQ(r.status, 1);
    std::string syms = symbols_of(dir.file("x.s.o"));
    for (const char* name : {"a", "b"}) {
      std::string e = symbol_entry(syms, name);
      if (!e.empty()) EXPECT_EQ(e.substr(0, e.find(';')), "Value: 0x0") << name;
    }
    if (c.reloc) EXPECT_NE(contents_and_relocs(dir.file("x.s.o"), {}).find(c.reloc), std::string::npos);
  }
}

// .comm with a quoted section after the size: "bss" or "data" (with or without the
// dot) makes a global common symbol, even of a .local name; another section is refused.
TEST(AsSymbols, CommonWithQuotedSection) {
  ScratchDir dir;
  RunResult r = assemble(dir, "x.s",
                         "\t.comm a,8,\".bss\"\n\t.comm b,8,\"bss\"\n\t.comm c,8,\".data\"\n\t.comm d,8,\"data\"\n"
                         "\t.local e\n\t.comm e,8,\"bss\"\n\t.comm f,8,\".text\"\n\t.comm g,8,\"\"\n",
                         {"-Z"});
  EXPECT_EQ(r.err,
            "x.s: Assembler messages:\nx.s:7: Error: bad .common segment .text\n"
            "x.s:8: Error: bad .common segment \n"
            "x.s:8: Warning: 2 errors, 0 warnings, generating bad object file\n");
  EXPECT_EQ(r.status, 1);
  std::string syms = symbols_of(dir.file("x.s.o"));
  for (const char* name : {"a", "b", "c", "d", "e"})
    EXPECT_EQ(symbol_entry(syms, name),
              "Value: 0x8;Size: 8;Binding: Global (0x1);Type: Object (0x1);Section: Common (0xFFF2);")
        << name;
  EXPECT_EQ(symbol_entry(syms, "f"), "");
}

// An undefined weak symbol that nothing uses leaves no entry; one that is used stays.
TEST(AsSymbols, UnusedWeakSymbolIsDropped) {
  ScratchDir dir;
  RunResult r = assemble(dir, "x.s", "\t.weak nev\n\t.weak used\n\t.long used\n\t.weak called\n\tcall called\n");
  ASSERT_EQ(r.err, "");
  std::string syms = symbols_of(dir.file("x.s.o"));
  EXPECT_EQ(symbol_entry(syms, "nev"), "");
  for (const char* name : {"used", "called"})
    EXPECT_EQ(symbol_entry(syms, name), "Value: 0x0;Size: 0;Binding: Weak (0x2);Type: None (0x0);Section: Undefined (0x0);")
        << name;
}

TEST(AsSymbols, DependencyFile) {
  ScratchDir dir;
  dir.write("inc dir/a b.inc", ".byte 1\n");
  dir.write("d$/x.inc", ".byte 2\n");
  dir.write("blob\\", "z");
  std::string long_name = std::string(60, 'n') + ".inc";
  dir.write(long_name, ".byte 3\n");
  RunResult r = assemble(dir, "x.s",
                         ".data\n.include \"inc dir/a b.inc\"\n.include \"d$/x.inc\"\n.incbin \"blob\\\\\"\n.include \"" +
                             long_name + "\"\n.include \"d$/x.inc\"\n",
                         {"--MD", "x.d"});
  ASSERT_EQ(r.status, 0) << r.err;
  // Newest first; the line breaks before the name that would reach column 70.
  EXPECT_EQ(dir.read("x.d"), "x.s.o: \\\n " + long_name + " \\\n blob\\\\ d$$/x.inc inc\\ dir/a\\ b.inc x.s\n");
  // make reads it: the object is up to date once touched after its inputs.
  dir.write("Makefile", "include x.d\nx.s.o:\n\t@echo built\n");
  RunSpec make;
  make.program = "/usr/bin/make";
  make.args = {"-s", "-q", "x.s.o"};
  make.cwd = dir.path();
  RunResult m = run(make);
  EXPECT_NE(m.err.find("No rule"), 0u) << m.err;
  EXPECT_EQ(m.err, "");

  // A failing run writes no dependency file.
  ScratchDir bad;
  assemble(bad, "x.s", ".err\n", {"--MD", "x.d"});
  EXPECT_FALSE(std::ifstream(bad.file("x.d")).good());

  // The names that .file and .appfile give are inputs too, each once.
  ScratchDir named;
  r = assemble(named, "x.s", ".file \"src.c\"\n.appfile \"other.c\"\n.appfile \"other.c\"\nnop\n", {"--MD", "x.d"});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(named.read("x.d"), "x.s.o: other.c src.c x.s\n");
}

// A local common symbol without an alignment is aligned by its size in bss; one with an
// alignment operand takes that.
TEST(AsSymbols, LocalCommonAlignedBySize) {
  ScratchDir dir;
  ASSERT_EQ(assemble(dir, "x.s", ".lcomm a, 1\n.lcomm b, 6\n.lcomm c, 3\n.lcomm d, 9\n.lcomm e, 1, 16\n").status, 0);
  std::string syms = symbols_of(dir.file("x.s.o"));
  const std::pair<const char*, const char*> cases[] = {{"a", "0x0"}, {"b", "0x4"}, {"c", "0xA"}, {"d", "0x10"}, {"e", "0x20"}};
  for (const auto& [name, value] : cases) EXPECT_EQ(symbol_entry(syms, name).substr(0, 7 + strlen(value)), std::string("Value: ") + value) << name;
}

// Object attributes: each tag's kind (odd tags strings, 32 the compatibility pair) picks
// how the value is read; the section holds the "rez" vendor's subsection, and a run that
// sets only default values writes none.
TEST(AsSymbols, ObjectAttributes) {
  ScratchDir dir;
  RunResult r = assemble(dir, "x.s", ".ixo_attribute 4, 1\n.ixo_attribute 5, \"hello\"\n.ixo_attribute 32, 7, \"rez\"\nnop\n");
  ASSERT_EQ(r.status, 0) << r.err;
  std::string headers = readobj(dir.file("x.s.o"), {"--sections"});
  size_t at = headers.find("Name: .rez.attributes");
  ASSERT_NE(at, std::string::npos) << headers;
  EXPECT_NE(headers.find("(0x6FFFFFF5)", at), std::string::npos);
  EXPECT_EQ(section_bytes(dir.file("x.s.o"), ".rez.attributes"),
            "41 1c 00 00 00 72 65 7a 00 01 14 00 00 00 04 01 05 68 65 6c 6c 6f 00 20 07 72 65 7a 00");
  ScratchDir none;
  ASSERT_EQ(assemble(none, "x.s", ".ixo_attribute 6, 0\n").status, 0);
  EXPECT_EQ(readobj(none.file("x.s.o"), {"--sections"}).find(".rez.attributes"), std::string::npos);

  std::string head = "x.s: Assembler messages:\n";
  expect_messages({
      {"tag_not_constant", {}, "", head + "x.s:1: Error: expected <tag> , <value>\n", 1, ".ixo_attribute x, 1\n"},
      {"no_comma", {}, "", head + "x.s:1: Error: expected <tag> , <value>\n", 1, ".ixo_attribute 4 1\n"},
      {"value_not_constant", {}, "", head + "x.s:1: Error: expected numeric constant\n", 1, ".ixo_attribute 4, y\n"},
      {"pair_without_comma", {}, "", head + "x.s:1: Error: expected comma\n", 1, ".ixo_attribute 32, 1 \"a\"\n"},
      {"string_unquoted", {}, "", head + "x.s:1: Error: bad string constant\n", 1, ".ixo_attribute 5, hello\n"},
  });
}

// A symbol that stands for an undefined or common one is not written: its relocations
// name that symbol. A local one cannot stand for a common symbol.
TEST(AsSymbols, EquatesOfUndefinedAndCommonSymbols) {
  ScratchDir dir;
  // The peer refuses a global equated to a common symbol: the first half only is its.
  std::string peer_src = "\t.data\nx = y + 1\n\t.long x\n";
  RunResult r = assemble(dir, "x.s", peer_src + "z = c2\n\t.globl z\n\t.long z\n\t.comm c2, 4\n");
  ASSERT_EQ(r.status, 0) << r.err;
  std::string syms = symbols_of(dir.file("x.s.o"));
  EXPECT_EQ(symbol_entry(syms, "x"), "");
  EXPECT_EQ(symbol_entry(syms, "z"), "");
  EXPECT_EQ(symbol_entry(syms, "y"), "Value: 0x0;Size: 0;Binding: Global (0x1);Type: None (0x0);Section: Undefined (0x0);");
  std::string relocs = contents_and_relocs(dir.file("x.s.o"), {".data"});
  EXPECT_NE(relocs.find("0x0 R_386_32 y\n    0x4 R_386_32 c2\n"), std::string::npos) << relocs;
  EXPECT_EQ(section_bytes(dir.file("x.s.o"), ".data"), "01 00 00 00 00 00 00 00");
  ASSERT_EQ(assemble(dir, "p.s", peer_src).status, 0);
  ASSERT_TRUE(assemble_peer(dir, "p.s", peer_src));
  EXPECT_EQ(symbols_of(dir.file("p.s.o")).find("Name: x"), std::string::npos);
  EXPECT_EQ(contents_and_relocs(dir.file("p.s.o"), {".data"}), contents_and_relocs(dir.file("p.s.mc.o"), {".data"}));
  expect_messages({
      {"local_equate_of_common", {}, "",
       "x.s: Assembler messages:\nx.s:4: Error: Local symbol `x' can't be equated to common symbol `c'\n", 1,
       ".data\nx = c\n.long x\n.comm c,4\n"},
  });
}

}  // namespace
}  // namespace ixo::test
