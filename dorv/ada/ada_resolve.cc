// Overload resolution after an Ada parse: placeholder names are looked up and the one
// candidate that fits the operands and the expected type is chosen, asking the user
// through a numbered menu when several fit; names of parameterless functions become
// calls, and operators on non-predefined types become calls of user-defined operators.
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "dorv/ada/ada_lang.h"
#include "dorv/arch/registry.h"
#include "dorv/errors/errors.h"
#include "dorv/expr/eval.h"
#include "dorv/output/pager.h"
#include "dorv/output/ui_file.h"
#include "dorv/expr/expression.h"
#include "dorv/shell/top.h"
#include "dorv/symtab/block.h"
#include "dorv/symtab/pc_lookup.h"
#include "dorv/symtab/symtab.h"
#include "dorv/text/utils.h"
#include "dorv/types/dorvtypes.h"
#include "dorv/value/value.h"

namespace {

// Settles the names in a parsed expression, which is a flat array of elements. ada_resolve starts
// a recursive walk in resolve_subexp, which resolves operands before their operator and returns
// each operand's value, computed without side effects, so that its type can pick an overload.
// ada_resolve_function compares candidates with arguments and context and leaves ties to the menu
// of user_select_syms. The winner is written into the elements, or replace_operator_with_call
// builds a new array and frees the old one, so a copy of *expp must be read again after a
// recursive call.
bool is_frame_class(address_class c) {
  return c == LOC_REGISTER || symbol_class_is_argument(c) || c == LOC_LOCAL || c == LOC_COMPUTED;
}

type* resolved(type* t) {
  t = ada_check_typedef(t);
  if (t != nullptr && TYPE_CODE(t) == TYPE_CODE_REF) t = ada_check_typedef(TYPE_TARGET_TYPE(t));
  return t;
}

// Compares kinds rather than identities: integer, enumeration and range types match one another
// whatever their names or bounds, and a null or void type on either side matches too. Several
// candidates may therefore get through, and the menu then decides.
int ada_type_match(type* ftype, type* atype, int may_deref) {
  ftype = resolved(ftype);
  atype = resolved(atype);
  if (ftype == nullptr || atype == nullptr) return 1;
  if (TYPE_CODE(ftype) == TYPE_CODE_VOID || TYPE_CODE(atype) == TYPE_CODE_VOID) return 1;
  switch (TYPE_CODE(ftype)) {
    case TYPE_CODE_PTR:
      // may_deref drops to 0 below the top level, so a formal pointer to an integer accepts an
      // integer actual, but a formal pointer to a pointer to an integer does not.
      if (TYPE_CODE(atype) == TYPE_CODE_PTR) return ada_type_match(TYPE_TARGET_TYPE(ftype), TYPE_TARGET_TYPE(atype), 0);
      return may_deref && ada_type_match(TYPE_TARGET_TYPE(ftype), atype, 0);
    case TYPE_CODE_INT:
    case TYPE_CODE_ENUM:
    case TYPE_CODE_RANGE:
      return TYPE_CODE(atype) == TYPE_CODE_INT || TYPE_CODE(atype) == TYPE_CODE_ENUM ||
             TYPE_CODE(atype) == TYPE_CODE_RANGE;
    case TYPE_CODE_ARRAY:
      return TYPE_CODE(atype) == TYPE_CODE_ARRAY || ada_is_array_descriptor_type(atype);
    case TYPE_CODE_STRUCT:
      if (ada_is_array_descriptor_type(ftype))
        return TYPE_CODE(atype) == TYPE_CODE_ARRAY || ada_is_array_descriptor_type(atype);
      return TYPE_CODE(atype) == TYPE_CODE_STRUCT && !ada_is_array_descriptor_type(atype);
    case TYPE_CODE_UNION:
    case TYPE_CODE_FLT:
      return TYPE_CODE(atype) == TYPE_CODE(ftype);
    default:
      return 1;
  }
}

int ada_args_match(symbol* func, value** actuals, int n_actuals) {
  type* func_type = func->type;
  if (SYMBOL_CLASS(func) == LOC_CONST && TYPE_CODE(func_type) == TYPE_CODE_ENUM) return n_actuals == 0;
  if (TYPE_CODE(func_type) != TYPE_CODE_FUNC) return 0;
  if (TYPE_NFIELDS(func_type) != n_actuals) return 0;
  for (int i = 0; i < n_actuals; i++) {
    // resolve_subexp returns null for a type or register operand, and such an actual rules the
    // candidate out.
    if (actuals == nullptr || actuals[i] == nullptr) return 0;
    if (!ada_type_match(TYPE_FIELD_TYPE(func_type, i), value_type(actuals[i]), 1)) return 0;
  }
  return 1;
}

// Judges the result type against the context. Without a context a non-void result will do; with
// one the type codes must agree, and enumerations must be the very same base type. A void context
// thus accepts procedures and refuses functions. A null func_type or result type counts as a
// match.
int return_match(type* func_type, type* context_type) {
  if (func_type == nullptr) return 1;
  type* return_type = TYPE_CODE(func_type) == TYPE_CODE_FUNC ? TYPE_TARGET_TYPE(func_type) : func_type;
  return_type = base_type(ada_check_typedef(return_type));
  if (return_type == nullptr) return 1;
  context_type = context_type != nullptr ? base_type(ada_check_typedef(context_type)) : nullptr;
  if (TYPE_CODE(return_type) == TYPE_CODE_ENUM) return context_type == nullptr || context_type == return_type;
  if (context_type == nullptr) return TYPE_CODE(return_type) != TYPE_CODE_VOID;
  return TYPE_CODE(return_type) == TYPE_CODE(context_type);
}

// Returns 1 when the predefined meaning of op does not cover the operand types, so that a
// user-defined operator is worth looking up. args needs a second entry even for a unary operator,
// because args[1] is read before op is examined.
int possible_user_operator_p(exp_opcode op, value* args[]) {
  if (args[0] == nullptr) return 0;
  type* type0 = ada_check_typedef(value_type(args[0]));
  type* type1 = args[1] == nullptr ? nullptr : ada_check_typedef(value_type(args[1]));
  switch (op) {
    case BINOP_ADD:
    case BINOP_SUB:
    case BINOP_MUL:
    case BINOP_DIV:
      return !(numeric_type_p(type0) && numeric_type_p(type1));
    case BINOP_REM:
    case BINOP_MOD:
    case BINOP_BITWISE_AND:
    case BINOP_BITWISE_IOR:
    case BINOP_BITWISE_XOR:
      return !(integer_type_p(type0) && integer_type_p(type1));
    case BINOP_EQUAL:
    case BINOP_NOTEQUAL:
    case BINOP_LESS:
    case BINOP_GTR:
    case BINOP_LEQ:
    case BINOP_GEQ:
      return !(scalar_type_p(type0) && scalar_type_p(type1));
    case BINOP_CONCAT:
      return !(ada_is_array_type(type0) && ada_is_array_type(type1));
    case BINOP_EXP:
      return !(numeric_type_p(type0) && integer_type_p(type1));
    case UNOP_NEG:
    case UNOP_PLUS:
    case UNOP_LOGICAL_NOT:
    case UNOP_ABS:
      return !numeric_type_p(type0);
    default:
      return 0;
  }
}

// Puts a seven-element call header in place of the oplen elements at pc; the operands that follow
// become the call's arguments. Replacing a variable (oplen 4) turns 10 elements into 13, replacing
// an operator (oplen 1) turns them into 16. The old array is freed, which invalidates earlier
// copies of *expp.
void replace_operator_with_call(expression** expp, int pc, int nargs, int oplen, symbol* sym, const block* b) {
  expression* exp = *expp;
  int new_nelts = exp->nelts + 7 - oplen;
  auto* newexp = static_cast<expression*>(xzalloc(expression_bytes(new_nelts)));
  newexp->nelts = new_nelts;
  newexp->language_defn = exp->language_defn;
  memcpy(newexp->elts, exp->elts, EXP_ELEM_TO_BYTES(pc));
  memcpy(newexp->elts + pc + 7, exp->elts + pc + oplen, EXP_ELEM_TO_BYTES(exp->nelts - pc - oplen));
  newexp->elts[pc].opcode = newexp->elts[pc + 2].opcode = OP_FUNCALL;
  newexp->elts[pc + 1].longconst = nargs;
  newexp->elts[pc + 3].opcode = newexp->elts[pc + 6].opcode = OP_VAR_VALUE;
  newexp->elts[pc + 4].block = b;
  newexp->elts[pc + 5].symbol = sym;
  *expp = newexp;
  xfree(exp);
}

void note_block(const block* b) {
  if (innermost_block == nullptr || contained_in(b, innermost_block)) innermost_block = b;
}

// Candidates for a placeholder: frame-based ones push the type names out.
int placeholder_candidates(const char* name, const block* b, ada_symbol_candidate** candp) {
  int n = ada_lookup_symbol_list(name, b, VAR_DOMAIN, candp);
  ada_symbol_candidate* cand = *candp;
  if (n > 1) {
    bool frame_based = false;
    for (int i = 0; i < n; i++) frame_based = frame_based || is_frame_class(SYMBOL_CLASS(cand[i].sym));
    if (frame_based) {
      int i = 0;
      while (i < n) {
        if (SYMBOL_CLASS(cand[i].sym) == LOC_TYPEDEF) {
          // The last candidate fills the gap and i stays, so that the moved entry is tested too.
          // The frame-based entry survives, so n cannot fall to 0.
          cand[i] = cand[n - 1];
          n -= 1;
        } else {
          i += 1;
        }
      }
    }
  }
  return n;
}

// Resolves the subexpression at *pos and returns a value whose type serves the enclosing operator,
// or null for a type or register. The first switch steps over the operator's own elements and
// counts operands, the loop resolves them, and the second switch settles names with the operand
// values at hand. deprocedure_p asks for the name of a parameterless function to become a call;
// context_type is null when the wanted type is unknown.
value* resolve_subexp(expression** expp, int* pos, int deprocedure_p, type* context_type) {
  int pc = *pos;
  expression* exp = *expp;
  exp_opcode op = exp->elts[pc].opcode;
  std::vector<value*> argvec;
  int nargs = 0;
  int oplen = 0;
  check_expression_nesting();

  switch (static_cast<int>(op)) {
    case OP_FUNCALL:
      // An unresolved callee name is skipped whole, 3 elements for the call and 4 for the name,
      // because its overload is chosen after the arguments are resolved. Another callee is
      // resolved first, with deprocedure_p 0 so that a function name is not itself turned into a
      // call.
      if (exp->elts[pc + 3].opcode == OP_VAR_VALUE && SYMBOL_DOMAIN(exp->elts[pc + 5].symbol) == UNDEF_DOMAIN) {
        *pos += 7;
      } else {
        *pos += 3;
        resolve_subexp(expp, pos, 0, nullptr);
      }
      // Read through *expp, since resolving the callee may have replaced and freed the array exp
      // points to.
      nargs = static_cast<int>((*expp)->elts[pc + 1].longconst);
      break;
    case UNOP_ADDR:
      *pos += 1;
      resolve_subexp(expp, pos, 0, nullptr);
      break;
    case UNOP_QUAL:
      *pos += 3;
      resolve_subexp(expp, pos, 1, exp->elts[pc + 1].type);
      break;
    case UNOP_CAST:
    case UNOP_MEMVAL:
      *pos += 3;
      nargs = 1;
      break;
    case BINOP_ASSIGN: {
      *pos += 1;
      // The left side goes first because its type is the context that chooses among overloaded
      // functions on the right.
      value* arg1 = resolve_subexp(expp, pos, 0, nullptr);
      if (arg1 == nullptr)
        resolve_subexp(expp, pos, 1, nullptr);
      else
        resolve_subexp(expp, pos, 1, value_type(arg1));
      break;
    }
    case OP_LONG:
    case OP_DOUBLE:
    case OP_VAR_VALUE:
      *pos += 4;
      break;
    case OP_LAST:
    case OP_INTERNALVAR:
    case OP_BOOL:
    case OP_TYPE:
      *pos += 3;
      break;
    case OP_REGISTER: {
      int len = static_cast<int>(exp->elts[pc + 1].longconst);
      *pos += 4 + BYTES_TO_EXP_ELEM(len + 1);
      break;
    }
    case OP_STRING:
      break;
    case UNOP_NEG:
    case UNOP_LOGICAL_NOT:
    case UNOP_IND:
    case UNOP_PLUS:
    case UNOP_ABS:
      *pos += 1;
      nargs = 1;
      break;
    case STRUCTOP_STRUCT: {
      int len = static_cast<int>(exp->elts[pc + 1].longconst);
      *pos += 4 + BYTES_TO_EXP_ELEM(len + 1);
      nargs = 1;
      break;
    }
    case TERNOP_SLICE:
      *pos += 1;
      nargs = 3;
      break;
    case OP_NAME:
    case BINOP_IN_BOUNDS:
    case TERNOP_IN_RANGE:
    case OP_ATR_FIRST:
    case OP_ATR_LAST:
    case OP_ATR_LENGTH:
    case OP_ATR_MAX:
    case OP_ATR_MIN:
    case OP_ATR_MODULUS:
    case OP_ATR_POS:
    case OP_ATR_SIZE:
    case OP_ATR_TAG:
    case OP_ATR_VAL:
    case UNOP_IN_RANGE:
    case OP_AGGREGATE:
    case OP_OTHERS:
    case OP_CHOICES:
    case OP_POSITIONAL:
    case OP_DISCRETE_RANGE:
      ada_forward_operator_length(exp, pc, &oplen, &nargs);
      *pos += oplen;
      break;
    default:
      // These comparisons depend on the order of the opcodes in their enumeration: one inserted
      // inside a range is taken for a binary operator with a one-element header.
      if ((op >= BINOP_ADD && op <= BINOP_MOD) || (op >= BINOP_LOGICAL_AND && op <= BINOP_REPEAT) ||
          op == BINOP_COMMA || op == BINOP_SUBSCRIPT || op == BINOP_EXP || op == BINOP_CONCAT) {
        *pos += 1;
        nargs = 2;
        break;
      }
      error(_("Unexpected operator during name resolution"));
  }

  // The extra entry keeps the array ending in null, which possible_user_operator_p reads as
  // args[1] of a unary operator.
  argvec.assign(static_cast<size_t>(nargs) + 1, nullptr);
  // Operands lie one after another, and each call leaves *pos at the next. An operand that becomes
  // a call shifts what follows it but nothing up to pc, so pc stays valid.
  for (int i = 0; i < nargs; i++) argvec[static_cast<size_t>(i)] = resolve_subexp(expp, pos, 1, nullptr);
  exp = *expp;

  switch (static_cast<int>(op)) {
    case OP_VAR_VALUE: {
      symbol* placeholder = exp->elts[pc + 2].symbol;
      if (SYMBOL_DOMAIN(placeholder) == UNDEF_DOMAIN) {
        ada_symbol_candidate* candidates;
        int n = placeholder_candidates(SYMBOL_LINKAGE_NAME(placeholder), exp->elts[pc + 1].block, &candidates);
        int i;
        if (n == 0) error(_("No definition found for %s"), SYMBOL_PRINT_NAME(placeholder));
        if (n == 1) {
          i = 0;
        } else {
          // Types can settle the choice if a call is wanted and every candidate is a function or
          // an enumeration literal. A variable among them sends the choice to the menu.
          bool all_functions = deprocedure_p != 0;
          for (int k = 0; k < n && all_functions; k++) {
            type* t = candidates[k].sym->type;
            all_functions =
                t != nullptr && (TYPE_CODE(t) == TYPE_CODE_FUNC ||
                                 (TYPE_CODE(t) == TYPE_CODE_ENUM && SYMBOL_CLASS(candidates[k].sym) == LOC_CONST));
          }
          if (all_functions) {
            i = ada_resolve_function(candidates, n, nullptr, 0, SYMBOL_PRINT_NAME(placeholder), context_type);
            if (i < 0) error(_("Could not find a match for %s"), SYMBOL_PRINT_NAME(placeholder));
          } else {
            printf_filtered(_("Multiple matches for %s\n"), SYMBOL_PRINT_NAME(placeholder));
            user_select_syms(candidates, n, 1);
            i = 0;
          }
        }
        exp->elts[pc + 1].block = candidates[i].block;
        exp->elts[pc + 2].symbol = candidates[i].sym;
        if (candidates[i].block != nullptr) note_block(candidates[i].block);
      }
      // The call takes the place of the variable's four elements, so that an operand
      // names the function once and the operator's other operand follows it.
      if (deprocedure_p && TYPE_CODE(exp->elts[pc + 2].symbol->type) == TYPE_CODE_FUNC) {
        replace_operator_with_call(expp, pc, 0, 4, exp->elts[pc + 2].symbol, exp->elts[pc + 1].block);
        exp = *expp;
      }
      break;
    }
    case OP_FUNCALL: {
      if (exp->elts[pc + 3].opcode == OP_VAR_VALUE && SYMBOL_DOMAIN(exp->elts[pc + 5].symbol) == UNDEF_DOMAIN) {
        symbol* placeholder = exp->elts[pc + 5].symbol;
        ada_symbol_candidate* candidates;
        int n = placeholder_candidates(SYMBOL_LINKAGE_NAME(placeholder), exp->elts[pc + 4].block, &candidates);
        int i = 0;
        if (n == 0) error(_("No definition found for %s"), SYMBOL_PRINT_NAME(placeholder));
        // A lone candidate is taken without checking its arguments; with several, the values in
        // argvec and the context decide.
        if (n > 1) {
          i = ada_resolve_function(candidates, n, argvec.data(), nargs, SYMBOL_PRINT_NAME(placeholder), context_type);
          if (i < 0) error(_("Could not find a match for %s"), SYMBOL_PRINT_NAME(placeholder));
        }
        exp->elts[pc + 4].block = candidates[i].block;
        exp->elts[pc + 5].symbol = candidates[i].sym;
        if (candidates[i].block != nullptr) note_block(candidates[i].block);
      }
      break;
    }
    case BINOP_ADD:
    case BINOP_SUB:
    case BINOP_MUL:
    case BINOP_DIV:
    case BINOP_REM:
    case BINOP_MOD:
    case BINOP_CONCAT:
    case BINOP_BITWISE_AND:
    case BINOP_BITWISE_IOR:
    case BINOP_BITWISE_XOR:
    case BINOP_EQUAL:
    case BINOP_NOTEQUAL:
    case BINOP_LESS:
    case BINOP_GTR:
    case BINOP_LEQ:
    case BINOP_GEQ:
    case BINOP_EXP:
    case UNOP_NEG:
    case UNOP_PLUS:
    case UNOP_LOGICAL_NOT:
    case UNOP_ABS:
      // With predefined operand types the operator stays. Otherwise user-defined operators are
      // looked up under the encoded name, and a match replaces the one-element operator by a call
      // whose arguments are already in place. If nothing fits, or n is 0, the index is -1 and the
      // operator stays as well.
      if (possible_user_operator_p(op, argvec.data())) {
        std::string encoded = ada_encode(ada_decoded_op_name(op));
        ada_symbol_candidate* candidates;
        int n = ada_lookup_symbol_list(encoded.c_str(), nullptr, VAR_DOMAIN, &candidates);
        int i = ada_resolve_function(candidates, n, argvec.data(), nargs, ada_decoded_op_name(op), nullptr);
        if (i >= 0) {
          replace_operator_with_call(expp, pc, nargs, 1, candidates[i].sym, candidates[i].block);
          exp = *expp;
        }
      }
      break;
    case OP_TYPE:
    case OP_REGISTER:
      // Neither node is evaluated here; the first switch has already moved *pos past it, so the
      // caller can go on.
      return nullptr;
    default:
      break;
  }
  *pos = pc;
  return evaluate_subexp_type(exp, pos);
}

}  // namespace

