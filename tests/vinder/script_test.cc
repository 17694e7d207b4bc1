// Reading scripts: exact error texts with the offending line, contexts, nesting limits,
// and scripts that ld.lld accepts read without a message.
#include <filesystem>
#include <gtest/gtest.h>

#include "tests/vinder/vinder_run.h"

using namespace ixo::test;
using namespace vinder_test;

namespace {

void prepare_scripts(const ScratchDir& dir) {
  dir.write("bad.ld", "SECTIONS\n{\n  .text : { *(.text) } }\n}\n");
  dir.write("bad.ver", "VERS_1 {\n  global: foo\n  bar;\n};\n");
  dir.write("bad.dyn", "{ foo; \n");
  dir.write("bad.mri", "LOAD a.o\nFROB x\n");
  dir.write("inc.mri", "INCLUDE x\n");
  dir.write("invalid.ld", "SECTIONS { .text : { *(.text) } }\n@\nENTRY(_start)\n");
  dir.write("deep0.ld", "INCLUDE deep1.ld\n");
  for (int i = 1; i < 12; ++i)
    dir.write("deep" + std::to_string(i) + ".ld", "INCLUDE deep" + std::to_string(i + 1) + ".ld\n");
  dir.write("deep12.ld", "\n");
  dir.write("nine.ld", "INCLUDE n1.ld\n");
  for (int i = 1; i < 9; ++i)
    dir.write("n" + std::to_string(i) + ".ld", "INCLUDE n" + std::to_string(i + 1) + ".ld\n");
  dir.write("n9.ld", "ENTRY(x)\n");
  dir.write("eof.ld", "/* open");
  dir.write("expr.ld", "x = 1 +\n\n  ;\n");
  // The parser's stack holds 10000 states: the statement and its expression take about ten,
  // each parenthesis one, a pending operand and its operator two more, a function's name
  // one and an argument before a comma two. Each form nests just within and just past it.
  auto nested = [&](const std::string& name, const std::string& open, int depth, const std::string& close) {
    std::string text = "x = ";
    for (int i = 0; i < depth; ++i) text += open;
    text += "1";
    for (int i = 0; i < depth; ++i) text += close;
    dir.write(name + std::to_string(depth) + ".ld", text + ";\n");
  };
  for (int depth : {9989, 9990}) nested("parens", "(", depth, ")");
  for (int depth : {3329, 3330}) nested("sums", "(1+", depth, ")");
  for (int depth : {4994, 4995}) nested("calls", "ABSOLUTE(", depth, ")");
  for (int depth : {2497, 2498}) nested("seconds", "MAX(1,", depth, ")");
  for (int depth : {2497, 2498}) nested("choices", "1?1:", depth, "");
  dir.write("notes.txt", "SECTIONS\n{\n  .text : { *(.text) }\n}}\n");
}

TEST(VinderScripts, Errors) {
  std::string obj = "x.o";
  ixo::test::expect_cases(
      program_path("vinder"),
      {
          {"script syntax error", {"-T", "bad.ld", obj}, "", "vinder:bad.ld:4: syntax error\n", 1},
          {"expression error line", {"-T", "expr.ld", obj}, "", "vinder:expr.ld:3: syntax error\n", 1},
          {"version script context", {"--version-script", "bad.ver", obj}, "",
           "vinder:bad.ver:3: syntax error in VERSION script\n", 1},
          {"dynamic list context", {"--dynamic-list", "bad.dyn", obj}, "",
           "vinder:bad.dyn:2: syntax error in dynamic list\n", 1},
          {"defsym error", {"--defsym", "foo=1+", obj}, "", "vinder:--defsym foo=1+: syntax error\n", 1},
          {"defsym dollar name", {"--defsym", "foo=$ab+", obj}, "",
           "vinder:--defsym foo=$ab+: syntax error\n", 1},
          {"mri unknown word", {"-c", "bad.mri", obj}, "",
           "vinder: unrecognised keyword in MRI style script 'FROB'\n", 1},
          {"mri has no INCLUDE", {"-c", "inc.mri", obj}, "",
           "vinder: unrecognised keyword in MRI style script 'INCLUDE'\n", 1},
          {"includes nested too deeply", {"-T", "deep0.ld", obj}, "", ":includes nested too deeply\n", 1},
          {"parser stack limit", {"-T", "parens9990.ld", obj}, "", "vinder:parens9990.ld:1: memory exhausted\n", 1},
          {"stack limit, operands", {"-T", "sums3330.ld", obj}, "", "vinder:sums3330.ld:1: memory exhausted\n", 1},
          {"stack limit, functions", {"-T", "calls4995.ld", obj}, "", "vinder:calls4995.ld:1: memory exhausted\n", 1},
          {"stack limit, arguments", {"-T", "seconds2498.ld", obj}, "",
           "vinder:seconds2498.ld:1: memory exhausted\n", 1},
          {"stack limit, conditions", {"-T", "choices2498.ld", obj}, "",
           "vinder:choices2498.ld:1: memory exhausted\n", 1},
          {"comment at end", {"-T", "eof.ld", obj}, "", "vinder: EOF in comment\n", 1},
          {"missing script", {"-T", "nosuch.ld", obj}, "",
           "vinder: cannot open linker script file nosuch.ld: No such file or directory\n", 1},
          {"an input that is no object is read as a script", {"notes.txt", obj}, "",
           "vinder:notes.txt: file format not recognized; treating as linker script\n"
           "vinder:notes.txt:4: syntax error\n",
           1},
      },
      {.argv0 = "vinder", .prepare = prepare_scripts});
}

TEST(VinderScripts, WarningsLetTheParseGoOn) {
  ScratchDir dir;
  prepare_scripts(dir);
  // The invalid character is skipped; the first failure is the missing input after it.
  RunResult r = run_vinder({"-T", "invalid.ld", "nosuch.o"}, dir.path());
  EXPECT_EQ(r.err,
            "vinder:invalid.ld:2: ignoring invalid character `@' in expression\n"
            "vinder: nosuch.o: No such file: No such file or directory\n");
  r = run_vinder({"--defsym", "foo = 1", "nosuch.o"}, dir.path());
  EXPECT_EQ(r.err,
            "vinder:--defsym foo = 1: ignoring invalid character ` ' in expression\n"
            "vinder:--defsym foo = 1: ignoring invalid character ` ' in expression\n"
            "vinder: nosuch.o: No such file: No such file or directory\n");
  // Nine nested INCLUDEs are accepted, and so is an expression just within the parser's
  // stack.
  for (const char* script :
       {"nine.ld", "parens9989.ld", "sums3329.ld", "calls4994.ld", "seconds2497.ld", "choices2497.ld"}) {
    r = run_vinder({"-T", script, "nosuch.o"}, dir.path());
    EXPECT_EQ(r.err, "vinder: nosuch.o: No such file: No such file or directory\n") << script;
  }
}

// A text file among the inputs is a script: the files it names join the link where the
// text file stands.
TEST(VinderScripts, InputsNamedByATextFileTakeItsPlace) {
  ScratchDir dir;
  dir.write("more.txt", "INPUT(" + fixture("vinder_layout_a") + ")\n");
  RunResult r = run_vinder({"-t", fixture("vinder_layout_b"), "more.txt", "-o", "out"}, dir.path());
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, "vinder: mode elf_i386\n" + fixture("vinder_layout_b") + "\n" + fixture("vinder_layout_a") + "\n");
}

