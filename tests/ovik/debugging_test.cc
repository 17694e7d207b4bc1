// ovik -g: stabs read into the debugging model and printed as C-like declarations, on
// objects whose stabs come from the writer in fixtures/stabs_asm.py.
#include <string>

#include "tests/ovik/ovik_run.h"

using namespace ovik_test;

namespace {

std::string header(const std::string& obj) { return "\n" + obj + ":     file format elf32-i386\n\n"; }

TEST(OvikDebugging, UnitsFunctionsBlocksAndLines) {
  const std::string obj = fixture("ovik_stabs_unit");
  expect_ovik_cases({
      {.name = "a unit from a directory and a file name",
       .args = {"-g", obj},
       .expect_out = header(obj) +
                     "/src/a.c:\n"
                     "typedef int32 int;\n"
                     "typedef int8 char;\n"
                     "int count /* 0x4 */;\n"
                     "int main (int argc /* 0x8 */)\n"
                     "{ /* 0x10 */\n"
                     "  /* file /src/a.c line 3 addr 0x10 */\n"
                     "  { /* 0x14 */\n"
                     "    int i /* 0xfffffffc */;\n"
                     "    /* file /src/a.c line 4 addr 0x18 */\n"
                     "  } /* 0x2c */\n"
                     "} /* 0x30 */\n"},
  });
}

TEST(OvikDebugging, TypesAndHeaderFiles) {
  const std::string obj = fixture("ovik_stabs_types");
  expect_ovik_cases({
      {.name = "declarators, tags, classes, ranges and headers",
       .args = {"-g", obj},
       .expect_out = header(obj) +
                     "t.c:\n"
                     "typedef int32 int;\n"
                     "typedef uint8 uchar;\n"
                     "enum e { a, b, c = 5 };\n"
                     "struct node { /* size 8 id 1 */\n"
                     "  struct node /* id 1 */ *next; /* bitsize 32, bitpos 0 */\n"
                     "  int val; /* bitsize 32, bitpos 32 */\n"
                     "};\n"
                     "class A { /* size 4 vtable self  id 2 */\n"
                     "  int *_vptr$; /* bitpos 0 */\n"
                     "};\n"
                     "int (*parr)[10] /* 0x0 */;\n"
                     "int (*fp) (/* unknown */) /* 0x4 */;\n"
                     "int const cx /* 0x8 */;\n"
                     "int small[10]:range (uchar):0:9 /* 0xc */;\n"
                     "struct undone /* id 0 */ ue /* 0x10 */;\n"
                     "typedef int8 again;\n"
                     "typedef uint64 big;\n"
                     "struct undone { /* id 0 */\n"
                     "};\n"
                     " h.h:\n"
                     "typedef int8 hint;\n",
       .expect_err = "Warning: Undefined N_EXCL: gone.h\n"
                     "Warning: changing type size from 4 to 8\n"},
  });
}

TEST(OvikDebugging, BadStabsAndFilesWithoutThem) {
  const std::string bad = fixture("ovik_stabs_bad");
  const std::string plain = fixture("ovik_obj");
  expect_ovik_cases({
      {.name = "a bad descriptor shows the stabs read so far",
       .args = {"-g", bad},
       .expect_out = header(bad),
       .expect_err = "Bad stab: x:Q1\n"
                     "Last stabs entries before error:\n"
                     "n_type n_desc n_value  string\n"
                     "SO     0      00000000 b.c\n"
                     "LSYM   0      00000000 int:t1=r1;-2147483648;2147483647;\n"
                     "LSYM   3      00000020 x:Q1\n"},
      {.name = "a clang object has no stabs",
       .args = {"-g", plain},
       .expect_out = header(plain),
       .expect_err = "ovik: " + plain + ": no recognized debugging information\n"},
  });
}

}  // namespace
