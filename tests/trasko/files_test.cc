// trasko and strip on whole files: archives member by member (order, index, two members
// of one name, members that are not objects, unsafe member names, the machine's libc.a),
// and in-place runs that keep the file: a second name, a hard link, a symbolic link, and
// fatal exits that leave the input whole and no temporary file or directory.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <sstream>

#include "tests/trasko/trasko_run.h"

using namespace trasko_test;

namespace {

// The member names of an archive, one a line, by ar_tool.py.
std::string member_names(const ScratchDir& dir, const std::string& archive) {
  std::istringstream in(ar_tool(dir, {"members", archive}));
  std::string out;
  for (std::string line; std::getline(in, line);) out += line.substr(0, line.find(' ')) + "\n";
  return out;
}

void put_archive(const ScratchDir& dir) {
  put_fixture(dir, "trasko_sections.o", "a.o");
  put_fixture(dir, "trasko_prog.o", "b.o");
  dir.write("x.txt", "some text\n");
  ar_tool(dir, {"write", "lib.a", "a.o=a.o", "x.txt=x.txt:640", "b.o=b.o", "a.o=b.o"});
}

TEST(TraskoFiles, ArchivesMemberByMember) {
  ScratchDir dir;
  put_archive(dir);
  expect_run(dir, "trasko", {"--strip-debug", "lib.a", "out.a"}, "",
             "trasko: Unable to recognise the format of the input file `lib.a(x.txt)'\n", 0);
  EXPECT_EQ(member_names(dir, "out.a"), "a.o\nx.txt\nb.o\na.o\n");
  EXPECT_EQ(ar_tool(dir, {"index", "out.a"}), "\n");
  // The text member is copied byte for byte; the objects lost their debugging sections.
  RunResult printed = lister_test::run_tool("bundo", {"p", "out.a", "x.txt"}, "", dir.path());
  EXPECT_EQ(printed.out, "some text\n");
  RunResult extracted = lister_test::run_tool("bundo", {"xN", "2", "out.a", "a.o"}, "", dir.path());
  ASSERT_EQ(extracted.status, 0);
  EXPECT_FALSE(has_section_starting(sections(dir.file("a.o")), ".debug_"));
  EXPECT_TRUE(has_section_starting(sections(dir.file("a.o")), ".text "));
  EXPECT_TRUE(temporary_files(dir.path()).empty());

  // An index is kept when the input has one; strip rewrites the archive in place.
  ASSERT_EQ(lister_test::run_tool("sorvel", {"lib.a"}, "", dir.path()).status, 0);
  expect_run(dir, "strip", {"-g", "lib.a"}, "", "strip: Unable to recognise the format of the input file `lib.a(x.txt)'\n", 0);
  EXPECT_EQ(member_names(dir, "lib.a"), "a.o\nx.txt\nb.o\na.o\n");
  EXPECT_EQ(ar_tool(dir, {"index", "lib.a"}), ar_tool(dir, {"defined", "lib.a"}));
  EXPECT_NE(ar_tool(dir, {"index", "lib.a"}), "\n");
  EXPECT_TRUE(temporary_files(dir.path()).empty());
  // Members of COMDAT groups keep their groups.
  put_fixture(dir, "trasko_inline.o", "inline.o");
  expect_run(dir, "trasko", {"inline.o", "inline2.o"}, "", "", 0);
  EXPECT_EQ(elflint(dir.file("inline2.o")), "");
  // The template's relocations stay in its group.
  std::string groups = readobj_text("--section-groups", dir.file("inline2.o"));
  EXPECT_NE(groups.find(".rel.text._Z6thriceIiET_S0_ ("), std::string::npos) << groups;
  // The library names a group section by its signature.
  EXPECT_TRUE(contains(sections(dir.file("inline2.o")), "_Z5twicei SHT_GROUP"));
}

TEST(TraskoFiles, GroupsOfRemovedSectionsGoWithThem) {
  ScratchDir dir;
  put_fixture(dir, "trasko_type_units.o", "in.o");
  auto groups = [](const std::string& path) {
    std::vector<std::string> list = sections(path);
    return std::count_if(list.begin(), list.end(),
                         [](const std::string& s) { return s.find(" SHT_GROUP") != std::string::npos; });
  };
  ASSERT_EQ(groups(dir.file("in.o")), 2);
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{"-g", "-o", "out.o", "in.o"}, {"--strip-unneeded", "-o", "out.o", "in.o"}}) {
    SCOPED_TRACE(args[0]);
    expect_run(dir, "strip", args, "", "", 0);
    // The type units' groups are gone with their sections; the code's group stays whole.
    EXPECT_EQ(groups(dir.file("out.o")), 1);
    EXPECT_TRUE(contains(sections(dir.file("out.o")), "_ZNK5point3sumEv SHT_GROUP"));
    EXPECT_EQ(elflint(dir.file("out.o")), "");
  }
}

