// Bits of packed Ada data: moving a bit field between byte areas, extracting a packed
// element or component as a value of its own, and assigning into bit fields.
#include <algorithm>
#include <cstring>
#include <vector>

#include "dorv/ada/ada_types.h"
#include "dorv/arch/dorvarch.h"
#include "dorv/arch/registry.h"
#include "dorv/errors/errors.h"
#include "dorv/shell/interps.h"
#include "dorv/target/memory.h"
#include "dorv/types/dorvtypes.h"
#include "dorv/value/valops.h"
#include "dorv/value/value.h"

namespace {

bool bits_big_endian() { return dorvarch_bits_big_endian(current_dorvarch) != 0; }

// Bit K of a byte area, counted from the least significant end of byte 0 (little-endian
// numbering) or from the most significant end (big-endian numbering).
int get_bit(const unsigned char* bytes, long k, bool big) {
  int shift = big ? 7 - static_cast<int>(k % 8) : static_cast<int>(k % 8);
  return (bytes[k / 8] >> shift) & 1;
}

void put_bit(unsigned char* bytes, long k, int bit, bool big) {
  int shift = big ? 7 - static_cast<int>(k % 8) : static_cast<int>(k % 8);
  unsigned char mask = static_cast<unsigned char>(1u << shift);
  bytes[k / 8] = static_cast<unsigned char>(bit ? bytes[k / 8] | mask : bytes[k / 8] & ~mask);
}

// Copies N bits starting at bit SRC of SOURCE to bit TARG of TARGET, whole bytes at a
// time where both sides are byte-aligned.
void copy_bits(unsigned char* target, long targ, const unsigned char* source, long src, long n, bool big) {
  if (n <= 0) return;
  if (targ % 8 == 0 && src % 8 == 0) {
    long whole = n / 8;
    memcpy(target + targ / 8, source + src / 8, static_cast<size_t>(whole));
    targ += whole * 8;
    src += whole * 8;
    n -= whole * 8;
  }
  for (long i = 0; i < n; i++) put_bit(target, targ + i, get_bit(source, src + i, big), big);
}

}  // namespace

void move_bits(unsigned char* target, int targ_offset, const unsigned char* source, int src_offset, int n) {
  if (n <= 0) return;
  target += targ_offset / 8;
  source += src_offset / 8;
  copy_bits(target, targ_offset % 8, source, src_offset % 8, n, bits_big_endian());
}

int has_negatives(type* t) {
  switch (TYPE_CODE(t)) {
    case TYPE_CODE_INT:
      return !TYPE_UNSIGNED(t);
    case TYPE_CODE_RANGE:
      return TYPE_LOW_BOUND(t) < 0;
    default:
      return 0;
  }
}

value* ada_value_primitive_packed_val(value* obj, const unsigned char* valaddr, long offset, int bit_offset,
                                      int bit_size, type* t) {
  CHECK_TYPEDEF(t);
  if (bit_size < 0 || static_cast<long>(bit_size) > 8L * TYPE_LENGTH(t))
    error(_("bad bit size %d in packed field"), bit_size);
  // Offsets may arrive unnormalised; only the bytes that hold the field are touched.
  offset += bit_offset / 8;
  bit_offset %= 8;
  if (bit_offset < 0) {
    bit_offset += 8;
    offset -= 1;
  }
  long src_len = (bit_offset + bit_size + 7) / 8;
  std::vector<unsigned char> fetched;
  const unsigned char* bytes;
  value* v;
  if (obj == nullptr) {
    v = allocate_value(t);
    bytes = valaddr + offset;
  } else if (value_lazy(obj)) {
    v = value_at(t, VALUE_ADDRESS(obj) + value_offset(obj) + offset);
    fetched.resize(static_cast<size_t>(src_len));
    if (src_len > 0) read_memory(VALUE_ADDRESS(obj) + value_offset(obj) + offset, fetched.data(), static_cast<int>(src_len));
    bytes = fetched.data();
  } else {
    v = allocate_value(t);
    if (offset < 0 || offset + src_len > TYPE_LENGTH(value_type(obj))) {
      // The field does not lie inside the value it is taken from.
      set_value_optimized_out(v, 1);
      return v;
    }
    bytes = value_contents(obj) + offset;
  }
  if (obj != nullptr) {
    long byte = offset;
    int bitpos = bit_offset + value_bitpos(obj);
    if (bitpos >= 8) {
      byte += 1;
      bitpos -= 8;
    }
    VALUE_LVAL(v) = VALUE_LVAL(obj) == lval_internalvar ? lval_internalvar_component : VALUE_LVAL(obj);
    // A piece of a convenience variable is found by the variable and an offset in it: the
    // slot that holds an address holds the variable there.
    if (VALUE_LVAL(v) == lval_internalvar_component) {
      VALUE_INTERNALVAR(v) = VALUE_INTERNALVAR(obj);
      set_value_offset(v, value_offset(obj) + static_cast<int>(byte));
    } else {
      VALUE_ADDRESS(v) = VALUE_ADDRESS(obj) + value_offset(obj) + byte;
    }
    set_value_bitpos(v, bitpos);
    set_value_bitsize(v, bit_size);
  } else {
    set_value_bitsize(v, bit_size);
  }
  set_value_lazy(v, 0);
  unsigned char* unpacked = value_contents_raw(v);
  int len = TYPE_LENGTH(t);
  memset(unpacked, 0, static_cast<size_t>(len));
  if (bit_size == 0) return v;

  bool big = bits_big_endian();
  // The field's sign bit: its first bit from the most significant end, or its last.
  int sign = has_negatives(t) ? get_bit(bytes, big ? bit_offset : bit_offset + bit_size - 1, big) : 0;
  if (big) {
    bool aligned_start = TYPE_CODE(t) == TYPE_CODE_ARRAY || TYPE_CODE(t) == TYPE_CODE_STRUCT || TYPE_CODE(t) == TYPE_CODE_UNION;
    // Scalars are right-justified in the whole value; aggregates in their first bytes.
    long span = aligned_start ? (bit_size + 7) / 8 * 8 : 8L * len;
    long start = span - bit_size;
    for (long i = 0; i < start; i++) put_bit(unpacked, i, sign, true);
    copy_bits(unpacked, start, bytes, bit_offset, bit_size, true);
  } else {
    copy_bits(unpacked, 0, bytes, bit_offset, bit_size, false);
    if (sign)
      for (long i = bit_size; i < 8L * len; i++) put_bit(unpacked, i, 1, false);
  }
  return v;
}

