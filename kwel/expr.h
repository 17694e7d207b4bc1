// Expressions: one small record for every operand, directive argument and assignment,
// with operations that cannot be folded kept through expression symbols.
#pragma once

#include <cstdint>
#include <type_traits>

struct asm_symbol;
struct zel_section;

enum expr_op : uint8_t {
  op_illegal = 0,
  op_absent,
  op_constant,
  op_symbol,
  op_symbol_rva,
  op_register,
  op_big,
  op_uminus,
  op_bit_not,
  op_logical_not,
  op_multiply,
  op_divide,
  op_modulus,
  op_lshift,
  op_rshift,
  op_bit_ior,
  op_bit_or_not,
  op_bit_xor,
  op_bit_and,
  op_add,
  op_subtract,
  op_eq,
  op_ne,
  op_lt,
  op_le,
  op_ge,
  op_gt,
  op_logical_and,
  op_logical_or,
  op_max
};

struct expr_rec {
  asm_symbol* add_symbol;
  asm_symbol* op_symbol;
  int32_t add_number;
  expr_op op;
  bool is_unsigned;
  uint16_t md;
};
static_assert(std::is_trivially_destructible_v<expr_rec>);

enum expr_parse_mode { expr_evaluate = 0, expr_normal = 1, expr_defer = 2 };

// The digits of a big integer, least significant first.
constexpr int kBignumDigits = 20;
extern uint16_t generic_bignum[kBignumDigits + 4];

// The internal sections of register operands and of expression symbols.
extern zel_section* reg_section;
extern zel_section* expr_section;

void expr_module_init();
// Multiply, divide and modulus back at their rank (the MRI-mode switch does this).
void expr_reset_ranks();
zel_section* expr(int rank, expr_rec* result, expr_parse_mode mode);
zel_section* operand(expr_rec* result, expr_parse_mode mode);
inline zel_section* expression(expr_rec* e) { return expr(0, e, expr_normal); }
inline zel_section* expression_and_evaluate(expr_rec* e) { return expr(0, e, expr_evaluate); }
int resolve_expression(expr_rec* e);
asm_symbol* expr_to_symbol(expr_rec* e);
int expr_symbol_origin(asm_symbol* s, const char** file, unsigned* line);
void expr_current_location(expr_rec* e);
int32_t operand_number();
char read_symbol_name_end();
void expr_clean(expr_rec* e);
uint32_t bignum_low_word32();
// Folds a binary operation in 32 bits (a divisor of 0 counts as 1); comparisons give -1
// for true. Right shifts are arithmetic when asked.
uint32_t expr_fold_binary(expr_op op, uint32_t l, uint32_t r, bool arithmetic_shift);
// Whether a section is one of the sections that hold real contents.
bool section_is_normal(const zel_section* s);
// The section a parsed expression belongs to.
zel_section* expr_section_of(const expr_rec* e);
// The current dot value recorded at the start of the last top-level parse.
uint32_t expr_dot_value();
