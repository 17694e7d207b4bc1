// The command line: usage texts and statuses, option errors, the version banner, @file
// arguments, and files that cannot be dumped, each reported while the run goes on.
#include <gtest/gtest.h>

#include "tests/ovik/ovik_run.h"

using namespace ixo::test;
using namespace ovik_test;

namespace {

const std::string short_usage =
    "Usage: ovik <option(s)> <file(s)>\n"
    " Display information from object <file(s)>.\n"
    " At least one of the following switches must be given:\n"
    "  -a, --archive-headers    Display archive header information\n"
    "  -f, --file-headers       Display the contents of the overall file header\n"
    "  -p, --private-headers    Display object format specific file header contents\n"
    "  -h, --[section-]headers  Display the contents of the section headers\n"
    "  -x, --all-headers        Display the contents of all headers\n"
    "  -d, --disassemble        Display assembler contents of executable sections\n"
    "  -D, --disassemble-all    Display assembler contents of all sections\n"
    "  -S, --source             Intermix source code with disassembly\n"
    "  -s, --full-contents      Display the full contents of all sections requested\n"
    "  -g, --debugging          Display debug information in object file\n"
    "  -e, --debugging-tags     Display debug information using ctags style\n"
    "  -G, --stabs              Display (in raw form) any STABS info in the file\n"
    "  -W, --dwarf              Display DWARF info in the file\n"
    "  -t, --syms               Display the contents of the symbol table(s)\n"
    "  -T, --dynamic-syms       Display the contents of the dynamic symbol table\n"
    "  -r, --reloc              Display the relocation entries in the file\n"
    "  -R, --dynamic-reloc      Display the dynamic relocation entries in the file\n"
    "  @<file>                  Read options from <file>\n"
    "  -v, --version            Display this program's version number\n"
    "  -i, --info               List object formats and architectures supported\n"
    "  -H, --help               Display this information\n";

const std::string optional_head =
    "\n The following switches are optional:\n"
    "  -b, --target=ZELNAME           Specify the target object format as ZELNAME\n"
    "  -m, --architecture=MACHINE     Specify the target architecture as MACHINE\n"
    "  -j, --section=NAME             Only display information for section NAME\n"
    "  -M, --disassembler-options=OPT Pass text OPT on to the disassembler\n"
    "  -EB --endian=big               Assume big endian format when disassembling\n"
    "  -EL --endian=little            Assume little endian format when disassembling\n"
    "      --file-start-context       Include context from start of file (with -S)\n"
    "  -I, --include=DIR              Add DIR to search list for source files\n"
    "  -l, --line-numbers             Include line numbers and filenames in output\n"
    "  -C, --demangle[=STYLE]         Decode mangled/processed symbol names\n"
    "                                  The STYLE, if specified, can be `auto', `ixo',\n"
    "                                  `lucid', `arm', `hp', `edg', `ixo-v3', `java'\n"
    "                                  or `kemb'\n"
    "  -w, --wide                     Format output for more than 80 columns\n"
    "  -z, --disassemble-zeroes       Do not skip blocks of zeroes when disassembling\n"
    "      --start-address=ADDR       Only process data whose address is >= ADDR\n"
    "      --stop-address=ADDR        Only process data whose address is <= ADDR\n"
    "      --prefix-addresses         Print complete address alongside disassembly\n"
    "      --[no-]show-raw-insn       Display hex alongside symbolic disassembly\n"
    "      --adjust-vma=OFFSET        Add OFFSET to all displayed section addresses\n"
    "      --special-syms             Include special symbols in symbol dumps\n"
    "\n";

bool starts_with(const std::string& s, const std::string& prefix) {
  return s.compare(0, prefix.size(), prefix) == 0;
}

bool ends_with(const std::string& s, const std::string& suffix) {
  return s.size() >= suffix.size() && s.compare(s.size() - suffix.size(), suffix.size(), suffix) == 0;
}

TEST(OvikDriver, ShortUsageWithoutADisplaySwitch) {
  const std::string obj = fixture("ovik_obj");
  expect_ovik_cases({
      {.name = "only a file", .args = {obj}, .expect_err = short_usage, .expect_status = 2},
      {.name = "nothing at all", .args = {}, .expect_err = short_usage, .expect_status = 2},
      {.name = "-l -C -w -j are no displays", .args = {"-l", "-C", "-w", "-j", ".text", obj},
       .expect_err = short_usage, .expect_status = 2},
  });
}

TEST(OvikDriver, FullUsage) {
  RunResult help = run_ovik({"-v", "--help"});
  EXPECT_EQ(help.status, 0);
  EXPECT_EQ(help.err, "");
  EXPECT_TRUE(starts_with(help.out, short_usage + optional_head)) << help.out;
  EXPECT_NE(help.out.find("ovik: supported targets:"), std::string::npos);
  EXPECT_NE(help.out.find("att-mnemonic"), std::string::npos);
  EXPECT_TRUE(ends_with(help.out, "Report bugs to <https://ixo.invalid/bugs>.\n"));

  // An unknown option met before -H ends the run with the usage on standard error.
  RunResult bad = run_ovik({"-Q", "-H"});
  EXPECT_EQ(bad.status, 1);
  EXPECT_EQ(bad.out, "");
  EXPECT_TRUE(starts_with(bad.err, "ovik: invalid option -- 'Q'\n" + short_usage + optional_head))
      << bad.err;
  EXPECT_EQ(bad.err.find("Report bugs"), std::string::npos);
}

TEST(OvikDriver, OptionErrors) {
  const std::string obj = fixture("ovik_obj");
  struct Row {
    std::vector<std::string> args;
    std::string err_head;
    int status;
  };
  const Row rows[] = {
      {{"-E", "x", "-f", obj}, "ovik: unrecognized -E option\n" + short_usage + optional_head, 1},
      {{"--endian=x", "-f", obj}, "ovik: unrecognized --endian type `x'\n" + short_usage, 1},
      {{"--demangle=bogus", "-t", obj}, "ovik: unknown demangling style `bogus'\n", 1},
      {{"--start-address=12q", "-d", obj}, "ovik: --start-address: bad number: 12q\n", 1},
      {{"--stop-address=0x1g", "-d", obj}, "ovik: --stop-address: bad number: 0x1g\n", 1},
      {{"--adjust-vma=z", "-h", obj}, "ovik: --adjust-vma: bad number: z\n", 1},
      {{"-m", "no-such-machine", "-d", obj}, "ovik: Can't use supplied machine no-such-machine\n", 1},
      {{"-b", "no-such-target", "-f", obj}, "ovik: " + obj + ": Invalid zel target\n", 1},
      {{"--section"}, "ovik: option '--section' requires an argument\n" + short_usage, 1},
  };
  for (const Row& row : rows) {
    RunResult r = run_ovik(row.args);
    SCOPED_TRACE(row.args[0]);
    EXPECT_EQ(r.status, row.status);
    EXPECT_TRUE(starts_with(r.err, row.err_head)) << r.err;
  }
}

TEST(OvikDriver, EndianPrefixes) {
  const std::string obj = fixture("ovik_obj");
  for (const char* arg : {"--endian=", "--endian=b", "--endian=l", "--endian=little", "-EB", "-EL"}) {
    RunResult r = run_ovik({arg, "-f", obj});
    EXPECT_EQ(r.status, 0) << arg << r.err;
  }
}

TEST(OvikDriver, VersionAndInfoTouchNoFile) {
  RunResult v = run_ovik({"-f", "-v", "/no/such/file"});
  EXPECT_EQ(v.status, 0);
  EXPECT_TRUE(starts_with(v.out, "Ixo ovik (Ixo Vennik) 2.18.50.20070820\n")) << v.out;
  EXPECT_EQ(v.err, "");

  RunResult i = run_ovik({"-i", "/no/such/file"});
  EXPECT_EQ(i.status, 0);
  EXPECT_TRUE(starts_with(i.out, "ZEL header file version (Ixo Vennik) 2.18.50.20070820\n"));
  EXPECT_NE(i.out.find("elf32-i386\n (header little endian, data little endian)\n  i386\n"),
            std::string::npos);
  EXPECT_EQ(i.err, "");
}

TEST(OvikDriver, FilesThatCannotBeDumpedAreReportedAndTheRunGoesOn) {
  const std::string obj = fixture("ovik_obj");
  ScratchDir dir;
  dir.write("empty", "");
  dir.write("text", "not an object file\n");
  RunResult r = run_ovik({"-f", "missing", dir.path(), dir.file("empty"), dir.file("text"), obj,
                          obj});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, "ovik: 'missing': No such file\n"
                   "ovik: Warning: '" + dir.path() + "' is not an ordinary file\n"
                   "ovik: " + dir.file("text") + ": File format not recognized\n");
  // The good file is dumped, and dumped twice when given twice.
  const std::string once = "\n" + obj + ":     file format elf32-i386\n"
                           "architecture: i386, flags 0x00000011:\n"
                           "HAS_RELOC, HAS_SYMS\n"
                           "start address 0x00000000\n\n";
  EXPECT_EQ(r.out, once + once);
}

