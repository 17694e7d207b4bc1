// Jump relaxation at the limits of the short forms, chains of jumps that grow each other,
// jumps to undefined and global symbols, and the NOP patterns of code alignment.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <map>
#include <sstream>

#include "tests/as/as_util.h"

namespace ixo::test {
namespace {

std::string text_of(const std::string& src, const std::vector<std::string>& extra = {}) {
  ScratchDir dir;
  RunResult r = assemble(dir, "x.s", src, extra);
  EXPECT_EQ(r.status, 0) << r.err;
  return section_bytes(dir.file("x.s.o"), ".text");
}

TEST(AsRelax, ShortAndLongFormsAtTheLimits) {
  struct Case {
    std::string src;
    std::string prefix;  // the first bytes of .text
  };
  const Case cases[] = {
      {"jmp 1f\n.fill 127, 1, 0x90\n1:", "eb 7f"},
      {"jmp 1f\n.fill 128, 1, 0x90\n1:", "e9 80 00 00 00"},
      {"jz 1f\n.fill 127, 1, 0x90\n1:", "74 7f"},
      {"jz 1f\n.fill 128, 1, 0x90\n1:", "0f 84 80 00 00 00"},
      {"1:\n.fill 126, 1, 0x90\njmp 1b", ""},
      {"jmp ext", "e9 fc ff ff ff"},
      {"jne ext", "0f 85 fc ff ff ff"},
      {".globl g\ng: jmp g", "e9 fc ff ff ff"},
      {"jmp f@PLT\nf:", "e9 fc ff ff ff"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.src);
    std::string src = "\t.text\n" + c.src + "\n";
    std::string ours = text_of(src);
    EXPECT_EQ(ours.substr(0, c.prefix.size()), c.prefix);
    ScratchDir dir;
    ASSERT_TRUE(assemble_peer(dir, "x.s", src));
    EXPECT_EQ(ours, section_bytes(dir.file("x.s.mc.o"), ".text"));
  }
  // A backward jump over 126 bytes of its own start stays short: eb 80.
  std::string back = text_of("\t.text\n1:\n.fill 126, 1, 0x90\njmp 1b\n");
  EXPECT_EQ(back.substr(back.size() - 5), "eb 80");
}

TEST(AsRelax, ChainsThatGrowEachOther) {
  // Each jump's growth pushes the next one's target out of reach.
  std::string src = "\t.text\n";
  for (int k = 0; k < 8; ++k) src += "\tjmp 1f\n\tjz 1f\n";
  src += "\t.fill 110, 1, 0x90\n1:\tret\n";
  ScratchDir dir;
  ASSERT_EQ(assemble(dir, "x.s", src).status, 0);
  ASSERT_TRUE(assemble_peer(dir, "x.s", src));
  EXPECT_EQ(section_bytes(dir.file("x.s.o"), ".text"), section_bytes(dir.file("x.s.mc.o"), ".text"));
}

// A gap whose size feeds back into its own length flips between two sizes for ever: the
// run ends with a fatal error naming the section and leaves no object, even with -Z.
TEST(AsRelax, SizesThatNeverSettleAreFatal) {
  const std::string fatal =
      "Fatal error: Infinite loop encountered whilst attempting to compute the addresses of symbols in section ";
  struct Case {
    std::string src;
    std::vector<std::string> args;
    std::string err;
  };
  const Case cases[] = {
      {"x: .skip 4 - (y - x)\ny:\n", {}, "x.s: Assembler messages:\nx.s:2: " + fatal + ".text\n"},
      {"\t.data\nx: .skip 4 - (y - x)\ny:\n\t.byte 2\n", {"-Z"}, "x.s: Assembler messages:\nx.s:4: " + fatal + ".data\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.src);
    ScratchDir dir;
    RunResult r = assemble(dir, "x.s", c.src, c.args);
    EXPECT_EQ(r.err, c.err);
    EXPECT_EQ(r.status, 1);
    EXPECT_FALSE(std::ifstream(dir.file("x.s.o")).good());
  }
}

// Addresses are 32-bit: a section that would pass 4 GiB ends the run rather than wrap
// around (bss included), and one of 4 GiB less a byte is written.
TEST(AsRelax, SectionsOfMoreThan4GiBAreFatal) {
  const struct {
    std::string name, src, err;
  } cases[] = {
      {"bss", "\t.bss\n\t.space 0x7fffffff\n\t.byte 0\n\t.space 0x7fffffff\n\t.space 4\n", "x.s:5: Fatal error: section .bss"},
      {"data", "\t.data\n\t.space 0x7fffffff\n\t.byte 7\n\t.space 0x7fffffff\n\t.space 4\n\t.byte 9\n",
       "x.s:6: Fatal error: section .data"},
      {"alignment", "\t.byte 1\n\t.p2align 31\n\t.byte 3\n\t.p2align 31\n\t.byte 4\n", "x.s:5: Fatal error: section .text"},
      {"fill_of_8_gib", "\t.data\n\t.fill 0x40000000, 8, 0\n", "x.s:2: Fatal error: section .data"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ScratchDir dir;
    RunResult r = assemble(dir, "x.s", c.src);
    EXPECT_EQ(r.err, "x.s: Assembler messages:\n" + c.err + " is larger than 4 GiB\n");
    EXPECT_EQ(r.status, 1);
    EXPECT_FALSE(std::ifstream(dir.file("x.s.o")).good());
  }
  ScratchDir dir;
  RunResult r = assemble(dir, "x.s", "\t.bss\n\t.space 0x7fffffff\n\t.byte 0\n\t.space 0x7fffffff\n");
  EXPECT_EQ(r.err, "");
  EXPECT_NE(readobj(dir.file("x.s.o"), {"-S"}).find("Size: 4294967295\n"), std::string::npos);
}

// A LEB128 of a distance across an alignment flips between one and two bytes (two
// bytes leave no padding and make one byte enough, one byte needs a byte of padding and
// two bytes again); after two such passes the alignment keeps one more whole unit of its
// padding and the sizes settle, in data and in code alike. llvm-mc keeps the two-byte
// LEB128 instead (c0 7f, then the 64 bytes).
TEST(AsRelax, LebAndAlignmentThatFlipSettleWithOneMoreUnit) {
  auto repeated = [](const char* byte, int n) {
    std::string s;
    for (int k = 0; k < n; ++k) s += std::string(" ") + byte;
    return s;
  };
  // The added unit is of the alignment's own fill: -66 is be 7f.
  const std::string cycle = "\t.sleb128 z - y\nz:\t.space 64\n\t.p2align 1";
  expect_data_bytes({
      {"zeros", {}, "\t.data\n" + cycle + "\ny:\n", "be 7f" + repeated("00", 66)},
      {"pattern", {}, "\t.data\n" + cycle + ", 0xaa\ny:\n", "be 7f" + repeated("00", 64) + repeated("aa", 2)},
  });
  EXPECT_EQ(text_of(cycle + "\ny:\n"), "be 7f" + repeated("00", 64) + repeated("90", 2));
}

// Jumps grown earlier in a pass move the targets ahead of them: a jump that lands just
// past fifty grown ones stays short, as llvm-mc has it.
TEST(AsRelax, GrowthEarlierInThePassMovesLaterTargets) {
  std::string src = "\t.text\n";
  for (int i = 0; i < 50; ++i) src += "\tjne .LF" + std::to_string(i) + "\n" +
                                      "\tmovl $1, %eax\n\tmovl $1, %eax\n\tmovl $1, %eax\n";
  for (int i = 0; i < 50; ++i) src += ".LF" + std::to_string(i) + ":\n";
  src += "\tjmp .LEND\n.LEND:\n\tret\n";
  std::string ours = text_of(src);
  EXPECT_EQ(ours.substr(ours.size() - 8), "eb 00 c3");
  ScratchDir dir;
  ASSERT_TRUE(assemble_peer(dir, "x.s", src));
  EXPECT_EQ(ours, section_bytes(dir.file("x.s.mc.o"), ".text"));
}

// The jumps of a real file, compiled by clang: as many short and long ones as llvm-mc
// makes of the same assembly, and .text within a few bytes of its size (the padding
// patterns differ).
TEST(AsRelax, RealFileJumpsAsPeer) {
  ScratchDir dir;
  RunResult c = run_tool("/usr/bin/clang++", {"-std=c++20", "-m32", "-O2", "-S", "-I", IXO_SOURCE_DIR, "-o", "x.s",
                                              std::string(IXO_SOURCE_DIR) + "/kwel/expr.cc"},
                         dir.path());
  ASSERT_EQ(c.status, 0) << c.err;
  std::string src = dir.read("x.s");
  RunResult r = assemble(dir, "x.s", src);
  ASSERT_EQ(r.status, 0) << r.err;
  ASSERT_TRUE(assemble_peer(dir, "x.s", src));
  // "lengths of the jump instructions: count" of one object's .text.
  auto jumps = [&](const std::string& object) {
    RunResult d = run_tool(program_path("ovik"), {"-d", "-j", ".text", object}, dir.path());
    EXPECT_EQ(d.status, 0) << d.err;
    std::map<size_t, int> count;
    std::istringstream in(d.out);
    for (std::string line; std::getline(in, line);) {
      size_t a = line.find('\t'), b = a == std::string::npos ? a : line.find('\t', a + 1);
      if (b == std::string::npos || line.compare(b + 1, 1, "j") != 0) continue;
      std::istringstream bytes(line.substr(a + 1, b - a - 1));
      size_t n = 0;
      for (std::string byte; bytes >> byte;) ++n;
      ++count[n];
    }
    return count;
  };
  std::map<size_t, int> ours = jumps(dir.file("x.s.o")), peer = jumps(dir.file("x.s.mc.o"));
  EXPECT_GT(ours[2], 100);
  EXPECT_EQ(ours[5], peer[5]);
  EXPECT_EQ(ours[6], peer[6]);
  long size = static_cast<long>(section_bytes(dir.file("x.s.o"), ".text").size() / 3);
  long peer_size = static_cast<long>(section_bytes(dir.file("x.s.mc.o"), ".text").size() / 3);
  EXPECT_LE(std::labs(size - peer_size), 32) << size << " against " << peer_size;
}

TEST(AsRelax, NopPatternsOfEachTuning) {
  const std::string src = "\t.text\n\tret\n\t.p2align 4\n\tret\n";
  // Without -mtune: a jump over the padding.
  EXPECT_EQ(text_of(src), "c3 eb 0d 90 90 90 90 90 90 90 90 90 90 90 90 90 c3");
  EXPECT_EQ(text_of(src, {"-mtune=core2"}), "c3 66 66 66 66 66 66 2e 0f 1f 84 00 00 00 00 00 c3");
  EXPECT_EQ(text_of(src, {"-mtune=k8"}), "c3 0f 1f 80 00 00 00 00 0f 1f 84 00 00 00 00 00 c3");
  EXPECT_EQ(text_of("\t.text\n\tret\n\t.p2align 3\n\tret\n"), "c3 8d b4 26 00 00 00 00 c3");
  // An explicit fill byte pads with it; -n keeps 0x90 fill from becoming NOPs.
  EXPECT_EQ(text_of("\t.text\n\tret\n\t.p2align 2, 0\n\tret\n"), "c3 00 00 00 c3");
  EXPECT_EQ(text_of("\t.text\n\tret\n\t.p2align 3, 0x90\n\tret\n", {"-n"}), "c3 90 90 90 90 90 90 90 c3");
}

// -march= (or .arch) with -mtune= choose the family: with a processor of i686 features the
// multi-byte NOPs, long for the Intel line and short for the AMD one; without them the
// plain patterns whatever the tuning. .arch i286 names no processor kind.
TEST(AsRelax, NopPatternsOfEachProcessor) {
  const std::string src = "\t.text\n\tret\n\t.p2align 4\n\tret\n";
  const std::string jump = "c3 eb 0d 90 90 90 90 90 90 90 90 90 90 90 90 90 c3";
  const std::string intel = "c3 66 66 66 66 66 66 2e 0f 1f 84 00 00 00 00 00 c3";
  const std::string amd = "c3 0f 1f 80 00 00 00 00 0f 1f 84 00 00 00 00 00 c3";
  const struct {
    std::vector<std::string> options;
    std::string bytes;
  } cases[] = {
      {{"-march=i686"}, intel},           {{"-march=core2"}, intel},
      {{"-march=k8"}, amd},               {{"-march=i386"}, jump},
      {{"-march=i686", "-mtune=i386"}, amd}, {{"-march=i486", "-mtune=core2"}, jump},
      {{"-march=pentium4", "-mtune=athlon"}, amd},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.options[0]);
    EXPECT_EQ(text_of(src, c.options), c.bytes);
  }
  EXPECT_EQ(text_of("\t.arch core2\n" + src), intel);
  EXPECT_EQ(text_of("\t.arch i286\n\tret\n\t.p2align 3\n\tret\n"), "c3 8d b4 26 00 00 00 00 c3");
  EXPECT_EQ(text_of("\t.arch i286\n\t.code16\n\tret\n\t.p2align 3\n\tret\n"), "c3 8d 74 00 8d bd 00 00 c3");
  ScratchDir dir;
  dir.write("x.s", src);
  RunResult r = run_as(dir, {"-march=foo", "-o", "x.o", "x.s"});
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find("Fatal error: Invalid -march= option: `foo'"), std::string::npos) << r.err;
  r = run_as(dir, {"-mtune=pentium-m", "-o", "x.o", "x.s"});
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find("Fatal error: Invalid -mtune= option: `pentium-m'"), std::string::npos) << r.err;
}

// With .arch ...,nojumps a conditional jump stays short: to an undefined symbol with a
// signed 8-bit relocation, and out of reach with the warning and the long form.
TEST(AsRelax, NoJumpsKeepsConditionalJumpsShort) {
  ScratchDir dir;
  RunResult r = assemble(dir, "j.s", "\t.arch i486,nojumps\n\tjz 1f\n\t.fill 200\n1:\tjz ext\n");
  EXPECT_EQ(r.err, "j.s: Assembler messages:\nj.s:2: Warning: long jump required\n");
  EXPECT_EQ(section_bytes(dir.file("j.s.o"), ".text").substr(0, 17), "0f 84 c8 00 00 00");
  EXPECT_NE(contents_and_relocs(dir.file("j.s.o"), {}).find("0xCF R_386_PC8 ext"), std::string::npos);
}

}  // namespace
}  // namespace ixo::test
