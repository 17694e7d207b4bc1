// The ELF back end: section flags, types, merge sections, groups and the section stack,
// checked with llvm-readobj and eu-elflint; a hand-written program links and runs.
#include <unistd.h>

#include <cstring>

#include <gtest/gtest.h>

#include "tests/as/as_util.h"

namespace ixo::test {
namespace {


// "Name Type Flags EntSize" of every section llvm-readobj lists.
std::string section_table(const std::string& object) {
  std::string out = readobj(object, {"--sections"}), table;
  for (size_t at = 0; (at = out.find("    Name: ", at)) != std::string::npos; ++at) {
    auto field = [&](const char* key) {
      size_t k = out.find(key, at);
      size_t e = out.find('\n', k);
      return out.substr(k + strlen(key), e - k - strlen(key));
    };
    std::string name = field("Name: ");
    name = name.substr(0, name.find(' '));
    std::string type = field("Type: ");
    type = type.substr(0, type.find(' '));
    std::string flags = field("Flags [ (");
    flags = flags.substr(0, flags.find(')'));
    table += name + " " + type + " " + flags + " " + field("EntrySize: ") + "\n";
  }
  return table;
}

TEST(AsElf, SectionsFlagsTypesAndStack) {
  ScratchDir dir;
  RunResult r = assemble(dir, "x.s",
                         "\t.section .rodata.str,\"aMS\",@progbits,1\n\t.asciz \"abc\"\n"
                         "\t.section .mybss,\"aw\",@nobits\n\t.zero 16\n"
                         "\t.section .tdata,\"awT\",@progbits\n\t.long 1\n"
                         "\t.section .init_array,\"aw\",@init_array\n\t.long 0\n"
                         "\t.section .note.x,\"a\",@note\n\t.long 4, 4, 1\n\t.asciz \"ABC\"\n\t.long 0\n"
                         "\t.text\n\tnop\n"
                         "\t.pushsection .data.pushed,\"aw\"\n\t.byte 1\n\t.popsection\n\tnop\n"
                         "\t.section .data.prev,\"aw\"\n\t.byte 2\n\t.previous\n\tret\n"
                         "\t.section .text.g,\"axG\",@progbits,grp,comdat\n\tret\n");
  ASSERT_EQ(r.status, 0) << r.err;
  std::string table = section_table(dir.file("x.s.o"));
  for (const char* row : {".rodata.str SHT_PROGBITS 0x32 1", ".mybss SHT_NOBITS 0x3 0", ".tdata SHT_PROGBITS 0x403 0",
                          ".init_array SHT_INIT_ARRAY 0x3 0", ".note.x SHT_NOTE 0x2 0", ".text SHT_PROGBITS 0x6 0",
                          ".text.g SHT_PROGBITS 0x206 0", "grp SHT_GROUP 0x0 4"})
    EXPECT_NE(table.find(row), std::string::npos) << row << "\n" << table;
  EXPECT_EQ(section_bytes(dir.file("x.s.o"), ".text"), "90 90 c3");
  RunResult lint = run_tool("/usr/bin/eu-elflint", {dir.file("x.s.o")}, dir.path());
  // eu-elflint knows the owners of its own notes only; ABC is the one complaint allowed.
  EXPECT_EQ(lint.out, "section [ 9] '.note.x': unknown object file note type 1 with owner name 'ABC' at offset 20\n");
}

// The stack-note line clang writes at the end of every assembly file: the section's name
// is its own family's.
std::string clang_stack_note_line(const ScratchDir& dir) {
  dir.write("empty.c", "int x;\n");
  RunResult c = run_tool("/usr/bin/clang", {"-m32", "-S", "-o", "-", "empty.c"}, dir.path());
  EXPECT_EQ(c.status, 0) << c.err;
  size_t at = c.out.find("\t.section\t\".note.");
  EXPECT_NE(at, std::string::npos) << c.out;
  if (at == std::string::npos) return "";
  return c.out.substr(at, c.out.find('\n', at) + 1 - at);
}

// The type a `.section` line gives: a new section keeps it (a ".note" name may carry any
// type, so clang's stack note stays progbits, entered once or twice), with a warning where
// the name says otherwise; a section that exists already, and the init/fini arrays, keep
// their own.
TEST(AsElf, SectionTypesGivenAndSpecial) {
  ScratchDir dir;
  std::string note = clang_stack_note_line(dir);
  ASSERT_NE(note.find(",\"\",@progbits\n"), std::string::npos) << note;
  std::string note_name = note.substr(strlen("\t.section\t\""), note.find(',') - 1 - strlen("\t.section\t\""));
  RunResult r = assemble(dir, "x.s",
                         note +
                         "\t.section .note.plain,\"a\"\n\t.long 0\n"
                         "\t.section .bss,\"aw\",@progbits\n"
                         "\t.section .init_array,\"aw\",@progbits\n\t.long 0\n"
                         "\t.section .text.n,\"ax\",@note\n\t.long 0\n"
                         "\t.section .mine,\"a\",@progbits\n\t.long 0\n"
                         "\t.section .mine,\"a\",@note\n" +
                         note);
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.err,
            "x.s: Assembler messages:\n"
            "x.s:4: Warning: ignoring incorrect section type for .bss\n"
            "x.s:5: Warning: ignoring incorrect section type for .init_array\n"
            "x.s:7: Warning: setting incorrect section type for .text.n\n"
            "x.s:11: Warning: ignoring changed section type for .mine\n");
  std::string table = section_table(dir.file("x.s.o"));
  for (std::string row : {note_name + " SHT_PROGBITS 0x0 0", std::string(".note.plain SHT_NOTE 0x2 0"),
                          std::string(".bss SHT_NOBITS 0x3 0"), std::string(".init_array SHT_INIT_ARRAY 0x3 0"),
                          std::string(".text.n SHT_NOTE 0x6 0"), std::string(".mine SHT_PROGBITS 0x2 0")})
    EXPECT_NE(table.find(row), std::string::npos) << row << "\n" << table;
}

// A ".stab" section names its string table ".stabstr" by its link and holds 12-byte
// entries, in the assembler's object and in a copy of it.
TEST(AsElf, StabSectionLinksItsStrings) {
  ScratchDir dir;
  RunResult r = assemble(dir, "x.s", "\t.stabs \"x.c\",100,0,0,0\n\t.text\n\tret\n");
  ASSERT_EQ(r.status, 0) << r.err;
  RunResult copy = run_tool(program_path("trasko"), {"x.s.o", "copy.o"}, dir.path());
  ASSERT_EQ(copy.status, 0) << copy.err;
  for (const char* object : {"x.s.o", "copy.o"}) {
    std::string out = readobj(dir.file(object), {"--sections"});
    auto field = [&](const std::string& section, const char* key) {
      size_t at = out.find("    Name: " + section + " ");
      size_t k = out.find(key, at);
      return at == std::string::npos ? std::string() : out.substr(k + strlen(key), out.find('\n', k) - k - strlen(key));
    };
    size_t index_at = out.rfind("Index: ", out.find("    Name: .stabstr "));
    std::string strings = out.substr(index_at + 7, out.find('\n', index_at) - index_at - 7);
    EXPECT_EQ(field(".stab", "Link: "), strings) << object << "\n" << out;
    EXPECT_EQ(field(".stab", "EntrySize: "), "12") << object;
  }
}

// A group member's relocations belong to the group: a linker that drops the group drops
// them with it.
TEST(AsElf, GroupsListTheirMembersRelocations) {
  ScratchDir dir;
  RunResult r = assemble(dir, "g.s",
                         "\t.section .text.f,\"axG\",@progbits,f,comdat\n\t.globl f\nf:\tcall ext\n\tret\n"
                         "\t.section .data.f,\"awG\",@progbits,f,comdat\n\t.long f\n");
  ASSERT_EQ(r.status, 0) << r.err;
  std::string groups = readobj(dir.file("g.s.o"), {"--section-groups"});
  size_t list = groups.find("Section(s) in group [");
  ASSERT_NE(list, std::string::npos) << groups;
  std::string members = groups.substr(list, groups.find(']', list) - list);
  for (const char* m : {".text.f (", ".rel.text.f (", ".data.f (", ".rel.data.f ("})
    EXPECT_NE(members.find(m), std::string::npos) << m << "\n" << members;
  EXPECT_NE(section_table(dir.file("g.s.o")).find(".rel.text.f SHT_REL 0x200 8"), std::string::npos);
  RunResult lint = run_tool("/usr/bin/eu-elflint", {"--strict", dir.file("g.s.o")}, dir.path());
  EXPECT_EQ(lint.out, "No errors\n");
}

// write(2) through int $0x80, puts through the PLT, and a jump table in .rodata.
const char kProgram[] =
    "\t.text\n"
    "\t.globl main\n"
    "main:\n"
    "\tpushl %ebx\n"
    "\tcall 1f\n"
    "1:\tpopl %ebx\n"
    "\taddl $_GLOBAL_OFFSET_TABLE_+[.-1b], %ebx\n"
    "\tmovl $4, %eax\n"
    "\tmovl $1, %ebx\n"
    "\tcall 2f\n"
    "2:\tpopl %ecx\n"
    "\taddl $msg-2b, %ecx\n"
    "\tmovl $len, %edx\n"
    "\tint $0x80\n"
    "\tcall 3f\n"
    "3:\tpopl %ebx\n"
    "\taddl $_GLOBAL_OFFSET_TABLE_+[.-3b], %ebx\n"
    "\tmovl $2, %eax\n"
    "\tmovl table@GOTOFF(%ebx,%eax,4), %eax\n"
    "\taddl %ebx, %eax\n"
    "\tjmp *%eax\n"
    "case0:\tleal zero@GOTOFF(%ebx), %eax\n\tjmp done\n"
    "case1:\tleal one@GOTOFF(%ebx), %eax\n\tjmp done\n"
    "case2:\tleal two@GOTOFF(%ebx), %eax\n"
    "done:\tsubl $12, %esp\n"
    "\tpushl %eax\n"
    "\tcall puts@PLT\n"
    "\taddl $16, %esp\n"
    "\txorl %eax, %eax\n"
    "\tpopl %ebx\n"
    "\tret\n"
    "\t.section .rodata\n"
    "\t.p2align 2\n"
    "table:\t.long case0@GOTOFF, case1@GOTOFF, case2@GOTOFF\n"
    "msg:\t.ascii \"by int 0x80\\n\"\n"
    "\tlen = . - msg\n"
    "zero:\t.asciz \"zero\"\n"
    "one:\t.asciz \"one\"\n"
    "two:\t.asciz \"two\"\n"
    "\t.section .note.REZ-stack,\"\",@progbits\n";

// What clang's C++20 output adds: the 'e' flag (SHF_EXCLUDE) and the linker-options
// section type. Another unknown flag letter ends the run; an unknown type only warns.
TEST(AsElf, ExcludedLinkerOptionsAndUnknownFlags) {
  ScratchDir dir;
  RunResult r = assemble(dir, "x.s", "\t.section \".linker-options\",\"e\",@llvm_linker_options\n");
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.err, "");
  EXPECT_NE(section_table(dir.file("x.s.o")).find(".linker-options SHT_LLVM_LINKER_OPTIONS 0x80000000 0\n"),
            std::string::npos)
      << section_table(dir.file("x.s.o"));
  r = assemble(dir, "t.s", "\t.section .foo,\"a\",@fancy\n\t.byte 1\n");
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.err, "t.s: Assembler messages:\nt.s:1: Warning: unrecognized section type\n");
  r = assemble(dir, "f.s", "\t.section .foo,\"aq\"\n");
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, "f.s: Assembler messages:\nf.s:1: Fatal error: Bad .section directive: want a,w,x,M,S,G,T in string\n");
  EXPECT_NE(access(dir.file("f.s.o").c_str(), F_OK), 0);
}

