// The C rules on the agent's stack: fetching values of a type, extending them to 64 bits,
// the usual conversions and promotions, casts, pointer arithmetic and the operators that
// need no more than the values already compiled.
#include "dorv/arch/registry.h"
#include "dorv/ax/ax_dorv.h"
#include "dorv/errors/errors.h"
#include "dorv/text/utils.h"
#include "dorv/types/dorvtypes.h"

int trace_kludge;

namespace {

const builtin_type_set* builtins() { return builtin_type(current_dorvarch); }

int bits_of(type* type) { return TYPE_LENGTH(type) * 8; }

bool is_integer(type* type) { return TYPE_CODE(type) == TYPE_CODE_INT; }
bool is_pointer(type* type) { return TYPE_CODE(type) == TYPE_CODE_PTR; }

// The length of what a pointer type points at.
int target_length(type* pointer) { return TYPE_LENGTH(check_typedef(TYPE_TARGET_TYPE(pointer))); }

}  // namespace

void gen_traced_pop(agent_expr* ax, agent_value* value) {
  if (!trace_kludge) {
    ax_simple(ax, aop_pop);
    return;
  }
  switch (value->kind) {
    case axs_rvalue:
      ax_simple(ax, aop_pop);
      break;
    case axs_lvalue_memory:
      // "const8 SIZE trace" is as short as "trace_quick SIZE pop" and takes any size.
      ax_const_l(ax, TYPE_LENGTH(check_typedef(value->type)));
      ax_simple(ax, aop_trace);
      break;
    case axs_lvalue_register:
      // Mentioning the register puts it in the mask of registers to record.
      ax_reg(ax, value->reg);
      ax_simple(ax, aop_pop);
      break;
  }
}

void gen_sign_extend(agent_expr* ax, type* type) {
  // The ref instructions zero-extend: only signed values need more.
  if (!TYPE_UNSIGNED(type)) ax_ext(ax, bits_of(type));
}

void gen_extend(agent_expr* ax, type* type) {
  if (TYPE_UNSIGNED(type))
    ax_zero_ext(ax, bits_of(type));
  else
    ax_ext(ax, bits_of(type));
}

void gen_fetch(agent_expr* ax, type* type) {
  if (trace_kludge) ax_trace_quick(ax, TYPE_LENGTH(type));
  switch (TYPE_CODE(type)) {
    case TYPE_CODE_PTR:
    case TYPE_CODE_ENUM:
    case TYPE_CODE_INT:
    case TYPE_CODE_CHAR:
      break;
    default:
      // A value of a type the agent cannot hold (a float, a structure) is the user's
      // expression, not a fault of ours: an error, not an internal problem.
      error(_("gen_fetch: bad type code"));
  }
  switch (TYPE_LENGTH(type)) {
    case 1: ax_simple(ax, aop_ref8); break;
    case 2: ax_simple(ax, aop_ref16); break;
    case 4: ax_simple(ax, aop_ref32); break;
    case 8: ax_simple(ax, aop_ref64); break;
    default: error(_("gen_fetch: strange size"));
  }
  gen_sign_extend(ax, type);
}

namespace {
// Applies n to the top of the stack: pushed with up when positive, its magnitude pushed
// with down when negative, nothing when 0.
void gen_signed_operand(agent_expr* ax, LONGEST n, agent_op up, agent_op down) {
  if (n == 0) return;
  ax_const_l(ax, n > 0 ? n : -n);
  ax_simple(ax, n > 0 ? up : down);
}
}  // namespace

void gen_left_shift(agent_expr* ax, int distance) { gen_signed_operand(ax, distance, aop_lsh, aop_rsh_unsigned); }

void gen_offset(agent_expr* ax, int offset) { gen_signed_operand(ax, offset, aop_add, aop_sub); }

void gen_int_literal(agent_expr* ax, agent_value* value, LONGEST k, type* type) {
  ax_const_l(ax, k);
  value->kind = axs_rvalue;
  value->type = check_typedef(type);
}

void require_rvalue(agent_expr* ax, agent_value* value) {
  switch (value->kind) {
    case axs_rvalue:
      break;
    case axs_lvalue_memory:
      gen_fetch(ax, value->type);
      break;
    case axs_lvalue_register:
      ax_reg(ax, value->reg);
      gen_extend(ax, value->type);
      break;
  }
  value->kind = axs_rvalue;
}

