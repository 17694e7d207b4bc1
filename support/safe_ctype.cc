/*
 * Computes the class bits and case mappings of a byte from plain character ranges, without asking
 * the locale. Three functions of the byte value supply the entries of the three tables at the end.
 */
#include "support/safe_ctype.h"

#include "support/byte_table.h"

namespace {

// The tests are independent, so one byte can gather several bits: tab gets blank, control, space
// and nvsp, 0x0001 + 0x0002 + 0x0040 + 0x0800 = 0x0843.
constexpr unsigned short classes_of(unsigned c) {
  unsigned short f = 0;
  bool lower = c >= 'a' && c <= 'z', upper = c >= 'A' && c <= 'Z';
  bool digit = c >= '0' && c <= '9';
  if (c == ' ' || c == '\t') f |= _sch_isblank;
  if (c < 0x20 || c == 0x7f) f |= _sch_iscntrl;
  if (digit) f |= _sch_isdigit;
  if (lower) f |= _sch_islower;
  if (upper) f |= _sch_isupper;
  if (c >= 0x20 && c <= 0x7e) {
    f |= _sch_isprint;
    // Punctuation is whatever printable remains, so '_' is punctuation as well as an identifier
    // start.
    if (!lower && !upper && !digit && c != ' ') f |= _sch_ispunct;
  }
  if (c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r')
    f |= _sch_isspace;
  if (digit || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F')) f |= _sch_isxdigit;
  if (lower || upper || c == '_') f |= _sch_isidst;
  if (c == '\n' || c == '\r') f |= _sch_isvsp;
  if (c == 0 || c == ' ' || c == '\t' || c == '\v' || c == '\f') f |= _sch_isnvsp;
  return f;
}

constexpr unsigned char lower_of(unsigned c) {
  return static_cast<unsigned char>(c >= 'A' && c <= 'Z' ? c + ('a' - 'A') : c);
}
constexpr unsigned char upper_of(unsigned c) {
  return static_cast<unsigned char>(c >= 'a' && c <= 'z' ? c - ('a' - 'A') : c);
}

}  // namespace

const unsigned short _sch_istable[256] = {IXO_BYTE_TABLE(classes_of)};
const unsigned char _sch_tolower[256] = {IXO_BYTE_TABLE(lower_of)};
const unsigned char _sch_toupper[256] = {IXO_BYTE_TABLE(upper_of)};
