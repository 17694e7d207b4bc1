/*
 * Converts decimal text to a multi-precision binary number by integer arithmetic. atof_generic
 * gathers the significant digits, turns them into an exact integer, and multiplies that by a power
 * of ten assembled from tables of 10^(2^n) and 10^-(2^n). mp_multiply forms each product in full
 * and hands it to mp_copy, which cuts it to the destination's precision; the tables are built with
 * the same two functions on first use. Each destination needs its low and high set beforehand.
 */
#include "kwel/atof_generic.h"

#include <strings.h>

#include <cstring>
#include <string>
#include <vector>

#include "kwel/messages.h"
#include "support/safe_ctype.h"

// Its low and high point at storage owned by whoever is converting; atof_ieee sets them to a local
// buffer and restores the old value afterwards.
mp_float generic_floating_point_number;

namespace {

// A prefix test that ignores case; what follows the word is not examined.
bool starts_word(const char* p, const char* word) { return strncasecmp(p, word, strlen(word)) == 0; }

long digit_count(const mp_float* f) { return f->leader >= f->low ? f->leader - f->low + 1 : 0; }

// The sign is left alone, so a zero can be negative.
void set_zero(mp_float* f) {
  f->leader = f->low - 1;
  f->exponent = 0;
}

// Storage of n digits with the spare digit in front, as an mp_float of value 0.
struct mp_storage {
  std::vector<mp_digit> digits;
  mp_float f;
  explicit mp_storage(long n) : digits(static_cast<size_t>(n) + 1) {
    f.low = digits.data() + 1;
    f.high = f.low + n - 1;
    f.sign = '+';
    set_zero(&f);
  }
  // f points into digits, so a copied f would still point into the source's buffer.
  mp_storage(const mp_storage&) = delete;
  mp_storage& operator=(const mp_storage&) = delete;
};

// Digits the power tables keep; more than any conversion's precision uses.
constexpr long kTableDigits = 10;
// Bits 0 to 12 of a decimal exponent can be served, so the largest magnitude is 8191.
constexpr int kTableEntries = 13;

// 10^(2^n) and 10^-(2^n) for n = 0 .. 12, made once by repeated squaring in a wider
// storage and rounded to the table's digits.
struct power_tables {
  mp_storage* positive[kTableEntries];
  mp_storage* negative[kTableEntries];

  static void round_into(const mp_float& wide, mp_storage* out) {
    long n = digit_count(&wide);
    long drop = n > kTableDigits ? n - kTableDigits : 0;
    // One extra element on top receives a carry out of the highest kept digit.
    std::vector<uint32_t> kept(static_cast<size_t>(n - drop) + 1, 0);
    for (long i = 0; i < n - drop; ++i) kept[static_cast<size_t>(i)] = wide.low[i + drop];
    // Rounds to nearest by the top bit of the highest dropped digit.
    if (drop && (wide.low[drop - 1] & 0x8000)) {
      for (size_t i = 0; i < kept.size(); ++i) {
        if (++kept[i] <= 0xffff) break;
        kept[i] = 0;
      }
    }
    long exponent = wide.exponent + drop;
    // The carry gets this far only if every kept digit was 0xffff and is now 0, so removing the
    // lowest loses nothing.
    if (kept.back()) {  // the rounding carried into a new digit
      kept.erase(kept.begin());
      ++exponent;
    } else {
      kept.pop_back();
    }
    mp_float& f = out->f;
    for (size_t i = 0; i < kept.size(); ++i) f.low[i] = static_cast<mp_digit>(kept[i]);
    f.leader = f.low + kept.size() - 1;
    f.exponent = exponent;
    f.sign = '+';
  }

  power_tables() {
    // Fourteen digits more than the tables keep, so that the low digits cut off in repeated
    // squaring do not disturb the stored ones.
    constexpr long kWide = 24;
    mp_storage up(kWide), down(kWide), square(kWide);
    up.f.low[0] = 10;
    up.f.leader = up.f.low;
    // 0.1 = 0x0.1999 9999 ... in base 65536.
    for (long i = 0; i < kWide - 1; ++i) down.f.low[i] = 0x9999;
    // The expansion goes on with 9s below the lowest digit, so that digit is rounded up.
    down.f.low[0] = 0x999a;
    down.f.low[kWide - 1] = 0x1999;
    down.f.leader = down.f.high;
    down.f.exponent = -kWide;
    for (int n = 0; n < kTableEntries; ++n) {
      positive[n] = new mp_storage(kTableDigits);
      negative[n] = new mp_storage(kTableDigits);
      round_into(up.f, positive[n]);
      round_into(down.f, negative[n]);
      mp_multiply(&up.f, &up.f, &square.f);
      mp_copy(&square.f, &up.f);
      mp_multiply(&down.f, &down.f, &square.f);
      mp_copy(&square.f, &down.f);
    }
  }
};

const power_tables& tables() {
  // Built on the first call and never freed, so the tables stay valid during program exit.
  static const power_tables* t = new power_tables;
  return *t;
}

}  // namespace

