// Evaluating Ada expressions: the operators only Ada uses (membership, attributes,
// qualification, aggregates), the Ada rules for the standard ones (truncating division
// and remainder, array equality, fixed-point arithmetic), their lengths, names, source
// printing and dump. Whatever is not Ada's own goes to the standard evaluator.
#include <cstring>
#include <map>
#include <utility>
#include <vector>

#include "dorv/ada/ada_lang.h"
#include "dorv/arch/registry.h"
#include "dorv/errors/errors.h"
#include "dorv/expr/eval.h"
#include "dorv/lang/language.h"
#include "dorv/output/pager.h"
#include "dorv/output/ui_file.h"
#include "dorv/infrun/infrun.h"
#include "dorv/print/c_print.h"
#include "dorv/symtab/symtab.h"
#include "dorv/text/utils.h"
#include "dorv/types/dorvtypes.h"
#include "dorv/value/findvar.h"
#include "dorv/value/valarith.h"
#include "dorv/value/valops.h"
#include "dorv/value/value.h"

namespace {

// Works on an expression kept as a flat array in prefix order, with *pos as the shared cursor: an
// evaluation that returns leaves it just past what it consumed. ada_evaluate_subexp dispatches on
// the opcode, and either computes the Ada result with the helpers or steps back to the opcode for
// the standard evaluator. EVAL_SKIP yields a placeholder, EVAL_AVOID_SIDE_EFFECTS a value wanted
// for its type. Printing and dumping walk the same array by the counts of the length functions, so
// an operator's layout must agree in all of these places.
const char* const attribute_names[] = {"<?>",     "first", "last", "length", "image", "max",  "min",
                                       "modulus", "pos",   "size", "tag",    "val",   nullptr};

// The placeholder value of EVAL_SKIP.
value* skip_value() { return value_from_longest(builtin_type(current_dorvarch)->builtin_long, 1); }
type* int_type() { return builtin_type(current_dorvarch)->builtin_int; }
value* int_value(LONGEST v) { return value_from_longest(int_type(), v); }

// The array type of a string literal of LEN characters, indexed from 1: made once for
// each length and kept for the session (the table is never destroyed, so that its types
// stay reachable until the process ends).
type* string_literal_type(int len) {
  static auto* types = new std::map<std::pair<dorvarch*, int>, type*>;
  // A reference to the map's slot, so that the assignment below also fills the table. The
  // architecture is part of the key because the integer type of the index depends on it.
  type*& t = (*types)[{current_dorvarch, len}];
  if (t == nullptr) {
    // An empty literal gets the range 1 .. 0, which holds no elements.
    type* range = create_range_type(nullptr, int_type(), 1, len);
    t = create_array_type(nullptr, type_char(), range);
  }
  return t;
}

value* eval(type* expect, expression* exp, int* pos, enum noside noside) {
  return evaluate_subexp(expect, exp, pos, noside);
}

// Skips one whole subexpression starting at *POS.
void skip_subexp(expression* exp, int* pos) { eval(nullptr, exp, pos, EVAL_SKIP); }

// Typedefs are resolved again after each reference, since a reference may lead to a typedef of
// another one.
type* without_refs(type* t) {
  t = ada_check_typedef(t);
  while (TYPE_CODE(t) == TYPE_CODE_REF) t = ada_check_typedef(TYPE_TARGET_TYPE(t));
  return t;
}

// A membership test is a Boolean, as its negation ("not in") is.
value* eval_in_range(value* x, value* low, value* high) {
  // Both ends belong to the range although only "less than" is used: 5 in 5 .. 9 holds because
  // neither 5 < 5 nor 9 < 5. A null range such as 3 .. 1 contains nothing.
  return value_from_longest(lang_bool_type(), !value_less(x, low) && !value_less(high, x) ? 1 : 0);
}

const char* fixed_op_message(exp_opcode op) {
  return op == BINOP_ADD ? "Operands of fixed-point addition must have the same type"
                         : "Operands of fixed-point subtraction must have the same type";
}

// Serves 'first, 'last and 'length for both kinds of prefix. An object is asked for its actual
// bounds, while a type, discrete or array, answers from its description alone.
value* eval_attribute_bound(exp_opcode op, expression* exp, int* pos, enum noside noside) {
  const char* attr_name = ada_attribute_name(op);
  type* type_arg = nullptr;
  value* arg1 = nullptr;
  // A type prefix is read directly from its three elements, because evaluating OP_TYPE in normal
  // mode is an error. Any other prefix is evaluated as an object.
  if (exp->elts[*pos].opcode == OP_TYPE) {
    type_arg = exp->elts[*pos + 1].type;
    *pos += 3;
  } else {
    arg1 = eval(nullptr, exp, pos, noside);
  }
  // The dimension follows as an OP_LONG of four elements with its value at offset 2, so A'last (2)
  // gives n = 2. It is stepped over before the test for EVAL_SKIP, so that the cursor ends in the
  // same place in every mode.
  if (exp->elts[*pos].opcode != OP_LONG) error(_("Invalid operand to '%s"), attr_name);
  int n = static_cast<int>(exp->elts[*pos + 2].longconst);
  *pos += 4;
  if (noside == EVAL_SKIP) return skip_value();

  if (type_arg == nullptr) {
    arg1 = ada_coerce_ref(arg1);
    // A packed array is turned into a simple one first, so that its arity and bounds are read from
    // an ordinary array type.
    if (ada_is_packed_array_type(desc_base_type(value_type(arg1)))) arg1 = ada_coerce_to_simple_array(arg1);
    if (n < 1 || n > ada_array_arity(value_type(arg1))) error(_("invalid dimension number to '%s"), attr_name);
    // Only the type is wanted here, so the index type answers without reading the bounds.
    if (noside == EVAL_AVOID_SIDE_EFFECTS) {
      type* index = ada_index_type(value_type(arg1), n);
      if (index == nullptr) error(_("attempt to take bound of something that is not an array"));
      return allocate_value(index);
    }
    if (op == ada_op(OP_ATR_FIRST)) return ada_array_bound(arg1, n, 0);
    if (op == ada_op(OP_ATR_LAST)) return ada_array_bound(arg1, n, 1);
    return ada_array_length(arg1, n);
  }

  if (discrete_type_p(type_arg)) {
    // A named type that is not an enumeration may have its range worked out from the name. When
    // that gives nothing, the type is used as it stands.
    if (ada_type_name(type_arg) != nullptr && TYPE_CODE(type_arg) != TYPE_CODE_ENUM) {
      type* fixed = to_fixed_range_type(ada_type_name(type_arg), nullptr, TYPE_OBJFILE(type_arg));
      if (fixed != nullptr) type_arg = fixed;
    }
    if (op == ada_op(OP_ATR_FIRST)) return value_from_longest(type_arg, discrete_type_low_bound(type_arg));
    if (op == ada_op(OP_ATR_LAST)) return value_from_longest(type_arg, discrete_type_high_bound(type_arg));
    error(_("the 'length attribute applies only to array types"));
  }
  if (TYPE_CODE(type_arg) == TYPE_CODE_FLT) error(_("unimplemented type attribute"));
  if (ada_is_packed_array_type(type_arg)) type_arg = decode_packed_array_type(type_arg);
  if (n < 1 || n > ada_array_arity(type_arg)) error(_("invalid dimension number to '%s"), attr_name);
  type* index = ada_index_type(type_arg, n);
  if (index == nullptr) error(_("attempt to take bound of something that is not an array"));
  if (noside == EVAL_AVOID_SIDE_EFFECTS) return allocate_value(index);
  // With no object at hand the bounds come from the type description; the null argument means that
  // no type is asked for in return.
  LONGEST low = ada_array_bound_from_type(type_arg, n, 0, nullptr);
  LONGEST high = ada_array_bound_from_type(type_arg, n, 1, nullptr);
  if (op == ada_op(OP_ATR_FIRST)) return value_from_longest(index, low);
  if (op == ada_op(OP_ATR_LAST)) return value_from_longest(index, high);
  return value_from_longest(index, high - low + 1);
}

// The same syntax serves for calling a function and for subscripting an array, so the callee is
// evaluated first and its type decides which it is. The operator's three elements hold the
// argument count in the middle; the callee and then the arguments follow.
value* eval_funcall(expression* exp, int* pos, enum noside noside) {
  int nargs = static_cast<int>(exp->elts[*pos + 1].longconst);
  *pos += 3;
  // A symbol still in UNDEF_DOMAIN was never resolved and has nothing to evaluate, so it is
  // reported by name before the operands are touched.
  if (exp->elts[*pos].opcode == OP_VAR_VALUE && SYMBOL_DOMAIN(exp->elts[*pos + 2].symbol) == UNDEF_DOMAIN) {
    symbol* sym = exp->elts[*pos + 2].symbol;
    error(_("Unexpected unresolved symbol, %s, during evaluation"), SYMBOL_PRINT_NAME(sym));
  }
  // Slot 0 holds the callee and the slots after it the arguments: F (a, b) has nargs = 2 and fills
  // three slots. That is why the calls below pass data() + 1 as the argument list.
  std::vector<value*> argvec(static_cast<size_t>(nargs) + 1);
  for (int i = 0; i <= nargs; i++) argvec[static_cast<size_t>(i)] = eval(nullptr, exp, pos, noside);
  if (noside == EVAL_SKIP) return skip_value();

  // The callee is changed from here on, while argvec[0] keeps the value as typed for the error
  // message below.
  value* callee = argvec[0];
  if (ada_is_packed_array_type(desc_base_type(value_type(callee)))) callee = ada_coerce_to_simple_array(callee);
  type* t = ada_check_typedef(value_type(callee));
  // An array in memory is replaced by its address and subscripted through the pointer. An array
  // that is not in memory has no address to take, so it stays a value and reaches the
  // TYPE_CODE_ARRAY case.
  if (TYPE_CODE(t) == TYPE_CODE_REF || (TYPE_CODE(t) == TYPE_CODE_ARRAY && VALUE_LVAL(callee) == lval_memory)) {
    if (TYPE_CODE(t) == TYPE_CODE_REF) callee = coerce_ref(callee);
    if (TYPE_CODE(ada_check_typedef(value_type(callee))) == TYPE_CODE_ARRAY) callee = value_addr(callee);
    t = ada_check_typedef(value_type(callee));
  }
  if (TYPE_CODE(t) == TYPE_CODE_PTR) {
    type* target = ada_check_typedef(TYPE_TARGET_TYPE(t));
    switch (TYPE_CODE(target)) {
      // Only t moves on to the function type; callee stays the pointer, which is what
      // call_function_by_hand receives.
      case TYPE_CODE_FUNC:
        t = target;
        break;
      // t is left as the pointer type, which leads to the TYPE_CODE_PTR case below.
      case TYPE_CODE_ARRAY:
        break;
      case TYPE_CODE_STRUCT:
        // The record is fetched only in a real evaluation; otherwise its type is enough for the
        // checks that follow.
        if (noside != EVAL_AVOID_SIDE_EFFECTS) callee = ada_value_ind(callee);
        t = target;
        break;
      default:
        error(_("cannot subscript or call something of type `%s'"), ada_type_name(value_type(argvec[0])));
    }
  }
  switch (TYPE_CODE(t)) {
    case TYPE_CODE_FUNC:
      // The result type answers without calling anything in the program being debugged.
      if (noside == EVAL_AVOID_SIDE_EFFECTS) return allocate_value(TYPE_TARGET_TYPE(t));
      return call_function_by_hand(callee, nargs, argvec.data() + 1);
    case TYPE_CODE_STRUCT: {
      // A record can be subscripted only if it describes an array. A null element type means that
      // it does not, and the number of subscripts must match its dimensions.
      int arity = ada_array_arity(t);
      type* elt = ada_array_element_type(t, nargs);
      if (elt == nullptr) error(_("cannot subscript or call a record"));
      if (arity != nargs) error(_("wrong number of subscripts; expecting %d"), arity);
      // The placeholder is marked as lying in memory, as the real element would be, so that an
      // enclosing operator that needs an object in memory accepts it.
      if (noside == EVAL_AVOID_SIDE_EFFECTS) return value_zero(ada_aligned_type(elt), lval_memory);
      return unwrap_value(ada_value_subscript(callee, nargs, argvec.data() + 1));
    }
    case TYPE_CODE_ARRAY:
      if (noside == EVAL_AVOID_SIDE_EFFECTS) {
        type* elt = ada_array_element_type(t, nargs);
        if (elt == nullptr) error(_("element type of array unknown"));
        return value_zero(ada_aligned_type(elt), lval_memory);
      }
      return unwrap_value(ada_value_subscript(ada_coerce_to_simple_array(callee), nargs, argvec.data() + 1));
    case TYPE_CODE_PTR: {
      type* arr = ada_check_typedef(TYPE_TARGET_TYPE(t));
      if (noside == EVAL_AVOID_SIDE_EFFECTS) {
        type* elt = ada_array_element_type(arr, nargs);
        if (elt == nullptr) error(_("element type of array unknown"));
        return value_zero(ada_aligned_type(elt), lval_memory);
      }
      return unwrap_value(ada_value_ptr_subscript(callee, arr, nargs, argvec.data() + 1));
    }
    default:
      error(_("Attempt to index or call something other than an array or function"));
  }
}

// Takes three operands: the array, the low bound and the high bound. All three are evaluated
// before the test for EVAL_SKIP, so that the cursor passes over them in that mode too.
value* eval_slice(expression* exp, int* pos, enum noside noside) {
  value* array = eval(nullptr, exp, pos, noside);
  value* low = eval(nullptr, exp, pos, noside);
  value* high = eval(nullptr, exp, pos, noside);
  if (noside == EVAL_SKIP) return skip_value();
  // Bounds are compared as positions, so enumeration literals work as well as integers. References
  // are followed first, because pos_atr looks at the value's own type.
  LONGEST low_bound = pos_atr(ada_coerce_ref(low));
  LONGEST high_bound = pos_atr(ada_coerce_ref(high));
  if (ada_is_packed_array_type(desc_base_type(value_type(array)))) error(_("cannot slice a packed array"));
  type* t = ada_check_typedef(value_type(array));
  if (TYPE_CODE(t) == TYPE_CODE_REF) array = coerce_ref(array);
  t = ada_check_typedef(value_type(array));
  // An array in memory is handled through its address from here on, which leads to the pointer
  // branch below.
  if (TYPE_CODE(t) == TYPE_CODE_ARRAY && VALUE_LVAL(array) == lval_memory) array = value_addr(array);
  // When only the type matters, an empty array of the described type is enough and no elements are
  // sliced.
  if (noside == EVAL_AVOID_SIDE_EFFECTS && ada_is_array_descriptor_type(ada_check_typedef(value_type(array))))
    return empty_array(ada_type_of_array(array, 0), static_cast<int>(low_bound));
  array = ada_coerce_to_simple_array_ptr(array);
  // Extra levels are removed until one pointer to the array remains: a pointer to a pointer to an
  // array is followed once.
  while (TYPE_CODE(ada_check_typedef(value_type(array))) == TYPE_CODE_PTR &&
         TYPE_CODE(ada_check_typedef(TYPE_TARGET_TYPE(value_type(array)))) == TYPE_CODE_PTR)
    array = value_ind(array);
  if (!ada_is_simple_array_type(value_type(array))) error(_("cannot take slice of non-array"));
  t = ada_check_typedef(value_type(array));
  if (TYPE_CODE(t) == TYPE_CODE_PTR) {
    type* target = ada_check_typedef(TYPE_TARGET_TYPE(t));
    // A high bound below the low one is a legal null slice, not an error: 5 .. 4 gives an empty
    // array that starts at 5.
    if (high_bound < low_bound || noside == EVAL_AVOID_SIDE_EFFECTS)
      return empty_array(target, static_cast<int>(low_bound));
    return ada_value_slice_ptr(array, target, static_cast<int>(low_bound), static_cast<int>(high_bound));
  }
  if (noside == EVAL_AVOID_SIDE_EFFECTS) return array;
  // The same rule for null slices, for an array held as a value.
  if (high_bound < low_bound) return empty_array(value_type(array), static_cast<int>(low_bound));
  return ada_value_slice(array, static_cast<int>(low_bound), static_cast<int>(high_bound));
}

}  // namespace

