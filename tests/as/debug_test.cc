// DWARF line rows and call-frame information: the bytes of the simple cases equal
// llvm-mc's, the line-advance encodings of the edge cases, and the messages.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <sstream>

#include "tests/as/as_util.h"

namespace ixo::test {
namespace {

// The 300-byte fill puts the target of "jmp 1f" beyond a short jump, so the jump takes 5 bytes.
// The advance from .cfi_def_cfa_register to .cfi_def_cfa is then 5 + 300 + 1 = 306 bytes, known
// only after relaxation. The second procedure goes through directives that add instructions
// without moving the location.
TEST(AsCfi, SameAsPeerIncludingRelaxedAdvances) {
  const std::string src =
      "\t.text\n"
      "f:\t.cfi_startproc\n"
      "\tpushl %ebp\n"
      "\t.cfi_def_cfa_offset 8\n"
      "\t.cfi_offset %ebp, -8\n"
      "\tmovl %esp, %ebp\n"
      "\t.cfi_def_cfa_register %ebp\n"
      "\tjmp 1f\n"
      "\t.fill 300, 1, 0x90\n"
      "1:\tpopl %ebp\n"
      "\t.cfi_def_cfa %esp, 4\n"
      "\tret\n"
      "\t.cfi_endproc\n"
      "g:\t.cfi_startproc\n"
      "\tpushl %ebx\n"
      "\t.cfi_adjust_cfa_offset 4\n"
      "\t.cfi_rel_offset %ebx, 0\n"
      "\t.cfi_remember_state\n"
      "\t.cfi_restore %ebx\n"
      "\t.cfi_restore_state\n"
      "\t.cfi_escape 0x2e, 0x10\n"
      "\t.cfi_undefined %esi\n"
      "\t.cfi_same_value %edi\n"
      "\t.cfi_register %eax, %ecx\n"
      "\tpopl %ebx\n"
      "\tret\n"
      "\t.cfi_endproc\n";
  ScratchDir dir;
  RunResult r = assemble(dir, "x.s", src);
  ASSERT_EQ(r.status, 0) << r.err;
  ASSERT_TRUE(assemble_peer(dir, "x.s", src));
  // Relocations are compared along with the bytes, since the addresses of the procedures are left
  // to them. The prefix checked next is one whole CIE: its length field says 0x14 = 20, plus the 4
  // bytes of the field itself, and 24 bytes print as 24 * 3 - 1 = 71 characters.
  EXPECT_EQ(contents_and_relocs(dir.file("x.s.o"), {".eh_frame"}), contents_and_relocs(dir.file("x.s.mc.o"), {".eh_frame"}));
  // The two procedures share one CIE: def_cfa esp+4 and the return address at cfa-4.
  EXPECT_EQ(section_bytes(dir.file("x.s.o"), ".eh_frame").substr(0, 71),
            "14 00 00 00 00 00 00 00 01 7a 52 00 01 7c 08 01 1b 0c 04 04 88 01 00 00");
}

// .cfi_sections picks the sections the call frames go to. clang asks for .debug_frame
// alone when it writes no unwind tables: our .debug_frame (CIE version 1) gives the same
// instructions and unwind rows as clang's for every function.
TEST(AsCfi, SectionsDirectiveAndDebugFrame) {
  ScratchDir dir;
  // An absolute path, because clang runs in the scratch directory and would not find the fixture
  // by a relative one.
  const std::string source = std::string(IXO_SOURCE_DIR) + "/tests/as/fixtures/records.c";
  ASSERT_EQ(run_tool("/usr/bin/clang",
                     {"-m32", "-O2", "-gdwarf-4", "-fno-asynchronous-unwind-tables", "-fno-pie", "-S", "-o", "p.s", source},
                     dir.path())
                .status,
            0);
  // Makes sure the input still holds the directive under test; without it the comparison below
  // would say nothing about .cfi_sections.
  ASSERT_NE(read_file(dir.file("p.s")).find(".cfi_sections .debug_frame"), std::string::npos);
  RunResult r = run_as(dir, {"-o", "p.o", "p.s"});
  ASSERT_EQ(r.status, 0) << r.err;
  // The reference object comes from the same p.s, so any difference in the unwind rules is due to
  // the assembler and not to code generation.
  ASSERT_EQ(run_tool("/usr/bin/clang", {"-m32", "-c", "-o", "ref.o", "p.s"}, dir.path()).status, 0);
  // Reduces a dump to what must agree between the two objects. Of a line with " pc=" only the part
  // from there on is kept, which drops the offsets before it; they depend on the section's layout.
  // Call-frame instructions are kept except DW_CFA_nop, which is mere padding, and so are the
  // unwind rows, which start with an address.
  auto rules = [&](const std::string& object) {
    std::istringstream in(run_tool("/usr/bin/llvm-dwarfdump", {"--debug-frame", object}, dir.path()).out);
    std::string out;
    for (std::string line; std::getline(in, line);) {
      size_t pc = line.find(" pc=");
      if (pc != std::string::npos) out += line.substr(pc) + "\n";
      else if ((line.rfind("  DW_CFA", 0) == 0 && line.find("DW_CFA_nop") == std::string::npos) ||
               line.rfind("  0x", 0) == 0)
        out += line + "\n";
    }
    return out;
  };
  std::string ours = rules(dir.file("p.o"));
  // Two empty dumps would compare equal, so at least one function has to be present first.
  EXPECT_NE(ours.find("pc="), std::string::npos);
  EXPECT_EQ(ours, rules(dir.file("ref.o")));
  // With .debug_frame alone requested, neither .eh_frame nor its relocation section may appear;
  // the bare substring catches both names.
  EXPECT_EQ(readobj(dir.file("p.o"), {"-S"}).find(".eh_frame"), std::string::npos);

  const std::string proc = "\t.text\nf:\t.cfi_startproc\n\tpushl %ebp\n\t.cfi_def_cfa_offset 8\n\tret\n\t.cfi_endproc\n";
  r = assemble(dir, "both.s", "\t.cfi_sections .eh_frame, .debug_frame\n" + proc);
  ASSERT_EQ(r.status, 0) << r.err;
  std::string sections = readobj(dir.file("both.s.o"), {"-S"});
  // The "Name: " before and the " (" after make this the section itself, not .rel.eh_frame.
  EXPECT_NE(sections.find("Name: .eh_frame ("), std::string::npos);
  // The bytes checked next are again one whole CIE: a length of 0x10 = 16 plus its own 4 bytes
  // makes 20, printed as 20 * 3 - 1 = 59 characters.
  EXPECT_NE(sections.find("Name: .debug_frame ("), std::string::npos);
  // The .debug_frame CIE: id 0xffffffff, version 1, empty augmentation, code and data
  // alignment, return column, def_cfa esp+4, the return address at cfa-4.
  EXPECT_EQ(section_bytes(dir.file("both.s.o"), ".debug_frame").substr(0, 59),
            "10 00 00 00 ff ff ff ff 01 00 01 7c 08 0c 04 04 88 01 00 00");
  r = assemble(dir, "bad.s", "\t.cfi_sections .text\n");
  EXPECT_EQ(r.err, "bad.s: Assembler messages:\nbad.s:1: Error: bad .cfi_sections directive\n");
}

// Call frames a source writes itself: each DW_CFA_advance_loc4 with its 4-byte advance
// shrinks to the smallest form (advance_loc in the opcode, advance_loc1/2; across the
// relaxed jump after relaxation), so the unwind rows stay those llvm-mc's object gives.
TEST(AsCfi, SourceWrittenEhFrameShrinks) {
  // Each ".byte 0x4" followed by a .long is one DW_CFA_advance_loc4. The first three advances are
  // label differences: 1 byte for pushl, 2 for movl, and 306 for the long jump, the fill and popl.
  // The last two, 5 and 300, are plain constants, so both kinds of operand are covered. The
  // lengths at the head of the CIE and FDE are label differences too, and have to follow when the
  // advances shrink.
  const std::string src =
      "	.text\n"
      "	.globl f\n"
      "f:\n"
      ".LFB0:\n"
      "	pushl %ebp\n"
      ".LCFI0:\n"
      "	movl %esp, %ebp\n"
      ".LCFI1:\n"
      "	jmp 1f\n"
      "	.fill 300, 1, 0x90\n"
      "1:	popl %ebp\n"
      ".LCFI2:\n"
      "	ret\n"
      ".LFE0:\n"
      "	.section .eh_frame,\"a\",@progbits\n"
      ".Lframe1:\n"
      "	.long .LECIE1-.LSCIE1\n"
      ".LSCIE1:\n"
      "	.long 0x0\n"
      "	.byte 0x1\n"
      "	.string \"zR\"\n"
      "	.uleb128 0x1\n"
      "	.sleb128 -4\n"
      "	.byte 0x8\n"
      "	.uleb128 0x1\n"
      "	.byte 0x1b\n"
      "	.byte 0xc\n"
      "	.uleb128 0x4\n"
      "	.uleb128 0x4\n"
      "	.byte 0x88\n"
      "	.uleb128 0x1\n"
      "	.align 4\n"
      ".LECIE1:\n"
      ".LSFDE1:\n"
      "	.long .LEFDE1-.LASFDE1\n"
      ".LASFDE1:\n"
      "	.long .LASFDE1-.Lframe1\n"
      "	.long .LFB0-.\n"
      "	.long .LFE0-.LFB0\n"
      "	.uleb128 0x0\n"
      "	.byte 0x4\n"
      "	.long .LCFI0-.LFB0\n"
      "	.byte 0xe\n"
      "	.uleb128 0x8\n"
      "	.byte 0x85\n"
      "	.uleb128 0x2\n"
      "	.byte 0x4\n"
      "	.long .LCFI1-.LCFI0\n"
      "	.byte 0xd\n"
      "	.uleb128 0x5\n"
      "	.byte 0x4\n"
      "	.long .LCFI2-.LCFI1\n"
      "	.byte 0xc\n"
      "	.uleb128 0x4\n"
      "	.uleb128 0x4\n"
      "	.byte 0x4\n"
      "	.long 5\n"
      "	.byte 0x4\n"
      "	.long 300\n"
      "	.align 4\n"
      ".LEFDE1:\n"
      ;
  ScratchDir dir;
  RunResult r = assemble(dir, "x.s", src);
  ASSERT_EQ(r.status, 0) << r.err;
  ASSERT_TRUE(assemble_peer(dir, "x.s", src));
  // Keeps only the dump lines that begin with prefix: "  0x" picks the unwind rows, "
  // DW_CFA_advance" the advance instructions.
  auto dump = [&](const std::string& object, const std::string& prefix) {
    std::istringstream in(run_tool("/usr/bin/llvm-dwarfdump", {"--eh-frame", object}, dir.path()).out);
    std::string out;
    for (std::string line; std::getline(in, line);)
      if (line.rfind(prefix, 0) == 0) out += line + "\n";
    return out;
  };
  // Rows are compared instead of bytes: shrinking an advance changes its encoding, but must not
  // change the addresses at which the rules take effect.
  EXPECT_EQ(dump(dir.file("x.s.o"), "  0x"), dump(dir.file("x.s.mc.o"), "  0x"));
  EXPECT_EQ(dump(dir.file("x.s.o"), "  DW_CFA_advance"),
            "  DW_CFA_advance_loc: 1\n  DW_CFA_advance_loc: 2\n  DW_CFA_advance_loc2: 306\n"
            "  DW_CFA_advance_loc: 5\n  DW_CFA_advance_loc2: 300\n");
  // The FDE: length, CIE pointer, location, range, no augmentation, then 0x41 for the
  // one-byte advance and 0x45 for the constant 5.
  std::string bytes = section_bytes(dir.file("x.s.o"), ".eh_frame");
  // An advance up to 63 fits in the low six bits of the opcode, so 1, 2 and 5 become 41, 42 and
  // 45. Larger ones need an operand: 306 is 0x132, written low byte first as 03 32 01, and 300 is
  // 0x12c, written 03 2c 01. Between them stand the rules of the source, unchanged.
  EXPECT_NE(bytes.find("00 41 0e 08 85 02 42 0d 05 03 32 01 0c 04 04 45 03 2c 01 00"), std::string::npos) << bytes;
  // --traditional-format leaves the advances as written.
  r = assemble(dir, "t.s", src, {"--traditional-format"});
  ASSERT_EQ(r.status, 0) << r.err;
  // The same five distances as above, each still in the 4-byte form, which shows that only the
  // encoding depends on the option.
  EXPECT_EQ(dump(dir.file("t.s.o"), "  DW_CFA_advance"),
            "  DW_CFA_advance_loc4: 1\n  DW_CFA_advance_loc4: 2\n  DW_CFA_advance_loc4: 306\n"
            "  DW_CFA_advance_loc4: 5\n  DW_CFA_advance_loc4: 300\n");
}

// The three procedures need different CIEs: f is plain, g is marked as a signal frame, and h has a
// personality routine and a language-specific data area. An FDE must point at the CIE with its own
// properties, so sharing one among them would be wrong.
TEST(AsCfi, SignalFramePersonalityAndLsda) {
  const std::string src =
      "\t.text\n"
      "f:\t.cfi_startproc\n\tnop\n\t.cfi_endproc\n"
      "g:\t.cfi_startproc\n\t.cfi_signal_frame\n\tnop\n\t.cfi_endproc\n"
      "h:\t.cfi_startproc\n\t.cfi_personality 0x9b, pers\n\t.cfi_lsda 0x1b, lsda\n\tnop\n\t.cfi_endproc\n"
      "\t.data\nlsda:\t.long 0\n";
  ScratchDir dir;
  RunResult r = assemble(dir, "x.s", src);
  ASSERT_EQ(r.status, 0) << r.err;
  ASSERT_TRUE(assemble_peer(dir, "x.s", src));
  EXPECT_EQ(contents_and_relocs(dir.file("x.s.o"), {".eh_frame"}), contents_and_relocs(dir.file("x.s.mc.o"), {".eh_frame"}));
  RunSpec dump;
  dump.program = "/usr/bin/llvm-dwarfdump";
  dump.args = {"--eh-frame", dir.file("x.s.o")};
  // The dump spells out the augmentation strings: the S of "zRS" marks the signal frame, and the P
  // and L of "zPLR" stand for the personality and the LSDA.
  std::string out = run(dump).out;
  EXPECT_NE(out.find("Augmentation:          \"zRS\""), std::string::npos) << out;
  EXPECT_NE(out.find("Augmentation:          \"zPLR\""), std::string::npos) << out;
}

TEST(AsCfi, Messages) {
  expect_messages({
      {"outside_procedure", {}, "",
       "x.s: Assembler messages:\nx.s:1: Error: CFI instruction used without previous .cfi_startproc\n", 1,
       ".cfi_def_cfa_offset 8\n"},
      {"not_closed", {}, "",
       "x.s: Assembler messages:\nx.s:2: Error: previous CFI entry not closed (missing .cfi_endproc)\n"
       "x.s:3: Error: open CFI at the end of file; missing .cfi_endproc directive\n",
       1, ".cfi_startproc\n.cfi_startproc\nnop\n"},
      {"restore_without_remember", {}, "",
       "x.s: Assembler messages:\nx.s:2: Error: CFI state restore without previous remember\n", 1,
       ".cfi_startproc\n.cfi_restore_state\n.cfi_endproc\n"},
      {"bad_personality_encoding", {}, "",
       "x.s: Assembler messages:\nx.s:2: Error: invalid or unsupported encoding in .cfi_personality\n", 1,
       ".cfi_startproc\n.cfi_personality 0x01, x\n.cfi_endproc\n"},
      {"endproc_alone", {}, "",
       "x.s: Assembler messages:\nx.s:1: Error: .cfi_endproc without corresponding .cfi_startproc\n", 1, ".cfi_endproc\n"},
      {"save_offset_multiple", {}, "",
       "x.s: Assembler messages:\nx.s:2: Error: register save offset not a multiple of 4\n", 1,
       ".cfi_startproc\n.cfi_offset %ebp, -6\n.cfi_endproc\n"},
  });
}

// Returns the rows of the line table, one per line, or "" when the table has no sequence. A row is
// recognised by "0x" right after a line break. The copy starts behind that break and stops before
// the next one, which stays in place to introduce the following row.
std::string line_rows(const std::string& object) {
  RunSpec dump;
  dump.program = "/usr/bin/llvm-dwarfdump";
  dump.args = {"--debug-line", object};
  std::string out = run(dump).out, rows;
  for (size_t at = 0; (at = out.find("\n0x", at)) != std::string::npos; ++at)
    rows += out.substr(at + 1, out.find('\n', at + 1) - at - 1) + "\n";
  return rows;
}

TEST(AsDwarf, LineAdvanceEncodings) {
  // The first row: advance_line 9 and copy. Then 3 bytes and one line on: special opcode
  // 61; 2 bytes and 20 lines: advance_line 20 then 46; 20 bytes: const_add_pc then 60;
  // 300 bytes: advance_pc 0xac 0x02 then the special opcode for one line.
  ScratchDir dir;
  RunResult r = assemble(dir, "x.s",
                         "\t.file 1 \"a.c\"\n\t.text\n\t.loc 1 10\n\taddl $1, %eax\n\t.loc 1 11\n\tnop\n\tnop\n"
                         "\t.loc 1 31\n\tnop\n\t.fill 19, 1, 0x90\n\t.loc 1 31\n\tnop\n\t.fill 299, 1, 0x90\n"
                         "\t.loc 1 32\n\tnop\n");
  ASSERT_EQ(r.status, 0) << r.err;
  std::string line = section_bytes(dir.file("x.s.o"), ".debug_line");
  // The special opcodes fit 13 + (lines + 5) + 14 * bytes. One line and 3 bytes give 13 + 6 + 42 =
  // 61 (3d); no line and 2 bytes give 13 + 5 + 28 = 46 (2e). For 20 bytes, const_add_pc (08)
  // covers 17, and the remaining 3 give 13 + 5 + 42 = 60 (3c). After the explicit advance of 300,
  // one line and 0 bytes give 19 (13).
  EXPECT_NE(line.find("00 05 02 00 00 00 00 03 09 01 3d 03 14 2e 08 3c 02 ac 02 13 "), std::string::npos) << line;
}

// --debug-prefix-map rewrites the directories the debugging information records: of two
// mappings that both match, the later one given is tried first; the working directory
// (DW_AT_comp_dir under --gdwarf-2) is mapped too.
TEST(AsDwarf, DebugPrefixMapInLineDirectories) {
  ScratchDir dir;
  ASSERT_EQ(mkdir(dir.file("sub").c_str(), 0755), 0);
  write_file(dir.file("sub/a.s"), "\t.file 1 \"/build/x/f.c\"\n\t.file 2 \"/build/g.c\"\n\t.file 3 \"/other/h.c\"\n"
                                  "\t.text\n\t.loc 1 3\n\tnop\n\t.loc 2 4\n\tnop\n\t.loc 3 5\n\tnop\n");
  // "/build/x" matches both mappings. The later one, /build=/src, is applied first and gives
  // "/src/x", where the earlier one would have given "/y". "/other" matches neither and stays as
  // it is.
  RunResult r = run_as(dir, {"--debug-prefix-map", "/build/x=/y", "--debug-prefix-map", "/build=/src", "-o", "a.o",
                             "sub/a.s"});
  ASSERT_EQ(r.status, 0) << r.err;
  std::string lines = run_tool("/usr/bin/llvm-dwarfdump", {"--debug-line", dir.file("a.o")}, dir.path()).out;
  EXPECT_NE(lines.find("include_directories[  1] = \"/src/x\"\n"
                       "include_directories[  2] = \"/src\"\n"
                       "include_directories[  3] = \"/other\"\n"),
            std::string::npos)
      << lines;
  write_file(dir.file("sub/b.s"), "\t.text\n\tnop\n");
  // The scratch directory is the working directory here; mapping it to /work gives a fixed text to
  // look for, whatever the directory is called.
  r = run_as(dir, {"--gdwarf-2", "--debug-prefix-map", dir.path() + "=/work", "-o", "b.o", "sub/b.s"});
  ASSERT_EQ(r.status, 0) << r.err;
  std::string info = run_tool("/usr/bin/llvm-dwarfdump", {"--debug-info", dir.file("b.o")}, dir.path()).out;
  EXPECT_NE(info.find("DW_AT_comp_dir\t(\"/work\")"), std::string::npos) << info;
  // An argument without "=" names no mapping and ends the run with status 1. The message spells
  // the option as -fdebug-prefix-map, unlike the command line.
  RunResult bad = run_as(dir, {"--debug-prefix-map", "nothing", "-o", "c.o", "sub/b.s"});
  EXPECT_EQ(bad.status, 1);
  EXPECT_NE(bad.err.find("invalid argument 'nothing' to -fdebug-prefix-map"), std::string::npos) << bad.err;
}

TEST(AsDwarf, GdwarfOnHandWrittenCode) {
  ScratchDir dir;
  RunResult r = assemble(dir, "x.s", "\t.text\n\tnop\n\tnop\n\n\tret\n", {"--gdwarf-2"});
  ASSERT_EQ(r.status, 0) << r.err;
  std::string sections = readobj(dir.file("x.s.o"), {"--sections"});
  for (const char* s : {".debug_line", ".debug_info", ".debug_abbrev", ".debug_aranges"})
    EXPECT_NE(sections.find(std::string("Name: ") + s + " ("), std::string::npos) << s;
  // All the code is in one section, so a single address range describes the unit and no range list
  // is needed.
  EXPECT_EQ(sections.find(".debug_ranges"), std::string::npos);
  EXPECT_EQ(line_rows(dir.file("x.s.o")),
            "0x0000000000000000      2      0      1   0             0  is_stmt\n"
            "0x0000000000000001      3      0      1   0             0  is_stmt\n"
            "0x0000000000000002      5      0      1   0             0  is_stmt\n"
            "0x0000000000000003      5      0      1   0             0  is_stmt end_sequence\n");
  RunSpec dump;
  dump.program = "/usr/bin/llvm-dwarfdump";
  dump.args = {"--debug-info", dir.file("x.s.o")};
  std::string info = run(dump).out;
  EXPECT_NE(info.find("version = 0x0002"), std::string::npos) << info;
  EXPECT_NE(info.find("DW_AT_producer\t(\"Ixo AS "), std::string::npos) << info;
  EXPECT_NE(info.find("DW_AT_language\t(DW_LANG_Mips_Assembler)"), std::string::npos) << info;
  EXPECT_NE(info.find("DW_AT_name\t(\"x.s\")"), std::string::npos) << info;

  // Code in two sections: .debug_ranges instead of low and high pc.
  ScratchDir two;
  r = assemble(two, "x.s", "\t.text\n\tnop\n\t.section .text.b,\"ax\",@progbits\n\tret\n", {"--gdwarf-2"});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_NE(readobj(two.file("x.s.o"), {"--sections"}).find("Name: .debug_ranges ("), std::string::npos);
}

// A compiler's unit with data and no code: its .debug_info names the line table, which
// then holds the header and file table without a sequence, so the reference resolves.
TEST(AsDwarf, LineTableOfUnitWithoutCode) {
  ScratchDir dir;
  // The source only opens .debug_line and puts a label there, and its unit refers to that label.
  // There is no .loc and no instruction, so the reference itself has to make the assembler write
  // the table.
  RunResult r = assemble(dir, "x.s",
                         "\t.file \"t.c\"\n\t.file 1 \"/src\" \"t.c\"\n\t.data\n\t.globl t\nt:\n\t.long 7\n"
                         "\t.section .debug_abbrev,\"\",@progbits\n"
                         "\t.byte 1, 0x11, 0, 0x10, 0x06, 0x03, 0x08, 0, 0, 0\n"
                         "\t.section .debug_info,\"\",@progbits\n\t.long .Lend-.Lstart\n.Lstart:\n\t.short 2\n"
                         "\t.long .debug_abbrev\n\t.byte 4\n\t.uleb128 1\n\t.long .Lline_table_start0\n"
                         "\t.asciz \"t.c\"\n.Lend:\n"
                         "\t.section .debug_line,\"\",@progbits\n.Lline_table_start0:\n");
  ASSERT_EQ(r.status, 0) << r.err;
  // A clean verify run shows that the hand-written unit is well formed and its references hold;
  // the checks after it look at the table's contents.
  RunResult verify = run_tool("/usr/bin/llvm-dwarfdump", {"--verify", dir.file("x.s.o")}, dir.path());
  EXPECT_EQ(verify.status, 0) << verify.out;
  std::string lines = run_tool("/usr/bin/llvm-dwarfdump", {"--debug-line", dir.file("x.s.o")}, dir.path()).out;
  EXPECT_NE(lines.find("include_directories[  1] = \"/src\""), std::string::npos) << lines;
  EXPECT_NE(lines.find("name: \"t.c\""), std::string::npos) << lines;
  // The header and the file table are there, but without code there is no address to give a row
  // for.
  EXPECT_EQ(line_rows(dir.file("x.s.o")), "");
  // Plain data without debugging information still gets no line table.
  r = assemble(dir, "y.s", "\t.file 1 \"/src\" \"t.c\"\n\t.data\n\t.long 7\n");
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(readobj(dir.file("y.s.o"), {"--sections"}).find(".debug_line"), std::string::npos);
}

TEST(AsDwarf, Messages) {
  expect_messages({
      {"file_number_zero", {}, "", "x.s: Assembler messages:\nx.s:1: Error: file number less than one\n", 1,
       ".file 0 \"a.c\"\n"},
      {"file_twice", {}, "", "x.s: Assembler messages:\nx.s:2: Error: file number 1 already allocated\n", 1,
       ".file 1 \"a.c\"\n.file 1 \"b.c\"\n"},
      {"unassigned", {}, "", "x.s: Assembler messages:\nx.s:1: Error: unassigned file number 2\n", 1, ".loc 2 5\n"},
      {"unknown_subdirective", {}, "",
       "x.s: Assembler messages:\nx.s:2: Error: unknown .loc sub-directive `frob'\n", 1, ".file 1 \"a.c\"\n.loc 1 1 frob\n"},
      {"is_stmt_value", {}, "", "x.s: Assembler messages:\nx.s:2: Error: is_stmt value not 0 or 1\n", 1,
       ".file 1 \"a.c\"\n.loc 1 1 is_stmt 2\n"},
      // The view and discriminator operands compilers add.
      {"view_number", {}, "", "x.s: Assembler messages:\nx.s:2: Error: bad view number\n", 1,
       ".file 1 \"a.c\"\n.loc 1 1 view 5\nnop\n"},
      {"view_twice", {}, "", "x.s: Assembler messages:\nx.s:4: Error: symbol `.LVU1' is already defined\n", 1,
       ".file 1 \"a.c\"\n.loc 1 1 view .LVU1\nnop\n.loc 1 2 view .LVU1\nnop\n"},
      {"discriminator", {}, "", "x.s: Assembler messages:\nx.s:2: Error: discriminator less than zero\n", 1,
       ".file 1 \"a.c\"\n.loc 1 1 discriminator -1\nnop\n"},
  });
}

}  // namespace
}  // namespace ixo::test
