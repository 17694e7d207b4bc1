// The ELF directive table row by row: each directive on a small source, its effect read
// back with llvm-readobj, and the errors of the ones that take names.
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <sstream>

#include "tests/as/as_util.h"

namespace ixo::test {
namespace {

struct directive_case {
  const char* name;
  const char* source;
  std::vector<std::string> readobj_options;
  std::vector<std::string> expected;  // each found in llvm-readobj's output
};

TEST(AsElfDirectives, EveryRowOfTheTable) {
  const directive_case cases[] = {
      {"2byte 4byte 8byte", "\t.data\n\t.2byte 0x1234\n\t.4byte 0x12345678\n\t.8byte 0x1122334455667788\n",
       {"-x", ".data"},
       {"34127856 34128877 66554433 2211"}},
      {"sect and section.s", "\t.sect .rodata.a\n\t.byte 1\n\t.section.s .rodata.b\n\t.byte 2\n\t.sect.s .rodata.c\n",
       {"-S"},
       {"Name: .rodata.a (", "Name: .rodata.b (", "Name: .rodata.c ("}},
      // Subsection 1 follows subsection 0 whatever the order of the source.
      {"subsection", "\t.text\n\t.subsection 1\n\t.byte 0xc3\n\t.subsection 0\n\t.byte 0x90\n\t.previous\n\t.byte 0xcc\n",
       {"-x", ".text"},
       {"90c3cc"}},
      {"common", "\t.common c, 8, 4\n", {"-s"}, {"Name: c (", "Value: 0x4", "Size: 8", "Type: Object", "Section: Common"}},
      {"tls_common", "\t.tls_common t, 8, 4\n", {"-s"}, {"Name: t (", "Type: TLS", "Section: Common"}},
      // A note of the string, no descriptor, type 1, padded to a word.
      {"version", "\t.version \"hello\"\n", {"-S", "-x", ".note"},
       {"Type: SHT_NOTE", "06000000 00000000 01000000 68656c6c", "0x00000010 6f000000"}},
      // A defined symbol gets a second one of its versioned name, of the same type and
      // size; "@@@" renames; an undefined one is renamed.
      {"symver",
       "\t.globl f\n\t.type f,@function\nf:\tret\n\t.size f, 1\n\t.symver f, f@@V2\n"
       "\t.globl g\ng:\tret\n\t.symver g, g@@@V1\n\tcall u\n\t.symver u, u@V1\n\t.symver u, u@V1\n",
       {"-s", "-r"},
       {"Name: f (", "Name: f@@V2 (", "Name: g@@V1 (", "Name: u@V1 (", "R_386_PC32 u@V1"}},
      // The entry's record carries the slot's offset in its address, wherever the
      // directive stands.
      {"vtable", "\t.data\nvt:\t.long 0, 0\n\t.vtable_inherit vt, base\n\t.vtable_entry vt, 4\n"
       "\t.vtable_inherit vt, 0\n",
       {"-r", "--expand-relocs"},
       {"Type: Unknown (250)\n      Symbol: base", "Offset: 0x4\n      Type: Unknown (251)\n      Symbol: vt"}},
      {"vtable_entry_in_code", "\t.data\nvt:\t.long 0, 0, 0, 0\n\t.text\n\tmovl vt, %eax\n\t.vtable_entry vt, 12\n",
       {"-r", "--expand-relocs"},
       {"Offset: 0xC\n      Type: Unknown (251)\n      Symbol: vt"}},
  };
  for (const directive_case& c : cases) {
    SCOPED_TRACE(c.name);
    ScratchDir dir;
    RunResult r = assemble(dir, "x.s", c.source);
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "");
    std::string listing = readobj(dir.file("x.s.o"), c.readobj_options);
    for (const std::string& e : c.expected) EXPECT_NE(listing.find(e), std::string::npos) << e << "\n" << listing;
  }
  // .symver of a symbol never used leaves nothing behind.
  ScratchDir dir;
  ASSERT_EQ(assemble(dir, "x.s", "\t.symver unused, unused@V1\n").status, 0);
  EXPECT_EQ(readobj(dir.file("x.s.o"), {"-s"}).find("unused"), std::string::npos);
}

TEST(AsElfDirectives, LineSetsTheLogicalLine) {
  expect_messages({
      {"line", {}, "", "a.c: Assembler messages:\na.c:40: Error: .err encountered\n", 1,
       ".linefile 1 \"a.c\"\n.line 40\n.err\n"},
  });
}

TEST(AsElfDirectives, Errors) {
  auto error = [](int line, const std::string& text) {
    return "x.s: Assembler messages:\nx.s:" + std::to_string(line) + ": Error: " + text + "\n";
  };
  expect_messages({
      {"symver_comma", {}, "", error(1, "expected comma after name in .symver"), 1, ".symver foo\n"},
      {"symver_version", {}, "", error(1, "missing version name in `bar' for symbol `foo'"), 1, ".symver foo, bar\n"},
      {"symver_twice", {}, "", error(2, "multiple versions [`foo@B'|`foo@A'] for symbol `foo'"), 1,
       ".symver foo, foo@A\n.symver foo, foo@B\n"},
      {"symver_default_undefined", {}, "",
       error(2, "invalid attempt to declare external version name as default in symbol `u@@A'"), 1,
       ".symver u, u@@A\ncall u\n"},
      {"version_string", {}, "", error(1, "expected quoted string"), 1, ".version foo\n"},
      {"vtable_entry_comma", {}, "", error(1, "expected comma after name in .vtable_entry"), 1, ".vtable_entry a\n"},
      {"vtable_inherit_child", {}, "", error(1, "expected `a' to have already been set for .vtable_inherit"), 1,
       ".vtable_inherit a, b\n"},
      {"vtable_inherit_comma", {}, "", error(2, "expected comma after name in .vtable_inherit"), 1,
       "a: .long 0\n.vtable_inherit a b\n"},
  });
}

// .section warns where a new section's attributes go beyond its conventional name's,
// and where a re-opened section is given other attributes or another entity size (it
// keeps the first ones); the "#word" attribute form, which only unscrubbed input keeps.
TEST(AsElfDirectives, SectionAttributeChecks) {
  auto warning = [](int line, const std::string& text) {
    return "x.s: Assembler messages:\nx.s:" + std::to_string(line) + ": Warning: " + text + "\n";
  };
  auto error = [](int line, const std::string& text) {
    return "x.s: Assembler messages:\nx.s:" + std::to_string(line) + ": Error: " + text + "\n";
  };
  expect_messages({
      {"new_incorrect", {}, "", warning(1, "setting incorrect section attributes for .rodata"), 0,
       ".section .rodata,\"aw\"\n"},
      {"code_in_data", {}, "", warning(1, "setting incorrect section attributes for .data.q"), 0,
       ".section .data.q,\"ax\"\n"},
      {"allowed_liberties", {}, "", "", 0,
       ".section .rodata.str,\"aMS\",@progbits,1\n.section .note.x,\"a\",@note\n"
       ".section .text.g,\"axG\",@progbits,g,comdat\n.section .data.r,\"awG\",@progbits,r,comdat\n"},
      {"grouped", {}, "", "", 0, ".section .rodata,\"awG\",@progbits,g,comdat\n"},
      {"reopened_text", {}, "", warning(1, "ignoring changed section attributes for .text"), 0,
       ".section .text,\"aw\"\n"},
      {"reopened_attrs", {}, "", warning(2, "ignoring changed section attributes for .foo"), 0,
       ".section .foo,\"a\"\n.section .foo,\"aw\"\n"},
      {"reopened_same", {}, "", "", 0, ".section .foo,\"a\"\n.text\n.section .foo,\"a\"\n.section .foo\n"},
      {"reopened_entsize", {}, "", warning(2, "ignoring changed section entity size for .m"), 0,
       ".section .m,\"aM\",@progbits,4\n.section .m,\"aM\",@progbits,8\n"},
      {"word_not_hash", {}, "", error(1, "character following name is not '#'"), 1, ".section .foo,xx\n"},
      {"word_unknown", {"-f"}, "", warning(2, "unrecognized section attribute"), 0,
       "#NO_APP\n.section .foo,#alloc,#bogus\n"},
      {"size_missing", {}, "", error(2, "missing expression in .size directive"), 1, "x: nop\n.size x,\n"},
  });
  ScratchDir dir;
  std::ofstream(dir.file("w.s")) << "#NO_APP\n.section .w,#alloc,#write\n.long 1\n.section .m,\"aM\",@progbits,4\n"
                                    ".section .m,\"aM\",@progbits,8\n.section .foo,\"a\"\n.section .foo,\"aw\"\n";
  RunResult r = run_as(dir, {"-f", "-o", "w.o", "w.s"});
  ASSERT_EQ(r.status, 0) << r.err;
  std::string sections = readobj(dir.file("w.o"), {"--sections"});
  auto section = [&](const std::string& name) {
    size_t at = sections.find("Name: " + name + " (");
    return at == std::string::npos ? std::string() : sections.substr(at, 400);
  };
  EXPECT_NE(section(".w").find("SHF_WRITE"), std::string::npos) << sections;
  EXPECT_NE(section(".w").find("SHF_ALLOC"), std::string::npos) << sections;
  EXPECT_NE(section(".m").find("EntrySize: 4"), std::string::npos) << sections;
  EXPECT_EQ(section(".foo").find("SHF_WRITE"), std::string::npos) << sections;
}

// A section is found by its name and its group: three groups of one section name are
// three sections, and .text in a group is not the plain .text. Two objects made so link,
// each group kept once, as llvm-mc's do; main returns f1() + f2() + f3() = 6.
TEST(AsElfDirectives, SectionsOfDifferentGroups) {
  auto comdat = [](int n) {
    std::string f = "f" + std::to_string(n);
    return "\t.section .text.f,\"axG\",@progbits," + f + ",comdat\n\t.globl " + f + "\n" + f + ":\tmovl $" +
           std::to_string(n) + ", %eax\n\tret\n";
  };
  std::string common = comdat(1) + comdat(2) + comdat(3) + "\t.text\n\tnop\n\t.section .text,\"axG\",@progbits,g,comdat\n\tret\n";
  std::string a = common + "\t.text\n\t.globl main\nmain:\tcall f1\n\tmovl %eax, %ecx\n\tcall f2\n\taddl %eax, %ecx\n"
                           "\tcall f3\n\taddl %ecx, %eax\n\tret\n";
  ScratchDir dir;
  RunResult r = assemble(dir, "a.s", a);
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.err, "");
  ASSERT_EQ(assemble(dir, "b.s", common).status, 0);
  ASSERT_TRUE(assemble_peer(dir, "a.s", a));
  // Each group with its one member, in the peer's order.
  auto groups = [](const std::string& object) {
    std::istringstream in(readobj(object, {"--section-groups"}));
    std::string line, out;
    while (std::getline(in, line))
      if (line.find("Signature:") != std::string::npos || line.find("    .text") != std::string::npos)
        out += line.substr(0, line.find(" (")) + "\n";
    return out;
  };
  EXPECT_EQ(groups(dir.file("a.s.o")), groups(dir.file("a.s.mc.o")));
  EXPECT_EQ(groups(dir.file("a.s.o")),
            "    Signature: f1\n      .text.f\n    Signature: f2\n      .text.f\n    Signature: f3\n      .text.f\n"
            "    Signature: g\n      .text\n");
  EXPECT_EQ(link_and_run(dir, "p", {"a.s.o", "b.s.o"}), 6);
}