const char* ada_attribute_name(exp_opcode op) {
  // Entry 0 of the table is the fallback for other opcodes, hence the + 1: OP_ATR_FIRST gives
  // index 1, "first". The table must keep the order of the attribute opcodes.
  if (op >= ada_op(OP_ATR_FIRST) && op <= ada_op(OP_ATR_VAL)) return attribute_names[op - ada_op(OP_ATR_FIRST) + 1];
  return attribute_names[0];
}

// PC is the index of the operator's opening opcode. *OPLENP receives the number of elements the
// operator itself takes and *ARGSP the number of subexpressions that follow it; the walkers add
// the first to the cursor and then visit that many operands.
void ada_forward_operator_length(expression* exp, int pc, int* oplenp, int* argsp) {
  exp_opcode op = exp->elts[pc].opcode;
  switch (static_cast<int>(op)) {
    case OP_VAR_VALUE:
      *oplenp = 4;
      *argsp = 0;
      return;
    case OP_NAME:
    case OP_STRING: {
      // The layout is opcode, length, text, length, opcode: four fixed elements plus those that
      // the text fills, counted with its terminating null.
      int len = static_cast<int>(exp->elts[pc + 1].longconst);
      *oplenp = 4 + BYTES_TO_EXP_ELEM(len + 1);
      *argsp = 0;
      return;
    }
    default:
      break;
  }
  switch (static_cast<int>(op)) {
    // The dimension stands between two copies of the opcode, which makes three elements; the
    // operands are the value tested and the array.
    case BINOP_IN_BOUNDS:
      *oplenp = 3;
      *argsp = 2;
      return;
    case TERNOP_IN_RANGE:
      *oplenp = 1;
      *argsp = 3;
      return;
    // One operand is the prefix, the other the dimension or argument after it.
    case OP_ATR_FIRST:
    case OP_ATR_LAST:
    case OP_ATR_LENGTH:
    case OP_ATR_IMAGE:
    case OP_ATR_POS:
    case OP_ATR_VAL:
      *oplenp = 1;
      *argsp = 2;
      return;
    // Three operands: the type prefix and the two values compared.
    case OP_ATR_MAX:
    case OP_ATR_MIN:
      *oplenp = 1;
      *argsp = 3;
      return;
    case OP_ATR_MODULUS:
    case OP_ATR_SIZE:
    case OP_ATR_TAG:
      *oplenp = 1;
      *argsp = 1;
      return;
    case UNOP_QUAL:
    case UNOP_IN_RANGE:
      *oplenp = 3;
      *argsp = 1;
      return;
    // The number of components varies, so it is stored in the element after the opcode.
    case OP_AGGREGATE:
      *oplenp = 3;
      *argsp = static_cast<int>(exp->elts[pc + 1].longconst);
      return;
    case OP_OTHERS:
      *oplenp = 1;
      *argsp = 1;
      return;
    // The stored count covers the choices alone; the extra operand is the component's value. Thus
    // "1|3 => 0" stores 2 and has 3 operands.
    case OP_CHOICES:
      *oplenp = 3;
      *argsp = static_cast<int>(exp->elts[pc + 1].longconst) + 1;
      return;
    case OP_POSITIONAL:
      *oplenp = 3;
      *argsp = 1;
      return;
    case OP_DISCRETE_RANGE:
      *oplenp = 1;
      *argsp = 2;
      return;
    // A length of zero tells the caller that the operator is not described here; ada_print_subexp
    // then goes to the standard printer.
    default:
      *oplenp = 0;
      *argsp = 0;
      return;
  }
}

