// Ada records: parallel types and type lookup, the field-name conventions (wrappers,
// parents, variant parts and their branches), finding components through wrapper and
// variant layers, and tags of tagged records.
#include <cctype>
#include <cstring>
#include <string>

#include "dorv/ada/ada_types.h"
#include "dorv/arch/registry.h"
#include "dorv/errors/errors.h"
#include "dorv/errors/exceptions.h"
#include "dorv/output/pager.h"
#include "dorv/output/ui_file.h"
#include "dorv/infrun/stack.h"
#include "dorv/print/c_print.h"
#include "dorv/symtab/block.h"
#include "dorv/symtab/lookup.h"
#include "dorv/symtab/symtab.h"
#include "dorv/target/memory.h"
#include "dorv/target/target.h"
#include "dorv/text/utils.h"
#include "dorv/types/dorvtypes.h"
#include "dorv/value/valarith.h"
#include "dorv/value/valops.h"
#include "dorv/value/value.h"

namespace {

bool starts_with(const char* s, const char* prefix) { return strncmp(s, prefix, strlen(prefix)) == 0; }

// In this form the field is stored as a pointer, so code that wants the component's real type has
// to follow the pointer's target, as ada_is_variant_part and find_struct_field do.
bool is_dynamic_field(type* templ, int f) {
  const char* name = TYPE_FIELD_NAME(templ, f);
  return name != nullptr && TYPE_CODE(TYPE_FIELD_TYPE(templ, f)) == TYPE_CODE_PTR && strstr(name, "___XVL") != nullptr;
}

}  // namespace

const char* ada_type_name(type* t) {
  if (t == nullptr) return nullptr;
  return TYPE_NAME(t) != nullptr ? TYPE_NAME(t) : TYPE_TAG_NAME(t);
}

// A typedef visible from the selected block wins. A symbol of the same name that is not a typedef,
// such as a variable, is passed over and the name is looked up again in STRUCT_DOMAIN without a
// block.
symbol* ada_find_any_symbol(const char* name) {
  symbol* sym = standard_lookup(name, get_selected_block(nullptr), VAR_DOMAIN);
  if (sym != nullptr && SYMBOL_CLASS(sym) == LOC_TYPEDEF) return sym;
  return standard_lookup(name, nullptr, STRUCT_DOMAIN);
}

type* ada_find_any_type(const char* name) {
  symbol* sym = ada_find_any_symbol(name);
  return sym != nullptr ? sym->type : nullptr;
}

// The related type is found purely by name: a type named "rec" with suffix "___XVS" leads to a
// lookup of "rec___XVS". A type without a name has no parallel type.
type* ada_find_parallel_type(type* t, const char* suffix) {
  const char* name = ada_type_name(t);
  if (name == nullptr) return nullptr;
  std::string wanted = std::string(name) + suffix;
  return ada_find_any_type(wanted.c_str());
}

// Beyond check_typedef, this replaces a stub enumeration by the type found under its tag name.
// When no such type is found the stub itself comes back, so a non-null result may still be
// incomplete.
type* ada_check_typedef(type* t) {
  if (t == nullptr) return nullptr;
  t = check_typedef(t);
  if (t == nullptr || TYPE_CODE(t) != TYPE_CODE_ENUM || !TYPE_STUB(t) || TYPE_TAG_NAME(t) == nullptr) return t;
  type* real = ada_find_any_type(TYPE_TAG_NAME(t));
  return real != nullptr ? real : t;
}

// Nonzero means type0 is the better choice. The order of the tests matters: a null or void type
// loses before names or array encodings are considered, and when no test separates the two the
// answer is 0, in favour of type1.
int ada_prefer_type(type* type0, type* type1) {
  if (type1 == nullptr) return 1;
  if (type0 == nullptr) return 0;
  if (TYPE_CODE(type1) == TYPE_CODE_VOID) return 1;
  if (TYPE_CODE(type0) == TYPE_CODE_VOID) return 0;
  if (TYPE_NAME(type1) == nullptr && TYPE_NAME(type0) != nullptr) return 1;
  if (ada_is_packed_array_type(type0)) return 1;
  if (ada_is_array_descriptor_type(type0) && !ada_is_array_descriptor_type(type1)) return 1;
  const char* n0 = ada_type_name(type0);
  const char* n1 = ada_type_name(type1);
  return n0 != nullptr && strstr(n0, "___XR") != nullptr && (n1 == nullptr || strstr(n1, "___XR") == nullptr);
}

