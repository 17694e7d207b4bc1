// The DWARF expression machine. Stack values are target addresses; arithmetic is done in
// the address width, unsigned unless the operation says otherwise (DW_OP_shra, abs).
#include "dorv/dwarf/expr.h"

#include <algorithm>
#include <cstring>
#include <type_traits>

#include "dorv/arch/registry.h"
#include "dorv/errors/errors.h"
#include "dorv/text/utils.h"
#include "dorv/value/findvar.h"
#include "support/byte_reader.h"
#include "support/dwarf2_numbers.h"

namespace {

// Shared exit for an operand that runs past the expression or a jump that leaves it. Callers go on
// to use the operand without testing a result, so this must not return.
[[noreturn]] void corrupted() { error(_("execute_stack_op: Corrupted DWARF expression.")); }

// Taken from the global current_dorvarch at each call, not from the context, so the right
// architecture has to be current while an expression runs.
int address_size() { return dorvarch_addr_bit(current_dorvarch) / 8; }

// A value as the signed number of the address width.
LONGEST as_signed(CORE_ADDR v) { return static_cast<LONGEST>(static_cast<int32_t>(v)); }

// Makes room for `need` more entries without changing stack_len. With 10 slots allocated and all
// in use, a need of 1 gives 10 + 1 + 10 = 21 slots. The array may move, so no pointer into
// ctx->stack may be kept across a push.
void dwarf_expr_grow_stack(dwarf_expr_context* ctx, int need) {
  if (ctx->stack_len + need > ctx->stack_allocated) {
    int newlen = ctx->stack_len + need + 10;
    ctx->stack = static_cast<CORE_ADDR*>(xrealloc(ctx->stack, newlen * sizeof(CORE_ADDR)));
    ctx->stack_allocated = newlen;
  }
}

// Appends a piece and gives a value to each field, because the memory from xrealloc is not
// cleared. Callers then adjust the last element for constants and offsets; they must take its
// address after this call, since the array may have moved.
void add_piece(dwarf_expr_context* ctx, int in_reg, CORE_ADDR value, ULONGEST size, int optimized_out) {
  // The array doubles when its count reaches a power of two, so that an expression that
  // loops over DW_OP_piece is not copied once for every piece.
  int used = ctx->num_pieces;
  if ((used & (used - 1)) == 0) {
    // No capacity is stored: it is implied by the count. Reallocation happens at counts 0, 1, 2, 4
    // and 8, giving room for 1, 2, 4, 8 and 16, so num_pieces must not be changed in any other
    // way.
    size_t room = used == 0 ? 1 : 2 * static_cast<size_t>(used);
    ctx->pieces = static_cast<dwarf_expr_piece*>(xrealloc(ctx->pieces, room * sizeof(dwarf_expr_piece)));
  }
  ctx->num_pieces++;
  dwarf_expr_piece* p = &ctx->pieces[ctx->num_pieces - 1];
  p->in_reg = in_reg;
  p->value = value;
  p->size = size;
  p->optimized_out = optimized_out;
  p->is_value = 0;
  p->value_signed = 0;
  p->data = nullptr;
  p->offset = 0;
}

// A fixed-size operand in target byte order; the operand must lie inside the expression.
ULONGEST read_fixed(const unsigned char*& op_ptr, const unsigned char* end, int size) {
  // Comparing the bytes left, instead of op_ptr + size with end, avoids forming a pointer beyond
  // the buffer.
  if (end - op_ptr < size) corrupted();
  ULONGEST v = extract_unsigned_integer(op_ptr, size);
  op_ptr += size;
  return v;
}

// Like read_fixed, but the sign is extended: the single byte 0xff gives -1 here and 255 there.
LONGEST read_fixed_signed(const unsigned char*& op_ptr, const unsigned char* end, int size) {
  if (end - op_ptr < size) corrupted();
  LONGEST v = extract_signed_integer(op_ptr, size);
  op_ptr += size;
  return v;
}

// DW_OP_reg* must stand alone, or just before DW_OP_piece or DW_OP_bit_piece (or the
// uninitialised mark).
void check_register_op(const unsigned char* op_ptr, const unsigned char* end, bool uninit_ok) {
  // op_ptr must already be past the register operation's own operand, as the byte examined here is
  // taken for the next opcode. DW_OP_reg3 followed by DW_OP_piece passes; followed by
  // DW_OP_plus_uconst it is an error.
  if (op_ptr != end && *op_ptr != DW_OP_piece && *op_ptr != DW_OP_bit_piece && !(uninit_ok && *op_ptr == DW_OP_REZ_uninit))
    error(_("DWARF-2 expression error: DW_OP_reg operations must be used either alone or in conjuction with "
            "DW_OP_piece."));
}

// `second` is the entry that was on top of the stack and `first` the one below it, so lit7, lit2,
// minus gives 5. Comparisons yield 1 or 0, which DW_OP_bra can test.
CORE_ADDR binary_op(int op, CORE_ADDR first, CORE_ADDR second) {
  switch (op) {
    case DW_OP_and: return first & second;
    case DW_OP_div:
      if (second == 0) error(_("Division by zero"));
      return first / second;
    case DW_OP_minus: return first - second;
    // The value arithmetic leaves the first operand when taking a modulo by zero.
    case DW_OP_mod: return second == 0 ? first : first % second;
    case DW_OP_mul: return first * second;
    case DW_OP_or: return first | second;
    case DW_OP_plus: return first + second;
    // C++ leaves a shift by the operand's width or more undefined, so counts from 32 up are
    // answered without shifting.
    case DW_OP_shl: return second >= 32 ? 0 : first << second;
    case DW_OP_shr: return second >= 32 ? 0 : first >> second;
    // The shift is done on the signed number so that copies of the sign bit come in from the left:
    // -16 shifted by 2 gives -4. From 32 up only the sign is left, as -1 or 0.
    case DW_OP_shra: {
      LONGEST s = as_signed(first);
      return static_cast<CORE_ADDR>(second >= 32 ? (s < 0 ? -1 : 0) : s >> second);
    }
    case DW_OP_xor: return first ^ second;
    case DW_OP_le: return first <= second;
    case DW_OP_ge: return first >= second;
    case DW_OP_eq: return first == second;
    case DW_OP_lt: return first < second;
    case DW_OP_gt: return first > second;
    case DW_OP_ne: return first != second;
    // The operator case list in execute_stack_op decides what arrives here; an opcode added there
    // needs a case here too.
    default: internal_error(__FILE__, __LINE__, _("Can't be reached."));
  }
}

// Runs one expression on the context's stack. An operation that yields a value sets `result` and
// breaks out of the switch to the single push at the bottom of the loop; one that yields none, or
// edits the stack itself, uses `continue` to skip that push. DW_OP_fbreg calls this function again
// on the same context.
void execute_stack_op(dwarf_expr_context* ctx, const unsigned char* op_ptr, const unsigned char* op_end) {
  const unsigned char* const start = op_ptr;
  // Where the operations of the piece being described begin.
  const unsigned char* piece_start = op_ptr;
  // Only the description of the result is reset. The stack, the pieces, `unavailable` and the
  // operation count carry over, which lets a caller push a starting value first and lets a frame
  // base run above the outer entries.
  ctx->in_reg = 0;
  ctx->stack_value = 0;
  ctx->implicit_data = nullptr;
  ctx->initialized = 1;
  // The relocation added to the top of the stack by the operation just done: a
  // thread-local offset given by DW_OP_addr is not an address of the program.
  CORE_ADDR top_relocation = 0;
  while (op_ptr < op_end) {
    // The relocation lives for exactly one operation: it is moved to a local and cleared before
    // the next opcode is decoded. Even a DW_OP_nop between DW_OP_addr and the thread-local
    // operation loses it.
    CORE_ADDR relocation = top_relocation;
    top_relocation = 0;
    // Backward branches can loop without end, so operations are counted. The counter is in the
    // context and therefore includes those of nested frame bases.
    if (++ctx->ops_executed > DWARF_EXPR_MAX_OPS)
      error(_("DWARF expression ran for more than %ld operations; it may loop."), DWARF_EXPR_MAX_OPS);
    int op = *op_ptr++;
    CORE_ADDR result;
    ULONGEST uoffset;
    LONGEST offset;
    switch (op) {
      case DW_OP_lit0 ... DW_OP_lit31: result = op - DW_OP_lit0; break;
      case DW_OP_addr: {
        int bytes_read;
        result = dwarf2_read_address(op_ptr, op_end, &bytes_read) + ctx->addr_offset;
        op_ptr += bytes_read;
        top_relocation = ctx->addr_offset;
        break;
      }
      case DW_OP_const1u: result = read_fixed(op_ptr, op_end, 1); break;
      // A negative operand wraps when it is converted to CORE_ADDR, so later additions still
      // subtract its magnitude.
      case DW_OP_const1s: result = read_fixed_signed(op_ptr, op_end, 1); break;
      case DW_OP_const2u: result = read_fixed(op_ptr, op_end, 2); break;
      case DW_OP_const2s: result = read_fixed_signed(op_ptr, op_end, 2); break;
      case DW_OP_const4u: result = read_fixed(op_ptr, op_end, 4); break;
      case DW_OP_const4s: result = read_fixed_signed(op_ptr, op_end, 4); break;
      case DW_OP_const8u: result = read_fixed(op_ptr, op_end, 8); break;
      case DW_OP_const8s: result = read_fixed_signed(op_ptr, op_end, 8); break;
      case DW_OP_constu:
        op_ptr = read_uleb128(op_ptr, op_end, &uoffset);
        result = uoffset;
        break;
      case DW_OP_consts:
        op_ptr = read_sleb128(op_ptr, op_end, &offset);
        result = offset;
        break;

      // What is pushed is the register's number, not its contents; in_reg tells whoever fetches it
      // which of the two it has.
      case DW_OP_reg0 ... DW_OP_reg31:
        check_register_op(op_ptr, op_end, true);
        result = op - DW_OP_reg0;
        ctx->in_reg = 1;
        break;
      case DW_OP_regx:
        op_ptr = read_uleb128(op_ptr, op_end, &uoffset);
        // The check has to follow the operand's decoding, since only then does op_ptr stand on the
        // next opcode.
        check_register_op(op_ptr, op_end, false);
        result = uoffset;
        ctx->in_reg = 1;
        break;

      // Unlike DW_OP_reg*, this reads the register and adds a signed offset: with 0x1000 in the
      // register, an offset of -8 gives 0xff8.
      case DW_OP_breg0 ... DW_OP_breg31:
        op_ptr = read_sleb128(op_ptr, op_end, &offset);
        result = ctx->read_reg(ctx->baton, op - DW_OP_breg0) + static_cast<CORE_ADDR>(offset);
        break;
      case DW_OP_bregx:
        op_ptr = read_uleb128(op_ptr, op_end, &uoffset);
        op_ptr = read_sleb128(op_ptr, op_end, &offset);
        result = ctx->read_reg(ctx->baton, static_cast<int>(uoffset)) + static_cast<CORE_ADDR>(offset);
        break;
      case DW_OP_fbreg: {
        op_ptr = read_sleb128(op_ptr, op_end, &offset);
        // A frame base that itself uses DW_OP_fbreg would recurse. The operation limit alone would
        // allow a very deep recursion on the debugger's own stack, so the depth has its own bound.
        if (ctx->frame_base_depth >= DWARF_EXPR_MAX_FRAME_BASE_DEPTH)
          error(_("DWARF frame base nested more than %d deep."), DWARF_EXPR_MAX_FRAME_BASE_DEPTH);
        // The frame base is evaluated on this same context, then cut away.
        const unsigned char* datastart;
        size_t datalen;
        ctx->get_frame_base(ctx->baton, &datastart, &datalen);
        // The nested run pushes above the entries of the outer expression; this length is what
        // allows them to be restored.
        int before_stack_len = ctx->stack_len;
        ctx->frame_base_depth++;
        execute_stack_op(ctx, datastart, datastart + datalen);
        ctx->frame_base_depth--;
        result = dwarf_expr_fetch(ctx, 0);
        // A frame base may be a bare register operation, which leaves a register number on the
        // stack; its contents are the base address.
        if (ctx->in_reg) result = ctx->read_reg(ctx->baton, static_cast<int>(result));
        result = result + static_cast<CORE_ADDR>(offset);
        // Drops whatever the frame base left, however many entries, so that only the final sum is
        // pushed.
        ctx->stack_len = before_stack_len;
        // The sum is an address now; with the nested run's flag left set it would be taken for a
        // register number.
        ctx->in_reg = 0;
        break;
      }
      case DW_OP_dup: result = dwarf_expr_fetch(ctx, 0); break;
      case DW_OP_drop: dwarf_expr_pop(ctx); continue;
      // The one-byte index counts down from the top, so an index of 0 acts like DW_OP_dup and 1
      // like DW_OP_over.
      case DW_OP_pick: result = dwarf_expr_fetch(ctx, static_cast<int>(read_fixed(op_ptr, op_end, 1))); break;
      case DW_OP_over: result = dwarf_expr_fetch(ctx, 1); break;
      // The top entry goes below the next two: 1, 2, 3 from bottom to top becomes 3, 1, 2.
      case DW_OP_rot: {
        if (ctx->stack_len < 3)
          error(_("Not enough elements for DW_OP_rot. Need 3, have %d."), ctx->stack_len);
        CORE_ADDR t = ctx->stack[ctx->stack_len - 1];
        ctx->stack[ctx->stack_len - 1] = ctx->stack[ctx->stack_len - 2];
        ctx->stack[ctx->stack_len - 2] = ctx->stack[ctx->stack_len - 3];
        ctx->stack[ctx->stack_len - 3] = t;
        continue;
      }

      case DW_OP_deref:
      case DW_OP_deref_size: {
        int size = op == DW_OP_deref ? address_size() : static_cast<int>(read_fixed(op_ptr, op_end, 1));
        // This must come before read_mem, which is asked to write `size` bytes into the 8-byte
        // buffer.
        if (size < 1 || size > 8) corrupted();
        CORE_ADDR addr = dwarf_expr_fetch(ctx, 0);
        dwarf_expr_pop(ctx);
        unsigned char buf[8];
        ctx->read_mem(ctx->baton, buf, addr, size);
        // A full dereference is decoded as an address, which must be 2, 4 or 8 bytes wide.
        // DW_OP_deref_size takes any width from 1 to 8 and fills the upper bits with zeros.
        if (op == DW_OP_deref) {
          int bytes_read;
          result = dwarf2_read_address(buf, buf + size, &bytes_read);
        } else {
          result = static_cast<CORE_ADDR>(extract_unsigned_integer(buf, size));
        }
        break;
      }

      case DW_OP_abs:
      case DW_OP_neg:
      case DW_OP_not:
      case DW_OP_plus_uconst:
        // These replace the top entry: it is popped here and the new value pushed at the end of
        // the loop. DW_OP_plus_uconst takes its second operand from the expression, not from the
        // stack.
        result = dwarf_expr_fetch(ctx, 0);
        dwarf_expr_pop(ctx);
        if (op == DW_OP_abs) {
          if (as_signed(result) < 0) result = -result;
        } else if (op == DW_OP_neg) {
          result = -result;
        } else if (op == DW_OP_not) {
          result = ~result;
        } else {
          op_ptr = read_uleb128(op_ptr, op_end, &uoffset);
          result += uoffset;
        }
        break;

      case DW_OP_and:
      case DW_OP_div:
      case DW_OP_minus:
      case DW_OP_mod:
      case DW_OP_mul:
      case DW_OP_or:
      case DW_OP_plus:
      case DW_OP_shl:
      case DW_OP_shr:
      case DW_OP_shra:
      case DW_OP_xor:
      case DW_OP_le:
      case DW_OP_ge:
      case DW_OP_eq:
      case DW_OP_lt:
      case DW_OP_gt:
      case DW_OP_ne: {
        // The top entry is the right-hand operand. The order of the two pops matters for minus,
        // division, modulo, shifts and the ordering comparisons.
        CORE_ADDR second = dwarf_expr_fetch(ctx, 0);
        dwarf_expr_pop(ctx);
        CORE_ADDR first = dwarf_expr_fetch(ctx, 0);
        dwarf_expr_pop(ctx);
        result = binary_op(op, first, second);
        break;
      }

      case DW_OP_REZ_push_tls_address: {
        // With an addr_offset of 0x1000, DW_OP_addr 0x10 pushes 0x1010; taking away the relocation
        // gives back the offset 0x10. After any other operation the relocation is 0.
        CORE_ADDR tls_offset = dwarf_expr_fetch(ctx, 0) - relocation;
        dwarf_expr_pop(ctx);
        result = ctx->get_tls_address(ctx->baton, tls_offset);
        break;
      }

      case DW_OP_call_frame_cfa:
        // The call-frame unwinder supplies no such callback, since its expressions are what the
        // CFA is worked out from.
        if (ctx->get_frame_cfa == nullptr) error(_("Unhandled dwarf expression opcode 0x%x"), op);
        result = ctx->get_frame_cfa(ctx->baton);
        break;

      case DW_OP_skip:
      case DW_OP_bra: {
        // Reading the operand moves op_ptr past it, and the jump is counted from there.
        offset = read_fixed_signed(op_ptr, op_end, 2);
        bool jump = true;
        if (op == DW_OP_bra) {
          jump = dwarf_expr_fetch(ctx, 0) != 0;
          // The condition is consumed whether or not the branch is taken.
          dwarf_expr_pop(ctx);
        }
        // A target outside the expression (its end is allowed) is not followed.
        if (jump) {
          // Both limits are distances from op_ptr. In a 10-byte expression, with op_ptr at 7 after
          // the operand, offsets from -7 to 3 are accepted; 3 lands on the end and finishes the
          // loop.
          if (offset < start - op_ptr || offset > op_end - op_ptr) corrupted();
          op_ptr += offset;
        }
        continue;
      }

      case DW_OP_piece:
      case DW_OP_bit_piece: {
        bool is_signed = false;
        // Tests the bytes between the previous piece and this opcode, so it must run before
        // piece_start moves. For DW_OP_const1u 5, DW_OP_piece 4, op_ptr is 3 here and the length 3
        // - 1 - 0 = 2, which is one whole constant.
        bool constant = dwarf_expr_single_constant(piece_start, static_cast<size_t>(op_ptr - 1 - piece_start), &is_signed);
        op_ptr = read_uleb128(op_ptr, op_end, &uoffset);
        // A bit piece gives its size and its offset inside the location in bits; parts that
        // do not lie on byte boundaries are not read here, and the part counts as missing.
        ULONGEST bit_offset = 0;
        bool whole_bytes = true;
        if (op == DW_OP_bit_piece) {
          op_ptr = read_uleb128(op_ptr, op_end, &bit_offset);
          // The test needs the size in bits, so it precedes the division. A size of 16 bits at bit
          // offset 8 becomes 2 bytes at offset 1; a size of 12 bits becomes a missing piece of 1
          // byte.
          whole_bytes = uoffset % 8 == 0 && bit_offset % 8 == 0;
          uoffset /= 8;
        }
        // Set before the branches below, since each of them ends in `continue` and the next
        // piece's description begins here.
        piece_start = op_ptr;
        if (!whole_bytes) {
          // The location that cannot be used is still removed, or the next piece would find it on
          // the stack.
          if (ctx->stack_len > 0) dwarf_expr_pop(ctx);
          add_piece(ctx, 0, 0, uoffset, 1);
          ctx->in_reg = 0;
          ctx->stack_value = 0;
          ctx->implicit_data = nullptr;
          continue;
        }
        // DW_OP_implicit_value pushes nothing, so it has to be recognised before the empty-stack
        // test below, which would mark the piece as not kept.
        if (ctx->implicit_data != nullptr) {
          add_piece(ctx, 0, 0, uoffset, 0);
          dwarf_expr_piece* piece = &ctx->pieces[ctx->num_pieces - 1];
          piece->data = ctx->implicit_data;
          // For such a piece `value` holds the length of the constant's data, while `size` is the
          // length the piece operation gave.
          piece->value = ctx->implicit_size;
          piece->offset = bit_offset / 8;
          ctx->implicit_data = nullptr;
          continue;
        }
        // A piece with no location before it (an empty stack) describes a part of the
        // object that the compiler did not keep.
        if (ctx->stack_len == 0) {
          add_piece(ctx, 0, 0, uoffset, 1);
        } else {
          CORE_ADDR addr_or_regnum = dwarf_expr_fetch(ctx, 0);
          add_piece(ctx, ctx->in_reg, addr_or_regnum, uoffset, 0);
          dwarf_expr_pop(ctx);
          dwarf_expr_piece* piece = &ctx->pieces[ctx->num_pieces - 1];
          piece->offset = bit_offset / 8;
          if (constant || ctx->stack_value) {
            piece->is_value = 1;
            // `constant` is needed here as well: dwarf_expr_single_constant may set is_signed and
            // still return false, as for a DW_OP_const1s followed by more operations.
            piece->value_signed = constant && is_signed;
          }
        }
        // The flags describe one piece only; left set, they would also apply to the next.
        ctx->in_reg = 0;
        ctx->stack_value = 0;
        continue;
      }

      case DW_OP_REZ_uninit:
        if (op_ptr != op_end)
          error(_("DWARF-2 expression error: DW_OP_REZ_unint must always be the very last op."));
        ctx->initialized = 0;
        continue;

      case DW_OP_nop: continue;

      case DW_OP_stack_value:
        // The value must be on the stack; only a piece may follow.
        dwarf_expr_fetch(ctx, 0);
        if (op_ptr != op_end && *op_ptr != DW_OP_piece && *op_ptr != DW_OP_bit_piece) corrupted();
        ctx->stack_value = 1;
        continue;

      case DW_OP_implicit_value:
        op_ptr = read_uleb128(op_ptr, op_end, &uoffset);
        // Compared as unsigned lengths before op_ptr is advanced, so a huge count cannot carry the
        // pointer out of the expression.
        if (uoffset > static_cast<ULONGEST>(op_end - op_ptr)) corrupted();
        // The bytes are not copied: the expression's buffer must outlive any use of the context's
        // implicit data or pieces.
        ctx->implicit_data = op_ptr;
        ctx->implicit_size = uoffset;
        op_ptr += uoffset;
        if (op_ptr != op_end && *op_ptr != DW_OP_piece && *op_ptr != DW_OP_bit_piece) corrupted();
        continue;

      case DW_OP_implicit_pointer:
      case DW_OP_REZ_implicit_pointer:
        // A DIE reference of the unit's offset size (4 bytes in the 32-bit format) and a
        // signed offset into that object.
        read_fixed(op_ptr, op_end, 4);
        op_ptr = read_sleb128(op_ptr, op_end, &offset);
        ctx->unavailable = 1;
        // A placeholder, so that later operations and a fetch still find an entry; `unavailable`
        // says that it has no meaning.
        result = 0;
        break;

      case DW_OP_REZ_parameter_ref:
        read_fixed(op_ptr, op_end, 4);
        ctx->unavailable = 1;
        result = 0;
        break;

      case DW_OP_const_type:
      case DW_OP_REZ_const_type:
      case DW_OP_regval_type:
      case DW_OP_REZ_regval_type:
      case DW_OP_deref_type:
      case DW_OP_REZ_deref_type:
      case DW_OP_convert:
      case DW_OP_REZ_convert:
      case DW_OP_reinterpret:
      case DW_OP_REZ_reinterpret:
        // The rest of the expression computes with a typed value: the object is not
        // available, and the evaluation ends here.
        ctx->unavailable = 1;
        // Nothing is pushed, so the stack may be empty; `unavailable` has to be tested before a
        // result is fetched.
        return;

      case DW_OP_entry_value:
      case DW_OP_REZ_entry_value:
        // The operand is a sub-expression of the given length. A register's value at entry
        // comes from the caller's call site where the frame's owner can find it; any
        // other is not known here.
        op_ptr = read_uleb128(op_ptr, op_end, &uoffset);
        if (uoffset > static_cast<ULONGEST>(op_end - op_ptr)) corrupted();
        result = 0;
        if (int reg = dwarf_expr_register_only(op_ptr, static_cast<size_t>(uoffset));
            reg < 0 || ctx->get_entry_value == nullptr || !ctx->get_entry_value(ctx->baton, reg, &result))
          ctx->unavailable = 1;
        // The sub-expression is stepped over, never run on this stack.
        op_ptr += uoffset;
        break;

      default: error(_("Unhandled dwarf expression opcode 0x%x"), op);
    }
    dwarf_expr_push(ctx, result);
  }
}

}  // namespace

