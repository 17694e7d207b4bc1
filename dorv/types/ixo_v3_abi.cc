// The version-3 C++ ABI ("_Z" names): constructor and destructor names, virtual tables,
// the offsets of virtual bases, run-time types, virtual calls and pointers to methods.
//
// An object's virtual-table pointer points at the table's function entries. Just before
// them lie the type-information pointer and the offset to the top of the full object, and
// before those, at negative indexes, the virtual-base and virtual-call offsets: each entry
// is one data pointer wide.
#include <cstring>
#include <string>

#include "dorv/arch/dorvarch.h"
#include "dorv/arch/registry.h"
#include "dorv/cplus/cp_support.h"
#include "dorv/errors/errors.h"
#include "dorv/objfiles/minsyms.h"
#include "dorv/objfiles/objfiles.h"
#include "dorv/output/pager.h"
#include "dorv/print/printcmd.h"
#include "dorv/print/valprint.h"
#include "dorv/symtab/lookup.h"
#include "dorv/symtab/symtab.h"
#include "dorv/target/memory.h"
#include "dorv/types/cp_abi.h"
#include "dorv/types/dorvtypes.h"
#include "dorv/output/ui_file.h"
#include "dorv/text/utils.h"
#include "dorv/value/findvar.h"
#include "dorv/value/valarith.h"
#include "dorv/value/valops.h"
#include "dorv/value/value.h"
#include "support/demangle.h"

