// The i386linux emulation linking hand-made a.out objects under a script into a QMAGIC
// executable: the bytes follow from the layout rules (text after the 32-byte header at
// 0x1020, data on the next page), the fix-up table is sized before the layout, and a
// sizing failure is the emulation's fatal message with no output left behind. Their set
// elements also make a set in a relocatable ELF link (-Ur).
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

#include "tests/vinder/dynamic_readers.h"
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

std::string link(const ScratchDir& dir, const std::vector<std::string>& inputs, RunResult* r,
                 const std::vector<std::string>& more = {}) {
  std::vector<std::string> args = {"-m", "i386linux", "-T", dir.write("aout.ld", script),
                                   "-e", "_main", "-o", dir.file("prog")};
  for (const std::string& in : inputs) args.push_back(dir.file(in));
  args.insert(args.end(), more.begin(), more.end());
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

// A program that calls _printf and uses _val, and the ".sa" stub of a shared library:
// its absolute definitions of _printf's jump slot and of the defined _val make a jump and
// a builtin fix-up in the stub's .linux-dynamic section.
File fixup_program() {
  File prog;
  prog.text = std::string("\xc3\x90\x90\x90", 4);
  prog.data = word(0);
  prog.symbols = {{"_main", N_TEXT | N_EXT, 0},
                  {"_printf", N_TEXT | N_EXT, 0},
                  {"_val", N_DATA | N_EXT, 4}};
  return prog;
}

File fixup_stub() {
  File stub;
  stub.text = "\x90\x90\x90\x90";
  stub.data = word(0);
  stub.symbols = {{"__PLT__printf", N_ABS | N_EXT, 0x60001000},
                  {"_val", N_ABS | N_EXT, 0x60002000},
                  {"__SHARABLE_CONFLICTS__", N_SETD | N_EXT, 4}};
  return stub;
}

TEST(VinderAout, FixupTableIsSizedBeforeTheLayout) {
  ScratchDir dir;
  dir.write("prog.o", fixup_program().build());
  dir.write("libc.sa", fixup_stub().build());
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
            "vinder: Output file requires shared library `libc.so.4'\n"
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

// The emulation's own script files, run the way an installed linker finds them: beside
// the program, in bin/../lib/vinderscripts.
RunResult run_installed_vinder(const std::vector<std::string>& args) {
  RunSpec spec;
  spec.program = program_path("vinder");
  spec.args = args;
  spec.unset_env = {"VINDEREMULATION", "IXOTARGET"};
  return run(spec);
}

struct layout_case {
  std::vector<std::string> options;
  uint32_t magic, entry, data_vma;
};

// _start reads its own data word (a data-relative relocation: the object's data follows
// its 8 bytes of text).
File start_object() {
  File start;
  start.text = "\xa1" + word(8) + "\xc3\x90\x90";
  start.data = word(9);
  start.text_relocs = {{1, N_DATA, LEN32}};
  start.symbols = {{"_start", N_TEXT | N_EXT, 0}};
  return start;
}

// A relocation whose field lies past its section's end fails the link, naming the input
// and the section, and leaves no output.
TEST(VinderAout, RelocationPastItsSectionFailsTheLink) {
  File bad;
  bad.text = "\x90\x90\x90\xc3";
  bad.text_relocs = {{0x100, N_TEXT, LEN32}};
  bad.symbols = {{"_main", N_TEXT | N_EXT, 0}};
  ScratchDir dir;
  dir.write("bad.o", bad.build());
  RunResult r;
  std::string out = link(dir, {"bad.o"}, &r);
  EXPECT_FALSE(r.signaled);
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, "vinder: " + dir.file("bad.o") + ": bad reloc address 0x100 in section `.text'\n"
                   "vinder: final link failed: Bad value\n");
  struct stat st;
  EXPECT_NE(stat(out.c_str(), &st), 0);
}

TEST(VinderAout, ScriptFilesGiveEachLayout) {
  ScratchDir dir;
  std::string object = dir.write("start.o", start_object().build()), out = dir.file("prog");
  const layout_case cases[] = {
      // Demand-paged: the header opens the text page, the data has the next one.
      {{}, 0314, 0x1020, 0x2000},
      {{"-Ttext", "0x1000"}, 0314, 0x1020, 0x2000},
      // -n: write-protected text at 0, the data on the next page; -N: the data right
      // after the text.
      {{"-n"}, 0410, 0, 0x1000},
      {{"-N"}, 0407, 0, 8},
  };
  for (const layout_case& c : cases) {
    SCOPED_TRACE(c.options.empty() ? "default" : c.options[0]);
    std::vector<std::string> args = {"-m", "i386linux", "-s", "-o", out, object};
    args.insert(args.begin() + 2, c.options.begin(), c.options.end());
    RunResult r = run_installed_vinder(args);
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "");
    std::string image = read_file(out);
    ASSERT_GE(image.size(), 32u);
    EXPECT_EQ(get32(image, 0), 0x00640000u | c.magic);
    EXPECT_EQ(get32(image, 16), 0u);  // -s: no symbols
    EXPECT_EQ(get32(image, 20), c.entry);
    EXPECT_EQ(image.substr(32, 8), "\xa1" + word(c.data_vma) + "\xc3\x90\x90");
    uint32_t data_at = (c.magic == 0314 ? 0 : 32) + get32(image, 4);
    ASSERT_GE(image.size(), data_at + 4);
    EXPECT_EQ(image.substr(data_at, 4), word(9));
  }

  // -r and -Ur keep the relocation and the object's own layout; a stub's absolute
  // definitions make no fix-ups there.
  std::string stub = dir.write("libc.sa", fixup_stub().build());
  for (const char* relocatable : {"-r", "-Ur"}) {
    SCOPED_TRACE(relocatable);
    RunResult r = run_installed_vinder({"-m", "i386linux", relocatable, "-o", out, object, stub});
    ASSERT_EQ(r.status, 0) << r.err;
    std::string image = read_file(out);
    ASSERT_GE(image.size(), 40u);
    EXPECT_EQ(get32(image, 0), 0x00640000u | 0407);
    EXPECT_EQ(get32(image, 24), 8u);  // one text relocation
    // The data follows both texts.
    EXPECT_EQ(image.substr(32, 8), "\xa1" + word(get32(image, 4)) + "\xc3\x90\x90");
  }
}

