// Symbol locations: location lists over bytes, values read from expressions in a frame,
// the needs-frame test and the descriptions "info address" prints.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "dorv/ax/ax.h"
#include "dorv/dwarf/loc.h"
#include "dorv/errors/exceptions.h"
#include "dorv/frame/tests/program_image.h"
#include "dorv/i386/i386_tdep.h"
#include "dorv/symtab/symtab.h"
#include "dorv/types/dorvtypes.h"
#include "dorv/output/ui_file.h"
#include "dorv/value/findvar.h"
#include "dorv/value/value.h"
#include "support/dwarf2_numbers.h"

namespace t = ixo::dorv::test;
namespace {

using Bytes = std::vector<unsigned char>;

void put_addr(Bytes& b, uint32_t v) {
  for (int i = 0; i < 4; i++) b.push_back(static_cast<unsigned char>(v >> (8 * i)));
}
// A list entry: begin, end, length, expression.
void entry(Bytes& b, uint32_t begin, uint32_t end, const Bytes& expr) {
  put_addr(b, begin);
  put_addr(b, end);
  if (begin == 0xffffffff || (begin == 0 && end == 0)) return;
  b.push_back(static_cast<unsigned char>(expr.size()));
  b.push_back(static_cast<unsigned char>(expr.size() >> 8));
  b.insert(b.end(), expr.begin(), expr.end());
}

struct Program : t::ProgramImage {
  Program() { load_program(std::string(IXO_FIXTURE_DIR) + "/frame_capture_fp"); }
  objfile* obj() { return symfile_objfile; }
};

// The expression found for PC, as its first byte, or -1 for none.
int found(Program& p, const Bytes& list, CORE_ADDR pc, CORE_ADDR base = 0) {
  loclist_baton baton = {base, list.data(), static_cast<unsigned>(list.size()), p.obj()};
  size_t len = 0;
  const unsigned char* e = find_location_expression(&baton, &len, pc);
  return e == nullptr ? -1 : e[0];
}

std::string error_of(const std::function<void()>& body) {
  dorv_exception e = try_catch(RETURN_MASK_ALL, body);
  return e.reason < 0 && e.message != nullptr ? e.message : "";
}

TEST(DwarfLocationList, EntriesBasesAndEnds) {
  Program p;
  Bytes list;
  entry(list, 0x1000, 0x1010, {DW_OP_lit0 + 1});
  entry(list, 0xffffffff, 0x8000, {});
  entry(list, 0x10, 0x20, {DW_OP_lit0 + 2});
  entry(list, 0, 0, {});
  struct Case {
    CORE_ADDR pc;
    int first;
  } cases[] = {{0x0fff, -1}, {0x1000, DW_OP_lit0 + 1}, {0x100f, DW_OP_lit0 + 1}, {0x1010, -1},
               {0x800f, -1}, {0x8010, DW_OP_lit0 + 2}, {0x801f, DW_OP_lit0 + 2}, {0x8020, -1}};
  for (const Case& c : cases) EXPECT_EQ(found(p, list, c.pc), c.first) << std::hex << c.pc;
  // The unit's base address counts for the entries before a base-address entry.
  EXPECT_EQ(found(p, list, 0x2000, 0x1000), DW_OP_lit0 + 1);

  // Lists that run off their data.
  Bytes cut(list.begin(), list.begin() + 6);
  EXPECT_EQ(error_of([&] { found(p, cut, 0x5000); }), "dwarf2_read_address: Corrupted DWARF expression.");
  Bytes lying;
  put_addr(lying, 0x1000);
  put_addr(lying, 0x1010);
  lying.push_back(0xff);
  lying.push_back(0x00);
  EXPECT_EQ(error_of([&] { found(p, lying, 0x1000); }), "find_location_expression: Corrupted DWARF location list.");
}

struct Var {
  symbol sym{};
  locexpr_baton expr{};
  loclist_baton list{};
  Bytes bytes;
  Var(type* t, Bytes b, objfile* obj, bool as_list = false) : bytes(std::move(b)) {
    sym.ginfo.name = const_cast<char*>("v");
    sym.type = t;
    if (as_list) {
      list = {0, bytes.data(), static_cast<unsigned>(bytes.size()), obj};
      sym.ops = &dwarf2_loclist_funcs;
      sym.aux_value = &list;
    } else {
      expr = {bytes.data(), static_cast<unsigned short>(bytes.size()), obj};
      sym.ops = &dwarf2_locexpr_funcs;
      sym.aux_value = &expr;
    }
  }
  std::string describe() {
    return t::printed([&](ui_file* file) { sym.ops->describe_location(&sym, file); });
  }
};

// A variable of type t at expr reads as value, not in memory (sign-extended from the
// type's length).
struct ValueCase {
  type* t;
  Bytes expr;
  long long value;
};
void expect_values(Program& p, const std::vector<ValueCase>& cases) {
  for (const ValueCase& c : cases) {
    Var var(c.t, c.expr, p.obj());
    value* v = var.sym.ops->read_variable(&var.sym, get_current_frame());
    EXPECT_EQ(VALUE_LVAL(v), not_lval) << c.value;
    EXPECT_EQ(extract_signed_integer(value_contents(v), TYPE_LENGTH(c.t)), c.value);
  }
}

TEST(DwarfLocation, ValuesInAFrame) {
  Program p;
  dorvarch* a = current_dorvarch;
  type* ll = builtin_type(a)->builtin_long_long;
  type* i = builtin_type(a)->builtin_int;
  p.set(I386_EAX_REGNUM, 0x44332211);
  p.set(I386_EDX_REGNUM, 0x88776655);
  p.set(I386_EIP_REGNUM, 0x10);  // in no function

  // Register 0 then register 2 (DWARF numbering: eax, edx).
  Var pieces(ll, {DW_OP_reg0, DW_OP_piece, 4, DW_OP_reg0 + 2, DW_OP_piece, 4}, p.obj());
  value* v = pieces.sym.ops->read_variable(&pieces.sym, get_current_frame());
  EXPECT_EQ(VALUE_LVAL(v), not_lval);
  EXPECT_EQ(extract_unsigned_integer(value_contents(v), 8), 0x8877665544332211ull);
  EXPECT_EQ(pieces.sym.ops->read_needs_frame(&pieces.sym), 1);

  Var in_memory(i, {DW_OP_addr, 0x00, 0x50, 0, 0}, p.obj());
  v = in_memory.sym.ops->read_variable(&in_memory.sym, nullptr);
  EXPECT_EQ(VALUE_LVAL(v), lval_memory);
  EXPECT_EQ(VALUE_ADDRESS(v), 0x5000u);
  EXPECT_EQ(in_memory.sym.ops->read_needs_frame(&in_memory.sym), 0);

  Var in_reg(i, {DW_OP_reg0}, p.obj());
  v = in_reg.sym.ops->read_variable(&in_reg.sym, get_current_frame());
  EXPECT_EQ(VALUE_LVAL(v), lval_register);
  EXPECT_EQ(value_as_long(v), 0x44332211);

  Var uninit(i, {DW_OP_reg0, DW_OP_REZ_uninit}, p.obj());
  EXPECT_EQ(value_initialized(uninit.sym.ops->read_variable(&uninit.sym, get_current_frame())), 0);

  Var fbreg(i, {DW_OP_fbreg, 0x78}, p.obj());
  EXPECT_EQ(fbreg.sym.ops->read_needs_frame(&fbreg.sym), 1);
  EXPECT_EQ(error_of([&] { fbreg.sym.ops->read_variable(&fbreg.sym, get_current_frame()); }),
            "Could not find the frame base for \"v\".");

  Var empty(i, {}, p.obj());
  EXPECT_TRUE(value_optimized_out(empty.sym.ops->read_variable(&empty.sym, nullptr)));

  // Outside every entry of its list a variable is optimized out.
  Bytes list;
  entry(list, 0x1000, 0x1010, {DW_OP_reg0});
  entry(list, 0, 0, {});
  Var listed(i, list, p.obj(), true);
  v = listed.sym.ops->read_variable(&listed.sym, get_current_frame());
  EXPECT_TRUE(value_optimized_out(v));
  EXPECT_EQ(VALUE_LVAL(v), not_lval);
  EXPECT_EQ(listed.sym.ops->read_needs_frame(&listed.sym), 1);
}

// A location that is one constant and nothing more is the value itself, as compilers
// writing DWARF 2 or 3 (which has no stack values) describe a variable or a part of it
// that holds a known constant; a computed address stays an address.
TEST(DwarfLocation, ConstantsAreValues) {
  Program p;
  dorvarch* a = current_dorvarch;
  type* ll = builtin_type(a)->builtin_long_long;
  type* i = builtin_type(a)->builtin_int;
  p.set(I386_EAX_REGNUM, 0x44332211);
  p.set(I386_EIP_REGNUM, 0x10);
  expect_values(p, {
      {i, {DW_OP_lit0 + 5}, 5},
      {i, {DW_OP_consts, 0x7d}, -3},
      {ll, {DW_OP_consts, 0x7d}, -3},
      {i, {DW_OP_constu, 0x80, 0x01}, 128},
      {i, {DW_OP_const2u, 0x34, 0x12}, 0x1234},
      {i, {DW_OP_const1s, 0xff}, -1},
      {ll, {DW_OP_lit0, DW_OP_piece, 4, DW_OP_lit0 + 7, DW_OP_piece, 4}, 0x700000000ll},
      {ll, {DW_OP_reg0, DW_OP_piece, 4, DW_OP_consts, 0x7f, DW_OP_piece, 4}, static_cast<long long>(0xffffffff44332211ull)},
  });
  // The same constant inside a list entry.
  Bytes list;
  entry(list, 0x0, 0x100, {DW_OP_consts, 0x7d});
  entry(list, 0, 0, {});
  Var listed(i, list, p.obj(), true);
  EXPECT_EQ(value_as_long(listed.sym.ops->read_variable(&listed.sym, get_current_frame())), -3);

  Var sum(i, {DW_OP_lit0 + 1, DW_OP_lit0 + 2, DW_OP_plus}, p.obj());
  value* v = sum.sym.ops->read_variable(&sum.sym, nullptr);
  EXPECT_EQ(VALUE_LVAL(v), lval_memory);
  EXPECT_EQ(VALUE_ADDRESS(v), 3u);
}

// A value the program had on entry to the function (by the DWARF 5 number and the vendor
// one, alone or as one piece) cannot be recovered: the variable is optimized out. An entry
// value whose operand runs past the expression is corrupt.
TEST(DwarfLocation, EntryValuesAreNotAvailable) {
  Program p;
  dorvarch* a = current_dorvarch;
  type* ll = builtin_type(a)->builtin_long_long;
  type* i = builtin_type(a)->builtin_int;
  p.set(I386_EIP_REGNUM, 0x10);
  for (const Bytes& expr : {Bytes{DW_OP_entry_value, 1, DW_OP_reg0 + 2}, Bytes{DW_OP_REZ_entry_value, 2, DW_OP_breg0 + 4, 8}}) {
    Var var(i, expr, p.obj());
    EXPECT_TRUE(value_optimized_out(var.sym.ops->read_variable(&var.sym, get_current_frame())));
    // A register's value on entry comes through the frame's caller; any other cannot come.
    EXPECT_EQ(var.sym.ops->read_needs_frame(&var.sym), expr[2] == DW_OP_reg0 + 2 ? 1 : 0);
  }
  Var piece(ll, {DW_OP_reg0, DW_OP_piece, 4, DW_OP_entry_value, 1, DW_OP_reg0 + 1, DW_OP_piece, 4}, p.obj());
  EXPECT_TRUE(value_optimized_out(piece.sym.ops->read_variable(&piece.sym, get_current_frame())));
  Var cut(i, {DW_OP_entry_value, 5, DW_OP_reg0}, p.obj());
  EXPECT_EQ(error_of([&] { cut.sym.ops->read_variable(&cut.sym, get_current_frame()); }),
            "execute_stack_op: Corrupted DWARF expression.");
}

// A bit piece takes its part from inside the register or the constant (a char that lives
// in the second byte of a register, as clang writes); a part off byte boundaries is missing.
TEST(DwarfLocation, BitPieces) {
  Program p;
  dorvarch* a = current_dorvarch;
  type* c = builtin_type(a)->builtin_char;
  type* s = builtin_type(a)->builtin_short;
  p.set(I386_EBX_REGNUM, 0x1234abcd);
  p.set(I386_EIP_REGNUM, 0x10);
  expect_values(p, {
      {c, {DW_OP_reg0 + 3, DW_OP_bit_piece, 8, 8}, static_cast<signed char>(0xab)},
      {s, {DW_OP_reg0 + 3, DW_OP_bit_piece, 8, 16, DW_OP_reg0 + 3, DW_OP_bit_piece, 8, 0}, static_cast<short>(0xcd34)},
      {c, {DW_OP_const2u, 0x34, 0x12, DW_OP_bit_piece, 8, 8}, 0x12},
  });
  Var odd(c, {DW_OP_reg0 + 3, DW_OP_bit_piece, 4, 0, DW_OP_reg0 + 3, DW_OP_bit_piece, 4, 4}, p.obj());
  EXPECT_TRUE(value_optimized_out(odd.sym.ops->read_variable(&odd.sym, get_current_frame())));
}

TEST(DwarfLocation, Descriptions) {
  Program p;
  type* i = builtin_type(current_dorvarch)->builtin_int;
  EXPECT_EQ(Var(i, {DW_OP_reg0 + 5}, p.obj()).describe(), "a variable in register ebp");
  EXPECT_EQ(Var(i, {DW_OP_addr, 8, 0, 0, 0, DW_OP_REZ_push_tls_address}, p.obj()).describe(),
            "a thread-local variable at offset 8 in the thread-local storage for `" + std::string(p.obj()->name) +
                "'");
  EXPECT_EQ(Var(i, {DW_OP_fbreg, 0x78}, p.obj()).describe(), "a variable with complex or multiple locations (DWARF2)");
  EXPECT_EQ(Var(i, {0, 0, 0, 0, 0, 0, 0, 0}, p.obj(), true).describe(), "a variable with multiple locations");
}

// Agent code for each location shape a trace agent can follow: the bytes emitted, the
// kind of place left, and the errors for the rest.
TEST(DwarfLocation, AgentCode) {
  Program p;
  type* i = builtin_type(current_dorvarch)->builtin_int;
  struct Case {
    const char* what;
    Bytes location;
    bool as_list;
    Bytes code;
    agent_value_kind kind;
    int reg;
    std::string error;
  } cases[] = {
      {"a register", {DW_OP_reg0 + 3}, false, {}, axs_lvalue_register, 3, ""},
      {"a numbered register, trailing bytes ignored", {DW_OP_regx, 0x81, 0x01, DW_OP_lit0}, false, {},
       axs_lvalue_register, 129, ""},
      // The frame base is the architecture's virtual frame pointer (register 4, esp, at offset 0).
      {"frame base plus a negative offset", {DW_OP_fbreg, 0x78}, false,
       {aop_reg, 0, 4, aop_const8, 0xf8, aop_ext, 8, aop_add}, axs_lvalue_memory, 0, ""},
      {"a register plus an offset", {DW_OP_breg0 + 5, 0x80, 0x01}, false,
       {aop_reg, 0, 5, aop_const16, 0x00, 0x80, aop_add}, axs_lvalue_memory, 0, ""},
      {"nothing", {}, false, {}, axs_rvalue, 0, "Symbol \"v\" has been optimized out."},
      {"more after the frame offset", {DW_OP_fbreg, 0x08, DW_OP_deref}, false, {}, axs_rvalue, 0,
       "Unexpected opcode after DW_OP_fbreg for symbol \"v\"."},
      {"more after the register offset", {DW_OP_breg0 + 2, 0x08, DW_OP_deref}, false, {}, axs_rvalue, 0,
       "Unexpected opcode after DW_OP_breg2 for symbol \"v\"."},
      {"an address", {DW_OP_addr, 0, 0x10, 0, 0}, false, {}, axs_rvalue, 0,
       "Unsupported DWARF opcode 0x3 in the location of \"v\"."},
      // A list entry for [0x1000, 0x1010); the expression's scope is 0x2000.
      {"a list without an entry for the scope",
       {0x00, 0x10, 0, 0, 0x10, 0x10, 0, 0, 1, 0, DW_OP_reg0, 0, 0, 0, 0, 0, 0, 0, 0}, true, {}, axs_rvalue, 0,
       "Variable \"v\" is not available."},
  };
  for (Case& c : cases) {
    SCOPED_TRACE(c.what);
    Var v(i, c.location, p.obj(), c.as_list);
    agent_expr* ax = new_agent_expr(0x2000);
    agent_value value{axs_rvalue, i, 0};
    std::string error = error_of([&] { v.sym.ops->tracepoint_var_ref(&v.sym, ax, &value); });
    EXPECT_EQ(error, c.error);
    if (c.error.empty()) {
      EXPECT_EQ(Bytes(ax->buf, ax->buf + ax->len), c.code);
      EXPECT_EQ(value.kind, c.kind);
      if (c.kind == axs_lvalue_register) EXPECT_EQ(value.reg, c.reg);
    }
    free_agent_expr(ax);
  }
}

}  // namespace