// Inside a function the symbol is sought under a name qualified by that function. With the prefix
// "_ada_main" and the name "x", the leading "_ada_" is dropped and the lookup is for
// "main__x___XR". Without a function it is for "x___XR".
symbol* ada_find_renaming_symbol(const char* name, const block* b) {
  symbol* function_sym = b != nullptr ? block_function(b) : nullptr;
  std::string wanted;
  if (function_sym != nullptr) {
    const char* fname = SYMBOL_LINKAGE_NAME(function_sym);
    std::string prefix(fname, static_cast<size_t>(ada_name_prefix_len(fname)));
    if (prefix.size() > 5 && prefix.compare(0, 5, "_ada_") == 0) prefix.erase(0, 5);
    wanted = prefix + "__" + name + "___XR";
  } else {
    wanted = std::string(name) + "___XR";
  }
  symbol* sym = ada_find_any_symbol(wanted.c_str());
  if (sym != nullptr) return sym;
  // The given name may itself belong to a renaming symbol, so it is tried unchanged, but accepted
  // only if its linkage name carries the "___XR" mark. An ordinary symbol of that name yields
  // null.
  sym = ada_find_any_symbol(name);
  if (sym != nullptr && strstr(SYMBOL_LINKAGE_NAME(sym), "___XR") != nullptr) return sym;
  return nullptr;
}

int ada_is_parent_field(type* t, int field_num) {
  const char* name = TYPE_FIELD_NAME(ada_check_typedef(t), field_num);
  return name != nullptr && (starts_with(name, "PARENT") || starts_with(name, "_parent"));
}

// Wrapper fields are transparent: the searches below descend into them as if their components
// belonged to the enclosing record. The letters O, R and S also start the branch names that
// ada_in_variant reads. The test is case-sensitive, so a component named "size" is not taken for a
// wrapper.
int ada_is_wrapper_field(type* t, int field_num) {
  const char* name = TYPE_FIELD_NAME(t, field_num);
  return name != nullptr && (starts_with(name, "PARENT") || strcmp(name, "REP") == 0 || starts_with(name, "_parent") ||
                             name[0] == 'O' || name[0] == 'R' || name[0] == 'S');
}

// A variant part is either a union held in place or a "___XVL" pointer whose target is a union.
// Callers that go on to its branches must deal with both forms.
int ada_is_variant_part(type* t, int field_num) {
  type* field_type = TYPE_FIELD_TYPE(t, field_num);
  return TYPE_CODE(field_type) == TYPE_CODE_UNION ||
         (is_dynamic_field(t, field_num) && TYPE_TARGET_TYPE(field_type) != nullptr &&
          TYPE_CODE(TYPE_TARGET_TYPE(field_type)) == TYPE_CODE_UNION);
}

int ada_is_others_clause(type* t, int field_num) {
  const char* name = TYPE_FIELD_NAME(t, field_num);
  return name != nullptr && name[0] == 'O';
}

// The compiler types a "_tag" component with the typedef ada.tags.tag of the pointer.
int ada_is_dispatch_table_ptr_type(type* t) {
  t = ada_check_typedef(t);
  if (t == nullptr || TYPE_CODE(t) != TYPE_CODE_PTR || TYPE_TARGET_TYPE(t) == nullptr) return 0;
  const char* name = TYPE_NAME(TYPE_TARGET_TYPE(t));
  return name != nullptr && strcmp(name, "ada__tags__dispatch_table") == 0;
}

int ada_is_tag_type(type* t) { return ada_is_dispatch_table_ptr_type(t); }

// An index out of range counts as ignored, so callers need not check bounds first. Names starting
// with an underscore are hidden, except "_parent", which leads to inherited components.
int ada_is_ignored_field(type* t, int field_num) {
  if (field_num < 0 || field_num >= TYPE_NFIELDS(t)) return 1;
  const char* name = TYPE_FIELD_NAME(t, field_num);
  if (name == nullptr) return 1;
  if (name[0] == '_' && !starts_with(name, "_parent")) return 1;
  return ada_is_tagged_type(t, 0) && ada_is_dispatch_table_ptr_type(TYPE_FIELD_TYPE(t, field_num));
}

// The lookup descends through wrapper fields, so a type that gets its "_tag" from a parent counts
// as tagged too. A nonzero refok lets a pointer or reference to such a type qualify.
int ada_is_tagged_type(type* t, int refok) {
  return ada_lookup_struct_elt_type(t, "_tag", refok, 1, nullptr) != nullptr;
}