// The flags of .section: a name of no known kind without a flag string is read-only
// data, as are the debugging sections; a quoted type names the type; a negative merge
// entity size drops the merge; .ident's section is read-only; an empty section stack and
// nothing before .previous are warnings; a .size that is no difference is refused.
TEST(AsElfDirectives, SectionFlagsAndStack) {
  ScratchDir dir;
  RunResult r = assemble(dir, "x.s",
                         ".section .datax\n.long 1\n.section .debug_foo\n.long 2\n.section .n1,\"a\",\"note\"\n"
                         ".section .p1,\"a\",\"progbits\"\n.section .m1,\"aM\",@progbits,-1\n.long 3\n.ident \"hi\"\n");
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.err, "x.s: Assembler messages:\nx.s:7: Warning: invalid merge entity size\n");
  std::string sections = readobj(dir.file("x.s.o"), {"--sections"});
  auto section = [&](const std::string& name) {
    size_t at = sections.find("Name: " + name + " (");
    if (at == std::string::npos) return std::string();
    size_t end = sections.find("Name: ", at + 6);
    std::string s = sections.substr(at, end - at), out;
    for (const char* key : {"Type: ", "SHF_", "EntrySize: "})
      for (size_t k = s.find(key); k != std::string::npos; k = s.find(key, k + 1))
        out += s.substr(k, s.find_first_of(" \n", k + strlen(key)) - k) + ";";
    return out;
  };
  EXPECT_EQ(section(".datax"), "Type: SHT_PROGBITS;EntrySize: 0;");
  EXPECT_EQ(section(".debug_foo"), "Type: SHT_PROGBITS;EntrySize: 0;");
  EXPECT_EQ(section(".n1"), "Type: SHT_NOTE;SHF_ALLOC;EntrySize: 0;");
  EXPECT_EQ(section(".p1"), "Type: SHT_PROGBITS;SHF_ALLOC;EntrySize: 0;");
  EXPECT_EQ(section(".m1"), "Type: SHT_PROGBITS;SHF_ALLOC;EntrySize: 0;");
  EXPECT_EQ(section(".comment"), "Type: SHT_PROGBITS;EntrySize: 0;");
  EXPECT_EQ(section_bytes(dir.file("x.s.o"), ".comment"), "00 68 69 00");
  auto warning = [](int line, const std::string& text) {
    return "x.s: Assembler messages:\nx.s:" + std::to_string(line) + ": Warning: " + text + "\n";
  };
  expect_messages({
      {"pop_empty", {}, "", warning(1, ".popsection without corresponding .pushsection; ignored"), 0, ".popsection\n"},
      {"previous_nothing", {}, "", warning(1, ".previous without corresponding .section; ignored"), 0, ".previous\n"},
      {"size_sum", {}, "", "x.s: Assembler messages:\nx.s:2: Error: .size expression too complicated to fix up\n", 1,
       "f: ret\n.size f, a+b\n"},
      {"size_difference", {}, "", "", 0, "f: ret\n.Lend:\n.size f, .Lend-f\n.size g, n\nn = 4\ng:\n"},
  });
}

}  // namespace
}  // namespace ixo::test
