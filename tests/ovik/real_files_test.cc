// Files made by clang and lld, the machine's own libraries and archives, and the simple
// formats: the displays' structure, the "@plt" labels, archive walks, and a sample of
// the machine's 32-bit files dumped whole without a crash.
#include <gtest/gtest.h>

#include <dirent.h>
#include <regex>

#include "tests/ovik/ovik_run.h"

using namespace ixo::test;
using namespace ovik_test;

namespace {

bool contains(const std::string& s, const std::string& part) {
  return s.find(part) != std::string::npos;
}

size_t count(const std::string& s, const std::string& part) {
  size_t n = 0;
  for (size_t at = s.find(part); at != std::string::npos; at = s.find(part, at + 1)) ++n;
  return n;
}

TEST(OvikRealFiles, LldExecutable) {
  const std::string exe = fixture("ovik_exe");
  RunResult f = run_ovik({"-f", "-t", exe});
  ASSERT_EQ(f.status, 0) << f.err;
  EXPECT_TRUE(contains(f.out, "architecture: i386, flags 0x00000112:\nEXEC_P, HAS_SYMS, D_PAGED\n"));
  // The start address is _start's.
  std::smatch m;
  ASSERT_TRUE(std::regex_search(f.out, m, std::regex("start address 0x([0-9a-f]{8})\n")));
  EXPECT_TRUE(contains(f.out, m[1].str() + " g     F .text\t"));
  // A dynamic executable has version sections: every symbol gets the (here empty) version
  // column, listed alone or with the dynamic symbols.
  EXPECT_TRUE(std::regex_search(f.out, std::regex("\n[0-9a-f]{8} g     F \\.text\t[0-9a-f]{8} {14}_start\n")));

  RunResult d = run_ovik({"-d", exe});
  ASSERT_EQ(d.status, 0) << d.err;
  EXPECT_TRUE(std::regex_search(d.out, std::regex("\n[0-9a-f]{8} <main>:\n")));
  EXPECT_TRUE(std::regex_search(d.out, std::regex("\tcall   [0-9a-f]+ <printf@plt>\n")));
  EXPECT_TRUE(std::regex_search(d.out, std::regex("\n[0-9a-f]{8} <printf@plt>:\n")));

  RunResult p = run_ovik({"-p", "-h", exe});
  ASSERT_EQ(p.status, 0) << p.err;
  EXPECT_LT(p.out.find("Program Header:"), p.out.find("Sections:\n"));
}

TEST(OvikRealFiles, LldSharedObjectPltLabelsAndDynamicTables) {
  const std::string lib = fixture("libovik.so");
  RunResult d = run_ovik({"-d", lib});
  ASSERT_EQ(d.status, 0) << d.err;
  for (const char* name : {"outside", "other"}) {
    SCOPED_TRACE(name);
    EXPECT_TRUE(std::regex_search(
        d.out, std::regex(std::string("\n[0-9a-f]{8} <") + name + "@plt>:\n    [0-9a-f]{4}:\tff a3 ")));
    EXPECT_TRUE(std::regex_search(
        d.out, std::regex(std::string("\tcall   [0-9a-f]+ <") + name + "@plt>\n")));
  }

  RunResult t = run_ovik({"-T", "-R", lib});
  ASSERT_EQ(t.status, 0) << t.err;
  EXPECT_TRUE(contains(t.out, "DYNAMIC SYMBOL TABLE:\n"));
  EXPECT_TRUE(std::regex_search(t.out, std::regex("\n[0-9a-f]{8} g    DF \\.text\t[0-9a-f]{8}  Base        call_outside\n")));
  EXPECT_TRUE(contains(t.out, "DYNAMIC RELOCATION RECORDS\nOFFSET   TYPE              VALUE \n"));
  EXPECT_TRUE(std::regex_search(t.out, std::regex("\n[0-9a-f]{8} R_386_JUMP_SLOT   outside\n")));

  // With -d, the dynamic relocations appear beside the instructions they patch.
  RunResult dr = run_ovik({"-d", "-R", "-j", ".got.plt", "-D", lib});
  ASSERT_EQ(dr.status, 0) << dr.err;
  EXPECT_TRUE(std::regex_search(dr.out, std::regex("\n\t\t\t[0-9a-f]+: R_386_JUMP_SLOT\toutside\n")));
}

TEST(OvikRealFiles, RelocatableObjectDisplaysTogether) {
  const std::string obj = fixture("ovik_obj");
  RunResult x = run_ovik({"-x", obj});
  ASSERT_EQ(x.status, 0) << x.err;
  const char* order[] = {"architecture: i386, flags 0x00000011:", "Sections:\n", "SYMBOL TABLE:\n",
                         "RELOCATION RECORDS FOR [.text]:\n"};
  size_t at = 0;
  for (const char* part : order) {
    size_t found = x.out.find(part, at);
    EXPECT_NE(found, std::string::npos) << part;
    at = found;
  }
  RunResult dr = run_ovik({"-d", "-r", obj});
  ASSERT_EQ(dr.status, 0) << dr.err;
  EXPECT_TRUE(std::regex_search(dr.out, std::regex("\t\t\t[0-9a-f]+: R_386_PLT32\tprintf\n")));
  // Without -r the relocations are not shown inside the disassembly.
  RunResult d = run_ovik({"-d", obj});
  EXPECT_FALSE(contains(d.out, "R_386_"));
}

TEST(OvikRealFiles, LineNumbersNameFunctions) {
  const std::string obj = fixture("ovik_lines");
  RunResult d = run_ovik({"-d", "-l", obj});
  ASSERT_EQ(d.status, 0) << d.err;
  EXPECT_TRUE(std::regex_search(d.out, std::regex("00000000 <square>:\nsquare\\(\\):\n/[^\n]*/lines\\.c:2\n   0:\t55 ")));
  EXPECT_EQ(count(d.out, "twice():\n"), 1u);
  // -S with sources that cannot be found shows the disassembly alone.
  RunResult s = run_ovik({"-S", "-I", "/nonexistent", obj});
  ASSERT_EQ(s.status, 0) << s.err;
  EXPECT_TRUE(contains(s.out, "00000000 <square>:\n"));

  RunResult r = run_ovik({"-r", "-l", "-j", ".text", obj});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_TRUE(std::regex_search(r.out, std::regex("VALUE \ntwice\\(\\):\n/[^\n]*/lines\\.c:7\n[0-9a-f]{8} R_386_")));
}

TEST(OvikRealFiles, ArchivesOfTheMachine) {
  const std::string archive = "/usr/lib/i386-linux-gnu/libc_nonshared.a";
  RunResult r = run_ovik({"-a", "-f", "-t", archive});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out.rfind("In archive " + archive + ":\n", 0), 0u);
  size_t members = count(r.out, ":     file format elf32-i386\n");
  EXPECT_GT(members, 3u);
  // Each member: its format line, its listing line, its header and its symbols.
  std::regex member("\n([^\n/]+):     file format elf32-i386\n[-r][-w][-x][-r][-w][-x][-r][-w][-x] "
                    "[0-9]+/[0-9]+ +[0-9]+ [A-Z][a-z]{2} [ 0-9][0-9] [0-9]{2}:[0-9]{2} [0-9]{4} "
                    "([^\n]+)\narchitecture: i386, flags 0x[0-9a-f]{8}:\n");
  size_t matched = 0;
  for (std::sregex_iterator it(r.out.begin(), r.out.end(), member), end; it != end; ++it) {
    EXPECT_EQ((*it)[1], (*it)[2]);
    ++matched;
  }
  EXPECT_EQ(matched, members);
  EXPECT_EQ(count(r.out, "SYMBOL TABLE:\n"), members);
}

