// Dynamic programs: C and C++ programs linked by clang against the machine's shared
// libraries with vinder as its linker, run under the machine's loader, and compared with
// ld.lld's output of the same objects: the dynamic symbols, the NEEDED list, the version
// needs, eu-elflint's findings, the relative relocations first in ".rel.dyn", and the
// hash styles.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <map>
#include <set>

#include "tests/vinder/dynamic_readers.h"
#include "tests/vinder/foo_library.h"
#include "tests/vinder/vinder_run.h"

using namespace ixo::test;
using namespace vinder_test;

namespace {

struct dyn_case {
  const char* name;
  bool cxx;
  std::vector<std::string> objects;
  std::vector<std::string> flags;
  const char* output;
};

const char kCOutput[] = "through a pointer\n10 20 30 len=1 args=1\nenviron=1 getenv=yes\n";
const char kCxxOutput[] = "alpha=4\nbeta=2\ncaught value 7\nhello world 11 42\n";

TEST(VinderDynamic, ProgramsRunAndMatchLld) {
  const dyn_case cases[] = {
      {"c-no-pie", false, {fixture("vinder_dyn_prog")}, {"-no-pie"}, kCOutput},
      {"c-no-pie-now", false, {fixture("vinder_dyn_prog")}, {"-no-pie", "-Wl,-z,now"}, kCOutput},
      {"c-pie", false, {fixture("vinder_dyn_prog_pie")}, {}, kCOutput},
      {"c-pie-now", false, {fixture("vinder_dyn_prog_pie")}, {"-Wl,-z,now"}, kCOutput},
      // The compiler's address-significance table (SHF_EXCLUDE) stays out of the output.
      {"c-pie-addrsig", false, {fixture("vinder_dyn_prog_addrsig")}, {}, kCOutput},
      {"c++-no-pie", true, {fixture("vinder_dyn_cxx_main"), fixture("vinder_dyn_cxx_other")},
       {"-no-pie"}, kCxxOutput},
      {"c++-pie", true, {fixture("vinder_dyn_cxx_main_pie"), fixture("vinder_dyn_cxx_other_pie")},
       {}, kCxxOutput},
  };
  ScratchDir dir;
  for (const dyn_case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string ours = dir.file(std::string(c.name) + ".v"), peer = dir.file(std::string(c.name) + ".lld");
    RunResult l = clang_link(c.cxx, true, c.flags, c.objects, ours);
    ASSERT_EQ(l.status, 0) << l.err;
    EXPECT_EQ(l.err, "");
    ASSERT_EQ(clang_link(c.cxx, false, c.flags, c.objects, peer).status, 0);
    RunResult r = run_program(ours, {}, "", {{"VINDER_DYN", "yes"}});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, c.output);
    EXPECT_EQ(run_program(peer, {}, "", {{"VINDER_DYN", "yes"}}).out, c.output);

    // ld.lld exports every weak undefined symbol of a dynamic link; here a weak reference
    // of a position-dependent program (the start files' __gmon_start__, _ITM_*) is
    // exported only when a library that stays in the link refers to it too.
    bool pie = std::find(c.flags.begin(), c.flags.end(), "-no-pie") == c.flags.end();
    auto strong = [pie](std::set<std::string> syms) {
      for (auto it = syms.begin(); !pie && it != syms.end();)
        it = it->size() > 7 && it->compare(it->size() - 7, 7, " Weak U") == 0 ? syms.erase(it) : std::next(it);
      return syms;
    };
    EXPECT_EQ(strong(dynamic_symbols(ours)), strong(dynamic_symbols(peer)));
    EXPECT_EQ(needed(ours), needed(peer));
    EXPECT_EQ(version_needs(ours), version_needs(peer));
    std::set<std::string> lint_ours = elflint(ours), lint_peer = elflint(peer);
    for (const std::string& finding : lint_ours) EXPECT_TRUE(lint_peer.count(finding)) << finding;

    std::string dynamic = readobj({"-d", ours});
    bool now = std::find(c.flags.begin(), c.flags.end(), "-Wl,-z,now") != c.flags.end();
    EXPECT_EQ(dynamic.find("BIND_NOW") != std::string::npos, now);
    EXPECT_EQ(readobj({"-S", ours}).find(".llvm_addrsig"), std::string::npos);
    std::string interp = run_program("/usr/bin/llvm-readobj", {"-x", ".interp", ours}).out;
    EXPECT_NE(interp.find("/lib/ld-linux.so"), std::string::npos);
  }
}