value* evaluate_subexp_type(expression* exp, int* pos) {
  return evaluate_subexp(nullptr, exp, pos, EVAL_AVOID_SIDE_EFFECTS);
}

// Resolves the whole expression; on return *expp may point to a new array, and after an error it
// is null. A void context makes procedures the first choice for an overloaded name at the top,
// otherwise functions come first.
void ada_resolve(expression** expp, int void_context_p) {
  int pc = 0;
  try {
    resolve_subexp(expp, &pc, 1, void_context_p ? builtin_type(current_dorvarch)->builtin_void : nullptr);
  } catch (...) {
    // Nothing holds the expression but the parse that fails with this error.
    xfree(*expp);
    *expp = nullptr;
    throw;
  }
}

// Ranges are judged by their target, so a range over an enumeration is not numeric. A range that
// is its own target counts as numeric, which also ends the recursion.
int numeric_type_p(type* t) {
  if (t == nullptr) return 0;
  switch (TYPE_CODE(t)) {
    case TYPE_CODE_INT:
    case TYPE_CODE_FLT:
      return 1;
    case TYPE_CODE_RANGE:
      return TYPE_TARGET_TYPE(t) == t || numeric_type_p(TYPE_TARGET_TYPE(t));
    default:
      return 0;
  }
}

int integer_type_p(type* t) {
  if (t == nullptr) return 0;
  switch (TYPE_CODE(t)) {
    case TYPE_CODE_INT:
      return 1;
    case TYPE_CODE_RANGE:
      return TYPE_TARGET_TYPE(t) == t || integer_type_p(TYPE_TARGET_TYPE(t));
    default:
      return 0;
  }
}

