// i386 instructions: the bytes of each form, checked against llvm-mc, and the encoder's
// messages.
#include <gtest/gtest.h>

#include <cstdio>
#include <regex>
#include <sstream>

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
    // 16-bit registers as an address: the address-size prefix, and a displacement of the
    // 16-bit width.
    {"movl 0x1234(%bx,%si), %eax", "67 8b 80 34 12"},
    {"movl 4(%bp,%di), %eax", "67 8b 43 04"},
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
    // Of two registers, test puts the first in the ModRM reg field and xchg the second.
    {"testl %ecx, %esi", "85 ce"},
    {"testb %cl, %dl", "84 ca"},
    {"testl (%esi), %ecx", "85 0e"},
    {"xchgl %ecx, %esi", "87 f1"},
    {"xchgw %cx, %si", "66 87 f1"},
    {"xchgl (%esi), %ecx", "87 0e"},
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
    {"fld %st ( 3 )", "d9 c3"},  // blanks around and inside the parentheses
    {"fadd %st (2), %st", "d8 c2"},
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

// Assembles a fixture whole with both assemblers and compares .text; on a difference each
// line is assembled alone (after the fixture's mode directive), to name the forms that
// differ. Our object's .text.
std::string expect_fixture_as_peer(const ScratchDir& dir, const std::string& fixture, const std::string& mode) {
  std::string forms = read_file(std::string(IXO_SOURCE_DIR) + "/tests/as/fixtures/" + fixture);
  RunResult r = assemble(dir, "forms.s", forms);
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.err, "");
  EXPECT_TRUE(assemble_peer(dir, "forms.s", forms));
  std::string ours = section_bytes(dir.file("forms.s.o"), ".text");
  if (ours != section_bytes(dir.file("forms.s.mc.o"), ".text")) {
    std::istringstream lines(forms);
    for (std::string line; std::getline(lines, line);) {
      if (line.empty() || line[0] == '#' || line.find(':') != std::string::npos || line.find(" 1f") != std::string::npos)
        continue;
      std::string src = "\t.text\n" + mode + line + "\n";
      assemble(dir, "one.s", src);
      EXPECT_TRUE(assemble_peer(dir, "one.s", src)) << line;
      EXPECT_EQ(section_bytes(dir.file("one.s.o"), ".text"), section_bytes(dir.file("one.s.mc.o"), ".text")) << line;
    }
  }
  return ours;
}

// The template table: one instruction per row form in a fixture, checked against llvm-mc.
TEST(AsInsn, EveryRowFormAsPeerAndThroughTheDisassembler) {
  ScratchDir dir;
  std::string ours = expect_fixture_as_peer(dir, "forms.s", "");
  // ovik -d prints every form in a way this assembler reads back to the same bytes.
  RunResult dis = run_tool(program_path("ovik"), {"-d", "forms.s.o"}, dir.path());
  ASSERT_EQ(dis.status, 0) << dis.err;
  std::istringstream listing(dis.out);
  // Branch targets print as addresses: they become offsets from the section's start.
  const std::regex branch(R"(^((j|loop)\w*\s+)(0x[0-9a-f]+)\s*$)");
  std::string again = "\t.text\nstart:\n";
  for (std::string line; std::getline(listing, line);) {
    size_t tab = line.find('\t'), second = tab == std::string::npos ? tab : line.find('\t', tab + 1);
    if (second == std::string::npos || line.find(':') > tab) continue;
    std::string text = line.substr(second + 1);
    std::smatch m;
    if (std::regex_match(text, m, branch)) text = m[1].str() + "start+" + m[3].str();
    again += "\t" + text + "\n";
  }
  RunResult r = assemble(dir, "again.s", again);
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(section_bytes(dir.file("again.s.o"), ".text"), ours);
}

// 16-bit code: the fixture against llvm-mc, then what the peer does otherwise: the
// 16-bit NOP patterns, and the 8086 conditional jump (an inverted short jump over a jmp).
TEST(AsInsn, Code16AsPeer) {
  ScratchDir dir;
  expect_fixture_as_peer(dir, "forms16.s", "\t.code16\n");
  const InsnCase cases[] = {
      {"mov (%bp), %ax", "8b 46 00"},
      {"nop\n.p2align 3\nnop", "90 8d 74 00 8d bd 00 00 90"},
      {"nop\n.p2align 4\nnop", "90 eb 0d 90 90 90 90 90 90 90 90 90 90 90 90 90 90"},
  };
  for (const InsnCase& c : cases) {
    SCOPED_TRACE(c.src);
    RunResult r = assemble(dir, "i.s", "\t.text\n\t.code16\n\t" + c.src + "\n");
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(section_bytes(dir.file("i.s.o"), ".text"), c.bytes);
  }
  RunResult j = assemble(dir, "j.s", "\t.code16\n\t.arch i286\n\tjz 1f\n\t.fill 200\n1:\tjz 1b\n");
  EXPECT_EQ(j.err, "");
  EXPECT_EQ(section_bytes(dir.file("j.s.o"), ".text").substr(0, 14), "75 03 e9 c8 00");
  // Back in 32-bit code the same statement has no prefix.
  RunResult r = assemble(dir, "m.s", "\t.code16\n\tmovl %eax, %ebx\n\t.code32\n\tmovl %eax, %ebx\n");
  EXPECT_EQ(section_bytes(dir.file("m.s.o"), ".text"), "66 89 c3 89 c3");
}