// Zeroed memory gives the starting state: no pieces, no operations counted, null callbacks. The
// callbacks must be set before an expression that needs them is run.
dwarf_expr_context* new_dwarf_expr_context() {
  auto* ctx = static_cast<dwarf_expr_context*>(xzalloc(sizeof(dwarf_expr_context)));
  ctx->stack_allocated = 10;
  ctx->stack = static_cast<CORE_ADDR*>(xmalloc(ctx->stack_allocated * sizeof(CORE_ADDR)));
  return ctx;
}

// The callbacks are copied into the context, but the baton is only a pointer handed back to each
// of them, so what it points to must stay alive as long as expressions are run.
dwarf_expr_context_ptr make_dwarf_expr_context(void* baton, const dwarf_expr_callbacks& callbacks) {
  dwarf_expr_context_ptr ctx(new_dwarf_expr_context(), free_dwarf_expr_context);
  ctx->baton = baton;
  ctx->read_reg = callbacks.read_reg;
  ctx->read_mem = callbacks.read_mem;
  ctx->get_frame_base = callbacks.get_frame_base;
  ctx->get_tls_address = callbacks.get_tls_address;
  ctx->get_frame_cfa = callbacks.get_frame_cfa;
  ctx->get_entry_value = callbacks.get_entry_value;
  return ctx;
}

