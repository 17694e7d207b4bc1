// The listings: the map file (archive members, common symbols, memory regions, the
// statement tree with the output's addresses and sizes, discarded sections), the
// cross-reference table, and the NOCROSSREFS check.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <sstream>

#include "tests/vinder/vinder_run.h"

using namespace ixo::test;
using namespace vinder_test;

namespace {

// A file that can't be opened yields an empty string, not an error, so a map that was never
// written shows up as a mismatch against the expected text.
std::string read_file(const std::string& path) {
  std::ifstream in(path);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// The temporary stream is destroyed at the end of the statement, which flushes and closes the file
// before a linker run can read it. An existing file is truncated, so a later link can replace its
// script.
void write_file(const std::string& path, const std::string& text) { std::ofstream(path) << text; }

// stat follows symbolic links, so a dangling link counts as absent.
bool exists(const std::string& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0;
}

// A scratch directory holding the three objects under short names and the archive
// libxc.a of xref_c.o, so that the listings name them as the command line does.
struct listing_dir {
  ScratchDir dir;
  // Only EXPECT checks can be used here: a gtest ASSERT returns from the function with a value
  // expression, which a constructor doesn't allow. After a failed setup step the test therefore
  // goes on, and its link fails as well.
  listing_dir() {
    for (const char* name : {"xref_a", "xref_b", "xref_c"})
      EXPECT_EQ(symlink(fixture(std::string("vinder_") + name).c_str(),
                        dir.file(std::string(name) + ".o").c_str()),
                0);
    RunSpec spec;
    spec.program = program_path("bundo");
    // Relative names together with cwd make the archive record its member as plain xref_c.o. That
    // gives the libxc.a(xref_c.o) spelling in the expected listings, free of the scratch path.
    spec.args = {"rcs", "libxc.a", "xref_c.o"};
    spec.cwd = dir.path();
    EXPECT_EQ(run(spec).status, 0);
  }
  // Links the three inputs with the given script and extra options and leaves the result in "out".
  // Each call on the same object overwrites link.ld and out, so whatever is to be checked in an
  // output must be read before the next call.
  RunResult link(const std::string& script, std::vector<std::string> args) {
    write_file(dir.file("link.ld"), script);
    std::vector<std::string> all = {"-T", "link.ld", "-e", "_start", "-o", "out"};
    // The extra options go ahead of the input files, while the archive stays last: its member is
    // pulled in by xref_a.o's reference to user3, which the "Archive member included" part of the
    // map reports.
    all.insert(all.end(), args.begin(), args.end());
    all.insert(all.end(), {"xref_a.o", "xref_b.o", "libxc.a"});
    return run_vinder(all, dir.path());
  }
};

// The data section works through explicit data and alignment: two 4-byte inputs reach 0x4008, LONG
// takes it to 0x400c, BYTE to 0x400d, and ALIGN(8) rounds up to 0x4010, leaving 3 bytes of fill
// and a total size of 0x10. Its long name also doesn't fit the name column, so the map must break
// the line after it.
const char kMapScript[] = R"(MEMORY
{
  rom (rx) : ORIGIN = 0x1000, LENGTH = 0x1000
  ram (!x) : ORIGIN = 0x4000, LENGTH = 0x800
}
counter = 5;
counter = counter + 1;
SECTIONS
{
  .text : { *(.text.a) *(.text.b) *(.text.c) *(.text) } > rom
  .data.rel.ro.local : { *(.data) LONG(0x12345678) BYTE(1) . = ALIGN(8); edge = .; } > ram
  .bss : { *(.bss) *(COMMON) } > ram
  /DISCARD/ : { *(.note.*) }
}
)";

// The text must match byte for byte, column padding included. The .text rows add up: 0x1a + 0x7 +
// 0x6 ends at 0x1027, one fill byte aligns xref_b.o's 0xb bytes to 0x1028, another aligns the
// member to 0x1034, and its 6 bytes end at 0x103a, hence size 0x3a. Fill rows appear just before
// the input they align, even when that input is empty, as with xref_a.o's .text.
const char kMap[] = R"(Archive member included because of file (symbol)

libxc.a(xref_c.o)             xref_a.o (user3)

Allocating common symbols
Common symbol       size              file

shared_common       0x8               xref_b.o
a_common_symbol_with_a_long_name
                    0x10              xref_b.o

Memory Configuration

Name             Origin             Length             Attributes
rom              0x00001000         0x00001000         xr
ram              0x00004000         0x00000800         !x
*default*        0x00000000         0xffffffff

Linker script and memory map