// While exactly the i486's features are enabled, a shift by the constant 1 takes the
// form with an 8-bit count (the shift-by-one form stays for a shift without count); with
// the features of any other processor it is the shift-by-one form.
TEST(AsInsn, ShiftByOneUnderI486) {
  ScratchDir dir;
  const std::string shifts = "\tshl $1, %eax\n\tshrb $1, (%ebx)\n\tshl %eax\n";
  RunResult r = assemble(dir, "a.s", "\t.arch i486\n" + shifts);
  EXPECT_EQ(r.err, "");
  std::string bytes = section_bytes(dir.file("a.s.o"), ".text");
  EXPECT_EQ(bytes, "c1 e0 01 c0 2b 01 d1 e0");
  // llvm-mc reads those bytes as the same shifts.
  std::string listed;
  for (size_t i = 0; i < bytes.size(); i += 3) listed += "0x" + bytes.substr(i, 2) + " ";
  dir.write("a.hex", listed + "\n");
  RunResult d = run_tool("/usr/bin/llvm-mc", {"-triple=i386", "-disassemble", "a.hex"}, dir.path());
  EXPECT_NE(d.out.find("shll\t$1, %eax\n\tshrb\t$1, (%ebx)\n\tshll\t%eax"), std::string::npos) << d.out;
  for (const char* arch : {"i386", "i586", "i486\n\t.arch .mmx"}) {
    SCOPED_TRACE(arch);
    r = assemble(dir, "b.s", std::string("\t.arch ") + arch + "\n" + shifts);
    EXPECT_EQ(section_bytes(dir.file("b.s.o"), ".text"), "d1 e0 d0 2b d1 e0");
  }
}

// Outside 64-bit code %cr8 to %cr15 are written with a lock prefix in place of the REX
// bit (llvm-mc has no such form), as long as the processor has long mode; without it
// they are no registers.
TEST(AsInsn, ControlRegistersAboveSevenOutside64BitCode) {
  ScratchDir dir;
  RunResult r = assemble(dir, "x.s", "\tmovl %cr8, %eax\n\tmovl %cr9, %ebx\n\tmovl %edx, %cr15\n");
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(section_bytes(dir.file("x.s.o"), ".text"), "f0 0f 20 c0 f0 0f 20 cb f0 0f 22 fa");
  expect_messages({
      {"without_long_mode", {"x.s"}, "", "x.s: Assembler messages:\nx.s:2: Error: bad register name `%cr8'\n", 1,
       ".arch i686\nmovl %cr8, %eax\n"},
  });
}

