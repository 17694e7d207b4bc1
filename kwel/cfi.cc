/*
 * Turns call-frame directives into frame tables. The handlers append instructions to the open FDE,
 * putting in an advance whenever the output position has moved since the last label; the tables
 * are written at the end by cfi_finish, which runs write_frames once for each requested section.
 * write_frames copies the initial instructions of an FDE into a CIE and reuses it for later FDEs
 * that match. Advances whose distance is not yet known become frags, which cfi_frag_size must size
 * before cfi_convert_frag fills them in.
 */
#include "kwel/cfi.h"

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "kwel/cfi_watch.h"
#include "kwel/config/i386_modes.h"
#include "kwel/config/i386_tables.h"
#include "kwel/config/obj_elf.h"
#include "kwel/directives.h"
#include "kwel/emit.h"
#include "kwel/frags.h"
#include "kwel/leb128.h"
#include "kwel/messages.h"
#include "kwel/symbols.h"
#include "support/safe_ctype.h"
#include "zel/zel.h"

namespace {

// DW_CFA opcodes.
enum : int {
  DW_CFA_advance_loc = 0x40, DW_CFA_offset = 0x80, DW_CFA_restore = 0xc0, DW_CFA_nop = 0, DW_CFA_advance_loc1 = 2,
  DW_CFA_advance_loc2 = 3, DW_CFA_advance_loc4 = 4, DW_CFA_offset_extended = 5, DW_CFA_restore_extended = 6,
  DW_CFA_undefined = 7, DW_CFA_same_value = 8, DW_CFA_register = 9, DW_CFA_remember_state = 10,
  DW_CFA_restore_state = 11, DW_CFA_def_cfa = 12, DW_CFA_def_cfa_register = 13, DW_CFA_def_cfa_offset = 14,
  DW_CFA_offset_extended_sf = 0x11, DW_CFA_def_cfa_sf = 0x12, DW_CFA_def_cfa_offset_sf = 0x13,
  // CFI_ESCAPE is too large for a one-byte opcode, so it cannot clash with one; it marks raw bytes
  // given by the user.
  DW_CFA_window_save = 45, CFI_ESCAPE = 259,
};

// The i386 target's constants.
constexpr int kCodeAlignment = 1;
// Save offsets are stored divided by this, so a save at CFA-8 becomes the small positive number 2.
constexpr int kDataAlignment = -4;
constexpr unsigned kReturnColumn = 8;
constexpr unsigned kStackPointer = 4;
constexpr int kOmitted = 255;

// Which fields count depends on `kind`: advances use from and to, escapes use bytes. The offset is
// kept in plain bytes until output_insn scales it.
struct frame_insn {
  int kind;
  unsigned reg, reg2;
  int32_t offset;
  asm_symbol* from;
  asm_symbol* to;
  std::vector<expr_rec> bytes;
};

// `end` stays null while the procedure is open, which is how cfi_finish finds one that was not
// closed. An encoding of 255 means that the personality or LSDA is absent.
struct frame_fde {
  asm_symbol* start = nullptr;
  asm_symbol* end = nullptr;
  std::vector<frame_insn> insns;
  int personality_encoding = kOmitted;
  int lsda_encoding = kOmitted;
  expr_rec personality{};
  expr_rec lsda{};
  unsigned return_column = kReturnColumn;
  bool signal_frame = false;
};

// Holds what FDEs must agree on to share it, and the symbol they point back to. The LSDA's value
// is left out because each FDE carries its own.
struct frame_cie {
  asm_symbol* start;
  unsigned return_column;
  bool signal_frame;
  int personality_encoding, lsda_encoding;
  expr_rec personality;
  std::vector<frame_insn> insns;
};

// The FDEs are held through pointers, so open_fde stays valid when the vector grows.
std::vector<std::unique_ptr<frame_fde>> fdes;
// The sections .cfi_sections asks for: .eh_frame (the default) and .debug_frame.
bool want_eh_frame = true;
bool want_debug_frame = false;
frame_fde* open_fde = nullptr;
asm_symbol* last_label = nullptr;
// The CFA offset as of the latest directive; .cfi_adjust_cfa_offset and .cfi_rel_offset are
// computed from it.
int32_t cfa_offset = 0;
std::vector<int32_t> cfa_stack;

bool require_open() {
  if (!open_fde) {
    report_error("CFI instruction used without previous .cfi_startproc");
    ignore_rest_of_line();
    return false;
  }
  return true;
}

// Adds an instruction, after an advance from the last label when the location moved.
frame_insn& add_insn(int kind) {
  bool moved = !last_label || last_label->sy_frag != frag_now ||
               static_cast<uint32_t>(last_label->value.add_number) != frag_current_offset();
  if (moved) {
    asm_symbol* here = symbol_temp_here();
    frame_insn adv{};
    adv.kind = DW_CFA_advance_loc;
    adv.from = last_label;
    adv.to = here;
    open_fde->insns.push_back(adv);
    last_label = here;
  }
  frame_insn insn{};
  insn.kind = kind;
  open_fde->insns.push_back(insn);
  // The reference points into the insns vector and may dangle after the next add_insn, so callers
  // fill in one instruction before adding another.
  return open_fde->insns.back();
}

// Takes a register name, with or without `%`, or a number. input_pointer moves past a name only
// once the lookup succeeds; otherwise the same text is parsed as an expression. A bad operand is
// reported and yields 0.
unsigned parse_register() {
  skip_blank();
  char* p = input_pointer;
  if (*p == '%') ++p;
  if (ISALPHA(*p) || *p == '_') {
    std::string name;
    while (ISALNUM(*p) || *p == '_') name += static_cast<char>(TOLOWER(*p++));
    if (name == "st" && *p == '(' && ISDIGIT(p[1]) && p[2] == ')') {
      name += std::string(p, p + 3);
      p += 3;
    }
    int number = dwarf_register_number(name.c_str(), i386_code_mode == CODE_64BIT);
    if (number >= 0) {
      input_pointer = p;
      return static_cast<unsigned>(number);
    }
  }
  expr_rec e;
  expression_and_evaluate(&e);
  if (e.op == op_constant || e.op == op_register) return static_cast<unsigned>(e.add_number);
  report_error("bad register expression");
  return 0;
}

bool separator() {
  skip_blank();
  if (*input_pointer != ',') {
    report_error("missing separator");
    ignore_rest_of_line();
    return false;
  }
  ++input_pointer;
  return true;
}

void check_save_offset(int32_t offset) {
  // The scaled offset must be whole: -6 is reported, since -6 / -4 would lose the remainder.
  if (offset % -kDataAlignment != 0) report_error("register save offset not a multiple of %u", -kDataAlignment);
}

void s_cfi_startproc(int) {
  if (open_fde) {
    report_error("previous CFI entry not closed (missing .cfi_endproc)");
    ignore_rest_of_line();
    return;
  }
  fdes.push_back(std::make_unique<frame_fde>());
  open_fde = fdes.back().get();
  open_fde->start = symbol_temp_here();
  last_label = open_fde->start;
  cfa_offset = 0;
  cfa_stack.clear();
  skip_blank();
  bool simple = false;
  if (strncmp(input_pointer, "simple", 6) == 0 && !is_part_of_name(input_pointer[6])) {
    simple = true;
    input_pointer += 6;
  }
  // Unless `simple` is given, the frame starts in the state right after a call: the CFA is
  // register 4 plus 4, and column 8 is saved at CFA-4. Nothing has been emitted since `start`, so
  // no advance precedes these and they can go into the CIE.
  if (!simple) {
    frame_insn& d = add_insn(DW_CFA_def_cfa);
    d.reg = kStackPointer;
    d.offset = -kDataAlignment;
    cfa_offset = -kDataAlignment;
    frame_insn& o = add_insn(DW_CFA_offset);
    o.reg = kReturnColumn;
    o.offset = kDataAlignment;
  }
  demand_empty_rest_of_line();
}

void s_cfi_endproc(int) {
  if (!open_fde) {
    report_error(".cfi_endproc without corresponding .cfi_startproc");
    ignore_rest_of_line();
    return;
  }
  open_fde->end = symbol_temp_here();
  open_fde = nullptr;
  demand_empty_rest_of_line();
}

// A negative kind is the relative form of that opcode. Where a comma can be missing, the operands
// are parsed before add_insn, so a rejected line adds no instruction.
void s_cfi_directive(int kind) {
  if (!require_open()) return;
  switch (kind) {
    case DW_CFA_def_cfa: {
      unsigned reg = parse_register();
      if (!separator()) return;
      int32_t off = absolute_expression();
      frame_insn& i = add_insn(kind);
      i.reg = reg;
      i.offset = off;
      cfa_offset = off;
      break;
    }
    case DW_CFA_def_cfa_register:
    case DW_CFA_same_value: {
      unsigned reg = parse_register();
      add_insn(kind).reg = reg;
      break;
    }
    case DW_CFA_def_cfa_offset: {
      int32_t off = absolute_expression();
      add_insn(kind).offset = off;
      cfa_offset = off;
      break;
    }
    case -DW_CFA_def_cfa_offset: {
      int32_t delta = absolute_expression();
      // The change is recorded as an absolute offset: after the default start cfa_offset is 4, so
      // an adjustment of 4 records def_cfa_offset 8.
      cfa_offset += delta;
      add_insn(DW_CFA_def_cfa_offset).offset = cfa_offset;
      break;
    }
    case DW_CFA_offset:
    case -DW_CFA_offset: {
      unsigned reg = parse_register();
      if (!separator()) return;
      int32_t off = absolute_expression();
      // The operand counts from the CFA register, so the CFA offset is taken off: with cfa_offset
      // 8, an operand of 0 is stored as -8.
      if (kind < 0) off -= cfa_offset;
      check_save_offset(off);
      frame_insn& i = add_insn(DW_CFA_offset);
      i.reg = reg;
      i.offset = off;
      break;
    }
    case DW_CFA_register: {
      unsigned r1 = parse_register();
      if (!separator()) return;
      unsigned r2 = parse_register();
      frame_insn& i = add_insn(kind);
      i.reg = r1;
      i.reg2 = r2;
      break;
    }
    case DW_CFA_restore:
    case DW_CFA_undefined:
      for (;;) {
        unsigned reg = parse_register();
        add_insn(kind).reg = reg;
        skip_blank();
        if (*input_pointer != ',') break;
        ++input_pointer;
      }
      break;
    case DW_CFA_remember_state:
      add_insn(kind);
      // A copy of the CFA offset is kept beside the instruction, so that relative directives are
      // right again after the matching restore.
      cfa_stack.push_back(cfa_offset);
      break;
    case DW_CFA_restore_state:
      add_insn(kind);
      if (cfa_stack.empty()) {
        report_error("CFI state restore without previous remember");
      } else {
        cfa_offset = cfa_stack.back();
        cfa_stack.pop_back();
      }
      break;
    case DW_CFA_window_save: add_insn(kind); break;
    case CFI_ESCAPE: {
      frame_insn& i = add_insn(kind);
      do {
        expr_rec e;
        expression(&e);
        i.bytes.push_back(e);
        skip_blank();
      } while (*input_pointer++ == ',');
      // The loop steps over the character after each expression, comma or not, so the last one is
      // put back for the end-of-line check.
      --input_pointer;
      break;
    }
    // 1000 and 1001 are not opcodes: they set fields of the FDE that write_frames carries into its
    // CIE, so their place within the procedure does not matter.
    case 1000:
      open_fde->return_column = parse_register();
      break;
    case 1001:
      open_fde->signal_frame = true;
      break;
    default: kwel_abort();
  }
  demand_empty_rest_of_line();
}

void s_cfi_personality_lsda(int is_lsda) {
  if (!require_open()) return;
  const char* what = is_lsda ? ".cfi_lsda" : ".cfi_personality";
  int32_t enc = absolute_expression();
  int& field = is_lsda ? open_fde->lsda_encoding : open_fde->personality_encoding;
  expr_rec& value = is_lsda ? open_fde->lsda : open_fde->personality;
  // This comes before the encoding test, which would refuse 255 because 255 & 0x70 is 0x70.
  if (enc == kOmitted) {
    field = kOmitted;
    demand_empty_rest_of_line();
    return;
  }
  // Accepts absolute or pc-relative values of a size that encoding_size knows. For 0x1b the 0x70
  // bits give 0x10 and the low three bits give 3, so it passes.
  if ((enc & ~0xff) || ((enc & 0x70) != 0 && (enc & 0x70) != 0x10) || (enc & 7) == 1 || (enc & 7) > 4) {
    report_error("invalid or unsupported encoding in %s", what);
    ignore_rest_of_line();
    return;
  }
  if (*input_pointer != ',') {
    report_error("%s requires encoding and symbol arguments", what);
    ignore_rest_of_line();
    return;
  }
  ++input_pointer;
  expr_rec e;
  expression_and_evaluate(&e);
  // out_pcrel subtracts the current place from a symbol but not from a plain number, so a number
  // is accepted only with an absolute encoding.
  if (e.op != op_symbol && !(e.op == op_constant && (enc & 0x70) != 0x10)) {
    report_error("wrong second argument to %s", what);
    field = kOmitted;
    ignore_rest_of_line();
    return;
  }
  field = enc;
  value = e;
  demand_empty_rest_of_line();
}

unsigned encoding_size(int enc) {
  if (enc == kOmitted) return 0;
  switch (enc & 7) {
    case 0: return 4;
    case 2: return 2;
    case 3: return 4;
    case 4: return 8;
    default: kwel_abort();
  }
}


// b - a, folded when both lie in one section at a known distance.
expr_rec difference(asm_symbol* b, asm_symbol* a) {
  expr_rec e = symbol_difference(b, a);
  int32_t off;
  if (section_is_normal(symbol_section_of(a)) && symbol_section_of(a) == symbol_section_of(b) &&
      frag_distance_known(b->sy_frag, a->sy_frag, &off) && a->value.op == op_constant && b->value.op == op_constant) {
    e = expr_rec{};
    e.op = op_constant;
    e.add_number = b->value.add_number - a->value.add_number - off;
  }
  return e;
}


// A 4-byte length from after the field to `end` (defined later).
asm_symbol* out_length(asm_symbol* end) {
  // This symbol marks the start of the next field, and output_fde measures the .eh_frame CIE
  // pointer from there.
  asm_symbol* after = symbol_temp_make();
  out_expr(symbol_difference(end, after), 4);
  symbol_set_here(after);
  return after;
}

// A pc-relative pointer: the value minus the place it is written at.
void out_pcrel(const expr_rec& value, unsigned size) {
  // The label must be made before the bytes are written, so that the difference counts from the
  // first byte of the pointer.
  asm_symbol* here = symbol_temp_here();
  expr_rec e = value;
  if (e.op == op_symbol) {
    e.op = op_subtract;
    e.op_symbol = here;
  }
  out_expr(e, size);
}

void output_insn(const frame_insn& i) {
  switch (i.kind) {
    case DW_CFA_advance_loc: {
      expr_rec d = difference(i.to, i.from);
      if (d.op == op_constant) {
        uint32_t delta = static_cast<uint32_t>(d.add_number);
        // A distance below 64 fits in the low six bits of the opcode: 20 gives 0x54. 100 gives the
        // bytes 2, 100, and 300 gives 3, 0x2c, 1, low byte first.
        if (delta < 64) out_byte(DW_CFA_advance_loc | delta);
        else if (delta < 256) out_byte(DW_CFA_advance_loc1), out_byte(static_cast<int>(delta));
        else if (delta <= 0xffff) {
          out_byte(DW_CFA_advance_loc2);
          uint8_t* p = frag_reserve(2);
          p[0] = static_cast<uint8_t>(delta), p[1] = static_cast<uint8_t>(delta >> 8);
        } else {
          out_byte(DW_CFA_advance_loc4);
          uint8_t* p = frag_reserve(4);
          for (int k = 0; k < 4; ++k) p[k] = static_cast<uint8_t>(delta >> (8 * k));
        }
        break;
      }
      // The distance is known after relaxation: an advance frag.
      uint8_t* opcode = frag_reserve(1);
      *opcode = 0;
      // The frag's subtype holds the code alignment above its low three bits, which cfi_frag_size
      // fills with the operand size. Four bytes of room cover the longest form.
      int32_t where = static_cast<int32_t>(opcode - frag_now->literal());
      frag_close_variable(frag_cfa, 4, 0, kCodeAlignment << 3, expr_to_symbol(&d), where, opcode);
      break;
    }
    case DW_CFA_offset: {
      // An offset of -8 for register 5 factors to 2 and gives the bytes 0x85, 2. A positive offset
      // factors to a negative number, which needs the signed opcode.
      int32_t factored = i.offset / kDataAlignment;
      if (factored < 0) {
        out_byte(DW_CFA_offset_extended_sf);
        out_uleb(i.reg);
        out_sleb(factored);
      } else {
        if (i.reg <= 63) out_byte(DW_CFA_offset | static_cast<int>(i.reg));
        else out_byte(DW_CFA_offset_extended), out_uleb(i.reg);
        out_uleb(static_cast<uint32_t>(factored));
      }
      break;
    }
    case DW_CFA_def_cfa:
      // The plain form stores the offset unscaled, while the signed one stores it divided by the
      // data alignment, so -8 is written as 2.
      if (i.offset < 0) {
        out_byte(DW_CFA_def_cfa_sf);
        out_uleb(i.reg);
        out_sleb(i.offset / kDataAlignment);
      } else {
        out_byte(DW_CFA_def_cfa);
        out_uleb(i.reg);
        out_uleb(static_cast<uint32_t>(i.offset));
      }
      break;
    case DW_CFA_def_cfa_offset:
      if (i.offset < 0) out_byte(DW_CFA_def_cfa_offset_sf), out_sleb(i.offset / kDataAlignment);
      else out_byte(DW_CFA_def_cfa_offset), out_uleb(static_cast<uint32_t>(i.offset));
      break;
    case DW_CFA_def_cfa_register:
    case DW_CFA_undefined:
    case DW_CFA_same_value:
      out_byte(i.kind);
      out_uleb(i.reg);
      break;
    case DW_CFA_register:
      out_byte(i.kind);
      out_uleb(i.reg);
      out_uleb(i.reg2);
      break;
    case DW_CFA_restore:
      if (i.reg <= 63) out_byte(DW_CFA_restore | static_cast<int>(i.reg));
      else out_byte(DW_CFA_restore_extended), out_uleb(i.reg);
      break;
    case DW_CFA_remember_state:
    case DW_CFA_restore_state:
    case DW_CFA_window_save: out_byte(i.kind); break;
    case CFI_ESCAPE:
      for (const expr_rec& e : i.bytes) out_expr(e, 1);
      break;
    default: kwel_abort();
  }
}

// Tells where the initial instructions stop. An advance depends on the procedure's own code, and
// same_insn does not compare escape bytes, so neither can be shared through a CIE.
bool ends_cie(const frame_insn& i) {
  return i.kind == DW_CFA_advance_loc || i.kind == DW_CFA_remember_state || i.kind == CFI_ESCAPE;
}

bool same_insn(const frame_insn& a, const frame_insn& b) {
  if (a.kind != b.kind || ends_cie(a)) return false;
  switch (a.kind) {
    case DW_CFA_def_cfa:
    case DW_CFA_offset: return a.reg == b.reg && a.offset == b.offset;
    case DW_CFA_register: return a.reg == b.reg && a.reg2 == b.reg2;
    case DW_CFA_def_cfa_offset: return a.offset == b.offset;
    case DW_CFA_def_cfa_register:
    case DW_CFA_restore:
    case DW_CFA_undefined:
    case DW_CFA_same_value: return a.reg == b.reg;
    default: return true;
  }
}

void align_with_nops(int log2) { frag_align_fill(log2, DW_CFA_nop, 0); }

// A CIE of .eh_frame, or with `debug_frame` one of .debug_frame: id 0xffffffff, version
// 1, no augmentation (personality and LSDA belong to .eh_frame only).
void output_cie(const frame_cie& c, bool debug_frame) {
  symbol_set_here(c.start);
  asm_symbol* end = symbol_temp_make();
  out_length(end);
  for (int k = 0; k < 4; ++k) out_byte(debug_frame ? 0xff : 0);  // CIE id
  out_byte(1);
  if (debug_frame) {
    out_byte(0);
    out_uleb(kCodeAlignment);
    out_sleb(kDataAlignment);
    out_byte(static_cast<int>(c.return_column));
    for (const frame_insn& i : c.insns) output_insn(i);
    align_with_nops(2);
    symbol_set_here(end);
    return;
  }
  // The letters after z announce the data items that follow the length, so the items below must
  // keep this order: personality, LSDA encoding, pointer encoding. S has no data.
  std::string aug = "z";
  if (c.personality_encoding != kOmitted) aug += 'P';
  if (c.lsda_encoding != kOmitted) aug += 'L';
  aug += 'R';
  if (c.signal_frame) aug += 'S';
  for (char ch : aug) out_byte(ch);
  out_byte(0);
  out_uleb(kCodeAlignment);
  out_sleb(kDataAlignment);
  out_byte(static_cast<int>(c.return_column));
  // One byte for the pointer encoding, one for the LSDA encoding, and one plus the pointer size
  // for the personality. With an LSDA and a 4-byte personality this is 1 + 1 + 5 = 7.
  uint32_t aug_len = 1 + (c.lsda_encoding != kOmitted ? 1 : 0) +
                     (c.personality_encoding != kOmitted ? 1 + encoding_size(c.personality_encoding) : 0);
  out_uleb(aug_len);
  if (c.personality_encoding != kOmitted) {
    out_byte(c.personality_encoding);
    if ((c.personality_encoding & 0x70) == 0x10) out_pcrel(c.personality, encoding_size(c.personality_encoding));
    else out_expr(c.personality, encoding_size(c.personality_encoding));
  }
  if (c.lsda_encoding != kOmitted) out_byte(c.lsda_encoding);
  // Declares the FDE addresses pc-relative and 4 bytes wide, which output_fde must match when it
  // writes the start address.
  out_byte(0x1b);
  for (const frame_insn& i : c.insns) output_insn(i);
  // The padding comes before `end`, so it counts in the entry's length.
  align_with_nops(2);
  symbol_set_here(end);
}

// An FDE; in .debug_frame the CIE pointer is the CIE's offset in the section and the
// initial location an absolute address, with no augmentation data.
void output_fde(const frame_fde& f, const frame_cie& c, size_t first, int align, bool debug_frame) {
  asm_symbol* end = symbol_temp_make();
  asm_symbol* after = out_length(end);
  expr_rec start{};
  start.op = op_symbol;
  start.add_symbol = f.start;
  if (debug_frame) {
    out_expr(symbol_expression(c.start), 4);
    out_expr(start, 4);
    out_expr(difference(f.end, f.start), 4);
    for (size_t k = first; k < f.insns.size(); ++k) output_insn(f.insns[k]);
    align_with_nops(align);
    symbol_set_here(end);
    return;
  }
  // In .eh_frame the CIE pointer is the distance back from this field to the CIE's start.
  out_expr(difference(after, c.start), 4);
  out_pcrel(start, 4);
  out_expr(difference(f.end, f.start), 4);
  // The LSDA pointer is the only augmentation data, so its size is the length, 0 when there is
  // none.
  out_uleb(encoding_size(f.lsda_encoding));
  if (f.lsda_encoding != kOmitted) {
    if ((f.lsda_encoding & 0x70) == 0x10) out_pcrel(f.lsda, encoding_size(f.lsda_encoding));
    else out_expr(f.lsda, encoding_size(f.lsda_encoding));
  }
  for (size_t k = first; k < f.insns.size(); ++k) output_insn(f.insns[k]);
  align_with_nops(align);
  symbol_set_here(end);
}

bool same_expression(const expr_rec& a, const expr_rec& b) {
  if (a.op != b.op) return false;
  if (a.op == op_constant) return a.add_number == b.add_number && a.is_unsigned == b.is_unsigned;
  return a.add_symbol == b.add_symbol && a.add_number == b.add_number;
}


// Writes every FDE, and the CIEs they share, into the current section.
void write_frames(bool debug_frame) {
  std::vector<frame_cie> cies;
  for (size_t n = 0; n < fdes.size(); ++n) {
    frame_fde& f = *fdes[n];
    const frame_cie* chosen = nullptr;
    size_t first = 0;
    for (auto it = cies.rbegin(); it != cies.rend() && !chosen; ++it) {
      const frame_cie& c = *it;
      if (c.return_column != f.return_column || c.signal_frame != f.signal_frame ||
          c.personality_encoding != f.personality_encoding || c.lsda_encoding != f.lsda_encoding)
        continue;
      if (c.personality_encoding != kOmitted && !same_expression(c.personality, f.personality)) continue;
      // Sharing needs the CIE's instructions to be the FDE's whole initial run. With a CIE of
      // def_cfa and offset, an FDE that goes on with an advance matches at k = 2; one that goes on
      // with def_cfa_offset does not.
      size_t k = 0;
      bool ok = true;
      for (; k < c.insns.size(); ++k)
        if (k >= f.insns.size() || !same_insn(c.insns[k], f.insns[k])) ok = false;
      if (!ok) continue;
      if (k < f.insns.size() && !ends_cie(f.insns[k])) continue;
      chosen = &c;
      first = k;
    }
    if (!chosen) {
      frame_cie c{};
      c.start = symbol_temp_make();
      c.return_column = f.return_column;
      c.signal_frame = f.signal_frame;
      c.personality_encoding = f.personality_encoding;
      c.lsda_encoding = f.lsda_encoding;
      c.personality = f.personality;
      size_t k = 0;
      while (k < f.insns.size() && !ends_cie(f.insns[k])) c.insns.push_back(f.insns[k++]);
      output_cie(c, debug_frame);
      cies.push_back(c);
      // The pointer is taken after push_back, which may move earlier entries, and is used before
      // the next one is added.
      chosen = &cies.back();
      first = k;
    }
    output_fde(f, *chosen, first, 2, debug_frame);
  }
}

// The list replaces the default, so naming just .debug_frame turns .eh_frame off. A bad name
// leaves both settings as they were.
void s_cfi_sections(int) {
  bool eh = false, debug = false;
  for (;;) {
    skip_blank();
    const char* start = input_pointer;
    while (is_part_of_name(*input_pointer)) ++input_pointer;
    std::string name(start, static_cast<size_t>(input_pointer - start));
    if (name == ".eh_frame") eh = true;
    else if (name == ".debug_frame") debug = true;
    else {
      report_error("bad .cfi_sections directive");
      ignore_rest_of_line();
      return;
    }
    skip_blank();
    if (*input_pointer != ',') break;
    ++input_pointer;
  }
  want_eh_frame = eh;
  want_debug_frame = debug;
  demand_empty_rest_of_line();
}

}  // namespace