// Unlike ada_is_tagged_type, this raises an error when there is no "_tag" component, because noerr
// is 0. ada_value_tag below does the same.
type* ada_tag_type(value* val) { return ada_lookup_struct_elt_type(value_type(val), "_tag", 1, 0, nullptr); }

value* ada_value_tag(value* val) { return ada_value_struct_elt(val, "_tag", 0); }

// The parent is the type of the first field with a parent name, with typedefs resolved. Only this
// record's own fields are checked, so the result is one step up the chain; call again to climb
// further.
type* ada_parent_type(type* t) {
  t = ada_check_typedef(t);
  if (t == nullptr || TYPE_CODE(t) != TYPE_CODE_STRUCT) return nullptr;
  for (int i = 0; i < TYPE_NFIELDS(t); i++)
    if (ada_is_parent_field(t, i)) return ada_check_typedef(TYPE_FIELD_TYPE(t, i));
  return nullptr;
}

// The name is the text between the last "___XVN" and the "___" or "." before it:
// "rec___kind___XVN" gives "kind". An empty string means nothing could be extracted. The result
// lives in a static string that the next successful call overwrites, so copy it if it must last.
const char* ada_variant_discrim_name(type* type0) {
  static std::string result;
  type* t = TYPE_CODE(type0) == TYPE_CODE_PTR ? TYPE_TARGET_TYPE(type0) : type0;
  const char* name = ada_type_name(t);
  if (name == nullptr || name[0] == '\0') return "";
  long len = static_cast<long>(strlen(name));
  // The marker takes six characters, so a shorter name than seven has no room for a discriminant
  // in front of it.
  if (len < 7) return "";
  long end = len - 6;
  while (end >= 0 && strncmp(name + end, "___XVN", 6) != 0) end -= 1;
  if (end < 0) return "";
  long start = end - 1;
  for (; start > 0; start -= 1) {
    if (start >= 3 && strncmp(name + start - 3, "___", 3) == 0) break;
    if (name[start - 1] == '.') break;
    if (start == 3) break;
  }
  if (start <= 0 || start > end) return "";
  result.assign(name + start, static_cast<size_t>(end - start));
  return result.c_str();
}

// If the discriminant cannot be found in outer_type, plain int stands in, so callers get a usable
// type instead of an error.
type* ada_variant_discrim_type(type* var_type, type* outer_type) {
  const char* name = ada_variant_discrim_name(var_type);
  type* t = ada_lookup_struct_elt_type(outer_type, name, 1, 1, nullptr);
  return t != nullptr ? t : builtin_type(current_dorvarch)->builtin_int;
}

// Reads decimal digits from str[k], with a trailing "m" meaning minus: "12m" gives -12 and moves
// the position past the "m". On failure neither R nor new_k is written. Either may be null.
int ada_scan_number(const char str[], int k, LONGEST* R, int* new_k) {
  if (!isdigit(static_cast<unsigned char>(str[k]))) return 0;
  ULONGEST RU = 0;
  while (isdigit(static_cast<unsigned char>(str[k]))) {
    // If this product wraps around, next is smaller than RU * 10, so dividing it by 10 can no
    // longer give RU back.
    ULONGEST next = RU * 10 + static_cast<ULONGEST>(str[k] - '0');
    // A number beyond 64 bits is no choice value.
    if (next / 10 != RU) return 0;
    RU = next;
    k += 1;
  }
  if (str[k] == 'm') {
    if (R != nullptr) *R = -static_cast<LONGEST>(RU);
    k += 1;
  } else if (R != nullptr) {
    *R = static_cast<LONGEST>(RU);
  }
  if (new_k != nullptr) *new_k = k;
  return 1;
}

// The branch name is a run of choices: S plus a number for one value, R low T high for an
// inclusive range, O for everything. With "S1R3T5", val 4 fails S1, then passes 3 to 5 and returns
// 1; val 2 runs to the end and returns 0. Any malformed choice also ends the scan with 0.
int ada_in_variant(LONGEST val, type* t, int field_num) {
  const char* name = TYPE_FIELD_NAME(t, field_num);
  if (name == nullptr) return 0;
  int p = 0;
  while (1) {
    switch (name[p]) {
      case '\0':
        return 0;
      case 'S': {
        LONGEST W;
        if (!ada_scan_number(name, p + 1, &W, &p)) return 0;
        if (val == W) return 1;
        break;
      }
      case 'R': {
        LONGEST L, U;
        if (!ada_scan_number(name, p + 1, &L, &p) || name[p] != 'T' || !ada_scan_number(name, p + 1, &U, &p))
          return 0;
        if (val >= L && val <= U) return 1;
        break;
      }
      case 'O':
        return 1;
      default:
        return 0;
    }
  }
}

