// The ".stab" sections of an ELF link's inputs merged as they are read: one unit header
// for the output, with the merged string table's size and the entry count; one string
// table without repeated strings; a header file's stabs written once, its later copies
// an excluded-include entry; relocations of the kept entries where the entries went; the
// stabs of a function whose code the link discarded (a duplicate group member) dropped.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/vinder/vinder_run.h"

using namespace ixo::test;
using namespace vinder_test;

namespace {

// A unit that includes h.h and defines the function `f` + name.
std::string unit(const std::string& name) {
  return "\t.stabs \"" + name + ".c\",100,0,0,0\n"
         "\t.stabs \"h.h\",130,0,0,0\n"
         "\t.stabs \"hv:G(0,1)\",32,0,0,0\n"
         "\t.stabn 162,0,0,0\n"
         "\t.stabs \"f" + name + ":F(0,1)\",36,0,0,f" + name + "\n"
         "\t.text\n\t.globl f" + name + "\nf" + name + ":\tnop\n\tret\n";
}

struct stab {
  uint32_t strx;
  unsigned type, other, desc;
  uint32_t value;
};

std::vector<stab> stabs_of(const std::string& elf) {
  std::string bytes = section_contents(elf, ".stab");
  std::vector<stab> out;
  for (size_t at = 0; at + 12 <= bytes.size(); at += 12)
    out.push_back({get(bytes, at, 4), get(bytes, at + 4, 1), get(bytes, at + 5, 1), get(bytes, at + 6, 2),
                   get(bytes, at + 8, 4)});
  return out;
}

std::string string_at(const std::string& elf, uint32_t strx) {
  std::string table = section_contents(elf, ".stabstr");
  return strx < table.size() ? std::string(table.c_str() + strx) : "<bad>";
}

TEST(VinderStabs, MergedAcrossInputs) {
  ScratchDir dir;
  std::string a = assemble(dir, "a", unit("a")), b = assemble(dir, "b", unit("b"));
  std::string start = assemble(dir, "s", "\t.text\n\t.globl _start\n_start:\n\tcall fa\n\tcall fb\n\tret\n");
  RunResult r = run_vinder({"-r", "-o", dir.file("r.o"), a, b});
  ASSERT_EQ(r.status, 0) << r.err;
  // The program, linked from the objects and from the relocatable link of them.
  for (const std::vector<std::string>& inputs :
       std::vector<std::vector<std::string>>{{start, a, b}, {start, dir.file("r.o")}}) {
    SCOPED_TRACE(inputs.size());
    std::vector<std::string> args = {"-o", dir.file("prog")};
    args.insert(args.end(), inputs.begin(), inputs.end());
    r = run_vinder(args);
    ASSERT_EQ(r.status, 0) << r.err;
    std::string elf = dir.read("prog");
    std::vector<stab> s = stabs_of(elf);
    ASSERT_EQ(s.size(), 9u);
    EXPECT_EQ(s[0].type, 0u);
    EXPECT_EQ(s[0].desc, 8u);
    EXPECT_EQ(s[0].value, section_contents(elf, ".stabstr").size());
    const unsigned types[] = {0, 0x64, 0x82, 0x20, 0xa2, 0x24, 0x64, 0xc2, 0x24};
    for (size_t i = 0; i < s.size(); ++i) EXPECT_EQ(s[i].type, types[i]) << i;
    EXPECT_EQ(string_at(elf, s[6].strx), "b.c");
    // The excluded copy names the header and carries the first copy's fingerprint.
    EXPECT_EQ(s[7].strx, s[2].strx);
    EXPECT_EQ(s[7].value, s[2].value);
    EXPECT_NE(s[2].value, 0u);
    std::string table = section_contents(elf, ".stabstr");
    EXPECT_EQ(table.find("h.h"), table.rfind("h.h"));
    EXPECT_EQ(s[5].value, symbol_value(dir.file("prog"), "fa"));
    EXPECT_EQ(s[8].value, symbol_value(dir.file("prog"), "fb"));
  }
}

// Both units define the inline function of one group; the second copy is discarded, and
// with it the stabs whose values lie in it: its function entry, its line and the entry
// that ends it.
TEST(VinderStabs, StabsOfDiscardedCodeDropped) {
  ScratchDir dir;
  auto source = [](const std::string& name) {
    return "\t.stabs \"" + name + ".c\",100,0,0,0\n"
           "\t.section .text.inl,\"axG\",@progbits,inl,comdat\n"
           "\t.globl inl\ninl:\n.Lf:\tnop\n\tret\n"
           "\t.stabs \"inl:F(0,1)\",36,0,0,.Lf\n"
           "\t.stabn 68,0,1,.Lf\n"
           "\t.stabn 36,0,0,2\n"
           "\t.text\n\t.globl g" + name + "\ng" + name + ":\tret\n"
           "\t.stabs \"g" + name + ":F(0,1)\",36,0,0,g" + name + "\n";
  };
  std::string a = assemble(dir, "a", source("a")), b = assemble(dir, "b", source("b"));
  std::string start = assemble(dir, "s", "\t.text\n\t.globl _start\n_start:\n\tret\n");
  RunResult r = run_vinder({"-o", dir.file("prog"), start, a, b});
  ASSERT_EQ(r.status, 0) << r.err;
  std::string elf = dir.read("prog");
  std::vector<stab> s = stabs_of(elf);
  ASSERT_EQ(s.size(), 8u);
  EXPECT_EQ(s[0].desc, 7u);
  const unsigned types[] = {0, 0x64, 0x24, 0x44, 0x24, 0x24, 0x64, 0x24};
  for (size_t i = 0; i < s.size(); ++i) EXPECT_EQ(s[i].type, types[i]) << i;
  EXPECT_EQ(string_at(elf, s[7].strx), "gb:F(0,1)");
  EXPECT_EQ(s[7].value, symbol_value(dir.file("prog"), "gb"));
  EXPECT_EQ(s[2].value, symbol_value(dir.file("prog"), "inl"));
}

}  // namespace
