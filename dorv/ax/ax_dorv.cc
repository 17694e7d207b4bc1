// The expression-to-agent compiler: a walk over the prefix vector that emits, for each
// subexpression, code leaving its value (or its address, or nothing for a register) on
// the agent's stack; variables by their address class; structure members and
// bit-fields; and the "maintenance agent" command that lists the result.
#include "dorv/ax/ax_dorv.h"

#include <climits>
#include <cstring>

#include "dorv/arch/dorvarch.h"
#include "dorv/arch/registry.h"
#include "dorv/arch/user_regs.h"
#include "dorv/cli/command.h"
#include "dorv/errors/errors.h"
#include "dorv/errors/exceptions.h"
#include "dorv/expr/expression.h"
#include "dorv/frame/frame.h"
#include "dorv/objfiles/minsyms.h"
#include "dorv/output/ui_file.h"
#include "dorv/shell/init.h"
#include "dorv/shell/top.h"
#include "dorv/symtab/block.h"
#include "dorv/symtab/overlay.h"
#include "dorv/symtab/symtab.h"
#include "dorv/text/utils.h"
#include "dorv/types/dorvtypes.h"
#include "dorv/value/valarith.h"
#include "dorv/value/regcache.h"
#include "dorv/value/value.h"
#include "zel/target.h"

namespace {

const builtin_type_set* builtins() { return builtin_type(current_dorvarch); }

// The frame base the architecture names for the expression's scope, pushed.
void gen_frame_base(agent_expr* ax) {
  // The code address in ax->scope picks both the register and the offset. gen_offset emits an add
  // for a positive offset, a sub for a negative one and nothing for 0, so an offset of -8 gives
  // "reg, const 8, sub".
  int frame_reg;
  LONGEST frame_offset;
  dorvarch_virtual_frame_pointer(current_dorvarch, ax->scope, &frame_reg, &frame_offset);
  ax_reg(ax, frame_reg);
  gen_offset(ax, static_cast<int>(frame_offset));
}

// The inline name of a group at pc (opcode, length, characters, length, opcode), and the
// cursor moved past the group's own elements.
const char* take_inline_name(exp_element** pc) {
  // The step past the group counts the opcode and the length at both ends (4 elements) plus the
  // characters with their closing NUL, hence length + 1. The name returned points into the
  // expression itself, so it lasts no longer than the expression does.
  int length = static_cast<int>((*pc)[1].longconst);
  const char* name = &(*pc)[2].string[0];
  *pc += 4 + BYTES_TO_EXP_ELEM(length + 1);
  return name;
}

// Both operands, each with the usual unary conversions, then the usual arithmetic ones.
void gen_operands(exp_element** pc, agent_expr* ax, agent_value* value1, agent_value* value2) {
  // The first operand must be turned into an rvalue before the second is compiled. A register
  // lvalue has pushed nothing yet, and loading it later would put it above the second operand,
  // while the operators expect value1 below value2. Pointer operands pass through the last step
  // unchanged, since gen_usual_arithmetic acts only on two integers.
  gen_expr(pc, ax, value1);
  gen_usual_unary(ax, value1);
  gen_expr(pc, ax, value2);
  gen_usual_unary(ax, value2);
  gen_usual_arithmetic(ax, value1, value2);
}

// Emits no code: the result is a register lvalue, pushed later by require_rvalue or mentioned by
// gen_traced_pop. The name is looked up through the selected frame when there is one, otherwise
// through the current architecture.
void gen_register(exp_element** pc, agent_value* value) {
  const char* name = take_inline_name(pc);
  frame_info* frame = deprecated_safe_get_selected_frame();
  int reg = frame != nullptr ? frame_map_name_to_regnum(frame, name, static_cast<int>(strlen(name)))
                             : user_reg_map_name_to_regnum(current_dorvarch, name, static_cast<int>(strlen(name)));
  if (reg == -1) internal_error(__FILE__, __LINE__, _("Register $%s not available"), name);
  // Raw registers have the lowest numbers; pseudo and user registers follow them. Both of the
  // latter are computed values rather than registers the agent can push, so the name of either
  // ends in this error.
  if (reg >= dorvarch_num_regs(current_dorvarch))
    error(_("'%s' is a pseudo-register; DORV cannot yet trace pseudoregister contents."), name);
  value->kind = axs_lvalue_register;
  value->reg = reg;
  value->type = check_typedef(register_type(current_dorvarch, reg));
}

}  // namespace

