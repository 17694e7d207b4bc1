// ELF links with the built-in scripts: static C and C++ programs against the machine's
// C library linked by clang with vinder as its linker (beside ld.lld on the same objects),
// the TLS access models, the default script printed by --verbose, the symbol merge
// warnings and the relocation errors.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <map>
#include <sstream>

#include "tests/vinder/vinder_run.h"

using namespace ixo::test;
using namespace vinder_test;

namespace {

// clang links `objects` statically into `out`, with vinder or with ld.lld.
RunResult clang_link(bool cxx, bool with_vinder, const std::vector<std::string>& objects,
                     const std::string& out) {
  std::vector<std::string> args = {"-m32", "-static", "-o", out};
  args.push_back(with_vinder ? "--ld-path=" + program_path("vinder") : "-fuse-ld=lld");
  args.insert(args.end(), objects.begin(), objects.end());
  return run_program(cxx ? "/usr/bin/clang++" : "/usr/bin/clang", args);
}

std::string readobj(const std::vector<std::string>& args) {
  return run_program("/usr/bin/llvm-readobj", args).out;
}

bool exists(const std::string& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0;
}

struct program_case {
  const char* name;
  bool cxx;
  std::vector<std::string> objects;
  const char* output;
};

// The symbol records of llvm-readobj's listing whose name is `name`.
int count_symbols(const std::string& listing, const std::string& name) {
  int n = 0;
  for (size_t at = 0; (at = listing.find("Name: " + name + " (", at)) != std::string::npos; ++at) ++n;
  return n;
}

TEST(VinderElf, StaticProgramsRunAsWithLld) {
  const program_case cases[] = {
      {"c", false, {fixture("vinder_static_prog")},
       "10 20 30 [static link] 11 tls=42 erange=1\ngoodbye\n"},
      {"tls-gd", false, {fixture("vinder_tls_gd"), fixture("vinder_tls_def")}, "11 5 7 9\n"},
      {"tls-ld", false, {fixture("vinder_tls_ld"), fixture("vinder_tls_def")}, "11 5 7 9\n"},
      {"tls-ie", false, {fixture("vinder_tls_ie"), fixture("vinder_tls_def")}, "11 5 7 9\n"},
      {"c++", true, {fixture("vinder_cxx_main"), fixture("vinder_cxx_other")},
       "alpha=4\nbeta=2\ncaught value 7\nhello world 11 42\n"},
  };
  ScratchDir dir;
  for (const program_case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string ours = dir.file(std::string(c.name) + ".v"), peer = dir.file(std::string(c.name) + ".lld");
    RunResult l = clang_link(c.cxx, true, c.objects, ours);
    ASSERT_EQ(l.status, 0) << l.err;
    EXPECT_EQ(l.err, "");
    ASSERT_EQ(clang_link(c.cxx, false, c.objects, peer).status, 0);
    RunResult r = run_program(ours, {});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, c.output);
    EXPECT_EQ(run_program(peer, {}).out, c.output);

    std::string segments = readobj({"-l", ours});
    EXPECT_NE(segments.find("VirtualAddress: 0x8048000"), std::string::npos);
    EXPECT_NE(segments.find("PT_TLS"), std::string::npos);
    std::string symbols = readobj({"--symbols", ours});
    for (const char* name : {"_edata", "__bss_start", "_end", "main"})
      EXPECT_EQ(count_symbols(symbols, name), 1) << name;
    if (std::string(c.name) == "c++")  // the inline template once, from one COMDAT group
      EXPECT_EQ(count_symbols(symbols, "_Z5twiceIiET_S0_"), 1);
    // The empty .preinit_array is dropped: its symbols move to a neighbour that is not
    // thread-local, although .tbss lies just before it.
    size_t at = symbols.find("Name: __preinit_array_start (");
    ASSERT_NE(at, std::string::npos);
    std::string record = symbols.substr(at, symbols.find('}', at) - at);
    EXPECT_EQ(record.find("Type: TLS"), std::string::npos) << record;
  }
  // After the change to local exec no call of the general-dynamic helper is left.
  RunResult dump = run_program(program_path("ovik"), {"-d", dir.file("tls-gd.v")});
  ASSERT_EQ(dump.status, 0);
  EXPECT_NE(dump.out.find("<get_shared>:"), std::string::npos);
  EXPECT_EQ(dump.out.find("call") != std::string::npos &&
                dump.out.find("___tls_get_addr>") != std::string::npos &&
                dump.out.find("<get_shared>:") < dump.out.find("___tls_get_addr>"),
            false);
}

// The default script as --verbose prints it, between its two lines of 50 "=".
TEST(VinderElf, VerboseScriptServesLld) {
  RunResult v = run_vinder({"--verbose"});
  const std::string rule(50, '=');
  size_t head = v.out.find("using internal linker script:\n" + rule + "\n");
  ASSERT_NE(head, std::string::npos) << v.out;
  size_t start = head + std::string("using internal linker script:\n").size() + rule.size() + 1;
  size_t end = v.out.find("\n" + rule + "\n", start);
  ASSERT_NE(end, std::string::npos);
  std::string script = v.out.substr(start, end + 1 - start);
  EXPECT_NE(script.find("ENTRY(_start)"), std::string::npos);
  ScratchDir dir;
  dir.write("default.ld", script);
  RunResult l = run_program("/usr/bin/clang",
                            {"-m32", "-static", "-fuse-ld=lld", "-Wl,-T," + dir.file("default.ld"),
                             fixture("vinder_static_prog"), "-o", dir.file("p")});
  ASSERT_EQ(l.status, 0) << l.err;
  EXPECT_EQ(run_program(dir.file("p"), {}).out,
            "10 20 30 [static link] 11 tls=42 erange=1\ngoodbye\n");
}

