// The expression evaluator: a walk over the prefix vector that consumes exactly one
// subexpression per call in each of its three modes (normal, skip, types only), and the
// parse_and_eval family built on it.
#include "dorv/expr/eval.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "dorv/arch/registry.h"
#include "dorv/arch/user_regs.h"
#include "dorv/cplus/cp_namespace.h"
#include "dorv/errors/errors.h"
#include "dorv/errors/exceptions.h"
#include "dorv/expr/aggregate.h"
#include "dorv/expr/expression.h"
#include "dorv/expr/foreign.h"
#include "dorv/frame/frame.h"
#include "dorv/frame/frame_block.h"
#include "dorv/lang/language.h"
#include "dorv/print/c_print.h"
#include "dorv/expr/parse.h"
#include "dorv/print/valprint.h"
#include "dorv/symtab/block.h"
#include "dorv/symtab/symtab.h"
#include "dorv/types/cp_abi.h"
#include "dorv/types/dorvtypes.h"
#include "dorv/text/utils.h"
#include "dorv/value/findvar.h"
#include "dorv/value/members.h"
#include "dorv/value/regcache.h"
#include "dorv/value/valarith.h"
#include "dorv/value/valops.h"
#include "dorv/value/value.h"

namespace {

// Looked up on each call, so the types follow a change of current_dorvarch.
const builtin_type_set* bt() { return builtin_type(current_dorvarch); }

// Reads the length stored in the element after pc. Groups that hold a type before the length, such
// as OP_SCOPE, pass pc + 1 and so read elts[pc + 2].
int inline_length(expression* exp, int pc) { return longest_to_int(exp->elts[pc + 1].longconst); }

// Steps over the inline name of a group at pc (len, chars, len, opcode).
void step_over_string(int* pos, int len) { *pos += 3 + BYTES_TO_EXP_ELEM(len + 1); }

// The frame a variable is read in: with a block, the innermost frame running that block;
// without one, the selected frame.
frame_info* frame_for(const block* b, symbol* sym) {
  // A null frame is a valid answer here: such a symbol can be read while no frame is selected, so
  // this test has to come before the errors below.
  if (!symbol_read_needs_frame(sym)) return nullptr;
  if (b == nullptr) {
    frame_info* frame = deprecated_safe_get_selected_frame();
    if (frame == nullptr) error(_("No frame selected."));
    return frame;
  }
  frame_info* frame = block_innermost_frame(b);
  if (frame != nullptr) return frame;
  // Both ways on from here throw; the function's name, when there is one, only makes the message
  // more precise.
  symbol* function = block_function(b);
  if (function != nullptr && SYMBOL_PRINT_NAME(function) != nullptr)
    error(_("No frame is currently executing in block %s."), SYMBOL_PRINT_NAME(function));
  error(_("No frame is currently executing in specified block"));
}

// The address of an evaluated operand, or in a type query a zero pointer of its type.
value* address_of(value* x, enum noside noside) {
  // Stepping over an operand takes no address of the placeholder.
  if (noside == EVAL_SKIP) return x;
  // A query wants only the pointer type, so no address is computed. The operand still has to be an
  // lvalue here, so that taking the address of a plain number fails in a query as well.
  if (noside == EVAL_AVOID_SIDE_EFFECTS) {
    type* t = check_typedef(value_type(x));
    if (VALUE_LVAL(x) == lval_memory) return value_zero(lookup_pointer_type(value_type(x)), not_lval);
    if (TYPE_CODE(t) == TYPE_CODE_REF) return value_zero(lookup_pointer_type(TYPE_TARGET_TYPE(t)), not_lval);
    error(_("Attempt to take address of non-lval"));
  }
  return value_addr(x);
}

// Any nonzero truth value is reduced to 1 before it is stored in the language's boolean type.
value* bool_value(int truth) { return value_from_longest(lang_bool_type(), truth != 0); }

}  // namespace

// Stands in for the result of a skipped subexpression. It is a nonzero integer so that callers
// which go on to convert or test it, such as the slice and conditional cases, work without a
// special path for skipping.
value* skip_placeholder() { return value_from_longest(bt()->builtin_long, 1); }

// Reads a variable in the frame that frame_for picks for its block. It does not return null: a
// missing frame throws in frame_for, and a variable without a known address throws here.
value* value_of_variable(symbol* var, const block* b) {
  value* val = read_var_value(var, frame_for(b, var));
  if (val == nullptr) error(_("Address of symbol \"%s\" is unknown."), SYMBOL_PRINT_NAME(var));
  return val;
}

// Evaluates the subexpression that starts at *pos and leaves *pos just past it. The operators come
// from the expression's own language, not from current_language. Operands are evaluated through
// this function again, so the nesting check is made at each level. expect_type may be null; it is
// a hint that gives operands such as brace lists their shape.
value* evaluate_subexp(type* expect_type, expression* exp, int* pos, enum noside noside) {
  check_expression_nesting();
  value* result = exp->language_defn->la_exp_desc->evaluate_exp(expect_type, exp, pos, noside);
  // The operators refuse a value the program no longer holds, but a type query needs only
  // its type: it goes on with a zero of that type.
  if (noside == EVAL_AVOID_SIDE_EFFECTS && result != nullptr && value_optimized_out(result))
    return value_zero(value_type(result), not_lval);
  return result;
}

// The root operator is element 0 because the vector is in prefix order. The position is local to
// the call, so the same expression can be evaluated more than once.
value* evaluate_expression(expression* exp) {
  int pc = 0;
  return evaluate_subexp(nullptr, exp, &pc, EVAL_NORMAL);
}

