// ovik -g: stabs read into the debugging model and printed as C-like declarations, on
// objects whose stabs come from the writer in fixtures/stabs_asm.py, the same stabs in a
// COFF copy, and stabs in an a.out symbol table.
#include <string>

#include "tests/ovik/ovik_run.h"
#include "tests/zel_aout/aout_builder.h"

using namespace ovik_test;

namespace {

std::string header(const std::string& obj) { return "\n" + obj + ":     file format elf32-i386\n\n"; }

// The function of fixtures/unit.stabs, and the whole model.
const std::string kUnitMain =
    "int main (int argc /* 0x8 */)\n"
    "{ /* 0x10 */\n"
    "  /* file /src/a.c line 3 addr 0x10 */\n"
    "  { /* 0x14 */\n"
    "    int i /* 0xfffffffc */;\n"
    "    /* file /src/a.c line 4 addr 0x18 */\n"
    "  } /* 0x2c */\n"
    "} /* 0x30 */\n";
const std::string kUnit =
    "/src/a.c:\ntypedef int32 int;\ntypedef int8 char;\nconst int ic = 7;\nconst double fc = 2.5;\n"
    "int count /* 0x4 */;\n" + kUnitMain;

TEST(OvikDebugging, UnitsFunctionsBlocksAndLines) {
  const std::string obj = fixture("ovik_stabs_unit");
  expect_ovik_cases({
      {.name = "a unit from a directory and a file name",
       .args = {"-g", obj},
       .expect_out = header(obj) + kUnit},
  });
}

// The section pair survives a copy into COFF, where it is read as in ELF.
TEST(OvikDebugging, StabSectionsOfACoffFile) {
  ixo::test::ScratchDir dir;
  ixo::test::RunResult copy =
      ixo::test::run({.program = "trasko", .args = {"-O", "efi-app-ia32", fixture("ovik_stabs_unit"), "u.efi"},
                      .cwd = dir.path()});
  ASSERT_EQ(copy.status, 0) << copy.err;
  ixo::test::RunResult r = ixo::test::run({.program = "ovik", .args = {"-g", "u.efi"}, .cwd = dir.path()});
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(r.out,
            "\nu.efi:     file format efi-app-ia32\n\n" + kUnit);
}

// Stabs in an a.out symbol table: the debugging symbols in symbol order, the others
// giving the values of globals. Block addresses there count from the function.
TEST(OvikDebugging, StabsOfAnAoutSymbolTable) {
  aout_test::File f;
  f.text = std::string(0x40, '\x90');
  f.data = std::string(8, '\0');
  f.symbols = {{"/src/", 0x64, 0x10}, {"a.c", 0x64, 0x10},
               {"int:t1=r1;-2147483648;2147483647;", 0x80, 0},
               {"count:G1", 0x20, 0}, {"main:F1", 0x24, 0x10}, {"argc:p1", 0xa0, 8},
               {"i:1", 0x80, 0xfffffffc}, {"", 0x44, 0x10, 3}, {"", 0xc0, 0x4},
               {"", 0x44, 0x18, 4}, {"", 0xe0, 0x1c}, {"", 0x24, 0x30}, {"", 0x64, 0x40},
               {"_count", 0x07, 0x40}, {"_main", 0x05, 0x10}};
  ixo::test::ScratchDir dir;
  dir.write("st.aout", f.build());
  ixo::test::RunResult r = ixo::test::run({.program = "ovik", .args = {"-g", "st.aout"}, .cwd = dir.path()});
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(r.out,
            "\nst.aout:     file format a.out-i386-linux\n\n"
            "/src/a.c:\ntypedef int32 int;\nint count /* 0x40 */;\n" + kUnitMain);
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
  const std::string badstub = fixture("ovik_stabs_badstub");
  const std::string plain = fixture("ovik_obj");
  const std::string coff = fixture("coff_lib.obj");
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
      {.name = "a stub method whose mangled name cannot be read",
       .args = {"-g", badstub},
       .expect_out = header(badstub),
       .expect_err = "bad mangled name `f__3FooiT5'\n"
                     "Last stabs entries before error:\n"
                     "n_type n_desc n_value  string\n"
                     "SO     0      00000000 s.cc\n"
                     "LSYM   0      00000000 int:t1=r1;-2147483648;2147483647;\n"
                     "LSYM   0      00000000 Foo:T2=s4x:1,0,32;f::3=##1;:iT5;2A.;;\n"},
      {.name = "a clang object has no stabs",
       .args = {"-g", plain},
       .expect_out = header(plain),
       .expect_err = "ovik: " + plain + ": no recognized debugging information\n"},
      // Externals ahead of the file's name, and no types: nothing for the COFF reader.
      {.name = "a COFF object built without debugging",
       .args = {"-g", coff},
       .expect_out = "\n" + coff + ":     file format efi-app-ia32\n\n",
       .expect_err = "ovik: " + coff + ": no recognized debugging information\n"},
  });
}

const std::string kTagsHeader =
    "!_TAG_FILE_FORMAT\t2\t/extended format/\n"
    "!_TAG_FILE_SORTED\t0\t/0=unsorted, 1=sorted/\n"
    "!_TAG_PROGRAM_AUTHOR\tThe Ixo developers\t//\n"
    "!_TAG_PROGRAM_NAME\tovik\t/From Ixo vennik/\n";

