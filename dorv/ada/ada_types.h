// The Ada side of arrays and records: descriptors (fat and thin pointers, bounds records),
// packed arrays and their bits, subscripts, slices and bounds, records with variant parts
// and dynamic components fixed for the object at hand, parallel types, tags, and the
// arguments of calls into the program.
#pragma once

#include "dorv/shell/defs.h"
#include "dorv/symtab/symtab.h"

// Bit 0x8000 of a main type's flags: an Ada type already fixed for the object at hand,
// which fixing again returns as is.
constexpr unsigned TYPE_FLAG_FIXED_INSTANCE = 0x8000;

struct type;
struct value;
struct objfile;
struct symbol;
struct block;
struct ui_file;


// The largest object, in bytes, a value is made for.
extern int varsize_limit;
// Limited warnings issued for the current expression; the parser resets it.
extern int warnings_issued;
constexpr int warning_limit = 2;

void lim_warning(const char* format, ...) ATTRIBUTE_PRINTF(1, 2);
void check_size(type* type);

// Bits.
void move_bits(unsigned char* target, int targ_offset, const unsigned char* source, int src_offset, int n);
value* ada_value_primitive_packed_val(value* obj, const unsigned char* valaddr, long offset, int bit_offset,
                                      int bit_size, type* type);
void modify_general_field(unsigned char* addr, LONGEST fieldval, int bitpos, int bitsize);
int has_negatives(type* type);
void value_assign_to_component(value* container, value* component, value* val);
value* ada_value_assign(value* toval, value* fromval);

// Values made from bytes and relabelled.
value* value_from_contents_and_address(type* type, const unsigned char* valaddr, CORE_ADDR address);
value* coerce_unspec_val_to_type(value* val, type* type);
const unsigned char* cond_offset_host(const unsigned char* valaddr, long offset);
CORE_ADDR cond_offset_target(CORE_ADDR address, long offset);

// Descriptors.
type* desc_base_type(type* type);
int is_thin_pntr(type* type);
type* thin_descriptor_type(type* type);
int is_thick_pntr(type* type);
type* desc_bounds_type(type* type);
value* desc_bounds(value* arr);
type* desc_data_type(type* type);
value* desc_data(value* arr);
value* thin_data_pntr(value* val);
value* desc_one_bound(value* bounds, int i, int which);
int fat_pntr_data_bitpos(type* type);
int fat_pntr_data_bitsize(type* type);
int fat_pntr_bounds_bitpos(type* type);
int fat_pntr_bounds_bitsize(type* type);
int desc_bound_bitpos(type* type, int i, int which);
int desc_bound_bitsize(type* type, int i, int which);
type* desc_index_type(type* type, int i);
int desc_arity(type* type);

// Arrays.
int ada_is_direct_array_type(type* type);
int ada_is_array_type(type* type);
int ada_is_simple_array_type(type* type);
int ada_is_array_descriptor_type(type* type);
int ada_is_bogus_array_descriptor(type* type);
int ada_is_packed_array_type(type* type);
type* ada_type_of_array(value* arr, int bounds);
value* ada_coerce_to_simple_array_ptr(value* arr);
value* ada_coerce_to_simple_array(value* arr);
type* ada_coerce_to_simple_array_type(type* type);
type* decode_packed_array_type(type* type);
value* decode_packed_array(value* arr);
value* ada_value_subscript(value* arr, int arity, value** ind);
value* ada_value_ptr_subscript(value* arr, type* type, int arity, value** ind);
value* ada_value_slice(value* array, int low, int high);
value* ada_value_slice_ptr(value* array_ptr, type* type, int low, int high);
int ada_array_arity(type* type);
type* ada_array_element_type(type* type, int nindices);
type* ada_index_type(type* type, int n);
LONGEST ada_array_bound_from_type(type* arr_type, int n, int which, type** typep);
value* ada_array_bound(value* arr, int n, int which);
value* ada_array_length(value* arr, int n);
value* empty_array(type* arr_type, int low);
LONGEST max_of_size(int size);
LONGEST min_of_size(int size);
ULONGEST umax_of_size(int size);
LONGEST max_of_type(type* t);
LONGEST min_of_type(type* t);
LONGEST discrete_type_high_bound(type* type);
LONGEST discrete_type_low_bound(type* type);
type* base_type(type* type);
void ada_print_array_index(value* index_value, ui_file* stream, int format, int pretty);

