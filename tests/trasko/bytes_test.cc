// trasko's byte-level work: gap filling and padding of Intel hex input, byte reversal,
// interleaving, and raw, Intel hex and S-record outputs of an lld program that agree with
// the program's loaded sections.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>

#include "tests/trasko/trasko_run.h"

using namespace trasko_test;

namespace {

// An Intel hex record with its checksum.
std::string ihex_record(unsigned address, unsigned type, const std::string& data) {
  std::vector<unsigned> bytes = {static_cast<unsigned>(data.size()), address >> 8, address & 0xff, type};
  for (unsigned char c : data) bytes.push_back(c);
  unsigned sum = 0;
  std::string out = ":";
  char hex[3];
  for (unsigned b : bytes) {
    snprintf(hex, sizeof hex, "%02X", b);
    out += hex;
    sum += b;
  }
  snprintf(hex, sizeof hex, "%02X", (0x100 - (sum & 0xff)) & 0xff);
  return out + hex + "\n";
}

std::string run_of(unsigned char first, size_t count) {
  std::string s;
  for (size_t i = 0; i < count; ++i) s += static_cast<char>(first + i);
  return s;
}

// Two records of 16 bytes at 0 and 0x20: two sections with a gap of 16 bytes.
void put_hex(const ScratchDir& dir) {
  dir.write("in.hex", ihex_record(0, 0, run_of(0, 16)) + ihex_record(0x20, 0, run_of(0x20, 16)) +
                          ihex_record(0, 1, ""));
}

TEST(TraskoBytes, GapFillAndPadding) {
  ScratchDir dir;
  put_hex(dir);
  expect_run(dir, "trasko", {"-I", "ihex", "-O", "binary", "--gap-fill", "0x1ff", "in.hex", "out.bin"}, "",
             "trasko: Warning: truncating gap-fill from 0x000001ff to 0xff\n", 0);
  EXPECT_EQ(dir.read("out.bin"), run_of(0, 16) + std::string(16, '\xff') + run_of(0x20, 16));
  // Without a fill, the raw image holds zeros in the gap; --pad-to grows the last section.
  expect_run(dir, "trasko", {"-I", "ihex", "-O", "binary", "--pad-to", "0x40", "in.hex", "pad.bin"}, "", "", 0);
  EXPECT_EQ(dir.read("pad.bin"), run_of(0, 16) + std::string(16, '\0') + run_of(0x20, 16) + std::string(16, '\0'));
  expect_run(dir, "trasko",
             {"-I", "ihex", "-O", "binary", "--gap-fill", "7", "--pad-to", "0x38", "in.hex", "both.bin"}, "", "", 0);
  EXPECT_EQ(dir.read("both.bin"), run_of(0, 16) + std::string(16, '\7') + run_of(0x20, 16) + std::string(8, '\7'));
  // The same image written back as Intel hex reads as the same bytes.
  expect_run(dir, "trasko", {"-I", "ihex", "-O", "ihex", "--gap-fill", "0xff", "in.hex", "filled.hex"}, "", "", 0);
  expect_run(dir, "trasko", {"-I", "ihex", "-O", "binary", "filled.hex", "again.bin"}, "", "", 0);
  EXPECT_EQ(dir.read("again.bin"), dir.read("out.bin"));
}

// An S1 record (16-bit address) with its checksum.
std::string srec_record(unsigned address, const std::string& data) {
  std::vector<unsigned> bytes = {static_cast<unsigned>(data.size() + 3), address >> 8, address & 0xff};
  for (unsigned char c : data) bytes.push_back(c);
  unsigned sum = 0;
  std::string out = "S1";
  char hex[3];
  for (unsigned b : bytes) {
    snprintf(hex, sizeof hex, "%02X", b);
    out += hex;
    sum += b;
  }
  snprintf(hex, sizeof hex, "%02X", ~sum & 0xff);
  return out + hex + "\n";
}

TEST(TraskoBytes, HandMadeSRecords) {
  ScratchDir dir;
  dir.write("in.srec", "S0030000FC\n" + srec_record(0x100, run_of(1, 8)) + srec_record(0x108, run_of(9, 8)) +
                           srec_record(0x120, run_of(0x40, 4)) + "S9030000FC\n");
  expect_run(dir, "trasko", {"-I", "srec", "-O", "binary", "in.srec", "out.bin"}, "", "", 0);
  EXPECT_EQ(dir.read("out.bin"), run_of(1, 16) + std::string(16, '\0') + run_of(0x40, 4));
  // A wrong checksum is refused and leaves no output.
  dir.write("bad.srec", "S1070100010203040F\n");
  RunResult bad = run(dir, "trasko", {"-I", "srec", "-O", "binary", "bad.srec", "bad.bin"});
  EXPECT_EQ(bad.status, 1);
  EXPECT_NE(bad.err.find("bad.srec"), std::string::npos) << bad.err;
  EXPECT_NE(access(dir.file("bad.bin").c_str(), F_OK), 0);
}

TEST(TraskoBytes, ReverseAndInterleave) {
  ScratchDir dir;
  put_fixture(dir, "trasko_sections.o", "a.o");
  expect_run(dir, "trasko", {"-O", "binary", "-j", ".sec1", "--reverse-bytes", "4", "a.o", "r.bin"}, "", "", 0);
  EXPECT_EQ(dir.read("r.bin"), std::string("\4\3\2\1\10\7\6\5", 8));
  expect_run(dir, "trasko", {"-O", "binary", "-j", ".sec2", "--reverse-bytes", "4", "a.o", "r2.bin"}, "",
             "trasko: cannot reverse bytes: length of section .sec2 must be evenly divisible by 4\n", 1);
  EXPECT_NE(access(dir.file("r2.bin").c_str(), F_OK), 0);
  EXPECT_TRUE(temporary_files(dir.path()).empty());
  expect_run(dir, "trasko", {"--reverse-bytes", "2", "--reverse-bytes", "4", "-O", "binary", "-j", ".sec1", "a.o", "r3.bin"},
             "", "trasko: Warning: ignoring previous --reverse-bytes value of 2\n", 0);
  EXPECT_EQ(dir.read("r3.bin"), std::string("\4\3\2\1\10\7\6\5", 8));
  expect_run(dir, "trasko", {"-O", "binary", "-j", ".sec3", "-i", "4", "-b", "1", "a.o", "i.bin"}, "", "", 0);
  EXPECT_EQ(dir.read("i.bin"), std::string("\1\5\11", 3));
  expect_run(dir, "trasko", {"-O", "binary", "-j", ".sec3", "-i", "2", "-b", "1", "a.o", "i2.bin"}, "", "", 0);
  EXPECT_EQ(dir.read("i2.bin"), std::string("\1\3\5\7\11", 5));
  // In a relocatable output the section shrinks to the kept bytes.
  expect_run(dir, "trasko", {"-j", ".sec3", "-i", "4", "-b", "2", "a.o", "i.o"}, "", "", 0);
  EXPECT_TRUE(contains(sections(dir.file("i.o")), ".sec3 SHT_PROGBITS"));
}

// With several loaded sections every load address is divided before the raw image places
// the first one: the thinned sections keep their distance divided by the interleave, and
// a program's image is the one its S-records give.
TEST(TraskoBytes, InterleaveOfSeveralSectionsInARawImage) {
  ScratchDir dir;
  put_fixture(dir, "trasko_sections.o", "a.o");
  expect_run(dir, "trasko",
             {"-O", "binary", "-j", ".sec1", "-j", ".sec3", "--change-section-lma", ".sec1=0x1000",
              "--change-section-lma", ".sec3=0x1010", "-i", "2", "-b", "0", "a.o", "two.bin"},
             "", "", 0);
  EXPECT_EQ(dir.read("two.bin"), std::string("\1\3\5\7\0\0\0\0\0\2\4\6\10", 13));

  put_fixture(dir, "trasko_prog", "prog");
  expect_run(dir, "trasko", {"-O", "binary", "prog", "full.bin"}, "", "", 0);
  expect_run(dir, "trasko", {"-O", "binary", "-i", "4", "-b", "1", "prog", "p.bin"}, "", "", 0);
  expect_run(dir, "trasko", {"-O", "srec", "-i", "4", "-b", "1", "prog", "p.srec"}, "", "", 0);
  expect_run(dir, "trasko", {"-I", "srec", "-O", "binary", "p.srec", "p2.bin"}, "", "", 0);
  EXPECT_EQ(dir.read("p.bin"), dir.read("p2.bin"));
  EXPECT_LE(dir.read("p.bin").size(), dir.read("full.bin").size() / 4 + 4);
}

// The bytes of an ELF program's loaded sections, placed from its lowest loaded address,
// as the raw output should hold them.
std::string loaded_image(const std::string& elf) {
  auto get = [&](size_t at, size_t n) {
    uint32_t v = 0;
    for (size_t i = 0; i < n; ++i) v |= static_cast<uint32_t>(static_cast<uint8_t>(elf[at + i])) << (8 * i);
    return v;
  };
  uint32_t shoff = get(0x20, 4), shentsize = get(0x2e, 2), shnum = get(0x30, 2);
  struct piece {
    uint32_t addr, offset, size;
  };
  std::vector<piece> pieces;
  uint32_t low = UINT32_MAX, high = 0;
  for (uint32_t i = 0; i < shnum; ++i) {
    size_t h = shoff + i * shentsize;
    uint32_t type = get(h + 4, 4), flags = get(h + 8, 4), addr = get(h + 12, 4);
    uint32_t offset = get(h + 16, 4), size = get(h + 20, 4);
    if (!(flags & 2) || type == 8 || size == 0) continue;  // allocated, with contents
    pieces.push_back({addr, offset, size});
    low = std::min(low, addr);
    high = std::max(high, addr + size);
  }
  std::string image(high - low, '\0');
  for (const piece& p : pieces) image.replace(p.addr - low, p.size, elf.substr(p.offset, p.size));
  return image;
}

TEST(TraskoBytes, FormatsAgreeWithTheLoadedSections) {
  ScratchDir dir;
  put_fixture(dir, "trasko_prog", "prog");
  const std::string image = loaded_image(dir.read("prog"));
  ASSERT_GT(image.size(), 1000u);
  expect_run(dir, "trasko", {"-O", "binary", "prog", "prog.bin"}, "", "", 0);
  EXPECT_TRUE(dir.read("prog.bin") == image);
  expect_run(dir, "trasko", {"-O", "ihex", "prog", "prog.hex"}, "", "", 0);
  expect_run(dir, "trasko", {"-O", "srec", "prog", "prog.srec"}, "", "", 0);
  expect_run(dir, "trasko", {"-O", "srec", "--srec-forceS3", "--srec-len", "8", "prog", "prog3.srec"}, "", "", 0);
  const std::string srec = dir.read("prog3.srec");
  EXPECT_EQ(srec.find("\nS2"), std::string::npos);
  EXPECT_NE(srec.find("\nS30D"), std::string::npos);
  for (const char* text : {"prog.hex", "prog.srec", "prog3.srec"}) {
    SCOPED_TRACE(text);
    std::string in = std::string(text).find(".hex") != std::string::npos ? "ihex" : "srec";
    expect_run(dir, "trasko", {"-I", in, "-O", "binary", text, "back.bin"}, "", "", 0);
    EXPECT_TRUE(dir.read("back.bin") == image);
  }
}

}  // namespace
