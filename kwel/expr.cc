/*
 * Parses assembler expressions at input_pointer into expr_rec values and folds them to constants
 * where the symbols allow it. expr climbs operator precedence: it takes a left side from operand,
 * then calls itself for each right side, and operand calls expr back for brackets. What cannot be
 * folded stays as an operator over symbols, with expr_to_symbol wrapping larger pieces, and
 * resolve_expression can retry it. Numbers wider than 32 bits pass through the shared
 * generic_bignum, so one must be used before the next is parsed. expr_module_init has to run
 * first, since operators are ignored while op_rank is zero.
 */
#include "kwel/expr.h"

#include <cstring>
#include <string>
#include <strings.h>

#include "kwel/config/tc_i386.h"
#include "kwel/floats.h"
#include "kwel/frags.h"
#include "kwel/input.h"
#include "kwel/messages.h"
#include "kwel/notes.h"
#include "kwel/read.h"
#include "kwel/symbols.h"
#include "support/hex_value.h"
#include "zel/zel.h"

// Digits of 16 bits, lowest first: 0x100000000 is {0, 0, 1}. An op_big record holds just the digit
// count, so the next wide number overwrites its value. The shift in integer_constant writes index
// kBignumDigits, hence the need for extra room.
uint16_t generic_bignum[kBignumDigits + 4];