void cfi_finish() {
  if (fdes.empty()) return;
  for (auto& f : fdes)
    if (!f->end) {
      report_error("open CFI at the end of file; missing .cfi_endproc directive");
      // An empty range lets the FDE be written without a null symbol.
      f->end = f->start;
    }
  zel_section* old = now_seg;
  int32_t old_sub = now_subseg;
  // While off, the watcher does not touch any data, so the frames written here are not taken for
  // hand-written ones.
  cfi_watch_enable(false);
  if (want_eh_frame) {
    zel_section* eh = subsection_enter(".eh_frame", 0);
    zel_set_section_flags(stdoutput, eh, SEC_ALLOC | SEC_LOAD | SEC_READONLY | SEC_DATA | SEC_RELOC);
    section_note_alignment(eh, 2);
    write_frames(false);
  }
  if (want_debug_frame) {
    zel_section* debug = subsection_enter(".debug_frame", 0);
    zel_set_section_flags(stdoutput, debug, SEC_READONLY | SEC_DEBUGGING | SEC_RELOC);
    write_frames(true);
  }
  cfi_watch_enable(true);
  subsection_switch(old, old_sub);
}

// Picks the operand size for the current distance and keeps it in the subtype's low three bits; 0
// means the distance fits in the opcode. With code alignment 1 and a distance of 100, the subtype
// goes from 8 to 9. A code alignment of 0 rules out the packed form.
uint32_t cfi_frag_size(frag* f) {
  uint32_t d = resolve_symbol_value(f->symbol);
  uint32_t ca = f->subtype >> 3;
  uint32_t size;
  if (ca > 0 && d % ca == 0 && d / ca < 64) size = 0;
  else if (d < 256) size = 1;
  else if (d < 65536) size = 2;
  else size = 4;
  f->subtype = (f->subtype & ~7u) | size;
  return size;
}

