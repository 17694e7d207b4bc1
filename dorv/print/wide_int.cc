// Integers of any byte length in the target's byte order, rendered digit by digit without
// ever unpacking them into a host integer: hexadecimal, binary, octal, unsigned decimal
// and characters.
#include <algorithm>
#include <vector>

#include "dorv/arch/registry.h"
#include "dorv/errors/errors.h"
#include "dorv/lang/language.h"
#include "dorv/output/pager.h"
#include "dorv/print/valprint.h"
#include "dorv/output/ui_file.h"
#include "dorv/text/utils.h"

namespace {

// The bytes of the integer, most significant first.
std::vector<unsigned char> most_significant_first(const unsigned char* valaddr, unsigned len) {
  std::vector<unsigned char> bytes(valaddr, valaddr + len);
  if (dorvarch_byte_order(current_dorvarch) != ZEL_ENDIAN_BIG) std::reverse(bytes.begin(), bytes.end());
  return bytes;
}

}  // namespace

void print_hex_chars(ui_file* stream, const unsigned char* valaddr, unsigned len) {
  fputs_filtered("0x", stream);
  for (unsigned char byte : most_significant_first(valaddr, len)) fprintf_filtered(stream, "%02x", byte);
}

void print_binary_chars(ui_file* stream, const unsigned char* valaddr, unsigned len) {
  for (unsigned char byte : most_significant_first(valaddr, len))
    for (int bit = 7; bit >= 0; bit--) fprintf_filtered(stream, "%1d", (byte >> bit) & 1);
}

void print_octal_chars(ui_file* stream, const unsigned char* valaddr, unsigned len) {
  // Three bytes make eight digits; the cycle starts where the bits left over by a length
  // that is not a multiple of three fall at the most significant end.
  int cycle = static_cast<int>((8 * static_cast<unsigned long>(len)) % 3);
  int carry = 0;
  fputs_filtered("0", stream);
  for (unsigned char byte : most_significant_first(valaddr, len)) {
    switch (cycle) {
      case 0:
        fprintf_filtered(stream, "%o", (byte >> 5) & 07);
        fprintf_filtered(stream, "%o", (byte >> 2) & 07);
        carry = byte & 03;
        break;
      case 1:
        fprintf_filtered(stream, "%o", (carry << 1) | ((byte >> 7) & 01));
        fprintf_filtered(stream, "%o", (byte >> 4) & 07);
        fprintf_filtered(stream, "%o", (byte >> 1) & 07);
        carry = byte & 01;
        break;
      case 2:
        fprintf_filtered(stream, "%o", (carry << 2) | ((byte >> 6) & 03));
        fprintf_filtered(stream, "%o", (byte >> 3) & 07);
        fprintf_filtered(stream, "%o", byte & 07);
        carry = 0;
        break;
      default: error(_("Internal error in octal conversion;"));
    }
    cycle = (cycle + 1) % 3;
  }
}

void print_decimal_chars(ui_file* stream, const unsigned char* valaddr, unsigned len) {
  // Decimal digit cells, least significant first: each nibble multiplies the number so far
  // by 16 and adds itself, and the carries run up to the first cell that takes no carry
  // past the digits already in use.
  size_t cells = 4 * static_cast<size_t>(len);
  std::vector<int> digits(cells, 0);
  size_t used = 0;
  auto add_nibble = [&](int nibble) {
    for (size_t j = 0; j < used; j++) digits[j] *= 16;
    digits[0] += nibble;
    int carry = 0;
    for (size_t j = 0; j + 1 < cells; j++) {
      digits[j] += carry;
      carry = digits[j] / 10;
      digits[j] %= 10;
      if (j >= used && carry == 0) {
        used = j + 1;
        break;
      }
    }
  };
  for (unsigned char byte : most_significant_first(valaddr, len)) {
    add_nibble(byte >> 4);
    add_nibble(byte & 0x0f);
  }
  // Every nibble makes room for one more cell, zero or not: the leading zeros are dropped
  // (the least significant digit stays).
  while (used > 1 && digits[used - 1] == 0) used--;
  for (size_t j = used; j-- > 0;) fprintf_filtered(stream, "%1d", digits[j]);
}

void print_char_chars(ui_file* stream, const unsigned char* valaddr, unsigned len) {
  std::vector<unsigned char> bytes = most_significant_first(valaddr, len);
  size_t first = 0;
  while (first + 1 < bytes.size() && bytes[first] == 0) first++;
  for (size_t i = first; i < bytes.size(); i++) LA_EMIT_CHAR(bytes[i], stream, '\'');
}