TEST(TraskoFiles, UnsafeMemberNames) {
  for (const char* name : {"../x.o", "/abs.o", "sub/../../y.o"}) {
    SCOPED_TRACE(name);
    ScratchDir dir;
    put_archive(dir);
    ar_tool(dir, {"write", "bad.a", "a.o=a.o", std::string(name) + "=b.o"});
    const std::string before = dir.read("bad.a");
    expect_run(dir, "trasko", {"bad.a", "out.a"}, "",
               std::string("trasko: not copying member `") + name + "': its name leaves the archive's directory\n", 1);
    EXPECT_NE(access(dir.file("out.a").c_str(), F_OK), 0);
    expect_run(dir, "strip", {"bad.a"}, "",
               std::string("strip: not copying member `") + name + "': its name leaves the archive's directory\n", 1);
    EXPECT_EQ(dir.read("bad.a"), before);
    EXPECT_TRUE(temporary_files(dir.path()).empty());
    EXPECT_NE(access(dir.file("x.o").c_str(), F_OK), 0);
  }
}

TEST(TraskoFiles, LibcMembers) {
  const char* libc = "/usr/lib32/libc.a";
  if (access(libc, R_OK) != 0) GTEST_SKIP();
  ScratchDir dir;
  // Its objects use relocation types newer than the library's table, which it reports
  // (see the README); the archive's order, names and index are the subject here.
  RunResult r = lister_test::run_tool("strip", {"--strip-debug", "-o", "libc.a", libc}, "", dir.path());
  ASSERT_EQ(r.status, 0) << r.err.substr(0, 2000);
  EXPECT_EQ(member_names(dir, "libc.a"), member_names(dir, libc));
  EXPECT_EQ(ar_tool(dir, {"index", "libc.a"}), ar_tool(dir, {"index", libc}));
}

TEST(TraskoFiles, InPlaceKeepsTheFile) {
  ScratchDir dir;
  std::string prog = put_fixture(dir, "trasko_prog", "prog");
  // A second name for the same file is written through a temporary file.
  expect_run(dir, "trasko", {"--strip-debug", "prog", "./prog"}, "", "", 0);
  EXPECT_FALSE(has_section_starting(sections(prog), ".debug_"));
  EXPECT_EQ(run_program(prog), "result 42\n");
  // A hard link: both names see the new contents, as one file.
  put_fixture(dir, "trasko_prog", "prog");
  ASSERT_EQ(link(prog.c_str(), dir.file("other").c_str()), 0);
  expect_run(dir, "trasko", {"-g", "other", "prog"}, "", "", 0);
  struct stat a, b;
  ASSERT_EQ(stat(prog.c_str(), &a), 0);
  ASSERT_EQ(stat(dir.file("other").c_str(), &b), 0);
  EXPECT_EQ(a.st_ino, b.st_ino);
  EXPECT_FALSE(has_section_starting(sections(dir.file("other")), ".debug_"));
  expect_run(dir, "strip", {"other"}, "", "", 0);
  ASSERT_EQ(stat(prog.c_str(), &a), 0);
  EXPECT_EQ(a.st_nlink, 2u);
  EXPECT_FALSE(has_section_starting(sections(prog), ".symtab "));
  EXPECT_EQ(run_program(prog), "result 42\n");
  // A symbolic link stays a link.
  put_fixture(dir, "trasko_prog", "target");
  ASSERT_EQ(symlink("target", dir.file("link").c_str()), 0);
  expect_run(dir, "strip", {"link"}, "", "", 0);
  ASSERT_EQ(lstat(dir.file("link").c_str(), &a), 0);
  EXPECT_TRUE(S_ISLNK(a.st_mode));
  EXPECT_FALSE(has_section_starting(sections(dir.file("target")), ".symtab "));
  EXPECT_TRUE(temporary_files(dir.path()).empty());
}