// .arch leaves the architecture's name in a .note: name size, descriptor size 0, type 2,
// the name with its NUL, padded to 4 bytes.
TEST(AsInsn, ArchitectureNote) {
  ScratchDir dir;
  RunResult r = assemble(dir, "a.s", ".arch pentium\n.arch .sse\n\tmovaps %xmm0, %xmm1\n");
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(section_bytes(dir.file("a.s.o"), ".note"),
            "08 00 00 00 00 00 00 00 02 00 00 00 70 65 6e 74 69 75 6d 00");
  r = assemble(dir, "b.s", "\tnop\n");
  EXPECT_EQ(readobj(dir.file("b.s.o"), {"-S"}).find("Name: .note "), std::string::npos);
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
      {"mov ecx, DWORD PTR [esp + 4*esi + 20]", "8b 4c b4 14"},
      {"fsubp st(1), st", "de e9"},
      {"fdivr st, st(3)", "d8 fb"},
      {"fld TBYTE PTR [eax]", "db 28"},
      {"fld QWORD PTR [eax]", "dd 00"},
      {"fstp DWORD PTR [eax]", "d9 18"},
      {"fild QWORD PTR [eax]", "df 28"},
      {"fild WORD PTR [eax]", "df 00"},
      {"fldcw WORD PTR [esp]", "d9 2c 24"},
      {"movsx eax, WORD PTR [ebx]", "0f bf 03"},
      {"movzx ecx, BYTE PTR [ebx]", "0f b6 0b"},
      {"mulss xmm0, DWORD PTR [eax]", "f3 0f 59 00"},
      {"movsd xmm1, QWORD PTR [eax]", "f2 0f 10 08"},
      {"movq xmm1, QWORD PTR [eax]", "f3 0f 7e 08"},
      {"cvttsd2si eax, QWORD PTR [ecx]", "f2 0f 2c 01"},
      // Operator keywords, in any case, inside and outside brackets.
      {"mov eax, 7 MOD 3", "b8 01 00 00 00"},
      {"mov eax, 6 and 3", "b8 02 00 00 00"},
      {"mov eax, 1 shl 4", "b8 10 00 00 00"},
      {"mov eax, 0x100 SHR 4", "b8 10 00 00 00"},
      {"mov eax, NOT 0", "b8 ff ff ff ff"},
      {"mov eax, 5 XOR 3 OR 8", "b8 0e 00 00 00"},
      {"mov eax, [ebx+8 mod 5]", "8b 43 03"},
      {"mov eax, [ebx + (1 OR 6)]", "8b 43 07"},
      {"mov eax, DWORD PTR [ebx+ecx*2+(12 shr 2)]", "8b 44 4b 03"},
      // A constant expression is an immediate, a lone local label a memory reference.
      {"mov eax, ~0", "b8 ff ff ff ff"},
      {"N = 4\n\tmov eax, N", "b8 04 00 00 00"},
      {"1:\n\tmov eax, 1b", "a1 00 00 00 00"},
      // A segment override makes memory of a constant or a name.
      {"mov eax, DWORD PTR gs:0", "65 a1 00 00 00 00"},
      {"mov eax, gs:foo", "65 a1 00 00 00 00"},
      // 16-bit addresses: [si+bx] is [bx+si], and needs an address-size prefix in 32-bit code.
      {".code16\n\tmov ax, [si+bx]", "8b 00"},
      {".code16\n\tmov ax, [di+bp+4]", "8b 43 04"},
      {"mov ax, [si+bx]", "67 66 8b 00"},
      // FWORD PTR: the far indirect jump and call through a 48-bit pointer (a 32-bit
      // operand size in 16-bit code).
      {"jmp FWORD PTR [eax]", "ff 28"},
      {"call FWORD PTR [ebx+4]", "ff 5b 04"},
      {".code16\n\tjmp FWORD PTR [eax]", "67 66 ff 28"},
      {".code16\n\tcall FWORD PTR [bx]", "66 ff 1f"},
      // QWORD PTR on cmpxchg8b: its operand's only size, not a 64-bit operand size.
      {"cmpxchg8b QWORD PTR [eax]", "0f c7 08"},
      // Adjacent bracket groups add up.
      {"mov eax, [ebx][ecx]", "8b 04 0b"},
      {"mov eax, [ebx+4][ecx*2]", "8b 44 4b 04"},
      {"lea edx, [ebx] [esi*8+16]", "8d 54 f3 10"},
      // The Intel suffix d is a doubleword: the string, flag and return forms.
      {"rep stosd", "f3 ab"},
      {"lodsd", "ad"},
      {"scasd", "af"},
      {"insd", "6d"},
      {"outsd", "6f"},
      {"pushfd", "9c"},
      {"popad", "61"},
      {"iretd", "cf"},
      // lea takes no size from its keyword.
      {"lea eax, BYTE PTR [ebx+4]", "8d 43 04"},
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

// Intel forms llvm-mc reads otherwise or refuses, checked against our AT&T equivalent:
// FLAT: acts as OFFSET, SHORT is ignored, and the keywords take the precedence of their
// symbols (shifts bind tighter than +), 32-bit unsigned shifts, and mixed case; blanks
// inside st(N), registers written with their prefix, a segment override inside the
// brackets, a size given twice, and far jumps and calls written segment:offset.
TEST(AsInsn, IntelOperandsBeyondPeer) {
  const struct {
    std::string intel, att;
  } cases[] = {
      {"mov eax, FLAT:foo", "movl $foo, %eax"},
      {"mov eax, OFFSET FLAT:foo", "movl $foo, %eax"},
      {"mov eax, DWORD PTR flat : foo+4", "movl $foo+4, %eax"},
      {"mov eax, [FLAT:foo]", "movl foo, %eax"},
      {"jmp SHORT 1f\n1:", "jmp 1f\n1:"},
      {"mov eax, 2 + 3 SHL 2", "movl $14, %eax"},
      {"mov eax, -1 SHR 28", "movl $15, %eax"},
      {"mov eax, 1 Shl 4 + 1 xOr 3", "movl $18, %eax"},
      {"fld st ( 3 )", "fld %st(3)"},
      {"mov eax, [es:edi+4]", "movl %es:4(%edi), %eax"},
      {"mov eax, DWORD PTR dword ptr [ebx]", "movl (%ebx), %eax"},
      {"jmp 0x10:0x1234", "ljmp $0x10, $0x1234"},
      {"call 0x10 : foo+2", "lcall $0x10, $foo+2"},
      // Indirect and byte-displacement branches and the descriptor-table loads take the
      // code's operand size.
      {"jmp [eax]", "jmp *(%eax)"},
      {"call [ebx+4]", "call *4(%ebx)"},
      {"loop 1f\n1:", "loop 1f\n1:"},
      {"lgdt [eax]", "lgdt (%eax)"},
      {"sidt [ebx]", "sidt (%ebx)"},
      {".code16\n\tjmp [bx]", ".code16\n\tjmp *(%bx)"},
      {".intel_syntax prefix\n\tmov %eax, DWORD PTR [%ebx+%ecx*2+(7 MOD 4)]", "movl 3(%ebx,%ecx,2), %eax"},
  };
  ScratchDir dir;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.intel);
    RunResult r = assemble(dir, "i.s", "\t.intel_syntax noprefix\n\t" + c.intel + "\n");
    EXPECT_EQ(r.err, "");
    r = assemble(dir, "a.s", "\t" + c.att + "\n");
    ASSERT_EQ(r.err, "");
    EXPECT_EQ(section_bytes(dir.file("i.s.o"), ".text"), section_bytes(dir.file("a.s.o"), ".text"));
    EXPECT_EQ(contents_and_relocs(dir.file("i.s.o"), {}), contents_and_relocs(dir.file("a.s.o"), {}));
  }
}