TEST(VinderElf, MergeRulesWarnOrFail) {
  ScratchDir dir;
  std::string a = fixture("vinder_merge_a"), b = fixture("vinder_merge_b");
  RunResult r = run_vinder({"-o", dir.file("m"), a, b});
  EXPECT_EQ(r.status, 0) << r.err;
  // b's x lies at the start of a section aligned to 1.
  EXPECT_EQ(r.err, "vinder: Warning: alignment 1 of symbol `x' in " + b + " is smaller than 4 in " + a +
                       "\nvinder: Warning: size of symbol `x' changed from 4 in " + a + " to 8 in " + b + "\n");
  // A function defined against a common: the type changes, with a warning.
  std::string c = fixture("vinder_merge_c");
  r = run_vinder({"-o", dir.file("c"), a, c});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.err, "vinder: Warning: type of symbol `x' changed from 1 to 2 in " + c + "\n");
  // A thread-local definition against an ordinary reference stops the link.
  std::string ta = fixture("vinder_tls_clash_a"), tb = fixture("vinder_tls_clash_b");
  r = run_vinder({"-o", dir.file("t"), ta, tb});
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find("vinder: t: TLS definition in " + ta + " section .tbss mismatches non-TLS reference in " + tb),
            std::string::npos)
      << r.err;
  EXPECT_FALSE(exists(dir.file("t")));
}

// Thread-local data that ends its loadable segment, ".tbss" more aligned than ".tdata":
// the program links as lld links it, and reads its variables from a block laid out by its
// TLS header.
TEST(VinderElf, AlignedTbssEndsItsSegment) {
  ScratchDir dir;
  for (bool with_vinder : {true, false}) {
    SCOPED_TRACE(with_vinder);
    std::string prog = dir.file(with_vinder ? "v" : "l");
    std::string obj = fixture("vinder_tls_tail");
    RunResult r = with_vinder ? run_vinder({"-o", prog, obj})
                              : run_program("/usr/bin/ld.lld", {"-m", "elf_i386", "-o", prog, obj});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(run_program(prog, {}).status, 42);
  }
  EXPECT_EQ(symbol_value(dir.file("v"), "tzero"), symbol_value(dir.file("l"), "tzero"));
}

// A copy of `object` whose first relocation record has type `type`.
std::string with_relocation_type(const ScratchDir& dir, const std::string& object, uint8_t type) {
  std::string bytes = read_file(object);
  auto u32 = [&](size_t at) {
    return static_cast<uint32_t>(static_cast<uint8_t>(bytes[at])) |
           static_cast<uint32_t>(static_cast<uint8_t>(bytes[at + 1])) << 8 |
           static_cast<uint32_t>(static_cast<uint8_t>(bytes[at + 2])) << 16 |
           static_cast<uint32_t>(static_cast<uint8_t>(bytes[at + 3])) << 24;
  };
  uint32_t shoff = u32(0x20);
  unsigned shnum = static_cast<uint8_t>(bytes[0x30]) | static_cast<uint8_t>(bytes[0x31]) << 8;
  for (unsigned i = 0; i < shnum; ++i) {
    size_t h = shoff + i * 40;
    if (u32(h + 4) != 9) continue;  // SHT_REL
    bytes[u32(h + 16) + 4] = static_cast<char>(type);
    break;
  }
  return dir.write("x.o", bytes);
}

TEST(VinderElf, RelocationErrorsWriteNothing) {
  ScratchDir dir;
  with_relocation_type(dir, fixture("vinder_truncate"), 0x7f);
  RunResult r = run_vinder({"-o", "out", "--defsym", "big=1", "x.o"}, dir.path());
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find("vinder: x.o: unrecognized relocation (0x7f) in section `.text'\n"),
            std::string::npos)
      << r.err;
  EXPECT_FALSE(exists(dir.file("out")));

  r = run_vinder({"-o", "out", "--defsym", "big=0x1234", fixture("vinder_truncate")}, dir.path());
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find(":(.text+0x1): relocation truncated to fit: R_386_8 against symbol `big'"),
            std::string::npos)
      << r.err;
  EXPECT_FALSE(exists(dir.file("out")));
  r = run_vinder({"-o", "out", "--defsym", "big=0x12", fixture("vinder_truncate")}, dir.path());
  EXPECT_EQ(r.status, 0) << r.err;
}

// A section may carry REL and RELA records at once: both are applied, the second table's
// after the first's. A record whose symbol index is past the symbol table is refused
// with the index, the count, the offset and the section.
TEST(VinderElf, SectionWithRelAndRelaRecords) {
  std::string yaml = R"(--- !ELF
FileHeader: { Class: ELFCLASS32, Data: ELFDATA2LSB, Type: ET_REL, Machine: EM_386 }
Sections:
  - Name: .text
    Type: SHT_PROGBITS
    Flags: [ SHF_ALLOC, SHF_EXECINSTR ]
    # movl $x, %ebx; addl $y+2, %ebx; movl $1, %eax; int $0x80
    Content: "bb0000000081c300000000b801000000cd80"
  - Name: .rel.text
    Type: SHT_REL
    Info: .text
    Relocations: [ { Offset: 1, Symbol: x, Type: R_386_32 } ]
  - Name: .rela.text
    Type: SHT_RELA
    Info: .text
    Relocations: [ { Offset: 7, Symbol: Y, Type: R_386_32, Addend: 2 } ]
Symbols:
  - { Name: _start, Section: .text, Binding: STB_GLOBAL }
  - { Name: x, Index: SHN_ABS, Value: 3, Binding: STB_GLOBAL }
  - { Name: y, Index: SHN_ABS, Value: 4, Binding: STB_GLOBAL }
)";
  ScratchDir dir;
  std::string good = yaml, bad = yaml;
  good.replace(good.find("Symbol: Y"), 9, "Symbol: y");
  bad.replace(bad.find("Symbol: Y"), 9, "Symbol: 9");
  ASSERT_TRUE(make_object(dir, good));
  RunResult r = run_vinder({"-o", "prog", "in.o"}, dir.path());
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(run_program(dir.file("prog"), {}).status, 9);
  ASSERT_TRUE(make_object(dir, bad));
  r = run_vinder({"-o", "prog2", "in.o"}, dir.path());
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find("vinder: in.o: bad reloc symbol index (0x9 >= 0x4) for offset 0x7 in section `.text'\n"),
            std::string::npos)
      << r.err;
  EXPECT_FALSE(exists(dir.file("prog2")));
}

