// Records and arrays over made types: choice names, variant selection and fixing,
// component search through wrappers and variants, descriptor shapes, discrete bounds.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "dorv/ada/ada_types.h"
#include "dorv/output/ui_file.h"
#include "dorv/text/utils.h"
#include "dorv/types/dorvtypes.h"
#include "dorv/value/tests/value_env.h"
#include "dorv/value/value.h"
#include "zel/zel.h"

namespace t = ixo::dorv::test;

namespace {

// Builds Ada-style types by hand, lays integer words over them as object contents and checks how
// the record and array routines read the two together. The names steer the result: endings such as
// "___XVN", "___XVE" and "___XD" tell a routine how to treat a type. VariantRecord and
// record_value supply the types and values that several tests share. Each test first sets a
// little-endian ByteOrder, because the contents are decoded in the target's order. Tests that
// catch warnings swap the global dorv_stderr and reset the global warnings_issued, so they must
// put both back before they end.
type* int32() { return builtin_type_int32; }

// The union is a struct whose code is changed afterwards, so nothing moves its fields to a common
// start: callers must give each branch position 0 themselves.
type* make_union(const char* name, int length, std::initializer_list<t::FieldSpec> fields) {
  type* u = t::make_struct(name, length, fields);
  TYPE_CODE(u) = TYPE_CODE_UNION;
  return u;
}

// A record "kind" + variant part with branches S1 (r), R2T5 (w, h) and O (nothing).
struct VariantRecord {
  // Members are initialised in the order they are declared, so the branches must stay above the
  // union and the union above the record.
  type* s1 = t::make_struct("rec___kind___XVN___S1", 4, {{"r", int32(), 0, 0}});
  type* s2 = t::make_struct("rec___kind___XVN___R2T5", 8, {{"w", int32(), 0, 0}, {"h", int32(), 32, 0}});
  type* others = t::make_struct("rec___kind___XVN___O", 0, {});
  type* variants = make_union("rec___kind___XVN", 8, {{"S1", s1, 0, 0}, {"R2T5", s2, 0, 0}, {"O", others, 0, 0}});
  // The variant part starts at bit 32, right after the 4 bytes of "kind"; with 8 bytes for the
  // longest branch the record takes 12.
  type* rec = t::make_struct("rec", 12, {{"kind", int32(), 0, 0}, {"kind___XVN", variants, 32, 0}});
};

// Stores the words one after another from byte 0, four bytes each in the host's order. The caller
// must not pass more words than the type's length holds, as nothing here checks it.
value* record_value(type* rec, std::initializer_list<int> words) {
  value* v = allocate_value(rec);
  // The contents are filled in by hand, so the value must not count as lazy, or a later read would
  // try to fetch it from target memory.
  set_value_lazy(v, 0);
  int i = 0;
  for (int w : words) memcpy(value_contents_raw(v) + 4 * i++, &w, 4);
  return v;
}

}  // namespace

TEST(AdaRecords, ScanNumberAndChoices) {
  t::ByteOrder order(ZEL_ENDIAN_LITTLE);
  // A trailing "m" means minus, and "end" is the index just past the number: "12m" is -12 with end
  // 3, while "0T9" stops at the "T" with end 1. Twenty nines do not fit in 64 bits and are
  // refused, not cut short.
  const struct {
    const char* text;
    int ok;
    LONGEST value;
    int end;
  } numbers[] = {{"12m", 1, -12, 3}, {"5", 1, 5, 1}, {"0T9", 1, 0, 1}, {"x", 0, 0, 0}, {"99999999999999999999", 0, 0, 0}};
  for (const auto& n : numbers) {
    LONGEST r = 0;
    int k = 0;
    EXPECT_EQ(n.ok, ada_scan_number(n.text, 0, &r, &k)) << n.text;
    // After a refused scan the outputs are not compared; the zeros in those rows are only fillers.
    if (n.ok) {
      EXPECT_EQ(n.value, r) << n.text;
      EXPECT_EQ(n.end, k) << n.text;
    }
  }
  // Choices can be strung together: "R2T5S9" takes 2 to 5 and 9, and "S3mR1T2" takes -3, 1 and 2.
  // "R1" lacks its upper end and matches nothing, not even 1, and the "S4" behind "V1" is not
  // reached, so 4 is refused.
  type* branches = make_union("u", 4, {{"S1", int32(), 0, 0}, {"R2T5S9", int32(), 0, 0}, {"O", int32(), 0, 0},
                                       {"S3mR1T2", int32(), 0, 0}, {"R1", int32(), 0, 0}, {"V1S4", int32(), 0, 0}});
  const struct {
    int field;
    LONGEST value;
    int in;
  } cases[] = {{0, 1, 1}, {0, 2, 0}, {1, 2, 1}, {1, 5, 1}, {1, 6, 0}, {1, 9, 1}, {2, -100, 1},
               {3, -3, 1}, {3, 2, 1}, {3, 0, 0}, {4, 1, 0}, {5, 4, 0}};
  for (const auto& c : cases)
    EXPECT_EQ(c.in, ada_in_variant(c.value, branches, c.field)) << c.field << " " << c.value;
}

