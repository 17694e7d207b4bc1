// Target floating-point bytes to and from the host's extended type (the x87 80-bit long
// double), classification, the mantissa text of NaNs, and the format of a type or length.
#include "dorv/arch/doublest.h"

#include <cmath>
#include <cstdio>
#include <cstring>

#include "dorv/arch/registry.h"
#include "dorv/errors/errors.h"
#include "dorv/errors/exceptions.h"
#include "dorv/types/dorvtypes.h"

namespace {

constexpr int FLOATFORMAT_LARGEST_BYTES = 16;
constexpr int FLOATFORMAT_CHAR_BIT = 8;

void check_size(const floatformat* fmt) {
  dorv_assert(fmt->totalsize <= FLOATFORMAT_LARGEST_BYTES * FLOATFORMAT_CHAR_BIT);
}

// Bit fields numbered from the most significant bit of the value; little order reads the
// bytes from the other end.
unsigned long get_field(const unsigned char* data, floatformat_byteorders order, unsigned total_len,
                        unsigned start, unsigned len) {
  dorv_assert(order == floatformat_little || order == floatformat_big);
  unsigned long result = 0;
  for (unsigned i = 0; i < len; i++) {
    unsigned bit = start + i;  // from the most significant end
    unsigned byte_from_top = bit / 8;
    unsigned byte = order == floatformat_big ? byte_from_top : (total_len + 7) / 8 - 1 - byte_from_top;
    // In little order a total that is not a multiple of 8 leaves the top byte partial.
    unsigned shift;
    if (order == floatformat_little && total_len % 8 != 0) {
      unsigned rbit = total_len - 1 - bit;  // from the least significant end
      byte = rbit / 8;
      shift = rbit % 8;
    } else {
      shift = 7 - bit % 8;
      if (order == floatformat_little) shift = 7 - bit % 8;
    }
    result = (result << 1) | ((data[byte] >> shift) & 1);
  }
  return result;
}

void put_field(unsigned char* data, floatformat_byteorders order, unsigned total_len, unsigned start,
               unsigned len, unsigned long value) {
  dorv_assert(order == floatformat_little || order == floatformat_big);
  for (unsigned i = 0; i < len; i++) {
    unsigned bit = start + i;
    unsigned byte, shift;
    if (order == floatformat_little && total_len % 8 != 0) {
      unsigned rbit = total_len - 1 - bit;
      byte = rbit / 8;
      shift = rbit % 8;
    } else {
      unsigned byte_from_top = bit / 8;
      byte = order == floatformat_big ? byte_from_top : (total_len + 7) / 8 - 1 - byte_from_top;
      shift = 7 - bit % 8;
    }
    unsigned char mask = static_cast<unsigned char>(1u << shift);
    if ((value >> (len - 1 - i)) & 1)
      data[byte] |= mask;
    else
      data[byte] &= static_cast<unsigned char>(~mask);
  }
}

// VAX and little-byte-big-word values are copied into big order.
floatformat_byteorders normalize_byteorder(const floatformat* fmt, const void* from, unsigned char* to) {
  if (fmt->byteorder == floatformat_little || fmt->byteorder == floatformat_big) {
    memcpy(to, from, (fmt->totalsize + 7) / 8);
    return fmt->byteorder;
  }
  dorv_assert(fmt->byteorder == floatformat_littlebyte_bigword || fmt->byteorder == floatformat_vax);
  const auto* swapin = static_cast<const unsigned char*>(from);
  int words = fmt->totalsize / 32;
  for (int w = 0; w < words; w++) {
    const unsigned char* in = swapin + 4 * w;
    unsigned char* out = to + 4 * w;
    if (fmt->byteorder == floatformat_vax) {
      out[0] = in[1]; out[1] = in[0]; out[2] = in[3]; out[3] = in[2];
    } else {
      out[0] = in[3]; out[1] = in[2]; out[2] = in[1]; out[3] = in[0];
    }
  }
  return floatformat_big;
}

bool mantissa_is_zero(const floatformat* fmt, const unsigned char* ufrom, floatformat_byteorders order) {
  unsigned start = fmt->man_start;
  unsigned len = fmt->man_len;
  if (fmt->intbit == floatformat_intbit_yes) {
    start++;
    len--;
  }
  while (len > 0) {
    unsigned chunk = len < 32 ? len : 32;
    if (get_field(ufrom, order, fmt->totalsize, start, chunk) != 0) return false;
    start += chunk;
    len -= chunk;
  }
  return true;
}

long double convert_floatformat_to_doublest(const floatformat* fmt, const void* from) {
  int kind = floatformat_classify(fmt, from);
  if (kind == float_nan || kind == float_infinite) {
    double d;
    floatformat_to_double(fmt->split_half ? fmt->split_half : fmt, from, &d);
    return d;
  }
  unsigned char buf[FLOATFORMAT_LARGEST_BYTES];
  floatformat_byteorders order = normalize_byteorder(fmt, from, buf);
  if (fmt->split_half != nullptr) {
    long double top = convert_floatformat_to_doublest(fmt->split_half, buf);
    if (top == 0) return top;
    return top + convert_floatformat_to_doublest(fmt->split_half, buf + fmt->totalsize / 16);
  }
  long exponent = static_cast<long>(get_field(buf, order, fmt->totalsize, fmt->exp_start, fmt->exp_len));
  bool special_exponent = exponent == 0;
  long double value = 0;
  unsigned start = fmt->man_start;
  unsigned len = fmt->man_len;
  // The scale of the first mantissa bit: the explicit integer bit counts 2^0, an implicit
  // one is added separately.
  long e = special_exponent ? 1 - fmt->exp_bias : exponent - fmt->exp_bias;
  int pos = fmt->intbit == floatformat_intbit_yes ? 0 : -1;  // power of two of the next bit
  if (!special_exponent && fmt->intbit == floatformat_intbit_no) value = ldexpl(1.0L, static_cast<int>(e));
  while (len > 0) {
    unsigned chunk = len < 32 ? len : 32;
    unsigned long bits = get_field(buf, order, fmt->totalsize, start, chunk);
    value += ldexpl(static_cast<long double>(bits), static_cast<int>(e + pos - static_cast<int>(chunk) + 1));
    pos -= static_cast<int>(chunk);
    start += chunk;
    len -= chunk;
  }
  if (get_field(buf, order, fmt->totalsize, fmt->sign_start, 1)) value = -value;
  return value;
}

void convert_doublest_to_floatformat(const floatformat* fmt, const long double* from, void* to) {
  unsigned bytes = (fmt->totalsize + 7) / 8;
  unsigned char scratch[FLOATFORMAT_LARGEST_BYTES];
  bool direct = fmt->byteorder == floatformat_little || fmt->byteorder == floatformat_big;
  floatformat_byteorders order = fmt->byteorder == floatformat_little ? floatformat_little : floatformat_big;
  unsigned char* out = direct ? static_cast<unsigned char*>(to) : scratch;
  memset(out, 0, bytes);
  long double dfrom = *from;
  if (fmt->split_half != nullptr) {
    double top = static_cast<double>(dfrom);
    double bot = (top + top == top && top != 0) ? 0.0 : static_cast<double>(dfrom - top);
    long double ltop = top, lbot = bot;
    convert_doublest_to_floatformat(fmt->split_half, &ltop, out);
    convert_doublest_to_floatformat(fmt->split_half, &lbot, out + fmt->totalsize / 16);
  } else if (dfrom == 0) {
    // all zero bytes
  } else if (dfrom != dfrom) {
    put_field(out, order, fmt->totalsize, fmt->exp_start, fmt->exp_len, fmt->exp_nan);
    put_field(out, order, fmt->totalsize, fmt->man_start, 32, 1);
  } else {
    if (dfrom < 0) {
      put_field(out, order, fmt->totalsize, fmt->sign_start, 1, 1);
      dfrom = -dfrom;
    }
    if (dfrom + dfrom == dfrom) {
      put_field(out, order, fmt->totalsize, fmt->exp_start, fmt->exp_len, fmt->exp_nan);
    } else {
      int e;
      long double mant = frexpl(dfrom, &e);
      long biased = e + fmt->exp_bias - 1;
      if (biased <= 0) {
        // Too small for a normal number: a subnormal with the smallest exponent.
        mant = ldexpl(mant, static_cast<int>(biased));
        biased = 0;
      }
      put_field(out, order, fmt->totalsize, fmt->exp_start, fmt->exp_len, static_cast<unsigned long>(biased));
      unsigned start = fmt->man_start;
      int len = static_cast<int>(fmt->man_len);
      bool first = true;
      while (len > 0) {
        mant *= 4294967296.0L;
        unsigned long bits = static_cast<unsigned long>(mant);
        mant -= bits;
        int chunk = len < 32 ? len : 32;
        if (first && fmt->intbit == floatformat_intbit_no && biased != 0) {
          bits <<= 1;
          bits &= 0xffffffffUL;
          if (chunk == 32) chunk = 31;
        }
        first = false;
        put_field(out, order, fmt->totalsize, start, static_cast<unsigned>(chunk), bits >> (32 - chunk));
        start += static_cast<unsigned>(chunk);
        len -= chunk;
      }
    }
  }
  if (!direct) {
    unsigned char* dest = static_cast<unsigned char*>(to);
    for (unsigned w = 0; w < fmt->totalsize / 32; w++) {
      const unsigned char* in = scratch + 4 * w;
      unsigned char* o = dest + 4 * w;
      if (fmt->byteorder == floatformat_vax) {
        o[0] = in[1]; o[1] = in[0]; o[2] = in[3]; o[3] = in[2];
      } else {
        o[0] = in[3]; o[1] = in[2]; o[2] = in[1]; o[3] = in[0];
      }
    }
  }
}

}  // namespace

