/*
 * Builds the 256-entry digit table from digit_value, where 'b' gives 'b' - 'a' + 10 = 11 and a
 * byte outside the three ranges gives _hex_bad.
 */
#include "support/hex_value.h"

#include "support/byte_table.h"

namespace {

constexpr unsigned char digit_value(unsigned c) {
  if (c >= '0' && c <= '9') return static_cast<unsigned char>(c - '0');
  if (c >= 'a' && c <= 'f') return static_cast<unsigned char>(c - 'a' + 10);
  if (c >= 'A' && c <= 'F') return static_cast<unsigned char>(c - 'A' + 10);
  return _hex_bad;
}

}  // namespace

const unsigned char _hex_value[256] = {IXO_BYTE_TABLE(digit_value)};

void hex_init(void) {}
