// Damaged files: headers that promise more than the file holds are reported with the
// file's name, and the run goes on without reading or allocating what is not there.
#include <gtest/gtest.h>

#include <cstring>

#include "tests/ovik/ovik_run.h"

using namespace ixo::test;
using namespace ovik_test;

namespace {

uint32_t get32(const std::string& s, size_t at) {
  uint32_t v;
  memcpy(&v, s.data() + at, 4);
  return v;
}

void put32(std::string& s, size_t at, uint32_t v) { memcpy(&s[at], &v, 4); }

// The offset of the named section's header in a little-endian ELF32 file.
size_t section_header(const std::string& elf, const std::string& name) {
  uint32_t shoff = get32(elf, 0x20);
  uint16_t shentsize, shnum, shstrndx;
  memcpy(&shentsize, elf.data() + 0x2e, 2);
  memcpy(&shnum, elf.data() + 0x30, 2);
  memcpy(&shstrndx, elf.data() + 0x32, 2);
  uint32_t strtab = get32(elf, shoff + shstrndx * shentsize + 0x10);
  for (unsigned i = 0; i < shnum; ++i) {
    size_t h = shoff + i * shentsize;
    if (name == elf.c_str() + strtab + get32(elf, h)) return h;
  }
  ADD_FAILURE() << "no section " << name;
  return 0;
}

TEST(OvikDamaged, SectionLargerThanTheFile) {
  std::string elf = read_file(fixture("ovik_chunks"));
  put32(elf, section_header(elf, ".text.nosym") + 0x14, 0x7ffffff0);
  ScratchDir dir;
  const std::string path = dir.write("big.o", elf);
  for (const char* option : {"-s", "-d"}) {
    SCOPED_TRACE(option);
    RunResult r = run_ovik({option, "-j", ".text.nosym", path, fixture("ovik_chunks")});
    EXPECT_FALSE(r.signaled);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "ovik: " + path + ": section .text.nosym: File truncated\n");
    // The undamaged file after it is still dumped.
    EXPECT_NE(r.out.find(fixture("ovik_chunks") + ":     file format elf32-i386"),
              std::string::npos);
  }
}

TEST(OvikDamaged, TruncatedFilesNeverCrash) {
  const std::string whole = read_file(fixture("ovik_stabs_lines"));
  ScratchDir dir;
  for (size_t n : {size_t(16), size_t(52), whole.size() / 3, whole.size() / 2, whole.size() - 40}) {
    SCOPED_TRACE(n);
    const std::string path = dir.write("cut.o", whole.substr(0, n));
    RunResult r = run_ovik({"-x", "-d", "-s", "-G", "-W", "-l", path});
    EXPECT_FALSE(r.signaled);
    EXPECT_FALSE(r.timed_out);
    EXPECT_LE(r.status, 1);
  }
}

}  // namespace

// A .stab section claiming more bytes than the file holds: the line lookup behind -l gives
// up on it (no source lines) instead of allocating what the header claims.
TEST(OvikDamaged, StabSectionLargerThanTheFile) {
  std::string elf = read_file(fixture("ovik_stabs_lines"));
  put32(elf, section_header(elf, ".stab") + 0x14, 0x7ffffff0);
  ScratchDir dir;
  const std::string path = dir.write("bigstab.o", elf);
  RunResult r = run_ovik({"-d", "-l", "-j", ".text", path});
  EXPECT_FALSE(r.signaled);
  EXPECT_NE(r.out.find("Disassembly of section .text:"), std::string::npos);
}