// The warnings on how an operand was read, with the code it gives; -q silences the
// memory-reference note.
TEST(AsInsn, IntelOperandWarnings) {
  const struct {
    std::string intel, warning, att;
  } cases[] = {
      {"mov eax, [5]", "Treating `[5]' as memory reference", "movl 5, %eax"},
      {"mov eax, OFFSET [2+3]", "`[2+3]' taken to mean just `2+3'", "movl $5, %eax"},
      {"mov eax, fs:gs:[ebx]", "Extra segment override ignored", "movl %fs:(%ebx), %eax"},
  };
  ScratchDir dir;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.intel);
    RunResult r = assemble(dir, "i.s", ".intel_syntax noprefix\n" + c.intel + "\n");
    EXPECT_EQ(r.err, "i.s: Assembler messages:\ni.s:2: Warning: " + c.warning + "\n");
    EXPECT_EQ(r.status, 0);
    ASSERT_EQ(assemble(dir, "a.s", "\t" + c.att + "\n").err, "");
    EXPECT_EQ(section_bytes(dir.file("i.s.o"), ".text"), section_bytes(dir.file("a.s.o"), ".text"));
  }
  EXPECT_EQ(assemble(dir, "q.s", ".intel_syntax noprefix\nmov eax, [5]\n", {"-q"}).err, "");
}

