// tesko: output formats, sort orders, filters, file-name prefixes, demangling, radixes,
// archive indexes, stabs entries, and the reports and exit statuses of bad files and
// options.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/harness/harness.h"
#include "tests/tesko/lister_run.h"

using namespace ixo::test;
using lister_test::expect_tool_cases;
using lister_test::fixture_bytes;
using lister_test::make_archive;
using lister_test::run_tool;

namespace {

const char kObj[] = "{fixtures}/tesko_syms.o";

// The fixture's symbols in name order (bsd).
const char kBsdByName[] =
    "00000010 T _Z3addii\n"
    "00000004 C common_thing\n"
    "00000000 D counter\n"
    "         U ext\n"
    "00000030 T fn\n"
    "00000004 d hidden\n"
    "00000060 t local_fn\n"
    "00000000 R ro\n"
    "00000000 W weakfn\n"
    "00000000 b zeroed\n";

TEST(Tesko, Formats) {
  expect_tool_cases("tesko", {
      {"bsd is the default", {kObj}, kBsdByName},
      {"-B and -f b are bsd", {"-P", "-B", kObj}, kBsdByName},
      {"sysv with sizes, types and sections", {"-f", "sysv", "-g", kObj},
       "\n\nSymbols from {fixtures}/tesko_syms.o:\n\n"
       "Name                  Value   Class        Type         Size     Line  Section\n\n"
       "_Z3addii            |00000010|   T  |              FUNC|00000011|     |.text\n"
       "common_thing        |00000004|   C  |            OBJECT|00000004|     |*COM*\n"
       "counter             |00000000|   D  |            OBJECT|00000004|     |.data\n"
       "ext                 |        |   U  |            NOTYPE|        |     |*UND*\n"
       "fn                  |00000030|   T  |              FUNC|0000002e|     |.text\n"
       "ro                  |00000000|   R  |            OBJECT|00000004|     |.rodata\n"
       "weakfn              |00000000|   W  |              FUNC|0000000a|     |.text\n"},
      {"sysv heading for undefined symbols only", {"-f", "S", "-u", kObj},
       "\n\nUndefined symbols from {fixtures}/tesko_syms.o:\n\n"
       "Name                  Value   Class        Type         Size     Line  Section\n\n"
       "ext                 |        |   U  |            NOTYPE|        |     |*UND*\n"},
      {"posix", {"-P", "-g", kObj},
       "_Z3addii T 00000010 00000011\n"
       "common_thing C 00000004 00000004\n"
       "counter D 00000000 00000004\n"
       "ext U         \n"
       "fn T 00000030 0000002e\n"
       "ro R 00000000 00000004\n"
       "weakfn W 00000000 0000000a\n"},
      {"bsd with sizes", {"-S", "--defined-only", "-g", kObj},
       "00000010 00000011 T _Z3addii\n"
       "00000004 00000004 C common_thing\n"
       "00000000 00000004 D counter\n"
       "00000030 0000002e T fn\n"
       "00000000 00000004 R ro\n"
       "00000000 0000000a W weakfn\n"},
  });
}

TEST(Tesko, SortOrders) {
  expect_tool_cases("tesko", {
      {"-p keeps the symbol table's order", {"-p", kObj},
       "00000004 d hidden\n00000060 t local_fn\n00000000 b zeroed\n00000000 W weakfn\n"
       "00000010 T _Z3addii\n00000030 T fn\n         U ext\n00000000 D counter\n"
       "00000000 R ro\n00000004 C common_thing\n"},
      {"-n: undefined first, then address, ties by name", {"-n", kObj},
       "         U ext\n00000000 D counter\n00000000 R ro\n00000000 W weakfn\n"
       "00000000 b zeroed\n00000004 C common_thing\n00000004 d hidden\n00000010 T _Z3addii\n"
       "00000030 T fn\n00000060 t local_fn\n"},
      {"-v is the numeric sort too", {"-v", "-u", kObj}, "         U ext\n"},
      {"-r reverses the name order", {"-r", "-g", kObj},
       "00000000 W weakfn\n00000000 R ro\n00000030 T fn\n         U ext\n00000000 D counter\n"
       "00000004 C common_thing\n00000010 T _Z3addii\n"},
      {"-n -r", {"-n", "-r", kObj},
       "00000060 t local_fn\n00000030 T fn\n00000010 T _Z3addii\n00000004 d hidden\n"
       "00000004 C common_thing\n00000000 b zeroed\n00000000 W weakfn\n00000000 R ro\n"
       "00000000 D counter\n         U ext\n"},
      {"--size-sort prints sizes in the value column", {"--size-sort", kObj},
       "00000004 C common_thing\n00000004 D counter\n00000004 d hidden\n00000004 R ro\n"
       "00000004 b zeroed\n0000000a t local_fn\n0000000a W weakfn\n00000011 T _Z3addii\n"
       "0000002e T fn\n"},
      {"--size-sort -S -r prints values and sizes, largest first", {"--size-sort", "-S", "-r", "-g", kObj},
       "00000030 0000002e T fn\n00000010 00000011 T _Z3addii\n00000000 0000000a W weakfn\n"
       "00000000 00000004 R ro\n00000000 00000004 D counter\n00000004 00000004 C common_thing\n"},
  });
}

TEST(Tesko, Filters) {
  expect_tool_cases("tesko", {
      {"-g: external, undefined and common", {"-g", "--no-sort", kObj},
       "00000000 W weakfn\n00000010 T _Z3addii\n00000030 T fn\n         U ext\n"
       "00000000 D counter\n00000000 R ro\n00000004 C common_thing\n"},
      {"-u", {"--undefined-only", kObj}, "         U ext\n"},
      {"--defined-only drops the undefined", {"--defined-only", "-u", kObj}, ""},
      {"-a adds file and section symbols", {"-a", "-n", kObj},
       "         U ext\n00000000 b .bss\n00000000 d .data\n00000000 N .debug_abbrev\n"
       "00000000 N .debug_frame\n00000000 N .debug_line\n00000000 N .debug_str\n"
       "00000000 t .text\n00000000 D counter\n00000000 R ro\n00000000 a syms.c\n"
       "00000000 W weakfn\n00000000 b zeroed\n00000004 C common_thing\n00000004 d hidden\n"
       "00000010 T _Z3addii\n00000030 T fn\n00000060 t local_fn\n"},
      {"--special-syms changes nothing for i386", {"--special-syms", kObj}, kBsdByName},
      {"-D on a shared object: the dynamic symbols", {"-D", "{fixtures}/libtesko.so"},
       "         w _ITM_deregisterTMCloneTable\n         w _ITM_registerTMCloneTable\n"
       "         w __cxa_finalize\n         w __gmon_start__\n00001520 T lib_call\n"
       "00001550 T lib_twice\n000036a8 D lib_value\n         U outside\n"},
      {"--synthetic adds the procedure-linkage stubs", {"-D", "--synthetic", "{fixtures}/tesko_prog"},
       "00400350 R _IO_stdin_used\n         w _ITM_deregisterTMCloneTable\n"
       "         w _ITM_registerTMCloneTable\n         w __gmon_start__\n"
       "         U __libc_start_main\n004015d0 T __libc_start_main@plt\n"},
      {"-D -g -u on a shared object", {"-D", "-u", "{fixtures}/libtesko.so"},
       "         w _ITM_deregisterTMCloneTable\n         w _ITM_registerTMCloneTable\n"
       "         w __cxa_finalize\n         w __gmon_start__\n         U outside\n"},
  });
}

TEST(Tesko, NamesRadixesAndPrefixes) {
  expect_tool_cases("tesko", {
      {"-C demangles", {"-C", "-g", "--defined-only", "-p", kObj},
       "00000000 W weakfn\n00000010 T add(int, int)\n00000030 T fn\n00000000 D counter\n"
       "00000000 R ro\n00000004 C common_thing\n"},
      {"--demangle=auto then --no-demangle", {"--demangle=auto", "--no-demangle", "-u", "-g", kObj},
       "         U ext\n"},
      {"-t d: decimal", {"-t", "d", "-S", "-n", "--defined-only", "-g", kObj},
       "00000000 00000004 D counter\n00000000 00000004 R ro\n00000000 00000010 W weakfn\n"
       "00000004 00000004 C common_thing\n00000016 00000017 T _Z3addii\n"
       "00000048 00000046 T fn\n"},
      {"-t o: octal; -t x afterwards changes nothing", {"-t", "o", "-t", "x", "-n", "--defined-only", "-g", kObj},
       "00000000 D counter\n00000000 R ro\n00000000 W weakfn\n00000004 C common_thing\n"
       "00000020 T _Z3addii\n00000060 T fn\n"},
      {"-A with bsd: the file name before every line, no heading",
       {"-A", "-u", kObj, kObj},
       "{fixtures}/tesko_syms.o:         U ext\n{fixtures}/tesko_syms.o:         U ext\n"},
      {"-o with posix", {"-o", "-P", "-u", kObj}, "{fixtures}/tesko_syms.o: ext U         \n"},
      {"several files get headings", {"-u", kObj, kObj},
       "\n{fixtures}/tesko_syms.o:\n         U ext\n\n{fixtures}/tesko_syms.o:\n         U ext\n"},
      {"posix headings", {"-P", "-u", kObj, kObj},
       "{fixtures}/tesko_syms.o:\next U         \n{fixtures}/tesko_syms.o:\next U         \n"},
  });
}

// A small a.out object (OMAGIC, i386) of four text bytes whose symbol table holds stabs
// entries (a source file, a function and a line with other field 0x2f and description
// 0x1234) beside the one symbol "main".
void write_stabs_object(const ScratchDir& dir) {
  auto le32 = [](uint32_t v) {
    std::string b(4, '\0');
    for (int i = 0; i < 4; ++i) b[i] = static_cast<char>(v >> (8 * i));
    return b;
  };
  std::string strings;
  auto name = [&](const char* text) {
    uint32_t at = 4 + strings.size();
    strings += text;
    strings += '\0';
    return at;
  };
  auto entry = [&](uint32_t strx, uint8_t type, uint8_t other, uint16_t desc, uint32_t value) {
    return le32(strx) + std::string(1, static_cast<char>(type)) +
           std::string(1, static_cast<char>(other)) + le32(desc).substr(0, 2) + le32(value);
  };
  std::string syms = entry(name("st.c"), 0x64, 0, 0, 0) + entry(name("main:F1"), 0x24, 0, 7, 0) +
                     entry(0, 0x44, 0x2f, 0x1234, 1) + entry(name("main"), 0x05, 0, 0, 0);
  std::string header = le32(0407 | (100 << 16)) + le32(4) + le32(0) + le32(0) + le32(syms.size()) +
                       le32(0) + le32(0) + le32(0);
  dir.write("st.o", header + "\x90\x90\x90\xc3" + syms + le32(4 + strings.size()) + strings);
}

// Stabs entries are debugging symbols: listed only with -a, with their other field,
// description and type name, in the radix asked for.
TEST(Tesko, StabsEntries) {
  expect_tool_cases("tesko", {
      {"without -a only the symbol", {"{dir}/st.o"}, "00000000 T main\n"},
      {"bsd", {"-a", "{dir}/st.o"},
       "00000001 - 2f 1234 SLINE \n"
       "00000000 T main\n"
       "00000000 - 00 0007   FUN main:F1\n"
       "00000000 - 00 0000    SO st.c\n"},
      {"octal fields", {"-a", "-t", "o", "-n", "{dir}/st.o"},
       "00000000 T main\n"
       "00000000 - 00 0007   FUN main:F1\n"
       "00000000 - 00 0000    SO st.c\n"
       "00000001 - 57 11064 SLINE \n"},
      {"sysv", {"-a", "-f", "s", "{dir}/st.o"},
       "\n\nSymbols from {dir}/st.o:\n\n"
       "Name                  Value   Class        Type         Size     Line  Section\n\n"
       "                    |00000001|   -  |             SLINE|  1234|     |\n"
       "main                |00000000|   T  |                  |        |     |\n"
       "main:F1             |00000000|   -  |               FUN|  0007|     |\n"
       "st.c                |00000000|   -  |                SO|  0000|     |\n"},
  }, write_stabs_object);
}

// The test's archive (two copies of the fixture object and a text member), one cut short
// inside its second member, a text file and an object cut in half.
void write_archive(const ScratchDir& dir) {
  std::string obj = fixture_bytes("tesko_syms.o");
  dir.write("lib.a", make_archive({{"one.o", obj}, {"notes.txt", "plain text\n"}, {"two.o", obj}}));
  dir.write("cut.a", make_archive({{"one.o", obj}, {"two.o", obj}}).substr(0, 8 + 60 + obj.size() + 60 + 100));
  dir.write("text", "not an object file\n");
  dir.write("half.o", obj.substr(0, obj.size() / 2));
}

TEST(Tesko, Archives) {
  expect_tool_cases("tesko", {
      {"members under their headings; a text member is reported and skipped", {"-u", "lib.a"},
       "\none.o:\n         U ext\n\ntwo.o:\n         U ext\n",
       "tesko: notes.txt: File format not recognized\n"},
      {"bsd -A names archive and member", {"-A", "-u", "lib.a"},
       "lib.a:one.o:         U ext\nlib.a:two.o:         U ext\n",
       "tesko: notes.txt: File format not recognized\n"},
      {"posix -A names the member in brackets", {"-P", "-A", "-u", "lib.a"},
       "lib.a[one.o]: ext U         \nlib.a[two.o]: ext U         \n",
       "tesko: notes.txt: File format not recognized\n"},
      {"posix and sysv member headings", {"-P", "-u", "lib.a", "-f", "s"},
       "\n\nUndefined symbols from lib.a[one.o]:\n\n"
       "Name                  Value   Class        Type         Size     Line  Section\n\n"
       "ext                 |        |   U  |            NOTYPE|        |     |*UND*\n"
       "\n\nUndefined symbols from lib.a[two.o]:\n\n"
       "Name                  Value   Class        Type         Size     Line  Section\n\n"
       "ext                 |        |   U  |            NOTYPE|        |     |*UND*\n",
       "tesko: notes.txt: File format not recognized\n"},
      {"an archive cut short: its members so far, the failure, the next file",
       {"-u", "cut.a", "lib.a"},
       "\ncut.a:\n\none.o:\n         U ext\n\nlib.a:\n\none.o:\n         U ext\n\ntwo.o:\n         U ext\n",
       "tesko: cut.a: Malformed archive\ntesko: notes.txt: File format not recognized\n", 1},
  }, write_archive);
}

TEST(Tesko, ArchiveIndexOfASystemLibrary) {
  RunResult r = run_tool("tesko", {"-s", "/usr/lib/i386-linux-gnu/libc_nonshared.a"});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(r.out.rfind("\nArchive index:\nat_quick_exit in at_quick_exit.oS\n", 0), 0u) << r.out;
  EXPECT_NE(r.out.find("\natexit in atexit.oS\n"), std::string::npos);
  EXPECT_NE(r.out.find("\n\natexit.oS:\n"), std::string::npos);
  EXPECT_NE(r.out.find("T atexit\n"), std::string::npos);
}

TEST(Tesko, ExecutablesAndSystemFiles) {
  RunResult r = run_tool("tesko", {"-n", "-S", fixture_path("tesko_prog")});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.err, "");
  for (const char* line : {" 00000011 T _Z3addii\n", " 0000002e T fn\n", " t local_fn\n",
                           " B common_thing\n", " U __libc_start_main\n"})
    EXPECT_NE(r.out.find(line), std::string::npos) << line;
  // Every static library of the machine lists without a failure.
  for (const char* lib : {"libm.a", "libc.a", "libresolv.a", "libexpat.a", "libcrypt.a"}) {
    RunResult l = run_tool("tesko", {"-S", "-l", std::string("/usr/lib/i386-linux-gnu/") + lib});
    EXPECT_EQ(l.status, 0) << lib;
    EXPECT_FALSE(l.signaled) << lib;
    EXPECT_NE(l.out.find(" T "), std::string::npos) << lib;
  }
  RunResult so = run_tool("tesko", {"-D", "--synthetic", "-n", "/usr/lib/i386-linux-gnu/libc.so.6"});
  EXPECT_EQ(so.status, 0);
  EXPECT_NE(so.out.find(" T malloc\n"), std::string::npos);
}

