// Exact disassembly of a hand-assembled object: how sections are cut into chunks at
// symbols, runs of zeros, labels, inline relocations, data rows, and the address and
// raw-byte forms.
#include <gtest/gtest.h>

#include "tests/ovik/ovik_run.h"

using namespace ixo::test;
using namespace ovik_test;

namespace {

TEST(OvikDisassembly, ChunksZeroRunsLabelsAndInlineRelocations) {
  expect_ovik_cases({
      {.name = "-d -r",
       .args = {"-d", "-r", "{fixtures}/ovik_chunks"},
       .expect_out = R"(
{fixtures}/ovik_chunks:     file format elf32-i386

Disassembly of section .text:

00000000 <start_fn>:
   0:	55                   	push   %ebp
   1:	89 e5                	mov    %esp,%ebp
   3:	e8 fc ff ff ff       	call   4 <start_fn+0x4>
			4: R_386_PC32	ext_fn
   8:	b8 04 00 00 00       	mov    $0x4,%eax
			9: R_386_32	table
   d:	5d                   	pop    %ebp
   e:	c3                   	ret    
	...

00000011 <four>:
  11:	c3                   	ret    
  12:	00 00                	add    %al,(%eax)
	...

00000016 <ten>:
	...
  1e:	00 00                	add    %al,(%eax)
  20:	90                   	nop    
  21:	c3                   	ret    

00000022 <dup_global>:
  22:	c7 84 98 44 33 22 11 	movl   $0x12345678,0x11223344(%eax,%ebx,4)
  29:	78 56 34 12 
  2d:	e9 fc ff ff ff       	jmp    2e <dup_global+0xc>
			2e: R_386_PC32	four
Disassembly of section .text.pre:

00000000 <after-0x2>:
   0:	90                   	nop    
   1:	90                   	nop    

00000002 <after>:
   2:	c3                   	ret    

00000003 <_Z3fooi>:
   3:	e8 fc ff ff ff       	call   4 <_Z3fooi+0x1>
			4: R_386_PC32	_Z3fooi
   8:	c3                   	ret    
Disassembly of section .text.nosym:

00000000 <.text.nosym>:
   0:	90                   	nop    
   1:	c3                   	ret    
)"},
      {.name = "-z decodes every zero byte",
       .args = {"-d", "-z", "-j", ".text", "--start-address=0x11", "--stop-address=0x22", "{fixtures}/ovik_chunks"},
       .expect_out = R"(
{fixtures}/ovik_chunks:     file format elf32-i386

Disassembly of section .text:

00000011 <four>:
  11:	c3                   	ret    
  12:	00 00                	add    %al,(%eax)
  14:	00 00                	add    %al,(%eax)

00000016 <ten>:
  16:	00 00                	add    %al,(%eax)
  18:	00 00                	add    %al,(%eax)
  1a:	00 00                	add    %al,(%eax)
  1c:	00 00                	add    %al,(%eax)
  1e:	00 00                	add    %al,(%eax)
  20:	90                   	nop    
  21:	c3                   	ret    
)"},
      {.name = "-w puts relocations on the instruction's line",
       .args = {"-d", "-w", "-r", "--stop-address=0xd", "-j", ".text", "{fixtures}/ovik_chunks"},
       .expect_out = R"(
{fixtures}/ovik_chunks:     file format elf32-i386

Disassembly of section .text:

00000000 <start_fn>:
   0:	55                   	push   %ebp
   1:	89 e5                	mov    %esp,%ebp
   3:	e8 fc ff ff ff       	call   4 <start_fn+0x4>	4: R_386_PC32	ext_fn
   8:	b8 04 00 00 00       	mov    $0x4,%eax	9: R_386_32	table
)"},
      {.name = "data of an object symbol",
       .args = {"-d", "-j", ".rodata", "{fixtures}/ovik_chunks"},
       .expect_out = R"(
{fixtures}/ovik_chunks:     file format elf32-i386

Disassembly of section .rodata:

00000000 <msg>:
   0:	68 65 6c 6c 6f 2c 20 77 6f 72 6c 64 00              hello, world.
)"},
      {.name = "-D shows data sections as code",
       .args = {"-D", "-j", ".data", "{fixtures}/ovik_chunks"},
       .expect_out = R"(
{fixtures}/ovik_chunks:     file format elf32-i386

Disassembly of section .data:

00000000 <table>:
   0:	01 00                	add    %eax,(%eax)
   2:	00 00                	add    %al,(%eax)
   4:	02 00                	add    (%eax),%al
   6:	00 00                	add    %al,(%eax)
   8:	03 00                	add    (%eax),%eax
   a:	00 00                	add    %al,(%eax)
   c:	04 00                	add    $0x0,%al
   e:	00 00                	add    %al,(%eax)
  10:	05                   	.byte 0x5
  11:	00 00                	add    %al,(%eax)
	...
)"},
      {.name = "an opcode cut off by the section's end ends its line",
       .args = {"-d", "{fixtures}/ovik_cut_short"},
       .expect_out = R"(
{fixtures}/ovik_cut_short:     file format elf32-i386

Disassembly of section .text:

00000000 <.text>:
   0:	90                   	nop    
   1:	
Disassembly of section .text.next:

00000000 <.text.next>:
   0:	c3                   	ret    
)"},
  });
}

TEST(OvikDisassembly, AddressAndRawByteForms) {
  expect_ovik_cases({
      {.name = "--prefix-addresses",
       .args = {"-d", "--prefix-addresses", "-j", ".text.pre", "{fixtures}/ovik_chunks"},
       .expect_out = R"(
{fixtures}/ovik_chunks:     file format elf32-i386

Disassembly of section .text.pre:
00000000 <after-0x2> nop    
00000001 <after-0x1> nop    
00000002 <after> ret    
00000003 <_Z3fooi> call   00000004 <_Z3fooi+0x1>
00000008 <_Z3fooi+0x5> ret    
)"},
      {.name = "--prefix-addresses --show-raw-insn",
       .args = {"-d", "--prefix-addresses", "--show-raw-insn", "-j", ".text.nosym", "{fixtures}/ovik_chunks"},
       .expect_out = R"(
{fixtures}/ovik_chunks:     file format elf32-i386

Disassembly of section .text.nosym:
00000000 <.text.nosym> 90                   	nop    
00000001 <.text.nosym+0x1> c3                   	ret    
)"},
      {.name = "--no-show-raw-insn with demangling",
       .args = {"-d", "-C", "--no-show-raw-insn", "-j", ".text.pre", "{fixtures}/ovik_chunks"},
       .expect_out = R"(
{fixtures}/ovik_chunks:     file format elf32-i386

Disassembly of section .text.pre:

00000000 <after-0x2>:
   0:	nop    
   1:	nop    

00000002 <after>:
   2:	ret    

00000003 <foo(int)>:
   3:	call   4 <foo(int)+0x1>
   8:	ret    
)"},
      {.name = "-M intel",
       .args = {"-d", "-M", "intel", "--stop-address=3", "-j", ".text", "{fixtures}/ovik_chunks"},
       .expect_out = R"(
{fixtures}/ovik_chunks:     file format elf32-i386

Disassembly of section .text:

00000000 <start_fn>:
   0:	55                   	push   ebp
   1:	89 e5                	mov    ebp,esp
)"},
      {.name = "-m i386:intel",
       .args = {"-d", "-m", "i386:intel", "--stop-address=3", "-j", ".text", "{fixtures}/ovik_chunks"},
       .expect_out = R"(
{fixtures}/ovik_chunks:     file format elf32-i386

Disassembly of section .text:

00000000 <start_fn>:
   0:	55                   	push   ebp
   1:	89 e5                	mov    ebp,esp
)"},
      {.name = "start and stop addresses",
       .args = {"-d", "--start-address=0x16", "--stop-address=0x2d", "-j", ".text", "{fixtures}/ovik_chunks"},
       .expect_out = R"(
{fixtures}/ovik_chunks:     file format elf32-i386

Disassembly of section .text:

00000016 <ten>:
	...
  1e:	00 00                	add    %al,(%eax)
  20:	90                   	nop    
  21:	c3                   	ret    

00000022 <dup_global>:
  22:	c7 84 98 44 33 22 11 	movl   $0x12345678,0x11223344(%eax,%ebx,4)
  29:	78 56 34 12 
)"},
  });
}

}  // namespace