// Returns the index of the branch selected by the discriminant's value in the enclosing record,
// whose contents are at outer_valaddr. The result is -1 if the discriminant is not found, or if no
// branch matches and there is no others branch.
int ada_which_variant_applies(type* var_type, type* outer_type, const unsigned char* outer_valaddr) {
  const char* discrim_name = ada_variant_discrim_name(var_type);
  value* outer = value_from_contents_and_address(outer_type, outer_valaddr, 0);
  value* discrim = ada_value_struct_elt(outer, discrim_name, 1);
  if (discrim == nullptr) return -1;
  LONGEST discrim_val = value_as_long(discrim);
  int others_clause = -1;
  for (int i = 0; i < TYPE_NFIELDS(var_type); i++) {
    // The others branch must be set aside before ada_in_variant is asked, since that accepts any
    // value for "O". With branches "S1", "O", "S3" and a discriminant of 3 the answer is 2, not 1.
    if (ada_is_others_clause(var_type, i))
      others_clause = i;
    else if (ada_in_variant(discrim_val, var_type, i))
      return i;
  }
  return others_clause;
}

// The result is in bits. "x___XVA4" ends in one digit after "___XV" and a letter, giving 4 * 8 =
// 32; "x___XVA16" gives 128. A name without a final digit gives 1, and final digits without the
// marker give 8.
int field_alignment(type* t, int f) {
  const char* name = TYPE_FIELD_NAME(t, f);
  if (name == nullptr) return 1;
  int len = static_cast<int>(strlen(name));
  if (len == 0 || !isdigit(static_cast<unsigned char>(name[len - 1]))) return 1;
  int digits = isdigit(static_cast<unsigned char>(name[len - 2 >= 0 ? len - 2 : 0])) && len >= 2 ? 2 : 1;
  int hint_at = len - digits - 6;
  if (hint_at >= 0 && strncmp(name + hint_at, "___XV", 5) == 0) return atoi(name + len - digits) * 8;
  return 8;
}

// A record with the single field "F" is mere padding around the real value, unless a parallel
// "___XVS" type exists; such a type is left to ada_get_base_type.
int ada_is_aligner_type(type* t) {
  t = ada_check_typedef(t);
  return TYPE_CODE(t) == TYPE_CODE_STRUCT && TYPE_NFIELDS(t) == 1 && TYPE_FIELD_NAME(t, 0) != nullptr &&
         strcmp(TYPE_FIELD_NAME(t, 0), "F") == 0 && ada_find_parallel_type(t, "___XVS") == nullptr;
}

// The "___XVS" type carries its information in a name: its one field is named after the real type,
// which is then looked up. If any step fails, raw_type is returned unchanged.
type* ada_get_base_type(type* raw_type) {
  if (raw_type == nullptr || TYPE_CODE(raw_type) != TYPE_CODE_STRUCT) return raw_type;
  type* real_type_namer = ada_find_parallel_type(raw_type, "___XVS");
  if (real_type_namer == nullptr || TYPE_CODE(real_type_namer) != TYPE_CODE_STRUCT ||
      TYPE_NFIELDS(real_type_namer) != 1 || TYPE_FIELD_NAME(real_type_namer, 0) == nullptr)
    return raw_type;
  type* raw_real_type = ada_find_any_type(TYPE_FIELD_NAME(real_type_namer, 0));
  return raw_real_type != nullptr ? raw_real_type : raw_type;
}

// Aligners can be nested, so they are peeled one at a time before the base type is taken. The
// depth limit ends the loop on a type that contains itself.
type* ada_aligned_type(type* t) {
  for (int depth = 0; ada_is_aligner_type(t) && depth < 1000; depth++) t = TYPE_FIELD_TYPE(ada_check_typedef(t), 0);
  return ada_get_base_type(t);
}

// This walk must peel the same layers as ada_aligned_type, so that the address returned fits the
// type returned there.
const unsigned char* ada_aligned_value_addr(type* t, const unsigned char* valaddr) {
  for (int depth = 0; ada_is_aligner_type(t) && depth < 1000; depth++) {
    t = ada_check_typedef(t);
    valaddr += TYPE_FIELD_BITPOS(t, 0) / TARGET_CHAR_BIT;
    t = TYPE_FIELD_TYPE(t, 0);
  }
  return valaddr;
}

