// The IEEE-695 writer on models built by hand and by the stabs reader: its ".debug"
// section written into a real ELF output, read back through the library, checked byte by
// byte where the encoding matters and read again by the IEEE-695 reader, whose model
// must print as the original does.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "vennik/debug/ieee.h"
#include "vennik/debug/stabs.h"
#include "vennik/debug/tests/ieee_bytes.h"
#include "vennik/debug/tests/model_text.h"
#include "vennik/debug/tests/stderr_capture.h"
#include "zel/flags.h"
#include "zel/zel.h"

namespace {

using ieee_test::Bytes;

struct Written {
  bool ok = false;
  std::vector<uint8_t> bytes;  // the ".debug" section
  std::string err;
  std::string reread;  // the model read back, printed
  std::string reread_err;
};

constexpr uint8_t kCode[0x40] = {};

// Writes the model into "out.o" with a 0x40-byte .text at 0x1000 and a 0x10-byte .data
// at 0x2000, and reads the section back from the closed file.
Written write(debug_model* m) {
  Written w;
  char dir[] = "/tmp/ieee_write_XXXXXX";
  if (mkdtemp(dir) == nullptr) return w;
  std::string path = std::string(dir) + "/out.o";
  zel* file = zel_openw(path.c_str(), "elf32-i386");
  EXPECT_NE(file, nullptr);
  EXPECT_TRUE(zel_set_format(file, zel_object));
  zel_set_arch_mach(file, zel_arch_i386, 0);
  zel_section* text = zel_make_section_with_flags(
      file, ".text", SEC_ALLOC | SEC_LOAD | SEC_HAS_CONTENTS | SEC_READONLY | SEC_CODE);
  zel_set_section_size(file, text, sizeof kCode);
  text->vma = text->lma = 0x1000;
  zel_section* data =
      zel_make_section_with_flags(file, ".data", SEC_ALLOC | SEC_LOAD | SEC_HAS_CONTENTS | SEC_DATA);
  zel_set_section_size(file, data, 0x10);
  data->vma = data->lma = 0x2000;
  w.err = stderr_of([&] { w.ok = write_ieee_debug_section(file, m); });
  zel_set_symtab(file, nullptr, 0);
  EXPECT_TRUE(zel_set_section_contents(file, text, kCode, 0, sizeof kCode));
  EXPECT_TRUE(zel_set_section_contents(file, data, kCode, 0, 0x10));
  EXPECT_TRUE(zel_close(file));
  zel* in = zel_openr(path.c_str(), nullptr);
  EXPECT_TRUE(in != nullptr && zel_check_format(in, zel_object));
  if (zel_section* s = zel_get_section_by_name(in, ".debug")) {
    w.bytes.resize(s->size);
    EXPECT_TRUE(zel_get_section_contents(in, s, w.bytes.data(), 0, s->size));
    debug_model* back = debug_model_new();
    bool ok = false;
    w.reread_err = stderr_of([&] { ok = read_ieee_debug_records(back, in, w.bytes.data(), w.bytes.size()); });
    if (ok) w.reread = model_text(back);
    debug_model_free(back);
  }
  zel_close(in);
  unlink(path.c_str());
  rmdir(dir);
  return w;
}

struct Stab {
  int type;
  int desc;
  debug_addr value;
  const char* string;
};

// A model read by the stabs reader from "t.c" and the given stabs.
debug_model* from_stabs(const std::vector<Stab>& stabs) {
  debug_model* m = debug_model_new();
  stab_reader* r = stab_reader_start(m, nullptr, true, nullptr, 0);
  bool ok = stab_reader_parse(m, r, N_SO, 0, 0, "t.c");
  for (const Stab& s : stabs) ok = ok && stab_reader_parse(m, r, s.type, s.desc, s.value, s.string);
  ok = ok && stab_reader_finish(m, r);
  EXPECT_TRUE(ok);
  return m;
}

bool contains(const std::vector<uint8_t>& hay, const Bytes& needle) {
  return std::search(hay.begin(), hay.end(), needle.b.begin(), needle.b.end()) != hay.end();
}

std::string hex(const std::vector<uint8_t>& bytes) {
  std::string out;
  char buf[4];
  for (uint8_t b : bytes) {
    snprintf(buf, sizeof buf, "%02x ", b);
    out += buf;
  }
  return out;
}

// One unit and nothing in it: its BB1 and BB3 blocks closed at once, its BB10 without
// ranges, then a BB10 named after the output whose BB11 blocks cover both sections.
TEST(IeeeWrite, AnEmptyUnit) {
  debug_model* m = debug_model_new();
  ASSERT_TRUE(debug_set_filename(m, "/src/a.c"));
  Written w = write(m);
  ASSERT_TRUE(w.ok) << w.err;
  Bytes expect;
  expect.bb(1, "a").be().bb(3, "a").be()
      .bb(10, "a").id("").num(0).id("Ixo trasko").be()
      .bb(10, "out").id("").num(0).id("Ixo trasko")
      .bb(11, "").num(1).num(1).num(0x1000).be().num(0x40)
      .bb(11, "").num(2).num(2).num(0x2000).be().num(0x10)
      .be();
  EXPECT_EQ(hex(w.bytes), hex(expect.b));
  EXPECT_EQ(w.reread, "a:\n") << w.reread_err;
  debug_model_free(m);
}

TEST(IeeeWrite, EncodingsAndTypeRecords) {
  debug_model* m = debug_model_new();
  ASSERT_TRUE(debug_set_filename(m, "a.c"));
  debug_type* i4 = debug_make_int_type(m, 4, false);
  debug_type* u4 = debug_make_int_type(m, 4, true);
  debug_type* int_t = debug_name_type(m, "int", i4);
  debug_type* uint_t = debug_name_type(m, "unsigned int", debug_make_int_type(m, 4, true));
  const std::string n128(128, 'a'), n256(256, 'b');
  ASSERT_TRUE(debug_record_variable(m, n128.c_str(), int_t, DEBUG_GLOBAL, 300));
  ASSERT_TRUE(debug_record_variable(m, n256.c_str(), uint_t, DEBUG_GLOBAL, 0x2004));
  // A pointer to builtin 16 is builtin 48; one to a struct is defined once.
  ASSERT_TRUE(debug_record_variable(m, "ip", debug_make_pointer_type(m, int_t), DEBUG_GLOBAL, 0x2008));
  debug_field* fields[] = {debug_make_field(m, "lo", u4, 5, 3, DEBUG_VISIBILITY_PUBLIC),
                           debug_make_field(m, "n", int_t, 32, 32, DEBUG_VISIBILITY_PUBLIC), nullptr};
  debug_type* s = debug_tag_type(m, "S", debug_make_struct_type(m, true, 8, fields));
  ASSERT_TRUE(debug_record_variable(m, "sp", debug_make_pointer_type(m, s), DEBUG_GLOBAL, 0x200c));
  ASSERT_TRUE(debug_record_variable(m, "sq", debug_make_pointer_type(m, s), DEBUG_GLOBAL, 0x2010));
  ASSERT_TRUE(debug_record_variable(m, "a0", debug_make_array_type(m, int_t, int_t, 0, 9, false),
                                    DEBUG_GLOBAL, 0x2020));
  ASSERT_TRUE(debug_record_variable(m, "a1", debug_make_array_type(m, int_t, int_t, 1, 10, false),
                                    DEBUG_GLOBAL, 0x2060));
  // A tag referred to and never defined.
  ASSERT_TRUE(debug_record_variable(m, "up", debug_make_pointer_type(m, debug_make_undefined_type(m, "U", DEBUG_KIND_STRUCT)),
                                    DEBUG_GLOBAL, 0x20a0));
  Written w = write(m);
  ASSERT_TRUE(w.ok) << w.err;
  EXPECT_TRUE(contains(w.bytes, Bytes().raw({0xde, 0x80}).raw({'a', 'a'}))) << hex(w.bytes);
  EXPECT_TRUE(contains(w.bytes, Bytes().raw({0xdf, 0x01, 0x00}).raw({'b', 'b'})));
  // The variables: NN, then ATN8 of the type index and its ASN.
  EXPECT_TRUE(contains(w.bytes, Bytes().atn(33, 16, 8).asn(33, 300)));
  EXPECT_TRUE(contains(w.bytes, Bytes().asn(33, 300).raw({0xf0})));  // 300 is 0x82 0x01 0x2c
  EXPECT_TRUE(contains(w.bytes, Bytes().raw({0xe2, 0xce, 33, 0x82, 0x01, 0x2c})));
  EXPECT_TRUE(contains(w.bytes, Bytes().atn(34, 18, 8)));  // "unsigned int" is builtin 18
  EXPECT_TRUE(contains(w.bytes, Bytes().nn(35, "ip").atn(35, 48, 8)));
  // The struct: a bit-field type for "lo" ('g', unsigned, 3 bits, builtin 7) at bit 5,
  // "n" at byte 4.
  EXPECT_TRUE(contains(w.bytes, Bytes().num('g').num(0).num(3).num(7))) << hex(w.bytes);
  EXPECT_TRUE(contains(w.bytes, Bytes().id("S").raw({0xf2})));
  EXPECT_TRUE(contains(w.bytes, Bytes().num('S').num(8).id("lo")));
  EXPECT_TRUE(contains(w.bytes, Bytes().id("n").num(16).num(4)));
  // One pointer type for both pointers to S.
  size_t pointers = 0;
  for (size_t i = 0; i + 2 < w.bytes.size(); ++i)
    if (w.bytes[i] == 0xce && w.bytes[i + 2] == 'P') ++pointers;
  EXPECT_EQ(pointers, 3u);  // to S, to U, and the closing dummy
  // Arrays: 'Z' with the count, 'C' with the lower bound and upper bound plus one.
  EXPECT_TRUE(contains(w.bytes, Bytes().num('Z').num(16).num(10)));
  EXPECT_TRUE(contains(w.bytes, Bytes().num('C').num(16).num(1).num(11)));
  // U at the end of the global types, as a struct of size 0.
  EXPECT_TRUE(contains(w.bytes, Bytes().id("U").raw({0xf2})));
  EXPECT_TRUE(contains(w.bytes, Bytes().num('S').num(0).raw({0xf0})));
  EXPECT_EQ(w.reread,
            "*global*:\n"
            "typedef uint32 unsigned long;\n"
            "typedef int32 int;\n"
            "struct S { /* size 8 id 1 */\n"
            "  unsigned long lo; /* bitsize 3, bitpos 5 */\n"
            "  int n; /* bitpos 32 */\n"
            "};\n"
            "struct U { /* id 2 */\n"
            "};\n"
            "typedef void void;\n"
            "a:\n"
            "int " + n128 + " /* 0x12c */;\n"
            "typedef uint32 unsigned int;\n"
            "unsigned int " + n256 + " /* 0x2004 */;\n"
            "int *ip /* 0x2008 */;\n"
            "struct S /* id 1 */ *sp /* 0x200c */;\n"
            "struct S /* id 1 */ *sq /* 0x2010 */;\n"
            "int a0[10] /* 0x2020 */;\n"
            "int a1[1:10] /* 0x2060 */;\n"
            "struct U /* id 2 */ *up /* 0x20a0 */;\n")
      << w.reread_err;
  debug_model_free(m);
}

TEST(IeeeWrite, FunctionsParametersAndLines) {
  debug_model* m = debug_model_new();
  ASSERT_TRUE(debug_set_filename(m, "a.c"));
  debug_type* int_t = debug_name_type(m, "int", debug_make_int_type(m, 4, false));
  ASSERT_TRUE(debug_record_function(m, "f", int_t, true, 0x1000));
  ASSERT_TRUE(debug_record_parameter(m, "a", int_t, DEBUG_PARM_STACK, 8));
  ASSERT_TRUE(debug_record_parameter(m, "r", debug_make_reference_type(m, int_t), DEBUG_PARM_STACK, 12));
  ASSERT_TRUE(debug_record_line(m, 3, 0x1000));
  ASSERT_TRUE(debug_start_block(m, 0x1004));
  ASSERT_TRUE(debug_record_variable(m, "i", int_t, DEBUG_LOCAL, static_cast<debug_addr>(-4)));
  ASSERT_TRUE(debug_record_line(m, 4, 0x1008));
  ASSERT_TRUE(debug_start_source(m, "h.h"));
  ASSERT_TRUE(debug_record_line(m, 9, 0x100c));
  ASSERT_TRUE(debug_end_block(m, 0x1010));
  ASSERT_TRUE(debug_end_function(m, 0x1020));
  Written w = write(m);
  ASSERT_TRUE(w.ok) << w.err;
  // The function's type: 'x', its return type, two arguments (16 and the pointer that
  // stands for the reference) and level 0.
  EXPECT_TRUE(contains(w.bytes, Bytes().nn(33, "f").ty(256, 33, 'x').num(0x40).num(0).num(0).num(16).num(2).num(16).num(48).num(0)))
      << hex(w.bytes);
  // BB4 with the type, the parameters as locals, and a 'B' record of count 4 naming the
  // second parameter.
  EXPECT_TRUE(contains(w.bytes, Bytes().fn(4, "f", 256, 0x1000).nn(34, "a").atn(34, 16, 1).num(8)));
  EXPECT_TRUE(contains(w.bytes, Bytes().cxx(37, 4, 'B').atn65(37, "f").asn(37, 0).asn(37, 2)));
  // Lines: the unit's file, then h.h in a BB5 of its own.
  EXPECT_TRUE(contains(w.bytes, Bytes().atn(39, 0, 7).num(4).num(0).asn(39, 0x1008).bb(5, "h.h")));
  EXPECT_EQ(w.reread,
            "a:\n"
            "typedef int32 int;\n"
            "int f ()\n"
            "{ /* 0x1000 */\n"
            "  int a /* 0x8 */;\n"
            "  int &r /* 0xc */;\n"
            "  /* file a.c line 3 addr 0x1000 */\n"
            "  { /* 0x1004 */\n"
            "    int i /* 0xfffffffc */;\n"
            "    /* file a.c line 4 addr 0x1008 */\n"
            "    /* file h.h line 9 addr 0x100c */\n"
            "  } /* 0x1010 */\n"
            "} /* 0x1020 */\n"
            " a.c:\n"
            " h.h:\n")
      << w.reread_err;
  debug_model_free(m);
}

size_t count(const std::vector<uint8_t>& hay, const Bytes& needle) {
  size_t n = 0;
  for (auto it = hay.begin(); (it = std::search(it, hay.end(), needle.b.begin(), needle.b.end())) != hay.end(); ++it)
    ++n;
  return n;
}

// The same global struct in two units is defined once; the second unit's variable names
// the first definition.
TEST(IeeeWrite, AGlobalStructDefinedTwiceIsWrittenOnce) {
  debug_model* m = debug_model_new();
  for (const char* file : {"a.c", "b.c"}) {
    ASSERT_TRUE(debug_set_filename(m, file));
    // The model keeps the list: it lives in the model's arena.
    debug_field** fields = m->arena.array<debug_field*>(2);
    fields[0] = debug_make_field(m, "n", debug_make_int_type(m, 4, false), 0, 32, DEBUG_VISIBILITY_PUBLIC);
    debug_type* s = debug_tag_type(m, "S", debug_make_struct_type(m, true, 4, fields));
    ASSERT_TRUE(debug_record_variable(m, file[0] == 'a' ? "x" : "y", s, DEBUG_GLOBAL, 0x2000));
  }
  Written w = write(m);
  ASSERT_TRUE(w.ok) << w.err;
  EXPECT_EQ(count(w.bytes, Bytes().num('S').num(4).id("n")), 1u) << hex(w.bytes);
  EXPECT_EQ(w.reread,
            "*global*:\n"
            "typedef int32 signed long;\n"
            "struct S { /* size 4 id 1 */\n"
            "  signed long n; /* bitpos 0 */\n"
            "};\n"
            "typedef void void;\n"
            "a:\n"
            "struct S /* id 1 */ x /* 0x2000 */;\n"
            "b:\n"
            "struct S /* id 1 */ y /* 0x2000 */;\n")
      << w.reread_err;
  debug_model_free(m);
}

// Bounds as far apart as they go: the size wraps as the element size times the count
// does in 32 bits, and the bounds themselves come back.
TEST(IeeeWrite, ArrayOfTheWidestBounds) {
  debug_model* m = debug_model_new();
  ASSERT_TRUE(debug_set_filename(m, "a.c"));
  debug_type* c = debug_name_type(m, "char", debug_make_int_type(m, 1, false));
  ASSERT_TRUE(debug_record_variable(
      m, "w", debug_make_array_type(m, c, c, INT32_MIN, INT32_MAX, false), DEBUG_GLOBAL, 0));
  Written w = write(m);
  ASSERT_TRUE(w.ok) << w.err;
  EXPECT_TRUE(contains(w.bytes, Bytes().num('C').num(19).num(0x80000000).num(0x80000000)));
  EXPECT_NE(w.reread.find("char w[-2147483648:2147483647] /* 0x0 */;\n"), std::string::npos) << w.reread;
  debug_model_free(m);
}

TEST(IeeeWrite, Failures) {
  struct Case {
    const char* what;
    debug_type* (*type)(debug_model*);
    const char* err;
  };
  const std::vector<Case> cases = {
      {"an integer of 3 bytes", [](debug_model* m) { return debug_make_int_type(m, 3, false); },
       "IEEE unsupported integer type size 3\n"},
      {"a float of 6 bytes", [](debug_model* m) { return debug_make_float_type(m, 6); },
       "IEEE unsupported float type size 6\n"},
      {"a complex of 2 bytes", [](debug_model* m) { return debug_make_complex_type(m, 2); },
       "IEEE unsupported complex type size 2\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    debug_model* m = debug_model_new();
    ASSERT_TRUE(debug_set_filename(m, "a.c"));
    ASSERT_TRUE(debug_record_variable(m, "v", c.type(m), DEBUG_GLOBAL, 0));
    Written w = write(m);
    EXPECT_FALSE(w.ok);
    EXPECT_EQ(w.err, c.err);
    EXPECT_TRUE(w.bytes.empty());
    debug_model_free(m);
  }
  debug_model* m = debug_model_new();
  ASSERT_TRUE(debug_set_filename(m, "a.c"));
  const std::string huge(65536, 'x');
  ASSERT_TRUE(debug_record_variable(m, huge.c_str(), debug_make_int_type(m, 4, false), DEBUG_GLOBAL, 0));
  Written w = write(m);
  EXPECT_FALSE(w.ok);
  EXPECT_EQ(w.err, "IEEE string length overflow: 65536\n");
  debug_model_free(m);
}

// Models the stabs reader builds, written and read back. What the format cannot carry
// differs from the original's text: the global types come back as a unit "*global*"
// (with the builtin "void" of the closing dummy type), the unit is named after its
// module, members of their type's full size lose their explicit bit size, parameters
// come back as the locals they are written as, and the line records' BB5 block is a
// source file of the unit.
TEST(IeeeWrite, RoundTripsOfStabsModels) {
  struct Case {
    const char* what;
    std::vector<Stab> stabs;
    const char* reread;
  };
  const std::vector<Case> cases = {
      {"structs, enums, arrays, pointers, a function with its blocks",
       {
           {N_LSYM, 0, 0, "int:t1=r1;-2147483648;2147483647;"},
           {N_LSYM, 0, 0, "node:T2=s8next:3=*2,0,32;val:1,32,32;;"},
           {N_LSYM, 0, 0, "col:T4=ered:0,green:1,blue:5,;"},
           {N_GSYM, 0, 0x2000, "arr:G5=ar1;0;9;1"},
           {N_GSYM, 0, 0x2000, "arr1:G6=ar1;1;4;1"},
           {N_GSYM, 0, 0x2000, "n:G2"},
           {N_GSYM, 0, 0x2000, "ip:G7=*1"},
           {N_FUN, 0, 0x1000, "main:F1"},
           {N_PSYM, 0, 8, "argc:p1"},
           {N_SLINE, 3, 0, ""},
           {N_LBRAC, 0, 4, ""},
           {N_LSYM, 0, static_cast<debug_addr>(-4), "i:1"},
           {N_SLINE, 4, 8, ""},
           {N_RBRAC, 0, 0x10, ""},
           {N_FUN, 0, 0x20, ""},
       },
       "*global*:\n"
       "typedef int32 int;\n"
       "struct node { /* size 8 id 1 */\n"
       "  struct node /* id 1 */ *next; /* bitpos 0 */\n"
       "  int val; /* bitpos 32 */\n"
       "};\n"
       "enum col { red, green, blue = 5 };\n"
       "typedef void void;\n"
       "t:\n"
       "int arr[10] /* 0x2000 */;\n"
       "int arr1[1:4] /* 0x2000 */;\n"
       "struct node /* id 1 */ n /* 0x2000 */;\n"
       "int *ip /* 0x2000 */;\n"
       "int main ()\n"
       "{ /* 0x1000 */\n"
       "  int argc /* 0x8 */;\n"
       "  /* file t.c line 3 addr 0x1000 */\n"
       "  { /* 0x1004 */\n"
       "    int i /* 0xfffffffc */;\n"
       "    /* file t.c line 4 addr 0x1008 */\n"
       "  } /* 0x1010 */\n"
       "} /* 0x1020 */\n"
       " t.c:\n"},
      {"classes with bases and methods",
       {
           {N_LSYM, 0, 0, "int:t1=r1;-2147483648;2147483647;"},
           {N_LSYM, 0, 0, "B:T2=s4x:1,0,32;;"},
           {N_LSYM, 0, 0, "V:T7=s4z:1,0,32;;"},
           {N_LSYM, 0, 0,
            "D:T3=s16!2,020,2;120,7;$vf3:6=*1,32;y:1,64,32;get::4=##1;:_ZN1D3getEv;2A.;"
            "vf::5=##1;:_ZN1D2vfEv;2A*0;3;;~%3;"},
           {N_GSYM, 0, 0x2000, "d:G3"},
           {N_FUN, 0, 0x1000, "_ZN1D3getEv:F1"},
           {N_FUN, 0, 0x10, ""},
       },
       "*global*:\n"
       "typedef int32 int;\n"
       "struct B { /* size 4 id 1 */\n"
       "  int x; /* bitpos 0 */\n"
       "};\n"
       "struct V { /* size 4 id 2 */\n"
       "  int z; /* bitpos 0 */\n"
       "};\n"
       "class D : public struct B /* id 1 */, public virtual struct V /* id 2 */ { /* size 16 vtable self  id 3 */\n"
       "  int *_vptr$; /* bitpos 32 */\n"
       " public:\n"
       "  int y; /* bitpos 64 */\n"
       "  int class D /* id 3 */::get () /* _ZN1D3getEv  */;\n"
       "  void (vf) (/* unknown */) /* _ZN1D2vfEv context class D /* id 3 */ voffset 0 */;\n"
       "};\n"
       "typedef void void;\n"
       "t:\n"
       "class D /* id 3 */ d /* 0x2000 */;\n"
       "int _ZN1D3getEv ()\n"
       "{ /* 0x1000 */\n"
       "} /* 0x1010 */\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    debug_model* m = from_stabs(c.stabs);
    Written w = write(m);
    ASSERT_TRUE(w.ok) << w.err;
    EXPECT_EQ(w.reread_err, "");
    EXPECT_EQ(w.reread, c.reread) << "original:\n" << model_text(m);
    debug_model_free(m);
  }
}

}  // namespace