void floatformat_to_doublest(const floatformat* fmt, const void* in, long double* out) {
  dorv_assert(fmt != NULL);
  check_size(fmt);
  if (fmt == &floatformat_ieee_single_little) {
    float f;
    memcpy(&f, in, sizeof f);
    *out = f;
  } else if (fmt == &floatformat_ieee_double_little) {
    double d;
    memcpy(&d, in, sizeof d);
    *out = d;
  } else if (fmt == &floatformat_i387_ext) {
    long double l = 0;
    memcpy(&l, in, 10);
    *out = l;
  } else {
    *out = convert_floatformat_to_doublest(fmt, in);
  }
}

void floatformat_from_doublest(const floatformat* fmt, const long double* in, void* out) {
  dorv_assert(fmt != NULL);
  check_size(fmt);
  if (fmt == &floatformat_ieee_single_little) {
    float f = static_cast<float>(*in);
    memcpy(out, &f, sizeof f);
  } else if (fmt == &floatformat_ieee_double_little) {
    double d = static_cast<double>(*in);
    memcpy(out, &d, sizeof d);
  } else if (fmt == &floatformat_i387_ext) {
    long double l = *in;
    memcpy(out, &l, 10);
  } else {
    convert_doublest_to_floatformat(fmt, in, out);
  }
}