// Code built without -fPIE calls library functions with plain PC-relative calls, which
// cannot go through the PLT of a position-independent executable (it needs %ebx): the
// link fails, naming the place, and leaves no program behind, as lld's does.
TEST(VinderDynamic, PlainCallsRefusedInPositionIndependentPrograms) {
  ScratchDir dir;
  std::string ours = dir.file("prog.v");
  RunResult l = clang_link(false, true, {"-pie"}, {fixture("vinder_dyn_prog")}, ours);
  EXPECT_NE(l.status, 0);
  EXPECT_NE(l.err.find("(.text+0x"), std::string::npos) << l.err;
  EXPECT_NE(l.err.find(": relocation R_386_PC32 against `"), std::string::npos) << l.err;
  EXPECT_NE(l.err.find("' reaches the PLT of a position-independent executable; recompile with -fPIE\n"),
            std::string::npos)
      << l.err;
  EXPECT_FALSE(std::ifstream(ours).good());
  EXPECT_NE(clang_link(false, false, {"-pie"}, {fixture("vinder_dyn_prog")}, dir.file("prog.lld")).status, 0);
}

// The relative relocations of ".rel.dyn" come first and DT_RELCOUNT counts them; with
// -z nocombreloc there is no count.
TEST(VinderDynamic, RelativeRelocationsFirstAndCounted) {
  ScratchDir dir;
  std::string out = dir.file("pie");
  ASSERT_EQ(clang_link(false, true, {}, {fixture("vinder_dyn_prog_pie")}, out).status, 0);
  std::vector<std::string> types;
  bool in_dyn = false;
  for (const std::string& l : lines_of(readobj({"-r", out}))) {
    if (l.find(".rel.dyn {") != std::string::npos) in_dyn = true;
    else if (trim(l) == "}") in_dyn = false;
    else if (in_dyn) types.push_back(lines_of(trim(l) + "\n")[0].substr(trim(l).find(' ') + 1));
  }
  size_t relative = 0;
  while (relative < types.size() && types[relative].rfind("R_386_RELATIVE", 0) == 0) ++relative;
  ASSERT_GT(relative, 0u);
  for (size_t i = relative; i < types.size(); ++i)
    EXPECT_EQ(types[i].rfind("R_386_RELATIVE", 0), std::string::npos) << i;
  std::string dynamic = readobj({"-d", out});
  size_t at = dynamic.find("RELCOUNT");
  ASSERT_NE(at, std::string::npos);
  EXPECT_EQ(std::stoul(dynamic.substr(at + 8)), relative);
  RunResult r = run_program(out, {}, "", {{"VINDER_DYN", "yes"}});
  EXPECT_EQ(r.out, kCOutput);

  std::string apart = dir.file("apart");
  ASSERT_EQ(clang_link(false, true, {"-Wl,-z,nocombreloc"}, {fixture("vinder_dyn_prog_pie")}, apart).status, 0);
  EXPECT_EQ(readobj({"-d", apart}).find("RELCOUNT"), std::string::npos);
  EXPECT_EQ(run_program(apart, {}, "", {{"VINDER_DYN", "yes"}}).out, kCOutput);
}

// The value of each tag of ".dynamic" (the last entry of a tag).
std::map<uint32_t, uint32_t> dynamic_tags(const std::string& elf) {
  std::map<uint32_t, uint32_t> tags;
  std::string d = section_contents(elf, ".dynamic");
  for (size_t at = 0; at + 8 <= d.size() && get(d, at, 4) != 0; at += 8) tags[get(d, at, 4)] = get(d, at + 4, 4);
  return tags;
}

