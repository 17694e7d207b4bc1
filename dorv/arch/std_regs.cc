// The four user registers every architecture has: $fp, $pc, $sp and $ps. An architecture
// register of the same name comes first, since user registers are searched last.
#include "dorv/arch/registry.h"
#include "dorv/arch/user_regs.h"
#include "dorv/errors/errors.h"
#include "dorv/frame/frame.h"
#include "dorv/value/value.h"
#include "dorv/value/findvar.h"
#include "dorv/types/dorvtypes.h"

#include <cstring>

namespace {

// A pointer value of the given type holding the address, or zeros without a frame.
value* address_value(dorvarch* dorvarch, type* type, frame_info* frame, CORE_ADDR (*address)(frame_info*)) {
  // The value is made first, and its raw contents are then filled in place, so both branches write
  // through the same buffer.
  value* val = allocate_value(type);
  unsigned char* buf = value_contents_raw(val);
  // The callback needs a frame to read from, so it is called only when there is one; a null frame
  // gives a pointer whose bytes are all zero.
  if (frame == nullptr)
    memset(buf, 0, TYPE_LENGTH(type));
  else
    dorvarch_address_to_pointer(dorvarch, type, buf, address(frame));
  return val;
}

// Without a frame the current vector decides which register number and pointer type apply.
dorvarch* arch_of(frame_info* frame) { return frame != nullptr ? get_frame_arch(frame) : current_dorvarch; }

// A frame pointer number of zero or more names a real register, which is read through the frame. A
// negative number means there is none, and the frame's base address is given as a data pointer.
value* value_of_builtin_frame_fp_reg(frame_info* frame, const void*) {
  dorvarch* dorvarch = arch_of(frame);
  if (dorvarch_deprecated_fp_regnum(dorvarch) >= 0)
    return value_of_register(dorvarch_deprecated_fp_regnum(dorvarch), frame);
  return address_value(dorvarch, builtin_type(dorvarch)->builtin_data_ptr, frame, get_frame_base_address);
}

// Works as for $fp, but the fallback is typed as a function pointer, since the address is one of
// code.
value* value_of_builtin_frame_pc_reg(frame_info* frame, const void*) {
  dorvarch* dorvarch = arch_of(frame);
  if (dorvarch_pc_regnum(dorvarch) >= 0) return value_of_register(dorvarch_pc_regnum(dorvarch), frame);
  return address_value(dorvarch, builtin_type(dorvarch)->builtin_func_ptr, frame, get_frame_pc);
}

value* value_of_builtin_frame_sp_reg(frame_info* frame, const void*) {
  dorvarch* dorvarch = arch_of(frame);
  if (dorvarch_sp_regnum(dorvarch) >= 0) return value_of_register(dorvarch_sp_regnum(dorvarch), frame);
  // $sp has no computed substitute as $fp and $pc do. error() leaves by throwing, so no return
  // follows it.
  error(_("Standard register ``$sp'' is not available for this target"));
}

value* value_of_builtin_frame_ps_reg(frame_info* frame, const void*) {
  dorvarch* dorvarch = arch_of(frame);
  if (dorvarch_ps_regnum(dorvarch) >= 0) return value_of_register(dorvarch_ps_regnum(dorvarch), frame);
  error(_("Standard register ``$ps'' is not available for this target"));
}

}  // namespace

// The order of these calls fixes the numbers: a user register is numbered by its place in the
// list, after the architecture's own registers. With 49 of those, fp is 49, pc 50, sp 51 and ps
// 52. A vector copies the list when its own is built, so these calls must come before that.
void _initialize_frame_reg() {
  user_reg_add_builtin("fp", value_of_builtin_frame_fp_reg, nullptr);
  user_reg_add_builtin("pc", value_of_builtin_frame_pc_reg, nullptr);
  user_reg_add_builtin("sp", value_of_builtin_frame_sp_reg, nullptr);
  user_reg_add_builtin("ps", value_of_builtin_frame_ps_reg, nullptr);
}
