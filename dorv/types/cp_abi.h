// The C++ ABI registry: tables of the questions whose answers differ between C++ ABIs,
// the current one, "auto" (whichever was detected last) and the dispatch through them.
#pragma once

#include "dorv/shell/defs.h"

// Callers ask an ABI-dependent question through a free function, which forwards it to the matching
// handler in the current table. Tables are registered once by pointer, and selecting one by its
// short name copies it into the current table. A table must therefore be registered before it can
// be selected or made the default behind "auto".
struct type;
struct value;
struct fn_field;
struct member_function;
struct frame_info;
struct ui_file;

// Numbering starts at 1 here and in dtor_kinds, so every kind counts as true in a condition and 0
// is none of them.
enum ctor_kinds { complete_object_ctor = 1, base_object_ctor, complete_object_allocating_ctor };
enum dtor_kinds { deleting_dtor = 1, complete_object_dtor, base_object_dtor };

// Members are filled in order by aggregate initialization, and those left out become null. A null
// handler means the ABI lacks that operation: depending on the operation, the dispatcher raises an
// error or returns null or 0.
struct cp_abi_ops {
  // The key for find_cp_abi and for the argument of `set cp-abi`.
  const char* shortname;
  const char* longname;
  const char* doc;
  ctor_kinds (*is_constructor_name)(const char* name);
  dtor_kinds (*is_destructor_name)(const char* name);
  int (*is_vtable_name)(const char* name);
  int (*is_operator_name)(const char* name);
  value* (*virtual_fn_field)(value** arg1p, member_function* f, int j, type* type, int offset);
  type* (*rtti_type)(value* v, int* full, int* top, int* using_enc);
  int (*baseclass_offset)(type* type, int index, const unsigned char* valaddr, CORE_ADDR address);
  void (*print_method_ptr)(const unsigned char* contents, type* type, ui_file* stream);
  int (*method_ptr_size)();
  void (*make_method_ptr)(unsigned char* buf, CORE_ADDR value, int is_virtual);
  value* (*method_ptr_to_value)(value** this_p, value* method_ptr);
  CORE_ADDR (*skip_trampoline)(frame_info* frame, CORE_ADDR stop_pc);
  int (*pass_by_reference)(type* type);
};

ctor_kinds is_constructor_name(const char* name);
dtor_kinds is_destructor_name(const char* name);
int is_vtable_name(const char* name);
int is_operator_name(const char* name);
int baseclass_offset(type* type, int index, const unsigned char* valaddr, CORE_ADDR address);
value* value_virtual_fn_field(value** arg1p, member_function* f, int j, type* type, int offset);
type* value_rtti_type(value* v, int* full, int* top, int* using_enc);
void cplus_print_method_ptr(const unsigned char* contents, type* type, ui_file* stream);
int cplus_method_ptr_size();
void cplus_make_method_ptr(unsigned char* buf, CORE_ADDR value, int is_virtual);
value* cplus_method_ptr_to_value(value** this_p, value* method_ptr);
CORE_ADDR cplus_skip_trampoline(frame_info* frame, CORE_ADDR stop_pc);
int cp_pass_by_reference(type* type);

int register_cp_abi(cp_abi_ops* abi);
cp_abi_ops* find_cp_abi(const char* short_name);
int switch_to_cp_abi(const char* short_name);
void set_cp_abi_as_auto_default(const char* short_name);
