// Rules of an ELF link about sections and the symbols in them: SHF_LINK_ORDER sections
// follow the sections they describe; references into a dropped copy of a group are
// errors in code and point at the kept copy in debugging information; a link-once
// section and a one-member COMDAT group of the same function are one function; a hidden
// symbol must be defined; -O chooses the ".hash" bucket count by search; orphans are
// placed by their ELF section type, after and into sections of their type only; a warning
// section warns of its symbol; the layout makes room for more program headers than
// SIZEOF_HEADERS first estimated; a script may not discard the sections the link makes
// and writes, nor rename those ".dynamic" names.
#include <gtest/gtest.h>
#include <unistd.h>

#include <map>
#include <set>
#include <string>
#include <vector>

#include "tests/vinder/dynamic_readers.h"
#include "tests/vinder/foo_library.h"

using namespace ixo::test;
using namespace vinder_test;

namespace {

// Two code sections laid out a before b by the script, each with a ".meta" word linked to
// it, b's first in the input (our assembler writes no SHF_LINK_ORDER: clang's does).
constexpr const char* kOrdered = R"(
	.globl _start
	.section .text.b,"ax",@progbits
_start:	nop
	ret
	.section .meta,"ao",@progbits,.text.b
	.long 0xbbbbbbbb
	.section .text.a,"ax",@progbits
	nop
	ret
	.section .meta,"ao",@progbits,.text.a
	.long 0xaaaaaaaa
)";

TEST(VinderSections, LinkOrderFollowsTheLinkedSections) {
  ScratchDir dir;
  std::string ordered = assemble(dir, "ordered", kOrdered, true);
  std::string plain = assemble(dir, "plain", "\t.section .meta,\"a\",@progbits\n\t.long 0xcccccccc\n");
  std::string script = dir.write(
      "link.ld", "SECTIONS { .text 0x1000 : { *(.text.a) *(.text.b) } .meta : { *(.meta) } }\n");
  const std::string expected("\xaa\xaa\xaa\xaa\xbb\xbb\xbb\xbb", 8);
  for (bool peer : {false, true}) {
    SCOPED_TRACE(peer ? "ld.lld" : "vinder");
    std::string out = dir.file(peer ? "lld" : "out");
    std::vector<std::string> args = {"-T", script, "-o", out, ordered};
    RunResult r = peer ? run_program("/usr/bin/ld.lld", args) : run_vinder(args);
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(section_contents(read_file(out), ".meta"), expected);
  }
  RunResult r = run_vinder({"-T", script, "-o", dir.file("mixed"), ordered, plain});
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find("vinder: .meta has both ordered [`.meta' in " + ordered +
                       "] and unordered [`.meta' in " + plain + "] sections\n"),
            std::string::npos)
      << r.err;
}

// foo's group in two objects; the second copy's code and debugging words name a label of
// its own copy.
constexpr const char* kKeptGroup = R"(
	.section .text.foo,"axG",@progbits,foo,comdat
	.globl foo
foo:	nop
	ret
	.text
	.globl _start
_start:	call foo
	ret
)";
constexpr const char* kDroppedGroup = R"(
	.section .text.foo,"axG",@progbits,foo,comdat
	.globl foo
foo:	nop
inner:	ret
	.section .debug_info,"",@progbits
	.long inner
	.long foo
)";

TEST(VinderSections, ReferencesIntoADroppedGroupCopy) {
  ScratchDir dir;
  std::string kept = assemble(dir, "kept", kKeptGroup);
  std::string dropped = assemble(dir, "dropped", kDroppedGroup);
  std::string caller = assemble(dir, "caller", std::string(kDroppedGroup) +
                                                   "\t.text\n\t.globl bar\nbar:\tcall inner\n\tret\n");
  // From code: an error (the call would reach nothing), as ld.lld has it.
  RunResult r = run_vinder({"-o", dir.file("bad"), kept, caller});
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find("`inner' referenced in section `.text' of " + caller +
                       ": defined in discarded section `.text.foo[foo]' of " + caller + "\n"),
            std::string::npos)
      << r.err;
  EXPECT_NE(run_program("/usr/bin/ld.lld", {"-o", dir.file("bad_lld"), kept, caller}).status, 0);

  // From debugging information: the same place in the kept copy, silently.
  std::string out = dir.file("out");
  r = run_vinder({"-o", out, kept, dropped});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.err, "");
  std::string info = section_contents(read_file(out), ".debug_info");
  ASSERT_EQ(info.size(), 8u);
  uint32_t foo = symbol_value(out, "foo");
  EXPECT_EQ(get(info, 0, 4), foo + 1);
  EXPECT_EQ(get(info, 4, 4), foo);
}

