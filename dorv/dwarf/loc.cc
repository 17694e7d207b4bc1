// Reading, describing and testing the locations of DWARF symbols: a single expression
// or a location list, evaluated by the expression machine in a frame.
#include "dorv/dwarf/loc.h"

#include <algorithm>
#include <cstring>

#include "dorv/arch/registry.h"
#include "dorv/dwarf/call_sites.h"
#include "dorv/dwarf/dwarf2read.h"
#include "dorv/dwarf/expr.h"
#include "dorv/errors/errors.h"
#include "dorv/errors/exceptions.h"
#include "dorv/frame/frame.h"
#include "dorv/objfiles/objfiles.h"
#include "dorv/output/pager.h"
#include "dorv/target/memory.h"
#include "dorv/target/target.h"
#include "dorv/symtab/block.h"
#include "dorv/symtab/symtab.h"
#include "dorv/types/dorvtypes.h"
#include "dorv/output/ui_file.h"
#include "dorv/text/utils.h"
#include "dorv/value/findvar.h"
#include "dorv/value/regcache.h"
#include "dorv/value/valops.h"
#include "dorv/value/value.h"
#include "support/byte_reader.h"
#include "support/dwarf2_numbers.h"

namespace {

// What the evaluation callbacks get through their void pointer. The frame may be null: an
// expression that asks for nothing from a frame can still be evaluated.
struct location_eval_baton {
  frame_info* frame;
  objfile* objfile;
  // The variable being read, for messages.
  symbol* var;
};

int num_cooked_regs(dorvarch* arch) { return dorvarch_num_regs(arch) + dorvarch_num_pseudo_regs(arch); }

// The debugger's register for a DWARF register number of the expression.
int debugger_regnum(int dwarf_regnum) {
  dorvarch* arch = current_dorvarch;
  int regnum = dorvarch_dwarf2_reg_to_regnum(arch, dwarf_regnum);
  // The mapped number is used to read a register, so it must lie in the raw and pseudo register
  // range; here a bad one is an error, while locexpr_describe_location prints "?" instead.
  if (regnum < 0 || regnum >= num_cooked_regs(arch))
    error(_("Unable to access DWARF register number %d"), dwarf_regnum);
  return regnum;
}

// The check is made when a callback first wants the frame, not before evaluation, so a variable at
// a fixed address can be read with no frame selected.
frame_info* need_frame(location_eval_baton* baton) {
  if (baton->frame == nullptr) error(_("No frame selected."));
  return baton->frame;
}

// Reads the register as a data pointer of the frame's architecture, which turns its contents into
// an address the expression can compute with.
CORE_ADDR dwarf_expr_read_reg(void* baton, int dwarf_regnum) {
  auto* debaton = static_cast<location_eval_baton*>(baton);
  frame_info* frame = need_frame(debaton);
  return address_from_register(builtin_type(get_frame_arch(frame))->builtin_data_ptr, debugger_regnum(dwarf_regnum),
                               frame);
}

void dwarf_expr_read_mem(void*, unsigned char* buf, CORE_ADDR addr, size_t len) {
  read_memory(addr, buf, static_cast<int>(len));
}

// Finds the function that holds the frame's code address and hands back its frame-base expression
// unevaluated, pointing into that symbol's own data.
void dwarf_expr_frame_base(void* baton, const unsigned char** start, size_t* length) {
  auto* debaton = static_cast<location_eval_baton*>(baton);
  frame_info* frame = need_frame(debaton);
  symbol* framefunc = find_pc_function(get_frame_address_in_block(frame));
  // A frame base asked for outside any function.
  if (framefunc == nullptr)
    error(_("Could not find the frame base for \"%s\"."), SYMBOL_NATURAL_NAME(debaton->var));
  *start = nullptr;
  *length = 0;
  // The ops pointer tells which baton type aux_value points to, so it has to be tested before the
  // cast. A function with other ops leaves *start null and ends in the error below.
  if (framefunc->ops == &dwarf2_loclist_funcs) {
    *start = find_location_expression(static_cast<const loclist_baton*>(framefunc->aux_value), length,
                                      get_frame_address_in_block(frame));
  } else if (framefunc->ops == &dwarf2_locexpr_funcs) {
    const auto* symbaton = static_cast<const locexpr_baton*>(framefunc->aux_value);
    *start = symbaton->data;
    *length = symbaton->size;
  }
  // A location list without an entry for this pc also arrives here, with a null start.
  if (*start == nullptr || *length == 0)
    error(_("Could not find the frame base for \"%s\"."), SYMBOL_NATURAL_NAME(framefunc));
}

// The frame's canonical frame address: the stack address that identifies it, which every
// unwinder of this machine sets to the caller's stack pointer before the call.
CORE_ADDR dwarf_expr_frame_cfa(void* baton) { return get_frame_base(need_frame(static_cast<location_eval_baton*>(baton))); }

CORE_ADDR dwarf_expr_tls_address(void* baton, CORE_ADDR offset) {
  return target_translate_tls_address(static_cast<location_eval_baton*>(baton)->objfile, offset);
}

// Declared ahead because the callback table names this function, while the function itself needs
// the table to evaluate the caller's expression.
bool dwarf_expr_entry_value(void* baton, int dwarf_regnum, CORE_ADDR* value);

// The initialisers are positional, so their order has to follow the fields of
// dwarf_expr_callbacks; the thread-local callback comes before the CFA one.
const dwarf_expr_callbacks frame_callbacks = {dwarf_expr_read_reg,    dwarf_expr_read_mem,  dwarf_expr_frame_base,
                                              dwarf_expr_tls_address, dwarf_expr_frame_cfa, dwarf_expr_entry_value};

// How many entry values are being found inside one another: a call site's value may be
// an entry value of the caller in turn.
int entry_value_depth = 0;

// The value of the argument in DWARF_REGNUM at the call that made the baton's frame, by
// the caller's call site: its expression evaluated in the caller's frame.
bool dwarf_expr_entry_value(void* baton, int dwarf_regnum, CORE_ADDR* value) {
  auto* debaton = static_cast<location_eval_baton*>(baton);
  // Nesting stops at four: evaluations entered at depths 0 to 3 proceed, and one at depth 4
  // reports no value. This bounds the walk up a chain of callers, as in recursion.
  if (debaton->frame == nullptr || entry_value_depth >= 4) return false;
  frame_info* caller = get_prev_frame(debaton->frame);
  if (caller == nullptr) return false;
  const call_site_parameter* parameter = find_call_site_parameter(debaton->frame, caller, dwarf_regnum);
  if (parameter == nullptr) return false;
  // Only the frame changes: registers named by the call site's expression must be read in the
  // caller, where the argument was computed.
  location_eval_baton caller_baton = {caller, debaton->objfile, debaton->var};
  dwarf_expr_context_ptr ctx = make_dwarf_expr_context(&caller_baton, frame_callbacks);
  if (debaton->objfile != nullptr) ctx->addr_offset = text_offset(debaton->objfile);
  entry_value_depth++;
  bool ok = false;
  // An error during evaluation is caught and becomes "no value", and the depth is lowered again
  // afterwards.
  dorv_exception e = try_catch(RETURN_MASK_ERROR, [&] {
    dwarf_expr_eval(ctx.get(), parameter->value, parameter->size);
    // The result has to be one number, so pieces, implicit bytes, an unavailable result and an
    // empty stack are refused, with ok left false.
    if (ctx->unavailable || ctx->num_pieces > 0 || ctx->implicit_data != nullptr || ctx->stack_len == 0) return;
    // For a register location the stack top is a DWARF register number, not a value, so the
    // register is then read in the caller's frame.
    CORE_ADDR top = dwarf_expr_fetch(ctx.get(), 0);
    *value = ctx->in_reg ? dwarf_expr_read_reg(&caller_baton, static_cast<int>(top)) : top;
    ok = true;
  });
  entry_value_depth--;
  return e.reason >= 0 && ok;
}

value* optimized_out_value(symbol* var) {
  value* v = allocate_value(var->type);
  VALUE_LVAL(v) = not_lval;
  set_value_optimized_out(v, 1);
  return v;
}

// A value of VAR's type that lives nowhere, whose contents its maker fills in.
value* value_without_location(symbol* var) {
  value* v = allocate_value(var->type);
  VALUE_LVAL(v) = not_lval;
  // Marks the contents as already present, so that a later use does not try to fetch them over the
  // bytes the maker wrote.
  set_value_lazy(v, 0);
  return v;
}

// Fills SIZE bytes at DEST with those of SOURCE (SOURCE_SIZE bytes) from OFFSET on; the
// bytes past its end are 0.
void copy_part(unsigned char* dest, ULONGEST size, const unsigned char* source, ULONGEST source_size, ULONGEST offset) {
  memset(dest, 0, size);
  // With size 8, a 4-byte source and offset 2, two bytes are copied and six stay 0. The test comes
  // first because source_size - offset would wrap for an offset past the end.
  if (offset < source_size) memcpy(dest, source + offset, std::min<ULONGEST>(size, source_size - offset));
}

value* value_from_constant(symbol* var, CORE_ADDR constant, bool is_signed) {
  value* v = value_without_location(var);
  dwarf_expr_store_constant(value_contents_raw(v), static_cast<size_t>(TYPE_LENGTH(check_typedef(var->type))),
                            constant, is_signed);
  return v;
}

// A value made of the pieces in order; pieces past the end of the type, and the part of a
// register piece past the register, are cut off.
value* value_from_pieces(symbol* var, frame_info* frame, const dwarf_expr_context* ctx) {
  value* v = value_without_location(var);
  unsigned char* contents = value_contents_raw(v);
  ULONGEST total = TYPE_LENGTH(var->type);
  ULONGEST offset = 0;
  // The size of each piece is cut to the room left: for a 12-byte type, two 8-byte pieces fill 8
  // and then 4 bytes, and a third would not be looked at.
  for (int i = 0; i < ctx->num_pieces && offset < total; i++) {
    const dwarf_expr_piece& p = ctx->pieces[i];
    ULONGEST size = std::min<ULONGEST>(p.size, total - offset);
    if (p.data != nullptr) {
      // For a piece of literal bytes, p.value holds the number of bytes at p.data, not an address.
      copy_part(contents + offset, size, p.data, p.value, p.offset);
    } else if (p.is_value) {
      // The constant is laid out at full LONGEST width first, so that p.offset can select bytes
      // within it and copy_part can fill a larger piece with zeros.
      unsigned char constant[sizeof(LONGEST)];
      dwarf_expr_store_constant(constant, sizeof constant, p.value, p.value_signed != 0);
      copy_part(contents + offset, size, constant, sizeof constant, p.offset);
    } else if (p.in_reg) {
      // Checked here and not at the start, since pieces in memory or with constant contents need
      // no frame.
      if (frame == nullptr) error(_("No frame selected."));
      int regnum = debugger_regnum(static_cast<int>(p.value));
      // The whole register is read into a buffer of the largest register size; reading straight
      // into the value could write past a piece smaller than the register.
      unsigned char buf[MAX_REGISTER_SIZE];
      get_frame_register(frame, regnum, buf);
      copy_part(contents + offset, size, buf, static_cast<ULONGEST>(register_size(get_frame_arch(frame), regnum)),
                p.offset);
    } else {
      // Memory pieces are read at once: the assembled value has no single address from which it
      // could be fetched later.
      read_memory(p.value + static_cast<CORE_ADDR>(p.offset), contents + offset, static_cast<int>(size));
    }
    offset += size;
  }
  return v;
}

// The baton of a trial evaluation, in which the callbacks below stand in for the real ones. They
// record that a frame was asked for and return dummy results so that the expression can run on.
struct needs_frame_baton {
  int needs_frame;
};

CORE_ADDR needs_frame_read_reg(void* baton, int) {
  static_cast<needs_frame_baton*>(baton)->needs_frame = 1;
  return 1;
}

// Gives zeros without touching the target. Reading memory does not by itself call for a frame, so
// the flag is left alone.
void needs_frame_read_mem(void*, unsigned char* buf, CORE_ADDR, size_t len) { memset(buf, 0, len); }

void needs_frame_frame_base(void* baton, const unsigned char** start, size_t* length) {
  // A one-byte expression that pushes 0, standing in for the real frame base. It is static because
  // the caller uses the pointer after this function returns.
  static const unsigned char lit0 = DW_OP_lit0;
  *start = &lit0;
  *length = 1;
  static_cast<needs_frame_baton*>(baton)->needs_frame = 1;
}

CORE_ADDR needs_frame_frame_cfa(void* baton) {
  static_cast<needs_frame_baton*>(baton)->needs_frame = 1;
  return 1;
}

// A parameter's value on entry is found through the frame's caller.
bool needs_frame_entry_value(void* baton, int, CORE_ADDR*) {
  static_cast<needs_frame_baton*>(baton)->needs_frame = 1;
  return false;
}

// Thread-local storage depends on the thread being looked at, so such a variable is reported as
// needing a frame.
CORE_ADDR needs_frame_tls_address(void* baton, CORE_ADDR) {
  static_cast<needs_frame_baton*>(baton)->needs_frame = 1;
  return 1;
}

value* locexpr_read_variable(symbol* symbol, frame_info* frame) {
  const auto* dlbaton = static_cast<const locexpr_baton*>(symbol->aux_value);
  return dwarf2_evaluate_loc_desc(symbol, frame, dlbaton->data, dlbaton->size, dlbaton->objfile);
}

int locexpr_read_needs_frame(symbol* symbol) {
  const auto* dlbaton = static_cast<const locexpr_baton*>(symbol->aux_value);
  return dwarf2_loc_desc_needs_frame(dlbaton->data, dlbaton->size);
}

// Tries the specific forms first and ends with a general text for the rest. The empty expression
// must be dealt with before the tests that read its first and last bytes.
int locexpr_describe_location(symbol* symbol, ui_file* stream) {
  const auto* dlbaton = static_cast<const locexpr_baton*>(symbol->aux_value);
  const unsigned char* data = dlbaton->data;
  unsigned short size = dlbaton->size;
  if (size == 0) {
    fprintf_filtered(stream, "optimized out");
    return 1;
  }
  LONGEST value;
  const unsigned char* bytes;
  // Just the class matters here; value and bytes are there because the call needs somewhere to put
  // its results.
  int shown = symbol_constant_class(symbol, &value, &bytes);
  if (shown == LOC_CONST || shown == LOC_CONST_BYTES) {
    fprintf_filtered(stream, "constant");
    return 1;
  }
  // The 32 opcodes are consecutive, so subtraction gives the DWARF register number: 0x55 less 0x50
  // is register 5. A register named by a longer expression falls through to the general text.
  if (size == 1 && data[0] >= DW_OP_reg0 && data[0] <= DW_OP_reg31) {
    int regno = dorvarch_dwarf2_reg_to_regnum(current_dorvarch, data[0] - DW_OP_reg0);
    const char* name = regno >= 0 && regno < num_cooked_regs(current_dorvarch)
                           ? dorvarch_register_name(current_dorvarch, regno)
                           : nullptr;
    fprintf_filtered(stream, "a variable in register %s", name != nullptr ? name : "?");
    return 1;
  }
  // DW_OP_addr OFFSET DW_OP_REZ_push_tls_address.
  if (size > 1 && data[0] == DW_OP_addr && data[size - 1] == DW_OP_REZ_push_tls_address) {
    int bytes_read;
    // The limit leaves out the final opcode, so the address is read from the bytes between the two
    // opcodes: with 8-byte addresses, a 10-byte expression has its operand at bytes 1 to 8.
    CORE_ADDR offset = dwarf2_read_address(data + 1, data + size - 1, &bytes_read);
    fprintf_filtered(stream, "a thread-local variable at offset %s in the thread-local storage for `%s'",
                     paddr_nz(offset), dlbaton->objfile->name);
    return 1;
  }
  fprintf_filtered(stream, "a variable with complex or multiple locations (DWARF2)");
  return 1;
}

value* loclist_read_variable(symbol* symbol, frame_info* frame) {
  const auto* dlbaton = static_cast<const loclist_baton*>(symbol->aux_value);
  size_t size;
  // Without a frame the list is searched for pc 0.
  const unsigned char* data =
      find_location_expression(dlbaton, &size, frame != nullptr ? get_frame_address_in_block(frame) : 0);
  // A pc that no entry covers is a normal case, in which the variable has no location at that
  // point, so it gives a value and not an error.
  if (data == nullptr) return optimized_out_value(symbol);
  // The cast loses nothing, because the list stores each expression's length in two bytes.
  return dwarf2_evaluate_loc_desc(symbol, frame, data, static_cast<unsigned short>(size), dlbaton->objfile);
}

// A list's expression depends on the pc, so it always needs a frame.
int loclist_read_needs_frame(symbol*) { return 1; }

int loclist_describe_location(symbol*, ui_file* stream) {
  fprintf_filtered(stream, "a variable with multiple locations");
  return 1;
}

}  // namespace