// A library cannot take a protected function's address relative to its GOT: a program
// sees that function's address as its PLT entry. A program may.
TEST(VinderElf, GotOffsetOfProtectedFunction) {
  ScratchDir dir;
  RunResult r = run_vinder({"-shared", "-o", "lib.so", fixture("vinder_protected_gotoff")}, dir.path());
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find("relocation R_386_GOTOFF against protected function `pf' can not be used "
                       "when making a shared object"),
            std::string::npos)
      << r.err;
  EXPECT_FALSE(exists(dir.file("lib.so")));
  r = run_vinder({"-o", "prog", "-e", "g", fixture("vinder_protected_gotoff")}, dir.path());
  EXPECT_EQ(r.status, 0) << r.err;
}

// An empty ".init_array" still gets its dynamic entries, with a warning for the size 0.
TEST(VinderElf, EmptyInitArrayWarns) {
  ScratchDir dir;
  RunResult r = run_vinder({"-shared", "-o", "lib.so", fixture("vinder_empty_init_array")}, dir.path());
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.err, "vinder: warning: .init_array section has zero size\n");
  std::string dynamic = readobj({"-d", dir.file("lib.so")});
  EXPECT_NE(dynamic.find("INIT_ARRAYSZ 0 (bytes)"), std::string::npos) << dynamic;
}

// ".dynsym" has no extended section indexes: a library whose exported symbol lies past
// section 0xffff cannot be written, and nothing is left behind.
TEST(VinderElf, DynamicSymbolBeyondSixteenBitSectionIndex) {
  ScratchDir dir;
  RunResult r = run_vinder({"-shared", "-o", "many.so", fixture("elf_many_obj"), fixture("vinder_high_section")},
                           dir.path());
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find("many.so: Too many sections: "), std::string::npos) << r.err;
  EXPECT_NE(r.err.find(" (>= 65280)\n"), std::string::npos) << r.err;
  EXPECT_FALSE(exists(dir.file("many.so")));
}

// A section claiming more bytes than its file holds fails the link with a message.
TEST(VinderElf, OversizedSectionFails) {
  ScratchDir dir;
  std::string bytes = read_file(fixture("vinder_truncate"));
  auto u32 = [&](size_t at) {
    uint32_t v = 0;
    for (int i = 3; i >= 0; --i) v = v << 8 | static_cast<uint8_t>(bytes[at + i]);
    return v;
  };
  uint32_t shoff = u32(0x20);
  unsigned shnum = static_cast<uint8_t>(bytes[0x30]);
  for (unsigned i = 0; i < shnum; ++i) {
    size_t h = shoff + i * 40;
    if (u32(h + 4) == 1 && (u32(h + 8) & 4)) {  // the code section
      for (int k = 0; k < 4; ++k) bytes[h + 20 + k] = k == 3 ? 0x10 : 0;
      break;
    }
  }
  dir.write("big.o", bytes);
  RunResult r = run_vinder({"-o", "out", "--defsym", "big=1", "big.o"}, dir.path());
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find("big.o"), std::string::npos) << r.err;
  EXPECT_FALSE(exists(dir.file("out")));
}

// Headers that claim more than the file holds fail the link with no output: a symbol
// table of a gigabyte of symbols, in a file of a few hundred bytes, at once (the scan
// would otherwise size its table of local GOT words by the claim); a section of strings
// to merge when it is read, with the message the other sections give.
TEST(VinderElf, TablesBeyondTheFileFail) {
  const struct {
    uint32_t type, flags;  // of the section changed: SHT_SYMTAB, or SHF_MERGE|SHF_STRINGS
    uint32_t size, info;
    const char* message;
  } cases[] = {
      {2, 0, 0x40000000, 0x80000000, "bad.o: the symbol table runs past the end of the file"},
      {1, 0x30, 0x100000, 0, "bad.o: section `.rodata.str1.1' runs past the end of the file"},
      // A size that wraps when the zero entry after the strings is counted.
      {1, 0x30, 0xffffffff, 0, "bad.o: section `.rodata.str1.1' runs past the end of the file"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.message);
    ScratchDir dir;
    std::string bytes = read_file(fixture("vinder_got_local"));
    auto u32 = [&](size_t at) {
      uint32_t v = 0;
      for (int i = 3; i >= 0; --i) v = v << 8 | static_cast<uint8_t>(bytes[at + i]);
      return v;
    };
    auto put32 = [&](size_t at, uint32_t v) {
      for (int i = 0; i < 4; ++i) bytes[at + i] = static_cast<char>(v >> (8 * i));
    };
    uint32_t shoff = u32(0x20);
    unsigned shnum = static_cast<uint8_t>(bytes[0x30]);
    for (unsigned i = 0; i < shnum; ++i) {
      size_t h = shoff + i * 40;
      if (u32(h + 4) == c.type && (u32(h + 8) & c.flags) == c.flags) {
        put32(h + 20, c.size);
        if (c.info) put32(h + 28, c.info);
      }
    }
    dir.write("bad.o", bytes);
    RunResult r = run_vinder({"-o", "out", "bad.o"}, dir.path());
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
    EXPECT_FALSE(exists(dir.file("out")));
  }
}

// Compressed debugging sections (clang -gz) cannot be relocated or merged as they lie:
// the link names the file and the section and writes nothing.
TEST(VinderElf, CompressedSectionsAreRefused) {
  ScratchDir dir;
  RunResult r = run_vinder({"-o", "out", "-e", "main", fixture("vinder_static_prog_gz")}, dir.path());
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find("vinder_static_prog_gz: section .debug_"), std::string::npos) << r.err;
  EXPECT_NE(r.err.find(" is compressed; link the file with uncompressed debugging sections"),
            std::string::npos) << r.err;
  EXPECT_FALSE(exists(dir.file("out")));
}

