// i386 prologue analysis: what the first instructions of a function tell about its frame
// (frame pointer set up, locals reserved, registers pushed), and where its body starts.
#include "dorv/i386/i386_prologue.h"

#include <cerrno>
#include <cstring>

#include "dorv/errors/errors.h"
#include "dorv/frame/frame.h"
#include "dorv/i386/i386_tdep.h"
#include "dorv/target/memory.h"
#include "dorv/symtab/block.h"
#include "dorv/symtab/pc_lookup.h"

namespace {

// Code is read as the program's own bytes under inserted breakpoints.
int read_nobpt(CORE_ADDR addr, unsigned char* buf, int len) { return frame_target->read_nobpt(addr, buf, len); }

// A byte that cannot be read matches no pattern.
int read_byte(CORE_ADDR addr) {
  unsigned char b;
  return read_nobpt(addr, &b, 1) == 0 ? b : -1;
}

LONGEST read_signed(CORE_ADDR addr, int len) {
  unsigned char buf[4];
  if (frame_target->read(addr, buf, len) != 0) memory_error(EIO, addr);
  ULONGEST v = 0;
  for (int i = len - 1; i >= 0; i--) v = (v << 8) | buf[i];
  int shift = 64 - 8 * len;
  return static_cast<LONGEST>(v << shift) >> shift;
}

ULONGEST read_unsigned(CORE_ADDR addr, int len) {
  unsigned char buf[4];
  if (frame_target->read(addr, buf, len) != 0) memory_error(EIO, addr);
  ULONGEST v = 0;
  for (int i = len - 1; i >= 0; i--) v = (v << 8) | buf[i];
  return v;
}

bool bytes_at(CORE_ADDR addr, const unsigned char* want, int len) {
  unsigned char buf[16];
  return read_nobpt(addr, buf, len) == 0 && memcmp(buf, want, len) == 0;
}

CORE_ADDR skip_noop(CORE_ADDR pc) {
  for (;;) {
    int op = read_byte(pc);
    if (op == 0x90) {
      pc += 1;
    } else if (op == 0x8b && read_byte(pc + 1) == 0xff) {
      pc += 2;
    } else {
      return pc;
    }
  }
}

}  // namespace

// At a function's return instruction its frame is already gone: the frame pointer is the
// caller's, so its locals cannot be read where the debug information says they are.
int i386_in_function_epilogue_p(dorvarch*, CORE_ADDR pc) {
  int op = read_byte(pc);
  return op == 0xc3 || op == 0xc2;
}

CORE_ADDR i386_follow_jump(CORE_ADDR pc) {
  int op = read_byte(pc);
  bool data16 = false;
  if (op == 0x66) {
    data16 = true;
    op = read_byte(pc + 1);
  }
  int prefix = data16 ? 1 : 0;
  LONGEST delta = 0;
  if (op == 0xe9) {
    if (data16) {
      delta = read_signed(pc + 2, 2) + 4;
    } else {
      delta = read_signed(pc + 1, 4) + 5;
    }
  } else if (op == 0xeb) {
    delta = read_signed(pc + prefix + 1, 1) + 2 + prefix;
  }
  return static_cast<CORE_ADDR>(pc + delta);
}

