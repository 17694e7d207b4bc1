// Inputs of the ELF links beside plain objects: a shared object named before the
// objects (built by vinder and by ld.lld), symbols taken from another program with -R,
// the run path from LD_RUN_PATH, the output target chosen by -EB/-EL, and an output
// section statement that its ONLY_IF_RO constraint disables, the export list of
// --version-exports-section, and section headers that claim more than the file holds.
#include <gtest/gtest.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "tests/vinder/dynamic_readers.h"
#include "tests/vinder/vinder_run.h"

using namespace ixo::test;
using namespace vinder_test;

namespace {

// libb.so by vinder and libl.so by ld.lld, both of the one function libf.
void build_libraries(const ScratchDir& dir) {
  RunResult r = run_vinder({"-shared", "-soname", "libb.so", "-o", dir.file("libb.so"),
                            fixture("vinder_inputs_lib")});
  ASSERT_EQ(r.status, 0) << r.err;
  r = run_program("/usr/bin/ld.lld", {"-m", "elf_i386", "-shared", "-soname", "libl.so", "-o",
                                      dir.file("libl.so"), fixture("vinder_inputs_lib")});
  ASSERT_EQ(r.status, 0) << r.err;
}

// A shared object is an input like any other wherever it stands: named before the
// program, under -m elf_i386 or -b elf32-i386 too, the link gives the same file as with
// the program first, and the program runs against the library.
TEST(VinderInputs, SharedObjectBeforeTheObjects) {
  ScratchDir dir;
  build_libraries(dir);
  const std::string main = fixture("vinder_inputs_main");
  for (const char* lib : {"libb.so", "libl.so"}) {
    RunResult r = run_vinder({main, dir.file(lib), "-o", dir.file("after")});
    ASSERT_EQ(r.status, 0) << r.err;
    const std::string after = dir.read("after");
    for (const std::vector<std::string>& extra :
         std::vector<std::vector<std::string>>{{}, {"-m", "elf_i386"}, {"-b", "elf32-i386"}}) {
      SCOPED_TRACE(std::string(lib) + (extra.empty() ? "" : " " + extra[0]));
      std::vector<std::string> args = extra;
      args.insert(args.end(), {dir.file(lib), main, "-o", dir.file("before")});
      r = run_vinder(args);
      ASSERT_EQ(r.status, 0) << r.err;
      EXPECT_EQ(r.err, "");
      EXPECT_EQ(dir.read("before"), after);
      EXPECT_EQ(needed(dir.file("before")), std::vector<std::string>{lib});
      RunResult run = run_program(dir.file("before"), {}, "", {{"LD_LIBRARY_PATH", dir.path()}});
      EXPECT_EQ(run.status, 42) << run.err;
    }
  }
}

// -R and --just-symbols take a program's symbols at their addresses and none of its
// sections; a shared object may not be taken so.
TEST(VinderInputs, JustSymbols) {
  ScratchDir dir;
  RunResult r = run_vinder({"-Ttext=0x4000", "-Tdata=0x503c", "-o", dir.file("gexe"),
                            fixture("vinder_inputs_g")});
  ASSERT_EQ(r.status, 0) << r.err;
  const std::string cg = fixture("vinder_inputs_cg");
  for (const std::vector<std::string>& how :
       std::vector<std::vector<std::string>>{{"-R", dir.file("gexe")},
                                             {"--just-symbols=" + dir.file("gexe")}}) {
    SCOPED_TRACE(how[0]);
    std::vector<std::string> args = how;
    args.insert(args.end(), {cg, "-o", dir.file("x")});
    r = run_vinder(args);
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(section_contents(dir.read("x"), ".data"), std::string("\x40\x50\0\0", 4));
  }
  r = run_program("/usr/bin/ld.lld", {"-m", "elf_i386", "--just-symbols=" + dir.file("gexe"), cg,
                                      "-o", dir.file("peer")});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(section_contents(dir.read("peer"), ".data"), std::string("\x40\x50\0\0", 4));

  build_libraries(dir);
  const std::string lib = dir.file("libb.so");
  for (const std::vector<std::string>& how :
       std::vector<std::vector<std::string>>{{"-R", lib}, {"--just-symbols=" + lib}}) {
    SCOPED_TRACE(how[0]);
    std::vector<std::string> args = how;
    args.insert(args.end(), {fixture("vinder_inputs_main"), "-o", dir.file("y")});
    r = run_vinder(args);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "vinder: --just-symbols may not be used on DSO: " + lib + "\n");
    EXPECT_NE(access(dir.file("y").c_str(), F_OK), 0);
  }
}

