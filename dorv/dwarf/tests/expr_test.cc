// The expression machine over a register table and a memory image: a table of byte
// strings with their results or errors.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "dorv/arch/tests/arch_env.h"
#include "dorv/dwarf/expr.h"
#include "dorv/errors/errors.h"
#include "dorv/errors/exceptions.h"
#include "support/dwarf2_numbers.h"

namespace t = ixo::dorv::test;
namespace {

using Bytes = std::vector<unsigned char>;

// The literal opcodes are consecutive and each pushes its distance from DW_OP_lit0, so the opcode
// for n is DW_OP_lit0 + n.
constexpr unsigned char DW_OP_lit1 = DW_OP_lit0 + 1, DW_OP_lit2 = DW_OP_lit0 + 2, DW_OP_lit3 = DW_OP_lit0 + 3,
                        DW_OP_lit4 = DW_OP_lit0 + 4, DW_OP_lit5 = DW_OP_lit0 + 5, DW_OP_lit7 = DW_OP_lit0 + 7,
                        DW_OP_lit8 = DW_OP_lit0 + 8, DW_OP_lit9 = DW_OP_lit0 + 9;


// The cases spell this address as the operand bytes 0x00, 0x20, 0, 0, lowest byte first, so it
// cannot change without them.
constexpr CORE_ADDR kMem = 0x2000;
// The first byte has its top bit set, so a one-byte read that wrongly extended the sign would give
// 0xffffff80 instead of 0x80. A four-byte read at the start gives 0x33221180, and two bytes from
// offset 1 give 0x2211.
const unsigned char memory[8] = {0x80, 0x11, 0x22, 0x33, 0x44, 0x55, 0x66, 0x77};
// The frame base: register 5 plus 8, as DW_OP_breg5(8).
const unsigned char frame_base[] = {DW_OP_breg0 + 5, 8};
// What get_frame_base hands out. Tests point it at arrays of their own and must set it back before
// they return, since those arrays end with the test and later evaluations read through this
// pointer.
const unsigned char* frame_base_expr = frame_base;
// Has to change together with frame_base_expr.
size_t frame_base_len = sizeof frame_base;

// Gives each register a value that tells its number: register 5 reads as 0x1050 and register 10 as
// 0x10a0. A result of 5 therefore means the number was pushed, and 0x1050 the contents.
CORE_ADDR read_reg(void*, int regnum) { return 0x1000 + regnum * 0x10; }
void read_mem(void*, unsigned char* buf, CORE_ADDR addr, size_t len) {
  // The lower bound is tested first so that the unsigned subtraction cannot wrap. A failing read
  // leaves through error(), before the copy, and its text is what the table expects for address 0.
  if (addr < kMem || addr - kMem + len > sizeof memory) error("Cannot access memory at address 0x%x", addr);
  memcpy(buf, memory + (addr - kMem), len);
}
// Passes out the pointer itself, so the array behind it must outlive the evaluation.
void get_frame_base(void*, const unsigned char** start, size_t* length) {
  *start = frame_base_expr;
  *length = frame_base_len;
}
CORE_ADDR get_tls_address(void*, CORE_ADDR offset) { return 0x7000 + offset; }
CORE_ADDR get_frame_cfa(void*) { return 0x5000; }
// While this is false eval leaves the get_frame_cfa callback unset, and DW_OP_call_frame_cfa is
// then reported as an unhandled opcode.
bool with_frame_cfa = false;

// A copy of the context's state that outlives the context. The copy of a piece is shallow: its
// data pointer may be compared with null but should not be read through once eval has returned.
struct Result {
  std::string error;
  std::vector<CORE_ADDR> stack;  // bottom first
  int in_reg = 0;
  int initialized = 1;
  std::vector<dwarf_expr_piece> pieces;
};

// Runs the bytes in a fresh context, so nothing carries over from one expression to the next
// except the frame base globals and with_frame_cfa.
Result eval(const Bytes& bytes) {
  t::init_architecture();
  dwarf_expr_context* ctx = new_dwarf_expr_context();
  ctx->read_reg = read_reg;
  ctx->read_mem = read_mem;
  ctx->get_frame_base = get_frame_base;
  ctx->get_tls_address = get_tls_address;
  if (with_frame_cfa) ctx->get_frame_cfa = get_frame_cfa;
  Result r;
  // An error is caught here rather than ending the test, so that the state it left can be copied
  // and the context freed on both paths.
  dorv_exception e = try_catch(RETURN_MASK_ERROR, [&] { dwarf_expr_eval(ctx, bytes.data(), bytes.size()); });
  if (e.reason < 0) r.error = e.message;
  // Copied after a failure too, which is how a case can state what an error leaves behind:
  // DW_OP_rot with two elements leaves both, while a division by zero has already taken its
  // operands. The copies must come before the context is freed.
  r.stack.assign(ctx->stack, ctx->stack + ctx->stack_len);
  r.in_reg = ctx->in_reg;
  r.initialized = ctx->initialized;
  r.pieces.assign(ctx->pieces, ctx->pieces + ctx->num_pieces);
  free_dwarf_expr_context(ctx);
  return r;
}

TEST(DwarfExpr, ResultsAndErrors) {
  // Results are 32 bits wide and wrap: 3 - 5 is 0xfffffffe. Comparison and division are unsigned,
  // so the constant -2 divided by 2 gives 0x7fffffff. Branch offsets count from the byte after the
  // operand: in "skip back" the operand ends at offset 9, and -8 leads to offset 1, the
  // DW_OP_lit1, until the sum reaches 5.
  struct Case {
    const char* what;
    Bytes bytes;
    // The expected stack, bottom first, also when an error is expected. "stack operations" goes
    // from 1 2 3 to 3 1 2 by the rotation, then DW_OP_over adds 1, and DW_OP_pick 2 copies the
    // third element from the top, another 1.
    std::vector<CORE_ADDR> stack;
    // Empty when the expression must succeed; otherwise the whole message, compared exactly.
    std::string error;
  } cases[] = {
      {"minus", {DW_OP_lit5, DW_OP_lit3, DW_OP_minus}, {2}, ""},
      {"minus below zero", {DW_OP_lit3, DW_OP_lit5, DW_OP_minus}, {0xfffffffe}, ""},
      {"unsigned lt", {DW_OP_lit1, DW_OP_const1s, 0xff, DW_OP_lt}, {1}, ""},
      {"unsigned ge", {DW_OP_lit1, DW_OP_const1s, 0xff, DW_OP_ge}, {0}, ""},
      {"eq ne gt le", {DW_OP_lit2, DW_OP_lit2, DW_OP_eq, DW_OP_lit2, DW_OP_lit3, DW_OP_ne, DW_OP_lit3, DW_OP_lit2,
                       DW_OP_gt, DW_OP_lit3, DW_OP_lit3, DW_OP_le}, {1, 1, 1, 1}, ""},
      {"mod by zero keeps the first", {DW_OP_lit7, DW_OP_lit0, DW_OP_mod}, {7}, ""},
      {"mod", {DW_OP_lit7, DW_OP_lit3, DW_OP_mod}, {1}, ""},
      {"div by zero", {DW_OP_lit7, DW_OP_lit0, DW_OP_div}, {}, "Division by zero"},
      {"unsigned div", {DW_OP_const1s, 0xfe, DW_OP_lit2, DW_OP_div}, {0x7fffffff}, ""},
      {"shra", {DW_OP_const1s, 0xf0, DW_OP_lit2, DW_OP_shra}, {0xfffffffc}, ""},
      {"shr", {DW_OP_const1s, 0xf0, DW_OP_lit2, DW_OP_shr}, {0x3ffffffc}, ""},
      {"shl and or xor mul", {DW_OP_lit1, DW_OP_lit4, DW_OP_shl, DW_OP_lit3, DW_OP_or, DW_OP_lit1, DW_OP_xor,
                              DW_OP_lit3, DW_OP_mul, DW_OP_lit31, DW_OP_and}, {22}, ""},
      {"abs neg not", {DW_OP_const1s, 0xfb, DW_OP_abs, DW_OP_lit1, DW_OP_neg, DW_OP_lit0, DW_OP_not},
       {5, 0xffffffff, 0xffffffff}, ""},
      {"constants", {DW_OP_const2u, 0x34, 0x12, DW_OP_const2s, 0x00, 0x80, DW_OP_const4u, 1, 2, 3, 4,
                     DW_OP_const8u, 1, 0, 0, 0, 2, 0, 0, 0, DW_OP_constu, 0x80, 0x01, DW_OP_consts, 0x7f},
       {0x1234, 0xffff8000, 0x04030201, 1, 0x80, 0xffffffff}, ""},
      {"addr", {DW_OP_addr, 0x78, 0x56, 0x34, 0x12}, {0x12345678}, ""},
      {"plus_uconst", {DW_OP_lit1, DW_OP_plus_uconst, 0x90, 0x01}, {0x91}, ""},
      {"stack operations", {DW_OP_lit1, DW_OP_lit2, DW_OP_lit3, DW_OP_rot, DW_OP_over, DW_OP_pick, 2, DW_OP_dup,
                            DW_OP_drop}, {3, 1, 2, 1, 1}, ""},
      {"rot needs three", {DW_OP_lit1, DW_OP_lit2, DW_OP_rot}, {1, 2}, "Not enough elements for DW_OP_rot. Need 3, have 2."},
      {"breg and bregx", {DW_OP_breg0 + 4, 0x7c, DW_OP_bregx, 2, 4}, {0x103c, 0x1024}, ""},
      // An offset of the largest 64-bit magnitude wraps in the address width.
      {"breg with a huge offset", {DW_OP_breg0 + 10, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0x00},
       {0x10a0 - 1}, ""},
      {"fbreg", {DW_OP_lit9, DW_OP_fbreg, 0x78}, {9, 0x1058 - 8}, ""},
      {"deref", {DW_OP_addr, 0x00, 0x20, 0, 0, DW_OP_deref}, {0x33221180}, ""},
      {"deref_size 1 of 0x80", {DW_OP_addr, 0x00, 0x20, 0, 0, DW_OP_deref_size, 1}, {0x80}, ""},
      {"deref_size 2", {DW_OP_addr, 0x01, 0x20, 0, 0, DW_OP_deref_size, 2}, {0x2211}, ""},
      {"deref_size 0", {DW_OP_addr, 0x00, 0x20, 0, 0, DW_OP_deref_size, 0}, {0x2000},
       "execute_stack_op: Corrupted DWARF expression."},
      {"deref of unreadable memory", {DW_OP_lit0, DW_OP_deref}, {}, "Cannot access memory at address 0x0"},
      {"tls", {DW_OP_lit8, DW_OP_REZ_push_tls_address}, {0x7008}, ""},
      {"skip over", {DW_OP_skip, 1, 0, DW_OP_lit1, DW_OP_lit2}, {2}, ""},
      {"skip back", {DW_OP_lit0, DW_OP_lit1, DW_OP_plus, DW_OP_dup, DW_OP_lit5, DW_OP_lt, DW_OP_bra, 0xf8, 0xff},
       {5}, ""},
      {"bra not taken", {DW_OP_lit0, DW_OP_bra, 1, 0, DW_OP_lit1, DW_OP_lit2}, {1, 2}, ""},
      {"skip to itself", {DW_OP_skip, 0xfd, 0xff}, {},
       "DWARF expression ran for more than 100000 operations; it may loop."},
      {"skip outside", {DW_OP_skip, 0x10, 0}, {}, "execute_stack_op: Corrupted DWARF expression."},
      {"skip operand cut short", {DW_OP_skip, 0x10}, {}, "execute_stack_op: Corrupted DWARF expression."},
      {"const4u cut short", {DW_OP_const4u, 1, 2}, {}, "execute_stack_op: Corrupted DWARF expression."},
      {"addr cut short", {DW_OP_addr, 1, 2}, {}, "dwarf2_read_address: Corrupted DWARF expression."},
      {"uleb cut short", {DW_OP_constu, 0x80}, {}, "read_uleb128: Corrupted DWARF expression."},
      {"sleb cut short", {DW_OP_consts, 0xff}, {}, "read_sleb128: Corrupted DWARF expression."},
      {"underflow", {DW_OP_drop}, {}, "dwarf expression stack underflow"},
      {"fetch from empty", {DW_OP_dup}, {}, "Asked for position 0 of stack, stack only has 0 elements on it."},
      {"pick too deep", {DW_OP_lit1, DW_OP_pick, 1}, {1},
       "Asked for position 1 of stack, stack only has 1 elements on it."},
      {"swap", {DW_OP_lit1, DW_OP_lit2, DW_OP_swap}, {1, 2}, "Unhandled dwarf expression opcode 0x16"},
      {"exchanging read", {DW_OP_lit1, DW_OP_xderef}, {1}, "Unhandled dwarf expression opcode 0x18"},
      {"vendor code", {0xe1}, {}, "Unhandled dwarf expression opcode 0xe1"},
      {"frame address without a frame", {DW_OP_call_frame_cfa}, {}, "Unhandled dwarf expression opcode 0x9c"},
      {"reg then more", {DW_OP_reg0 + 3, DW_OP_lit0}, {},
       "DWARF-2 expression error: DW_OP_reg operations must be used either alone or in conjuction with DW_OP_piece."},
      {"regx then uninit", {DW_OP_regx, 3, DW_OP_REZ_uninit}, {},
       "DWARF-2 expression error: DW_OP_reg operations must be used either alone or in conjuction with DW_OP_piece."},
      {"uninit not last", {DW_OP_lit1, DW_OP_REZ_uninit, DW_OP_nop}, {1},
       "DWARF-2 expression error: DW_OP_REZ_unint must always be the very last op."},
  };
  for (const Case& c : cases) {
    // Names the case in a failure message, as the checks below are the same lines for all of them.
    SCOPED_TRACE(c.what);
    Result r = eval(c.bytes);
    EXPECT_EQ(r.error, c.error);
    EXPECT_EQ(r.stack, c.stack);
  }
}

TEST(DwarfExpr, RegistersPiecesAndMarks) {
  Result reg = eval({DW_OP_reg0 + 3});
  // The stack holds the register's number, not its contents, which would be 0x1030; in_reg tells
  // the two apart.
  EXPECT_EQ(reg.stack, (std::vector<CORE_ADDR>{3}));
  EXPECT_EQ(reg.in_reg, 1);
  // The mark is accepted as the last operation after DW_OP_reg0 + n, whereas the table above
  // expects an error for it after DW_OP_regx.
  Result uninit = eval({DW_OP_reg0 + 3, DW_OP_REZ_uninit});
  EXPECT_EQ(uninit.error, "");
  EXPECT_EQ(uninit.initialized, 0);
  // The operand is a two-byte ULEB128: the low seven bits give 1 and the second byte adds 1 << 7,
  // so the register is 0x81.
  Result regx = eval({DW_OP_regx, 0x81, 0x01});
  EXPECT_EQ(regx.stack, (std::vector<CORE_ADDR>{0x81}));
  EXPECT_EQ(regx.in_reg, 1);

  // Each DW_OP_piece takes the location before it off the stack and clears the register mark, so a
  // register piece can be followed by a memory piece and nothing is left at the end.
  Result pieces = eval({DW_OP_reg0, DW_OP_piece, 4, DW_OP_addr, 0x00, 0x20, 0, 0, DW_OP_piece, 4});
  EXPECT_EQ(pieces.error, "");
  EXPECT_TRUE(pieces.stack.empty());
  EXPECT_EQ(pieces.in_reg, 0);
  ASSERT_EQ(pieces.pieces.size(), 2u);
  EXPECT_EQ(pieces.pieces[0].in_reg, 1);
  // For a register piece the value is the register number, for a memory piece the address.
  EXPECT_EQ(pieces.pieces[0].value, 0u);
  EXPECT_EQ(pieces.pieces[0].size, 4u);
  EXPECT_EQ(pieces.pieces[1].in_reg, 0);
  EXPECT_EQ(pieces.pieces[1].value, kMem);
  EXPECT_EQ(pieces.pieces[1].optimized_out, 0);

  // A piece with nothing before it is a part that was not kept.
  Result missing = eval({DW_OP_piece, 4, DW_OP_reg0, DW_OP_piece, 2});
  EXPECT_EQ(missing.error, "");
  ASSERT_EQ(missing.pieces.size(), 2u);
  EXPECT_EQ(missing.pieces[0].optimized_out, 1);
  EXPECT_EQ(missing.pieces[0].size, 4u);
  // The mark for a missing part belongs to one piece and must not carry over to the next.
  EXPECT_EQ(missing.pieces[1].optimized_out, 0);
  EXPECT_EQ(missing.pieces[1].in_reg, 1);
}

// The operations GCC writes in DWARF 2 and 3 units for values with no home: a computed
// value, literal bytes, pieces of either, and values the debugger cannot recover.
TEST(DwarfExpr, ValuesWithoutALocation) {
  Result stack_value = eval({DW_OP_lit5, DW_OP_lit3, DW_OP_minus, DW_OP_stack_value});
  EXPECT_EQ(stack_value.error, "");
  EXPECT_EQ(stack_value.stack, (std::vector<CORE_ADDR>{2}));

  // One piece of each kind: a computed 7, two literal bytes, and register 0.
  Result pieces = eval({DW_OP_lit7, DW_OP_stack_value, DW_OP_piece, 4, DW_OP_implicit_value, 2, 0x34, 0x12, DW_OP_piece, 2,
                        DW_OP_reg0, DW_OP_piece, 4});
  EXPECT_EQ(pieces.error, "");
  ASSERT_EQ(pieces.pieces.size(), 3u);
  EXPECT_EQ(pieces.pieces[0].is_value, 1);
  EXPECT_EQ(pieces.pieces[0].value, 7u);
  ASSERT_NE(pieces.pieces[1].data, nullptr);
  // For literal bytes the value is their count, 2, and not the number 0x1234 they spell; the bytes
  // are reached through data.
  EXPECT_EQ(pieces.pieces[1].value, 2u);
  EXPECT_EQ(pieces.pieces[1].size, 2u);
  EXPECT_EQ(pieces.pieces[2].is_value, 0);
  EXPECT_EQ(pieces.pieces[2].in_reg, 1);

  // Only a piece may follow a value; the bytes must lie inside the expression.
  EXPECT_EQ(eval({DW_OP_lit1, DW_OP_stack_value, DW_OP_lit2}).error, "execute_stack_op: Corrupted DWARF expression.");
  // The operand announces four bytes and only two follow.
  EXPECT_EQ(eval({DW_OP_implicit_value, 4, 1, 2}).error, "execute_stack_op: Corrupted DWARF expression.");
  EXPECT_EQ(eval({DW_OP_stack_value}).error, "Asked for position 0 of stack, stack only has 0 elements on it.");

  // These must run to the end without an error and only mark the result as unavailable.
  for (const Bytes& unknown : {Bytes{DW_OP_REZ_implicit_pointer, 0x10, 0, 0, 0, 0, DW_OP_stack_value}, Bytes{DW_OP_REZ_parameter_ref, 0x20, 0, 0, 0},
                               Bytes{DW_OP_REZ_entry_value, 1, DW_OP_reg0, DW_OP_stack_value},
                               // A float register divided by a float constant, in typed values.
                               Bytes{DW_OP_REZ_regval_type, 0x0c, 0x37, DW_OP_REZ_const_type, 0x37, 0x04, 0, 0, 0x40, 0x40, 0x1b, DW_OP_stack_value},
                               Bytes{DW_OP_breg0, 0, DW_OP_convert, 0x10, DW_OP_stack_value}}) {
    // The context is made here because Result does not carry the unavailable mark. Only read_reg
    // is set, so an expression added to the list that needs memory or a frame base needs its
    // callback as well. The eval calls above have already set up the architecture.
    dwarf_expr_context* ctx = new_dwarf_expr_context();
    ctx->read_reg = read_reg;
    dorv_exception e = try_catch(RETURN_MASK_ERROR, [&] { dwarf_expr_eval(ctx, unknown.data(), unknown.size()); });
    EXPECT_GE(e.reason, 0) << e.message;
    EXPECT_EQ(ctx->unavailable, 1);
    free_dwarf_expr_context(ctx);
  }
  // Being unrecoverable does not excuse a malformed operand: one that is cut short is still an
  // error.
  EXPECT_EQ(eval({DW_OP_REZ_implicit_pointer, 0x10, 0}).error, "execute_stack_op: Corrupted DWARF expression.");
}

// A program loaded away from its link addresses: DW_OP_addr moves with it, a thread-local
// offset written with DW_OP_addr does not.
TEST(DwarfExpr, AddressesMoveWithTheProgram) {
  t::init_architecture();
  // Returns the top of the stack, fetched before the context is freed. Evaluation is not wrapped
  // in try_catch, so this is meant for expressions that succeed.
  auto run = [](const Bytes& bytes) {
    dwarf_expr_context* ctx = new_dwarf_expr_context();
    ctx->read_reg = read_reg;
    ctx->get_tls_address = get_tls_address;
    ctx->addr_offset = 0x56550000;
    dwarf_expr_eval(ctx, bytes.data(), bytes.size());
    CORE_ADDR top = dwarf_expr_fetch(ctx, 0);
    free_dwarf_expr_context(ctx);
    return top;
  };
  // The operand bytes spell 0x3b70, and adding the load offset 0x56550000 gives 0x56553b70.
  EXPECT_EQ(run({DW_OP_addr, 0x70, 0x3b, 0, 0, DW_OP_stack_value}), 0x56553b70u);
  EXPECT_EQ(run({DW_OP_addr, 0x70, 0x3b, 0, 0, DW_OP_plus_uconst, 4}), 0x56553b74u);
  // 0x10 + 0x7000. If the load offset had stayed in the operand, the result would be 0x56557010.
  EXPECT_EQ(run({DW_OP_addr, 0x10, 0, 0, 0, DW_OP_REZ_push_tls_address}), 0x7010u);
}

TEST(DwarfExpr, FrameBaseInARegisterAndNested) {
  // A frame base that is a register names its value; one that uses DW_OP_fbreg itself
  // stops at a fixed depth.
  const unsigned char in_reg[] = {DW_OP_reg0 + 5};
  frame_base_expr = in_reg;
  frame_base_len = 1;
  Result r = eval({DW_OP_fbreg, 0x10});
  // Register 5 holds 0x1050, and the offset 0x10 is added to that. The register mark of the frame
  // base must not reach the outer result, which is an address.
  EXPECT_EQ(r.stack, (std::vector<CORE_ADDR>{0x1060}));
  EXPECT_EQ(r.in_reg, 0);
  // get_frame_base returns this same expression at every level, so only the depth limit ends the
  // recursion.
  const unsigned char self[] = {DW_OP_fbreg, 0};
  frame_base_expr = self;
  frame_base_len = 2;
  EXPECT_EQ(eval({DW_OP_fbreg, 0}).error, "DWARF frame base nested more than 8 deep.");
  // The checks above are EXPECTs, which do not leave the test on failure, so this restoring is
  // always reached.
  frame_base_expr = frame_base;
  frame_base_len = sizeof frame_base;
}

TEST(DwarfExpr, CanonicalFrameAddressAsFrameBase) {
  // GCC's DWARF 3 frame base is the frame's canonical address, on which DW_OP_fbreg builds.
  const unsigned char cfa[] = {DW_OP_call_frame_cfa};
  frame_base_expr = cfa;
  frame_base_len = 1;
  // Must be set before eval, which reads it when it fills in the context.
  with_frame_cfa = true;
  Result r = eval({DW_OP_fbreg, 0x04, DW_OP_call_frame_cfa});
  EXPECT_EQ(r.error, "");
  // 0x5000 + 4 from DW_OP_fbreg, then the plain 0x5000 from the operation used directly.
  EXPECT_EQ(r.stack, (std::vector<CORE_ADDR>{0x5004, 0x5000}));
  EXPECT_EQ(r.in_reg, 0);
  with_frame_cfa = false;
  // The opcode named is the one inside the frame base expression, so an error there comes out
  // through DW_OP_fbreg.
  EXPECT_EQ(eval({DW_OP_fbreg, 0x04}).error, "Unhandled dwarf expression opcode 0x9c");
  frame_base_expr = frame_base;
  frame_base_len = sizeof frame_base;
}

// An expression that loops over DW_OP_piece stops at the operation limit, every piece
// it made kept in order.
TEST(DwarfExpr, PiecesOfALoopingExpression) {
  // piece 1, then skip back to it: -5, over the skip's three bytes and the piece's two.
  Result r = eval({DW_OP_piece, 1, DW_OP_skip, 0xfb, 0xff});
  EXPECT_EQ(r.error, "DWARF expression ran for more than 100000 operations; it may loop.");
  // Each round is two operations, a piece and a skip, so the limit of 100000 allows 50000 pieces.
  ASSERT_EQ(r.pieces.size(), 50000u);
  EXPECT_EQ(r.pieces.back().size, 1u);
  EXPECT_EQ(r.pieces.back().optimized_out, 1);
}

TEST(DwarfExpr, StackGrowth) {
  t::init_architecture();
  dwarf_expr_context* ctx = new_dwarf_expr_context();
  EXPECT_EQ(ctx->stack_allocated, 10);
  // The eleventh push is the first that does not fit in the initial ten places.
  for (int i = 0; i < 11; i++) dwarf_expr_push(ctx, i);
  EXPECT_EQ(ctx->stack_allocated, 21);
  // Positions count from the top: 0 is the last value pushed, 10, and position 10 is the first, 0.
  // Finding both shows that growing kept the old elements.
  EXPECT_EQ(dwarf_expr_fetch(ctx, 0), 10u);
  EXPECT_EQ(dwarf_expr_fetch(ctx, 10), 0u);
  free_dwarf_expr_context(ctx);
}

}  // namespace
