// The Ada side of arrays and records: descriptors (fat and thin pointers, bounds records),
// packed arrays and their bits, subscripts, slices and bounds, records with variant parts
// and dynamic components fixed for the object at hand, parallel types, tags, and the
// arguments of calls into the program.
#pragma once

#include "dorv/ada/ada_lang.h"
#include "dorv/shell/defs.h"
#include "dorv/symtab/symtab.h"

// Bit 0x8000 of a main type's flags: an Ada type already fixed for the object at hand,
// which fixing again returns as is.
constexpr unsigned TYPE_FLAG_FIXED_INSTANCE = 0x8000;

// At most this many limited warnings are printed for one expression.
constexpr int warning_limit = 2;

// Bits.
void move_bits(unsigned char* target, int targ_offset, const unsigned char* source, int src_offset, int n);
void modify_general_field(unsigned char* addr, LONGEST fieldval, int bitpos, int bitsize);
int has_negatives(type* type);

// Values made from bytes and relabelled.
value* coerce_unspec_val_to_type(value* val, type* type);
const unsigned char* cond_offset_host(const unsigned char* valaddr, long offset);
CORE_ADDR cond_offset_target(CORE_ADDR address, long offset);

// Descriptors.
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
LONGEST max_of_size(int size);
LONGEST min_of_size(int size);
ULONGEST umax_of_size(int size);
LONGEST max_of_type(type* t);
LONGEST min_of_type(type* t);

// Records, variants and fixed types.
int ada_is_dispatch_table_ptr_type(type* type);
type* type_from_tag(value* tag);
value* value_tag_from_contents_and_address(type* type, const unsigned char* valaddr, CORE_ADDR address);
int ada_in_variant(LONGEST val, type* type, int field_num);
int field_alignment(type* type, int f);
type* ada_get_base_type(type* raw_type);
type* empty_record(objfile* objfile);
value* ada_search_struct_field(const char* name, value* arg, int offset, type* type);
value* ada_value_primitive_field(value* arg1, int offset, int fieldno, type* arg_type);
type* to_fixed_array_type(type* type0, value* dval, int ignore_too_big);
type* to_fixed_record_type(type* type0, const unsigned char* valaddr, CORE_ADDR address, value* dval);
type* to_fixed_variant_branch_type(type* var_type0, const unsigned char* valaddr, CORE_ADDR address, value* dval);
value* ada_to_fixed_value_create(type* type0, CORE_ADDR address, value* val0);
value* ada_to_static_fixed_value(value* val);
LONGEST get_int_var_value(const char* name, int* flag);

// Arguments of calls into the program.
value* ada_convert_actual(value* actual, type* formal_type0, CORE_ADDR* sp);
value* make_array_descriptor(type* type, value* arr, CORE_ADDR* sp);
value* ensure_lval(value* val, CORE_ADDR* sp);