// The addresses of these two tables also serve as tags: other code here compares a symbol's ops
// with them to learn which baton type aux_value points to.
const symbol_location_ops dwarf2_locexpr_funcs = {locexpr_read_variable, locexpr_read_needs_frame,
                                                  locexpr_describe_location, locexpr_tracepoint_var_ref};
const symbol_location_ops dwarf2_loclist_funcs = {loclist_read_variable, loclist_read_needs_frame,
                                                  loclist_describe_location, loclist_tracepoint_var_ref};

// Recognises a variable whose whole location is one implicit value. LOC_CONST sets *value and
// LOC_CONST_BYTES sets *bytes; in the other cases the symbol's own class comes back and neither
// output is written.
address_class symbol_constant_class(const symbol* sym, LONGEST* value, const unsigned char** bytes) {
  address_class own = SYMBOL_CLASS(sym);
  if ((own != LOC_COMPUTED && own != LOC_COMPUTED_ARG) || sym->ops != &dwarf2_locexpr_funcs || sym->type == nullptr)
    return own;
  const auto* baton = static_cast<const locexpr_baton*>(sym->aux_value);
  // Null data is given a length of 0, so the first read fails and the symbol's own class is
  // returned.
  ixo::ByteReader reader(baton->data, baton->data != nullptr ? baton->size : 0);
  uint8_t op;
  uint64_t length;
  // The operand's length must cover the rest of the expression exactly.
  if (!reader.get_u8(op) || op != DW_OP_implicit_value || !reader.get_uleb(length)) return own;
  const unsigned char* p = reader.here();
  type* t = check_typedef(sym->type);
  // For a 4-byte int, the bytes 9e 04 2a 00 00 00 have length 4, 4 bytes left and a matching type,
  // giving LOC_CONST 42 on a little-endian target. A length of 3 or 5 would be refused.
  if (length != reader.left() || length != static_cast<uint64_t>(TYPE_LENGTH(t)) || length == 0) return own;
  // Only integer-like types become a number; a float or a structure is returned as its bytes.
  switch (TYPE_CODE(t)) {
    case TYPE_CODE_INT:
    case TYPE_CODE_CHAR:
    case TYPE_CODE_BOOL:
    case TYPE_CODE_ENUM:
      // The listings print a constant as a host long; a longer one is shown as its bytes.
      if (length <= sizeof(long)) {
        *value = unpack_long(t, p);
        return LOC_CONST;
      }
      break;
    default: break;
  }
  *bytes = p;
  return LOC_CONST_BYTES;
}