                0x00000005                counter = 0x5
                [0x00000006]                counter = (counter + 0x1)

.text           0x00001000       0x3a
 *(.text.a)
 .text.a        0x00001000       0x1a xref_a.o
                0x00001000                _start
 *(.text.b)
 .text.b        0x0000101a        0x7 xref_a.o
                0x0000101a                g
 *(.text.c)
 .text.c        0x00001021        0x6 xref_a.o
                0x00001021                c_fn
 *(.text)
 *fill*         0x00001027        0x1 00
 .text          0x00001028        0x0 xref_a.o
 .text          0x00001028        0xb xref_b.o
                0x00001028                other
 *fill*         0x00001033        0x1 00
 .text          0x00001034        0x6 libxc.a(xref_c.o)
                0x00001034                user3

.data.rel.ro.local
                0x00004000       0x10
 *(.data)
 .data          0x00004000        0x4 xref_b.o
                0x00004000                b_data
 .data          0x00004004        0x4 libxc.a(xref_c.o)
                0x00004004                g_data
                0x00004008        0x4 LONG 0x12345678
                0x0000400c        0x1 BYTE 0x1
                0x00004010                . = ALIGN (0x8)
 *fill*         0x0000400d        0x3 00
                0x00004010                edge = .

.bss            0x00004010       0x18
 *(.bss)
 *(COMMON)
 COMMON         0x00004010       0x18 xref_b.o
                0x00004010                shared_common
                0x00004018                a_common_symbol_with_a_long_name

/DISCARD/
 *(.note.*)
LOAD xref_a.o
LOAD xref_b.o
LOAD libxc.a
OUTPUT(out elf32-i386)
)";

TEST(VinderListing, MapFileOnFileAndStandardOutput) {
  listing_dir d;
  RunResult r = d.link(kMapScript, {"-Map", "out.map"});
  ASSERT_EQ(r.status, 0) << r.err;
  // With -Map naming a file, nothing of the listing may reach standard output.
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(read_file(d.dir.file("out.map")), kMap);

  // The addresses and sizes are those of the output.
  RunSpec spec;
  // An independent reader of the ELF file, so that the map is held against what was really written
  // and not only against the expected text.
  spec.program = "/usr/bin/llvm-readobj";
  spec.args = {"--sections", d.dir.file("out")};
  std::string sections = run(spec).out;
  for (const char* expected : {"Name: .text (", "Address: 0x1000", "Size: 58",
                               "Name: .data.rel.ro.local (", "Address: 0x4000", "Size: 16",
                               "Name: .bss (", "Address: 0x4010", "Size: 32"})
    EXPECT_NE(sections.find(expected), std::string::npos) << expected;

  // Without a file name the same listing goes to standard output. This link rewrites "out", which
  // is why the sections were read before it.
  r = d.link(kMapScript, {"-M"});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, kMap);
}

// The statement kinds beside those of kMap: a load address, sorted and excluding
// wildcards, a fill pattern and its padding, data with expressions, the address option,
// an assignment that has no value (DATA_SEGMENT_END inside a section).
const char kStatementsScript[] = R"(SECTIONS
{
  .text : AT(0x8000) { *(.text.a) *(EXCLUDE_FILE(xref_b.o *c.o) .text) SORT(*)(.text.c)
      *(SORT_BY_NAME(.text.b) .text.z) FILL(0x9090) . = . + 3; CREATE_OBJECT_SYMBOLS }
  .data : { never = DATA_SEGMENT_END(.); *(.data) SHORT(later) QUAD(1) SQUAD(-1) }
  later = 0x42;
  .rest : { *(.text) *(COMMON) }
}
)";

// Load addresses keep the distance set by AT(0x8000): .text runs at 0x1000, a difference of
// 0x7000, so .data at 0x102c loads at 0x802c and .rest at 0x8048. FILL affects only padding after
// it: the 2 bytes at 0x101a are 00, the 3 bytes from 0x1029 to 0x102c are 9090. SHORT shows 0x42
// although "later" is assigned further down the script. The .text inputs shut out by EXCLUDE_FILE
// turn up in .rest.
const char kStatementsMap[] = R"(Linker script and memory map


