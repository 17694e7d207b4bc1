// Where i386 functions leave their values, and the MMX pseudo registers that alias the
// x87 significands.
#include <cstring>

#include "dorv/arch/doublest.h"
#include "dorv/arch/registry.h"
#include "dorv/errors/errors.h"
#include "dorv/i386/i386_tdep.h"
#include "dorv/i386/i387_tdep.h"
#include "dorv/target/memory.h"
#include "dorv/value/value.h"
#include "dorv/types/dorvtypes.h"
#include "dorv/value/regcache.h"

namespace {

}  // namespace

// The x87 data register under an MMX register: physical register k is stack position
// (k + 8 - TOP) mod 8.
int i386_mmx_regnum_to_fp_regnum(regcache* cache, int regnum) {
  i386_tdep* tdep = i386_tdep_of(get_regcache_arch(cache));
  ULONGEST fstat;
  // Number st0 + 9 is fstat, whose bits 11 to 13 hold TOP.
  regcache_raw_read_unsigned(cache, I386_ST0_REGNUM + 9, &fstat);
  int top = static_cast<int>((fstat >> 11) & 7);
  int mmxreg = regnum - tdep->mm0_regnum;
  // With TOP 6, mm7 gives (7 + 8 - 6) % 8 = 1, so it lives in st1. Adding 8 keeps the left side of
  // % from going negative.
  return I386_ST0_REGNUM + (mmxreg + 8 - top) % 8;
}

namespace {

// A structure of one member is returned as that member.
type* single_member_type(type* t) {
  while ((TYPE_CODE(t) == TYPE_CODE_STRUCT) && TYPE_NFIELDS(t) == 1) t = check_typedef(TYPE_FIELD_TYPE(t, 0));
  // Nested wrappers are peeled one after another, with typedefs resolved at each step; a type that
  // is no such structure comes back unchanged, which the caller tests by pointer.
  return t;
}

}  // namespace

void i386_pseudo_register_read(dorvarch* dorvarch, regcache* cache, int regnum, unsigned char* buf) {
  if (i386_mmx_regnum_p(dorvarch, regnum)) {
    // The x87 register is wider than the MMX one, so it is read whole into a scratch buffer. Its
    // low bytes, the significand, come first and are the MMX value.
    unsigned char raw[MAX_REGISTER_SIZE];
    regcache_raw_read(cache, i386_mmx_regnum_to_fp_regnum(cache, regnum), raw);
    memcpy(buf, raw, register_size(dorvarch, regnum));
  } else {
    regcache_raw_read(cache, regnum, buf);
  }
}

void i386_pseudo_register_write(dorvarch* dorvarch, regcache* cache, int regnum, const unsigned char* buf) {
  if (i386_mmx_regnum_p(dorvarch, regnum)) {
    int fpnum = i386_mmx_regnum_to_fp_regnum(cache, regnum);
    unsigned char raw[MAX_REGISTER_SIZE];
    // The old contents are read first because the raw write replaces the entire register,
    // including the bytes an MMX value does not cover.
    regcache_raw_read(cache, fpnum, raw);
    // The significand only: sign and exponent stay.
    memcpy(raw, buf, register_size(dorvarch, regnum));
    regcache_raw_write(cache, fpnum, raw);
  } else {
    regcache_raw_write(cache, regnum, buf);
  }
}

// Accepts structures, unions and arrays only. The setting decides first: "pcc" refuses registers
// outright, "default" follows the architecture, and "reg" goes straight to the size rules.
int i386_reg_struct_return_p(dorvarch* dorvarch, type* t) {
  int code = TYPE_CODE(t);
  dorv_assert(code == TYPE_CODE_STRUCT || code == TYPE_CODE_UNION || code == TYPE_CODE_ARRAY);
  const char* convention = i386_struct_convention();
  if (strcmp(convention, "pcc") == 0) return 0;
  if (strcmp(convention, "default") == 0 && i386_tdep_of(dorvarch)->struct_return == pcc_struct_return) return 0;
  int len = TYPE_LENGTH(t);
  // A lone floating-point member travels in st0, so 12 bytes are allowed: a structure of one long
  // double qualifies, while one of three ints, also 12 bytes, goes to memory.
  if (code == TYPE_CODE_STRUCT && TYPE_NFIELDS(t) == 1) {
    type* member = check_typedef(TYPE_FIELD_TYPE(t, 0));
    if (TYPE_CODE(member) == TYPE_CODE_FLT) return len == 4 || len == 8 || len == 12;
  }
  return len == 1 || len == 2 || len == 4 || len == 8;
}

