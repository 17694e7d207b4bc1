// Type constructors and caches, typedef resolution, bounds, overload ranking and copying.
#include <gtest/gtest.h>

#include <climits>
#include <string>

#include "dorv/arch/tests/arch_env.h"
#include "dorv/objfiles/objfiles.h"
#include "dorv/types/dorvtypes.h"
#include "dorv/types/type_rank.h"
#include "support/floatformat.h"

namespace t = ixo::dorv::test;

namespace {

// Builds types through the library's constructors and checks their lengths, flags, caches and
// resolved forms against worked values for a target with 4-byte pointers. Each test calls bt()
// before building types, because it sets up current_dorvarch, from which pointer sizes and the
// built-in types are taken. Types that are the same object are compared by address, since the
// caches promise identity and not just equal contents. The copy and dump tests share list_node(),
// whose pointer back to itself would send a careless walk round for ever.
const builtin_type_set* bt() {
  t::init_architecture();
  return builtin_type(current_dorvarch);
}

TEST(BuiltinTypes, I386) {
  const builtin_type_set* b = bt();
  EXPECT_EQ(TYPE_LENGTH(b->builtin_core_addr), 4);
  EXPECT_TRUE(TYPE_UNSIGNED(b->builtin_core_addr));
  EXPECT_STREQ(TYPE_NAME(b->builtin_core_addr), "__CORE_ADDR");
  EXPECT_TRUE(TYPE_NOSIGN(b->builtin_char));
  EXPECT_FALSE(TYPE_UNSIGNED(b->builtin_char));  // char is signed here
  EXPECT_EQ(TYPE_LENGTH(b->builtin_long_double), 12);
  // The format holds 80 bits of data while the type takes 12 bytes of storage, so length and
  // format size differ here. The bare i387 type checked below has length 10, which is 80 / 8.
  EXPECT_EQ(TYPE_FLOATFORMAT(b->builtin_long_double)[1]->totalsize, 80u);
  EXPECT_EQ(TYPE_LENGTH(b->builtin_long_long), 8);
  EXPECT_EQ(TYPE_LENGTH(b->builtin_data_ptr), 4);
  EXPECT_EQ(TYPE_CODE(TYPE_TARGET_TYPE(b->builtin_func_ptr)), TYPE_CODE_FUNC);
  EXPECT_EQ(TYPE_LENGTH(b->builtin_complex), 8);
  EXPECT_EQ(TYPE_LENGTH(builtin_type_i387_ext), 10);
  EXPECT_EQ(TYPE_LENGTH(b->builtin_declong), 16);
  EXPECT_TRUE(TYPE_NOTTEXT(builtin_type_int8));
}

TEST(TypeConstructors, PointerAndQualifierCaches) {
  type* i = bt()->builtin_int;
  type* p = lookup_pointer_type(i);
  // The first lookup stored the pointer in the cache of i, so the second must hand back the same
  // object.
  EXPECT_EQ(lookup_pointer_type(i), p);
  EXPECT_EQ(TYPE_LENGTH(p), 4);
  EXPECT_TRUE(TYPE_UNSIGNED(p));
  type* c = make_cv_type(1, 0, i, nullptr);
  // Asking again for const finds the existing variant on the chain of i instead of making a second
  // one.
  EXPECT_EQ(make_cv_type(1, 0, i, nullptr), c);
  EXPECT_NE(c, i);
  // Variants share one main type and differ in their instance data, so a change to the main type
  // of i shows through c as well.
  EXPECT_EQ(TYPE_MAIN_TYPE(c), TYPE_MAIN_TYPE(i));
  EXPECT_EQ(TYPE_LENGTH(c), TYPE_LENGTH(i));
  type* pc = lookup_pointer_type(c);
  // The pointer cache belongs to the variant and not to the shared main type. If a new variant
  // inherited it, a pointer to const int would come back as a pointer to int.
  EXPECT_NE(pc, p);
  EXPECT_EQ(TYPE_TARGET_TYPE(pc), c);
  // Function types have no cache, so two lookups give two distinct types.
  EXPECT_NE(lookup_function_type(i), lookup_function_type(i));
  EXPECT_EQ(TYPE_CODE(lookup_reference_type(i)), TYPE_CODE_REF);
  EXPECT_FALSE(TYPE_UNSIGNED(lookup_reference_type(i)));
  // The no-sign mark depends on the exact name "char"; "signed char" must not get it.
  EXPECT_TRUE(TYPE_NOSIGN(init_type(TYPE_CODE_INT, 1, 0, "char", nullptr)));
  EXPECT_FALSE(TYPE_NOSIGN(init_type(TYPE_CODE_INT, 1, 0, "signed char", nullptr)));
  EXPECT_EQ(address_space_name_to_int("code"), 0x200);
  EXPECT_STREQ(address_space_int_to_name(0x400), "data");
}

TEST(TypeConstructors, ArraysSetsVectorsComposites) {
  type* i = bt()->builtin_int;
  struct Case {
    int low, high, length;
    bool target_stub;
  } arrays[] = {{0, 9, 40, false}, {1, 3, 12, false}, {0, -1, 0, true}};
  for (const Case& c : arrays) {
    // The length is the element size times the member count: 4 * (9 - 0 + 1) = 40 and 4 * (3 - 1 +
    // 1) = 12. Bounds 0..-1 hold no members, and the zero length also sets the target stub flag.
    type* a = create_array_type(nullptr, i, create_range_type(nullptr, builtin_type_int32, c.low, c.high));
    EXPECT_EQ(TYPE_LENGTH(a), c.length) << c.low << ".." << c.high;
    EXPECT_EQ(TYPE_TARGET_STUB(a), c.target_stub);
  }
  type* set = create_set_type(nullptr, create_range_type(nullptr, builtin_type_int32, 0, 9));
  // One bit per member, rounded up to bytes: 0..9 has ten members, and (10 + 7) / 8 = 2.
  EXPECT_EQ(TYPE_LENGTH(set), 2);
  EXPECT_TRUE(TYPE_UNSIGNED(set));
  type* neg = create_set_type(nullptr, create_range_type(nullptr, builtin_type_int32, -3, 4));
  // The range -3..4 has eight members and just fits one byte; its negative low bound keeps the set
  // from being marked unsigned.
  EXPECT_EQ(TYPE_LENGTH(neg), 1);
  EXPECT_FALSE(TYPE_UNSIGNED(neg));
  // A stub element makes the array a target stub that resolution completes.
  type* stub = init_type(TYPE_CODE_STRUCT, 0, TYPE_FLAG_STUB, "later", nullptr);
  type* late = create_array_type(nullptr, stub, create_range_type(nullptr, builtin_type_int32, 0, 2));
  EXPECT_TRUE(TYPE_TARGET_STUB(late));
  TYPE_LENGTH(stub) = 8;
  TYPE_FLAGS(stub) &= ~TYPE_FLAG_STUB;
  // Resolution multiplies the completed element by the kept range, 3 * 8 = 24, and updates the
  // array in place, so the flag is gone from late itself.
  EXPECT_EQ(TYPE_LENGTH(check_typedef(late)), 24);
  EXPECT_FALSE(TYPE_TARGET_STUB(late));

  type* inner = create_array_type(nullptr, builtin_type_int8, create_range_type(nullptr, builtin_type_int32, 0, 3));
  type* outer = create_array_type(nullptr, inner, create_range_type(nullptr, builtin_type_int32, 0, 1));
  // The vector flag goes on the outer array alone, while the not-text mark goes on the element of
  // the innermost array.
  make_vector_type(outer);
  EXPECT_TRUE(TYPE_VECTOR(outer));
  EXPECT_FALSE(TYPE_VECTOR(inner));
  EXPECT_TRUE(TYPE_INSTANCE_FLAGS(TYPE_TARGET_TYPE(inner)) & TYPE_FLAG_NOTTEXT);

  type* s = init_composite_type("pair", TYPE_CODE_STRUCT);
  append_composite_type_field(s, "a", builtin_type_int8);
  append_composite_type_field(s, "b", builtin_type_int32);
  // Fields are packed with no padding: 1 + 4 = 5 bytes, with b starting right after the 8 bits of
  // a.
  EXPECT_EQ(TYPE_LENGTH(s), 5);
  EXPECT_EQ(TYPE_FIELD_BITPOS(s, 1), 8);
  type* u = init_composite_type("either", TYPE_CODE_UNION);
  append_composite_type_field(u, "a", builtin_type_int8);
  append_composite_type_field(u, "b", builtin_type_int64);
  EXPECT_EQ(TYPE_LENGTH(u), 8);
}

TEST(TypeResolution, TypedefsAndBounds) {
  bt();
  type* td = init_type(TYPE_CODE_TYPEDEF, 0, 0, "mystery_t", nullptr);
  type* r = check_typedef(td);
  EXPECT_EQ(TYPE_CODE(r), TYPE_CODE_UNDEF);
  // A typedef with no target resolves to an undefined type, and repeated calls must agree on one
  // object.
  EXPECT_EQ(check_typedef(td), r);
  type* to_int = init_type(TYPE_CODE_TYPEDEF, 0, 0, "myint", nullptr);
  TYPE_TARGET_TYPE(to_int) = bt()->builtin_int;
  EXPECT_EQ(check_typedef(to_int), bt()->builtin_int);
  // Resolving a typedef also writes the target's length into the typedef, which was created with
  // length 0.
  EXPECT_EQ(TYPE_LENGTH(to_int), 4);

  LONGEST low, high;
  EXPECT_EQ(get_discrete_bounds(bt()->builtin_unsigned_int, &low, &high), 0);
  EXPECT_EQ(low, 0);
  EXPECT_EQ(high, 4294967295LL);
  EXPECT_EQ(get_discrete_bounds(bt()->builtin_long_long, &low, &high), 0);
  EXPECT_EQ(low, LLONG_MIN);
  EXPECT_EQ(high, LLONG_MAX);
  // The enumerators are out of order on purpose: the bounds must be the least and greatest values,
  // not the first and last. The -1 must also leave the type signed.
  type* e = init_type(TYPE_CODE_ENUM, 4, 0, "colour", nullptr);
  field values[3] = {};
  values[0].loc.bitpos = 3;
  values[1].loc.bitpos = -1;
  values[2].loc.bitpos = 7;
  TYPE_NFIELDS(e) = 3;
  TYPE_FIELDS(e) = values;
  EXPECT_EQ(get_discrete_bounds(e, &low, &high), 0);
  EXPECT_EQ(low, -1);
  EXPECT_EQ(high, 7);
  EXPECT_FALSE(TYPE_UNSIGNED(e));
  // The result tells the kinds apart: 1 for a range, 0 for the integers and the enumeration above,
  // and -1 for a type with no discrete bounds.
  EXPECT_EQ(get_discrete_bounds(create_range_type(nullptr, builtin_type_int32, 2, 5), &low, &high), 1);
  EXPECT_EQ(get_discrete_bounds(bt()->builtin_double, &low, &high), -1);
}

// Chains that damaged debugging information closes on themselves end instead of looping
// or recursing for ever.
TEST(TypeResolution, ChainsThatComeBackOnThemselvesEnd) {
  bt();
  type* a = init_type(TYPE_CODE_TYPEDEF, 0, 0, "a_t", nullptr);
  type* b = init_type(TYPE_CODE_TYPEDEF, 0, 0, "b_t", nullptr);
  TYPE_TARGET_TYPE(a) = b;
  TYPE_TARGET_TYPE(b) = a;
  // Two typedefs naming each other have no real type behind them, so the answer is still a
  // typedef.
  EXPECT_EQ(TYPE_CODE(check_typedef(a)), TYPE_CODE_TYPEDEF);

  type* range = create_range_type(nullptr, bt()->builtin_int, 0, 9);
  type* arr = create_array_type(nullptr, bt()->builtin_int, range);
  // The array is its own element, and the stub flag set below asks for its length to be worked out
  // from that element.
  TYPE_TARGET_TYPE(arr) = arr;
  TYPE_FLAGS(arr) |= TYPE_FLAG_TARGET_STUB;
  EXPECT_EQ(check_typedef(arr), arr);
}

TEST(TypeResolution, OpaqueResolutionCanBeTurnedOff) {
  bt();
  type* opaque = init_type(TYPE_CODE_STRUCT, 0, TYPE_FLAG_STUB, "hidden", nullptr);
  // This is a global setting, so it must go back to 1 before the test ends or later tests would
  // run with it off.
  opaque_type_resolution = 0;
  EXPECT_EQ(check_typedef(opaque), opaque);
  opaque_type_resolution = 1;
  // Without symbol tables there is nothing to resolve it to: it stays opaque.
  EXPECT_EQ(check_typedef(opaque), opaque);
}

TEST(TypeRank, CTypes) {
  const builtin_type_set* b = bt();
  type* ulong4 = init_type(TYPE_CODE_INT, 4, TYPE_FLAG_UNSIGNED, "unsigned long", nullptr);
  struct Case {
    const char* what;
    type* parm;
    type* arg;
    int badness;
  } cases[] = {
      {"int int", b->builtin_int, b->builtin_int, 0},
      {"unsigned long <- unsigned int", ulong4, b->builtin_unsigned_int, 1},
      {"unsigned int <- unsigned long", b->builtin_unsigned_int, ulong4, 2},
      {"int <- short", b->builtin_int, b->builtin_short, 1},
      {"short <- int", b->builtin_short, b->builtin_int, 2},
      {"int <- unsigned int", b->builtin_int, b->builtin_unsigned_int, 2},
      {"int <- char", b->builtin_int, b->builtin_char, 1},
      {"int <- double", b->builtin_int, b->builtin_double, 2},
      {"int <- pointer", b->builtin_int, b->builtin_data_ptr, 10},
      {"double <- float", b->builtin_double, b->builtin_float, 1},
      {"float <- double", b->builtin_float, b->builtin_double, 2},
      {"void* <- int*", b->builtin_data_ptr, lookup_pointer_type(b->builtin_int), 2},
      {"int* <- int*", lookup_pointer_type(b->builtin_int), lookup_pointer_type(b->builtin_int), 0},
      {"const char& <- char", lookup_reference_type(make_cv_type(1, 0, b->builtin_char, nullptr)), b->builtin_char, 2},
      {"bool <- bool", b->builtin_bool, b->builtin_bool, 0},
      {"struct <- int", init_composite_type("s", TYPE_CODE_STRUCT), b->builtin_int, 100},
  };
  for (const Case& c : cases) EXPECT_EQ(rank_one_type(c.parm, c.arg), c.badness) << c.what;

  type* parms[2] = {b->builtin_int, b->builtin_int};
  type* args[3] = {b->builtin_int, b->builtin_short, b->builtin_int};
  badness_vector* bv = rank_function(parms, 2, args, 3);
  // There is one slot for the argument count plus one for each of the three arguments. Slot 0 is
  // 100 because two parameters meet three arguments, slots 1 and 2 rank the pairs, and slot 3 is
  // 100 for the argument without a parameter.
  ASSERT_EQ(bv->length, 4);
  EXPECT_EQ(bv->rank[0], 100);
  EXPECT_EQ(bv->rank[1], 0);
  EXPECT_EQ(bv->rank[2], 1);
  EXPECT_EQ(bv->rank[3], 100);
  int r01[] = {0, 1}, r02[] = {0, 2}, r012[] = {0, 1, 2}, r021[] = {0, 2, 1};
  badness_vector a = {2, r01}, c = {2, r02}, d = {3, r012}, e = {3, r021};
  // The result is 2 when the first vector is better, 3 when it is worse and 0 when they are equal.
  // A result of 1 means no ranking: either each vector wins somewhere, as with {0,1,2} and
  // {0,2,1}, or their lengths differ.
  EXPECT_EQ(compare_badness(&a, &c), 2);
  EXPECT_EQ(compare_badness(&c, &a), 3);
  EXPECT_EQ(compare_badness(&d, &e), 1);
  EXPECT_EQ(compare_badness(&a, &a), 0);
  EXPECT_EQ(compare_badness(&a, &d), 1);
}

// A list node whose member points to its own type, owned by an object file.
type* list_node(objfile* owner) {
  type* node = init_type(TYPE_CODE_STRUCT, 8, 0, nullptr, owner);
  TYPE_TAG_NAME(node) = const_cast<char*>("node");
  TYPE_NFIELDS(node) = 2;
  TYPE_FIELDS(node) = static_cast<field*>(type_owner_zalloc(owner, 2 * sizeof(field)));
  TYPE_FIELD_NAME(node, 0) = const_cast<char*>("value");
  TYPE_FIELD_TYPE(node, 0) = builtin_type(current_dorvarch)->builtin_int;
  TYPE_FIELD_NAME(node, 1) = const_cast<char*>("next");
  TYPE_FIELD_BITPOS(node, 1) = 32;
  // The pointer is allocated on the owner of node, so one call to list_node() adds two types to
  // the owner's count.
  TYPE_FIELD_TYPE(node, 1) = make_pointer_type(node, nullptr);
  return node;
}

TEST(TypeCopy, RecursiveStructureKeepsItsCycle) {
  bt();
  static objfile file = {};
  // The obstack must be ready before list_node() allocates from it.
  obstack_init(&file.objfile_obstack);
  type* node = list_node(&file);
  EXPECT_EQ(file.stats.n_types, 2);  // the structure and its pointer
  htab* copied = create_copied_types_hash(&file);
  type* copy = copy_type_recursive(&file, node, copied);
  EXPECT_NE(copy, node);
  EXPECT_EQ(TYPE_OBJFILE(copy), nullptr);
  EXPECT_STREQ(TYPE_FIELD_NAME(copy, 1), "next");
  // Equal text at a different address shows that the name was duplicated and does not depend on
  // the object file's memory.
  EXPECT_NE(TYPE_FIELD_NAME(copy, 1), TYPE_FIELD_NAME(node, 1));
  EXPECT_EQ(TYPE_FIELD_BITPOS(copy, 1), 32);
  type* next = TYPE_FIELD_TYPE(copy, 1);
  // The copied pointer leads back to the copied structure, not to the original one.
  EXPECT_EQ(TYPE_TARGET_TYPE(next), copy);
  EXPECT_EQ(TYPE_FIELD_TYPE(copy, 0), builtin_type(current_dorvarch)->builtin_int);  // not owned: shared
  // With the same table, a second request finds the recorded copy.
  EXPECT_EQ(copy_type_recursive(&file, node, copied), copy);
  EXPECT_EQ(TYPE_CPLUS_SPECIFIC(copy), &cplus_struct_default);
}

TEST(TypeDump, RepeatedTypeIsNamedOnce) {
  bt();
  type* node = list_node(nullptr);
  // The result is dropped so that earlier output does not mix with the dump.
  t::take_stdout();
  recursive_dump_type(node, 0);
  std::string out = t::take_stdout();
  EXPECT_NE(out.find("tagname 'node' ("), std::string::npos) << out;
  EXPECT_NE(out.find("code 0x3 (TYPE_CODE_STRUCT)\n"), std::string::npos);
  EXPECT_NE(out.find("      type node "), std::string::npos);
  EXPECT_NE(out.find(" <same as already seen type>\n"), std::string::npos);
  EXPECT_NE(out.find("flags 0x1 TYPE_FLAG_UNSIGNED\n"), std::string::npos);  // the pointer
  // A second search, started just past the first hit, must find nothing.
  EXPECT_EQ(out.find("tagname 'node'", out.find("tagname 'node'") + 1), std::string::npos);
}

}  // namespace
