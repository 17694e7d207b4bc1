// The array and record services on the types GNAT 12 writes (the Ada arrays fixture,
// loaded in the process without running it): packed arrays decoded through their
// "___XP1" names, fat and thin pointers, "___XA" index types, and a variant record fixed
// from its "___XVE" template behind a "___PAD" wrapper with its "___XVS" base type.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstring>
#include <string>

#include "dorv/ada/ada_types.h"
#include "dorv/arch/tests/arch_env.h"
#include "dorv/errors/exceptions.h"
#include "dorv/objfiles/objfiles.h"
#include "dorv/objfiles/symfile.h"
#include "dorv/symtab/lookup.h"
#include "dorv/symtab/symtab.h"
#include "dorv/types/dorvtypes.h"
#include "dorv/value/tests/value_env.h"
#include "dorv/value/value.h"
#include "zel/zel.h"

namespace t = ixo::dorv::test;

namespace {

class Gnat : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string path = std::string(IXO_FIXTURE_DIR) + "/ada_arrays_no_pie";
    struct stat st;
    if (stat(path.c_str(), &st) != 0) GTEST_SKIP() << "no Ada compiler on this machine";
    order_ = std::make_unique<t::ByteOrder>(ZEL_ENDIAN_LITTLE);
    dorv_exception e = try_catch(RETURN_MASK_ALL, [&] { obj_ = symbol_file_add(path.c_str(), 0, nullptr, 0, 0); });
    ASSERT_EQ(e.reason, 0) << (e.message ? e.message : "");
  }
  void TearDown() override {
    if (obj_ != nullptr) free_objfile(obj_);
  }
  static type* type_of(const char* variable) {
    symbol* sym = lookup_symbol(variable, nullptr, VAR_DOMAIN, nullptr, nullptr);
    return sym != nullptr ? sym->type : nullptr;
  }
  static value* bytes_of(type* t, std::initializer_list<unsigned char> bytes) {
    value* v = allocate_value(t);
    set_value_lazy(v, 0);
    memset(value_contents_raw(v), 0, TYPE_LENGTH(t));
    int i = 0;
    for (unsigned char b : bytes) value_contents_raw(v)[i++] = b;
    return v;
  }
  objfile* obj_ = nullptr;
  std::unique_ptr<t::ByteOrder> order_;
};

TEST_F(Gnat, PackedBooleanArray) {
  type* packed = type_of("arrays_pkg__flags");
  ASSERT_NE(packed, nullptr);
  EXPECT_TRUE(ada_is_packed_array_type(packed));
  type* decoded = decode_packed_array_type(packed);
  ASSERT_NE(decoded, nullptr);
  EXPECT_EQ(TYPE_CODE_ARRAY, TYPE_CODE(decoded));
  EXPECT_EQ(1u, TYPE_FIELD_BITSIZE(decoded, 0));
  EXPECT_EQ(2, TYPE_LENGTH(decoded));
  EXPECT_EQ(1, ada_array_bound_from_type(decoded, 1, 0, nullptr));
  EXPECT_EQ(10, ada_array_bound_from_type(packed, 1, 1, nullptr));
  // Elements 1 and 3 are set: bits 0 and 2 of byte 0.
  value* flags = bytes_of(packed, {0x05, 0x00});
  value* unpacked = decode_packed_array(flags);
  // Decoded types are made per request, not cached.
  EXPECT_EQ(TYPE_LENGTH(decoded), TYPE_LENGTH(value_type(unpacked)));
  EXPECT_EQ(1u, TYPE_FIELD_BITSIZE(value_type(unpacked), 0));
  for (int i = 1; i <= 10; i++) {
    value* index = value_from_longest(builtin_type_int32, i);
    EXPECT_EQ(i == 1 || i == 3, value_as_long(ada_value_subscript(flags, 1, &index))) << i;
  }
  warnings_issued = 0;
  value* outside = value_from_longest(builtin_type_int32, 11);
  ada_value_subscript(flags, 1, &outside);
  EXPECT_EQ(1, warnings_issued);
  warnings_issued = 0;
}

