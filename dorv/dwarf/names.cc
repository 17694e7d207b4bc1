// The published names of DWARF codes, for the reader's messages and DIE dumps.
#include <algorithm>

#include "dorv/dwarf/dwarf2read.h"

namespace {

// Turns numeric DWARF codes into printable names by binary search over constant tables. Each table
// holds code and text pairs in ascending code order, and each exported table function passes its
// own table and fallback string to one shared search template. A code that has no entry gives the
// fallback, so callers receive a string in every case and need no null check. There is no mutable
// state, so calls can come in any order.
struct Name {
  // The search key. Codes must rise strictly from one entry to the next within a table, since the
  // binary search depends on that order and a duplicate would hide the later entry.
  unsigned code;
  // Points at a string literal, which lives as long as the program. Callers may keep the pointer
  // and must not free it.
  const char* text;
};

// Sorted by code, with gaps: 0x6, 0x7 and 0x9 have no entry, for example. The codes jump from 0x47
// to 0x4081 where the vendor tags begin, so the position in the array says nothing about the code
// and the table cannot be indexed directly. A new tag has to go in at its numeric place, not at
// the end.
constexpr Name kTags[] = {
    {0x0, "DW_TAG_padding"}, {0x1, "DW_TAG_array_type"}, {0x2, "DW_TAG_class_type"},
    {0x3, "DW_TAG_entry_point"}, {0x4, "DW_TAG_enumeration_type"}, {0x5, "DW_TAG_formal_parameter"},
    {0x8, "DW_TAG_imported_declaration"}, {0xa, "DW_TAG_label"}, {0xb, "DW_TAG_lexical_block"},
    {0xd, "DW_TAG_member"}, {0xf, "DW_TAG_pointer_type"}, {0x10, "DW_TAG_reference_type"},
    {0x11, "DW_TAG_compile_unit"}, {0x12, "DW_TAG_string_type"}, {0x13, "DW_TAG_structure_type"},
    {0x15, "DW_TAG_subroutine_type"}, {0x16, "DW_TAG_typedef"}, {0x17, "DW_TAG_union_type"},
    {0x18, "DW_TAG_unspecified_parameters"}, {0x19, "DW_TAG_variant"}, {0x1a, "DW_TAG_common_block"},
    {0x1b, "DW_TAG_common_inclusion"}, {0x1c, "DW_TAG_inheritance"}, {0x1d, "DW_TAG_inlined_subroutine"},
    {0x1e, "DW_TAG_module"}, {0x1f, "DW_TAG_ptr_to_member_type"}, {0x20, "DW_TAG_set_type"},
    {0x21, "DW_TAG_subrange_type"}, {0x22, "DW_TAG_with_stmt"}, {0x23, "DW_TAG_access_declaration"},
    {0x24, "DW_TAG_base_type"}, {0x25, "DW_TAG_catch_block"}, {0x26, "DW_TAG_const_type"},
    {0x27, "DW_TAG_constant"}, {0x28, "DW_TAG_enumerator"}, {0x29, "DW_TAG_file_type"},
    {0x2a, "DW_TAG_friend"}, {0x2b, "DW_TAG_namelist"}, {0x2c, "DW_TAG_namelist_item"},
    {0x2d, "DW_TAG_packed_type"}, {0x2e, "DW_TAG_subprogram"}, {0x2f, "DW_TAG_template_type_param"},
    {0x30, "DW_TAG_template_value_param"}, {0x31, "DW_TAG_thrown_type"}, {0x32, "DW_TAG_try_block"},
    {0x33, "DW_TAG_variant_part"}, {0x34, "DW_TAG_variable"}, {0x35, "DW_TAG_volatile_type"},
    {0x36, "DW_TAG_dwarf_procedure"}, {0x37, "DW_TAG_restrict_type"}, {0x38, "DW_TAG_interface_type"},
    {0x39, "DW_TAG_namespace"}, {0x3a, "DW_TAG_imported_module"}, {0x3b, "DW_TAG_unspecified_type"},
    {0x3c, "DW_TAG_partial_unit"}, {0x3d, "DW_TAG_imported_unit"}, {0x3f, "DW_TAG_condition"},
    {0x40, "DW_TAG_shared_type"}, {0x42, "DW_TAG_rvalue_reference_type"}, {0x47, "DW_TAG_atomic_type"}, {0x4081, "DW_TAG_MIPS_loop"}, {0x4090, "DW_TAG_HP_array_descriptor"},
    {0x4101, "DW_TAG_format_label"}, {0x4102, "DW_TAG_function_template"}, {0x4103, "DW_TAG_class_template"},
    {0x4104, "DW_TAG_REZ_BINCL"}, {0x4105, "DW_TAG_REZ_EINCL"}, {0x8765, "DW_TAG_upc_shared_type"},
    {0x8766, "DW_TAG_upc_strict_type"}, {0x8767, "DW_TAG_upc_relaxed_type"},
    {0xa000, "DW_TAG_PGI_kanji_type"}, {0xa020, "DW_TAG_PGI_interface_block"},
};

// Kept in ascending order across the standard range, which ends here at 0x68, and the vendor
// ranges that start at 0x2000. The vendor blocks have holes of their own, such as 0x200c to
// 0x200f, and a code that falls in one is reported as unknown.
constexpr Name kAttributes[] = {
    {0x1, "DW_AT_sibling"}, {0x2, "DW_AT_location"}, {0x3, "DW_AT_name"}, {0x9, "DW_AT_ordering"},
    {0xa, "DW_AT_subscr_data"}, {0xb, "DW_AT_byte_size"}, {0xc, "DW_AT_bit_offset"}, {0xd, "DW_AT_bit_size"},
    {0xf, "DW_AT_element_list"}, {0x10, "DW_AT_stmt_list"}, {0x11, "DW_AT_low_pc"}, {0x12, "DW_AT_high_pc"},
    {0x13, "DW_AT_language"}, {0x14, "DW_AT_member"}, {0x15, "DW_AT_discr"}, {0x16, "DW_AT_discr_value"},
    {0x17, "DW_AT_visibility"}, {0x18, "DW_AT_import"}, {0x19, "DW_AT_string_length"},
    {0x1a, "DW_AT_common_reference"}, {0x1b, "DW_AT_comp_dir"}, {0x1c, "DW_AT_const_value"},
    {0x1d, "DW_AT_containing_type"}, {0x1e, "DW_AT_default_value"}, {0x20, "DW_AT_inline"},
    {0x21, "DW_AT_is_optional"}, {0x22, "DW_AT_lower_bound"}, {0x25, "DW_AT_producer"},
    {0x27, "DW_AT_prototyped"}, {0x2a, "DW_AT_return_addr"}, {0x2c, "DW_AT_start_scope"},
    {0x2e, "DW_AT_stride_size"}, {0x2f, "DW_AT_upper_bound"}, {0x31, "DW_AT_abstract_origin"},
    {0x32, "DW_AT_accessibility"}, {0x33, "DW_AT_address_class"}, {0x34, "DW_AT_artificial"},
    {0x35, "DW_AT_base_types"}, {0x36, "DW_AT_calling_convention"}, {0x37, "DW_AT_count"},
    {0x38, "DW_AT_data_member_location"}, {0x39, "DW_AT_decl_column"}, {0x3a, "DW_AT_decl_file"},
    {0x3b, "DW_AT_decl_line"}, {0x3c, "DW_AT_declaration"}, {0x3d, "DW_AT_discr_list"},
    {0x3e, "DW_AT_encoding"}, {0x3f, "DW_AT_external"}, {0x40, "DW_AT_frame_base"}, {0x41, "DW_AT_friend"},
    {0x42, "DW_AT_identifier_case"}, {0x43, "DW_AT_macro_info"}, {0x44, "DW_AT_namelist_items"},
    {0x45, "DW_AT_priority"}, {0x46, "DW_AT_segment"}, {0x47, "DW_AT_specification"},
    {0x48, "DW_AT_static_link"}, {0x49, "DW_AT_type"}, {0x4a, "DW_AT_use_location"},
    {0x4b, "DW_AT_variable_parameter"}, {0x4c, "DW_AT_virtuality"}, {0x4d, "DW_AT_vtable_elem_location"},
    {0x4e, "DW_AT_allocated"}, {0x4f, "DW_AT_associated"}, {0x50, "DW_AT_data_location"},
    {0x51, "DW_AT_stride"}, {0x52, "DW_AT_entry_pc"}, {0x53, "DW_AT_use_UTF8"}, {0x54, "DW_AT_extension"},
    {0x55, "DW_AT_ranges"}, {0x56, "DW_AT_trampoline"}, {0x57, "DW_AT_call_column"},
    {0x58, "DW_AT_call_file"}, {0x59, "DW_AT_call_line"}, {0x5a, "DW_AT_description"},
    {0x5b, "DW_AT_binary_scale"}, {0x5c, "DW_AT_decimal_scale"}, {0x5d, "DW_AT_small"},
    {0x5e, "DW_AT_decimal_sign"}, {0x5f, "DW_AT_digit_count"}, {0x60, "DW_AT_picture_string"},
    {0x61, "DW_AT_mutable"}, {0x62, "DW_AT_threads_scaled"}, {0x63, "DW_AT_explicit"},
    {0x64, "DW_AT_object_pointer"}, {0x65, "DW_AT_endianity"}, {0x66, "DW_AT_elemental"},
    {0x67, "DW_AT_pure"}, {0x68, "DW_AT_recursive"}, {0x2000, "DW_AT_HP_block_index"},
    {0x2001, "DW_AT_HP_unmodifiable"}, {0x2002, "DW_AT_MIPS_loop_begin"},
    {0x2003, "DW_AT_MIPS_tail_loop_begin"}, {0x2004, "DW_AT_MIPS_epilog_begin"},
    {0x2005, "DW_AT_MIPS_loop_unroll_factor"}, {0x2006, "DW_AT_MIPS_software_pipeline_depth"},
    {0x2007, "DW_AT_MIPS_linkage_name"}, {0x2008, "DW_AT_MIPS_stride"}, {0x2009, "DW_AT_MIPS_abstract_name"},
    {0x200a, "DW_AT_MIPS_clone_origin"}, {0x200b, "DW_AT_MIPS_has_inlines"},
    {0x2010, "DW_AT_HP_actuals_stmt_list"}, {0x2011, "DW_AT_HP_proc_per_section"},
    {0x2012, "DW_AT_HP_raw_data_ptr"}, {0x2013, "DW_AT_HP_pass_by_reference"}, {0x2014, "DW_AT_HP_opt_level"},
    {0x2015, "DW_AT_HP_prof_version_id"}, {0x2016, "DW_AT_HP_opt_flags"},
    {0x2017, "DW_AT_HP_cold_region_low_pc"}, {0x2018, "DW_AT_HP_cold_region_high_pc"},
    {0x2019, "DW_AT_HP_all_variables_modifiable"}, {0x201a, "DW_AT_HP_linkage_name"},
    {0x201b, "DW_AT_HP_prof_flags"}, {0x2101, "DW_AT_sf_names"}, {0x2102, "DW_AT_src_info"},
    {0x2103, "DW_AT_mac_info"}, {0x2104, "DW_AT_src_coords"}, {0x2105, "DW_AT_body_begin"},
    {0x2106, "DW_AT_body_end"}, {0x2107, "DW_AT_REZ_vector"}, {0x2201, "DW_AT_VMS_rtnbeg_pd_address"},
    {0x3210, "DW_AT_upc_threads_scaled"}, {0x3a00, "DW_AT_PGI_lbase"}, {0x3a01, "DW_AT_PGI_soffset"},
    {0x3a02, "DW_AT_PGI_lstride"},
};

// A nearly dense table, but 0x2 is absent, so DW_FORM_block2 with code 0x3 sits at index 1.
// Subtracting one from the code would therefore pick the wrong name from the second entry on.
// Codes above 0x16 lie past the last entry and get the fallback.
constexpr Name kForms[] = {
    {0x1, "DW_FORM_addr"}, {0x3, "DW_FORM_block2"}, {0x4, "DW_FORM_block4"}, {0x5, "DW_FORM_data2"},
    {0x6, "DW_FORM_data4"}, {0x7, "DW_FORM_data8"}, {0x8, "DW_FORM_string"}, {0x9, "DW_FORM_block"},
    {0xa, "DW_FORM_block1"}, {0xb, "DW_FORM_data1"}, {0xc, "DW_FORM_flag"}, {0xd, "DW_FORM_sdata"},
    {0xe, "DW_FORM_strp"}, {0xf, "DW_FORM_udata"}, {0x10, "DW_FORM_ref_addr"}, {0x11, "DW_FORM_ref1"},
    {0x12, "DW_FORM_ref2"}, {0x13, "DW_FORM_ref4"}, {0x14, "DW_FORM_ref8"}, {0x15, "DW_FORM_ref_udata"},
    {0x16, "DW_FORM_indirect"},
};

// Three runs of 32 opcodes carry a number in the opcode itself: literals from 0x30, registers from
// 0x50 and base registers from 0x70. Opcode 0x53 is thus DW_OP_reg3, since 0x53 - 0x50 = 3, and
// 0x77 is DW_OP_breg7. Each one is still spelled out as its own entry, because the search returns
// stored text and never builds a name.
constexpr Name kOps[] = {
    {0x3, "DW_OP_addr"}, {0x6, "DW_OP_deref"}, {0x8, "DW_OP_const1u"}, {0x9, "DW_OP_const1s"},
    {0xa, "DW_OP_const2u"}, {0xb, "DW_OP_const2s"}, {0xc, "DW_OP_const4u"}, {0xd, "DW_OP_const4s"},
    {0xe, "DW_OP_const8u"}, {0xf, "DW_OP_const8s"}, {0x10, "DW_OP_constu"}, {0x11, "DW_OP_consts"},
    {0x12, "DW_OP_dup"}, {0x13, "DW_OP_drop"}, {0x14, "DW_OP_over"}, {0x15, "DW_OP_pick"},
    {0x16, "DW_OP_swap"}, {0x17, "DW_OP_rot"}, {0x18, "DW_OP_xderef"}, {0x19, "DW_OP_abs"},
    {0x1a, "DW_OP_and"}, {0x1b, "DW_OP_div"}, {0x1c, "DW_OP_minus"}, {0x1d, "DW_OP_mod"}, {0x1e, "DW_OP_mul"},
    {0x1f, "DW_OP_neg"}, {0x20, "DW_OP_not"}, {0x21, "DW_OP_or"}, {0x22, "DW_OP_plus"},
    {0x23, "DW_OP_plus_uconst"}, {0x24, "DW_OP_shl"}, {0x25, "DW_OP_shr"}, {0x26, "DW_OP_shra"},
    {0x27, "DW_OP_xor"}, {0x28, "DW_OP_bra"}, {0x29, "DW_OP_eq"}, {0x2a, "DW_OP_ge"}, {0x2b, "DW_OP_gt"},
    {0x2c, "DW_OP_le"}, {0x2d, "DW_OP_lt"}, {0x2e, "DW_OP_ne"}, {0x2f, "DW_OP_skip"}, {0x30, "DW_OP_lit0"},
    {0x31, "DW_OP_lit1"}, {0x32, "DW_OP_lit2"}, {0x33, "DW_OP_lit3"}, {0x34, "DW_OP_lit4"},
    {0x35, "DW_OP_lit5"}, {0x36, "DW_OP_lit6"}, {0x37, "DW_OP_lit7"}, {0x38, "DW_OP_lit8"},
    {0x39, "DW_OP_lit9"}, {0x3a, "DW_OP_lit10"}, {0x3b, "DW_OP_lit11"}, {0x3c, "DW_OP_lit12"},
    {0x3d, "DW_OP_lit13"}, {0x3e, "DW_OP_lit14"}, {0x3f, "DW_OP_lit15"}, {0x40, "DW_OP_lit16"},
    {0x41, "DW_OP_lit17"}, {0x42, "DW_OP_lit18"}, {0x43, "DW_OP_lit19"}, {0x44, "DW_OP_lit20"},
    {0x45, "DW_OP_lit21"}, {0x46, "DW_OP_lit22"}, {0x47, "DW_OP_lit23"}, {0x48, "DW_OP_lit24"},
    {0x49, "DW_OP_lit25"}, {0x4a, "DW_OP_lit26"}, {0x4b, "DW_OP_lit27"}, {0x4c, "DW_OP_lit28"},
    {0x4d, "DW_OP_lit29"}, {0x4e, "DW_OP_lit30"}, {0x4f, "DW_OP_lit31"}, {0x50, "DW_OP_reg0"},
    {0x51, "DW_OP_reg1"}, {0x52, "DW_OP_reg2"}, {0x53, "DW_OP_reg3"}, {0x54, "DW_OP_reg4"},
    {0x55, "DW_OP_reg5"}, {0x56, "DW_OP_reg6"}, {0x57, "DW_OP_reg7"}, {0x58, "DW_OP_reg8"},
    {0x59, "DW_OP_reg9"}, {0x5a, "DW_OP_reg10"}, {0x5b, "DW_OP_reg11"}, {0x5c, "DW_OP_reg12"},
    {0x5d, "DW_OP_reg13"}, {0x5e, "DW_OP_reg14"}, {0x5f, "DW_OP_reg15"}, {0x60, "DW_OP_reg16"},
    {0x61, "DW_OP_reg17"}, {0x62, "DW_OP_reg18"}, {0x63, "DW_OP_reg19"}, {0x64, "DW_OP_reg20"},
    {0x65, "DW_OP_reg21"}, {0x66, "DW_OP_reg22"}, {0x67, "DW_OP_reg23"}, {0x68, "DW_OP_reg24"},
    {0x69, "DW_OP_reg25"}, {0x6a, "DW_OP_reg26"}, {0x6b, "DW_OP_reg27"}, {0x6c, "DW_OP_reg28"},
    {0x6d, "DW_OP_reg29"}, {0x6e, "DW_OP_reg30"}, {0x6f, "DW_OP_reg31"}, {0x70, "DW_OP_breg0"},
    {0x71, "DW_OP_breg1"}, {0x72, "DW_OP_breg2"}, {0x73, "DW_OP_breg3"}, {0x74, "DW_OP_breg4"},
    {0x75, "DW_OP_breg5"}, {0x76, "DW_OP_breg6"}, {0x77, "DW_OP_breg7"}, {0x78, "DW_OP_breg8"},
    {0x79, "DW_OP_breg9"}, {0x7a, "DW_OP_breg10"}, {0x7b, "DW_OP_breg11"}, {0x7c, "DW_OP_breg12"},
    {0x7d, "DW_OP_breg13"}, {0x7e, "DW_OP_breg14"}, {0x7f, "DW_OP_breg15"}, {0x80, "DW_OP_breg16"},
    {0x81, "DW_OP_breg17"}, {0x82, "DW_OP_breg18"}, {0x83, "DW_OP_breg19"}, {0x84, "DW_OP_breg20"},
    {0x85, "DW_OP_breg21"}, {0x86, "DW_OP_breg22"}, {0x87, "DW_OP_breg23"}, {0x88, "DW_OP_breg24"},
    {0x89, "DW_OP_breg25"}, {0x8a, "DW_OP_breg26"}, {0x8b, "DW_OP_breg27"}, {0x8c, "DW_OP_breg28"},
    {0x8d, "DW_OP_breg29"}, {0x8e, "DW_OP_breg30"}, {0x8f, "DW_OP_breg31"}, {0x90, "DW_OP_regx"},
    {0x91, "DW_OP_fbreg"}, {0x92, "DW_OP_bregx"}, {0x93, "DW_OP_piece"}, {0x94, "DW_OP_deref_size"},
    {0x95, "DW_OP_xderef_size"}, {0x96, "DW_OP_nop"}, {0x97, "DW_OP_push_object_address"},
    {0x98, "DW_OP_call2"}, {0x99, "DW_OP_call4"}, {0x9a, "DW_OP_call_ref"}, {0x9b, "DW_OP_form_tls_address"},
    {0x9c, "DW_OP_call_frame_cfa"}, {0x9d, "DW_OP_bit_piece"}, {0xe0, "DW_OP_REZ_push_tls_address"},
    {0xe1, "DW_OP_HP_is_value"}, {0xe2, "DW_OP_HP_fltconst4"}, {0xe3, "DW_OP_HP_fltconst8"},
    {0xe4, "DW_OP_HP_mod_range"}, {0xe5, "DW_OP_HP_unmod_range"}, {0xe6, "DW_OP_HP_tls"},
    {0xf0, "DW_OP_REZ_uninit"},
};

// Runs without a gap from 0x0 to 0xf, then resumes at 0x80 with the vendor encodings. Code 0x0 is
// a real entry here, so zero prints as DW_ATE_void and not as unknown.
constexpr Name kEncodings[] = {
    {0x0, "DW_ATE_void"}, {0x1, "DW_ATE_address"}, {0x2, "DW_ATE_boolean"}, {0x3, "DW_ATE_complex_float"},
    {0x4, "DW_ATE_float"}, {0x5, "DW_ATE_signed"}, {0x6, "DW_ATE_signed_char"}, {0x7, "DW_ATE_unsigned"},
    {0x8, "DW_ATE_unsigned_char"}, {0x9, "DW_ATE_imaginary_float"}, {0xa, "DW_ATE_packed_decimal"},
    {0xb, "DW_ATE_numeric_string"}, {0xc, "DW_ATE_edited"}, {0xd, "DW_ATE_signed_fixed"},
    {0xe, "DW_ATE_unsigned_fixed"}, {0xf, "DW_ATE_decimal_float"}, {0x80, "DW_ATE_HP_float80"},
    {0x81, "DW_ATE_HP_complex_float80"}, {0x82, "DW_ATE_HP_float128"}, {0x83, "DW_ATE_HP_complex_float128"},
    {0x84, "DW_ATE_HP_floathpintel"}, {0x85, "DW_ATE_HP_imaginary_float80"},
    {0x86, "DW_ATE_HP_imaginary_float128"},
};

// Finds the entry for a code, or gives back the caller's fallback pointer unchanged. N is deduced
// from the array argument, so the length cannot drift from the table when entries are added;
// passing a plain pointer would not compile.
template <size_t N>
const char* lookup(const Name (&table)[N], unsigned code, const char* unknown) {
  // Yields the first entry whose code is not less than the wanted one. The comparison takes a
  // table entry on the left and a bare code on the right, which is the argument order
  // std::lower_bound uses, so no temporary Name has to be built for the key.
  const Name* it = std::lower_bound(table, table + N, code, [](const Name& n, unsigned c) { return n.code < c; });
  // The end test has to come first, because a code above the last entry leaves the iterator one
  // past the array. The equality test then rejects gaps: looking for 0x10 in kEncodings stops at
  // the entry for 0x80, the codes differ, and the fallback is returned.
  return it != table + N && it->code == code ? it->text : unknown;
}

}  // namespace