void modify_general_field(unsigned char* addr, LONGEST fieldval, int bitpos, int bitsize) {
  modify_field(addr + bitpos / 8, fieldval, bitpos % 8, bitsize);
}

void value_assign_to_component(value* container, value* component, value* val) {
  LONGEST offset_in_container =
      static_cast<LONGEST>(VALUE_ADDRESS(component) + value_offset(component)) -
      static_cast<LONGEST>(VALUE_ADDRESS(container) + value_offset(container));
  int bit_offset_in_container = value_bitpos(component) - value_bitpos(container);
  val = value_cast(value_type(component), val);
  int bits = value_bitsize(component) == 0 ? 8 * TYPE_LENGTH(value_type(component)) : value_bitsize(component);
  LONGEST first_bit = offset_in_container * 8 + bit_offset_in_container;
  if (first_bit < 0 || first_bit + bits > 8L * TYPE_LENGTH(value_type(container)) ||
      bits > 8 * TYPE_LENGTH(value_type(val)))
    error(_("bad bit size %d in packed field"), bits);
  int src_offset = bits_big_endian() ? 8 * TYPE_LENGTH(value_type(val)) - bits : 0;
  move_bits(value_contents_writeable(container) + offset_in_container, value_bitpos(container) + bit_offset_in_container,
            value_contents(val), src_offset, bits);
}

value* ada_value_assign(value* toval, value* fromval) {
  type* type = value_type(toval);
  int bits = value_bitsize(toval);
  toval = ada_coerce_ref(toval);
  fromval = ada_coerce_ref(fromval);
  if (ada_is_direct_array_type(value_type(toval))) toval = ada_coerce_to_simple_array(toval);
  if (ada_is_direct_array_type(value_type(fromval))) fromval = ada_coerce_to_simple_array(fromval);
  if (!deprecated_value_modifiable(toval)) error(_("Left operand of assignment is not a modifiable lvalue."));
  if (VALUE_LVAL(toval) == lval_memory && bits > 0 &&
      (TYPE_CODE(type) == TYPE_CODE_FLT || TYPE_CODE(type) == TYPE_CODE_STRUCT)) {
    int len = (value_bitpos(toval) + bits + 7) / 8;
    if (TYPE_CODE(type) == TYPE_CODE_FLT) fromval = value_cast(type, fromval);
    if (bits > 8 * TYPE_LENGTH(value_type(fromval))) error(_("bad bit size %d in packed field"), bits);
    std::vector<unsigned char> buffer(static_cast<size_t>(len));
    CORE_ADDR to_addr = VALUE_ADDRESS(toval) + value_offset(toval);
    read_memory(to_addr, buffer.data(), len);
    int from_offset = bits_big_endian() ? 8 * TYPE_LENGTH(value_type(fromval)) - bits : 0;
    move_bits(buffer.data(), value_bitpos(toval), value_contents(fromval), from_offset, bits);
    write_memory(to_addr, buffer.data(), len);
    if (deprecated_memory_changed_hook != nullptr) deprecated_memory_changed_hook(to_addr, len);
    value* val = value_copy(toval);
    memcpy(value_contents_raw(val), value_contents(fromval),
           static_cast<size_t>(std::min(TYPE_LENGTH(type), TYPE_LENGTH(value_type(fromval)))));
    deprecated_set_value_type(val, type);
    return val;
  }
  return value_assign(toval, fromval);
}
