// How the symbols of shared objects meet those of the program's objects: a common
// against a library's initialised variable, a hidden reference against a library's
// definition, libraries linked only as needed, libraries reached only through another
// library's needs, the archive members a common pulls in, and thread-local commons.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/vinder/dynamic_readers.h"
#include "tests/vinder/foo_library.h"
#include "tests/vinder/vinder_run.h"

using namespace ixo::test;
using namespace vinder_test;

namespace {

// A program that exits with the value of its common `foovar`.
const char kCommonProgram[] = R"(
	.comm foovar,4,4
	.text
	.globl _start
_start:
	movl foovar, %ebx
	movl $1, %eax
	int $0x80
)";

std::string relocations(const std::string& path) { return readobj({"-r", path}); }

// A common in the program gives way to the library's initialised definition, whichever
// comes first: the program gets a copy of it, with the library's value 1.
TEST(VinderSymbolAdd, CommonMeetsLibrarysInitialisedVariable) {
  ScratchDir dir;
  std::string lib = make_library(dir, "libfoo");
  std::string main = assemble(dir, "main", kCommonProgram);
  for (bool lib_first : {false, true}) {
    SCOPED_TRACE(lib_first);
    std::vector<std::string> inputs = lib_first ? std::vector<std::string>{lib, main}
                                                : std::vector<std::string>{main, lib};
    std::vector<std::string> args = {"-rpath", dir.path(), "-o", dir.file("prog")};
    args.insert(args.end(), inputs.begin(), inputs.end());
    RunResult r = run_vinder(args);
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_NE(relocations(dir.file("prog")).find("R_386_COPY foovar"), std::string::npos);
    EXPECT_EQ(run_program(dir.file("prog"), {}).status, 1);
  }
  // Position-independent code that took its common for its own and reaches it relative
  // to the GOT cannot reach the library's variable: the link is refused.
  std::string pic = assemble(dir, "pic", R"(
	.comm foovar,4,4
	.text
	.globl _start
_start:
	movl foovar@GOTOFF(%ebx), %eax
	ret
)");
  RunResult r = run_vinder({"-pie", "-o", dir.file("pie"), pic, lib});
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find("pic.o: relocation R_386_GOTOFF against `foovar', which a shared object defines, "
                       "cannot be resolved in this output"),
            std::string::npos)
      << r.err;
  EXPECT_NE(run_program("/usr/bin/test", {"-e", dir.file("pie")}).status, 0);
}

// A hidden reference may not be met by a library's definition: the link fails as it
// does without the library. A hidden definition stays the program's own and is not
// exported for the library.
TEST(VinderSymbolAdd, HiddenSymbolsAndLibraryDefinitions) {
  ScratchDir dir;
  std::string lib = make_library(dir, "libfoo");
  std::string ref = assemble(dir, "ref", R"(
	.hidden foo
	.text
	.globl _start
_start:
	call foo
	movl $1, %eax
	int $0x80
)");
  for (const std::vector<std::string>& inputs :
       std::vector<std::vector<std::string>>{{ref}, {ref, lib}, {lib, ref}}) {
    SCOPED_TRACE(inputs.size() == 1 ? "alone" : inputs[0] == lib ? "library first" : "library last");
    std::vector<std::string> args = {"-o", dir.file("prog")};
    args.insert(args.end(), inputs.begin(), inputs.end());
    RunResult r = run_vinder(args);
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("prog: hidden symbol `foo' isn't defined"), std::string::npos) << r.err;
  }
  std::string def = assemble(dir, "def", R"(
	.text
	.globl foo
	.hidden foo
	.type foo,@function
foo:	movl $7, %ebx
	ret
	.globl _start
_start:
	call foo
	movl $1, %eax
	int $0x80
)");
  for (bool lib_first : {false, true}) {
    SCOPED_TRACE(lib_first);
    std::vector<std::string> args = {"-rpath", dir.path(), "-o", dir.file("prog")};
    if (lib_first) args.insert(args.end(), {lib, def});
    else args.insert(args.end(), {def, lib});
    RunResult r = run_vinder(args);
    ASSERT_EQ(r.status, 0) << r.err;
    for (const std::string& s : dynamic_symbols(dir.file("prog"))) EXPECT_NE(s.rfind("foo ", 0), 0u) << s;
    EXPECT_EQ(record_named(readobj({"--symbols", dir.file("prog")}), "Symbol", "foo")["Binding"],
              "Local (0x0)");
    EXPECT_EQ(run_program(dir.file("prog"), {}).status, 7);
  }
}