// The arrays go before the structure that holds their pointers. A piece's `data` is not freed,
// because it points into the expression's buffer.
void free_dwarf_expr_context(dwarf_expr_context* ctx) {
  xfree(ctx->stack);
  xfree(ctx->pieces);
  xfree(ctx);
}

void dwarf_expr_push(dwarf_expr_context* ctx, CORE_ADDR value) {
  dwarf_expr_grow_stack(ctx, 1);
  ctx->stack[ctx->stack_len++] = value;
}

void dwarf_expr_pop(dwarf_expr_context* ctx) {
  if (ctx->stack_len <= 0) error(_("dwarf expression stack underflow"));
  ctx->stack_len--;
}

// Position 0 is the top: with 3 entries, n = 1 reads index 3 - 2 = 1. The entry stays on the
// stack, so operations that consume it call dwarf_expr_pop afterwards.
CORE_ADDR dwarf_expr_fetch(dwarf_expr_context* ctx, int n) {
  if (n < 0 || ctx->stack_len <= n)
    error(_("Asked for position %d of stack, stack only has %d elements on it."), n, ctx->stack_len);
  return ctx->stack[ctx->stack_len - (1 + n)];
}

// The stack is not emptied first; the call-frame unwinder relies on this to push an initial value
// before evaluating. Results are left in the context.
void dwarf_expr_eval(dwarf_expr_context* ctx, const unsigned char* addr, size_t len) {
  execute_stack_op(ctx, addr, addr + len);
}