namespace {

CORE_ADDR analyze_struct_return(CORE_ADDR pc, CORE_ADDR current_pc, i386_prologue_cache* cache) {
  static const unsigned char proto1[3] = {0x87, 0x04, 0x24};
  static const unsigned char proto2[4] = {0x87, 0x44, 0x24, 0x00};
  if (current_pc <= pc) return pc;
  if (read_byte(pc) != 0x58) return pc;
  unsigned char buf[4];
  if (read_nobpt(pc + 1, buf, 4) != 0) return pc;
  if (memcmp(buf, proto1, 3) != 0 && memcmp(buf, proto2, 4) != 0) return pc;
  if (current_pc == pc + 1) {
    cache->pc_in_eax = 1;
    return current_pc;
  }
  return buf[1] == proto1[1] ? pc + 4 : pc + 5;
}

CORE_ADDR skip_probe(CORE_ADDR pc) {
  int op = read_byte(pc);
  if (op != 0x68 && op != 0x6a) return pc;
  CORE_ADDR after = pc + (op == 0x68 ? 5 : 2);
  unsigned char buf[8];
  if (frame_target->read(after, buf, 8) != 0) memory_error(EIO, after);
  if (buf[0] == 0xe8 && buf[6] == 0xc4 && buf[7] == 0x04) return after + 8;
  return pc;
}

CORE_ADDR analyze_stack_align(CORE_ADDR pc, CORE_ADDR current_pc, i386_prologue_cache* cache) {
  // leal 4(%esp),%reg; andl $-16,%esp; pushl -4(%reg), for ECX, EDX and EAX.
  static const unsigned char forms[3][10] = {
      {0x8d, 0x4c, 0x24, 0x04, 0x83, 0xe4, 0xf0, 0xff, 0x71, 0xfc},
      {0x8d, 0x54, 0x24, 0x04, 0x83, 0xe4, 0xf0, 0xff, 0x72, 0xfc},
      {0x8d, 0x44, 0x24, 0x04, 0x83, 0xe4, 0xf0, 0xff, 0x70, 0xfc},
  };
  static const int regs[3] = {I386_ECX_REGNUM, I386_EDX_REGNUM, I386_EAX_REGNUM};
  unsigned char buf[10];
  if (frame_target->read(pc, buf, 10) != 0) return pc;
  for (int i = 0; i < 3; i++) {
    if (memcmp(buf, forms[i], 10) != 0) continue;
    if (current_pc > pc + 4) {
      cache->stack_align = 1;
      cache->stack_align_reg = regs[i];
    }
    return current_pc < pc + 10 ? current_pc : pc + 10;
  }
  return pc;
}

struct i386_insn {
  int len;
  unsigned char insn[I386_MAX_INSN_LEN];
  unsigned char mask[I386_MAX_INSN_LEN];
};

// What may be scheduled between push %ebp and mov %esp,%ebp: moves and clears of the
// scratch registers EAX, ECX and EDX only.
const i386_insn frame_setup_skip_insns[] = {
    {2, {0xb0, 0x00}, {0xfa, 0x00}},  // movb $imm8, %al/%cl/%ah/%ch
    {2, {0xb2, 0x00}, {0xfb, 0x00}},  // movb $imm8, %dl/%dh
    {5, {0xb8}, {0xfe}},              // movl $imm32, %eax/%ecx
    {5, {0xba}, {0xff}},              // movl $imm32, %edx
    {5, {0xa1}, {0xff}},              // movl mem32, %eax
    {6, {0x89, 0x05}, {0xff, 0xf7}},  // movl %eax/%ecx, mem32
    {6, {0x89, 0x15}, {0xff, 0xff}},  // movl %edx, mem32
    {2, {0x29, 0xc0}, {0xfd, 0xff}},  // subl %eax,%eax (also 2b)
    {2, {0x29, 0xc9}, {0xfd, 0xff}},  // subl %ecx,%ecx
    {2, {0x29, 0xd2}, {0xfd, 0xff}},  // subl %edx,%edx
    {2, {0x31, 0xc0}, {0xfd, 0xff}},  // xorl %eax,%eax (also 33)
    {2, {0x31, 0xc9}, {0xfd, 0xff}},  // xorl %ecx,%ecx
    {2, {0x31, 0xd2}, {0xfd, 0xff}},  // xorl %edx,%edx
    {0, {}, {}},
};

const i386_insn* match_insn(CORE_ADDR pc, const i386_insn* skip_insns) {
  unsigned char buf[I386_MAX_INSN_LEN];
  int have = 0;
  for (; have < I386_MAX_INSN_LEN && read_nobpt(pc + have, buf + have, 1) == 0; have++) {
  }
  for (const i386_insn* insn = skip_insns; insn->len > 0; insn++) {
    dorv_assert(insn->len > 1);
    dorv_assert(insn->len <= I386_MAX_INSN_LEN);
    if (have == 0 || (buf[0] & insn->mask[0]) != insn->insn[0]) continue;
    if (have < insn->len) continue;
    bool ok = true;
    for (int i = 1; i < insn->len && ok; i++) ok = (buf[i] & insn->mask[i]) == insn->insn[i];
    if (ok) return insn;
  }
  return nullptr;
}

CORE_ADDR analyze_frame_setup(CORE_ADDR pc, CORE_ADDR limit, i386_prologue_cache* cache) {
  if (limit <= pc) return limit;
  int op = read_byte(pc);
  if (op == 0xc8) {  // enter $n, $0
    // It pushes %ebp and points %ebp at the copy, as pushl %ebp; movl %esp,%ebp do: the
    // caller's %ebp is found at the frame's base.
    cache->saved_regs[I386_EBP_REGNUM] = 0;
    cache->sp_offset += 4;
    cache->locals = static_cast<long>(read_unsigned(pc + 1, 2));
    return pc + 4;
  }
  if (op != 0x55) return pc;  // pushl %ebp
  cache->saved_regs[I386_EBP_REGNUM] = 0;
  cache->sp_offset += 4;
  pc++;
  if (limit <= pc) return limit;
  CORE_ADDR skip = pc;
  while (skip < limit) {
    const i386_insn* insn = match_insn(skip, frame_setup_skip_insns);
    if (insn == nullptr) break;
    skip += insn->len;
  }
  if (limit <= skip) return limit;
  int b0 = read_byte(skip);
  int b1 = read_byte(skip + 1);
  if (!((b0 == 0x8b && b1 == 0xec) || (b0 == 0x89 && b1 == 0xe5))) return pc;  // movl %esp,%ebp
  cache->locals = 0;
  CORE_ADDR q = skip + 2;
  if (limit <= q) return limit;
  // subl $n, %esp
  if (read_byte(q) == 0x83 && read_byte(q + 1) == 0xec) {
    cache->locals = static_cast<long>(read_signed(q + 2, 1));
    return q + 3;
  }
  if (read_byte(q) == 0x81 && read_byte(q + 1) == 0xec) {
    cache->locals = static_cast<long>(read_unsigned(q + 2, 4));
    return q + 6;
  }
  return q;
}

CORE_ADDR analyze_register_saves(CORE_ADDR pc, CORE_ADDR current_pc, i386_prologue_cache* cache) {
  LONGEST offset = cache->locals > 0 ? -cache->locals : 0;
  for (int i = 0; i < 8 && pc < current_pc; i++) {
    int op = read_byte(pc);
    if (op < 0x50 || op > 0x57) break;
    offset -= 4;
    cache->saved_regs[op - 0x50] = static_cast<CORE_ADDR>(offset);
    cache->sp_offset += 4;
    pc++;
  }
  return pc;
}

}  // namespace