// Finds a component by name through wrappers and variant branches, and returns 1 with its
// location. Output pointers may be null, and the requested results are cleared first. index_p is
// different: it is not reset, but grows by one for each plain field passed over, so the caller
// must initialise it.
int find_struct_field(const char* name, type* t, int offset, type** field_type_p, int* byte_offset_p,
                      int* bit_offset_p, int* bit_size_p, int* index_p) {
  t = ada_check_typedef(t);
  if (field_type_p != nullptr) *field_type_p = nullptr;
  if (byte_offset_p != nullptr) *byte_offset_p = 0;
  if (bit_offset_p != nullptr) *bit_offset_p = 0;
  if (bit_size_p != nullptr) *bit_size_p = 0;
  for (int i = 0; i < TYPE_NFIELDS(t); i++) {
    int bit_pos = TYPE_FIELD_BITPOS(t, i);
    // The position is split into whole bytes and leftover bits. With offset 8 and bit_pos 35 the
    // byte offset is 8 + 4 = 12 and the bit offset is 3.
    int fld_offset = offset + bit_pos / 8;
    const char* t_field_name = TYPE_FIELD_NAME(t, i);
    if (t_field_name == nullptr) continue;
    if (name != nullptr && field_name_match(t_field_name, name)) {
      int bit_size = TYPE_FIELD_BITSIZE(t, i);
      if (field_type_p != nullptr) *field_type_p = TYPE_FIELD_TYPE(t, i);
      if (byte_offset_p != nullptr) *byte_offset_p = fld_offset;
      if (bit_offset_p != nullptr) *bit_offset_p = bit_pos % 8;
      if (bit_size_p != nullptr) *bit_size_p = bit_size;
      return 1;
    }
    if (ada_is_wrapper_field(t, i)) {
      if (find_struct_field(name, TYPE_FIELD_TYPE(t, i), fld_offset, field_type_p, byte_offset_p, bit_offset_p,
                            bit_size_p, index_p))
        return 1;
    } else if (ada_is_variant_part(t, i)) {
      type* field_type = ada_check_typedef(TYPE_FIELD_TYPE(t, i));
      if (TYPE_CODE(field_type) == TYPE_CODE_PTR) field_type = ada_check_typedef(TYPE_TARGET_TYPE(field_type));
      // The discriminant is not consulted here: all branches are searched in order and the first
      // match wins. A caller that needs the active branch has to pass a type where it has already
      // been selected.
      for (int j = 0; j < TYPE_NFIELDS(field_type); j++) {
        if (find_struct_field(name, TYPE_FIELD_TYPE(field_type, j), fld_offset + TYPE_FIELD_BITPOS(field_type, j) / 8,
                              field_type_p, byte_offset_p, bit_offset_p, bit_size_p, index_p))
          return 1;
      }
    } else if (index_p != nullptr) {
      *index_p += 1;
    }
  }
  return 0;
}

// A null name matches nothing, so the search walks the whole type and the counter ends up as the
// number of plain fields, including those of each variant branch.
int num_visible_fields(type* t) {
  int n = 0;
  find_struct_field(nullptr, t, 0, nullptr, nullptr, nullptr, nullptr, &n);
  return n;
}

// offset is the byte position of arg_type within arg1, not that of the field. A nonzero bit size
// marks a packed component, which has to be extracted from the contents bit by bit; other
// components go to value_primitive_field.
value* ada_value_primitive_field(value* arg1, int offset, int fieldno, type* arg_type) {
  arg_type = ada_check_typedef(arg_type);
  type* t = TYPE_FIELD_TYPE(arg_type, fieldno);
  if (TYPE_FIELD_BITSIZE(arg_type, fieldno) != 0) {
    int bit_pos = TYPE_FIELD_BITPOS(arg_type, fieldno);
    int bit_size = TYPE_FIELD_BITSIZE(arg_type, fieldno);
    return ada_value_primitive_packed_val(arg1, value_contents(arg1), offset + bit_pos / 8, bit_pos % 8, bit_size, t);
  }
  return value_primitive_field(arg1, offset, fieldno, arg_type);
}