// Tag 0x2e gives DW_TAG_subprogram. Tag 0x6 stops the search at 0x8 and gives the unknown text,
// which does not contain the number, so a message that must identify the tag has to print the code
// as well.
const char* dwarf_tag_name(unsigned tag) { return lookup(kTags, tag, "DW_TAG_<unknown>"); }
// Attribute numbers overlap with tag and form numbers, so the caller must pick the function that
// fits the kind of code: 0x3 is DW_AT_name here but DW_TAG_entry_point among the tags.
const char* dwarf_attr_name(unsigned attr) { return lookup(kAttributes, attr, "DW_AT_<unknown>"); }
// Form 0x8 gives DW_FORM_string, while 0x2, the hole in the table, gives the unknown text.
const char* dwarf_form_name(unsigned form) { return lookup(kForms, form, "DW_FORM_<unknown>"); }
// The fallback starts with OP_ where the table entries start with DW_OP_, so anything that matches
// on this output by prefix has to allow for both spellings.
const char* dwarf_stack_op_name(unsigned op) { return lookup(kOps, op, "OP_<unknown>"); }
// Codes 0x10 to 0x7f fall between the two runs of the table and come back as unknown.
const char* dwarf_type_encoding_name(unsigned enc) { return lookup(kEncodings, enc, "DW_ATE_<unknown>"); }
// Needs no table: any nonzero value counts as true, so 2 prints TRUE just as 1 does.
const char* dwarf_bool_name(unsigned mybool) { return mybool ? "TRUE" : "FALSE"; }
