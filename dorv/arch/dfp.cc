// Target decimal floating-point bytes through the decimal layer: the byte order of the
// target, the format by length, and the conditions that are errors.
#include "dorv/arch/dfp.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "dorv/arch/decnumber.h"
#include "dorv/arch/registry.h"
#include "dorv/errors/errors.h"
#include "dorv/value/value.h"
#include "dorv/types/dorvtypes.h"

namespace dec = ixo::dec;

namespace {

// The layer works on little-endian bytes, which is the host's order.
void match_endianness(const unsigned char* from, int len, unsigned char* to) {
  // Reversing the bytes is its own inverse, so the same call serves target to host and host to
  // target. With a big-endian target and len 4, bytes 01 02 03 04 become 04 03 02 01. The two
  // buffers must not overlap: a reversal in place would overwrite bytes it still has to read, and
  // memcpy forbids overlap too.
  if (dorvarch_byte_order(current_dorvarch) == ZEL_ENDIAN_BIG)
    for (int i = 0; i < len; i++) to[i] = from[len - 1 - i];
  else
    memcpy(to, from, len);
}

// Turns a byte length into its format, or raises the caller's message. The dereference at the end
// relies on error() not returning. The message goes through "%s" so that a percent sign in a
// translated text is not taken as a conversion.
const dec::Format& format_for(int len, const char* message) {
  const dec::Format* f = dec::format_of_length(len);
  if (f == nullptr) error("%s", message);
  return *f;
}

// The format lookup comes first, so a length that has no format raises an error before any byte is
// copied into the 16-byte host buffer, which is as long as the largest format.
dec::Number to_number(const unsigned char* from, int len) {
  const dec::Format& f = format_for(len, _("Unknown decimal floating point type.\n"));
  unsigned char host[16];
  match_endianness(from, len, host);
  return dec::decode(f, host);
}

// The reverse of to_number: encodes in host order first, then writes the target's order. The
// number is already decoded, so the destination may be the very buffer it was read from, as
// promote does. Conditions met while encoding are left in status; it is up to the caller to look
// at them.
void from_number(const dec::Number& n, unsigned char* to, int len, unsigned* status) {
  const dec::Format& f = format_for(len, _("Unknown decimal floating point type.\n"));
  unsigned char host[16];
  dec::encode(f, n, host, status);
  match_endianness(host, len, to);
}

// Raises an error only for conditions inside kInvalidMask; other bits pass silently and the result
// stands.
void check_errors(unsigned status) {
  if (status & dec::kInvalidMask) {
    // Drops the other bits first, so that the message names just the conditions that caused the
    // error.
    status &= dec::kInvalidMask;
    error(_("Cannot perform operation: %s"), dec::status_to_string(status));
  }
}

// The shorter operand is re-encoded at the longer length.
int promote(unsigned char* x, int len_x, unsigned char* y, int len_y) {
  // Returns the common length. Both buffers need room for the longer length, because the shorter
  // operand grows in place; the callers pass 16-byte copies. The status collected here is not
  // passed on.
  unsigned status = 0;
  // For example, with len_x 4 and len_y 8, x is decoded as a 4-byte value, written back as 8
  // bytes, and 8 is returned; y is not touched.
  if (len_x < len_y) {
    from_number(to_number(x, len_x), x, len_y, &status);
    return len_y;
  }
  if (len_y < len_x) {
    from_number(to_number(y, len_y), y, len_x, &status);
    return len_x;
  }
  // With equal lengths neither buffer is changed, and no format lookup has taken place yet.
  return len_x;
}

}  // namespace

// The caller's buffer must have room for MAX_DECIMAL_STRING characters, because that is the bound
// given to snprintf whatever the value's length is.
void decimal_to_string(const unsigned char* decbytes, int len, char* s) {
  const dec::Format& f = format_for(len, _("Unknown decimal floating point type."));
  unsigned char host[16];
  match_endianness(decbytes, len, host);
  std::string text = dec::to_string(dec::decode(f, host));
  // The bound of 43 fits the widest decimal128 text: a sign, 34 digits, a point, the E, the
  // exponent's sign and 4 exponent digits make 42, plus the terminator.
  snprintf(s, MAX_DECIMAL_STRING, "%s", text.c_str());
}

// Failure is reported by raising an error, so a return always gives 1.
int decimal_from_string(unsigned char* decbytes, int len, const char* string) {
  const dec::Format& f = format_for(len, _("Unknown decimal floating point type."));
  unsigned status = 0;
  dec::Number n = dec::from_string(string, &status);
  unsigned char host[16];
  // Adds to the same status that the parsing used, so the one check below covers both a malformed
  // text and a number the format cannot take.
  dec::encode(f, n, host, &status);
  match_endianness(host, len, decbytes);
  // The bytes have already been stored at this point, so decbytes is overwritten even when this
  // raises an error.
  check_errors(status);
  return 1;
}