// A library linked as needed is needed when, at the time it is read, one of its
// definitions serves a reference of the objects before it; otherwise it leaves nothing
// behind: a later reference is undefined, or is met by an archive member, with no
// NEEDED entry for the library. Named again without --as-needed, it is read again.
TEST(VinderSymbolAdd, AsNeededLibraryIsDecidedWhenRead) {
  ScratchDir dir;
  std::string lib = make_library(dir, "libfoo");
  std::string main = fixture("vinder_use_foo");
  std::string member = assemble(dir, "sfoo", ".text\n.globl foo\n.type foo,@function\nfoo: movl $3, %eax\nret\n");
  std::string archive = dir.file("libsfoo.a");
  ASSERT_EQ(run_program(program_path("bundo"), {"rcs", archive, member}).status, 0);
  std::string prog = dir.file("prog");

  RunResult r = run_vinder({"-o", prog, "--as-needed", lib, main});
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find("undefined reference to `foo'"), std::string::npos) << r.err;

  r = run_vinder({"-o", prog, "--as-needed", lib, main, archive});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(needed(prog), std::vector<std::string>{});
  EXPECT_EQ(run_program(prog, {}).status, 3);

  for (const std::vector<std::string>& order :
       std::vector<std::vector<std::string>>{{main, "--as-needed", lib}, {"--as-needed", lib, "--no-as-needed", lib, main}}) {
    std::vector<std::string> args = {"-rpath", dir.path(), "-o", prog};
    args.insert(args.end(), order.begin(), order.end());
    r = run_vinder(args);
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(needed(prog), std::vector<std::string>{"libfoo.so"});
  }
}

// A library linked as needed that a protected definition of the program meets records
// that definition as dynamic; taken out again, it gives back the name's use in the
// dynamic strings once. Its 5000 symbols grow the table past its first size, which
// rebuilds the chains: `y1740` then comes before `foo` in foo's chain while lying in
// another bucket of the table as it was saved.
TEST(VinderSymbolAdd, UnneededLibraryThatGrewTheTable) {
  ScratchDir dir;
  std::string source = ".text\n";
  for (int i = 0; i < 5000; ++i) source += ".globl s" + std::to_string(i) + "\ns" + std::to_string(i) + ": ret\n";
  source += ".globl foo\n.type foo,@function\nfoo: ret\n";
  std::string lib = make_library(dir, "libbig", source);
  std::string main = assemble(dir, "prot", R"(
	.text
	.globl foo, y1740, _start
	.protected foo
	.type foo,@function
foo:	ret
y1740:	ret
_start:
	call foo
	movl $1, %eax
	int $0x80
)");
  RunResult r = run_vinder({"-o", dir.file("prog"), main, "--as-needed", lib});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(needed(dir.file("prog")), std::vector<std::string>{});
}

// An archive's index lists a common's name for members that define it; only a member
// that defines it as global data is pulled in for a common, not one whose definition is
// weak.
TEST(VinderSymbolAdd, ArchiveMemberForACommon) {
  ScratchDir dir;
  std::string main = assemble(dir, "cm", R"(
	.comm cvar,4,4
	.text
	.globl _start
_start:
	movl cvar, %ebx
	movl $1, %eax
	int $0x80
)");
  for (const char* binding : {"weak", "globl"}) {
    SCOPED_TRACE(binding);
    std::string member = assemble(dir, std::string("m") + binding, std::string(R"(
	.data
	.balign 4
	.)") + binding + R"( cvar
	.type cvar,@object
	.size cvar,4
cvar:	.long 5
)");
    std::string archive = dir.file(std::string("lib") + binding + ".a");
    ASSERT_EQ(run_program(program_path("bundo"), {"rcs", archive, member}).status, 0);
    RunResult r = run_vinder({"-o", dir.file("prog"), main, archive});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(run_program(dir.file("prog"), {}).status, std::string(binding) == "weak" ? 0 : 5);
  }
}

// A thread-local common is allocated in the thread-local block of the program, which
// its local-exec accesses address; a relocatable link keeps it common.
TEST(VinderSymbolAdd, ThreadLocalCommon) {
  ScratchDir dir;
  std::string obj = assemble(dir, "tc", R"(
	.type tc,@tls_object
	.comm tc,4,4
	.section .rodata
fmt:	.asciz "%d %d\n"
	.text
	.globl main
main:
	pushl %ebx
	movl %gs:tc@ntpoff, %ebx
	movl $42, %gs:tc@ntpoff
	pushl %gs:tc@ntpoff
	pushl %ebx
	pushl $fmt
	call printf
	addl $12, %esp
	xorl %eax, %eax
	popl %ebx
	ret
)");
  RunResult r = clang_link(false, true, {"-no-pie"}, {obj}, dir.file("prog"));
  ASSERT_EQ(r.status, 0) << r.err;
  std::string listing = readobj({"-l", "--symbols", dir.file("prog")});
  EXPECT_NE(listing.find("PT_TLS"), std::string::npos);
  auto tc = record_named(listing, "Symbol", "tc");
  EXPECT_EQ(tc["Section"], ".tbss");
  EXPECT_EQ(tc["Type"], "TLS (0x6)");
  EXPECT_EQ(tc["Size"], "4");
  EXPECT_EQ(run_program(dir.file("prog"), {}).out, "0 42\n");

  r = run_vinder({"-r", "-o", dir.file("r.o"), obj});
  ASSERT_EQ(r.status, 0) << r.err;
  tc = record_named(readobj({"--symbols", dir.file("r.o")}), "Symbol", "tc");
  EXPECT_EQ(tc["Section"], "Common");
  EXPECT_EQ(tc["Type"], "TLS (0x6)");
}

}  // namespace