// The counterpart for reading backwards: PC is one past the operator's last element, so its
// closing opcode is at pc - 1. Operators that Ada does not define go to the standard function.
void ada_operator_length(expression* exp, int pc, int* oplenp, int* argsp) {
  exp_opcode op = exp->elts[pc - 1].opcode;
  if (op == OP_VAR_VALUE) {
    *oplenp = 4;
    *argsp = 0;
    return;
  }
  if (op >= ada_op(BINOP_IN_BOUNDS) && op <= ada_op(OP_DISCRETE_RANGE)) {
    // The counts of OP_AGGREGATE and OP_CHOICES stand just before their closing opcode.
    if (op == ada_op(OP_AGGREGATE) || op == ada_op(OP_CHOICES)) {
      *oplenp = 3;
      *argsp = static_cast<int>(exp->elts[pc - 2].longconst) + (op == ada_op(OP_CHOICES) ? 1 : 0);
      return;
    }
    // The forward function wants the opening opcode. For a one-element operator that is the
    // closing one as well; for those with an operand between two opcodes it lies two elements
    // earlier.
    int start = pc - 1;
    if (op == ada_op(BINOP_IN_BOUNDS) || op == ada_op(UNOP_QUAL) || op == ada_op(UNOP_IN_RANGE) ||
        op == ada_op(OP_POSITIONAL))
      start = pc - 3;
    ada_forward_operator_length(exp, start, oplenp, argsp);
    return;
  }
  operator_length_standard(exp, pc, oplenp, argsp);
}