// The first input holds the linker's own sections: a ".got" of its own stays beside the
// linker's GOT, which an indirect function needs.
TEST(VinderElf, InputWithItsOwnGot) {
  ScratchDir dir;
  RunResult r = run_vinder({"-o", dir.file("out"), fixture("vinder_own_got")});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(run_program(dir.file("out"), {}).status, 7);
}

}  // namespace

namespace {

// The segment types of the stack, relro and frame-header segments (PT_REZ_STACK,
// PT_REZ_RELRO, PT_REZ_EH_FRAME) as llvm-readobj shows their numbers.
const std::string kStackSegment = "(0x6474E551)";
const std::string kRelroSegment = "(0x6474E552)";
const std::string kEhFrameSegment = "(0x6474E550)";
// An empty segment at 0, up to its flags' value.
const std::string kEmptyRw =
    "\n    Offset: 0x0\n    VirtualAddress: 0x0\n    PhysicalAddress: 0x0\n    FileSize: 0\n    MemSize: 0\n"
    "    Flags [ (0x";

std::string program_headers(const std::string& file) {
  return run_program("/usr/bin/llvm-readobj", {"--program-headers", file}).out;
}

// The build-id section of a link, as llvm-readobj dumps it (no note: no section).
std::string build_id_notes(const ScratchDir& dir, const std::vector<std::string>& options,
                           RunResult* link) {
  std::vector<std::string> args = options;
  args.insert(args.end(), {"-o", dir.file("b"), fixture("vinder_start")});
  *link = run_vinder(args, dir.path());
  return run_program("/usr/bin/llvm-readobj", {"--hex-dump=.note.rez.build-id", dir.file("b")}).out;
}

TEST(VinderElf, BuildIdStyles) {
  struct build_id_case {
    std::vector<std::string> options;
    const char* head;   // the note's header words and owner as dumped; null: no note
    const char* bytes;  // the descriptor when fixed
    bool warns;
  };
  const build_id_case cases[] = {
      {{"--build-id"}, "04000000 14000000 03000000 52455a00", nullptr, false},
      {{"--build-id=sha1"}, "04000000 14000000 03000000 52455a00", nullptr, false},
      {{"--build-id=md5"}, "04000000 10000000 03000000 52455a00", nullptr, false},
      {{"--build-id=uuid"}, "04000000 10000000 03000000 52455a00", nullptr, false},
      {{"--build-id=0x01:02-03"}, "04000000 03000000 03000000 52455a00", " 010203  ", false},
      {{"--build-id=0x"}, nullptr, nullptr, true},
      {{"--build-id=0x1"}, nullptr, nullptr, true},
      {{"--build-id=tree"}, nullptr, nullptr, true},
      {{"--build-id", "--build-id=none"}, nullptr, nullptr, false},
  };
  ScratchDir dir;
  for (const build_id_case& c : cases) {
    SCOPED_TRACE(c.options.back());
    RunResult r;
    std::string notes = build_id_notes(dir, c.options, &r);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, c.warns ? "vinder: warning: unrecognized --build-id style ignored.\n" : "");
    if (!c.head) {
      EXPECT_EQ(notes.find("Hex dump of section"), std::string::npos) << notes;
      continue;
    }
    EXPECT_NE(notes.find(c.head), std::string::npos) << notes;
    if (c.bytes) EXPECT_NE(notes.find(c.bytes), std::string::npos) << notes;
  }
  // Identical links give identical digests.
  for (const char* style : {"--build-id=sha1", "--build-id=md5"}) {
    RunResult r;
    std::string first = build_id_notes(dir, {style}, &r);
    EXPECT_EQ(first, build_id_notes(dir, {style}, &r));
  }
}

// clang's objects carry their stack note under their own family's name: a program linked
// from them gets a stack segment that is not executable, so the kernel maps its stack,
// heap and data without execute permission, as with ld.lld. A note of any family with the
// execute flag asks for an executable stack; a section of that shape that is a real note
// is none (and an object without a stack note asks for an executable stack on i386).
TEST(VinderElf, OtherToolchainsStackNotes) {
  ScratchDir dir;
  const std::string ld = "--ld-path=" + program_path("vinder");
  const struct {
    const char* name;
    std::vector<std::string> args;
  } links[] = {
      {"static", {"-static", "-no-pie", fixture("vinder_stack_maps")}},
      {"dynamic", {"-no-pie", fixture("vinder_stack_maps")}},
      {"pie", {"-pie", fixture("vinder_stack_maps_pie")}},
  };
  for (const auto& l : links) {
    SCOPED_TRACE(l.name);
    for (const std::string& linker : {ld, std::string("-fuse-ld=lld")}) {
      std::string out = dir.file(std::string(l.name) + (linker == ld ? ".v" : ".lld"));
      std::vector<std::string> args = {"-m32", linker, "-o", out};
      args.insert(args.end(), l.args.begin(), l.args.end());
      RunResult r = run_program("/usr/bin/clang", args);
      ASSERT_EQ(r.status, 0) << r.err;
      EXPECT_EQ(run_program(out, {}).out, "stack rw-p\nheap rw-p\ndata rw-p\n") << linker;
    }
    EXPECT_NE(program_headers(dir.file(std::string(l.name) + ".v"))
                  .find(kStackSegment + kEmptyRw + "6)\n      PF_R (0x4)\n      PF_W (0x2)\n    ]"),
              std::string::npos);
  }
  const struct {
    const char* section;
    std::string expect;  // empty: no stack segment
  } notes[] = {
      {".note.XYZ-stack,\"x\",@progbits", kStackSegment + kEmptyRw + "7)\n      PF_R (0x4)\n      PF_W (0x2)\n      PF_X (0x1)\n    ]"},
      {".note.XYZ-stack,\"\",@progbits", kStackSegment + kEmptyRw + "6)\n      PF_R (0x4)\n      PF_W (0x2)\n    ]"},
      {".note.XYZ-stack,\"\",@note", ""},
      {".note.-stack,\"\",@progbits", ""},
  };
  for (const auto& n : notes) {
    SCOPED_TRACE(n.section);
    std::string src =
        dir.write("n.s", std::string("\t.text\n\t.globl _start\n_start:\n\tret\n\t.section ") + n.section + "\n");
    RunResult a = run_program("/usr/bin/clang", {"-m32", "-c", "-o", dir.file("n.o"), src});
    ASSERT_EQ(a.status, 0) << a.err;
    RunResult r = run_vinder({"-o", dir.file("n"), dir.file("n.o")});
    ASSERT_EQ(r.status, 0) << r.err;
    std::string phdrs = program_headers(dir.file("n"));
    if (n.expect.empty()) EXPECT_EQ(phdrs.find(kStackSegment), std::string::npos) << phdrs;
    else EXPECT_NE(phdrs.find(n.expect), std::string::npos) << phdrs;
  }
}