// The low_pc of the dropped copy of a C++ inline function (clang's COMDAT group) is the
// kept copy's.
TEST(VinderSections, InlineFunctionDebugInformationNamesTheKeptCopy) {
  ScratchDir dir;
  std::string out = dir.file("out");
  RunResult r = run_vinder({"-e", "a", "-o", out, fixture("vinder_inline_a"), fixture("vinder_inline_b")});
  ASSERT_EQ(r.status, 0) << r.err;
  uint32_t twice = symbol_value(out, "_Z5twicei");
  ASSERT_NE(twice, 0u);
  std::string dump = run_program("/usr/bin/llvm-dwarfdump", {"--debug-info", out}).out;
  int copies = 0;
  for (size_t at = dump.find("DW_TAG_subprogram"); at != std::string::npos;
       at = dump.find("DW_TAG_subprogram", at + 1)) {
    std::string die = dump.substr(at, dump.find("DW_TAG", at + 1) - at);
    if (die.find("(\"twice\")") == std::string::npos) continue;
    size_t low = die.find("DW_AT_low_pc");
    ASSERT_NE(low, std::string::npos) << die;
    EXPECT_EQ(std::stoul(die.substr(die.find('(', low) + 1), nullptr, 16), twice) << die;
    ++copies;
  }
  EXPECT_EQ(copies, 2) << dump;
}

// foo as a link-once section and as a one-member group; `size2` gives the group's copy a
// second byte (a function of another size) and a debugging word at its label.
std::string linkonce_foo(bool group, bool size2) {
  std::string s = group ? "\t.section .text.foo,\"axG\",@progbits,foo,comdat\n"
                        : "\t.section .rez.linkonce.t.foo,\"ax\",@progbits\n";
  s += "\t.globl foo\n\t.type foo,@function\nfoo:\tnop\nlabel:\t";
  s += size2 ? "nop\n\tret\n" : "ret\n";
  s += group ? "\t.text\n\t.globl bar\nbar:\tcall foo\n\tret\n"
             : "\t.text\n\t.globl _start\n_start:\tcall foo\n\tret\n";
  s += "\t.section .debug_info,\"\",@progbits\n\t.long label\n";
  return s;
}

TEST(VinderSections, LinkOnceSectionAndOneMemberGroupAreOneFunction) {
  ScratchDir dir;
  std::string once = assemble(dir, "once", linkonce_foo(false, false));
  std::string group = assemble(dir, "group", linkonce_foo(true, false));
  std::string longer = assemble(dir, "longer", linkonce_foo(true, true));
  struct order_case {
    std::vector<std::string> inputs;
    uint32_t text_size;
    bool second_word_kept;  // the dropped copy's debugging word names the kept copy
  } cases[] = {
      {{once, group}, 6 + 2 + 6, true},
      {{group, once}, 6 + 2 + 6, true},
      // The copy of another size is dropped all the same, but never stands for it.
      {{once, longer}, 6 + 2 + 6, false},
      {{longer, once}, 6 + 3 + 6, false},
  };
  for (const order_case& c : cases) {
    SCOPED_TRACE(c.inputs[0] + " first");
    std::string out = dir.file("out");
    std::vector<std::string> args = {"-e", "_start", "-o", out};
    args.insert(args.end(), c.inputs.begin(), c.inputs.end());
    RunResult r = run_vinder(args);
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "");
    std::string elf = read_file(out);
    EXPECT_EQ(section_contents(elf, ".text").size(), c.text_size);
    std::string info = section_contents(elf, ".debug_info");
    ASSERT_EQ(info.size(), 8u);
    uint32_t foo = symbol_value(out, "foo");
    EXPECT_EQ(get(info, 0, 4), foo + 1);
    EXPECT_EQ(get(info, 4, 4), c.second_word_kept ? foo + 1 : 0u);
  }
}