namespace {

// Address arithmetic is modulo 2^32.
int32_t wrapping_add(int64_t a, int64_t b) {
  return static_cast<int32_t>(static_cast<uint32_t>(a) + static_cast<uint32_t>(b));
}


zel_section reg_section_record;
zel_section expr_section_record;

// Binding strength of each operator. A rank of zero keeps an operator from being taken, because
// expr wants a rank above its own, which starts at 0.
uint8_t op_rank[op_max];
uint32_t dot_value = 0;

// Where each expression symbol was made, for messages about it.
struct origin {
  asm_symbol* symbol;
  const char* file;
  unsigned line;
  origin* next;
};
origin* origins = nullptr;

// The operator at the input pointer and its length, or op_absent.
expr_op operator_at(const char* p, int* length) {
  *length = 1;
  // Two-character operators are tested before their one-character prefix, or a<<2 would read as a
  // < and a stray <. A lone = gives op_absent and so ends the expression.
  switch (*p) {
    case '*': return op_multiply;
    case '/': return op_divide;
    case '%': return op_modulus;
    case '^': return op_bit_xor;
    case '+': return op_add;
    case '-': return op_subtract;
    case '<':
      if (p[1] == '<') { *length = 2; return op_lshift; }
      if (p[1] == '>') { *length = 2; return op_ne; }
      if (p[1] == '=') { *length = 2; return op_le; }
      return op_lt;
    case '>':
      if (p[1] == '>') { *length = 2; return op_rshift; }
      if (p[1] == '=') { *length = 2; return op_ge; }
      return op_gt;
    case '=':
      if (p[1] == '=') { *length = 2; return op_eq; }
      return op_absent;
    case '!':
      if (p[1] == '=') { *length = 2; return op_ne; }
      if (p[1] == '!') { *length = 2; return op_bit_xor; }
      return op_bit_or_not;
    case '|':
      if (p[1] == '|') { *length = 2; return op_logical_or; }
      return op_bit_ior;
    case '&':
      if (p[1] == '&') { *length = 2; return op_logical_and; }
      return op_bit_and;
    default: return op_absent;
  }
}

// Sharing one of these sections does not by itself let expr fold a difference: two undefined
// symbols share zel_und_section, yet their distance is unknown.
bool is_special_section(const zel_section* s) {
  return s == &zel_abs_section || s == &zel_und_section || s == reg_section || s == expr_section;
}

// Expects the input pointer past any prefix such as 0x. A first pass accumulates modulo 2^32 and
// counts digits; long numbers are then read again into generic_bignum. The result is op_constant,
// op_big with a digit count, or op_symbol for a local label.
void integer_constant(int radix, expr_rec* e) {
  char* start = input_pointer;
  uint32_t value = 0;
  int digits = 0;
  while (hex_value(*input_pointer) < static_cast<unsigned>(radix)) {
    value = value * static_cast<uint32_t>(radix) + hex_value(*input_pointer);
    ++input_pointer;
    ++digits;
  }
  if (radix == 16 && *input_pointer == '_') {
    // Groups of hexadecimal digits separated by underscores, the first most significant.
    input_pointer = start;
    int count = 0;
    std::memset(generic_bignum, 0, sizeof generic_bignum);
    for (;;) {
      uint32_t word = 0;
      int n = 0;
      while (hex_p(*input_pointer)) {
        word = word << 4 | hex_value(*input_pointer);
        ++input_pointer;
        ++n;
      }
      if (n > 8) report_error("a bignum with underscores may not have more than 8 hex digits in any word");
      // Moves earlier groups up two digits so that the newest lands lowest: 0x1_2_3_4 ends as
      // 4,0,3,0,2,0,1,0.
      std::memmove(generic_bignum + 2, generic_bignum, sizeof(uint16_t) * (kBignumDigits - 1));
      generic_bignum[0] = static_cast<uint16_t>(word);
      generic_bignum[1] = static_cast<uint16_t>(word >> 16);
      count += 2;
      if (*input_pointer != '_') break;
      ++input_pointer;
    }
    if (count != 8) report_error("a bignum with underscores must have exactly 4 words");
    if (count > kBignumDigits - 1) count = kBignumDigits - 1;
    while (count > 0 && generic_bignum[count - 1] == 0) --count;
    if (count <= 2) {
      e->op = op_constant;
      e->add_number = static_cast<int32_t>(bignum_low_word32());
    } else {
      e->op = op_big;
      e->add_number = count;
    }
    return;
  }
  // Digit counts, by radix, from which the number is read again as a bignum. Nine decimal digits
  // reach 999999999 at most, while ten can pass 4294967295.
  static const int bound[17] = {0, 0, 33, 0, 0, 0, 0, 0, 12, 0, 10, 0, 0, 0, 0, 0, 9};
  if (digits >= bound[radix]) {
    input_pointer = start;
    std::memset(generic_bignum, 0, sizeof generic_bignum);
    int used = 1;
    while (hex_value(*input_pointer) < static_cast<unsigned>(radix)) {
      uint32_t carry = hex_value(*input_pointer);
      for (int i = 0; i < used; ++i) {
        // Multiplies the whole number by radix and adds the new digit, carrying upward. 4294967296
        // leaves {0, 0, 1}, three digits, hence op_big; 4294967295 stays in two and becomes
        // op_constant with the bits of -1.
        uint32_t w = generic_bignum[i] * static_cast<uint32_t>(radix) + carry;
        generic_bignum[i] = static_cast<uint16_t>(w);
        carry = w >> 16;
      }
      if (carry && used < kBignumDigits) generic_bignum[used++] = static_cast<uint16_t>(carry);
      ++input_pointer;
    }
    while (used > 1 && generic_bignum[used - 1] == 0) --used;
    if (used > 2) {
      e->op = op_big;
      e->add_number = used;
      return;
    }
    value = bignum_low_word32();
  }
  // A local label reference: digits then b or f.
  if (radix == 10 && (*input_pointer == 'b' || *input_pointer == 'f') && !is_part_of_name(input_pointer[1])) {
    // Restricted to decimal because b and f are digits in hexadecimal. 1b must already be defined,
    // while 1f may create a symbol to be defined later. In 12bar a name character follows the b,
    // so it is no reference.
    bool forward = *input_pointer == 'f';
    ++input_pointer;
    const char* name = fb_label_name(static_cast<long>(value), forward ? 1 : 0);
    if (!forward) {
      asm_symbol* defined = symbol_lookup(name);
      if (!defined || !symbol_is_defined(defined)) {
        report_error("backward ref to unknown label \"%d:\"", static_cast<int>(value));
        e->op = op_constant;
        e->add_number = 0;
        return;
      }
    }
    asm_symbol* s = symbol_find_or_make(name);
    e->op = op_symbol;
    e->add_symbol = s;
    e->add_number = 0;
    return;
  }
  e->op = op_constant;
  e->add_number = static_cast<int32_t>(value);
}

// The record does not hold the float's value, just its negated type letter, -102 for 'f'. The
// negative sign is how later code tells a float from a bignum, whose digit count is positive.
void float_literal(expr_rec* e, int type) {
  int code = parse_float_literal(&input_pointer);
  if (code == 2) report_error("bad floating-point constant: exponent overflow");
  else if (code) report_error("bad floating-point constant: unknown error code=%d", code);
  e->op = op_big;
  e->add_number = -type;
}

}  // namespace