void gen_usual_unary(agent_expr* ax, agent_value* value) {
  switch (TYPE_CODE(value->type)) {
    // The address of an array or a function is already on the stack.
    case TYPE_CODE_FUNC:
      value->type = lookup_pointer_type(value->type);
      value->kind = axs_rvalue;
      break;
    case TYPE_CODE_ARRAY:
      value->type = lookup_pointer_type(TYPE_TARGET_TYPE(value->type));
      value->kind = axs_rvalue;
      break;
    case TYPE_CODE_STRUCT:
    case TYPE_CODE_UNION:
      return;
    case TYPE_CODE_ENUM:
      value->type = builtins()->builtin_int;
      break;
    default:
      break;
  }
  require_rvalue(ax, value);
}

int type_wider_than(type* type1, type* type2) {
  return TYPE_LENGTH(type1) > TYPE_LENGTH(type2) ||
         (TYPE_LENGTH(type1) == TYPE_LENGTH(type2) && TYPE_UNSIGNED(type1) && !TYPE_UNSIGNED(type2));
}

type* max_type(type* type1, type* type2) { return type_wider_than(type1, type2) ? type1 : type2; }

void gen_conversion(agent_expr* ax, type* from, type* to) {
  if (TYPE_LENGTH(to) < TYPE_LENGTH(from)) {
    // Narrowing keeps the low bits, held as the narrower type holds them.
    gen_extend(ax, to);
  } else if (TYPE_LENGTH(to) == TYPE_LENGTH(from)) {
    if (TYPE_UNSIGNED(from) != TYPE_UNSIGNED(to)) gen_extend(ax, to);
  } else if (TYPE_UNSIGNED(to)) {
    // Widening into an unsigned type clears the sign bits a signed value carried.
    gen_extend(ax, to);
  }
}

int is_nontrivial_conversion(type* from, type* to) {
  agent_expr* scratch = new_agent_expr(0);
  gen_conversion(scratch, from, to);
  int nontrivial = scratch->len > 0;
  free_agent_expr(scratch);
  return nontrivial;
}

void gen_usual_arithmetic(agent_expr* ax, agent_value* value1, agent_value* value2) {
  if (!is_integer(value1->type) || !is_integer(value2->type)) return;
  type* target = max_type(builtins()->builtin_int, max_type(value1->type, value2->type));
  // The second value is on top of the stack.
  gen_conversion(ax, value2->type, target);
  if (is_nontrivial_conversion(value1->type, target)) {
    ax_simple(ax, aop_swap);
    gen_conversion(ax, value1->type, target);
    ax_simple(ax, aop_swap);
  }
  value1->type = value2->type = target;
}

void gen_integral_promotions(agent_expr* ax, agent_value* value) {
  type* int_type = builtins()->builtin_int;
  type* unsigned_type = builtins()->builtin_unsigned_int;
  if (!type_wider_than(value->type, int_type)) {
    gen_conversion(ax, value->type, int_type);
    value->type = int_type;
  } else if (!type_wider_than(value->type, unsigned_type)) {
    gen_conversion(ax, value->type, unsigned_type);
    value->type = unsigned_type;
  }
}

void gen_cast(agent_expr* ax, agent_value* value, type* type) {
  require_rvalue(ax, value);
  type = check_typedef(type);
  switch (TYPE_CODE(type)) {
    case TYPE_CODE_ARRAY:
    case TYPE_CODE_STRUCT:
    case TYPE_CODE_UNION:
    case TYPE_CODE_FUNC:
      error(_("Invalid type cast: intended type must be scalar."));
    case TYPE_CODE_INT:
      gen_conversion(ax, value->type, type);
      break;
    case TYPE_CODE_PTR:
    case TYPE_CODE_ENUM:
    case TYPE_CODE_VOID:
      // Integers are held extended to 64 bits already, and a pointer may hold anything:
      // only the type changes.
      break;
    default:
      error(_("Casts to requested type are not yet implemented."));
  }
  value->type = type;
}

void gen_scale(agent_expr* ax, agent_op op, type* type) {
  int length = target_length(type);
  if (length != 1) {
    ax_const_l(ax, length);
    ax_simple(ax, op);
  }
}

