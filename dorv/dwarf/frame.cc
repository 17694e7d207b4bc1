// The DWARF call-frame unwinder: a frame whose code has an FDE gets, once, the row of its
// pc: the CFA and where each of the caller's registers is.
#include "dorv/dwarf/frame.h"

#include <cstring>
#include <new>

#include "dorv/arch/registry.h"
#include "dorv/dwarf/expr.h"
#include "dorv/dwarf/frame_cfi.h"
#include "dorv/errors/errors.h"
#include "dorv/symtab/complaints.h"
#include "dorv/text/utils.h"
#include "dorv/value/findvar.h"
#include "dorv/value/regcache.h"
#include "dorv/value/value.h"
#include "support/objalloc.h"

namespace {

struct dwarf2_frame_ops {
  dwarf2_frame_init_reg_ftype* init_reg;
  dwarf2_frame_signal_frame_p_ftype* signal_frame_p;
  dwarf2_frame_adjust_regnum_ftype* adjust_regnum;
  dwarf2_frame_sp_decrement_ftype* sp_decrement;
};

dorvarch_data_key* dwarf2_frame_data = nullptr;

void* dwarf2_frame_init(objalloc* arena) {
  void* p = objalloc_alloc(arena, sizeof(dwarf2_frame_ops));
  auto* ops = new (p) dwarf2_frame_ops{};
  ops->init_reg = dwarf2_frame_default_init_reg;
  return ops;
}

dwarf2_frame_ops* hooks_of(dorvarch* arch) { return static_cast<dwarf2_frame_ops*>(dorvarch_data(arch, dwarf2_frame_data)); }

void dwarf2_frame_init_reg(dorvarch* arch, int regnum, cfi_register_rule* reg, frame_info* next_frame) {
  hooks_of(arch)->init_reg(arch, regnum, reg, next_frame);
}

// Whether the FDE's code is a signal trampoline: by its CIE's mark or by the OS ABI's test.
bool dwarf2_frame_signal_frame_p(cfi_fde* fde, frame_info* next_frame) {
  dorvarch* arch = get_frame_arch(next_frame);
  dwarf2_frame_ops* hooks = hooks_of(arch);
  return fde->cie->signal_frame || (hooks->signal_frame_p != nullptr && hooks->signal_frame_p(arch, next_frame));
}

struct dwarf2_frame_cache {
  CORE_ADDR cfa;
  int undefined_retaddr;
  cfi_register_rule* reg;
  cfi_register_rule retaddr_reg;
};

int num_cooked_regs(dorvarch* arch) { return dorvarch_num_regs(arch) + dorvarch_num_pseudo_regs(arch); }

// The debugger's register for a DWARF column, or -1 when it has none.
int column_regnum(dorvarch* arch, ULONGEST column) {
  if (column > 0x7fffffff) return -1;
  int regnum = dorvarch_dwarf2_reg_to_regnum(arch, static_cast<int>(column));
  return regnum >= 0 && regnum < num_cooked_regs(arch) ? regnum : -1;
}

// How many bytes the stack pointer of the innermost frame lies above the row of PC. A
// callee that pops its own arguments (`ret $4` of a function returning through a hidden
// pointer) returns to an instruction that takes the bytes back (`sub $4, %esp`), and a
// compiler that writes no row for that instruction describes the stack as it is after
// it: the row does not change across it. Only the innermost frame can stand at such a
// pc; an outer frame's row is the one of its call. 0 when the row is right.
CORE_ADDR callee_pop_lag(frame_info* next_frame, cfi_fde* fde, CORE_ADDR fde_start, const cfi_frame_state& fs) {
  dorvarch* arch = get_frame_arch(next_frame);
  dwarf2_frame_sp_decrement_ftype* sp_decrement = hooks_of(arch)->sp_decrement;
  if (sp_decrement == nullptr || frame_relative_level(next_frame) != -1 || fs.cfa_how != CFA_REG_OFFSET ||
      column_regnum(arch, fs.cfa_reg) != dorvarch_sp_regnum(arch))
    return 0;
  CORE_ADDR pc = frame_pc_unwind(next_frame);
  int length = 0;
  int taken = sp_decrement(arch, pc, &length);
  if (taken <= 0 || pc + length >= fde_start + fde->address_range) return 0;
  cfi_frame_state after;
  dwarf2_frame_state_at(fde, fde_start, pc + length, &after);
  if (after.cfa_how != fs.cfa_how || after.cfa_reg != fs.cfa_reg || after.cfa_offset != fs.cfa_offset) return 0;
  return static_cast<CORE_ADDR>(taken);
}

int mapped_regnum(dorvarch* arch, ULONGEST column) {
  int regnum = column_regnum(arch, column);
  if (regnum < 0) error(_("Corrupt CFI: no register for DWARF column %llu."), static_cast<unsigned long long>(column));
  return regnum;
}

// A register's value in the frame above NEXT_FRAME, as an integer of its type.
CORE_ADDR read_reg(void* baton, int dwarf_regnum) {
  auto* next_frame = static_cast<frame_info*>(baton);
  dorvarch* arch = get_frame_arch(next_frame);
  int regnum = mapped_regnum(arch, dwarf_regnum);
  unsigned char buf[MAX_REGISTER_SIZE];
  frame_unwind_register(next_frame, regnum, buf);
  return static_cast<CORE_ADDR>(unpack_long(register_type(arch, regnum), buf));
}

void read_mem(void*, unsigned char* buf, CORE_ADDR addr, size_t len) { get_frame_memory(nullptr, addr, buf, len); }

void no_get_frame_base(void*, const unsigned char**, size_t*) {
  error(_("Support for DW_OP_fbreg is unimplemented"));
}

CORE_ADDR no_get_tls_address(void*, CORE_ADDR) {
  error(_("Support for DW_OP_REZ_push_tls_address is unimplemented"));
}

CORE_ADDR execute_stack_op(const unsigned char* exp, ULONGEST len, frame_info* next_frame, CORE_ADDR initial) {
  static const dwarf_expr_callbacks callbacks = {read_reg, read_mem, no_get_frame_base, no_get_tls_address};
  dwarf_expr_context_ptr ctx = make_dwarf_expr_context(next_frame, callbacks);
  dwarf_expr_push(ctx.get(), initial);
  dwarf_expr_eval(ctx.get(), exp, len);
  CORE_ADDR result = dwarf_expr_fetch(ctx.get(), 0);
  if (ctx->in_reg) result = read_reg(next_frame, static_cast<int>(result));
  return result;
}

// Whether the frame above NEXT_FRAME is a signal trampoline by the FDE of its own pc. The
// kernel puts the trampoline's start there as the handler's return address, which no
// call instruction precedes: the pc is looked up as it is, never one byte before it,
// which may lie outside the trampoline's FDE (and did, for the kernel's rt trampoline,
// so that the frame was another unwinder's while the handler ran and this one's once
// it had returned, with another id).
bool signal_frame_at_pc(frame_info* next_frame) {
  CORE_ADDR pc = frame_pc_unwind(next_frame);
  cfi_fde* fde = dwarf2_frame_find_fde(&pc);
  return fde != nullptr && dwarf2_frame_signal_frame_p(fde, next_frame);
}

dwarf2_frame_cache* dwarf2_frame_cache_of(frame_info* next_frame, void** this_cache) {
  if (*this_cache != nullptr) return static_cast<dwarf2_frame_cache*>(*this_cache);
  dorvarch* arch = get_frame_arch(next_frame);
  int num_regs = num_cooked_regs(arch);
  auto* cache = frame_obstack_zalloc<dwarf2_frame_cache>();
  cache->reg = static_cast<cfi_register_rule*>(frame_obstack_zalloc(num_regs * sizeof(cfi_register_rule)));

  cfi_frame_state fs;
  // The row is the one of the address inside the calling instruction, as the FDE is: the
  // return address of a call that does not return may start a row of other code.
  CORE_ADDR block_pc = signal_frame_at_pc(next_frame) ? frame_pc_unwind(next_frame)
                                                      : frame_unwind_address_in_block(next_frame, NORMAL_FRAME);
  CORE_ADDR pc = block_pc;
  cfi_fde* fde = dwarf2_frame_find_fde(&pc);
  dorv_assert(fde != NULL);
  dwarf2_frame_state_at(fde, pc, block_pc, &fs);

  switch (fs.cfa_how) {
    case CFA_REG_OFFSET:
      cache->cfa = read_reg(next_frame, static_cast<int>(fs.cfa_reg));
      cache->cfa = fs.armcc_cfa_offsets_reversed ? cache->cfa - static_cast<CORE_ADDR>(fs.cfa_offset)
                                                  : cache->cfa + static_cast<CORE_ADDR>(fs.cfa_offset);
      break;
    case CFA_EXP: cache->cfa = execute_stack_op(fs.cfa_exp, fs.cfa_reg, next_frame, 0); break;
    default: error(_("Corrupt CFI: the frame's program gives no CFA rule."));
  }
  cache->cfa -= callee_pop_lag(next_frame, fde, pc, fs);

  for (int regnum = 0; regnum < num_regs; regnum++) dwarf2_frame_init_reg(arch, regnum, &cache->reg[regnum], next_frame);

  for (ULONGEST column = 0; column < fs.regs.size(); column++) {
    int regnum = column_regnum(arch, column);
    if (regnum < 0) continue;
    if (fs.regs[column].how == rule_unspecified) {
      if (cache->reg[regnum].how == rule_unspecified)
        complaint(symfile_complaints, _("incomplete CFI data; unspecified registers (e.g., %s) at 0x%s"),
                  dorvarch_register_name(arch, regnum), paddr_nz(fs.pc));
    } else {
      cache->reg[regnum] = fs.regs[column];
    }
  }

  // The return-address column says where the pc of the caller is.
  bool ra_known = fs.retaddr_column < fs.regs.size() && fs.regs[fs.retaddr_column].how != rule_unspecified &&
                  fs.regs[fs.retaddr_column].how != rule_same_value;
  for (int regnum = 0; regnum < num_regs; regnum++) {
    cfi_register_rule* target;
    if (cache->reg[regnum].how == rule_return_address)
      target = &cache->reg[regnum];
    else if (cache->reg[regnum].how == rule_return_address_offset)
      target = &cache->retaddr_reg;
    else
      continue;
    if (ra_known) {
      *target = fs.regs[fs.retaddr_column];
    } else {
      *target = cfi_register_rule{};
      target->loc.reg = fs.retaddr_column;
      target->how = rule_saved_register;
    }
  }
  if (fs.retaddr_column < fs.regs.size() && fs.regs[fs.retaddr_column].how == rule_undefined)
    cache->undefined_retaddr = 1;

  *this_cache = cache;
  return cache;
}

void dwarf2_frame_this_id(frame_info* next_frame, void** this_cache, frame_id* this_id) {
  dwarf2_frame_cache* cache = dwarf2_frame_cache_of(next_frame, this_cache);
  // An undefined return address marks the outermost frame.
  if (cache->undefined_retaddr) return;
  *this_id = frame_id_build(cache->cfa, frame_func_unwind(next_frame, NORMAL_FRAME));
}

void dwarf2_signal_frame_this_id(frame_info* next_frame, void** this_cache, frame_id* this_id) {
  dwarf2_frame_cache* cache = dwarf2_frame_cache_of(next_frame, this_cache);
  if (cache->undefined_retaddr) return;
  *this_id = frame_id_build(cache->cfa, frame_func_unwind(next_frame, SIGTRAMP_FRAME));
}

void store_as_register(dorvarch* arch, int regnum, unsigned char* valuep, CORE_ADDR value) {
  store_unsigned_integer(valuep, register_size(arch, regnum), value);
}

void dwarf2_frame_prev_register(frame_info* next_frame, void** this_cache, int regnum, int* optimizedp,
                                lval_type* lvalp, CORE_ADDR* addrp, int* realnump, unsigned char* valuep) {
  dorvarch* arch = get_frame_arch(next_frame);
  dwarf2_frame_cache* cache = dwarf2_frame_cache_of(next_frame, this_cache);
  dorv_assert(regnum >= 0 && regnum < num_cooked_regs(arch));
  const cfi_register_rule& rule = cache->reg[regnum];
  *optimizedp = 0;
  *addrp = 0;
  *realnump = -1;
  switch (rule.how) {
    case rule_undefined:
      *optimizedp = 1;
      *lvalp = not_lval;
      if (valuep != nullptr) frame_unwind_register(next_frame, regnum, valuep);
      break;
    case rule_saved_offset:
      *lvalp = lval_memory;
      *addrp = cache->cfa + static_cast<CORE_ADDR>(rule.loc.offset);
      if (valuep != nullptr) get_frame_memory(next_frame, *addrp, valuep, register_size(arch, regnum));
      break;
    case rule_saved_register:
      *lvalp = lval_register;
      *realnump = mapped_regnum(arch, rule.loc.reg);
      if (valuep != nullptr) frame_unwind_register(next_frame, *realnump, valuep);
      break;
    case rule_saved_expression:
      *lvalp = lval_memory;
      *addrp = execute_stack_op(rule.loc.exp, rule.exp_len, next_frame, cache->cfa);
      if (valuep != nullptr) get_frame_memory(next_frame, *addrp, valuep, register_size(arch, regnum));
      break;
    case rule_unspecified:
    case rule_same_value:
      *lvalp = lval_register;
      *realnump = regnum;
      if (valuep != nullptr) frame_unwind_register(next_frame, regnum, valuep);
      break;
    case rule_value_offset:
      *lvalp = not_lval;
      if (valuep != nullptr) store_as_register(arch, regnum, valuep, cache->cfa + static_cast<CORE_ADDR>(rule.loc.offset));
      break;
    case rule_value_expression:
      *lvalp = not_lval;
      if (valuep != nullptr)
        store_as_register(arch, regnum, valuep, execute_stack_op(rule.loc.exp, rule.exp_len, next_frame, cache->cfa));
      break;
    case rule_cfa:
      *lvalp = not_lval;
      if (valuep != nullptr) store_as_register(arch, regnum, valuep, cache->cfa);
      break;
    case rule_cfa_offset:
      *lvalp = not_lval;
      if (valuep != nullptr) store_as_register(arch, regnum, valuep, cache->cfa + static_cast<CORE_ADDR>(rule.loc.offset));
      break;
    case rule_return_address_offset:
      *lvalp = not_lval;
      if (valuep != nullptr) {
        int lr = mapped_regnum(arch, cache->retaddr_reg.loc.reg);
        unsigned char buf[MAX_REGISTER_SIZE];
        frame_unwind_register(next_frame, lr, buf);
        CORE_ADDR v = static_cast<CORE_ADDR>(unpack_long(register_type(arch, lr), buf)) + static_cast<CORE_ADDR>(rule.loc.offset);
        store_as_register(arch, regnum, valuep, v);
      }
      break;
    default: internal_error(__FILE__, __LINE__, _("Unknown register rule."));
  }
}

const frame_unwind dwarf2_frame_unwind = {NORMAL_FRAME, dwarf2_frame_this_id, dwarf2_frame_prev_register,
                                          nullptr,      nullptr,              nullptr,
                                          nullptr};
const frame_unwind dwarf2_signal_frame_unwind = {SIGTRAMP_FRAME, dwarf2_signal_frame_this_id,
                                                 dwarf2_frame_prev_register, nullptr, nullptr, nullptr, nullptr};

CORE_ADDR dwarf2_frame_base_address(frame_info* next_frame, void** this_cache) {
  return dwarf2_frame_cache_of(next_frame, this_cache)->cfa;
}

const frame_base dwarf2_frame_base = {&dwarf2_frame_unwind, dwarf2_frame_base_address, dwarf2_frame_base_address,
                                      dwarf2_frame_base_address};

}  // namespace