zel_section* reg_section = &reg_section_record;
zel_section* expr_section = &expr_section_record;

// The ranks differ from C: bit operators bind tighter than +, so 1+1|1 is 1+(1|1) = 2, and shifts
// sit level with *, so 1<<2*3 is (1<<2)*3 = 12.
void expr_module_init() {
  reg_section_record.name = "*KWEL `reg' section*";
  expr_section_record.name = "*KWEL `expr' section*";
  std::memset(op_rank, 0, sizeof op_rank);
  op_rank[op_uminus] = op_rank[op_bit_not] = op_rank[op_logical_not] = 9;
  op_rank[op_lshift] = op_rank[op_rshift] = 8;
  expr_reset_ranks();
  for (expr_op o : {op_bit_ior, op_bit_or_not, op_bit_xor, op_bit_and}) op_rank[o] = 7;
  op_rank[op_add] = op_rank[op_subtract] = 5;
  for (expr_op o : {op_eq, op_ne, op_lt, op_le, op_ge, op_gt}) op_rank[o] = 4;
  op_rank[op_logical_and] = 3;
  op_rank[op_logical_or] = 2;
}

void expr_reset_ranks() {
  for (expr_op o : {op_multiply, op_divide, op_modulus}) op_rank[o] = 8;
}

bool section_is_normal(const zel_section* s) { return !is_special_section(s); }

// Takes raw 32-bit patterns; division and ordering read them as signed. A true comparison gives
// all ones, whereas && and || give 1. Shift counts are taken modulo 32, so 1 << 33 is 2.
uint32_t expr_fold_binary(expr_op op, uint32_t l, uint32_t r, bool arithmetic_shift) {
  int32_t sl = static_cast<int32_t>(l), sr = static_cast<int32_t>(r);
  // Dividing by 1 in place of 0 avoids a trap: 7/0 gives 7 and 7%0 gives 0. Any warning is left to
  // the caller.
  if ((op == op_divide || op == op_modulus) && r == 0) sr = 1;
  switch (op) {
    case op_multiply: return l * r;
    // INT32_MIN / -1 does not fit in int32_t and is undefined in C++, so the dividend is returned,
    // which equals the quotient modulo 2^32.
    case op_divide: return static_cast<uint32_t>((sl == INT32_MIN && sr == -1) ? sl : sl / sr);
    case op_modulus: return static_cast<uint32_t>(sr == -1 ? 0 : sl % sr);
    case op_lshift: return l << (r & 31);
    case op_rshift: return arithmetic_shift ? static_cast<uint32_t>(sl >> (r & 31)) : l >> (r & 31);
    case op_bit_ior: return l | r;
    case op_bit_or_not: return l | ~r;
    case op_bit_xor: return l ^ r;
    case op_bit_and: return l & r;
    case op_add: return l + r;
    case op_subtract: return l - r;
    case op_eq: return l == r ? ~0u : 0;
    case op_ne: return l != r ? ~0u : 0;
    case op_lt: return sl < sr ? ~0u : 0;
    case op_le: return sl <= sr ? ~0u : 0;
    case op_ge: return sl >= sr ? ~0u : 0;
    case op_gt: return sl > sr ? ~0u : 0;
    case op_logical_and: return l && r;
    case op_logical_or: return l || r;
    default: return 0;
  }
}

uint32_t bignum_low_word32() { return generic_bignum[0] | static_cast<uint32_t>(generic_bignum[1]) << 16; }
uint32_t expr_dot_value() { return dot_value; }

void expr_clean(expr_rec* e) {
  switch (e->op) {
    case op_illegal:
    case op_absent:
      e->add_number = 0;
      [[fallthrough]];
    case op_constant:
    case op_register:
    case op_big:
      e->add_symbol = nullptr;
      [[fallthrough]];
    case op_symbol:
    case op_symbol_rva:
    case op_uminus:
    case op_bit_not:
      e->op_symbol = nullptr;
      break;
    default: break;
  }
}

