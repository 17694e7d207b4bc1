// Separate debug files of stripped programs, split with the project's trasko and strip:
// the build-id paths and their check, and the debug-link candidates with their CRC.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdio>
#include <string>

#include "tests/dorv/dorv_run.h"

using namespace ixo::test;

namespace {

// The address after "0x" is left out of the fragment, so the text matches wherever the function
// lies. The file and line in kFoundLine are what show that line information was read.
const char kFound[] = "Breakpoint 1 at 0x";
const char kFoundLine[] = "debug_prog.c, line 3.";
const char kNotFound[] = "Function \"debug_func\" not defined.\n";

// ASSERT_EQ returns only from this void function: a failing tool marks the test as failed, but the
// caller still goes on to its next step.
void tool(const std::string& name, const std::vector<std::string>& args) {
  RunResult r = run({program_path(name), args});
  ASSERT_EQ(r.status, 0) << name << ": " << r.err;
}

// Copies FIXTURE to DIR/bin/prog, takes its debugging information into DIR/bin/prog.debug
// and strips the program; with LINK, the program gets a debug link to that file.
void split(const ScratchDir& dir, const std::string& fixture, bool link) {
  std::string prog = dir.write("bin/prog", read_file(fixture_path(fixture)), 0755);
  // The debugging information has to be taken out before strip removes it. The link comes last
  // because it records the CRC of prog.debug as it is then; a case may move that file afterwards,
  // but changing its bytes breaks the match.
  tool("trasko", {"--only-keep-debug", prog, prog + ".debug"});
  tool("strip", {"--strip-all", prog});
  if (link) tool("trasko", {"--add-rez-debuglink=" + prog + ".debug", prog});
}

// Both paths are relative to the scratch directory. The contents are read before anything is
// written, and the old file is removed so that it cannot be found at its first place.
void move(const ScratchDir& dir, const std::string& from, const std::string& to) {
  std::string contents = dir.read(from);
  dir.write(to, contents);
  std::remove(dir.file(from).c_str());
}

// The program is loaded by a "file" command rather than as an argument, so that the debug-file
// directory and SETTINGS are in force when its debug file is searched for.
RunResult load(const ScratchDir& dir, std::vector<std::string> settings) {
  std::vector<std::string> args = {"-nx", "-batch", "-ex", "set debug-file-directory " + dir.file("dbg")};
  for (const std::string& s : settings) {
    args.push_back("-ex");
    args.push_back(s);
  }
  for (const char* c : {"file {dir}/bin/prog", "break debug_func", "maintenance print objfiles"}) {
    args.push_back("-ex");
    args.push_back(c);
  }
  return run_dorv({"debug file", args}, dir);
}

// Counts headers that follow a newline: 1 means the program alone, 2 the program with its separate
// debug file.
int objfile_count(const std::string& out) {
  int n = 0;
  for (size_t at = out.find("\nObject file "); at != std::string::npos; at = out.find("\nObject file ", at + 1)) n++;
  return n;
}

struct Case {
  // A plain function pointer suffices for `place`, since the lambdas capture nothing and get the
  // directory as their argument.
  const char* name;
  const char* fixture;
  bool link;
  // Moves the debug file (and the like) into place in the scratch directory.
  void (*place)(const ScratchDir& dir);
  bool found;
  // This is all that is expected on stderr, except that check() appends kNotFound when `found` is
  // false.
  const char* warning;  // "{dir}" stands for the scratch directory
  std::vector<std::string> settings = {};
};

void check(const Case& c) {
  SCOPED_TRACE(c.name);
  ScratchDir dir;
  split(dir, c.fixture, c.link);
  c.place(dir);
  RunResult r = load(dir, c.settings);
  std::string warning = c.warning;
  // Replaces every "{dir}", whose length is 5, as the scratch path is known only at run time.
  for (size_t at; (at = warning.find("{dir}")) != std::string::npos;) warning.replace(at, 5, dir.path());
  if (c.found) {
    EXPECT_NE(r.out.find(kFound), std::string::npos) << r.out;
    EXPECT_NE(r.out.find(kFoundLine), std::string::npos) << r.out;
    EXPECT_EQ(r.err, warning);
    EXPECT_EQ(objfile_count(r.out), 2) << r.out;
  } else {
    EXPECT_EQ(r.err, warning + kNotFound);
    EXPECT_EQ(objfile_count(r.out), 1) << r.out;
  }
}

TEST(SeparateDebugFiles, BuildIdPathsAndTheirCheck) {
  const Case cases[] = {
      {"one byte", "debugfile_id1", false, [](const ScratchDir& d) { move(d, "bin/prog.debug", "dbg/.build-id/ab.debug"); },
       true, ""},
      {"two bytes", "debugfile_id2", false,
       [](const ScratchDir& d) { move(d, "bin/prog.debug", "dbg/.build-id/ab/cd.debug"); }, true, ""},
      {"twenty bytes", "debugfile_id20", false,
       [](const ScratchDir& d) {
         // The first byte of the id, 01, names the directory; the other 19 bytes give the 38
         // digits of the file name.
         move(d, "bin/prog.debug", "dbg/.build-id/01/23456789abcdef0123456789abcdef01234567.debug");
       },
       true, ""},
      {"a different id", "debugfile_id1", false,
       [](const ScratchDir& d) {
         // A file with another id is put at the path for id ab. The program has no debug link
         // here, so nothing else can supply the function once this file is skipped.
         std::string other = read_file(fixture_path("debugfile_id2"));
         d.write("dbg/.build-id/ab.debug", other);
       },
       false, "warning: File \"{dir}/dbg/.build-id/ab.debug\" has a different build-id, file skipped\n"},
      {"no id in the file found", "debugfile_id1", false,
       [](const ScratchDir& d) { d.write("dbg/.build-id/ab.debug", read_file(fixture_path("debugfile_plain"))); },
       false, "warning: File \"{dir}/dbg/.build-id/ab.debug\" has no build-id, file skipped\n"},
      // An empty note is no id: the debug link is followed instead.
      {"empty id", "debugfile_id0", true, [](const ScratchDir&) {}, true, ""},
      {"id file that is the program itself", "debugfile_id1", true,
       [](const ScratchDir& d) {
         // mkdir makes one level at a time, so the parent comes first. The symlink leads back to
         // the stripped program, whose id matches but which has no debugging information; after
         // the warning the debug link still finds bin/prog.debug.
         mkdir(d.file("dbg").c_str(), 0755);
         mkdir(d.file("dbg/.build-id").c_str(), 0755);
         symlink(d.file("bin/prog").c_str(), d.file("dbg/.build-id/ab.debug").c_str());
       },
       true, "warning: \"{dir}/bin/prog\": separate debug info file has no debug info\n"},
  };
  for (const Case& c : cases) check(c);
}

// The CRC-32 of debug links.
uint32_t crc32(const std::string& bytes) {
  // Works bit by bit from the low end, with the reversed polynomial, starting from all ones and
  // inverting at the end; empty input gives 0.
  uint32_t c = ~0u;
  for (unsigned char b : bytes) {
    c ^= b;
    for (int k = 0; k < 8; k++) c = (c & 1) ? 0xedb88320u ^ (c >> 1) : c >> 1;
  }
  return ~c;
}

TEST(SeparateDebugFiles, DebugLinkCandidatesAndTheirCrc) {
  // The wrong CRC is refused without a warning, so only the message about the undefined function
  // remains. With the system root set to the scratch directory, that prefix is dropped from the
  // program's directory, leaving dbg/bin instead of dbg followed by the full path.
  const Case cases[] = {
      {"own directory", "debugfile_plain", true, [](const ScratchDir&) {}, true, ""},
      {".debug directory", "debugfile_plain", true,
       [](const ScratchDir& d) { move(d, "bin/prog.debug", "bin/.debug/prog.debug"); }, true, ""},
      {"under the debug-file directory", "debugfile_plain", true,
       [](const ScratchDir& d) { move(d, "bin/prog.debug", "dbg" + d.path() + "/bin/prog.debug"); }, true, ""},
      {"under the debug-file directory for the system root", "debugfile_plain", true,
       [](const ScratchDir& d) { move(d, "bin/prog.debug", "dbg/bin/prog.debug"); }, true, "",
       {"set sysroot {dir}"}},
      {"a wrong CRC", "debugfile_plain", true,
       [](const ScratchDir& d) { d.write("bin/prog.debug", d.read("bin/prog.debug") + "x"); }, false, ""},
      {"a name with a slash", "debugfile_plain", false,
       [](const ScratchDir& d) {
         // The file exists at the linked path and its CRC is right, so the slash in the name is
         // the only ground for refusal.
         std::string debug = d.read("bin/prog.debug");
         d.write("bin/sub/prog.debug", debug);
         // The name has 14 characters; the two zero bytes end it and pad it to 16, as the CRC must
         // start at a multiple of four.
         std::string link = std::string("sub/prog.debug") + '\0' + '\0';
         uint32_t crc = crc32(debug);
         // Stores the CRC low byte first: 0x12345678 becomes 78 56 34 12.
         for (int i = 0; i < 4; i++) link += static_cast<char>(crc >> (8 * i));
         std::string section = d.write("link.bin", link);
         tool("trasko", {"--add-section", ".rez_debuglink=" + section, d.file("bin/prog")});
         std::remove(d.file("bin/prog.debug").c_str());
       },
       false, ""},
  };
  for (const Case& c : cases) check(c);
}

TEST(SeparateDebugFiles, FileWithDebugInformationGetsNone) {
  ScratchDir dir;
  std::string prog = dir.write("bin/prog", read_file(fixture_path("debugfile_plain")), 0755);
  tool("trasko", {"--only-keep-debug", prog, prog + ".debug"});
  // The program is not stripped, and its link is valid. The count of 1 below shows that the linked
  // file is not loaded when the program has its own debugging information.
  tool("trasko", {"--add-rez-debuglink=" + prog + ".debug", prog});
  RunResult r = load(dir, {});
  EXPECT_NE(r.out.find(kFoundLine), std::string::npos) << r.out;
  EXPECT_EQ(objfile_count(r.out), 1) << r.out;
  EXPECT_EQ(r.err, "");
}

}  // namespace