const char* ada_op_name(exp_opcode opcode) {
  // Indexed by the distance from BINOP_IN_BOUNDS, so the names must stand in the order of the
  // opcodes, without gaps, up to OP_DISCRETE_RANGE.
  static const char* const names[] = {"BINOP_IN_BOUNDS", "TERNOP_IN_RANGE", "OP_ATR_FIRST",  "OP_ATR_LAST",
                                      "OP_ATR_LENGTH",   "OP_ATR_IMAGE",    "OP_ATR_MAX",    "OP_ATR_MIN",
                                      "OP_ATR_MODULUS",  "OP_ATR_POS",      "OP_ATR_SIZE",   "OP_ATR_TAG",
                                      "OP_ATR_VAL",      "UNOP_QUAL",       "UNOP_IN_RANGE", "OP_AGGREGATE",
                                      "OP_OTHERS",       "OP_CHOICES",      "OP_POSITIONAL", "OP_DISCRETE_RANGE"};
  if (opcode >= ada_op(BINOP_IN_BOUNDS) && opcode <= ada_op(OP_DISCRETE_RANGE))
    return names[opcode - ada_op(BINOP_IN_BOUNDS)];
  if (opcode == OP_VAR_VALUE) return "OP_VAR_VALUE";
  if (opcode == OP_NAME) return "OP_NAME";
  return op_name_standard(opcode);
}

// Prints the subexpression at *POS in Ada syntax and moves *POS past it. The operator's own
// elements are stepped over first, and the operands are then printed in stored order; pc still
// gives access to the operator's own data.
void ada_print_subexp(expression* exp, int* pos, ui_file* stream, int prec) {
  int pc = *pos;
  exp_opcode op = exp->elts[pc].opcode;
  int oplen, nargs;
  ada_forward_operator_length(exp, pc, &oplen, &nargs);
  if (op == OP_VAR_VALUE) {
    *pos += oplen;
    fputs_filtered(SYMBOL_NATURAL_NAME(exp->elts[pc + 2].symbol), stream);
    return;
  }
  // Nothing has been consumed yet at this point, so the standard printer finds the cursor on the
  // opcode.
  if (op < ada_op(BINOP_IN_BOUNDS) || op > ada_op(OP_DISCRETE_RANGE) || oplen == 0) {
    print_subexp_standard(exp, pos, stream, prec);
    return;
  }
  *pos += oplen;
  switch (static_cast<int>(op)) {
    case BINOP_IN_BOUNDS:
      print_subexp(exp, pos, stream, PREC_SUFFIX);
      fputs_filtered(" in ", stream);
      print_subexp(exp, pos, stream, PREC_SUFFIX);
      fputs_filtered("'range", stream);
      // Dimension 1 is the default and is left out: "x in a'range", but "x in a'range(2)".
      if (exp->elts[pc + 1].longconst > 1)
        fprintf_filtered(stream, "(%ld)", static_cast<long>(exp->elts[pc + 1].longconst));
      return;
    case TERNOP_IN_RANGE:
      // The test is put in parentheses when it is an operand of something that binds at least as
      // tightly as equality, so that the printed text keeps its grouping.
      if (prec >= PREC_EQUAL) fputs_filtered("(", stream);
      print_subexp(exp, pos, stream, PREC_SUFFIX);
      fputs_filtered(" in ", stream);
      print_subexp(exp, pos, stream, PREC_EQUAL);
      fputs_filtered(" .. ", stream);
      print_subexp(exp, pos, stream, PREC_EQUAL);
      if (prec >= PREC_EQUAL) fputs_filtered(")", stream);
      return;
    case OP_ATR_FIRST:
    case OP_ATR_LAST:
    case OP_ATR_LENGTH:
    case OP_ATR_IMAGE:
    case OP_ATR_MAX:
    case OP_ATR_MIN:
    case OP_ATR_MODULUS:
    case OP_ATR_POS:
    case OP_ATR_SIZE:
    case OP_ATR_TAG:
    case OP_ATR_VAL:
      // A type prefix is printed from its three elements directly. A void type prints nothing
      // before the quote.
      if (exp->elts[*pos].opcode == OP_TYPE) {
        if (TYPE_CODE(exp->elts[*pos + 1].type) != TYPE_CODE_VOID)
          LA_PRINT_TYPE(exp->elts[*pos + 1].type, "", stream, 0, 0);
        *pos += 3;
      } else {
        print_subexp(exp, pos, stream, PREC_SUFFIX);
      }
      fprintf_filtered(stream, "'%s", ada_attribute_name(op));
      // The prefix counts as the first operand, so the list in parentheses starts with the second:
      // OP_ATR_MAX has three operands and prints as "t'max (a, b)".
      if (nargs > 1) {
        for (int tem = 1; tem < nargs; tem++) {
          fputs_filtered(tem == 1 ? " (" : ", ", stream);
          print_subexp(exp, pos, stream, PREC_ABOVE_COMMA);
        }
        fputs_filtered(")", stream);
      }
      return;
    case UNOP_QUAL:
      type_print(exp->elts[pc + 1].type, "", stream, 0);
      fputs_filtered("'(", stream);
      print_subexp(exp, pos, stream, PREC_PREFIX);
      fputs_filtered(")", stream);
      return;
    case UNOP_IN_RANGE:
      print_subexp(exp, pos, stream, PREC_SUFFIX);
      fputs_filtered(" in ", stream);
      LA_PRINT_TYPE(exp->elts[pc + 1].type, "", stream, 1, 0);
      return;
    case OP_AGGREGATE:
      fputs_filtered("(", stream);
      for (int i = 0; i < nargs; i++) {
        if (i > 0) fputs_filtered(", ", stream);
        print_subexp(exp, pos, stream, PREC_SUFFIX);
      }
      fputs_filtered(")", stream);
      return;
    case OP_OTHERS:
      fputs_filtered("others => ", stream);
      print_subexp(exp, pos, stream, PREC_SUFFIX);
      return;
    case OP_POSITIONAL:
      print_subexp(exp, pos, stream, PREC_SUFFIX);
      return;
    case OP_CHOICES:
      // The last operand is the component's value, so the choices end one earlier; they are joined
      // with "|", as in "1|3 => 0".
      for (int i = 0; i < nargs - 1; i++) {
        if (i > 0) fputs_filtered("|", stream);
        print_subexp(exp, pos, stream, PREC_SUFFIX);
      }
      fputs_filtered(" => ", stream);
      print_subexp(exp, pos, stream, PREC_SUFFIX);
      return;
    case OP_DISCRETE_RANGE:
      print_subexp(exp, pos, stream, PREC_SUFFIX);
      fputs_filtered("..", stream);
      print_subexp(exp, pos, stream, PREC_SUFFIX);
      return;
    default:
      return;
  }
}

// ELT is the index of the opcode, and the result is the index just past the whole subexpression,
// which lets the caller go on with the next one.
int ada_dump_subexp_body(expression* exp, ui_file* stream, int elt) {
  exp_opcode op = exp->elts[elt].opcode;
  int oplen, nargs;
  ada_forward_operator_length(exp, elt, &oplen, &nargs);
  bool ada_own = op >= ada_op(BINOP_IN_BOUNDS) && op <= ada_op(OP_DISCRETE_RANGE);
  // Names and strings are dumped here although they are not Ada's own operators, because
  // ada_forward_operator_length knows their lengths.
  if (!ada_own && op != OP_NAME && op != OP_STRING) return dump_subexp_body_standard(exp, stream, elt);
  switch (static_cast<int>(op)) {
    case OP_NAME:
    case OP_STRING:
      fprintf_filtered(stream, "Text: `%.*s'", static_cast<int>(exp->elts[elt + 1].longconst),
                       &exp->elts[elt + 2].string[0]);
      break;
    case BINOP_IN_BOUNDS:
      fprintf_filtered(stream, " (%d)", static_cast<int>(exp->elts[elt + 1].longconst));
      break;
    case UNOP_QUAL:
    case UNOP_IN_RANGE:
      fprintf_filtered(stream, "Type @");
      dorv_print_host_address(exp->elts[elt + 1].type, stream);
      fprintf_filtered(stream, " (");
      type_print(exp->elts[elt + 1].type, nullptr, stream, 0);
      fprintf_filtered(stream, ")");
      break;
    default:
      break;
  }
  // Past the operator's own elements come its operands; dump_subexp returns where each one ends,
  // which is where the next begins.
  elt += oplen;
  for (int i = 0; i < nargs; i++) elt = dump_subexp(exp, stream, elt);
  return elt;
}