// Arguments and locals start from the same base; gen_var_ref then tells them apart only by the
// offset stored in the symbol.
void gen_frame_args_address(agent_expr* ax) { gen_frame_base(ax); }
void gen_frame_locals_address(agent_expr* ax) { gen_frame_base(ax); }

// The offset is signed. With a frame base of register + 16 and a symbol value of -20, the whole
// address is "reg, const 16, add, const 20, sub".
void gen_sym_offset(agent_expr* ax, symbol* var) { gen_offset(ax, static_cast<int>(var->ginfo.value.ivalue)); }

// Leaves one of three states: an rvalue with the value pushed, a memory lvalue with the address
// pushed, or a register lvalue with nothing pushed. The variable's own contents are not read in
// the cases spelled out here; that waits for require_rvalue or gen_traced_pop. The type is set
// before the switch, so the cases need only settle the code and the kind.
void gen_var_ref(agent_expr* ax, agent_value* value, symbol* var) {
  value->type = check_typedef(var->type);
  const char* name = SYMBOL_PRINT_NAME(var);
  switch (SYMBOL_CLASS(var)) {
    case LOC_CONST:
      ax_const_l(ax, var->ginfo.value.ivalue);
      value->kind = axs_rvalue;
      break;
    case LOC_LABEL:
      ax_const_l(ax, static_cast<LONGEST>(var->ginfo.value.address));
      value->kind = axs_rvalue;
      break;
    case LOC_CONST_BYTES:
      // A constant the debugging information spells out in bytes: the user's expression
      // names it, so this is an error rather than an internal problem.
      error(_("gen_var_ref: LOC_CONST_BYTES symbols are not supported"));
    case LOC_STATIC:
      // This pushes an address just as LOC_LABEL does, but the kind differs: here the number says
      // where the variable lives and is fetched through later, while for a label the number is
      // itself the value.
      ax_const_l(ax, static_cast<LONGEST>(var->ginfo.value.address));
      value->kind = axs_lvalue_memory;
      break;
    case LOC_ARG:
      gen_frame_args_address(ax);
      gen_sym_offset(ax, var);
      value->kind = axs_lvalue_memory;
      break;
    case LOC_REF_ARG:
      // The argument slot holds the variable's address.
      gen_frame_args_address(ax);
      gen_sym_offset(ax, var);
      // While trace_kludge is set, this fetch also records the slot's bytes, so the trace holds
      // the pointer as well as whatever is later read through it.
      gen_fetch(ax, lookup_pointer_type(builtins()->builtin_void));
      value->kind = axs_lvalue_memory;
      break;
    case LOC_LOCAL:
    case LOC_LOCAL_ARG:
      gen_frame_locals_address(ax);
      gen_sym_offset(ax, var);
      value->kind = axs_lvalue_memory;
      break;
    case LOC_BASEREG:
    case LOC_BASEREG_ARG:
      // Like a local, but relative to the register the symbol names instead of the frame base of
      // the scope.
      ax_reg(ax, var->basereg);
      gen_sym_offset(ax, var);
      value->kind = axs_lvalue_memory;
      break;
    case LOC_TYPEDEF:
      error(_("Cannot compute value of typedef `%s'."), name);
    case LOC_BLOCK:
      ax_const_l(ax, static_cast<LONGEST>(var->ginfo.value.block->startaddr));
      value->kind = axs_rvalue;
      break;
    case LOC_REGISTER:
    case LOC_REGPARM:
      // No code: whoever uses the value pushes the register or records it.
      value->kind = axs_lvalue_register;
      value->reg = static_cast<int>(var->ginfo.value.ivalue);
      break;
    case LOC_REGPARM_ADDR:
      // The register holds the variable's address.
      ax_reg(ax, static_cast<int>(var->ginfo.value.ivalue));
      value->kind = axs_lvalue_memory;
      break;
    case LOC_UNRESOLVED: {
      // The symbol's own value plays no part here: the address comes from the minimal symbol with
      // the same linkage name. The error shows the print name instead.
      minimal_symbol* msym = lookup_minimal_symbol(SYMBOL_LINKAGE_NAME(var), nullptr, nullptr);
      if (msym == nullptr) error(_("Couldn't resolve symbol `%s'."), name);
      ax_const_l(ax, static_cast<LONGEST>(SYMBOL_VALUE_ADDRESS(msym)));
      value->kind = axs_lvalue_memory;
      break;
    }
    case LOC_OPTIMIZED_OUT:
      error(_("The variable `%s' has been optimized out."), name);
    case LOC_COMPUTED:
    case LOC_COMPUTED_ARG:
      // The symbol's own operations emit the code and describe the result; only value->type has
      // been filled in beforehand.
      var->ops->tracepoint_var_ref(var, ax, value);
      break;
    default:
      error(_("Cannot find value of botched symbol `%s'."), name);
  }
}