// Ranges are accepted without a look at their target, and enumerations count, so comparing two
// enumeration values stays predefined.
int scalar_type_p(type* t) {
  if (t == nullptr) return 0;
  switch (TYPE_CODE(t)) {
    case TYPE_CODE_INT:
    case TYPE_CODE_RANGE:
    case TYPE_CODE_ENUM:
    case TYPE_CODE_FLT:
      return 1;
    default:
      return 0;
  }
}

int discrete_type_p(type* t) {
  if (t == nullptr) return 0;
  switch (TYPE_CODE(t)) {
    case TYPE_CODE_INT:
    case TYPE_CODE_RANGE:
    case TYPE_CODE_ENUM:
      return 1;
    default:
      return 0;
  }
}

// Moves the fitting candidates to the front of syms and asks the user if there are several, so
// success is index 0 and failure -1. The second attempt runs when the first finds nothing: without
// a context, procedures are tried after functions; with one, a non-void result of another type is
// accepted. If an integer is wanted and the candidates return a float and nothing, the second
// attempt takes the one returning a float.
int ada_resolve_function(ada_symbol_candidate* syms, int nsyms, value** args, int nargs, const char* name,
                         type* context_type) {
  type* fallback = context_type == nullptr ? builtin_type(current_dorvarch)->builtin_void : nullptr;
  int m = 0;
  for (int attempt = 0; attempt < 2 && m == 0; attempt++) {
    type* context = attempt == 0 ? context_type : fallback;
    for (int k = 0; k < nsyms; k++) {
      type* t = ada_check_typedef(syms[k].sym->type);
      if (ada_args_match(syms[k].sym, args, nargs) && return_match(t, context)) {
        std::swap(syms[m], syms[k]);
        m += 1;
      }
    }
  }
  if (m == 0) return -1;
  if (m > 1) {
    printf_filtered(_("Multiple matches for %s\n"), name);
    user_select_syms(syms, m, 1);
  }
  return 0;
}

