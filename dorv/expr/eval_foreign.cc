// The operators that only the Fortran and Objective-C grammars write: a Fortran name with
// a parenthesised list (a call, a subscript of a column-major array, a substring), Fortran
// sub-array ranges and complex literals, and Objective-C's self, selectors, string
// objects and message calls.
#include <cstring>
#include <string>
#include <vector>

#include "dorv/arch/registry.h"
#include "dorv/errors/errors.h"
#include "dorv/expr/eval.h"
#include "dorv/expr/expression.h"
#include "dorv/objc/objc_lang.h"
#include "dorv/objfiles/minsyms.h"
#include "dorv/infrun/infrun.h"
#include "dorv/print/valprint.h"
#include "dorv/symtab/block.h"
#include "dorv/symtab/symtab.h"
#include "dorv/types/dorvtypes.h"
#include "dorv/text/utils.h"
#include "dorv/expr/foreign.h"
#include "dorv/value/members.h"
#include "dorv/value/valarith.h"
#include "dorv/value/valops.h"
#include "dorv/value/value.h"

namespace {

// Both array functions below refuse a larger nargs before they fill their fixed-size local arrays,
// so raising this limit needs no other change in them.
constexpr int kMaxFortranDims = 7;

const builtin_type_set* bt() { return builtin_type(current_dorvarch); }
// For groups whose inline text length follows the opcode directly. It counts the text without its
// terminating NUL, which is why the callers size the text as len + 1.
int inline_length(expression* exp, int pc) { return longest_to_int(exp->elts[pc + 1].longconst); }

// Evaluating with EVAL_SKIP is what moves *pos over an operand of unknown size. The count must
// match what the expression holds, or the next read takes the middle of a group for an opcode.
void skip_operands(expression* exp, int* pos, int count) {
  for (int i = 0; i < count; i++) evaluate_subexp(nullptr, exp, pos, EVAL_SKIP);
}

// arr(i, j, ...) with the first subscript varying fastest.
value* fortran_subscript(value* array, expression* exp, int* pos, int nargs, enum noside noside) {
  if (nargs > kMaxFortranDims) error(_("Too many subscripts for F77 (%d Max)"), kMaxFortranDims);
  // Typedefs are resolved first because calc_f77_array_dims tests the type code of the type it is
  // given.
  type* t = check_typedef(value_type(array));
  if (nargs != calc_f77_array_dims(t)) error(_("Wrong number of subscripts"));
  LONGEST subscripts[kMaxFortranDims];
  // Subscripts are evaluated in source order, which also leaves *pos past the whole list before a
  // bound is fetched.
  for (int i = 0; i < nargs; i++) subscripts[i] = value_as_long(evaluate_subexp_with_coercion(exp, pos, noside));
  if (noside == EVAL_SKIP) return skip_placeholder();
  LONGEST sizes[kMaxFortranDims], offsets[kMaxFortranDims];
  type* inner = t;
  // Walks from the outermost type inwards, filling the arrays from the back. For a(0:4, 1:3) and
  // a(2, 3), the first pass gives sizes[1] = 3 and offsets[1] = 2, the second sizes[0] = 5 and
  // offsets[0] = 2.
  for (int i = 0; i < nargs; i++) {
    int upper, lower;
    if (f77_get_dynamic_upperbound(inner, &upper) == BOUND_FETCH_ERROR) error(_("Cannot obtain dynamic upper bound"));
    if (f77_get_dynamic_lowerbound(inner, &lower) == BOUND_FETCH_ERROR) error(_("Cannot obtain dynamic lower bound"));
    // The outermost array type is the last subscript's dimension.
    sizes[nargs - 1 - i] = static_cast<LONGEST>(upper) - lower + 1;
    offsets[nargs - 1 - i] = subscripts[nargs - 1 - i] - lower;
    // The last pass does not descend, so inner ends as the innermost array type and its target is
    // the element type.
    if (i < nargs - 1) inner = check_typedef(TYPE_TARGET_TYPE(inner));
  }
  LONGEST offset = offsets[nargs - 1];
  // Folds the zero-based offsets from the slowest dimension to the fastest. With the numbers
  // above, offset starts at 2 and becomes 5 * 2 + 2 = 12, the thirteenth element in memory. The
  // size of the last dimension takes no part.
  for (int k = nargs - 1; k >= 1; k--) offset = sizes[k - 1] * offset + offsets[k - 1];
  // A type query stops here with a zero of the element type, marked with the lval kind of the
  // array, and no element is fetched.
  if (noside == EVAL_AVOID_SIDE_EFFECTS) return value_zero(TYPE_TARGET_TYPE(inner), VALUE_LVAL(array));
  // Retyping the value as its innermost, one-dimensional array makes the pointer arithmetic below
  // step by elements instead of whole columns. The change is made on the caller's value itself,
  // not on a copy.
  deprecated_set_value_type(array, inner);
  value* first = value_coerce_array(array);
  return value_ind(value_add(first, value_from_longest(builtin_f_type(current_dorvarch)->builtin_integer, offset)));
}

// arr(lo:hi, j, ...): the slice lo..hi of the column that the other subscripts select.
// The range group comes first in the vector; its bounds are read once the column is
// known, since a defaulted bound is the column's own.
value* fortran_column_slice(value* array, expression* exp, int* pos, int nargs, enum noside noside) {
  if (nargs > kMaxFortranDims) error(_("Too many subscripts for F77 (%d Max)"), kMaxFortranDims);
  type* t = check_typedef(value_type(array));
  if (nargs != calc_f77_array_dims(t)) error(_("Wrong number of subscripts"));
  // Kept so that the range can be evaluated after the other subscripts, although it is stored
  // before them.
  int range_pos = *pos;
  int range_kind = longest_to_int(exp->elts[*pos + 1].longconst);
  *pos += 3;
  // Kind 3 stores both bounds, kind 0 stores none, and kinds 1 and 2 store one. The skip evaluates
  // nothing for effect, so a bound with side effects still runs just once, in value_f90_subarray.
  skip_operands(exp, pos, range_kind == 3 ? 2 : range_kind == 0 ? 0 : 1);
  LONGEST subscripts[kMaxFortranDims];
  // Starts at 1 because the range takes the place of the first subscript. subscripts[0] stays
  // unset, and the loop below stops before reading it.
  for (int i = 1; i < nargs; i++) subscripts[i] = value_as_long(evaluate_subexp_with_coercion(exp, pos, noside));
  if (noside == EVAL_SKIP) return skip_placeholder();
  // The outermost array type is the last subscript's dimension.
  value* column = array;
  // Each pass takes off the outermost dimension. For a(2:3, 4) the only pass applies subscript 4,
  // which leaves the one-dimensional fourth column (with a lower bound of 1) for the range to cut.
  for (int k = nargs - 1; k >= 1; k--) {
    int lower;
    if (f77_get_dynamic_lowerbound(check_typedef(value_type(column)), &lower) == BOUND_FETCH_ERROR)
      error(_("Cannot obtain dynamic lower bound"));
    column = value_subscripted_rvalue(
        column, value_from_longest(builtin_f_type(current_dorvarch)->builtin_integer, subscripts[k]), lower);
  }
  // *pos is past every subscript here. It goes back to the range group for value_f90_subarray and
  // is then restored, because that function leaves it just after the bounds.
  int end = *pos;
  *pos = range_pos;
  value* slice = value_f90_subarray(column, exp, pos, noside);
  *pos = end;
  return slice;
}

// pc is the index of the opcode and *pos is one past it on entry. The callee is evaluated first
// because its type decides whether the list is a set of subscripts, a substring or call arguments.
value* call_or_subscript(expression* exp, int* pos, int pc, enum noside noside) {
  int nargs = longest_to_int(exp->elts[pc + 1].longconst);
  (*pos) += 2;
  value* callee = evaluate_subexp_with_coercion(exp, pos, noside);
  if (noside == EVAL_SKIP) {
    // The callee was already passed by the evaluation above, so only the listed operands remain.
    skip_operands(exp, pos, nargs);
    return skip_placeholder();
  }
  type* t = check_typedef(value_type(callee));
  if (TYPE_CODE(t) == TYPE_CODE_PTR) {
    // Fortran passes its arguments by reference.
    type* target = check_typedef(TYPE_TARGET_TYPE(t));
    // Only pointers to something that can take a list are followed. Any other pointer keeps its
    // type and reaches the TYPE_CODE_PTR case below.
    if (TYPE_CODE(target) == TYPE_CODE_ARRAY || TYPE_CODE(target) == TYPE_CODE_STRING ||
        TYPE_CODE(target) == TYPE_CODE_FUNC) {
      callee = value_ind(callee);
      t = check_typedef(value_type(callee));
    }
  }
  switch (TYPE_CODE(t)) {
    case TYPE_CODE_ARRAY:
      // The opcode of the first operand is inspected without moving *pos, since value_f90_subarray
      // and fortran_column_slice both expect to start on the range group itself.
      if (exp->elts[*pos].opcode == OP_F90_RANGE)
        return nargs == 1 ? value_f90_subarray(callee, exp, pos, noside)
                          : fortran_column_slice(callee, exp, pos, nargs, noside);
      return fortran_subscript(callee, exp, pos, nargs, noside);
    case TYPE_CODE_STRING: {
      // s(2:4) takes this path and gives a slice, while s(3) falls through to a plain subscript.
      if (exp->elts[*pos].opcode == OP_F90_RANGE) return value_f90_subarray(callee, exp, pos, noside);
      value* index = evaluate_subexp_with_coercion(exp, pos, noside);
      return value_subscript(callee, index);
    }
    case TYPE_CODE_PTR:
    case TYPE_CODE_FUNC: {
      std::vector<value*> argv(nargs + 2);
      argv[0] = callee;
      // Arguments are evaluated even for a type query, which keeps *pos right for whatever follows
      // the call.
      for (int i = 0; i < nargs; i++) argv[i + 1] = evaluate_subexp_with_coercion(exp, pos, noside);
      if (noside == EVAL_AVOID_SIDE_EFFECTS) {
        type* f = t;
        // A callee that is still a pointer is followed once to reach the function type, whose
        // target is the return type.
        if (TYPE_CODE(f) == TYPE_CODE_PTR) f = check_typedef(TYPE_TARGET_TYPE(f));
        if (TYPE_TARGET_TYPE(f) != nullptr) return allocate_value(TYPE_TARGET_TYPE(f));
        error(_("Expression of type other than \"Function returning ...\" used as function"));
      }
      return call_function_by_hand(argv[0], nargs, argv.data() + 1);
    }
    default: error(_("Cannot perform substring on this type"));
  }
}

// Objective-C: a selector's name NUL-terminated in place.
value* selector(expression* exp, int* pos, int pc, enum noside noside) {
  int len = inline_length(exp, pc);
  (*pos) += 3 + BYTES_TO_EXP_ELEM(len + 1);
  // *pos has already moved past the text, so a skipped selector leaves the position where an
  // evaluated one does.
  if (noside == EVAL_SKIP) return skip_placeholder();
  char* name = &exp->elts[pc + 2].string[0];
  // The group reserves len + 1 bytes, so index len lies inside it. The byte is written only when
  // it is not already NUL.
  if (name[len] != '\0') name[len] = '\0';
  return value_from_pointer(lookup_pointer_type(bt()->builtin_void), lookup_child_selector(name));
}

value* nsstring(expression* exp, int* pos, int pc, enum noside noside) {
  int len = inline_length(exp, pc);
  (*pos) += 3 + BYTES_TO_EXP_ELEM(len + 1);
  if (noside == EVAL_SKIP) return skip_placeholder();
  // The length handed over includes the terminating NUL.
  value* v = value_nsstring(&exp->elts[pc + 2].string[0], len + 1);
  if (v == nullptr) error(_("evaluation of this expression requires the target program to be active"));
  return v;
}

// Set once a program whose Objective-C runtime dispatches through a lookup function
// ("objc_msg_lookup") has been seen.
int objc_lookup_runtime = 0;

// Tries the name a first and b only when a yields 0, and raises the message when both do. Callers
// can therefore rely on a nonzero selector.
CORE_ADDR first_selector(const char* a, const char* b, const char* message) {
  CORE_ADDR sel = lookup_child_selector(a);
  if (sel == 0) sel = lookup_child_selector(b);
  if (sel == 0) error("%s", message);
  return sel;
}

// Calls the dispatch function with the receiver and two selectors; with a lookup runtime
// the function it returns is then called the same way.
value* dispatch(value* function, value* receiver, CORE_ADDR sel1, CORE_ADDR sel2) {
  // The arguments amount to [receiver sel1: sel2], for example asking the receiver whether it
  // responds to sel. Selectors travel as long values.
  value* args[3] = {receiver, value_from_longest(bt()->builtin_long, static_cast<LONGEST>(sel1)),
                    value_from_longest(bt()->builtin_long, static_cast<LONGEST>(sel2))};
  value* answer = call_function_by_hand(function, 3, args);
  // This second call needs the first answer to be typed as a pointer to a function, which
  // message_call arranges by retyping the lookup function.
  if (objc_lookup_runtime) answer = call_function_by_hand(answer, 3, args);
  return answer;
}

// The steps run in a fixed order: evaluate the receiver, pick the dispatch functions, ask whether
// the receiver responds, find the method's address and from it its symbol, choose the dispatch
// variant from the return type, and only then evaluate the arguments and call.
value* message_call(type* expect_type, expression* exp, int* pos, int pc, enum noside noside) {
  CORE_ADDR sel = static_cast<CORE_ADDR>(exp->elts[pc + 1].longconst);
  int nargs = longest_to_int(exp->elts[pc + 2].longconst);
  (*pos) += 3;
  if (noside == EVAL_SKIP) {
    skip_operands(exp, pos, 1 + nargs);
    return skip_placeholder();
  }
  type* void_pointer = lookup_pointer_type(bt()->builtin_void);
  // A type query makes no call into the program: a zero of the expected type, else long.
  if (noside == EVAL_AVOID_SIDE_EFFECTS) {
    // The receiver counts as one operand besides the nargs arguments.
    skip_operands(exp, pos, 1 + nargs);
    return value_zero(expect_type != nullptr ? expect_type : bt()->builtin_long, not_lval);
  }
  value* receiver = evaluate_subexp(void_pointer, exp, pos, noside);
  if (value_as_long(receiver) == 0) {
    // A message to nil answers 0.
    skip_operands(exp, pos, nargs);
    // The arguments are skipped rather than evaluated, so their side effects do not happen. The
    // zero is a long whatever type was expected.
    return value_from_longest(bt()->builtin_long, 0);
  }
  if (lookup_minimal_symbol("objc_msg_lookup", nullptr, nullptr) != nullptr) objc_lookup_runtime = 1;
  value *msg_send, *msg_send_stret;
  if (objc_lookup_runtime) {
    // Describes a function that returns a pointer to a function returning void *, so that the
    // lookup's answer can itself be called.
    type* returns_fn = lookup_pointer_type(lookup_function_type(
        lookup_pointer_type(lookup_function_type(void_pointer))));
    msg_send = find_function_in_inferior("objc_msg_lookup");
    deprecated_set_value_type(msg_send, returns_fn);
    // The lookup function serves both kinds of return, so the struct_return choice below makes no
    // difference with such a runtime.
    msg_send_stret = msg_send;
  } else {
    msg_send = find_function_in_inferior("objc_msgSend");
    msg_send_stret = find_function_in_inferior("objc_msgSend_stret");
  }
  CORE_ADDR responds = first_selector("respondsToSelector:", "respondsTo:",
                                      _("no 'respondsTo:' or 'respondsToSelector:' method"));
  CORE_ADDR method_for = first_selector("methodForSelector:", "methodFor:",
                                        _("no 'methodFor:' or 'methodForSelector:' method"));
  // Asked before the method's address is requested, so an unknown message ends in this error
  // instead of a call.
  if (value_as_long(dispatch(msg_send, receiver, responds, sel)) == 0)
    error(_("Target does not respond to this message selector."));
  CORE_ADDR address = value_as_address(dispatch(msg_send, receiver, method_for, sel));
  value* method = nullptr;
  if (address != 0) {
    // Without a symbol at that address method stays null, and the call goes ahead without the
    // method's own type.
    if (symbol* sym = find_pc_function(address)) method = value_of_variable(sym, nullptr);
  }
  bool struct_return = false;
  if (method != nullptr) {
    type* return_type = TYPE_TARGET_TYPE(check_typedef(value_type(method)));
    // A method symbol with no usable return type falls back on the type the caller expects.
    if (return_type == nullptr || TYPE_CODE(return_type) == TYPE_CODE_ERROR) return_type = expect_type;
    struct_return = return_type != nullptr && using_struct_return(return_type);
  } else if (expect_type != nullptr) {
    struct_return = using_struct_return(check_typedef(expect_type));
  }
  value* called;
  if (method != nullptr) {
    if (TYPE_CODE(check_typedef(value_type(method))) != TYPE_CODE_FUNC)
      error(_("method address has symbol information with non-function type; skipping"));
    // The copy has the method's type but the address of the dispatch function: the call goes
    // through the runtime while its arguments and result are handled by the method's signature.
    called = value_copy(method);
    VALUE_ADDRESS(called) = value_as_address(value_addr(struct_return ? msg_send_stret : msg_send));
  } else {
    called = struct_return ? msg_send_stret : msg_send;
  }
  std::vector<value*> args(nargs + 2);
  args[0] = receiver;
  // The receiver and the selector always come first, so the written arguments start at args[2].
  args[1] = value_from_longest(bt()->builtin_long, static_cast<LONGEST>(sel));
  for (int i = 0; i < nargs; i++) args[i + 2] = evaluate_subexp_with_coercion(exp, pos, noside);
  if (objc_lookup_runtime && method != nullptr) {
    // The lookup returns the method's implementation, which is then called.
    value* lookup = value_copy(called);
    // The dispatch function is described as returning a pointer to a function of the method's
    // type, so the implementation it returns carries the right signature into the final call.
    deprecated_set_value_type(lookup, lookup_function_type(lookup_pointer_type(value_type(called))));
    called = call_function_by_hand(lookup, nargs + 2, args.data());
  }
  return call_function_by_hand(called, nargs + 2, args.data());
}

}  // namespace

