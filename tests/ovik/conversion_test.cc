// trasko --debugging: the stabs of an object read into the debugging model and written
// back, checked by reading the copy with ovik -g beside the original.
#include <fstream>
#include <string>

#include "tests/ovik/ovik_run.h"

using namespace ovik_test;
using ixo::test::RunResult;
using ixo::test::ScratchDir;

namespace {

RunResult run_trasko(const ScratchDir& dir, const std::vector<std::string>& args) {
  ixo::test::RunSpec spec;
  spec.program = ixo::test::program_path("trasko");
  spec.argv0 = "trasko";
  spec.args = args;
  spec.cwd = dir.path();
  return ixo::test::run(spec);
}

// ovik -g's listing after its file-format header, which names the file.
std::string listing(const ScratchDir& dir, const std::string& name) {
  RunResult r = run_ovik({"-g", name}, dir.path());
  EXPECT_EQ(r.status, 0) << r.err;
  std::string header = "\n" + name + ":     file format elf32-i386\n\n";
  EXPECT_EQ(r.out.compare(0, header.size(), header), 0) << r.out;
  return r.out.substr(header.size());
}

// Copies the fixture to s.o in the directory and converts it into s2.o.
void convert(const ScratchDir& dir, const std::string& fixture_name) {
  dir.write("s.o", ixo::test::read_file(fixture(fixture_name)));
  RunResult copy = run_trasko(dir, {"--debugging", "s.o", "s2.o"});
  ASSERT_EQ(copy.status, 0) << copy.err;
}

TEST(DebuggingConversion, RoundTrips) {
  for (const char* name : {"ovik_stabs_unit", "ovik_stabs_tags"}) {
    SCOPED_TRACE(name);
    ScratchDir dir;
    convert(dir, name);
    // The copy's unit is named after the output and holds the original unit as a source.
    EXPECT_EQ(listing(dir, "s2.o"), "s2.o:\n " + listing(dir, "s.o"));
    RunResult headers = run_ovik({"-h", "s2.o"}, dir.path());
    size_t stab = headers.out.find(" .stab ");
    ASSERT_NE(stab, std::string::npos) << headers.out;
    EXPECT_NE(headers.out.find("2**2\n                  CONTENTS, READONLY, DEBUGGING", stab),
              std::string::npos)
        << headers.out;
  }
  // Types written under numbers of the writer's own: header files' types shared by number,
  // members' sizes filled in, a class holding its own virtual-table pointer.
  ScratchDir dir;
  convert(dir, "ovik_stabs_types");
  RunResult r = run_ovik({"-g", "s2.o"}, dir.path());
  EXPECT_EQ(r.err, "");
  for (const char* text : {"class A { /* size 4 vtable self  id 2 */\n",
                           "int (*parr)[10] /* 0x0 */;\n", "struct undone /* id 3 */ ue /* 0x10 */;\n",
                           " h.h:\ntypedef again hint;\n"})
    EXPECT_NE(r.out.find(text), std::string::npos) << text << r.out;
}

TEST(DebuggingConversion, InPlaceAndUnwritableFormats) {
  ScratchDir dir;
  dir.write("s.o", ixo::test::read_file(fixture("ovik_stabs_unit")));
  RunResult copy = run_trasko(dir, {"--debugging", "s.o"});
  ASSERT_EQ(copy.status, 0) << copy.err;
  EXPECT_EQ(listing(dir, "s.o").compare(0, 16, "s.o:\n /src/a.c:\n"), 0);

  RunResult raw = run_trasko(dir, {"--debugging", "-O", "binary", "s.o", "s.bin"});
  EXPECT_EQ(raw.status, 1);
  EXPECT_EQ(raw.err, "trasko: s.bin: don't know how to write debugging information for binary\n");
  EXPECT_FALSE(std::ifstream(dir.file("s.bin")).good());
}

}  // namespace
