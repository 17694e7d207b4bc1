// Agent code that finds a DWARF-located variable at trace time. Only the simple shapes
// a trace agent can follow are taken: a register, or a register plus a constant.
#include "dorv/arch/registry.h"
#include "dorv/ax/ax.h"
#include "dorv/dwarf/expr.h"
#include "dorv/dwarf/loc.h"
#include "dorv/errors/errors.h"
#include "dorv/symtab/symtab.h"
#include "support/dwarf2_numbers.h"

void dwarf2_tracepoint_var_ref(symbol* symbol, agent_expr* ax, agent_value* value, const unsigned char* data,
                               int size) {
  const unsigned char* end = data + size;
  if (size == 0) error(_("Symbol \"%s\" has been optimized out."), SYMBOL_PRINT_NAME(symbol));

  if (size == 1 && data[0] >= DW_OP_reg0 && data[0] <= DW_OP_reg31) {
    value->kind = axs_lvalue_register;
    value->reg = data[0] - DW_OP_reg0;
    return;
  }
  if (data[0] == DW_OP_regx) {
    ULONGEST reg;
    read_uleb128(data + 1, end, &reg);
    value->kind = axs_lvalue_register;
    value->reg = static_cast<int>(reg);
    return;
  }
  if (data[0] == DW_OP_fbreg) {
    LONGEST offset;
    if (read_sleb128(data + 1, end, &offset) != end)
      error(_("Unexpected opcode after DW_OP_fbreg for symbol \"%s\"."), SYMBOL_PRINT_NAME(symbol));
    int frame_reg;
    LONGEST frame_offset;
    dorvarch_virtual_frame_pointer(current_dorvarch, ax->scope, &frame_reg, &frame_offset);
    ax_reg(ax, frame_reg);
    ax_const_l(ax, frame_offset + offset);
    ax_simple(ax, aop_add);
    value->kind = axs_lvalue_memory;
    return;
  }
  if (data[0] >= DW_OP_breg0 && data[0] <= DW_OP_breg31) {
    unsigned reg = data[0] - DW_OP_breg0;
    LONGEST offset;
    if (read_sleb128(data + 1, end, &offset) != end)
      error(_("Unexpected opcode after DW_OP_breg%u for symbol \"%s\"."), reg, SYMBOL_PRINT_NAME(symbol));
    ax_reg(ax, static_cast<int>(reg));
    ax_const_l(ax, offset);
    ax_simple(ax, aop_add);
    value->kind = axs_lvalue_memory;
    return;
  }
  error(_("Unsupported DWARF opcode 0x%x in the location of \"%s\"."), data[0], SYMBOL_PRINT_NAME(symbol));
}

void locexpr_tracepoint_var_ref(symbol* symbol, agent_expr* ax, agent_value* value) {
  const auto* dlbaton = static_cast<const locexpr_baton*>(symbol->aux_value);
  dwarf2_tracepoint_var_ref(symbol, ax, value, dlbaton->data, dlbaton->size);
}

void loclist_tracepoint_var_ref(symbol* symbol, agent_expr* ax, agent_value* value) {
  const auto* dlbaton = static_cast<const loclist_baton*>(symbol->aux_value);
  size_t size;
  const unsigned char* data = find_location_expression(dlbaton, &size, ax->scope);
  if (data == nullptr) error(_("Variable \"%s\" is not available."), SYMBOL_NATURAL_NAME(symbol));
  dwarf2_tracepoint_var_ref(symbol, ax, value, data, static_cast<int>(size));
}
