// The command line: version and help texts, the emulation choice, option errors, input
// search and response files. Every failing run leaves no output file behind.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include "tests/vinder/vinder_run.h"

using namespace ixo::test;
using namespace vinder_test;

namespace {

bool exists(const std::string& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0;
}

TEST(VinderDriver, VersionAndNoInputs) {
  expect_vinder_cases({
      {"no inputs", {}, "", "vinder: no input files\n", 1},
      {"-v without inputs", {"-v"}, "Ixo vinder 0.1\n", "", 0},
      {"-V lists emulations", {"-V"},
       "Ixo vinder 0.1\n  Supported emulations:\n   elf_i386\n   i386linux\n", "", 0},
  });
}

TEST(VinderDriver, EmulationChoice) {
  expect_vinder_cases({
      {"unknown -m", {"-mfoo", "x.o"}, "",
       "vinder: unrecognised emulation mode: foo\nSupported emulations: elf_i386 i386linux\n", 1},
      {"-m last", {"-m"}, "", "vinder: missing argument to -m\n", 1},
      {"-m486 ignored", {"-t", "-m486", "-V"},
       "Ixo vinder 0.1\n  Supported emulations:\n   elf_i386\n   i386linux\n", "", 0},
      {"unknown in the environment", {"x.o"}, "",
       "vinder: unrecognised emulation mode: foo\nSupported emulations: elf_i386 i386linux\n", 1,
       "", {{"VINDEREMULATION", "ivinderfoo"}}},
  });
  // -t reports the mode once the scripts are read; the prefix "ivinder" is dropped.
  RunResult r = run_vinder({"-t", "-m486", "nosuch.o"});
  EXPECT_EQ(r.out, "vinder: mode elf_i386\n");
  r = run_vinder({"-t", "nosuch.o"}, "", {{"VINDEREMULATION", "ivinderelf_i386"}});
  EXPECT_EQ(r.out, "vinder: mode elf_i386\n");
  // i386linux reads its script from the script directory; the last -m wins.
  const std::string no_script =
      "vinder: cannot open linker script file vinderscripts/i386linux.x: No such file or directory\n";
  r = run_vinder({"-t", "nosuch.o"}, "", {{"VINDEREMULATION", "i386linux"}});
  EXPECT_EQ(r.err, no_script);
  r = run_vinder({"-t", "-melf_i386", "-mi386linux", "nosuch.o"});
  EXPECT_EQ(r.err, no_script);
  // Each kind of link names its own file; run by a bare name that is not on the PATH,
  // the linker knows no script directory.
  const std::pair<const char*, const char*> kinds[] = {
      {"-N", "xbn"}, {"-n", "xn"}, {"-r", "xr"}, {"-Ur", "xu"}};
  for (const auto& [option, suffix] : kinds) {
    r = run_vinder({"-mi386linux", option, "nosuch.o"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, std::string("vinder: cannot open linker script file vinderscripts/i386linux.") +
                         suffix + ": No such file or directory\n");
  }
}

// IXOTARGET names the default target, which also reads the inputs. The built-in script asks
// for the page sizes, which only ELF vectors have: another format lays out with the
// emulation's own target (a binary input has no _start), and an unknown name is refused
// by name, never an internal error.
TEST(VinderDriver, DefaultTargetFromTheEnvironment) {
  ScratchDir dir;
  const std::string no_entry = "vinder: warning: cannot find entry symbol _start; not setting start address\n";
  const struct { const char* target; std::vector<std::string> extra; std::string err; int status; } rows[] = {
      {"elf32-little", {}, "", 0},
      {"binary", {}, no_entry, 0},
      {"srec", {"-z", "max-page-size=0x2000"}, "", 0},
      {"bogus", {}, "vinder: invalid ZEL target `bogus'\n", 1},
  };
  for (const auto& row : rows) {
    std::vector<std::string> args = row.extra;
    args.insert(args.end(), {"-o", "out", fixture("vinder_start")});
    RunResult r = run_vinder(args, dir.path(), {{"IXOTARGET", row.target}});
    EXPECT_EQ(r.err, row.err) << row.target;
    EXPECT_EQ(r.status, row.status) << row.target;
    EXPECT_EQ(exists(dir.file("out")), row.status == 0) << row.target;
    unlink(dir.file("out").c_str());
  }
}

TEST(VinderDriver, OptionErrors) {
  expect_vinder_cases({
      {"-a", {"-a", "foo", "x.o"}, "", "vinder: unrecognized -a option `foo'\n", 1},
      {"--sort-section", {"--sort-section=size", "x.o"}, "",
       "vinder: invalid section sorting option: size\n", 1},
      {"--unresolved-symbols", {"--unresolved-symbols=bogus", "x.o"}, "",
       "vinder: bad --unresolved-symbols option: bogus\n", 1},
      {"-r --gc-sections", {"-r", "--gc-sections", "x.o"}, "",
       "vinder: --gc-sections and -r may not be used together\n", 1},
      {"-r --relax", {"-r", "--relax", "x.o"}, "",
       "vinder: --relax and -r may not be used together\n", 1},
      {"-r -shared", {"-r", "-shared", "x.o"}, "", "vinder: -r and -shared may not be used together\n", 1},
      {"max-page-size not a power", {"-z", "max-page-size=3000", "x.o"}, "",
       "vinder: invalid maxium page size `3000'\n", 1},
      {"max-page-size suffix", {"-z", "max-page-size=4k", "x.o"}, "",
       "vinder: invalid maxium page size `4k'\n", 1},
      {"common-page-size", {"-z", "common-page-size=12", "x.o"}, "",
       "vinder: invalid common page size `12'\n", 1},
      {"--hash-style", {"--hash-style=foo", "x.o"}, "", "vinder: invalid hash style `foo'\n", 1},
      {"-F without -shared", {"-F", "libx.so", "x.o"}, "",
       "vinder: -F may not be used without -shared\n", 1},
      {"-f without -shared", {"-f", "libx.so", "x.o"}, "",
       "vinder: -f may not be used without -shared\n", 1},
      {"nested groups", {"--start-group", "--start-group", "x.o"}, "",
       "vinder: may not nest groups (--help for usage)\n", 1},
      {"group end first", {"--end-group", "x.o"}, "",
       "vinder: group ended before it began (--help for usage)\n", 1},
      {"unknown option", {"--bogus", "x.o"}, "",
       "vinder: unrecognized option '--bogus'\nvinder: use the --help option for usage information\n", 1},
      {"-assert", {"-assert", "bogus", "x.o"}, "", "vinder: unrecognized -assert option `bogus'\n", 1},
      {"bad hex", {"-Ttext", "0x10g", "x.o"}, "", "vinder: invalid hex number `0x10g'\n", 1},
      {"section-start without =", {"--section-start", ".text", "x.o"}, "",
       "vinder: invalid argument to option \"--section-start\"\n", 1},
      {"section-start empty", {"--section-start", "=0x10", "x.o"}, "",
       "vinder: missing argument(s) to option \"--section-start\"\n", 1},
      {"-G with junk", {"-G", "8x", "x.o"}, "", "vinder: invalid number `8x'\n", 1},
      {"missing file", {"nosuch.o"}, "", "vinder: nosuch.o: No such file: No such file or directory\n", 1},
      {"missing library", {"-lfoo"}, "", "vinder: cannot find -lfoo\n", 1},
      {"rpath joined by a comma", {"-rpath,/x", "x.o"}, "", "vinder: bad -rpath option\n", 1},
      // Accepted silently: the first failure is the missing input.
      {"accepted -z forms", {"-z", "max-page-size=0x1000", "-z", "nosuchword", "nosuch.o"}, "",
       "vinder: nosuch.o: No such file: No such file or directory\n", 1},
      {"-omagic is -o magic", {"-omagic", "nosuch.o"}, "",
       "vinder: nosuch.o: No such file: No such file or directory\n", 1},
  });
}

// A table of help rows: forms, the column-30 layout, the break after wide forms, and the
// lists after the table.
TEST(VinderDriver, HelpText) {
  RunResult r = run_vinder({"--help"});
  EXPECT_EQ(r.status, 0);
  const char* rows[] = {
      "Usage: vinder [options] file...\nOptions:\n"
      "  -a KEYWORD                  Shared library control for HP/UX compatibility\n"
      "  -A ARCH, --architecture ARCH\n"
      "                              Set architecture\n",
      "  -d, -dc, -dp                Force common symbols to be defined\n",
      "  -e ADDRESS, --entry ADDRESS Set start address\n",
      "  -EB                         Link big-endian objects\n",
      "  --sysroot=<DIRECTORY>       Override the default sysroot location\n",
      "  -N, --omagic                Do not page align data, do not make text readonly\n",
      "  -r, -i, --relocatable       Generate relocatable output\n",
      "  -(, --start-group           Start a group\n",
      "  -Bdynamic, -dy, -call_shared\n                              Link against shared libraries\n",
      "  --noinhibit-exec            Create an output file even if errors occur\n"
      "  -nostdlib                   Only use library directories specified on\n"
      "                                the command line\n",
      "  --sort-common               Sort common symbols by size\n  --sort-section",
      "  --verbose                   Output lots of information during link\n  --version-script",
      "  --no-poison-system-directories\n"
      "                              Do not warn for -L options using system directories\n"
      "  @FILE                       Read options from FILE\n"
      "vinder: supported targets: elf32-i386 a.out-i386-linux",
      "\nvinder: supported emulations: elf_i386 i386linux\n"
      "vinder: emulation specific options:\nelf_i386: \n"
      "  --build-id[=STYLE]          Generate build ID note\n",
      "  -z origin                   Mark object requiring immediate $ORIGIN\n"
      "                                processing at runtime\n",
      "  -z common-page-size=SIZE    Set common page size to SIZE\n"
      "  -z KEYWORD                  Ignored for Solaris compatibility\n\nReport bugs to ",
  };
  for (const char* row : rows) EXPECT_NE(r.out.find(row), std::string::npos) << row;
  // Rows of the hidden class are left out.
  EXPECT_EQ(r.out.find("noinhibit_exec"), std::string::npos);
  EXPECT_EQ(r.out.find("sort_common"), std::string::npos);
  EXPECT_EQ(r.out.find("dll-verbose"), std::string::npos);
  EXPECT_EQ(r.out.find("vxworks"), std::string::npos);
}

TEST(VinderDriver, LibrarySearch) {
  ScratchDir dir;
  mkdir(dir.file("a").c_str(), 0755);
  mkdir(dir.file("b").c_str(), 0755);
  mkdir(dir.file("root").c_str(), 0755);
  mkdir(dir.file("root/lib").c_str(), 0755);
  write_file(dir.file("a/libfoo.so"), read_file(fixture("vinder_lib64.so")));
  write_file(dir.file("b/libfoo.so"), read_file(fixture("vinder_lib32.so")));
  write_file(dir.file("b/libfoo.a"), read_file(fixture("vinder_start")));
  write_file(dir.file("root/lib/libbar.a"), read_file(fixture("vinder_start")));
  std::string a = dir.file("a"), b = dir.file("b");

  // A 64-bit library is skipped and the search goes on; lib%s.so comes before lib%s.a.
  RunResult r = run_vinder({"--verbose", "-L" + a, "-L" + b, "-lfoo"}, dir.path());
  EXPECT_NE(r.out.find("attempt to open " + a + "/libfoo.so succeeded\n"), std::string::npos);
  EXPECT_NE(r.out.find("attempt to open " + b + "/libfoo.so succeeded\n"), std::string::npos);
  EXPECT_EQ(r.out.find(b + "/libfoo.a"), std::string::npos);
  EXPECT_NE(r.err.find("vinder: skipping incompatible " + a +
                       "/libfoo.so when searching for -lfoo\n"),
            std::string::npos);

  // -Bstatic searches only archives; a failed candidate is reported.
  r = run_vinder({"--verbose", "-Bstatic", "-L" + a, "-L" + b, "-lfoo"}, dir.path());
  EXPECT_NE(r.out.find("attempt to open " + a + "/libfoo.a failed\n"
                       "attempt to open " + b + "/libfoo.a succeeded\n"),
            std::string::npos);
  EXPECT_EQ(r.out.find("libfoo.so"), std::string::npos);

  // -L=DIR is under the sysroot.
  r = run_vinder({"--verbose", "--sysroot=" + dir.file("root"), "-L=/lib", "-lbar"}, dir.path());
  EXPECT_NE(r.out.find("attempt to open " + dir.file("root") + "/lib/libbar.a succeeded\n"),
            std::string::npos);

  // --no-warn-search-mismatch keeps the skip quiet.
  r = run_vinder({"--no-warn-search-mismatch", "-L" + a, "-lfoo"}, dir.path());
  EXPECT_EQ(r.err, "vinder: cannot find -lfoo\n");
  EXPECT_EQ(r.status, 1);
}

TEST(VinderDriver, ResponseFiles) {
  ScratchDir dir;
  dir.write("opts", "-m486 -t\nnosuch.o\n");
  dir.write("self", "@self -t nosuch.o\n");
  RunResult r = run_vinder({"@opts"}, dir.path());
  EXPECT_EQ(r.out, "vinder: mode elf_i386\n");
  EXPECT_EQ(r.err, "vinder: nosuch.o: No such file: No such file or directory\n");
  // A file that names itself stops expanding; the argument left as it is is a missing file.
  r = run_vinder({"@self"}, dir.path());
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find("vinder: @self: No such file: No such file or directory\n"), std::string::npos);
  EXPECT_FALSE(r.signaled);
}

TEST(VinderDriver, FailedLinkLeavesNoOutput) {
  ScratchDir dir;
  RunResult r = run_vinder({"-o", "out", fixture("vinder_start"), "-lnosuch"}, dir.path());
  EXPECT_EQ(r.status, 1);
  EXPECT_FALSE(exists(dir.file("out")));
}

}  // namespace

// A finished program gets execute bits when it is a regular file; an output that is a
// device keeps the mode the system gave it.
TEST(VinderDriver, ExecuteBitsOnlyForRegularFiles) {
  ScratchDir dir;
  RunResult r = run_vinder({"-o", "prog", fixture("vinder_start")}, dir.path());
  ASSERT_EQ(r.status, 0) << r.err;
  struct stat st;
  ASSERT_EQ(stat(dir.file("prog").c_str(), &st), 0);
  EXPECT_NE(st.st_mode & 0100, 0u);

  struct stat before, after;
  ASSERT_EQ(stat("/dev/null", &before), 0);
  r = run_vinder({"-o", "/dev/null", fixture("vinder_start")}, dir.path());
  EXPECT_EQ(r.status, 0) << r.err;
  ASSERT_EQ(stat("/dev/null", &after), 0);
  EXPECT_TRUE(S_ISCHR(after.st_mode));
  EXPECT_EQ(after.st_mode, before.st_mode);
}