// Operators get expr_section even for a difference within one section; expr tracks the finer
// answer itself in left_seg. An op_symbol without a symbol counts as absolute.
zel_section* expr_section_of(const expr_rec* e) {
  switch (e->op) {
    case op_constant: return &zel_abs_section;
    case op_register: return reg_section;
    case op_symbol:
    case op_symbol_rva: return e->add_symbol ? symbol_section_of(e->add_symbol) : &zel_abs_section;
    case op_big:
    case op_illegal:
    case op_absent: return &zel_abs_section;
    default: return expr_section;
  }
}

// Makes e fit a symbol slot of another expr_rec. A bare symbol is returned as it is, while foo+4
// gets a new symbol that has the expression as its value, and the current input position is
// recorded for it.
asm_symbol* expr_to_symbol(expr_rec* e) {
  if (e->op == op_symbol && e->add_number == 0 && e->add_symbol) return e->add_symbol;
  zel_section* section = e->op == op_constant ? &zel_abs_section
                         : e->op == op_register ? reg_section
                                                : expr_section;
  asm_symbol* s = symbol_create("L0\001", section, 0, &zero_address_frag);
  symbol_assign_expr(s, *e);
  origin* o = static_cast<origin*>(notes_alloc(sizeof(origin)));
  o->symbol = s;
  input_where(&o->file, &o->line);
  o->next = origins;
  origins = o;
  return s;
}

int expr_symbol_origin(asm_symbol* s, const char** file, unsigned* line) {
  for (origin* o = origins; o; o = o->next) {
    if (o->symbol == s) {
      *file = o->file;
      *line = o->line;
      return 1;
    }
  }
  return 0;
}

// In the absolute section the place is a plain number and folds at once. Elsewhere it is a
// temporary symbol, and expr can still fold .-start when the frag distance is known.
void expr_current_location(expr_rec* e) {
  *e = expr_rec{};
  e->is_unsigned = true;
  if (now_seg == &zel_abs_section) {
    e->op = op_constant;
    e->add_number = static_cast<int32_t>(abs_section_offset);
    return;
  }
  e->op = op_symbol;
  e->add_symbol = symbol_temp_here();
}

int32_t operand_number() {
  expr_rec e;
  operand(&e, expr_normal);
  return e.add_number;
}

// Ends the name inside the input buffer by writing NUL over the next character, which it returns.
// The caller must store that character back at *input_pointer when done with the name, or the rest
// of the statement is cut off. With no name present the pointer stays put, but the NUL is still
// written.
char read_symbol_name_end() {
  char c = *input_pointer;
  if (is_name_beginner(c) || c == '\001') {
    while (is_part_of_name(*input_pointer) || *input_pointer == '\001') ++input_pointer;
  }
  char end = *input_pointer;
  *input_pointer = 0;
  return end;
}

// ".startof." or ".sizeof." (any case) at the input pointer, not followed by a name
// character: the keyword in lower case, else null.
static const char* start_or_size_keyword() {
  for (const char* word : {".startof.", ".sizeof."}) {
    size_t n = std::strlen(word);
    if (strncasecmp(input_pointer, word, n) == 0 && !is_part_of_name(input_pointer[n])) return word;
  }
  return nullptr;
}

// .startof.(NAME) / .sizeof.(NAME): a fresh undefined symbol ".startof.NAME" resp.
// ".sizeof.NAME" for each use, kept out of the name table so that every use gets its
// own; the linker gives it the section's start or size.
static void start_or_size_operand(expr_rec* e) {
  // Not null here because operand has just made the same test; strlen relies on that.
  const char* keyword = start_or_size_keyword();
  input_pointer += std::strlen(keyword);
  skip_blank();
  char* name = nullptr;
  char end = 0;
  if (*input_pointer == '(') {
    ++input_pointer;
    skip_blank();
    name = input_pointer;
    end = read_symbol_name_end();
    if (name == input_pointer) name = nullptr;
  }
  if (name) {
    // Copied while the NUL still ends the name; the character under it is put back before the
    // closing bracket is looked for.
    std::string full = std::string(keyword) + name;
    *input_pointer = end;
    skip_blank();
    if (*input_pointer == ')') {
      ++input_pointer;
      e->op = op_symbol;
      e->add_symbol = symbol_make_undefined(full.c_str());
      e->add_number = 0;
      return;
    }
  } else if (end) {
    *input_pointer = end;
  }
  report_error("syntax error in .startof. or .sizeof.");
  e->op = op_constant;
  e->add_number = 0;
}