const frame_unwind* dwarf2_frame_sniffer(frame_info* next_frame) {
  if (signal_frame_at_pc(next_frame)) return &dwarf2_signal_frame_unwind;
  CORE_ADDR block_addr = frame_unwind_address_in_block(next_frame, NORMAL_FRAME);
  cfi_fde* fde = dwarf2_frame_find_fde(&block_addr);
  if (fde == nullptr) return nullptr;
  return dwarf2_frame_signal_frame_p(fde, next_frame) ? &dwarf2_signal_frame_unwind : &dwarf2_frame_unwind;
}

const frame_base* dwarf2_frame_base_sniffer(frame_info* next_frame) {
  CORE_ADDR block_addr = frame_unwind_address_in_block(next_frame, NORMAL_FRAME);
  return dwarf2_frame_find_fde(&block_addr) != nullptr ? &dwarf2_frame_base : nullptr;
}

void dwarf2_frame_default_init_reg(dorvarch* arch, int regnum, cfi_register_rule* reg, frame_info*) {
  if (regnum == dorvarch_pc_regnum(arch))
    reg->how = rule_return_address;
  else if (regnum == dorvarch_sp_regnum(arch))
    reg->how = rule_cfa;
}

void dwarf2_frame_set_init_reg(dorvarch* dorvarch, dwarf2_frame_init_reg_ftype* init_reg) {
  hooks_of(dorvarch)->init_reg = init_reg;
}