// The value counterpart of find_struct_field: offset grows with each layer entered, so arg stays
// the outermost value throughout. Returns null if no component matches.
value* ada_search_struct_field(const char* name, value* arg, int offset, type* t) {
  t = ada_check_typedef(t);
  for (int i = 0; i < TYPE_NFIELDS(t); i++) {
    const char* t_field_name = TYPE_FIELD_NAME(t, i);
    if (t_field_name == nullptr) continue;
    if (field_name_match(t_field_name, name)) return ada_value_primitive_field(arg, offset, i, t);
    if (ada_is_wrapper_field(t, i)) {
      value* v = ada_search_struct_field(name, arg, offset + TYPE_FIELD_BITPOS(t, i) / 8, TYPE_FIELD_TYPE(t, i));
      if (v != nullptr) return v;
    } else if (ada_is_variant_part(t, i)) {
      type* field_type = ada_check_typedef(TYPE_FIELD_TYPE(t, i));
      // A variant part still in pointer form has no branches laid out inside the record, so it is
      // skipped here, whereas find_struct_field follows the pointer.
      if (TYPE_CODE(field_type) != TYPE_CODE_UNION) continue;
      int var_offset = offset + TYPE_FIELD_BITPOS(t, i) / 8;
      for (int j = 0; j < TYPE_NFIELDS(field_type); j++) {
        value* v = ada_search_struct_field(name, arg, var_offset + TYPE_FIELD_BITPOS(field_type, j) / 8,
                                           TYPE_FIELD_TYPE(field_type, j));
        if (v != nullptr) return v;
      }
    }
  }
  return nullptr;
}

namespace {

// The index is shared through a pointer so that the count carries on across wrappers. If a parent
// holds two plain fields and index 2 is asked for, the parent uses up both and the next field of
// the record is returned.
value* index_struct_field_1(int* index_p, value* arg, int offset, type* t) {
  t = ada_check_typedef(t);
  for (int i = 0; i < TYPE_NFIELDS(t); i++) {
    if (TYPE_FIELD_NAME(t, i) == nullptr) continue;
    if (ada_is_wrapper_field(t, i)) {
      value* v = index_struct_field_1(index_p, arg, offset + TYPE_FIELD_BITPOS(t, i) / 8, TYPE_FIELD_TYPE(t, i));
      if (v != nullptr) return v;
    } else if (ada_is_variant_part(t, i)) {
      // Numbering stops at a variant part, so a field before it can still be reached while an
      // index that runs up to it raises this error.
      error(_("Cannot assign this kind of variant record"));
    } else if (*index_p == 0) {
      return ada_value_primitive_field(arg, offset, i, t);
    } else {
      *index_p -= 1;
    }
  }
  return nullptr;
}

}  // namespace

value* ada_index_struct_field(int index, value* arg, int offset, type* t) {
  return index_struct_field_1(&index, arg, offset, t);
}

// Accepts a record, or a pointer or reference to one, and returns the named component. With no_err
// set, a non-record or an unknown name gives null instead of an error.
value* ada_value_struct_elt(value* arg, const char* name, int no_err) {
  arg = ada_coerce_ref(arg);
  type* t = ada_check_typedef(value_type(arg));
  // A reference to a pointer is turned into the pointer itself, so that the loop below can treat
  // it like other pointers.
  if (TYPE_CODE(t) == TYPE_CODE_REF) {
    type* target = ada_check_typedef(TYPE_TARGET_TYPE(t));
    if (target != nullptr && TYPE_CODE(target) == TYPE_CODE_PTR) {
      arg = coerce_ref(arg);
      t = ada_check_typedef(value_type(arg));
    }
  }
  // Extra pointer levels are followed until one remains. That last one is kept, because its
  // address lets a component be read without fetching the whole record.
  for (int depth = 0; (TYPE_CODE(t) == TYPE_CODE_PTR || TYPE_CODE(t) == TYPE_CODE_REF) &&
                      TYPE_TARGET_TYPE(t) != nullptr && TYPE_CODE(ada_check_typedef(TYPE_TARGET_TYPE(t))) == TYPE_CODE_PTR &&
                      depth < 1000;
       depth++) {
    arg = value_ind(arg);
    t = ada_check_typedef(value_type(arg));
  }
  bool through = TYPE_CODE(t) == TYPE_CODE_PTR || TYPE_CODE(t) == TYPE_CODE_REF;
  type* record = through ? (TYPE_TARGET_TYPE(t) != nullptr ? ada_check_typedef(TYPE_TARGET_TYPE(t)) : nullptr) : t;
  if (record == nullptr || (TYPE_CODE(record) != TYPE_CODE_STRUCT && TYPE_CODE(record) != TYPE_CODE_UNION)) {
    if (no_err) return nullptr;
    error(_("Attempt to extract a component of a value that is not a record."));
  }
  value* v = nullptr;
  if (!through) {
    v = ada_search_struct_field(name, arg, 0, t);
  } else {
    CORE_ADDR address = TYPE_CODE(t) == TYPE_CODE_PTR ? value_as_address(arg)
                                                       : unpack_pointer(t, value_contents(arg));
    // Offsets are taken from the type as fixed for the object at this address, not from the
    // declared record.
    type* fixed = ada_to_fixed_type(ada_get_base_type(record), nullptr, address, nullptr, 1);
    type* field_type;
    int byte_offset, bit_offset, bit_size;
    if (find_struct_field(name, fixed, 0, &field_type, &byte_offset, &bit_offset, &bit_size, nullptr)) {
      // A packed component may not start on a byte boundary and so cannot be reached by a pointer.
      // The whole record is fetched and the bits extracted from it; otherwise a pointer to the
      // component is enough.
      if (bit_size != 0) {
        value* whole = TYPE_CODE(t) == TYPE_CODE_REF ? ada_coerce_ref(arg) : ada_value_ind(arg);
        v = ada_value_primitive_packed_val(whole, nullptr, byte_offset, bit_offset, bit_size, field_type);
      } else {
        v = value_ind(value_from_pointer(lookup_pointer_type(field_type), address + byte_offset));
      }
    }
  }
  if (v == nullptr && !no_err) error(_("There is no member named %s."), name);
  return v;
}