// Records, variants and fixed types.
const char* ada_type_name(type* type);
symbol* ada_find_any_symbol(const char* name);
type* ada_find_any_type(const char* name);
type* ada_find_parallel_type(type* type, const char* suffix);
type* ada_check_typedef(type* type);
int ada_prefer_type(type* type0, type* type1);
symbol* ada_find_renaming_symbol(const char* name, const block* block);
int ada_is_tagged_type(type* type, int refok);
int ada_is_tag_type(type* type);
int ada_is_dispatch_table_ptr_type(type* type);
type* ada_tag_type(value* val);
value* ada_value_tag(value* val);
const char* ada_tag_name(value* tag);
type* type_from_tag(value* tag);
value* value_tag_from_contents_and_address(type* type, const unsigned char* valaddr, CORE_ADDR address);
type* ada_parent_type(type* type);
int ada_is_parent_field(type* type, int field_num);
int ada_is_wrapper_field(type* type, int field_num);
int ada_is_variant_part(type* type, int field_num);
int ada_is_others_clause(type* type, int field_num);
int ada_is_ignored_field(type* type, int field_num);
const char* ada_variant_discrim_name(type* type0);
type* ada_variant_discrim_type(type* var_type, type* outer_type);
int ada_scan_number(const char str[], int k, LONGEST* R, int* new_k);
int ada_in_variant(LONGEST val, type* type, int field_num);
int ada_which_variant_applies(type* var_type, type* outer_type, const unsigned char* outer_valaddr);
int field_alignment(type* type, int f);
int ada_is_aligner_type(type* type);
type* ada_aligned_type(type* type);
const unsigned char* ada_aligned_value_addr(type* type, const unsigned char* valaddr);
type* ada_get_base_type(type* raw_type);
type* empty_record(objfile* objfile);
int find_struct_field(const char* name, type* type, int offset, struct type** field_type_p, int* byte_offset_p,
                      int* bit_offset_p, int* bit_size_p, int* index_p);
int num_visible_fields(type* type);
value* ada_search_struct_field(const char* name, value* arg, int offset, type* type);
value* ada_index_struct_field(int index, value* arg, int offset, type* type);
value* ada_value_primitive_field(value* arg1, int offset, int fieldno, type* arg_type);
value* ada_value_struct_elt(value* arg, const char* name, int no_err);
type* ada_lookup_struct_elt_type(type* type, const char* name, int refok, int noerr, int* dispp);
type* ada_to_fixed_type(type* type, const unsigned char* valaddr, CORE_ADDR address, value* dval, int check_tag);
type* to_static_fixed_type(type* type0);
type* static_unwrap_type(type* type);
type* to_fixed_array_type(type* type0, value* dval, int ignore_too_big);
type* to_fixed_range_type(const char* name, value* dval, objfile* objfile);
type* to_fixed_record_type(type* type0, const unsigned char* valaddr, CORE_ADDR address, value* dval);
type* to_fixed_variant_branch_type(type* var_type0, const unsigned char* valaddr, CORE_ADDR address, value* dval);
value* unwrap_value(value* val);
value* ada_to_fixed_value(value* val);
value* ada_to_fixed_value_create(type* type0, CORE_ADDR address, value* val0);
value* ada_to_static_fixed_value(value* val);
value* ada_value_ind(value* val0);
value* ada_coerce_ref(value* val0);
LONGEST get_int_var_value(const char* name, int* flag);
value* get_var_value(const char* name, const char* err_msg);

// Arguments of calls into the program.
value* ada_convert_actual(value* actual, type* formal_type0, CORE_ADDR* sp);
value* make_array_descriptor(type* type, value* arr, CORE_ADDR* sp);
value* ensure_lval(value* val, CORE_ADDR* sp);

// From the names, lookup and evaluation side of Ada.
int field_name_match(const char* field_name, const char* target);
int ada_name_prefix_len(const char* name);
symbol* standard_lookup(const char* name, const block* block, int domain);
value* value_pos_atr(value* arg);
int ada_is_modular_type(type* type);
ULONGEST ada_modulus(type* type);
const char* ada_encode(const char* decoded);