TEST(OvikDriver, ResponseFiles) {
  ScratchDir dir;
  const std::string obj = fixture("ovik_obj");
  dir.write("opts", "-f\n-j .text\n");
  RunResult a = run_ovik({"@" + dir.file("opts"), obj});
  RunResult b = run_ovik({"-f", "-j", ".text", obj});
  EXPECT_EQ(a.status, 0);
  EXPECT_EQ(a.out, b.out);
  EXPECT_NE(a.out.find("HAS_RELOC, HAS_SYMS"), std::string::npos);
  // A response file that names itself stops expanding and the run still ends.
  dir.write("loop", "-f @" + dir.file("loop") + "\n");
  RunResult c = run_ovik({"@" + dir.file("loop"), obj});
  EXPECT_FALSE(c.timed_out);
}

TEST(OvikDriver, DefaultFileIsAOut) {
  ScratchDir dir;
  RunResult r = run_ovik({"-f"}, dir.path());
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, "ovik: 'a.out': No such file\n");
}

TEST(OvikDriver, DebuggingListingFindsNothing) {
  const std::string obj = fixture("ovik_obj");
  expect_ovik_cases({
      {.name = "-g", .args = {"-g", obj},
       .expect_out = "\n" + obj + ":     file format elf32-i386\n\n",
       .expect_err = "ovik: " + obj + ": no recognized debugging information\n"},
      {.name = "-e has no file-format line", .args = {"-e", obj},
       .expect_err = "ovik: " + obj + ": no recognized debugging information\n"},
  });
}

}  // namespace

namespace {

TEST(OvikDriver, DynamicTablesOfAFileWithoutThem) {
  const std::string obj = fixture("ovik_obj");
  const std::string head = "\n" + obj + ":     file format elf32-i386\n\n";
  expect_ovik_cases({
      {.name = "-T warns and lists nothing", .args = {"-T", obj},
       .expect_out = head + "DYNAMIC SYMBOL TABLE:\nno symbols\n\n\n",
       .expect_err = "ovik: " + obj + ": not a dynamic object\n"},
      {.name = "-R cannot read the relocations and ends the run", .args = {"-R", obj, obj},
       .expect_out = head,
       .expect_err = "ovik: " + obj + ": not a dynamic object\n"
                     "ovik: " + obj + ": Invalid operation\n",
       .expect_status = 1},
  });
}

}  // namespace
