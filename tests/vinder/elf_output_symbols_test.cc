// The global symbols a final link writes to ".symtab" beside ".dynsym": what the back
// end's finishing of a dynamic symbol gives them (the PLT address of a function whose
// address the program takes, absolute _DYNAMIC and _GLOBAL_OFFSET_TABLE_), and the types
// of symbols that shared objects define.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/vinder/dynamic_readers.h"
#include "tests/vinder/foo_library.h"
#include "tests/vinder/vinder_run.h"

using namespace ixo::test;
using namespace vinder_test;

namespace {

// `foo` is called and its address taken, `bar` only called.
const char kProgram[] = R"(
	.text
	.globl _start
_start:
	movl $foo, %eax
	call foo
	call bar
	movl foovar, %ebx
	movl $1, %eax
	int $0x80
)";

std::string field(const std::string& listing, const std::string& name, const std::string& key) {
  return record_named(listing, "Symbol", name)[key];
}

TEST(VinderOutputSymbols, FinishedLikeTheirDynamicSymbols) {
  ScratchDir dir;
  std::string lib = make_library(dir, "libfoo");
  std::string prog = dir.file("prog");
  RunResult r = run_vinder({"-rpath", dir.path(), "-o", prog, assemble(dir, "main", kProgram), lib});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(run_program(prog, {}).status, 1);
  std::string symtab = readobj({"--symbols", prog}), dynsym = readobj({"--dyn-syms", prog});
  for (const std::string* listing : {&symtab, &dynsym}) {
    SCOPED_TRACE(listing == &symtab ? "symtab" : "dynsym");
    // The PLT entry stands for the function wherever the program uses its address.
    EXPECT_EQ(field(*listing, "foo", "Section"), "Undefined");
    EXPECT_NE(field(*listing, "foo", "Value"), "0x0");
    EXPECT_EQ(field(*listing, "foo", "Type"), "Function (0x2)");
    EXPECT_EQ(field(*listing, "bar", "Value"), "0x0");
    EXPECT_EQ(field(*listing, "bar", "Type"), "Function (0x2)");
    EXPECT_EQ(field(*listing, "foovar", "Type"), "Object (0x1)");
  }
  EXPECT_EQ(field(symtab, "foo", "Value"), field(dynsym, "foo", "Value"));
  // A program keeps _DYNAMIC and _GLOBAL_OFFSET_TABLE_ to itself, in their sections; a
  // shared object's and a position-independent program's are absolute.
  EXPECT_EQ(field(symtab, "_DYNAMIC", "Section"), ".dynamic");
  std::string pie = dir.file("pie");
  r = run_vinder({"-pie", "-o", pie, assemble(dir, "pmain", ".text\n.globl _start\n_start: ret\n"), lib});
  ASSERT_EQ(r.status, 0) << r.err;
  for (const std::string& out : {lib, pie}) {
    SCOPED_TRACE(out);
    std::string listing = readobj({"--symbols", out});
    EXPECT_EQ(field(listing, "_DYNAMIC", "Section"), "Absolute");
    EXPECT_EQ(field(listing, "_GLOBAL_OFFSET_TABLE_", "Section"), "Absolute");
    EXPECT_NE(field(listing, "_DYNAMIC", "Value"), "0x0");
  }
}

// A symbol assigned a bare name takes that symbol's type, in a script and with --defsym;
// one assigned anything else has none.
TEST(VinderOutputSymbols, AssignedNamesTakeTheSourceType) {
  ScratchDir dir;
  std::string obj = assemble(dir, "typed",
                             "\t.text\n\t.globl _start\n\t.type _start,@function\n_start:\n\tret\n"
                             "\t.data\n\t.globl value\n\t.type value,@object\nvalue:\n\t.long 1\n");
  dir.write("alias.ld", "alias = _start;\ndata_alias = value;\nsum = _start + 1;\n");
  std::string prog = dir.file("prog");
  RunResult r = run_vinder({"-o", prog, "--defsym", "defsym_alias=_start", obj, "alias.ld"}, dir.path());
  ASSERT_EQ(r.status, 0) << r.err;
  std::string symtab = readobj({"--symbols", prog});
  const std::pair<const char*, const char*> cases[] = {
      {"alias", "Function (0x2)"}, {"defsym_alias", "Function (0x2)"},
      {"data_alias", "Object (0x1)"}, {"sum", "None (0x0)"}};
  for (const auto& [name, type] : cases) EXPECT_EQ(field(symtab, name, "Type"), type) << name;
}

}  // namespace