value* ada_evaluate_subexp(type* expect_type, expression* exp, int* pos, enum noside noside) {
  // pc stays on the opcode for reading the operator's data while *pos moves on. A case that hands
  // over to the standard evaluator first takes *pos back to pc.
  int pc = *pos;
  exp_opcode op = exp->elts[pc].opcode;
  *pos += 1;
  value* arg1;
  value* arg2;
  switch (static_cast<int>(op)) {
    default: {
      *pos -= 1;
      value* result = unwrap_value(evaluate_subexp_standard(expect_type, exp, pos, noside));
      // A numeric literal takes the type its context expects, so that 1.5 compared with or
      // assigned to a fixed-point object becomes a value of that type.
      if (expect_type != nullptr && (op == OP_LONG || op == OP_DOUBLE) && noside != EVAL_SKIP)
        result = ada_value_cast(expect_type, result, noside);
      return result;
    }
    case BINOP_ADD:
    case BINOP_SUB: {
      arg1 = evaluate_subexp_with_coercion(exp, pos, noside);
      arg2 = evaluate_subexp_with_coercion(exp, pos, noside);
      if (noside == EVAL_SKIP) return skip_value();
      // Fixed-point values are stored as scaled integers, so adding those of two types would mix
      // scales. The types must be the very same one, which also rules out a fixed-point operand
      // with a plain number.
      if ((ada_is_fixed_point_type(value_type(arg1)) || ada_is_fixed_point_type(value_type(arg2))) &&
          value_type(arg1) != value_type(arg2))
        error(("%s"), _(fixed_op_message(op)));
      type* t = without_refs(value_type(arg1));
      value* left = value_cast(t, arg1);
      value* right = value_cast(t, arg2);
      value* result = op == BINOP_ADD ? value_add(left, right) : value_sub(left, right);
      // The sum of two fixed-point values is one of their type, not a plain integer.
      if (ada_is_fixed_point_type(t)) result = value_cast(t, result);
      return result;
    }
    case BINOP_MUL:
    case BINOP_DIV:
      arg1 = eval(nullptr, exp, pos, noside);
      arg2 = eval(nullptr, exp, pos, noside);
      if (noside == EVAL_SKIP) return skip_value();
      // The operands may be zero placeholders in this mode, so a division is not carried out; the
      // type of the first operand answers.
      if (noside == EVAL_AVOID_SIDE_EFFECTS && op == BINOP_DIV) return value_zero(value_type(arg1), not_lval);
      // The stored integers carry a scale, so both operands become real numbers first; multiplying
      // the integers would apply the scale twice.
      if (ada_is_fixed_point_type(value_type(arg1))) arg1 = cast_from_fixed_to_double(arg1);
      if (ada_is_fixed_point_type(value_type(arg2))) arg2 = cast_from_fixed_to_double(arg2);
      return ada_value_binop(arg1, arg2, op);
    case BINOP_REM:
    case BINOP_MOD:
    case BINOP_EXP:
      arg1 = eval(nullptr, exp, pos, noside);
      arg2 = eval(nullptr, exp, pos, noside);
      if (noside == EVAL_SKIP) return skip_value();
      // As for division, a placeholder of zero must not reach the remainder operators, which
      // reject a zero second operand.
      if (noside == EVAL_AVOID_SIDE_EFFECTS) return value_zero(value_type(arg1), not_lval);
      if (op == BINOP_EXP) return value_binop(arg1, arg2, op);
      return ada_value_binop(arg1, arg2, op);
    case BINOP_LOGICAL_AND:
    case BINOP_LOGICAL_OR:
    case UNOP_LOGICAL_NOT: {
      *pos -= 1;
      value* v = evaluate_subexp_standard(expect_type, exp, pos, noside);
      // Nothing was computed, so the standard evaluator's placeholder is passed on without a cast.
      if (noside == EVAL_SKIP) return v;
      // The result becomes the language's Boolean type, so that it prints as a truth value and not
      // as a number.
      return value_cast(lang_bool_type(), v);
    }
    case BINOP_BITWISE_AND:
    case BINOP_BITWISE_IOR:
    case BINOP_BITWISE_XOR: {
      // The first operand is visited twice: once without side effects, only to learn its type, and
      // again by the standard evaluator. Taking oldpos - 1 puts the cursor back on the opcode in
      // between.
      int oldpos = *pos;
      arg1 = eval(nullptr, exp, pos, EVAL_AVOID_SIDE_EFFECTS);
      *pos = oldpos - 1;
      value* v = evaluate_subexp_standard(expect_type, exp, pos, noside);
      if (noside == EVAL_SKIP) return v;
      // The result takes the first operand's type, so that a bitwise operation on Booleans or
      // modular values stays in that type.
      return value_cast(value_type(arg1), v);
    }
    case BINOP_EQUAL:
    case BINOP_NOTEQUAL: {
      arg1 = eval(nullptr, exp, pos, noside);
      // The left operand's type is expected on the right, so a literal there is converted to it
      // before the comparison, which matters for fixed-point objects.
      arg2 = eval(value_type(arg1), exp, pos, noside);
      if (noside == EVAL_SKIP) return skip_value();
      // Without a real evaluation the operands are not compared; only the Boolean type of the
      // result counts.
      int tem = noside == EVAL_AVOID_SIDE_EFFECTS ? 0 : ada_value_equal(arg1, arg2);
      if (op == BINOP_NOTEQUAL) tem = !tem;
      return value_from_longest(lang_bool_type(), tem);
    }
    case UNOP_NEG:
      arg1 = eval(nullptr, exp, pos, noside);
      if (noside == EVAL_SKIP) return skip_value();
      // Casting back restores the fixed-point type, as the negated value would otherwise be taken
      // for a plain integer.
      if (ada_is_fixed_point_type(value_type(arg1))) return value_cast(value_type(arg1), value_neg(arg1));
      return value_neg(arg1);
    case UNOP_PLUS:
      arg1 = eval(nullptr, exp, pos, noside);
      if (noside == EVAL_SKIP) return skip_value();
      return arg1;
    case UNOP_ABS:
      arg1 = eval(nullptr, exp, pos, noside);
      if (noside == EVAL_SKIP) return skip_value();
      if (value_less(arg1, value_zero(value_type(arg1), not_lval))) return value_neg(arg1);
      return arg1;

    case BINOP_IN_BOUNDS: {
      *pos += 2;
      arg1 = eval(nullptr, exp, pos, noside);
      arg2 = eval(nullptr, exp, pos, noside);
      if (noside == EVAL_SKIP) return skip_value();
      // The array may be a placeholder in this mode, so its bounds are not read.
      if (noside == EVAL_AVOID_SIDE_EFFECTS) return value_zero(lang_bool_type(), not_lval);
      // The dimension sits beside the opcode at pc + 1, not among the operands, and is checked
      // against the array's arity before any bound is taken.
      int n = static_cast<int>(exp->elts[pc + 1].longconst);
      if (n < 1 || n > ada_array_arity(value_type(arg2))) error(_("invalid dimension number to 'range"));
      return eval_in_range(arg1, ada_array_bound(arg2, n, 0), ada_array_bound(arg2, n, 1));
    }
    case TERNOP_IN_RANGE: {
      arg1 = eval(nullptr, exp, pos, noside);
      arg2 = eval(nullptr, exp, pos, noside);
      value* arg3 = eval(nullptr, exp, pos, noside);
      if (noside == EVAL_SKIP) return skip_value();
      return eval_in_range(arg1, arg2, arg3);
    }
    case UNOP_IN_RANGE: {
      *pos += 2;
      arg1 = eval(nullptr, exp, pos, noside);
      if (noside == EVAL_SKIP) return skip_value();
      type* t = exp->elts[pc + 1].type;
      // A range type holds its bounds itself, so the test becomes the same one as for "x in low ..
      // high".
      if (TYPE_CODE(t) == TYPE_CODE_RANGE)
        return eval_in_range(arg1, int_value(TYPE_LOW_BOUND(t)), int_value(TYPE_HIGH_BOUND(t)));
      // Only the evaluation proper warns: resolution, which asks for the type alone, would
      // repeat the warning for the same command.
      if (noside == EVAL_NORMAL) lim_warning(_("Membership test incompletely implemented; always returns true"));
      return value_from_longest(lang_bool_type(), 1);
    }

    case OP_ATR_FIRST:
    case OP_ATR_LAST:
    case OP_ATR_LENGTH:
      return eval_attribute_bound(op, exp, pos, noside);
    case OP_ATR_MAX:
    case OP_ATR_MIN: {
      *pos += 3;
      arg1 = eval(nullptr, exp, pos, noside);
      arg2 = eval(nullptr, exp, pos, noside);
      if (noside == EVAL_SKIP) return skip_value();
      if (noside == EVAL_AVOID_SIDE_EFFECTS) return value_zero(value_type(arg1), not_lval);
      // The type prefix was stepped over as three elements above, so only the two values take
      // part.
      return value_binop(arg1, arg2, op == ada_op(OP_ATR_MAX) ? BINOP_MAX : BINOP_MIN);
    }
    case OP_ATR_MODULUS: {
      // The prefix is an OP_TYPE that starts at pc + 1, so its type is at pc + 2. It is read there
      // and then skipped, as evaluating it would be an error.
      type* t = exp->elts[pc + 2].type;
      skip_subexp(exp, pos);
      if (noside == EVAL_SKIP) return skip_value();
      if (!ada_is_modular_type(t)) error(_("'modulus must be applied to modular type"));
      return value_from_longest(TYPE_TARGET_TYPE(t), static_cast<LONGEST>(ada_modulus(t)));
    }
    case OP_ATR_POS:
      // The type prefix is passed over: the argument's own type determines its position.
      skip_subexp(exp, pos);
      arg1 = eval(nullptr, exp, pos, noside);
      if (noside == EVAL_SKIP) return skip_value();
      if (noside == EVAL_AVOID_SIDE_EFFECTS) return value_zero(int_type(), not_lval);
      return value_pos_atr(arg1);
    case OP_ATR_SIZE:
      // A type name cannot be evaluated in normal mode, so it is asked for without side effects,
      // which gives a value of that type. The local noside is unchanged, so the real size is still
      // returned below.
      arg1 = eval(nullptr, exp, pos,
                  exp->elts[*pos].opcode == OP_TYPE && noside == EVAL_NORMAL ? EVAL_AVOID_SIDE_EFFECTS : noside);
      if (noside == EVAL_SKIP) return skip_value();
      if (noside == EVAL_AVOID_SIDE_EFFECTS) return value_zero(int_type(), not_lval);
      // Type lengths are in bytes and 'size is in bits: with 8-bit bytes, a 4-byte object gives
      // 32.
      return int_value(TARGET_CHAR_BIT * static_cast<LONGEST>(TYPE_LENGTH(value_type(arg1))));
    case OP_ATR_TAG:
      arg1 = eval(nullptr, exp, pos, noside);
      if (noside == EVAL_SKIP) return skip_value();
      if (noside == EVAL_AVOID_SIDE_EFFECTS) return value_zero(ada_tag_type(arg1), not_lval);
      return ada_value_tag(arg1);
    // The reverse of 'pos: the type prefix, read at pc + 2, decides what the position is turned
    // into.
    case OP_ATR_VAL: {
      type* t = exp->elts[pc + 2].type;
      skip_subexp(exp, pos);
      arg1 = eval(nullptr, exp, pos, noside);
      if (noside == EVAL_SKIP) return skip_value();
      if (noside == EVAL_AVOID_SIDE_EFFECTS) return value_zero(t, not_lval);
      return value_val_atr(t, arg1);
    }

    case OP_VAR_VALUE: {
      symbol* sym = exp->elts[pc + 2].symbol;
      // Skipping comes before the check for an unresolved symbol, so an expression can be passed
      // over before its names are resolved.
      if (noside == EVAL_SKIP) {
        *pos += 3;
        return skip_value();
      }
      if (SYMBOL_DOMAIN(sym) == UNDEF_DOMAIN)
        error(_("Unexpected unresolved symbol, %s, during evaluation"), SYMBOL_PRINT_NAME(sym));
      // A type without a tag answers from its static description. A tagged object is read even in
      // this mode, since its actual type depends on the tag stored in it.
      if (noside == EVAL_AVOID_SIDE_EFFECTS && !ada_is_tagged_type(sym->type, 1)) {
        *pos += 3;
        return value_zero(to_static_fixed_type(static_unwrap_type(sym->type)), not_lval);
      }
      *pos -= 1;
      value* var = evaluate_subexp_standard(expect_type, exp, pos, EVAL_NORMAL);
      // The extent is checked before the value is unwrapped and given its fixed type, so an object
      // with an unusable size is stopped early.
      check_object_extent(var, SYMBOL_PRINT_NAME(sym));
      return ada_to_fixed_value(unwrap_value(var));
    }
    case OP_FUNCALL:
      *pos -= 1;
      return eval_funcall(exp, pos, noside);
    case STRUCTOP_STRUCT: {
      // The length of the field name, which is stored in the operator itself; the record is the
      // only operand and follows it.
      int tem = static_cast<int>(exp->elts[pc + 1].longconst);
      *pos += 3 + BYTES_TO_EXP_ELEM(tem + 1);
      arg1 = eval(nullptr, exp, pos, noside);
      if (noside == EVAL_SKIP) return skip_value();
      const char* field = &exp->elts[pc + 2].string[0];
      if (noside == EVAL_AVOID_SIDE_EFFECTS) {
        type* t1 = value_type(arg1);
        // A component may belong to the actual type of a tagged object and be absent from the
        // static one. Not finding it is therefore no error yet, and a void placeholder stands for
        // the unknown type.
        if (ada_is_tagged_type(t1, 1)) {
          type* t = ada_lookup_struct_elt_type(t1, field, 1, 1, nullptr);
          if (t == nullptr) return value_zero(builtin_type(current_dorvarch)->builtin_void, lval_memory);
          return value_zero(ada_aligned_type(t), lval_memory);
        }
        type* t = ada_lookup_struct_elt_type(t1, field, 1, 0, nullptr);
        return value_zero(ada_aligned_type(t), lval_memory);
      }
      value* component = ada_to_fixed_value(unwrap_value(ada_value_struct_elt(arg1, field, 0)));
      check_object_extent(component, nullptr);
      return component;
    }
    case OP_TYPE:
      *pos += 2;
      if (noside == EVAL_SKIP) return skip_value();
      // The value only carries the type, which is how 'size and type queries can take a type name
      // as an operand.
      if (noside == EVAL_AVOID_SIDE_EFFECTS) return allocate_value(exp->elts[pc + 1].type);
      error(_("Attempt to use a type name as an expression"));
    case OP_STRING: {
      int len = static_cast<int>(exp->elts[pc + 1].longconst);
      *pos += 3 + BYTES_TO_EXP_ELEM(len + 1);
      if (noside == EVAL_SKIP) return skip_value();
      // The literal's type has exactly LEN characters, so the copy below leaves out the
      // terminating null that is stored with the text.
      value* v = allocate_value(string_literal_type(len));
      memcpy(value_contents_raw(v), &exp->elts[pc + 2].string[0], static_cast<size_t>(len));
      return v;
    }
    case UNOP_CAST: {
      type* t = exp->elts[pc + 1].type;
      *pos += 2;
      // The target type is also the expected one, so a literal operand already arrives in that
      // type and the cast below leaves it as it is.
      arg1 = eval(t, exp, pos, noside);
      if (noside == EVAL_SKIP) return skip_value();
      return ada_value_cast(t, arg1, noside);
    }
    case UNOP_QUAL: {
      type* t = exp->elts[pc + 1].type;
      *pos += 2;
      // The type is passed down as the expected one, which is how a literal inside a qualification
      // gets it.
      return ada_evaluate_subexp(t, exp, pos, noside);
    }
    case UNOP_IND: {
      type* expect = expect_type;
      // The operand is the access value, while the expected type describes the result; a pointer
      // type is followed to its target before it is passed down.
      if (expect != nullptr && TYPE_CODE(expect) == TYPE_CODE_PTR) expect = ada_check_typedef(TYPE_TARGET_TYPE(expect));
      arg1 = eval(expect, exp, pos, noside);
      if (noside == EVAL_SKIP) return skip_value();
      type* t = ada_check_typedef(value_type(arg1));
      if (noside == EVAL_AVOID_SIDE_EFFECTS) {
        // A descriptor gives the array it describes, not the record. The value is lazy, so nothing
        // is read at the address 0 used as a placeholder.
        if (ada_is_array_descriptor_type(t)) {
          type* arr = ada_type_of_array(arg1, 0);
          if (arr == nullptr) error(_("Attempt to dereference null array pointer."));
          return value_at_lazy(arr, 0);
        }
        if (TYPE_CODE(t) == TYPE_CODE_PTR || TYPE_CODE(t) == TYPE_CODE_REF || TYPE_CODE(t) == TYPE_CODE_ARRAY) {
          type* target = ada_aligned_type(to_static_fixed_type(ada_check_typedef(TYPE_TARGET_TYPE(t))));
          check_size(target);
          return value_zero(target, lval_memory);
        }
        // An integer may be used as an address; what it points to is then taken to be an int.
        if (TYPE_CODE(t) == TYPE_CODE_INT) return value_zero(int_type(), lval_memory);
        error(_("Attempt to take contents of a non-pointer value."));
      }
      arg1 = ada_coerce_ref(arg1);
      // Dereferencing a descriptor gives the whole array as a simple one, with the bounds that the
      // descriptor holds.
      if (ada_is_array_descriptor_type(ada_check_typedef(value_type(arg1)))) return ada_coerce_to_simple_array(arg1);
      value* object = ada_value_ind(arg1);
      check_object_extent(object, nullptr);
      return object;
    }
    case TERNOP_SLICE:
      return eval_slice(exp, pos, noside);
    case OP_NAME: {
      int tem = static_cast<int>(exp->elts[pc + 1].longconst);
      *pos += 3 + BYTES_TO_EXP_ELEM(tem + 1);
      // A bare name has no value, so a real evaluation fails here with the name in the message;
      // the other modes only pass over it.
      if (noside == EVAL_NORMAL)
        error(_("Undefined name, ambiguous name, or renaming used in component association: %s."),
              &exp->elts[pc + 2].string[0]);
      return skip_value();
    }
    case OP_AGGREGATE:
    case OP_OTHERS:
    case OP_CHOICES:
    case OP_POSITIONAL:
    case OP_DISCRETE_RANGE: {
      // ada_assign_aggregate handles aggregates on the right of an assignment, so a real
      // evaluation that arrives here found one elsewhere. The inner parts occur only inside an
      // aggregate, hence the internal error for them.
      if (noside == EVAL_NORMAL) {
        if (op == ada_op(OP_AGGREGATE)) error(_("Aggregates only allowed on the right of an assignment"));
        internal_error(__FILE__, __LINE__, _("aggregate apparently mangled"));
      }
      int oplen, nargs;
      *pos = pc;
      ada_forward_operator_length(exp, pc, &oplen, &nargs);
      *pos += oplen;
      // The other modes still walk over every operand, so that the cursor ends past the whole
      // aggregate.
      for (int i = 0; i < nargs; i++) eval(nullptr, exp, pos, noside);
      return skip_value();
    }
    case BINOP_ASSIGN: {
      arg1 = eval(nullptr, exp, pos, noside);
      // Never written past the object that holds the target, whatever led to it.
      if (noside == EVAL_NORMAL) check_object_extent(arg1, nullptr);
      // The aggregate is recognized before it is evaluated, because it has no value of its own:
      // its components are stored into the target, and the cursor is handed over still on its
      // opcode.
      if (exp->elts[*pos].opcode == ada_op(OP_AGGREGATE)) {
        arg1 = ada_assign_aggregate(arg1, exp, pos, noside);
        if (noside == EVAL_SKIP || noside == EVAL_AVOID_SIDE_EFFECTS) return arg1;
        return ada_value_assign(arg1, arg1);
      }
      // A renaming the compiler writes as a reference is assigned through: the source
      // takes the type of the object referred to.
      type* target_type = value_type(arg1);
      if (TYPE_CODE(ada_check_typedef(target_type)) == TYPE_CODE_REF)
        target_type = TYPE_TARGET_TYPE(ada_check_typedef(target_type));
      // The target's type is expected on the right, so that a literal is converted to it.
      arg2 = eval(target_type, exp, pos, noside);
      // The right side has been walked over by now, so the cursor is correct, but nothing is
      // written in these modes.
      if (noside == EVAL_SKIP || noside == EVAL_AVOID_SIDE_EFFECTS) return arg1;
      // A fixed-point target accepts any number, rescaled to its type. A fixed-point source for
      // another kind of target is refused, and the remaining cases only need their array types
      // adjusted.
      if (ada_is_fixed_point_type(target_type))
        arg2 = cast_to_fixed(target_type, arg2);
      else if (ada_is_fixed_point_type(value_type(arg2)))
        error(_("Fixed-point values must be assigned to fixed-point variables"));
      else
        arg2 = coerce_for_assign(target_type, arg2);
      return ada_value_assign(arg1, arg2);
    }
  }
}