TEST(OvikRealFiles, SimpleFormats) {
  ScratchDir dir;
  // One Intel hex data record of four bytes at 0, then the end record.
  dir.write("x.hex", ":0400000001020304F2\n:00000001FF\n");
  dir.write("raw", "hello\n");
  RunResult h = run_ovik({"-h", "-s", dir.file("x.hex")});
  EXPECT_EQ(h.status, 0) << h.err;
  EXPECT_EQ(h.out, "\n" + dir.file("x.hex") + ":     file format ihex\n\n"
                   "Sections:\n"
                   "Idx Name          Size      VMA       LMA       File off  Algn\n"
                   "  0 .sec1         00000004  00000000  00000000  00000000  2**0\n"
                   "                  CONTENTS, ALLOC, LOAD\n"
                   "Contents of section .sec1:\n"
                   " 0000 01020304                             ....            \n");
  // A header record, one data record of four bytes at 0, and the end record.
  dir.write("x.srec", "S00600004844521B\nS107000001020304EE\nS9030000FC\n");
  RunResult s = run_ovik({"-h", "-s", dir.file("x.srec")});
  EXPECT_EQ(s.status, 0) << s.err;
  EXPECT_EQ(s.out, "\n" + dir.file("x.srec") + ":     file format srec\n\n"
                   "Sections:\n"
                   "Idx Name          Size      VMA       LMA       File off  Algn\n"
                   "  0 .sec1         00000004  00000000  00000000  00000011  2**0\n"
                   "                  CONTENTS, ALLOC, LOAD\n"
                   "Contents of section .sec1:\n"
                   " 0000 01020304                             ....            \n");
  RunResult b = run_ovik({"-b", "binary", "-f", "-s", dir.file("raw")});
  EXPECT_EQ(b.status, 0) << b.err;
  EXPECT_EQ(b.out, "\n" + dir.file("raw") + ":     file format binary\n"
                   "architecture: unknown, flags 0x00000000:\n\n"
                   "start address 0x00000000\n\n"
                   "Contents of section .data:\n"
                   " 0000 68656c6c 6f0a                        hello.          \n");
  // Raw images cannot be disassembled without an architecture.
  RunResult d = run_ovik({"-b", "binary", "-d", dir.file("raw")});
  EXPECT_EQ(d.status, 1);
  EXPECT_EQ(d.err, "ovik: Can't disassemble for architecture unknown\n\n");
  RunResult dm = run_ovik({"-b", "binary", "-m", "i386", "-D", dir.file("raw")});
  EXPECT_EQ(dm.status, 0) << dm.err;
  EXPECT_TRUE(contains(dm.out, "00000000 <.data>:\n   0:\t68 65 6c 6c 6f       \tpush   $0x6f6c6c65\n"));
}

// A sample of the machine's 32-bit files, one of each kind, dumped whole; bench/ovik-sweep
// dumps every one of them.
TEST(OvikRealFiles, MachineSampleDumpsWhole) {
  const char* sample[] = {
      "/usr/lib/i386-linux-gnu/libc_nonshared.a", "/usr/lib/i386-linux-gnu/crt1.o",
      "/usr/lib/i386-linux-gnu/libdl.so.2",       "/usr/lib/i386-linux-gnu/libpanel.a",
  };
  for (const char* path : sample) {
    if (access(path, R_OK) != 0) continue;
    SCOPED_TRACE(path);
    RunResult r = run_ovik({"-x", "-d", path});
    EXPECT_FALSE(r.signaled);
    EXPECT_FALSE(r.timed_out);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_TRUE(contains(r.out, "file format elf32-i386"));
  }
}

}  // namespace