// A layout's messages are given once: a script that never asks for SIZEOF_HEADERS is laid
// out once, whatever program headers the sections then need.
TEST(VinderScripts, LayoutMessagesOnce) {
  ScratchDir dir;
  const struct { const char* script; const char* err; int status; } cases[] = {
      {"ASSERT(0, \"never\"); SECTIONS { .text : { *(.text) } }", "vinder: never\n", 1},
      {"SECTIONS { .text 0x1000 : { *(.text) } .d 0x2004 : ALIGN(16) { *(.data) } }",
       "vinder: warning: changing start of section .d by 12 bytes\n", 0},
      // .b lies below .a, whose load address is not its address.
      {"SECTIONS { .a 0x2000 : AT(0x5000) { *(.text) } .b 0x1000 : { *(.data) } }",
       "vinder: warning: dot moved backwards before `.b'\n", 0},
  };
  for (const auto& c : cases) {
    dir.write("once.ld", c.script);
    RunResult r = run_vinder({"-T", "once.ld", fixture("vinder_start"), "-o", "out"}, dir.path());
    EXPECT_EQ(r.err, c.err) << c.script;
    EXPECT_EQ(r.status, c.status) << c.script;
  }
}

// Scripts that ld.lld reads: vinder reads them without a message about the script.
TEST(VinderScripts, ScriptsLldAccepts) {
  const char* scripts[] = {
      "SECTIONS { . = 0x10000; .text : { *(.text) } .data : ALIGN(16) { *(.data) } .bss : { *(.bss) *(COMMON) } }",
      "MEMORY { rom (rx) : ORIGIN = 0x10000, LENGTH = 64K ram (rw) : ORIGIN = 0x20000, LENGTH = 64K }\n"
      "SECTIONS { .text : { *(.text*) } > rom .data : { *(.data*) } > ram AT > rom }",
      "PHDRS { text PT_LOAD FILEHDR PHDRS ; data PT_LOAD ; }\n"
      "SECTIONS { . = 0x10000 + SIZEOF_HEADERS; .text : { *(.text) } :text .data : { *(.data) } :data }",
      "SECTIONS { .text 0x1000 : { KEEP(*(.text)) } /DISCARD/ : { *(.comment) } }\n"
      "PROVIDE(foo = 0x10); ASSERT(foo == 0x10, \"foo\"); ENTRY(_start)",
      "SECTIONS { .text : { *(SORT_BY_NAME(.text*)) *(SORT_BY_ALIGNMENT(.t2)) } = 0x90909090"
      " .data : { *(EXCLUDE_FILE(*nosuch.o) .data) BYTE(1) SHORT(2) LONG(3) QUAD(4) } }",
      "SECTIONS { OVERLAY 0x1000 : AT(0x4000) { .a { *(.a) } .b { *(.b) } } .text : { *(.text) } }",
  };
  ScratchDir dir;
  std::string obj = fixture("vinder_start");
  for (const char* text : scripts) {
    dir.write("s.ld", text);
    RunSpec lld;
    lld.program = "/usr/bin/ld.lld";
    lld.args = {"-m", "elf_i386", "-T", dir.file("s.ld"), obj, "-o", dir.file("lld.out")};
    RunResult l = run(lld);
    ASSERT_EQ(l.status, 0) << text << "\n" << l.err;
    RunResult r = run_vinder({"-T", "s.ld", obj}, dir.path());
    EXPECT_EQ(r.err.find("s.ld"), std::string::npos) << text << "\n" << r.err;
  }
}

}  // namespace