// Type-level lookup, needing no value. A nonzero refok strips pointers and references first. The
// displacement is added to *dispp rather than stored, so the caller must set it beforehand. With
// noerr set, failure gives null.
type* ada_lookup_struct_elt_type(type* t, const char* name, int refok, int noerr, int* dispp) {
  if (name != nullptr) {
    for (int depth = 0; refok && t != nullptr && depth < 1000; depth++) {
      t = ada_check_typedef(t);
      if (TYPE_CODE(t) != TYPE_CODE_PTR && TYPE_CODE(t) != TYPE_CODE_REF) break;
      t = TYPE_TARGET_TYPE(t);
    }
    t = ada_check_typedef(t);
    if (t == nullptr || (TYPE_CODE(t) != TYPE_CODE_STRUCT && TYPE_CODE(t) != TYPE_CODE_UNION)) {
      if (noerr) return nullptr;
      // The terminal is taken back and pending normal output flushed first, so that the message
      // appears after it. The type is printed straight to the error stream and error() supplies
      // the rest of the sentence.
      target_terminal_ours();
      dorv_flush(dorv_stdout);
      if (t == nullptr) error(_("Type (null) is not a structure or union type"));
      fprintf_unfiltered(dorv_stderr, "Type ");
      type_print(t, "", dorv_stderr, -1);
      error(_(" is not a structure or union type"));
    }
    t = to_static_fixed_type(t);
    for (int i = 0; i < TYPE_NFIELDS(t); i++) {
      const char* t_field_name = TYPE_FIELD_NAME(t, i);
      if (t_field_name == nullptr) continue;
      if (field_name_match(t_field_name, name)) {
        if (dispp != nullptr) *dispp += TYPE_FIELD_BITPOS(t, i) / 8;
        return ada_check_typedef(TYPE_FIELD_TYPE(t, i));
      }
      if (ada_is_wrapper_field(t, i)) {
        // A separate counter keeps *dispp unchanged unless the search succeeds. For a component at
        // byte 4 inside a wrapper at byte 8, 12 is added.
        int disp = 0;
        type* found = ada_lookup_struct_elt_type(TYPE_FIELD_TYPE(t, i), name, 0, 1, &disp);
        if (found != nullptr) {
          if (dispp != nullptr) *dispp += disp + TYPE_FIELD_BITPOS(t, i) / 8;
          return found;
        }
      } else if (ada_is_variant_part(t, i)) {
        type* field_type = ada_check_typedef(TYPE_FIELD_TYPE(t, i));
        if (TYPE_CODE(field_type) == TYPE_CODE_PTR) field_type = ada_check_typedef(TYPE_TARGET_TYPE(field_type));
        // Branches are tried from last to first, the reverse of find_struct_field, so a name
        // occurring in several branches can resolve differently in the two.
        for (int j = TYPE_NFIELDS(field_type) - 1; j >= 0; j--) {
          int disp = 0;
          type* found = ada_lookup_struct_elt_type(TYPE_FIELD_TYPE(field_type, j), name, 0, 1, &disp);
          if (found != nullptr) {
            if (dispp != nullptr) *dispp += disp + TYPE_FIELD_BITPOS(t, i) / 8;
            return found;
          }
        }
      }
    }
    if (noerr) return nullptr;
  } else if (noerr) {
    return nullptr;
  }
  target_terminal_ours();
  dorv_flush(dorv_stdout);
  if (name == nullptr) {
    fprintf_unfiltered(dorv_stderr, "Type ");
    type_print(t, "", dorv_stderr, -1);
    error(_(" has no component named <null>"));
  }
  fprintf_unfiltered(dorv_stderr, "Type ");
  type_print(t, "", dorv_stderr, -1);
  error(_(" has no component named %s"), name);
}

