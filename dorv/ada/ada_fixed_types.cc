// Ada types fixed for the object at hand: records built from their dynamic templates
// ("___XVE"), variant parts reduced to the branch the discriminant selects ("___XVU"),
// arrays whose bounds come from "___XA" index types and "___XD" range names, and the
// static (object-independent) versions of templates, cached in the template.
//
// Fixed types are made on the object file of the type they come from and marked with
// TYPE_FLAG_FIXED_INSTANCE, so fixing them again returns them unchanged. The static form
// of a template lives in the template's target-type slot: nothing else reads a record
// type's target type.
#include <cstring>
#include <string>

#include "dorv/ada/ada_types.h"
#include "dorv/arch/registry.h"
#include "dorv/errors/errors.h"
#include "dorv/infrun/stack.h"
#include "dorv/symtab/symtab.h"
#include "dorv/text/utils.h"
#include "dorv/types/dorvtypes.h"
#include "dorv/value/valops.h"
#include "dorv/value/value.h"

namespace {

bool is_fixed(type* t) { return (TYPE_FLAGS(t) & TYPE_FLAG_FIXED_INSTANCE) != 0; }

bool ends_with(const char* name, const char* suffix) {
  size_t len = strlen(name), slen = strlen(suffix);
  return len >= slen && strcmp(name + len - slen, suffix) == 0;
}

bool is_dynamic_field(type* templ, int f) {
  const char* name = TYPE_FIELD_NAME(templ, f);
  return name != nullptr && TYPE_CODE(TYPE_FIELD_TYPE(templ, f)) == TYPE_CODE_PTR && strstr(name, "___XVL") != nullptr;
}

long align_value(long v, long alignment) {
  if (alignment <= 1) return v;
  return (v + alignment - 1) & ~(alignment - 1);
}

int variant_field_index(type* t) {
  if (t == nullptr || TYPE_CODE(t) != TYPE_CODE_STRUCT) return -1;
  for (int f = 0; f < TYPE_NFIELDS(t); f++)
    if (ada_is_variant_part(t, f)) return f;
  return -1;
}

bool contains_variant_part(type* t) { return variant_field_index(t) >= 0; }

type* dynamic_template_type(type* t) {
  t = ada_check_typedef(t);
  if (t == nullptr || TYPE_CODE(t) != TYPE_CODE_STRUCT || ada_type_name(t) == nullptr) return nullptr;
  const char* name = ada_type_name(t);
  if (strlen(name) > 6 && ends_with(name, "___XVE")) return t;
  return ada_find_parallel_type(t, "___XVE");
}

// A new record named after TEMPL with NFIELDS zeroed fields, already fixed.
type* new_fixed_record(type* templ, int nfields) {
  objfile* owner = TYPE_OBJFILE(templ);
  type* rtype = alloc_type(owner);
  TYPE_CODE(rtype) = TYPE_CODE_STRUCT;
  TYPE_CPLUS_SPECIFIC(rtype) = const_cast<cplus_struct_type*>(&cplus_struct_default);
  TYPE_NFIELDS(rtype) = static_cast<short>(nfields);
  TYPE_FIELDS(rtype) = static_cast<field*>(type_owner_zalloc(owner, sizeof(field) * (nfields > 0 ? nfields : 1)));
  TYPE_NAME(rtype) = const_cast<char*>(ada_type_name(templ));
  TYPE_TAG_NAME(rtype) = nullptr;
  TYPE_FLAGS(rtype) |= TYPE_FLAG_FIXED_INSTANCE;
  return rtype;
}

[[noreturn]] void check_record_size_bits(long) {
  error(_("record type with dynamic size is larger than varsize-limit"));
}

void check_record_size(type* rtype) {
  if (TYPE_LENGTH(rtype) > varsize_limit)
    error(_("record type with dynamic size is larger than varsize-limit"));
}

type* template_to_fixed_record_type_1(type* t, const unsigned char* valaddr, CORE_ADDR address, value* dval0,
                                      int keep_dynamic_fields) {
  value* mark = value_mark();
  int nfields = 0;
  if (keep_dynamic_fields) {
    nfields = TYPE_NFIELDS(t);
  } else {
    while (nfields < TYPE_NFIELDS(t) && !ada_is_variant_part(t, nfields) && !is_dynamic_field(t, nfields)) nfields++;
  }
  type* rtype = new_fixed_record(t, nfields);
  long off = 0, bit_len = 0;
  int variant_field = -1;
  for (int f = 0; f < nfields; f++) {
    off = align_value(off, field_alignment(t, f)) + TYPE_FIELD_BITPOS(t, f);
    TYPE_FIELD_BITPOS(rtype, f) = static_cast<int>(off);
    TYPE_FIELD_BITSIZE(rtype, f) = 0;
    long fld_bit_len;
    if (ada_is_variant_part(t, f)) {
      variant_field = f;
      fld_bit_len = 0;
      TYPE_FIELD_NAME(rtype, f) = TYPE_FIELD_NAME(t, f);
      TYPE_FIELD_TYPE(rtype, f) = TYPE_FIELD_TYPE(t, f);
    } else if (is_dynamic_field(t, f)) {
      value* dval = dval0 != nullptr ? dval0 : value_from_contents_and_address(rtype, valaddr, address);
      type* target = ada_get_base_type(TYPE_TARGET_TYPE(TYPE_FIELD_TYPE(t, f)));
      TYPE_FIELD_TYPE(rtype, f) = ada_to_fixed_type(target, cond_offset_host(valaddr, off / 8),
                                                    cond_offset_target(address, off / 8), dval, 0);
      TYPE_FIELD_NAME(rtype, f) = TYPE_FIELD_NAME(t, f);
      fld_bit_len = 8L * TYPE_LENGTH(ada_check_typedef(TYPE_FIELD_TYPE(rtype, f)));
    } else {
      TYPE_FIELD_TYPE(rtype, f) = TYPE_FIELD_TYPE(t, f);
      TYPE_FIELD_NAME(rtype, f) = TYPE_FIELD_NAME(t, f);
      if (TYPE_FIELD_BITSIZE(t, f) > 0)
        fld_bit_len = TYPE_FIELD_BITSIZE(rtype, f) = TYPE_FIELD_BITSIZE(t, f);
      else
        fld_bit_len = 8L * TYPE_LENGTH(ada_check_typedef(TYPE_FIELD_TYPE(t, f)));
    }
    if (off + fld_bit_len > bit_len) bit_len = off + fld_bit_len;
    off += fld_bit_len;
    // Lengths only grow from here: a record already too long is refused at once.
    if (bit_len / 8 > varsize_limit) check_record_size_bits(bit_len);
    TYPE_LENGTH(rtype) = static_cast<int>(align_value(bit_len, 8) / 8);
  }
  if (variant_field >= 0) {
    long var_off = TYPE_FIELD_BITPOS(rtype, variant_field);
    value* dval = dval0 != nullptr ? dval0 : value_from_contents_and_address(rtype, valaddr, address);
    type* branch_type = to_fixed_variant_branch_type(TYPE_FIELD_TYPE(t, variant_field),
                                                     cond_offset_host(valaddr, var_off / 8),
                                                     cond_offset_target(address, var_off / 8), dval);
    TYPE_FIELD_TYPE(rtype, variant_field) = branch_type;
    TYPE_FIELD_NAME(rtype, variant_field) = const_cast<char*>("S");
    long fld_bit_len = 8L * TYPE_LENGTH(ada_check_typedef(branch_type));
    if (var_off + fld_bit_len > bit_len) bit_len = var_off + fld_bit_len;
    if (bit_len / 8 > varsize_limit) check_record_size_bits(bit_len);
    TYPE_LENGTH(rtype) = static_cast<int>(align_value(bit_len, 8) / 8);
  }
  if (TYPE_LENGTH(t) != 0) {
    TYPE_LENGTH(rtype) = static_cast<int>(align_value(TYPE_LENGTH(rtype), TYPE_LENGTH(t)));
  } else if (TYPE_NAME(rtype) != nullptr) {
    warning(_("Invalid type size for `%s' detected: %d."), TYPE_NAME(rtype), TYPE_LENGTH(t));
  } else {
    warning(_("Invalid type size for <unnamed> detected: %d."), TYPE_LENGTH(t));
  }
  value_free_to_mark(mark);
  check_record_size(rtype);
  return rtype;
}

type* template_to_fixed_record_type(type* t, const unsigned char* valaddr, CORE_ADDR address, value* dval0) {
  return template_to_fixed_record_type_1(t, valaddr, address, dval0, 1);
}

type* to_record_with_fixed_variant_part(type* type0, const unsigned char* valaddr, CORE_ADDR address, value* dval0) {
  int variant_field = variant_field_index(type0);
  if (variant_field < 0) return type0;
  value* mark = value_mark();
  value* dval = dval0 != nullptr ? dval0 : value_from_contents_and_address(type0, valaddr, address);
  type* rtype = new_fixed_record(type0, TYPE_NFIELDS(type0));
  memcpy(TYPE_FIELDS(rtype), TYPE_FIELDS(type0), sizeof(field) * TYPE_NFIELDS(type0));
  TYPE_LENGTH(rtype) = TYPE_LENGTH(type0);
  long var_off = TYPE_FIELD_BITPOS(type0, variant_field);
  type* branch_type = to_fixed_variant_branch_type(TYPE_FIELD_TYPE(type0, variant_field),
                                                   cond_offset_host(valaddr, var_off / 8),
                                                   cond_offset_target(address, var_off / 8), dval);
  TYPE_FIELD_TYPE(rtype, variant_field) = branch_type;
  TYPE_FIELD_NAME(rtype, variant_field) = const_cast<char*>("S");
  TYPE_FIELD_BITSIZE(rtype, variant_field) = 0;
  TYPE_LENGTH(rtype) += TYPE_LENGTH(ada_check_typedef(branch_type)) -
                        TYPE_LENGTH(ada_check_typedef(TYPE_FIELD_TYPE(type0, variant_field)));
  if (TYPE_LENGTH(rtype) < 0) TYPE_LENGTH(rtype) = 0;
  value_free_to_mark(mark);
  return rtype;
}

type* template_to_static_fixed_type(type* type0) {
  if (TYPE_TARGET_TYPE(type0) != nullptr) return TYPE_TARGET_TYPE(type0);
  int nfields = TYPE_NFIELDS(type0);
  type* t = type0;
  for (int f = 0; f < nfields; f++) {
    type* field_type = ada_check_typedef(TYPE_FIELD_TYPE(type0, f));
    type* new_type = is_dynamic_field(type0, f) ? to_static_fixed_type(TYPE_TARGET_TYPE(field_type))
                                                : static_unwrap_type(field_type);
    if (t == type0 && new_type != field_type) {
      t = alloc_type(TYPE_OBJFILE(type0));
      TYPE_CODE(t) = TYPE_CODE(type0);
      TYPE_CPLUS_SPECIFIC(t) = const_cast<cplus_struct_type*>(&cplus_struct_default);
      TYPE_NFIELDS(t) = static_cast<short>(nfields);
      TYPE_FIELDS(t) = static_cast<field*>(type_owner_zalloc(TYPE_OBJFILE(type0), sizeof(field) * nfields));
      memcpy(TYPE_FIELDS(t), TYPE_FIELDS(type0), sizeof(field) * nfields);
      TYPE_NAME(t) = const_cast<char*>(ada_type_name(type0));
      TYPE_TAG_NAME(t) = nullptr;
      TYPE_FLAGS(t) |= TYPE_FLAG_FIXED_INSTANCE;
      TYPE_LENGTH(t) = 0;
      TYPE_TARGET_TYPE(type0) = t;
    }
    if (t != type0) {
      TYPE_FIELD_TYPE(t, f) = new_type;
      TYPE_FIELD_NAME(t, f) = TYPE_FIELD_NAME(type0, f);
    }
  }
  return t;
}

}  // namespace