TEST(VinderSections, ANonDefaultVisibilityNeedsADefinition) {
  struct visibility_case {
    const char* directive;
    const char* message;  // the visibility the message names
  } cases[] = {
      {".hidden", "hidden"},
      {".internal", "internal"},
      {".protected", "protected"},
  };
  ScratchDir dir;
  for (const visibility_case& c : cases) {
    SCOPED_TRACE(c.directive);
    std::string object = assemble(dir, "vis", std::string("\t.globl _start\n\t.globl sym\n\t") +
                                                  c.directive + " sym\n\t.text\n_start:\tret\n");
    std::string out = dir.file("out");
    RunResult r = run_vinder({"-o", out, object});
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("vinder: " + out + ": " + c.message + " symbol `sym' isn't defined\n"),
              std::string::npos)
        << r.err;
  }
  // A weak one may stay undefined, and a defined one is local to the output.
  std::string weak = assemble(dir, "weak", "\t.globl _start\n\t.weak w\n\t.hidden w\n\t.text\n_start:\tret\n");
  RunResult r = run_vinder({"-o", dir.file("weak_out"), weak});
  EXPECT_EQ(r.status, 0) << r.err;
  std::string defined = assemble(dir, "def", "\t.globl _start\n\t.globl d\n\t.hidden d\n\t.text\n_start:\nd:\tret\n");
  r = run_vinder({"-o", dir.file("def_out"), defined});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(record_named(readobj({"--symbols", dir.file("def_out")}), "Symbol", "d")["Binding"], "Local (0x0)");
}

// 40 exported functions: the table gives 37 buckets; the search under -O1 finds the count
// whose chains are cheapest for these names, and the library still resolves every name.
TEST(VinderSections, OptimisingBucketCount) {
  ScratchDir dir;
  std::string source = "\t.text\n";
  for (int i = 0; i < 40; ++i) source += "\t.globl f" + std::to_string(i) + "\nf" + std::to_string(i) + ":\tret\n";
  std::string object = assemble(dir, "many", source);
  struct bucket_case {
    std::vector<std::string> flags;
    uint32_t buckets;
  } cases[] = {{{}, 37}, {{"-O0"}, 37}, {{"-O1"}, 57}};
  for (const bucket_case& c : cases) {
    SCOPED_TRACE(c.flags.empty() ? "no -O" : c.flags[0]);
    std::string lib = dir.file("many.so");
    std::vector<std::string> args = {"-shared", "--hash-style=sysv", "-o", lib, object};
    args.insert(args.end(), c.flags.begin(), c.flags.end());
    RunResult r = run_vinder(args);
    ASSERT_EQ(r.status, 0) << r.err;
    std::string hash = section_contents(read_file(lib), ".hash");
    ASSERT_GE(hash.size(), 8u);
    EXPECT_EQ(get(hash, 0, 4), c.buckets);
    EXPECT_EQ(get(hash, 4, 4), 41u);
    std::set<std::string> lint = elflint(lib);
    for (const std::string& l : lint) EXPECT_EQ(l.find(".hash"), std::string::npos) << l;
  }
}

// Each section's address in a linked file, by name.
std::map<std::string, uint32_t> section_addresses(const std::string& file) {
  std::map<std::string, uint32_t> address;
  for (auto& r : records(readobj({"-S", file}), "Section"))
    address[r["Name"]] = std::stoul(r["Address"], nullptr, 16);
  return address;
}