// Makes the same walk as evaluate_expression with side effects off; an assignment, for example,
// gives its left operand and stores nothing. Callers should use the type of the result, since its
// contents may be just zeros.
value* evaluate_type(expression* exp) {
  int pc = 0;
  return evaluate_subexp(nullptr, exp, &pc, EVAL_AVOID_SIDE_EFFECTS);
}

// Evaluates an operand that may decay. In the C family an array variable becomes a pointer to its
// first element, so with int a[10] the sum a + 1 is pointer arithmetic on an int pointer. Other
// operands, including arrays that are not plain variables, are evaluated as usual.
value* evaluate_subexp_with_coercion(expression* exp, int* pos, enum noside noside) {
  int pc = *pos;
  if (exp->elts[pc].opcode == OP_VAR_VALUE) {
    symbol* var = exp->elts[pc + 2].symbol;
    type* t = check_typedef(var->type);
    enum language lang = current_language->la_language;
    if (TYPE_CODE(t) == TYPE_CODE_ARRAY && (lang == language_c || lang == language_cplus || lang == language_objc)) {
      *pos += 4;
      // The block stored next to the symbol selects the frame, so a variable of an outer function
      // is located in that function's frame.
      value* val = locate_var_value(var, frame_for(exp->elts[pc + 1].block, var));
      return value_cast(lookup_pointer_type(TYPE_TARGET_TYPE(t)), val);
    }
  }
  return evaluate_subexp(nullptr, exp, pos, noside);
}

// Evaluates the operand of an address-of operator, avoiding a read of the object where the
// operand's form already gives the address. On entry *pos is at the operand's opcode, not past it
// as in the cases of evaluate_subexp_standard, so each step counts one element more: 4 instead of
// 3 for OP_VAR_VALUE.
value* evaluate_subexp_for_address(expression* exp, int* pos, enum noside noside) {
  int pc = *pos;
  exp_opcode op = exp->elts[pc].opcode;
  switch (op) {
    case UNOP_IND: {
      (*pos)++;
      value* x = evaluate_subexp(nullptr, exp, pos, noside);
      // The address of *p is p itself, so the built-in operator is not applied at all. An
      // overloaded one has to be called, and the address is then taken of what it returns.
      if (!unop_user_defined_p(op, x)) return x;
      return address_of(value_x_unop(x, op, noside), noside);
    }
    case UNOP_MEMVAL: {
      (*pos) += 3;
      // The operand is already the address of the object, so a cast to the right pointer type is
      // enough and the memory there is not read.
      return value_cast(lookup_pointer_type(exp->elts[pc + 1].type), evaluate_subexp(nullptr, exp, pos, noside));
    }
    case OP_VAR_VALUE: {
      symbol* var = exp->elts[pc + 2].symbol;
      // A reference variable leaves the switch with *pos untouched, and the general path at the
      // end evaluates it from its opcode.
      if (TYPE_CODE(check_typedef(var->type)) != TYPE_CODE_REF) {
        (*pos) += 4;
        if (noside == EVAL_AVOID_SIDE_EFFECTS) {
          // Registers and constants have no address in memory. The storage class is tested here
          // because the query returns a typed zero without trying to locate the variable.
          address_class sym_class = SYMBOL_CLASS(var);
          if (sym_class == LOC_CONST || sym_class == LOC_CONST_BYTES || sym_class == LOC_REGISTER ||
              sym_class == LOC_REGPARM)
            error(_("Attempt to take address of register or constant."));
          return value_zero(lookup_pointer_type(var->type), not_lval);
        }
        return locate_var_value(var, frame_for(exp->elts[pc + 1].block, var));
      }
      break;
    }
    case OP_SCOPE: {
      int len = inline_length(exp, pc + 1);
      (*pos) += 5 + BYTES_TO_EXP_ELEM(len + 1);
      // The third argument is 1 to ask for the member's address; the OP_SCOPE case of
      // evaluate_subexp_standard passes 0 to get the member itself.
      value* member = value_aggregate_elt(exp->elts[pc + 1].type, &exp->elts[pc + 3].string[0], 1, noside);
      if (member == nullptr) error(_("There is no field named %s"), &exp->elts[pc + 3].string[0]);
      return member;
    }
    default: break;
  }
  // Reached with *pos still at the opcode, so the whole operand is evaluated once and its address
  // taken afterwards.
  return address_of(evaluate_subexp(nullptr, exp, pos, noside), noside);
}

// Gives the size of the operand as an int without running it: the operand is only queried for its
// type, so sizeof (x++) leaves x unchanged. There is no mode parameter, and a caller that is
// skipping must not come here.
value* evaluate_subexp_for_sizeof(expression* exp, int* pos) {
  int pc = *pos;
  type* int_type = bt()->builtin_int;
  switch (exp->elts[pc].opcode) {
    case OP_VAR_VALUE:
      (*pos) += 4;
      return value_from_longest(int_type, TYPE_LENGTH(check_typedef(exp->elts[pc + 2].symbol->type)));
    case UNOP_MEMVAL:
      (*pos) += 3;
      // The size comes from the type in the group, but the address operand still has to be stepped
      // over, or the caller would go on in the middle of it.
      evaluate_subexp(nullptr, exp, pos, EVAL_SKIP);
      return value_from_longest(int_type, TYPE_LENGTH(check_typedef(exp->elts[pc + 1].type)));
    case UNOP_IND: {
      (*pos)++;
      // Only the type of the pointer is needed, so sizeof (*p) works even when p is null. For an
      // array the target is its element: with int a[10] and ints of 4 bytes, sizeof (*a) is 4.
      value* val = evaluate_subexp(nullptr, exp, pos, EVAL_AVOID_SIDE_EFFECTS);
      type* t = check_typedef(value_type(val));
      if (TYPE_CODE(t) != TYPE_CODE_PTR && TYPE_CODE(t) != TYPE_CODE_REF && TYPE_CODE(t) != TYPE_CODE_ARRAY)
        error(_("Attempt to take contents of a non-pointer value."));
      return value_from_longest(int_type, TYPE_LENGTH(check_typedef(TYPE_TARGET_TYPE(t))));
    }
    default: {
      value* val = evaluate_subexp(nullptr, exp, pos, EVAL_AVOID_SIDE_EFFECTS);
      // The typedef is resolved first because the length is taken from the type it names.
      return value_from_longest(int_type, TYPE_LENGTH(check_typedef(value_type(val))));
    }
  }
}