// Parses one operand with its prefix operators, leaves the input pointer at the next nonblank
// character and returns the operand's section. When nothing is there, e becomes op_absent without
// a message, and the caller decides what that means.
zel_section* operand(expr_rec* e, expr_parse_mode mode) {
  *e = expr_rec{};
  e->is_unsigned = true;
  skip_blank();
  char c = *input_pointer;
  // Set for brackets alone, to keep the section expr found for the inside; expr_section_of would
  // reduce an operator to expr_section.
  zel_section* result_seg = nullptr;
  if (is_end_of_statement(c) || c == ',') {
    e->op = op_absent;
  } else if (c >= '1' && c <= '9') {
    integer_constant(10, e);
  } else if (c == '0') {
    char n = input_pointer[1];
    if (n == 0 || is_end_of_statement(n)) {
      ++input_pointer;
      e->op = op_constant;
    } else if (n >= '0' && n <= '7') {
      ++input_pointer;
      integer_constant(8, e);
    } else if (n == 'x' || n == 'X') {
      input_pointer += 2;
      integer_constant(16, e);
    } else if (n == 'b' && !(input_pointer[2] >= '0' && input_pointer[2] <= '9')) {
      // With no digit after it, 0b is a backward reference to local label 0, so the 0 is read as
      // decimal and integer_constant handles the b. 0b101 takes the next branch and gives 5.
      integer_constant(10, e);
    } else if (n == 'b' || n == 'B') {
      input_pointer += 2;
      integer_constant(2, e);
    } else if (n == 'f') {
      // 0f: a float literal when a number follows, else the local label reference "0f".
      char* after = input_pointer + 2;
      char* probe = after;
      bool is_float = !is_end_of_statement(*after) && float_literal_length(&probe) && *probe != 'f' && *probe != 'b';
      if (is_float) {
        input_pointer = after;
        float_literal(e, 'f');
      } else {
        integer_constant(10, e);
      }
    } else if (std::strchr("dDeEFgGrRxXpP", n) && n != 0) {
      int type = n | 0x20;
      input_pointer += 2;
      float_literal(e, type);
    } else {
      ++input_pointer;
      e->op = op_constant;
    }
  } else if (c == '(' || c == '[') {
    ++input_pointer;
    // An outer expr_evaluate becomes expr_normal here, so the outermost expr resolves the whole
    // result once.
    result_seg = expr(0, e, mode == expr_defer ? expr_defer : expr_normal);
    char want = c == '(' ? ')' : ']';
    if (*input_pointer != want) report_error("missing '%c'", want);
    else ++input_pointer;
    skip_blank();
  } else if (c == '\'') {
    ++input_pointer;
    e->op = op_constant;
    e->add_number = static_cast<signed char>(*input_pointer);
    if (*input_pointer) ++input_pointer;
  } else if ((c == '~' && !is_name_beginner(c)) || c == '!' || c == '-' || c == '+') {
    ++input_pointer;
    // The recursion takes one operand, so a prefix binds tighter than the binary operators: -1+3
    // is (-1)+3 = 2.
    operand(e, mode);
    if (e->op == op_constant) {
      if (c == '-') {
        e->add_number = static_cast<int32_t>(-static_cast<uint32_t>(e->add_number));
        e->is_unsigned = false;
      } else if (c == '~') {
        e->add_number = ~e->add_number;
      } else if (c == '!') {
        e->add_number = !e->add_number;
      }
    } else if (e->op == op_big && e->add_number <= 0) {
      if (c == '-') float_buffer_negate();
    } else if (e->op == op_big) {
      int n = e->add_number;
      if (c == '~' || c == '-') {
        // Two's complement over n digits: {0, 0, 1} becomes {0xffff, 0xffff, 0xfffe}, and adding 1
        // carries past two digits to give {0, 0, 0xffff}.
        for (int i = 0; i < n; ++i) generic_bignum[i] = static_cast<uint16_t>(~generic_bignum[i]);
        if (c == '-') {
          for (int i = 0; i < n; ++i)
            if (++generic_bignum[i] != 0) break;
        }
      } else if (c == '!') {
        bool any = false;
        for (int i = 0; i < n; ++i) any |= generic_bignum[i] != 0, generic_bignum[i] = 0;
        generic_bignum[0] = any;
      }
    } else if (e->op == op_illegal || e->op == op_absent) {
      report_warning("Unary operator %c ignored because bad operand follows", c);
    } else if (c != '+') {
      // A unary record refers to its operand through add_symbol, so -(foo+4) becomes op_uminus on
      // a new symbol that stands for foo+4.
      asm_symbol* s = expr_to_symbol(e);
      *e = expr_rec{};
      e->add_symbol = s;
      e->op = c == '-' ? op_uminus : c == '~' ? op_bit_not : op_logical_not;
      e->is_unsigned = true;
    }
  } else if (c == '.' && !is_part_of_name(input_pointer[1])) {
    ++input_pointer;
    expr_current_location(e);
  } else if (c == '.' && start_or_size_keyword()) {
    start_or_size_operand(e);
  } else if (is_name_beginner(c) || c == '\001') {
    char* name = input_pointer;
    char end = read_symbol_name_end();
    if (!tc_parse_name(name, e, mode, &end)) {
      asm_symbol* s = symbol_lookup_or_create(name);
      zel_section* seg = symbol_section_of(s);
      // An absolute symbol with a constant value is replaced by its number now, so a later change
      // to the symbol does not reach this expression. In expr_defer mode, or with SYMF_VOLATILE
      // set, the reference is kept.
      if (mode != expr_defer && seg == &zel_abs_section && !(s->flags & SYMF_VOLATILE) &&
          s->value.op == op_constant) {
        e->op = op_constant;
        e->add_number = static_cast<int32_t>(symbol_value_of(s));
      } else if (mode != expr_defer && seg == reg_section) {
        e->op = op_register;
        e->add_number = static_cast<int32_t>(symbol_value_of(s));
      } else {
        e->op = op_symbol;
        e->add_symbol = s;
        e->add_number = 0;
      }
    }
    *input_pointer = end;
  } else {
    if (!tc_operand(e)) {
      report_error("bad expression");
      e->op = op_constant;
      e->add_number = 0;
      ++input_pointer;
    }
  }
  // Cleaning comes first because the steps below act on whichever symbol pointers remain. The
  // section is worked out last, from the symbols that symbol_copy_forward_refs returned.
  expr_clean(e);
  skip_blank();
  if (e->add_symbol) symbol_note_use(e->add_symbol);
  e->add_symbol = symbol_copy_forward_refs(e->add_symbol, false);
  e->op_symbol = symbol_copy_forward_refs(e->op_symbol, false);
  return result_seg ? result_seg : expr_section_of(e);
}