// Strict order for the menu. A null name comes before a name that is present. f__2 comes before
// f__10, because both split into f and a number and 2 is less than 10, while strcmp would reverse
// them.
int encoded_ordered_before(const char* n1, const char* n2) {
  if (n2 == nullptr) return 0;
  if (n1 == nullptr) return 1;
  // Trailing numbers after '_' or '$' compare as numbers when the parts before agree.
  auto split = [](const char* n, size_t* sep, bool* has) {
    size_t len = strlen(n);
    size_t k = len;
    while (k > 1 && n[k - 1] >= '0' && n[k - 1] <= '9') k--;
    *has = k < len && k > 1 && (n[k - 1] == '_' || n[k - 1] == '$');
    size_t s = k - 1;
    while (*has && s > 0 && n[s - 1] == '_') s--;
    *sep = s;
    return k;
  };
  size_t sep1, sep2;
  bool has1, has2;
  size_t k1 = split(n1, &sep1, &has1);
  size_t k2 = split(n2, &sep2, &has2);
  if (has1 && has2 && sep1 == sep2 && strncmp(n1, n2, sep1) == 0)
    return strtol(n1 + k1, nullptr, 10) < strtol(n2 + k2, nullptr, 10);
  return strcmp(n1, n2) < 0;
}

void sort_choices(ada_symbol_candidate* syms, int nsyms) {
  for (int i = 1; i < nsyms; i++) {
    ada_symbol_candidate sym = syms[i];
    int j = i - 1;
    for (; j >= 0; j--) {
      if (encoded_ordered_before(SYMBOL_LINKAGE_NAME(syms[j].sym), SYMBOL_LINKAGE_NAME(sym.sym))) break;
      syms[j + 1] = syms[j];
    }
    syms[j + 1] = sym;
  }
}