int floatformat_is_negative(const floatformat* fmt, const void* in) {
  dorv_assert(fmt != NULL);
  check_size(fmt);
  unsigned char buf[FLOATFORMAT_LARGEST_BYTES];
  floatformat_byteorders order = normalize_byteorder(fmt, in, buf);
  return static_cast<int>(get_field(buf, order, fmt->totalsize, fmt->sign_start, 1));
}

int floatformat_classify(const floatformat* fmt, const void* in) {
  dorv_assert(fmt != NULL);
  check_size(fmt);
  unsigned char buf[FLOATFORMAT_LARGEST_BYTES];
  floatformat_byteorders order = normalize_byteorder(fmt, in, buf);
  unsigned long exponent = get_field(buf, order, fmt->totalsize, fmt->exp_start, fmt->exp_len);
  bool mant_zero = mantissa_is_zero(fmt, buf, order);
  if (fmt->exp_nan == 0) return exponent == 0 && mant_zero ? float_zero : float_normal;
  if (exponent == fmt->exp_nan) return mant_zero ? float_infinite : float_nan;
  if (exponent == 0) return mant_zero ? float_zero : float_subnormal;
  return float_normal;
}

const char* floatformat_mantissa(const floatformat* fmt, const void* val) {
  static char res[50];
  if (fmt->exp_nan == 0) return nullptr;
  dorv_assert(sizeof res > ((fmt->man_len + 7) / 8) * 2);
  unsigned char buf[FLOATFORMAT_LARGEST_BYTES];
  floatformat_byteorders order = normalize_byteorder(fmt, val, buf);
  unsigned start = fmt->man_start;
  unsigned len = fmt->man_len;
  unsigned first = len % 32 == 0 ? 32 : len % 32;
  snprintf(res, sizeof res, "%lx", get_field(buf, order, fmt->totalsize, start, first));
  start += first;
  len -= first;
  while (len > 0) {
    char part[9];
    snprintf(part, sizeof part, "%08lx", get_field(buf, order, fmt->totalsize, start, 32));
    dorv_assert(8 + strlen(res) <= sizeof res);
    strcat(res, part);
    start += 32;
    len -= 32;
  }
  return res;
}

