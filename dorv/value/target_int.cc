// Target integers and pointers: every decoding of target bytes as a number goes through
// these, in the current architecture's byte order.
#include <cstring>

#include "dorv/arch/registry.h"
#include "dorv/errors/errors.h"
#include "dorv/types/dorvtypes.h"
#include "dorv/text/utils.h"
#include "dorv/value/findvar.h"

namespace {

// Converts between target bytes and host integers of up to eight significant bytes. The extract
// functions feed bytes to one accumulator from the most significant down, and the store functions
// write from the least significant up, so byte order is decided in a few helpers. The pointer
// functions check the type code and hand over to the architecture, or treat a pointer as a signed
// or unsigned integer of the type's length. Results depend on current_dorvarch at the time of the
// call.
constexpr int kMaxIntegerBytes = static_cast<int>(sizeof(ULONGEST));

bool target_big_endian() { return dorvarch_byte_order(current_dorvarch) == ZEL_ENDIAN_BIG; }

void check_integer_length(int len) {
  if (len > kMaxIntegerBytes)
    error(_("That operation is not available on integers of more than %d bytes."), kMaxIntegerBytes);
}

// The bytes from the most significant one down, whatever the byte order.
template <typename Fn>
void walk_msb_first(const unsigned char* p, int len, Fn&& fn) {
  if (target_big_endian())
    for (int i = 0; i < len; i++) fn(p[i]);
  else
    for (int i = len - 1; i >= 0; i--) fn(p[i]);
}

}  // namespace

LONGEST extract_signed_integer(const void* addr, int len) {
  check_integer_length(len);
  if (len <= 0) return 0;
  const auto* p = static_cast<const unsigned char*>(addr);
  unsigned char top = target_big_endian() ? p[0] : p[len - 1];
  // Starting from all ones extends the sign of a short integer. Little-endian fe ff has top byte
  // ff and ends as ...fffe, which is -2. At full length the shifts push the initial ones out.
  ULONGEST result = (top & 0x80) ? ~ULONGEST{0} : 0;
  walk_msb_first(p, len, [&](unsigned char byte) { result = (result << 8) | byte; });
  return static_cast<LONGEST>(result);
}

ULONGEST extract_unsigned_integer(const void* addr, int len) {
  check_integer_length(len);
  ULONGEST result = 0;
  // An empty integer reads as zero without touching the buffer.
  if (len <= 0) return 0;
  walk_msb_first(static_cast<const unsigned char*>(addr), len,
                 [&](unsigned char byte) { result = (result << 8) | byte; });
  return result;
}

// Accepts integers longer than eight bytes if the excess is zero. Returns 1 with *pval set, or 0
// with *pval untouched when the number does not fit.
int extract_long_unsigned_integer(const void* addr, int orig_len, LONGEST* pval) {
  const auto* p = static_cast<const unsigned char*>(addr);
  int len = orig_len;
  // Drop the most significant zero bytes until 8 remain.
  if (target_big_endian()) {
    // Big-endian zeros lead the buffer, so the start moves as the length shrinks; in the
    // little-endian case only the length changes.
    while (len > kMaxIntegerBytes && *p == 0) {
      p++;
      len--;
    }
  } else {
    while (len > kMaxIntegerBytes && p[len - 1] == 0) len--;
  }
  if (len > kMaxIntegerBytes) return 0;
  *pval = static_cast<LONGEST>(extract_unsigned_integer(p, len));
  return 1;
}

namespace {

// Writes `len` bytes of `val` from the least significant end; bytes past the eighth are
// `fill`.
void store_integer(void* addr, int len, ULONGEST val, unsigned char fill) {
  auto* p = static_cast<unsigned char*>(addr);
  bool big = target_big_endian();
  for (int i = 0; i < len; i++) {
    // The test on i also keeps the shift below the width of val. A value too large for len is cut
    // without an error: 0x1234 stored in one byte leaves 0x34.
    unsigned char byte = i < kMaxIntegerBytes ? static_cast<unsigned char>(val >> (8 * i)) : fill;
    p[big ? len - 1 - i : i] = byte;
  }
}

}  // namespace

void store_signed_integer(void* addr, int len, LONGEST val) {
  store_integer(addr, len, static_cast<ULONGEST>(val), val < 0 ? 0xff : 0);
}

void store_unsigned_integer(void* addr, int len, ULONGEST val) { store_integer(addr, len, val, 0); }

CORE_ADDR extract_typed_address(const void* buf, type* type) {
  // The code is compared without stripping typedefs, so callers must pass the resolved type.
  if (TYPE_CODE(type) != TYPE_CODE_PTR && TYPE_CODE(type) != TYPE_CODE_REF)
    internal_error(__FILE__, __LINE__, _("extract_typed_address: type is not a pointer or reference"));
  return dorvarch_pointer_to_address(current_dorvarch, type, static_cast<const unsigned char*>(buf));
}

void store_typed_address(void* buf, type* type, CORE_ADDR addr) {
  if (TYPE_CODE(type) != TYPE_CODE_PTR && TYPE_CODE(type) != TYPE_CODE_REF)
    internal_error(__FILE__, __LINE__, _("store_typed_address: type is not a pointer or reference"));
  dorvarch_address_to_pointer(current_dorvarch, type, static_cast<unsigned char*>(buf), addr);
}

CORE_ADDR unsigned_pointer_to_address(type* type, const unsigned char* buf) {
  return static_cast<CORE_ADDR>(extract_unsigned_integer(buf, TYPE_LENGTH(type)));
}

// A pointer with its top bit set is sign-extended: a 4-byte 0x80000000 extracts as
// 0xffffffff80000000, where the unsigned variant gives 0x80000000.
CORE_ADDR signed_pointer_to_address(type* type, const unsigned char* buf) {
  return static_cast<CORE_ADDR>(extract_signed_integer(buf, TYPE_LENGTH(type)));
}

void unsigned_address_to_pointer(type* type, unsigned char* buf, CORE_ADDR addr) {
  store_unsigned_integer(buf, TYPE_LENGTH(type), addr);
}

void address_to_signed_pointer(type* type, unsigned char* buf, CORE_ADDR addr) {
  // The cast to signed makes a destination longer than eight bytes fill with ff when the top bit
  // is set.
  store_signed_integer(buf, TYPE_LENGTH(type), static_cast<LONGEST>(addr));
}