// Expects the address of the containing object on the stack; start and end are bit offsets from
// it, end exclusive. Little-endian example, bits 5 to 17 of an unsigned field: bytes 0 to 2 are
// needed, so a 16-bit piece is read at byte 0 and shifted right by 5, an 8-bit piece is read at
// byte 2 and shifted left by 11, the two are or'ed, and a zero extension to 12 bits finishes the
// value.
void gen_bitfield_ref(agent_expr* ax, agent_value* value, type* type, int start, int end) {
  // The pieces fetched, widest first: 64, 32, 16 and 8 bits.
  static const agent_op ops[] = {aop_ref64, aop_ref32, aop_ref16, aop_ref8};
  static const int widths[] = {64, 32, 16, 8};
  if (end - start > 128) error(_("gen_bitfield_ref: bitfield too wide"));

  // Only the bytes the field occupies are read.
  int bound_start = (start / 8) * 8;
  int bound_end = ((end + 7) / 8) * 8;
  // Each width is tried once, so a span wider than all four together cannot be read.
  if (bound_end - bound_start > 64 + 32 + 16 + 8) error(_("gen_bitfield_ref: bitfield too wide"));

  int offset = bound_start;
  int fragments = 0;
  // The span is a whole number of bytes, at most 15, and the widths are 8, 4, 2 and 1 bytes, so
  // taking each width that still fits covers the span exactly, as binary digits make up a number.
  // A span of 3 bytes takes the 2 and the 1.
  for (int i = 0; i < 4 && offset < bound_end; i++) {
    int width = widths[i];
    if (offset + width > bound_end) continue;
    bool last = offset + width == bound_end;
    // Each piece but the last works on a copy of the address. The swap below brings the original
    // back to the top, above the pieces gathered so far; the last piece uses it up, so only pieces
    // remain for the or instructions.
    if (!last) ax_simple(ax, aop_dup);
    gen_offset(ax, offset / 8);
    if (trace_kludge) ax_trace_quick(ax, width / 8);
    ax_simple(ax, ops[i]);
    // The shift puts a piece at its place within the field. Little-endian fields count up from the
    // low bit, so the distance is measured from start; big-endian ones count down from the high
    // bit, so it is measured from end. For bits 5 to 17 big-endian, the 16-bit piece goes left by
    // 1 and the 8-bit piece right by 7.
    if (dorvarch_byte_order(current_dorvarch) == ZEL_ENDIAN_BIG)
      gen_left_shift(ax, end - (offset + width));
    else
      gen_left_shift(ax, offset - start);
    if (!last) ax_simple(ax, aop_swap);
    offset += width;
    fragments++;
  }
  // Joining n pieces takes n - 1 instructions, and a single piece takes none.
  for (; fragments > 1; fragments--) ax_simple(ax, aop_bit_or);
  // The extension to the field's width drops the bits of its neighbours.
  if (TYPE_UNSIGNED(type))
    ax_zero_ext(ax, end - start);
  else
    ax_ext(ax, end - start);
  // The address has been used up, so the field is no lvalue and gen_address_of refuses it.
  value->kind = axs_rvalue;
  value->type = type;
}