void mp_copy(const mp_float* from, mp_float* to) {
  to->sign = from->sign;
  long n = digit_count(from);
  if (n == 0) {
    set_zero(to);
    return;
  }
  long room = to->high - to->low + 1;
  if (room < n) {
    // The least significant digits are cut without rounding, and the exponent grows to match: six
    // digits into room for four drops two and adds 2.
    long drop = n - room;
    memmove(to->low, from->low + drop, static_cast<size_t>(room) * sizeof(mp_digit));
    to->leader = to->high;
    to->exponent = from->exponent + drop;
  } else {
    memmove(to->low, from->low, static_cast<size_t>(n) * sizeof(mp_digit));
    to->leader = to->low + n - 1;
    to->exponent = from->exponent;
  }
}

void mp_multiply(const mp_float* a, const mp_float* b, mp_float* product) {
  bool a_signed = a->sign == '+' || a->sign == '-';
  bool b_signed = b->sign == '+' || b->sign == '-';
  // Infinities and not-a-number operands both end here; apart from the sign, product is left as it
  // was.
  if (!a_signed || !b_signed) {
    product->sign = 0;
    return;
  }
  product->sign = a->sign == b->sign ? '+' : '-';
  long na = digit_count(a), nb = digit_count(b);
  if (na == 0 || nb == 0) {
    set_zero(product);
    return;
  }
  // The exact product, column by column, carries accumulated per column.
  std::vector<mp_digit> columns(static_cast<size_t>(na + nb), 0);
  uint64_t carry = 0;
  for (long column = 0; column < na + nb - 1; ++column) {
    uint64_t sum = carry;
    carry = 0;
    // The bounds keep column - i inside b: with na = 3 and nb = 2, column 2 takes i = 1 and 2.
    for (long i = column < nb ? 0 : column - nb + 1; i < na && i <= column; ++i) {
      sum += static_cast<uint64_t>(a->low[i]) * b->low[column - i];
      if (sum >> 48) {  // keep the column's sum from overflowing
        // Bits from 16 up belong to the next column anyway, so moving them early leaves the value
        // unchanged.
        carry += sum >> 16;
        sum &= 0xffff;
      }
    }
    columns[static_cast<size_t>(column)] = static_cast<mp_digit>(sum);
    carry += sum >> 16;
  }
  columns[static_cast<size_t>(na + nb - 1)] = static_cast<mp_digit>(carry);
  // Leading zero digits have to go first, or mp_copy would spend precision on them.
  long used = na + nb;
  while (used > 0 && columns[static_cast<size_t>(used - 1)] == 0) --used;
  // The product's leading digits, as many as its storage holds.
  mp_float exact{columns.data(), columns.data() + na + nb - 1, columns.data() + used - 1,
                 a->exponent + b->exponent, product->sign};
  mp_copy(&exact, product);
}

