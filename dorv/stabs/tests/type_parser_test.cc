// The stabs type parser and symbol descriptors fed strings directly, in a scratch unit:
// the types each string describes (as the type printer shows them, and by their lengths
// and flags), forward and cross references completed by the fix-ups, structures and
// classes, and malformed strings that must end in the error type.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "dorv/arch/tests/arch_env.h"
#include "dorv/objfiles/symfile.h"
#include "dorv/print/c_print.h"
#include "dorv/types/cp_abi.h"
#include "dorv/stabs/stabs_internal.h"
#include "dorv/symtab/buildsym.h"
#include "dorv/symtab/complaints.h"
#include "dorv/symtab/symtab.h"
#include "dorv/types/dorvtypes.h"
#include "zel/zel.h"

using ixo::dorv::test::printed;

namespace {

// The strings that continuations read after the current one.
std::vector<std::string> continued;
size_t next_continued;
const char* next_text(objfile*) { return next_continued < continued.size() ? continued[next_continued++].c_str() : ""; }

struct Unit {
  objfile* obj = nullptr;
  explicit Unit(const char* file = "t.c") {
    ixo::dorv::test::init_architecture();
    zel_init();
    zel* libc = zel_openr("/usr/lib/i386-linux-gnu/libc.so.6", "default");
    EXPECT_TRUE(libc != nullptr && zel_check_format(libc, zel_object));
    obj = allocate_objfile(libc, 0);
    stabs_make_file_info(obj);
    init_filename_language_table();
    init_header_files();
    buildsym_init();
    start_symtab(file, nullptr, 0);
    start_stabs();
    ixo::stabs::stabs_objfile = obj;
    continued.clear();
    next_continued = 0;
    next_symbol_text_func = next_text;
    stop_whining = 100;
    clear_complaints(symfile_complaints, 0, 0);
  }
  ~Unit() {
    // Ending the unit settles its forward references and frees the builder's subfiles.
    end_symtab(0x100, obj, 0);
    end_stabs();
    really_free_pendings(nullptr);
    next_symbol_text_func = dbx_next_symbol_text;
    stop_whining = 0;
    free_objfile(obj);
  }
  type* parse(const std::string& text) {
    const char* p = text.c_str();
    type* t = read_type(&p, obj);
    rest = p;
    return t;
  }
  symbol* define(const std::string& text, int stab_type = N_LSYM, CORE_ADDR value = 0) {
    return define_symbol(value, text.c_str(), 0, stab_type, obj);
  }
  type* number(int n) { return *dbx_lookup_type(std::vector<int>{0, n}.data()); }
  std::string rest;
};

std::string shown(type* t) {
  return printed([&](ui_file* f) { type_print(t, "", f, 1); });
}

TEST(StabsTypes, DescriptionsGiveTheirTypes) {
  Unit u;
  ASSERT_NE(u.parse("1=r1;-2147483648;2147483647;"), builtin_type_error);
  struct Case {
    const char* text;
    type_code code;
    int length;
    unsigned flags;  // the sign flags that must be set
    const char* printed;
  } cases[] = {
      {"2=r2;0;127;", TYPE_CODE_INT, 1, TYPE_FLAG_NOSIGN, nullptr},
      {"3=r1;0;-1;", TYPE_CODE_INT, 4, TYPE_FLAG_UNSIGNED, nullptr},
      {"4=r1;4;0;", TYPE_CODE_FLT, 4, 0, nullptr},
      {"5=r5;01000000000000000000000;0777777777777777777777;", TYPE_CODE_INT, 8, 0, nullptr},
      {"6=@s64;r1;0;-1;", TYPE_CODE_INT, 8, TYPE_FLAG_UNSIGNED, nullptr},
      {"7=ar1;0;9;1", TYPE_CODE_ARRAY, 40, 0, nullptr},
      {"8=ar1;0;T;1", TYPE_CODE_ARRAY, 0, 0, nullptr},
      {"-9", TYPE_CODE_INT, 4, TYPE_FLAG_UNSIGNED, "unsigned"},
      {"10=r10;0;0;", TYPE_CODE_VOID, 1, 0, nullptr},
      {"11=r1;0;255;", TYPE_CODE_INT, 1, TYPE_FLAG_UNSIGNED, nullptr},
      {"12=r1;-128;127;", TYPE_CODE_INT, 1, 0, nullptr},
      {"13=r13;8;0;", TYPE_CODE_COMPLEX, 16, 0, nullptr},
      {"14=*1", TYPE_CODE_PTR, 4, 0, nullptr},
      {"15=k1", TYPE_CODE_INT, 4, 0, nullptr},
      {"16=f1", TYPE_CODE_FUNC, 1, 0, nullptr},
      {"17=bs4;0;16;", TYPE_CODE_INT, 2, 0, nullptr},
      {"18=R1;8;", TYPE_CODE_FLT, 8, 0, nullptr},
      {"19=eone:1,two:2,;", TYPE_CODE_ENUM, 4, TYPE_FLAG_UNSIGNED, "enum {one = 1, two}"},
      {"20=r1;-3;3;", TYPE_CODE_RANGE, 4, 0, nullptr},
      {"21=@s32;r1;020000000000;017777777777;", TYPE_CODE_INT, 4, 0, nullptr},
      // At a width of 63 bits the high bound is -1: 0;-1 is unsigned, as wide as the size says.
      {"22=@s63;r1;0;0777777777777777777777;", TYPE_CODE_INT, 8, TYPE_FLAG_UNSIGNED, nullptr},
      // A set of a 64-bit integer has more members than bits a length can count.
      {"23=S5", TYPE_CODE_SET, 1, 0, nullptr},
      {"24=S11", TYPE_CODE_SET, 32, TYPE_FLAG_UNSIGNED, nullptr},
  };
  for (const Case& c : cases) {
    type* t = u.parse(c.text);
    ASSERT_NE(t, builtin_type_error) << c.text;
    EXPECT_EQ(TYPE_CODE(t), c.code) << c.text;
    EXPECT_EQ(TYPE_LENGTH(t), c.length) << c.text;
    EXPECT_EQ(TYPE_FLAGS(t) & c.flags, c.flags) << c.text;
    if (c.code == TYPE_CODE_INT && c.flags == 0) EXPECT_FALSE(TYPE_UNSIGNED(t)) << c.text;
    if (c.printed != nullptr) EXPECT_EQ(shown(t), c.printed) << c.text;
    EXPECT_EQ(u.rest, "") << c.text;
  }
  // The array's bounds; a variable bound makes them 0 and -1.
  EXPECT_EQ(TYPE_ARRAY_LOW_BOUND(u.number(7)), 0);
  EXPECT_EQ(TYPE_ARRAY_HIGH_BOUND(u.number(7)), 9);
  EXPECT_EQ(TYPE_ARRAY_HIGH_BOUND(u.number(8)), -1);
  EXPECT_TRUE(TYPE_CONST(u.number(15)));
  // Equivalences: a number defined as itself is void; one as another is a typedef.
  EXPECT_EQ(TYPE_CODE(u.parse("30=30")), TYPE_CODE_VOID);
  type* alias = u.parse("31=1");
  EXPECT_EQ(TYPE_CODE(alias), TYPE_CODE_TYPEDEF);
  EXPECT_EQ(TYPE_TARGET_TYPE(alias), u.number(1));
}

// Numbers defined through each other, in one string or across strings, are void: resolving
// them must not go round a loop of typedefs for ever.
TEST(StabsTypes, NumbersDefinedThroughThemselvesAreVoid) {
  Unit u;
  struct Case {
    std::vector<std::string> texts;
    std::vector<int> numbers;
  } cases[] = {
      {{"30=31=30"}, {30, 31}},
      {{"32=33", "33=32"}, {32, 33}},
      {{"34=34=35=34"}, {34, 35}},
  };
  for (const Case& c : cases) {
    for (const std::string& text : c.texts) EXPECT_NE(u.parse(text), builtin_type_error) << text;
    for (int n : c.numbers) EXPECT_EQ(TYPE_CODE(check_typedef(u.number(n))), TYPE_CODE_VOID) << c.texts[0] << " " << n;
  }
}

// A number redefined as a qualified type reuses its storage: the variant leaves the chain of
// the type it qualified before, so that chain still leads back to its start when the fix-ups
// at the unit's end replace the forward reference (they would go round for ever otherwise).
TEST(StabsTypes, RedefinedQualifiedTypesKeepVariantChainsWhole) {
  Unit u;
  u.define(":40=k41");
  u.define("u:t41=r41;0");
  u.define(":40=k41");
  type* first = u.number(41);
  int steps = 0;
  type* t = first;
  do {
    t = TYPE_CHAIN(t);
  } while (t != first && ++steps < 100);
  EXPECT_LT(steps, 100);
}

TEST(StabsTypes, ReferencesAreFilledByLaterDefinitions) {
  Unit u;
  u.define("int:t1=r1;-2147483648;2147483647;");
  // A reference before the definition gives the type that the definition fills.
  type* early = u.parse("(0,7)");
  EXPECT_EQ(TYPE_CODE(early), TYPE_CODE_UNDEF);
  type* ptr = u.parse("8=*7");
  u.parse("7=r1;0;255;");
  // Settled when the unit ends: the early type takes the definition's contents.
  cleanup_undefined_types();
  EXPECT_EQ(TYPE_CODE(early), TYPE_CODE_INT);
  EXPECT_EQ(TYPE_LENGTH(early), 1);
  EXPECT_EQ(TYPE_TARGET_TYPE(ptr), early);

  // Two cross references before the structure's definition, one after it.
  type* x1 = u.parse("20=xsfoo:");
  type* x2 = u.parse("21=xsfoo:");
  EXPECT_TRUE(TYPE_STUB(x1));
  EXPECT_NE(x1, x2);
  ASSERT_NE(u.define("foo:T22=s4a:1,0,32;;"), nullptr);
  type* x3 = u.parse("23=xsfoo:");
  EXPECT_EQ(x3, u.number(22));
  // An anonymous structure used through its number before its definition.
  type* anon = u.parse("30");
  u.define("anon_t:t30=s4b:1,0,32;;");
  cleanup_undefined_types();
  for (type* t : {x1, x2}) {
    EXPECT_FALSE(TYPE_STUB(t));
    EXPECT_EQ(TYPE_LENGTH(t), 4);
    ASSERT_EQ(TYPE_NFIELDS(t), 1);
    EXPECT_STREQ(TYPE_FIELD_NAME(t, 0), "a");
  }
  EXPECT_EQ(TYPE_CODE(anon), TYPE_CODE_STRUCT);
  EXPECT_EQ(shown(x1), "struct foo {\n    int a;\n}");
}

TEST(StabsTypes, StructureMembersAndBitFields) {
  Unit u;
  u.define("int:t1=r1;-2147483648;2147483647;");
  u.define("char:t2=r2;0;127;");
  type* s = u.parse("3=s12a:1,0,32;b:1,37,3;c:1,64,32;d:1,0,0;;");
  ASSERT_EQ(TYPE_NFIELDS(s), 4);
  // Only real bit fields keep their size; position 0 and size 0 is an ignored member.
  EXPECT_EQ(TYPE_FIELD_BITSIZE(s, 0), 0u);
  EXPECT_EQ(TYPE_FIELD_BITSIZE(s, 1), 3u);
  EXPECT_EQ(TYPE_FIELD_BITPOS(s, 1), 37);
  EXPECT_EQ(TYPE_FIELD_BITSIZE(s, 2), 0u);
  ASSERT_NE(TYPE_CPLUS_SPECIFIC(s)->ignore_field_bits, nullptr);
  EXPECT_TRUE(B_TST(TYPE_CPLUS_SPECIFIC(s)->ignore_field_bits, 3));
  type* un = u.parse("4=u4x:1,0,32;y:2,0,8;;");
  EXPECT_EQ(TYPE_CODE(un), TYPE_CODE_UNION);
  ASSERT_EQ(TYPE_NFIELDS(un), 2);
  EXPECT_EQ(TYPE_FIELD_BITSIZE(un, 0), 0u);
  EXPECT_EQ(TYPE_FIELD_BITSIZE(un, 1), 0u);
  EXPECT_EQ(shown(un), "union {\n    int x;\n    char y;\n}");
  // A second definition keeps the first one.
  type* again = u.parse("3=s4z:1,0,32;;");
  EXPECT_EQ(again, s);
  EXPECT_EQ(TYPE_NFIELDS(s), 4);
  EXPECT_EQ(complaint_count(symfile_complaints, "struct/union type gets multiply defined: %s%s"), 1);
}

TEST(StabsTypes, ClassesWithBasesMethodsAndTheVirtualTablePointer) {
  Unit u("t.cc");
  // The program's names are of the version-3 ABI, as the minimal symbols would tell.
  set_cp_abi_as_auto_default("ixo-v3");
  u.parse("1=r1;-2147483648;2147483647;");
  u.parse("2=2");
  ASSERT_NE(u.define("Base:Tt3=s4m:1,0,32;;"), nullptr);
  // A class with a base, a virtual-table pointer, a member function, a constructor and a
  // destructor under one name, an operator, and the '~%' pointer information.
  std::string text =
      "Derived:Tt4=s12!1,020,3;$vf4:5=*1,32;n:1,64,32;"
      "get::6=##1;:_ZN7Derived3getEv;2A*0;4;;"
      "Derived::7=##2;:_ZN7DerivedC1Ev;2A.8=##2;:_ZN7DerivedD1Ev;2A.;"
      "op$::+.9=##4;:_ZN7DerivedplERKS_;2B.;"
      ";~%4;";
  symbol* sym = u.define(text);
  ASSERT_NE(sym, nullptr);
  type* t = sym->type;
  ASSERT_EQ(TYPE_CODE(t), TYPE_CODE_STRUCT);
  EXPECT_EQ(TYPE_LENGTH(t), 12);
  EXPECT_EQ(TYPE_N_BASECLASSES(t), 1);
  ASSERT_EQ(TYPE_NFIELDS(t), 3);
  EXPECT_STREQ(TYPE_FIELD_NAME(t, 0), "Base");
  EXPECT_STREQ(TYPE_FIELD_NAME(t, 1), "_vptr$");
  EXPECT_EQ(TYPE_VPTR_FIELDNO(t), 1);
  EXPECT_EQ(TYPE_VPTR_BASETYPE(t), t);
  std::vector<std::string> groups;
  for (int i = 0; i < TYPE_NFN_FIELDS(t); i++)
    groups.push_back(std::string(TYPE_FN_FIELDLIST_NAME(t, i)) + "/" + std::to_string(TYPE_FN_FIELDLIST_LENGTH(t, i)));
  // The destructor gets a group of its own before the constructor's; v3 physical names
  // rename the others.
  EXPECT_EQ(groups, (std::vector<std::string>{"get/1", "~Derived/1", "Derived/1", "operator+/1"}));
  EXPECT_EQ(TYPE_NFN_FIELDS_TOTAL(t), 4);
  member_function* get = TYPE_FN_FIELDLIST1(t, 0);
  EXPECT_EQ(TYPE_FN_FIELD_VOFFSET(get, 0), 0);
  EXPECT_EQ(get[0].fcontext, t);
  // A stub method type gets the class as its domain.
  EXPECT_EQ(TYPE_DOMAIN_TYPE(get[0].type), t);
  EXPECT_TRUE(TYPE_FN_FIELD_STUB(get, 0));
  EXPECT_TRUE(TYPE_FN_FIELDLIST1(t, 3)[0].is_const);
  EXPECT_STREQ(TYPE_NAME(t), "Derived");
  EXPECT_EQ(complaint_count(symfile_complaints, "couldn't parse type; debugger out of date?"), 0);
}

TEST(StabsTypes, ContinuedStringsAndSymbolDescriptors) {
  Unit u;
  u.parse("1=r1;-2147483648;2147483647;");
  // An enumeration whose members go on in the next entry's string.
  continued = {"green:1,blue:2,;"};
  type* e = u.parse("2=ered:0,\\");
  ASSERT_EQ(TYPE_NFIELDS(e), 3);
  EXPECT_STREQ(TYPE_FIELD_NAME(e, 2), "blue");
  struct Case {
    const char* text;
    int stab_type;
    address_class cls;
    domain_enum domain;
    bool made;
  } cases[] = {
      {"x:(0,1)", N_LSYM, LOC_LOCAL, VAR_DOMAIN, true},
      {"v:G1", N_GSYM, LOC_STATIC, VAR_DOMAIN, true},
      {"s:S1", N_STSYM, LOC_STATIC, VAR_DOMAIN, true},
      {"arg:p1", N_PSYM, LOC_ARG, VAR_DOMAIN, true},
      {"reg:r1", N_RSYM, LOC_REGISTER, VAR_DOMAIN, true},
      {"k:c=i42", N_LSYM, LOC_CONST, VAR_DOMAIN, true},
      {"pi:c=r3.14159", N_LSYM, LOC_CONST_BYTES, VAR_DOMAIN, true},
      {"f:F1", N_FUN, LOC_BLOCK, VAR_DOMAIN, true},
      {":T23=s4a:1,0,32;;", N_LSYM, LOC_UNDEF, UNDEF_DOMAIN, false},
      {" :T24=s4a:1,0,32;;", N_LSYM, LOC_UNDEF, UNDEF_DOMAIN, false},
      {"q:Q1", N_LSYM, LOC_CONST, VAR_DOMAIN, true},
  };
  for (const Case& c : cases) {
    symbol* s = u.define(c.text, c.stab_type);
    EXPECT_EQ(s != nullptr, c.made) << c.text;
    if (s == nullptr) continue;
    EXPECT_EQ(SYMBOL_CLASS(s), c.cls) << c.text;
    EXPECT_EQ(SYMBOL_DOMAIN(s), c.domain) << c.text;
  }
  // A nameless definition still defines its number.
  EXPECT_EQ(TYPE_CODE(u.number(23)), TYPE_CODE_STRUCT);
  // The constant's bytes are the target's double.
  symbol* pi = u.define("pi2:c=r2.5");
  double d;
  memcpy(&d, pi->ginfo.value.bytes, sizeof d);
  EXPECT_EQ(d, 2.5);
  // Tag and typedef together name the structure; a pointer typedef does not name it.
  symbol* tagged = u.define("foo:Tt5=s4;");
  EXPECT_STREQ(TYPE_NAME(tagged->type), "foo");
  EXPECT_STREQ(TYPE_TAG_NAME(tagged->type), "foo");
  symbol* ptr = u.define("caddr_t:t6=*1");
  EXPECT_EQ(TYPE_NAME(ptr->type), nullptr);
  // A register number past the registers is the stack pointer's, with a complaint.
  symbol* bad_reg = u.define("r99:r1", N_RSYM, 99);
  EXPECT_NE(bad_reg->ginfo.value.ivalue, 99);
  EXPECT_EQ(complaint_count(symfile_complaints, "register number %d too large (max %d) in symbol %s"), 1);
}

TEST(StabsTypes, MalformedStringsGiveTheErrorType) {
  Unit u;
  u.parse("1=r1;-2147483648;2147483647;");
  const char* cases[] = {
      "(99999999,1)",             // file number past the header files
      "(0,99999999)",             // type index past the table
      "3=r1;99999999999;0;",      // a decimal bound too large
      "4=ar1;0;",                 // an array cut short
      "5=xsnocolon",              // a cross reference without its ':'
      "6=sx",                     // a structure without a size
      "7=s4a:1,0,32;f::8=##1;:phys",  // a method without ';'
      "9=s4a:1,0,32;op$::abcdefghijklmnopqrstuvwxyzabcdefgh.10=##1;:p;2A.;;",  // an operator too long
      "11=#1,1",                  // a method type without its argument list
      "12=#1,1;",                 // ... or with none
      "13=g1",                    // prototyped function without '#' (a complaint, not the error type)
      "14=eonly",                 // an enumerator without ':'
      "15=@s8",                   // an attribute without ';'
      "16=!",                     // an unknown descriptor
      "17=e",                     // an empty enumeration is fine
      "18=s8$vf18:18=*1,0;;",     // a member type redefining the structure being read
      "19=r19;-2147483648;0;",    // an integer of 2^31 bytes
      "22=r1;0;-2147483648;",     // ... unsigned
      "23=ar1;0;9;23",            // an array of itself
      "24=ar1;0;9;25=24",         // ... through a typedef
      "",                         // nothing at all
  };
  for (const char* text : cases) {
    type* t = u.parse(text);
    bool allowed = strcmp(text, "13=g1") == 0 || strcmp(text, "17=e") == 0;
    if (allowed)
      EXPECT_NE(t, builtin_type_error) << text;
    else
      EXPECT_EQ(t, builtin_type_error) << text;
    EXPECT_EQ(u.rest, "") << text;
  }
  // Deep nesting ends in the error type, not in a stack overflow: the pointers read
  // before the reader gives up lead to it.
  std::string deep = "20=";
  for (int i = 0; i < 100000; i++) deep += "*";
  deep += "1";
  type* nested = u.parse(deep);
  int levels = 0;
  for (; nested != nullptr && TYPE_CODE(nested) == TYPE_CODE_PTR; nested = TYPE_TARGET_TYPE(nested)) levels++;
  EXPECT_EQ(nested, builtin_type_error);
  EXPECT_GT(levels, 0);
  EXPECT_LT(levels, 1000);
  EXPECT_EQ(u.rest, "");
  // Enumerators continued past the last entry end there.
  continued.clear();
  EXPECT_NE(u.parse("21=ea:1,\\"), nullptr);
}

}  // namespace