// With no OUTPUT_FORMAT, -b or --oformat, the first input that is an object file gives the
// output its format, even though nothing is loaded yet when the output is opened: a
// script input before it does not count, and a named format still wins.
TEST(VinderAout, FirstObjectChoosesTheOutputFormat) {
  ScratchDir dir;
  std::string object = dir.write("start.o", start_object().build()), out = dir.file("prog");
  std::string plain = dir.write("plain.ld", script);
  std::string elf = dir.write("elf.ld", std::string("OUTPUT_FORMAT(elf32-i386)\n") + script);
  std::string extern_start = dir.write("extern.ld", "EXTERN(_start)\n");
  const struct {
    std::vector<std::string> args;
    bool aout;
  } cases[] = {
      {{"-T", plain, object}, true},
      {{"-T", plain, extern_start, object}, true},
      {{"-T", elf, object}, false},
      {{"-T", plain, "--oformat", "elf32-i386", object}, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.args[1] + " " + c.args[2] + " " + c.args.back());
    std::vector<std::string> args = {"-e", "_start", "-o", out};
    args.insert(args.end(), c.args.begin(), c.args.end());
    RunResult r = run_vinder(args);
    ASSERT_EQ(r.status, 0) << r.err;
    std::string image = read_file(out);
    ASSERT_GE(image.size(), 40u);
    EXPECT_EQ(image.compare(0, 4, "\x7f" "ELF") != 0, c.aout);
    if (c.aout) EXPECT_EQ(get32(image, 16 + 4), text_vma);  // the entry
  }
}

// A clang object links under each of the emulation's executable scripts: what a.out cannot
// hold and never loads is dropped, read-only data and unwind tables go with the text.
TEST(VinderAout, ClangObjectLinks) {
  ScratchDir dir;
  std::string out = dir.file("prog");
  const std::string message = "hello from a.out\n";
  const std::vector<std::string> layouts[] = {{}, {"-n"}, {"-N"}};
  for (const auto& layout : layouts) {
    SCOPED_TRACE(layout.empty() ? "demand-paged" : layout[0]);
    std::vector<std::string> args = {"-m", "i386linux", "-e", "start", "-o", out,
                                     fixture("vinder_aout_clang")};
    args.insert(args.end(), layout.begin(), layout.end());
    RunResult r = run_installed_vinder(args);
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "");
    std::string image = read_file(out);
    ASSERT_GE(image.size(), 32u);
    bool qmagic = (get32(image, 0) & 0xffff) == 0314;
    // start, the only function, opens the text.
    uint32_t text_at = qmagic ? 0 : 32, text_vma = get32(image, 20) - (qmagic ? 32 : 0);
    uint32_t a_text = get32(image, 4);
    size_t at = image.find(message);
    ASSERT_NE(at, std::string::npos);
    EXPECT_LT(at, text_at + a_text);  // in the text
    // start returns the message's address; counter's 3 opens the data.
    EXPECT_NE(image.substr(text_at, a_text).find(word(text_vma + (at - text_at))), std::string::npos);
    EXPECT_EQ(image.substr(text_at + a_text, 4), word(3));
  }
}

