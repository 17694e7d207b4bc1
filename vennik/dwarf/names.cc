// Names of DWARF 2 and 3 tags, attributes, forms and location operations.
#include <cstdio>

#include "vennik/dwarf/display_internal.h"

namespace {

// Turns numeric DWARF codes into printable names through four constant tables, one each for tags,
// attributes, forms and location operations. The public functions pass their table to lookup, a
// binary search, so a table must stay in ascending order of code. For a code with no entry, the
// tag, attribute and form functions build a message holding the hex value, while op_name answers
// null and leaves the wording to its caller. The names are string literals and live for the whole
// run; the messages sit in a static buffer per function and are overwritten by that function's
// next unknown code.
struct Name {
  unsigned long code;
  const char* text;
};

// The codes have gaps (0x06 and 0x07 have no entry) and jump from 0x3d to 0x4081 and on to 0x8767,
// so the table is searched; indexing by code would need over 34,000 slots. A new row must go at
// its place in the order, not simply at the end.
constexpr Name kTags[] = {
    {0x00, "DW_TAG_padding"}, {0x01, "DW_TAG_array_type"}, {0x02, "DW_TAG_class_type"},
    {0x03, "DW_TAG_entry_point"}, {0x04, "DW_TAG_enumeration_type"},
    {0x05, "DW_TAG_formal_parameter"}, {0x08, "DW_TAG_imported_declaration"},
    {0x0a, "DW_TAG_label"}, {0x0b, "DW_TAG_lexical_block"}, {0x0d, "DW_TAG_member"},
    {0x0f, "DW_TAG_pointer_type"}, {0x10, "DW_TAG_reference_type"},
    {0x11, "DW_TAG_compile_unit"}, {0x12, "DW_TAG_string_type"},
    {0x13, "DW_TAG_structure_type"}, {0x15, "DW_TAG_subroutine_type"},
    {0x16, "DW_TAG_typedef"}, {0x17, "DW_TAG_union_type"},
    {0x18, "DW_TAG_unspecified_parameters"}, {0x19, "DW_TAG_variant"},
    {0x1a, "DW_TAG_common_block"}, {0x1b, "DW_TAG_common_inclusion"},
    {0x1c, "DW_TAG_inheritance"}, {0x1d, "DW_TAG_inlined_subroutine"},
    {0x1e, "DW_TAG_module"}, {0x1f, "DW_TAG_ptr_to_member_type"}, {0x20, "DW_TAG_set_type"},
    {0x21, "DW_TAG_subrange_type"}, {0x22, "DW_TAG_with_stmt"},
    {0x23, "DW_TAG_access_declaration"}, {0x24, "DW_TAG_base_type"},
    {0x25, "DW_TAG_catch_block"}, {0x26, "DW_TAG_const_type"}, {0x27, "DW_TAG_constant"},
    {0x28, "DW_TAG_enumerator"}, {0x29, "DW_TAG_file_type"}, {0x2a, "DW_TAG_friend"},
    {0x2b, "DW_TAG_namelist"}, {0x2c, "DW_TAG_namelist_item"}, {0x2d, "DW_TAG_packed_type"},
    {0x2e, "DW_TAG_subprogram"}, {0x2f, "DW_TAG_template_type_parameter"},
    {0x30, "DW_TAG_template_value_parameter"}, {0x31, "DW_TAG_thrown_type"},
    {0x32, "DW_TAG_try_block"}, {0x33, "DW_TAG_variant_part"}, {0x34, "DW_TAG_variable"},
    {0x35, "DW_TAG_volatile_type"}, {0x36, "DW_TAG_dwarf_procedure"},
    {0x37, "DW_TAG_restrict_type"}, {0x38, "DW_TAG_interface_type"},
    {0x39, "DW_TAG_namespace"}, {0x3a, "DW_TAG_imported_module"},
    {0x3b, "DW_TAG_unspecified_type"}, {0x3c, "DW_TAG_partial_unit"},
    {0x3d, "DW_TAG_imported_unit"}, {0x4081, "DW_TAG_MIPS_loop"},
    {0x4101, "DW_TAG_format_label"}, {0x4102, "DW_TAG_function_template"},
    {0x4103, "DW_TAG_class_template"}, {0x8765, "DW_TAG_upc_shared_type"},
    {0x8766, "DW_TAG_upc_strict_type"}, {0x8767, "DW_TAG_upc_relaxed_type"},
};

// The low codes end at 0x59 and the next row is 0x2001. A code in a gap, such as 0x23, has no row
// and shows as "Unknown AT value: 23".
constexpr Name kAttributes[] = {
    {0x01, "DW_AT_sibling"}, {0x02, "DW_AT_location"}, {0x03, "DW_AT_name"},
    {0x09, "DW_AT_ordering"}, {0x0a, "DW_AT_subscr_data"}, {0x0b, "DW_AT_byte_size"},
    {0x0c, "DW_AT_bit_offset"}, {0x0d, "DW_AT_bit_size"}, {0x0f, "DW_AT_element_list"},
    {0x10, "DW_AT_stmt_list"}, {0x11, "DW_AT_low_pc"}, {0x12, "DW_AT_high_pc"},
    {0x13, "DW_AT_language"}, {0x14, "DW_AT_member"}, {0x15, "DW_AT_discr"},
    {0x16, "DW_AT_discr_value"}, {0x17, "DW_AT_visibility"}, {0x18, "DW_AT_import"},
    {0x19, "DW_AT_string_length"}, {0x1a, "DW_AT_common_reference"},
    {0x1b, "DW_AT_comp_dir"}, {0x1c, "DW_AT_const_value"}, {0x1d, "DW_AT_containing_type"},
    {0x1e, "DW_AT_default_value"}, {0x20, "DW_AT_inline"}, {0x21, "DW_AT_is_optional"},
    {0x22, "DW_AT_lower_bound"}, {0x25, "DW_AT_producer"}, {0x27, "DW_AT_prototyped"},
    {0x2a, "DW_AT_return_addr"}, {0x2c, "DW_AT_start_scope"}, {0x2e, "DW_AT_stride_size"},
    {0x2f, "DW_AT_upper_bound"}, {0x31, "DW_AT_abstract_origin"},
    {0x32, "DW_AT_accessibility"}, {0x33, "DW_AT_address_class"},
    {0x34, "DW_AT_artificial"}, {0x35, "DW_AT_base_types"},
    {0x36, "DW_AT_calling_convention"}, {0x37, "DW_AT_count"},
    {0x38, "DW_AT_data_member_location"}, {0x39, "DW_AT_decl_column"},
    {0x3a, "DW_AT_decl_file"}, {0x3b, "DW_AT_decl_line"}, {0x3c, "DW_AT_declaration"},
    {0x3d, "DW_AT_discr_list"}, {0x3e, "DW_AT_encoding"}, {0x3f, "DW_AT_external"},
    {0x40, "DW_AT_frame_base"}, {0x41, "DW_AT_friend"}, {0x42, "DW_AT_identifier_case"},
    {0x43, "DW_AT_macro_info"}, {0x44, "DW_AT_namelist_items"}, {0x45, "DW_AT_priority"},
    {0x46, "DW_AT_segment"}, {0x47, "DW_AT_specification"}, {0x48, "DW_AT_static_link"},
    {0x49, "DW_AT_type"}, {0x4a, "DW_AT_use_location"},
    {0x4b, "DW_AT_variable_parameter"}, {0x4c, "DW_AT_virtuality"},
    {0x4d, "DW_AT_vtable_elem_location"}, {0x4e, "DW_AT_allocated"},
    {0x4f, "DW_AT_associated"}, {0x50, "DW_AT_data_location"}, {0x51, "DW_AT_stride"},
    {0x52, "DW_AT_entry_pc"}, {0x53, "DW_AT_use_UTF8"}, {0x54, "DW_AT_extension"},
    {0x55, "DW_AT_ranges"}, {0x56, "DW_AT_trampoline"}, {0x57, "DW_AT_call_column"},
    {0x58, "DW_AT_call_file"}, {0x59, "DW_AT_call_line"},
    {0x2001, "DW_AT_MIPS_fde"}, {0x2002, "DW_AT_MIPS_loop_begin"},
    {0x2003, "DW_AT_MIPS_tail_loop_begin"}, {0x2004, "DW_AT_MIPS_epilog_begin"},
    {0x2005, "DW_AT_MIPS_loop_unroll_factor"}, {0x2006, "DW_AT_MIPS_software_pipeline_depth"},
    {0x2007, "DW_AT_MIPS_linkage_name"}, {0x2008, "DW_AT_MIPS_stride"},
    {0x2009, "DW_AT_MIPS_abstract_name"}, {0x200a, "DW_AT_MIPS_clone_origin"},
    {0x200b, "DW_AT_MIPS_has_inlines"}, {0x2101, "DW_AT_sf_names"},
    {0x2102, "DW_AT_src_info"}, {0x2103, "DW_AT_mac_info"}, {0x2104, "DW_AT_src_coords"},
    {0x2105, "DW_AT_body_begin"}, {0x2106, "DW_AT_body_end"}, {0x2107, "DW_AT_REZ_vector"},
    {0x3210, "DW_AT_upc_threads_scaled"},
};

constexpr Name kForms[] = {
    {0x01, "DW_FORM_addr"}, {0x03, "DW_FORM_block2"}, {0x04, "DW_FORM_block4"},
    {0x05, "DW_FORM_data2"}, {0x06, "DW_FORM_data4"}, {0x07, "DW_FORM_data8"},
    {0x08, "DW_FORM_string"}, {0x09, "DW_FORM_block"}, {0x0a, "DW_FORM_block1"},
    {0x0b, "DW_FORM_data1"}, {0x0c, "DW_FORM_flag"}, {0x0d, "DW_FORM_sdata"},
    {0x0e, "DW_FORM_strp"}, {0x0f, "DW_FORM_udata"}, {0x10, "DW_FORM_ref_addr"},
    {0x11, "DW_FORM_ref1"}, {0x12, "DW_FORM_ref2"}, {0x13, "DW_FORM_ref4"},
    {0x14, "DW_FORM_ref8"}, {0x15, "DW_FORM_ref_udata"}, {0x16, "DW_FORM_indirect"},
};

// Operations with a fixed name; the literal, register and base-register ranges are
// named by number where they are printed.
constexpr Name kOps[] = {
    {0x03, "DW_OP_addr"}, {0x06, "DW_OP_deref"}, {0x08, "DW_OP_const1u"},
    {0x09, "DW_OP_const1s"}, {0x0a, "DW_OP_const2u"}, {0x0b, "DW_OP_const2s"},
    {0x0c, "DW_OP_const4u"}, {0x0d, "DW_OP_const4s"}, {0x0e, "DW_OP_const8u"},
    {0x0f, "DW_OP_const8s"}, {0x10, "DW_OP_constu"}, {0x11, "DW_OP_consts"},
    {0x12, "DW_OP_dup"}, {0x13, "DW_OP_drop"}, {0x14, "DW_OP_over"}, {0x15, "DW_OP_pick"},
    {0x16, "DW_OP_swap"}, {0x17, "DW_OP_rot"}, {0x18, "DW_OP_xderef"}, {0x19, "DW_OP_abs"},
    {0x1a, "DW_OP_and"}, {0x1b, "DW_OP_div"}, {0x1c, "DW_OP_minus"}, {0x1d, "DW_OP_mod"},
    {0x1e, "DW_OP_mul"}, {0x1f, "DW_OP_neg"}, {0x20, "DW_OP_not"}, {0x21, "DW_OP_or"},
    {0x22, "DW_OP_plus"}, {0x23, "DW_OP_plus_uconst"}, {0x24, "DW_OP_shl"},
    {0x25, "DW_OP_shr"}, {0x26, "DW_OP_shra"}, {0x27, "DW_OP_xor"}, {0x28, "DW_OP_bra"},
    {0x29, "DW_OP_eq"}, {0x2a, "DW_OP_ge"}, {0x2b, "DW_OP_gt"}, {0x2c, "DW_OP_le"},
    {0x2d, "DW_OP_lt"}, {0x2e, "DW_OP_ne"}, {0x2f, "DW_OP_skip"}, {0x90, "DW_OP_regx"},
    {0x91, "DW_OP_fbreg"}, {0x92, "DW_OP_bregx"}, {0x93, "DW_OP_piece"},
    {0x94, "DW_OP_deref_size"}, {0x95, "DW_OP_xderef_size"}, {0x96, "DW_OP_nop"},
    {0x97, "DW_OP_push_object_address"}, {0x98, "DW_OP_call2"}, {0x99, "DW_OP_call4"},
    {0x9a, "DW_OP_call_ref"}, {0x9b, "DW_OP_form_tls_address"},
    {0xe0, "DW_OP_REZ_push_tls_address"},
};

// Taking the table by reference lets N be deduced from the array, so the bound can't drift from
// the number of rows. The search finds the first row whose code is not below the wanted one, then
// tests it for equality and answers null when the code is absent. With duplicate codes the first
// row would win.
template <size_t N>
const char* lookup(const Name (&table)[N], unsigned long code) {
  // The tables are sorted by code.
  size_t lo = 0, hi = N;
  // Rows before lo have a smaller code, and rows from hi on an equal or larger one. Looking for
  // 0x0e among the 21 forms, mid goes 10, 16, 13, 12, 11 and both bounds meet at 12, DW_FORM_strp.
  while (lo < hi) {
    size_t mid = (lo + hi) / 2;
    if (table[mid].code < code)
      lo = mid + 1;
    else
      hi = mid;
  }
  // A code above the last row leaves lo at N, so the bound is tested before the row is read. Form
  // 0x02 stops at row 1, whose code is 0x03, and gives null.
  return lo < N && table[lo].code == code ? table[lo].text : nullptr;
}

}  // namespace

