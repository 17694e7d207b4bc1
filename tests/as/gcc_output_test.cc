// Shapes of what GCC's front ends write (gcc -S, g++ -S) that clang never does: location
// views and discriminators on .loc, unique globals and indirect functions in .type, and
// call-site tables in a section placed before the code whose offsets they hold.
#include <gtest/gtest.h>

#include "tests/as/as_util.h"

namespace ixo::test {
namespace {

const std::string kFixtures = std::string(IXO_SOURCE_DIR) + "/tests/as/fixtures/";

// Rows at one address count their views 0, 1, 2...; a new address starts again at 0,
// across an alignment that pads (views 3, 4) and one that does not (view 6).
const char kViews[] =
    "\t.file 1 \"v.c\"\n"
    "\t.text\n"
    "f:\n"
    "\t.loc 1 1 0 view -0\n"
    "\t.loc 1 2 0 view .LVU1\n"
    "\tnop\n"
    "\t.loc 1 3 0 view .LVU2\n"
    "\t.loc 1 4 0 discriminator 3 view .LVU3\n"
    "\t.p2align 4\n"
    "\t.loc 1 5 0 view .LVU4\n"
    "\tnop\n"
    "\t.fill 15, 1, 0x90\n"
    "\t.loc 1 6 0 is_stmt 0 view .LVU5\n"
    "\t.loc 1 7 0 is_stmt 1 discriminator 1 view .LVU6\n"
    "\t.p2align 4\n"
    "\tret\n"
    "\t.section .debug_loc,\"\",@progbits\n"
    "\t.uleb128 .LVU1\n\t.uleb128 .LVU2\n\t.uleb128 .LVU3\n"
    "\t.uleb128 .LVU4\n\t.uleb128 .LVU5\n\t.uleb128 .LVU6\n";

std::string without(std::string text, const std::string& word) {
  // Drops " WORD OPERAND" from every line.
  for (size_t at; (at = text.find(" " + word + " ")) != std::string::npos;) {
    size_t end = text.find_first_of(" \n", at + word.size() + 2);
    text.erase(at, end - at);
  }
  return text;
}

TEST(AsGccOutput, LocationViewsAndDiscriminators) {
  ScratchDir dir;
  RunResult r = assemble(dir, "v.s", kViews);
  ASSERT_EQ(r.status, 0) << r.err;
  ASSERT_EQ(r.err, "");
  EXPECT_EQ(section_bytes(dir.file("v.s.o"), ".debug_loc"), "01 00 00 01 00 01");
  // The views change nothing in the line table, and a version 2 table has no room for
  // discriminators: the same rows as the peer's without either.
  std::string plain = without(without(kViews, "view"), "discriminator");
  plain = plain.substr(0, plain.find("\t.section .debug_loc"));
  ASSERT_EQ(assemble(dir, "p.s", plain).status, 0);
  EXPECT_EQ(section_bytes(dir.file("v.s.o"), ".debug_line"), section_bytes(dir.file("p.s.o"), ".debug_line"));
  RunSpec dump;
  dump.program = "/usr/bin/llvm-dwarfdump";
  dump.args = {"--debug-line", dir.file("v.s.o")};
  std::string ours = run(dump).out;
  ASSERT_TRUE(assemble_peer(dir, "p.s", plain));
  dump.args = {"--debug-line", dir.file("p.s.mc.o")};
  std::string peer = run(dump).out;
  auto rows = [](const std::string& text) { return text.substr(text.find("Address            Line")); };
  EXPECT_EQ(rows(ours), rows(peer));
  // No view symbol reaches the symbol table.
  EXPECT_EQ(readobj(dir.file("v.s.o"), {"--symbols"}).find("LVU"), std::string::npos);
}

// g++ writes function-local statics of inline functions as unique globals (after a .weak),
// and `__attribute__((ifunc))` as an indirect function, which a reference must keep.
// Either marks the object as following the Linux ABI.
TEST(AsGccOutput, UniqueGlobalsAndIndirectFunctions) {
  // Compilers put their vendor's prefix before the unique type word; any prefix is taken.
  const std::string head =
      "\t.weak _ZZ3inlvE5calls\n"
      "\t.section .bss._ZZ3inlvE5calls,\"awG\",@nobits,_ZZ3inlvE5calls,comdat\n"
      "\t.align 4\n";
  const std::string unique_type = "\t.type _ZZ3inlvE5calls, @rez_unique_object\n";
  const std::string rest =
      "\t.size _ZZ3inlvE5calls, 4\n"
      "_ZZ3inlvE5calls:\n\t.zero 4\n"
      "\t.text\n"
      "impl:\n\tret\n"
      "\t.type resolve, @function\n"
      "resolve:\n\tmovl $impl, %eax\n\tret\n"
      "\t.type pick, @gnu_indirect_function\n"
      "\t.set pick, resolve\n"
      "\t.globl chosen\n"
      "\t.type chosen, @gnu_indirect_function\n"
      "chosen:\n\tmovl $impl, %eax\n\tret\n"
      "\t.globl use\n"
      "use:\n\tcall pick\n\tjmp chosen\n";
  ScratchDir dir;
  RunResult r = assemble(dir, "u.s", head + unique_type + rest);
  ASSERT_EQ(r.status, 0) << r.err;
  // The peer knows only its own vendor's word: it sees the indirect functions alone.
  ASSERT_TRUE(assemble_peer(dir, "u.s", head + rest));
  auto symbol = [&](const std::string& object, const std::string& name) {
    std::string all = readobj(dir.file(object), {"--symbols"});
    size_t at = all.find("Name: " + name + " (");
    if (at == std::string::npos) return std::string("missing");
    size_t end = all.find("Section:", at);
    return all.substr(at, end - at);
  };
  for (const char* name : {"pick", "chosen"}) {
    SCOPED_TRACE(name);
    std::string ours = symbol("u.s.o", name);
    EXPECT_EQ(ours.substr(ours.find("Binding")), symbol("u.s.mc.o", name).substr(ours.find("Binding")));
  }
  std::string calls = symbol("u.s.o", "_ZZ3inlvE5calls");
  EXPECT_NE(calls.find("Binding: Unique (0xA)"), std::string::npos) << calls;
  EXPECT_NE(calls.find("Type: Object (0x1)"), std::string::npos) << calls;
  std::string pick = symbol("u.s.o", "pick");
  EXPECT_EQ(pick.substr(pick.find('(', pick.find("Type: ")), 5), "(0xA)") << pick;
  // Both say so in the header's OS/ABI, as the peer does, so that checkers read them.
  std::string header = readobj(dir.file("u.s.o"), {"-h"});
  size_t abi = header.find("OS/ABI: ");
  ASSERT_NE(abi, std::string::npos);
  EXPECT_EQ(header.substr(header.find('(', abi), 5), "(0x3)");
  RunResult lint = run_tool("/usr/bin/eu-elflint", {dir.file("u.s.o")}, dir.path());
  EXPECT_EQ(lint.out, "No errors\n");
  // The call names the local indirect function, not its section.
  std::string relocs = readobj(dir.file("u.s.o"), {"-r"});
  EXPECT_NE(relocs.find("R_386_PC32 pick"), std::string::npos) << relocs;
  EXPECT_NE(relocs.find("R_386_PC32 chosen"), std::string::npos) << relocs;
}

// g++ -O2 puts main in .text.startup, created after .gcc_except_table: the call-site
// offsets there grow only when the later section's jumps do. The value here is 60 bytes
// with the jumps short and 150 with them long, which takes a second LEB128 byte.
TEST(AsGccOutput, LebOfLaterSectionAfterItsJumpsGrow) {
  std::string src =
      "\t.section .gcc_except_table,\"a\",@progbits\n"
      "\t.uleb128 .Lend-.Lstart\n\t.byte 0xff\n"
      "\t.section .text.startup,\"ax\",@progbits\n"
      ".Lstart:\n";
  for (int k = 0; k < 30; ++k) src += "\tjmp .Lfar\n";
  src += ".Lend:\n\t.fill 200, 1, 0x90\n.Lfar:\n\tret\n";
  ScratchDir dir;
  ASSERT_EQ(assemble(dir, "x.s", src).status, 0);
  ASSERT_TRUE(assemble_peer(dir, "x.s", src));
  EXPECT_EQ(section_bytes(dir.file("x.s.o"), ".gcc_except_table"), "96 01 ff");
  EXPECT_EQ(section_bytes(dir.file("x.s.o"), ".gcc_except_table"),
            section_bytes(dir.file("x.s.mc.o"), ".gcc_except_table"));
  EXPECT_EQ(section_bytes(dir.file("x.s.o"), ".text.startup"), section_bytes(dir.file("x.s.mc.o"), ".text.startup"));
}

// The same on a real program: exceptions thrown through main's call sites are caught,
// with vinder and with lld, only when the table holds the offsets of the final code.
TEST(AsGccOutput, CallSiteTableOfGxxProgramCatches) {
  ScratchDir dir;
  RunResult r = assemble(dir, "eh.s", read_file(kFixtures + "gcc_eh.s"));
  ASSERT_EQ(r.status, 0) << r.err;
  ASSERT_TRUE(assemble_peer(dir, "eh.s", read_file(kFixtures + "gcc_eh.s")));
  EXPECT_EQ(section_bytes(dir.file("eh.s.o"), ".gcc_except_table"),
            section_bytes(dir.file("eh.s.mc.o"), ".gcc_except_table"));
  for (const std::string& linker : {"--ld-path=" + program_path("vinder"), std::string("-fuse-ld=lld")}) {
    SCOPED_TRACE(linker);
    RunSpec link;
    link.program = "/usr/bin/clang++";
    link.args = {"-m32", "-no-pie", linker, "-o", "eh", "eh.s.o"};
    link.cwd = dir.path();
    // vinder's link tables live until it exits, as in the linker's own tests.
    link.env["ASAN_OPTIONS"] = "detect_leaks=0:abort_on_error=0";
    RunResult l = run(link);
    ASSERT_EQ(l.status, 0) << l.err;
    RunResult p = run_tool(dir.file("eh"), {}, dir.path());
    EXPECT_EQ(p.status, 0);
    EXPECT_EQ(p.out, "sum=3320\n");
  }
}

// GCC -O2 writes __builtin_ctz as `rep bsf' (its tzcnt idiom): the prefix is kept before
// the bit scan, and GCC's output of a real file assembles, links and runs as clang's
// build of the same file does.
TEST(AsGccOutput, RepBeforeBitScan) {
  ScratchDir dir;
  const char src[] = "rep bsfl %esi, %ebx\nrep bsrl (%eax), %ecx\nrep; bsfl %eax, %eax\n";
  ASSERT_EQ(assemble(dir, "r.s", src).status, 0);
  ASSERT_TRUE(assemble_peer(dir, "r.s", src));
  EXPECT_EQ(section_bytes(dir.file("r.s.o"), ".text"), "f3 0f bc de f3 0f bd 08 f3 0f bc c0");
  EXPECT_EQ(section_bytes(dir.file("r.s.o"), ".text"), section_bytes(dir.file("r.s.mc.o"), ".text"));
  expect_messages({{"other_instruction", {}, "",
                    "x.s: Assembler messages:\nx.s:1: Error: expecting string instruction after `rep'\n", 1,
                    "rep addl %eax, %ebx\n"}});

  // Only the compiler proper runs (-S): the object is ours.
  RunResult gcc = run_tool("/usr/bin/gcc-12", {"-m32", "-O2", "-S", "-o", "ctz.s", kFixtures + "ctz.c"}, dir.path());
  if (gcc.status != 0) GTEST_SKIP() << "gcc-12 -m32 -S: " << gcc.err;
  ASSERT_NE(read_file(dir.file("ctz.s")).find("rep bsf"), std::string::npos);
  RunResult r = run_as(dir, {"-o", "ctz.o", "ctz.s"});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(link_and_run(dir, "ctz", {"ctz.o"}), 251);
  EXPECT_EQ(link_and_run(dir, "ctz-clang", {kFixtures + "ctz.c"}), 251);
}

}  // namespace
}  // namespace ixo::test