// Without -rpath the run path is LD_RUN_PATH's; -rpath wins over it.
TEST(VinderInputs, RunPathFromTheEnvironment) {
  ScratchDir dir;
  build_libraries(dir);
  const std::vector<std::string> inputs = {fixture("vinder_inputs_main"), dir.file("libb.so")};
  auto run_path = [&](const std::vector<std::string>& extra, const std::string& env) {
    std::vector<std::string> args = extra;
    args.insert(args.end(), inputs.begin(), inputs.end());
    args.insert(args.end(), {"-o", dir.file("x")});
    RunResult r = run_vinder(args, "", {{"LD_RUN_PATH", env}});
    EXPECT_EQ(r.status, 0) << r.err;
    for (const std::string& line : lines_of(readobj({"-d", dir.file("x")})))
      if (line.find("RPATH") != std::string::npos || line.find("RUNPATH") != std::string::npos)
        return trim(line.substr(line.find(':') + 1));
    return std::string();
  };
  EXPECT_EQ(run_path({}, "/opt/ixo-run:/opt/ixo-other"), "[/opt/ixo-run:/opt/ixo-other]");
  EXPECT_EQ(run_path({"-rpath", "/opt/given"}, "/opt/ixo-run"), "[/opt/given]");
}

// -EB and -EL choose the output target by byte order: the named target when it has that
// order, else its alternative; i386 has no big-endian target, which is a warning. Inputs
// of the other byte order are refused, each named, and so is a program in a generic
// format, which names no machine.
TEST(VinderInputs, ByteOrderOptions) {
  ScratchDir dir;
  const std::vector<std::string> inputs = {fixture("vinder_inputs_cg"), fixture("vinder_inputs_g")};
  struct Case {
    std::vector<std::string> options;
    std::string warning;
    char data_encoding;  // EI_DATA: 1 little-endian, 2 big-endian
    char machine;
  };
  const std::string warn = "vinder: warning: could not find any targets that match endianness requirement\n";
  const std::string x = dir.file("x");
  std::string err = "";
  for (const std::string& in : inputs)
    err += "vinder: " + in + ": compiled for a little endian system and target is big endian\n";
  const std::string refused = err + "vinder: final link failed: File in wrong format\n";
  const std::string no_machine = "vinder: " + x +
                                 ": a program or shared object cannot be written in the generic format "
                                 "elf32-little, which names no machine\n"
                                 "vinder: final link failed: Invalid operation\n";
  for (const auto& [options, message] : std::vector<std::pair<std::vector<std::string>, std::string>>{
           {{"-EB", "--oformat", "elf32-little"}, refused},
           {{"-EL", "--oformat", "elf32-big"}, no_machine},
           {{"-shared", "--oformat", "elf32-little"}, no_machine}}) {
    SCOPED_TRACE(options[0]);
    std::vector<std::string> args = options;
    args.insert(args.end(), inputs.begin(), inputs.end());
    args.insert(args.end(), {"-o", x});
    RunResult r = run_vinder(args);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, message);
    EXPECT_NE(run_program("/usr/bin/test", {"-e", x}).status, 0);
  }
  for (const Case& c : std::vector<Case>{{{"-EL"}, "", 1, 3}, {{"-EB"}, warn, 1, 3}}) {
    std::vector<std::string> args = c.options;
    SCOPED_TRACE(args.size() > 1 ? args[0] + " " + args[2] : args[0]);
    args.insert(args.end(), inputs.begin(), inputs.end());
    args.insert(args.end(), {"-o", dir.file("x")});
    RunResult r = run_vinder(args);
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, c.warning);
    std::string out = dir.read("x");
    ASSERT_GT(out.size(), 20u);
    EXPECT_EQ(out[5], c.data_encoding);
    EXPECT_EQ(out[c.data_encoding == 2 ? 19 : 18], c.machine);
  }
}

// An object of a machine no vector serves is read by the generic vector, which knows no
// relocations: one that has some is refused, naming its machine, and nothing is written.
TEST(VinderInputs, GenericElfInputWithRelocationsRefused) {
  ScratchDir dir;
  for (const char* format : {"elf32-i386", "elf32-little"}) {
    SCOPED_TRACE(format);
    RunResult r = run_vinder({"--oformat", format, "-o", dir.file("x"), fixture("vinder_other_machine")});
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find(fixture("vinder_other_machine") + ": Relocations in generic ELF (EM: 243)\n"),
              std::string::npos)
        << r.err;
    EXPECT_NE(access(dir.file("x").c_str(), F_OK), 0);
  }
}

