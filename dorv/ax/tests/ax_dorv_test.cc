// The expression compiler on parsed texts and hand-made vectors: constants, the C
// conversions and promotions, pointer arithmetic, casts, memory at an address, members
// and bit-fields of either byte order, variables of each address class, and the errors.
// Every listing is the code compiled for tracing, so memory reads are recorded.
#include <gtest/gtest.h>

#include <string>

#include "dorv/ax/ax_dorv.h"
#include "dorv/expr/tests/exp_vector.h"
#include "dorv/symtab/block.h"
#include "dorv/symtab/symtab.h"
#include "dorv/tests/test_env.h"
#include "dorv/value/tests/value_env.h"
#include "zel/target.h"

namespace t = ixo::dorv::test;

namespace {

// The listing of an expression compiled for tracing, or the error it raised. Whatever
// compiles passes the analysis and leaves the stack as it found it.
std::string listing_of(expression* exp) {
  std::string text;
  std::string error = t::error_text([&] {
    agent_expr* ax = gen_trace_for_expr(0, exp);
    text = t::printed([&](ui_file* file) { ax_print(file, ax); });
    agent_reqs reqs{};
    ax_reqs(ax, &reqs);
    EXPECT_EQ(reqs.flaw, agent_flaw_none) << text;
    EXPECT_EQ(reqs.final_height, 0) << text;
    EXPECT_EQ(reqs.min_height, 0) << text;
    free(reqs.reg_mask);
    free_agent_expr(ax);
  });
  return error == "(no error)" ? text : error;
}

std::string compiled(const char* text) {
  expression* exp = parse_expression(text);
  std::string result = listing_of(exp);
  xfree(exp);
  return result;
}

std::string compiled(t::Vector& v) { return listing_of(v.build()); }

struct Case {
  const char* text;
  const char* listing;
};

void expect_listings(std::initializer_list<Case> cases) {
  for (const Case& c : cases) EXPECT_EQ(compiled(c.text), c.listing) << c.text;
}

TEST(AgentCompiler, ConstantsAndArithmetic) {
  t::ByteOrder order(ZEL_ENDIAN_LITTLE);
  expect_listings({
      {"1+2", "  0  const8 1\n  2  const8 2\n  4  add\n  5  ext 32\n  7  pop\n  8  end\n"},
      {"7 / 2", "  0  const8 7\n  2  const8 2\n  4  div_signed\n  5  ext 32\n  7  pop\n  8  end\n"},
      // An unsigned operand makes the other unsigned: converted on top, then the
      // unsigned remainder.
      {"7u % 2",
       "  0  const8 7\n  2  const8 2\n  4  zero_ext 32\n  6  rem_unsigned\n  7  zero_ext 32\n  9  pop\n 10  end\n"},
      {"6 & 3", "  0  const8 6\n  2  const8 3\n  4  bit_and\n  5  pop\n  6  end\n"},
      {"~1", "  0  const8 1\n  2  bit_not\n  3  ext 32\n  5  pop\n  6  end\n"},
      {"!5", "  0  const8 5\n  2  log_not\n  3  pop\n  4  end\n"},
      {"1 , 2", "  0  const8 1\n  2  pop\n  3  const8 2\n  5  pop\n  6  end\n"},
      // A negated constant is one constant.
      {"-3", "  0  const8 253\n  2  ext 8\n  4  pop\n  5  end\n"},
      {"sizeof ({int} 4096)", "  0  const8 4\n  2  pop\n  3  end\n"},
  });
}

TEST(AgentCompiler, ConversionsAndCasts) {
  t::ByteOrder order(ZEL_ENDIAN_LITTLE);
  expect_listings({
      // Narrowing: the extension of the narrower type.
      {"(char) 300", "  0  const16 300\n  3  ext 8\n  5  pop\n  6  end\n"},
      {"(unsigned char) -1", "  0  const8 255\n  2  ext 8\n  4  zero_ext 8\n  6  pop\n  7  end\n"},
      // Same width, other signedness; wider and signed (nothing); wider and unsigned.
      {"(unsigned int) -2", "  0  const8 254\n  2  ext 8\n  4  zero_ext 32\n  6  pop\n  7  end\n"},
      {"(long long) 5", "  0  const8 5\n  2  pop\n  3  end\n"},
      {"(unsigned long long) 5", "  0  const8 5\n  2  zero_ext 64\n  4  pop\n  5  end\n"},
      // A short read is sign-extended and then already an int.
      {"{short} 4096 * 3",
       "  0  const16 4096\n  3  trace_quick 2\n  5  ref16\n  6  ext 16\n  8  const8 3\n 10  mul\n 11  ext 32\n"
       " 13  pop\n 14  end\n"},
      {"{unsigned char} 4096 + 1",
       "  0  const16 4096\n  3  trace_quick 1\n  5  ref8\n  6  const8 1\n  8  add\n  9  ext 32\n 11  pop\n 12  end\n"},
      // The first operand, below the top, is converted between two swaps.
      {"-{unsigned int} 4096",
       "  0  const8 0\n  2  const16 4096\n  5  trace_quick 4\n  7  ref32\n  8  swap\n  9  zero_ext 32\n 11  swap\n"
       " 12  sub\n 13  zero_ext 32\n 15  pop\n 16  end\n"},
      {"+{char} 4096", "  0  const16 4096\n  3  trace_quick 1\n  5  ref8\n  6  ext 8\n  8  pop\n  9  end\n"},
  });
}

TEST(AgentCompiler, MemoryPointersAndRegisters) {
  t::ByteOrder order(ZEL_ENDIAN_LITTLE);
  expect_listings({
      // An object in memory left at the end is recorded whole.
      {"{int} 4096", "  0  const16 4096\n  3  const8 4\n  5  trace\n  6  end\n"},
      {"{int} 4096 @ 3", "  0  const16 4096\n  3  const8 12\n  5  trace\n  6  end\n"},
      {"&{int} 4096", "  0  const16 4096\n  3  pop\n  4  end\n"},
      // An address held in memory is read first.
      {"{int} {int} 4096",
       "  0  const16 4096\n  3  trace_quick 4\n  5  ref32\n  6  ext 32\n  8  const8 4\n 10  trace\n 11  end\n"},
      // What the left of a comma leaves is recorded as a final value would be.
      {"{int} 4096, 1", "  0  const16 4096\n  3  const8 4\n  5  trace\n  6  const8 1\n  8  pop\n  9  end\n"},
      {"$eax, 1", "  0  reg 0\n  3  pop\n  4  const8 1\n  6  pop\n  7  end\n"},
      {"*(char *) 4096", "  0  const16 4096\n  3  const8 1\n  5  trace\n  6  end\n"},
      {"((int *) 4096)[2]",
       "  0  const16 4096\n  3  const8 2\n  5  const8 4\n  7  mul\n  8  add\n  9  zero_ext 32\n 11  const8 4\n"
       " 13  trace\n 14  end\n"},
      {"2 + (int *) 4096",
       "  0  const8 2\n  2  const16 4096\n  5  swap\n  6  const8 4\n  8  mul\n  9  add\n 10  zero_ext 32\n 12  pop\n"
       " 13  end\n"},
      {"(int *) 4108 - 1",
       "  0  const16 4108\n  3  const8 1\n  5  const8 4\n  7  mul\n  8  sub\n  9  zero_ext 32\n 11  pop\n 12  end\n"},
      // A difference of pointers may be negative: a signed division.
      {"(int *) 4096 - (int *) 4108",
       "  0  const16 4096\n  3  const16 4108\n  6  sub\n  7  const8 4\n  9  div_signed\n 10  pop\n 11  end\n"},
      // A register left at the end is named, so that it is recorded.
      {"$eax", "  0  reg 0\n  3  pop\n  4  end\n"},
      {"$ecx + 1", "  0  reg 1\n  3  ext 32\n  5  const8 1\n  7  add\n  8  ext 32\n 10  pop\n 11  end\n"},
  });
}

TEST(AgentCompiler, Errors) {
  t::ByteOrder order(ZEL_ENDIAN_LITTLE);
  expect_listings({
      {"$foo", "DORV agent expressions cannot use convenience variables."},
      {"1 == 2", "Unsupported operator in expression."},
      {"1 ? 2 : 3", "Unsupported operator in expression."},
      {"1.5", "Unsupported operator in expression."},
      {"int", "Attempt to use a type name as an expression."},
      {"1 @ 2", "Left operand of `@' must be an object in memory."},
      {"{int} 4096 @ {int} 8", "Right operand of `@' must be a constant, in agent expressions."},
      {"{int} 4096 @ 0", "Right operand of `@' must be positive."},
      {"{int} 4096 @ -2", "Right operand of `@' must be positive."},
      {"{int} 4096 @ 2147483647", "Right operand of `@' is too large."},
      {"&1", "Operand of `&' is an rvalue, which has no address."},
      {"&$eax", "Operand of `&' is in a register, and has no address."},
      {"*1", "Argument of unary `*' is not a pointer."},
      {"$pc", "'pc' is a pseudo-register; DORV cannot yet trace pseudoregister contents."},
      {"(float) 1", "Casts to requested type are not yet implemented."},
      {"(int *) 4096 - (char *) 4096",
       "First argument of `-' is a pointer, but second argument is neither\nan integer nor a pointer of the same type."},
      {"1 - (int *) 4096", "Invalid combination of types in subtraction."},
      {"(int *) 4096 + (int *) 4096", "Invalid combination of types in addition."},
      {"(int *) 4096 * 2", "Invalid combination of types in multiplication."},
      {"(int *) 4096 / 2", "Invalid combination of types in division."},
      {"(int *) 4096 % 2", "Invalid combination of types in remainder."},
      {"(int *) 4096 & 2", "Invalid combination of types in bitwise and."},
      {"(int *) 4096 | 2", "Invalid combination of types in bitwise or."},
      {"(int *) 4096 ^ 2", "Invalid combination of types in bitwise exclusive-or."},
      {"1[2]", "Invalid combination of types in array subscripting."},
      {"~(int *) 4096", "Invalid type of operand to `~'."},
      {"!{float} 4096", "Invalid type of operand to `!'."},
      // A value the agent cannot hold is refused, not an internal problem.
      {"{float} 4096 + 1", "gen_fetch: bad type code"},
      {"(int) {long double} 4096", "gen_fetch: bad type code"},
  });
}

TEST(AgentCompiler, WithoutTracing) {
  t::ByteOrder order(ZEL_ENDIAN_LITTLE);
  // Compiled for its value alone: no reads recorded, the result popped.
  expression* exp = parse_expression("{int} 4096 + {char} 4100");
  exp_element* pc = exp->elts;
  agent_expr* ax = new_agent_expr(0);
  agent_value value;
  trace_kludge = 0;
  gen_expr(&pc, ax, &value);
  gen_traced_pop(ax, &value);
  trace_kludge = 1;
  EXPECT_EQ(pc, exp->elts + exp->nelts);
  EXPECT_EQ(t::printed([&](ui_file* file) { ax_print(file, ax); }),
            "  0  const16 4096\n  3  ref32\n  4  ext 32\n  6  const16 4100\n  9  ref8\n 10  ext 8\n 12  add\n"
            " 13  ext 32\n 15  pop\n");
  free_agent_expr(ax);
  xfree(exp);
}

// A structure of 8 bytes: an int, bit-fields of 3, 5 and 18 bits, and a char.
type* sample_struct() {
  const builtin_type_set* bt = t::builtins();
  return t::make_struct("S", 8,
                        {{"a", bt->builtin_int, 0, 0},
                         {"lo", bt->builtin_unsigned_int, 5, 3},
                         {"mid", bt->builtin_int, 38, 5},
                         {"wide", bt->builtin_unsigned_int, 4, 18},
                         {"b", bt->builtin_char, 56, 0}});
}

std::string member_of_struct_at(exp_opcode op, const char* member, type* object, int byte_order) {
  t::ByteOrder order(byte_order);
  t::Vector v;
  v.text_group(op, member);
  if (op == STRUCTOP_PTR)
    v.op(UNOP_CAST).of(lookup_pointer_type(object)).op(UNOP_CAST).integer(4096);
  else
    v.op(UNOP_MEMVAL).of(object).op(UNOP_MEMVAL).integer(4096);
  return compiled(v);
}

TEST(AgentCompiler, MembersAndBitFields) {
  t::ByteOrder order(ZEL_ENDIAN_LITTLE);
  type* s = sample_struct();
  struct {
    exp_opcode op;
    const char* member;
    int byte_order;
    std::string listing;
  } cases[] = {
      {STRUCTOP_STRUCT, "b", ZEL_ENDIAN_LITTLE, "  0  const16 4096\n  3  const8 7\n  5  add\n  6  const8 1\n  8  trace\n  9  end\n"},
      {STRUCTOP_PTR, "b", ZEL_ENDIAN_LITTLE, "  0  const16 4096\n  3  const8 7\n  5  add\n  6  const8 1\n  8  trace\n  9  end\n"},
      {STRUCTOP_STRUCT, "a", ZEL_ENDIAN_LITTLE, "  0  const16 4096\n  3  const8 4\n  5  trace\n  6  end\n"},
      // Bits 5-7: one byte, shifted right by 5, cut to 3 bits.
      {STRUCTOP_STRUCT, "lo", ZEL_ENDIAN_LITTLE,
       "  0  const16 4096\n  3  trace_quick 1\n  5  ref8\n  6  const8 5\n  8  rsh_unsigned\n  9  zero_ext 3\n"
       " 11  pop\n 12  end\n"},
      // Bits 38-42: the two bytes from byte 4, a signed field.
      {STRUCTOP_STRUCT, "mid", ZEL_ENDIAN_LITTLE,
       "  0  const16 4096\n  3  const8 4\n  5  add\n  6  trace_quick 2\n  8  ref16\n  9  const8 6\n"
       " 11  rsh_unsigned\n 12  ext 5\n 14  pop\n 15  end\n"},
      // Bits 4-21 span three bytes: a 16-bit and an 8-bit piece, or'ed together.
      {STRUCTOP_STRUCT, "wide", ZEL_ENDIAN_LITTLE,
       "  0  const16 4096\n  3  dup\n  4  trace_quick 2\n  6  ref16\n  7  const8 4\n  9  rsh_unsigned\n"
       " 10  swap\n 11  const8 2\n 13  add\n 14  trace_quick 1\n 16  ref8\n 17  const8 12\n 19  lsh\n"
       " 20  bit_or\n 21  zero_ext 18\n 23  pop\n 24  end\n"},
      // Big-endian pieces are shifted by their distance from the field's end.
      {STRUCTOP_STRUCT, "wide", ZEL_ENDIAN_BIG,
       "  0  const16 4096\n  3  dup\n  4  trace_quick 2\n  6  ref16\n  7  const8 6\n  9  lsh\n"
       " 10  swap\n 11  const8 2\n 13  add\n 14  trace_quick 1\n 16  ref8\n 17  const8 2\n 19  rsh_unsigned\n"
       " 20  bit_or\n 21  zero_ext 18\n 23  pop\n 24  end\n"},
      {STRUCTOP_STRUCT, "zz", ZEL_ENDIAN_LITTLE, "Couldn't find member named `zz' in struct/union `S'"},
  };
  for (const auto& c : cases) EXPECT_EQ(member_of_struct_at(c.op, c.member, s, c.byte_order), c.listing) << c.member;

  t::Vector cast;
  cast.op(UNOP_CAST).of(s).op(UNOP_CAST).integer(1);
  EXPECT_EQ(compiled(cast), "Invalid type cast: intended type must be scalar.");
  t::Vector dot;
  dot.text_group(STRUCTOP_STRUCT, "a").integer(1);
  EXPECT_EQ(compiled(dot), "The left operand of `.' is not a structure or union.");
  t::Vector arrow;
  arrow.text_group(STRUCTOP_PTR, "a").integer(1);
  EXPECT_EQ(compiled(arrow), "The left operand of `->' is not a pointer to a structure or union.");
  t::Vector address;
  address.op(UNOP_MEMVAL).of(t::builtins()->builtin_int).op(UNOP_MEMVAL).op(UNOP_MEMVAL).of(s).op(UNOP_MEMVAL).integer(4096);
  EXPECT_EQ(compiled(address), "gen_expr: OP_MEMVAL operand isn't an rvalue???");

  // Shapes the agent cannot read, from the program's own declarations.
  type* odd = init_type(TYPE_CODE_INT, 3, 0, "int24", nullptr);
  t::Vector three;
  three.op(UNOP_PLUS).op(UNOP_MEMVAL).of(odd).op(UNOP_MEMVAL).integer(4096);
  EXPECT_EQ(compiled(three), "gen_fetch: strange size");
  auto member_error = [](type* object, const char* member) {
    t::Vector v;
    v.text_group(STRUCTOP_STRUCT, member).op(UNOP_MEMVAL).of(object).op(UNOP_MEMVAL).integer(4096);
    return compiled(v);
  };
  type* huge = t::make_struct("H", 24, {{"f", t::builtins()->builtin_int, 0, 129}});
  EXPECT_EQ(member_error(huge, "f"), "gen_bitfield_ref: bitfield too wide");
  type* anonymous = t::make_struct("A", 8, {{"", s, 0, 0}, {"f", t::builtins()->builtin_int, 32, 0}});
  EXPECT_EQ(member_error(anonymous, "f"), "find_field: anonymous unions not supported");
  type* derived = t::make_struct("D", 8, {{"B", s, 0, 0}, {"f", t::builtins()->builtin_int, 32, 0}});
  allocate_cplus_struct_type(derived);
  TYPE_N_BASECLASSES(derived) = 1;
  EXPECT_EQ(member_error(derived, "f"), "find_field: derived classes supported");
  // A 64-bit field at bit 4 spans nine bytes: a 64-bit piece and an 8-bit one.
  type* tail = t::make_struct("T", 9, {{"f", t::builtins()->builtin_long_long, 4, 64}});
  t::Vector far;
  far.text_group(STRUCTOP_STRUCT, "f").op(UNOP_MEMVAL).of(tail).op(UNOP_MEMVAL).integer(0);
  EXPECT_EQ(compiled(far),
            "  0  const8 0\n  2  dup\n  3  trace_quick 8\n  5  ref64\n  6  const8 4\n  8  rsh_unsigned\n"
            "  9  swap\n 10  const8 8\n 12  add\n 13  trace_quick 1\n 15  ref8\n 16  const8 60\n 18  lsh\n"
            " 19  bit_or\n 20  ext 64\n 22  pop\n 23  end\n");
}

// A symbol of a class, made by hand as a reader would.
symbol* make_symbol(const char* name, address_class cls, type* type, LONGEST value) {
  auto* sym = static_cast<symbol*>(xzalloc(sizeof(symbol)));
  sym->ginfo.name = const_cast<char*>(name);
  sym->ginfo.language = language_c;
  sym->ginfo.value.ivalue = value;
  sym->type = type;
  SYMBOL_SET_DOMAIN(sym, VAR_DOMAIN);
  SYMBOL_SET_CLASS(sym, cls);
  return sym;
}

std::string compiled_variable(symbol* sym, bool plus_one = false) {
  t::Vector v;
  if (plus_one) v.op(BINOP_ADD);
  v.variable(sym);
  if (plus_one) v.integer(1);
  std::string text = compiled(v);
  xfree(sym);
  return text;
}

TEST(AgentCompiler, VariablesByAddressClass) {
  t::ByteOrder order(ZEL_ENDIAN_LITTLE);
  const builtin_type_set* bt = t::builtins();
  type* int_type = bt->builtin_int;
  // The i386 vector names no frame pointer: the frame base is the stack pointer, 4.
  EXPECT_EQ(compiled_variable(make_symbol("x", LOC_LOCAL, int_type, -8)),
            "  0  reg 4\n  3  const8 8\n  5  sub\n  6  const8 4\n  8  trace\n  9  end\n");
  EXPECT_EQ(compiled_variable(make_symbol("x", LOC_LOCAL_ARG, bt->builtin_short, 0)),
            "  0  reg 4\n  3  const8 2\n  5  trace\n  6  end\n");
  EXPECT_EQ(compiled_variable(make_symbol("arg", LOC_ARG, int_type, 8), true),
            "  0  reg 4\n  3  const8 8\n  5  add\n  6  trace_quick 4\n  8  ref32\n  9  ext 32\n 11  const8 1\n"
            " 13  add\n 14  ext 32\n 16  pop\n 17  end\n");
  // The slot holds the address: the pointer is read (and recorded) first.
  EXPECT_EQ(compiled_variable(make_symbol("ref", LOC_REF_ARG, int_type, 12)),
            "  0  reg 4\n  3  const8 12\n  5  add\n  6  trace_quick 4\n  8  ref32\n  9  const8 4\n 11  trace\n"
            " 12  end\n");
  EXPECT_EQ(compiled_variable(make_symbol("r", LOC_REGISTER, int_type, 3), true),
            "  0  reg 3\n  3  ext 32\n  5  const8 1\n  7  add\n  8  ext 32\n 10  pop\n 11  end\n");
  EXPECT_EQ(compiled_variable(make_symbol("r", LOC_REGPARM, bt->builtin_unsigned_char, 2)),
            "  0  reg 2\n  3  pop\n  4  end\n");
  EXPECT_EQ(compiled_variable(make_symbol("ra", LOC_REGPARM_ADDR, int_type, 2)),
            "  0  reg 2\n  3  const8 4\n  5  trace\n  6  end\n");
  symbol* based = make_symbol("b", LOC_BASEREG, int_type, 16);
  based->basereg = 6;
  EXPECT_EQ(compiled_variable(based), "  0  reg 6\n  3  const8 16\n  5  add\n  6  const8 4\n  8  trace\n  9  end\n");
  EXPECT_EQ(compiled_variable(make_symbol("g", LOC_STATIC, int_type, 0x8049000), true),
            "  0  const32 134516736\n  5  trace_quick 4\n  7  ref32\n  8  ext 32\n 10  const8 1\n 12  add\n"
            " 13  ext 32\n 15  pop\n 16  end\n");
  // Constants and labels are known without the program.
  EXPECT_EQ(compiled_variable(make_symbol("k", LOC_CONST, int_type, -200)),
            "  0  const16 65336\n  3  ext 16\n  5  pop\n  6  end\n");
  EXPECT_EQ(compiled_variable(make_symbol("here", LOC_LABEL, lookup_pointer_type(bt->builtin_void), 0x8048010)),
            "  0  const32 134512656\n  5  pop\n  6  end\n");
  block code{};
  code.startaddr = 0x8048100;
  symbol* function = make_symbol("f", LOC_BLOCK, lookup_function_type(int_type), 0);
  function->ginfo.value.block = &code;
  EXPECT_EQ(compiled_variable(function), "  0  const32 134512896\n  5  pop\n  6  end\n");

  EXPECT_EQ(compiled_variable(make_symbol("t", LOC_TYPEDEF, int_type, 0)), "Cannot compute value of typedef `t'.");
  EXPECT_EQ(compiled_variable(make_symbol("gone", LOC_OPTIMIZED_OUT, int_type, 0)),
            "The variable `gone' has been optimized out.");
  EXPECT_EQ(compiled_variable(make_symbol("nowhere_at_all", LOC_UNRESOLVED, int_type, 0)),
            "Couldn't resolve symbol `nowhere_at_all'.");
  EXPECT_EQ(compiled_variable(make_symbol("bytes", LOC_CONST_BYTES, int_type, 0)),
            "gen_var_ref: LOC_CONST_BYTES symbols are not supported");
  EXPECT_EQ(compiled_variable(make_symbol("odd", LOC_INDIRECT, int_type, 0)),
            "Cannot find value of botched symbol `odd'.");

  // A structure in a register has no members in memory.
  symbol* in_register = make_symbol("rs", LOC_REGISTER, sample_struct(), 1);
  t::Vector member;
  member.text_group(STRUCTOP_STRUCT, "a").variable(in_register);
  EXPECT_EQ(compiled(member), "Structure does not live in memory.");
  xfree(in_register);

  // The count of `@' must be an integer constant: an enumerator is not one.
  type* colour = init_type(TYPE_CODE_ENUM, 4, TYPE_FLAG_UNSIGNED, "colour", nullptr);
  symbol* red = make_symbol("red", LOC_CONST, colour, 2);
  t::Vector repeat;
  repeat.op(BINOP_REPEAT).op(UNOP_MEMVAL).of(int_type).op(UNOP_MEMVAL).integer(4096).variable(red);
  EXPECT_EQ(compiled(repeat), "Right operand of `@' must be an integer.");
  xfree(red);
}

}  // namespace