void decimal_from_integral(value* from, unsigned char* to, int len) {
  // Typedefs are resolved first, so that the length and signedness tested below are those of the
  // underlying type.
  type* t = check_typedef(value_type(from));
  if (TYPE_LENGTH(t) > 4) error(_("Conversion of large integer to a decimal floating type is not supported."));
  LONGEST l = value_as_long(from);
  // The cast to 32 bits decides how the top bit is read: 0xffffffff gives 4294967295 for an
  // unsigned type and -1 for a signed one. The length test above ensures that no wider value is
  // cut here.
  dec::Number n = TYPE_UNSIGNED(t) ? dec::from_int(static_cast<uint32_t>(l)) : dec::from_int(static_cast<int32_t>(l));
  unsigned status = 0;
  // The status is not examined. A 4-byte decimal holds 7 digits, so a ten-digit integer such as
  // 4294967295 loses its low digits there without an error.
  from_number(n, to, len, &status);
}

void decimal_from_floating(value* from, unsigned char* to, int len) {
  char* text = nullptr;
  // The result is tested before the pointer because asprintf may leave the pointer undefined when
  // it fails.
  if (asprintf(&text, "%.30Lg", value_as_double(from)) < 0 || text == nullptr)
    error(_("Error in memory allocation for conversion to decimal float."));
  // The text is freed even when the conversion raises an error.
  std::string copy = text;
  free(text);
  decimal_from_string(to, len, copy.c_str());
}

// Also goes through text: decimal_to_string deals with the length and the byte order, and its
// error for an unknown length passes straight to the caller.
long double decimal_to_doublest(const unsigned char* from, int len) {
  char buffer[MAX_DECIMAL_STRING];
  decimal_to_string(from, len, buffer);
  return strtod(buffer, nullptr);
}

void decimal_binop(decimal_binop_code op, const unsigned char* x, int len_x, const unsigned char* y, int len_y,
                   unsigned char* result, int* len_result) {
  // Works on copies, since promote rewrites the shorter operand in place and the inputs are const.
  // The lengths must not exceed 16, because the copies are made before any format is looked up.
  unsigned char a[16], b[16];
  memcpy(a, x, len_x);
  memcpy(b, y, len_y);
  int len = promote(a, len_x, b, len_y);
  dec::Number n1 = to_number(a, len), n2 = to_number(b, len);
  // No null test is needed: to_number has just looked up the same length and would have raised an
  // error.
  const dec::Format& f = *dec::format_of_length(len);
  unsigned status = 0;
  dec::Number r;
  // Both operands now have the same length, and its format is the one handed to the operation.
  // Addition and subtraction share one function, with the third argument selecting subtraction.
  switch (op) {
    case DECIMAL_ADD: r = dec::add(n1, n2, false, f, &status); break;
    case DECIMAL_SUB: r = dec::add(n1, n2, true, f, &status); break;
    case DECIMAL_MUL: r = dec::multiply(n1, n2, f, &status); break;
    case DECIMAL_DIV: r = dec::divide(n1, n2, f, &status); break;
    case DECIMAL_EXP: r = dec::power(n1, n2, f, &status); break;
    // DECIMAL_OTHER ends up here, so the caller must filter out operations that decimals do not
    // support.
    default: internal_error(__FILE__, __LINE__, _("Unknown decimal floating point operation."));
  }
  // Checked before anything is stored, so an invalid operation leaves result and len_result as
  // they were.
  check_errors(status);
  // The result has the longer operand's length: a 4-byte value added to a 16-byte one writes 16
  // bytes. The caller's buffer must be large enough for that.
  from_number(r, result, len, &status);
  *len_result = len;
}

// The value is decoded rather than its bytes compared with zero, because decimal formats have many
// zeros, such as 0, -0 and 0.00, with different encodings.
int decimal_is_zero(const unsigned char* x, int len) { return dec::is_zero(to_number(x, len)); }

int decimal_compare(const unsigned char* x, int len_x, const unsigned char* y, int len_y) {
  unsigned char a[16], b[16];
  memcpy(a, x, len_x);
  memcpy(b, y, len_y);
  // Brings both operands to one length, so values of different sizes can be compared.
  int len = promote(a, len_x, b, len_y);
  bool nan;
  int c = dec::compare(to_number(a, len), to_number(b, len), &nan);
  // Tested before c is used, since a NaN has no order relative to any number. The caller therefore
  // gets an ordering or an error, never a special return value.
  if (nan) error(_("Comparison with an invalid number (NaN)."));
  return c;
}

// Source and destination may be the same buffer, because the source is fully decoded before the
// first byte is written. The status is dropped, so narrowing from 16 bytes to 4 raises no error
// for digits that do not fit.
void decimal_convert(const unsigned char* from, int len_from, unsigned char* to, int len_to) {
  unsigned status = 0;
  from_number(to_number(from, len_from), to, len_to, &status);
}