// Property notes claim features of an object's code (here the x86 control-flow
// protections): an output keeps them, once, only when every input has the same ones, as
// with ld.lld. The start files clang links carry them and its objects do not, so a
// program of those has none.
TEST(VinderElf, PropertyNotesOnlyWhenEveryInputHasThem) {
  ScratchDir dir;
  auto object = [&](const std::string& name, const char* features) {
    std::string src = "\t.text\n\t.globl " + name + "\n" + name + ":\n\tret\n";
    if (features)
      src += std::string("\t.section .note.XYZ.property,\"a\",@note\n\t.p2align 2\n\t.long 4, 12, 5\n"
                         "\t.asciz \"XYZ\"\n\t.long 0xc0000002, 4, ") + features + "\n";
    std::string path = dir.file(name + ".o");
    RunResult a = run_program("/usr/bin/clang", {"-m32", "-c", "-o", path, dir.write(name + ".s", src)});
    EXPECT_EQ(a.status, 0) << a.err;
    return path;
  };
  const std::string both = object("_start", "3"), again = object("f", "3"), one = object("g", "1"),
                    none = object("h", nullptr);
  const struct {
    std::vector<std::string> inputs;
    bool kept;
  } cases[] = {{{both}, true},         {{both, again}, true}, {{both, one}, false},
               {{both, none}, false},  {{none, both}, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.inputs));
    for (const char* kind : {"", "-r"}) {
      std::vector<std::string> args = {"-o", dir.file("out")};
      if (*kind) args.push_back(kind);
      args.insert(args.end(), c.inputs.begin(), c.inputs.end());
      RunResult r = run_vinder(args);
      ASSERT_EQ(r.status, 0) << r.err;
      // A relocatable output may keep the section, empty.
      std::string sections = readobj({"-S", dir.file("out")});
      size_t at = sections.find("Name: .note.XYZ.property");
      std::string size = "absent";
      if (at != std::string::npos) {
        at = sections.find("Size: ", at);
        size = sections.substr(at, sections.find('\n', at) - at);
      }
      if (c.kept) EXPECT_EQ(size, "Size: 28") << kind;
      else EXPECT_TRUE(size == "absent" || (*kind && size == "Size: 0")) << kind << " " << size;
    }
  }
  std::string prog = dir.file("prog");
  RunResult l = run_program("/usr/bin/clang", {"-m32", "--ld-path=" + program_path("vinder"), "-o", prog,
                                               fixture("vinder_stack_maps_pie")});
  ASSERT_EQ(l.status, 0) << l.err;
  EXPECT_EQ(readobj({"-n", prog}).find("property note"), std::string::npos);
}

// A profiled program's start-up code measures its text from __executable_start to etext:
// a position-independent one links (its script keeps that symbol), runs and writes its
// profile, which the profile tool reads, as with ld.lld.
TEST(VinderElf, ProfiledPositionIndependentProgram) {
  for (bool with_vinder : {true, false}) {
    SCOPED_TRACE(with_vinder);
    ScratchDir dir;
    std::string prog = dir.file("prof");
    RunResult l = run_program("/usr/bin/clang",
                              {"-m32", "-pg", "-pie", with_vinder ? "--ld-path=" + program_path("vinder") : "-fuse-ld=lld",
                               "-o", prog, fixture("vinder_profiled")});
    ASSERT_EQ(l.status, 0) << l.err;
    RunResult run = run_program(prog, {}, dir.path());
    EXPECT_EQ(run.out, "299995\n");
    EXPECT_EQ(run.err, "");
    ASSERT_TRUE(exists(dir.file("gmon.out")));
    RunResult k = run_program(program_path("kalvo"), {"-i", prog}, dir.path());
    EXPECT_EQ(k.status, 0) << k.err;
    EXPECT_NE(k.out.find("\t1 histogram record\n"), std::string::npos) << k.out;
  }
}