namespace {

cp_abi_ops ixo_v3_abi_ops;

int pointer_length() { return dorvarch_ptr_bit(current_dorvarch) / 8; }

// The byte offset from the start of the table's record to its function entries.
int vtable_address_point_offset() { return 2 * pointer_length(); }

ctor_kinds ixov3_is_constructor_name(const char* name) {
  return static_cast<ctor_kinds>(is_ixo_v3_mangled_ctor(name));
}
dtor_kinds ixov3_is_destructor_name(const char* name) {
  return static_cast<dtor_kinds>(is_ixo_v3_mangled_dtor(name));
}
int ixov3_is_vtable_name(const char* name) { return strncmp(name, "_ZTV", 4) == 0; }
int ixov3_is_operator_name(const char* name) { return strncmp(name, "operator", 8) == 0; }

// The virtual-table pointer stored in the first word of the object at address.
CORE_ADDR vtable_pointer_at(CORE_ADDR address) {
  return static_cast<CORE_ADDR>(read_memory_unsigned_integer(address, pointer_length()));
}

type* ixov3_rtti_type(value* v, int* full_p, int* top_p, int* using_enc_p) {
  type* values_type = check_typedef(value_type(v));
  if (TYPE_CODE(values_type) != TYPE_CODE_STRUCT) return nullptr;
  type* vtable_class = nullptr;
  int fieldno = get_vptr_fieldno(values_type, &vtable_class);
  if (fieldno < 0 || vtable_class == nullptr) return nullptr;
  if (using_enc_p != nullptr) *using_enc_p = 0;
  if (vtable_class != values_type) {
    v = value_cast(vtable_class, v);
    if (using_enc_p != nullptr) *using_enc_p = 1;
  }
  CORE_ADDR record = value_as_address(value_field(v, fieldno)) - vtable_address_point_offset();
  minimal_symbol* vtable_symbol = lookup_minimal_symbol_by_pc(record);
  if (vtable_symbol == nullptr) return nullptr;
  const char* demangled = SYMBOL_DEMANGLED_NAME(vtable_symbol);
  if (demangled == nullptr || strncmp(demangled, "vtable for ", 11) != 0) {
    const char* static_name = TYPE_NAME(values_type) != nullptr ? TYPE_NAME(values_type) : "";
    warning(_("can't find linker symbol for virtual table for `%s' value"), static_name);
    if (demangled != nullptr) warning(_("  found `%s' instead"), demangled);
    return nullptr;
  }
  type* run_time_type = cp_lookup_rtti_type(demangled + 11, nullptr);
  if (run_time_type == nullptr) return nullptr;
  LONGEST offset_to_top = read_memory_integer(record, pointer_length());
  if (full_p != nullptr)
    *full_p = -offset_to_top == value_embedded_offset(v) &&
              TYPE_LENGTH(value_enclosing_type(v)) >= TYPE_LENGTH(run_time_type);
  if (top_p != nullptr) *top_p = static_cast<int>(-offset_to_top);
  return run_time_type;
}

int ixov3_baseclass_offset(type* t, int index, const unsigned char*, CORE_ADDR address) {
  if (!BASETYPE_VIA_VIRTUAL(t, index)) return TYPE_FIELD_BITPOS(t, index) / 8;
  // The reader records a virtual base's place in the table as a negative byte offset.
  int cur_base_offset = TYPE_FIELD_BITPOS(t, index) / 8;
  if (cur_base_offset >= -vtable_address_point_offset())
    error(_("Expected a negative vbase offset (old compiler?)"));
  cur_base_offset += vtable_address_point_offset();
  if ((-cur_base_offset) % pointer_length() != 0) error(_("Misaligned vbase offset."));
  int entry = cur_base_offset / pointer_length();
  type* vptr_class = nullptr;
  get_vptr_fieldno(t, &vptr_class);
  if (vptr_class != nullptr) {
    int vptr_field = get_vptr_fieldno(vptr_class, nullptr);
    if (vptr_field >= 0 && TYPE_FIELD_BITPOS(vptr_class, vptr_field) != 0) {
      const char* name = TYPE_NAME(vptr_class);
      error(_("Illegal vptr offset in class %s"), name != nullptr ? name : "<unknown>");
    }
  }
  CORE_ADDR record = vtable_pointer_at(address) - vtable_address_point_offset();
  return static_cast<int>(read_memory_integer(record + entry * pointer_length(), pointer_length()));
}

// A pointer of the method's type to the function in table slot of the object at object.
value* virtual_function_at(CORE_ADDR object, type* method_type, LONGEST slot) {
  CORE_ADDR entry = vtable_pointer_at(object) + static_cast<CORE_ADDR>(slot) * pointer_length();
  return value_from_pointer(lookup_pointer_type(method_type), vtable_pointer_at(entry));
}

value* ixov3_virtual_fn_field(value** value_p, member_function* f, int j, type* vfn_base, int) {
  value* v = *value_p;
  type* values_type = check_typedef(value_type(v));
  if (TYPE_CODE(values_type) != TYPE_CODE_STRUCT) error(_("Only classes can have virtual functions."));
  if (vfn_base != nullptr && check_typedef(vfn_base) != values_type) {
    v = value_cast(vfn_base, v);
    *value_p = v;
  }
  CORE_ADDR object = VALUE_ADDRESS(v) + value_offset(v) + value_embedded_offset(v);
  return virtual_function_at(object, TYPE_FN_FIELD_TYPE(f, j), TYPE_FN_FIELD_VOFFSET(f, j));
}

// The method of domain (or a non-virtual base holding the adjustment) at a table slot.
const char* find_method_in(type* domain, CORE_ADDR voffset, LONGEST adjustment) {
  for (int depth = 0; domain != nullptr && depth < 1000; depth++) {
    domain = check_typedef(domain);
    if (adjustment == 0) {
      for (int i = 0; i < TYPE_NFN_FIELDS(domain); i++) {
        member_function* f = TYPE_FN_FIELDLIST1(domain, i);
        for (int j = 0; j < TYPE_FN_FIELDLIST_LENGTH(domain, i); j++)
          if (f[j].voffset > 1 && static_cast<CORE_ADDR>(TYPE_FN_FIELD_VOFFSET(f, j)) == voffset)
            return TYPE_FN_FIELD_PHYSNAME(f, j);
      }
    }
    type* next = nullptr;
    for (int i = 0; i < TYPE_N_BASECLASSES(domain); i++) {
      if (BASETYPE_VIA_VIRTUAL(domain, i)) continue;
      LONGEST pos = TYPE_FIELD_BITPOS(domain, i) / 8;
      LONGEST len = TYPE_LENGTH(TYPE_FIELD_TYPE(domain, i));
      if (adjustment >= pos && adjustment < pos + len) {
        next = TYPE_FIELD_TYPE(domain, i);
        adjustment -= pos;
        break;
      }
    }
    domain = next;
  }
  return nullptr;
}

void split_method_ptr(const unsigned char* contents, CORE_ADDR* address, LONGEST* adjustment, int* vbit) {
  int len = pointer_length();
  *address = static_cast<CORE_ADDR>(extract_unsigned_integer(contents, len));
  *adjustment = extract_signed_integer(contents + len, len);
  if (dorvarch_vbit_in_delta(current_dorvarch)) {
    *vbit = static_cast<int>(*adjustment & 1);
    *adjustment >>= 1;
  } else {
    *vbit = static_cast<int>(*address & 1);
    *address &= ~static_cast<CORE_ADDR>(1);
  }
}

void ixov3_print_method_ptr(const unsigned char* contents, type* t, ui_file* stream) {
  type* domain = TYPE_DOMAIN_TYPE(t);
  CORE_ADDR address;
  LONGEST adjustment;
  int vbit;
  split_method_ptr(contents, &address, &adjustment, &vbit);
  if (address == 0 && !vbit) {
    fprintf_filtered(stream, "NULL");
    return;
  }
  if (vbit) {
    CORE_ADDR voffset = address / (dorvarch_long_bit(current_dorvarch) / 8);
    const char* physname = find_method_in(domain, voffset, adjustment);
    char* demangled = physname != nullptr ? cplus_demangle(physname, DEMANGLE_PARAMS | DEMANGLE_ANSI) : nullptr;
    if (demangled != nullptr) {
      fprintf_filtered(stream, "&virtual ");
      fputs_object_name(demangled, stream);
      xfree(demangled);
      return;
    }
    fprintf_filtered(stream, "&virtual table offset ");
    print_longest(stream, 'd', 1, static_cast<LONGEST>(address));
  } else {
    print_address_demangle(address, stream, demangle);
  }
  if (adjustment != 0) {
    fprintf_filtered(stream, ", this adjustment ");
    print_longest(stream, 'd', 1, adjustment);
  }
}

int ixov3_method_ptr_size() { return 2 * pointer_length(); }

void ixov3_make_method_ptr(unsigned char* contents, CORE_ADDR address, int is_virtual) {
  int len = pointer_length();
  if (dorvarch_vbit_in_delta(current_dorvarch)) {
    store_unsigned_integer(contents, len, address);
    store_unsigned_integer(contents + len, len, is_virtual ? 1 : 0);
  } else {
    store_unsigned_integer(contents, len, address | (is_virtual ? 1 : 0));
    store_unsigned_integer(contents + len, len, 0);
  }
}

value* ixov3_method_ptr_to_value(value** this_p, value* method_ptr) {
  type* method_type = TYPE_TARGET_TYPE(check_typedef(value_type(method_ptr)));
  type* domain_pointer = lookup_pointer_type(TYPE_DOMAIN_TYPE(method_type));
  CORE_ADDR address;
  LONGEST adjustment;
  int vbit;
  split_method_ptr(value_contents(method_ptr), &address, &adjustment, &vbit);
  // The object becomes the method's class, then moves by the adjustment in bytes.
  value* object = value_cast(domain_pointer, *this_p);
  object = value_cast(lookup_pointer_type(builtin_type(current_dorvarch)->builtin_char), object);
  object = value_add(object, value_from_longest(builtin_type(current_dorvarch)->builtin_long, adjustment));
  *this_p = value_cast(domain_pointer, object);
  if (vbit) {
    LONGEST slot = static_cast<LONGEST>(address) / (dorvarch_long_bit(current_dorvarch) / 8);
    return virtual_function_at(value_as_address(*this_p), method_type, slot);
  }
  return value_from_pointer(lookup_pointer_type(method_type), address);
}

// The function a thunk leads to ("virtual thunk to", "non-virtual thunk to").
CORE_ADDR ixov3_skip_trampoline(frame_info* frame, CORE_ADDR stop_pc) {
  CORE_ADDR real_stop_pc = dorvarch_skip_trampoline_code(current_dorvarch, frame, stop_pc);
  if (real_stop_pc == 0) real_stop_pc = stop_pc;
  obj_section* section = find_pc_section(real_stop_pc);
  minimal_symbol* thunk = lookup_minimal_symbol_by_pc(real_stop_pc);
  if (thunk == nullptr || section == nullptr) return 0;
  const char* name = SYMBOL_DEMANGLED_NAME(thunk);
  const char* target = name != nullptr ? strstr(name, " thunk to ") : nullptr;
  if (target == nullptr) return 0;
  target += strlen(" thunk to ");
  minimal_symbol* fn = lookup_minimal_symbol(target, nullptr, section->objfile);
  if (fn == nullptr) return 0;
  CORE_ADDR method_stop_pc = SYMBOL_VALUE_ADDRESS(fn);
  CORE_ADDR skipped = dorvarch_skip_trampoline_code(current_dorvarch, frame, method_stop_pc);
  return skipped != 0 ? skipped : method_stop_pc;
}

// Whether the method of list NAME with physical name PHYSNAME is a constructor of class T.
// Besides a mangled constructor name, the method's own name tells: compilers write no
// linkage name for a constructor's declaration (clang), or the name of a constructor kind
// the mangled-name check does not know (GCC's "C4", the constructor for all cases).
bool is_constructor_of(type* t, const char* name, const char* physname) {
  if (physname != nullptr && is_constructor_name(physname)) return true;
  const char* tag = type_name_no_tag(t);
  return name != nullptr && tag != nullptr && cp_class_own_name(tag) == name;
}

int ixov3_pass_by_reference(type* t) {
  t = check_typedef(t);
  if (TYPE_CODE(t) != TYPE_CODE_STRUCT && TYPE_CODE(t) != TYPE_CODE_UNION) return 0;
  for (int i = 0; i < TYPE_NFN_FIELDS(t); i++) {
    member_function* f = TYPE_FN_FIELDLIST1(t, i);
    const char* name = TYPE_FN_FIELDLIST_NAME(t, i);
    for (int j = 0; j < TYPE_FN_FIELDLIST_LENGTH(t, i); j++) {
      if (f[j].is_artificial) continue;
      if (name != nullptr && name[0] == '~') return 1;
      type* mtype = TYPE_FN_FIELD_TYPE(f, j);
      if (mtype != nullptr && TYPE_NFIELDS(mtype) == 2 && is_constructor_of(t, name, TYPE_FN_FIELD_PHYSNAME(f, j))) {
        // A reference to the class itself, const or volatile or not.
        type* arg = TYPE_FIELD_TYPE(mtype, 1);
        if (TYPE_CODE(arg) != TYPE_CODE_REF) continue;
        if (TYPE_MAIN_TYPE(check_typedef(TYPE_TARGET_TYPE(arg))) == TYPE_MAIN_TYPE(t)) return 1;
      }
    }
  }
  for (int i = 0; i < TYPE_NFIELDS(t); i++)
    if (!TYPE_FIELD_STATIC(t, i) && ixov3_pass_by_reference(TYPE_FIELD_TYPE(t, i))) return 1;
  return 0;
}

}  // namespace