const char* dwarf_tag_text(unsigned long tag) {
  // Shared by all calls: a second unknown tag overwrites the text of the first, so a result must
  // be printed or copied before the next one is asked for.
  static char buf[100];
  if (const char* t = lookup(kTags, tag)) return t;
  snprintf(buf, sizeof buf, "Unknown TAG value: %lx", tag);
  return buf;
}

const char* dwarf_attribute_text(unsigned long attribute) {
  // Separate from the tag buffer, so the texts of one unknown tag and one unknown attribute can be
  // held together.
  static char buf[100];
  if (const char* t = lookup(kAttributes, attribute)) return t;
  snprintf(buf, sizeof buf, "Unknown AT value: %lx", attribute);
  return buf;
}

// The same number means different things in each table: 0x0b is DW_FORM_data1 here,
// DW_AT_byte_size as an attribute and DW_TAG_lexical_block as a tag, so the caller must pick the
// function that fits the code.
const char* dwarf_form_text(unsigned long form) {
  static char buf[100];
  if (const char* t = lookup(kForms, form)) return t;
  snprintf(buf, sizeof buf, "Unknown FORM value: %lx", form);
  return buf;
}

namespace ixo::dwarf {
// Null is a signal here: dwarf_print_location_ops tests it to recognise an unnamed code and stop.
// The literal, register and base-register codes also give null, so the caller must handle those
// ranges first.
const char* op_name(unsigned op) { return lookup(kOps, op); }
}  // namespace ixo::dwarf
