// Copies of ELF objects into COFF (efi-app-ia32) and a.out (a.out-i386-linux): each
// relocation takes the output format's own type, the field it names that format's
// addend convention, and the symbols it names stay; what a format cannot hold is refused,
// naming the section. The converted objects are linked and compared with ld.lld's link of
// the originals.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

#include "tests/trasko/trasko_run.h"

using namespace trasko_test;

namespace {

RunResult vinder(const ScratchDir& dir, const std::vector<std::string>& args) {
  return lister_test::run_tool("vinder", args, "", dir.path());
}

// The contents of one section as raw bytes, written by the copier.
std::string section_bytes(const ScratchDir& dir, const std::string& file, const std::string& name) {
  RunResult r = run(dir, "trasko", {"-O", "binary", "-j", name, file, name + ".bin"});
  EXPECT_EQ(r.status, 0) << r.err;
  return dir.read(name + ".bin");
}

// The little-endian word at `at`.
uint32_t word(const std::string& s, size_t at) {
  return static_cast<uint32_t>(static_cast<uint8_t>(s[at])) | static_cast<uint8_t>(s[at + 1]) << 8 |
         static_cast<uint8_t>(s[at + 2]) << 16 | static_cast<uint32_t>(static_cast<uint8_t>(s[at + 3])) << 24;
}

// The symbol lister's line for `name` in a linked file ("" when it lists none).
std::string symbol_line(const ScratchDir& dir, const std::string& file, const std::string& name) {
  RunResult r = lister_test::run_tool("tesko", {"-n", file}, "", dir.path());
  std::string tail = " " + name + "\n";
  for (size_t at = 0, end; (end = r.out.find('\n', at)) != std::string::npos; at = end + 1) {
    std::string line = r.out.substr(at, end + 1 - at);
    if (line.size() > tail.size() && line.compare(line.size() - tail.size(), tail.size(), tail) == 0)
      return line.substr(0, line.size() - 1);
  }
  return "";
}

const char kAoutScript[] = "SECTIONS { . = 0x1020; .text : { *(.text) } .data : { *(.data) } .bss : { *(.bss) } }\n";

std::vector<std::string> links_of(const std::string& file) {
  const std::vector<std::string> layout = {"-Ttext=0x1000", "-Tdata=0x2000", "-e", "0x1000"};
  std::vector<std::string> args = layout;
  args.insert(args.end(), {"callee.o", file, "-o", file + ".x"});
  return args;
}

// Through COFF and back: the COFF file names DISP32 and dir32 relocations against symbols
// it has (the ELF section symbol of .data among them), its call field holds 0 where ELF's
// holds -4, and the objects copied back to ELF link to the same bytes as the originals.
TEST(TraskoConvert, IntoCoffAndBack) {
  ScratchDir dir;
  put_fixture(dir, "trasko_convert_calls.o", "calls.o");
  put_fixture(dir, "trasko_convert_callee.o", "callee.o");
  RunResult r = run(dir, "trasko", {"-O", "efi-app-ia32", "calls.o", "calls.efi"});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.err, "");
  r = lister_test::run_tool("ovik", {"-r", "calls.efi"}, "", dir.path());
  EXPECT_EQ(r.err, "");
  for (const char* line : {"00000001 DISP32            f\n", "00000006 dir32             v",
                           "0000000b dir32             .data\n", "00000004 dir32             f\n"})
    EXPECT_NE(r.out.find(line), std::string::npos) << line << "\n" << r.out;
  EXPECT_EQ(section_bytes(dir, "calls.efi", ".text").substr(1, 4), std::string(4, '\0'));

  r = run(dir, "trasko", {"-O", "elf32-i386", "calls.efi", "back.o"});
  ASSERT_EQ(r.status, 0) << r.err;
  r = vinder(dir, links_of("back.o"));
  ASSERT_EQ(r.status, 0) << r.err;
  std::vector<std::string> peer = links_of("calls.o");
  peer.insert(peer.begin(), {"-m", "elf_i386"});
  r = lister_test::run_tool("/usr/bin/ld.lld", peer, "", dir.path());
  ASSERT_EQ(r.status, 0) << r.err;
  for (const char* name : {".text", ".data"})
    EXPECT_EQ(section_bytes(dir, "back.o.x", name), section_bytes(dir, "calls.o.x", name)) << name;
}

