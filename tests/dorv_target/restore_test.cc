// "restore" into a running program: a raw file clipped to START and END and shifted by
// OFFSET, an object file (S-records) whose sections before START or from END on are
// skipped and whose others are cut to the range, and the two range errors.
#include <gtest/gtest.h>

#include <cstdio>
#include <regex>
#include <string>
#include <vector>

#include "tests/dorv_target/program_run.h"

using namespace ixo::test;

namespace {

// One S1 record: count, 16-bit address, data and the complemented checksum.
std::string s1_record(unsigned addr, const std::vector<unsigned>& data) {
  std::vector<unsigned> body = {static_cast<unsigned>(data.size() + 3), addr >> 8, addr & 0xff};
  body.insert(body.end(), data.begin(), data.end());
  unsigned sum = 0;
  std::string text = "S1";
  char hex[4];
  for (unsigned b : body) {
    sum += b;
    snprintf(hex, sizeof hex, "%02X", b);
    text += hex;
  }
  snprintf(hex, sizeof hex, "%02X", ~sum & 0xff);
  return text + hex + "\n";
}

TEST(DorvRestore, RawAndObjectFilesIntoARunningProgram) {
  ScratchDir dir;
  build_program(dir, "buffer.c", "buffer.c", "buffer");
  dir.write("data.bin", "ABCDEFGH");
  // Four sections of four bytes at 0x00, 0x10, 0x20 and 0x30, each byte its address + 0x40.
  std::string srec = "S0030000FC\n";
  for (unsigned a : {0x00u, 0x10u, 0x20u, 0x30u}) srec += s1_record(a, {a + 0x40, a + 0x41, a + 0x42, a + 0x43});
  dir.write("four.srec", srec + "S9030000FC\n");
  RunResult r = run_commands(
      dir,
      {"break main", "run", "print/x &buf", "restore data.bin binary (int)&buf 2 6", "print buf[0]@8",
       "restore data.bin binary 0 8", "restore data.bin binary 0 4 2",
       // The sections are shifted to end up 16 bytes below buf: START 0x12 cuts the
       // second to its last two bytes, END 0x30 leaves the fourth out.
       "restore four.srec (int)&buf-16 0x12 0x30", "print/x buf[0]@20"},
      {"./buffer"});
  std::smatch m;
  ASSERT_TRUE(std::regex_search(r.out, m, std::regex("\\$1 = 0x([0-9a-f]+)\n"))) << r.out;
  unsigned base = static_cast<unsigned>(std::stoul(m[1].str(), nullptr, 16));
  auto at = [&](unsigned offset) {
    char text[16];
    snprintf(text, sizeof text, "0x%x", base + offset);
    return std::string(text);
  };
  EXPECT_NE(r.out.find("Restoring binary file data.bin into memory (" + at(2) + " to " + at(6) + ")\n"
                       "$2 = \"\\000\\000CDEF\\000\"\n"
                       "skipping section .sec1...\n"
                       "Restoring section .sec2 (0x10 to 0x14) into memory (" + at(2) + " to " + at(4) + ")\n"
                       "Restoring section .sec3 (0x20 to 0x24) into memory (" + at(16) + " to " + at(20) + ")\n"
                       "skipping section .sec4...\n"
                       "$3 = {0x0, 0x0, 0x52, 0x53, 0x45, 0x46, 0x0, 0x0, 0x0, 0x0, 0x0, 0x0, 0x0, 0x0, 0x0, 0x0, 0x60, 0x61, 0x62, 0x63}\n"),
            std::string::npos)
      << r.out;
  EXPECT_EQ(r.err, "Start address is greater than length of binary file data.bin.\nStart must be less than end.\n");
}

}  // namespace