int atof_generic(char** text, const char* radix_point, const char* exponent_letters, mp_float* mp) {
  if (strcmp(radix_point, ".") != 0) report_fatal("Internal error: atof_generic");
  char* p = *text;
  char sign = '+';
  if (*p == '+' || *p == '-') sign = *p++;
  if (starts_word(p, "nan")) {
    mp->sign = 0;
    mp->exponent = 0;
    // One digit is claimed so that the number does not look like a zero, whose leader lies below
    // low.
    mp->leader = mp->low;
    *text = p + 3;
    return 0;
  }
  if (starts_word(p, "inf")) {
    mp->sign = sign == '+' ? 'P' : 'N';
    mp->exponent = 0;
    mp->leader = mp->low;
    p += 3;
    if (starts_word(p, "inity")) p += 5;
    *text = p;
    return 0;
  }
  // The significant digits: leading zeros (before the point, and after it while no
  // other digit came) are not counted, nor are trailing zeros after the point.
  std::string digits;
  long digits_before_point = 0;
  long decimal_exponent = 0;
  while (*p == '0') ++p;
  while (ISDIGIT(*p)) {
    digits += *p++;
    ++digits_before_point;
  }
  if (*p == *radix_point) {
    ++p;
    if (digits.empty())
      while (*p == '0') ++p, --decimal_exponent;
    // Zeros after the point wait here until another digit follows: 1.05 gives 105, while 1.500
    // gives 15.
    size_t pending_zeros = 0;
    for (; ISDIGIT(*p); ++p) {
      if (*p == '0') {
        ++pending_zeros;
        continue;
      }
      digits.append(pending_zeros, '0');
      pending_zeros = 0;
      digits += *p;
    }
  }
  // The test of *p matters because strchr also finds the terminating null.
  if (*p && strchr(exponent_letters, *p)) {
    ++p;
    bool negative = false;
    if (*p == '+' || *p == '-') negative = *p++ == '-';
    long value = 0;
    // Digits past the limit are still consumed, so *text ends up after the whole exponent.
    for (; ISDIGIT(*p); ++p)
      if (value < 1000000000L) value = value * 10 + (*p - '0');  // far beyond any table
    decimal_exponent += negative ? -value : value;
  }
  *text = p;
  mp->sign = sign;
  // A zero ignores its exponent, so even 0e99999 returns 0.
  if (digits.empty()) {
    set_zero(mp);
    return 0;
  }
  long precision = mp->high - mp->low + 1;
  // A decimal digit carries about 3.321928 bits. This is the number of decimal digits that
  // precision - 2 binary digits can hold, plus 2: precision 6 gives 19 + 2 = 21. Later digits are
  // cut.
  long useful = (precision - 2) * 16 * 1000000 / 3321928 + 2;
  long used = static_cast<long>(digits.size()) < useful ? static_cast<long>(digits.size()) : useful;
  // The value is now the used digits as an integer times 10^decimal_exponent: 12.5 gives 125 and 2
  // - 3 = -1; 0.0025 gives 25 and -2 + 0 - 2 = -4.
  decimal_exponent += digits_before_point - used;

  // The digits used, as an exact binary integer.
  mp_storage integer(((used * 3321928 / 1000000 + 1) / 16) + 2);
  mp_float& n = integer.f;
  long size = n.high - n.low + 1;
  for (long i = 0; i < size; ++i) n.low[i] = 0;
  // Each round computes n = n * 10 + digit, with a carry of at most 9 between binary digits.
  for (long k = 0; k < used; ++k) {
    uint32_t carry = static_cast<uint32_t>(digits[static_cast<size_t>(k)] - '0');
    for (long i = 0; i < size; ++i) {
      uint32_t v = n.low[i] * 10u + carry;
      n.low[i] = static_cast<mp_digit>(v);
      carry = v >> 16;
    }
    if (carry) report_fatal("failed sanity check");
  }
  long top = size - 1;
  while (top > 0 && n.low[top] == 0) --top;
  n.leader = n.low + top;
  n.exponent = 0;
  n.sign = '+';

  // 10^|decimal exponent| from the table of its sign.
  const power_tables& t = tables();
  mp_storage power(precision), step(precision);
  power.f.low[0] = 1;
  power.f.leader = power.f.low;
  unsigned long magnitude = static_cast<unsigned long>(decimal_exponent < 0 ? -decimal_exponent : decimal_exponent);
  int result = 0;
  // Multiplies in one table entry per set bit: an exponent of -5 uses 10^-1 and 10^-4.
  for (int bit = 0; magnitude; ++bit, magnitude >>= 1) {
    if (bit >= kTableEntries) {
      // From 8192 up the tables run out. mp is still filled below, but from an incomplete power,
      // so the caller must check the result.
      result = 2;
      break;
    }
    if (!(magnitude & 1)) continue;
    const mp_storage* entry = decimal_exponent < 0 ? t.negative[bit] : t.positive[bit];
    mp_multiply(&power.f, &entry->f, &step.f);
    mp_copy(&step.f, &power.f);
  }
  mp_multiply(&power.f, &n, mp);
  // mp_multiply set '+', since both factors are positive; the sign read from the text goes back
  // in.
  mp->sign = sign;
  return result;
}
