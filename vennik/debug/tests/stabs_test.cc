// The stabs type grammar and state machine on single stabs, each read into a fresh unit
// and printed: the range rules, arrays, enumerations, struct bodies, built-in types, and
// the errors that give up the stab.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

#include "vennik/debug/print.h"
#include "vennik/debug/stabs.h"
#include "vennik/debug/tests/stderr_capture.h"

namespace {

struct Read {
  bool ok;
  std::string out;
  std::string err;
};

// Reads "t.c" followed by the given (type, desc, value, string) stabs and prints the model.
struct Stab {
  int type;
  int desc;
  debug_addr value;
  const char* string;
};

Read read(const std::vector<Stab>& stabs) {
  debug_model* m = debug_model_new();
  stab_reader* r = stab_reader_start(m, nullptr, true, nullptr, 0);
  bool ok = false;
  char* buf = nullptr;
  size_t len = 0;
  std::string err = stderr_of([&] {
    ok = stab_reader_parse(m, r, N_SO, 0, 0, "t.c");
    for (const Stab& s : stabs) ok = ok && stab_reader_parse(m, r, s.type, s.desc, s.value, s.string);
    ok = ok && stab_reader_finish(m, r);
    FILE* f = open_memstream(&buf, &len);
    if (ok) print_debugging_model(f, m, nullptr, nullptr, nullptr);
    fclose(f);
  });
  Read result{ok, std::string(buf, len), err};
  free(buf);
  debug_model_free(m);
  return result;
}

// The printed declaration of one typedef (the unit's first name after the header).
TEST(Stabs, TypeGrammar) {
  struct Case {
    const char* stab;
    const char* printed;
    const char* err;
  };
  // Each case follows the unit's "int" (type 1), as compilers write it first.
  const std::vector<Case> cases = {
      {"v:t2=2", "typedef void v;\n", ""},
      {"c:t2=r2;0;127;", "typedef int8 c;\n", ""},
      {"v3:t3=r3;0;0;", "typedef void v3;\n", ""},
      {"f:t4=r1;4;0;", "typedef float f;\n", ""},
      {"u:t5=r1;0;-1;", "typedef uint32 u;\n", ""},
      {"long long unsigned int:t5=r1;0;-1;", "typedef uint64 long long unsigned int;\n", ""},
      {"ll:t6=r1;01000000000000000000000;0777777777777777777777;", "typedef int64 ll;\n", ""},
      {"ull:t7=r1;0;01777777777777777777777;", "typedef uint64 ull;\n", ""},
      {"s:t8=r8;-32768;32767;", "typedef int16 s;\n", ""},
      {"cx:t9=r9;8;0;", "typedef complex double cx;\n", ""},
      {"a:t10=ar0;0;9;1", "typedef int a[10];\n", ""},
      {"adj:t11=ar0;0;A5;1", "typedef int adj[];\n", ""},
      {"lo:t12=ar0;1;4;1", "typedef int lo[1:4];\n", ""},
      {"idx:t13=ar14=r1;0;9;;0;9;1", "typedef int idx[10]:range (int):0:9;\n", ""},
      {"col:t15=ered:0,green:1,;", "typedef enum { red, green } col;\n", ""},
      {"p:t16=s8a:1,0,32;b:1,32,32;;",
       "typedef struct %anon1 { /* size 8 */\n"
       "  int a; /* bitsize 32, bitpos 0 */\n"
       "  int b; /* bitsize 32, bitpos 32 */\n"
       "} p;\n",
       ""},
      {"h:t17=s4x:1,0,0;;",
       "typedef struct %anon1 { /* size 4 */\n"
       " /* ignore */:\n"
       "  int x; /* bitpos 0 */\n"
       "} h;\n",
       ""},
      {"st:t18=s4n:1:_ZN2st1nE;;",
       "typedef class %anon1 { /* size 4 */\n"
       " public:\n"
       "  static int n; /* _ZN2st1nE */\n"
       "} st;\n",
       ""},
      {"mp:t19=*20=#21=xsK:,1,1,-11;", "typedef void void;\ntypedef int struct K /* id 0 */::*mp (int);\nstruct K { /* id 0 */\n};\n", ""},
      {"big:t22=@s64;r1;0;-1;", "typedef uint64 big;\n", "Warning: changing type size from 4 to 8\n"},
      {"b:t23=bu2;0;16;", "typedef uint16 b;\n", ""},
      {"fn:t24=*25=f1", "typedef int (*fn) (/* unknown */);\n", ""},
      {"cv:t26=kB1", "typedef int volatile const cv;\n", ""},
      {"r:t27=&1", "typedef int &r;\n", ""},
      {"bits:t28=s4lo:1,0,3;hi:1,3,5;;",
       "typedef struct %anon1 { /* size 4 */\n"
       "  int lo; /* bitsize 3, bitpos 0 */\n"
       "  int hi; /* bitsize 5, bitpos 3 */\n"
       "} bits;\n",
       ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.stab);
    Read r = read({{N_LSYM, 0, 0, "int:t1=r1;-2147483648;2147483647;"}, {N_LSYM, 0, 0, c.stab}});
    ASSERT_TRUE(r.ok) << r.err;
    EXPECT_EQ(r.out, std::string("t.c:\ntypedef int32 int;\n") + c.printed);
    EXPECT_EQ(r.err, c.err);
  }
}

TEST(Stabs, ErrorsGiveUpTheStab) {
  struct Case {
    const char* stab;
    const char* err;
  };
  const std::vector<Case> cases = {
      {"x:t1=-40", "Unrecognized XCOFF type -40\n"},
      {"x:t(2,5)=1", "Type file number 2 out of range\n"},
      {"x:t2000000=1", "Type index number 2000000 out of range\n"},
      {"x:t1=q", "Bad stab: q\n"},
      {"x:Z1", "Bad stab: x:Z1\n"},
      {"x:t1=r1;0;", "Bad stab: 1;0;\n"},
      {"x:t1=ar1;0;9", "Bad stab: 1;0;9\n"},
      {"x:c=q", "Bad stab: x:c=q\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.stab);
    Read r = read({{N_LSYM, 0, 0, c.stab}});
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.err, c.err);
  }
  // A thousand nested pointers stop at the nesting limit.
  std::string deep = "x:t1=";
  for (int i = 0; i < 1100; ++i) deep += "*";
  deep += "-1";
  Read r = read({{N_LSYM, 0, 0, deep.c_str()}});
  EXPECT_FALSE(r.ok);
  EXPECT_EQ(r.err.compare(0, 10, "Bad stab: "), 0);
}

TEST(Stabs, StateMachine) {
  // Locals wait for the next block, newest first; N_SO closes the function at the lower of
  // its value and a static constant's N_FUN seen inside it.
  Read r = read({{N_FUN, 0, 0x100, "f:F-1"},
                 {N_LSYM, 0, 0xfffffffc, "a:-1"},
                 {N_LSYM, 0, 0xfffffff8, "b:-1"},
                 {N_LBRAC, 0, 0x4, ""},
                 {N_RBRAC, 0, 0x10, ""},
                 {N_FUN, 0, 0x180, "k:S-1"},
                 {N_SO, 0, 0x200, "next.c"},
                 {N_SO, 0, 0x200, ""}});
  ASSERT_TRUE(r.ok) << r.err;
  EXPECT_NE(r.out.find("int f ()\n"
                       "{ /* 0x100 */\n"
                       "  { /* 0x104 */\n"
                       "    int b /* 0xfffffff8 */;\n"
                       "    int a /* 0xfffffffc */;\n"
                       "  } /* 0x110 */\n"
                       "} /* 0x180 */\n"),
            std::string::npos)
      << r.out;
  EXPECT_EQ(read({{N_LBRAC, 0, 0, ""}}).err, "N_LBRAC not within function\n");
  EXPECT_EQ(read({{N_FUN, 0, 0, "f:F-1"}, {N_RBRAC, 0, 0, ""}}).err,
            "debug_end_block: attempt to close top level block\n");
  // A tag on a type other than a struct, union or enum is referred to by its name.
  Read tagged_int = read({{N_LSYM, 0, 0, "ti:T2=r2;0;255;"}, {N_GSYM, 0, 0x10, "g:G2"}});
  ASSERT_TRUE(tagged_int.ok) << tagged_int.err;
  EXPECT_EQ(tagged_int.out, "t.c:\nuint8;\nti /* id 0 */ g /* 0x10 */;\n");
  // A tag defined as a reference to itself fills no pending reference.
  Read self = read({{N_LSYM, 0, 0, "foo:T20=xsfoo:"}});
  ASSERT_TRUE(self.ok) << self.err;
  EXPECT_NE(self.out.find("struct foo { /* id 0 */\n};\n"), std::string::npos) << self.out;
}

// Method variants given as stubs: the physical name rebuilt and the argument types read
// off it, in the older scheme and the current one.
TEST(Stabs, StubMethodVariants) {
  struct Case {
    const char* method;  // the method part of class Foo's stab
    const char* printed;
  };
  const std::vector<Case> cases = {
      {"Foo::3=##4=*2;:i;2A.;",
       "  class Foo /* id 2 */ *class Foo /* id 2 */::Foo (int) /* __3Fooi  */;\n"},
      {"f::3=##1;:ii;2B.;", "  int class Foo /* id 2 */::f (int, int) const /* f__C3Fooii  */;\n"},
      {"g::3=##1;:_ZN3Foo1gEiPKc;2A.;",
       "  int class Foo /* id 2 */::g (int32, int8 const *) /* _ZN3Foo1gEiPKc  */;\n"},
      {"h::3=##1;:iN21T0e;2A.;",
       "  int class Foo /* id 2 */::h (int, int, int, class Foo /* id 2 */, ...) /* h__3FooiN21T0e  */;\n"},
      {"q::3=##1;:Q23Foo3Bar;2A.;",
       "  int class Foo /* id 2 */::q (struct Bar /* id 1 */) /* q__3FooQ23Foo3Bar  */;\n"},
      {"a::3=##1;:PFi_vRCiA10_d;2A.;",
       "  int class Foo /* id 2 */::a (void (*) (int), int const &, double [11]) /* a__3FooPFi_vRCiA10_d  */;\n"},
      {"k::3=##1;:;2A.;", "  int class Foo /* id 2 */::k () /* k__3Foo  */;\n"},
      {"~Foo::3=##1;:_$_3Foo;2A.;", "  int class Foo /* id 2 */::~Foo () /* _$_3Foo  */;\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.method);
    std::string stab = std::string("Foo:T2=s4x:1,0,32;") + c.method + ";";
    Read r = read({{N_LSYM, 0, 0, "int:t1=r1;-2147483648;2147483647;"},
                   {N_LSYM, 0, 0, "Bar:T9=s4y:1,0,32;;"},
                   {N_LSYM, 0, 0, stab.c_str()}});
    ASSERT_TRUE(r.ok) << r.err;
    EXPECT_NE(r.out.find(c.printed), std::string::npos) << r.out;
  }
  struct Failure {
    const char* method;
    const char* err;
  };
  const std::vector<Failure> failures = {
      {"f::3=##1;:iT5;2A.;", "bad mangled name `f__3FooiT5'\n"},
      {"f::3=##1;:t1v1v;2A.;", "bad mangled name `f__3Foot1v1v'\n"},
      {"f::3=##1;:i_;2A.;", "bad mangled name `f__3Fooi_'\n"},
      {"f::3=##1;:_ZN3Foo1fE;2A.;", "Demangled name is not a function\n"},
      {"f::3=##1;:_Zqq;2A.;", "bad mangled name `_Zqq'\n"},
      {"f::3=##1;:_ZN3Foo1fEu3foo;2A.;", "Unrecognized demangle component 35\n"},
      {"op.zz::3=##1;:i;2A.;", "No mangling for \"op.zz\"\n"},
  };
  for (const Failure& c : failures) {
    SCOPED_TRACE(c.method);
    std::string stab = std::string("Foo:T2=s4x:1,0,32;") + c.method + ";";
    Read r = read({{N_LSYM, 0, 0, "int:t1=r1;-2147483648;2147483647;"}, {N_LSYM, 0, 0, stab.c_str()}});
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.err, c.err);
  }
}

}  // namespace