// -EB and -EL choose among OUTPUT_FORMAT's three names when they come before the script;
// options are taken in order, so after it they change nothing there, and say so.
TEST(VinderScripts, ByteOrderOptionsBeforeAndAfterTheScript) {
  ScratchDir dir;
  dir.write("three.ld",
            "OUTPUT_FORMAT(\"elf32-i386\", \"elf32-big\", \"elf32-little\")\n"
            "SECTIONS { .text : { *(.text) } .data : { *(.data) } }\n");
  const std::string little_refused =
      "vinder: out: a program or shared object cannot be written in the generic format "
      "elf32-little, which names no machine\n"
      "vinder: final link failed: Invalid operation\n";
  const struct {
    std::vector<std::string> args;
    char data_encoding;  // e_ident[EI_DATA]: 1 little, 2 big; 0 when the link is refused
    std::string err;
  } cases[] = {
      // elf32-big is chosen, and the little-endian input is refused for it.
      {{"-EB", "-T", "three.ld"}, 0,
       "vinder: " + fixture("vinder_start") +
           ": compiled for a little endian system and target is big endian\n"
           "vinder: final link failed: File in wrong format\n"},
      {{"-T", "three.ld", "-EB"}, 1,
       "vinder: warning: -EB comes after the OUTPUT_FORMAT that chose `elf32-i386'; give it "
       "before the script to choose `elf32-big'\n"
       "vinder: warning: could not find any targets that match endianness requirement\n"},
      // elf32-little is chosen, which names no machine, so no program can be written in it.
      {{"-EL", "-T", "three.ld"}, 0, little_refused},
      {{"-T", "three.ld", "-EL"}, 1,
       "vinder: warning: -EL comes after the OUTPUT_FORMAT that chose `elf32-i386'; give it "
       "before the script to choose `elf32-little'\n"},
      // Given again after the script, the option that already chose says nothing.
      {{"-EL", "-T", "three.ld", "-EL"}, 0, little_refused},
  };
  for (const auto& c : cases) {
    std::vector<std::string> args = c.args;
    args.insert(args.end(), {fixture("vinder_start"), "-o", "out"});
    RunResult r = run_vinder(args, dir.path());
    SCOPED_TRACE(c.args[0] + " " + c.args[1] + " " + c.args[2]);
    EXPECT_EQ(r.status, c.data_encoding ? 0 : 1);
    EXPECT_EQ(r.err, c.err);
    if (!c.data_encoding) {
      EXPECT_FALSE(std::filesystem::exists(dir.file("out")));
      continue;
    }
    std::string image = read_file(dir.file("out"));
    ASSERT_GE(image.size(), 6u);
    EXPECT_EQ(image[5], c.data_encoding);
  }
}