TEST(AsInsn, IntelOperandMessages) {
  auto error = [](const char* text) { return std::string("x.s: Assembler messages:\nx.s:2: Error: ") + text + "\n"; };
  expect_messages({
      {"unknown_token", {"x.s"}, "", error("Unrecognized token `!'"), 1, ".intel_syntax noprefix\nmov eax, 3 ! 4\n"},
      {"lone_less_than", {"x.s"}, "", error("Unrecognized token `<'"), 1, ".intel_syntax noprefix\nmov eax, 3 < 4\n"},
      {"flat_no_colon", {"x.s"}, "", error("`:' expected"), 1, ".intel_syntax noprefix\nmov eax, FLAT foo\n"},
      {"register_and", {"x.s"}, "", error("`[ebx AND 3]' is not a valid base/index expression"), 1,
       ".intel_syntax noprefix\nmov eax, [ebx AND 3]\n"},
      {"register_shifted", {"x.s"}, "", error("`[eax+esi shl 1]' is not a valid base/index expression"), 1,
       ".intel_syntax noprefix\nmov eax, [eax+esi shl 1]\n"},
      {"register_subtracted", {"x.s"}, "", error("`[ebx-ecx]' is not a valid base/index expression"), 1,
       ".intel_syntax noprefix\nmov eax, [ebx-ecx]\n"},
      {"register_not", {"x.s"}, "", error("`[NOT ebx]' is not a valid base/index expression"), 1,
       ".intel_syntax noprefix\nmov eax, [NOT ebx]\n"},
      {"scaling_outside_brackets", {"x.s"}, "", error("Register scaling only allowed in memory operands"), 1,
       ".intel_syntax noprefix\nmov eax, ebx*2\n"},
      {"colon_not_far", {"x.s"}, "", error("Unexpected token `:'"), 1, ".intel_syntax noprefix\nmov eax, 1:2\n"},
      {"esp_as_index", {"x.s"}, "", error("`[ebx+esp]' is not a valid base/index expression"), 1,
       ".intel_syntax noprefix\nmov eax, [ebx+esp]\n"},
      {"byte_register_address", {"x.s"}, "", error("`[al]' is not a valid base/index expression"), 1,
       ".intel_syntax noprefix\nmov eax, [al]\n"},
      {"third_register", {"x.s"}, "", error("Too many register references in memory operand"), 1,
       ".intel_syntax noprefix\nmov eax, [ebx+ecx+edx]\n"},
      {"register_after_offset", {"x.s"}, "", error("Invalid operand to `OFFSET'"), 1,
       ".intel_syntax noprefix\nmov eax, OFFSET ebx\n"},
      {"register_after_ptr", {"x.s"}, "", error("Invalid use of register"), 1,
       ".intel_syntax noprefix\nmov eax, DWORD PTR ebx\n"},
      {"register_after_segment", {"x.s"}, "", error("Invalid use of register"), 1,
       ".intel_syntax noprefix\nmov eax, fs:eax\n"},
      {"not_a_segment", {"x.s"}, "", error("`eax' is not a valid segment register"), 1,
       ".intel_syntax noprefix\nmov eax, eax:[ebx]\n"},
      {"two_memory", {"x.s"}, "", error("too many memory references for 'mov'"), 1,
       ".intel_syntax noprefix\nmov DWORD PTR [eax], [ebx]\n"},
      {"conflicting_sizes", {"x.s"}, "", error("Conflicting operand modifiers"), 1,
       ".intel_syntax noprefix\nmov eax, DWORD PTR BYTE PTR [ebx]\n"},
      {"unknown_modifier", {"x.s"}, "", error("Unknown operand modifier `FOO'"), 1,
       ".intel_syntax noprefix\nmov eax, FOO PTR [ebx]\n"},
      {"two_scaled_registers", {"x.s"}, "", error("`[ebx*2+ecx*4]' is not a valid base/index expression"), 1,
       ".intel_syntax noprefix\nmov eax, [ebx*2+ecx*4]\n"},
      // A memory operand that neither another operand nor a keyword sizes.
      {"ambiguous_sizes", {"x.s"}, "",
       error("ambiguous operand size for `add'") + "x.s:3: Error: ambiguous operand size for `cmp'\n" +
           "x.s:4: Error: ambiguous operand size for `fld'\n" + "x.s:5: Error: ambiguous operand size for `fild'\n" +
           "x.s:6: Error: ambiguous operand size for `inc'\n" + "x.s:7: Error: ambiguous operand size for `not'\n" +
           "x.s:8: Error: ambiguous operand size for `mov'\n",
       1, ".intel_syntax noprefix\nadd [eax], 1\ncmp [eax], 5\nfld [eax]\nfild [eax]\ninc [eax]\nnot [eax]\nmov [eax], 1\n"},
      // Intel syntax has no l and s suffixes.
      {"att_suffix", {"x.s"}, "", error("no such instruction: `movl'"), 1, ".intel_syntax noprefix\nmovl eax, ebx\n"},
      // Operands are numbered as written, the destination first.
      {"unbalanced_second", {"x.s"}, "", error("unbalanced brackets in operand 2."), 1,
       ".intel_syntax noprefix\nmov eax, [ebx\n"},
      {"after_the_operand", {"x.s"}, "", error("invalid operand for 'mov' ('ebx' unexpected)"), 1,
       ".intel_syntax noprefix\nmov eax, ebx ebx\n"},
      {"closing_parenthesis", {"x.s"}, "", error("invalid operand for 'mov' (')' unexpected)"), 1,
       ".intel_syntax noprefix\nmov eax, ebx)\n"},
      {"missing_term", {"x.s"}, "", error("Unexpected token `]'"), 1, ".intel_syntax noprefix\nmov eax, [ebx+]\n"},
      {"open_parenthesis", {"x.s"}, "", error("Unexpected token `]'"), 1,
       ".intel_syntax noprefix\nmov eax, [(ebx+4]\n"},
  });
}

// The Intel x87 suffixes: d is a single real (fld with `s'), w a word integer (fild
// with `s'); llvm-mc knows neither spelling.
TEST(AsInsn, IntelFloatSuffixes) {
  ScratchDir dir;
  ASSERT_EQ(assemble(dir, "i.s", ".intel_syntax noprefix\nfldd [eax]\nfildw [eax]\n").status, 0);
  ASSERT_EQ(assemble(dir, "a.s", "flds (%eax)\nfilds (%eax)\n").status, 0);
  EXPECT_EQ(section_bytes(dir.file("i.s.o"), ".text"), "d9 00 df 00");
  EXPECT_EQ(section_bytes(dir.file("a.s.o"), ".text"), "d9 00 df 00");
}