type* empty_record(objfile* owner) {
  type* t = alloc_type(owner);
  TYPE_CODE(t) = TYPE_CODE_STRUCT;
  TYPE_CPLUS_SPECIFIC(t) = const_cast<cplus_struct_type*>(&cplus_struct_default);
  TYPE_NFIELDS(t) = 0;
  TYPE_FIELDS(t) = nullptr;
  TYPE_NAME(t) = const_cast<char*>("<empty>");
  TYPE_TAG_NAME(t) = nullptr;
  TYPE_FLAGS(t) = 0;
  TYPE_LENGTH(t) = 0;
  return t;
}

type* to_fixed_variant_branch_type(type* var_type0, const unsigned char* valaddr, CORE_ADDR address, value* dval) {
  type* var_type = TYPE_CODE(var_type0) == TYPE_CODE_PTR ? TYPE_TARGET_TYPE(var_type0) : var_type0;
  type* templ = ada_find_parallel_type(var_type, "___XVU");
  if (templ != nullptr) var_type = templ;
  int which = ada_which_variant_applies(var_type, value_type(dval), value_contents(dval));
  if (which < 0) return empty_record(TYPE_OBJFILE(var_type));
  if (is_dynamic_field(var_type, which))
    return to_fixed_record_type(TYPE_TARGET_TYPE(TYPE_FIELD_TYPE(var_type, which)), valaddr, address, dval);
  if (contains_variant_part(TYPE_FIELD_TYPE(var_type, which)))
    return to_fixed_record_type(TYPE_FIELD_TYPE(var_type, which), valaddr, address, dval);
  return TYPE_FIELD_TYPE(var_type, which);
}

