// Building agent expressions: the opcode table, the buffer and the emitters.
#include "dorv/ax/ax.h"

#include "dorv/errors/errors.h"
#include "dorv/errors/exceptions.h"
#include "dorv/text/utils.h"

// Emits agent bytecode into a growable byte buffer, one opcode byte followed by its big-endian
// operand. Each emitter checks its operand's range first, then appends through ax_simple and
// append_const, which make room before writing, so a rejected operand leaves the buffer untouched.
// Forward jumps take two steps: ax_goto leaves a placeholder and ax_label fills it in once the
// target is known. The table is indexed by opcode byte, so its rows must stay in opcode order,
// with null names holding the places of unassigned numbers. A row gives name, operand bytes, data
// bits, and stack entries consumed and produced.
const aop_map_entry aop_map[aop_last] = {
    {nullptr, 0, 0, 0, 0},
    {"float", 0, 0, 0, 0},
    {"add", 0, 0, 2, 1},
    {"sub", 0, 0, 2, 1},
    {"mul", 0, 0, 2, 1},
    {"div_signed", 0, 0, 2, 1},
    {"div_unsigned", 0, 0, 2, 1},
    {"rem_signed", 0, 0, 2, 1},
    {"rem_unsigned", 0, 0, 2, 1},
    {"lsh", 0, 0, 2, 1},
    {"rsh_signed", 0, 0, 2, 1},
    {"rsh_unsigned", 0, 0, 2, 1},
    {"trace", 0, 0, 2, 0},
    {"trace_quick", 1, 0, 1, 1},
    {"log_not", 0, 0, 1, 1},
    {"bit_and", 0, 0, 2, 1},
    {"bit_or", 0, 0, 2, 1},
    {"bit_xor", 0, 0, 2, 1},
    {"bit_not", 0, 0, 1, 1},
    {"equal", 0, 0, 2, 1},
    {"less_signed", 0, 0, 2, 1},
    {"less_unsigned", 0, 0, 2, 1},
    {"ext", 1, 0, 1, 1},
    {"ref8", 0, 8, 1, 1},
    {"ref16", 0, 16, 1, 1},
    {"ref32", 0, 32, 1, 1},
    {"ref64", 0, 64, 1, 1},
    {"ref_float", 0, 0, 1, 1},
    {"ref_double", 0, 0, 1, 1},
    {"ref_long_double", 0, 0, 1, 1},
    {"l_to_d", 0, 0, 1, 1},
    {"d_to_l", 0, 0, 1, 1},
    {"if_goto", 2, 0, 1, 0},
    {"goto", 2, 0, 0, 0},
    {"const8", 1, 8, 0, 1},
    {"const16", 2, 16, 0, 1},
    {"const32", 4, 32, 0, 1},
    {"const64", 8, 64, 0, 1},
    {"reg", 2, 0, 0, 1},
    {"end", 0, 0, 0, 0},
    {"dup", 0, 0, 1, 2},
    {"pop", 0, 0, 1, 0},
    {"zero_ext", 1, 0, 1, 1},
    {"swap", 0, 0, 2, 2},
    {nullptr, 0, 0, 0, 0},
    {nullptr, 0, 0, 0, 0},
    {nullptr, 0, 0, 0, 0},
    {nullptr, 0, 0, 0, 0},
    {"trace16", 2, 0, 1, 1},
};

// Starts with one byte of room and leaves growth to grow_expr. The caller owns the result and
// releases it with free_agent_expr.
agent_expr* new_agent_expr(CORE_ADDR scope) {
  auto* x = static_cast<agent_expr*>(xmalloc(sizeof(agent_expr)));
  x->len = 0;
  x->size = 1;
  x->buf = static_cast<unsigned char*>(xmalloc(x->size));
  x->scope = scope;
  return x;
}

void free_agent_expr(agent_expr* x) {
  xfree(x->buf);
  xfree(x);
}

namespace {
void free_agent_expr_cleanup(void* x) { free_agent_expr(static_cast<agent_expr*>(x)); }
}  // namespace

// Whoever keeps the expression must discard this cleanup, or running it would free x under them.
cleanup* make_cleanup_free_agent_expr(agent_expr* x) { return make_cleanup(free_agent_expr_cleanup, x); }

