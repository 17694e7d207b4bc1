// The DWARF expression machine: a value stack and four callbacks through which an
// expression reaches registers, memory, the frame base and thread-local storage. The
// caller decides what the result means: an address on top of the stack, a register
// number (in_reg), or a list of pieces.
#pragma once

#include <memory>

#include "dorv/shell/defs.h"

struct dwarf_expr_piece {
  // The value is a register number rather than an address.
  int in_reg;
  CORE_ADDR value;
  ULONGEST size;
  // Where the part starts inside its register, memory or constant, in bytes (a
  // DW_OP_bit_piece's offset; 0 for DW_OP_piece).
  ULONGEST offset;
  // The piece has no location (a DW_OP_piece with nothing before it): the compiler did
  // not keep this part of the object.
  int optimized_out;
  // The piece's expression is one constant, which is the part's value rather than its
  // address (signed when value_signed is set); see dwarf_expr_single_constant.
  int is_value;
  int value_signed;
  // The part's bytes are given by the expression itself (DW_OP_implicit_value): `size`
  // bytes at `data`, inside the expression's buffer.
  const unsigned char* data;
};

struct dwarf_expr_context {
  CORE_ADDR* stack;
  int stack_len;
  int stack_allocated;
  void* baton;
  CORE_ADDR (*read_reg)(void* baton, int regnum);
  void (*read_mem)(void* baton, unsigned char* buf, CORE_ADDR addr, size_t len);
  void (*get_frame_base)(void* baton, const unsigned char** start, size_t* length);
  CORE_ADDR (*get_tls_address)(void* baton, CORE_ADDR offset);
  // The canonical frame address of the frame the expression is evaluated for
  // (DW_OP_call_frame_cfa, which GCC's DWARF 3 output uses as every function's frame
  // base); null where there is no such frame, which makes the operation unhandled.
  CORE_ADDR (*get_frame_cfa)(void* baton);
  // The value DWARF register REGNUM had on entry to the frame's function, from its
  // caller's call site (DW_OP_entry_value of a register); false when it is not known, and
  // null where no frame is known.
  bool (*get_entry_value)(void* baton, int regnum, CORE_ADDR* value);
  int in_reg;
  // Added to every DW_OP_addr: how far the object file was moved from the addresses it was
  // linked at (a position-independent program's load address).
  CORE_ADDR addr_offset;
  // The top of the stack is the object's value, not its address (DW_OP_stack_value).
  int stack_value;
  // The expression gives the object's bytes (DW_OP_implicit_value): implicit_size bytes
  // at implicit_data.
  const unsigned char* implicit_data;
  ULONGEST implicit_size;
  int initialized;
  // The expression asked for a value the program had on entry to the function
  // (DW_OP_entry_value), a parameter of the caller (the vendor parameter reference) or the
  // address of an object that has none (an implicit pointer): the debugger cannot
  // recover it, so the object is not available.
  int unavailable;
  int num_pieces;
  dwarf_expr_piece* pieces;
  // Bounds on what a file can make the machine do: operations executed and frame bases
  // evaluated inside one another, over the whole evaluation.
  long ops_executed;
  int frame_base_depth;
};

dwarf_expr_context* new_dwarf_expr_context();
void free_dwarf_expr_context(dwarf_expr_context* ctx);
void dwarf_expr_push(dwarf_expr_context* ctx, CORE_ADDR value);
void dwarf_expr_pop(dwarf_expr_context* ctx);
CORE_ADDR dwarf_expr_fetch(dwarf_expr_context* ctx, int n);
void dwarf_expr_eval(dwarf_expr_context* ctx, const unsigned char* addr, size_t len);

// A context with the caller's baton and callbacks, freed when it goes out of scope.
struct dwarf_expr_callbacks {
  CORE_ADDR (*read_reg)(void* baton, int regnum);
  void (*read_mem)(void* baton, unsigned char* buf, CORE_ADDR addr, size_t len);
  void (*get_frame_base)(void* baton, const unsigned char** start, size_t* length);
  CORE_ADDR (*get_tls_address)(void* baton, CORE_ADDR offset);
  CORE_ADDR (*get_frame_cfa)(void* baton) = nullptr;
  bool (*get_entry_value)(void* baton, int regnum, CORE_ADDR* value) = nullptr;
};
using dwarf_expr_context_ptr = std::unique_ptr<dwarf_expr_context, void (*)(dwarf_expr_context*)>;
dwarf_expr_context_ptr make_dwarf_expr_context(void* baton, const dwarf_expr_callbacks& callbacks);

// Whether an expression is one constant operation and nothing more (and whether that
// constant is signed). Such a location is the value itself: compilers writing DWARF before
// version 4, which has no DW_OP_stack_value, describe a variable or a piece holding a known
// constant this way; the address of an object is never a bare literal (that is DW_OP_addr).
bool dwarf_expr_single_constant(const unsigned char* data, size_t size, bool* is_signed);
// The DWARF register an expression names and nothing more (DW_OP_regN, or DW_OP_regx
// read to its end); -1 for any other expression, a malformed one included.
int dwarf_expr_register_only(const unsigned char* data, size_t size);
// Writes such a constant as an object of `length` bytes in target byte order.
void dwarf_expr_store_constant(unsigned char* dest, size_t length, CORE_ADDR value, bool is_signed);

// LEB128 numbers and addresses inside [buf, end); each returns the position after it.
const unsigned char* read_uleb128(const unsigned char* buf, const unsigned char* end, ULONGEST* r);
const unsigned char* read_sleb128(const unsigned char* buf, const unsigned char* end, LONGEST* r);
CORE_ADDR dwarf2_read_address(const unsigned char* buf, const unsigned char* end, int* bytes_read);

// The most operations one evaluation may execute, and the deepest nesting of frame bases.
constexpr long DWARF_EXPR_MAX_OPS = 100000;
constexpr int DWARF_EXPR_MAX_FRAME_BASE_DEPTH = 8;
