// Function calls in expressions: methods called on an object or through a pointer (with
// overload resolution in C++), calls through method pointers, named functions whose
// overloads are chosen by the argument types, and the common call step.
#include <vector>

#include "dorv/arch/registry.h"
#include "dorv/cplus/cp_namespace.h"
#include "dorv/errors/errors.h"
#include "dorv/expr/eval.h"
#include "dorv/expr/expression.h"
#include "dorv/lang/language.h"
#include "dorv/infrun/infrun.h"
#include "dorv/infrun/stack.h"
#include "dorv/print/valprint.h"
#include "dorv/symtab/symtab.h"
#include "dorv/types/cp_abi.h"
#include "dorv/types/dorvtypes.h"
#include "dorv/text/utils.h"
#include "dorv/value/members.h"
#include "dorv/value/valops.h"
#include "dorv/value/value.h"

namespace {

bool resolving_overloads(expression* exp) {
  return overload_resolution && exp->language_defn->la_language == language_cplus;
}

// The types of args[0 .. n).
std::vector<type*> types_of(value** args, int n) {
  std::vector<type*> types(n);
  for (int i = 0; i < n; i++) types[i] = value_type(args[i]);
  return types;
}

// The call of argv[0] with the nargs arguments from argv[1].
value* call_it(value** argv, int nargs, enum noside noside) {
  if (noside == EVAL_SKIP) return skip_placeholder();
  if (argv[0] == nullptr) error(_("Cannot evaluate function -- may be inlined"));
  if (noside == EVAL_AVOID_SIDE_EFFECTS) {
    type* t = value_type(argv[0]);
    if (t != nullptr && TYPE_CODE(check_typedef(t)) == TYPE_CODE_PTR) t = TYPE_TARGET_TYPE(check_typedef(t));
    if (t != nullptr && TYPE_TARGET_TYPE(t) != nullptr) return allocate_value(TYPE_TARGET_TYPE(t));
    error(_("Expression of type other than \"Function returning ...\" used as function"));
  }
  return call_function_by_hand(argv[0], nargs, argv + 1);
}

void skip_operands(expression* exp, int* pos, int count) {
  for (int i = 0; i < count; i++) evaluate_subexp(nullptr, exp, pos, EVAL_SKIP);
}

// obj.*mp (args) and ptr->*mp (args).
value* call_through_member_pointer(expression* exp, int* pos, int nargs, enum noside noside) {
  exp_opcode op = exp->elts[*pos].opcode;
  (*pos)++;
  if (noside == EVAL_SKIP) {
    skip_operands(exp, pos, 2 + nargs);
    return skip_placeholder();
  }
  std::vector<value*> argv(nargs + 3);
  value* object = op == STRUCTOP_MEMBER ? evaluate_subexp_for_address(exp, pos, noside)
                                        : evaluate_subexp(nullptr, exp, pos, noside);
  value* mptr = evaluate_subexp(nullptr, exp, pos, noside);
  if (noside == EVAL_NORMAL) check_call_argument(object, "through a method pointer", 0);
  type* t = check_typedef(value_type(mptr));
  if (TYPE_CODE(t) != TYPE_CODE_METHODPTR)
    error(_("Non-pointer-to-member value used in pointer-to-member construct"));
  value* fn = noside == EVAL_AVOID_SIDE_EFFECTS ? value_zero(TYPE_TARGET_TYPE(t), not_lval)
                                                : cplus_method_ptr_to_value(&object, mptr);
  argv[0] = fn;
  argv[1] = object;
  for (int i = 0; i < nargs; i++) argv[i + 2] = evaluate_subexp_with_coercion(exp, pos, noside);
  return call_it(argv.data(), nargs + 1, noside);
}

// Whether NAME is a data member of the object, or of what it points to, that holds a
// function pointer: called through the member, it takes no part in the overloads of
// methods. Any other data member is no method: the overloads find none.
bool names_function_pointer_member(value* object, const char* name) {
  value* v = coerce_array(object);
  type* t = check_typedef(value_type(v));
  for (int depth = 0; depth < 2 && (TYPE_CODE(t) == TYPE_CODE_PTR || TYPE_CODE(t) == TYPE_CODE_REF); depth++) {
    v = value_ind(v);
    t = check_typedef(value_type(v));
  }
  if (TYPE_CODE(t) != TYPE_CODE_STRUCT && TYPE_CODE(t) != TYPE_CODE_UNION) return false;
  value* member = search_struct_field(name, v, 0, t, 0);
  return member != nullptr && function_pointer_member_p(member);
}

// obj.method (args) and ptr->method (args).
value* call_method(expression* exp, int* pos, int nargs, enum noside noside) {
  int pc2 = *pos;
  exp_opcode op = exp->elts[pc2].opcode;
  int len = longest_to_int(exp->elts[pc2 + 1].longconst);
  const char* name = &exp->elts[pc2 + 2].string[0];
  *pos += 4 + BYTES_TO_EXP_ELEM(len + 1);
  if (noside == EVAL_SKIP) {
    skip_operands(exp, pos, 1 + nargs);
    return skip_placeholder();
  }
  std::vector<value*> argv(nargs + 3);
  value* object = op == STRUCTOP_STRUCT ? evaluate_subexp_for_address(exp, pos, noside)
                                        : evaluate_subexp(nullptr, exp, pos, noside);
  // The object is looked through for the method (its virtual table read) before the call.
  if (noside == EVAL_NORMAL) check_call_argument(object, name, 0);
  argv[1] = object;
  for (int i = 0; i < nargs; i++) argv[i + 2] = evaluate_subexp_with_coercion(exp, pos, noside);
  int count = nargs + 1;
  int static_memfuncp = 0;
  if (resolving_overloads(exp) && !names_function_pointer_member(object, name)) {
    std::vector<type*> arg_types = types_of(argv.data() + 1, count);
    value* method = nullptr;
    find_overload_match(arg_types.data(), count, name, 1, &object, nullptr, &method, nullptr, &static_memfuncp);
    argv[0] = method;
    argv[1] = object;
  } else {
    value* adjusted = object;
    argv[0] = value_struct_elt(&adjusted, argv.data() + 1, name, &static_memfuncp,
                               op == STRUCTOP_STRUCT ? "structure" : "structure pointer");
    argv[1] = value_from_pointer(lookup_pointer_type(value_type(adjusted)),
                                 VALUE_ADDRESS(adjusted) + value_offset(adjusted) + value_embedded_offset(adjusted));
  }
  value** from = argv.data();
  if (static_memfuncp) {
    argv[1] = argv[0];
    from++;
    count--;
  }
  return call_it(from, count, noside);
}

// The function that a callee N::f (OP_SCOPE of a namespace) names, or null.
symbol* namespace_function(expression* exp, int pc) {
  if (exp->elts[pc].opcode != OP_SCOPE) return nullptr;
  type* scope = exp->elts[pc + 1].type;
  if (TYPE_CODE(check_typedef(scope)) != TYPE_CODE_NAMESPACE || TYPE_TAG_NAME(scope) == nullptr) return nullptr;
  symbol* sym = cp_lookup_symbol_namespace(TYPE_TAG_NAME(scope), &exp->elts[pc + 3].string[0], nullptr,
                                           get_selected_block(nullptr), VAR_DOMAIN, nullptr);
  return sym != nullptr && SYMBOL_CLASS(sym) == LOC_BLOCK ? sym : nullptr;
}

// f (args) of a named function, or of any other callee expression.
value* call_function(expression* exp, int* pos, int nargs, enum noside noside) {
  int callee_pos = *pos;
  bool named = exp->elts[callee_pos].opcode == OP_VAR_VALUE;
  std::vector<value*> argv(nargs + 2);
  argv[0] = evaluate_subexp_with_coercion(exp, pos, noside);
  type* ftype = argv[0] != nullptr ? check_typedef(value_type(argv[0])) : nullptr;
  if (ftype != nullptr && TYPE_CODE(ftype) == TYPE_CODE_PTR) ftype = check_typedef(TYPE_TARGET_TYPE(ftype));
  int tem = 0;
  if (ftype != nullptr && TYPE_CODE(ftype) == TYPE_CODE_FUNC)
    for (; tem < nargs && tem < TYPE_NFIELDS(ftype); tem++)
      argv[tem + 1] = evaluate_subexp(TYPE_FIELD_TYPE(ftype, tem), exp, pos, noside);
  for (; tem < nargs; tem++) argv[tem + 1] = evaluate_subexp_with_coercion(exp, pos, noside);
  if (noside != EVAL_SKIP && resolving_overloads(exp)) {
    if (named) {
      std::vector<type*> arg_types = types_of(argv.data() + 1, nargs);
      symbol* chosen = nullptr;
      find_overload_match(arg_types.data(), nargs, nullptr, 0, nullptr, exp->elts[callee_pos + 2].symbol, nullptr,
                          &chosen, nullptr);
      // The expression keeps the choice, so that evaluating it again calls the same function.
      exp->elts[callee_pos + 2].symbol = chosen;
      argv[0] = evaluate_subexp_with_coercion(exp, &callee_pos, noside);
    } else if (symbol* fsym = namespace_function(exp, callee_pos)) {
      std::vector<type*> arg_types = types_of(argv.data() + 1, nargs);
      symbol* chosen = nullptr;
      find_overload_match(arg_types.data(), nargs, nullptr, 0, nullptr, fsym, nullptr, &chosen, nullptr);
      argv[0] = value_of_variable(chosen, nullptr);
    }
  }
  return call_it(argv.data(), nargs, noside);
}

}  // namespace

value* evaluate_funcall(expression* exp, int* pos, int nargs, enum noside noside) {
  switch (exp->elts[*pos].opcode) {
    case STRUCTOP_MEMBER:
    case STRUCTOP_MPTR: return call_through_member_pointer(exp, pos, nargs, noside);
    case STRUCTOP_STRUCT:
    case STRUCTOP_PTR: return call_method(exp, pos, nargs, noside);
    default: return call_function(exp, pos, nargs, noside);
  }
}
