// Thread-local access through every relocation suffix: hand-written accessors (one way
// per suffix) and a C program with a __thread counter, assembled by our as, linked by
// vinder statically, against a shared library, and as a position-independent program,
// and run.
#include <gtest/gtest.h>

#include "tests/as/as_util.h"

namespace ixo::test {
namespace {

const std::string kFixtures = std::string(IXO_SOURCE_DIR) + "/tests/as/fixtures/";

// What tls_main prints: lib_values' seven (general and local dynamic, descriptors, the
// two initial-exec GOT forms, GOT and GOT-relative data), exe_values' four (local exec
// both ways on a counter raised twice, local exec positive, initial exec absolute),
// then its own counters.
const char kOutput[] = "101 102 103 104 105 106 107 202 202 210 203 counter=42 hidden=6\n";

// The links run vinder, whose link tables live until it exits: LeakSanitizer stays off
// for it, as in the linker's own tests.
RunResult clang(const ScratchDir& dir, const std::vector<std::string>& args) {
  RunSpec spec;
  spec.program = "/usr/bin/clang";
  spec.args = {"-m32"};
  spec.args.insert(spec.args.end(), args.begin(), args.end());
  spec.cwd = dir.path();
  spec.env["ASAN_OPTIONS"] = "detect_leaks=0:abort_on_error=0";
  return run(spec);
}

// Assembles a fixture (a .s, or a .c through clang -S with the flags) into name.o.
void assemble_fixture(const ScratchDir& dir, const std::string& source, const std::string& name,
                      const std::vector<std::string>& cflags = {}) {
  std::string text;
  if (source.size() > 2 && source.substr(source.size() - 2) == ".c") {
    std::vector<std::string> args = {"-S", "-O1", "-o", name + ".s", kFixtures + source};
    args.insert(args.end(), cflags.begin(), cflags.end());
    RunResult c = clang(dir, args);
    ASSERT_EQ(c.status, 0) << c.err;
    text = dir.read(name + ".s");
  } else {
    text = read_file(kFixtures + source);
  }
  RunResult r = assemble(dir, name, text);
  ASSERT_EQ(r.status, 0) << r.err;
  ASSERT_EQ(r.err, "");
}

TEST(AsTls, EverySuffixLinksAndRuns) {
  ScratchDir dir;
  assemble_fixture(dir, "tls_pic.s", "pic");
  assemble_fixture(dir, "tls_exec.s", "exec");
  assemble_fixture(dir, "tls_main.c", "main", {"-fno-pic"});
  assemble_fixture(dir, "tls_main.c", "mainp", {"-fpie"});
  const std::string ld = "--ld-path=" + program_path("vinder");
  struct link_case {
    const char* name;
    std::vector<std::string> args;
  };
  const link_case cases[] = {
      // Every access relaxed to local or initial exec.
      {"static", {"-static", "-no-pie", "main.o", "exec.o", "pic.o"}},
      // The dynamic forms kept: the library asks the loader for its block.
      {"shared", {"-no-pie", "main.o", "exec.o", "libpic.so", "-Wl,-rpath," + dir.path()}},
      {"pie", {"-pie", "mainp.o", "exec.o", "pic.o"}},
  };
  RunResult lib = clang(dir, {"-shared", ld, "-o", "libpic.so", "pic.o"});
  ASSERT_EQ(lib.status, 0) << lib.err;
  for (const link_case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<std::string> args = {ld, "-o", c.name};
    args.insert(args.end(), c.args.begin(), c.args.end());
    RunResult l = clang(dir, args);
    ASSERT_EQ(l.status, 0) << l.err;
    RunResult p = run_tool(dir.file(c.name), {}, dir.path());
    EXPECT_EQ(p.status, 0);
    EXPECT_EQ(p.out, kOutput);
  }
}

// Each suffix gives its relocation at its field: the two local-exec ones are easily
// crossed, and the descriptor call's marker sits on the call itself, with no field.
TEST(AsTls, SuffixRelocationsAtTheirFields) {
  ScratchDir dir;
  RunResult r = assemble(dir, "x.s",
                         "\tmovl %gs:t@NTPOFF, %eax\n"      // 0: 65 a1, field at 2
                         "\tsubl $t@TPOFF, %eax\n"           // 6: 2d, field at 7
                         "\tmovl t@INDNTPOFF, %eax\n"        // 11: a1, field at 12
                         "\tmovl t@gotntpoff(%ebx), %eax\n"  // 16: 8b 83, field at 18
                         "\tmovl t@GOTTPOFF(%ebx), %eax\n"   // 22: field at 24
                         "\tleal t@TLSGD(,%ebx,1), %eax\n"   // 28: 8d 04 1d, field at 31
                         "\tleal t@TLSLDM(%ebx), %eax\n"     // 35: field at 37
                         "\tmovl t@DTPOFF(%eax), %eax\n"     // 41: field at 43
                         "\tleal t@TLSDESC(%ebx), %eax\n"    // 47: field at 49
                         "\tcall *t@TLSCALL(%eax)\n"         // 53: ff 10
                         "\tret\n");
  ASSERT_EQ(r.status, 0) << r.err;
  std::string relocs = contents_and_relocs(dir.file("x.s.o"), {});
  for (const char* row : {"0x2 R_386_TLS_LE t", "0x7 R_386_TLS_LE_32 t", "0xC R_386_TLS_IE t", "0x12 R_386_TLS_GOTIE t",
                          "0x18 R_386_TLS_IE_32 t", "0x1F R_386_TLS_GD t", "0x25 R_386_TLS_LDM t",
                          "0x2B R_386_TLS_LDO_32 t", "0x31 R_386_TLS_GOTDESC t", "0x35 R_386_TLS_DESC_CALL t"})
    EXPECT_NE(relocs.find(row), std::string::npos) << row << "\n" << relocs;
  EXPECT_EQ(section_bytes(dir.file("x.s.o"), ".text").substr(53 * 3, 8), "ff 10 c3");
}

// The suffixes of 64-bit code only are refused by name, in instructions and in data.
TEST(AsTls, SixtyFourBitSuffixesRefused) {
  // The suffix stays in the operand, where it is junk.
  auto error = [](const std::string& suffix, const std::string& junk) {
    return "x.s: Assembler messages:\nx.s:1: Error: @" + suffix + " reloc is not supported with 32-bit output format\n" +
           "x.s:1: Error: " + junk + "\n";
  };
  expect_messages({
      {"tlsld", {}, "", error("TLSLD", "junk `@TLSLD' after expression"), 1, "\tleal x@TLSLD(%ebx), %eax\n"},
      {"gotpcrel", {}, "", error("GOTPCREL", "junk at end of line, first unrecognized character is `@'"), 1,
       "\t.long x@GOTPCREL\n"},
      {"pltoff", {}, "", error("PLTOFF", "junk `@pltoff' after expression"), 1, "\tmovl $x@pltoff, %eax\n"},
      {"gotplt", {}, "", error("GOTPLT", "junk `@GOTPLT' after expression"), 1, "\tmovl x@GOTPLT, %eax\n"},
  });
}

// A thread-local suffix on a function, or on a symbol defined outside a thread-local
// section, is an error at its line; thread-local, common and undefined symbols pass.
TEST(AsTls, NonThreadLocalSymbolsRefused) {
  const std::string head = "x.s: Assembler messages:\n";
  expect_messages({
      {"data_object", {}, "", head + "x.s:4: Error: Accessing `x' as thread-local object\n", 1,
       ".data\nx: .long 0\n.text\nmovl %gs:x@ntpoff, %eax\n"},
      {"function", {}, "", head + "x.s:3: Error: Accessing function `f' as thread-local object\n", 1,
       ".type f, @function\nf: ret\nleal f@tlsgd(,%ebx,1), %eax\n"},
      {"undefined_function", {}, "", head + "x.s:2: Error: Accessing function `g' as thread-local object\n", 1,
       ".type g, @function\nmovl g@gotntpoff(%ebx), %eax\n"},
      {"data_in_data", {}, "", head + "x.s:2: Error: Accessing `x' as thread-local object\n", 1,
       ".data\n.long x@tpoff\nx: .long 0\n"},
      {"thread_local_common_undefined", {}, "", "", 0,
       ".section .tbss,\"awT\",@nobits\nt: .zero 4\n.tls_common c, 4, 4\n.text\n"
       "movl %gs:t@ntpoff, %eax\nmovl %gs:c@ntpoff, %eax\nmovl %gs:c@ntpoff, %eax\nleal u@tlsgd(,%ebx,1), %eax\n"},
  });
}

}  // namespace
}  // namespace ixo::test
