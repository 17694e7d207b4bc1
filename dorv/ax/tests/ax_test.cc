// Agent expressions: the shortest constant pushes, the buffer's growth, the listing and
// the analysis of stack heights, jumps and registers.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "dorv/ax/ax.h"
#include "dorv/errors/exceptions.h"
#include "dorv/tests/test_env.h"
#include "dorv/output/ui_file.h"

namespace {

using Bytes = std::vector<unsigned char>;

// Builds agent expressions, either with the library's emitters or from raw bytes, and checks the
// bytes, listing and analysis that come back. Expr owns one expression and frees it on
// destruction, so it is built in place and not copied. Its helpers each hand back an independent
// result, which lets a test call them on a temporary. The one thing a test must release itself is
// the register mask inside agent_reqs.
struct Expr {
  agent_expr* x = new_agent_expr(0);
  Expr() = default;
  explicit Expr(const Bytes& code) {
    // Operands and undefined opcodes go in as if they were simple opcodes, which lets the tests
    // build malformed code.
    for (unsigned char b : code) ax_simple(x, static_cast<agent_op>(b));
  }
  ~Expr() { free_agent_expr(x); }
  Bytes bytes() const { return Bytes(x->buf, x->buf + x->len); }
  std::string listing() const {
    return ixo::dorv::test::printed([&](ui_file* file) { ax_print(file, x); });
  }
  agent_reqs reqs() const {
    // Zeroed first, so reg_mask is null unless ax_reqs sets it; when set, it belongs to the caller
    // and outlives the Expr.
    agent_reqs r{};
    ax_reqs(x, &r);
    return r;
  }
};

// Returns the error's text, or an empty string when the body ends without one, so a missing error
// shows up as a text mismatch.
std::string error_of(const std::function<void()>& body) {
  dorv_exception e = try_catch(RETURN_MASK_ALL, body);
  return e.reason < 0 && e.message != nullptr ? e.message : "";
}

// The width is the smallest that holds the value as a signed number: 128 needs const16 although
// its bits fit one byte. A negative value is followed by ext with its own width, except at 64
// bits, where no higher bits are left to fill.
TEST(AgentExpr, ShortestConstants) {
  struct Case {
    LONGEST value;
    Bytes code;
  } cases[] = {
      {127, {aop_const8, 0x7f}},
      {-1, {aop_const8, 0xff, aop_ext, 8}},
      {128, {aop_const16, 0x00, 0x80}},
      {-129, {aop_const16, 0xff, 0x7f, aop_ext, 16}},
      {65536, {aop_const32, 0x00, 0x01, 0x00, 0x00}},
      {LONGEST{1} << 31, {aop_const64, 0, 0, 0, 0, 0x80, 0, 0, 0}},
      {-(LONGEST{1} << 40), {aop_const64, 0xff, 0xff, 0xff, 0, 0, 0, 0, 0}},
  };
  for (const Case& c : cases) {
    Expr e;
    ax_const_l(e.x, c.value);
    EXPECT_EQ(e.bytes(), c.code) << c.value;
  }
}

TEST(AgentExpr, GrowthAndEmitters) {
  Expr e;
  grow_expr(e.x, 3);
  EXPECT_EQ(e.x->size, 13);  // twice 1 is too small: 3 + 10
  ax_reg(e.x, 0x1234);
  // ax_reg fills bytes 0 to 2 and if_goto is byte 3, so patch is 4 and ax_label writes 0x0020
  // there, high byte first.
  int patch = ax_goto(e.x, aop_if_goto);
  ax_label(e.x, patch, 0x20);
  ax_trace_quick(e.x, 4);
  EXPECT_EQ(e.bytes(), (Bytes{aop_reg, 0x12, 0x34, aop_if_goto, 0x00, 0x20, aop_trace_quick, 4}));
  EXPECT_EQ(read_const(e.x, 1, 2), 0x1234);
  // The code is 8 bytes long, so a two-byte read at 7 would run one byte past the end.
  EXPECT_EQ(error_of([&] { read_const(e.x, 7, 2); }), "DORV bug: ax-general (read_const): incomplete constant");
  EXPECT_EQ(error_of([&] { ax_reg(e.x, 0x10000); }), "DORV bug: ax-general (ax_reg): register number out of range");
  EXPECT_EQ(error_of([&] { ax_ext(e.x, 256); }), "DORV bug: ax-general (generic_ext): bit count out of range");
  EXPECT_EQ(error_of([&] { ax_trace_quick(e.x, 256); }),
            "DORV bug: ax-general (ax_trace_quick): size out of range for trace_quick");
  // 0xffff would fit the two-byte field but is refused as a target.
  EXPECT_EQ(error_of([&] { ax_label(e.x, patch, 0xffff); }),
            "DORV bug: ax-general (ax_label): label target out of range");
  EXPECT_EQ(error_of([&] { ax_const_d(e.x, 1); }),
            "DORV bug: ax-general (ax_const_d): floating point not supported yet");
}

TEST(AgentExpr, Listing) {
  // A bad opcode counts as one byte, so the listing resumes at the next offset: 4, 5, then 6.
  EXPECT_EQ(Expr({aop_const8, 0xff, aop_ext, 8, 0x2c, 0x31, aop_reg, 0, 9, aop_add, aop_end}).listing(),
            "  0  const8 255\n  2  ext 8\n  4  <bad opcode 2c>\n  5  <bad opcode 31>\n  6  reg 9\n  9  add\n"
            " 10  end\n");
  EXPECT_EQ(Expr({aop_dup, aop_const32, 0, 1}).listing(), "  0  dup\n  1  <incomplete opcode const32>\n");
}

TEST(AgentExpr, Analysis) {
  struct Case {
    const char* what;
    Bytes code;
    agent_flaws flaw;
    // Heights are relative to the start: a lone add pops two and pushes one, giving a minimum of
    // -2 and a final height of -1. These fields matter only for cases without a flaw.
    int final_height, max_height, min_height, max_data_size;
  } cases[] = {
      {"empty", {}, agent_flaw_none, 0, 0, 0, 0},
      {"a read of an address", {aop_const32, 0, 0, 0x10, 0, aop_ref16, aop_end}, agent_flaw_none, 1, 1, 0, 32},
      {"an add below the start", {aop_add}, agent_flaw_none, -1, 0, -2, 0},
      {"a goto to itself", {aop_goto, 0, 0}, agent_flaw_none, 0, 0, 0, 0},
      {"a conditional jump over a push: two heights meet",
       {aop_const8, 1, aop_if_goto, 0, 7, aop_const8, 2, aop_end}, agent_flaw_height_mismatch, 0, 0, 0, 0},
      {"a conditional jump over a pop and a push",
       {aop_const8, 1, aop_const8, 1, aop_if_goto, 0, 10, aop_pop, aop_const8, 3, aop_end},
       agent_flaw_none, 1, 2, 0, 8},
      {"a bad opcode", {aop_dup, 0x2c}, agent_flaw_bad_instruction, 0, 0, 0, 0},
      {"an opcode past the table", {0x31}, agent_flaw_bad_instruction, 0, 0, 0, 0},
      {"a cut immediate", {aop_const16, 1}, agent_flaw_incomplete_instruction, 0, 0, 0, 0},
      {"a jump into an instruction", {aop_const8, 0, aop_if_goto, 0, 6, aop_const16, 0, 1, aop_end}, agent_flaw_bad_goto,
       0, 0, 0, 0},
      {"a goto past the end", {aop_goto, 0, 9}, agent_flaw_bad_goto, 0, 0, 0, 0},
      {"code no jump reaches", {aop_goto, 0, 0, aop_end}, agent_flaw_hole, 0, 0, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    agent_reqs r = Expr(c.code).reqs();
    EXPECT_EQ(r.flaw, c.flaw);
    if (c.flaw != agent_flaw_none) {
      // A flawed expression yields no mask, so there is nothing to free.
      EXPECT_EQ(r.reg_mask, nullptr);
      continue;
    }
    EXPECT_EQ(r.final_height, c.final_height);
    EXPECT_EQ(r.max_height, c.max_height);
    EXPECT_EQ(r.min_height, c.min_height);
    EXPECT_EQ(r.max_data_size, c.max_data_size);
    EXPECT_EQ(r.reg_mask_len, 1);
    free(r.reg_mask);
  }
}

TEST(AgentExpr, RegisterMask) {
  agent_reqs r = Expr({aop_reg, 0, 9, aop_reg, 0, 2, aop_add}).reqs();
  // Fatal checks, because the mask may be indexed only when it exists and has two bytes.
  ASSERT_EQ(r.flaw, agent_flaw_none);
  ASSERT_EQ(r.reg_mask_len, 2);
  // Register n is bit n % 8 of byte n / 8: register 2 gives 0x04 in byte 0, register 9 gives 0x02
  // in byte 1.
  EXPECT_EQ(r.reg_mask[0], 0x04);
  EXPECT_EQ(r.reg_mask[1], 0x02);
  free(r.reg_mask);
}

}  // namespace