// Walks the list from its start and returns the first entry that covers pc, as a pointer into the
// baton's data with its length in *locexpr_length. Null means that the end of the list was
// reached, and *locexpr_length is then left unset.
const unsigned char* find_location_expression(const loclist_baton* baton, size_t* locexpr_length, CORE_ADDR pc) {
  objfile* objf = baton->objfile;
  // The index is used to look up the section offset on the next line, so a negative one has to be
  // stopped first.
  if (SECT_OFF_TEXT(objf) < 0) internal_error(__FILE__, __LINE__, _("sect_index_text not initialized"));
  CORE_ADDR text_offset = ANOFFSET(objf->section_offsets, SECT_OFF_TEXT(objf));
  // The entries' bounds are relative to this base. The load offset is added once here, so that
  // they can be compared with a run-time pc.
  CORE_ADDR base_address = baton->base_address + text_offset;
  const unsigned char* loc_ptr = baton->data;
  const unsigned char* buf_end = baton->data + baton->size;
  int addr_size = dorvarch_addr_bit(current_dorvarch) / 8;
  CORE_ADDR base_mask = addr_size >= 4 ? ~static_cast<CORE_ADDR>(0) : (static_cast<CORE_ADDR>(1) << (8 * addr_size)) - 1;
  for (;;) {
    int length;
    CORE_ADDR low = dwarf2_read_address(loc_ptr, buf_end, &length);
    loc_ptr += length;
    CORE_ADDR high = dwarf2_read_address(loc_ptr, buf_end, &length);
    loc_ptr += length;
    // Tested before the length is read, because the pair of zeros that ends a list is not followed
    // by a length or an expression.
    if (low == 0 && high == 0) return nullptr;
    // A base-address entry.
    if ((low & base_mask) == base_mask) {
      // The new base applies to the entries after this one. It is a link-time address, so it needs
      // the load offset too, and the entry has no expression to skip.
      base_address = high + text_offset;
      continue;
    }
    if (buf_end - loc_ptr < 2) error(_("find_location_expression: Corrupted DWARF location list."));
    size_t expr_len = extract_unsigned_integer(loc_ptr, 2);
    loc_ptr += 2;
    if (static_cast<size_t>(buf_end - loc_ptr) < expr_len)
      error(_("find_location_expression: Corrupted DWARF location list."));
    // The range is half open: with a base of 0x1000, low 0x10 and high 0x20, it covers 0x1010 to
    // 0x101f. At 0x1020 the search moves on.
    if (pc >= base_address + low && pc < base_address + high) {
      *locexpr_length = expr_len;
      return loc_ptr;
    }
    loc_ptr += expr_len;
  }
}