void i386_extract_return_value(dorvarch* dorvarch, type* t, regcache* cache, unsigned char* valbuf) {
  int len = TYPE_LENGTH(t);
  if (TYPE_CODE(t) == TYPE_CODE_FLT) {
    // A negative st0_regnum means there is no x87 unit to read. The buffer is still zeroed so that
    // the caller gets defined bytes.
    if (i386_tdep_of(dorvarch)->st0_regnum < 0) {
      warning(_("Cannot find floating-point return value."));
      memset(valbuf, 0, len);
      return;
    }
    unsigned char raw[MAX_REGISTER_SIZE];
    regcache_raw_read(cache, I386_ST0_REGNUM, raw);
    long double value;
    // st0 holds the extended format whatever the declared type, so the value is converted to the
    // width of t rather than copied.
    floatformat_to_doublest(&floatformat_i387_ext, raw, &value);
    store_typed_floating(valbuf, t, value);
    return;
  }
  unsigned char buf[8];
  if (len <= 4) {
    regcache_raw_read(cache, I386_EAX_REGNUM, buf);
    memcpy(valbuf, buf, len);
  } else if (len <= 8) {
    // eax carries the low four bytes and edx the rest, so an 8-byte integer is the two buffers end
    // to end.
    regcache_raw_read(cache, I386_EAX_REGNUM, buf);
    regcache_raw_read(cache, I386_EDX_REGNUM, buf + 4);
    memcpy(valbuf, buf, len);
  } else {
    internal_error(__FILE__, __LINE__, _("Cannot extract return value of %d bytes long."), len);
  }
}

void i386_store_return_value(dorvarch* dorvarch, type* t, regcache* cache, const unsigned char* valbuf) {
  int len = TYPE_LENGTH(t);
  if (TYPE_CODE(t) == TYPE_CODE_FLT) {
    if (i386_tdep_of(dorvarch)->st0_regnum < 0) {
      warning(_("Cannot set floating-point return value."));
      return;
    }
    long double value = extract_typed_floating(valbuf, t);
    unsigned char raw[MAX_REGISTER_SIZE] = {};
    floatformat_from_doublest(&floatformat_i387_ext, &value, raw);
    regcache_raw_write(cache, I386_ST0_REGNUM, raw);
    // As after a real return with a freshly initialised unit: TOP 7, st1-st7 empty.
    i387_return_value(dorvarch, cache);
    return;
  }
  unsigned char buf[4];
  if (len <= 4) {
    // The register is read first so that a short value changes just its low bytes: a one-byte
    // result replaces al and leaves the upper 24 bits of eax alone.
    regcache_raw_read(cache, I386_EAX_REGNUM, buf);
    memcpy(buf, valbuf, len);
    regcache_raw_write(cache, I386_EAX_REGNUM, buf);
  } else if (len <= 8) {
    regcache_raw_write(cache, I386_EAX_REGNUM, valbuf);
    regcache_raw_read(cache, I386_EDX_REGNUM, buf);
    memcpy(buf, valbuf + 4, len - 4);
    regcache_raw_write(cache, I386_EDX_REGNUM, buf);
  } else {
    internal_error(__FILE__, __LINE__, _("Cannot store return value of %d bytes long."), len);
  }
}

// Either buffer may be null, and with both null the call merely reports the convention. Aggregates
// that do not qualify for registers are handled first, using the address the function left in eax.
return_value_convention i386_return_value(dorvarch* dorvarch, type* t, regcache* cache, unsigned char* readbuf,
                                          const unsigned char* writebuf) {
  int code = TYPE_CODE(t);
  if (((code == TYPE_CODE_STRUCT || code == TYPE_CODE_UNION || code == TYPE_CODE_ARRAY) &&
       !i386_reg_struct_return_p(dorvarch, t)) ||
      (code == TYPE_CODE_DECFLOAT && TYPE_LENGTH(t) == 16)) {
    if (readbuf != nullptr) {
      ULONGEST addr;
      regcache_raw_read_unsigned(cache, I386_EAX_REGNUM, &addr);
      read_memory(static_cast<CORE_ADDR>(addr), readbuf, TYPE_LENGTH(t));
    }
    return RETURN_VALUE_ABI_RETURNS_ADDRESS;
  }
  // Unwrapping comes after the test on the whole structure. It matters for a structure holding one
  // float: as a float it is found in st0, as a 4-byte structure it would be sought in eax. The
  // recursion ends because an unwrapped type yields itself.
  type* value_type = single_member_type(t);
  if (value_type != t) {
    // The member's bytes are the structure's.
    return i386_return_value(dorvarch, value_type, cache, readbuf, writebuf);
  }
  if (readbuf != nullptr) i386_extract_return_value(dorvarch, t, cache, readbuf);
  if (writebuf != nullptr) i386_store_return_value(dorvarch, t, cache, writebuf);
  return RETURN_VALUE_REGISTER_CONVENTION;
}