// Orphans that no statement names: a loaded note of any name goes with the notes before
// the code, and an allocated relocation section joins the combined ".rel.dyn".
TEST(VinderSections, OrphansPlacedByTheirSectionType) {
  ScratchDir dir;
  std::string obj = assemble(dir, "orphans", R"(
	.text
	.globl _start
_start:	ret
	.section myro,"a"
	.long 1
	.section mynote,"a",@note
	.long 4, 4, 1
	.ascii "IXO\0"
	.long 7
	.section .rel.foo,"a"
	.long 0, 0
)");
  std::string out = dir.file("x");
  RunResult r = run_vinder({"-z", "combreloc", "-o", out, obj});
  ASSERT_EQ(r.status, 0) << r.err;
  std::map<std::string, uint32_t> address = section_addresses(out);
  ASSERT_EQ(address.count(".rel.foo"), 0u);
  ASSERT_EQ(address.count(".rel.dyn"), 1u);
  EXPECT_LT(address["mynote"], address[".rel.dyn"]);
  EXPECT_LT(address[".rel.dyn"], address[".text"]);
  EXPECT_LT(address[".text"], address["myro"]);
}

// Without combined relocations an orphan relocation section follows the last allocated
// relocation statement of its own kind before the PLT's, else the last of its kind: not
// merely the last relocation statement, which may lie past other sections.
TEST(VinderSections, OrphanRelocationSectionFollowsItsKind) {
  ScratchDir dir;
  std::string obj = assemble(dir, "rel", R"(
	.text
	.globl _start
_start:	ret
	.section .rel.a,"a"
	.long 1, 0
	.section .mid,"a"
	.long 5
	.section .rel.foo,"a"
	.long 3, 0
)");
  struct Case {
    const char* name;
    const char* statements;
    const char* before;  // the orphan lies before this section
  };
  const Case cases[] = {
      {"after_allocated_rel", ".rel.a : { *(.rel.a) } .mid : { *(.mid) } .rela.d : { *(.rela.d) }", ".mid"},
      {"after_empty_rel", ".rel.c : { *(.rel.c) } .mid : { *(.mid) *(.rel.a) } .rela.d : { *(.rela.d) }", ".mid"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    dir.write("x.ld", std::string("SECTIONS { . = 0x1000; .text : { *(.text) } ") + c.statements +
                          " .rel.plt : { *(.rel.plt) } .rel.z : { *(.rel.z) } }\n");
    std::string out = dir.file(c.name);
    RunResult r = run_vinder({"-z", "nocombreloc", "-T", dir.file("x.ld"), "-o", out, obj});
    ASSERT_EQ(r.status, 0) << r.err;
    std::map<std::string, uint32_t> address = section_addresses(out);
    ASSERT_EQ(address.count(".rel.foo"), 1u);
    EXPECT_LT(address[".rel.foo"], address[c.before]);
    EXPECT_GT(address[".rel.foo"], address[".text"]);
  }
}

// ".rez.warning.foo" is the warning printed where foo is referenced: the executable has
// neither the section nor its bytes; a relocatable link keeps the section for later.
TEST(VinderSections, WarningSectionOfASymbol) {
  ScratchDir dir;
  std::string user = assemble(dir, "user", "\t.text\n\t.globl _start\n_start:\tcall foo\n\tret\n");
  std::string def = assemble(dir, "def", R"(
	.text
	.globl foo
foo:	ret
	.section .rez.warning.foo,"",@progbits
	.ascii "foo is old"
)");
  std::string out = dir.file("x");
  RunResult r = run_vinder({"-o", out, user, def});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.err.find(user + ":(.text+0x1): warning: foo is old\n"), std::string::npos) << r.err;
  std::string sections = readobj({"-S", out});
  EXPECT_EQ(sections.find(".rez.warning"), std::string::npos) << sections;
  EXPECT_EQ(section_contents(read_file(out), ".text").size(), 7u);

  r = run_vinder({"-o", dir.file("alone"), "-e", "foo", def});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.err, "");

  r = run_vinder({"-r", "-o", dir.file("r.o"), def});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(section_contents(read_file(dir.file("r.o")), ".rez.warning.foo"), "foo is old");
}

