// Decimal floating point in the binary-integer encoding. Coefficients are held as digit
// strings, so every operation is exact until the one rounding (half to even) that fits
// the result to its format.
#include "dorv/arch/decnumber.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <initializer_list>
#include <strings.h>
#include <vector>

namespace ixo::dec {

namespace {

// Converts between packed formats, text and Number, and does arithmetic on Number. A value
// typically goes from decode, from_string or from_int through the arithmetic to encode, which
// rounds it to the precision and exponent range of a Format. Since divide and power can't keep
// endless digits, they hold a few beyond the precision and append a nonzero digit when something
// was cut off. The digit-string helpers rely on there being no leading zeros. Status words are
// only ORed into, so a caller has to start them at 0.
const Format formats[] = {{4, 7, 101, 8}, {8, 16, 398, 10}, {16, 34, 6176, 14}};

// Digit strings: most significant first, no leading zeros ("0" for zero).
std::string strip(std::string s) {
  size_t nz = s.find_first_not_of('0');
  return nz == std::string::npos ? "0" : s.substr(nz);
}

// Without leading zeros the longer string is the larger number, and strings of equal length sort
// as text in numeric order. A leading zero would make 007 count as larger than 10.
int cmp_mag(const std::string& a, const std::string& b) {
  if (a.size() != b.size()) return a.size() < b.size() ? -1 : 1;
  int c = a.compare(b);
  return c < 0 ? -1 : c > 0 ? 1 : 0;
}

std::string add_mag(const std::string& a, const std::string& b) {
  std::string r;
  int carry = 0;
  for (size_t i = 0; i < std::max(a.size(), b.size()) || carry; i++) {
    int d = carry;
    if (i < a.size()) d += a[a.size() - 1 - i] - '0';
    if (i < b.size()) d += b[b.size() - 1 - i] - '0';
    r.push_back(static_cast<char>('0' + d % 10));
    carry = d / 10;
  }
  std::reverse(r.begin(), r.end());
  return strip(r);
}

// a - b for a >= b.
std::string sub_mag(const std::string& a, const std::string& b) {
  std::string r;
  int borrow = 0;
  // Covers the digits of a only; if b were larger, the final borrow would be lost.
  for (size_t i = 0; i < a.size(); i++) {
    int d = a[a.size() - 1 - i] - '0' - borrow;
    if (i < b.size()) d -= b[b.size() - 1 - i] - '0';
    borrow = d < 0;
    if (d < 0) d += 10;
    r.push_back(static_cast<char>('0' + d));
  }
  std::reverse(r.begin(), r.end());
  return strip(r);
}

// Adds up digit products by column, then settles the carries from right to left. For 12 * 34 the
// columns 0, 3, 10, 8 become 0, 4, 0, 8, which strips to 408.
std::string mul_mag(const std::string& a, const std::string& b) {
  std::vector<int> acc(a.size() + b.size(), 0);
  for (size_t i = 0; i < a.size(); i++)
    for (size_t j = 0; j < b.size(); j++) acc[i + j + 1] += (a[i] - '0') * (b[j] - '0');
  for (size_t k = acc.size() - 1; k > 0; k--) {
    acc[k - 1] += acc[k] / 10;
    acc[k] %= 10;
  }
  std::string r;
  for (int d : acc) r.push_back(static_cast<char>('0' + d));
  return strip(r);
}

// Long division: quotient and remainder.
void divmod_mag(const std::string& a, const std::string& b, std::string* q, std::string* r) {
  std::string rem = "0";
  std::string quot;
  for (char c : a) {
    rem = strip(rem + c);
    int d = 0;
    // rem is below b before each new digit is brought down, so at most nine subtractions follow. A
    // zero b would keep this loop running for ever; divide deals with that case before calling.
    while (cmp_mag(rem, b) >= 0) {
      rem = sub_mag(rem, b);
      d++;
    }
    quot.push_back(static_cast<char>('0' + d));
  }
  *q = strip(quot);
  *r = rem;
}

std::string shifted(const std::string& a, int zeros) { return a == "0" ? a : a + std::string(zeros, '0'); }

Number nan_result(unsigned* status, unsigned flag) {
  *status |= flag;
  Number n;
  n.kind = Number::kQuietNan;
  return n;
}

Number infinity(bool negative) {
  Number n;
  n.kind = Number::kInfinite;
  n.negative = negative;
  return n;
}

bool is_nan(const Number& n) { return n.kind == Number::kQuietNan || n.kind == Number::kSignalingNan; }

// A NaN operand gives a quiet NaN; a signalling one is an invalid operation.
bool propagate_nan(const Number& a, const Number& b, Number* out, unsigned* status) {
  // Signalling NaNs are looked for in both operands before quiet ones, so a quiet a does not hide
  // a signalling b.
  for (const Number* n : {&a, &b}) {
    if (n->kind == Number::kSignalingNan) {
      *out = nan_result(status, kInvalidOperation);
      return true;
    }
  }
  for (const Number* n : {&a, &b}) {
    if (n->kind == Number::kQuietNan) {
      *out = *n;
      return true;
    }
  }
  return false;
}

// Drops the last `count` digits, rounding half to even; `sticky` says digits already
// dropped were not all zero.
std::string round_off(const std::string& digits, int count, bool* inexact) {
  if (count <= 0) return digits;
  // More digits dropped than there are: the first dropped is a zero, so nothing rounds
  // up (and no string of COUNT zeros is made for an exponent far below the range).
  if (count > static_cast<int>(digits.size())) {
    *inexact = digits.find_first_not_of('0') != std::string::npos;
    return strip("0");
  }
  std::string keep = count >= static_cast<int>(digits.size()) ? "0" : digits.substr(0, digits.size() - count);
  std::string gone = count >= static_cast<int>(digits.size())
                         ? std::string(count - digits.size(), '0') + digits
                         : digits.substr(digits.size() - count);
  bool nonzero_after_first = gone.find_first_not_of('0', 1) != std::string::npos;
  int first = gone[0] - '0';
  *inexact = first != 0 || nonzero_after_first;
  // A dropped part of 5 followed by zeros is an exact half and goes to the even neighbour:
  // dropping two digits turns 1250 into 12, 1350 into 14 and 1251 into 13.
  bool up = first > 5 || (first == 5 && (nonzero_after_first || ((keep.back() - '0') % 2 == 1)));
  return up ? add_mag(keep, "1") : strip(keep);
}

// The 128-bit integer of a coefficient, as four 32-bit limbs, least significant first.
struct Wide {
  uint32_t limb[4] = {0, 0, 0, 0};
};

// Multiplies the number by ten and adds the next digit, passing the carry up the limbs. A carry
// out of the top limb is dropped; the 34 digits that encode passes at most stay below 2^128.
Wide wide_from_digits(const std::string& s) {
  Wide w;
  for (char c : s) {
    uint64_t carry = static_cast<uint64_t>(c - '0');
    for (uint32_t& l : w.limb) {
      uint64_t v = static_cast<uint64_t>(l) * 10 + carry;
      l = static_cast<uint32_t>(v);
      carry = v >> 32;
    }
  }
  return w;
}

// Divides by ten repeatedly, collecting the remainders from the last digit to the first. Starting
// any as true gives zero its one pass.
std::string wide_to_digits(Wide w) {
  std::string out;
  bool any = true;
  while (any) {
    uint64_t rem = 0;
    any = false;
    for (int i = 3; i >= 0; i--) {
      uint64_t v = (rem << 32) | w.limb[i];
      w.limb[i] = static_cast<uint32_t>(v / 10);
      rem = v % 10;
      if (w.limb[i] != 0) any = true;
    }
    out.push_back(static_cast<char>('0' + rem));
  }
  std::reverse(out.begin(), out.end());
  return strip(out);
}

uint32_t get_bits(const Wide& w, int lo, int count) {
  uint32_t v = 0;
  for (int i = count - 1; i >= 0; i--) v = (v << 1) | ((w.limb[(lo + i) / 32] >> ((lo + i) % 32)) & 1);
  return v;
}

void set_bits(Wide* w, int lo, int count, uint32_t v) {
  for (int i = 0; i < count; i++) {
    uint32_t bit = (v >> i) & 1;
    uint32_t& l = w->limb[(lo + i) / 32];
    l = (l & ~(1u << ((lo + i) % 32))) | (bit << ((lo + i) % 32));
  }
}

// The low `count` bits of a wide number.
Wide low_bits(const Wide& w, int count) {
  Wide r;
  for (int i = 0; i < count; i++) set_bits(&r, i, 1, get_bits(w, i, 1));
  return r;
}

bool wide_below_bits(const Wide& w, int bits) {
  for (int i = bits; i < 128; i++)
    if (get_bits(w, i, 1)) return false;
  return true;
}

}  // namespace

const Format* format_of_length(int bytes) {
  for (const Format& f : formats)
    if (f.bytes == bytes) return &f;
  return nullptr;
}

Number decode(const Format& f, const uint8_t* in) {
  Wide w;
  for (int i = 0; i < f.bytes; i++) w.limb[i / 4] |= static_cast<uint32_t>(in[i]) << (8 * (i % 4));
  int width = 8 * f.bytes;
  int e_bits = f.exponent_bits;
  Number n;
  n.negative = get_bits(w, width - 1, 1) != 0;
  Wide coefficient;
  int stored;
  // Two set bits below the sign mark a special value or the long-coefficient form, whose exponent
  // field sits two bits lower. In decimal32 the exponent is bits 23 to 30 in the short form and 21
  // to 28 in the long one.
  if (get_bits(w, width - 3, 2) == 3) {
    uint32_t top5 = get_bits(w, width - 6, 5);
    if (top5 == 0x1e) {
      n.kind = Number::kInfinite;
      return n;
    }
    if (top5 == 0x1f) {
      n.kind = get_bits(w, width - 7, 1) ? Number::kSignalingNan : Number::kQuietNan;
      return n;
    }
    int coeff_bits = width - 3 - e_bits;
    stored = static_cast<int>(get_bits(w, coeff_bits, e_bits));
    coefficient = low_bits(w, coeff_bits);
    // In decimal32 this adds 2^23, so the long form covers 8388608 to 10485759; the values above
    // 9999999 have eight digits and become zero below.
    set_bits(&coefficient, coeff_bits, 3, 4);  // the implied 100
  } else {
    int coeff_bits = width - 1 - e_bits;
    stored = static_cast<int>(get_bits(w, coeff_bits, e_bits));
    coefficient = low_bits(w, coeff_bits);
  }
  n.digits = wide_to_digits(coefficient);
  // A coefficient beyond the precision is not canonical and reads as zero.
  if (static_cast<int>(n.digits.size()) > f.precision) n.digits = "0";
  n.exponent = stored - f.bias;
  return n;
}

// Fits n to the format in a fixed order: digits to the precision, then an exponent that is too
// low, then one that is too high, and last the packing. A finite n can leave these steps as an
// infinity, so its kind is tested again when packing.
void encode(const Format& f, Number n, uint8_t* out, unsigned* status) {
  int width = 8 * f.bytes;
  int e_bits = f.exponent_bits;
  Wide w;
  if (n.kind == Number::kFinite) {
    int q_min = -f.bias;
    // The top two bits of a stored exponent must not both be set, or decode would take the short
    // form for the long one. That leaves 3 * 2^(e_bits - 2) values: 192 for decimal32, so
    // exponents run from -101 to 90.
    int q_max = 3 * (1 << (e_bits - 2)) - 1 - f.bias;
    bool inexact = false;
    int excess = static_cast<int>(n.digits.size()) - f.precision;
    if (excess > 0) {
      n.digits = round_off(n.digits, excess, &inexact);
      n.exponent += excess;
      // Rounding up can add a digit: in decimal32 99999996 becomes 10000000, still eight digits.
      // The last one is then 0 and can go without loss.
      if (static_cast<int>(n.digits.size()) > f.precision) {
        n.digits.pop_back();
        n.exponent++;
      }
    }
    if (n.exponent < q_min) {
      bool lost = false;
      n.digits = round_off(n.digits, q_min - n.exponent, &lost);
      n.exponent = q_min;
      // Underflow is raised only when nonzero digits are dropped; in decimal32 10E-102 becomes
      // 1E-101 with no flag.
      if (lost) *status |= kUnderflow;
      inexact |= lost;
    }
    if (n.exponent > q_max) {
      if (n.digits == "0") {
        n.exponent = q_max;
      } else if (static_cast<int>(n.digits.size()) + (n.exponent - q_max) <= f.precision) {
        // Spare digits absorb the surplus exponent: in decimal32 1E+92 becomes 100E+90. If that
        // would take more digits than the precision, the result is an infinity.
        n.digits = shifted(n.digits, n.exponent - q_max);
        n.exponent = q_max;
      } else {
        *status |= kOverflow | kInexact;
        n.kind = Number::kInfinite;
      }
    }
    if (inexact) *status |= kInexact;
  }
  set_bits(&w, width - 1, 1, n.negative ? 1 : 0);
  if (n.kind == Number::kInfinite) {
    set_bits(&w, width - 6, 5, 0x1e);
  } else if (n.kind != Number::kFinite) {
    set_bits(&w, width - 6, 5, 0x1f);
    if (n.kind == Number::kSignalingNan) set_bits(&w, width - 7, 1, 1);
  } else {
    Wide coefficient = wide_from_digits(n.digits);
    uint32_t stored = static_cast<uint32_t>(n.exponent + f.bias);
    int small_bits = width - 1 - e_bits;
    // A coefficient that fits the short form (23 bits in decimal32) uses it; a larger one goes in
    // the long form, whose leading 100 is not stored. In decimal128 the short form always
    // suffices, since 2^113 exceeds 10^34.
    if (wide_below_bits(coefficient, small_bits)) {
      set_bits(&w, small_bits, e_bits, stored);
      for (int i = 0; i < small_bits; i++) set_bits(&w, i, 1, get_bits(coefficient, i, 1));
    } else {
      int coeff_bits = width - 3 - e_bits;
      set_bits(&w, width - 3, 2, 3);
      set_bits(&w, coeff_bits, e_bits, stored);
      for (int i = 0; i < coeff_bits; i++) set_bits(&w, i, 1, get_bits(coefficient, i, 1));
    }
  }
  for (int i = 0; i < f.bytes; i++) out[i] = static_cast<uint8_t>(w.limb[i / 4] >> (8 * (i % 4)));
}

// Leftover characters or a lack of digits give a quiet NaN with kConversionSyntax. The number is
// not rounded here, and trailing zeros are kept: 1.50 becomes digits 150 with exponent -2.
Number from_string(const char* text, unsigned* status) {
  Number n;
  const char* p = text;
  if (*p == '+' || *p == '-') n.negative = *p++ == '-';
  auto word = [&](const char* w) { return strcasecmp(p, w) == 0; };
  if (word("inf") || word("infinity")) {
    n.kind = Number::kInfinite;
    return n;
  }
  if (word("nan") || word("snan")) {
    n.kind = tolower(static_cast<unsigned char>(*p)) == 's' ? Number::kSignalingNan : Number::kQuietNan;
    return n;
  }
  std::string digits;
  int fraction = 0;
  bool point = false;
  for (; isdigit(static_cast<unsigned char>(*p)) || (*p == '.' && !point); p++) {
    if (*p == '.') {
      point = true;
    } else {
      digits.push_back(*p);
      if (point) fraction++;
    }
  }
  long exponent = 0;
  if (!digits.empty() && (*p == 'e' || *p == 'E')) {
    p++;
    bool negative = false;
    if (*p == '+' || *p == '-') negative = *p++ == '-';
    if (!isdigit(static_cast<unsigned char>(*p))) digits.clear();
    // The value stops growing at nine digits so that it cannot overflow, while further digits are
    // still consumed.
    for (; isdigit(static_cast<unsigned char>(*p)); p++)
      if (exponent < 100000000) exponent = exponent * 10 + (*p - '0');
    if (negative) exponent = -exponent;
  }
  if (digits.empty() || *p != '\0') return nan_result(status, kConversionSyntax);
  n.digits = strip(digits);
  n.exponent = static_cast<int>(exponent - fraction);
  return n;
}

std::string to_string(const Number& n) {
  std::string sign = n.negative ? "-" : "";
  if (n.kind == Number::kInfinite) return sign + "Infinity";
  if (n.kind == Number::kQuietNan) return sign + "NaN";
  if (n.kind == Number::kSignalingNan) return sign + "sNaN";
  const std::string& c = n.digits;
  int adjusted = n.exponent + static_cast<int>(c.size()) - 1;
  // Plain notation needs an exponent of at most 0 and a first digit no lower than the sixth
  // decimal place: 5E-6 prints as 0.000005, but 5E-7 stays as it is. A positive exponent takes the
  // scientific form, so 5E+1 does not print as 50.
  if (n.exponent <= 0 && adjusted >= -6) {
    if (n.exponent == 0) return sign + c;
    int point = static_cast<int>(c.size()) + n.exponent;
    if (point > 0) return sign + c.substr(0, point) + "." + c.substr(point);
    return sign + "0." + std::string(-point, '0') + c;
  }
  std::string out = sign + c.substr(0, 1);
  if (c.size() > 1) out += "." + c.substr(1);
  out += "E";
  out += adjusted >= 0 ? "+" : "-";
  out += std::to_string(adjusted >= 0 ? adjusted : -adjusted);
  return out;
}

Number from_int(int64_t v) {
  Number n;
  n.negative = v < 0;
  // Negated as unsigned, because the magnitude of INT64_MIN does not fit in int64_t.
  uint64_t mag = n.negative ? 0 - static_cast<uint64_t>(v) : static_cast<uint64_t>(v);
  n.digits = std::to_string(mag);
  return n;
}

Number add(const Number& a, const Number& b, bool subtract, const Format&, unsigned* status) {
  Number r;
  if (propagate_nan(a, b, &r, status)) return r;
  // Subtraction is addition with the sign of b flipped, so infinity minus infinity becomes the
  // invalid case of opposite signs.
  bool b_negative = b.negative != subtract;
  if (a.kind == Number::kInfinite || b.kind == Number::kInfinite) {
    if (a.kind == Number::kInfinite && b.kind == Number::kInfinite && a.negative != b_negative)
      return nan_result(status, kInvalidOperation);
    return infinity(a.kind == Number::kInfinite ? a.negative : b_negative);
  }
  // Appending zeros brings both coefficients to the smaller exponent without loss: 12E+1 + 5E-1
  // becomes 1200E-1 + 5E-1 = 1205E-1.
  int e = std::min(a.exponent, b.exponent);
  std::string ca = shifted(a.digits, a.exponent - e);
  std::string cb = shifted(b.digits, b.exponent - e);
  r.exponent = e;
  if (a.negative == b_negative) {
    r.digits = add_mag(ca, cb);
    r.negative = a.negative;
  } else {
    int c = cmp_mag(ca, cb);
    // The signs differ in this branch, so an exact zero comes out positive.
    if (c == 0) {
      r.digits = "0";
      r.negative = a.negative && b_negative;
    } else if (c > 0) {
      r.digits = sub_mag(ca, cb);
      r.negative = a.negative;
    } else {
      r.digits = sub_mag(cb, ca);
      r.negative = b_negative;
    }
  }
  return r;
}

Number multiply(const Number& a, const Number& b, const Format&, unsigned* status) {
  Number r;
  if (propagate_nan(a, b, &r, status)) return r;
  bool negative = a.negative != b.negative;
  if (a.kind == Number::kInfinite || b.kind == Number::kInfinite) {
    if ((a.kind == Number::kFinite && is_zero(a)) || (b.kind == Number::kFinite && is_zero(b)))
      return nan_result(status, kInvalidOperation);
    return infinity(negative);
  }
  r.negative = negative;
  r.digits = mul_mag(a.digits, b.digits);
  r.exponent = a.exponent + b.exponent;
  return r;
}

Number divide(const Number& a, const Number& b, const Format& f, unsigned* status) {
  Number r;
  if (propagate_nan(a, b, &r, status)) return r;
  bool negative = a.negative != b.negative;
  if (a.kind == Number::kInfinite) {
    if (b.kind == Number::kInfinite) return nan_result(status, kInvalidOperation);
    return infinity(negative);
  }
  if (b.kind == Number::kInfinite) {
    r.negative = negative;
    r.exponent = -f.bias;
    return r;
  }
  if (is_zero(b)) {
    if (is_zero(a)) return nan_result(status, kDivisionUndefined);
    *status |= kDivisionByZero;
    return infinity(negative);
  }
  int ideal = a.exponent - b.exponent;
  r.negative = negative;
  if (is_zero(a)) {
    r.exponent = ideal;
    return r;
  }
  // Lengthens a until the quotient has at least precision + 2 digits. In decimal32 1/3 has k = 9:
  // 1000000000 / 3 leaves 333333333 and remainder 1, and the result is 3333333331E-10.
  int k = std::max(0, f.precision + 2 + static_cast<int>(b.digits.size()) - static_cast<int>(a.digits.size()));
  std::string q, rem;
  divmod_mag(shifted(a.digits, k), b.digits, &q, &rem);
  r.exponent = ideal - k;
  if (rem == "0") {
    // An exact quotient sheds the zeros that k brought in, but not past the exponent difference of
    // the operands: 1/4 goes from 250000000E-9 to 25E-2.
    while (r.exponent < ideal && q.size() > 1 && q.back() == '0') {
      q.pop_back();
      r.exponent++;
    }
  } else {
    // A digit below the rounding position that says the rest is not zero.
    q.push_back('1');
    r.exponent--;
  }
  r.digits = strip(q);
  return r;
}

// Squares base repeatedly and multiplies result by the squares that the bits of the exponent
// select: for 5, binary 101, these are a and a^4. A negative b is computed as 1 divided by the
// positive power.
Number power(const Number& a, const Number& b, const Format& f, unsigned* status) {
  Number r;
  if (propagate_nan(a, b, &r, status)) return r;
  // Integral exponents only: the value of b as an integer.
  if (b.kind != Number::kFinite || b.exponent < 0 || static_cast<int>(b.digits.size()) + b.exponent > 9) {
    // A negative exponent is accepted if the digits behind the point are all zero, so 20E-1 counts
    // as 2. The limit of nine digits keeps n within a long.
    bool integral = b.kind == Number::kFinite && b.exponent < 0 &&
                    b.digits.size() > static_cast<size_t>(-b.exponent) &&
                    b.digits.find_first_not_of('0', b.digits.size() + b.exponent) == std::string::npos &&
                    b.digits.size() + b.exponent <= 9;
    if (!integral) return nan_result(status, kInvalidOperation);
  }
  long n = 0;
  int whole = static_cast<int>(b.digits.size()) + b.exponent;
  for (int i = 0; i < whole; i++) n = n * 10 + (i < static_cast<int>(b.digits.size()) ? b.digits[i] - '0' : 0);
  Number result = from_int(1);
  Number base = a;
  unsigned scratch = 0;
  for (long m = n; m > 0; m >>= 1) {
    if (m & 1) result = multiply(result, base, f, &scratch);
    if (m > 1) base = multiply(base, base, f, &scratch);
    // Keep the intermediate digits bounded, with a sticky digit for the final rounding.
    for (Number* x : {&result, &base}) {
      int excess = static_cast<int>(x->digits.size()) - (f.precision + 4);
      if (x->kind == Number::kFinite && excess > 0) {
        bool lost = x->digits.find_first_not_of('0', x->digits.size() - excess) != std::string::npos;
        x->digits = x->digits.substr(0, x->digits.size() - excess);
        x->exponent += excess;
        // The 1 stands for a nonzero tail, so that encode does not take a value just above a half
        // for an exact tie.
        if (lost) {
          x->digits.push_back('1');
          x->exponent--;
        }
      }
    }
  }
  if (b.negative) return divide(from_int(1), result, f, status);
  *status |= scratch & kInvalidMask;
  return result;
}

// A NaN returns 0 just as equality does, so a caller has to look at *nan first.
int compare(const Number& a, const Number& b, bool* nan) {
  *nan = is_nan(a) || is_nan(b);
  if (*nan) return 0;
  // Zero gets sign 0 whatever its negative flag, which makes -0 equal to 0.
  auto sign_of = [](const Number& n) { return n.kind == Number::kFinite && n.digits == "0" ? 0 : n.negative ? -1 : 1; };
  int sa = sign_of(a), sb = sign_of(b);
  if (sa != sb) return sa < sb ? -1 : 1;
  if (sa == 0) return 0;
  int mag;
  if (a.kind == Number::kInfinite || b.kind == Number::kInfinite) {
    mag = a.kind == b.kind ? 0 : a.kind == Number::kInfinite ? 1 : -1;
  } else {
    int e = std::min(a.exponent, b.exponent);
    mag = cmp_mag(shifted(a.digits, a.exponent - e), shifted(b.digits, b.exponent - e));
  }
  return sa > 0 ? mag : -mag;
}

bool is_zero(const Number& n) { return n.kind == Number::kFinite && n.digits == "0"; }

const char* status_to_string(unsigned status) {
  static const struct {
    unsigned flag;
    const char* text;
  } names[] = {{kConversionSyntax, "Conversion syntax"},       {kDivisionByZero, "Division by zero"},
               {kDivisionImpossible, "Division impossible"},   {kDivisionUndefined, "Division undefined"},
               {kInexact, "Inexact"},                          {kInsufficientStorage, "Insufficient storage"},
               {kInvalidContext, "Invalid context"},           {kInvalidOperation, "Invalid operation"},
               {kOverflow, "Overflow"},                        {kUnderflow, "Underflow"}};
  // Compares the whole word with one flag at a time, so kOverflow | kInexact, which encode sets on
  // overflow, matches no entry and gives "Multiple status".
  for (const auto& n : names)
    if (status == n.flag) return n.text;
  return status == 0 ? "No status" : "Multiple status";
}

}  // namespace ixo::dec