// Stores the chosen indices in choices, ascending and without repeats, and returns their number.
// Numbering starts at 1, or at 2 when 1 means all: with 3 choices and an all entry, 4 gives index
// 2 and 5 is refused. Empty input, 0, a non-number or too many choices raise an error before
// choices is written.
int get_selections(int* choices, int n_choices, int max_results, int is_all_choice, const char* annotation_suffix) {
  int first_choice = is_all_choice ? 2 : 1;
  const char* prompt = getenv("PS2");
  if (prompt == nullptr) prompt = ">";
  std::string full_prompt = std::string(prompt) + " ";
  dorv_flush(dorv_stdout);
  char* line = command_line_input_copy(full_prompt.c_str(), annotation_suffix);
  if (line == nullptr) error_no_arg(_("one or more choice numbers"));
  std::string answer = line;
  xfree(line);
  std::vector<int> chosen;
  const char* p = answer.c_str();
  for (;;) {
    while (*p == ' ' || *p == '\t') p++;
    if (*p == '\0') {
      if (chosen.empty()) error_no_arg(_("one or more choice numbers"));
      break;
    }
    char* end;
    long choice = strtol(p, &end, 10);
    if (end == p || choice < 0 || choice > n_choices + first_choice - 1) error(_("Argument must be choice number"));
    p = end;
    if (choice == 0) error(_("cancelled"));
    if (choice < first_choice) {
      chosen.clear();
      for (int j = 0; j < n_choices; j++) chosen.push_back(j);
      break;
    }
    int index = static_cast<int>(choice) - first_choice;
    // Inserting at the sorted position drops repeats and keeps the ascending order that
    // user_select_syms needs for its swaps.
    auto at = std::lower_bound(chosen.begin(), chosen.end(), index);
    if (at == chosen.end() || *at != index) chosen.insert(at, index);
  }
  if (static_cast<int>(chosen.size()) > max_results) error(_("Select no more than %d of the above"), max_results);
  std::copy(chosen.begin(), chosen.end(), choices);
  return static_cast<int>(chosen.size());
}