// The type of every record of the allocated REL sections, by the record's address.
std::map<uint32_t, uint32_t> dynamic_records(const std::string& elf) {
  std::map<uint32_t, uint32_t> types;
  uint32_t shoff = get(elf, 0x20, 4), shentsize = get(elf, 0x2e, 2), shnum = get(elf, 0x30, 2);
  for (uint32_t i = 1; i < shnum; ++i) {
    size_t hdr = shoff + i * shentsize;
    if (get(elf, hdr + 4, 4) != 9 /* SHT_REL */ || !(get(elf, hdr + 8, 4) & 2 /* SHF_ALLOC */)) continue;
    uint32_t address = get(elf, hdr + 12, 4), offset = get(elf, hdr + 16, 4), size = get(elf, hdr + 20, 4);
    for (uint32_t at = 0; at + 8 <= size; at += 8) types[address + at] = get(elf, offset + at + 4, 1);
  }
  return types;
}

// A script that names only ".text" leaves every dynamic section an orphan: the PLT's
// records get a section of their own beside the other dynamic records. A script that puts
// them into one section with the others keeps them there, unsorted, as one run at its
// start or end. Either way DT_JMPREL and DT_REL describe the two apart, and the program
// runs. (Sorted together, the R_386_32 record would have moved among the PLT's.)
TEST(VinderDynamic, ScriptsKeepThePltRecordsApart) {
  ScratchDir dir;
  std::string lib = make_library(dir, "libfoo");
  const char kAt[] = "0x08048000 + SIZEOF_HEADERS";
  const struct {
    const char* name;
    std::vector<std::string> flags;
    const char* object;
    const char* start;
    const char* sections;
  } cases[] = {
      {"no-pie", {"-no-pie"}, "vinder_script_dyn_prog", kAt, ""},
      {"no-pie-nocombreloc", {"-no-pie", "-Wl,-z,nocombreloc"}, "vinder_script_dyn_prog", kAt, ""},
      {"pie", {"-pie"}, "vinder_script_dyn_prog_pie", "SIZEOF_HEADERS", ""},
      {"plt-first", {"-no-pie"}, "vinder_script_dyn_prog", kAt, ".rel.dyn : { *(.rel.*) }"},
      {"plt-last", {"-no-pie"}, "vinder_script_dyn_prog", kAt, ".rel.dyn : { *(.rel.data) *(.rel.plt) }"},
      {"pie-plt-last", {"-pie"}, "vinder_script_dyn_prog_pie", "SIZEOF_HEADERS",
       ".rel.dyn : { *(.rel.got) *(.rel.data) *(.rel.plt) }"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::string script = dir.write(std::string(c.name) + ".ld", std::string("SECTIONS { . = ") + c.start +
                                                                    "; " + c.sections + " .text : { *(.text) } }\n");
    std::string out = dir.file(c.name);
    std::vector<std::string> flags = c.flags;
    flags.insert(flags.end(), {"-Wl,-T," + script, "-Wl,-rpath," + dir.path(), lib});
    RunResult l = clang_link(false, true, flags, {fixture(c.object)}, out);
    ASSERT_EQ(l.status, 0) << l.err;
    RunResult r = run_program(out, {});
    EXPECT_EQ(r.status, 0) << r.err;

    std::string elf = read_file(out);
    std::map<uint32_t, uint32_t> tags = dynamic_tags(elf), records = dynamic_records(elf);
    ASSERT_NE(tags[17 /* DT_REL */], 0u);
    ASSERT_NE(tags[23 /* DT_JMPREL */], 0u);
    std::multiset<uint32_t> rel, plt;
    for (const auto& [address, type] : records) {
      if (address >= tags[17] && address < tags[17] + tags[18 /* DT_RELSZ */]) rel.insert(type);
      else if (address >= tags[23] && address < tags[23] + tags[2 /* DT_PLTRELSZ */]) plt.insert(type);
      else ADD_FAILURE() << "record at " << std::hex << address << " in neither range";
    }
    EXPECT_EQ(rel.count(7 /* R_386_JUMP_SLOT */), 0u);
    EXPECT_GE(plt.count(7), 2u);  // foo and the C library's start
    EXPECT_EQ(plt.size(), plt.count(7));
    // The pointer to the library's variable, among the other records.
    EXPECT_EQ(rel.count(1 /* R_386_32 */), 1u);
  }

  // The PLT's records between others of one section cannot be told apart from them.
  std::string script = dir.write("middle.ld", std::string("SECTIONS { . = ") + kAt +
                                                  "; .rel.dyn : { *(.rel.got) *(.rel.plt) *(.rel.data) }"
                                                  " .text : { *(.text) } }\n");
  std::string out = dir.file("middle");
  RunResult l = clang_link(false, true, {"-pie", "-Wl,-T," + script, lib},
                           {fixture("vinder_script_dyn_prog_pie")}, out);
  EXPECT_NE(l.status, 0);
  EXPECT_NE(l.err.find("middle: the PLT relocations in section `.rel.dyn' lie among other dynamic "
                       "relocations; give `.rel.plt' an output section of its own\n"),
            std::string::npos)
      << l.err;
  EXPECT_FALSE(std::ifstream(out).good());
}

// The count takes the place of the first DT_NULL of ".dynamic" only when another one
// follows: a table whose one DT_NULL is its terminator keeps it, and has no count.
TEST(VinderDynamic, RelativeCountNeverTakesTheLastTerminator) {
  ScratchDir dir;
  std::string obj = assemble(dir, "self", "\t.data\n\t.globl p\np:\n\t.long p\n\t.long p + 4\n");
  for (const char* spare : {"0", "2"}) {
    SCOPED_TRACE(spare);
    std::string lib = dir.file(std::string("lib") + spare + ".so");
    RunResult r = run_vinder({"-shared", "-Bsymbolic", "--spare-dynamic-tags", spare, "-o", lib, obj});
    ASSERT_EQ(r.status, 0) << r.err;
    std::string dynamic = section_contents(read_file(lib), ".dynamic");
    ASSERT_GE(dynamic.size(), 8u);
    size_t nulls = 0, relcount = 0;
    for (size_t at = 0; at + 8 <= dynamic.size(); at += 8) {
      if (get(dynamic, at, 4) == 0) ++nulls;
      if (get(dynamic, at, 4) == 0x6ffffffa) relcount = get(dynamic, at + 4, 4);
    }
    EXPECT_EQ(get(dynamic, dynamic.size() - 8, 4), 0u);  // the terminator
    EXPECT_EQ(relcount, std::string(spare) == "0" ? 0u : 2u);
    EXPECT_GE(nulls, 1u);
  }
}

// An indirect function that binds in a dynamic output is reached, by calls and by the
// pointers taken in code and data, through its ".iplt" entry, whose slot the loader fills
// by an R_386_IRELATIVE record (among the PLT's records with -z nocombreloc). A
// position-independent entry needs no text relocation; an exported function still works
// for the program's callers; a shared object's exported one goes through the loader.
TEST(VinderDynamic, IndirectFunctionsBindingHere) {
  ScratchDir dir;
  std::string lib = dir.file("libifunc.so");
  RunResult l = clang_link(false, true, {"-shared"}, {fixture("vinder_ifunc_lib")}, lib);
  ASSERT_EQ(l.status, 0) << l.err;
  struct ifunc_case {
    const char* name;
    std::vector<std::string> flags;
    std::vector<std::string> objects;
  };
  const ifunc_case cases[] = {
      {"pie", {}, {fixture("vinder_ifunc_prog_pie")}},
      {"pie-now", {"-Wl,-z,now"}, {fixture("vinder_ifunc_prog_pie")}},
      {"pie-exported", {"-Wl,-E"}, {fixture("vinder_ifunc_prog_pie")}},
      {"pie-nocombreloc", {"-Wl,-z,nocombreloc"}, {fixture("vinder_ifunc_prog_pie")}},
      {"no-pie", {"-no-pie"}, {fixture("vinder_ifunc_prog")}},
      {"no-pie-exported", {"-no-pie", "-Wl,-E"}, {fixture("vinder_ifunc_prog")}},
      {"no-pie-nocombreloc", {"-no-pie", "-Wl,-z,nocombreloc"}, {fixture("vinder_ifunc_prog")}},
      {"shared", {"-Wl,-rpath," + dir.path()}, {fixture("vinder_ifunc_lib_main"), lib}},
  };
  for (const ifunc_case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string out = dir.file(c.name);
    RunResult r = clang_link(false, true, c.flags, c.objects, out);
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "");
    RunResult run = run_program(out, {});
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.out, "8 8\n");
    // The shared case's record is the library's (its hidden function binds there).
    std::string relocs = readobj({"-r", c.name == std::string("shared") ? lib : out});
    EXPECT_NE(relocs.find("R_386_IRELATIVE"), std::string::npos) << relocs;
    EXPECT_EQ(readobj({"-d", out}).find("TEXTREL"), std::string::npos);
  }
  EXPECT_EQ(readobj({"-d", lib}).find("TEXTREL"), std::string::npos);
}

