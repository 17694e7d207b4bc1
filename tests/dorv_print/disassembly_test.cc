// Machine code through the debugger: "disassemble" over functions and ranges, "x/i" and
// "display/i" at a stop, instruction boundaries that agree with llvm-mc's reading of the
// same bytes, and the errors of unreadable memory and of addresses outside every function.
#include <elf.h>
#include <gtest/gtest.h>

#include <cstring>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "tests/dorv/dorv_run.h"
#include "tests/dorv_print/print_cases.h"

using namespace ixo::test;

namespace {

DorvCase on_disasm(std::string name, std::vector<std::string> commands, std::string out, std::string err = "") {
  return batch_on("print_disasm", std::move(name), std::move(commands), std::move(out), std::move(err));
}

// An address as the examine commands and the listings' headers show it, and as the
// listings' lines show it.
std::string hex(uint32_t address) {
  char text[16];
  snprintf(text, sizeof text, "0x%x", address);
  return text;
}
std::string hex8(uint32_t address) {
  char text[16];
  snprintf(text, sizeof text, "0x%08x", address);
  return text;
}

// A function's address and bytes, read from the program file by its symbol.
struct FunctionCode {
  uint32_t address = 0;
  std::vector<unsigned char> bytes;
};

FunctionCode function_code(const std::string& path, const std::string& name) {
  std::string file = read_file(path);
  auto at = [&](size_t offset) { return file.data() + offset; };
  Elf32_Ehdr eh;
  memcpy(&eh, at(0), sizeof eh);
  std::vector<Elf32_Shdr> sections(eh.e_shnum);
  for (size_t i = 0; i < sections.size(); i++) memcpy(&sections[i], at(eh.e_shoff + i * eh.e_shentsize), sizeof(Elf32_Shdr));
  FunctionCode code;
  for (const Elf32_Shdr& sh : sections) {
    if (sh.sh_type != SHT_SYMTAB) continue;
    const Elf32_Shdr& strings = sections[sh.sh_link];
    for (size_t off = 0; off + sizeof(Elf32_Sym) <= sh.sh_size; off += sizeof(Elf32_Sym)) {
      Elf32_Sym sym;
      memcpy(&sym, at(sh.sh_offset + off), sizeof sym);
      if (name != at(strings.sh_offset + sym.st_name)) continue;
      const Elf32_Shdr& text = sections[sym.st_shndx];
      const char* start = at(text.sh_offset + (sym.st_value - text.sh_addr));
      code.address = sym.st_value;
      code.bytes.assign(start, start + sym.st_size);
    }
  }
  return code;
}

// The lengths of the instructions llvm-mc reads in the bytes. It shows a lock prefix as
// an instruction of its own: here it belongs to the instruction after it.
std::vector<size_t> peer_lengths(const ScratchDir& dir, const std::vector<unsigned char>& bytes) {
  std::string input;
  char hex[8];
  for (unsigned char b : bytes) {
    snprintf(hex, sizeof hex, "0x%02x ", b);
    input += hex;
  }
  RunSpec spec;
  spec.program = "/usr/bin/llvm-mc";
  spec.args = {"--disassemble", "-triple=i386", "-show-encoding"};
  spec.input = input;
  spec.cwd = dir.path();
  RunResult r = run(spec);
  EXPECT_EQ(r.status, 0) << r.err;
  std::vector<size_t> lengths;
  size_t prefix = 0;
  std::istringstream lines(r.out);
  for (std::string line; std::getline(lines, line);) {
    size_t at = line.find("encoding: [");
    if (at == std::string::npos) continue;
    size_t end = line.find(']', at);
    size_t length = static_cast<size_t>(std::count(line.begin() + at, line.begin() + end, ',')) + 1;
    if (line.compare(0, 5, "\tlock") == 0 && line.find_first_not_of(' ', 5) == line.find('#')) {
      prefix += length;
      continue;
    }
    lengths.push_back(prefix + length);
    prefix = 0;
  }
  return lengths;
}

TEST(Disassembly, BoundariesAgreeWithAnotherDecoder) {
  FunctionCode code = function_code(fixture("print_disasm"), "forms");
  ASSERT_GT(code.bytes.size(), 100u);
  ScratchDir dir;
  RunResult r = run_dorv(on_disasm("forms", {"disassemble forms"}, ""), dir);
  ASSERT_EQ(r.err, "");
  // Each line: address, symbolic form, tab, instruction.
  std::regex line_form("0x([0-9a-f]{8}) <forms\\+([0-9]+)>:\t[a-z].*");
  std::vector<uint32_t> addresses;
  std::istringstream lines(r.out);
  std::string line;
  std::getline(lines, line);
  EXPECT_EQ(line, "Dump of assembler code for function forms:");
  while (std::getline(lines, line) && line != "End of assembler dump.") {
    std::smatch m;
    ASSERT_TRUE(std::regex_match(line, m, line_form)) << line;
    uint32_t address = static_cast<uint32_t>(std::stoul(m[1], nullptr, 16));
    EXPECT_EQ(address - code.address, std::stoul(m[2])) << line;
    addresses.push_back(address);
  }
  EXPECT_EQ(line, "End of assembler dump.");

  std::vector<uint32_t> expected;
  uint32_t pc = code.address;
  for (size_t length : peer_lengths(dir, code.bytes)) {
    expected.push_back(pc);
    pc += static_cast<uint32_t>(length);
  }
  EXPECT_EQ(pc, code.address + code.bytes.size());
  // The listing may run on over padding after the symbol's end.
  while (!addresses.empty() && addresses.back() >= pc) addresses.pop_back();
  EXPECT_EQ(addresses, expected);
}

TEST(Disassembly, ListingsAndExamineWithoutAProgram) {
  uint32_t f = function_code(fixture("print_disasm"), "sum_to").address;
  ASSERT_NE(f, 0u);
  std::string push = " <sum_to+0>:\tpush   %ebp\n";
  std::string mov = " <sum_to+1>:\tmov    %esp,%ebp\n";
  std::string sub = "\tsub    $0xc,%esp\n";
  std::string range = "Dump of assembler code from " + hex(f) + " to " + hex(f + 6) + ":\n";
  expect_dorv_cases({
      on_disasm("x/i continues where it stopped, and x keeps its format", {"x/3i sum_to", "x"},
                hex(f) + " <sum_to>:\tpush   %ebp\n" + hex(f + 1) + mov + hex(f + 3) + " <sum_to+3>:" + sub +
                    hex(f + 6) + " <sum_to+6>:\tmov    0x8(%ebp),%eax\n"),
      on_disasm("a range of two addresses, without symbols past the largest offset",
                {"disassemble sum_to sum_to+6", "set print max-symbolic-offset 1", "disassemble sum_to sum_to+6"},
                range + hex8(f) + push + hex8(f + 1) + mov + hex8(f + 3) + " <sum_to+3>:" + sub +
                    "End of assembler dump.\n" + range + hex8(f) + push + hex8(f + 1) + mov + hex8(f + 3) + ":" +
                    sub + "End of assembler dump.\n"),
      on_disasm("errors", {"disassemble", "disassemble 0", "disassemble 0 4", "x/i 0", "print/i 1", "output/i 1"},
                // What was printed before each memory error stays.
                "Dump of assembler code from 0x0 to 0x4:\n0x00000000:\t0x0:\t",
                "No frame selected.\n"
                "No function contains specified address.\n"
                "Cannot access memory at address 0x0\n"
                "Cannot access memory at address 0x0\n"
                "Format letter \"i\" is meaningless in \"print\" command.\n"
                "Format letter \"i\" is meaningless in \"output\" command.\n"),
  });
}

// Names read from the file are shown with their control bytes escaped.
TEST(Disassembly, ControlBytesInNamesAreEscaped) {
  uint32_t f = function_code(fixture("print_disasm"), "odd\001name").address;
  ASSERT_NE(f, 0u);
  std::string name = "odd\\001name";
  expect_dorv_cases({on_disasm(
      "x/i, disassemble and info symbol", {"x/2i " + hex(f), "disassemble " + hex(f), "info symbol " + hex(f)},
      hex(f) + " <" + name + ">:\tnop    \n" + hex(f + 1) + " <" + name + "+1>:\tret    \n" +
          "Dump of assembler code for function " + name + ":\n" + hex8(f) + " <" + name + "+0>:\tnop    \n" +
          hex8(f + 1) + " <" + name + "+1>:\tret    \nEnd of assembler dump.\n" + name + " in section .text\n")});
}

// At each stop the display of the next instruction shows what "x/i $pc" shows;
// "disassemble" without an argument lists the selected frame's function.
TEST(Disassembly, DisplaysAndTheSelectedFrame) {
  ScratchDir dir;
  RunResult r = run_dorv(on_disasm("at a stop", {"break sum_to", "run", "display/i $pc", "stepi", "x/i $pc",
                                                 "stepi", "x/i $pc", "disassemble"},
                                   ""),
                         dir);
  EXPECT_EQ(r.err, "");
  // A display made by a command that is not typed shows at the next stop.
  std::regex shown("1: x/i \\$pc\n(0x[0-9a-f]+ <sum_to\\+[0-9]+>:\t[^\n]+\n)\\1");
  std::smatch first;
  ASSERT_TRUE(std::regex_search(r.out, first, shown)) << r.out;
  std::string rest = first.suffix();
  std::smatch second;
  ASSERT_TRUE(std::regex_search(rest, second, std::regex("\n1: x/i \\$pc\n(0x[0-9a-f]+ <sum_to\\+[0-9]+>:\t[^\n]+\n)\\1")))
      << rest;
  EXPECT_NE(first[1], second[1]);
  uint32_t f = function_code(fixture("print_disasm"), "sum_to").address;
  EXPECT_NE(r.out.find("Dump of assembler code for function sum_to:\n" + hex8(f) + " <sum_to+0>:\tpush   %ebp\n"),
            std::string::npos)
      << r.out;
}

}  // namespace