value* ada_value_binop(value* arg1, value* arg2, exp_opcode op) {
  arg1 = ada_coerce_ref(arg1);
  arg2 = ada_coerce_ref(arg2);
  type* type1 = base_type(ada_check_typedef(value_type(arg1)));
  type* type2 = base_type(ada_check_typedef(value_type(arg2)));
  // Only division and remainders of two integers need Ada's rules; reals and the other operators
  // go to the general function.
  if (TYPE_CODE(type1) != TYPE_CODE_INT || TYPE_CODE(type2) != TYPE_CODE_INT ||
      (op != BINOP_DIV && op != BINOP_REM && op != BINOP_MOD))
    return value_binop(arg1, arg2, op);
  LONGEST q = value_as_long(arg2);
  // Checked here so that the message names the operator, and so that the host never divides by
  // zero.
  if (q == 0) error(_("second operand of %s must not be zero."), op_string(op));
  if (TYPE_UNSIGNED(type1) || op == BINOP_MOD) return value_binop(arg1, arg2, op);
  LONGEST p = value_as_long(arg1);
  LONGEST v;
  if (op == BINOP_DIV) {
    // Division truncates toward zero: -7 / 2 gives -3. Dividing the most negative number by -1
    // would overflow on the host, so that divisor negates in unsigned arithmetic, which wraps
    // instead.
    v = q == -1 ? static_cast<LONGEST>(0ULL - static_cast<ULONGEST>(p)) : p / q;
  } else {
    // Any number leaves 0 when divided by -1; the shortcut avoids the same overflow on the host.
    v = q == -1 ? 0 : p % q;
    if (static_cast<LONGEST>(static_cast<ULONGEST>(v) * static_cast<ULONGEST>(p)) < 0) v -= q;
  }
  // The result has the base type of the first operand, so it is not limited to the subrange the
  // operand was declared with.
  value* val = allocate_value(type1);
  store_signed_integer(value_contents_raw(val), TYPE_LENGTH(value_type(val)), v);
  return val;
}

