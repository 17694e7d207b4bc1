// The i386 prologue and signal-trampoline unwinders, the prologue frame base, and the
// architecture's pc, dummy-id, longjmp and argument hooks.
//
// Every i386 unwinder puts a frame's stack address 8 above its EBP (the caller's stack
// pointer before the call), so that ids of the different unwinders, of the DWARF
// call-frame unwinder and of pushed dummy frames agree.
#include "dorv/i386/i386_frame.h"

#include "dorv/arch/registry.h"
#include "dorv/errors/errors.h"
#include "dorv/frame/frame_unwind.h"
#include "dorv/i386/i386_prologue.h"
#include "dorv/i386/i386_tdep.h"
#include "dorv/objfiles/objfiles.h"
#include "dorv/symtab/block.h"
#include "dorv/target/memory.h"
#include "dorv/value/findvar.h"
#include "dorv/value/regcache.h"
#include "zel/zel.h"

#include <cstring>

namespace {

constexpr CORE_ADDR kNotSaved = static_cast<CORE_ADDR>(-1);

i386_prologue_cache* i386_alloc_frame_cache() {
  auto* cache = frame_obstack_zalloc<i386_prologue_cache>();
  i386_init_frame_cache(cache);
  return cache;
}

ULONGEST unwind_reg(frame_info* next_frame, int regnum) {
  unsigned char buf[4];
  frame_unwind_register(next_frame, regnum, buf);
  return extract_unsigned_integer(buf, 4);
}

// The bytes a PLT stub has pushed by PC. The i386 PLT is made of 16-byte entries: the
// first one pushes a word of the object's GOT and jumps to the resolver,
//   ff 35 / ff b3  push GOT+4           (push 4(%ebx) in position-independent code)
//   ff 25 / ff a3  jmp *GOT+8           (jmp *8(%ebx))
// and each other one jumps through its GOT slot, or on first use pushes its relocation's
// number and jumps to the first entry, which it reaches with that number pushed:
//   ff 25 / ff a3  jmp *slot            (jmp *slot(%ebx))
//   68             push $reloc
//   e9             jmp first entry
// optionally behind an endbr32 (f3 0f 1e fb). Anything else ends the count.
CORE_ADDR plt_stub_pushed_bytes(CORE_ADDR pc, const obj_section* plt) {
  CORE_ADDR entry = plt->addr + ((pc - plt->addr) & ~static_cast<CORE_ADDR>(15));
  CORE_ADDR pushed = entry == plt->addr ? 4 : 0;
  unsigned char code[16];
  // The code as the program has it, without the breakpoints planted there.
  if (frame_target->read_nobpt(entry, code, sizeof code) != 0) return pushed;
  for (CORE_ADDR at = 0; at < pc - entry;) {
    const unsigned char* c = code + at;
    CORE_ADDR left = sizeof code - at;
    if (left >= 5 && c[0] == 0x68) {
      pushed += 4;
      at += 5;
    } else if (left >= 6 && c[0] == 0xff && (c[1] == 0x35 || c[1] == 0xb3)) {
      pushed += 4;
      at += 6;
    } else if (left >= 6 && c[0] == 0xff && (c[1] == 0x25 || c[1] == 0xa3)) {
      at += 6;
    } else if (left >= 5 && c[0] == 0xe9) {
      at += 5;
    } else if (left >= 4 && c[0] == 0xf3 && c[1] == 0x0f && c[2] == 0x1e && c[3] == 0xfb) {
      at += 4;
    } else {
      break;
    }
  }
  return pushed;
}

i386_prologue_cache* i386_frame_cache(frame_info* next_frame, void** this_cache) {
  if (*this_cache != nullptr) return static_cast<i386_prologue_cache*>(*this_cache);
  i386_prologue_cache* cache = i386_alloc_frame_cache();
  *this_cache = cache;

  // A PLT stub keeps its caller's frame as it is, whatever EBP holds (0 in a function
  // that sets up no frame, called from the program's entry): its caller's return address
  // lies on the stack above what the stub has pushed.
  CORE_ADDR this_pc = frame_pc_unwind(next_frame);
  if (in_plt_section(this_pc)) {
    CORE_ADDR sp = static_cast<CORE_ADDR>(unwind_reg(next_frame, I386_ESP_REGNUM));
    cache->base = sp + plt_stub_pushed_bytes(this_pc, find_pc_section(this_pc)) - 4;
    cache->pc = frame_func_unwind(next_frame, NORMAL_FRAME);
    cache->saved_sp = cache->base + 8;
    cache->saved_regs[I386_EIP_REGNUM] = cache->base + 4;
    return cache;
  }

  cache->base = unwind_reg(next_frame, I386_EBP_REGNUM);
  // An EBP of 0 marks the outermost frame.
  if (cache->base == 0) return cache;
  // The return address sits just above the saved EBP.
  cache->saved_regs[I386_EIP_REGNUM] = 4;

  cache->pc = frame_func_unwind(next_frame, NORMAL_FRAME);
  if (cache->pc != 0) i386_analyze_prologue(cache->pc, frame_pc_unwind(next_frame), cache);

  // The realigning sequence kept the caller's stack pointer in the register it used.
  if (cache->stack_align) cache->saved_sp = unwind_reg(next_frame, cache->stack_align_reg);

  if (cache->locals < 0) {
    // No frame set up yet, or a frameless function: the base is where EBP would be.
    if (cache->stack_align) {
      cache->base = ((cache->saved_sp - 4) & 0xfffffff0) - 4;
      cache->saved_regs[I386_EIP_REGNUM] = cache->saved_sp - 4 - cache->base;
    } else {
      cache->base = static_cast<CORE_ADDR>(unwind_reg(next_frame, I386_ESP_REGNUM) + cache->sp_offset);
    }
  }
  if (cache->saved_sp == 0) cache->saved_sp = cache->base + 8;
  for (CORE_ADDR& slot : cache->saved_regs)
    if (slot != kNotSaved) slot += cache->base;
  return cache;
}

// Registers of the caller by a prologue cache. EFLAGS is the next frame's with the
// direction flag cleared (the ABI wants it clear on return) unless the cache has a slot
// for it, which only a signal context gives.
void prologue_prev_register(frame_info* next_frame, i386_prologue_cache* cache, int regnum, int* optimizedp,
                            lval_type* lvalp, CORE_ADDR* addrp, int* realnump, unsigned char* valuep) {
  dorv_assert(regnum >= 0);
  dorvarch* arch = get_frame_arch(next_frame);
  *optimizedp = 0;
  *addrp = 0;
  *realnump = -1;
  if (regnum == I386_EFLAGS_REGNUM && cache->saved_regs[regnum] == kNotSaved) {
    *lvalp = not_lval;
    if (valuep != nullptr) store_unsigned_integer(valuep, 4, unwind_reg(next_frame, regnum) & ~(1u << 10));
    return;
  }
  if (regnum == I386_EIP_REGNUM && cache->pc_in_eax) {
    *lvalp = lval_register;
    *realnump = I386_EAX_REGNUM;
    if (valuep != nullptr) frame_unwind_register(next_frame, I386_EAX_REGNUM, valuep);
    return;
  }
  if (regnum == I386_ESP_REGNUM && cache->saved_sp != 0) {
    *lvalp = not_lval;
    if (valuep != nullptr) store_unsigned_integer(valuep, 4, cache->saved_sp);
    return;
  }
  if (regnum < I386_NUM_SAVED_REGS && cache->saved_regs[regnum] != kNotSaved) {
    *lvalp = lval_memory;
    *addrp = cache->saved_regs[regnum];
    if (valuep != nullptr) get_frame_memory(next_frame, *addrp, valuep, register_size(arch, regnum));
    return;
  }
  *lvalp = lval_register;
  *realnump = regnum;
  if (valuep != nullptr) frame_unwind_register(next_frame, regnum, valuep);
}

// Whether the return address the cache found lies in the code of a loaded file. The
// analysis guesses for code whose frame set-up it does not know (a test before the push
// of EBP, say): a guess that lands in data or on the stack finds no caller. With no file
// loaded, or the address in EAX or unreadable, nothing can be judged.
bool return_address_in_code(const i386_prologue_cache* cache) {
  CORE_ADDR slot = cache->saved_regs[I386_EIP_REGNUM];
  if (object_files == nullptr || cache->pc_in_eax || slot == static_cast<CORE_ADDR>(-1)) return true;
  unsigned char buf[4];
  if (target_read_memory(slot, buf, sizeof buf) != 0) return true;
  return in_code_section(static_cast<CORE_ADDR>(extract_unsigned_integer(buf, sizeof buf)));
}

void i386_frame_this_id(frame_info* next_frame, void** this_cache, frame_id* this_id) {
  i386_prologue_cache* cache = i386_frame_cache(next_frame, this_cache);
  if (cache->base == 0) return;
  // A frame without a caller is the outermost one: its id stays unset.
  if (!return_address_in_code(cache)) return;
  *this_id = frame_id_build(cache->base + 8, cache->pc);
}

void i386_frame_prev_register(frame_info* next_frame, void** this_cache, int regnum, int* optimizedp,
                              lval_type* lvalp, CORE_ADDR* addrp, int* realnump, unsigned char* valuep) {
  i386_prologue_cache* cache = i386_frame_cache(next_frame, this_cache);
  // The prologue cache never has an EFLAGS slot.
  prologue_prev_register(next_frame, cache, regnum, optimizedp, lvalp, addrp, realnump, valuep);
}

const frame_unwind i386_frame_unwind = {NORMAL_FRAME, i386_frame_this_id, i386_frame_prev_register,
                                        nullptr,      nullptr,            nullptr,
                                        nullptr};

i386_prologue_cache* i386_sigtramp_frame_cache(frame_info* next_frame, void** this_cache) {
  if (*this_cache != nullptr) return static_cast<i386_prologue_cache*>(*this_cache);
  i386_tdep* tdep = i386_tdep_of(get_frame_arch(next_frame));
  i386_prologue_cache* cache = i386_alloc_frame_cache();
  cache->base = static_cast<CORE_ADDR>(unwind_reg(next_frame, I386_ESP_REGNUM) - 4);
  CORE_ADDR addr = tdep->sigcontext_addr(next_frame);
  if (tdep->sc_reg_offset != nullptr) {
    dorv_assert(tdep->sc_num_regs <= I386_NUM_SAVED_REGS);
    for (int i = 0; i < tdep->sc_num_regs; i++)
      if (tdep->sc_reg_offset[i] != -1) cache->saved_regs[i] = addr + tdep->sc_reg_offset[i];
  } else {
    cache->saved_regs[I386_EIP_REGNUM] = addr + tdep->sc_pc_offset;
    cache->saved_regs[I386_ESP_REGNUM] = addr + tdep->sc_sp_offset;
  }
  *this_cache = cache;
  return cache;
}

void i386_sigtramp_frame_this_id(frame_info* next_frame, void** this_cache, frame_id* this_id) {
  i386_prologue_cache* cache = i386_sigtramp_frame_cache(next_frame, this_cache);
  *this_id = frame_id_build(cache->base + 8, frame_pc_unwind(next_frame));
}

void i386_sigtramp_frame_prev_register(frame_info* next_frame, void** this_cache, int regnum, int* optimizedp,
                                       lval_type* lvalp, CORE_ADDR* addrp, int* realnump, unsigned char* valuep) {
  i386_prologue_cache* cache = i386_sigtramp_frame_cache(next_frame, this_cache);
  // The interrupted frame's EFLAGS is the one the signal context saved.
  prologue_prev_register(next_frame, cache, regnum, optimizedp, lvalp, addrp, realnump, valuep);
}

const frame_unwind i386_sigtramp_frame_unwind = {
    SIGTRAMP_FRAME, i386_sigtramp_frame_this_id, i386_sigtramp_frame_prev_register, nullptr, nullptr, nullptr,
    nullptr};

CORE_ADDR i386_frame_base_address(frame_info* next_frame, void** this_cache) {
  return i386_frame_cache(next_frame, this_cache)->base;
}

const frame_base i386_frame_base = {&i386_frame_unwind, i386_frame_base_address, i386_frame_base_address,
                                    i386_frame_base_address};

}  // namespace