TEST(AsElf, HandWrittenProgramRunsPieAndNot) {
  for (const char* link : {"-no-pie", "-pie"}) {
    SCOPED_TRACE(link);
    ScratchDir dir;
    RunResult r = assemble(dir, "p.s", kProgram);
    ASSERT_EQ(r.status, 0) << r.err;
    RunResult l = run_tool("/usr/bin/clang", {"-m32", "-fuse-ld=lld", link, "-o", "p", "p.s.o"}, dir.path());
    ASSERT_EQ(l.status, 0) << l.err;
    RunResult p = run_tool(dir.file("p"), {}, dir.path());
    EXPECT_EQ(p.out, "by int 0x80\ntwo\n");
    EXPECT_EQ(p.status, 0);
  }
}

TEST(AsElf, RelocationSuffixes) {
  ScratchDir dir;
  std::string src =
      "\t.text\n"
      "\tcall f@PLT\n"
      "\tmovl x@GOT(%ebx), %eax\n"
      "\tleal x@GOTOFF(%ebx), %eax\n"
      "\tleal t@TLSGD(,%ebx,1), %eax\n"
      "\tmovl %gs:t@NTPOFF, %eax\n"
      "\tmovl t@GOTNTPOFF(%ebx), %eax\n"
      "\tmovl t@INDNTPOFF, %eax\n"
      "\tleal t@TLSLDM(%ebx), %eax\n"
      "\tleal t@DTPOFF(%eax), %eax\n"
      "\tmovl $t@TPOFF, %eax\n"
      "\taddl $_GLOBAL_OFFSET_TABLE_, %ebx\n"
      "\t.data\n"
      "\t.long x@GOTOFF, x - _GLOBAL_OFFSET_TABLE_\n";
  RunResult r = assemble(dir, "x.s", src);
  ASSERT_EQ(r.status, 0) << r.err;
  std::string relocs = contents_and_relocs(dir.file("x.s.o"), {});
  for (const char* kind : {"R_386_PLT32 f", "R_386_GOT32 x", "R_386_GOTOFF x", "R_386_TLS_GD t", "R_386_TLS_LE_32 t",
                           "R_386_TLS_GOTIE t", "R_386_TLS_IE t", "R_386_TLS_LDM t", "R_386_TLS_LDO_32 t",
                           "R_386_TLS_LE t", "R_386_GOTPC _GLOBAL_OFFSET_TABLE_"})
    EXPECT_NE(relocs.find(kind), std::string::npos) << kind << "\n" << relocs;
  EXPECT_NE(relocs.find("0x4 R_386_GOTOFF x"), std::string::npos) << relocs;
  // The call's field holds -4 for the PLT relocation, in place.
  EXPECT_EQ(section_bytes(dir.file("x.s.o"), ".text").substr(0, 14), "e8 fc ff ff ff");
}