// The program headers the -z keywords give: llvm-readobj's listing of the segments.
TEST(VinderElf, StackAndPageSizeKeywords) {
  struct z_case {
    std::vector<std::string> options;
    std::string expect;  // llvm-readobj's text after the segment type; null: no stack segment
  };
  const z_case cases[] = {
      {{}, ""},
      {{"-z", "noexecstack"}, kStackSegment + kEmptyRw + "6)\n      PF_R (0x4)\n      PF_W (0x2)\n    ]"},
      {{"-z", "execstack"}, kStackSegment + kEmptyRw + "7)\n      PF_R (0x4)\n      PF_W (0x2)\n      PF_X (0x1)\n    ]"},
      {{"-z", "execstack", "-z", "noexecstack"}, kStackSegment + kEmptyRw + "6)\n      PF_R (0x4)\n      PF_W (0x2)\n    ]"},
      {{"-z", "max-page-size=0x2000"}, "PF_X (0x1)\n    ]\n    Alignment: 8192"},
  };
  ScratchDir dir;
  for (const z_case& c : cases) {
    SCOPED_TRACE(c.options.empty() ? "none" : c.options.back());
    std::vector<std::string> args = c.options;
    args.insert(args.end(), {"-o", dir.file("z"), fixture("vinder_start")});
    RunResult r = run_vinder(args);
    ASSERT_EQ(r.status, 0) << r.err;
    std::string phdrs = program_headers(dir.file("z"));
    if (!c.expect.empty())
      EXPECT_NE(phdrs.find(c.expect), std::string::npos) << phdrs;
    else
      EXPECT_EQ(phdrs.find(kStackSegment), std::string::npos) << phdrs;
  }
  // -z relro: a read-only-after-relocation segment from the start of the data segment to
  // the page boundary after the GOT, and the program still runs.
  std::string out = dir.file("relro");
  RunResult l = run_program("/usr/bin/clang", {"-m32", "-static", "--ld-path=" + program_path("vinder"),
                                               "-Wl,-z,relro", fixture("vinder_static_prog"), "-o", out});
  ASSERT_EQ(l.status, 0) << l.err;
  EXPECT_EQ(run_program(out, {}).status, 0);
  std::string phdrs = program_headers(out);
  size_t relro = phdrs.find(kRelroSegment);
  ASSERT_NE(relro, std::string::npos) << phdrs;
  auto field = [&](const std::string& name) {
    size_t at = phdrs.find("    " + name + ": ", relro);
    return std::stoul(phdrs.substr(at + name.size() + 6), nullptr, 0);
  };
  EXPECT_EQ((field("VirtualAddress") + field("FileSize")) % 0x1000, 0u) << phdrs;
}

}  // namespace

namespace {

TEST(VinderElf, DefaultScriptSymbolsAndWarnings) {
  ScratchDir dir;
  // etext is provided only for a program that refers to it; _edata, __bss_start and
  // _end always.
  RunResult r = run_vinder({"-o", dir.file("a"), fixture("vinder_start")});
  ASSERT_EQ(r.status, 0) << r.err;
  std::string plain = readobj({"--symbols", dir.file("a")});
  EXPECT_EQ(count_symbols(plain, "etext"), 0);
  for (const char* name : {"_edata", "__bss_start", "_end"}) EXPECT_EQ(count_symbols(plain, name), 1) << name;
  r = run_vinder({"-o", dir.file("b"), fixture("vinder_uses_etext")});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(count_symbols(readobj({"--symbols", dir.file("b")}), "etext"), 1);
  // A warning section is printed and left out of the output.
  r = run_vinder({"-o", dir.file("w"), fixture("vinder_warn")});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.err, fixture("vinder_warn") + ": warning: this object is old\n");
  EXPECT_EQ(readobj({"-S", dir.file("w")}).find(".rez.warning"), std::string::npos);
}

TEST(VinderElf, LinkKindsPickTheirScripts) {
  struct kind_case {
    std::vector<std::string> options;
    const char* has;
    const char* lacks;
  };
  const kind_case cases[] = {
      {{}, "DATA_SEGMENT_ALIGN", "DATA_SEGMENT_RELRO_END (0, .)"},
      {{"-z", "relro", "-z", "now"}, ".got : { *(.got.plt) *(.got) }", ".got.plt :"},
      {{"-N"}, "  . = .;\n", "DATA_SEGMENT_END"},
      {{"-n"}, "DATA_SEGMENT_END", ".rel.dyn"},
      {{"-r"}, ".text 0 :", "SEARCH_DIR"},
      {{"-Ur"}, "SORT(CONSTRUCTORS)", "SEARCH_DIR"},
      {{"-shared"}, "PROVIDE (__executable_start = 0); . = 0 + SIZEOF_HEADERS;", "__init_array_start"},
      {{"-pie"}, "PROVIDE (__executable_start = 0); . = 0 + SIZEOF_HEADERS;", "__ehdr_start"},
  };
  for (const kind_case& c : cases) {
    SCOPED_TRACE(c.options.empty() ? "default" : c.options.front());
    std::vector<std::string> args = c.options;
    args.push_back("--verbose");
    RunResult r = run_vinder(args);
    EXPECT_NE(r.out.find(c.has), std::string::npos) << r.out;
    EXPECT_EQ(r.out.find(c.lacks), std::string::npos) << r.out;
  }
}

// The symbol names of llvm-readobj's listing, sorted, without the null symbol's.
std::vector<std::string> symbol_names(const std::string& file) {
  std::istringstream in(readobj({"--symbols", file}));
  std::vector<std::string> names;
  std::string line;
  while (std::getline(in, line)) {
    size_t p = line.find("Name: ");
    if (p == std::string::npos) continue;
    std::string n = line.substr(p + 6);
    n = n.substr(0, n.rfind(" ("));
    if (!n.empty()) names.push_back(n);
  }
  std::sort(names.begin(), names.end());
  return names;
}

TEST(VinderElf, StripAndDiscardAsLld) {
  ScratchDir dir;
  dir.write("keep", "shared_fn\n");
  const std::vector<std::vector<std::string>> cases = {{}, {"-s"}, {"-S"}, {"-x"}, {"-X"}};
  const char* script = "SECTIONS { . = 0x8048000; .text : { *(.text) } .data : { *(.data) } }";
  dir.write("s.ld", script);
  for (const auto& options : cases) {
    SCOPED_TRACE(options.empty() ? "none" : options.front());
    std::vector<std::string> args = options;
    args.insert(args.end(), {"-T", "s.ld", "-o", "v", fixture("vinder_symbols")});
    RunResult r = run_vinder(args, dir.path());
    ASSERT_EQ(r.status, 0) << r.err;
    std::vector<std::string> largs = {"-m", "elf_i386"};
    largs.insert(largs.end(), args.begin(), args.end());
    largs[largs.size() - 2] = "lld";
    RunSpec spec;
    spec.program = "/usr/bin/ld.lld";
    spec.args = largs;
    spec.cwd = dir.path();
    ASSERT_EQ(run(spec).status, 0);
    std::vector<std::string> ours = symbol_names(dir.file("v")), theirs = symbol_names(dir.file("lld"));
    // Section symbols are named by their sections in ld.lld's output only.
    std::erase_if(theirs, [](const std::string& n) { return n == ".text" || n == ".data"; });
    std::erase_if(ours, [](const std::string& n) { return n == ".text" || n == ".data"; });
    EXPECT_EQ(ours, theirs);
  }
  // Only the listed names stay, locals too (ld.lld keeps every local).
  RunResult r = run_vinder({"--retain-symbols-file", "keep", "-T", "s.ld", "-o", "v",
                            fixture("vinder_symbols")},
                           dir.path());
  ASSERT_EQ(r.status, 0) << r.err;
  std::vector<std::string> kept = symbol_names(dir.file("v"));
  std::erase_if(kept, [](const std::string& n) { return n == ".text" || n == ".data"; });
  EXPECT_EQ(kept, (std::vector<std::string>{"<Not found>", "shared_fn"}));
}

}  // namespace