// An empty section gets no header in a COFF file: its section symbol is not written
// unless a relocation names it, and that one and the labels in it become absolute
// symbols, never symbols of another section's number.
TEST(TraskoConvert, EmptySectionsLeaveNoSymbolBehind) {
  ScratchDir dir;
  dir.write("e.s", "\t.text\n\t.globl f\nf:\tret\n\t.data\n\t.long 1\n\t.bss\nendmark:\n");
  dir.write("r.s", "\t.text\n\t.globl f\nf:\tmovl .Lb, %eax\n\tret\n\t.data\n\t.long 1\n\t.bss\n.Lb:\n");
  for (const char* name : {"e", "r"}) {
    RunResult r = lister_test::run_tool("as", {"-o", std::string(name) + ".o", std::string(name) + ".s"}, "", dir.path());
    ASSERT_EQ(r.status, 0) << r.err;
  }
  RunResult r = run(dir, "trasko", {"-O", "efi-app-ia32", "e.o", "e.coff"});
  ASSERT_EQ(r.status, 0) << r.err;
  r = lister_test::run_tool("tesko", {"e.coff"}, "", dir.path());
  EXPECT_EQ(r.out, "00000000 d .data\n00000000 t .text\n00000000 a endmark\n00000000 T f\n");
  r = run(dir, "trasko", {"-O", "efi-app-ia32", "r.o", "r.coff"});
  ASSERT_EQ(r.status, 0) << r.err;
  r = lister_test::run_tool("tesko", {"r.coff"}, "", dir.path());
  EXPECT_EQ(r.out, "00000000 a .bss\n00000000 d .data\n00000000 t .text\n00000000 T f\n");
  r = lister_test::run_tool("ovik", {"-r", "r.coff"}, "", dir.path());
  EXPECT_NE(r.out.find("00000001 dir32             .bss\n"), std::string::npos) << r.out;
}