// Builds the tag from a local copy of the contents, a target address, or both. Returns null when
// the type has no "_tag".
value* value_tag_from_contents_and_address(type* t, const unsigned char* valaddr, CORE_ADDR address) {
  type* tag_type;
  int tag_byte_offset;
  if (!find_struct_field("_tag", t, 0, &tag_type, &tag_byte_offset, nullptr, nullptr, nullptr)) return nullptr;
  // A null buffer or a zero address means that source is absent. Adding the offset would make it
  // look present, so it is passed on unchanged.
  const unsigned char* valaddr1 = valaddr == nullptr ? nullptr : valaddr + tag_byte_offset;
  CORE_ADDR address1 = address == 0 ? 0 : address + tag_byte_offset;
  return value_from_contents_and_address(tag_type, valaddr1, address1);
}

// The name read from the tag is in source form, so it must be encoded before the lookup. Null
// means that the name could not be obtained or that no such type is known.
type* type_from_tag(value* tag) {
  const char* type_name = ada_tag_name(tag);
  if (type_name == nullptr) return nullptr;
  const char* encoded = ada_encode(type_name);
  return ada_find_any_type(encoded);
}

namespace {

// Carries the input and the result through the single void pointer that catch_errors hands to its
// callback.
struct tag_args {
  value* tag;
  const char* name;
};

// Tag names are returned as pointers into these buffers, so a name is good until the next one is
// read through the same buffer.
char tsd_name_buffer[1024];
char old_name_buffer[1024];

// The terminator is set before the loop, so the loop stops even if the string filled the read
// limit. Names are cut to 1022 characters and folded to lower case in place.
void read_tag_name(CORE_ADDR addr, char* buffer) {
  read_memory_string(addr, buffer, 1023);
  buffer[1022] = '\0';
  for (char* p = buffer; *p != '\0'; p++)
    if (isupper(static_cast<unsigned char>(*p))) *p = static_cast<char>(tolower(static_cast<unsigned char>(*p)));
}

// Reads the type's name by one of two layouts and leaves it in args->name. The return value is 0
// on every path, so a null name is the sign of failure. It is cleared first so that an error
// thrown midway leaves it null.
int ada_tag_name_from_tsd(void* data) {
  tag_args* args = static_cast<tag_args*>(data);
  args->name = nullptr;
  value* tsd = ada_value_struct_elt(args->tag, "tsd", 1);
  if (tsd != nullptr) {
    value* name_ptr = ada_value_struct_elt(tsd, "expanded_name", 1);
    if (name_ptr == nullptr) return 0;
    read_tag_name(value_as_address(name_ptr), tsd_name_buffer);
    args->name = tsd_name_buffer;
    return 0;
  }
  type* tsd_type = ada_find_any_type("ada__tags__type_specific_data");
  if (tsd_type == nullptr) return 0;
  value* cast = value_cast(lookup_pointer_type(lookup_pointer_type(tsd_type)), args->tag);
  // Without a "tsd" component, the pointer to the type-specific data is taken from the slot just
  // before the tag's address. Because the cast makes it a pointer to pointer, -1 steps back one
  // pointer: with 8-byte pointers, a tag of 0x2010 is read at 0x2008.
  value* back = value_ind(value_add(cast, value_from_longest(builtin_type(current_dorvarch)->builtin_int, -1)));
  value* name_ptr = ada_value_struct_elt(back, "expanded_name", 1);
  if (name_ptr == nullptr) return 0;
  read_tag_name(value_as_address(name_ptr), old_name_buffer);
  args->name = old_name_buffer;
  return 0;
}

}  // namespace

// Errors while reading the target, such as from an uninitialised tag, are caught here and become a
// null result. Callers must therefore check for null, and copy the name if they keep it.
const char* ada_tag_name(value* tag) {
  if (!ada_is_tag_type(value_type(tag))) return nullptr;
  tag_args args = {tag, nullptr};
  catch_errors(ada_tag_name_from_tsd, &args, nullptr, RETURN_MASK_ERROR);
  return args.name;
}