// Returns the index of the first field with this name. Fields are tried in order, so a member
// declared before an unnamed one is still found, while a search that reaches the unnamed one first
// ends in an error.
int find_field(type* type, const char* name) {
  type = check_typedef(type);
  // A C++ class's base classes and anonymous members come from the program's own
  // declarations: errors, not internal problems.
  if (HAVE_CPLUS_STRUCT(type) && TYPE_N_BASECLASSES(type) != 0) error(_("find_field: derived classes supported"));
  for (int i = 0; i < TYPE_NFIELDS(type); i++) {
    const char* this_name = TYPE_FIELD_NAME(type, i);
    if (this_name == nullptr) continue;
    if (strcmp(name, this_name) == 0) return i;
    if (this_name[0] == '\0') error(_("find_field: anonymous unions not supported"));
  }
  const char* tag = TYPE_TAG_NAME(type) != nullptr ? TYPE_TAG_NAME(type) : TYPE_NAME(type);
  error(_("Couldn't find member named `%s' in struct/union `%s'"), name, tag != nullptr ? tag : "");
}

void gen_struct_ref(agent_expr* ax, agent_value* value, const char* field, const char* operator_name,
                    const char* operand_name) {
  // Pointers are followed as far as they go, as the evaluator does.
  while (TYPE_CODE(value->type) == TYPE_CODE_PTR) {
    // Each pass loads the pointer and then relabels it as the address of its target. A variable
    // that is a pointer to a pointer to a structure therefore costs two fetches, and "." and "->"
    // produce the same code.
    gen_usual_unary(ax, value);
    gen_deref(ax, value);
  }
  type* type = check_typedef(value->type);
  if (TYPE_CODE(type) != TYPE_CODE_STRUCT && TYPE_CODE(type) != TYPE_CODE_UNION)
    error(_("The left operand of `%s' is not a %s."), operator_name, operand_name);
  if (value->kind != axs_lvalue_memory) error(_("Structure does not live in memory."));
  int i = find_field(type, field);
  struct type* field_type = check_typedef(TYPE_FIELD_TYPE(type, i));
  int bitpos = TYPE_FIELD_BITPOS(type, i);
  if (TYPE_FIELD_PACKED(type, i)) {
    gen_bitfield_ref(ax, value, field_type, bitpos, bitpos + static_cast<int>(TYPE_FIELD_BITSIZE(type, i)));
  } else {
    // bitpos counts bits and the agent addresses bytes: a member at bit 64 adds 8, and one at bit
    // 0, such as a union's, adds no code.
    gen_offset(ax, bitpos / 8);
    value->kind = axs_lvalue_memory;
    value->type = field_type;
  }
}

// Null means "not a constant", not a failure: gen_expr then compiles the symbol through
// gen_var_ref.
value* const_var_ref(symbol* var) {
  switch (SYMBOL_CLASS(var)) {
    case LOC_CONST:
      return value_from_longest(var->type, var->ginfo.value.ivalue);
    case LOC_LABEL:
      return value_from_pointer(var->type, var->ginfo.value.address);
    default:
      return nullptr;
  }
}

// Folds literals, constant symbols and negations of these; null stands for anything else. The
// cursor may already have moved when null is returned, so a caller that wants to carry on must
// pass a copy, as maybe_const_expr does. gen_repeat can pass its own cursor because null ends in
// an error there.
value* const_expr(exp_element** pc) {
  check_expression_nesting();
  switch ((*pc)->opcode) {
    case OP_LONG: {
      type* type = (*pc)[1].type;
      LONGEST k = (*pc)[2].longconst;
      *pc += 4;
      return value_from_longest(type, k);
    }
    case OP_VAR_VALUE: {
      value* v = const_var_ref((*pc)[2].symbol);
      *pc += 4;
      return v;
    }
    case UNOP_NEG: {
      (*pc)++;
      value* v = const_expr(pc);
      return v != nullptr ? value_neg(v) : nullptr;
    }
    default:
      return nullptr;
  }
}