// Evaluates the operator at *pos for the standard opcodes. *pos is moved past the opcode at once,
// and each case adds the rest of its own group before it evaluates operands, which follow the
// group. Every way of returning must have consumed all operands, also when skipping, since the
// caller continues at *pos. pc stays at the opcode and is used to read the group's elements.
value* evaluate_subexp_standard(type* expect_type, expression* exp, int* pos, enum noside noside) {
  int pc = (*pos)++;
  exp_opcode op = exp->elts[pc].opcode;
  value *arg1, *arg2;


  switch (op) {
    case OP_SCOPE: {
      int len = inline_length(exp, pc + 1);
      (*pos) += 4 + BYTES_TO_EXP_ELEM(len + 1);
      // The group has been stepped over by now, so skipping can return before the name is looked
      // up, which could fail.
      if (noside == EVAL_SKIP) return skip_placeholder();
      value* member = value_aggregate_elt(exp->elts[pc + 1].type, &exp->elts[pc + 3].string[0], 0, noside);
      if (member == nullptr) error(_("There is no field named %s"), &exp->elts[pc + 3].string[0]);
      return member;
    }
    case OP_LONG:
      (*pos) += 3;
      return value_from_longest(exp->elts[pc + 1].type, exp->elts[pc + 2].longconst);
    case OP_DOUBLE:
      (*pos) += 3;
      return value_from_double(exp->elts[pc + 1].type, exp->elts[pc + 2].doubleconst);
    case OP_DECFLOAT:
      (*pos) += 3;
      return value_from_decfloat(exp->elts[pc + 1].type, exp->elts[pc + 2].decfloatconst);
    case OP_VAR_VALUE: {
      (*pos) += 3;
      // Returns before the variable is read, because the skipped side of a conditional may name a
      // variable that has no frame.
      if (noside == EVAL_SKIP) return skip_placeholder();
      symbol* var = exp->elts[pc + 2].symbol;
      if (noside == EVAL_AVOID_SIDE_EFFECTS) {
        // A type query answers even when the variable cannot be read now.
        value* result = nullptr;
        try {
          result = value_of_variable(var, exp->elts[pc + 1].block);
        } catch (const dorv_exception& e) {
          if (e.reason != REASON_ERROR) throw;
          result = value_zero(var->type, not_lval);
        }
        return result;
      }
      return value_of_variable(var, exp->elts[pc + 1].block);
    }
    case OP_LAST:
      (*pos) += 2;
      return access_value_history(longest_to_int(exp->elts[pc + 1].longconst));
    case OP_REGISTER: {
      int len = inline_length(exp, pc);
      const char* name = &exp->elts[pc + 2].string[0];
      step_over_string(pos, len);
      frame_info* frame = deprecated_safe_get_selected_frame();
      // Register names depend on the architecture. The selected frame's is preferred, and the
      // current one serves when no frame is selected.
      dorvarch* arch = frame != nullptr ? get_frame_arch(frame) : current_dorvarch;
      int regno = user_reg_map_name_to_regnum(arch, name, len);
      if (regno == -1) error(_("Register $%s not available."), name);
      // For a raw or pseudo register the type is known from its number, so a query needs no frame.
      // Numbers above that range have no entry in this test, and their value is computed from the
      // frame below.
      if (noside == EVAL_AVOID_SIDE_EFFECTS && regno < dorvarch_num_regs(arch) + dorvarch_num_pseudo_regs(arch))
        return value_zero(register_type(arch, regno), not_lval);
      frame_info* selected = deprecated_safe_get_selected_frame();
      if (selected == nullptr) error(_("No registers."));
      value* val = value_of_register(regno, selected);
      if (val == nullptr) error(_("Value of register %s not available."), name);
      return val;
    }
    case OP_BOOL:
      (*pos) += 2;
      return value_from_longest(lang_bool_type(), exp->elts[pc + 1].longconst);
    case OP_INTERNALVAR:
      (*pos) += 2;
      return value_of_internalvar(exp->elts[pc + 1].internalvar);
    case OP_STRING: {
      int len = inline_length(exp, pc);
      step_over_string(pos, len);
      if (noside == EVAL_SKIP) return skip_placeholder();
      return value_string(&exp->elts[pc + 2].string[0], len);
    }
    case OP_BITSTRING: {
      // The length here is in bits and is rounded up to whole bytes for the step: 10 bits give (10
      // + 7) / 8 = 2 bytes.
      int nbits = inline_length(exp, pc);
      (*pos) += 3 + BYTES_TO_EXP_ELEM((nbits + 7) / 8);
      if (noside == EVAL_SKIP) return skip_placeholder();
      return value_bitstring(&exp->elts[pc + 2].string[0], nbits);
    }
    // *pos is just past the opcode here, and the element count has not been stepped over; the
    // callee does that, starting from pc.
    case OP_ARRAY: return evaluate_aggregate_literal(expect_type, exp, pos, pc, noside);
    case TERNOP_SLICE:
    case TERNOP_SLICE_COUNT: {
      value* array = evaluate_subexp(nullptr, exp, pos, noside);
      int lowbound = longest_to_int(value_as_long(evaluate_subexp(nullptr, exp, pos, noside)));
      int upper = longest_to_int(value_as_long(evaluate_subexp(nullptr, exp, pos, noside)));
      if (noside == EVAL_SKIP) return skip_placeholder();
      // value_slice takes a start and a count. With two bounds the count includes both ends, so 3
      // to 7 gives 7 - 3 + 1 = 5; in the other form the third operand is the count already.
      return value_slice(array, lowbound, op == TERNOP_SLICE ? upper - lowbound + 1 : upper);
    }
    case TERNOP_COND: {
      // Only the chosen branch is evaluated and the other is stepped over, in the order in which
      // they are stored. When the whole conditional is skipped, the placeholder counts as true, so
      // both branches are skipped by the second path.
      arg1 = evaluate_subexp(nullptr, exp, pos, noside);
      if (value_logical_not(arg1)) {
        evaluate_subexp(nullptr, exp, pos, EVAL_SKIP);
        return evaluate_subexp(nullptr, exp, pos, noside);
      }
      arg2 = evaluate_subexp(nullptr, exp, pos, noside);
      evaluate_subexp(nullptr, exp, pos, EVAL_SKIP);
      return arg2;
    }
    case OP_FUNCALL:
      (*pos) += 2;
      // The callee gets the argument count from the group and consumes the function and its
      // arguments from *pos.
      return evaluate_funcall(exp, pos, longest_to_int(exp->elts[pc + 1].longconst), noside);
    case STRUCTOP_STRUCT:
    case STRUCTOP_PTR: {
      int len = inline_length(exp, pc);
      step_over_string(pos, len);
      // The member's name lies before the object in the vector, so the name is stepped over first
      // and read later through pc.
      arg1 = evaluate_subexp(nullptr, exp, pos, noside);
      if (noside == EVAL_SKIP) return skip_placeholder();
      const char* name = &exp->elts[pc + 2].string[0];
      // With "set print object", the members of the object's run-time class can be named
      // through a pointer to one of its bases.
      if (op == STRUCTOP_PTR && objectprint) {
        type* t = value_type(arg1);
        if (TYPE_TARGET_TYPE(t) != nullptr && TYPE_CODE(TYPE_TARGET_TYPE(t)) == TYPE_CODE_STRUCT) {
          int full = 0, top = 0, using_enc = 0;
          // A null result means that no run-time type was found, and the object keeps its declared
          // type.
          if (type* real_type = value_rtti_target_type(arg1, &full, &top, &using_enc)) {
            real_type = TYPE_CODE(t) == TYPE_CODE_PTR ? lookup_pointer_type(real_type) : lookup_reference_type(real_type);
            arg1 = value_cast(real_type, arg1);
          }
        }
      }
      if (noside == EVAL_AVOID_SIDE_EFFECTS) {
        type* t = value_type(arg1);
        // Strips the pointer for the arrow operator. An operand that is not a pointer keeps its
        // type, so the lookup below works on the type as it stands.
        if (op == STRUCTOP_PTR) {
          type* r = check_typedef(t);
          if (TYPE_CODE(r) == TYPE_CODE_PTR) t = TYPE_TARGET_TYPE(r);
        }
        if (strstr(name, "::") != nullptr) {
          // A member of a named base: found in an object of the type that has no contents.
          value* object = value_zero(t, not_lval);
          return value_zero(value_type(value_struct_elt(&object, nullptr, name, nullptr, "structure")), lval_memory);
        }
        // The zero is marked as being in memory so that an enclosing address-of accepts it:
        // address_of refuses a value that is no lvalue in a query.
        return value_zero(lookup_struct_elt_type(t, name, 0), lval_memory);
      }
      return value_struct_elt(&arg1, nullptr, name, nullptr, op == STRUCTOP_STRUCT ? "structure" : "structure pointer");
    }
    case STRUCTOP_MEMBER:
    case STRUCTOP_MPTR: {
      // Both operators continue with a pointer to the object. The one applied to an object takes
      // its address here, and the one applied to a pointer uses the operand's value.
      arg1 = op == STRUCTOP_MEMBER ? evaluate_subexp_for_address(exp, pos, noside)
                                   : evaluate_subexp(nullptr, exp, pos, noside);
      arg2 = evaluate_subexp(nullptr, exp, pos, noside);
      if (noside == EVAL_SKIP) return skip_placeholder();
      type* mptr_type = check_typedef(value_type(arg2));
      switch (TYPE_CODE(mptr_type)) {
        case TYPE_CODE_METHODPTR: {
          if (noside == EVAL_AVOID_SIDE_EFFECTS) return value_zero(TYPE_TARGET_TYPE(mptr_type), not_lval);
          // arg1 is passed by address so that the callee can replace the object pointer along with
          // finding the function.
          value* fn = cplus_method_ptr_to_value(&arg1, arg2);
          if (TYPE_CODE(check_typedef(value_type(fn))) != TYPE_CODE_PTR)
            internal_error(__FILE__, __LINE__, _("failed internal consistency check"));
          return value_ind(fn);
        }
        case TYPE_CODE_MEMBERPTR: {
          // The member pointer holds the member's byte offset in its class.
          type* domain_ptr = lookup_pointer_type(TYPE_DOMAIN_TYPE(mptr_type));
          // The cast has to come before the addition, because the offset counts from the start of
          // the class that declares the member, which may be a base lying further inside the
          // object. With that base at 0x1000 and an offset of 8, the member is at 0x1008.
          value* object = value_cast(domain_ptr, arg1);
          CORE_ADDR at = value_as_address(object) + static_cast<CORE_ADDR>(value_as_long(arg2));
          return value_ind(value_from_pointer(lookup_pointer_type(TYPE_TARGET_TYPE(mptr_type)), at));
        }
        default: error(_("non-pointer-to-member value used in pointer-to-member construct"));
      }
    }
    case BINOP_IN:
      arg1 = evaluate_subexp_with_coercion(exp, pos, noside);
      arg2 = evaluate_subexp_with_coercion(exp, pos, noside);
      if (noside == EVAL_SKIP) return skip_placeholder();
      return value_in(arg1, arg2);
    case BINOP_CONCAT:
    case BINOP_ADD:
    case BINOP_SUB:
      // Both sides may decay, since an array operand here means pointer arithmetic.
      arg1 = evaluate_subexp_with_coercion(exp, pos, noside);
      arg2 = evaluate_subexp_with_coercion(exp, pos, noside);
      if (noside == EVAL_SKIP) return skip_placeholder();
      // Overloads are looked for before the built-in operators, which do not handle class
      // operands. The check needs evaluated operands, so it comes after the return for skipping.
      if (binop_user_defined_p(op, arg1, arg2)) return value_x_binop(arg1, arg2, op, OP_NULL, noside);
      if (op == BINOP_ADD) return value_add(arg1, arg2);
      if (op == BINOP_SUB) return value_sub(arg1, arg2);
      return value_concat(arg1, arg2);
    case BINOP_EXP:
    case BINOP_MUL:
    case BINOP_DIV:
    case BINOP_INTDIV:
    case BINOP_REM:
    case BINOP_MOD:
    case BINOP_LSH:
    case BINOP_RSH:
    case BINOP_BITWISE_AND:
    case BINOP_BITWISE_IOR:
    case BINOP_BITWISE_XOR:
      // In a query the operands may be typed zeros. The operation is still carried out on them,
      // since that is how the type of the result is found.
      arg1 = evaluate_subexp(nullptr, exp, pos, noside);
      arg2 = evaluate_subexp(nullptr, exp, pos, noside);
      if (noside == EVAL_SKIP) return skip_placeholder();
      if (binop_user_defined_p(op, arg1, arg2)) return value_x_binop(arg1, arg2, op, OP_NULL, noside);
      // A type query never divides by zero.
      if (noside == EVAL_AVOID_SIDE_EFFECTS &&
          (op == BINOP_DIV || op == BINOP_INTDIV || op == BINOP_REM || op == BINOP_MOD) && value_logical_not(arg2))
        return value_binop(arg1, value_one(value_type(arg2), not_lval), op);
      return value_binop(arg1, arg2, op);
    case BINOP_RANGE:
      evaluate_subexp(nullptr, exp, pos, noside);
      evaluate_subexp(nullptr, exp, pos, noside);
      if (noside == EVAL_SKIP) return skip_placeholder();
      // A range has a meaning only as an index part inside a brace list, where init_array_element
      // handles it. One that is evaluated on its own is an error, except when it is merely stepped
      // over.
      error(_("':' operator used in invalid context"));
    case BINOP_SUBSCRIPT: {
      arg1 = evaluate_subexp_with_coercion(exp, pos, noside);
      arg2 = evaluate_subexp_with_coercion(exp, pos, noside);
      if (noside == EVAL_SKIP) return skip_placeholder();
      if (binop_user_defined_p(op, arg1, arg2)) return value_x_binop(arg1, arg2, op, OP_NULL, noside);
      // Done after the check for an overloaded operator and before the type test, so that a
      // reference to an array can be subscripted.
      arg1 = coerce_ref(arg1);
      type* t = check_typedef(value_type(arg1));
      if (TYPE_CODE(t) != TYPE_CODE_ARRAY && TYPE_CODE(t) != TYPE_CODE_PTR) {
        if (TYPE_NAME(t) != nullptr) error(_("cannot subscript something of type `%s'"), TYPE_NAME(t));
        error(_("cannot subscript requested type"));
      }
      // An element reached through a pointer is in memory, so that its address has a type.
      if (noside == EVAL_AVOID_SIDE_EFFECTS)
        return value_zero(TYPE_TARGET_TYPE(t), TYPE_CODE(t) == TYPE_CODE_PTR ? lval_memory : VALUE_LVAL(arg1));
      return value_subscript(arg1, arg2);
    }
    case MULTI_SUBSCRIPT: {
      (*pos) += 2;
      int nargs = longest_to_int(exp->elts[pc + 1].longconst);
      // Applies the subscripts from left to right, each to the result of the one before, so two
      // subscripts on a two-dimensional array pick a row and then an element of it.
      arg1 = evaluate_subexp_with_coercion(exp, pos, noside);
      type* reached = nullptr;
      while (nargs-- > 0) {
        arg2 = evaluate_subexp_with_coercion(exp, pos, noside);
        // The loop goes on while skipping because each remaining subscript still has to be
        // consumed.
        if (noside == EVAL_SKIP) continue;
        if (noside == EVAL_AVOID_SIDE_EFFECTS) {
          // Each subscript takes the target type; the zero value is of the type reached last.
          if (reached == nullptr) reached = value_type(arg1);
          type* t = check_typedef(reached);
          if (TYPE_TARGET_TYPE(t) == nullptr)
            error(_("cannot subscript something of type `%s'"), TYPE_NAME(t) != nullptr ? TYPE_NAME(t) : "");
          reached = TYPE_TARGET_TYPE(t);
          continue;
        }
        if (binop_user_defined_p(op, arg1, arg2))
          arg1 = value_x_binop(arg1, arg2, BINOP_SUBSCRIPT, OP_NULL, noside);
        else
          arg1 = value_subscript(arg1, arg2);
      }
      if (noside == EVAL_SKIP) return skip_placeholder();
      // arg1 is still the whole array in a query, so the type comes from reached and only the
      // lvalue kind from arg1.
      if (noside == EVAL_AVOID_SIDE_EFFECTS) return value_zero(reached, VALUE_LVAL(arg1));
      return arg1;
    }
    case BINOP_LOGICAL_AND:
    case BINOP_LOGICAL_OR: {
      arg1 = evaluate_subexp(nullptr, exp, pos, noside);
      if (noside == EVAL_SKIP) {
        evaluate_subexp(nullptr, exp, pos, noside);
        return skip_placeholder();
      }
      // The second operand is first evaluated for its type alone, to see whether the operator is
      // overloaded, and *pos is then put back so that it can be evaluated properly. An overloaded
      // operator needs both operands, whereas the built-in one may have to leave the second alone.
      int oldpos = *pos;
      arg2 = evaluate_subexp(nullptr, exp, pos, EVAL_AVOID_SIDE_EFFECTS);
      *pos = oldpos;
      if (binop_user_defined_p(op, arg1, arg2)) {
        arg2 = evaluate_subexp(nullptr, exp, pos, noside);
        return value_x_binop(arg1, arg2, op, OP_NULL, noside);
      }
      // tem is 1 when the left side is false. For p && p->x with a null p, the right side is then
      // skipped and p->x is not read; the placeholder it gives is not looked at either, because
      // !tem already decides the result.
      int tem = value_logical_not(arg1);
      if (op == BINOP_LOGICAL_AND) {
        arg2 = evaluate_subexp(nullptr, exp, pos, tem ? EVAL_SKIP : noside);
        return bool_value(!tem && !value_logical_not(arg2));
      }
      // A true left side settles an "or", so the right side is only stepped over.
      arg2 = evaluate_subexp(nullptr, exp, pos, !tem ? EVAL_SKIP : noside);
      return bool_value(!tem || !value_logical_not(arg2));
    }
    case BINOP_EQUAL:
    case BINOP_NOTEQUAL:
    case BINOP_LESS:
    case BINOP_GTR:
    case BINOP_GEQ:
    case BINOP_LEQ: {
      arg1 = evaluate_subexp(nullptr, exp, pos, noside);
      // The left side's type is passed as the expected one, so that a brace list on the right
      // takes the shape of the value it is compared with.
      arg2 = evaluate_subexp(value_type(arg1), exp, pos, noside);
      if (noside == EVAL_SKIP) return skip_placeholder();
      if (binop_user_defined_p(op, arg1, arg2)) return value_x_binop(arg1, arg2, op, OP_NULL, noside);
      int tem;
      // The six operators are built from two primitives: a > b is b < a, and a >= b is b < a or a
      // equal to b. This is not the negation of a < b, which would give a different answer for
      // unordered operands such as NaN.
      switch (op) {
        case BINOP_EQUAL: tem = value_equal(arg1, arg2); break;
        case BINOP_NOTEQUAL: tem = !value_equal(arg1, arg2); break;
        case BINOP_LESS: tem = value_less(arg1, arg2); break;
        case BINOP_GTR: tem = value_less(arg2, arg1); break;
        case BINOP_GEQ: tem = value_less(arg2, arg1) || value_equal(arg1, arg2); break;
        default: tem = value_less(arg1, arg2) || value_equal(arg1, arg2); break;
      }
      return bool_value(tem);
    }
    case BINOP_REPEAT: {
      arg1 = evaluate_subexp(nullptr, exp, pos, noside);
      arg2 = evaluate_subexp(nullptr, exp, pos, noside);
      if (noside == EVAL_SKIP) return skip_placeholder();
      if (TYPE_CODE(check_typedef(value_type(arg2))) != TYPE_CODE_INT)
        error(_("Non-integral right operand for \"@\" operator."));
      int count = longest_to_int(value_as_long(arg2));
      if (noside == EVAL_AVOID_SIDE_EFFECTS) {
        // The count is checked in every mode, and the size before anything is allocated.
        if (count < 1) error(_("Invalid number %d of repetitions."), count);
        // Widened before the multiplication so that the product is not cut to 32 bits: 4 bytes
        // times 1000000000 is 4000000000, more than a signed 32-bit int can hold. The message
        // prints unsigned ints, which is why the total is clamped there.
        LONGEST total = static_cast<LONGEST>(TYPE_LENGTH(check_typedef(value_type(arg1)))) * count;
        if (total > MAX_VALUE_CONTENTS)
          error(_("Value of %u bytes exceeds the limit of %u bytes."),
                static_cast<unsigned>(std::min<LONGEST>(total, UINT32_MAX)), MAX_VALUE_CONTENTS);
        return allocate_repeat_value(value_type(arg1), count);
      }
      return value_repeat(arg1, count);
    }
    case BINOP_COMMA:
      // The left side is evaluated for its side effects and its value is dropped.
      evaluate_subexp(nullptr, exp, pos, noside);
      return evaluate_subexp(nullptr, exp, pos, noside);
    case BINOP_ASSIGN:
      arg1 = evaluate_subexp(nullptr, exp, pos, noside);
      // The expected type lets a brace list on the right be built as a value of the left side's
      // type.
      arg2 = evaluate_subexp(value_type(arg1), exp, pos, noside);
      // The left operand has the type of the assignment's result, so a query is answered with it
      // and nothing is stored.
      if (noside == EVAL_SKIP || noside == EVAL_AVOID_SIDE_EFFECTS) return arg1;
      if (binop_user_defined_p(op, arg1, arg2)) return value_x_binop(arg1, arg2, op, OP_NULL, noside);
      return value_assign(arg1, arg2);
    case BINOP_ASSIGN_MODIFY: {
      (*pos) += 2;
      exp_opcode inner = exp->elts[pc + 1].opcode;
      // The left side is evaluated once and serves both as an operand and as the place to store
      // into, so a[i++] += 2 changes i only once.
      arg1 = evaluate_subexp(nullptr, exp, pos, noside);
      arg2 = evaluate_subexp(value_type(arg1), exp, pos, noside);
      if (noside == EVAL_SKIP || noside == EVAL_AVOID_SIDE_EFFECTS) return arg1;
      // The overload check is made for the compound assignment itself, and the inner operator is
      // passed along to tell += from -= and the others.
      if (binop_user_defined_p(op, arg1, arg2)) return value_x_binop(arg1, arg2, BINOP_ASSIGN_MODIFY, inner, noside);
      if (inner == BINOP_ADD)
        arg2 = value_add(arg1, arg2);
      else if (inner == BINOP_SUB)
        arg2 = value_sub(arg1, arg2);
      else
        arg2 = value_binop(arg1, arg2, inner);
      return value_assign(arg1, arg2);
    }
    case UNOP_NEG:
    case UNOP_COMPLEMENT:
    case UNOP_PLUS:
    case UNOP_LOGICAL_NOT:
      arg1 = evaluate_subexp(nullptr, exp, pos, noside);
      if (noside == EVAL_SKIP) return skip_placeholder();
      if (unop_user_defined_p(op, arg1)) return value_x_unop(arg1, op, noside);
      if (op == UNOP_NEG) return value_neg(arg1);
      if (op == UNOP_COMPLEMENT) return value_complement(arg1);
      if (op == UNOP_PLUS) return value_pos(arg1);
      return bool_value(value_logical_not(arg1));
    case UNOP_IND: {
      if (expect_type != nullptr && TYPE_CODE(expect_type) == TYPE_CODE_PTR)
        expect_type = TYPE_TARGET_TYPE(check_typedef(expect_type));
      arg1 = evaluate_subexp(expect_type, exp, pos, noside);
      // When skipping, the operand is normally the integer placeholder, so the error for pointers
      // to members is not raised for it.
      type* t = check_typedef(value_type(arg1));
      if (TYPE_CODE(t) == TYPE_CODE_METHODPTR || TYPE_CODE(t) == TYPE_CODE_MEMBERPTR)
        error(_("Attempt to dereference pointer to member without an object"));
      if (noside == EVAL_SKIP) return skip_placeholder();
      if (unop_user_defined_p(op, arg1)) return value_x_unop(arg1, op, noside);
      if (noside == EVAL_AVOID_SIDE_EFFECTS) {
        // The result counts as being in memory, which lets the address of a dereferenced operand
        // be queried.
        if (TYPE_CODE(t) == TYPE_CODE_PTR || TYPE_CODE(t) == TYPE_CODE_REF || TYPE_CODE(t) == TYPE_CODE_ARRAY)
          return value_zero(TYPE_TARGET_TYPE(t), lval_memory);
        if (TYPE_CODE(t) == TYPE_CODE_INT) return value_zero(bt()->builtin_int, lval_memory);
        error(_("Attempt to take contents of a non-pointer value."));
      }
      return value_ind(arg1);
    }
    case UNOP_ADDR:
      // Skipping goes through the plain evaluator, because some cases of
      // evaluate_subexp_for_address locate a variable or look up a member without testing for skip
      // mode, and could fail on an operand that is not to be evaluated.
      if (noside == EVAL_SKIP) {
        evaluate_subexp(nullptr, exp, pos, EVAL_SKIP);
        return skip_placeholder();
      }
      return evaluate_subexp_for_address(exp, pos, noside);
    case UNOP_SIZEOF:
      // evaluate_subexp_for_sizeof queries its operand and can raise an error about its type, so a
      // skipped sizeof steps over the operand instead.
      if (noside == EVAL_SKIP) {
        evaluate_subexp(nullptr, exp, pos, EVAL_SKIP);
        return skip_placeholder();
      }
      return evaluate_subexp_for_sizeof(exp, pos);
    case UNOP_CAST: {
      (*pos) += 2;
      type* t = exp->elts[pc + 1].type;
      // The target type is handed down as the expected type, so a brace list after the cast is
      // built directly in that type.
      arg1 = evaluate_subexp(t, exp, pos, noside);
      if (noside == EVAL_SKIP) return skip_placeholder();
      // This compares type pointers. An operand already built in the target type is returned as it
      // is, and any other goes through value_cast.
      if (t != value_type(arg1)) arg1 = value_cast(t, arg1);
      return arg1;
    }
    case UNOP_MEMVAL: {
      (*pos) += 2;
      arg1 = evaluate_subexp(expect_type, exp, pos, noside);
      if (noside == EVAL_SKIP) return skip_placeholder();
      if (noside == EVAL_AVOID_SIDE_EFFECTS) return value_zero(exp->elts[pc + 1].type, lval_memory);
      // The operand's value is taken as the address of an object of the type in the group.
      return value_at_lazy(exp->elts[pc + 1].type, value_as_address(arg1));
    }
    case UNOP_MEMVAL_TLS: {
      (*pos) += 3;
      arg1 = evaluate_subexp(expect_type, exp, pos, noside);
      if (noside == EVAL_SKIP) return skip_placeholder();
      if (noside == EVAL_AVOID_SIDE_EFFECTS) return value_zero(exp->elts[pc + 2].type, lval_memory);
      error(_("Cannot access thread-local variables without a running program."));
    }
    case UNOP_PREINCREMENT:
    case UNOP_PREDECREMENT:
    case UNOP_POSTINCREMENT:
    case UNOP_POSTDECREMENT: {
      arg1 = evaluate_subexp(expect_type, exp, pos, noside);
      if (noside == EVAL_SKIP || noside == EVAL_AVOID_SIDE_EFFECTS) return arg1;
      if (unop_user_defined_p(op, arg1)) return value_x_unop(arg1, op, noside);
      value* one = value_from_longest(bt()->builtin_char, 1);
      bool inc = op == UNOP_PREINCREMENT || op == UNOP_POSTINCREMENT;
      // value_add and value_sub are used so that a pointer moves by one element, as in ordinary
      // pointer arithmetic.
      arg2 = inc ? value_add(arg1, one) : value_sub(arg1, one);
      // The old value is kept before the assignment changes the object.
      value* old = (op == UNOP_POSTINCREMENT || op == UNOP_POSTDECREMENT) ? value_copy(arg1) : nullptr;
      // A lazy copy would be read only when someone uses it, which is after the assignment. With x
      // equal to 5, x++ would then give 6 where it has to give 5.
      if (old != nullptr && value_lazy(old)) value_fetch_lazy(old);
      value* assigned = value_assign(arg1, arg2);
      return old != nullptr ? old : assigned;
    }
    case OP_THIS:
      (*pos) += 1;
      return value_of_this(1);
    case OP_F77_CALL_OR_SUBSCRIPT:
    case OP_COMPLEX:
    case OP_OBJC_SELF:
    case OP_OBJC_SELECTOR:
    case OP_OBJC_NSSTRING:
    // These operators belong to particular languages; the callee consumes the rest of the group
    // and the operands, starting with *pos just past the opcode.
    case OP_OBJC_MSGCALL: return evaluate_foreign_operator(expect_type, exp, pos, pc, noside);
    case OP_TYPE:
      (*pos) += 2;
      if (noside == EVAL_SKIP) return skip_placeholder();
      // Gives a query a value whose type is the named one. This is also how sizeof (int) works:
      // the default case of evaluate_subexp_for_sizeof queries the operand and takes the length of
      // its type.
      if (noside == EVAL_AVOID_SIDE_EFFECTS) return allocate_value(exp->elts[pc + 1].type);
      error(_("Attempt to use a type name as an expression"));
    default: break;
  }
  // Reached by opcodes that have no case of their own, in every mode. There is no telling how many
  // elements such a group has, so even skipping cannot go on.
  error(_("DORV does not (yet) know how to evaluate that kind of expression"));
}