// A script that puts its data in four segments leaves SIZEOF_HEADERS, estimated for two
// loadable segments, short of the headers the layout needs: the layout is made again with
// room for them, and the program runs (exit status from a word in the last segment).
TEST(VinderSections, ProgramHeadersMoreThanEstimated) {
  ScratchDir dir;
  std::string obj = assemble(dir, "segs", R"(
	.text
	.globl _start
_start:	movl v1, %ebx
	addl v2, %ebx
	addl v3, %ebx
	movl $1, %eax
	int $0x80
	.section .d1,"aw"
v1:	.long 1
	.section .d2,"aw"
v2:	.long 2
	.section .d3,"aw"
v3:	.long 4
)");
  std::string script = dir.write("segs.ld", R"(SECTIONS {
  . = 0x8048000 + SIZEOF_HEADERS;
  .text : { *(.text) }
  . = 0x8100000; .d1 : { *(.d1) }
  . = 0x8200000; .d2 : { *(.d2) }
  . = 0x8300000; .d3 : { *(.d3) }
}
)");
  std::string out = dir.file("x");
  RunResult r = run_vinder({"-T", script, "-o", out, obj});
  ASSERT_EQ(r.status, 0) << r.err;
  std::string image = read_file(out);
  uint32_t phnum = get(image, 44, 2);
  EXPECT_GE(phnum, 4u);
  EXPECT_EQ(symbol_value(out, "_start"), 0x8048000u + 52 + phnum * 32);
  EXPECT_EQ(run_program(out, {}).status, 7);
}

// A script's PHDRS are the program headers written: each section goes to the headers its
// list names (or the list before it), :NONE to none, whatever the addresses suggest.
TEST(VinderSections, ScriptProgramHeadersAreKept) {
  ScratchDir dir;
  std::string obj = assemble(dir, "parts", R"(
	.text
	nop
	.section .rodata,"a"
	.long 1
	.data
	.long 2
	.bss
	.zero 256
)");
  const std::string head = "PHDRS { text PT_LOAD ; data PT_LOAD ; }\nSECTIONS { .text 0x1000 : { *(.text) } ";
  const std::string tail = " /DISCARD/ : { *(.comment) } }\n";
  const struct {
    const char* name;
    std::string sections;
    std::vector<std::pair<uint32_t, uint32_t>> loads;  // address, memory size
  } cases[] = {
      {"bss in none", ":text .rodata : { *(.rodata) } .data 0x3000 : { *(.data) } :data .bss 0x5000 : { *(.bss) } :NONE",
       {{0x1000, 5}, {0x3000, 4}}},
      {"bss back in text", ":text .rodata : { *(.rodata) } .data 0x3000 : { *(.data) } :data .bss : { *(.bss) } :text",
       {{0x1000, 0x2104}, {0x3000, 4}}},
      {"swapped", ":data .rodata : { *(.rodata) } .data 0x3000 : { *(.data) } :text .bss : { *(.bss) }",
       {{0x3000, 0x104}, {0x1000, 5}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::string script = dir.write("phdrs.ld", head + c.sections + tail);
    std::string out = dir.file("x");
    RunResult r = run_vinder({"-T", script, "-e", "0", "-o", out, obj});
    ASSERT_EQ(r.status, 0) << r.err;
    std::string image = read_file(out);
    uint32_t phoff = get(image, 28, 4), phnum = get(image, 44, 2);
    std::vector<std::pair<uint32_t, uint32_t>> loads;
    for (uint32_t i = 0; i < phnum; ++i)
      if (get(image, phoff + i * 32, 4) == 1 /* PT_LOAD */)
        loads.emplace_back(get(image, phoff + i * 32 + 8, 4), get(image, phoff + i * 32 + 20, 4));
    EXPECT_EQ(loads, c.loads);
  }
  // Headers that hold the file and program headers give a program that runs.
  std::string prog = assemble(dir, "exit7", R"(
	.text
	.globl _start
_start:	movl v, %ebx
	movl $1, %eax
	int $0x80
	.data
v:	.long 7
)");
  std::string script = dir.write("run.ld", R"(PHDRS { text PT_LOAD FILEHDR PHDRS ; data PT_LOAD ; }
SECTIONS { . = 0x8048000 + SIZEOF_HEADERS; .text : { *(.text) } :text
  . = ALIGN(0x1000) + (. & 0xfff); .data : { *(.data) } :data }
)");
  RunResult r = run_vinder({"-T", script, "-o", dir.file("run"), prog});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(run_program(dir.file("run"), {}).status, 7);
}

// A shared library's script that starts at SIZEOF_HEADERS and lists a dynamic and a relro
// header: the relro header, with no relro range from the script, is written as a null one.
TEST(VinderSections, SharedLibraryScriptWithDynamicAndRelroHeaders) {
  ScratchDir dir;
  std::string obj = assemble(dir, "lib", R"(
	.text
	.globl f
f:	ret
	.data
	.globl d
d:	.long f
)");
  std::string script = dir.write("lib.ld", R"(PHDRS { text PT_LOAD FILEHDR PHDRS ; data PT_LOAD ;
  dyn PT_DYNAMIC ; relro 0x6474e552 ; }
SECTIONS { . = SIZEOF_HEADERS; .hash : { *(.hash) } :text .dynsym : { *(.dynsym) }
  .dynstr : { *(.dynstr) } .rel.dyn : { *(.rel.dyn) } .text : { *(.text) }
  . = ALIGN(0x1000); .dynamic : { *(.dynamic) } :data :dyn :relro .data : { *(.data) } :data }
)");
  std::string out = dir.file("lib.so");
  RunResult r = run_vinder({"-shared", "-z", "relro", "-T", script, "-o", out, obj});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.err, "");
  std::string image = read_file(out);
  uint32_t phoff = get(image, 28, 4), phnum = get(image, 44, 2);
  std::vector<uint32_t> types;
  for (uint32_t i = 0; i < phnum; ++i) types.push_back(get(image, phoff + i * 32, 4));
  EXPECT_EQ(types, (std::vector<uint32_t>{1, 1, 2, 0}));  // PT_LOAD, PT_LOAD, PT_DYNAMIC, PT_NULL
}

