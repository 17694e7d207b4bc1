// Number and address texts, and the parsing of numbers typed by the user.
#include <cctype>
#include <cerrno>
#include <cstring>

#include "dorv/errors/errors.h"
#include "dorv/text/utils.h"

namespace {

// Turns numbers and addresses into hex, decimal and octal text, and parses typed numbers back. The
// formatters write into one static ring of cells and return a pointer into it, so a text lasts
// only until the ring comes round again and must be copied to be kept. Some formatters call
// another one and so use up two cells in one call. The parsers differ in how they fail: strtoulst
// reports through errno, string_to_core_addr through error.
constexpr int kNumCells = 16;
constexpr int kCellSize = 50;

char* get_cell() {
  static char buf[kNumCells][kCellSize];
  static int cell = 0;
  // The index moves before it is used, so the sixteenth call after a given one returns the same
  // cell again and overwrites its text.
  if (++cell >= kNumCells) cell = 0;
  return buf[cell];
}

// Decimal text of an unsigned value in chunks of nine digits, the top chunk padded so the
// whole text is width wide.
char* decimal2str(const char* sign, ULONGEST addr, int width) {
  unsigned long temp[3];
  char* str = get_cell();
  int i = 0;
  do {
    temp[i] = addr % (1000 * 1000 * 1000);
    addr /= (1000 * 1000 * 1000);
    i++;
    // Each chunk takes nine off the width and the last nine are given back after the loop, which
    // leaves the padding of the top chunk alone: width 12 with two chunks ends as 12 - 18 + 9 = 3.
    width -= 9;
  } while (addr != 0 && i < 3);
  width += 9;
  // printf would read a negative "*" width as left justification.
  if (width < 0) width = 0;
  switch (i) {
    case 1:
      xsnprintf(str, kCellSize, "%s%0*lu", sign, width, temp[0]);
      break;
    case 2:
      // Lower chunks need their inner zeros: 4000000000 splits into 4 and 0, and without %09lu
      // would come out as "40".
      xsnprintf(str, kCellSize, "%s%0*lu%09lu", sign, width, temp[1], temp[0]);
      break;
    case 3:
      xsnprintf(str, kCellSize, "%s%0*lu%09lu%09lu", sign, width, temp[2], temp[1], temp[0]);
      break;
    default:
      internal_error(__FILE__, __LINE__, _("failed internal consistency check"));
  }
  return str;
}

// Octal text in chunks of ten digits (30 bits).
char* octal2str(ULONGEST addr, int width) {
  unsigned long temp[3];
  char* str = get_cell();
  int i = 0;
  do {
    temp[i] = addr % (0100000 * 0100000);
    addr /= (0100000 * 0100000);
    i++;
    width -= 10;
  } while (addr != 0 && i < 3);
  width += 10;
  if (width < 0) width = 0;
  switch (i) {
    case 1:
      // Zero gets no "0" prefix, or it would read "00"; int_string counts on this when it strips
      // the prefix.
      if (temp[0] == 0)
        xsnprintf(str, kCellSize, "%*o", width, 0);
      else
        xsnprintf(str, kCellSize, "0%0*lo", width, temp[0]);
      break;
    case 2:
      xsnprintf(str, kCellSize, "0%0*lo%010lo", width, temp[1], temp[0]);
      break;
    case 3:
      xsnprintf(str, kCellSize, "0%0*lo%010lo%010lo", width, temp[2], temp[1], temp[0]);
      break;
    default:
      internal_error(__FILE__, __LINE__, _("failed internal consistency check"));
  }
  return str;
}

}  // namespace

int current_addr_bit() { return 32; }

// Sizes 2 and 4 keep only that many low bytes, so 0x12345 at size 2 gives "2345"; any other size,
// 3 as well as 8, gives all sixteen digits.
char* phex(ULONGEST l, int sizeof_l) {
  char* str = get_cell();
  switch (sizeof_l) {
    case 2:
      xsnprintf(str, kCellSize, "%04x", static_cast<unsigned>(l & 0xffff));
      break;
    case 4:
      xsnprintf(str, kCellSize, "%08lx", static_cast<unsigned long>(l & 0xffffffff));
      break;
    default:
      xsnprintf(str, kCellSize, "%08lx%08lx", static_cast<unsigned long>(l >> 32),
                static_cast<unsigned long>(l & 0xffffffff));
      break;
  }
  return str;
}