TEST(AdaRecords, VariantChoiceAndFixedRecord) {
  t::ByteOrder order(ZEL_ENDIAN_LITTLE);
  VariantRecord r;
  // The discriminant's name is cut out of the union's type name, from between the "___" marks of
  // "rec___kind___XVN". A name without that form gives the empty text, not null.
  EXPECT_STREQ("kind", ada_variant_discrim_name(r.variants));
  EXPECT_STREQ("", ada_variant_discrim_name(make_union("short", 0, {})));
  // 1 belongs to S1, 2 and 5 are the two ends of R2T5, and 6 and -1 fit neither, so they go to the
  // others branch at index 2.
  const struct {
    int kind;
    int branch;
  } choices[] = {{1, 0}, {2, 1}, {5, 1}, {6, 2}, {-1, 2}};
  for (const auto& c : choices) {
    value* v = record_value(r.rec, {c.kind, 3, 4});
    // The union does not hold its own discriminant, so the call also needs the enclosing record
    // type and that record's bytes to read "kind".
    EXPECT_EQ(c.branch, ada_which_variant_applies(r.variants, r.rec, value_contents(v))) << c.kind;
  }

  value* v = record_value(r.rec, {2, 3, 4});
  type* fixed = to_fixed_record_type(r.rec, value_contents(v), 0, nullptr);
  ASSERT_NE(fixed, r.rec);
  EXPECT_TRUE(TYPE_FLAGS(fixed) & TYPE_FLAG_FIXED_INSTANCE);
  ASSERT_EQ(2, TYPE_NFIELDS(fixed));
  // The union field gives way to the branch chosen by kind 2, under the wrapper name "S". The
  // length is then 4 for "kind" plus 8 for "w" and "h", 12 in all.
  EXPECT_STREQ("S", TYPE_FIELD_NAME(fixed, 1));
  EXPECT_EQ(r.s2, TYPE_FIELD_TYPE(fixed, 1));
  EXPECT_EQ(12, TYPE_LENGTH(fixed));
  // The fixed flag ends the work early: a type that is already fixed comes back as the same
  // pointer.
  EXPECT_EQ(fixed, to_fixed_record_type(fixed, value_contents(v), 0, nullptr));
  // The selected branch's components are found; the other branch's are not there.
  value* fv = coerce_unspec_val_to_type(v, fixed);
  EXPECT_EQ(4, value_as_long(ada_value_struct_elt(fv, "h", 0)));
  // The last argument decides how a miss is reported: 1 returns null, 0 raises the error checked
  // next.
  EXPECT_EQ(nullptr, ada_value_struct_elt(fv, "r", 1));
  EXPECT_EQ("There is no member named r.", t::error_text([&] { ada_value_struct_elt(fv, "r", 0); }));

  // No branch and no others: the variant part becomes the empty record.
  type* no_others = make_union("nrec___kind___XVN", 4, {{"S1", r.s1, 0, 0}});
  type* nrec = t::make_struct("nrec", 8, {{"kind", int32(), 0, 0}, {"kind___XVN", no_others, 32, 0}});
  // 7 fits no branch. The empty record adds no bytes, so of the template's 8 only the 4 of "kind"
  // remain.
  value* nv = record_value(nrec, {7, 0});
  type* nfixed = to_fixed_record_type(nrec, value_contents(nv), 0, nullptr);
  EXPECT_STREQ("<empty>", TYPE_NAME(TYPE_FIELD_TYPE(nfixed, 1)));
  EXPECT_EQ(4, TYPE_LENGTH(nfixed));

  // A record without variant part is flagged and is its own fixed type.
  type* plain = t::make_struct("plain", 4, {{"a", int32(), 0, 0}});
  // Nothing in this record depends on a discriminant, so it can be fixed without contents and null
  // is passed for them.
  EXPECT_EQ(plain, to_fixed_record_type(plain, nullptr, 0, nullptr));
  EXPECT_TRUE(TYPE_FLAGS(plain) & TYPE_FLAG_FIXED_INSTANCE);
}