// A section header that claims more bytes than the file holds is refused as a truncated
// file before anything is made for its contents: a string table of stabs, a relocation
// table. Undamaged, the object links.
TEST(VinderInputs, SectionsLargerThanTheFileRefused) {
  const std::string yaml = R"(--- !ELF
FileHeader: { Class: ELFCLASS32, Data: ELFDATA2LSB, Type: ET_REL, Machine: EM_386 }
Sections:
  - Name: .text
    Type: SHT_PROGBITS
    Flags: [ SHF_ALLOC, SHF_EXECINSTR ]
    Content: "bb00000000c3"
  - Name: .rel.text
    Type: SHT_REL
    Info: .text
    Relocations: [ { Offset: 1, Symbol: _start, Type: R_386_32 } ]
  - Name: .stab
    Type: SHT_PROGBITS
    Content: "000000000000010001000000010000006400000000000000"
  - Name: .stabstr
    Type: SHT_STRTAB
    Content: "00612e6300"
Symbols:
  - { Name: _start, Section: .text, Binding: STB_GLOBAL }
)";
  const struct {
    const char* what;
    const char* after;  // the line the header's size follows
    const char* size;
  } cases[] = {
      {"undamaged", nullptr, nullptr},
      {"stabs strings", "    Content: \"00612e6300\"\n", "0x81000000"},
      {"relocations", "Type: R_386_32 } ]\n", "0xf0000000"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    ScratchDir dir;
    std::string text = yaml;
    if (c.after) text.insert(text.find(c.after) + strlen(c.after), std::string("    ShSize: ") + c.size + "\n");
    ASSERT_TRUE(make_object(dir, text));
    RunResult r = run_vinder({"-o", "prog", "in.o"}, dir.path());
    if (!c.after) {
      EXPECT_EQ(r.status, 0) << r.err;
      continue;
    }
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "in.o: could not read symbols: File truncated\n");
    EXPECT_NE(access(dir.file("prog").c_str(), F_OK), 0);
  }
}

// An ONLY_IF_RO statement with a writable input is disabled with all it holds, and the
// input goes to the next statement of the same name; as with ld.lld where it has only the
// one statement.
TEST(VinderInputs, DisabledOnlyIfReadOnlyStatement) {
  ScratchDir dir;
  const std::string data = fixture("vinder_inputs_data");
  struct Case {
    std::string script;
    std::string contents;
    bool peer;
  };
  for (const Case& c : std::vector<Case>{
           {"SECTIONS { .text : { *(.text) } .data : ONLY_IF_RO { *(.data) } .data : { LONG(2) } }",
            std::string("\2\0\0\0\1\0\0\0", 8), false},
           {"SECTIONS { .text : { *(.text) } .data : ONLY_IF_RO { *(.data) LONG(3) } }",
            std::string("\1\0\0\0", 4), true}}) {
    SCOPED_TRACE(c.script);
    std::string script = dir.write("ro.t", c.script + "\n");
    RunResult r = run_vinder({"-T", script, data, "-o", dir.file("x")});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(section_contents(dir.read("x"), ".data"), c.contents);
    if (!c.peer) continue;
    r = run_program("/usr/bin/ld.lld", {"-m", "elf_i386", "-T", script, data, "-o", dir.file("peer")});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(section_contents(dir.read("peer"), ".data"), c.contents);
  }
}

// --version-exports-section takes the names listed in the inputs' ".exports" sections
// as the globals of a version of that name, and makes every other symbol local; the
// list itself is not written out.
TEST(VinderInputs, VersionExportsSection) {
  ScratchDir dir;
  RunResult r = run_vinder({"-shared", "--version-exports-section", "EXP", "-o", dir.file("lib.so"),
                            fixture("vinder_inputs_exports")});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.err, "");
  const std::set<std::string> syms = dynamic_symbols(dir.file("lib.so"));
  for (const char* name : {"expf", "expg"})
    EXPECT_EQ(syms.count(std::string(name) + "@@EXP Global D"), 1u) << readobj({"--dyn-syms", dir.file("lib.so")});
  for (const std::string& s : syms) EXPECT_EQ(s.find("other"), std::string::npos) << s;
  EXPECT_EQ(readobj({"-S", dir.file("lib.so")}).find(".exports"), std::string::npos);
}

}  // namespace