.text           0x00001000       0x2c load address 0x00008000
 *(.text.a)
 .text.a        0x00001000       0x1a xref_a.o
                0x00001000                _start
 *(EXCLUDE_FILE(*c.o xref_b.o) .text)
 *fill*         0x0000101a        0x2 00
 .text          0x0000101c        0x0 xref_a.o
 SORT(*)(.text.c)
 .text.c        0x0000101c        0x6 xref_a.o
                0x0000101c                c_fn
 *(SORT(.text.b) .text.z)
 .text.b        0x00001022        0x7 xref_a.o
                0x00001022                g
 FILL mask 0x9090
                0x0000102c                . = (. + 0x3)
 *fill*         0x00001029        0x3 9090
 CREATE_OBJECT_SYMBOLS

.data           0x0000102c       0x1a load address 0x0000802c
                *undef*                   never = DATA_SEGMENT_END (.)
 *(.data)
 .data          0x0000102c        0x4 xref_b.o
                0x0000102c                b_data
 .data          0x00001030        0x4 libxc.a(xref_c.o)
                0x00001030                g_data
                0x00001034        0x2 SHORT 0x42 later
                0x00001036        0x8 QUAD 0x1
                0x0000103e        0x8 SQUAD 0xffffffff
                0x00000042                later = 0x42

.rest           0x00001048       0x2c load address 0x00008048
 *(.text)
 .text          0x00001048        0xb xref_b.o
                0x00001048                other
 *fill*         0x00001053        0x1 00
 .text          0x00001054        0x6 libxc.a(xref_c.o)
                0x00001054                user3
 *(COMMON)
 *fill*         0x0000105a        0x2 00
 COMMON         0x0000105c       0x18 xref_b.o
                0x0000105c                shared_common
                0x00001064                a_common_symbol_with_a_long_name
Address of section .text set to 0x1000
LOAD xref_a.o
LOAD xref_b.o
LOAD libxc.a
OUTPUT(out elf32-i386)
)";

TEST(VinderListing, MapStatementKinds) {
  listing_dir d;
  // The reduced form finds each section's symbols by walking the whole table: the same
  // listing.
  for (bool reduce : {false, true}) {
    SCOPED_TRACE(reduce);
    // The script gives .text no address, so -Ttext places it at 0x1000. The option also adds the
    // "Address of section .text set to" line after the statement tree.
    std::vector<std::string> args = {"-Ttext", "0x1000", "-M"};
    if (reduce) args.push_back("--reduce-memory-overheads");
    RunResult r = d.link(kStatementsScript, args);
    ASSERT_EQ(r.status, 0) << r.err;
    size_t at = r.out.find("Linker script and memory map");
    // Must stop here when the heading is missing, since substr with npos as its start throws.
    ASSERT_NE(at, std::string::npos);
    // The archive and common symbol parts before the heading are left out of the comparison;
    // everything from there to the end of the output must match.
    EXPECT_EQ(r.out.substr(at), kStatementsMap);
  }
  RunSpec spec;
  spec.program = "/usr/bin/llvm-readobj";
  // Reads the output of the last pass, the one with reduced overheads. The sizes are decimal here:
  // 26 is the map's 0x1a for .data and 44 its 0x2c for .rest.
  spec.args = {"--sections", "--segments", d.dir.file("out")};
  std::string dump = run(spec).out;
  for (const char* expected : {"Address: 0x102C", "Size: 26", "Address: 0x1048", "Size: 44",
                               "VirtualAddress: 0x1000", "PhysicalAddress: 0x8000"})
    EXPECT_NE(dump.find(expected), std::string::npos) << expected;
}