// Counts nested array types: an array of arrays of integers starts at 1, finds one array target
// and gives 2. The type passed in must already be free of typedefs, while inner ones are resolved
// on the way.
int calc_f77_array_dims(type* array_type) {
  if (TYPE_CODE(array_type) != TYPE_CODE_ARRAY) error(_("Can't get dimensions for a non-array type"));
  int ndimen = 1;
  type* tmp = array_type;
  for (int depth = 0; (tmp = TYPE_TARGET_TYPE(tmp)) != nullptr && TYPE_CODE(check_typedef(tmp)) == TYPE_CODE_ARRAY;
       depth++) {
    // Ends the walk on a chain of types that leads back to itself.
    if (depth > 1000) error(_("Value nesting exceeds 1000 levels."));
    tmp = check_typedef(tmp);
    ndimen++;
  }
  return ndimen;
}

// Unlike the functions that receive pc, this one expects *pos on the range opcode itself. On
// return *pos is past whichever bounds were stored.
value* value_f90_subarray(value* array, expression* exp, int* pos, enum noside noside) {
  int pc = (*pos)++;
  int range_type = longest_to_int(exp->elts[pc + 1].longconst);
  (*pos) += 2;
  type* index_type = TYPE_INDEX_TYPE(check_typedef(value_type(array)));
  LONGEST low = TYPE_LOW_BOUND(index_type), high = TYPE_HIGH_BOUND(index_type);
  // 0 defaults both bounds, 1 the low one, 2 the high one, 3 none.
  if (range_type == 2 || range_type == 3) low = value_as_long(evaluate_subexp(nullptr, exp, pos, noside));
  if (range_type == 1 || range_type == 3) high = value_as_long(evaluate_subexp(nullptr, exp, pos, noside));
  if (noside == EVAL_SKIP) return skip_placeholder();
  // The last argument is a count: 2:4 gives 4 - 2 + 1 = 3 elements starting at 2.
  return value_slice(array, static_cast<int>(low), static_cast<int>(high - low + 1));
}

// Expects pc on the opcode and *pos one past it. Every case has to leave *pos after its whole
// group and operands, also when skipping.
value* evaluate_foreign_operator(type* expect_type, expression* exp, int* pos, int pc, enum noside noside) {
  switch (exp->elts[pc].opcode) {
    case OP_F77_CALL_OR_SUBSCRIPT: return call_or_subscript(exp, pos, pc, noside);
    case OP_COMPLEX: {
      // This operator has no inline data to step over, so its real part starts right at *pos and
      // its imaginary part follows.
      value* re = evaluate_subexp(nullptr, exp, pos, noside);
      value* im = evaluate_subexp(nullptr, exp, pos, noside);
      return value_literal_complex(re, im, builtin_f_type(current_dorvarch)->builtin_complex_s16);
    }
    case OP_OBJC_SELF:
      (*pos) += 1;
      return value_of_local("self", 1);
    case OP_OBJC_SELECTOR: return selector(exp, pos, pc, noside);
    case OP_OBJC_NSSTRING: return nsstring(exp, pos, pc, noside);
    case OP_OBJC_MSGCALL: return message_call(expect_type, exp, pos, pc, noside);
    default: error(_("DORV does not (yet) know how to evaluate that kind of expression"));
  }
}