void gen_add(agent_expr* ax, agent_value* value, agent_value* value1, agent_value* value2, const char* name) {
  if (is_integer(value1->type) && is_pointer(value2->type)) {
    ax_simple(ax, aop_swap);
    gen_scale(ax, aop_mul, value2->type);
    ax_simple(ax, aop_add);
    gen_extend(ax, value2->type);
    value->type = value2->type;
  } else if (is_pointer(value1->type) && is_integer(value2->type)) {
    gen_scale(ax, aop_mul, value1->type);
    ax_simple(ax, aop_add);
    gen_extend(ax, value1->type);
    value->type = value1->type;
  } else if (is_integer(value1->type) && is_integer(value2->type)) {
    ax_simple(ax, aop_add);
    gen_extend(ax, value1->type);
    value->type = value1->type;
  } else {
    error(_("Invalid combination of types in %s."), name);
  }
  value->kind = axs_rvalue;
}

void gen_sub(agent_expr* ax, agent_value* value, agent_value* value1, agent_value* value2) {
  if (is_pointer(value1->type)) {
    if (is_integer(value2->type)) {
      gen_scale(ax, aop_mul, value1->type);
      ax_simple(ax, aop_sub);
      gen_extend(ax, value1->type);
      value->type = value1->type;
    } else if (is_pointer(value2->type) && target_length(value1->type) == target_length(value2->type)) {
      // The difference of two addresses may be negative: it is divided as a signed number.
      ax_simple(ax, aop_sub);
      gen_scale(ax, aop_div_signed, value1->type);
      value->type = builtins()->builtin_long;
    } else {
      error(_("First argument of `-' is a pointer, but second argument is neither\nan integer nor a pointer of the "
              "same type."));
    }
  } else if (is_integer(value1->type) && is_integer(value2->type)) {
    ax_simple(ax, aop_sub);
    gen_extend(ax, value1->type);
    value->type = value1->type;
  } else {
    error(_("Invalid combination of types in subtraction."));
  }
  value->kind = axs_rvalue;
}

void gen_binop(agent_expr* ax, agent_value* value, agent_value* value1, agent_value* value2, agent_op op,
               agent_op op_unsigned, int may_carry, const char* name) {
  if (!is_integer(value1->type) || !is_integer(value2->type)) error(_("Invalid combination of types in %s."), name);
  ax_simple(ax, TYPE_UNSIGNED(value1->type) ? op_unsigned : op);
  if (may_carry) gen_extend(ax, value1->type);
  value->type = value1->type;
  value->kind = axs_rvalue;
}

void gen_logical_not(agent_expr* ax, agent_value* value) {
  if (!is_integer(value->type) && !is_pointer(value->type)) error(_("Invalid type of operand to `!'."));
  gen_usual_unary(ax, value);
  ax_simple(ax, aop_log_not);
  value->type = builtins()->builtin_int;
}

void gen_complement(agent_expr* ax, agent_value* value) {
  if (!is_integer(value->type)) error(_("Invalid type of operand to `~'."));
  gen_usual_unary(ax, value);
  gen_integral_promotions(ax, value);
  ax_simple(ax, aop_bit_not);
  gen_extend(ax, value->type);
}

void gen_deref(agent_expr* ax, agent_value* value) {
  (void)ax;
  if (!is_pointer(value->type)) internal_error(__FILE__, __LINE__, _("gen_deref: expected a pointer"));
  // The pointer on the stack is the address of what it points at: no code.
  value->type = check_typedef(TYPE_TARGET_TYPE(value->type));
  value->kind = TYPE_CODE(value->type) == TYPE_CODE_FUNC ? axs_rvalue : axs_lvalue_memory;
}

void gen_address_of(agent_expr* ax, agent_value* value) {
  (void)ax;
  if (TYPE_CODE(value->type) == TYPE_CODE_FUNC) {
    value->type = lookup_pointer_type(value->type);
    return;
  }
  switch (value->kind) {
    case axs_rvalue:
      error(_("Operand of `&' is an rvalue, which has no address."));
    case axs_lvalue_register:
      error(_("Operand of `&' is in a register, and has no address."));
    case axs_lvalue_memory:
      value->kind = axs_rvalue;
      value->type = lookup_pointer_type(value->type);
      break;
  }
}