TEST(VinderListing, MapListsWhatGarbageCollectionDiscards) {
  ScratchDir dir;
  std::string object = fixture("vinder_gc_sections");
  // The object is named by its full fixture path, not through listing_dir, so the expected rows
  // are built around that path.
  RunResult r = run_vinder({"-e", "_start", "--gc-sections", "-M", "-o", dir.file("out"), object});
  ASSERT_EQ(r.status, 0) << r.err;
  // Cuts just before the blank line ahead of the next heading, so the discarded list must be the
  // first and only thing in front of it. Each row has address and size 0. A name that fills 16
  // columns with its leading space moves the numbers to the next line: " .text.unused_fn" does, "
  // .text.root_u" with 13 doesn't.
  std::string head = r.out.substr(0, r.out.find("\nMemory Configuration"));
  EXPECT_EQ(head, "\nDiscarded input sections\n\n"
                  " .text          0x00000000        0x0 " + object + "\n"
                  " .text.unused_fn\n                0x00000000        0x0 " + object + "\n"
                  " .text.root_u   0x00000000        0x0 " + object + "\n"
                  " .text.cold_local\n                0x00000000        0x0 " + object + "\n"
                  " .data.unused_data\n                0x00000000        0x0 " + object + "\n"
                  " gc_group       0x00000000        0x0 " + object + "\n");
}

// Symbols are sorted by name and files start at column 50. The defining file comes first, then the
// referring ones, newest first: g is defined in xref_a.o and used by xref_b.o and then the archive
// member, so the member is listed ahead of xref_b.o.
const char kCref[] = R"(
Cross Reference Table

Symbol                                            File
_start                                            xref_a.o
a_common_symbol_with_a_long_name                  xref_b.o
b_data                                            xref_b.o
c_fn                                              xref_a.o
                                                  xref_b.o
g                                                 xref_a.o
                                                  libxc.a(xref_c.o)
                                                  xref_b.o
g_data                                            libxc.a(xref_c.o)
other                                             xref_b.o
shared_common                                     xref_b.o
user3                                             libxc.a(xref_c.o)
                                                  xref_a.o
)";

TEST(VinderListing, CrossReferencesAfterTheMapOrOnStandardOutput) {
  listing_dir d;
  RunResult r = d.link(kMapScript, {"--cref"});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, kCref);
  // With a map file the table is appended to it and standard output stays empty.
  r = d.link(kMapScript, {"--cref", "-Map", "out.map"});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(read_file(d.dir.file("out.map")), std::string(kMap) + kCref);
}

struct nocrossrefs_case {
  // Put in front of the script's SECTIONS command, so it names output sections that are defined
  // only after it.
  const char* list;
  // The complete expected standard error, compared exactly.
  const char* errors;  // empty: the link passes
};

TEST(VinderListing, NocrossrefsRejectsReferencesBetweenListedSections) {
  const char* layout = R"(
SECTIONS
{
  .a 0x1000 : { *(.text.a) }
  .b : { *(.text.b) }
  .c : { *(.text.c) *(.text) }
  .data : { *(.data) }
  .bss : { *(.bss) *(COMMON) }
}
)";
  // The last two lists pass for different reasons: nothing in .a refers to .data or the other way
  // round, and a list of one section leaves no second section to refer to.
  const nocrossrefs_case cases[] = {
      // g by name, local_b through the section symbol of .text.b; .b's own reference
      // to in_b_too and the call into .c pass.
      {"NOCROSSREFS(.a .b)",
       "xref_a.o: In function `_start':\n"
       "xref_a.o:(.text.a+0x1): prohibited cross reference from .a to `g' in .b\n"
       "xref_a.o:(.text.a+0x6): prohibited cross reference from .a to `.text.b' in .b\n"},
      // c_fn calls g, and so do the .text of xref_b and of the member (both in .c);
      // g_data holds g's address. Files come newest reference first.
      {"NOCROSSREFS(.b .c .data)",
       "libxc.a(xref_c.o): In function `user3':\n"
       "libxc.a(xref_c.o):(.text+0x1): prohibited cross reference from .c to `g' in .b\n"
       "libxc.a(xref_c.o): In function `g_data':\n"
       "libxc.a(xref_c.o):(.data+0x0): prohibited cross reference from .data to `g' in .b\n"
       "xref_b.o: In function `other':\n"
       "xref_b.o:(.text+0x1): prohibited cross reference from .c to `g' in .b\n"
       "xref_a.o: In function `c_fn':\n"
       "xref_a.o:(.text.c+0x1): prohibited cross reference from .c to `g' in .b\n"},
      {"NOCROSSREFS(.a .data)", ""},
      {"NOCROSSREFS(.b)", ""},
  };
  for (const nocrossrefs_case& c : cases) {
    SCOPED_TRACE(c.list);
    // A fresh directory for each case, so that an output left by an earlier passing link can't be
    // taken for this one's.
    listing_dir d;
    RunResult r = d.link(std::string(c.list) + layout, {});
    if (*c.errors) {
      EXPECT_EQ(r.status, 1);
      // A prohibited reference must fail the link without leaving an output file behind.
      EXPECT_FALSE(exists(d.dir.file("out")));
    } else {
      EXPECT_EQ(r.status, 0);
      EXPECT_TRUE(exists(d.dir.file("out")));
    }
    // Checked for passing cases too, where the empty string demands that the linker print nothing.
    EXPECT_EQ(r.err, c.errors);
  }
}