value* maybe_const_expr(exp_element** pc) {
  exp_element* tentative = *pc;
  value* v = const_expr(&tentative);
  if (v != nullptr) *pc = tentative;
  return v;
}

void gen_repeat(exp_element** pc, agent_expr* ax, agent_value* value) {
  // The left operand stays an lvalue: its address is the array's.
  agent_value value1;
  gen_expr(pc, ax, &value1);
  if (value1.kind != axs_lvalue_memory) error(_("Left operand of `@' must be an object in memory."));
  struct value* v = const_expr(pc);
  if (v == nullptr) error(_("Right operand of `@' must be a constant, in agent expressions."));
  if (TYPE_CODE(check_typedef(value_type(v))) != TYPE_CODE_INT) error(_("Right operand of `@' must be an integer."));
  LONGEST length = value_as_long(v);
  if (length <= 0) error(_("Right operand of `@' must be positive."));
  int element = TYPE_LENGTH(value1.type);
  // Keeps the array's size in bytes within an int, and with it the upper bound cast below:
  // elements of 4 bytes allow a count up to 536870911. An element of length 0 is counted as 1 to
  // avoid dividing by zero.
  if (length > INT_MAX / (element > 0 ? element : 1)) error(_("Right operand of `@' is too large."));
  // The bounds are inclusive, so x@4 gets the range 0 to 3. No code is added: the address already
  // pushed now stands for the whole array, and tracing it records all four elements.
  type* range = create_range_type(nullptr, builtins()->builtin_int, 0, static_cast<int>(length - 1));
  value->kind = axs_lvalue_memory;
  value->type = create_array_type(nullptr, value1.type, range);
}

void gen_sizeof(exp_element** pc, agent_expr* ax, agent_value* value) {
  // The operand is compiled only for its type; its code is dropped again.
  int start = ax->len;
  // The call is still needed to move the cursor past the operand, and an operand that cannot be
  // compiled is still an error. Winding len back drops any fetches and traces, so the operand is
  // neither read nor recorded.
  gen_expr(pc, ax, value);
  ax->len = start;
  ax_const_l(ax, TYPE_LENGTH(value->type));
  value->kind = axs_rvalue;
  value->type = builtins()->builtin_int;
}

