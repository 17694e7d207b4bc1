// The record's defaults and the default callbacks.
#include <gtest/gtest.h>

#include <cstring>

#include "disassembler/tests/dis_test_util.h"

namespace {

using ixo::test::append_output;

struct Record : ::testing::Test {
  std::string out;
  disassemble_info info;
  uint8_t code[8] = {1, 2, 3, 4, 5, 6, 7, 8};
  void SetUp() override {
    init_disassemble_info(&info, &out, append_output);
    info.buffer = code;
    info.buffer_length = sizeof code;
    info.buffer_address = 0x100;
  }
};

TEST_F(Record, DefaultsAfterInit) {
  disassemble_info d;
  std::memset(&d, 0x5a, sizeof d);
  init_disassemble_info(&d, &out, append_output);
  EXPECT_EQ(d.output_stream, &out);
  EXPECT_EQ(d.byte_order, 2);
  EXPECT_EQ(d.display_byte_order, 2);
  EXPECT_EQ(d.octets_per_byte, 1u);
  EXPECT_EQ(d.read_memory, buffer_read_memory);
  EXPECT_EQ(d.memory_error, perror_memory);
  EXPECT_EQ(d.print_address, generic_print_address);
  EXPECT_EQ(d.symbol_at_address, generic_symbol_at_address);
  EXPECT_EQ(d.symbol_is_valid, generic_symbol_is_valid);
  EXPECT_EQ(d.buffer, nullptr);
  EXPECT_EQ(d.options, nullptr);
  EXPECT_EQ(d.mach, 0u);
  EXPECT_EQ(d.symtab_pos, 0);
  EXPECT_EQ(d.bytes_per_line, 0);
  EXPECT_EQ(d.insn_info_valid, 0);
  disassemble_init_for_target(&d);
}

TEST_F(Record, BufferReadBounds) {
  uint8_t dest[8];
  std::memset(dest, 0xee, sizeof dest);
  struct Case {
    zel_vma address;
    unsigned length;
    int status;
  } cases[] = {
      {0x100, 8, 0},  // the whole buffer
      {0x107, 1, 0},  // ends exactly at the end
      {0x107, 2, 5},  // one byte further
      {0x108, 1, 5},
      {0xff, 0, 5},   // below the buffer, even for length 0
      {0x104, 0, 0},
      {0xffffffff, 1, 5},
  };
  for (const Case& c : cases) {
    std::memset(dest, 0xee, sizeof dest);
    EXPECT_EQ(buffer_read_memory(c.address, dest, c.length, &info), c.status)
        << std::hex << c.address << " " << c.length;
    if (c.status) EXPECT_EQ(dest[0], 0xee) << "nothing is copied on failure";
  }
  ASSERT_EQ(buffer_read_memory(0x106, dest, 2, &info), 0);
  EXPECT_EQ(dest[0], 7);
  EXPECT_EQ(dest[1], 8);
}

TEST_F(Record, DefaultPrinters) {
  generic_print_address(0, &info);
  EXPECT_EQ(out, "0x00000000");
  out.clear();
  generic_print_address(0x1234567, &info);
  EXPECT_EQ(out, "0x01234567");
  out.clear();
  perror_memory(5, 16, &info);
  EXPECT_EQ(out, "Address 0x00000010 is out of bounds.\n");
  out.clear();
  perror_memory(3, 16, &info);
  EXPECT_EQ(out, "Unknown error 3\n");
  EXPECT_EQ(generic_symbol_at_address(0x1234, &info), 1);
  EXPECT_TRUE(generic_symbol_is_valid(nullptr, &info));
}

TEST(Usage, OptionHelp) {
  char* text = nullptr;
  size_t size = 0;
  FILE* f = open_memstream(&text, &size);
  disassembler_usage(f);
  std::fclose(f);
  std::string s(text, size);
  free(text);
  EXPECT_EQ(s.rfind("\nThe following i386/x86-64 specific disassembler options are supported "
                    "for use\nwith the -M switch (multiple options should be separated by "
                    "commas):\n  x86-64      Disassemble in 64bit mode\n", 0), 0u);
  EXPECT_NE(s.find("  att-mnemonic\n              Display instruction in AT&T mnemonic\n"),
            std::string::npos);
  EXPECT_EQ(s.substr(s.size() - 63),
            "  suffix      Always display instruction suffix in AT&T syntax\n");
}

}  // namespace