int dwarf_expr_register_only(const unsigned char* data, size_t size) {
  // The size is tested first, so an empty expression never has its first byte read.
  if (size == 1 && data[0] >= DW_OP_reg0 && data[0] <= DW_OP_reg31) return data[0] - DW_OP_reg0;
  if (size >= 2 && data[0] == DW_OP_regx) {
    ixo::ByteReader reader(data + 1, size - 1);
    uint64_t reg;
    // The number must end exactly where the expression does, so DW_OP_regx 5 with anything after
    // it gives -1. The upper bound keeps the conversion to int from changing the value.
    if (reader.get_uleb(reg) && reader.here() == data + size && reg < 0x10000) return static_cast<int>(reg);
  }
  return -1;
}

const unsigned char* read_uleb128(const unsigned char* buf, const unsigned char* end, ULONGEST* r) {
  // A start beyond the end is treated as an empty range; the plain difference would be negative.
  ixo::ByteReader reader(buf, buf <= end ? end - buf : 0);
  uint64_t v;
  if (!reader.get_uleb(v)) error(_("read_uleb128: Corrupted DWARF expression."));
  *r = v;
  return reader.here();
}

// Differs from read_uleb128 in the sign: the single byte 0x7f is -1 here and 127 there.
const unsigned char* read_sleb128(const unsigned char* buf, const unsigned char* end, LONGEST* r) {
  ixo::ByteReader reader(buf, buf <= end ? end - buf : 0);
  int64_t v;
  if (!reader.get_sleb(v)) error(_("read_sleb128: Corrupted DWARF expression."));
  *r = v;
  return reader.here();
}