// Uses the size last chosen by cfi_frag_size, and the asserts stop the run if the distance no
// longer fits. The opcode byte was written before the variable part, so it is reached through its
// own pointer.
void cfi_convert_frag(frag* f) {
  uint32_t d = resolve_symbol_value(f->symbol);
  uint32_t ca = f->subtype >> 3;
  uint32_t size = f->subtype & 7;
  uint8_t* op = f->opcode;
  uint8_t* p = f->literal() + f->fixed_size;
  switch (size) {
    case 0:
      kwel_assert(ca > 0 && d % ca == 0 && d / ca < 64);
      *op = static_cast<uint8_t>(DW_CFA_advance_loc | (d / ca));
      break;
    case 1:
      kwel_assert(d < 256);
      *op = DW_CFA_advance_loc1;
      p[0] = static_cast<uint8_t>(d);
      break;
    case 2:
      kwel_assert(d < 65536);
      *op = DW_CFA_advance_loc2;
      p[0] = static_cast<uint8_t>(d), p[1] = static_cast<uint8_t>(d >> 8);
      break;
    default:
      *op = DW_CFA_advance_loc4;
      for (int k = 0; k < 4; ++k) p[k] = static_cast<uint8_t>(d >> (8 * k));
      break;
  }
  f->fixed_size += size;
  frag_make_fill(f);
  f->symbol = nullptr;
}