void _initialize_ixo_v3_abi() {
  ixo_v3_abi_ops.shortname = "ixo-v3";
  ixo_v3_abi_ops.longname = "Ixo C++ Version 3 ABI";
  ixo_v3_abi_ops.doc = "C++ Version 3 ABI";
  ixo_v3_abi_ops.is_constructor_name = ixov3_is_constructor_name;
  ixo_v3_abi_ops.is_destructor_name = ixov3_is_destructor_name;
  ixo_v3_abi_ops.is_vtable_name = ixov3_is_vtable_name;
  ixo_v3_abi_ops.is_operator_name = ixov3_is_operator_name;
  ixo_v3_abi_ops.virtual_fn_field = ixov3_virtual_fn_field;
  ixo_v3_abi_ops.rtti_type = ixov3_rtti_type;
  ixo_v3_abi_ops.baseclass_offset = ixov3_baseclass_offset;
  ixo_v3_abi_ops.print_method_ptr = ixov3_print_method_ptr;
  ixo_v3_abi_ops.method_ptr_size = ixov3_method_ptr_size;
  ixo_v3_abi_ops.make_method_ptr = ixov3_make_method_ptr;
  ixo_v3_abi_ops.method_ptr_to_value = ixov3_method_ptr_to_value;
  ixo_v3_abi_ops.skip_trampoline = ixov3_skip_trampoline;
  ixo_v3_abi_ops.pass_by_reference = ixov3_pass_by_reference;
  register_cp_abi(&ixo_v3_abi_ops);
}