// On return the cursor stands after the subexpression, its code has been appended to ax, and value
// says what that code leaves on the stack. Callers rely on this order: operands lie one after
// another in the vector, so they must be compiled in sequence.
void gen_expr(exp_element** pc, agent_expr* ax, agent_value* value) {
  check_expression_nesting();
  // Constants are tried first, so -5 becomes a single push rather than a subtraction from 0.
  // Larger sums such as 3 + 4 are not folded, only their operands are.
  if (struct value* v = maybe_const_expr(pc)) {
    ax_const_l(ax, value_as_long(v));
    value->kind = axs_rvalue;
    value->type = check_typedef(value_type(v));
    return;
  }

  agent_value value1, value2;
  // Kept in a variable because the cursor moves on before the opcode is looked at again, for the
  // operators here and for the two structure operators.
  exp_opcode op = (*pc)->opcode;
  switch (op) {
    case BINOP_ADD:
    case BINOP_SUB:
    case BINOP_MUL:
    case BINOP_DIV:
    case BINOP_REM:
    case BINOP_BITWISE_AND:
    case BINOP_BITWISE_IOR:
    case BINOP_BITWISE_XOR:
    case BINOP_SUBSCRIPT:
      (*pc)++;
      gen_operands(pc, ax, &value1, &value2);
      switch (op) {
        case BINOP_ADD: gen_add(ax, value, &value1, &value2, "addition"); break;
        case BINOP_SUB: gen_sub(ax, value, &value1, &value2); break;
        // One opcode serves both signs, since the low bits of a product do not depend on them. The
        // 1 asks for a new extension: for unsigned 32-bit operands, 0xffffffff * 2 leaves
        // 0x1fffffffe on the 64-bit stack, which is cut to 0xfffffffe.
        case BINOP_MUL: gen_binop(ax, value, &value1, &value2, aop_mul, aop_mul, 1, "multiplication"); break;
        case BINOP_DIV:
          gen_binop(ax, value, &value1, &value2, aop_div_signed, aop_div_unsigned, 1, "division");
          break;
        case BINOP_REM:
          gen_binop(ax, value, &value1, &value2, aop_rem_signed, aop_rem_unsigned, 1, "remainder");
          break;
        case BINOP_BITWISE_AND:
          // The 0 leaves out the extension: both operands are already extended from the same type,
          // and a bitwise operation on them gives a result extended in the same way.
          gen_binop(ax, value, &value1, &value2, aop_bit_and, aop_bit_and, 0, "bitwise and");
          break;
        case BINOP_BITWISE_IOR:
          gen_binop(ax, value, &value1, &value2, aop_bit_or, aop_bit_or, 0, "bitwise or");
          break;
        case BINOP_BITWISE_XOR:
          gen_binop(ax, value, &value1, &value2, aop_bit_xor, aop_bit_xor, 0, "bitwise exclusive-or");
          break;
        default:  // BINOP_SUBSCRIPT
          // a[i] is compiled as *(a + i); an array operand has become a pointer to its first
          // element by now. With 4-byte elements, a[3] adds "const 3, const 4, mul, add" to the
          // address. gen_add also accepts two integers, hence the check on the result before
          // gen_deref.
          gen_add(ax, value, &value1, &value2, "array subscripting");
          if (TYPE_CODE(value->type) != TYPE_CODE_PTR)
            error(_("Invalid combination of types in array subscripting."));
          gen_deref(ax, value);
          break;
      }
      break;

    case BINOP_REPEAT:
      (*pc)++;
      gen_repeat(pc, ax, value);
      break;

    case BINOP_COMMA:
      (*pc)++;
      gen_expr(pc, ax, &value1);
      // Drops the left operand so that only the right one stays on the stack; when tracing, the
      // left one is recorded first.
      gen_traced_pop(ax, &value1);
      gen_expr(pc, ax, value);
      break;

    case OP_LONG: {
      type* type = (*pc)[1].type;
      LONGEST k = (*pc)[2].longconst;
      *pc += 4;
      gen_int_literal(ax, value, k, type);
      break;
    }

    case OP_VAR_VALUE:
      gen_var_ref(ax, value, (*pc)[2].symbol);
      *pc += 4;
      break;

    case OP_REGISTER:
      gen_register(pc, value);
      break;

    case OP_INTERNALVAR:
      error(_("DORV agent expressions cannot use convenience variables."));

    case UNOP_CAST: {
      // The type belongs to the cast's own group, which comes before the operand, so it is read
      // before the cursor moves on.
      type* type = (*pc)[1].type;
      *pc += 3;
      gen_expr(pc, ax, value);
      gen_cast(ax, value, type);
      break;
    }

    case UNOP_MEMVAL: {
      type* type = check_typedef((*pc)[1].type);
      *pc += 3;
      gen_expr(pc, ax, value);
      // The operand is the address: a variable holding it is read first. A structure
      // is no address, and is the user's expression, not a fault of ours.
      gen_usual_unary(ax, value);
      if (value->kind != axs_rvalue) error(_("gen_expr: OP_MEMVAL operand isn't an rvalue???"));
      // Only the description changes: the number on the stack becomes the address of an object of
      // this type, which is read when its value is wanted.
      value->type = type;
      value->kind = axs_lvalue_memory;
      break;
    }

    case UNOP_NEG:
      (*pc)++;
      // -x is 0 - x.
      gen_int_literal(ax, &value1, 0, builtins()->builtin_int);
      gen_usual_unary(ax, &value1);
      gen_expr(pc, ax, &value2);
      gen_usual_unary(ax, &value2);
      // The 0 had to be pushed first because the subtraction takes the top entry from the one
      // below. It starts as an int and is converted here, so an 8-byte x gives an 8-byte result.
      gen_usual_arithmetic(ax, &value1, &value2);
      gen_sub(ax, value, &value1, &value2);
      break;

    case UNOP_LOGICAL_NOT:
      (*pc)++;
      gen_expr(pc, ax, value);
      gen_logical_not(ax, value);
      break;

    case UNOP_COMPLEMENT:
      (*pc)++;
      gen_expr(pc, ax, value);
      gen_complement(ax, value);
      break;

    case UNOP_IND:
      (*pc)++;
      gen_expr(pc, ax, value);
      gen_usual_unary(ax, value);
      // Checked here because gen_deref treats a non-pointer as an internal problem, while this one
      // comes from what the user typed.
      if (TYPE_CODE(value->type) != TYPE_CODE_PTR) error(_("Argument of unary `*' is not a pointer."));
      gen_deref(ax, value);
      break;

    case UNOP_ADDR:
      (*pc)++;
      gen_expr(pc, ax, value);
      // Needs no code of its own: a memory lvalue already has its address on the stack, so &a[i]
      // ends with the addition.
      gen_address_of(ax, value);
      break;

    case UNOP_SIZEOF:
      (*pc)++;
      gen_sizeof(pc, ax, value);
      break;

    case UNOP_PLUS:
      (*pc)++;
      gen_expr(pc, ax, value);
      gen_usual_unary(ax, value);
      break;

    case STRUCTOP_STRUCT:
    case STRUCTOP_PTR: {
      // The member name precedes the structure operand in the vector, so it is taken first and
      // used once the operand is compiled.
      const char* name = take_inline_name(pc);
      gen_expr(pc, ax, value);
      if (op == STRUCTOP_STRUCT)
        gen_struct_ref(ax, value, name, ".", "structure or union");
      else
        gen_struct_ref(ax, value, name, "->", "pointer to a structure or union");
      break;
    }

    case OP_TYPE:
      error(_("Attempt to use a type name as an expression."));

    default:
      error(_("Unsupported operator in expression."));
  }
}