// Each hash style gives its tables and the program runs; the System V table's bucket
// count comes from the fixed table; an unknown style is refused.
TEST(VinderDynamic, HashStyles) {
  ScratchDir dir;
  const struct {
    const char* style;
    bool sysv, rez;
  } styles[] = {{"sysv", true, false}, {"rez", false, true}, {"both", true, true}};
  for (const auto& s : styles) {
    SCOPED_TRACE(s.style);
    std::string out = dir.file(s.style);
    RunResult l = clang_link(false, true, {"-no-pie", std::string("-Wl,--hash-style=") + s.style},
                             {fixture("vinder_dyn_prog")}, out);
    ASSERT_EQ(l.status, 0) << l.err;
    EXPECT_EQ(run_program(out, {}, "", {{"VINDER_DYN", "yes"}}).out, kCOutput);
    std::string dynamic = readobj({"-d", out});
    EXPECT_EQ(dynamic.find(" HASH ") != std::string::npos, s.sysv);
    // 0x6ffffef5 is the dynamic tag of .rez.hash.
    EXPECT_EQ(dynamic.find("0x6FFFFEF5 ") != std::string::npos, s.rez);
    size_t symbols = dynamic_symbols(out).size() + 1;
    if (s.sysv) {
      unsigned expect = symbols < 3 ? 1 : symbols < 17 ? 3 : symbols < 37 ? 17 : 37;
      EXPECT_NE(readobj({"--hash-table", out}).find("Num Buckets: " + std::to_string(expect)),
                std::string::npos);
    }
  }
  RunResult bad = run_vinder({"--hash-style=fast", "-o", dir.file("x"), fixture("vinder_start")});
  EXPECT_EQ(bad.status, 1);
  EXPECT_NE(bad.err.find("invalid hash style `fast'"), std::string::npos) << bad.err;
}

}  // namespace