// Takes operators that bind tighter than rank and stops at the first other one; a whole expression
// starts at rank 0. In 2+3*4 the right side is parsed at rank 5, so it takes 3*4 = 12 and the sum
// is 14. In 8-3-2 the second - does not exceed 5, so 8-3 folds first and the result is 3.
zel_section* expr(int rank, expr_rec* result, expr_parse_mode mode) {
  if (rank == 0) dot_value = frag_current_offset();
  zel_section* left_seg = operand(result, mode);
  int length;
  expr_op op = is_end_of_statement(*input_pointer) ? op_absent : operator_at(input_pointer, &length);
  while (op != op_absent && op_rank[op] > rank) {
    input_pointer += length;
    expr_rec right;
    zel_section* right_seg = expr(op_rank[op], &right, mode);
    if (right.op == op_absent) {
      report_warning("missing operand; zero assumed");
      right.op = op_constant;
      right.add_number = 0;
      right.add_symbol = right.op_symbol = nullptr;
      right_seg = &zel_abs_section;
    }
    expr_op next = is_end_of_statement(*input_pointer) ? op_absent : operator_at(input_pointer, &length);
    if (result->op == op_big) {
      report_warning(result->add_number > 0 ? "left operand is a bignum; integer 0 assumed"
                                            : "left operand is a float; integer 0 assumed");
      *result = expr_rec{};
      result->op = op_constant;
      left_seg = &zel_abs_section;
    }
    if (right.op == op_big) {
      report_warning(right.add_number > 0 ? "right operand is a bignum; integer 0 assumed"
                                          : "right operand is a float; integer 0 assumed");
      right = expr_rec{};
      right.op = op_constant;
      right_seg = &zel_abs_section;
    }
    int32_t frag_off;
    if (op == op_add && right.op == op_constant) {
      // Also serves a left side that is still an operator: with a and b undefined, a*b+3 keeps
      // op_multiply and carries 3 as the addend.
      result->add_number = wrapping_add(result->add_number, right.add_number);
    } else if (op == op_add && result->op == op_constant) {
      int32_t n = result->add_number;
      *result = right;
      result->add_number = wrapping_add(result->add_number, n);
      left_seg = right_seg;
    } else if (op == op_subtract && result->op == op_symbol && right.op == op_symbol &&
               symbol_section_of(result->add_symbol) == symbol_section_of(right.add_symbol) &&
               (section_is_normal(symbol_section_of(result->add_symbol)) || result->add_symbol == right.add_symbol) &&
               frag_distance_known(result->add_symbol->sy_frag, right.add_symbol->sy_frag, &frag_off) &&
               result->add_symbol->value.op == op_constant && right.add_symbol->value.op == op_constant) {
      // frag_off is the right frag's address minus the left's. With the left symbol at 16+4 and
      // the right at 0+8, frag_off is -16 and the result is 16+4-8 = 12. Without a known frag
      // distance, the difference stays symbolic in a later branch.
      result->add_number = static_cast<int32_t>(
          static_cast<uint32_t>(result->add_number) - static_cast<uint32_t>(right.add_number) -
          static_cast<uint32_t>(frag_off) + static_cast<uint32_t>(result->add_symbol->value.add_number) -
          static_cast<uint32_t>(right.add_symbol->value.add_number));
      result->op = op_constant;
      result->add_symbol = nullptr;
      left_seg = &zel_abs_section;
    } else if (op == op_subtract && right.op == op_constant) {
      result->add_number = wrapping_add(result->add_number, -static_cast<int64_t>(right.add_number));
    } else if (result->op == op_constant && right.op == op_constant) {
      uint32_t l = static_cast<uint32_t>(result->add_number), r = static_cast<uint32_t>(right.add_number);
      if ((op == op_divide || op == op_modulus) && r == 0) report_warning("division by zero");
      // Right shift is logical here: -8>>1 gives 0x7ffffffc.
      uint32_t v = expr_fold_binary(op, l, r, false);
      result->add_number = static_cast<int32_t>(v);
      result->is_unsigned = result->is_unsigned && right.is_unsigned;
    } else if (result->op == op_symbol && right.op == op_symbol &&
               (op == op_add || op == op_subtract || (result->add_number == 0 && right.add_number == 0))) {
      // Both symbols fit in one record. Addends merge for + and - alone, so (a+4)-(b+1) carries 3;
      // for other operators both must be zero, or the value would change.
      result->op_symbol = right.add_symbol;
      result->op = op;
      if (op == op_add) result->add_number = wrapping_add(result->add_number, right.add_number);
      else if (op == op_subtract) {
        result->add_number = wrapping_add(result->add_number, -static_cast<int64_t>(right.add_number));
        // A distance within one section does not depend on where that section is placed, so it
        // counts as absolute.
        if (left_seg == right_seg && section_is_normal(left_seg)) {
          left_seg = &zel_abs_section;
          right_seg = &zel_abs_section;
        }
      }
    } else {
      // Other combinations need each side in a symbol slot: for (a+4)*b, a+4 gets a new symbol and
      // a plain b is used directly.
      asm_symbol* l = expr_to_symbol(result);
      asm_symbol* r = expr_to_symbol(&right);
      *result = expr_rec{};
      result->add_symbol = l;
      result->op_symbol = r;
      result->op = op;
      result->is_unsigned = true;
    }
    if (left_seg != right_seg) {
      bool ln = section_is_normal(left_seg), rn = section_is_normal(right_seg);
      // A special section on the left gives way to the right one, except that undefined stays when
      // the right is special too: undefined plus absolute remains undefined.
      if (!ln) {
        if (!(left_seg == &zel_und_section && !rn)) left_seg = right_seg;
      } else if (rn && op != op_subtract) {
        report_error("operation combines symbols in different segments");
      }
    }
    if (result->op == op_constant) left_seg = &zel_abs_section;
    op = next;
  }
  if (result->add_symbol) symbol_note_use(result->add_symbol);
  // Inner calls run at a higher rank and leave this to the outermost one. It can turn the result
  // into a constant, so the section is decided afterwards.
  if (rank == 0 && mode == expr_evaluate) resolve_expression(result);
  if (result->op == op_constant) return &zel_abs_section;
  return left_seg;
}