bool in_code_section(CORE_ADDR pc) {
  obj_section* s = find_pc_section(pc);
  return s != nullptr && (s->the_zel_section->flags & SEC_CODE) != 0;
}

const frame_unwind* i386_frame_sniffer(frame_info*) { return &i386_frame_unwind; }

const frame_unwind* i386_sigtramp_frame_sniffer(frame_info* next_frame) {
  i386_tdep* tdep = i386_tdep_of(get_frame_arch(next_frame));
  // A signal context is needed to unwind a trampoline at all.
  if (tdep->sigcontext_addr == nullptr) return nullptr;
  if (tdep->sigtramp_p != nullptr) {
    if (tdep->sigtramp_p(next_frame)) return &i386_sigtramp_frame_unwind;
  }
  if (tdep->sigtramp_start != 0) {
    CORE_ADDR pc = frame_pc_unwind(next_frame);
    dorv_assert(tdep->sigtramp_end != 0);
    if (pc >= tdep->sigtramp_start && pc < tdep->sigtramp_end) return &i386_sigtramp_frame_unwind;
  }
  return nullptr;
}

const frame_base* i386_prologue_frame_base() { return &i386_frame_base; }

CORE_ADDR i386_unwind_pc(dorvarch*, frame_info* next_frame) {
  return static_cast<CORE_ADDR>(unwind_reg(next_frame, I386_EIP_REGNUM));
}

