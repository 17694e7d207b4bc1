// Data, space, alignment and inclusion directives.
#include <cerrno>
#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <string>

#include "kwel/cfi_watch.h"
#include "kwel/config/obj_elf.h"
#include "kwel/config/tc_i386.h"
#include "kwel/dependency.h"
#include "kwel/directives.h"
#include "kwel/floats.h"
#include "kwel/frags.h"
#include "kwel/leb128.h"
#include "kwel/messages.h"
#include "kwel/notes.h"
#include "kwel/settings.h"
#include "kwel/symbols.h"
#include "kwel/write.h"
#include "support/hex_value.h"
#include "zel/zel.h"

namespace {

bool ISALPHA_ascii(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

// Writes the low byte first, as i386 data is laid out. A size beyond 8 would shift a 64-bit value
// by its full width, so callers keep it at 8 or less.
void store_le(uint8_t* p, uint64_t v, unsigned size) {
  for (unsigned i = 0; i < size; ++i) p[i] = static_cast<uint8_t>(v >> (8 * i));
}

// Splits a constant into 16-bit words, lowest first, in the shared generic_bignum, and turns
// add_number from the value into the word count. A third word is added when the top bit and
// is_unsigned agree: unsigned 0x80000000 becomes 0x0000, 0x8000, 0x0000 with a count of 3, so its
// top bit is not taken for a sign.
void value_to_bignum(expr_rec* e) {
  uint32_t v = static_cast<uint32_t>(e->add_number);
  generic_bignum[0] = static_cast<uint16_t>(v);
  generic_bignum[1] = static_cast<uint16_t>(v >> 16);
  int n = 2;
  bool negative = (v & 0x80000000u) != 0;
  if (negative == e->is_unsigned) generic_bignum[n++] = e->is_unsigned ? 0 : 0xffff;
  e->op = op_big;
  e->add_number = n;
}

// The bytes an item takes in the output, or 0 for an unknown letter. The extended format has ten
// bytes of content and is padded to 12 here.
int float_size(int type) {
  switch (type) {
    case 'd': case 'D': case 'r': case 'R': return 8;
    case 'f': case 'F': case 's': case 'S': return 4;
    case 'x': case 'X': case 'p': case 'P': return 12;
    default: return 0;
  }
}

// Digits are written most significant first but stored from the end of the buffer down, and those
// not given stay zero. For type 'f', ":3f8" puts 0x3f in byte 3 and 0x80 in byte 2, giving 00 00
// 80 3f, which is 1.0. Returns the item's size, or -1 after a message.
int float_from_hex(int type, unsigned char* buffer) {
  int size = float_size(type);
  if (!size) {
    report_error("unknown floating type type '%c'", type);
    return -1;
  }
  memset(buffer, 0, static_cast<size_t>(size));
  int i = 0;
  for (;;) {
    while (*input_pointer == '_') ++input_pointer;
    if (!hex_p(*input_pointer)) break;
    // A digit without a partner is the high half of its byte, so a trailing "8" means 0x80.
    int d = static_cast<int>(hex_value(*input_pointer++)) << 4;
    while (*input_pointer == '_') ++input_pointer;
    if (hex_p(*input_pointer)) d |= static_cast<int>(hex_value(*input_pointer++));
    if (i >= size) {
      report_warning("floating point constant too large");
      return -1;
    }
    buffer[size - 1 - i] = static_cast<unsigned char>(d);
    ++i;
  }
  return size;
}

// One float item: hex bytes after `:`, or a literal for the target's converter.
int read_float_item(int type, unsigned char* buffer) {
  skip_blank();
  // "0f1.5" names the type; "0x1.8p1" is a hexadecimal literal and stays whole.
  bool hex_literal = input_pointer[0] == '0' && (input_pointer[1] | 0x20) == 'x' && hex_p(input_pointer[2]);
  // Both characters of a type prefix go. The type in force stays the one the directive passed,
  // whatever letter is written here.
  if (input_pointer[0] == '0' && ISALPHA_ascii(input_pointer[1]) && !hex_literal) input_pointer += 2;
  if (*input_pointer == ':') {
    ++input_pointer;
    int n = float_from_hex(type, buffer);
    // On a negative result the rest of the line has already been consumed, here and after a bad
    // literal below, so callers return at once without demand_empty_rest_of_line.
    if (n < 0) ignore_rest_of_line();
    return n;
  }
  int size;
  const char* msg = md_atof(type, buffer, &size);
  if (msg) {
    report_error("bad floating literal: %s", msg);
    ignore_rest_of_line();
    return -1;
  }
  return size;
}

}  // namespace

// Reads and emits one item at a time. The order matters: tc_data_expression leaves the relocation
// of an @ suffix in data_reloc_request, tc_cons_fix_new takes it while emit_expr runs, and reading
// the next item would reset it.
void s_data_values(int size) {
  ixo::mri_comment_scope comment;
  if (is_end_of_statement(*input_pointer)) {
    ++input_pointer;
    return;
  }
  if (size == 0) size = 4;
  unsigned count = 0;
  do {
    expr_rec e;
    tc_data_expression(&e, static_cast<unsigned>(size));
    emit_expr(&e, static_cast<unsigned>(size));
    ++count;
  } while (*input_pointer++ == ',');
  // The loop test steps past whatever character it looked at, so the one that was not a comma is
  // given back for the end-of-line check.
  --input_pointer;
  // An odd number of bytes in MRI mode leaves the location odd, so an alignment is noted as
  // pending.
  if (settings.mri && size == 1 && (count & 1)) mri_pending_align = true;
  demand_empty_rest_of_line();
}

void s_rva(int size) {
  ixo::mri_comment_scope comment;
  if (is_end_of_statement(*input_pointer)) {
    ++input_pointer;
    return;
  }
  do {
    expr_rec e;
    tc_data_expression(&e, static_cast<unsigned>(size));
    if (e.op != op_symbol) report_fatal("rva without symbol");
    // The changed operator is neither a constant nor a bignum, so outside the absolute section
    // emit_expr sends the item down its fix-up path.
    e.op = op_symbol_rva;
    emit_expr(&e, static_cast<unsigned>(size));
  } while (*input_pointer++ == ',');
  --input_pointer;
  demand_empty_rest_of_line();
}

// Puts one value of the given size at the current place. Constants and bignums are written at
// once, and what still depends on a symbol gets zeros and a fix-up. The expression is modified on
// the way, so a caller that needs it again must pass a copy, as s_space does.
void emit_expr(expr_rec* e, unsigned size) {
  if (need_pass_2) return;
  int watched_size = static_cast<int>(size);
  // The watcher may take the item over entirely or change its size, so the size is read back
  // before space is reserved.
  if (cfi_watch_data(e, &watched_size)) return;
  size = static_cast<unsigned>(watched_size);
  // The absolute section holds no bytes. Its offset advances by the size even after the error, so
  // later labels keep their distances.
  if (now_seg == &zel_abs_section) {
    if (e->op != op_constant || e->add_number != 0) report_error("attempt to store value in absolute section");
    abs_section_offset += size;
    return;
  }
  if (e->op == op_uminus && e->add_symbol && e->add_number == 0 && e->add_symbol->value.op == op_big &&
      e->add_symbol->value.add_number > 0) {
    // Negates a bignum in place: invert the words, add one with carry until a word does not wrap
    // to zero, then append a sign word. For 5000000000 the words f200 2a05 0001 become 0e00 d5fa
    // fffe, and ffff follows.
    int n = e->add_symbol->value.add_number;
    for (int i = 0; i < n; ++i) generic_bignum[i] = static_cast<uint16_t>(~generic_bignum[i]);
    for (int i = 0; i < n; ++i)
      if (++generic_bignum[i] != 0) break;
    generic_bignum[n] = 0xffff;
    e->op = op_big;
    e->add_number = n;
  }
  // Unusable operands are turned into constants here, before any space is reserved, so that the
  // item still takes its full size and later addresses do not shift.
  uint16_t extra = 0;
  if (e->op == op_absent || e->op == op_illegal) {
    report_warning("zero assumed for missing expression");
    *e = expr_rec{};
    e->op = op_constant;
  } else if (e->op == op_big && e->add_number <= 0) {
    report_error("floating point number invalid");
    *e = expr_rec{};
    e->op = op_constant;
  } else if (e->op == op_register) {
    report_warning("register value used as expression");
    // add_number is kept, so the number stored is the register's row in the register table.
    e->op = op_constant;
  }
  uint8_t* p = frag_reserve(size);
  if (e->op == op_constant && size > 4) {
    extra = e->is_unsigned ? 0 : 0xffff;
    // The sign must be read before value_to_bignum, which replaces add_number by a word count. A
    // signed -1 in eight bytes gives two words of ffff, and extra supplies the other two.
    bool neg = e->add_number < 0;
    value_to_bignum(e);
    if (!e->is_unsigned && !neg) extra = 0;
    if (!e->is_unsigned && neg) extra = 0xffff;
  }
  if (e->op == op_constant) {
    uint32_t v = static_cast<uint32_t>(e->add_number);
    // A value fits if the bits above the field are all clear, or all set with the field's own top
    // bit set. For one byte 255 and -16 pass, while 0x1ff and -200 (low byte 0x38) warn. Four
    // bytes are left out because the mask's shift by 32 would be undefined.
    if (size < 4) {
      uint32_t mask = ~0u << (8 * size);
      uint32_t high = v & mask;
      bool top = (v >> (8 * size - 1)) & 1;
      if (high != 0 && !(high == mask && top))
        report_warning("value 0x%lx truncated to 0x%lx", static_cast<unsigned long>(v),
                       static_cast<unsigned long>(v & ~mask));
    }
    store_le(p, v, size);
    return;
  }
  if (e->op == op_big) {
    int n = e->add_number;
    // One byte is less than a bignum word; the general path below would cut the count to zero
    // words and write nothing.
    if (size == 1) {
      report_warning("bignum truncated to 1 bytes");
      p[0] = static_cast<uint8_t>(generic_bignum[0]);
      return;
    }
    if (static_cast<unsigned>(2 * n) > size) {
      report_warning("bignum truncated to %d bytes", size);
      n = static_cast<int>(size / 2);
    }
    unsigned i = 0;
    for (int d = 0; d < n; ++d, i += 2) store_le(p + i, generic_bignum[d], 2);
    // The bytes above the last word are filled with extra, which holds the sign or zero.
    for (; i + 1 < size; i += 2) store_le(p + i, extra, 2);
    return;
  }
  // The field is cleared first because md_apply_fix leaves it untouched for some relocation codes.
  // The fix-up's position is counted from the start of the frag's literal bytes, the same base
  // md_apply_fix adds it to.
  memset(p, 0, size);
  tc_cons_fix_new(frag_now, static_cast<int32_t>(p - frag_now->literal()), size, e);
}

// Takes a comma-separated list of quoted strings and <nn> byte values. With append_zero each
// quoted string gets its own terminator, so "a","b" gives 61 00 62 00, while a <nn> byte gets
// none.
void stringer(int append_zero) {
  ixo::mri_comment_scope comment;
  if (is_end_of_statement(*input_pointer)) {
    ++input_pointer;
    return;
  }
  if (now_seg == &zel_abs_section) {
    report_error("strings must be placed into a section");
    ignore_rest_of_line();
    return;
  }
  for (;;) {
    skip_blank();
    char c = *input_pointer;
    if (c == '"') {
      ++input_pointer;
      // An int, because the end of the string is reported as 256, a value no byte can have.
      int ch;
      while ((ch = string_next_char()) != 256) frag_append_byte(static_cast<uint8_t>(ch));
      if (append_zero) frag_append_byte(0);
    } else if (c == '<') {
      ++input_pointer;
      int32_t v = operand_number();
      if (*input_pointer != '>') report_error("expected <nn>");
      else ++input_pointer;
      frag_append_byte(static_cast<uint8_t>(v));
    } else if (c == ',') {
    } else {
      break;
    }
    skip_blank();
    if (*input_pointer != ',') break;
    ++input_pointer;
  }
  demand_empty_rest_of_line();
}

void float_cons(int type) {
  ixo::mri_comment_scope comment;
  if (is_end_of_statement(*input_pointer)) {
    ++input_pointer;
    return;
  }
  for (;;) {
    // Large enough for the 12 bytes of the longest format float_size knows.
    unsigned char buffer[16];
    int n = read_float_item(type, buffer);
    if (n < 0) return;
    kwel_assert(n > 0 && n <= 16);
    // In a pass whose output is dropped the item is still parsed, so errors are found, but no
    // space is taken.
    if (!need_pass_2) memcpy(frag_reserve(static_cast<uint32_t>(n)), buffer, static_cast<size_t>(n));
    skip_blank();
    if (*input_pointer != ',') break;
    ++input_pointer;
  }
  demand_empty_rest_of_line();
}

// The value is converted once and its bytes are copied count times. A count of zero or less stores
// nothing, though the value is still read and checked.
void s_float_space(int type) {
  ixo::mri_comment_scope comment;
  int32_t count = absolute_expression();
  skip_blank();
  if (*input_pointer != ',') {
    report_error("missing value");
    ignore_rest_of_line();
    return;
  }
  ++input_pointer;
  unsigned char buffer[16];
  int n = read_float_item(type, buffer);
  if (n < 0) return;
  for (int32_t i = 0; i < count; ++i) memcpy(frag_reserve(static_cast<uint32_t>(n)), buffer, static_cast<size_t>(n));
  demand_empty_rest_of_line();
}

void s_leb128(int is_signed) {
  do {
    expr_rec e;
    expression(&e);
    if (e.op == op_absent || e.op == op_illegal) {
      report_warning("zero assumed for missing expression");
      e = expr_rec{};
      e.op = op_constant;
    } else if (e.op == op_big && e.add_number <= 0) {
      report_error("floating point number invalid");
      e = expr_rec{};
      e.op = op_constant;
    } else if (e.op == op_register) {
      report_warning("register value used as expression");
      e.op = op_constant;
    }
    // A signed LEB128 reads the top bit as a sign, so unsigned 0x80000000 would come out negative.
    // As a bignum it gains a zero third word and stays positive.
    if (e.op == op_constant && is_signed && ((e.add_number < 0) == e.is_unsigned)) value_to_bignum(&e);
    int leb_size = -1;
    // A size of -1 stands for an item of variable length. Unlike emit_expr, this path has no way
    // to let the watcher take the item, so that outcome is an internal error.
    if (cfi_watch_data(&e, &leb_size)) kwel_abort();
    if (e.op == op_constant) {
      uint32_t v = static_cast<uint32_t>(e.add_number);
      leb128_write_value(frag_reserve(leb128_size(v, is_signed)), v, is_signed);
    } else if (e.op == op_big) {
      // The first call has no buffer and just measures; the second writes into exactly that much
      // space.
      unsigned n = leb128_write_bignum(nullptr, generic_bignum, e.add_number, is_signed);
      leb128_write_bignum(frag_reserve(n), generic_bignum, e.add_number, is_signed);
    } else {
      asm_symbol* s = expr_to_symbol(&e);
      // The value is not known until layout, so the frag is left variable. Five bytes is the most
      // a 32-bit value needs at seven bits a byte.
      frag_close_variable(frag_leb128, 5, 0, static_cast<uint32_t>(is_signed), s, 0, nullptr);
    }
  } while (*input_pointer++ == ',');
  --input_pointer;
  demand_empty_rest_of_line();
}

void s_fill(int) {
  expr_rec rep;
  get_known_segmented_expression(&rep);
  int32_t size = 1, value = 0;
  skip_blank();
  if (*input_pointer == ',') {
    ++input_pointer;
    size = absolute_expression();
    skip_blank();
    if (*input_pointer == ',') {
      ++input_pointer;
      value = absolute_expression();
    }
  }
  // Bad sizes and repeat counts do not end the directive: the size is clamped or set to 0, which
  // skips the output while the line is still checked to its end.
  if (size > 8) {
    report_warning(".fill size clamped to %d", 8);
    size = 8;
  }
  if (size < 0) {
    report_warning("size negative; .fill ignored");
    size = 0;
  } else if (rep.op == op_constant && rep.add_number <= 0) {
    if (rep.add_number < 0) report_warning("repeat < 0; .fill ignored");
    size = 0;
  }
  if (size && !need_pass_2) {
    uint8_t* p;
    if (rep.op == op_constant) {
      // A constant repeat needs just one copy of the pattern in the frag, with the count stored
      // beside it.
      p = frag_close_variable(frag_fill, static_cast<uint32_t>(size), static_cast<uint32_t>(size), 0, nullptr,
                              rep.add_number, nullptr);
    } else {
      asm_symbol* s;
      if (size == 1) {
        s = expr_to_symbol(&rep);
      } else {
        // A space frag is sized by a symbol giving the total in bytes, so repeat times size is
        // built as a product expression. Its operands have to be symbols, hence the constant size
        // is wrapped in one too.
        expr_rec prod{};
        prod.op = op_multiply;
        prod.add_symbol = expr_to_symbol(&rep);
        expr_rec sz{};
        sz.op = op_constant;
        sz.add_number = size;
        prod.op_symbol = expr_to_symbol(&sz);
        s = expr_to_symbol(&prod);
      }
      p = frag_close_variable(frag_space, static_cast<uint32_t>(size), static_cast<uint32_t>(size), 0, s, 0, nullptr);
    }
    memset(p, 0, static_cast<size_t>(size));
    // The value supplies at most four bytes, and the rest of a wider pattern stays zero: .fill 3,
    // 8, 0x11223344 repeats 44 33 22 11 00 00 00 00 three times.
    store_le(p, static_cast<uint32_t>(value), static_cast<unsigned>(size < 4 ? size : 4));
  }
  demand_empty_rest_of_line();
}

// A mult of 0 or 1 counts bytes, a larger one counts units of that many bytes. The fill is zero
// when no second operand is given.
void s_space(int mult) {
  ixo::mri_comment_scope comment;
  expr_rec count, fill{};
  expression(&count);
  fill.op = op_constant;
  skip_blank();
  if (*input_pointer == ',') {
    ++input_pointer;
    expression(&fill);
  }
  // A frag can repeat a single byte, signed or unsigned, hence the range -128 to 255. Other fills,
  // and nonzero ones in wider units, are emitted unit by unit, which needs a count known now.
  if (fill.op != op_constant || fill.add_number < -128 || fill.add_number > 255 ||
      (mult != 0 && mult != 1 && fill.add_number != 0)) {
    resolve_expression(&count);
    if (count.op != op_constant) {
      report_error("unsupported variable size or fill value");
    } else {
      for (int32_t i = 0; i < count.add_number; ++i) {
        expr_rec f = fill;
        emit_expr(&f, mult ? static_cast<unsigned>(mult) : 1);
      }
    }
    demand_empty_rest_of_line();
    return;
  }
  // The absolute offset and the size of an MRI common symbol are plain numbers changed on the
  // spot, so the count must be reduced to a constant if it can be.
  if (now_seg == &zel_abs_section || mri_common_symbol) resolve_expression(&count);
  if (count.op == op_constant) {
    // Taken in 64 bits, so that a large count times the unit cannot wrap and upset the sign test
    // below.
    int64_t bytes = static_cast<int64_t>(count.add_number) * (mult ? mult : 1);
    if (bytes <= 0) {
      if (!settings.mri) report_warning(".space repeat count is zero, ignored");
      else if (bytes < 0) report_warning(".space repeat count is negative, ignored");
    } else if (now_seg == &zel_abs_section) {
      abs_section_offset += static_cast<uint32_t>(bytes);
    } else if (mri_common_symbol) {
      mri_common_symbol->value.add_number += static_cast<int32_t>(bytes);
    } else if (!need_pass_2) {
      uint8_t* p = frag_close_variable(frag_fill, 1, 1, 0, nullptr, static_cast<int32_t>(bytes), nullptr);
      *p = static_cast<uint8_t>(fill.add_number);
    }
    if (settings.mri && bytes > 0 && (bytes & 1)) mri_pending_align = true;
  } else {
    // After the error, assembly moves to the text section, since the space frag made below needs a
    // section that holds frags.
    if (now_seg == &zel_abs_section) {
      report_error("space allocation too complex in absolute section");
      subsection_switch(text_section, 0);
    }
    if (mri_common_symbol) {
      report_error("space allocation too complex in common section");
      mri_common_symbol = nullptr;
    }
    asm_symbol* s = expr_to_symbol(&count);
    // The symbol must give bytes, so a count of wider units is multiplied out as in s_fill.
    if (mult > 1) {
      expr_rec prod{};
      prod.op = op_multiply;
      prod.add_symbol = s;
      expr_rec m{};
      m.op = op_constant;
      m.add_number = mult;
      prod.op_symbol = expr_to_symbol(&m);
      s = expr_to_symbol(&prod);
    }
    if (!need_pass_2) {
      uint8_t* p = frag_close_variable(frag_space, 1, 1, 0, s, 0, nullptr);
      *p = static_cast<uint8_t>(fill.add_number);
    }
  }
  demand_empty_rest_of_line();
}

void org_to(zel_section* section, expr_rec* address, int fill) {
  // The target may lie in the current section or be a plain number; the location counter cannot be
  // moved into another section.
  if (section != now_seg && section != &zel_abs_section) {
    report_error("invalid segment \"%s\"", section->name);
    return;
  }
  if (now_seg == &zel_abs_section) {
    if (fill) report_warning("ignoring fill value in absolute section");
    if (address->op != op_constant) {
      report_error("only constant offsets supported in absolute section");
      address->add_number = 0;
    }
    abs_section_offset = static_cast<uint32_t>(address->add_number);
    return;
  }
  asm_symbol* s = nullptr;
  int32_t offset = address->add_number;
  // A symbol plus offset is passed on as its two parts. A more complex expression becomes one
  // symbol that already includes its add_number, so the offset is reset to avoid counting it
  // twice.
  if (address->op == op_symbol) {
    s = address->add_symbol;
  } else if (address->op != op_constant) {
    s = expr_to_symbol(address);
    offset = 0;
  }
  uint8_t* p = frag_close_variable(frag_org, 1, 1, 0, s, offset, nullptr);
  *p = static_cast<uint8_t>(fill);
}

void s_org(int) {
  expr_rec address;
  zel_section* seg = get_known_segmented_expression(&address);
  int fill = 0;
  skip_blank();
  if (*input_pointer == ',') {
    ++input_pointer;
    fill = absolute_expression();
  }
  if (!need_pass_2) org_to(seg, &address, fill);
  demand_empty_rest_of_line();
}

// The alignment is a power of two given as its exponent, and max is the limit on padding, 0 when
// the directive gave none. A null fill means the section's default: no-op instructions in code,
// zeros elsewhere.
void align_to(int log2, const unsigned char* fill, int length, unsigned max) {
  if (now_seg == &zel_abs_section && fill && length == 1 && fill[0]) {
    report_warning("ignoring fill value in absolute section");
    fill = nullptr;
  }
  if (log2 && !need_pass_2) {
    // An explicit single 0x90 in code is also treated as a request for no-ops, unless the -n
    // option turned code alignment off; then it is stored as an ordinary fill byte.
    if (section_is_code(now_seg) && !fill) frag_align_nops(log2, max);
    else if (section_is_code(now_seg) && fill && length == 1 && fill[0] == 0x90 && tc_code_alignment_enabled())
      frag_align_nops(log2, max);
    else if (!fill) frag_align_fill(log2, 0, max);
    else if (length == 1) frag_align_fill(log2, fill[0], max);
    else frag_align_with_pattern(log2, fill, static_cast<uint32_t>(length), max);
  }
  // Done even when no padding was made, so the section's own alignment covers what was asked for
  // inside it.
  section_note_alignment(now_seg, log2);
}

// With bytes set the operand is a byte count, otherwise it is already the exponent. A code of 0 or
// -1 takes a one-byte fill, and -2 to -4 a pattern of that many bytes; a negative code also warns
// when the fill is missing.
void s_align(int code, int bytes) {
  ixo::mri_comment_scope comment;
  uint32_t align = 0;
  if (!is_end_of_statement(*input_pointer)) {
    align = static_cast<uint32_t>(absolute_expression());
    skip_blank();
  }
  // Zero is kept out because __builtin_ctz is undefined for it. 16 becomes 4; 24 is an error and
  // carries on as 3, its largest power-of-two factor.
  if (bytes && align) {
    uint32_t n = static_cast<uint32_t>(__builtin_ctz(align));
    if ((align & (align - 1)) != 0) report_error("alignment not a power of 2");
    align = n;
  }
  if (align > 31) {
    report_warning("alignment too large: %u assumed", 31u);
    align = 31;
  }
  bool have_fill = false;
  int32_t fill = 0;
  uint32_t max = 0;
  if (*input_pointer == ',') {
    ++input_pointer;
    skip_blank();
    // The fill may be left empty to reach the third operand: ".p2align 4,,10" has no fill and a
    // limit of 10, so code still gets no-ops.
    if (*input_pointer != ',') {
      fill = absolute_expression();
      have_fill = true;
      skip_blank();
    }
    if (*input_pointer == ',') {
      ++input_pointer;
      max = static_cast<uint32_t>(absolute_expression());
    }
  }
  if (!have_fill) {
    if (code < 0) report_warning("expected fill pattern missing");
    align_to(static_cast<int>(align), nullptr, 0, max);
  } else if (code == 0 || code == -1) {
    unsigned char b = static_cast<unsigned char>(fill);
    align_to(static_cast<int>(align), &b, 1, max);
  } else {
    unsigned char pattern[4];
    int len = -code;
    store_le(pattern, static_cast<uint32_t>(fill), static_cast<unsigned>(len));
    align_to(static_cast<int>(align), pattern, len, max);
  }
  demand_empty_rest_of_line();
}

void s_p2align(int code) { s_align(code, 0); }
// On this target .align is mapped here too, so its operand counts bytes.
void s_balign(int code) { s_align(code, 1); }

// The directories of the include path are tried in order before the name as written, which is kept
// when none has the file. Opening is just a test for existence here.
void s_include(int) {
  int length;
  char* name = string_copy_operand(&length);
  if (!name) return;
  // The line is finished before the input switches to the included file.
  demand_empty_rest_of_line();
  std::string path = name;
  for (const std::string& dir : include_path()) {
    std::string candidate = dir + "/" + name;
    if (FILE* f = fopen(candidate.c_str(), "r")) {
      fclose(f);
      path = candidate;
      break;
    }
  }
  dependency_register(path.c_str());
  // The path is copied into the notes because the local string is gone when this returns.
  include_file_here(notes_strdup(path));
}

void s_incbin(int) {
  skip_blank();
  int length;
  char* name = string_copy_operand(&length);
  if (!name) return;
  int64_t skip = 0, count = -1;
  bool have_count = false;
  skip_blank();
  if (*input_pointer == ',') {
    ++input_pointer;
    expr_rec e;
    skip = absolute_expression_into(&e);
    skip_blank();
    if (*input_pointer == ',') {
      ++input_pointer;
      count = absolute_expression_into(&e);
      have_count = true;
      if (count == 0) report_warning(".incbin count zero, ignoring `%s'", name);
    }
  }
  demand_empty_rest_of_line();
  if (have_count && count == 0) return;
  std::string path = name;
  // Unlike .include, the name as written is tried first and the include path after it.
  FILE* f = fopen(name, "rb");
  for (size_t i = 0; !f && i < include_path().size(); ++i) {
    path = include_path()[i] + "/" + name;
    f = fopen(path.c_str(), "rb");
  }
  if (!f) {
    report_error("file not found: %s", name);
    return;
  }
  dependency_register(path.c_str());
  if (fseeko(f, 0, SEEK_END) != 0) {
    report_error("seek to end of .incbin file failed `%s'", path.c_str());
    fclose(f);
    return;
  }
  int64_t file_size = ftello(f);
  // Without a count the rest of the file is taken: 100 bytes with a skip of 20 gives 80. A skip
  // past the end makes this negative, which the next test rejects.
  if (!have_count) count = file_size - skip;
  // The count is compared with what remains after the skip, rather than adding the two, so huge
  // operands cannot overflow the sum.
  if (skip < 0 || count < 0 || file_size < 0 || skip > file_size || count > file_size - skip) {
    report_error("skip (%" PRId64 ") or count (%" PRId64 ") invalid for file size (%" PRId64 ")", skip, count,
                 file_size);
    fclose(f);
    return;
  }
  if (fseeko(f, skip, SEEK_SET) != 0) {
    report_error("could not skip to %" PRId64 " in file `%s'", skip, path.c_str());
    fclose(f);
    return;
  }
  uint8_t* p = frag_reserve(static_cast<uint32_t>(count));
  size_t got = fread(p, 1, static_cast<size_t>(count), f);
  if (static_cast<int64_t>(got) != count) {
    // Space for the whole count is already reserved, so after a short read the remainder is zeroed
    // to keep the contents defined.
    memset(p + got, 0, static_cast<size_t>(count) - got);
    report_warning("truncated file `%s', %" PRId64 " of %" PRId64 " bytes read", path.c_str(),
                   static_cast<int64_t>(got), count);
  }
  fclose(f);
}