// Parses and evaluates a whole text. The expression is freed through a cleanup so that it is also
// released when the evaluation throws, since the throw runs the chain back to its catcher.
value* parse_and_eval(const char* exp) {
  expression* expr = parse_expression(exp);
  struct cleanup* old_chain = make_cleanup_free_expression(expr);
  value* val = evaluate_expression(expr);
  // Frees the expression only after the value is complete, because the evaluator reads names and
  // constants straight out of its elements.
  do_cleanups(old_chain);
  return val;
}

LONGEST parse_and_eval_long(const char* exp) { return value_as_long(parse_and_eval(exp)); }

CORE_ADDR parse_and_eval_address(const char* exp) { return value_as_address(parse_and_eval(exp)); }

// Works on the caller's own text pointer, which parse_exp_1 can move, while parse_and_eval takes a
// text that it leaves alone.
CORE_ADDR parse_and_eval_address_1(char** expptr) {
  expression* expr = parse_exp_1(expptr, nullptr, 0);
  struct cleanup* old_chain = make_cleanup_free_expression(expr);
  // The conversion to an address may throw as well, so it is done while the cleanup is still
  // registered.
  CORE_ADDR addr = value_as_address(evaluate_expression(expr));
  do_cleanups(old_chain);
  return addr;
}

// Differs from parse_and_eval_address_1 in passing 1 as the last argument of the parser, and in
// returning the value itself.
value* parse_to_comma_and_eval(char** expp) {
  expression* expr = parse_exp_1(expp, nullptr, 1);
  struct cleanup* old_chain = make_cleanup_free_expression(expr);
  value* val = evaluate_expression(expr);
  do_cleanups(old_chain);
  return val;
}