TEST(Tesko, LineNumbersFromDwarf2) {
  const std::string src = std::string("/src/tests/tesko/fixtures/");
  expect_tool_cases("tesko", {
      // Undefined symbols are found through the relocations that use them.
      {"an object", {"-l", "-g", kObj},
       "00000010 T _Z3addii\t" + src + "syms.c:10\n00000004 C common_thing\n"
       "00000000 D counter\t" + src + "syms.c:3\n         U ext\t" + src + "syms.c:13\n"
       "00000030 T fn\t" + src + "syms.c:12\n00000000 R ro\t" + src + "syms.c:7\n"
       "00000000 W weakfn\t" + src + "syms.c:9\n"},
      {"an executable: symbols without debugging information get no position",
       {"--line-numbers", "-n", "-g", "--defined-only", "{fixtures}/tesko_prog"},
       "0040034c R _fp_hw\n00400350 R _IO_stdin_used\n00400354 R ro\t" + src + "syms.c:7\n"
       "004013d0 T _start\n004014e0 W weakfn\t" + src + "syms.c:9\n"
       "004014f0 T _Z3addii\t" + src + "syms.c:10\n00401510 T fn\t" + src + "syms.c:12\n"
       "00401550 T ext\t" + src + "main.c:3\n00401560 T main\t" + src + "main.c:4\n"
       "004036b8 D __data_start\n004036b8 W data_start\n004036c0 D counter\t" + src + "syms.c:3\n"
       "004036d8 B common_thing\t" + src + "syms.c:4\n"},
  });
}