TEST_F(Gnat, FatAndThinPointers) {
  type* fat = type_of("arrays_pkg__p");
  ASSERT_NE(fat, nullptr);
  EXPECT_TRUE(is_thick_pntr(fat));
  EXPECT_TRUE(ada_is_array_descriptor_type(fat));
  EXPECT_EQ(1, ada_array_arity(fat));
  EXPECT_STREQ("integer", TYPE_NAME(ada_array_element_type(fat, -1)));
  EXPECT_EQ(8, TYPE_LENGTH(desc_bounds_type(fat)));
  EXPECT_EQ(TYPE_CODE_ARRAY, TYPE_CODE(ada_coerce_to_simple_array_type(fat)));
  type* thin = type_of("arrays_pkg__t");
  ASSERT_NE(thin, nullptr);
  EXPECT_TRUE(is_thin_pntr(thin));
  EXPECT_STREQ("arrays_pkg__int_array___XUT___XVE", TYPE_NAME(thin_descriptor_type(thin)));
  EXPECT_TRUE(ada_is_array_descriptor_type(thin));
  EXPECT_STREQ("arrays_pkg__int_array___XUB", TYPE_NAME(desc_bounds_type(thin)));
  EXPECT_EQ(TYPE_CODE_PTR, TYPE_CODE(desc_data_type(thin)));
  // A thin pointer's bounds lie just before the data.
  value* at = value_from_longest(thin, 0x1000);
  EXPECT_EQ(0x1000 - 8, value_as_long(desc_bounds(at)));
}

TEST_F(Gnat, IndexTypesFromTheParallelArray) {
  type* by_color = type_of("arrays_pkg__c");
  ASSERT_NE(by_color, nullptr);
  type* index = nullptr;
  EXPECT_EQ(0, ada_array_bound_from_type(by_color, 1, 0, &index));
  EXPECT_EQ(2, ada_array_bound_from_type(by_color, 1, 1, nullptr));
  ASSERT_NE(index, nullptr);
  EXPECT_EQ(TYPE_CODE_ENUM, TYPE_CODE(index));
  type* grid = check_typedef(type_of("arrays_pkg__g"));
  EXPECT_EQ(2, ada_array_arity(grid));
  EXPECT_EQ(0, ada_array_bound_from_type(grid, 2, 0, nullptr));
  EXPECT_EQ(2, ada_array_bound_from_type(grid, 2, 1, nullptr));
}

TEST_F(Gnat, VariantRecordBehindItsWrapper) {
  type* pad = type_of("arrays_pkg__s");
  ASSERT_NE(pad, nullptr);
  // The wrapper names its real type through "___XVS", so it is no plain aligner.
  EXPECT_FALSE(ada_is_aligner_type(pad));
  type* shape = ada_get_base_type(pad);
  ASSERT_STREQ("arrays_pkg__shape", TYPE_NAME(shape));
  const unsigned char kind2[12] = {2, 0, 0, 0, 3, 0, 0, 0, 4, 0, 0, 0};
  type* fixed = ada_to_fixed_type(shape, kind2, 0, nullptr, 0);
  ASSERT_NE(fixed, shape);
  EXPECT_TRUE(TYPE_FLAGS(fixed) & TYPE_FLAG_FIXED_INSTANCE);
  EXPECT_EQ(12, TYPE_LENGTH(fixed));
  ASSERT_EQ(2, TYPE_NFIELDS(fixed));
  EXPECT_STREQ("S", TYPE_FIELD_NAME(fixed, 1));
  EXPECT_EQ(32, TYPE_FIELD_BITPOS(fixed, 1));
  value* v = value_from_contents_and_address(fixed, kind2, 0);
  EXPECT_EQ(2, value_as_long(ada_value_struct_elt(v, "kind", 0)));
  EXPECT_EQ(3, value_as_long(ada_value_struct_elt(v, "w", 0)));
  EXPECT_EQ(4, value_as_long(ada_value_struct_elt(v, "h", 0)));
  EXPECT_EQ(nullptr, ada_value_struct_elt(v, "r", 1));
  // The other discriminant selects the other branch; an unknown one the others branch.
  const unsigned char kind1[12] = {1, 0, 0, 0, 9, 0, 0, 0};
  type* fixed1 = ada_to_fixed_type(shape, kind1, 0, nullptr, 0);
  EXPECT_EQ(8, TYPE_LENGTH(fixed1));
  EXPECT_EQ(9, value_as_long(ada_value_struct_elt(value_from_contents_and_address(fixed1, kind1, 0), "r", 0)));
  const unsigned char kind7[12] = {7};
  EXPECT_EQ(4, TYPE_LENGTH(ada_to_fixed_type(shape, kind7, 0, nullptr, 0)));
  // The static type keeps every branch; it is made once, in the template.
  type* templ = ada_find_parallel_type(shape, "___XVE");
  ASSERT_NE(templ, nullptr);
  type* stat1 = to_static_fixed_type(shape);
  EXPECT_EQ(stat1, to_static_fixed_type(shape));
  EXPECT_EQ(stat1, TYPE_TARGET_TYPE(templ));
  int disp = 0;
  EXPECT_STREQ("integer", TYPE_NAME(ada_lookup_struct_elt_type(shape, "h", 0, 1, &disp)));
  // A plain record is its own fixed type.
  type* pair = check_typedef(type_of("arrays_pkg__r"));
  EXPECT_EQ(pair, ada_to_fixed_type(pair, nullptr, 0, nullptr, 1));
}

}  // namespace
