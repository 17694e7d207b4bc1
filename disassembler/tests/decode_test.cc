// Byte strings and their exact texts and lengths, in both syntaxes and all three decoding
// modes, with the option words; then read failures and the callbacks the printer uses.
#include <gtest/gtest.h>

#include <cstring>

#include "disassembler/tests/dis_test_util.h"

namespace {

using ixo::test::decode;
using ixo::test::hex;

struct Case {
  const char* options;
  unsigned long mach;
  const char* bytes;
  int length;
  const char* text;
};

// Machine 1 is i386, 2 i8086, 3 i386 with Intel syntax, 64 x86-64, 65 x86-64 with Intel
// syntax, 0 no machine recorded (plain i386). Addresses start at 0x1000.
const Case kCases[] = {
      {nullptr, 1, "8b 45 f8", 3, "mov    -0x8(%ebp),%eax"},
      {"intel", 1, "8b 45 f8", 3, "mov    eax,DWORD PTR [ebp-0x8]"},
      {nullptr, 1, "8b 04 24", 3, "mov    (%esp),%eax"},
      {"intel", 1, "8b 04 24", 3, "mov    eax,DWORD PTR [esp]"},
      {nullptr, 1, "8b 04 25 78 56 34 12", 7, "mov    0x12345678(,%eiz,1),%eax"},
      {"intel", 1, "8b 04 25 78 56 34 12", 7, "mov    eax,DWORD PTR [eiz*1+0x12345678]"},
      {nullptr, 1, "8b 05 78 56 34 12", 6, "mov    0x12345678,%eax"},
      {"intel", 1, "8b 05 78 56 34 12", 6, "mov    eax,DWORD PTR ds:0x12345678"},
      {nullptr, 1, "0f b6 c0", 3, "movzbl %al,%eax"},
      {"intel", 1, "0f b6 c0", 3, "movzx  eax,al"},
      {nullptr, 1, "d1 e0", 2, "shl    %eax"},
      {"intel", 1, "d1 e0", 2, "shl    eax,1"},
      {nullptr, 1, "e8 00 00 00 00", 5, "call   0x00001005"},
      {"intel", 1, "e8 00 00 00 00", 5, "call   0x00001005"},
      {nullptr, 1, "66 90", 2, "xchg   %ax,%ax"},
      {"intel", 1, "66 90", 2, "xchg   ax,ax"},
      {nullptr, 1, "90", 1, "nop    "},
      {"intel", 1, "90", 1, "nop    "},
      {nullptr, 1, "f3 90", 2, "pause  "},
      {"intel", 1, "f3 90", 2, "pause  "},
      {nullptr, 1, "2e 90", 1, "cs"},
      {"intel", 1, "2e 90", 1, "cs"},
      {nullptr, 1, "9b df e0", 3, "fstsw  %ax"},
      {"intel", 1, "9b df e0", 3, "fstsw  ax"},
      {nullptr, 1, "df e0", 2, "fnstsw %ax"},
      {"intel", 1, "df e0", 2, "fnstsw ax"},
      {nullptr, 1, "9b 90", 1, "fwait"},
      {"intel", 1, "9b 90", 1, "fwait"},
      {nullptr, 1, "dc e1", 2, "fsub   %st,%st(1)"},
      {"intel", 1, "dc e1", 2, "fsub   st(1),st"},
      {nullptr, 1, "d9 e8", 2, "fld1   "},
      {"intel", 1, "d9 e8", 2, "fld1   "},
      {nullptr, 1, "d9 d0", 2, "fnop   "},
      {"intel", 1, "d9 d0", 2, "fnop   "},
      {nullptr, 1, "0f 01 c1", 3, "vmcall "},
      {"intel", 1, "0f 01 c1", 3, "vmcall "},
      {nullptr, 1, "0f 01 00", 3, "sgdtl  (%eax)"},
      {"intel", 1, "0f 01 00", 3, "sgdtd  [eax]"},
      {nullptr, 1, "f3 0f b8 c0", 4, "popcnt %eax,%eax"},
      {"intel", 1, "f3 0f b8 c0", 4, "popcnt eax,eax"},
      {nullptr, 1, "0f b8 c0", 2, "(bad)  "},
      {"intel", 1, "0f b8 c0", 2, "(bad)  "},
      {nullptr, 1, "0f 38 00 c1", 4, "pshufb %mm1,%mm0"},
      {"intel", 1, "0f 38 00 c1", 4, "pshufb mm0,mm1"},
      {nullptr, 1, "66 0f 38 00 c1", 5, "pshufb %xmm1,%xmm0"},
      {"intel", 1, "66 0f 38 00 c1", 5, "pshufb xmm0,xmm1"},
      {nullptr, 1, "66 0f 38 10 c1", 5, "pblendvb %xmm0,%xmm1,%xmm0"},
      {"intel", 1, "66 0f 38 10 c1", 5, "pblendvb xmm0,xmm1,xmm0"},
      {nullptr, 1, "0f 0f c1 b4", 4, "pfmul  %mm1,%mm0"},
      {"intel", 1, "0f 0f c1 b4", 4, "pfmul  mm0,mm1"},
      {nullptr, 1, "0f 0f c1 00", 1, "(bad)  "},
      {"intel", 1, "0f 0f c1 00", 1, "(bad)  "},
      {nullptr, 1, "2e 8b 00", 3, "mov    %cs:(%eax),%eax"},
      {"intel", 1, "2e 8b 00", 3, "mov    eax,DWORD PTR cs:[eax]"},
      {nullptr, 1, "26 2e 8b 00", 4, "mov    %cs:%es:(%eax),%eax"},
      {"intel", 1, "26 2e 8b 00", 4, "mov    eax,DWORD PTR cs:es:[eax]"},
      {nullptr, 1, "64 a1 00 00 00 00", 6, "mov    %fs:0x0,%eax"},
      {"intel", 1, "64 a1 00 00 00 00", 6, "mov    eax,fs:0x0"},
      {nullptr, 1, "f3 a4", 2, "rep movsb %ds:(%esi),%es:(%edi)"},
      {"intel", 1, "f3 a4", 2, "rep movs BYTE PTR es:[edi],BYTE PTR ds:[esi]"},
      {nullptr, 1, "f3 a6", 2, "repz cmpsb %es:(%edi),%ds:(%esi)"},
      {"intel", 1, "f3 a6", 2, "repz cmps BYTE PTR ds:[esi],BYTE PTR es:[edi]"},
      {nullptr, 1, "f2 ae", 2, "repnz scas %es:(%edi),%al"},
      {"intel", 1, "f2 ae", 2, "repnz scas al,BYTE PTR es:[edi]"},
      {nullptr, 1, "f3 ab", 2, "rep stos %eax,%es:(%edi)"},
      {"intel", 1, "f3 ab", 2, "rep stos DWORD PTR es:[edi],eax"},
      {nullptr, 1, "f0 ff 00", 3, "lock incl (%eax)"},
      {"intel", 1, "f0 ff 00", 3, "lock inc DWORD PTR [eax]"},
      {nullptr, 1, "f3 f3 90", 3, "pause  "},
      {"intel", 1, "f3 f3 90", 3, "pause  "},
      {nullptr, 1, "66 66 8b c0", 4, "mov    %ax,%ax"},
      {"intel", 1, "66 66 8b c0", 4, "mov    ax,ax"},
      {nullptr, 1, "67 8b 07", 3, "addr16 mov (%bx),%eax"},
      {"intel", 1, "67 8b 07", 3, "addr16 mov eax,DWORD PTR [bx]"},
      {nullptr, 1, "67 8b 46 08", 4, "addr16 mov 0x8(%bp),%eax"},
      {"intel", 1, "67 8b 46 08", 4, "addr16 mov eax,DWORD PTR [bp+0x8]"},
      {nullptr, 1, "66 e8 00 00", 4, "callw  0x00001004"},
      {"intel", 1, "66 e8 00 00", 4, "call   0x00001004"},
      {nullptr, 1, "66 0f 84 00 00", 5, "data16 je 0x00001005"},
      {"intel", 1, "66 0f 84 00 00", 5, "je     0x00001005"},
      {nullptr, 1, "67 e3 00", 3, "jcxz   0x00001003"},
      {"intel", 1, "67 e3 00", 3, "addr16 jcxz 0x00001003"},
      {nullptr, 1, "e3 00", 2, "jecxz  0x00001002"},
      {"intel", 1, "e3 00", 2, "jecxz  0x00001002"},
      {nullptr, 1, "3e 74 00", 3, "je,pt  0x00001003"},
      {"intel", 1, "3e 74 00", 1, "ds"},
      {nullptr, 1, "2e 74 00", 3, "je,pn  0x00001003"},
      {"intel", 1, "2e 74 00", 1, "cs"},
      {nullptr, 1, "8b 44 8d 10", 4, "mov    0x10(%ebp,%ecx,4),%eax"},
      {"intel", 1, "8b 44 8d 10", 4, "mov    eax,DWORD PTR [ebp+ecx*4+0x10]"},
      {nullptr, 1, "8b 44 88 80", 4, "mov    -0x80(%eax,%ecx,4),%eax"},
      {"intel", 1, "8b 44 88 80", 4, "mov    eax,DWORD PTR [eax+ecx*4-0x80]"},
      {nullptr, 1, "8b 80 00 00 00 80", 6, "mov    -0x80000000(%eax),%eax"},
      {"intel", 1, "8b 80 00 00 00 80", 6, "mov    eax,DWORD PTR [eax-0x80000000]"},
      {nullptr, 1, "8b 04 20", 3, "mov    (%eax,%eiz,1),%eax"},
      {"intel", 1, "8b 04 20", 3, "mov    eax,DWORD PTR [eax+eiz*1]"},
      {nullptr, 1, "8b 04 65 00 00 00 00", 7, "mov    0x0(,%eiz,2),%eax"},
      {"intel", 1, "8b 04 65 00 00 00 00", 7, "mov    eax,DWORD PTR [eiz*2+0x0]"},
      {nullptr, 1, "ff 15 00 10 00 00", 6, "call   *0x1000"},
      {"intel", 1, "ff 15 00 10 00 00", 6, "call   DWORD PTR ds:0x1000"},
      {nullptr, 1, "ff e0", 2, "jmp    *%eax"},
      {"intel", 1, "ff e0", 2, "jmp    eax"},
      {nullptr, 1, "ff 24 85 00 20 00 00", 7, "jmp    *0x2000(,%eax,4)"},
      {"intel", 1, "ff 24 85 00 20 00 00", 7, "jmp    DWORD PTR [eax*4+0x2000]"},
      {nullptr, 1, "ea 78 56 34 12 cd ab", 7, "ljmp   $0xabcd,$0x12345678"},
      {"intel", 1, "ea 78 56 34 12 cd ab", 7, "jmp    0xabcd:0x12345678"},
      {nullptr, 1, "9a 78 56 34 12 cd ab", 7, "lcall  $0xabcd,$0x12345678"},
      {"intel", 1, "9a 78 56 34 12 cd ab", 7, "call   0xabcd:0x12345678"},
      // Far indirect branches take their pointer from memory; a register ModRM is invalid
      // and gives up after the opcode byte.
      {nullptr, 1, "ff 18", 2, "lcall  *(%eax)"},
      {"intel", 1, "ff 28", 2, "jmp    FWORD PTR [eax]"},
      {nullptr, 1, "ff d8", 1, "lcall  (bad)"},
      {"intel", 1, "ff d8", 1, "call   (bad)"},
      {nullptr, 1, "ff e9", 1, "ljmp   (bad)"},
      {nullptr, 64, "41 ff ea", 2, "rex.B ljmpq  (bad)"},
      {nullptr, 1, "0f 20 c0", 3, "mov    %cr0,%eax"},
      {"intel", 1, "0f 20 c0", 3, "mov    eax,cr0"},
      {nullptr, 1, "f0 0f 20 c0", 4, "mov    %cr8,%eax"},
      {"intel", 1, "f0 0f 20 c0", 4, "mov    eax,cr8"},
      {nullptr, 1, "0f 23 f8", 3, "mov    %eax,%db7"},
      {"intel", 1, "0f 23 f8", 3, "mov    db7,eax"},
      {nullptr, 1, "0f 24 c0", 3, "mov    %tr0,%eax"},
      {"intel", 1, "0f 24 c0", 3, "mov    eax,tr0"},
      {nullptr, 1, "c8 10 00 01", 4, "enter  $0x10,$0x1"},
      {"intel", 1, "c8 10 00 01", 4, "enter  0x10,0x1"},
      {nullptr, 1, "62 00", 2, "bound  %eax,(%eax)"},
      {"intel", 1, "62 00", 2, "bound  eax,QWORD PTR [eax]"},
      {nullptr, 1, "0f 01 c8", 3, "monitor %eax,%ecx,%edx"},
      {"intel", 1, "0f 01 c8", 3, "monitor "},
      {nullptr, 1, "67 0f 01 c8", 4, "monitor %ax,%ecx,%edx"},
      {"intel", 1, "67 0f 01 c8", 4, "addr16 monitor "},
      {nullptr, 1, "0f 01 c9", 3, "mwait  %eax,%ecx"},
      {"intel", 1, "0f 01 c9", 3, "mwait  "},
      {nullptr, 1, "d8 00", 2, "fadds  (%eax)"},
      {"intel", 1, "d8 00", 2, "fadd   DWORD PTR [eax]"},
      {nullptr, 1, "dd 18", 2, "fstpl  (%eax)"},
      {"intel", 1, "dd 18", 2, "fstp   QWORD PTR [eax]"},
      {nullptr, 1, "db 28", 2, "fldt   (%eax)"},
      {"intel", 1, "db 28", 2, "fld    TBYTE PTR [eax]"},
      {nullptr, 1, "df 3c 24", 3, "fistpll (%esp)"},
      {"intel", 1, "df 3c 24", 3, "fistp  QWORD PTR [esp]"},
      {nullptr, 1, "d9 c9", 2, "fxch   %st(1)"},
      {"intel", 1, "d9 c9", 2, "fxch   st(1)"},
      {nullptr, 1, "de f9", 2, "fdivrp %st,%st(1)"},
      {"intel", 1, "de f9", 2, "fdivrp st(1),st"},
      {nullptr, 1, "da e9", 2, "fucompp "},
      {"intel", 1, "da e9", 2, "fucompp "},
      {nullptr, 1, "9b d9 3c 24", 4, "fstcw  (%esp)"},
      {"intel", 1, "9b d9 3c 24", 4, "fstcw  WORD PTR [esp]"},
      {nullptr, 1, "d9 3c 24", 3, "fnstcw (%esp)"},
      {"intel", 1, "d9 3c 24", 3, "fnstcw WORD PTR [esp]"},
      {nullptr, 1, "d9 08", 2, "(bad)  (%eax)"},
      {"intel", 1, "d9 08", 2, "(bad)  [eax]"},
      {nullptr, 1, "0f ae 00", 3, "fxsave (%eax)"},
      {"intel", 1, "0f ae 00", 3, "fxsave [eax]"},
      {nullptr, 1, "0f ae e8", 3, "lfence "},
      {"intel", 1, "0f ae e8", 3, "lfence "},
      {nullptr, 1, "0f c7 08", 3, "cmpxchg8b (%eax)"},
      {"intel", 1, "0f c7 08", 3, "cmpxchg8b QWORD PTR [eax]"},
      {nullptr, 1, "0f c2 c1 00", 4, "cmpeqps %xmm1,%xmm0"},
      {"intel", 1, "0f c2 c1 00", 4, "cmpeqps xmm0,xmm1"},
      {nullptr, 1, "0f c2 c1 08", 4, "cmpps  $0x8,%xmm1,%xmm0"},
      {"intel", 1, "0f c2 c1 08", 4, "cmpps  xmm0,xmm1,0x8"},
      {nullptr, 1, "66 0f c2 c1 01", 5, "cmpltpd %xmm1,%xmm0"},
      {"intel", 1, "66 0f c2 c1 01", 5, "cmpltpd xmm0,xmm1"},
      {nullptr, 1, "f2 0f 38 f0 c0", 5, "crc32b %al,%eax"},
      {"intel", 1, "f2 0f 38 f0 c0", 5, "crc32  eax,al"},
      {nullptr, 1, "66 f2 0f 38 f1 00", 6, "crc32w (%eax),%eax"},
      {"intel", 1, "66 f2 0f 38 f1 00", 6, "crc32  eax,WORD PTR [eax]"},
      {nullptr, 1, "0f 25 2c c1 10 01", 6, "comltps %xmm1,%xmm0,%xmm1"},
      {"intel", 1, "0f 25 2c c1 10 01", 6, "comltps xmm1,xmm0,xmm1"},
      {nullptr, 1, "0f 24 00 c1 10", 5, "fmaddps %xmm1,%xmm0,%xmm1,%xmm1"},
      {"intel", 1, "0f 24 00 c1 10", 5, "fmaddps xmm1,xmm1,xmm0,xmm1"},
      {nullptr, 1, "0f 24 04 00 12", 5, "fmaddps %xmm1,(%eax),%xmm0,%xmm1"},
      {"intel", 1, "0f 24 04 00 12", 5, "fmaddps xmm1,xmm0,QWORD PTR [eax],xmm1"},
      {nullptr, 1, "0f 24 85 c1 18", 1, "pmacssww (bad)%xmm1,%xmm0,%xmm1,%xmm1"},
      {"intel", 1, "0f 24 85 c1 18", 1, "pmacssww (bad)xmm1,xmm1,xmm0,xmm1"},
      {nullptr, 1, "0f 25 4c c1 10 02", 6, "pcomgtb %xmm1,%xmm0,%xmm1"},
      {"intel", 1, "0f 25 4c c1 10 02", 6, "pcomgtb xmm1,xmm0,xmm1"},
      {nullptr, 1, "0f a7 c0", 3, "xstore-rng "},
      {"intel", 1, "0f a7 c0", 3, "xstore-rng "},
      {nullptr, 1, "0f a7 08", 1, "xcrypt-ecb (bad)"},
      {"intel", 1, "0f a7 08", 1, "xcrypt-ecb (bad)"},
      {nullptr, 1, "d6", 1, "(bad)  "},
      {"intel", 1, "d6", 1, "(bad)  "},
      {nullptr, 1, "6a ff", 2, "push   $0xffffffff"},
      {"intel", 1, "6a ff", 2, "push   0xffffffff"},
      {nullptr, 1, "83 c0 ff", 3, "add    $0xffffffff,%eax"},
      {"intel", 1, "83 c0 ff", 3, "add    eax,0xffffffff"},
      {nullptr, 1, "98", 1, "cwtl   "},
      {"intel", 1, "98", 1, "cwde   "},
      {nullptr, 1, "99", 1, "cltd   "},
      {"intel", 1, "99", 1, "cdq    "},
      {nullptr, 1, "66 98", 2, "cbtw   "},
      {"intel", 1, "66 98", 2, "cbw    "},
      {nullptr, 1, "66 99", 2, "cwtd   "},
      {"intel", 1, "66 99", 2, "cwd    "},
      {nullptr, 1, "8d c0", 1, "(bad)  "},
      {"intel", 1, "8d c0", 1, "(bad)  "},
      {nullptr, 1, "8c 18", 2, "mov    %ds,(%eax)"},
      {"intel", 1, "8c 18", 2, "mov    WORD PTR [eax],ds"},
      {nullptr, 1, "6d", 1, "insl   (%dx),%es:(%edi)"},
      {"intel", 1, "6d", 1, "ins    DWORD PTR es:[edi],dx"},
      {nullptr, 1, "66 6d", 2, "insw   (%dx),%es:(%edi)"},
      {"intel", 1, "66 6d", 2, "ins    WORD PTR es:[edi],dx"},
      {nullptr, 1, "a5", 1, "movsl  %ds:(%esi),%es:(%edi)"},
      {"intel", 1, "a5", 1, "movs   DWORD PTR es:[edi],DWORD PTR ds:[esi]"},
      {nullptr, 1, "d7", 1, "xlat   %ds:(%ebx)"},
      {"intel", 1, "d7", 1, "xlat   BYTE PTR ds:[ebx]"},
      {nullptr, 1, "66 ed", 2, "in     (%dx),%ax"},
      {"intel", 1, "66 ed", 2, "in     ax,dx"},
      {nullptr, 1, "ef", 1, "out    %eax,(%dx)"},
      {"intel", 1, "ef", 1, "out    dx,eax"},
      {nullptr, 1, "f3 0f 2a 00", 4, "cvtsi2ssl (%eax),%xmm0"},
      {"intel", 1, "f3 0f 2a 00", 4, "cvtsi2ss xmm0,DWORD PTR [eax]"},
      {nullptr, 1, "f3 0f 2a c0", 4, "cvtsi2ss %eax,%xmm0"},
      {"intel", 1, "f3 0f 2a c0", 4, "cvtsi2ss xmm0,eax"},
      {nullptr, 1, "66 0f 78 c0 01 02", 6, "extrq  $0x2,$0x1,%xmm0"},
      {"intel", 1, "66 0f 78 c0 01 02", 6, "extrq  xmm0,0x1,0x2"},
      {nullptr, 1, "0f c3 00", 3, "movnti %eax,(%eax)"},
      {"intel", 1, "0f c3 00", 3, "movnti QWORD PTR [eax],eax"},
      {nullptr, 1, "c4 00", 2, "les    (%eax),%eax"},
      {"intel", 1, "c4 00", 2, "les    eax,FWORD PTR [eax]"},
      {nullptr, 1, "63 c0", 2, "arpl   %ax,%ax"},
      {"intel", 1, "63 c0", 2, "arpl   ax,ax"},
      {nullptr, 1, "0f 01 08", 3, "sidtl  (%eax)"},
      {"intel", 1, "0f 01 08", 3, "sidtd  [eax]"},
      {nullptr, 1, "0f c7 30", 3, "vmptrld (%eax)"},
      {"intel", 1, "0f c7 30", 3, "vmptrld QWORD PTR [eax]"},
      {nullptr, 1, "66 0f c7 30", 4, "vmclear (%eax)"},
      {"intel", 1, "66 0f c7 30", 4, "vmclear QWORD PTR [eax]"},
      {nullptr, 1, "f3 0f c7 30", 4, "vmxon  (%eax)"},
      {"intel", 1, "f3 0f c7 30", 4, "vmxon  QWORD PTR [eax]"},
      {nullptr, 1, "0f 0b", 2, "ud2a   "},
      {"intel", 1, "0f 0b", 2, "ud2a   "},
      {nullptr, 1, "f1", 1, "icebp  "},
      {"intel", 1, "f1", 1, "icebp  "},
      {nullptr, 1, "0f 37", 2, "getsec "},
      {"intel", 1, "0f 37", 2, "getsec "},
      {nullptr, 1, "0f 7a 10 c1", 4, "frczps %xmm1,%xmm0"},
      {"intel", 1, "0f 7a 10 c1", 4, "frczps xmm0,xmm1"},
      {nullptr, 1, "0f 7b 40 c1 05", 5, "protb  $0x5,%xmm1,%xmm0"},
      {"intel", 1, "0f 7b 40 c1 05", 5, "protb  xmm0,xmm1,0x5"},
      {nullptr, 64, "48 66 90", 1, "rex.W"},
      {"intel", 64, "48 66 90", 1, "rex.W"},
      // A REX before fwait belongs to the fwait, not to the x87 instruction after it.
      {nullptr, 64, "48 9b d9 3c 24", 1, "rex.W"},
      {"intel", 64, "48 9b d9 3c 24", 1, "rex.W"},
      {nullptr, 64, "9b 48 d9 3c 24", 5, "rex.W fstcw  (%rsp)"},
      {nullptr, 64, "9b d9 3c 24", 4, "fstcw  (%rsp)"},
      {nullptr, 64, "8b 05 f0 ff ff ff", 6, "mov    -0x10(%rip),%eax        # 0x00000ff6"},
      {"intel", 64, "8b 05 f0 ff ff ff", 6, "mov    eax,DWORD PTR [rip+0xfffffffffffffff0]        # 0x00000ff6"},
      {nullptr, 64, "48 8b 05 f0 ff ff ff", 7, "mov    -0x10(%rip),%rax        # 0x00000ff7"},
      {"intel", 64, "48 8b 05 f0 ff ff ff", 7, "mov    rax,QWORD PTR [rip+0xfffffffffffffff0]        # 0x00000ff7"},
      {nullptr, 64, "48 b8 88 77 66 55 44 33 22 11", 10, "mov    $0x1122334455667788,%rax"},
      {"intel", 64, "48 b8 88 77 66 55 44 33 22 11", 10, "mov    rax,0x1122334455667788"},
      {nullptr, 64, "48 a1 88 77 66 55 44 33 22 11", 10, "mov    0x1122334455667788,%rax"},
      {"intel", 64, "48 a1 88 77 66 55 44 33 22 11", 10, "mov    rax,ds:0x1122334455667788"},
      {nullptr, 64, "67 a1 44 33 22 11", 6, "addr32 mov 0x11223344,%eax"},
      {"intel", 64, "67 a1 44 33 22 11", 6, "addr32 mov eax,ds:0x11223344"},
      {nullptr, 64, "41 50", 2, "push   %r8"},
      {"intel", 64, "41 50", 2, "push   r8"},
      {nullptr, 64, "66 50", 2, "push   %ax"},
      {"intel", 64, "66 50", 2, "push   ax"},
      {nullptr, 64, "48 63 c8", 3, "movslq %eax,%rcx"},
      {"intel", 64, "48 63 c8", 3, "movsxd rcx,eax"},
      {nullptr, 64, "06", 1, "(bad)  "},
      {"intel", 64, "06", 1, "(bad)  "},
      {nullptr, 64, "63 c0", 2, "movslq %eax,%eax"},
      {"intel", 64, "63 c0", 2, "movsxd eax,eax"},
      {nullptr, 64, "4c 8b 04 24", 4, "mov    (%rsp),%r8"},
      {"intel", 64, "4c 8b 04 24", 4, "mov    r8,QWORD PTR [rsp]"},
      {nullptr, 64, "41 8b 04 24", 4, "mov    (%r12),%eax"},
      {"intel", 64, "41 8b 04 24", 4, "mov    eax,DWORD PTR [r12]"},
      {nullptr, 64, "42 8b 04 24", 4, "mov    (%rsp,%r12,1),%eax"},
      {"intel", 64, "42 8b 04 24", 4, "mov    eax,DWORD PTR [rsp+r12*1]"},
      {nullptr, 64, "40 88 f0", 3, "mov    %sil,%al"},
      {"intel", 64, "40 88 f0", 3, "mov    al,sil"},
      {nullptr, 64, "88 f0", 2, "mov    %dh,%al"},
      {"intel", 64, "88 f0", 2, "mov    al,dh"},
      {nullptr, 64, "41 90", 2, "xchg   %eax,%r8d"},
      {"intel", 64, "41 90", 2, "xchg   r8d,eax"},
      {nullptr, 64, "48 90", 2, "rex.W nop    "},
      {"intel", 64, "48 90", 2, "rex.W nop    "},
      {nullptr, 64, "48 0f c7 08", 4, "cmpxchg16b (%rax)"},
      {"intel", 64, "48 0f c7 08", 4, "cmpxchg16b OWORD PTR [rax]"},
      {nullptr, 64, "0f 01 00", 3, "sgdt   (%rax)"},
      {"intel", 64, "0f 01 00", 3, "sgdt   [rax]"},
      {nullptr, 64, "ff 15 00 00 00 00", 6, "callq  *0x0(%rip)        # 0x00001006"},
      {"intel", 64, "ff 15 00 00 00 00", 6, "call   QWORD PTR [rip+0x0]        # 0x00001006"},
      {nullptr, 64, "40 c3", 2, "rex retq   "},
      {"intel", 64, "40 c3", 2, "rex ret    "},
      {nullptr, 64, "f3 48 a5", 3, "rep movsq %ds:(%rsi),%es:(%rdi)"},
      {"intel", 64, "f3 48 a5", 3, "rep movs QWORD PTR es:[rdi],QWORD PTR ds:[rsi]"},
      {nullptr, 64, "f2 48 0f 38 f1 c0", 6, "crc32q %rax,%rax"},
      {"intel", 64, "f2 48 0f 38 f1 c0", 6, "crc32  rax,rax"},
      {nullptr, 64, "0f 01 c8", 3, "monitor %rax,%rcx,%rdx"},
      {"intel", 64, "0f 01 c8", 3, "monitor "},
      {nullptr, 64, "66 48 0f 6e c0", 5, "movq   %rax,%xmm0"},
      {"intel", 64, "66 48 0f 6e c0", 5, "movq   xmm0,rax"},
      {nullptr, 64, "9c", 1, "pushfq "},
      {"intel", 64, "9c", 1, "pushf  "},
      {nullptr, 64, "8f 00", 2, "popq   (%rax)"},
      {"intel", 64, "8f 00", 2, "pop    QWORD PTR [rax]"},
      {nullptr, 64, "41 0f 20 c0", 4, "mov    %cr0,%r8"},
      {"intel", 64, "41 0f 20 c0", 4, "mov    r8,cr0"},
      {nullptr, 64, "44 0f 20 c0", 4, "mov    %cr8,%rax"},
      {"intel", 64, "44 0f 20 c0", 4, "mov    rax,cr8"},
      {nullptr, 2, "8b 46 08", 3, "mov    0x8(%bp),%ax"},
      {"intel", 2, "8b 46 08", 3, "mov    ax,WORD PTR [bp+0x8]"},
      {nullptr, 2, "8b 06 34 12", 4, "mov    0x1234,%ax"},
      {"intel", 2, "8b 06 34 12", 4, "mov    ax,WORD PTR ds:0x1234"},
      {nullptr, 2, "8b 00", 2, "mov    (%bx,%si),%ax"},
      {"intel", 2, "8b 00", 2, "mov    ax,WORD PTR [bx+si]"},
      {nullptr, 2, "66 b8 78 56 34 12", 6, "mov    $0x12345678,%eax"},
      {"intel", 2, "66 b8 78 56 34 12", 6, "mov    eax,0x12345678"},
      {nullptr, 2, "e8 00 00", 3, "call   0x00001003"},
      {"intel", 2, "e8 00 00", 3, "call   0x00001003"},
      {nullptr, 2, "eb fe", 2, "jmp    0x00001000"},
      {"intel", 2, "eb fe", 2, "jmp    0x00001000"},
      {nullptr, 2, "66 8b 44 24 08", 4, "mov    0x24(%si),%eax"},
      {"intel", 2, "66 8b 44 24 08", 4, "mov    eax,DWORD PTR [si+0x24]"},
      {nullptr, 2, "67 8b 04 24", 4, "addr32 mov (%esp),%ax"},
      {"intel", 2, "67 8b 04 24", 4, "addr32 mov ax,WORD PTR [esp]"},
      {nullptr, 2, "ff e0", 2, "jmp    *%ax"},
      {"intel", 2, "ff e0", 2, "jmp    ax"},
      {nullptr, 2, "9a 34 12 00 f0", 5, "lcall  $0xf000,$0x1234"},
      {"intel", 2, "9a 34 12 00 f0", 5, "call   0xf000:0x1234"},
      {nullptr, 2, "e3 00", 2, "jcxz   0x00001002"},
      {"intel", 2, "e3 00", 2, "jcxz   0x00001002"},
      {nullptr, 2, "67 e3 00", 3, "jecxz  0x00001003"},
      {"intel", 2, "67 e3 00", 3, "addr32 jecxz 0x00001003"},
      {nullptr, 2, "8b 86 00 80", 4, "mov    -0x8000(%bp),%ax"},
      {"intel", 2, "8b 86 00 80", 4, "mov    ax,WORD PTR [bp-0x8000]"},
      {nullptr, 2, "66 90", 2, "xchg   %eax,%eax"},
      {"intel", 2, "66 90", 2, "xchg   eax,eax"},
      {"suffix", 1, "01 c0", 2, "addl   %eax,%eax"},
      {"suffix", 1, "50", 1, "pushl  %eax"},
      {"suffix", 1, "c3", 1, "retl   "},
      {"suffix", 1, "0f 20 c0", 3, "movl   %cr0,%eax"},
      {"suffix", 1, "e8 00 00 00 00", 5, "calll  0x00001005"},
      {"suffix", 1, "a4", 1, "movsb  %ds:(%esi),%es:(%edi)"},
      {"suffix", 1, "e5 10", 2, "inl    $0x10,%eax"},
      {"suffix", 1, "f3 0f 2a c0", 4, "cvtsi2ssl %eax,%xmm0"},
      {"suffix", 1, "a1 00 00 00 00", 5, "movl   0x0,%eax"},
      {"intel,suffix", 1, "a1 00 00 00 00", 5, "mov    eax,DWORD PTR ds:0x0"},
      {"addr16", 1, "8b 07", 2, "mov    (%bx),%eax"},
      {"data16", 1, "8b 07", 2, "mov    (%edi),%ax"},
      {"intel,addr16", 1, "8b 46 08", 3, "mov    eax,DWORD PTR [bp+0x8]"},
      {"i8086,data32", 1, "8b 07", 2, "mov    (%bx),%eax"},
      {"i8086,addr32", 1, "8b 04 24", 3, "mov    (%esp),%ax"},
      {"x86-64", 1, "48 8b 07", 3, "mov    (%rdi),%rax"},
      {"x86-64,addr32", 1, "8b 07", 2, "mov    (%edi),%eax"},
      {"x86-64,addr64", 1, "8b 07", 2, "mov    (%rdi),%eax"},
      {"bogus,intel", 1, "8b 07", 2, "mov    eax,DWORD PTR [edi]"},
      {"intelfoo", 1, "8b 07", 2, "mov    eax,DWORD PTR [edi]"},
      {"intel,att", 1, "8b 07", 2, "mov    (%edi),%eax"},
      {"addr99", 1, "8b 07", 2, "mov    (%edi),%eax"},
      {"i386", 1, "48", 1, "dec    %eax"},
      {"x86-64,i386", 1, "8b 07", 2, "mov    (%edi),%eax"},
      {nullptr, 3, "8b 45 f8", 3, "mov    eax,DWORD PTR [ebp-0x8]"},
      {nullptr, 65, "48 8b 45 f8", 4, "mov    rax,QWORD PTR [rbp-0x8]"},
      {nullptr, 0, "8b 45 f8", 3, "mov    -0x8(%ebp),%eax"},
      {"att", 3, "8b 45 f8", 3, "mov    -0x8(%ebp),%eax"},
};

TEST(Decode, ExactTexts) {
  for (const Case& c : kCases) {
    auto d = decode(hex(c.bytes), c.options, c.mach);
    EXPECT_EQ(d.text, c.text) << c.bytes << " [" << (c.options ? c.options : "") << "] mach "
                              << c.mach;
    EXPECT_EQ(d.length, c.length) << c.bytes << " [" << (c.options ? c.options : "") << "]";
  }
}

TEST(Decode, EntryPointsChooseSyntax) {
  auto b = hex("8b 45 f8");
  EXPECT_EQ(decode(b, nullptr, 1, 0x1000, print_insn_i386_intel).text,
            "mov    eax,DWORD PTR [ebp-0x8]");
  EXPECT_EQ(decode(b, "att", 1, 0x1000, print_insn_i386_intel).text, "mov    -0x8(%ebp),%eax");
  EXPECT_EQ(decode(b, nullptr, 3, 0x1000, print_insn_i386_att).text, "mov    -0x8(%ebp),%eax");
  EXPECT_EQ(decode(b, "intel", 3, 0x1000, print_insn_i386_att).text,
            "mov    eax,DWORD PTR [ebp-0x8]");
}

TEST(Decode, MnemonicChoiceLastsAcrossCalls) {
  auto b = hex("dc e1");
  EXPECT_EQ(decode(b, "intel-mnemonic").text, "fsubr  st(1),st");
  EXPECT_EQ(decode(b, nullptr).text, "fsubr  %st,%st(1)") << "kept for later calls";
  EXPECT_EQ(decode(b, "intel").text, "fsubr  st(1),st");
  EXPECT_EQ(decode(b, "att-mnemonic").text, "fsub   %st,%st(1)");
  EXPECT_EQ(decode(b, "intel").text, "fsub   st(1),st");
}

// The rest of a run that the printer splits: a prefix nothing uses is an instruction of
// its own, and the bytes after it decode again.
TEST(Decode, UnusedPrefixIsItsOwnInstruction) {
  auto b = hex("2e 90");
  auto first = decode(b);
  EXPECT_EQ(first.text, "cs");
  EXPECT_EQ(first.length, 1);
  std::vector<uint8_t> rest(b.begin() + first.length, b.end());
  EXPECT_EQ(decode(rest).text, "nop    ");
}

// Reads that succeed for the first `good` bytes of the instruction only.
struct Reader {
  std::vector<uint8_t> bytes;
  unsigned good;
  int errors = 0;
  int last_status = 0;
  zel_vma last_address = 0;
};

int partial_read(zel_vma address, uint8_t* dest, unsigned length, disassemble_info* info) {
  auto* r = static_cast<Reader*>(info->caller_data);
  if (address < 0x1000 || address - 0x1000 + length > r->good) return 5;
  std::memcpy(dest, r->bytes.data() + (address - 0x1000), length);
  return 0;
}

void count_error(int status, zel_vma address, disassemble_info* info) {
  auto* r = static_cast<Reader*>(info->caller_data);
  r->errors++;
  r->last_status = status;
  r->last_address = address;
}

struct Partial {
  std::string text;
  int length;
  int errors;
};

Partial decode_partial(const char* bytes, unsigned good, unsigned long mach = 1) {
  Reader r{hex(bytes), good};
  std::string out;
  disassemble_info info;
  init_disassemble_info(&info, &out, ixo::test::append_output);
  info.caller_data = &r;
  info.read_memory = partial_read;
  info.memory_error = count_error;
  info.mach = mach;
  int n = print_insn_i386(0x1000, &info);
  EXPECT_EQ(info.printer_state, nullptr);
  if (r.errors) {
    EXPECT_EQ(r.last_status, 5);
    EXPECT_EQ(r.last_address, 0x1000u);
  }
  return {out, n, r.errors};
}

TEST(Decode, ReadFailures) {
  struct {
    const char* bytes;
    unsigned good;
    unsigned long mach;
    int length;
    const char* text;
    int errors;
  } cases[] = {
      {"8b 45 f8", 0, 1, -1, "", 1},           // nothing readable: reported once
      {"8b 45 f8", 1, 1, 1, ".byte 0x8b", 0},  // the opcode was consumed, its ModRM is missing
      {"f0 ff 00", 1, 1, 1, "lock", 0},
      {"0f 0b", 1, 1, -1, "", 0},              // nothing consumed yet
      {"66 0f 84 00 00", 4, 1, 1, "data16", 0},
      {"67 a1 00 00", 3, 1, 1, "addr16", 0},
      {"e8 00 00 00 00", 4, 1, 1, ".byte 0xe8", 0},
      {"0f 0f c1", 3, 1, 1, ".byte 0xf", 0},   // the 3DNow! suffix byte is missing
      {"8b 45 f8", 3, 1, 3, "mov    -0x8(%ebp),%eax", 0},
  };
  for (const auto& c : cases) {
    Partial p = decode_partial(c.bytes, c.good, c.mach);
    EXPECT_EQ(p.length, c.length) << c.bytes << " good " << c.good;
    EXPECT_EQ(p.text, c.text) << c.bytes << " good " << c.good;
    EXPECT_EQ(p.errors, c.errors) << c.bytes << " good " << c.good;
  }
}

TEST(Decode, SixteenByteLimit) {
  std::string many;
  for (int i = 0; i < 20; ++i) many += "66 ";
  many += "90";
  auto b = hex(many.c_str());
  auto d32 = decode(b);
  EXPECT_EQ(d32.text, "data16");
  EXPECT_EQ(d32.length, 1);
  EXPECT_EQ(decode(b, nullptr, 2).text, "data32");
  // Fifteen prefixes and the opcode still fit.
  auto ok = decode(hex("66 66 66 66 66 66 66 66 66 66 66 66 66 66 66 90"));
  EXPECT_EQ(ok.text, "xchg   %ax,%ax");
  EXPECT_EQ(ok.length, 16);
}

TEST(Decode, PrinterSetsBytesPerLine) {
  std::string out;
  uint8_t code[] = {0x90};
  disassemble_info info;
  init_disassemble_info(&info, &out, ixo::test::append_output);
  info.buffer = code;
  info.buffer_length = 1;
  EXPECT_EQ(print_insn_i386(0, &info), 1);
  EXPECT_EQ(info.bytes_per_line, 7);
  EXPECT_EQ(info.insn_info_valid, 0);
}

// Branch targets and RIP-relative targets reach the caller's address printer.
void print_symbolic(zel_vma address, disassemble_info* info) {
  info->output_func(info->output_stream, "<%#x>", address);
}

TEST(Decode, AddressesGoThroughTheCallback) {
  struct {
    const char* bytes;
    unsigned long mach;
    const char* text;
  } cases[] = {
      {"e8 00 00 00 00", 1, "call   <0x1005>"},
      {"eb fe", 1, "jmp    <0x1000>"},
      {"0f 85 f0 ff ff ff", 1, "jne    <0xff6>"},
      {"8b 05 f0 ff ff ff", 64, "mov    -0x10(%rip),%eax        # <0xff6>"},
      {"66 e8 fc ff", 1, "callw  <0x1000>"},
      {"e8 fd ff", 2, "call   <0x1000>"},
  };
  for (const auto& c : cases) {
    std::string out;
    auto b = hex(c.bytes);
    disassemble_info info;
    init_disassemble_info(&info, &out, ixo::test::append_output);
    info.buffer = b.data();
    info.buffer_length = static_cast<unsigned>(b.size());
    info.buffer_address = 0x1000;
    info.mach = c.mach;
    info.print_address = print_symbolic;
    print_insn_i386(0x1000, &info);
    EXPECT_EQ(out, c.text) << c.bytes;
  }
}

// 16-bit code wraps within its segment: a near branch keeps the upper address bits.
TEST(Decode, SixteenBitBranchesWrap) {
  EXPECT_EQ(decode(hex("e8 20 00"), nullptr, 2, 0x1fff0).text, "call   0x00010013");
  // With an operand-size prefix the target is cut to 16 bits.
  EXPECT_EQ(decode(hex("66 e8 20 00"), nullptr, 1, 0x1fff0).text, "callw  0x00000014");
}

}  // namespace