// An orphan joins the script's output section of its name only when their ELF section
// types agree: a note named like a section of data gets an output section of its own.
TEST(VinderSections, OrphanOfAnotherTypeKeepsItsOwnSection) {
  ScratchDir dir;
  std::string obj = assemble(dir, "typed", R"(
	.text
	.globl _start
_start:	ret
	.section .stuffa,"a",@progbits
	.long 0x11111111
	.section .stuff,"a",@note
	.long 4, 4, 1
	.ascii "IXO\0"
	.long 7
	.section .other,"a",@progbits
	.long 0x22222222
)");
  std::string script = dir.write(
      "typed.ld", "SECTIONS { .text 0x1000 : { *(.text) } .stuff : { *(.stuffa) } .other : { *(.x) } }\n");
  std::string out = dir.file("x");
  RunResult r = run_vinder({"-T", script, "-o", out, obj});
  ASSERT_EQ(r.status, 0) << r.err;
  std::map<std::string, std::string> type;
  for (auto& r : records(readobj({"-S", out}), "Section"))
    type[r["Name"]] = r["Type"].substr(0, r["Type"].rfind(" ("));
  EXPECT_EQ(type[".stuff"], "SHT_PROGBITS");
  EXPECT_EQ(section_contents(read_file(out), ".stuff"), std::string("\x11\x11\x11\x11", 4));
  // The orphan of the same type joins its namesake.
  EXPECT_EQ(section_contents(read_file(out), ".other"), std::string("\x22\x22\x22\x22", 4));
  int notes = 0;
  for (const auto& [n, t] : type) notes += t == "SHT_NOTE";
  EXPECT_EQ(notes, 1);
}