CORE_ADDR dwarf2_read_address(const unsigned char* buf, const unsigned char* end, int* bytes_read) {
  int size = address_size();
  // The size comes from the architecture, not from the expression, so a bad one is an internal
  // error and not corrupted data.
  if (size != 2 && size != 4 && size != 8) internal_error(__FILE__, __LINE__, _("Unsupported address size.\n"));
  if (buf > end || end - buf < size) error(_("dwarf2_read_address: Corrupted DWARF expression."));
  *bytes_read = size;
  return static_cast<CORE_ADDR>(extract_unsigned_integer(buf, size));
}

// Decides from the first opcode and the exact total size, so anything after the constant makes it
// false. is_signed has a meaning only when the result is true.
bool dwarf_expr_single_constant(const unsigned char* data, size_t size, bool* is_signed) {
  *is_signed = false;
  if (size == 0) return false;
  int op = data[0];
  if (op >= static_cast<int>(DW_OP_lit0) && op <= static_cast<int>(DW_OP_lit31)) return size == 1;
  switch (op) {
    // The signed form sets the flag and shares the size test of the unsigned one: the opcode plus
    // the operand's bytes.
    case DW_OP_const1s: *is_signed = true; [[fallthrough]];
    case DW_OP_const1u: return size == 2;
    case DW_OP_const2s: *is_signed = true; [[fallthrough]];
    case DW_OP_const2u: return size == 3;
    case DW_OP_const4s: *is_signed = true; [[fallthrough]];
    case DW_OP_const4u: return size == 5;
    case DW_OP_const8s: *is_signed = true; [[fallthrough]];
    case DW_OP_const8u: return size == 9;
    case DW_OP_consts: *is_signed = true; [[fallthrough]];
    case DW_OP_constu: {
      // One LEB128 number that ends where the expression does.
      size_t i = 1;
      while (i < size && (data[i] & 0x80) != 0) i++;
      // i stops on the first byte without the continuation bit, which must be the last. For the
      // operand 0x80 0x01 the size is 3 and i ends at 2, so it matches; a number cut short leaves
      // i equal to size and does not.
      return i == size - 1;
    }
    default: return false;
  }
}

void dwarf_expr_store_constant(unsigned char* dest, size_t length, CORE_ADDR value, bool is_signed) {
  memset(dest, 0, length);
  // At most a LONGEST is stored; in a longer object the bytes beyond that keep the zeros from
  // memset.
  int stored = static_cast<int>(std::min<size_t>(length, sizeof(LONGEST)));
  // The value goes through the signed type of CORE_ADDR's own width first, so that widening it to
  // LONGEST extends the sign and -1 stays -1 in a wider object.
  if (is_signed)
    store_signed_integer(dest, stored, static_cast<LONGEST>(static_cast<std::make_signed_t<CORE_ADDR>>(value)));
  else
    store_unsigned_integer(dest, stored, value);
}
