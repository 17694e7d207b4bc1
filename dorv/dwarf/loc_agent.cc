// Agent code that finds a DWARF-located variable at trace time. Only the simple shapes
// a trace agent can follow are taken: a register, or a register plus a constant; an
// offset from the frame base counts from the function's own frame base when that is a
// register (plus a constant), else from the architecture's virtual frame pointer.
#include "dorv/arch/registry.h"
#include "dorv/ax/ax.h"
#include "dorv/dwarf/expr.h"
#include "dorv/dwarf/loc.h"
#include "dorv/errors/errors.h"
#include "dorv/symtab/block.h"
#include "dorv/symtab/symtab.h"
#include "support/dwarf2_numbers.h"

namespace {

// The frame base of the function at PC when it is a register or a register plus a
// constant (what compilers write), as register and offset; false for any other form or
// no function.
bool frame_base_register(CORE_ADDR pc, int* frame_reg, LONGEST* frame_offset) {
  symbol* func = find_pc_function(pc);
  if (func == nullptr) return false;
  const unsigned char* base = nullptr;
  size_t length = 0;
  if (func->ops == &dwarf2_loclist_funcs) {
    base = find_location_expression(static_cast<const loclist_baton*>(func->aux_value), &length, pc);
  } else if (func->ops == &dwarf2_locexpr_funcs) {
    const auto* baton = static_cast<const locexpr_baton*>(func->aux_value);
    base = baton->data;
    length = baton->size;
  }
  if (base == nullptr || length == 0) return false;
  const unsigned char* end = base + length;
  if (length == 1 && base[0] >= DW_OP_reg0 && base[0] <= DW_OP_reg31) {
    *frame_reg = dorvarch_dwarf2_reg_to_regnum(current_dorvarch, base[0] - DW_OP_reg0);
    *frame_offset = 0;
    return *frame_reg >= 0;
  }
  if (base[0] >= DW_OP_breg0 && base[0] <= DW_OP_breg31) {
    LONGEST offset;
    if (read_sleb128(base + 1, end, &offset) != end) return false;
    *frame_reg = dorvarch_dwarf2_reg_to_regnum(current_dorvarch, base[0] - DW_OP_breg0);
    *frame_offset = offset;
    return *frame_reg >= 0;
  }
  return false;
}

}  // namespace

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
    if (!frame_base_register(ax->scope, &frame_reg, &frame_offset))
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