void i386_init_frame_cache(i386_prologue_cache* cache) {
  memset(cache, 0, sizeof(*cache));
  cache->sp_offset = -4;
  for (CORE_ADDR& slot : cache->saved_regs) slot = static_cast<CORE_ADDR>(-1);
  cache->locals = -1;
  cache->stack_align_reg = I386_ECX_REGNUM;
}

CORE_ADDR i386_analyze_prologue(CORE_ADDR pc, CORE_ADDR current_pc, i386_prologue_cache* cache) {
  pc = skip_noop(pc);
  pc = i386_follow_jump(pc);
  pc = analyze_struct_return(pc, current_pc, cache);
  pc = skip_probe(pc);
  pc = analyze_stack_align(pc, current_pc, cache);
  pc = analyze_frame_setup(pc, current_pc, cache);
  return analyze_register_saves(pc, current_pc, cache);
}

namespace {

// Where the body of a function without a frame pointer begins. Optimised code saves its
// registers and moves the stack pointer with no frame set-up the analyser knows, and its
// arguments have no place until that is done; the line table marks the body's first line.
// Without line information the function's own address is the answer.
CORE_ADDR frameless_body_start(CORE_ADDR start_pc) {
  CORE_ADDR func_start, func_end;
  if (!find_pc_partial_function(start_pc, nullptr, &func_start, &func_end) || func_start != start_pc)
    return start_pc;
  // A function without lines of its own (the C library's) is never entered past its start.
  if (find_pc_line(start_pc, 0).line == 0) return start_pc;
  CORE_ADDR body = skip_prologue_using_sal(start_pc);
  return body > start_pc && body < func_end ? body : start_pc;
}

}  // namespace

CORE_ADDR i386_skip_prologue(dorvarch*, CORE_ADDR start_pc) {
  static const unsigned char pic_pat[6] = {0xe8, 0, 0, 0, 0, 0x5b};  // call .+5; popl %ebx
  i386_prologue_cache cache;
  i386_init_frame_cache(&cache);
  CORE_ADDR pc = i386_analyze_prologue(start_pc, 0xffffffff, &cache);
  if (cache.locals < 0) return frameless_body_start(start_pc);
  if (bytes_at(pc, pic_pat, 6)) {
    int delta = 6;
    int op = read_byte(pc + delta);
    if (op == 0x89) {  // movl %ebx, x(%ebp)
      int modrm = read_byte(pc + delta + 1);
      delta = modrm == 0x5d ? 9 : modrm == 0x9d ? 12 : 0;
    }
    if (delta > 0 && read_byte(pc + delta) == 0x81 && read_byte(pc + delta + 1) == 0xc3)  // addl $imm32, %ebx
      pc += delta + 6;
  }
  // A function that starts with a jump branches to set-up code and jumps back.
  if (i386_follow_jump(start_pc) != start_pc) pc = i386_follow_jump(pc);
  return pc;
}