TEST(OvikDebugging, Tags) {
  const std::string tags = fixture("ovik_stabs_tags");
  const std::string unit = fixture("ovik_stabs_unit");
  const std::string types = fixture("ovik_stabs_types");
  expect_ovik_cases({
      {.name = "C and C++ names, with functions located by their first lines",
       .args = {"-e", tags},
       .expect_out = kTagsHeader +
                     "int\t/src/a.c\t0;\"\tkind:t\ttype:int32\n"
                     "colour\t/src/a.c\t0;\"\tkind:e\ttype:enum colour { red, green }\n"
                     "red\t/src/a.c\t0;\"\tkind:g\tenum:colour\tvalue:0\n"
                     "green\t/src/a.c\t0;\"\tkind:g\tenum:colour\tvalue:1\n"
                     "up\t/src/a.c\t0;\"\tkind:g\tenum:unknown\tvalue:0\n"
                     "down\t/src/a.c\t0;\"\tkind:g\tenum:unknown\tvalue:1\n"
                     "dir\t/src/a.c\t0;\"\tkind:t\ttype:enum { up, down }\n"
                     "A\t/src/a.c\t0;\"\tkind:s\n"
                     "a\t/src/a.c\t0;\"\tkind:m\ttype:int\tstruct:A\taccess:public\n"
                     "B\t/src/a.c\t0;\"\tkind:s\n"
                     "b\t/src/a.c\t0;\"\tkind:m\ttype:int\tstruct:B\taccess:public\n"
                     "c\t/src/a.c\t0;\"\tkind:m\ttype:int\tclass:C\taccess:public\n"
                     "n\t/src/a.c\t0;\"\tkind:x\ttype:static int C::n\tclass:C\taccess:public\n"
                     "f\t/src/a.c\t0;\"\tkind:p\ttype:int C::f (class C *, ...)\tclass:C\n"
                     "g\t/src/a.c\t0;\"\tkind:p\ttype:int C::g (int, int) const\tclass:C\n"
                     "C\t/src/a.c\t0;\"\tkind:c\ttype:class\t"
                     "inherits:public virtual struct A, private struct B\n"
                     "count\t/src/a.c\t0;\"\tkind:v\ttype:int\n"
                     "hidden\t/src/a.c\t0;\"\tkind:v\ttype:int\tfile:\n"
                     "main\t/src/a.c\t3;\"\tkind:f\ttype:int main(int argc)\n"
                     "r\t/src/a.c\t0;\"\tkind:v\ttype:int\tregister:\n"
                     "f\t/src/a.c\t12;\"\tkind:m\ttype:int C::f()\tclass:C\n"
                     "helper\t/src/a.c\t20;\"\tkind:f\ttype:int helper()\tfile:\n",
       .expect_err = "New compilation unit: /src/a.c\n"},
      {.name = "a function outside every allocated section has no line",
       .args = {"--debugging-tags", unit},
       .expect_out = kTagsHeader +
                     "int\t/src/a.c\t0;\"\tkind:t\ttype:int32\n"
                     "char\t/src/a.c\t0;\"\tkind:t\ttype:int8\n"
                     "ic\t/src/a.c\t0;\"\tkind:v\ttype:const int\tvalue:7\n"
                     "fc\t/src/a.c\t0;\"\tkind:v\ttype:const double\tvalue:2.5\n"
                     "count\t/src/a.c\t0;\"\tkind:v\ttype:int\n"
                     "main\t/src/a.c\t??;\"\tkind:f\ttype:int main(int argc)\n"
                     "i\t/src/a.c\t0;\"\tkind:v\ttype:int\n",
       .expect_err = "New compilation unit: /src/a.c\n"},
  });
  // Declarators stay in the type fields; a class's own virtual-table pointer is named.
  ixo::test::RunResult r = run_ovik({"-e", types});
  for (const char* line : {
           "next\tt.c\t0;\"\tkind:m\ttype:struct node *|\tstruct:node\taccess:public\n",
           "A vtable self \tt.c\t0;\"\tkind:c\ttype:class\n",
           "parr\tt.c\t0;\"\tkind:v\ttype:int (*|)[10]\n",
           "hint\th.h\t0;\"\tkind:t\ttype:int8\n"})
    EXPECT_NE(r.out.find(line), std::string::npos) << line << r.out;
}

// An object's stabs name their functions through the relocations of .stab: each function
// is at its own address, with its own lines, as the line lookup of -l finds them.
TEST(OvikDebugging, StabsOfARelocatableObject) {
  const std::string obj = fixture("ovik_stabs_lines");
  expect_ovik_cases({
      {.name = "functions and lines at their addresses",
       .args = {"-g", obj},
       .expect_out = header(obj) +
                     "/nonexistent/stabsrc.c:\n"
                     "<undefined> square ()\n"
                     "{ /* 0x0 */\n"
                     "  /* file /nonexistent/stabsrc.c line 2 addr 0x0 */\n"
                     "  /* file /nonexistent/stabsrc.c line 3 addr 0x4 */\n"
                     "  /* file /nonexistent/stabsrc.c line 4 addr 0x7 */\n"
                     "} /* 0x8 */\n"
                     "<undefined> twice ()\n"
                     "{ /* 0x8 */\n"
                     "  /* file /nonexistent/stabsrc.c line 6 addr 0x8 */\n"
                     "  /* file /nonexistent/stabsrc.c line 7 addr 0x11 */\n"
                     "  /* file /nonexistent/stabsrc.c line 8 addr 0x16 */\n"
                     "} /* 0x17 */\n"},
      {.name = "each function at its own first line",
       .args = {"-e", obj},
       .expect_out = kTagsHeader +
                     "square\t/nonexistent/stabsrc.c\t2;\"\tkind:f\ttype:<undefined> square()\n"
                     "twice\t/nonexistent/stabsrc.c\t6;\"\tkind:f\ttype:<undefined> twice()\n",
       .expect_err = "New compilation unit: /nonexistent/stabsrc.c\n"},
  });
}

}  // namespace