// Moves the chosen candidates to the front of syms and returns their number; a single candidate is
// returned without asking. The order must not change between printing and choosing, since number i
// + first stands for syms[i].
int user_select_syms(ada_symbol_candidate* syms, int nsyms, int max_results) {
  if (max_results < 1) error(_("Request to select 0 symbols!"));
  if (nsyms <= 1) return nsyms;
  printf_unfiltered(_("[0] cancel\n"));
  if (max_results > 1) printf_unfiltered(_("[1] all\n"));
  sort_choices(syms, nsyms);
  int first = max_results > 1 ? 2 : 1;
  for (int i = 0; i < nsyms; i++) {
    symbol* sym = syms[i].sym;
    if (sym == nullptr) continue;
    int k = i + first;
    if (SYMBOL_CLASS(sym) == LOC_BLOCK) {
      symtab_and_line sal = find_function_start_sal(sym, 1);
      if (sal.symtab != nullptr)
        printf_unfiltered("[%d] %s at %s:%d\n", k, SYMBOL_PRINT_NAME(sym), sal.symtab->filename, sal.line);
      else
        printf_unfiltered(_("[%d] %s at <no source file available>:%d\n"), k, SYMBOL_PRINT_NAME(sym), sal.line);
      continue;
    }
    bool enumeral = SYMBOL_CLASS(sym) == LOC_CONST && sym->type != nullptr && TYPE_CODE(sym->type) == TYPE_CODE_ENUM;
    symtab* s = symtab_for_sym(sym);
    if (sym->line != 0 && s != nullptr) {
      printf_unfiltered("[%d] %s at %s:%d\n", k, SYMBOL_PRINT_NAME(sym), s->filename, sym->line);
    } else if (enumeral && TYPE_NAME(sym->type) != nullptr) {
      printf_unfiltered("[%d] ", k);
      ada_print_type(sym->type, nullptr, dorv_stdout, -1, 0);
      printf_unfiltered(_("'(%s) (enumeral)\n"), SYMBOL_PRINT_NAME(sym));
    } else if (s != nullptr) {
      printf_unfiltered(enumeral ? _("[%d] %s in %s (enumeral)\n") : _("[%d] %s at %s:?\n"), k, SYMBOL_PRINT_NAME(sym),
                        s->filename);
    } else {
      printf_unfiltered(enumeral ? _("[%d] %s (enumeral)\n") : _("[%d] %s at ?\n"), k, SYMBOL_PRINT_NAME(sym));
    }
  }
  std::vector<int> chosen(static_cast<size_t>(nsyms));
  int n_chosen = get_selections(chosen.data(), nsyms, max_results, max_results > 1, "overload-choice");
  // chosen is ascending without repeats, so a swap leaves the places of later choices alone: with
  // 1 and 3 chosen, entry 1 goes to 0 and then entry 3 to 1.
  for (int i = 0; i < n_chosen; i++) std::swap(syms[i], syms[chosen[static_cast<size_t>(i)]]);
  return n_chosen;
}