TEST(VinderListing, CrossReferencesOfSharedLibraries) {
  // The program calls call_it of the callback library, which calls back into it: the
  // library's definition is listed, the program's reference after it, and the program's
  // definition of callback before the library's reference. The other libraries, named
  // --as-needed, are not needed and leave no trace, not even one that refers to the
  // program's callback.
  ScratchDir dir;
  std::string main = fixture("vinder_gc_callback_main"), lib = fixture("vinder_gc_callback_lib.so"),
              unneeded = fixture("vinder_lib32.so"), refers = dir.file("librefers.so");
  // Builds a library whose only link to the program is a GOT reference to callback. It uses the
  // program's symbol but defines nothing the program needs, so --as-needed must drop it.
  RunResult made = run_vinder({"-shared", "-o", refers,
                               assemble(dir, "refers", "\t.text\n\t.globl refers\nrefers:\n"
                                                       "\tmovl callback@GOT(%ebx), %eax\n\tret\n")});
  ASSERT_EQ(made.status, 0) << made.err;
  RunSpec spec;
  spec.program = "/usr/bin/clang";
  // The clang driver adds the C startup files and library, so the table holds many other symbols
  // and only chosen rows can be compared. --no-as-needed ends the effect of --as-needed before the
  // callback library.
  spec.args = {"-m32", "-no-pie", "--ld-path=" + program_path("vinder"), "-o", dir.file("out"),
               main, "-Wl,--as-needed", unneeded, refers, "-Wl,--no-as-needed", lib, "-Wl,--cref"};
  RunResult r = run(spec);
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out.find(unneeded), std::string::npos) << r.out;
  EXPECT_EQ(r.out.find(refers), std::string::npos) << r.out;
  EXPECT_EQ(r.out.find("lib_value"), std::string::npos);
  // Returns a symbol's whole entry: its row and the following rows that begin with a space, with
  // the final newline. The newline before and the space after the name keep "callback" from
  // matching inside a longer name. A symbol not in the table gives an empty string.
  auto lines_of = [&](const std::string& name) {
    size_t at = r.out.find("\n" + name + " ");
    if (at == std::string::npos) return std::string();
    size_t end = r.out.find('\n', at + 1);
    while (end != std::string::npos && end + 1 < r.out.size() && r.out[end + 1] == ' ')
      end = r.out.find('\n', end + 1);
    return r.out.substr(at + 1, end == std::string::npos ? std::string::npos : end - at);
  };
  // Builds the entry that lines_of should return: the name on the first row only, files at column
  // 50. "call_it" has 7 characters and gets 43 spaces. Names must not be longer than 50, as the
  // unsigned subtraction would wrap.
  auto row = [](const std::string& name, const std::vector<std::string>& files) {
    std::string out;
    for (const std::string& f : files) {
      std::string head = out.empty() ? name : "";
      out += head + std::string(50 - head.size(), ' ') + f + "\n";
    }
    return out;
  };
  EXPECT_EQ(lines_of("call_it"), row("call_it", {lib, main}));
  EXPECT_EQ(lines_of("callback"), row("callback", {main, lib}));
  // The C library's own needs (the loader's symbols it refers to) are not listed.
  EXPECT_EQ(lines_of("_rtld_global"), "");
  RunSpec program;
  program.program = dir.file("out");
  // Running the program checks that calls in both directions between it and the library were
  // bound, which the table alone can't show.
  EXPECT_EQ(run(program).out, "41\n");
}

}  // namespace
