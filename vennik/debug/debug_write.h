// Writing a generic debugging model: the traversal hands every element to a writer through
// one table of callbacks, types bottom-up (operands before the type made of them), names
// once defined instead of their types, and line records interleaved by address.
#pragma once

#include "vennik/debug/debug.h"

// Each slot gets the writer's state first; a false result ends the pass.
struct debug_write_ops {
  bool (*start_compilation_unit)(void*, const char* filename);
  bool (*start_source)(void*, const char* filename);
  bool (*empty_type)(void*);
  bool (*void_type)(void*);
  bool (*int_type)(void*, unsigned size, bool unsignedp);
  bool (*float_type)(void*, unsigned size);
  bool (*complex_type)(void*, unsigned size);
  bool (*bool_type)(void*, unsigned size);
  bool (*enum_type)(void*, const char* tag, const char** names, debug_saddr* values);
  bool (*pointer_type)(void*);
  bool (*function_type)(void*, int argcount, bool varargs);
  bool (*reference_type)(void*);
  bool (*range_type)(void*, debug_saddr lower, debug_saddr upper);
  bool (*array_type)(void*, debug_saddr lower, debug_saddr upper, bool stringp);
  bool (*set_type)(void*, bool bitstringp);
  bool (*offset_type)(void*);
  bool (*method_type)(void*, bool domainp, int argcount, bool varargs);
  bool (*const_type)(void*);
  bool (*volatile_type)(void*);
  bool (*start_struct_type)(void*, const char* tag, unsigned id, bool structp, unsigned size);
  bool (*struct_field)(void*, const char* name, debug_saddr bitpos, debug_saddr bitsize,
                       debug_visibility visibility);
  bool (*end_struct_type)(void*);
  bool (*start_class_type)(void*, const char* tag, unsigned id, bool structp, unsigned size,
                           bool vptr, bool ownvptr);
  bool (*class_static_member)(void*, const char* name, const char* physname,
                              debug_visibility visibility);
  bool (*class_baseclass)(void*, debug_saddr bitpos, bool is_virtual, debug_visibility visibility);
  bool (*class_start_method)(void*, const char* name);
  bool (*class_method_variant)(void*, const char* physname, debug_visibility visibility,
                               bool constp, bool volatilep, debug_addr voffset, bool context);
  bool (*class_static_method_variant)(void*, const char* physname, debug_visibility visibility,
                                      bool constp, bool volatilep);
  bool (*class_end_method)(void*);
  bool (*end_class_type)(void*);
  bool (*typedef_type)(void*, const char* name);
  bool (*tag_type)(void*, const char* tag, unsigned id, debug_type_kind kind);
  bool (*typedef_definition)(void*, const char* name);
  bool (*tag_definition)(void*, const char* name);
  bool (*int_constant)(void*, const char* name, debug_addr val);
  bool (*float_constant)(void*, const char* name, double val);
  bool (*typed_constant)(void*, const char* name, debug_addr val);
  bool (*variable)(void*, const char* name, debug_var_kind kind, debug_addr val);
  bool (*start_function)(void*, const char* name, bool global);
  bool (*function_parameter)(void*, const char* name, debug_parm_kind kind, debug_addr val);
  bool (*start_block)(void*, debug_addr addr);
  bool (*end_block)(void*, debug_addr addr);
  bool (*end_function)(void*);
  bool (*lineno)(void*, const char* filename, unsigned long lineno, debug_addr addr);
};

bool debug_write_all(debug_model* m, const debug_write_ops* ops, void* writer);

// Whether two types are structurally equal (classes by their fields, bases and methods);
// used by the traversal to share class identifiers, exposed for the writers' tests.
bool debug_types_equal(debug_model* m, debug_type* t1, debug_type* t2);