namespace {

// The C++ program with --eh-frame-hdr (clang passes it): the header segment, one CIE of
// each kind, and a table with every FDE, sorted, that the unwinder reads to catch.
TEST(VinderElf, EhFrameHeaderAndMergedCies) {
  ScratchDir dir;
  std::string out = dir.file("cxx");
  RunResult l = clang_link(true, true, {fixture("vinder_cxx_main"), fixture("vinder_cxx_other")}, out);
  ASSERT_EQ(l.status, 0) << l.err;
  EXPECT_EQ(run_program(out, {}).out, "alpha=4\nbeta=2\ncaught value 7\nhello world 11 42\n");
  EXPECT_NE(program_headers(out).find(kEhFrameSegment),
            std::string::npos);
  std::string frames = run_program("/usr/bin/llvm-dwarfdump", {"--eh-frame", out}).out;
  // Every CIE differs from the others in its body.
  std::vector<std::string> cies;
  std::istringstream in(frames);
  std::string line, body;
  bool in_cie = false;
  auto flush = [&] {
    if (in_cie) cies.push_back(body);
    body.clear();
  };
  size_t fdes = 0;
  while (std::getline(in, line)) {
    if (line.find(" CIE") != std::string::npos && line.find("FDE") == std::string::npos) {
      flush();
      in_cie = true;
      continue;
    }
    if (line.find(" FDE cie=") != std::string::npos) {
      flush();
      in_cie = false;
      ++fdes;
      continue;
    }
    if (in_cie) body += line + "\n";
  }
  flush();
  ASSERT_FALSE(cies.empty());
  std::vector<std::string> sorted = cies;
  std::sort(sorted.begin(), sorted.end());
  EXPECT_EQ(std::adjacent_find(sorted.begin(), sorted.end()), sorted.end());
  // The header's table: as many entries as FDEs, in ascending order of location.
  std::string unwind = readobj({"--unwind", out});
  unwind = unwind.substr(0, unwind.find(".eh_frame section at"));
  size_t entries = 0;
  uint64_t last = 0;
  bool ordered = true;
  for (size_t at = 0; (at = unwind.find("initial_location: 0x", at)) != std::string::npos; ++entries) {
    at += 20;
    uint64_t v = std::stoull(unwind.substr(at, 8), nullptr, 16);
    ordered &= v >= last;
    last = v;
  }
  EXPECT_EQ(entries, fdes) << unwind;
  EXPECT_TRUE(ordered);
}

// The unreadable section is copied as it is, and the header (without a table) and its
// program header still point at it, in a program and in a shared object.
TEST(VinderElf, MalformedEhFrameLeavesTheTableOut) {
  ScratchDir dir;
  for (const char* kind : {"program", "shared"}) {
    SCOPED_TRACE(kind);
    std::string out = dir.file(kind);
    std::vector<std::string> args = {"--eh-frame-hdr", "-o", out, fixture("vinder_start"), fixture("vinder_bad_eh")};
    if (std::string(kind) == "shared") args.insert(args.begin(), "-shared");
    RunResult r = run_vinder(args);
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.err, "vinder: error in " + fixture("vinder_bad_eh") +
                         "(.eh_frame); no .eh_frame_hdr table will be created.\n");
    std::string elf = read_file(out);
    elf_section hdr = section_of(elf, ".eh_frame_hdr"), eh = section_of(elf, ".eh_frame");
    ASSERT_EQ(hdr.bytes.size(), 8u);
    EXPECT_EQ(hdr.bytes.substr(0, 4), std::string("\x01\x1b\xff\xff", 4));
    EXPECT_EQ(hdr.address + 4 + get(hdr.bytes, 4, 4), eh.address);
    EXPECT_EQ(eh.bytes, std::string("\x0c\0\0\0\0\0\0\0\x02\0\x01\x7c\x08\0\0\0", 16));
    std::string phdrs = run_program("/usr/bin/llvm-readobj", {"--program-headers", out}).out;
    EXPECT_NE(phdrs.find("(0x6474E550)"), std::string::npos) << phdrs;  // the header's own segment
  }
}

}  // namespace