TEST(AdaRecords, ComponentsThroughWrappersAndVariants) {
  t::ByteOrder order(ZEL_ENDIAN_LITTLE);
  VariantRecord r;
  type* inner = t::make_struct("inner", 4, {{"x", int32(), 0, 0}});
  // "REP" is a wrapper: its components are searched as if they belonged to the outer record, which
  // is how "x" is found there.
  type* outer = t::make_struct("outer", 16, {{"REP", inner, 0, 0}, {"_hidden", int32(), 32, 0},
                                             {"y", int32(), 64, 0}, {"z", int32(), 96, 0}});
  value* v = record_value(outer, {10, 20, 30, 40});
  EXPECT_EQ(10, value_as_long(ada_search_struct_field("x", v, 0, outer)));
  // Indexes count from 0 with the wrapper opened: "x", "_hidden", "y", "z". Index 2 is therefore
  // "y", the third word, 30, and the leading underscore does not take a field out of the count.
  EXPECT_EQ(30, value_as_long(ada_index_struct_field(2, v, 0, outer)));
  EXPECT_EQ(4, num_visible_fields(outer));
  type* ft;
  // Starting from -1 shows whether the offset was written at all; "z" at bit 96 must give byte 12.
  int byte_offset = -1;
  EXPECT_EQ(1, find_struct_field("z", outer, 0, &ft, &byte_offset, nullptr, nullptr, nullptr));
  EXPECT_EQ(12, byte_offset);
  // Both branches hold a component named like this one: lookup takes the last, search the first.
  type* a1 = t::make_struct("a1", 4, {{"c", builtin_type_int8, 0, 0}});
  type* a2 = t::make_struct("a2", 4, {{"c", builtin_type_int16, 0, 0}});
  type* both = make_union("b___k___XVN", 4, {{"S1", a1, 0, 0}, {"S2", a2, 0, 0}});
  type* brec = t::make_struct("brec", 8, {{"k", int32(), 0, 0}, {"k___XVN", both, 32, 0}});
  EXPECT_EQ(builtin_type_int16, ada_lookup_struct_elt_type(brec, "c", 0, 1, nullptr));
  EXPECT_EQ(1, find_struct_field("c", brec, 0, &ft, nullptr, nullptr, nullptr, nullptr));
  EXPECT_EQ(builtin_type_int8, ft);
  EXPECT_EQ("Attempt to extract a component of a value that is not a record.",
            t::error_text([&] { ada_value_struct_elt(value_from_longest(int32(), 1), "a", 0); }));
  // For a type that is no record this lookup returns null with these arguments, where the value
  // lookup above raises an error.
  EXPECT_EQ(nullptr, ada_lookup_struct_elt_type(int32(), "a", 0, 1, nullptr));
  // Index 1 falls in the variant part. What stands there depends on the discriminant, and this
  // record type has not been fixed by one, so access by index is refused.
  EXPECT_EQ("Cannot assign this kind of variant record",
            t::error_text([&] { ada_index_struct_field(1, record_value(r.rec, {1, 2, 3}), 0, r.rec); }));
}

