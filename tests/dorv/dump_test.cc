// "dump", "append" and "restore" without a program: argument errors, memory that cannot be
// read, and the files written for values in each format.
#include <gtest/gtest.h>

#include "tests/dorv/dorv_run.h"

using namespace ixo::test;

namespace {

// The strings are moved into DorvCase by position, so their order here must follow the order of
// its fields.
DorvCase typed(std::string name, std::string input, std::string out, std::string err = "") {
  return {std::move(name), {"-nx", "-q"}, std::move(input), std::move(out), std::move(err)};
}

// Prompts and errors are expected in separate strings, so the prompts run together: five commands
// give six, the last one at the end of the input. The range is checked before memory is read: 8 to
// 8 is refused outright, while 16 to -(-32), which is 32, passes and then fails at its first
// address, 0x10.
TEST(DorvDump, ArgumentsAndMemoryErrors) {
  expect_dorv_cases({
      typed("missing arguments",
            "dump memory\ndump memory m.bin\ndump memory m.bin 4\ndump value v.bin\nappend value v.bin\n",
            "(dorv) (dorv) (dorv) (dorv) (dorv) (dorv) ",
            "Missing filename.\nMissing start address.\nMissing stop address.\nNo value to dump.\n"
            "No value to append.\n"),
      typed("ranges and memory", "dump memory m.bin 8 8\ndump memory m.bin 4 (8)\ndump srec memory m.srec 16 -(-32)\n",
            "(dorv) (dorv) (dorv) (dorv) ",
            "Invalid memory address range (start >= end).\nCannot access memory at address 0x4\n"
            "Cannot access memory at address 0x10\n"),
      typed("formatted files cannot be appended to, and restore needs a process",
            "append srec value v.srec 1\nrestore v.bin binary 0 1 2\n", "(dorv) (dorv) (dorv) ",
            "Undefined append command: \"srec value v.srec 1\".  Try \"help append\".\n"
            "You can't do that without a process to debug.\n"),
      typed("a file that cannot be written", "dump value /nonexistent/v.bin 1\n", "(dorv) (dorv) ",
            "/nonexistent/v.bin: No such file or directory.\n"),
  });
}

TEST(DorvDump, ValueFilesInEachFormat) {
  ScratchDir dir;
  // One session runs all the commands and their order counts: v.bin gets 4 bytes from "dump", then
  // 8 and 4 from the two appends, 16 in all, lowest byte first.
  RunResult r = run_dorv({"values",
                          {"-nx", "-q"},
                          "dump value v.bin 0x04030201\nappend value v.bin 0x0807060504\n"
                          "append binary value v.bin 9\n"
                          "dump srec value v.srec 0x12345678\ndump ihex value v.ihex 0x12345678\n"
                          "dump tekhex value v.tek 0x12345678\ndump binary value w.bin 1\ndump value w.bin 2\n"},
                         dir);
  // One warning for each of the srec, ihex and tekhex commands; the five binary ones give none.
  EXPECT_EQ(r.err, "warning: value is not an lval: address assumed to be zero\n"
                   "warning: value is not an lval: address assumed to be zero\n"
                   "warning: value is not an lval: address assumed to be zero\n");
  // "append" adds at the end; an integer too big for an int takes eight bytes.
  EXPECT_EQ(read_file(dir.path() + "/v.bin"), std::string("\x01\x02\x03\x04\x04\x05\x06\x07\x08\0\0\0\x09\0\0\0", 16));
  // "dump" truncates.
  EXPECT_EQ(read_file(dir.path() + "/w.bin"), std::string("\x02\0\0\0", 4));
  // The S0 record holds the file name as its data. A checksum is the complement of the sum's low
  // byte: 07+78+56+34+12 is 11B, hence E4.
  EXPECT_EQ(read_file(dir.path() + "/v.srec"), "S0090000762E73726563A5\r\nS107000078563412E4\r\nS9030000FC\r\n");
  // The checksum is the two's complement here: 04+78+56+34+12 is 118, hence E8.
  EXPECT_EQ(read_file(dir.path() + "/v.ihex"), ":0400000078563412E8\r\n:00000001FF\r\n");
  std::string tek = read_file(dir.path() + "/v.tek");
  // Searching backwards from position 0 can match only there, so this is a test of the prefix.
  EXPECT_EQ(tek.rfind("%", 0), 0u) << tek;
  EXPECT_NE(tek.find(".newsec"), std::string::npos) << tek;
}

}  // namespace