// An orphan that no statement of its class takes follows the last statement of like
// flags and of its own ELF section type: a note follows the script's notes, not the
// read-only data laid out after them; with no section of its type it follows the last of
// like flags.
TEST(VinderSections, OrphanFollowsASectionOfItsType) {
  ScratchDir dir;
  std::string obj = assemble(dir, "notes", R"(
	.text
	.globl _start
_start:	ret
	.section .n,"a",@note
	.long 4, 4, 1
	.ascii "IXO\0"
	.long 7
	.section .ro,"a",@progbits
	.long 5
	.section mynote,"a",@note
	.long 4, 4, 1
	.ascii "IXO\0"
	.long 8
)");
  const struct {
    const char* statements;
    const char* after;   // the orphan lies after this section
    const char* before;  // and before this one (none: it is the last)
  } cases[] = {
      {".n : { *(.n) } .ro : { *(.ro) }", ".n", ".ro"},
      {".ro : { *(.ro) } /DISCARD/ : { *(.n) }", ".ro", nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.statements);
    std::string script =
        dir.write("notes.ld", std::string("SECTIONS { .text 0x1000 : { *(.text) } ") + c.statements + " }\n");
    std::string out = dir.file("x");
    RunResult r = run_vinder({"-T", script, "-o", out, obj});
    ASSERT_EQ(r.status, 0) << r.err;
    std::map<std::string, uint32_t> address = section_addresses(out);
    ASSERT_EQ(address.count("mynote"), 1u);
    EXPECT_GT(address["mynote"], address[c.after]);
    if (c.before) EXPECT_LT(address["mynote"], address[c.before]);
  }
}

// The inputs' object attributes sections are not copied into a link's output: the
// output's section is written from the output's own attributes, and a link sets none, so
// a program and a relocatable object alike have no such section.
TEST(VinderSections, ObjectAttributesAreNotConcatenated) {
  ScratchDir dir;
  std::string a = assemble(dir, "a", ".ixo_attribute 4, 1\n.text\n.globl _start\n_start:\n\tmovl $1, %eax\n\tmovl $4, %ebx\n\tint $0x80\n");
  std::string b = assemble(dir, "b", ".ixo_attribute 4, 2\n.ixo_attribute 5, \"x\"\n.text\n.globl g\ng: ret\n");
  ASSERT_NE(readobj({"-S", a}).find(".rez.attributes"), std::string::npos);
  for (bool relocatable : {false, true}) {
    SCOPED_TRACE(relocatable);
    std::string out = dir.file(relocatable ? "r.o" : "prog");
    std::vector<std::string> args = {"-o", out, a, b};
    if (relocatable) args.insert(args.begin(), "-r");
    RunResult r = run_vinder(args);
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(readobj({"-S", out}).find(".rez.attributes"), std::string::npos);
    EXPECT_EQ(elflint(out), (std::set<std::string>{"No errors"}));
  }
  EXPECT_EQ(run_program(dir.file("prog"), {}).status, 4);
}

}  // namespace

namespace {

// A script may not discard what the link makes and must write: the link is refused with
// the section's name and leaves no output.
TEST(VinderSections, DiscardedLinkerMadeSectionsAreRefused) {
  ScratchDir dir;
  std::string lib = make_library(dir, "libfoo");
  std::string got = assemble(dir, "got", "\t.text\n\t.globl _start\n_start:\n\tcall 1f\n1:\tpopl %ebx\n"
                                         "\taddl $_GLOBAL_OFFSET_TABLE_+[.-1b], %ebx\n"
                                         "\tmovl foovar@GOT(%ebx), %eax\n\tret\n");
  std::string call = assemble(dir, "call", "\t.text\n\t.globl _start\n_start:\n\tcall foo\n\tret\n");
  const struct {
    const char* section;
    std::string object;
  } cases[] = {{".got.plt", got}, {".got", got}, {".dynsym", call}, {".plt", call}, {".dynamic", call}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.section);
    dir.write("d.ld", std::string("SECTIONS { /DISCARD/ : { *(") + c.section + ") } }\n");
    RunResult r = run_vinder({"-o", "out", "-T", "d.ld", c.object, lib}, dir.path());
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, std::string("vinder: out: section `") + c.section +
                         "' is needed by the link and cannot be discarded\n"
                         "vinder: final link failed: Bad value\n");
    EXPECT_NE(access(dir.file("out").c_str(), F_OK), 0);
  }
}