// Forms where the bytes differ from llvm-mc on purpose: a redundant segment override is
// kept, and branch hints are written; and forms llvm-mc refuses or spells otherwise.
TEST(AsInsn, KnownDifferencesFromPeer) {
  const InsnCase cases[] = {
      {"cmpsd", "a7"},  // the string compare under its Intel name (llvm-mc reads only the SSE2 form)
      {"repne cmpsd", "f2 a7"},
      {"movsd", "a5"},
      {"scmpb", "a6"},
      {"slodl", "ad"},
      {"sscab", "ae"},
      {"sstol", "ab"},
      {"ud2b", "0f b9"},
      {"boundw %ax, (%ebx)", "66 62 03"},
      {"xstore-rng", "0f a7 c0"},
      {"xcrypt-ecb", "f3 0f a7 c8"},
      {"rep xsha1", "f3 0f a6 c8"},
      {"clr %eax", "31 c0"},
      {"clrb %al", "30 c0"},
      {"ljmpw $0x10, $0x1234", "66 ea 34 12 10 00"},
      {"in (%dx), %al", "ec"},
      {"outsb %ds:(%esi), (%dx)", "6e"},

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

// Prefixes that do not change a branch are dropped with a warning: a loop or jecxz keeps
// its address size and hint, a call its operand size; a relaxable jump keeps its
// operand size and hint, and warns only in AT&T syntax.
TEST(AsInsn, PrefixesOnBranches) {
  const struct {
    std::string src, bytes;
    bool warns;
  } cases[] = {
      {"lock loop 1f\n1:", "e2 00", true},
      {"lock jecxz 1f\n1:", "e3 00", true},
      {"addr16 loop 1f\n1:", "67 e2 00", false},
      {"ds loop 1f\n1:", "3e e2 00", false},
      {"lock call 1f\n1:", "e8 00 00 00 00", true},
      {"fs call 1f\n1:", "e8 00 00 00 00", true},
      {"data16 call 1f\n1:", "66 e8 00 00", false},
      {"lock jmp 1f\n1:", "eb 00", true},
      {".intel_syntax noprefix\n\tlock jmp 1f\n1:", "eb 00", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.src);
    ScratchDir dir;
    RunResult r = assemble(dir, "x.s", "\t" + c.src + "\n");
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, c.warns ? "x.s: Assembler messages:\nx.s:1: Warning: skipping prefixes on this instruction\n" : "");
    EXPECT_EQ(section_bytes(dir.file("x.s.o"), ".text"), c.bytes);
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
      {"esp_as_index", {"x.s"}, "",
       "x.s: Assembler messages:\nx.s:1: Error: `(%eax,%esp)' is not a valid base/index expression\n"
       "x.s:2: Error: `4(%esp,%esp,2)' is not a valid base/index expression\n"
       "x.s:3: Error: `%es:(%al)' is not a valid base/index expression\n"
       "x.s:4: Error: bad register name `%foo)'\n",
       1, "movl (%eax,%esp), %ebx\nmovl 4(%esp,%esp,2), %ebx\nmovl %es:(%al), %ebx\nmovl (%eax,%foo), %ebx\n"},
      {"scale_three", {"x.s"}, "",
       "x.s: Assembler messages:\nx.s:1: Error: expecting scale factor of 1, 2, 4, or 8: got `3'\n", 1,
       "movl (%eax,%ebx,3), %eax\n"},
      {"no_such_instruction", {"x.s"}, "", "x.s: Assembler messages:\nx.s:2: Error: no such instruction: `frob'\n", 1,
       "nop\nfrob %eax\n"},
      {"operands_invalid", {"x.s"}, "",
       "x.s: Assembler messages:\nx.s:1: Error: suffix or operands invalid for `mov'\n", 1, "movl %eax, $1\n"},
      {"shortened", {"x.s"}, "", "x.s: Assembler messages:\nx.s:1: Warning: 0x12c shortened to 0x2c\n", 0,
       "movb $300, %al\n"},
      {"only_64", {"x.s"}, "",
       "x.s: Assembler messages:\nx.s:2: Error: `movabs' is only supported in 64-bit mode\n"
       "x.s:3: Error: `rex.w' is only supported in 64-bit mode\n"
       "x.s:4: Error: `cltq' is only supported in 64-bit mode\n",
       1, "nop\nmovabs 0x1000, %eax\nrex.w nop\ncltq\n"},
      {"redundant_prefix", {"x.s"}, "", "x.s: Assembler messages:\nx.s:1: Error: redundant data32 prefix\n", 1,
       "data32 nop\n"},
      {"stand_alone_prefix", {"x.s"}, "", "x.s: Assembler messages:\nx.s:1: Warning: stand-alone `data16' prefix\n", 0,
       "data16\n"},
      {"blend_needs_xmm0", {"x.s"}, "",
       "x.s: Assembler messages:\nx.s:1: Error: the first operand of `blendvpd' must be `%xmm0'\n", 1,
       "blendvpd %xmm1, %xmm2, %xmm3\n"},
      {"monitor_registers", {"x.s"}, "",
       "x.s: Assembler messages:\nx.s:1: Error: can't use register '%ecx' as operand 1 in 'monitor'.\n", 1,
       "monitor %ecx, %ecx, %edx\n"},
      {"crc32_memory_size", {"x.s"}, "",
       "x.s: Assembler messages:\nx.s:1: Error: ambiguous memory operand size for `crc32`\n", 1,
       "crc32 (%eax), %ecx\n"},
      {"string_needs_es", {"x.s"}, "",
       "x.s: Assembler messages:\nx.s:1: Error: `cmps' operand 1 must use `%es' segment\n", 1,
       "cmpsb %ds:(%edi), (%esi)\n"},
      {"deprecated_x87", {"x.s"}, "", "x.s: Assembler messages:\nx.s:1: Warning: translating to `faddp'\n", 0,
       "fadd\n"},
      {"arch_features", {"x.s"}, "",
       "x.s: Assembler messages:\nx.s:2: Warning: `cpuid' is not supported on `i386'\n"
       "x.s:2: Error: suffix or operands invalid for `cpuid'\n"
       "x.s:4: Error: no such architecture: `foo'\n"
       "x.s:5: Error: no such architecture modifier: `far'\n"
       "x.s:7: Error: 64bit mode not supported on this CPU.\n",
       1, ".arch i386\ncpuid\n.arch i686\n.arch foo\n.arch i486,far\n.arch i686\n.code64\n"},
  });
}