// Runs the expression and turns the outcome into a value. The tests are ordered: pieces, implicit
// bytes and computed values are settled first, because what remains at the end is taken as an
// address in memory.
value* dwarf2_evaluate_loc_desc(symbol* var, frame_info* frame, const unsigned char* data, unsigned short size,
                                objfile* objfile) {
  if (size == 0) return optimized_out_value(var);
  location_eval_baton baton = {frame, objfile, var};
  dwarf_expr_context_ptr ctx = make_dwarf_expr_context(&baton, frame_callbacks);
  // Addresses in the expression are link-time ones, so the evaluation is given the object file's
  // load offset.
  if (objfile != nullptr) ctx->addr_offset = text_offset(objfile);
  dwarf_expr_eval(ctx.get(), data, size);
  if (ctx->unavailable) return optimized_out_value(var);
  value* retval;
  if (ctx->num_pieces > 0) {
    // A value cannot be partly optimized out: a missing piece, or pieces that end before
    // the object does, make it all so.
    bool some_missing = false;
    ULONGEST covered = 0;
    for (int i = 0; i < ctx->num_pieces; i++) {
      if (ctx->pieces[i].optimized_out) some_missing = true;
      covered += ctx->pieces[i].size;
    }
    // An 8-byte and a 4-byte piece cover 12 bytes, which is too few for a 16-byte structure;
    // filling the rest with zeros would show contents the program does not have.
    if (some_missing || covered < static_cast<ULONGEST>(TYPE_LENGTH(check_typedef(var->type))))
      return optimized_out_value(var);
    retval = value_from_pieces(var, frame, ctx.get());
  } else if (ctx->implicit_data != nullptr) {
    retval = value_without_location(var);
    // Data shorter than the type is followed by zeros, and longer data is cut to the type's
    // length.
    copy_part(value_contents_raw(retval), static_cast<ULONGEST>(TYPE_LENGTH(check_typedef(var->type))),
              ctx->implicit_data, ctx->implicit_size, 0);
  } else if (ctx->stack_value) {
    // The stack top is the variable's value itself, not the address where it is stored.
    retval = value_from_constant(var, dwarf_expr_fetch(ctx.get(), 0), false);
  } else if (bool is_signed; dwarf_expr_single_constant(data, size, &is_signed)) {
    // An expression made of a single constant also gives the value, along with whether the
    // constant is signed.
    retval = value_from_constant(var, dwarf_expr_fetch(ctx.get(), 0), is_signed);
  } else if (ctx->in_reg) {
    if (frame == nullptr) error(_("No frame selected."));
    // The stack top is a DWARF register number here, so it is mapped to the debugger's number
    // before the register is read in the frame.
    retval = value_from_register(var->type, debugger_regnum(static_cast<int>(dwarf_expr_fetch(ctx.get(), 0))), frame);
  } else {
    // The stack top is an address. The value is lazy, so memory is not read until the contents are
    // wanted.
    retval = value_at_lazy(var->type, dwarf_expr_fetch(ctx.get(), 0));
  }
  set_value_initialized(retval, ctx->initialized);
  return retval;
}

int dwarf2_loc_desc_needs_frame(const unsigned char* data, unsigned short size) {
  static const dwarf_expr_callbacks callbacks = {needs_frame_read_reg, needs_frame_read_mem, needs_frame_frame_base,
                                                 needs_frame_tls_address, needs_frame_frame_cfa,
                                                 needs_frame_entry_value};
  needs_frame_baton baton = {0};
  dwarf_expr_context_ptr ctx = make_dwarf_expr_context(&baton, callbacks);
  dwarf_expr_eval(ctx.get(), data, size);
  // A location such as DW_OP_reg5 names a register without reading it, so the callbacks are not
  // called and the baton's flag stays 0. The register marks of the result, and of its pieces, have
  // to be checked as well.
  int in_reg = ctx->in_reg;
  for (int i = 0; i < ctx->num_pieces; i++)
    if (ctx->pieces[i].in_reg) in_reg = 1;
  return baton.needs_frame || in_reg;
}
