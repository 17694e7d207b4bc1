// i386 instructions: the bytes of each form, checked against llvm-mc, and the encoder's
// messages.
#include <gtest/gtest.h>

#include "tests/as/as_util.h"

namespace ixo::test {
namespace {

struct InsnCase {
  std::string src;
  std::string bytes;  // expected .text; "" when only llvm-mc's bytes are compared
};

// Forms whose bytes llvm-mc gives alike.
const InsnCase kSameAsPeer[] = {
    {"movl %eax, %ebx", "89 c3"},
    {"int3", "cc"},
    {"int $3", "cc"},
    {"int $4", "cd 04"},
    {"shll $1, %eax", "d1 e0"},
    {"shl %eax", "d1 e0"},
    {"movl 8(%ebx,%esi,4), %eax", "8b 44 b3 08"},
    {"movl (%eax), %eax", ""},
    {"movl (%esp), %eax", ""},
    {"movl (%ebp), %eax", ""},
    {"movl 4(%esp), %eax", ""},
    {"movl -4(%ebp), %eax", ""},
    {"movl 0x1000(%ebp), %eax", ""},
    {"movl 0x1000, %eax", ""},
    {"movl 0x1000, %ebx", ""},
    {"movl (,%eax,8), %ebx", ""},
    {"movl 12(,%ecx,2), %ebx", ""},
    {"movl (%eax,%ebx), %ecx", ""},
    {"movl %fs:(%eax), %ebx", ""},
    {"movl %gs:0, %eax", ""},
    {"movl %es:4(%esp), %eax", ""},
    {"movw %ax, %bx", ""},
    {"movb %al, %bl", ""},
    {"movb $1, (%eax)", ""},
    {"movw $0x1234, 2(%eax)", ""},
    {"movl $0x12345678, %edx", ""},
    {"movl $-1, %ecx", ""},
    {"movl $1, 4(%esp)", ""},
    {"mov %eax, %ds", ""},
    {"mov %ss, %eax", ""},
    {"movzbl %al, %eax", ""},
    {"movzbl (%ecx), %edx", ""},
    {"movzwl %ax, %eax", ""},
    {"movsbl %bl, %ecx", ""},
    {"movswl 2(%eax), %eax", ""},
    {"movsbw %al, %ax", ""},
    {"leal 4(%esp), %ecx", ""},
    {"leal (%eax,%eax,2), %eax", ""},
    {"addl $1, %eax", ""},
    {"addl $1000, %eax", ""},
    {"addl $1000, %ebx", ""},
    {"addb $1, %al", ""},
    {"addw $1, %ax", ""},
    {"subl $16, %esp", ""},
    {"andl $-16, %esp", ""},
    {"xorl %eax, %eax", ""},
    {"orl (%ebx), %eax", ""},
    {"orl %eax, (%ebx)", ""},
    {"cmpl $0, -8(%ebp)", ""},
    {"cmpb $10, (%eax)", ""},
    {"adcl %edx, %eax", ""},
    {"sbbl %eax, %eax", ""},
    {"testl %eax, %eax", ""},
    {"testb $1, %al", ""},
    {"testl $256, 4(%esp)", ""},
    {"incl %eax", ""},
    {"decl (%eax)", ""},
    {"incb %al", ""},
    {"negl %eax", ""},
    {"notl %ecx", ""},
    {"mull %ecx", ""},
    {"imull %ecx", ""},
    {"imull %ecx, %eax", ""},
    {"imull $10, %ecx, %eax", ""},
    {"imull $1000, %eax", ""},
    {"idivl %ecx", ""},
    {"divl 4(%esp)", ""},
    {"sarl $3, %eax", ""},
    {"shrl %cl, %edx", ""},
    {"roll $8, %eax", ""},
    {"shldl $4, %eax, %edx", ""},
    {"shrdl %cl, %edx, %eax", ""},
    {"pushl %ebp", ""},
    {"pushl $1", ""},
    {"pushl $1000", ""},
    {"pushl 4(%eax)", ""},
    {"popl %ebx", ""},
    {"pushw %ax", ""},
    {"push %es", ""},
    {"pop %ds", ""},
    {"push %fs", ""},
    {"call *%eax", ""},
    {"call *4(%eax)", ""},
    {"jmp *%ecx", ""},
    {"jmp *.L1(,%eax,4)\n.L1:", ""},
    {"ret", ""},
    {"ret $4", ""},
    {"leave", ""},
    {"nop", ""},
    {"hlt", ""},
    {"cltd", ""},
    {"cwtl", ""},
    {"cbtw", ""},
    {"sete %al", ""},
    {"setne (%eax)", ""},
    {"cmovll %ecx, %eax", ""},
    {"cmovgel (%ebx), %edx", ""},
    {"xchgl %eax, %ebx", ""},
    {"xchgl %ecx, (%eax)", ""},
    {"bswap %eax", ""},
    {"btl $3, %eax", ""},
    {"btsl %eax, (%ebx)", ""},
    {"bsfl %eax, %ecx", ""},
    {"cmpxchgl %ecx, (%edx)", ""},
    {"lock xaddl %eax, (%ecx)", ""},
    {"lock incl (%eax)", ""},
    {"rep movsb", ""},
    {"rep; movsl", ""},
    {"rep stosl", ""},
    {"repne scasb", ""},
    {"movsw", ""},
    {"cmpsb", ""},
    {"lodsl", ""},
    {"inb $0x80, %al", ""},
    {"outl %eax, %dx", ""},
    {"cld", ""},
    {"ud2", ""},
    {"rdtsc", ""},
    {"cpuid", ""},
    {"flds 4(%esp)", ""},
    {"fldl (%eax)", ""},
    {"fldt (%eax)", ""},
    {"fstps (%eax)", ""},
    {"fstpl 8(%esp)", ""},
    {"fstpt (%eax)", ""},
    {"fildl (%eax)", ""},
    {"filds (%eax)", ""},
    {"fildll (%eax)", ""},
    {"fistpl (%eax)", ""},
    {"fistpll (%eax)", ""},
    {"fld %st(1)", ""},
    {"fstp %st(0)", ""},
    {"fxch %st(1)", ""},
    {"faddp %st, %st(1)", ""},
    {"fmulp %st, %st(1)", ""},
    {"fadd %st(2), %st", ""},
    {"fadd %st, %st(2)", ""},
    {"fsubrp %st, %st(1)", ""},
    {"fdivrp %st, %st(1)", ""},
    {"faddl 8(%eax)", ""},
    {"fmuls (%eax)", ""},
    {"fchs", ""},
    {"fabs", ""},
    {"fldz", ""},
    {"fld1", ""},
    {"fucompp", ""},
    {"fucomip %st(1), %st", ""},
    {"fnstsw %ax", ""},
    {"fnstcw (%esp)", ""},
    {"fldcw 2(%esp)", ""},
    {"fcmovbe %st(1), %st", ""},
    {"movss (%eax), %xmm0", ""},
    {"movss %xmm1, 4(%esp)", ""},
    {"movsd %xmm0, %xmm1", ""},
    {"movaps %xmm0, %xmm1", ""},
    {"movups (%eax), %xmm2", ""},
    {"movdqa %xmm0, (%eax)", ""},
    {"movd %eax, %xmm0", ""},
    {"movd %xmm0, %eax", ""},
    {"movq (%eax), %xmm0", ""},
    {"movq %xmm0, (%eax)", ""},
    {"addsd %xmm1, %xmm0", ""},
    {"mulss (%eax), %xmm1", ""},
    {"divpd %xmm2, %xmm3", ""},
    {"sqrtsd %xmm0, %xmm0", ""},
    {"xorps %xmm0, %xmm0", ""},
    {"pxor %xmm1, %xmm1", ""},
    {"ucomisd %xmm1, %xmm0", ""},
    {"cvtsi2sdl %eax, %xmm0", ""},
    {"cvttsd2si %xmm0, %eax", ""},
    {"cvtss2sd %xmm0, %xmm0", ""},
    {"pshufd $0x1b, %xmm0, %xmm1", ""},
    {"pshufb %xmm1, %xmm0", ""},
    {"pmulld %xmm1, %xmm0", ""},
    {"emms", ""},
    {"movq %mm0, %mm1", ""},
};

TEST(AsInsn, SameBytesAsPeer) {
  ScratchDir dir;
  for (const InsnCase& c : kSameAsPeer) {
    SCOPED_TRACE(c.src);
    std::string src = "\t.text\n\t" + c.src + "\n";
    RunResult r = assemble(dir, "i.s", src);
    EXPECT_EQ(r.err, "");
    if (r.status != 0) continue;
    std::string ours = section_bytes(dir.file("i.s.o"), ".text");
    if (!c.bytes.empty()) EXPECT_EQ(ours, c.bytes);
    ASSERT_TRUE(assemble_peer(dir, "i.s", src));
    EXPECT_EQ(ours, section_bytes(dir.file("i.s.mc.o"), ".text"));
  }
}

TEST(AsInsn, IntelSyntaxAsPeer) {
  const InsnCase cases[] = {
      {"mov eax, DWORD PTR [ebx+esi*4+8]", "8b 44 b3 08"},
      {"mov eax, 5", "b8 05 00 00 00"},
      {"add ebx, eax", "01 c3"},
      {"mov DWORD PTR [esp+4], 1", ""},
      {"lea ecx, [eax+eax*2]", ""},
      {"push ebp", ""},
      {"mov al, BYTE PTR [ecx]", ""},
      {"mov eax, DWORD PTR fs:[0]", ""},
      {"sub esp, 12", ""},
      {"movzx eax, BYTE PTR [edx]", ""},
      {"imul eax, ecx, 10", ""},
      {"shl eax, 3", ""},
      {"call eax", ""},
      {"mov eax, OFFSET sym", ""},
      {"mov eax, DWORD PTR sym", ""},
      {"mov WORD PTR [eax-2], 7", ""},
  };
  ScratchDir dir;
  for (const InsnCase& c : cases) {
    SCOPED_TRACE(c.src);
    std::string src = "\t.intel_syntax noprefix\n\t" + c.src + "\n";
    RunResult r = assemble(dir, "i.s", src);
    EXPECT_EQ(r.err, "");
    if (r.status != 0) continue;
    std::string ours = section_bytes(dir.file("i.s.o"), ".text");
    if (!c.bytes.empty()) EXPECT_EQ(ours, c.bytes);
    ASSERT_TRUE(assemble_peer(dir, "i.s", src));
    EXPECT_EQ(ours, section_bytes(dir.file("i.s.mc.o"), ".text"));
    EXPECT_EQ(contents_and_relocs(dir.file("i.s.o"), {}), contents_and_relocs(dir.file("i.s.mc.o"), {}));
  }
}

// Forms where the bytes differ from llvm-mc on purpose: a redundant segment override is
// kept, and branch hints are written.
TEST(AsInsn, KnownDifferencesFromPeer) {
  const InsnCase cases[] = {
      {"movl %ds:(%ebp), %eax", "3e 8b 45 00"},
      {"movl %ss:(%ebp), %eax", "8b 45 00"},
      {"movl %ss:(%eax), %eax", "36 8b 00"},
      {"jz,pt 1f\n.fill 200\n1:", ""},
      {"jz,pn 1f\n1:", "2e 74 00"},
  };
  ScratchDir dir;
  for (const InsnCase& c : cases) {
    SCOPED_TRACE(c.src);
    RunResult r = assemble(dir, "i.s", "\t.text\n\t" + c.src + "\n");
    EXPECT_EQ(r.err, "");
    std::string ours = section_bytes(dir.file("i.s.o"), ".text");
    if (!c.bytes.empty()) EXPECT_EQ(ours, c.bytes);
    else EXPECT_EQ(ours.substr(0, 8), "3e 0f 84");
  }
}

TEST(AsInsn, Messages) {
  expect_messages({
      {"same_prefix_twice", {"x.s"}, "", "x.s: Assembler messages:\nx.s:1: Error: same type of prefix used twice\n", 1,
       "lock lock nop\n"},
      {"rep_needs_string", {"x.s"}, "",
       "x.s: Assembler messages:\nx.s:1: Error: expecting string instruction after `rep'\n", 1, "rep addl %eax,%ebx\n"},
      {"cannot_size", {"x.s"}, "",
       "x.s: Assembler messages:\nx.s:1: Error: no instruction mnemonic suffix given and no register operands; can't size instruction\n",
       1, "inc (%eax)\n"},
      {"register_size_warning", {"x.s"}, "",
       "x.s: Assembler messages:\nx.s:1: Warning: using `%ebx' instead of `%bx' due to `l' suffix\n"
       "x.s:1: Warning: using `%eax' instead of `%ax' due to `l' suffix\n",
       0, "movl %ax, %bx\n"},
      {"pop_cs", {"x.s"}, "", "x.s: Assembler messages:\nx.s:1: Error: you can't `pop %cs'\n", 1, "pop %cs\n"},
      {"scale_three", {"x.s"}, "",
       "x.s: Assembler messages:\nx.s:1: Error: expecting scale factor of 1, 2, 4, or 8: got `3'\n", 1,
       "movl (%eax,%ebx,3), %eax\n"},
      {"no_such_instruction", {"x.s"}, "", "x.s: Assembler messages:\nx.s:2: Error: no such instruction: `frob'\n", 1,
       "nop\nfrob %eax\n"},
      {"operands_invalid", {"x.s"}, "",
       "x.s: Assembler messages:\nx.s:1: Error: suffix or operands invalid for `mov'\n", 1, "movl %eax, $1\n"},
      {"shortened", {"x.s"}, "", "x.s: Assembler messages:\nx.s:1: Warning: 0x12c shortened to 0x2c\n", 0,
       "movb $300, %al\n"},
  });
}

}  // namespace
}  // namespace ixo::test