TEST(TraskoFiles, DamagedSectionSize) {
  ScratchDir dir;
  dir.write("big.o", lister_test::with_section_size(lister_test::fixture_bytes("trasko_sections.o"), ".sec1", 0xfffffff0u));
  expect_run(dir, "trasko", {"big.o", "out.o"}, "", "trasko: big.o: File truncated\n", 1);
  EXPECT_NE(access(dir.file("out.o").c_str(), F_OK), 0);
  const std::string before = dir.read("big.o");
  expect_run(dir, "strip", {"big.o"}, "", "strip: big.o: File truncated\n", 1);
  EXPECT_EQ(dir.read("big.o"), before);
  EXPECT_TRUE(temporary_files(dir.path()).empty());
}

// Exhausted memory ends strip, trasko and vinder with the out-of-memory report and status
// 1, never an uncaught exception, and leaves no output: a 64 MB section (of a sparse file)
// copied or linked under a 60 MB address-space limit.
TEST(TraskoFiles, ExhaustedMemoryEndsWithTheReport) {
#if defined(__has_feature)
#if __has_feature(address_sanitizer)
  GTEST_SKIP() << "a limit on the address space keeps the sanitizer's run time from starting";
#endif
#endif
  constexpr uint32_t size = 64u << 20;
  ScratchDir dir;
  std::string path = dir.write("big.o", lister_test::with_section_size(lister_test::fixture_bytes("trasko_sections.o"), ".sec1", size));
  ASSERT_EQ(truncate(path.c_str(), off_t{size} + 0x10000), 0);
  const struct {
    const char* tool;
    std::vector<std::string> args;
  } cases[] = {{"trasko", {"big.o", "out.o"}}, {"strip", {"big.o", "-o", "out.o"}},
               {"vinder", {"-r", "-o", "out.o", "big.o"}}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.tool);
    std::string program = ixo::test::program_path(c.tool);
    RunResult r = ixo::test::run(
        {.program = program, .args = c.args, .cwd = dir.path(), .address_space_kb = 60000});
    EXPECT_EQ(r.status, 1);
    EXPECT_FALSE(r.signaled);
    EXPECT_EQ(r.err.rfind("\n" + program + ": out of memory allocating " + std::to_string(size) +
                              " bytes after a total of ", 0),
              0u)
        << r.err;
    EXPECT_NE(access(dir.file("out.o").c_str(), F_OK), 0);
    EXPECT_TRUE(temporary_files(dir.path()).empty());
  }
}

TEST(TraskoFiles, TruncatedArchive) {
  ScratchDir dir;
  put_fixture(dir, "trasko_sections.o", "a.o");
  put_fixture(dir, "trasko_prog.o", "b.o");
  ar_tool(dir, {"write", "lib.a", "a.o=a.o", "b.o=b.o"});
  // The last member's header promises more bytes than the file holds.
  const std::string whole = dir.read("lib.a");
  const std::string cut = whole.substr(0, whole.size() - 10);
  dir.write("cut.a", cut);
  expect_run(dir, "trasko", {"cut.a", "out.a"}, "", "trasko: cut.a: Malformed archive\n", 1);
  EXPECT_NE(access(dir.file("out.a").c_str(), F_OK), 0);
  expect_run(dir, "strip", {"-g", "cut.a"}, "", "strip: cut.a: Malformed archive\n", 1);
  EXPECT_EQ(dir.read("cut.a"), cut);
  EXPECT_TRUE(temporary_files(dir.path()).empty());
}

// The program headers of an ELF32 file: type, offset, address, file and memory sizes, flags.
struct ProgramHeader {
  uint32_t type, offset, vaddr, filesz, memsz, flags;
};

std::vector<ProgramHeader> program_headers(const std::string& elf) {
  std::vector<ProgramHeader> out;
  auto get = [&](size_t at, size_t n) { return lister_test::le_field(elf, at, n); };
  uint32_t phoff = get(0x1c, 4), phentsize = get(0x2a, 2), phnum = get(0x2c, 2);
  for (uint32_t i = 0; i < phnum; ++i) {
    size_t h = phoff + i * phentsize;
    out.push_back({get(h, 4), get(h + 4, 4), get(h + 8, 4), get(h + 16, 4), get(h + 20, 4), get(h + 24, 4)});
  }
  return out;
}