// Operand errors of AT&T syntax, each naming what it found where.
TEST(AsInsn, OperandMessages) {
  auto error = [](const std::string& text) { return "x.s: Assembler messages:\nx.s:1: Error: " + text + "\n"; };
  expect_messages({
      {"after_base", {"x.s"}, "", error("expecting `,' or `)' after base register in `4(%eax %ebx)'"), 1,
       "movl 4(%eax %ebx), %ecx\n"},
      {"after_index", {"x.s"}, "", error("expecting `,' or `)' after index register in `4(%eax,%ebx %ecx)'"), 1,
       "movl 4(%eax,%ebx %ecx), %ecx\n"},
      {"after_scale", {"x.s"}, "", error("expecting `)' after scale factor in `4(%eax,%ebx,2 x)'"), 1,
       "movl 4(%eax,%ebx,2 x), %ecx\n"},
      {"comma_without_index", {"x.s"}, "", error("expecting index register or scale factor after `,'; got ')'"), 1,
       "movl 4(%eax,), %ecx\n"},
      {"register_immediate", {"x.s"}, "", error("illegal immediate register operand %eax"), 1, "movl $%eax, %ecx\n"},
      // The displacement is read before the registers are checked.
      {"displacement_before_registers", {"x.s"}, "",
       error("junk `x' after expression") + "x.s:1: Error: `4x(%esp,%esp)' is not a valid base/index expression\n", 1,
       "movl 4x(%esp,%esp), %eax\n"},
      // An unsupported suffix stays in the text, where it is junk.
      {"gotpcrel_in_32_bit_output", {"x.s"}, "",
       error("@GOTPCREL reloc is not supported with 32-bit output format") +
           "x.s:1: Error: junk `@GOTPCREL' after expression\n"
           "x.s:1: Error: `foo@GOTPCREL(%rip)' is not a valid base/index expression\n",
       1, "movq foo@GOTPCREL(%rip), %rax\n"},
      {"two_memory", {"x.s"}, "", error("too many memory references for `mov'"), 1, "movl (%eax), (%ebx)\n"},
      {"three_memory", {"x.s"}, "", error("too many memory references for `movs'"), 1, "movsb (%esi), (%edi), (%eax)\n"},
      {"before_operand", {"x.s"}, "", error("invalid character '?' before operand 2"), 1, "movl %eax, ?4\n"},
      {"in_operand", {"x.s"}, "", error("invalid character '?' in operand 1"), 1, "movl 4?, %eax\n"},
      {"beginning_operand", {"x.s"}, "", error("invalid char '~' beginning operand 1 `~4'"), 1, "movl ~4, %eax\n"},
      {"unbalanced", {"x.s"}, "", error("unbalanced parenthesis in operand 1."), 1, "movl (%eax, %ebx\n"},
      {"absolute_immediate", {"x.s"}, "", error("immediate operand illegal with absolute jump"), 1, "jmp *$4\n"},
      {"after_segment", {"x.s"}, "", error("bad memory operand `$4'"), 1, "movl %es:$4, %eax\n"},
      {"three_immediates", {"x.s"}, "", error("at most 2 immediate operands are allowed"), 1, "enter $1, $2, $3\n"},
      {"scale_without_index", {"x.s"}, "",
       "x.s: Assembler messages:\nx.s:1: Warning: scale factor of 2 without an index register\n", 0,
       "movl 1(%eax,2), %eax\n"},
      // A register in an expression: written with its prefix, or bare where registers
      // need none; a name that only begins like one stays a symbol.
      {"register_in_data", {"x.s"}, "", "x.s: Assembler messages:\nx.s:1: Warning: register value used as expression\n", 0,
       ".long %eax\n"},
      {"bare_register_in_data", {"x.s"}, "",
       "x.s: Assembler messages:\nx.s:2: Warning: register value used as expression\n", 0,
       ".intel_syntax noprefix\n.long eax\n.long eax_save\n"},
  });
}