void write_segment_scripts(const ScratchDir& dir) {
  dir.write("room.ld", "PHDRS { text PT_LOAD FILEHDR PHDRS; }\n"
                       "SECTIONS { . = 0x10; .text : { *(.text) } :text .data : { *(.data) } :text }\n");
  dir.write("overlap.ld", "PHDRS { all PT_LOAD; }\n"
                          "SECTIONS { .text 0x1000 : { *(.text) } :all .data 0x1004 : { *(.data) } :all }\n");
  dir.write("none.ld", "PHDRS { text PT_LOAD; }\n"
                       "SECTIONS { .text 0x1000 : { *(.text) } :text .data 0x2000 : { *(.data) } :NONE }\n");
  dir.write("dynamic.ld", "PHDRS { text PT_LOAD; dyn PT_DYNAMIC; }\n"
                          "SECTIONS { .text 0x1000 : { *(.text) } :text :dyn .data : { *(.data) } :text :dyn }\n");
  // .data's load address puts it after .text, its address before the segment's start.
  dir.write("outside.ld", "PHDRS { a PT_LOAD; }\n"
                          "SECTIONS { .text 0x2000 : { *(.text) } :a .data 0x1000 : AT(0x3000) { *(.data) } :a }\n");
}

// The layout's messages about segments, each with a script of program headers that reaches
// it; the failures leave no output, the warnings a linked one.
TEST(VinderSections, SegmentLayoutMessages) {
  std::string obj = fixture("vinder_start");
  const std::string failed = "vinder: final link failed: Bad value\n";
  ixo::test::expect_cases(
      program_path("vinder"),
      {
          {"no room for the headers", {"-o", "out", "-T", "room.ld", obj}, "",
           "vinder: out: Not enough room for program headers, try linking with -N\n" + failed, 1},
          {"load addresses overlap", {"--no-check-sections", "-o", "out", "-T", "overlap.ld", obj}, "",
           "vinder: out: section .data lma 0x1004 overlaps previous sections\n", 0},
          {"a section in no segment", {"-o", "out", "-T", "none.ld", obj}, "",
           "vinder: out: warning: allocated section `.data' not in segment\n", 0},
          {"dynamic segment without .dynamic first", {"-o", "out", "-T", "dynamic.ld", obj}, "",
           "vinder: out: The first section in the PT_DYNAMIC segment is not the .dynamic section\n" + failed, 1},
          // The segment's sections follow the message.
          {"a section outside its segment", {"-o", "out", "-T", "outside.ld", obj}, "",
           "vinder: out: section `.data' can't be allocated in segment 0\nLOAD: .text .data\n" + failed, 1},
      },
      {.argv0 = "vinder", .prepare = write_segment_scripts});
}

// ".dynamic" gives the loader its tables at the output sections of their names: a script
// that puts one in a section of another name is refused, naming the section it lacks.
TEST(VinderSections, DynamicTablesNeedTheirOwnOutputSections) {
  ScratchDir dir;
  std::string obj = assemble(dir, "f", "\t.text\n\t.globl f\n\t.type f,@function\nf:\n\tret\n");
  const struct {
    const char* table;
    const char* statement;
  } cases[] = {{".hash", ".myhash : { *(.hash) }"},
               {".dynsym", ".mysyms : { *(.dynsym) }"},
               {".dynstr", ".mystrings : { *(.dynstr) }"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.table);
    dir.write("t.ld", std::string("SECTIONS { ") + c.statement + " }\n");
    RunResult r = run_vinder({"-shared", "-o", "t.so", "-T", "t.ld", obj}, dir.path());
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, std::string("vinder: t.so: could not find output section ") + c.table +
                         "\nvinder: final link failed: Invalid operation\n");
    EXPECT_NE(access(dir.file("t.so").c_str(), F_OK), 0);
  }
  dir.write("t.ld", "SECTIONS { .hash : { *(.hash) } }\n");
  RunResult r = run_vinder({"-shared", "-o", "t.so", "-T", "t.ld", obj}, dir.path());
  ASSERT_EQ(r.status, 0) << r.err;
  std::string lib = read_file(dir.file("t.so"));
  std::string dynamic = section_contents(lib, ".dynamic");
  uint32_t hash = 0;
  for (size_t at = 0; at + 8 <= dynamic.size(); at += 8)
    if (get(dynamic, at, 4) == 4) hash = get(dynamic, at + 4, 4);  // DT_HASH
  EXPECT_EQ(hash, section_of(lib, ".hash").address);
  EXPECT_NE(hash, 0u);
}

}  // namespace