char* phex_nz(ULONGEST l, int sizeof_l) {
  char* str = get_cell();
  switch (sizeof_l) {
    case 2:
      xsnprintf(str, kCellSize, "%x", static_cast<unsigned>(l & 0xffff));
      break;
    case 4:
      xsnprintf(str, kCellSize, "%lx", static_cast<unsigned long>(l & 0xffffffff));
      break;
    default: {
      unsigned long high = static_cast<unsigned long>(l >> 32);
      unsigned long low = static_cast<unsigned long>(l & 0xffffffff);
      // The low half is padded only behind a nonzero high half: 0x100000000 splits into 1 and 0
      // and gives "100000000".
      if (high == 0)
        xsnprintf(str, kCellSize, "%lx", low);
      else
        xsnprintf(str, kCellSize, "%lx%08lx", high, low);
      break;
    }
  }
  return str;
}

char* hex_string(LONGEST num) {
  char* result = get_cell();
  xsnprintf(result, kCellSize, "0x%s", phex_nz(num, 8));
  return result;
}

char* hex_string_custom(LONGEST num, int width) {
  char* result = get_cell();
  // The text is built against the end of the cell, so the pointer returned usually lies inside the
  // cell and not at its start.
  char* result_end = result + kCellSize - 1;
  const char* hex = phex_nz(num, 8);
  int hex_len = strlen(hex);
  if (hex_len > width) width = hex_len;
  // The largest width that fits is 47: with "0x" and the terminator it fills all 50 bytes.
  if (width + 2 >= kCellSize)
    internal_error(__FILE__, __LINE__, _("hex_string_custom: insufficient space to store result"));
  // The order matters: the terminator copied with "0x" is overwritten by the zeros, and the digits
  // then replace the last zeros and end the text. For 0x1f at width 4, "0x" and "0000" become
  // "0x001f".
  strcpy(result_end - width - 2, "0x");
  memset(result_end - width, '0', width);
  strcpy(result_end - hex_len, hex);
  return result_end - width - 2;
}

char* paddr(CORE_ADDR addr) { return phex(addr, current_addr_bit() / 8); }
char* paddr_nz(CORE_ADDR addr) { return phex_nz(addr, current_addr_bit() / 8); }
int strlen_paddr() { return (current_addr_bit() / 8 * 2); }

const char* paddress(CORE_ADDR addr) {
  int addr_bit = current_addr_bit();
  if (addr_bit < 32) addr &= (static_cast<CORE_ADDR>(1) << addr_bit) - 1;
  return hex_string(addr);
}

char* paddr_u(CORE_ADDR addr) { return decimal2str("", addr, 0); }

char* paddr_d(LONGEST addr) {
  // Negating in the unsigned type gives the right magnitude even for the most negative value,
  // whose signed negation would overflow.
  if (addr < 0) return decimal2str("-", -static_cast<ULONGEST>(addr), 0);
  return decimal2str("", addr, 0);
}

const char* core_addr_to_string(CORE_ADDR addr) {
  char* str = get_cell();
  strcpy(str, "0x");
  strcat(str, phex(addr, 4));
  return str;
}

const char* core_addr_to_string_nz(CORE_ADDR addr) {
  char* str = get_cell();
  strcpy(str, "0x");
  strcat(str, phex_nz(addr, 4));
  return str;
}

// The width counts digits only, without sign or prefix, so -5 in decimal at width 3 gives "-005".
// is_signed matters for radix 10 alone, and a radix other than 8, 10 or 16 is an internal error.
char* int_string(LONGEST val, int radix, int is_signed, int width, int use_c_format) {
  switch (radix) {
    case 16: {
      char* result = width == 0 ? hex_string(val) : hex_string_custom(val, width);
      return use_c_format ? result : result + 2;
    }
    case 10:
      if (is_signed && val < 0) return decimal2str("-", -static_cast<ULONGEST>(val), width);
      return decimal2str("", val, width);
    case 8: {
      char* result = octal2str(val, width);
      if (use_c_format || val == 0) return result;
      return result + 1;
    }
    default:
      internal_error(__FILE__, __LINE__, _("failed internal consistency check"));
  }
}

