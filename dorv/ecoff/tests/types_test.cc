// ECOFF type decoding over auxiliary entries laid out by the test back end.
#include <gtest/gtest.h>

#include <cstring>

#include "dorv/ecoff/mdebug_internal.h"
#include "dorv/stabs/stabsread.h"
#include "dorv/ecoff/tests/ecoff_builder.h"
#include "dorv/objfiles/objfiles.h"
#include "dorv/symtab/complaints.h"
#include "dorv/types/dorvtypes.h"

using namespace ecoff_test;

namespace {

int count(const char* fmt) { return complaint_count(symfile_complaints, fmt); }

// A fixture whose file 0 holds the auxiliary words a test adds, read once the test has
// laid them out.
struct Types : ::testing::Test {
  Objfile o;
  Builder b;
  void SetUp() override { b.file("t.c"); }
  void read() {
    read_psymtabs(o.obj, b);
    current_objfile = o.obj;
  }
  void TearDown() override { current_objfile = nullptr; }
  type* parse(int fd, unsigned index, int* bs = nullptr) {
    return parse_type(fd, mdebug_fdr(fd)->iauxBase, index, bs, mdebug_fdr(fd)->fBigendian, "sym");
  }
};

TEST_F(Types, EveryBasicTypeOfThePermanentTable) {
  struct Case {
    unsigned bt;
    type** expected;  // null: int with the basic-type complaint
  } cases[] = {
      {btNil, &mdebug_type_void},          {btAdr, &mdebug_type_adr_32},
      {btChar, &mdebug_type_char},         {btUChar, &mdebug_type_unsigned_char},
      {btShort, &mdebug_type_short},       {btUShort, &mdebug_type_unsigned_short},
      {btInt, &mdebug_type_int_32},        {btUInt, &mdebug_type_unsigned_int_32},
      {btLong, &mdebug_type_long_32},      {btULong, &mdebug_type_unsigned_long_32},
      {btFloat, &mdebug_type_float},       {btDouble, &mdebug_type_double},
      {btComplex, &mdebug_type_complex},   {btDComplex, &mdebug_type_double_complex},
      {btFixedDec, &mdebug_type_fixed_dec}, {btFloatDec, &mdebug_type_float_dec},
      {btString, &mdebug_type_string},     {btVoid, &mdebug_type_void},
      {btLong64, &mdebug_type_long_64},    {btULong64, &mdebug_type_unsigned_long_64},
      {btLongLong64, &mdebug_type_long_long_64}, {btULongLong64, &mdebug_type_unsigned_long_long_64},
      {btAdr64, &mdebug_type_adr_64},      {btInt64, &mdebug_type_int_64},
      {btUInt64, &mdebug_type_unsigned_int_64}, {24, nullptr}, {25, nullptr}, {27, nullptr}, {28, nullptr},
      {29, nullptr}, {37, nullptr}, {63, nullptr},
  };
  for (const Case& c : cases) b.aux(tir_word(c.bt));
  read();
  int i = 0;
  for (const Case& c : cases) {
    int before = count("cannot map ECOFF basic type 0x%x for %s");
    type* t = parse(0, i++);
    EXPECT_EQ(t, c.expected != nullptr ? *c.expected : mdebug_type_int_32) << "bt " << c.bt;
    EXPECT_EQ(count("cannot map ECOFF basic type 0x%x for %s") - before, c.expected != nullptr ? 0 : 1) << "bt " << c.bt;
  }
  EXPECT_EQ(TYPE_LENGTH(mdebug_type_double_complex), 16);
  EXPECT_EQ(TYPE_TARGET_TYPE(mdebug_type_complex), mdebug_type_float);
  EXPECT_TRUE(TYPE_UNSIGNED(mdebug_type_adr_64));
  EXPECT_EQ(TYPE_CODE(mdebug_type_float_dec), TYPE_CODE_ERROR);
}

TEST_F(Types, QualifiersBitfieldsAndArrays) {
  // char **: two pointers; a function returning int; an array int[3..7] of short.
  int ptrs = b.aux(tir_word(btChar, {tqPtr, tqPtr}));
  int func = b.aux(tir_word(btInt, {tqProc, tqVol, tqConst}));
  int arr = b.aux(tir_word(btShort, {tqArray}));
  b.aux(rndx_word(0, 0));  // index type: the entry at 0 is btNil (void) until replaced below
  b.aux(3), b.aux(7), b.aux(16);
  int intidx = b.aux(tir_word(btInt));
  int arr2 = b.aux(tir_word(btShort, {tqArray}));
  b.aux(rndx_word(0, intidx));
  b.aux(0), b.aux(9), b.aux(16);
  int bits = b.aux(tir_word(btShort, {}, true));
  b.aux(8);
  int ubits = b.aux(tir_word(btUShort, {}, true));
  b.aux(8);
  int wide = b.aux(tir_word(btInt, {}, true));
  b.aux(5);
  int unknown_tq = b.aux(tir_word(btInt, {7}));
  // Six qualifiers and a continuation TIR with one more pointer.
  int cont = b.aux(tir_word(btChar, {tqVol, tqVol, tqVol, tqVol, tqVol, tqPtr}, false, true));
  b.aux(tir_word(btNil, {tqPtr}));
  int bad_cont = b.aux(tir_word(btChar, {tqPtr}, false, true));
  b.files[0].aux[3] = rndx_word(0, ptrs);  // a pointer index type is not an integer
  read();

  type* t = parse(0, ptrs);
  ASSERT_EQ(TYPE_CODE(t), TYPE_CODE_PTR);
  EXPECT_EQ(TYPE_TARGET_TYPE(TYPE_TARGET_TYPE(t)), mdebug_type_char);
  t = parse(0, func);
  EXPECT_EQ(TYPE_CODE(t), TYPE_CODE_FUNC);
  EXPECT_EQ(TYPE_TARGET_TYPE(t), mdebug_type_int_32);

  int before = count("illegal array index type for %s, assuming int");
  t = parse(0, arr);
  ASSERT_EQ(TYPE_CODE(t), TYPE_CODE_ARRAY);
  EXPECT_EQ(count("illegal array index type for %s, assuming int") - before, 1);
  EXPECT_EQ(TYPE_TARGET_TYPE(TYPE_INDEX_TYPE(t)), mdebug_type_int_32);
  EXPECT_EQ(TYPE_ARRAY_LOW_BOUND(t), 3);
  EXPECT_EQ(TYPE_ARRAY_HIGH_BOUND(t), 7);
  EXPECT_EQ(TYPE_TARGET_TYPE(t), mdebug_type_short);
  t = parse(0, arr2);
  EXPECT_EQ(TYPE_ARRAY_HIGH_BOUND(t), 9);
  EXPECT_EQ(count("illegal array index type for %s, assuming int") - before, 1);

  EXPECT_EQ(parse(0, bits), mdebug_type_char);
  EXPECT_EQ(parse(0, ubits), mdebug_type_unsigned_char);
  int bs = 0;
  EXPECT_EQ(parse(0, bits, &bs), mdebug_type_short);
  EXPECT_EQ(bs, 8);
  before = count("can't handle TIR fBitfield for %s");
  EXPECT_EQ(parse(0, wide), mdebug_type_int_32);
  EXPECT_EQ(count("can't handle TIR fBitfield for %s") - before, 1);

  before = count("unknown type qualifier 0x%x");
  EXPECT_EQ(parse(0, unknown_tq), mdebug_type_int_32);
  EXPECT_EQ(count("unknown type qualifier 0x%x") - before, 1);

  t = parse(0, cont);
  ASSERT_EQ(TYPE_CODE(t), TYPE_CODE_PTR);
  EXPECT_EQ(TYPE_TARGET_TYPE(TYPE_TARGET_TYPE(t)), mdebug_type_char);
  before = count("illegal TIR continued for %s");
  parse(0, bad_cont);
  EXPECT_EQ(count("illegal TIR continued for %s") - before, 1);

  // indexNil, and an index past the file's entries.
  EXPECT_EQ(parse(0, indexNil), mdebug_type_int_32);
  before = count("bad aux index at symbol %s");
  EXPECT_EQ(parse(0, 1000), mdebug_type_int_32);
  EXPECT_EQ(count("bad aux index at symbol %s") - before, 1);
}

// Cross references: a structure defined in file 1 and referred to from files 0 and 2
// (directly and through the escape word), an undefined one, bad relative indexes, and
// two forward typedefs that refer to each other.
TEST_F(Types, CrossReferencesShareOneTypeAndStopOnCorruptData) {
  int ref_direct = b.aux(tir_word(btStruct));
  b.aux(rndx_word(1, 1));  // file 1 through file 0's relative-file table entry 1
  int ref_undef = b.aux(tir_word(btStruct, {tqPtr}));
  b.aux(rndx_word(ST_RFDESCAPE, 5));
  b.aux(static_cast<uint32_t>(-1));
  int ref_bad_index = b.aux(tir_word(btUnion));
  b.aux(rndx_word(1, 4000));
  int ref_bad_file = b.aux(tir_word(btUnion));
  b.aux(rndx_word(9, 1));
  int ref_cycle = b.aux(tir_word(btTypedef));
  b.aux(rndx_word(1, 2));
  int ref_enum_guess = b.aux(tir_word(btEnum));
  b.aux(rndx_word(1, 1));
  b.cur().rfds = {0, 1};
  b.sym("t.c", stFile, scText, 0, 2);

  b.file("def.c");
  b.sym("def.c", stFile, scText, 0, 4);
  b.sym("point", stStruct, scInfo, 8, 4);  // local 1
  // Locals 2 and 3: forward typedefs (no name) whose TIR is a btTypedef referring to the
  // other one.
  b.sym(nullptr, stTypedef, scInfo, 0, 0);
  b.sym(nullptr, stTypedef, scInfo, 0, 2);
  b.aux(tir_word(btTypedef));
  b.aux(rndx_word(1, 3));
  b.aux(tir_word(btTypedef));
  b.aux(rndx_word(1, 2));

  b.file("u.c");
  int ref_escape = b.aux(tir_word(btStruct));
  b.aux(rndx_word(ST_RFDESCAPE, 1));
  b.aux(1);
  b.cur().no_rfd_table = true;
  b.sym("u.c", stFile, scText, 0, 1);
  read();

  type* a = parse(0, ref_direct);
  type* c = parse(2, ref_escape);
  ASSERT_EQ(TYPE_CODE(a), TYPE_CODE_STRUCT);
  EXPECT_EQ(a, c);
  EXPECT_STREQ(TYPE_TAG_NAME(a), "point");

  type* u = parse(0, ref_undef);
  ASSERT_EQ(TYPE_CODE(u), TYPE_CODE_PTR);
  EXPECT_TRUE(TYPE_STUB(TYPE_TARGET_TYPE(u)));
  EXPECT_STREQ(TYPE_TAG_NAME(TYPE_TARGET_TYPE(u)), "<undefined>");

  int before = count("bad rfd entry for %s: file %d, index %d");
  EXPECT_EQ(TYPE_CODE(parse(0, ref_bad_index)), TYPE_CODE_UNION);
  EXPECT_EQ(TYPE_CODE(parse(0, ref_bad_file)), TYPE_CODE_UNION);
  EXPECT_EQ(count("bad rfd entry for %s: file %d, index %d") - before, 2);

  // The cycle ends at the depth limit with a complaint, not a hang.
  before = count("bad rfd entry for %s: file %d, index %d") + count("bad aux index at symbol %s");
  type* cyc = parse(0, ref_cycle);
  EXPECT_NE(cyc, nullptr);
  EXPECT_GT(count("bad rfd entry for %s: file %d, index %d") + count("bad aux index at symbol %s"), before);

  // The pending structure is found as an enumeration: the tag guess was wrong.
  before = count("guessed tag type of %s incorrectly");
  type* e = parse(0, ref_enum_guess);
  EXPECT_EQ(e, a);
  EXPECT_EQ(TYPE_CODE(e), TYPE_CODE_ENUM);
  EXPECT_EQ(count("guessed tag type of %s incorrectly") - before, 1);
}

}  // namespace