frame_id i386_unwind_dummy_id(dorvarch*, frame_info* next_frame) {
  CORE_ADDR fp = static_cast<CORE_ADDR>(unwind_reg(next_frame, I386_EBP_REGNUM));
  return frame_id_build(fp + 8, frame_pc_unwind(next_frame));
}

int i386_sigtramp_p(frame_info* next_frame) {
  const char* name = nullptr;
  find_pc_partial_function(frame_pc_unwind(next_frame), &name, nullptr, nullptr);
  return name != nullptr && strcmp(name, "_sigtramp") == 0;
}

CORE_ADDR i386_fetch_pointer_argument(frame_info* frame, int argi, type*) {
  CORE_ADDR sp = static_cast<CORE_ADDR>(get_frame_register_unsigned(frame, I386_ESP_REGNUM));
  // Argument 0 sits just above the return address.
  return static_cast<CORE_ADDR>(get_frame_memory_unsigned(frame, sp + 4 * (argi + 1), 4));
}

int i386_get_longjmp_target(frame_info* frame, CORE_ADDR* pc) {
  i386_tdep* tdep = i386_tdep_of(get_frame_arch(frame));
  if (tdep->jb_pc_offset == -1) return 0;
  unsigned char buf[4];
  CORE_ADDR sp = static_cast<CORE_ADDR>(get_frame_register_unsigned(frame, I386_ESP_REGNUM));
  if (!safe_frame_unwind_memory(frame, sp + 4, buf, 4)) return 0;
  CORE_ADDR jb_addr = static_cast<CORE_ADDR>(extract_unsigned_integer(buf, 4));
  if (!safe_frame_unwind_memory(frame, jb_addr + tdep->jb_pc_offset, buf, 4)) return 0;
  *pc = static_cast<CORE_ADDR>(extract_unsigned_integer(buf, 4));
  return 1;
}