// If either side is an array, both must be. Their bounds play no part: arrays indexed 1 .. 3 and 5
// .. 7 are equal when their contents have the same length and the same bytes.
int ada_value_equal(value* arg1, value* arg2) {
  if (!ada_is_direct_array_type(value_type(arg1)) && !ada_is_direct_array_type(value_type(arg2)))
    return value_equal(arg1, arg2);
  arg1 = ada_coerce_to_simple_array(ada_coerce_ref(arg1));
  arg2 = ada_coerce_to_simple_array(ada_coerce_ref(arg2));
  if (TYPE_CODE(ada_check_typedef(value_type(arg1))) != TYPE_CODE_ARRAY ||
      TYPE_CODE(ada_check_typedef(value_type(arg2))) != TYPE_CODE_ARRAY)
    error(_("Attempt to compare array with non-array"));
  int len = TYPE_LENGTH(value_type(arg1));
  // The lengths are compared first, so memcmp never reads past the shorter array.
  return len == TYPE_LENGTH(value_type(arg2)) && memcmp(value_contents(arg1), value_contents(arg2), len) == 0;
}

// A value already of the target type is returned as it is. Conversions to or from fixed point go
// through the number the stored integer stands for, since a plain cast would take the scaled
// integer itself.
value* ada_value_cast(type* t, value* arg2, enum noside) {
  if (ada_check_typedef(value_type(arg2)) == ada_check_typedef(t)) return arg2;
  if (ada_is_fixed_point_type(t)) return cast_to_fixed(t, arg2);
  if (ada_is_fixed_point_type(value_type(arg2))) return value_cast(t, cast_from_fixed_to_double(arg2));
  return value_cast(t, arg2);
}

