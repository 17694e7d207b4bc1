// Assigning an Ada aggregate ("x := (1 => 10, others => 0)"): each association writes
// its components into the host copy of the container, the indices covered so far are
// kept as a sorted list of intervals so that "others" fills exactly the gaps, and the
// container is written back once at the end.
#include <cstring>
#include <vector>

#include "dorv/ada/ada_lang.h"
#include "dorv/arch/registry.h"
#include "dorv/errors/errors.h"
#include "dorv/expr/eval.h"
#include "dorv/symtab/symtab.h"
#include "dorv/types/dorvtypes.h"
#include "dorv/value/valops.h"
#include "dorv/value/value.h"

namespace {

// The covered indices: pairs [low, high], sorted, starting and ending with sentinels.
struct index_set {
  std::vector<LONGEST> bounds;
  size_t capacity;
};

void skip(expression* exp, int* pos) { evaluate_subexp(nullptr, exp, pos, EVAL_SKIP); }

int num_component_specs(expression* exp, int pc) {
  int n = static_cast<int>(exp->elts[pc + 1].longconst);
  int m = 0;
  pc += 3;
  for (int i = 0; i < n; i++) {
    if (exp->elts[pc].opcode == ada_op(OP_CHOICES))
      m += static_cast<int>(exp->elts[pc + 1].longconst);
    else
      m += 1;
    skip(exp, &pc);
  }
  return m;
}

void add_component_interval(LONGEST low, LONGEST high, index_set& set) {
  std::vector<LONGEST>& b = set.bounds;
  size_t i = 0;
  for (; i < b.size(); i += 2) {
    if (high >= b[i] && low <= b[i + 1]) {
      size_t kh = i + 2;
      while (kh < b.size() && high >= b[kh]) kh += 2;
      if (low < b[i]) b[i] = low;
      b[i + 1] = b[kh - 1];
      if (high > b[i + 1]) b[i + 1] = high;
      b.erase(b.begin() + static_cast<long>(i + 2), b.begin() + static_cast<long>(kh));
      return;
    }
    if (high < b[i]) break;
  }
  if (b.size() >= set.capacity) error(_("Internal error: miscounted aggregate components."));
  b.insert(b.begin() + static_cast<long>(i), {low, high});
}

value* assign_aggregate(value* container, value* lhs, expression* exp, int* pos, enum noside noside);

// An array, its descriptor, or a packed array (which the compiler may write as a record
// holding the bits): its components are indexed, never named.
bool is_array_target(type* t) { return ada_is_direct_array_type(t) || ada_is_packed_array_type(t); }

void assign_component(value* container, value* lhs, LONGEST index, expression* exp, int* pos) {
  value* mark = value_mark();
  value* elt;
  if (TYPE_CODE(ada_check_typedef(value_type(lhs))) == TYPE_CODE_ARRAY) {
    value* index_val = value_from_longest(builtin_type(current_dorvarch)->builtin_int, index);
    elt = unwrap_value(ada_value_subscript(lhs, 1, &index_val));
  } else {
    elt = ada_index_struct_field(static_cast<int>(index), lhs, 0, value_type(lhs));
    if (elt == nullptr) error(_("Internal error: bad aggregate clause"));
    elt = ada_to_fixed_value(unwrap_value(elt));
  }
  if (exp->elts[*pos].opcode == ada_op(OP_AGGREGATE))
    assign_aggregate(container, elt, exp, pos, EVAL_NORMAL);
  else
    value_assign_to_component(container, elt, ada_evaluate_subexp(nullptr, exp, pos, EVAL_NORMAL));
  value_free_to_mark(mark);
}

void aggregate_assign_positional(value* container, value* lhs, expression* exp, int* pos, index_set& set, LONGEST low,
                                 LONGEST high) {
  LONGEST index = exp->elts[*pos + 1].longconst + low;
  *pos += 3;
  if (index == high + 1) warning(_("Extra components in aggregate ignored."));
  if (index <= high) {
    add_component_interval(index, index, set);
    assign_component(container, lhs, index, exp, pos);
  } else {
    skip(exp, pos);
  }
}

void aggregate_assign_from_choices(value* container, value* lhs, expression* exp, int* pos, index_set& set, LONGEST low,
                                   LONGEST high) {
  int n_choices = static_cast<int>(exp->elts[*pos + 1].longconst);
  *pos += 3;
  int choice_pos = *pos;
  for (int j = 0; j < n_choices; j++) skip(exp, pos);
  int expr_pc = *pos;
  skip(exp, pos);
  bool is_array = TYPE_CODE(ada_check_typedef(value_type(lhs))) == TYPE_CODE_ARRAY;

  for (int j = 0; j < n_choices; j++) {
    LONGEST lower, upper;
    exp_opcode op = exp->elts[choice_pos].opcode;
    if (op == ada_op(OP_DISCRETE_RANGE)) {
      choice_pos += 1;
      lower = value_as_long(evaluate_subexp(nullptr, exp, &choice_pos, EVAL_NORMAL));
      upper = value_as_long(evaluate_subexp(nullptr, exp, &choice_pos, EVAL_NORMAL));
    } else if (is_array) {
      lower = value_as_long(evaluate_subexp(nullptr, exp, &choice_pos, EVAL_NORMAL));
      upper = lower;
    } else {
      const char* name;
      if (op == OP_NAME)
        name = &exp->elts[choice_pos + 2].string[0];
      else if (op == OP_VAR_VALUE)
        name = SYMBOL_NATURAL_NAME(exp->elts[choice_pos + 2].symbol);
      else
        error(_("Invalid record component association."));
      skip(exp, &choice_pos);
      int ind = 0;
      if (!find_struct_field(name, value_type(lhs), 0, nullptr, nullptr, nullptr, nullptr, &ind))
        error(_("Unknown component name: %s."), name);
      lower = upper = ind;
    }
    if (lower <= upper && (lower < low || upper > high)) error(_("Index in component association out of bounds."));
    add_component_interval(lower, upper, set);
    for (LONGEST k = lower; k <= upper; k++) {
      int value_pos = expr_pc;
      assign_component(container, lhs, k, exp, &value_pos);
    }
  }
}

void aggregate_assign_others(value* container, value* lhs, expression* exp, int* pos, index_set& set) {
  int expr_pc = *pos + 1;
  std::vector<LONGEST> covered = set.bounds;
  for (size_t i = 0; i + 2 < covered.size(); i += 2) {
    for (LONGEST ind = covered[i + 1] + 1; ind < covered[i + 2]; ind++) {
      int value_pos = expr_pc;
      assign_component(container, lhs, ind, exp, &value_pos);
    }
  }
  skip(exp, pos);
}

value* assign_aggregate(value* container, value* lhs, expression* exp, int* pos, enum noside noside) {
  int pc = *pos;
  int n = static_cast<int>(exp->elts[pc + 1].longconst);
  *pos += 3;
  if (noside != EVAL_NORMAL) {
    for (int i = 0; i < n; i++) evaluate_subexp(nullptr, exp, pos, noside);
    return container;
  }
  container = ada_coerce_ref(container);
  if (is_array_target(value_type(container))) container = ada_coerce_to_simple_array(container);
  // The components are written into the host copy, which must hold the contents first.
  if (value_lazy(container)) value_fetch_lazy(container);
  lhs = ada_coerce_ref(lhs);
  if (!deprecated_value_modifiable(lhs)) error(_("Left operand of assignment is not a modifiable lvalue."));
  type* lhs_type = ada_check_typedef(value_type(lhs));
  LONGEST low, high;
  if (is_array_target(lhs_type)) {
    lhs = ada_coerce_to_simple_array(lhs);
    lhs_type = ada_check_typedef(value_type(lhs));
    low = TYPE_ARRAY_LOW_BOUND(lhs_type);
    high = TYPE_ARRAY_HIGH_BOUND(lhs_type);
  } else if (TYPE_CODE(lhs_type) == TYPE_CODE_STRUCT) {
    low = 0;
    high = num_visible_fields(lhs_type) - 1;
  } else {
    error(_("Left-hand side must be array or record."));
  }
  index_set set{{low - 1, low - 1, high + 1, high + 1}, 4 * static_cast<size_t>(num_component_specs(exp, pc)) + 4};
  for (int i = 0; i < n; i++) {
    exp_opcode op = exp->elts[*pos].opcode;
    if (op == ada_op(OP_CHOICES)) {
      aggregate_assign_from_choices(container, lhs, exp, pos, set, low, high);
    } else if (op == ada_op(OP_POSITIONAL)) {
      aggregate_assign_positional(container, lhs, exp, pos, set, low, high);
    } else if (op == ada_op(OP_OTHERS)) {
      if (i != n - 1) error(_("Misplaced 'others' clause"));
      aggregate_assign_others(container, lhs, exp, pos, set);
    } else {
      error(_("Internal error: bad aggregate clause"));
    }
  }
  return container;
}

}  // namespace

value* ada_assign_aggregate(value* target, expression* exp, int* pos, enum noside noside) {
  return assign_aggregate(target, target, exp, pos, noside);
}