TEST(Tesko, BadFilesAndOptions) {
  expect_tool_cases("tesko", {
      {"no argument and no a.out", {}, "", "tesko: 'a.out': No such file\n", 1},
      {"a missing file among three: the others listed, one failure",
       {"-u", kObj, "missing.o", kObj},
       "\n{fixtures}/tesko_syms.o:\n         U ext\n\n{fixtures}/tesko_syms.o:\n         U ext\n",
       "tesko: 'missing.o': No such file\n", 1},
      {"the status counts failed files", {"text", "missing.o", "half.o", kObj, "-u"},
       "\n{fixtures}/tesko_syms.o:\n         U ext\n",
       "tesko: text: File format not recognized\ntesko: 'missing.o': No such file\n"
       "tesko: half.o: File truncated\n", 3},
      {"--size-sort with -u", {"--size-sort", "-u", kObj}, "",
       "tesko: Using the --size-sort and --undefined-only options together\n"
       "tesko: will produce no output, since undefined symbols have no size.\n"},
      {"a bad format", {"-f", "q", kObj}, "", "tesko: q: invalid output format\n", 1},
      {"a bad radix", {"--radix=z", kObj}, "", "tesko: z: invalid radix\n", 1},
      {"-X other than 32_64", {"-X", "64", kObj}, "", "tesko: Only -X 32_64 is supported\n", 1},
      {"-X 32_64 and -e are accepted", {"-X", "32_64", "-e", "-u", kObj}, "         U ext\n"},
      {"an unknown demangling style", {"--demangle=klingon", kObj}, "",
       "tesko: unknown demangling style `klingon'\n", 1},
  }, write_archive);
}