// Makes room for n more bytes without changing len. Doubling keeps repeated appends cheap, and the
// second test covers a request that doubling can't meet: with size 1 and len 1, two more bytes
// need 3, doubling gives 2, so size becomes 13. The buffer may move, so keep offsets into it
// rather than pointers.
void grow_expr(agent_expr* x, int n) {
  if (x->len + n <= x->size) return;
  x->size *= 2;
  if (x->size < x->len + n) x->size = x->len + n + 10;
  x->buf = static_cast<unsigned char*>(xrealloc(x->buf, x->size));
}

// Fills from the last byte backwards, so the most significant byte comes first: 300 in two bytes
// is 0x01 0x2c. Bits above n bytes are dropped silently, which is why callers check ranges.
void append_const(agent_expr* x, LONGEST value, int n) {
  grow_expr(x, n);
  ULONGEST bits = static_cast<ULONGEST>(value);
  for (int i = n - 1; i >= 0; i--) {
    x->buf[x->len + i] = static_cast<unsigned char>(bits & 0xff);
    bits >>= 8;
  }
  x->len += n;
}

// Does not sign-extend: a one-byte -3 reads back as 253. Only the end of the range is checked, so
// offset must not be negative.
LONGEST read_const(agent_expr* x, int offset, int n) {
  if (x->len < offset + n) error(_("DORV bug: ax-general (read_const): incomplete constant"));
  ULONGEST accum = 0;
  for (int i = 0; i < n; i++) accum = (accum << 8) | x->buf[offset + i];
  return static_cast<LONGEST>(accum);
}

void ax_simple(agent_expr* x, agent_op op) {
  grow_expr(x, 1);
  x->buf[x->len++] = op;
}

namespace {
void generic_ext(agent_expr* x, agent_op op, int bits) {
  if (bits < 0 || bits > 255) error(_("DORV bug: ax-general (generic_ext): bit count out of range"));
  ax_simple(x, op);
  append_const(x, bits, 1);
}
}  // namespace

void ax_ext(agent_expr* x, int bits) { generic_ext(x, aop_ext, bits); }
void ax_zero_ext(agent_expr* x, int bits) { generic_ext(x, aop_zero_ext, bits); }

void ax_trace_quick(agent_expr* x, int bytes) {
  if (bytes < 0 || bytes >= 256) error(_("DORV bug: ax-general (ax_trace_quick): size out of range for trace_quick"));
  ax_simple(x, aop_trace_quick);
  append_const(x, bytes, 1);
}

// Returns the offset of the two operand bytes, to be passed to ax_label as patch.
int ax_goto(agent_expr* x, agent_op op) {
  ax_simple(x, op);
  append_const(x, 0xffff, 2);
  return x->len - 2;
}

void ax_label(agent_expr* x, int patch, int target) {
  // The limit is 0xfffe because 0xffff is the placeholder of a jump not yet patched.
  if (target < 0 || target > 0xfffe) error(_("DORV bug: ax-general (ax_label): label target out of range"));
  x->buf[patch] = static_cast<unsigned char>((target >> 8) & 0xff);
  x->buf[patch + 1] = static_cast<unsigned char>(target & 0xff);
}

// Picks the shortest constant whose signed range holds the value: 127 fits const8, while 200 needs
// const16. A negative value takes an extra ext, so -200 becomes const16 65336 and ext 16.
void ax_const_l(agent_expr* x, LONGEST value) {
  static const agent_op ops[] = {aop_const8, aop_const16, aop_const32};
  int size = 64;
  agent_op op = aop_const64;
  for (int i = 0, bits = 8; i < 3; i++, bits *= 2) {
    // Half the range of the width: for 8 bits it is 128, accepting -128 to 127.
    LONGEST limit = static_cast<LONGEST>(1) << (bits - 1);
    if (value >= -limit && value < limit) {
      size = bits;
      op = ops[i];
      break;
    }
  }
  ax_simple(x, op);
  append_const(x, value, size / 8);
  // The immediate is unsigned: the agent sign-extends a negative one.
  if (value < 0 && size < 64) ax_ext(x, size);
}

void ax_const_d(agent_expr* x, LONGEST value) {
  error(_("DORV bug: ax-general (ax_const_d): floating point not supported yet"));
}

void ax_reg(agent_expr* x, int reg) {
  if (reg < 0 || reg > 0xffff) error(_("DORV bug: ax-general (ax_reg): register number out of range"));
  ax_simple(x, aop_reg);
  append_const(x, reg, 2);
}
