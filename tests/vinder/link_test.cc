// Links under scripts: layouts compared with ld.lld on the same script, fill patterns,
// raw and S-record outputs, relocatable links, the layout errors, the link callbacks'
// messages, orphans and the output name.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <sstream>
#include <sys/stat.h>
#include <unistd.h>

#include "tests/vinder/vinder_run.h"

using namespace ixo::test;
using namespace vinder_test;

namespace {

struct section_info {
  std::string address, size;
};

// Section name -> address and size, from llvm-readobj.
std::map<std::string, section_info> sections_of(const std::string& file) {
  RunSpec spec;
  spec.program = "/usr/bin/llvm-readobj";
  spec.args = {"-S", file};
  RunResult r = run(spec);
  std::map<std::string, section_info> out;
  std::istringstream in(r.out);
  std::string line, name;
  section_info cur;
  while (std::getline(in, line)) {
    // The field when the line is "KEY VALUE" after its indentation.
    auto field = [&](const char* key) -> std::string {
      size_t p = line.find_first_not_of(' ');
      if (p == std::string::npos || line.compare(p, strlen(key), key) != 0) return "";
      return line.substr(p + strlen(key));
    };
    if (!field("Name: ").empty()) {
      std::string n = field("Name: ");
      name = n.substr(0, n.find(" ("));
    } else if (!field("Address: ").empty()) {
      cur.address = field("Address: ");
    } else if (!field("Size: ").empty()) {
      cur.size = field("Size: ");
      if (!name.empty()) out[name] = cur;
    }
  }
  return out;
}

// The program headers' (virtual, physical) address pairs, from llvm-readobj.
std::vector<std::pair<std::string, std::string>> segments_of(const std::string& file) {
  RunSpec spec;
  spec.program = "/usr/bin/llvm-readobj";
  spec.args = {"-l", file};
  RunResult r = run(spec);
  std::vector<std::pair<std::string, std::string>> out;
  std::istringstream in(r.out);
  std::string line, vaddr;
  while (std::getline(in, line)) {
    size_t p;
    if ((p = line.find("VirtualAddress: ")) != std::string::npos) vaddr = line.substr(p + 16);
    else if ((p = line.find("PhysicalAddress: ")) != std::string::npos)
      out.emplace_back(vaddr, line.substr(p + 17));
  }
  return out;
}

RunResult lld(const ScratchDir& dir, const std::vector<std::string>& args) {
  RunSpec spec;
  spec.program = "/usr/bin/ld.lld";
  spec.args = {"-m", "elf_i386"};
  spec.args.insert(spec.args.end(), args.begin(), args.end());
  spec.cwd = dir.path();
  return run(spec);
}

const std::string a = fixture("vinder_layout_a"), b = fixture("vinder_layout_b");

// Scripts where both linkers place every input section by the script: addresses, sizes
// and symbol values agree.
TEST(VinderLink, LayoutMatchesLld) {
  const char* scripts[] = {
      "SECTIONS { . = 0x1000; .text : { *(.text) *(.text.hot) } .rodata : { *(.rodata) }"
      " .data : { *(.data) *(.data.small) *(foo) } .bss : { *(.bss) } /DISCARD/ : { *(.comment) } }",
      "SECTIONS { .text 0x2000 : { *(.text .text.*) } . = ALIGN(0x100); .data : { *(.data*) *(foo) }"
      " .bss : { *(.bss) } /DISCARD/ : { *(.comment) *(.rodata) } }",
      "SECTIONS { .text 0x1000 : SUBALIGN(8) { *(.text) *(.text.hot) } .data ALIGN(32) : { *(.data)"
      " . = . + 0x10; x = .; *(.data.small) *(foo) *(.rodata) } .bss : { *(.bss) } /DISCARD/ : { *(.comment) } }",
      "SECTIONS { .text 0x1000 : { KEEP(*(.text)) *(SORT_BY_ALIGNMENT(.text*)) }"
      " .data : { *(EXCLUDE_FILE(*layout_b) .data) *(.data.small) *(.data) *(foo) *(.rodata) }"
      " PROVIDE(prov = 0x42); PROVIDE(data_start = 1); ASSERT(SIZEOF(.data) > 0, \"empty\")"
      " .bss : { *(.bss) } /DISCARD/ : { *(.comment) } }",
      "MEMORY { rom (rx) : ORIGIN = 0x10000, LENGTH = 0x1000 ram (w) : ORIGIN = 0x20000, LENGTH = 0x1000 }"
      " SECTIONS { .text : { *(.text*) *(.rodata) } > rom .data : { *(.data*) *(foo) } > ram AT > rom"
      " .bss : { *(.bss) } > ram /DISCARD/ : { *(.comment) } }",
      // The code in rom ends at an odd address: the data's load address after it keeps
      // the data's alignment.
      "MEMORY { rom (rx) : ORIGIN = 0x10000, LENGTH = 0x1000 ram (w) : ORIGIN = 0x20000, LENGTH = 0x1000 }"
      " SECTIONS { .text : { *(.text) } > rom .data : { *(.data*) } > ram AT > rom"
      " .bss : { *(.bss) } > ram /DISCARD/ : { *(.comment) *(.rodata) *(.text.hot) *(foo) } }",
      "SECTIONS { .text 0x1000 : { *(.text) . = ALIGN(8); *(.text.hot) } =0x1122"
      " .data : { *(SORT_BY_NAME(.data*)) *(SORT_BY_NAME(foo) SORT_BY_NAME(.rodata)) }"
      " .bss : { *(.bss) } /DISCARD/ : { *(.comment) } }",
      "SECTIONS { .text 0x1000 : { *(.text) } OVERLAY 0x2000 : AT (0x4000) { .ov1 { *(.text.hot) }"
      " .ov2 { *(.rodata) } } .data 0x3000 : AT (0x5000) { *(.data*) *(foo) } .bss : { *(.bss) }"
      " /DISCARD/ : { *(.comment) } }",
      // The larger member first: after the overlay dot is past it.
      "SECTIONS { .text 0x1000 : { *(.text) } OVERLAY 0x2000 : AT (0x4000) { .ov1 { *(.rodata) }"
      " .ov2 { *(.text.hot) } } x = .; .data 0x3000 : AT (0x5000) { *(.data*) *(foo) } .bss : { *(.bss) }"
      " /DISCARD/ : { *(.comment) } }",
  };
  ScratchDir dir;
  for (const char* text : scripts) {
    dir.write("s.ld", text);
    RunResult l = lld(dir, {"-T", "s.ld", a, b, "-o", "lld.out"});
    ASSERT_EQ(l.status, 0) << text << l.err;
    RunResult v = run_vinder({"-T", "s.ld", a, b, "-o", "v.out"}, dir.path());
    ASSERT_EQ(v.status, 0) << text << v.err;
    auto ls = sections_of(dir.file("lld.out")), vs = sections_of(dir.file("v.out"));
    for (const char* name : {".text", ".data", ".bss", ".ov1", ".ov2"}) {
      if (!ls.count(name)) continue;
      ASSERT_TRUE(vs.count(name)) << text << " " << name;
      EXPECT_EQ(vs[name].address, ls[name].address) << text << " " << name;
      EXPECT_EQ(vs[name].size, ls[name].size) << text << " " << name;
    }
    // Load addresses that differ from the run-time ones, as the segments carry them (the
    // two linkers group sections into segments differently otherwise).
    auto lseg = segments_of(dir.file("lld.out")), vseg = segments_of(dir.file("v.out"));
    for (auto& seg : lseg) {
      if (seg.first == seg.second) continue;
      EXPECT_NE(std::find(vseg.begin(), vseg.end(), seg), vseg.end())
          << text << " segment " << seg.first << " at " << seg.second;
    }
    auto lsym = symbols_of(dir.file("lld.out")), vsym = symbols_of(dir.file("v.out"));
    for (const char* name : {"_start", "b_func", "data_start", "x", "prov"})
      if (lsym.count(name)) EXPECT_EQ(vsym[name], lsym[name]) << text << " " << name;
  }
}

TEST(VinderLink, FillRepeatsFromThePaddingStart) {
  ScratchDir dir;
  dir.write("s.ld", "SECTIONS { .text 0x1000 : { *(.text) . = . + 4; } =0xaabb"
                    " /DISCARD/ : { *(*) } }");
  dir.write("start.s", "");
  RunResult v = run_vinder({"-T", "s.ld", a, "-o", "v.bin", "--oformat", "binary"}, dir.path());
  ASSERT_EQ(v.status, 0) << v.err;
  // Three bytes of .text, then padding that starts the pattern afresh.
  EXPECT_EQ(dir.read("v.bin"), std::string("\x01\x02\x03\xaa\xbb\xaa\xbb", 7));
}

TEST(VinderLink, RawAndSRecords) {
  ScratchDir dir;
  dir.write("s.ld", "SECTIONS { .text 0x1000 : { *(.text) LONG(0x11223344) SHORT(0x5566) BYTE(7)"
                    " QUAD(-1) SQUAD(-1) SQUAD(5) } /DISCARD/ : { *(*) } }");
  RunResult v = run_vinder({"-T", "s.ld", a, "-o", "v.bin", "--oformat", "binary"}, dir.path());
  ASSERT_EQ(v.status, 0) << v.err;
  // The 8-byte forms put the 32-bit value low; above it QUAD puts zeros, SQUAD its sign.
  EXPECT_EQ(dir.read("v.bin"), std::string("\x01\x02\x03\x44\x33\x22\x11\x66\x55\x07", 10) +
                                   "\xff\xff\xff\xff" + std::string(4, '\0') + std::string(8, '\xff') +
                                   "\x05" + std::string(7, '\0'));
  v = run_vinder({"-T", "s.ld", a, "-o", "v.srec", "--oformat", "srec"}, dir.path());
  ASSERT_EQ(v.status, 0) << v.err;
  // One record per piece: the input section, then each data statement.
  std::string srec = dir.read("v.srec");
  for (const char* record : {"S1061000010203E3", "S1071003443322113B", "S1051007665528", "S104100907DB"})
    EXPECT_NE(srec.find(record), std::string::npos) << record << "\n" << srec;
}

// A link into Tektronix hex hands each input section over at its offset in the output
// section: the bytes land at the section's address plus the offset, and the symbols are
// written under the output section with their final values.
TEST(VinderLink, TekhexPlacesEachInputAtItsAddress) {
  ScratchDir dir;
  std::string a = assemble(dir, "a", "\t.text\n\t.globl _start\n_start:\n\tmovl $1, %eax\n\tret\n"
                                     "\t.data\n\t.globl da\nda:\t.long 0x11223344\n");
  std::string b = assemble(dir, "b", "\t.text\n\t.globl fb\nfb:\tmovl $2, %eax\n\tret\n"
                                     "\t.data\n\t.globl db\ndb:\t.long 0x55667788\n");
  RunResult v = run_vinder({"--oformat", "tekhex", "-Ttext", "0x1000", "-Tdata", "0x2000", a, b, "-o", "ab.hex"},
                           dir.path());
  ASSERT_EQ(v.status, 0) << v.err;
  EXPECT_EQ(v.err, "");
  // Each record without its length and checksum: the type, then the data.
  std::istringstream in(dir.read("ab.hex"));
  std::vector<std::string> records;
  for (std::string line; std::getline(in, line);)
    if (line.size() > 6) records.push_back(line.substr(3, 1) + line.substr(6));
  auto has = [&](const std::string& r) { return std::find(records.begin(), records.end(), r) != records.end(); };
  for (const std::string& r : {"6420004433221188776655" + std::string(48, '0'),
                               "641000B801000000C3B802000000C3" + std::string(40, '0'), std::string("35.text1410004100C"),
                               std::string("35.data14200042008"), std::string("35.text36_start41000"),
                               std::string("35.text32fb41006"), std::string("35.data42da42000"),
                               std::string("35.data42db42004")})
    EXPECT_TRUE(has(r)) << r << "\n" << dir.read("ab.hex");
}

// A raw image's link relocates through the generic code: a relocation against a
// discarded section's symbol is cleared only where its field lies inside the section (the
// one at 0x40 of a four-byte .data is not, and wrote past the contents).
TEST(VinderLink, RawImageClearsOnlyFieldsInsideTheSection) {
  ScratchDir dir;
  ASSERT_TRUE(make_object(dir,
      "--- !ELF\nFileHeader: { Class: ELFCLASS32, Data: ELFDATA2LSB, Type: ET_REL, Machine: EM_386 }\n"
      "Sections:\n"
      "  - { Name: .data, Type: SHT_PROGBITS, Flags: [ SHF_ALLOC, SHF_WRITE ], Content: \"11223344\" }\n"
      "  - { Name: .gone, Type: SHT_PROGBITS, Flags: [ SHF_ALLOC ], Content: \"00\" }\n"
      "  - Name: .rel.data\n    Type: SHT_REL\n    Info: .data\n    Relocations:\n"
      "      - { Offset: 0, Symbol: g, Type: R_386_32 }\n"
      "      - { Offset: 0x40, Symbol: g, Type: R_386_32 }\n"
      "Symbols:\n  - { Name: g, Section: .gone, Binding: STB_GLOBAL }\n"));
  dir.write("s.ld", "SECTIONS { .data 0x1000 : { *(.data) } /DISCARD/ : { *(.gone) } }");
  RunResult v = run_vinder({"-T", "s.ld", "in.o", "-o", "v.bin", "--oformat", "binary"}, dir.path());
  EXPECT_EQ(v.status, 0) << v.err;
  EXPECT_EQ(dir.read("v.bin"), std::string(4, '\0'));
}

// A relocation section that claims far more records than the file holds fails the link
// with the file's name, before anything is sized for the claim; so does one of more
// records than memory can hold widened, in a (sparse) file large enough for them.
TEST(VinderLink, RelocationCountPastTheFileFailsTheLink) {
  struct claim {
    const char* size;
    off_t file_size;  // the file is extended to this (0: as written)
  };
  for (const claim& c : {claim{"0xfd000008", 0}, claim{"0xc0000008", off_t{0xc1000000}}}) {
    SCOPED_TRACE(c.size);
    ScratchDir dir;
    ASSERT_TRUE(make_object(dir,
        std::string("--- !ELF\nFileHeader: { Class: ELFCLASS32, Data: ELFDATA2LSB, Type: ET_REL, "
                    "Machine: EM_386 }\n"
                    "Sections:\n"
                    "  - { Name: .text, Type: SHT_PROGBITS, Flags: [ SHF_ALLOC, SHF_EXECINSTR ], "
                    "Content: \"e800000000c3\" }\n"
                    "  - Name: .rel.text\n    Type: SHT_REL\n    Info: .text\n    ShSize: ") +
            c.size +
            "\n    Relocations:\n      - { Offset: 1, Symbol: f, Type: R_386_PC32 }\n"
            "Symbols:\n  - { Name: _start, Section: .text, Binding: STB_GLOBAL }\n"
            "  - { Name: f, Binding: STB_GLOBAL }\n"));
    if (c.file_size) ASSERT_EQ(truncate(dir.file("in.o").c_str(), c.file_size), 0);
    RunResult v = run_vinder({"in.o", "-o", "out"}, dir.path());
    EXPECT_EQ(v.status, 1) << v.err;
    EXPECT_NE(v.err.find("in.o"), std::string::npos) << v.err;
    struct stat st;
    EXPECT_NE(stat(dir.file("out").c_str(), &st), 0);
  }
}

// Sorted placement, sections of equal keys in the order they matched. ld.lld places these
// alike, except that it sorts each section pattern of a statement apart, where a section
// here goes before the first greater section the statement holds.
TEST(VinderLink, SortedPlacement) {
  struct sort_case {
    const char* statement;
    std::string bytes;
  };
  const sort_case cases[] = {
      {"*(SORT_BY_NAME(.s.*))", std::string("\x0a\x1a\x0b\0\x1b\0\0\0\x0c", 9)},
      {"*(SORT_BY_ALIGNMENT(.s.*))", std::string("\x0c\0\0\0\x1b\0\x0b\x0a\x1a", 9)},
      {"*(SORT_BY_NAME(SORT_BY_ALIGNMENT(.s.*)))", std::string("\x0a\x1a\0\0\x1b\0\x0b\0\x0c", 9)},
      {"*(SORT_BY_NAME(.s.c) SORT_BY_NAME(.s.a)) *(.s.b)",
       std::string("\x0a\x1a\0\0\x0c\0\x0b\0\x1b", 9)},
      {"*(SORT_BY_NAME(.s.c) .s.a) *(.s.b)", std::string("\x0c\x0a\x1a\0\x0b\0\0\0\x1b", 9)},
  };
  ScratchDir dir;
  for (const sort_case& c : cases) {
    SCOPED_TRACE(c.statement);
    dir.write("s.ld", std::string("SECTIONS { .out 0x1000 : { ") + c.statement + " } }");
    RunResult v = run_vinder({"-T", "s.ld", fixture("vinder_sort_a"), fixture("vinder_sort_b"), "-o",
                              "v.bin", "--oformat", "binary"},
                             dir.path());
    ASSERT_EQ(v.status, 0) << v.err;
    EXPECT_EQ(dir.read("v.bin"), c.bytes);
  }
}

TEST(VinderLink, LayoutErrors) {
  ScratchDir dir;
  const char* no_region = "MEMORY { rom (rx) : ORIGIN = 0x1000, LENGTH = 0x100 }\n"
                          "SECTIONS { .text : { *(.text) } .data : { *(.data) } }\n";
  struct { const char* script; const char* text; const char* err; } rows[] = {
      {"back.ld", "SECTIONS {\n .text 0x1000 : {\n *(.text)\n . = 0x2;\n }\n}\n",
       "back.ld:4 cannot move location counter backwards (from 00001006 to 00001002)\n"},
      {"fit.ld",
       "MEMORY { rom (rx) : ORIGIN = 0x1000, LENGTH = 2 }\n"
       "SECTIONS { .text : { *(.text) } > rom /DISCARD/ : { *(*) } }\n",
       "vinder: OUT section .text will not fit in region rom\n"
       "vinder: region rom overflowed by 4 bytes\n"},
      {"within.ld",
       "MEMORY { ram (w) : ORIGIN = 0x1000, LENGTH = 2 }\n"
       "SECTIONS { .data 0x3000 : { *(.data) } > ram /DISCARD/ : { *(*) } }\n",
       "vinder: address 0x3004 of OUT section .data is not within region ram\n"},
      {"phdr.ld", "PHDRS { text PT_LOAD ; }\nSECTIONS { .text : { *(.text) } :foo }\n",
       "vinder: section `.text' assigned to non-existent phdr `foo'\n"},
      {"assert.ld", "SECTIONS { .text : { *(.text) } }\nASSERT(0, \"the script says no\")\n",
       "vinder: the script says no\n"},
      {"unknown.ld", "SECTIONS {\n .text nosuch : { *(.text) }\n}\n",
       "unknown.ld:2: non constant or forward reference address expression for section .text\n"},
      {"forward.ld", "SECTIONS {\n .text ADDR(.data) : { *(.text) }\n .data 0x4000 : { *(.data) }\n}\n",
       "forward.ld:2: non constant or forward reference address expression for section .text\n"},
      {"noregion.ld", no_region,
       "vinder: error: no memory region specified for loadable section `.data'\n"},
      {"provide.ld", "SECTIONS {\n .text : { *(.text) }\n PROVIDE(. = 0x4000);\n}\n",
       "provide.ld:3 can not PROVIDE assignment to location counter\n"},
      {"dot.ld", "SECTIONS {\n .text : { *(.text) }\n . = ADDR(.data);\n .data : { *(.data) }\n}\n",
       "dot.ld:3 invalid assignment to location counter\n"},
      {"nosection.ld", "SECTIONS { .text : { *(.text) } }\nx = ADDR(.nosuch);\n",
       "nosection.ld:2: undefined section `.nosuch' referenced in expression\n"},
      {"constant.ld", "SECTIONS { .text : { *(.text) } }\nx = CONSTANT(FOO);\n",
       "constant.ld:2: unknown constant `FOO' referenced in expression\n"},
      {"origin.ld",
       "MEMORY {\n rom : ORIGIN = nosuch, LENGTH = 1K\n}\nSECTIONS { .text : { *(.text) } > rom }\n",
       "origin.ld:2: nonconstant expression for origin\n"},
      {"startup.ld", "STARTUP(a.o)\nSTARTUP(b.o)\n", "vinder: multiple STARTUP files\n"},
      // /DISCARD/ is no section: data, a location counter moved or a size taken in it
      // would make it one.
      {"discard_data.ld", "SECTIONS { .text : { *(.text) } /DISCARD/ : { LONG(1) } }\n",
       "vinder: Illegal use of `/DISCARD/' section\n"},
      {"discard_dot.ld", "SECTIONS { .text : { *(.text) } /DISCARD/ : { . = . + 4; } }\n",
       "vinder: Illegal use of `/DISCARD/' section\n"},
      {"discard_size.ld", "SECTIONS { /DISCARD/ : { *(.data) } .text : { *(.text) } x = SIZEOF(/DISCARD/); }\n",
       "vinder: Illegal use of `/DISCARD/' section\n"},
      {"flags.ld", "MEMORY { ram (rq) : ORIGIN = 0x1000, LENGTH = 0x1000 }\nSECTIONS { .text : { *(.text) } }\n",
       "vinder: invalid syntax in flags\n"},
      {"both.ld",
       "MEMORY { ram : ORIGIN = 0x1000, LENGTH = 0x1000 rom : ORIGIN = 0x8000, LENGTH = 0x1000 }\n"
       "SECTIONS { .text : { *(.text) } > ram\n .data : AT(0x8000) { *(.data) } > ram AT> rom"
       " /DISCARD/ : { *(*) } }\n",
       "vinder:both.ld:3: section has both a load address and a load region\n"},
  };
  for (auto& r : rows) {
    dir.write(r.script, r.text);
    RunResult v = run_vinder({"-T", r.script, fixture("vinder_start"), "-o", "OUT"}, dir.path());
    // The library may add its own remarks after ours (sections outside the segments).
    EXPECT_EQ(v.err.substr(0, strlen(r.err)), r.err) << r.script;
    EXPECT_EQ(v.status, 1) << r.script;
    struct stat st;
    EXPECT_NE(stat(dir.file("OUT").c_str(), &st), 0) << r.script;
  }
  // A region declared twice, or named and never declared, is a warning; the link goes on.
  struct { const char* text; const char* err; } warnings[] = {
      {"MEMORY { ram : ORIGIN = 0x1000, LENGTH = 0x1000\n ram : ORIGIN = 0x5000, LENGTH = 0x100 }\n"
       "SECTIONS { .text : { *(.text) } > ram .data : { *(.data) } > ram /DISCARD/ : { *(*) } }\n",
       "vinder:warn.ld:2: warning: redeclaration of memory region 'ram'\n"},
      {"SECTIONS { .text 0x1000 : { *(.text) } > nowhere .data : { *(.data) } > nowhere /DISCARD/ : { *(*) } }\n",
       "vinder:warn.ld:1: warning: memory region nowhere not declared\n"},
  };
  for (auto& w : warnings) {
    dir.write("warn.ld", w.text);
    RunResult v = run_vinder({"-T", "warn.ld", fixture("vinder_start"), "-o", "OUT"}, dir.path());
    EXPECT_EQ(v.err, w.err) << w.text;
    EXPECT_EQ(v.status, 0) << w.text;
  }
  // Without the section checks a section outside every region is only a warning.
  RunResult v = run_vinder({"-T", "noregion.ld", "--no-check-sections", fixture("vinder_start"),
                            "-o", "OUT"},
                           dir.path());
  EXPECT_EQ(v.err, "vinder: warning: no memory region specified for loadable section `.data'\n");
  EXPECT_EQ(v.status, 0);
}

// Each overlay member provides __load_start_ and __load_stop_ of its name without the
// characters a symbol name cannot hold; the members load one after the other.
TEST(VinderLink, OverlayLoadSymbols) {
  ScratchDir dir;
  dir.write("ov.ld", "SECTIONS { OVERLAY 0x1000 : AT (0x4000) { .ov-a { *(.text) } .b { *(.data) } }\n"
                     " /DISCARD/ : { *(*) }\n"
                     " a0 = __load_start_ova; a1 = __load_stop_ova; b0 = __load_start_b; b1 = __load_stop_b; }\n");
  RunResult v = run_vinder({"-T", "ov.ld", fixture("vinder_start"), "-o", "out"}, dir.path());
  ASSERT_EQ(v.status, 0) << v.err;
  auto syms = symbols_of(dir.file("out"));
  // .ov-a holds the 6 bytes of code, .b the 4 of data.
  EXPECT_EQ(syms["__load_start_ova"], "0x4000");
  EXPECT_EQ(syms["__load_stop_ova"], "0x4006");
  EXPECT_EQ(syms["__load_start_b"], "0x4006");
  EXPECT_EQ(syms["__load_stop_b"], "0x400A");
  EXPECT_EQ(syms["_start"], "0x1000");
  EXPECT_EQ(syms["value"], "0x1000");
}

TEST(VinderLink, UndefinedAndMultipleDefinitions) {
  ScratchDir dir;
  std::string u = fixture("vinder_undef");
  RunResult v = run_vinder({u, "-o", "out"}, dir.path());
  EXPECT_EQ(v.status, 1);
  std::string ref = u + ":(.text+0x";
  size_t count = 0;
  for (size_t p = v.err.find("undefined reference to `missing'"); p != std::string::npos;
       p = v.err.find("undefined reference to `missing'", p + 1))
    ++count;
  EXPECT_EQ(count, 6u) << v.err;  // five, then one after `other' restarted the count
  EXPECT_NE(v.err.find("more undefined references to `missing' follow\n"), std::string::npos) << v.err;
  v = run_vinder({"--warn-once", u, "-o", "out"}, dir.path());
  EXPECT_EQ(v.err, u + ": In function `_start':\n" + u +
                       ":(.text+0x1): undefined reference to `missing'\n" + u +
                       ":(.text+0x1f): undefined reference to `other'\n");
  // A second definition, with the first one's place.
  v = run_vinder({fixture("vinder_start"), fixture("vinder_dup"), "-o", "out"}, dir.path());
  EXPECT_NE(v.err.find(fixture("vinder_dup") + ":(.data+0x0): multiple definition of `value'\n"),
            std::string::npos) << v.err;
  EXPECT_NE(v.err.find(fixture("vinder_start") + ":(.data+0x0): first defined here\n"),
            std::string::npos) << v.err;
  EXPECT_EQ(v.status, 1);
  // --noinhibit-exec keeps the output and the status is 0.
  v = run_vinder({"--noinhibit-exec", fixture("vinder_start"), fixture("vinder_dup"), "-o", "kept"},
                 dir.path());
  EXPECT_EQ(v.status, 0);
  struct stat st;
  EXPECT_EQ(stat(dir.file("kept").c_str(), &st), 0);
}

// Under an "In function" line the source file takes the object's place at the start of
// each reference; without a source file the object is named again.
TEST(VinderLink, UndefinedReferenceLinesNameTheSource) {
  ScratchDir dir;
  dir.write("u.c", "void bar(void);\nvoid foo(void) {\n  bar();\n}\nvoid baz(void) { bar(); }\n");
  dir.write("s.ld", "SECTIONS { .text 0x1000 : { *(.text) } /DISCARD/ : { *(.comment) } }\n");
  const struct {
    const char* name;
    std::vector<std::string> cflags;
    std::string expect;
  } cases[] = {
      // The line table names the source with its directory.
      {"lines", {"-gdwarf-2"},
       "u.o: In function `foo':\n" + dir.path() + "/u.c:3: undefined reference to `bar'\n"
       "u.o: In function `baz':\n" + dir.path() + "/u.c:5: undefined reference to `bar'\n"},
      {"symbols only", {},
       "u.o: In function `foo':\nu.c:(.text+0x7): undefined reference to `bar'\n"
       "u.o: In function `baz':\nu.c:(.text+0x17): undefined reference to `bar'\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<std::string> args = {"-m32", "-O0", "-fno-pie", "-fno-asynchronous-unwind-tables", "-c", "u.c"};
    args.insert(args.end(), c.cflags.begin(), c.cflags.end());
    RunResult cc = run_program("/usr/bin/clang", args, dir.path());
    ASSERT_EQ(cc.status, 0) << cc.err;
    RunResult v = run_vinder({"-T", "s.ld", "u.o", "-o", "out"}, dir.path());
    EXPECT_EQ(v.status, 1);
    EXPECT_EQ(v.err, c.expect);
  }
}

TEST(VinderLink, TraceSymbol) {
  ScratchDir dir;
  RunResult v = run_vinder({"-y", "data_start", "-y", "b_func", a, b, "-o", "out"}, dir.path());
  EXPECT_EQ(v.status, 0) << v.err;
  EXPECT_NE(v.out.find(a + ": definition of data_start\n"), std::string::npos) << v.out;
  EXPECT_NE(v.out.find(b + ": reference to data_start\n"), std::string::npos) << v.out;
  EXPECT_NE(v.out.find(b + ": definition of b_func\n"), std::string::npos) << v.out;
}

TEST(VinderLink, OrphansAndSectionSymbols) {
  ScratchDir dir;
  dir.write("s.ld", "SECTIONS { .text 0x1000 : { *(.text) } .data : { *(.data) } }");
  RunResult v = run_vinder({"-T", "s.ld", a, fixture("vinder_orphan_ref"), "-o", "out"}, dir.path());
  ASSERT_EQ(v.status, 0) << v.err;
  auto secs = sections_of(dir.file("out"));
  auto syms = symbols_of(dir.file("out"));
  // "foo" is a C identifier: its orphan section is bracketed by start and stop symbols.
  ASSERT_TRUE(secs.count("foo"));
  EXPECT_EQ(syms["__start_foo"], secs["foo"].address);
  EXPECT_TRUE(syms.count("__stop_foo"));
  // ".data.small" is not; it gets none.
  EXPECT_FALSE(syms.count("__start_.data.small"));
  // The code orphan follows .text.
  ASSERT_TRUE(secs.count(".text.hot"));
  EXPECT_EQ(secs[".text.hot"].address, "0x1010");
}

// Words of a debugging section against local symbols: a merged string's word follows
// the string to its merged place (in both objects, and into the middle of one), a word
// into a discarded group copy names the same place in the kept copy (in range and
// location lists too), and a word into code is its address.
TEST(VinderLink, DebugWordsAgainstLocals) {
  ScratchDir dir;
  RunResult v = run_vinder({fixture("vinder_debug_words_a"), fixture("vinder_debug_words_b"), "-o",
                            "out"}, dir.path());
  ASSERT_EQ(v.status, 0) << v.err;
  std::string out = read_file(dir.file("out"));
  std::string info = section_contents(out, ".debug_info"), str = section_contents(out, ".debug_str");
  ASSERT_EQ(info.size(), 32u);
  auto string_at = [&](int word) -> std::string {
    uint32_t at = get(info, 4 * word, 4);
    return at < str.size() ? std::string(str.c_str() + at) : "(outside)";
  };
  const char* const strings[] = {"only in a", "common", "mmon", nullptr,
                                 "a longer string of b", "common"};
  for (int i = 0; i < 6; ++i)
    if (strings[i]) EXPECT_EQ(string_at(i), strings[i]) << "word " << i;
  EXPECT_EQ(get(info, 4, 4), get(info, 20, 4));  // one "common"
  auto syms = symbols_of(dir.file("out"));
  uint32_t kept = std::stoul(syms["dup_fn"], nullptr, 16) + 1;
  EXPECT_EQ(get(info, 12, 4), kept);
  EXPECT_EQ(get(info, 24, 4), kept);
  EXPECT_EQ(get(info, 28, 4), std::stoul(syms["b_fn"], nullptr, 16));
  // A range or location list keeps its pair (in the kept copy), not the (0, 0) that would
  // end the list before the pair of b_fn.
  std::string ranges = section_contents(out, ".debug_ranges"), loc = section_contents(out, ".debug_loc");
  ASSERT_EQ(ranges.size(), 24u);
  EXPECT_EQ(get(ranges, 0, 4), kept);
  EXPECT_EQ(get(ranges, 4, 4), kept + 1);
  EXPECT_EQ(get(ranges, 8, 4), std::stoul(syms["b_fn"], nullptr, 16));
  ASSERT_GE(loc.size(), 8u);
  EXPECT_EQ(get(loc, 0, 4), kept);
  EXPECT_EQ(get(loc, 4, 4), kept + 1);
}

// Merged strings aligned to 4 are written from where they are stored, with the padding
// between and after them, without the tail that lies inside another at an aligned place
// and with the one that does not; a string met again is written once.
TEST(VinderLink, AlignedMergedStrings) {
  ScratchDir dir;
  RunResult v = run_vinder({fixture("vinder_merge_aligned"), "-o", "out"}, dir.path());
  ASSERT_EQ(v.status, 0) << v.err;
  std::string out = read_file(dir.file("out"));
  EXPECT_EQ(section_contents(out, ".rodata"), std::string("abcdefg\0fg\0\0xyz\0", 16));
  uint32_t base = std::stoul(sections_of(dir.file("out"))[".rodata"].address, nullptr, 16);
  std::string data = section_contents(out, ".data");
  ASSERT_EQ(data.size(), 20u);
  const uint32_t places[] = {0, 4, 8, 12, 12};  // "abcdefg", "efg", "fg", "xyz" twice
  for (int i = 0; i < 5; ++i) EXPECT_EQ(get(data, 4 * i, 4), base + places[i]) << "word " << i;
}

TEST(VinderLink, OutputNameAndRelocatable) {
  ScratchDir dir;
  RunResult v = run_vinder({"-omagic", a}, dir.path());
  EXPECT_EQ(v.status, 0) << v.err;
  struct stat st;
  EXPECT_EQ(stat(dir.file("magic").c_str(), &st), 0);
  // -r keeps the relocation of the second input.
  v = run_vinder({"-r", a, b, "-o", "r.o"}, dir.path());
  ASSERT_EQ(v.status, 0) << v.err;
  RunSpec spec;
  spec.program = "/usr/bin/llvm-readobj";
  spec.args = {"-r", dir.file("r.o")};
  RunResult r = run(spec);
  EXPECT_NE(r.out.find("R_386_32 data_start"), std::string::npos) << r.out;
}

// The command line's -e and -o win over the script's ENTRY and OUTPUT, before or after it.
TEST(VinderLink, CommandLineWinsOverTheScript) {
  ScratchDir dir;
  dir.write("named.ld", "ENTRY(value)\nOUTPUT(script.out)\n"
                        "SECTIONS { .text 0x1000 : { *(.text) } .data 0x2000 : { *(.data) } }\n");
  const std::string start = fixture("vinder_start");
  const struct {
    std::vector<std::string> args;
    const char* output;
    uint32_t entry;
  } cases[] = {
      {{"-T", "named.ld", start}, "script.out", 0x2000},
      {{"-e", "_start", "-o", "cmd1.out", "-T", "named.ld", start}, "cmd1.out", 0x1000},
      {{"-T", "named.ld", "-e", "_start", "-o", "cmd2.out", start}, "cmd2.out", 0x1000},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.output);
    RunResult v = run_vinder(c.args, dir.path());
    ASSERT_EQ(v.status, 0) << v.err;
    std::string image = read_file(dir.file(c.output));
    ASSERT_GE(image.size(), 28u);
    EXPECT_EQ(get(image, 24, 4), c.entry);
    if (std::string(c.output) != "script.out") {
      struct stat st;
      EXPECT_NE(stat(dir.file("script.out").c_str(), &st), 0);
    }
    unlink(dir.file("script.out").c_str());
  }
}

// -l:NAME searches the library directories for the file NAME itself, and names it so.
TEST(VinderLink, LibraryOptionWithAFileName) {
  ScratchDir dir;
  mkdir(dir.file("lib").c_str(), 0755);
  ASSERT_EQ(run_program("/bin/cp", {fixture("vinder_start"), dir.file("lib/start.o")}).status, 0);
  RunResult v = run_vinder({"-L", "lib", "-l:start.o", "-o", "out"}, dir.path());
  ASSERT_EQ(v.status, 0) << v.err;
  EXPECT_NE(symbols_of(dir.file("out")).count("_start"), 0u);
  v = run_vinder({"-L", "lib", "-l:nosuch.o", "-o", "out"}, dir.path());
  EXPECT_EQ(v.err, "vinder: cannot find nosuch.o\n");
  EXPECT_EQ(v.status, 1);
}

TEST(VinderLink, SplitByReloc) {
  ScratchDir dir;
  std::string r1 = fixture("vinder_reloc1");
  // Three inputs of one relocation each: every order after the first reaches the limit.
  RunResult v = run_vinder({"-r", "--split-by-reloc=2", r1, r1, r1, "-o", "r.o"}, dir.path());
  ASSERT_EQ(v.status, 0) << v.err;
  auto secs = sections_of(dir.file("r.o"));
  int data = 0;
  for (auto& [name, info] : secs)
    if (name.rfind(".data", 0) == 0 && name.find(".rel") == std::string::npos && info.size == "4") ++data;
  EXPECT_EQ(data, 3);
  // Without the option the three share one section.
  v = run_vinder({"-r", r1, r1, r1, "-o", "one.o"}, dir.path());
  ASSERT_EQ(v.status, 0) << v.err;
  EXPECT_EQ(sections_of(dir.file("one.o"))[".data"].size, "12");
}

// Splitting by size: a stabs string table is never split; COFF clones take a name cut to
// five characters, which a stabs section's name may not be.
TEST(VinderLink, SplitByFile) {
  ScratchDir dir;
  std::string strings = assemble(dir, "strings", "\t.data\n\t.long 1\n\t.section .stabstr,\"\"\n\t.ascii \"abc\\0\"\n");
  RunResult v = run_vinder({"-r", "--split-by-file=4", strings, strings, strings, "-o", "r.o"}, dir.path());
  ASSERT_EQ(v.status, 0) << v.err;
  auto secs = sections_of(dir.file("r.o"));
  EXPECT_EQ(secs[".stabstr"].size, "12");
  EXPECT_EQ(secs.count(".data.0") + secs.count(".data.1"), 2u);

  std::string named = assemble(dir, "named", "\t.section .longname,\"\"\n\t.long 1\n");
  v = run_vinder({"-r", "--oformat", "efi-app-ia32", "--split-by-file=4", named, named, "-o", "c.o"},
                 dir.path());
  ASSERT_EQ(v.status, 0) << v.err;
  RunResult headers = run_program(program_path("ovik"), {"-h", dir.file("c.o")});
  EXPECT_NE(headers.out.find(" .longname "), std::string::npos) << headers.out;
  EXPECT_NE(headers.out.find(" .long.0 "), std::string::npos) << headers.out;

  std::string stabs = assemble(dir, "stabs", "\t.section .stab.x,\"\"\n\t.long 1\n");
  v = run_vinder({"-r", "--oformat", "efi-app-ia32", "--split-by-file=4", stabs, stabs, "-o", "s.o"},
                 dir.path());
  EXPECT_EQ(v.err, "vinder: cannot create split section name for .stab.x\n");
  EXPECT_EQ(v.status, 1);
}

}  // namespace