// A register in an expression stands for its row in the register table, whose order
// is fixed: "st", the 8-, 16-, 32- and 64-bit registers, the segment, control, debug,
// test, MMX and XMM registers, %rip, and st(0) to st(7) last.
TEST(AsInsn, RegisterExpressionsAreTableRows) {
  const struct {
    const char* name;
    unsigned row;
  } rows[] = {{"st", 0},    {"al", 1},     {"ax", 25},   {"eax", 41},  {"es", 73},   {"cr0", 79},
              {"db0", 95},  {"dr7", 118},  {"tr0", 127}, {"mm0", 135}, {"xmm7", 150}, {"st(7)", 167},
              // The registers of 64-bit code, there.
              {"dil", 16},  {"r15b", 24},  {"rax", 57},  {"r15", 72},  {"xmm15", 158}, {"rip", 159}};
  std::string src = "\t.data\n", expected;
  for (const auto& r : rows) {
    if (std::string(r.name) == "dil") src += "\t.code64\n";
    src += std::string("\t.long %") + r.name + "\n";
    char bytes[16];
    snprintf(bytes, sizeof bytes, "%s%02x 00 00 00", expected.empty() ? "" : " ", r.row);
    expected += bytes;
  }
  ScratchDir dir;
  RunResult r = assemble(dir, "x.s", src, {"-W"});
  EXPECT_EQ(r.err, "");
  ASSERT_EQ(r.status, 0);
  EXPECT_EQ(section_bytes(dir.file("x.s.o"), ".data"), expected);
}

// What an operand may also be: a register through a symbol set to it, the port (%dx)
// with blanks, a scale given as an expression, two memory operands of a string
// instruction; each gives the bytes of its plain form.
TEST(AsInsn, OperandFormsBeyondThePlainOnes) {
  ScratchDir dir;
  ASSERT_EQ(assemble(dir, "a.s",
                     "foo = %ecx\nmovl foo, %ebx\nmovl (foo), %ebx\ninb ( %dx ), %al\nmovl 4(,%eax, 1 + 1), %ebx\n"
                     "movsb (%esi), (%edi)\n")
                .status,
            0);
  ASSERT_EQ(assemble(dir, "b.s", "movl %ecx, %ebx\nmovl (%ecx), %ebx\ninb %dx, %al\nmovl 4(,%eax,2), %ebx\nmovsb\n").status,
            0);
  EXPECT_EQ(section_bytes(dir.file("a.s.o"), ".text"), section_bytes(dir.file("b.s.o"), ".text"));
}

// Rows that take what the peer takes: the popping x87 forms written the other way round
// (assembled with a warning that names the form used), the string instructions with
// their one memory operand, and the status-word stores without an operand.
TEST(AsInsn, TranslatedAndOneOperandForms) {
  const struct {
    std::string src, bytes, warning;
  } cases[] = {
      {"faddp %st(2),%st", "de c2", "translating to `faddp %st,%st(2)'"},
      {"fmulp %st(3),%st", "de cb", "translating to `fmulp %st,%st(3)'"},
      {"fsubp %st(1),%st", "de e1", "translating to `fsubp %st,%st(1)'"},
      {"fsubrp %st(2),%st", "de ea", "translating to `fsubrp %st,%st(2)'"},
      {"fdivp %st(2),%st", "de f2", "translating to `fdivp %st,%st(2)'"},
      {"fdivrp %st(2),%st", "de fa", "translating to `fdivrp %st,%st(2)'"},
      {"stosl %es:(%edi)", "ab", ""},
      {"scasb %es:(%edi)", "ae", ""},
      {"lodsw (%esi)", "66 ad", ""},
      {"fnstsw", "df e0", ""},
      {"fstsw", "9b df e0", ""},
      {".intel_syntax noprefix\n\tstos DWORD PTR es:[edi]", "ab", ""},
      {".intel_syntax noprefix\n\tlods BYTE PTR [esi]", "ac", ""},
  };
  ScratchDir dir;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.src);
    std::string src = "\t" + c.src + "\n";
    RunResult r = assemble(dir, "i.s", src);
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, c.warning.empty() ? "" : "i.s: Assembler messages:\ni.s:1: Warning: " + c.warning + "\n");
    EXPECT_EQ(section_bytes(dir.file("i.s.o"), ".text"), c.bytes);
    ASSERT_TRUE(assemble_peer(dir, "i.s", src));
    EXPECT_EQ(section_bytes(dir.file("i.s.mc.o"), ".text"), c.bytes);
  }
  ScratchDir quiet;
  EXPECT_EQ(assemble(quiet, "q.s", "faddp %st(2),%st\n", {"-q"}).err, "");
}

}  // namespace
}  // namespace ixo::test