type* to_fixed_record_type(type* type0, const unsigned char* valaddr, CORE_ADDR address, value* dval) {
  if (is_fixed(type0)) return type0;
  type* templ_type = dynamic_template_type(type0);
  if (templ_type != nullptr) return template_to_fixed_record_type(templ_type, valaddr, address, dval);
  if (!contains_variant_part(type0)) {
    TYPE_FLAGS(type0) |= TYPE_FLAG_FIXED_INSTANCE;
    return type0;
  }
  if (valaddr == nullptr && address == 0 && dval == nullptr) return type0;
  return to_record_with_fixed_variant_part(type0, valaddr, address, dval);
}

type* to_static_fixed_type(type* type0) {
  if (type0 == nullptr) return nullptr;
  if (is_fixed(type0)) return type0;
  type0 = ada_check_typedef(type0);
  switch (TYPE_CODE(type0)) {
    case TYPE_CODE_STRUCT: {
      type* t = dynamic_template_type(type0);
      return template_to_static_fixed_type(t != nullptr ? t : type0);
    }
    case TYPE_CODE_UNION: {
      type* t = ada_find_parallel_type(type0, "___XVU");
      return template_to_static_fixed_type(t != nullptr ? t : type0);
    }
    default:
      return type0;
  }
}

type* static_unwrap_type(type* t) {
  for (int depth = 0; ada_is_aligner_type(t) && depth < 1000; depth++) {
    type* t1 = ada_check_typedef(TYPE_FIELD_TYPE(ada_check_typedef(t), 0));
    if (ada_type_name(t1) == nullptr) TYPE_NAME(t1) = const_cast<char*>(ada_type_name(t));
    t = t1;
  }
  type* raw_real_type = ada_get_base_type(t);
  return raw_real_type == t ? t : to_static_fixed_type(raw_real_type);
}

