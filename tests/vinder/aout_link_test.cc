// The i386linux emulation linking hand-made a.out objects under a script into a QMAGIC
// executable: the bytes follow from the layout rules (text after the 32-byte header at
// 0x1020, data on the next page), the fix-up table is sized before the layout, and a
// sizing failure is the emulation's fatal message with no output left behind.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include "tests/vinder/vinder_run.h"
#include "tests/zel_aout/aout_builder.h"
#include "zel/aout/aout.h"

using namespace ixo::test;
using namespace vinder_test;
using aout_test::File;
using aout_test::get32;
using aout_test::word;

namespace {

constexpr uint8_t EXT = 0x08, PCREL = 0x01, LEN32 = 0x04;
constexpr uint32_t text_vma = 0x1020, data_vma = 0x2000;

const char* script =
    "SECTIONS {\n"
    "  . = 0x1020;\n"
    "  .text : { *(.text) }\n"
    "  . = ALIGN(0x1000);\n"
    "  .data : { *(.data) *(.linux-dynamic) }\n"
    "  .bss : { *(.bss) *(COMMON) }\n"
    "}\n";

std::string link(const ScratchDir& dir, const std::vector<std::string>& inputs, RunResult* r) {
  std::vector<std::string> args = {"-m", "i386linux", "-T", dir.write("aout.ld", script),
                                   "-e", "_main", "-o", dir.file("prog")};
  for (const std::string& in : inputs) args.push_back(dir.file(in));
  *r = run_vinder(args);
  return dir.file("prog");
}

TEST(VinderAout, QmagicProgramHoldsRelocatedTextAndData) {
  // a.o: _main reads _counter, calls _helper (in b.o) and reads the common _buf; its data
  // holds _helper's address.
  File a;
  a.text = std::string("\xa1\x10\x00\x00\x00", 5) + std::string("\xe8\xf6\xff\xff\xff", 5) +
           std::string("\xa1\x00\x00\x00\x00", 5) + "\xc3";
  a.data = word(5) + word(0);
  a.text_relocs = {{1, N_DATA, LEN32}, {6, 2, EXT | PCREL | LEN32}, {11, 3, EXT | LEN32}};
  a.data_relocs = {{4, 2, EXT | LEN32}};
  a.symbols = {{"_main", N_TEXT | N_EXT, 0},
               {"_counter", N_DATA | N_EXT, 0x10},
               {"_helper", N_UNDF | N_EXT, 0},
               {"_buf", N_UNDF | N_EXT, 16}};
  File b;
  b.text = std::string("\xb8\x07\x00\x00\x00\xc3\x90\x90", 8);
  b.symbols = {{"_helper", N_TEXT | N_EXT, 0}};
  ScratchDir dir;
  dir.write("a.o", a.build());
  dir.write("b.o", b.build());
  RunResult r;
  std::string out = link(dir, {"a.o", "b.o"}, &r);
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.err, "");

  std::string image = read_file(out);
  ASSERT_GE(image.size(), 32u);
  EXPECT_EQ(get32(image, 0) & 0xffff, 0314u);  // QMAGIC
  EXPECT_EQ(get32(image, 20), text_vma);        // entry
  uint32_t a_text = get32(image, 4);
  ASSERT_EQ(a_text, 0x1000u);  // the header and the text fill the first page
  // The bss follows the data's 8 bytes, inside the data page that a_data rounds up to.
  uint32_t helper = text_vma + 16, bss_vma = data_vma + 8;
  std::string text = image.substr(32, 24);
  EXPECT_EQ(text.substr(1, 4), word(data_vma));             // _counter
  EXPECT_EQ(text.substr(6, 4), word(helper - (text_vma + 10)));  // call _helper
  EXPECT_EQ(text.substr(11, 4), word(bss_vma));              // the common _buf
  EXPECT_EQ(text.substr(16, 6), std::string("\xb8\x07\x00\x00\x00\xc3", 6));
  EXPECT_EQ(image.substr(a_text, 8), word(5) + word(helper));
  EXPECT_EQ(get32(image, 8), 0x1000u);
}

TEST(VinderAout, FixupTableIsSizedBeforeTheLayout) {
  // The stub's absolute definitions of _printf's jump slot and of the defined _val make a
  // jump and a builtin fix-up in the stub's .linux-dynamic section.
  File prog;
  prog.text = std::string("\xc3\x90\x90\x90", 4);
  prog.data = word(0);
  prog.symbols = {{"_main", N_TEXT | N_EXT, 0},
                  {"_printf", N_TEXT | N_EXT, 0},
                  {"_val", N_DATA | N_EXT, 4}};
  File stub;
  stub.text = "\x90\x90\x90\x90";
  stub.data = word(0);
  stub.symbols = {{"__PLT__printf", N_ABS | N_EXT, 0x60001000},
                  {"_val", N_ABS | N_EXT, 0x60002000},
                  {"__SHARABLE_CONFLICTS__", N_SETD | N_EXT, 4}};
  ScratchDir dir;
  dir.write("prog.o", prog.build());
  dir.write("libc.sa", stub.build());
  RunResult r;
  std::string out = link(dir, {"prog.o", "libc.sa"}, &r);
  ASSERT_EQ(r.status, 0) << r.err;
  std::string image = read_file(out);
  // The data: prog's word, the stub's word, then the table.
  std::string want = word(3) + word(text_vma - (0x60001000 + 5)) + word(0x60001001) +  // jump
                     word(0) + word(0) +                                            // marker
                     word(data_vma) + word(0x60002000) +                            // builtin
                     word(0);  // no __BUILTIN_FIXUPS__
  ASSERT_GE(image.size(), 0x1000u + 8 + want.size());
  EXPECT_EQ(image.substr(0x1000 + 8, want.size()), want);
}

TEST(VinderAout, SizingFailureIsFatalAndLeavesNoOutput) {
  File needs;
  needs.text = "\x90\x90\x90\x90";
  needs.symbols = {{"_main", N_TEXT | N_EXT, 0}, {"__NEEDS_SHRLIB_libc_4", N_UNDF | N_EXT, 0}};
  File main;
  main.text = "\x90\x90\x90\x90";
  main.symbols = {{"_main", N_TEXT | N_EXT, 0}};
  File orphan;  // a fix-up with no __SHARABLE_CONFLICTS__ input to hold it
  orphan.text = "\x90\x90\x90\x90";
  orphan.symbols = {{"__PLT__main", N_ABS | N_EXT, 0x60001000}};
  ScratchDir dir;
  dir.write("needs.o", needs.build());
  dir.write("main.o", main.build());
  dir.write("orphan.o", orphan.build());
  struct Case {
    std::vector<std::string> inputs;
    std::string err;
  };
  for (const Case& c : std::vector<Case>{
           {{"needs.o"},
            "vinder: Output file requires shared library `libc.so.4'\n\n"
            "vinder: failed to set dynamic section sizes: Bad value\n"},
           {{"main.o", "orphan.o"}, ""}}) {
    SCOPED_TRACE(c.inputs.back());
    RunResult r;
    std::string out = link(dir, c.inputs, &r);
    EXPECT_EQ(r.status, 1);
    if (!c.err.empty()) EXPECT_EQ(r.err, c.err);
    EXPECT_NE(r.err.find("failed to set dynamic section sizes"), std::string::npos) << r.err;
    struct stat st;
    EXPECT_NE(stat(out.c_str(), &st), 0);
  }
}

}  // namespace
