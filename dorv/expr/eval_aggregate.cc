// Brace lists and tuples in expressions (OP_ARRAY). The type the context expects decides
// their shape: a structure is filled member by member (by label or in order), an array
// element by element (by index, index range or in order), a set bit by bit; without an
// expected type the elements become a plain array.
//
// Element layouts inside the OP_ARRAY group's operands:
//   OP_LABELED len chars len OP_LABELED <element>      a structure member by name
//   BINOP_RANGE <index part> <element>                 an array element by index, where the
//                                                     index part is an index, BINOP_RANGE low
//                                                     high, or BINOP_COMMA of index parts
//   BINOP_RANGE <low> <high>                           a range of set members
#include <cstring>
#include <vector>

#include "dorv/arch/registry.h"
#include "dorv/errors/errors.h"
#include "dorv/expr/aggregate.h"
#include "dorv/expr/eval.h"
#include "dorv/expr/expression.h"
#include "dorv/print/valprint.h"
#include "dorv/types/dorvtypes.h"
#include "dorv/text/utils.h"
#include "dorv/value/valarith.h"
#include "dorv/value/valops.h"
#include "dorv/value/value.h"

namespace {

const char* field_name(type* t, int n) {
  const char* name = TYPE_FIELD_NAME(t, n);
  return name != nullptr ? name : "";
}

// Where a structure tuple stores its next element: a member of the structure, or a
// member of one alternative (a variant) of an unnamed union member.
struct member_cursor {
  int fieldno = -1;
  int variantno = -1;
  type* substruct = nullptr;
  int subfieldno = -1;
};

// Finds the member named label, first among the structure's own members, then among the
// members of every structure alternative of its unnamed unions.
member_cursor find_labelled_member(type* struct_type, const char* label) {
  member_cursor at;
  for (int i = 0; i < TYPE_NFIELDS(struct_type); i++) {
    if (strcmp(field_name(struct_type, i), label) == 0) {
      at.fieldno = at.subfieldno = i;
      at.substruct = struct_type;
      return at;
    }
  }
  for (int i = 0; i < TYPE_NFIELDS(struct_type); i++) {
    type* union_type = check_typedef(TYPE_FIELD_TYPE(struct_type, i));
    if (field_name(struct_type, i)[0] != '\0' || TYPE_CODE(union_type) != TYPE_CODE_UNION) continue;
    for (int v = 0; v < TYPE_NFIELDS(union_type); v++) {
      type* variant = check_typedef(TYPE_FIELD_TYPE(union_type, v));
      if (TYPE_CODE(variant) != TYPE_CODE_STRUCT) continue;
      for (int j = 0; j < TYPE_NFIELDS(variant); j++) {
        if (strcmp(field_name(variant, j), label) == 0) {
          at.fieldno = i;
          at.variantno = v;
          at.substruct = variant;
          at.subfieldno = j;
          return at;
        }
      }
    }
  }
  error(_("there is no field named %s"), label);
}

// Steps to the member after at for an unlabelled element: the variant's next member while
// inside one, else the structure's next member that is not static.
void step_to_next_member(type* struct_type, member_cursor* at) {
  if (at->variantno >= 0) {
    at->subfieldno++;
    if (at->subfieldno < TYPE_NFIELDS(at->substruct)) return;
    at->variantno = -1;
  }
  at->substruct = struct_type;
  at->fieldno++;
  while (at->fieldno < TYPE_NFIELDS(struct_type) && TYPE_FIELD_STATIC(struct_type, at->fieldno)) at->fieldno++;
  at->subfieldno = at->fieldno;
  if (at->fieldno >= TYPE_NFIELDS(struct_type)) error(_("too many initializers"));
  type* member_type = check_typedef(TYPE_FIELD_TYPE(struct_type, at->fieldno));
  if (TYPE_CODE(member_type) == TYPE_CODE_UNION && field_name(struct_type, at->fieldno)[0] == '0')
    error(_("don't know which variant you want to set"));
}

// Stores val into the member at points to.
void store_member(value* struct_val, type* struct_type, const member_cursor& at, value* val) {
  int bitsize = TYPE_FIELD_BITSIZE(at.substruct, at.subfieldno);
  LONGEST bitpos = TYPE_FIELD_BITPOS(struct_type, at.fieldno);
  if (at.variantno >= 0) bitpos += TYPE_FIELD_BITPOS(at.substruct, at.subfieldno);
  LONGEST length = bitsize != 0 ? (bitpos % 8 + bitsize + 7) / 8 : TYPE_LENGTH(check_typedef(value_type(val)));
  // A member placed outside its structure (bad debugging information) is not written.
  if (bitpos < 0 || bitpos / 8 + length > TYPE_LENGTH(struct_type))
    error(_("Member %s lies outside its structure."), field_name(at.substruct, at.subfieldno));
  unsigned char* addr = value_contents_writeable(struct_val) + bitpos / 8;
  if (bitsize != 0)
    modify_field(addr, value_as_long(val), static_cast<int>(bitpos % 8), bitsize);
  else
    memcpy(addr, value_contents(val), length);
}

// Copies element into the array at index (which the caller has checked against the bounds).
void store_element(value* array, value* element, LONGEST index, LONGEST low_bound) {
  LONGEST element_size = TYPE_LENGTH(check_typedef(value_type(element)));
  LONGEST offset = (index - low_bound) * element_size;
  // Bounds that do not fit the array's length (bad debugging information) write nothing.
  if (offset < 0 || offset + element_size > TYPE_LENGTH(check_typedef(value_type(array))))
    error(_("tuple index out of range"));
  memcpy(value_contents_raw(array) + offset, value_contents(element), element_size);
}

value* array_literal(type* expect_type, type* array_type, expression* exp, int* pos, enum noside noside,
                     int nargs) {
  type* element_type = TYPE_TARGET_TYPE(array_type);
  LONGEST element_size = TYPE_LENGTH(check_typedef(element_type));
  LONGEST low_bound, high_bound;
  if (get_discrete_bounds(TYPE_INDEX_TYPE(array_type), &low_bound, &high_bound) < 0) {
    low_bound = 0;
    high_bound = element_size > 0 ? TYPE_LENGTH(array_type) / element_size - 1 : -1;
  }
  value* array = value_zero(expect_type, not_lval);
  LONGEST index = low_bound;
  while (--nargs >= 0) {
    int index_pc = 0;
    if (exp->elts[*pos].opcode == BINOP_RANGE) {
      index_pc = ++(*pos);
      evaluate_subexp(nullptr, exp, pos, EVAL_SKIP);
    }
    value* element = evaluate_subexp(element_type, exp, pos, noside);
    if (value_type(element) != element_type) element = value_cast(element_type, element);
    if (index_pc != 0) {
      int continue_pc = *pos;
      *pos = index_pc;
      index = init_array_element(array, element, exp, pos, noside, low_bound, high_bound);
      *pos = continue_pc;
    } else {
      if (index > high_bound) error(_("Too many array elements"));
      store_element(array, element, index, low_bound);
    }
    index++;
  }
  return array;
}

value* set_literal(type* expect_type, type* set_type, expression* exp, int* pos, enum noside noside, int nargs) {
  type* element_type = TYPE_INDEX_TYPE(set_type);
  type* check_type = element_type;
  while (TYPE_CODE(check_type) == TYPE_CODE_RANGE || TYPE_CODE(check_type) == TYPE_CODE_TYPEDEF)
    check_type = TYPE_TARGET_TYPE(check_type);
  LONGEST low_bound, high_bound;
  if (get_discrete_bounds(element_type, &low_bound, &high_bound) < 0)
    error(_("(power)set type with unknown size"));
  value* set = value_zero(expect_type, not_lval);
  unsigned char* bits = value_contents_raw(set);
  LONGEST set_length = TYPE_LENGTH(set_type);
  bool big_endian_bits = dorvarch_bits_big_endian(current_dorvarch) != 0;
  for (int i = 0; i < nargs; i++) {
    value* low_val;
    value* high_val;
    if (exp->elts[*pos].opcode == BINOP_RANGE) {
      (*pos)++;
      low_val = evaluate_subexp(element_type, exp, pos, noside);
      high_val = evaluate_subexp(element_type, exp, pos, noside);
    } else {
      low_val = high_val = evaluate_subexp(element_type, exp, pos, noside);
    }
    type* low_type = value_type(low_val);
    type* high_type = value_type(high_val);
    LONGEST range_low = value_as_long(low_val);
    LONGEST range_high = value_as_long(high_val);
    if (TYPE_CODE(low_type) == TYPE_CODE_RANGE) low_type = TYPE_TARGET_TYPE(low_type);
    if (TYPE_CODE(high_type) == TYPE_CODE_RANGE) high_type = TYPE_TARGET_TYPE(high_type);
    if (TYPE_CODE(low_type) != TYPE_CODE(high_type) || (TYPE_CODE(low_type) == TYPE_CODE_ENUM && low_type != high_type))
      error(_("POWERSET tuple elements of different mode"));
    if (TYPE_CODE(check_type) != TYPE_CODE(low_type) || (TYPE_CODE(check_type) == TYPE_CODE_ENUM && low_type != check_type))
      error(_("incompatible POWERSET tuple elements"));
    if (range_low > range_high) {
      warning(_("empty POWERSET tuple range"));
      continue;
    }
    // The last member must also have its bit inside the value (a set type whose length is
    // shorter than its bounds say comes from bad debugging information).
    if (range_low < low_bound || range_high > high_bound || (range_high - low_bound) / 8 >= set_length)
      error(_("POWERSET tuple element out of range"));
    for (LONGEST r = range_low - low_bound; r <= range_high - low_bound; r++) {
      int bit = static_cast<int>(r % 8);
      if (big_endian_bits) bit = 7 - bit;
      bits[r / 8] |= static_cast<unsigned char>(1 << bit);
    }
  }
  return set;
}

}  // namespace