// Rewrites e as op_constant and returns 1 when the values it needs are known now; otherwise
// returns 0 and leaves e as it was. An e that is already constant also gives 0, so a caller must
// look at op as well.
int resolve_expression(expr_rec* e) {
  asm_symbol* add = e->add_symbol;
  asm_symbol* op = e->op_symbol;
  int32_t num = e->add_number;
  switch (e->op) {
    case op_constant:
    case op_register:
    case op_big:
    case op_absent:
    case op_illegal:
      return 0;
    case op_symbol: {
      if (!add) return 0;
      zel_section* seg = symbol_section_of(add);
      if (seg == &zel_abs_section && add->value.op == op_constant) {
        e->op = op_constant;
        e->add_number = num + static_cast<int32_t>(resolve_symbol_value(add));
        e->add_symbol = nullptr;
        return 1;
      }
      return 0;
    }
    default: break;
  }
  auto known = [](asm_symbol* s, uint32_t* v, zel_section** seg) -> bool {
    if (!s) return false;
    // Meeting a symbol again while its own value is being worked out means a cycle, such as a = -b
    // with b = -a; giving up here ends the recursion.
    if (s->flags & SYMF_RESOLVING) return false;
    if (s->value.op != op_constant && s->value.op != op_absent) {
      if (s->value.op == op_symbol && s->value.add_symbol) {
        // Works on a copy, since resolve_expression overwrites its argument and the symbol must
        // keep its expression.
        expr_rec copy = s->value;
        s->flags |= SYMF_RESOLVING;
        bool ok = resolve_expression(&copy);
        s->flags &= ~SYMF_RESOLVING;
        if (ok && copy.op == op_constant) {
          *v = static_cast<uint32_t>(copy.add_number);
          *seg = &zel_abs_section;
          return true;
        }
      }
      if (s->value.op >= op_uminus) {
        expr_rec copy = s->value;
        s->flags |= SYMF_RESOLVING;
        bool ok = resolve_expression(&copy);
        s->flags &= ~SYMF_RESOLVING;
        if (ok && copy.op == op_constant) {
          *v = static_cast<uint32_t>(copy.add_number);
          *seg = &zel_abs_section;
          return true;
        }
      }
      return false;
    }
    *v = static_cast<uint32_t>(s->value.add_number) + (s->sy_frag ? s->sy_frag->address : 0);
    *seg = symbol_section_of(s);
    if (*seg == expr_section) *seg = &zel_abs_section;
    return true;
  };
  uint32_t l = 0, r = 0;
  zel_section *sl = nullptr, *sr = nullptr;
  if (!known(add, &l, &sl)) return 0;
  if (e->op == op_uminus || e->op == op_bit_not || e->op == op_logical_not) {
    if (sl != &zel_abs_section) return 0;
    // The addend applies after the operator: op_uminus on 5 with num 3 gives -5+3 = -2.
    uint32_t v = e->op == op_uminus ? -l : e->op == op_bit_not ? ~l : !l;
    *e = expr_rec{};
    e->op = op_constant;
    e->add_number = static_cast<int32_t>(v + static_cast<uint32_t>(num));
    return 1;
  }
  if (!known(op, &r, &sr)) return 0;
  if (sl != &zel_abs_section || sr != &zel_abs_section) {
    // Symbols in the same frag share its address, which cancels in the subtraction, so the
    // difference holds wherever the frag ends up.
    if (!(e->op == op_subtract && sl == sr && section_is_normal(sl) && add->sy_frag == op->sy_frag)) return 0;
  }
  // Relies on the enum keeping the binary operators between op_multiply and op_logical_or.
  if (e->op < op_multiply || e->op > op_logical_or) return 0;
  uint32_t v = expr_fold_binary(e->op, l, r, false);
  *e = expr_rec{};
  e->op = op_constant;
  e->add_number = static_cast<int32_t>(v + static_cast<uint32_t>(num));
  return 1;
}