void dwarf2_frame_set_adjust_regnum(dorvarch* dorvarch, dwarf2_frame_adjust_regnum_ftype* adjust_regnum) {
  hooks_of(dorvarch)->adjust_regnum = adjust_regnum;
}

int dwarf2_frame_adjust_regnum(dorvarch* dorvarch, int regnum, int eh_frame_p) {
  dwarf2_frame_ops* hooks = hooks_of(dorvarch);
  return hooks->adjust_regnum != nullptr ? hooks->adjust_regnum(dorvarch, regnum, eh_frame_p) : regnum;
}

ULONGEST dwarf2_frame_adjust_column(dorvarch* dorvarch, ULONGEST column, bool eh_frame_p) {
  if (dorvarch == nullptr || column > 0x7fffffff) return column;
  int regnum = dwarf2_frame_adjust_regnum(dorvarch, static_cast<int>(column), eh_frame_p);
  // A negative answer names no register: the column ceiling refuses it.
  return regnum < 0 ? ~ULONGEST{0} : static_cast<ULONGEST>(regnum);
}

void dwarf2_frame_set_signal_frame_p(dorvarch* dorvarch, dwarf2_frame_signal_frame_p_ftype* signal_frame_p) {
  hooks_of(dorvarch)->signal_frame_p = signal_frame_p;
}

void dwarf2_frame_set_sp_decrement(dorvarch* dorvarch, dwarf2_frame_sp_decrement_ftype* sp_decrement) {
  hooks_of(dorvarch)->sp_decrement = sp_decrement;
}

void _initialize_dwarf2_frame() {
  dwarf2_frame_data = dorvarch_data_register_pre_init(dwarf2_frame_init);
  _initialize_dwarf2_frame_cfi();
}