value* cast_to_fixed(type* t, value* arg) {
  if (value_type(arg) == t) return arg;
  LONGEST val;
  // Between two fixed-point types the stored integer is turned into the real number it represents
  // and then scaled for the new type. Other numbers are cast to double first.
  if (ada_is_fixed_point_type(value_type(arg)))
    val = ada_float_to_fixed(t, ada_fixed_to_float(value_type(arg), value_as_long(arg)));
  else
    val = ada_float_to_fixed(t, value_as_double(value_cast(builtin_type(current_dorvarch)->builtin_double, arg)));
  return value_from_longest(t, val);
}

value* cast_from_fixed_to_double(value* arg) {
  long double val = ada_fixed_to_float(value_type(arg), value_as_long(arg));
  return value_from_double(builtin_type(current_dorvarch)->builtin_double, val);
}

// Fits the source of an assignment to an array target: a pointer is followed to the array, and an
// array of the same length in bytes takes the target's type, so a slice indexed 5 .. 7 can be
// assigned to an array indexed 1 .. 3. Other values pass unchanged.
value* coerce_for_assign(type* t, value* val) {
  type* type2 = value_type(val);
  if (t == type2) return val;
  type2 = ada_check_typedef(type2);
  t = ada_check_typedef(t);
  if (TYPE_CODE(type2) == TYPE_CODE_PTR && TYPE_CODE(t) == TYPE_CODE_ARRAY) {
    val = ada_value_ind(val);
    type2 = value_type(val);
  }
  if (TYPE_CODE(type2) == TYPE_CODE_ARRAY && TYPE_CODE(t) == TYPE_CODE_ARRAY) {
    if (TYPE_LENGTH(type2) != TYPE_LENGTH(t)) error(_("Incompatible types in assignment"));
    // This changes the type of the value itself, not of a copy, so the caller's value is
    // relabelled too.
    deprecated_set_value_type(val, t);
  }
  return val;
}

// For an enumeration the position is the index of the literal, not its stored value: with literals
// stored as 1, 5 and 9, the value 5 has position 1. Other discrete values are their own position.
LONGEST pos_atr(value* arg) {
  type* t = value_type(arg);
  if (!discrete_type_p(t)) error(_("'POS only defined on discrete types"));
  if (TYPE_CODE(t) == TYPE_CODE_ENUM) {
    LONGEST v = value_as_long(arg);
    for (int i = 0; i < TYPE_NFIELDS(t); i++)
      if (v == TYPE_FIELD_BITPOS(t, i)) return i;
    // A stored value that matches no literal, as an uninitialized variable may hold, has no
    // position.
    error(_("enumeration value is invalid: can't find 'POS"));
  }
  return value_as_long(arg);
}

value* value_pos_atr(value* arg) { return int_value(pos_atr(arg)); }

value* value_val_atr(type* t, value* arg) {
  if (!discrete_type_p(t)) error(_("'VAL only defined on discrete types"));
  if (!integer_type_p(value_type(arg))) error(_("'VAL requires integral argument"));
  if (TYPE_CODE(t) == TYPE_CODE_ENUM) {
    LONGEST pos = value_as_long(arg);
    // Positions run from 0 to one less than the number of literals; the check keeps the lookup
    // below within the type's fields.
    if (pos < 0 || pos >= TYPE_NFIELDS(t)) error(_("argument to 'VAL out of range"));
    // The inverse of pos_atr: with literals stored as 1, 5 and 9, position 1 gives the value 5.
    return value_from_longest(t, TYPE_FIELD_BITPOS(t, pos));
  }
  return value_from_longest(t, value_as_long(arg));
}