type* to_fixed_array_type(type* type0, value* dval, int ignore_too_big) {
  if (ada_is_packed_array_type(type0) || is_fixed(type0)) return type0;
  type* index_type_desc = ada_find_parallel_type(type0, "___XA");
  type* result;
  if (index_type_desc == nullptr) {
    type* elt_type0 = ada_check_typedef(TYPE_TARGET_TYPE(type0));
    type* elt_type = ada_to_fixed_type(elt_type0, nullptr, 0, dval, 1);
    if (elt_type0 == elt_type) return type0;
    result = create_array_type(alloc_type(TYPE_OBJFILE(type0)), elt_type, TYPE_INDEX_TYPE(type0));
  } else {
    int nfields = TYPE_NFIELDS(index_type_desc);
    type* elt_type0 = type0;
    for (int i = 0; i < nfields && elt_type0 != nullptr; i++) elt_type0 = TYPE_TARGET_TYPE(elt_type0);
    if (elt_type0 == nullptr) return type0;
    result = ada_to_fixed_type(ada_check_typedef(elt_type0), nullptr, 0, dval, 1);
    for (int i = nfields - 1; i >= 0; i--) {
      type* range_type = to_fixed_range_type(TYPE_FIELD_NAME(index_type_desc, i), dval, TYPE_OBJFILE(type0));
      if (range_type == nullptr) return type0;
      result = create_array_type(alloc_type(TYPE_OBJFILE(type0)), result, range_type);
    }
    if (!ignore_too_big && TYPE_LENGTH(result) > varsize_limit)
      error(_("array type with dynamic size is larger than varsize-limit"));
  }
  TYPE_FLAGS(result) |= TYPE_FLAG_FIXED_INSTANCE;
  return result;
}