const floatformat* floatformat_from_length(int len) {
  dorvarch* a = current_dorvarch;
  int order = dorvarch_byte_order(a) == 0 ? 0 : 1;
  const floatformat* format = nullptr;
  if (len * TARGET_CHAR_BIT == dorvarch_float_bit(a))
    format = dorvarch_float_format(a)[order];
  else if (len * TARGET_CHAR_BIT == dorvarch_double_bit(a))
    format = dorvarch_double_format(a)[order];
  else if (len * TARGET_CHAR_BIT == dorvarch_long_double_bit(a))
    format = dorvarch_long_double_format(a)[order];
  // A value of the long double format's own size (10-byte x87 values in 12-byte slots).
  else if (dorvarch_long_double_format(a) != nullptr &&
           len * TARGET_CHAR_BIT == static_cast<int>(dorvarch_long_double_format(a)[order]->totalsize))
    format = dorvarch_long_double_format(a)[order];
  if (format == nullptr) error(_("Unrecognized %d-bit floating-point type."), len * TARGET_CHAR_BIT);
  return format;
}

const floatformat* floatformat_from_type(type* t) {
  type_assert(TYPE_CODE(t) == TYPE_CODE_FLT, "TYPE_CODE (type) == TYPE_CODE_FLT");
  if (TYPE_FLOATFORMAT(t) != nullptr) return TYPE_FLOATFORMAT(t)[dorvarch_byte_order(current_dorvarch) == 0 ? 0 : 1];
  return floatformat_from_length(TYPE_LENGTH(t));
}

long double extract_typed_floating(const void* addr, type* t) {
  type_assert(TYPE_CODE(t) == TYPE_CODE_FLT, "TYPE_CODE (type) == TYPE_CODE_FLT");
  long double value;
  floatformat_to_doublest(floatformat_from_type(t), addr, &value);
  return value;
}

void store_typed_floating(void* addr, type* t, long double val) {
  type_assert(TYPE_CODE(t) == TYPE_CODE_FLT, "TYPE_CODE (type) == TYPE_CODE_FLT");
  memset(addr, 0, TYPE_LENGTH(t));
  floatformat_from_doublest(floatformat_from_type(t), &val, addr);
}

long double extract_floating_by_length(const void* addr, int len) {
  long double value;
  floatformat_to_doublest(floatformat_from_length(len), addr, &value);
  return value;
}

void store_floating_by_length(void* addr, int len, long double val) {
  memset(addr, 0, len);
  floatformat_from_doublest(floatformat_from_length(len), &val, addr);
}

long double deprecated_extract_floating(const void* addr, int len) { return extract_floating_by_length(addr, len); }
void deprecated_store_floating(void* addr, int len, long double val) { store_floating_by_length(addr, len, val); }

namespace {
// The format of a floating type, or null when its length matches none.
void try_formats(type* t, const floatformat** fmt) {
  dorv_exception e = try_catch(RETURN_MASK_ERROR, [&] { *fmt = floatformat_from_type(t); });
  if (e.reason != 0) *fmt = nullptr;
}
}  // namespace

void convert_typed_floating(const void* from, type* from_type, void* to, type* to_type) {
  type_assert(TYPE_CODE(from_type) == TYPE_CODE_FLT, "TYPE_CODE (from_type) == TYPE_CODE_FLT");
  type_assert(TYPE_CODE(to_type) == TYPE_CODE_FLT, "TYPE_CODE (to_type) == TYPE_CODE_FLT");
  const floatformat* from_fmt = nullptr;
  const floatformat* to_fmt = nullptr;
  try_formats(from_type, &from_fmt);
  try_formats(to_type, &to_fmt);
  if (from_fmt == nullptr || to_fmt == nullptr) {
    warning(_("Can't convert floating-point number to desired type."));
    memset(to, 0, TYPE_LENGTH(to_type));
  } else if (from_fmt == to_fmt) {
    // Same format: copy the bytes, keeping NaN payloads.
    memset(to, 0, TYPE_LENGTH(to_type));
    memcpy(to, from, TYPE_LENGTH(from_type) < TYPE_LENGTH(to_type) ? TYPE_LENGTH(from_type) : TYPE_LENGTH(to_type));
  } else {
    long double d;
    floatformat_to_doublest(from_fmt, from, &d);
    memset(to, 0, TYPE_LENGTH(to_type));
    floatformat_from_doublest(to_fmt, &d, to);
  }
}