const char* get_label(expression* exp, int* pos) {
  if (exp->elts[*pos].opcode != OP_LABELED) return nullptr;
  int pc = (*pos)++;
  int len = longest_to_int(exp->elts[pc + 1].longconst);
  *pos += 3 + BYTES_TO_EXP_ELEM(len + 1);
  return &exp->elts[pc + 2].string[0];
}

value* evaluate_struct_tuple(value* struct_val, expression* exp, int* pos, enum noside noside, int nargs) {
  type* struct_type = check_typedef(value_type(struct_val));
  member_cursor at;
  at.substruct = struct_type;
  while (--nargs >= 0) {
    // The labels are read twice: once here to reach the element, then one by one below,
    // each storing the one value.
    int label_pc = *pos;
    int nlabels = 0;
    while (get_label(exp, pos) != nullptr) nlabels++;
    value* val = nullptr;
    do {
      const char* label = get_label(exp, &label_pc);
      if (label != nullptr)
        at = find_labelled_member(struct_type, label);
      else
        step_to_next_member(struct_type, &at);
      type* member_type = TYPE_FIELD_TYPE(at.substruct, at.subfieldno);
      if (val == nullptr) val = evaluate_subexp(member_type, exp, pos, noside);
      value* stored = value_type(val) != member_type ? value_cast(member_type, val) : val;
      store_member(struct_val, struct_type, at, stored);
    } while (--nlabels > 0);
  }
  return struct_val;
}