int is_digit_in_base(unsigned char digit, int base) {
  // Punctuation must go first: ':' is below 'a' and would pass the letter test of the last line.
  if (!isalnum(digit)) return 0;
  if (base <= 10) return isdigit(digit) && digit < base + '0';
  return isdigit(digit) || tolower(digit) < base - 10 + 'a';
}

int digit_to_int(unsigned char c) {
  if (isdigit(c)) return c - '0';
  return tolower(c) - 'a' + 10;
}

// errno is set on failure but not cleared on success, so a caller that wants to tell the two apart
// zeroes it first. A bad base returns 0 and leaves *trailer unwritten.
ULONGEST strtoulst(const char* num, const char** trailer, int base) {
  unsigned int high_part;
  ULONGEST result;
  int minus = 0;
  int i = 0;

  while (isspace(static_cast<unsigned char>(num[i]))) i++;
  if (num[i] == '+' || num[i] == '-') {
    if (num[i] == '-') minus = 1;
    i++;
  }
  if (base == 0 || base == 16) {
    if (num[i] == '0' && (num[i + 1] == 'x' || num[i + 1] == 'X')) {
      i += 2;
      if (base == 0) base = 16;
    }
  }
  // The leading 0 is not skipped, so a lone "0" is still read as a digit and the trailer moves
  // past it.
  if (base == 0 && num[i] == '0') base = 8;
  if (base == 0) base = 10;
  if (base < 2 || base > 36) {
    errno = EINVAL;
    return 0;
  }

  // The low 56 bits and the bits from 56 up are kept apart so that overflow shows.
  result = high_part = 0;
  for (; is_digit_in_base(num[i], base); i += 1) {
    result = result * base + digit_to_int(num[i]);
    // With result below 2^56 and a base of at most 36 the product fits in 64 bits, so whatever
    // spills over bit 56 is carried here. A high part above 0xff means the number needs more than
    // 64 bits.
    high_part = high_part * base + static_cast<unsigned int>(result >> 56);
    result &= ((static_cast<ULONGEST>(1) << 56) - 1);
    if (high_part > 0xff) {
      errno = ERANGE;
      result = ~static_cast<ULONGEST>(0);
      high_part = 0;
      // Without clearing the sign and the high part, the steps after the loop would change the
      // all-ones result.
      minus = 0;
      break;
    }
  }
  if (trailer != nullptr) *trailer = &num[i];
  result = result + (static_cast<ULONGEST>(high_part) << 56);
  if (minus) return -result;
  return result;
}

// Text without "0x" is decimal even with a leading 0, and signs or spaces are errors. Empty text
// gives 0, since neither loop meets a character.
CORE_ADDR string_to_core_addr(const char* my_string) {
  int addr_bit = current_addr_bit();
  CORE_ADDR addr = 0;
  if (my_string[0] == '0' && tolower(my_string[1]) == 'x') {
    int i;
    for (i = 2; my_string[i] != '\0'; i++) {
      unsigned char c = my_string[i];
      if (isdigit(c))
        addr = (addr * 16) + (c - '0');
      else if (isxdigit(c))
        addr = (addr * 16) + (tolower(c) - 'a' + 10);
      else
        error(_("invalid hex \"%s\""), my_string);
    }
    // Objects whose format sign-extends addresses: nothing of that kind is loaded yet,
    // and a 32-bit address in a 32-bit value has no bits to extend into.
    (void)addr_bit;
  } else {
    for (int i = 0; my_string[i] != '\0'; i++) {
      unsigned char c = my_string[i];
      if (isdigit(c))
        addr = (addr * 10) + (c - '0');
      else
        error(_("invalid decimal \"%s\""), my_string);
    }
  }
  return addr;
}