const directive_entry cfi_directive_table[] = {
    {"cfi_startproc", s_cfi_startproc, 0},
    {"cfi_endproc", s_cfi_endproc, 0},
    {"cfi_def_cfa", s_cfi_directive, DW_CFA_def_cfa},
    {"cfi_def_cfa_register", s_cfi_directive, DW_CFA_def_cfa_register},
    {"cfi_def_cfa_offset", s_cfi_directive, DW_CFA_def_cfa_offset},
    {"cfi_adjust_cfa_offset", s_cfi_directive, -DW_CFA_def_cfa_offset},
    {"cfi_offset", s_cfi_directive, DW_CFA_offset},
    {"cfi_rel_offset", s_cfi_directive, -DW_CFA_offset},
    {"cfi_register", s_cfi_directive, DW_CFA_register},
    {"cfi_return_column", s_cfi_directive, 1000},
    {"cfi_restore", s_cfi_directive, DW_CFA_restore},
    {"cfi_undefined", s_cfi_directive, DW_CFA_undefined},
    {"cfi_same_value", s_cfi_directive, DW_CFA_same_value},
    {"cfi_remember_state", s_cfi_directive, DW_CFA_remember_state},
    {"cfi_restore_state", s_cfi_directive, DW_CFA_restore_state},
    {"cfi_window_save", s_cfi_directive, DW_CFA_window_save},
    {"cfi_escape", s_cfi_directive, CFI_ESCAPE},
    {"cfi_signal_frame", s_cfi_directive, 1001},
    {"cfi_personality", s_cfi_personality_lsda, 0},
    {"cfi_lsda", s_cfi_personality_lsda, 1},
    {"cfi_sections", s_cfi_sections, 0},
    {nullptr, nullptr, 0},
};