// The caller owns the expression returned. Until it is complete a cleanup holds it, so an error in
// the middle of compiling frees it; discarding the cleanup at the end hands it over.
agent_expr* gen_trace_for_expr(CORE_ADDR scope, expression* expr) {
  agent_expr* ax = new_agent_expr(scope);
  cleanup* old_chain = make_cleanup_free_agent_expr(ax);
  exp_element* pc = expr->elts;
  // Must be set before any code is generated: it makes gen_fetch, gen_bitfield_ref and
  // gen_traced_pop add the instructions that record what they touch.
  trace_kludge = 1;
  agent_value value;
  gen_expr(&pc, ax, &value);
  // The final object is recorded too.
  gen_traced_pop(ax, &value);
  // A memory object left at the end is recorded without being loaded: a static 4-byte variable
  // compiles to "const address, const8 4, trace, end".
  ax_simple(ax, aop_end);
  discard_cleanups(old_chain);
  return ax;
}

namespace {

void agent_command(char* exp, int from_tty) {
  (void)from_tty;
  if (overlay_debugging != ovly_off) error(_("DORV can't do agent expression translation with overlays."));
  if (exp == nullptr) error_no_arg(_("expression to translate"));
  expression* expr = parse_expression(exp);
  cleanup* old_chain = make_cleanup_free_expression(expr);
  frame_info* frame = get_current_frame();
  // The frame's pc becomes the scope, which decides the frame register and offset used for
  // arguments and locals.
  agent_expr* agent = gen_trace_for_expr(get_frame_pc(frame), expr);
  make_cleanup_free_agent_expr(agent);
  ax_print(dorv_stdout, agent);
  // old_chain marks the point before the first cleanup, so this frees both the agent expression
  // and the parsed one.
  do_cleanups(old_chain);
  dont_repeat();
}

}  // namespace

void _initialize_ax_dorv() {
  add_cmd("agent", class_maintenance, agent_command, _("Translate an expression into remote agent bytecode."),
          &maintenancelist);
}
