// Exact displays of hand-assembled objects: the file header, section table, symbols,
// relocations, section contents and raw stabs.
#include <gtest/gtest.h>

#include "tests/ovik/ovik_run.h"

using namespace ixo::test;
using namespace ovik_test;

namespace {

// Pins down, character for character, what the dumper prints for two small objects, one with five
// plain sections and one with stabs. Each test hands a single table to expect_ovik_cases, and a
// case pairs one command line with its whole output. The displays show the same bytes from
// different sides: the relocation that -r lists at 00000009 of .text applies to the word 04000000
// that -s dumps there, and -r prints only the symbol, table. A change to ovik_chunks therefore has
// to be carried through both tables, in sizes, offsets, symbols and dumps.
TEST(OvikHeaders, FileHeaderSectionTableSymbolsAndRelocations) {
  // The sections lie end to end, so file offsets follow from sizes: in hexadecimal, .text at 34
  // with size 32 puts .text.pre at 66, and 66 + 9 puts .text.nosym at 6f. Flags 0x11 are HAS_SYMS,
  // 0x10, plus HAS_RELOC, 0x1. -j narrows the symbol listing but not the section table, and
  // --adjust-vma moves VMA and LMA of all five sections even beside -j .text. The range on -r
  // includes its stop address: offset 4 is below the start 5, while 9 and 2e are both listed.
  // .text.pre keeps its headings with no rows left.
  expect_ovik_cases({
      {.name = "-f -h",
       .args = {"-f", "-h", "{fixtures}/ovik_chunks"},
       .expect_out = R"(
{fixtures}/ovik_chunks:     file format elf32-i386
architecture: i386, flags 0x00000011:
HAS_RELOC, HAS_SYMS
start address 0x00000000

Sections:
Idx Name          Size      VMA       LMA       File off  Algn
  0 .text         00000032  00000000  00000000  00000034  2**2
                  CONTENTS, ALLOC, LOAD, RELOC, READONLY, CODE
  1 .text.pre     00000009  00000000  00000000  00000066  2**0
                  CONTENTS, ALLOC, LOAD, RELOC, READONLY, CODE
  2 .text.nosym   00000002  00000000  00000000  0000006f  2**0
                  CONTENTS, ALLOC, LOAD, READONLY, CODE
  3 .rodata       0000000d  00000000  00000000  00000071  2**0
                  CONTENTS, ALLOC, LOAD, READONLY, DATA
  4 .data         00000014  00000000  00000000  0000007e  2**0
                  CONTENTS, ALLOC, LOAD, DATA
)"},
      {.name = "-h -w -j lists every section",
       .args = {"-h", "-w", "-j", ".data", "{fixtures}/ovik_chunks"},
       .expect_out = R"(
{fixtures}/ovik_chunks:     file format elf32-i386

Sections:
Idx Name          Size      VMA       LMA       File off  Algn  Flags
  0 .text         00000032  00000000  00000000  00000034  2**2  CONTENTS, ALLOC, LOAD, RELOC, READONLY, CODE
  1 .text.pre     00000009  00000000  00000000  00000066  2**0  CONTENTS, ALLOC, LOAD, RELOC, READONLY, CODE
  2 .text.nosym   00000002  00000000  00000000  0000006f  2**0  CONTENTS, ALLOC, LOAD, READONLY, CODE
  3 .rodata       0000000d  00000000  00000000  00000071  2**0  CONTENTS, ALLOC, LOAD, READONLY, DATA
  4 .data         00000014  00000000  00000000  0000007e  2**0  CONTENTS, ALLOC, LOAD, DATA
)"},
      {.name = "-t",
       .args = {"-t", "{fixtures}/ovik_chunks"},
       .expect_out = R"(
{fixtures}/ovik_chunks:     file format elf32-i386

SYMBOL TABLE:
00000022 l     F .text	00000000 dup_local
00000000 l     O .rodata	0000000d msg
00000000 g     F .text	00000011 start_fn
00000000         *UND*	00000000 ext_fn
00000000 g     O .data	00000014 table
00000011 g     F .text	00000005 four
00000016 g     F .text	0000000c ten
00000022 g     F .text	00000010 dup_global
00000002 g     F .text.pre	00000000 after
00000003 g     F .text.pre	00000000 _Z3fooi


)"},
      {.name = "-t -C -j",
       .args = {"-t", "-C", "-j", ".text.pre", "{fixtures}/ovik_chunks"},
       .expect_out = R"(
{fixtures}/ovik_chunks:     file format elf32-i386

SYMBOL TABLE:
00000002 g     F .text.pre	00000000 after
00000003 g     F .text.pre	00000000 foo(int)


)"},
      {.name = "-r",
       .args = {"-r", "{fixtures}/ovik_chunks"},
       .expect_out = R"(
{fixtures}/ovik_chunks:     file format elf32-i386

RELOCATION RECORDS FOR [.text]:
OFFSET   TYPE              VALUE 
00000004 R_386_PC32        ext_fn
00000009 R_386_32          table
0000002e R_386_PC32        four


RELOCATION RECORDS FOR [.text.pre]:
OFFSET   TYPE              VALUE 
00000004 R_386_PC32        _Z3fooi


)"},
      {.name = "-r with an address range",
       .args = {"-r", "--start-address=5", "--stop-address=0x2e", "{fixtures}/ovik_chunks"},
       .expect_out = R"(
{fixtures}/ovik_chunks:     file format elf32-i386

RELOCATION RECORDS FOR [.text]:
OFFSET   TYPE              VALUE 
00000009 R_386_32          table
0000002e R_386_PC32        four


RELOCATION RECORDS FOR [.text.pre]:
OFFSET   TYPE              VALUE 


)"},
      {.name = "--adjust-vma moves sections of a relocatable file",
       .args = {"-h", "--adjust-vma=0x1000", "-j", ".text", "{fixtures}/ovik_chunks"},
       .expect_out = R"(
{fixtures}/ovik_chunks:     file format elf32-i386

Sections:
Idx Name          Size      VMA       LMA       File off  Algn
  0 .text         00000032  00001000  00001000  00000034  2**2
                  CONTENTS, ALLOC, LOAD, RELOC, READONLY, CODE
  1 .text.pre     00000009  00001000  00001000  00000066  2**0
                  CONTENTS, ALLOC, LOAD, RELOC, READONLY, CODE
  2 .text.nosym   00000002  00001000  00001000  0000006f  2**0
                  CONTENTS, ALLOC, LOAD, READONLY, CODE
  3 .rodata       0000000d  00001000  00001000  00000071  2**0
                  CONTENTS, ALLOC, LOAD, READONLY, DATA
  4 .data         00000014  00001000  00001000  0000007e  2**0
                  CONTENTS, ALLOC, LOAD, DATA
)"},
  });
}

// Each expected text is a raw string that opens with a line break, because the output itself
// starts with an empty line. Blanks count too: a short dump row is padded to the width of sixteen
// bytes and its text column to sixteen characters, so an editor that strips trailing spaces would
// break these cases.
TEST(OvikContents, HexDumpsAndStabs) {
  // Here the stop address is exclusive, unlike for -r: 0x5 to 0x12 gives 13 bytes of .data, the
  // last at 0x11. Rows count from the start address, but groups still break at multiples of four,
  // hence three bytes first. Sections come in file order, whatever the order of -j. With .data
  // moved to 0x100, a stop of 0x10 leaves only its heading. For -G, the header stab is number -1
  // and its n_desc counts the entries after it; string offset 500 lies past the 9 bytes given in
  // its n_value and shows as *.
  expect_ovik_cases({
      {.name = "-s",
       .args = {"-s", "{fixtures}/ovik_chunks"},
       .expect_out = R"(
{fixtures}/ovik_chunks:     file format elf32-i386

Contents of section .text:
 0000 5589e5e8 fcffffff b8040000 005dc300  U............]..
 0010 00c30000 00000000 00000000 00000000  ................
 0020 90c3c784 98443322 11785634 12e9fcff  .....D3".xV4....
 0030 ffff                                 ..              
Contents of section .text.pre:
 0000 9090c3e8 fcffffff c3                 .........       
Contents of section .text.nosym:
 0000 90c3                                 ..              
Contents of section .rodata:
 0000 68656c6c 6f2c2077 6f726c64 00        hello, world.   
Contents of section .data:
 0000 01000000 02000000 03000000 04000000  ................
 0010 05000000                             ....            
)"},
      {.name = "-s with an address range",
       .args = {"-s", "--start-address=0x5", "--stop-address=0x12", "-j", ".data", "-j", ".rodata", "{fixtures}/ovik_chunks"},
       .expect_out = R"(
{fixtures}/ovik_chunks:     file format elf32-i386

Contents of section .rodata:
 0005 2c2077 6f726c64 00                   , world.        
Contents of section .data:
 0005 000000 03000000 04000000 0500        .............   
)"},
      {.name = "-s with a stop below the sections",
       .args = {"-s", "--adjust-vma=0x100", "--stop-address=0x10", "-j", ".data", "{fixtures}/ovik_chunks"},
       .expect_out = R"(
{fixtures}/ovik_chunks:     file format elf32-i386

Contents of section .data:
)"},
      {.name = "-G",
       .args = {"-G", "{fixtures}/ovik_stabs"},
       .expect_out = R"(
{fixtures}/ovik_stabs:     file format elf32-i386

Contents of .stab section:

Symnum n_type n_othr n_desc n_value  n_strx String

-1     HdrSym 0      2      00000009 1     
0      SO     0      0      00001000 1      one.c
1      FUN    0      7      00001010 500    *

Contents of .stab.1 section:

Symnum n_type n_othr n_desc n_value  n_strx String

-1     HdrSym 0      1      00000006 0     
0      SLINE  0      12     00001020 1      two

No .stab.exclstr section present

)"},
      {.name = "-G without stabs",
       .args = {"-G", "{fixtures}/ovik_chunks"},
       .expect_out = R"(
{fixtures}/ovik_chunks:     file format elf32-i386

)"},
  });
}

}  // namespace