TEST(AdaArrays, DescriptorsAndBounds) {
  t::ByteOrder order(ZEL_ENDIAN_LITTLE);
  // An upper bound one below the lower makes the range empty; the real bounds come from the object
  // that the descriptor's second pointer leads to.
  type* range = create_range_type(nullptr, int32(), 0, -1);
  type* data = create_array_type(nullptr, int32(), range);
  // The field names count dimensions from 0 but the calls count from 1, so dimension 1 is LB0 and
  // UB0.
  type* bounds = t::make_struct("a___XUB", 8, {{"LB0", int32(), 0, 0}, {"UB0", int32(), 32, 0}});
  type* fat = t::make_struct("a___XUP", 8, {{"P_ARRAY", lookup_pointer_type(data), 0, 0},
                                            {"P_BOUNDS", lookup_pointer_type(bounds), 32, 0}});
  EXPECT_TRUE(is_thick_pntr(fat));
  EXPECT_TRUE(ada_is_array_descriptor_type(fat));
  EXPECT_TRUE(ada_is_array_type(lookup_pointer_type(fat)));
  EXPECT_EQ(1, ada_array_arity(fat));
  EXPECT_EQ(int32(), ada_array_element_type(fat, -1));
  EXPECT_EQ(32, fat_pntr_bounds_bitpos(fat));
  // The field's own bit size is 0, meaning it is not packed, so the answer comes from its type: 4
  // bytes, 32 bits.
  EXPECT_EQ(32, desc_bound_bitsize(bounds, 1, 1));
  EXPECT_FALSE(ada_is_bogus_array_descriptor(fat));
  type* bogus = t::make_struct("b", 4, {{"P_ARRAY", int32(), 0, 0}});
  EXPECT_TRUE(ada_is_bogus_array_descriptor(bogus));
  // A null bounds pointer gives no array type, and coercing it fails.
  value* null_fat = record_value(fat, {0, 0});
  EXPECT_EQ(nullptr, ada_type_of_array(null_fat, 1));
  EXPECT_EQ("Bounds unavailable for null array pointer.", t::error_text([&] { ada_coerce_to_simple_array(null_fat); }));
  // A ninth dimension is beyond the bound names.
  EXPECT_EQ("Bad KEMB array descriptor bounds", t::error_text([&] { desc_bound_bitpos(bounds, 9, 0); }));
  EXPECT_EQ("Bad KEMB array descriptor bounds", t::error_text([&] { desc_one_bound(null_fat, 9, 0); }));

  type* a0 = create_array_type(nullptr, int32(), create_range_type(nullptr, int32(), 0, 2));
  type* index;
  EXPECT_EQ(0, ada_array_bound_from_type(a0, 1, 0, &index));
  EXPECT_EQ(2, ada_array_bound_from_type(a0, 1, 1, nullptr));
  // A type that is no array reports bounds 0 and -1, an empty range: -1 - 0 + 1 = 0 elements.
  EXPECT_EQ(0, ada_array_bound_from_type(int32(), 1, 0, nullptr));
  EXPECT_EQ(-1, ada_array_bound_from_type(int32(), 1, 1, nullptr));
  // The length comes from the bounds in the type, 2 - 0 + 1 = 3, so the value's contents need not
  // be filled.
  EXPECT_EQ(3, value_as_long(ada_array_length(allocate_value(a0), 1)));
  // The first subscript already leads to an int32 element, which has no dimension left for the
  // second.
  EXPECT_EQ("too many subscripts (1 expected)", t::error_text([&] {
              value* ind[2] = {value_from_longest(int32(), 0), value_from_longest(int32(), 0)};
              value* a = allocate_value(a0);
              set_value_lazy(a, 0);
              ada_value_subscript(a, 2, ind);
            }));
}

TEST(AdaArrays, DiscreteBounds) {
  t::ByteOrder order(ZEL_ENDIAN_LITTLE);
  EXPECT_EQ(2147483647, max_of_size(4));
  EXPECT_EQ(-2147483647LL - 1, min_of_size(4));
  // Eight bytes is the edge case: computing this limit with a shift by 64 bits would be undefined.
  EXPECT_EQ(~0ULL, umax_of_size(8));
  EXPECT_EQ(255, max_of_type(builtin_type_uint8));
  EXPECT_EQ(0, min_of_type(builtin_type_uint8));
  type* r = create_range_type(nullptr, int32(), -5, 7);
  EXPECT_EQ(7, discrete_type_high_bound(r));
  EXPECT_EQ(-5, discrete_type_low_bound(r));
  EXPECT_EQ(int32(), base_type(r));
  EXPECT_EQ("Unexpected type in discrete_type_high_bound.",
            t::error_text([&] { discrete_type_high_bound(builtin_type_ieee_double); }));
}

TEST(AdaArrays, LimitedWarnings) {
  t::ByteOrder order(ZEL_ENDIAN_LITTLE);
  // While the memory stream stands in for dorv_stderr, only EXPECT checks are used: a failing
  // ASSERT would return from the test and leave the global pointing at the stream.
  ui_file* saved = dorv_stderr;
  dorv_stderr = mem_fileopen();
  warnings_issued = 0;
  for (int i = 0; i < 5; i++) lim_warning("w%d", i);
  // The counter runs on past the display limit, so all five calls are counted although fewer are
  // printed.
  EXPECT_EQ(5, warnings_issued);
  long length = 0;
  char* text = ui_file_xstrdup(dorv_stderr, &length);
  // Only the first two of an expression are shown.
  EXPECT_NE(nullptr, strstr(text, "w0\n"));
  EXPECT_NE(nullptr, strstr(text, "w1\n"));
  EXPECT_EQ(nullptr, strstr(text, "w2"));
  // The text is a separate copy owned by the caller, so it is freed on its own, apart from the
  // stream.
  xfree(text);
  ui_file_delete(dorv_stderr);
  dorv_stderr = saved;
  warnings_issued = 0;
}

