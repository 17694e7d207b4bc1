// 64-bit code after .code64: the 64-bit registers and the REX prefixes they need,
// checked against llvm-mc's x86-64 encodings, and the messages of registers that do not
// fit the mode or the prefix.
#include <gtest/gtest.h>

#include "tests/as/as_util.h"

namespace ixo::test {
namespace {

TEST(AsInsn64, SameBytesAsPeer) {
  // Each group exercises one REX bit or one addressing form.
  const char* const kForms[] = {
      // REX.W from the q suffix or a 64-bit register; none for 64-bit defaults.
      "movq %rax, %rbx", "addq $1000, %rax", "addq $1, %r9", "movq $-1, %rax", "shlq $3, %rdx", "incq %rax",
      "cltq", "movslq %eax, %rax", "movzbq (%rsi), %rdx", "xchgq %rax, %r8", "imulq $5, %r10, %r11",
      "pushq %rbp", "push %r12", "popq %r13", "pushq $5", "call *%rax", "call *%r11", "jmp *(%r8)", "ret", "leave",
      "cmpxchg16b (%rdi)",
      // The accumulator exchanged with itself: the nop only for 64 bits, where it takes no REX.W.
      "xchgl %eax, %eax", "xchg %eax, %eax", "xchgq %rax, %rax",
      // REX.R and REX.B: registers in the reg and r/m fields, and in the opcode.
      "movl %r8d, %eax", "movq %r15, (%r12)", "movw %r10w, %ax", "movl $5, %r9d", "bswap %r10d",
      // REX.X and the bases that need a SIB byte or a displacement.
      "leaq 8(%rsp), %rax", "leaq (%r13,%r14,4), %rcx", "movl (%rax,%r12), %ecx", "movl 4(,%r9,8), %ecx",
      "movl (%r13), %eax", "movl -8(%rbp), %eax",
      // The empty REX prefix of the new byte registers, and the old ones beside them.
      "movb %sil, %al", "movb %r8b, %dil", "testb $1, %spl", "movb %al, %bpl", "movzbl %dil, %eax",
      // 32-bit addresses take the address-size prefix; an absolute address a SIB byte;
      // %rip a displacement from the next instruction.
      "movl (%eax), %ebx", "movl 0x1000, %eax", "movl 8(%rip), %eax", "movl $1, -4(%rip)",
      // Control and debug registers are 64 bits wide here, in the mov group as in movq.
      "movq %cr8, %rax", "mov %cr0, %rax", "mov %cr8, %rax", "mov %rax, %cr3", "mov %dr7, %rax", "mov %r9, %dr1",
      // Instructions that need no change for 64-bit code, with the new registers.
      "jz 1f\n\tnop\n1:", "syscall", "int $0x80", "movq %xmm8, %xmm1", "addps %xmm9, %xmm10", "andl $-16, %r11d",
      "cmpb $0, (%r9,%rax)", "movzwl %r8w, %ecx", "sete %r10b", "notq (%rax)", "pushw %ax", "lock incq (%rdx)",
      "rep movsq", "movsbl %sil, %eax", "rex64 movl %eax, %ebx",
      // A byte-displacement branch counts in rcx; in ecx with the address-size prefix.
      "jecxz 1f\n1:", "jrcxz 1f\n1:", "loop 1f\n1:", "loopne 1f\n1:", ".intel_syntax noprefix\n\tloop 1f\n1:",
      ".intel_syntax noprefix\n\tjecxz 1f\n1:", ".intel_syntax noprefix\n\tloopz 1f\n1:",
      // Intel syntax reads the same registers.
      ".intel_syntax noprefix\n\tmov rax, QWORD PTR [rbx+8]", ".intel_syntax noprefix\n\tmov r8d, [r12+rcx*4]",
      ".intel_syntax noprefix\n\tlea rsi, [rip+16]", ".intel_syntax noprefix\n\tpush r15",
      // QWORD PTR sizes cmpxchg8b's operand without making it cmpxchg16b.
      ".intel_syntax noprefix\n\tcmpxchg8b QWORD PTR [rax]",
      // movabs: 64-bit constants and absolute addresses, which need no relocation.
      "movabs $0x123456789, %rax", "movabs $-1, %rcx", "movabs $5, %r9", "movabs 0x1234, %al",
      "movabs %eax, 0x12345678abc", "movabs 0x1122334455667788, %rax",
      // The size prefixes of 32-bit code are not redundant here.
      "addr32 nop",
  };
  ScratchDir dir;
  for (const char* form : kForms) {
    SCOPED_TRACE(form);
    std::string src = std::string("\t") + form + "\n";
    RunResult r = assemble(dir, "i.s", "\t.code64\n" + src);
    EXPECT_EQ(r.err, "");
    ASSERT_TRUE(assemble_peer(dir, "p.s", src, "x86_64"));
    EXPECT_EQ(section_bytes(dir.file("i.s.o"), ".text"), section_bytes(dir.file("p.s.mc.o"), ".text"));
  }
  // data32 is no redundant prefix here either (llvm-mc refuses it in 64-bit code).
  RunResult data32 = assemble(dir, "d.s", "\t.code64\n\tdata32 nop\n");
  EXPECT_EQ(data32.err, "");
  EXPECT_EQ(section_bytes(dir.file("d.s.o"), ".text"), "66 90");
  // The suffixes of loop name its counter (llvm-mc knows neither spelling).
  RunResult loops = assemble(dir, "l.s", "\t.code64\n\tloopl 1f\n\tloopq 1f\n1:\n");
  EXPECT_EQ(loops.err, "");
  EXPECT_EQ(section_bytes(dir.file("l.s.o"), ".text"), "67 e2 02 e2 00");
  // A symbol relative to %rip: the field holds the distance from its end to the
  // instruction's end (llvm-mc's addend; ours is in the field of a 32-bit object).
  RunResult r = assemble(dir, "s.s", "\t.code64\n\tmovq foo(%rip), %rax\n\tmovl $1, foo(%rip)\n");
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(section_bytes(dir.file("s.s.o"), ".text"), "48 8b 05 fc ff ff ff c7 05 f8 ff ff ff 01 00 00 00");
  EXPECT_NE(readobj(dir.file("s.s.o"), {"-r"}).find("0x9 R_386_PC32 foo"), std::string::npos);
  // Back in 32-bit code nothing of it stays.
  r = assemble(dir, "b.s", "\t.code64\n\tmovq %rax, %rbx\n\t.code32\n\tmovl %eax, %ebx\n\tpushl %ebp\n");
  EXPECT_EQ(section_bytes(dir.file("b.s.o"), ".text"), "48 89 c3 89 c3 55");
}

// Written REX prefixes (llvm-mc has no names for them) add their bits to each other and
// to the bits the operands need; W given twice, or R, X and B from two sources, is the
// prefix given twice.
TEST(AsInsn64, WrittenRexPrefixesCombine) {
  ScratchDir dir;
  RunResult r = assemble(dir, "x.s",
                         "\t.code64\n\trex.r addl %eax, %ebx\n\trex.w rex.b nop\n"
                         "\trex.x movl (%rax,%rcx), %eax\n\trex.w movl %r8d, %eax\n");
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(section_bytes(dir.file("x.s.o"), ".text"), "44 01 c3 49 90 42 8b 04 08 4c 89 c0");
  std::string twice;
  for (int line = 2; line <= 6; ++line) twice += "x.s:" + std::to_string(line) + ": Error: same type of prefix used twice\n";
  expect_messages({
      {"same_bits", {"x.s"}, "", "x.s: Assembler messages:\n" + twice, 1,
       ".code64\nrex.w movq %rax, %rbx\nrex.b addl %eax, %r8d\nrex.x movl %r8d, %eax\nrex.w rex.w nop\n"
       "rex.b rex.x nop\n"},
  });
}

TEST(AsInsn64, Messages) {
  auto error = [](const char* line, const char* text) {
    return std::string("x.s: Assembler messages:\nx.s:") + line + ": Error: " + text + "\n";
  };
  expect_messages({
      {"high_byte_with_rex", {"x.s"}, "",
       error("2", "can't encode register '%ah' in an instruction requiring REX prefix.") +
           "x.s:3: Error: can't encode register '%bh' in an instruction requiring REX prefix.\n",
       1, ".code64\nmovb %ah, %sil\naddb %bh, %r8b\naddb %bh, %al\n"},
      {"other_size_register", {"x.s"}, "",
       error("2", "Incorrect register `%bx' used with `l' suffix") +
           "x.s:3: Error: Incorrect register `%rax' used with `b' suffix\n"
           "x.s:4: Error: `%rsi' not allowed with `addb'\n"
           "x.s:5: Error: Incorrect register `%ecx' used with `q' suffix\n",
       1, ".code64\nmovl %ax, %bx\naddb $1, %rax\naddb $1, %rsi\naddq $1, %ecx\n"},
      {"rip_with_index", {"x.s"}, "", error("2", "`(%rip,%rax)' is not a valid base/index expression"), 1,
       ".code64\nmovl (%rip,%rax), %eax\n"},
      {"mixed_address_sizes", {"x.s"}, "", error("2", "`(%rax,%ebx)' is not a valid base/index expression"), 1,
       ".code64\nmovl (%rax,%ebx), %eax\n"},
      // The 32-bit forms of the control and debug register moves are not encodable here.
      {"control_registers_32_bit", {"x.s"}, "",
       error("2", "suffix or operands invalid for `mov'") + "x.s:3: Error: suffix or operands invalid for `mov'\n" +
           "x.s:4: Error: suffix or operands invalid for `mov'\n",
       1, ".code64\nmovl %cr0, %eax\nmovl %eax, %cr3\nmovl %dr7, %eax\n"},
      {"not_in_64_bit_code", {"x.s"}, "",
       error("2", "`pusha' is not supported in 64-bit mode") + "x.s:3: Error: `aaa' is not supported in 64-bit mode\n", 1,
       ".code64\npusha\naaa\n"},
      // A 16-bit counter cannot be encoded here.
      {"sixteen_bit_counter", {"x.s"}, "",
       error("2", "`jcxz' is not supported in 64-bit mode") + "x.s:3: Error: suffix or operands invalid for `loop'\n",
       1, ".code64\njcxz 1f\nloopw 1f\n1:\n"},
      // Outside 64-bit code the names are no registers, and q is no operand size.
      {"registers_of_64_bit_code", {"x.s"}, "",
       "x.s: Assembler messages:\nx.s:1: Error: bad register name `%r8d'\nx.s:2: Error: bad register name `%rax'\n"
       "x.s:3: Error: bad register name `%sil'\nx.s:4: Error: suffix or operands invalid for `add'\n",
       1, "movl %r8d, %eax\npushq %rax\nmovb %sil, %al\naddq $1, %eax\n"},
  });
  expect_messages({
      {"addr16", {"x.s"}, "", error("2", "`addr16' is not supported in 64-bit mode"), 1, ".code64\naddr16 nop\n"},
  });
  // The output stays 32-bit: 64-bit objects are refused.
  ScratchDir dir;
  RunResult r = assemble(dir, "x.s", "\t.code64\n\tnop\n", {"--64"});
  EXPECT_EQ(r.err, "Assembler messages:\nFatal error: No compiled in support for x86_64\n");
  EXPECT_EQ(r.status, 1);
}

// The call-frame directives read register names in the numbering of the code mode:
// %rbp is 6 and %r12 12 after .code64, %ebp 5 after .code32; the object stays ELF32.
TEST(AsInsn64, CallFrameRegistersOfTheMode) {
  ScratchDir dir;
  RunResult r = assemble(dir, "x.s",
                         "\t.code64\n\t.cfi_startproc\n\tpush %rbp\n\t.cfi_offset %rbp,-16\n\t.cfi_offset %r12,-24\n"
                         "\t.cfi_endproc\n\t.code32\n\t.cfi_startproc\n\t.cfi_offset %ebp,-8\n\t.cfi_endproc\n"
                         "\t.code64\n\tmovabs $0x100000000, %rax\n");
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.err, "");
  std::string frames = run_tool("/usr/bin/llvm-dwarfdump", {"--eh-frame", dir.file("x.s.o")}, dir.path()).out;
  // llvm-dwarfdump names the numbers after i386's registers.
  for (const char* row : {"DW_CFA_offset: ESI -16", "DW_CFA_offset: ST1 -24", "DW_CFA_offset: EBP -8"})
    EXPECT_NE(frames.find(row), std::string::npos) << row << "\n" << frames;
  EXPECT_NE(readobj(dir.file("x.s.o"), {"-h"}).find("Class: 32-bit"), std::string::npos);
}

}  // namespace
}  // namespace ixo::test