namespace {

// Symbol records of llvm-readobj's listing, one line each, without section symbols.
std::vector<std::string> symbol_records(const std::string& file) {
  std::istringstream in(readobj({"--symbols", file}));
  std::vector<std::string> out;
  std::string line, record;
  bool section_symbol = false;
  while (std::getline(in, line)) {
    size_t p = line.find_first_not_of(' ');
    if (p == std::string::npos) continue;
    std::string field = line.substr(p);
    if (field == "Symbol {") {
      record.clear();
      section_symbol = false;
    } else if (field == "}") {
      if (!record.empty() && !section_symbol) out.push_back(record);
      record.clear();
    } else if (field.rfind("Name:", 0) == 0 || field.rfind("Value:", 0) == 0 ||
               field.rfind("Size:", 0) == 0 || field.rfind("Binding:", 0) == 0 ||
               field.rfind("Type:", 0) == 0 || field.rfind("Section:", 0) == 0) {
      if (field.rfind("Name:", 0) == 0) field = field.substr(0, field.rfind(" ("));
      if (field.rfind("Section:", 0) == 0) field = field.substr(0, field.rfind(" ("));
      if (field.rfind("Type: Section", 0) == 0) section_symbol = true;
      record += field + "; ";
    }
  }
  std::sort(out.begin(), out.end());
  return out;
}

TEST(VinderElf, ProgramOfObjectsAndArchiveMatchesLld) {
  ScratchDir dir;
  dir.write("p.ld",
            "ENTRY(_start) SECTIONS { . = 0x08048100; .text : { *(.text*) }"
            " .rodata : { *(.rodata*) } . = ALIGN(0x1000); .data : { *(.data*) }"
            " .bss : { *(.bss*) *(COMMON) } /DISCARD/ : { *(.comment) *(.note*) } }");
  RunResult b = run_program(program_path("bundo"), {"rcs", dir.file("libp.a"), fixture("vinder_prog_lib")});
  ASSERT_EQ(b.status, 0) << b.err;
  RunResult v = run_vinder({"-T", "p.ld", "-o", "v", fixture("vinder_prog_main"), "libp.a"}, dir.path());
  ASSERT_EQ(v.status, 0) << v.err;
  RunSpec spec;
  spec.program = "/usr/bin/ld.lld";
  spec.args = {"-m", "elf_i386", "-T", "p.ld", "-o", "l", fixture("vinder_prog_main"), "libp.a"};
  spec.cwd = dir.path();
  ASSERT_EQ(run(spec).status, 0);
  const char* expected = "hello from the archive\n7\n";
  RunResult ours = run_program(dir.file("v"), {});
  EXPECT_EQ(ours.out, expected) << ours.status << " " << ours.err;
  // Only ours is run: the program ld.lld makes from this script stops with a signal here.
  EXPECT_EQ(symbol_records(dir.file("v")), symbol_records(dir.file("l")));
}

}  // namespace

namespace {

// The archive members a link takes, as "archive(member)" lines, sorted: from vinder's -t
// ("(archive)member") or ld.lld's --trace.
std::vector<std::string> members_taken(bool cxx, bool with_vinder, const std::vector<std::string>& objects,
                                       const std::string& out) {
  std::vector<std::string> args = {"-m32", "-static", "-o", out,
                                   with_vinder ? "-Wl,-t" : "-Wl,--trace"};
  args.push_back(with_vinder ? "--ld-path=" + program_path("vinder") : "-fuse-ld=lld");
  args.insert(args.end(), objects.begin(), objects.end());
  RunResult r = run_program(cxx ? "/usr/bin/clang++" : "/usr/bin/clang", args);
  std::istringstream in(r.out);
  std::vector<std::string> members;
  std::string line;
  while (std::getline(in, line)) {
    if (line.size() > 1 && line[0] == '(') {
      size_t close = line.find(')');
      if (close != std::string::npos)
        line = line.substr(1, close - 1) + "(" + line.substr(close + 1) + ")";
    }
    if (line.find(".a(") != std::string::npos) members.push_back(line);
  }
  std::sort(members.begin(), members.end());
  return members;
}

TEST(VinderElf, ArchiveMembersAsLld) {
  ScratchDir dir;
  const program_case cases[] = {
      {"c", false, {fixture("vinder_static_prog")}, ""},
      {"c++", true, {fixture("vinder_cxx_main"), fixture("vinder_cxx_other")}, ""},
  };
  for (const program_case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<std::string> ours = members_taken(c.cxx, true, c.objects, dir.file("v"));
    EXPECT_GT(ours.size(), 100u);
    EXPECT_EQ(ours, members_taken(c.cxx, false, c.objects, dir.file("l")));
  }
}

}  // namespace

namespace {

// Section name -> size for the sections with contents, and the relocation listing
// without section numbers, from llvm-readobj.
std::map<std::string, std::string> section_sizes(const std::string& file) {
  std::istringstream in(readobj({"-S", file}));
  std::map<std::string, std::string> out;
  std::string line, name;
  while (std::getline(in, line)) {
    size_t p = line.find("Name: ");
    if (p != std::string::npos && line.find("Section {") == std::string::npos) {
      name = line.substr(p + 6);
      name = name.substr(0, name.find(" ("));
    } else if ((p = line.find("Size: ")) != std::string::npos && !name.empty()) {
      out[name] = line.substr(p + 6);
    }
  }
  return out;
}

std::string relocation_listing(const std::string& file) {
  std::istringstream in(readobj({"-r", file}));
  std::string out, line;
  while (std::getline(in, line)) {
    if (line.find("File: ") != std::string::npos) continue;
    size_t p = line.find("Section (");
    if (p != std::string::npos) line = line.substr(0, p) + line.substr(line.find(')', p) + 2);
    out += line + "\n";
  }
  return out;
}

// A relocatable link of two small objects: the sizes and relocations of ld.lld -r.
TEST(VinderElf, RelocatableLinkAsLld) {
  ScratchDir dir;
  std::string a = fixture("vinder_layout_a"), b = fixture("vinder_layout_b");
  RunResult v = run_vinder({"-r", "-o", dir.file("v.o"), a, b});
  ASSERT_EQ(v.status, 0) << v.err;
  RunSpec spec;
  spec.program = "/usr/bin/ld.lld";
  spec.args = {"-m", "elf_i386", "-r", "-o", dir.file("l.o"), a, b};
  ASSERT_EQ(run(spec).status, 0);
  auto ours = section_sizes(dir.file("v.o")), theirs = section_sizes(dir.file("l.o"));
  for (const char* name : {".text", ".text.hot", ".data", ".data.small", ".rodata", ".bss", "foo",
                           ".rel.text", ".rel.data"})
    if (theirs.count(name)) EXPECT_EQ(ours[name], theirs[name]) << name;
  EXPECT_EQ(relocation_listing(dir.file("v.o")), relocation_listing(dir.file("l.o")));
}

}  // namespace