// More sections than the section-header fields can number (0xff00 and up): each section
// starts with a small frag block, so a 32-bit assembler takes them from source; the
// extended counts and the symbol's extended section index are written.
TEST(AsElf, ManySectionsFromSource) {
  std::string src;
  for (int i = 0; i < 65300; ++i)
    src += ".section .s" + std::to_string(i) + ",\"a\"\n.byte " + std::to_string(i & 255) + "\n";
  src += "last:\t.byte 7\n";
  ScratchDir dir;
  RunResult r = assemble(dir, "x.s", src);
  ASSERT_EQ(r.status, 0) << r.err;
  std::string header = readobj(dir.file("x.s.o"), {"-h"});
  EXPECT_NE(header.find("SectionHeaderCount: 0 (65308)"), std::string::npos) << header;
  EXPECT_NE(header.find("StringTableSectionIndex: 65535 (65304)"), std::string::npos) << header;
  EXPECT_EQ(section_bytes(dir.file("x.s.o"), ".s65299"), "13 07");
  EXPECT_EQ(section_bytes(dir.file("x.s.o"), ".s256"), "00");
  EXPECT_NE(symbol_entry(readobj(dir.file("x.s.o"), {"-s"}), "last").find("Section: .s65299 (0xFF17)"),
            std::string::npos);
  RunResult lint = run_tool("/usr/bin/eu-elflint", {dir.file("x.s.o")}, dir.path());
  EXPECT_EQ(lint.out, "No errors\n");
}

}  // namespace
}  // namespace ixo::test