LONGEST init_array_element(value* array, value* element, expression* exp, int* pos, enum noside noside,
                           LONGEST low_bound, LONGEST high_bound) {
  int pc = *pos;
  if (exp->elts[pc].opcode == BINOP_COMMA) {
    (*pos)++;
    init_array_element(array, element, exp, pos, noside, low_bound, high_bound);
    return init_array_element(array, element, exp, pos, noside, low_bound, high_bound);
  }
  if (exp->elts[pc].opcode == BINOP_RANGE) {
    (*pos)++;
    LONGEST low = value_as_long(evaluate_subexp(nullptr, exp, pos, noside));
    LONGEST high = value_as_long(evaluate_subexp(nullptr, exp, pos, noside));
    if (low < low_bound || high > high_bound) error(_("tuple range index out of range"));
    for (LONGEST index = low; index <= high; index++) store_element(array, element, index, low_bound);
    return high;
  }
  LONGEST index = value_as_long(evaluate_subexp(nullptr, exp, pos, noside));
  if (index < low_bound || index > high_bound) error(_("tuple index out of range"));
  store_element(array, element, index, low_bound);
  return index;
}

value* evaluate_aggregate_literal(type* expect_type, expression* exp, int* pos, int pc, enum noside noside) {
  (*pos) += 3;
  int low = longest_to_int(exp->elts[pc + 1].longconst);
  int high = longest_to_int(exp->elts[pc + 2].longconst);
  int nargs = high - low + 1;
  if (nargs < 0) error(_("bad array bounds (%d, %d)"), low, high);
  type* expected = expect_type != nullptr ? check_typedef(expect_type) : nullptr;
  if (expected != nullptr && noside != EVAL_SKIP) {
    switch (TYPE_CODE(expected)) {
      case TYPE_CODE_STRUCT: return evaluate_struct_tuple(value_zero(expect_type, not_lval), exp, pos, noside, nargs);
      case TYPE_CODE_ARRAY: return array_literal(expect_type, expected, exp, pos, noside, nargs);
      case TYPE_CODE_SET: return set_literal(expect_type, expected, exp, pos, noside, nargs);
      default: break;
    }
  }
  std::vector<value*> elements(nargs);
  for (int i = 0; i < nargs; i++) elements[i] = evaluate_subexp_with_coercion(exp, pos, noside);
  if (noside == EVAL_SKIP) return skip_placeholder();
  if (nargs == 0) error(_("bad array bounds (%d, %d)"), low, high);
  if (noside == EVAL_AVOID_SIDE_EFFECTS) {
    // A type query never places the array in the program.
    type* range = create_range_type(nullptr, builtin_type(current_dorvarch)->builtin_int, low, high);
    return value_zero(create_array_type(nullptr, value_enclosing_type(elements[0]), range), not_lval);
  }
  return value_array(low, high, elements.data());
}