namespace {

// The end of the relro segment lies on a boundary of -z common-page-size, and the
// loadable segments are aligned to -z max-page-size.
TEST(VinderDynamic, PageSizesShapeSegments) {
  ScratchDir dir;
  for (unsigned common : {0x1000u, 0x2000u, 0x4000u}) {
    SCOPED_TRACE(common);
    std::string out = dir.file("p" + std::to_string(common));
    RunResult l = clang_link(false, true,
                             {"-no-pie", "-Wl,-z,relro", "-Wl,-z,max-page-size=0x8000",
                              "-Wl,-z,common-page-size=" + std::to_string(common)},
                             {fixture("vinder_dyn_prog")}, out);
    ASSERT_EQ(l.status, 0) << l.err;
    EXPECT_EQ(run_program(out, {}, "", {{"VINDER_DYN", "yes"}}).out, kCOutput);
    std::string headers = readobj({"-l", out});
    size_t relro = headers.find("(0x6474E552)");  // the relro segment's type
    ASSERT_NE(relro, std::string::npos) << headers;
    auto field = [&](size_t from, const char* name) {
      size_t at = headers.find(name, from);
      return std::stoul(headers.substr(headers.find(':', at) + 1), nullptr, 0);
    };
    EXPECT_EQ((field(relro, "VirtualAddress") + field(relro, "MemSize")) % common, 0u);
    for (size_t load = headers.find("PT_LOAD"); load != std::string::npos;
         load = headers.find("PT_LOAD", load + 1))
      EXPECT_EQ(field(load, "Alignment"), 0x8000u);
  }
}

}  // namespace