TEST(Tesko, UsageAndVersion) {
  RunResult help = run_tool("tesko", {"--help"});
  EXPECT_EQ(help.status, 0);
  EXPECT_EQ(help.out.rfind("Usage: tesko [option(s)] [file(s)]\n List symbols in [file(s)] (a.out by default).\n", 0), 0u);
  EXPECT_NE(help.out.find("tesko: supported targets: elf32-i386"), std::string::npos);
  EXPECT_NE(help.out.find("Report bugs to "), std::string::npos);
  RunResult bad = run_tool("tesko", {"--bogus"});
  EXPECT_EQ(bad.status, 1);
  EXPECT_EQ(bad.out, "");
  EXPECT_NE(bad.err.find("Usage: tesko [option(s)] [file(s)]\n"), std::string::npos);
  EXPECT_EQ(bad.err.find("Report bugs"), std::string::npos);
  RunResult stats = run_tool("tesko", {"--stats", "-u", fixture_path("tesko_syms.o")});
  EXPECT_EQ(stats.out, "         U ext\n");
  EXPECT_EQ(stats.err.rfind("tesko: data size ", 0), 0u) << stats.err;
  RunResult version = run_tool("tesko", {"-V"});
  EXPECT_EQ(version.status, 0);
  EXPECT_NE(version.out.find("tesko"), std::string::npos);
}

}  // namespace