TEST(AdaRecords, RangesFromXdNames) {
  t::ByteOrder order(ZEL_ENDIAN_LITTLE);
  type* holder_type = t::make_struct("h", 8, {{"lo", int32(), 0, 0}, {"hi", int32(), 32, 0}});
  value* holder = record_value(holder_type, {2, 9});
  // The letters after "___XD" tell which bounds follow: "LU" both, "L" only the lower, which then
  // serves as the upper too. "5m" is -5, and a bound written as a name is read from the record in
  // dval, so "lo" and "hi" give 2 and 9.
  const struct {
    const char* name;
    value* dval;
    int low, high;
  } ranges[] = {{"t___XDLU_3__7", nullptr, 3, 7}, {"t___XDLU_5m__2", nullptr, -5, 2},
                {"t___XDLU_lo__hi", holder, 2, 9}, {"t___XDL_4", nullptr, 4, 4}};
  for (const auto& r : ranges) {
    warnings_issued = 0;
    type* range = to_fixed_range_type(r.name, r.dval, nullptr);
    ASSERT_NE(range, nullptr) << r.name;
    EXPECT_EQ(TYPE_CODE_RANGE, TYPE_CODE(range)) << r.name;
    EXPECT_EQ(r.low, TYPE_LOW_BOUND(range)) << r.name;
    EXPECT_EQ(r.high, TYPE_HIGH_BOUND(range)) << r.name;
    EXPECT_STREQ(r.name, TYPE_NAME(range));
  }
  // Without bounds in the name or variables: 1, and the upper bound as the lower, warned.
  ui_file* saved = dorv_stderr;
  dorv_stderr = mem_fileopen();
  // lim_warning prints only the first two messages of a count, and both are needed here, so the
  // count must start again from 0.
  warnings_issued = 0;
  type* guessed = to_fixed_range_type("t___XD", nullptr, nullptr);
  long length = 0;
  char* text = ui_file_xstrdup(dorv_stderr, &length);
  EXPECT_NE(nullptr, strstr(text, "Unknown lower bound, using 1."));
  EXPECT_NE(nullptr, strstr(text, "Unknown upper bound, using 1."));
  xfree(text);
  ui_file_delete(dorv_stderr);
  dorv_stderr = saved;
  ASSERT_NE(guessed, nullptr);
  EXPECT_EQ(1, TYPE_LOW_BOUND(guessed));
  EXPECT_EQ(1, TYPE_HIGH_BOUND(guessed));
  // A name without "___XD" is the type of that name (none here); bounds that do not scan
  // leave it too.
  EXPECT_EQ(nullptr, to_fixed_range_type("plain", nullptr, nullptr));
  // "x" is not a number, and with a null dval there is no record to look it up in, so the lower
  // bound cannot be found.
  EXPECT_EQ(nullptr, to_fixed_range_type("t___XDLU_x", nullptr, nullptr));
  warnings_issued = 0;
}

// A record template of length 0: the fixed record keeps the length computed from its
// components, with a warning that names the record. A template places each component
// after the one before it (the positions are relative).
TEST(AdaRecords, TemplateOfLengthZero) {
  t::ByteOrder order(ZEL_ENDIAN_LITTLE);
  // Both positions are 0, so "b" lands at bit 0 + 32 and the components end at bit 64: 8 bytes,
  // although the record's own length says 0.
  type* named = t::make_struct("rec___XVE", 0, {{"a", int32(), 0, 0}, {"b", int32(), 0, 0}});
  type* unnamed = t::make_struct("rec___XVE", 0, {{"a", int32(), 0, 0}});
  // The object's bytes, of the length its components take.
  value* bytes = record_value(t::make_struct("bytes", 8, {}), {1, 2});
  ui_file* saved = dorv_stderr;
  dorv_stderr = mem_fileopen();
  type* fixed = ada_to_fixed_type(named, value_contents(bytes), 0x1000, nullptr, 1);
  // A record without a name is no template: it is fixed as it stands.
  TYPE_NAME(unnamed) = nullptr;
  // A struct can carry its name as a tag as well, so both are cleared to make it truly nameless.
  TYPE_TAG_NAME(unnamed) = nullptr;
  type* fixed_unnamed = ada_to_fixed_type(unnamed, value_contents(bytes), 0x1000, nullptr, 1);
  long length = 0;
  char* text = ui_file_xstrdup(dorv_stderr, &length);
  // The whole output is compared, which also shows that fixing the nameless record gave no
  // warning.
  EXPECT_STREQ("warning: Invalid type size for `rec___XVE' detected: 0.\n", text);
  xfree(text);
  ui_file_delete(dorv_stderr);
  dorv_stderr = saved;
  ASSERT_NE(fixed, nullptr);
  EXPECT_EQ(8, TYPE_LENGTH(fixed));
  // Equal pointers show that no new type was made for the nameless record.
  EXPECT_EQ(fixed_unnamed, unnamed);
}