type* ada_to_fixed_type(type* t, const unsigned char* valaddr, CORE_ADDR address, value* dval, int check_tag) {
  if (t == nullptr) return nullptr;
  type* resolved = ada_check_typedef(t);
  type* fixed;
  switch (TYPE_CODE(resolved)) {
    case TYPE_CODE_STRUCT: {
      type* static_type = to_static_fixed_type(resolved);
      fixed = to_fixed_record_type(resolved, valaddr, address, nullptr);
      if (check_tag && address != 0 && ada_is_tagged_type(static_type, 0)) {
        value* tag = value_tag_from_contents_and_address(fixed, valaddr, address);
        type* real_type = tag != nullptr ? type_from_tag(tag) : nullptr;
        if (real_type != nullptr) fixed = to_fixed_record_type(real_type, valaddr, address, nullptr);
      }
      break;
    }
    case TYPE_CODE_ARRAY:
      fixed = to_fixed_array_type(resolved, dval, 1);
      break;
    case TYPE_CODE_UNION:
      fixed = dval == nullptr ? resolved : to_fixed_variant_branch_type(resolved, valaddr, address, dval);
      break;
    default:
      fixed = resolved;
      break;
  }
  // A typedef whose fixed type is its own target stays the typedef.
  return fixed == resolved ? t : fixed;
}

type* to_fixed_range_type(const char* name, value* dval, objfile* owner) {
  type* raw_type = ada_find_any_type(name);
  type* base = raw_type;
  if (base != nullptr && TYPE_CODE(base) == TYPE_CODE_RANGE) base = TYPE_TARGET_TYPE(base);
  if (base == nullptr) base = builtin_type(current_dorvarch)->builtin_int;
  const char* subtype_info = strstr(name, "___XD");
  if (subtype_info == nullptr) return raw_type;
  std::string prefix(name, static_cast<size_t>(subtype_info - name));
  subtype_info += 5;
  const char* bounds_str = strchr(subtype_info, '_');
  int n = 1;
  LONGEST L, U;
  // A bound is a number or the name of a discriminant of DVAL (up to "__" or the end).
  auto scan_bound = [&](const char* str, int k, LONGEST* px, int* pnew_k) -> bool {
    if (ada_scan_number(str, k, px, pnew_k)) return true;
    if (dval == nullptr) return false;
    const char* start = str + k;
    const char* pend = strstr(start, "__");
    std::string bound(start, pend == nullptr ? strlen(start) : static_cast<size_t>(pend - start));
    value* bound_val = ada_search_struct_field(bound.c_str(), dval, 0, value_type(dval));
    if (bound_val == nullptr) return false;
    *px = value_as_long(bound_val);
    *pnew_k = pend == nullptr ? static_cast<int>(strlen(str)) : static_cast<int>(pend - str);
    return true;
  };
  if (*subtype_info == 'L') {
    if (bounds_str == nullptr || !scan_bound(bounds_str, n, &L, &n)) return raw_type;
    // The bounds are separated by "__" (or '.'); a name cut short ends here.
    if (bounds_str[n] == '_')
      n += bounds_str[n + 1] == '_' ? 2 : 1;
    else if (bounds_str[n] == '.')
      n += 1;
    subtype_info += 1;
  } else {
    int ok;
    L = get_int_var_value((prefix + "___L").c_str(), &ok);
    if (!ok) {
      lim_warning(_("Unknown lower bound, using 1."));
      L = 1;
    }
  }
  if (*subtype_info == 'U') {
    if (bounds_str == nullptr || !scan_bound(bounds_str, n, &U, &n)) return raw_type;
  } else {
    int ok;
    U = get_int_var_value((prefix + "___U").c_str(), &ok);
    if (!ok) {
      lim_warning(_("Unknown upper bound, using %ld."), static_cast<long>(L));
      U = L;
    }
  }
  if (owner == nullptr) owner = TYPE_OBJFILE(base);
  type* t = create_range_type(alloc_type(owner), base, static_cast<int>(L), static_cast<int>(U));
  TYPE_NAME(t) = type_owner_strdup(owner, name);
  return t;
}