namespace {

size_t occurrences(const std::string& path, const std::string& text) {
  std::ifstream in(path, std::ios::binary);
  std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  size_t n = 0;
  for (size_t at = bytes.find(text); at != std::string::npos; at = bytes.find(text, at + 1)) ++n;
  return n;
}

// The size llvm-readobj gives a section of the file.
size_t section_size(const std::string& path, const std::string& name) {
  std::string listing = readobj({"-S", path});
  size_t at = listing.find("Name: " + name + " ");
  if (at == std::string::npos) return 0;
  at = listing.find("Size: ", at);
  return std::stoul(listing.substr(at + 6));
}

// Mergeable sections: a literal that two objects hold is stored once, and one that is
// the tail of another shares its bytes; the debugging strings are merged as well.
TEST(VinderDynamic, MergedStrings) {
  ScratchDir dir;
  const std::vector<std::string> objects = {fixture("vinder_merge_str_a"), fixture("vinder_merge_str_b")};
  std::string ours = dir.file("m.v"), peer = dir.file("m.l");
  RunResult l = clang_link(false, true, {}, objects, ours);
  ASSERT_EQ(l.status, 0) << l.err;
  ASSERT_EQ(clang_link(false, false, {}, objects, peer).status, 0);
  const char expect[] = "a merged string literal|a merged string literal|string literal|string literal\n";
  EXPECT_EQ(run_program(ours, {}).out, expect);
  EXPECT_EQ(run_program(peer, {}).out, expect);
  EXPECT_EQ(occurrences(ours, "merged string literal"), 1u);
  EXPECT_EQ(occurrences(ours, "string literal"), 1u);
  EXPECT_LE(section_size(ours, ".debug_str"), section_size(peer, ".debug_str"));
  EXPECT_GT(section_size(ours, ".debug_str"), 0u);
}

// A shared object may not have a .preinit_array: each input that brings one is named
// once, and nothing is written. A variable of a library with neither type nor size that
// a program reads through its GOT gets the warning, as one it copies would.
TEST(VinderDynamic, DynamicSectionMessages) {
  ScratchDir dir;
  std::string a = assemble(dir, "pa", "\t.section .preinit_array,\"aw\",@preinit_array\n\t.long 0\n\t.long 0\n");
  std::string b = assemble(dir, "pb", "\t.section .preinit_array,\"aw\",@preinit_array\n\t.long 0\n");
  std::string c = assemble(dir, "pc", "\t.text\n\t.globl f\nf: ret\n");
  RunResult r = run_vinder({"-shared", "-o", dir.file("lib.so"), a, c, b});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err,
            "vinder: " + a + ": .preinit_array section is not allowed in DSO\n" + "vinder: " + b +
                ": .preinit_array section is not allowed in DSO\n"
                "vinder: failed to set dynamic section sizes: Nonrepresentable section on output\n");
  EXPECT_NE(run_program("/usr/bin/test", {"-e", dir.file("lib.so")}).status, 0);

  std::string lib = dir.file("libnt.so");
  r = run_vinder({"-shared", "-o", lib, assemble(dir, "nt", "\t.data\n\t.globl nt\nnt: .long 1\n")});
  ASSERT_EQ(r.status, 0) << r.err;
  for (const char* access : {"movl nt@GOT(%ebx), %eax", "movl nt, %eax"}) {
    SCOPED_TRACE(access);
    std::string main = assemble(dir, "main", std::string("\t.text\n\t.globl _start\n_start:\n\t") + access + "\n\tret\n");
    r = run_vinder({"-o", dir.file("prog"), main, lib});
    EXPECT_EQ(r.status, 0);
    // (A copy of it is refused too: "dynamic variable `nt' is zero size".)
    EXPECT_EQ(r.err.rfind("vinder: warning: type and size of dynamic symbol `nt' are not defined\n", 0), 0u)
        << r.err;
  }
}

}  // namespace
