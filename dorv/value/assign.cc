// Assignment: a new value stored into a convenience variable, part of one, memory or a
// register of a frame, and the value the destination holds afterwards.
#include <cstring>

#include "dorv/arch/registry.h"
#include "dorv/errors/errors.h"
#include "dorv/frame/frame.h"
#include "dorv/shell/interps.h"
#include "dorv/shell/observer.h"
#include "dorv/target/memory.h"
#include "dorv/value/value.h"
#include "dorv/types/dorvtypes.h"
#include "dorv/text/utils.h"
#include "dorv/value/valops.h"

namespace {

constexpr int kBitfieldWordBits = 64;

// The bytes that cover a bitfield, checked against the widest word handled.
int bitfield_bytes(value* toval) {
  // Rounded up to whole bytes: with 8-bit bytes, 5 bits at bit position 6 take (6 + 5 + 7) / 8 =
  // 2.
  int changed_len = (value_bitpos(toval) + value_bitsize(toval) + TARGET_CHAR_BIT - 1) / TARGET_CHAR_BIT;
  // The position counts too: a 60-bit field at position 7 covers (7 + 60 + 7) / 8 = 9 bytes and is
  // refused, though it is narrower than 64 bits.
  if (changed_len > kBitfieldWordBits / TARGET_CHAR_BIT)
    error(_("Can't handle bitfields which don't fit in a %d bit word."), kBitfieldWordBits);
  return changed_len;
}

void assign_memory(value* toval, value* fromval, type* type) {
  CORE_ADDR changed_addr = VALUE_ADDRESS(toval) + value_offset(toval);
  int changed_len;
  if (value_bitsize(toval) != 0) {
    changed_len = bitfield_bytes(toval);
    unsigned char buffer[sizeof(LONGEST)];
    // The bytes are read first because the field can share them with its neighbours, whose bits
    // must go back as they were.
    read_memory(changed_addr, buffer, changed_len);
    modify_field(buffer, value_as_long(fromval), value_bitpos(toval), value_bitsize(toval));
    write_memory(changed_addr, buffer, changed_len);
  } else {
    changed_len = TYPE_LENGTH(type);
    write_memory(changed_addr, value_operand_contents(fromval), changed_len);
  }
  if (deprecated_memory_changed_hook != nullptr) deprecated_memory_changed_hook(changed_addr, changed_len);
}

void assign_register(value* toval, value* fromval, type* type) {
  // The value keeps a frame id, not a pointer, so the frame is looked up anew; if it is gone, the
  // store stops before touching a register.
  frame_info* frame = frame_find_by_id(VALUE_FRAME_ID(toval));
  if (frame == nullptr) error(_("Value being assigned to is no longer active."));
  int regnum = VALUE_REGNUM(toval);
  dorvarch* arch = get_frame_arch(frame);
  // Asked before the bitfield test: where the architecture holds this type in another form in the
  // register, copying raw bytes would store a wrong value.
  if (dorvarch_convert_register_p(arch, regnum, type)) {
    dorvarch_value_to_register(arch, frame, regnum, type, value_operand_contents(fromval));
  } else if (value_bitsize(toval) != 0) {
    int changed_len = bitfield_bytes(toval);
    unsigned char buffer[sizeof(LONGEST)];
    if (!get_frame_register_bytes(frame, regnum, value_offset(toval), changed_len, buffer))
      error(_("value has been optimized out"));
    modify_field(buffer, value_as_long(fromval), value_bitpos(toval), value_bitsize(toval));
    put_frame_register_bytes(frame, regnum, value_offset(toval), changed_len, buffer);
  } else {
    put_frame_register_bytes(frame, regnum, value_offset(toval), TYPE_LENGTH(type), value_operand_contents(fromval));
  }
  if (deprecated_register_changed_hook != nullptr) deprecated_register_changed_hook(-1);
  observer_notify_target_changed(nullptr);
}

}  // namespace

value* value_assign(value* toval, value* fromval) {
  if (!deprecated_value_modifiable(toval)) error(_("Left operand of assignment is not a modifiable lvalue."));
  toval = coerce_ref(toval);
  type* type = value_type(toval);
  // A convenience variable takes on the type of what it is given, so only arrays are coerced; any
  // other destination keeps its own type and the new value is cast to it.
  if (VALUE_LVAL(toval) != lval_internalvar)
    fromval = value_cast(type, fromval);
  else
    fromval = coerce_array(fromval);
  CHECK_TYPEDEF(type);

  // Taken before the store, as an id can still name the frame after the cache is rebuilt, when a
  // frame_info pointer could not.
  frame_id old_frame = get_frame_id(deprecated_safe_get_selected_frame());

  switch (VALUE_LVAL(toval)) {
    case lval_internalvar: {
      set_internalvar(VALUE_INTERNALVAR(toval), fromval);
      value* val = value_copy(internalvar_value(VALUE_INTERNALVAR(toval)));
      val = value_change_enclosing_type(val, value_enclosing_type(fromval));
      set_value_embedded_offset(val, value_embedded_offset(fromval));
      set_value_pointed_to_offset(val, value_pointed_to_offset(fromval));
      return val;
    }
    case lval_internalvar_component:
      set_internalvar_component(VALUE_INTERNALVAR(toval), value_offset(toval), value_bitpos(toval),
                                value_bitsize(toval), fromval);
      break;
    case lval_memory:
      assign_memory(toval, fromval, type);
      break;
    case lval_register:
      assign_register(toval, fromval, type);
      break;
    default:
      error(_("Left operand of assignment is not an lvalue."));
  }

  if (VALUE_LVAL(toval) == lval_memory || VALUE_LVAL(toval) == lval_register) {
    // The store may have changed any frame; select the old one again if it survived.
    reinit_frame_cache();
    frame_info* fi = frame_find_by_id(old_frame);
    if (fi != nullptr) select_frame(fi);
  }

  // A bitfield now holds the stored number cut to its width.
  int bitsize = value_bitsize(toval);
  // Zero means no bitfield, and a field as wide as LONGEST is left out because shifting by the
  // full width is undefined.
  if (bitsize > 0 && bitsize < 8 * static_cast<int>(sizeof(LONGEST))) {
    LONGEST fieldval = value_as_long(fromval);
    LONGEST valmask = (LONGEST{1} << bitsize) - 1;
    fieldval &= valmask;
    // Storing 13 in 3 bits: the mask is 7, which leaves 5; the sign bit is 7 ^ 3 = 4 and is set,
    // so a signed field gives 5 | ~7 = -3 and an unsigned one 5.
    if (!TYPE_UNSIGNED(type) && (fieldval & (valmask ^ (valmask >> 1))) != 0) fieldval |= ~valmask;
    fromval = value_from_longest(type, fieldval);
  }

  value* val = value_copy(toval);
  memcpy(value_contents_raw(val), value_contents(fromval), TYPE_LENGTH(type));
  // The contents are filled in now; left lazy, they would be fetched again over the bytes just
  // copied.
  set_value_lazy(val, 0);
  deprecated_set_value_type(val, type);
  val = value_change_enclosing_type(val, value_enclosing_type(fromval));
  set_value_embedded_offset(val, value_embedded_offset(fromval));
  set_value_pointed_to_offset(val, value_pointed_to_offset(fromval));
  return val;
}