value* get_var_value(const char* name, const char* err_msg) {
  ada_symbol_candidate* syms = nullptr;
  int nsyms = ada_lookup_symbol_list(ada_encode(name), get_selected_block(nullptr), VAR_DOMAIN, &syms);
  if (nsyms != 1) {
    if (err_msg == nullptr) return nullptr;
    error(("%s"), err_msg);
  }
  return value_of_variable(syms[0].sym, syms[0].block);
}

LONGEST get_int_var_value(const char* name, int* flag) {
  value* var_val = get_var_value(name, nullptr);
  if (var_val == nullptr) {
    if (flag != nullptr) *flag = 0;
    return 0;
  }
  if (flag != nullptr) *flag = 1;
  return value_as_long(var_val);
}

value* unwrap_value(value* val) {
  type* t = ada_check_typedef(value_type(val));
  if (ada_is_aligner_type(t)) {
    value* v = ada_value_primitive_field(val, 0, 0, t);
    type* val_type = ada_check_typedef(value_type(v));
    if (ada_type_name(val_type) == nullptr) TYPE_NAME(val_type) = const_cast<char*>(ada_type_name(t));
    return unwrap_value(v);
  }
  type* raw_real_type = ada_check_typedef(ada_get_base_type(t));
  if (t == raw_real_type) return val;
  return coerce_unspec_val_to_type(
      val, ada_to_fixed_type(raw_real_type, nullptr, VALUE_ADDRESS(val) + value_offset(val), nullptr, 1));
}

value* ada_to_fixed_value_create(type* type0, CORE_ADDR address, value* val0) {
  // The object's own bytes, when the debugger holds them, serve as well as its address.
  const unsigned char* valaddr = val0 != nullptr && !value_lazy(val0) ? value_contents(val0) : nullptr;
  type* t = ada_to_fixed_type(type0, valaddr, address, nullptr, 1);
  if (t == type0 && val0 != nullptr) return val0;
  if (val0 != nullptr && (address == 0 || VALUE_LVAL(val0) != lval_memory)) return coerce_unspec_val_to_type(val0, t);
  return value_from_contents_and_address(t, nullptr, address);
}

value* ada_to_fixed_value(value* val) {
  return ada_to_fixed_value_create(value_type(val), VALUE_ADDRESS(val) + value_offset(val), val);
}

value* ada_to_static_fixed_value(value* val) {
  type* t = to_static_fixed_type(static_unwrap_type(value_type(val)));
  if (t == value_type(val)) return val;
  return coerce_unspec_val_to_type(val, t);
}

value* ada_value_ind(value* val0) {
  value* val = unwrap_value(value_ind(val0));
  return ada_to_fixed_value(val);
}

value* ada_coerce_ref(value* val0) {
  if (TYPE_CODE(value_type(val0)) == TYPE_CODE_REF) {
    value* val = unwrap_value(coerce_ref(val0));
    return ada_to_fixed_value(val);
  }
  return val0;
}