// Turns a type name into a type by parsing a cast of 0 to it: "unsigned int" becomes "(unsigned
// int)0". The expression is only parsed, not evaluated. p needs no terminating null, since length
// says how much of it to take.
type* parse_and_eval_type(const char* p, int length) {
  std::string text = "(" + std::string(p, length) + ")0";
  expression* expr = parse_expression(text.c_str());
  struct cleanup* old_chain = make_cleanup_free_expression(expr);
  // In prefix order the cast is the first element and its type the second. A text that does not
  // parse as a cast at the root is no type name.
  if (expr->elts[0].opcode != UNOP_CAST) error(_("Internal error in eval_type."));
  type* t = expr->elts[1].type;
  do_cleanups(old_chain);
  return t;
}

// The bytes of an expression's value for "dump value", and its address when it has one.
bool evaluate_value_bytes(const char* exp, std::string* bytes, CORE_ADDR* address, bool* is_lval) {
  value* val = parse_and_eval(exp);
  type* t = check_typedef(value_type(val));
  // Fetches the contents of a value that is still lazy, so reading the program's memory can throw
  // here, before *bytes is changed.
  const unsigned char* contents = value_contents(val);
  // Copied by length, so zero bytes inside the value are kept. The length is that of the type
  // behind any typedef.
  bytes->assign(reinterpret_cast<const char*>(contents), TYPE_LENGTH(t));
  *is_lval = VALUE_LVAL(val) == lval_memory;
  // The address is written only for a value in memory, so callers have to test *is_lval before
  // they use it. The offset is added because a part of a larger object keeps the address of the
  // whole.
  if (*is_lval) *address = VALUE_ADDRESS(val) + value_offset(val);
  return true;
}