// Into a.out: the call counts from the section's start and the words against defined
// symbols hold their addresses in the object, so the link of the converted objects calls
// f and writes the data's addresses.
TEST(TraskoConvert, IntoAout) {
  ScratchDir dir;
  put_fixture(dir, "trasko_convert_calls.o", "calls.o");
  put_fixture(dir, "trasko_convert_callee.o", "callee.o");
  for (const char* name : {"calls", "callee"}) {
    RunResult r = run(dir, "trasko", {"-O", "a.out-i386-linux", std::string(name) + ".o", std::string(name) + ".aout"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "");
  }
  dir.write("aout.ld", kAoutScript);
  RunResult r = vinder(dir, {"-m", "i386linux", "-N", "-T", "aout.ld", "-e", "_start", "callee.aout", "calls.aout",
                             "-o", "linked"});
  ASSERT_EQ(r.status, 0) << r.err;
  std::string text = section_bytes(dir, "linked", ".text");
  std::string data = section_bytes(dir, "linked", ".data");
  ASSERT_EQ(text.size(), 24u);
  ASSERT_EQ(data.size(), 8u);
  // callee's 8 bytes come first: f at text + 7, caller at text + 8; the data follows the
  // text.
  EXPECT_EQ(word(text, 1), 3u);                 // _start: call caller
  EXPECT_EQ(word(text, 9), 0xfffffffau);        // caller: call f (8 + 5 - 6 = 7)
  uint32_t local = word(text, 19), v = word(text, 14);
  EXPECT_EQ(v, local + 4);
  EXPECT_EQ(local, 0x1020u + 24);
  uint32_t text_start = 0x1020;
  EXPECT_EQ(word(data, 0), 5u);
  EXPECT_EQ(word(data, 4), text_start + 7);     // v: .long f
  // The data symbols carried over name the same addresses as the fields.
  char v_line[32];
  snprintf(v_line, sizeof v_line, "%08x D v", v);
  EXPECT_EQ(symbol_line(dir, "linked", "v"), v_line);
}

// Six bytes of text: the a.out writer rounds the text up to 8 and the data follows it, so
// the copied field and the data symbols both count from the rounded end.
TEST(TraskoConvert, AoutDataFollowsTheRoundedText) {
  ScratchDir dir;
  put_fixture(dir, "trasko_convert_short_text.o", "short.o");
  RunResult copy = run(dir, "trasko", {"-O", "a.out-i386-linux", "short.o", "short.aout"});
  ASSERT_EQ(copy.status, 0) << copy.err;
  dir.write("aout.ld", kAoutScript);
  RunResult r = vinder(dir, {"-m", "i386linux", "-N", "-T", "aout.ld", "-e", "g", "short.aout", "-o", "linked"});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(word(section_bytes(dir, "linked", ".text"), 1), 0x102cu);  // movl $d2
  EXPECT_EQ(symbol_line(dir, "linked", "d2"), "0000102c D d2");
}

// 16- and 8-bit fields are converted as 32-bit ones are: a distance counts from the
// field's end in COFF (ELF's 0 becomes the field's size) and from the section's start in
// a.out (minus the field's offset); words against the local datum hold its address in
// the a.out object. The converted objects link to the bytes ld.lld makes of the
// originals (a.out pads its data).
TEST(TraskoConvert, NarrowFields) {
  ScratchDir dir;
  const std::vector<std::string> objects = {"callee", "calls", "narrow"};
  for (const std::string& name : objects) put_fixture(dir, "trasko_convert_" + name + ".o", name + ".o");
  dir.write("low.ld", "SECTIONS { . = 0x20; .text : { *(.text) } .data : { *(.data) } .bss : { *(.bss) } }\n");
  auto link_args = [&](const std::string& suffix, const std::string& out) {
    std::vector<std::string> args = {"-T", "low.ld", "-e", "_start", "-o", out};
    for (const std::string& name : objects) args.push_back(name + suffix);
    return args;
  };
  std::vector<std::string> peer = link_args(".o", "peer.x");
  peer.insert(peer.begin(), {"-m", "elf_i386"});
  RunResult r = lister_test::run_tool("/usr/bin/ld.lld", peer, "", dir.path());
  ASSERT_EQ(r.status, 0) << r.err;
  const std::string text = section_bytes(dir, "peer.x", ".text"), data = section_bytes(dir, "peer.x", ".data");

  const struct {
    const char* target;
    std::string narrow_data;  // the converted object's .data
    bool back_to_elf;         // linked as ELF after a copy back, else in the target format
  } cases[] = {
      {"efi-app-ia32", std::string("\0\0\0\0\x02\0\0\0\x01\0", 10), true},
      {"a.out-i386-linux", std::string("\0\0\0\0\xfc\xff\0\0\xf8\0", 10), false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.target);
    const std::string suffix = std::string(".") + c.target;
    for (const std::string& name : objects) {
      r = run(dir, "trasko", {"-O", c.target, name + ".o", name + suffix});
      ASSERT_EQ(r.status, 0) << r.err;
      EXPECT_EQ(r.err, "");
    }
    EXPECT_EQ(section_bytes(dir, "narrow" + suffix, ".data"), c.narrow_data);
    std::vector<std::string> args;
    if (c.back_to_elf) {
      for (const std::string& name : objects) {
        r = run(dir, "trasko", {"-O", "elf32-i386", name + suffix, name + suffix + ".o"});
        ASSERT_EQ(r.status, 0) << r.err;
      }
      args = link_args(suffix + ".o", "linked" + suffix);
    } else {
      args = link_args(suffix, "linked" + suffix);
      args.insert(args.begin(), {"-m", "i386linux", "-N"});
    }
    r = vinder(dir, args);
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(section_bytes(dir, "linked" + suffix, ".text"), text);
    EXPECT_EQ(section_bytes(dir, "linked" + suffix, ".data").substr(0, data.size()), data);
  }
}

// A relocation the other format has no type for is refused, naming the section, and no
// output is left.
TEST(TraskoConvert, UnmappableRelocationIsRefused) {
  ScratchDir dir;
  put_fixture(dir, "trasko_convert_got.o", "got.o");
  for (const char* target : {"efi-app-ia32", "a.out-i386-linux"}) {
    SCOPED_TRACE(target);
    expect_run(dir, "trasko", {"-O", target, "got.o", "out"}, "",
               std::string("trasko: got.o: section `.text': relocation `R_386_GOTPC' cannot be represented in ") +
                   target + "\n",
               1);
    EXPECT_NE(access(dir.file("out").c_str(), F_OK), 0);
  }
}

// An a.out object's relocations are not laid out again for another format: the copy is
// refused, naming the section, and leaves no output.
TEST(TraskoConvert, AoutObjectWithRelocationsIsRefused) {
  ScratchDir dir;
  put_fixture(dir, "trasko_convert_calls.o", "calls.o");
  RunResult r = run(dir, "trasko", {"-O", "a.out-i386-linux", "calls.o", "calls.aout"});
  ASSERT_EQ(r.status, 0) << r.err;
  for (const char* target : {"elf32-i386", "efi-app-ia32"}) {
    SCOPED_TRACE(target);
    expect_run(dir, "trasko", {"-O", target, "calls.aout", "out"}, "",
               std::string("trasko: calls.aout: section `.text': relocations of an a.out object cannot be "
                           "converted to ") +
                   target + "\n",
               1);
    EXPECT_NE(access(dir.file("out").c_str(), F_OK), 0);
  }
}

// An indirect symbol (N_INDR) has no section an ELF file can name: the copy fails, and
// each of its two messages is given once (the layout is not tried again on closing).
TEST(TraskoConvert, IndirectSymbolIsReportedOnce) {
  auto le = [](uint32_t v) {
    std::string w(4, '\0');
    for (int i = 0; i < 4; ++i) w[i] = static_cast<char>(v >> (8 * i));
    return w;
  };
  const std::string strings("_alias\0_real\0", 13);
  // _alias (N_INDR | N_EXT) then the symbol it stands for, undefined.
  const std::string symbols = le(4) + std::string("\x0b\0\0\0", 4) + le(0) + le(11) +
                              std::string("\x01\0\0\0", 4) + le(0);
  const std::string header = le(0407 | 100 << 16) + le(4) + le(0) + le(0) + le(24) + le(0) + le(0) + le(0);
  ScratchDir dir;
  dir.write("indr.o", header + std::string(4, '\x90') + symbols + le(4 + 13) + strings);
  expect_run(dir, "trasko", {"-O", "elf32-i386", "indr.o", "out"}, "",
             "ZEL: Unable to find equivalent output section for symbol '_alias' from section '*IND*'\n"
             "trasko: out: Invalid operation\n",
             1);
  EXPECT_NE(access(dir.file("out").c_str(), F_OK), 0);
}

}  // namespace