TEST(TraskoFiles, CoreFileKeepsNotesAndMemory) {
  ScratchDir dir;
  ASSERT_TRUE(ixo::test::run_to_core(dir, ixo::test::fixture_path("trasko_crash"), "trasko_crash"));
  if (access(dir.file("core").c_str(), R_OK) != 0) GTEST_SKIP() << "the kernel wrote no core file here";
  expect_run(dir, "trasko", {"core", "copy"}, "", "", 0);
  const std::string in = dir.read("core"), out = dir.read("copy");
  std::vector<ProgramHeader> before = program_headers(in), after = program_headers(out);
  ASSERT_EQ(after.size(), before.size());
  // Every segment keeps its address and sizes (also the mappings the kernel did not dump),
  // and the bytes in the file (the notes with the registers, the dumped memory) stay.
  unsigned with_contents = 0;
  for (size_t i = 0; i < before.size(); ++i) {
    const ProgramHeader &b = before[i], &a = after[i];
    SCOPED_TRACE(i);
    EXPECT_EQ(a.type, b.type);
    EXPECT_EQ(a.vaddr, b.vaddr);
    EXPECT_EQ(a.memsz, b.memsz);
    EXPECT_EQ(a.flags, b.flags);
    ASSERT_EQ(a.filesz, b.filesz);
    if (b.filesz == 0) continue;
    ++with_contents;
    ASSERT_LE(static_cast<size_t>(a.offset) + a.filesz, out.size());
    EXPECT_TRUE(in.compare(b.offset, b.filesz, out, a.offset, a.filesz) == 0);
  }
  EXPECT_GT(with_contents, 2u);
}

TEST(TraskoFiles, FatalExitsLeaveNothing) {
  ScratchDir dir;
  put_archive(dir);
  put_fixture(dir, "trasko_sections.o", "s.o");
  const std::string object = dir.read("s.o"), archive = dir.read("lib.a");
  struct Case {
    std::string tool;
    std::vector<std::string> args;
    std::string err;
  };
  const Case cases[] = {
      {"trasko", {"--reverse-bytes", "4", "s.o"},
       "trasko: cannot reverse bytes: length of section .sec2 must be evenly divisible by 4\n"},
      {"trasko", {"--reverse-bytes", "4", "lib.a"},
       "trasko: cannot reverse bytes: length of section .sec2 must be evenly divisible by 4\n"},
      {"trasko", {"--reverse-bytes", "4", "lib.a", "out.a"},
       "trasko: cannot reverse bytes: length of section .sec2 must be evenly divisible by 4\n"},
      {"trasko", {"-O", "elf32-big", "s.o"}, "trasko: Unable to change endianness of input file(s)\n"},
      {"strip", {"-N", "data_symbol", "s.o"}, "strip: not stripping symbol `data_symbol' because it is named in a relocation\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args[0] + " " + c.args.back());
    RunResult r = run(dir, c.tool, c.args);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, c.err);
    EXPECT_EQ(dir.read("s.o"), object);
    EXPECT_EQ(dir.read("lib.a"), archive);
    EXPECT_NE(access(dir.file("out.a").c_str(), F_OK), 0);
    EXPECT_TRUE(temporary_files(dir.path()).empty());
  }
}

}  // namespace

// A copy that fails before it opens its output (a missing input, a response file that
// does not exist, an input that is no object) leaves a file of the output's name as it
// was; one that fails after it wrote the output removes what it wrote.
TEST(TraskoFiles, FailedCopyKeepsAFileItNeverWrote) {
  ScratchDir dir;
  put_fixture(dir, "trasko_sections.o", "s.o");
  dir.write("x.txt", "some text\n");
  const std::string victim = "the user's own file\n";
  const std::vector<std::string> cases[] = {
      {"trasko", "nosuch.o", "victim.o"},
      {"trasko", "@nosuchfile", "victim.o"},
      {"trasko", "x.txt", "victim.o"},
      {"strip", "-o", "victim.o", "nosuch.o"},
      {"strip", "-o", "victim.o", "x.txt"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c[0] + " " + c[1]);
    dir.write("victim.o", victim);
    RunResult r = run(dir, c[0], std::vector<std::string>(c.begin() + 1, c.end()));
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err, "");
    EXPECT_EQ(dir.read("victim.o"), victim);
  }
  dir.write("victim.o", victim);
  RunResult r = run(dir, "trasko", {"--reverse-bytes", "4", "s.o", "victim.o"});
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(access(dir.file("victim.o").c_str(), F_OK), 0);
  EXPECT_TRUE(temporary_files(dir.path()).empty());
}