TEST(VinderAout, LibrarySearchFindsTheStubFirst) {
  ScratchDir dir;
  dir.write("prog.o", fixup_program().build());
  std::string stub = fixup_stub().build();
  dir.write("libc.sa", stub);
  ASSERT_EQ(mkdir(dir.file("lib").c_str(), 0755), 0);
  dir.write("lib/libc.sa", stub);
  dir.write("lib/libc.a", "not an archive: never opened\n");
  RunResult r;
  std::string named = read_file(link(dir, {"prog.o", "libc.sa"}, &r));
  ASSERT_EQ(r.status, 0) << r.err;
  std::string searched = read_file(link(dir, {"prog.o"}, &r, {"-L", dir.file("lib"), "-lc"}));
  ASSERT_EQ(r.status, 0) << r.err;
  // The same text and data, fix-up table included; only the file-name symbols differ.
  ASSERT_GE(named.size(), 32u);
  size_t image = get32(named, 4) + get32(named, 8);
  ASSERT_GE(searched.size(), image);
  EXPECT_TRUE(searched.compare(0, image, named, 0, image) == 0);
}

// -Ur into ELF output: the set's elements, from a.out text after an ELF object's, become
// the set symbol's table in ".data" (count, elements, zero), each element an R_386_32
// against ".text" whose addend, the element's place in it, is in the field. ld.lld links
// the result, and each element calls its function.
TEST(VinderAout, SetElementsOfARelocatableElfLink) {
  const std::string ret7 = std::string("\xb8\x07\x00\x00\x00\xc3\x90\x90", 8);
  const std::string ret9 = std::string("\xb8\x09\x00\x00\x00\xc3\x90\x90", 8);
  File a;  // _f1 and _f2 with its elements
  a.text = ret7 + ret9;
  a.symbols = {{"_f1", N_TEXT | N_EXT, 0},
               {"_f2", N_TEXT | N_EXT, 8},
               {"_myset", N_SETT | N_EXT, 0},
               {"_myset", N_SETT | N_EXT, 8}};
  File b;  // _f3 at 4 in its text
  b.text = std::string("\x90\x90\x90\x90\xb8\x03\x00\x00\x00\xc3\x90\x90", 12);
  b.symbols = {{"_f3", N_TEXT | N_EXT, 4}, {"_myset", N_SETT | N_EXT, 4}};
  ScratchDir dir;
  dir.write("a.o", a.build());
  dir.write("b.o", b.build());
  std::string out = dir.file("sets.o");
  RunResult r = run_vinder({"-Ur", "-o", out, fixture("vinder_set_elements_main"), dir.file("a.o"),
                            dir.file("b.o")});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.err, "");
  std::string image = read_file(out);
  std::string text = section_contents(image, ".text");
  size_t a_at = text.find(ret7 + ret9);
  ASSERT_NE(a_at, std::string::npos);
  ASSERT_GT(a_at, 0u);  // after the ELF object's code
  uint32_t b_at = static_cast<uint32_t>(a_at + 16);
  // Elements in arrival order.
  EXPECT_EQ(section_contents(image, ".data"),
            word(3) + word(a_at) + word(a_at + 8) + word(b_at + 4) + word(0));
  std::string relocs = readobj({"-r", out});
  size_t data_relocs = relocs.find(".rel.data {");
  ASSERT_NE(data_relocs, std::string::npos) << relocs;
  EXPECT_EQ(relocs.substr(data_relocs, relocs.find('}', data_relocs) - data_relocs),
            ".rel.data {\n    0x4 R_386_32 .text\n    0x8 R_386_32 .text\n    0xC R_386_32 .text\n  ");
  std::string prog = dir.file("prog");
  RunResult l = run_program("/usr/bin/clang", {"-m32", "-fuse-ld=lld", "-o", prog, out});
  ASSERT_EQ(l.status, 0) << l.err;
  RunResult run = run_program(prog, {});
  EXPECT_EQ(run.out, "3: 7 9 3 end\n") << run.err;
}

// A relocatable link into a format without relocations cannot make a set's table: the
// set is left out with the message, and the link fails.
TEST(VinderAout, SetOfAFormatWithoutItsRelocation) {
  File a;
  a.text = std::string("\xb8\x07\x00\x00\x00\xc3\x90\x90", 8);
  a.symbols = {{"_f1", N_TEXT | N_EXT, 0}, {"_myset", N_SETT | N_EXT, 0}};
  ScratchDir dir;
  dir.write("a.o", a.build());
  RunResult r = run_vinder({"-Ur", "--oformat", "elf32-little", "-o", dir.file("sets.o"), dir.file("a.o")});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, "vinder: elf32-little does not support reloc ZEL_RELOC_CTOR for set _myset\n");
  EXPECT_NE(access(dir.file("sets.o").c_str(), F_OK), 0);
}

}  // namespace
