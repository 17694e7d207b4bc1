// Each display on small fixtures, with the exact texts: ELF32 and ELF64, both byte
// orders, objects, executables and shared objects.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>

#include "tests/harness/harness.h"

using namespace ixo::test;

namespace {

// The section types whose names the linker chooses.
constexpr uint32_t kVersym = 0x6fffffff, kVerneed = 0x6ffffffe, kVerdef = 0x6ffffffd;

// The name of the first section of TYPE in the ELF32 little-endian file at PATH, read from
// its section headers, or "" if there is none.
std::string section_name_of_type(const std::string& path, uint32_t type) {
  std::string b = read_file(path);
  auto num = [&](uint64_t at, int size) -> uint32_t {
    if (at + size > b.size()) return 0;
    uint32_t v = 0;
    for (int i = size - 1; i >= 0; --i) v = v << 8 | static_cast<unsigned char>(b[at + i]);
    return v;
  };
  uint32_t shoff = num(32, 4), entsize = num(46, 2), count = num(48, 2), strndx = num(50, 2);
  uint32_t names = num(shoff + uint64_t{strndx} * entsize + 16, 4);
  for (uint32_t i = 0; i < count; ++i) {
    uint64_t header = shoff + uint64_t{i} * entsize;
    if (num(header + 4, 4) != type) continue;
    uint64_t at = uint64_t{names} + num(header, 4);
    if (at >= b.size()) return "";
    return std::string(b.c_str() + at, strnlen(b.c_str() + at, b.size() - at));
  }
  return "";
}

// What the program header display of skarv_exe64 starts and ends with, in either width.
const std::string exe64_program_heading =
    "\n"
    "Elf file type is EXEC (Executable file)\n"
    "Entry point 0x201260\n"
    "There are 8 program headers, starting at offset 64\n"
    "\n"
    "Program Headers:\n";
const std::string exe64_segment_mapping =
    "\n"
    " Section to Segment mapping:\n"
    "  Segment Sections...\n"
    "   00     \n"
    "   01     .note.ixo.fixture-tag .eh_frame_hdr .eh_frame \n"
    "   02     .text \n"
    "   03     .data .bss \n"
    "   04     .tbss \n"
    "   05     .eh_frame_hdr \n"
    "   06     \n"
    "   07     .note.ixo.fixture-tag \n";

TEST(SkarvDisplays, ExactTexts) {
  const std::string exe_versym = section_name_of_type(fixture_path("skarv_exe32"), kVersym);
  const std::string exe_verneed = section_name_of_type(fixture_path("skarv_exe32"), kVerneed);
  const std::string lib_versym = section_name_of_type(fixture_path("libskarv.so"), kVersym);
  const std::string lib_verdef = section_name_of_type(fixture_path("libskarv.so"), kVerdef);
  const std::string lib_verneed = section_name_of_type(fixture_path("libskarv.so"), kVerneed);
  for (const std::string* name : {&exe_versym, &exe_verneed, &lib_versym, &lib_verdef, &lib_verneed})
    ASSERT_NE(*name, "");
  expect_cases(program_path("skarv"), {
      {.name = "an object without version sections",
       .args = {"-V", "{fixtures}/skarv_obj32"},
       .expect_out = "\nNo version information found in this file.\n"},
      {.name = "dynamic symbols of an object without a dynamic section",
       .args = {"-D", "-s", "{fixtures}/skarv_obj32"},
       .expect_out = "\nDynamic symbol information is not available for displaying symbols.\n"},
      {.name = "file header ELF64",
       .args = {"-h", "{fixtures}/skarv_obj64"},
       .expect_out = "ELF Header:\n"
           "  Magic:   7f 45 4c 46 02 01 01 00 00 00 00 00 00 00 00 00 \n"
           "  Class:                             ELF64\n"
           "  Data:                              2's complement, little endian\n"
           "  Version:                           1 (current)\n"
           "  OS/ABI:                            UNIX - System V\n"
           "  ABI Version:                       0\n"
           "  Type:                              REL (Relocatable file)\n"
           "  Machine:                           Advanced Micro Devices X86-64\n"
           "  Version:                           0x1\n"
           "  Entry point address:               0x0\n"
           "  Start of program headers:          0 (bytes into file)\n"
           "  Start of section headers:          984 (bytes into file)\n"
           "  Flags:                             0x0\n"
           "  Size of this header:               64 (bytes)\n"
           "  Size of program headers:           0 (bytes)\n"
           "  Number of program headers:         0\n"
           "  Size of section headers:           64 (bytes)\n"
           "  Number of section headers:         13\n"
           "  Section header string table index: 1\n"},
      {.name = "file header big-endian",
       .args = {"-h", "{fixtures}/skarv_ppc"},
       .expect_out = "ELF Header:\n"
           "  Magic:   7f 45 4c 46 01 02 01 00 00 00 00 00 00 00 00 00 \n"
           "  Class:                             ELF32\n"
           "  Data:                              2's complement, big endian\n"
           "  Version:                           1 (current)\n"
           "  OS/ABI:                            UNIX - System V\n"
           "  ABI Version:                       0\n"
           "  Type:                              REL (Relocatable file)\n"
           "  Machine:                           PowerPC\n"
           "  Version:                           0x1\n"
           "  Entry point address:               0x0\n"
           "  Start of program headers:          0 (bytes into file)\n"
           "  Start of section headers:          900 (bytes into file)\n"
           "  Flags:                             0x0\n"
           "  Size of this header:               52 (bytes)\n"
           "  Size of program headers:           0 (bytes)\n"
           "  Number of program headers:         0\n"
           "  Size of section headers:           40 (bytes)\n"
           "  Number of section headers:         15\n"
           "  Section header string table index: 1\n"},
      {.name = "program headers",
       .args = {"-l", "{fixtures}/skarv_exe32"},
       .expect_out = "\n"
           "Elf file type is EXEC (Executable file)\n"
           "Entry point 0x401450\n"
           "There are 12 program headers, starting at offset 52\n"
           "\n"
           "Program Headers:\n"
           "  Type           Offset   VirtAddr   PhysAddr   FileSiz MemSiz  Flg Align\n"
           "  PHDR           0x000034 0x00400034 0x00400034 0x00180 0x00180 R   0x4\n"
           "  INTERP         0x0001b4 0x004001b4 0x004001b4 0x00013 0x00013 R   0x1\n"
           "      [Requesting program interpreter: /lib/ld-linux.so.2]\n"
           "  LOAD           0x000000 0x00400000 0x00400000 0x0044c 0x0044c R   0x1000\n"
           "  LOAD           0x000450 0x00401450 0x00401450 0x001d0 0x001d0 R E 0x1000\n"
           "  LOAD           0x000620 0x00402620 0x00402620 0x000d0 0x000d0 RW  0x1000\n"
           "  LOAD           0x0006f0 0x004036f0 0x004036f0 0x00020 0x00028 RW  0x1000\n"
           "  TLS            0x000620 0x00401620 0x00401620 0x00000 0x00004 R   0x4\n"
           "  DYNAMIC        0x000628 0x00402628 0x00402628 0x000c0 0x000c0 RW  0x4\n"
           "  REZ_RELRO      0x000620 0x00402620 0x00402620 0x000d0 0x009e0 R   0x1\n"
           "  REZ_EH_FRAME   0x00038c 0x0040038c 0x0040038c 0x0002c 0x0002c R   0x4\n"
           "  REZ_STACK      0x000000 0x00000000 0x00000000 0x00000 0x00000 RW  0\n"
           "  NOTE           0x0001c8 0x004001c8 0x004001c8 0x00020 0x00020 R   0x4\n"
           "\n"
           " Section to Segment mapping:\n"
           "  Segment Sections...\n"
           "   00     \n"
           "   01     .interp \n"
           "   02     .interp .note.ABI-tag .dynsym " + exe_versym + " " + exe_verneed + " .hash .dynstr .rel.dyn .rel.plt .rodata .eh_frame_hdr .eh_frame \n"
           "   03     .text .init .fini .plt \n"
           "   04     .fini_array .init_array .dynamic .got \n"
           "   05     .data .got.plt .bss \n"
           "   06     .tbss \n"
           "   07     .dynamic \n"
           "   08     .fini_array .init_array .dynamic .got \n"
           "   09     .eh_frame_hdr \n"
           "   10     \n"
           "   11     .note.ABI-tag \n"},
      {.name = "groups notes hex",
       .args = {"-g", "-n", "-x", ".data.f", "-x", "2", "-x", "99", "-x", ".nosuch", "{fixtures}/skarv_groups"},
       .expect_out = "\n"
           "COMDAT group section [    3] `.group' [f] contains 2 sections:\n"
           "   [Index]    Name\n"
           "   [    4]   .text.f\n"
           "   [    5]   .data.f\n"
           "\n"
           "COMDAT group section [    6] `.group' [g] contains 1 sections:\n"
           "   [Index]    Name\n"
           "   [    7]   .text.g\n"
           "\n"
           "Section '.text' has no data to dump.\n"
           "\n"
           "Hex dump of section '.data.f':\n"
           "  0x00000000 01000000                            ....\n"
           "\n"
           "\n"
           "Notes at offset 0x0000003a with length 0x00000014:\n"
           "  Owner\t\tData size\tDescription\n"
           "  REZ\t\t0x00000004\tNT_REZ_BUILD_ID (unique build ID bitstring)\n",
       .expect_err = "skarv: Warning: Section '.nosuch' was not dumped because it does not exist!\n"
           "skarv: Warning: Section 99 was not dumped because it does not exist!\n"},
      {.name = "versions",
       .args = {"-V", "{fixtures}/libskarv.so"},
       .expect_out = "\n"
           "Version symbols section '" + lib_versym + "' contains 11 entries:\n"
           " Addr: 000000000000023c  Offset: 0x00023c  Link: 2 (.dynsym)\n"
           "  000:   0 (*local*)       1 (*global*)      1 (*global*)      1 (*global*)   \n"
           "  004:   4 (GLIBC_2.1.3)   5 (GLIBC_2.0)     2 (LIB_1.0)       3 (LIB_2.0)    \n"
           "  008:   3 (LIB_2.0)       2 (LIB_1.0)       3 (LIB_2.0)    \n"
           "\n"
           "Version definition section '" + lib_verdef + "' contains 3 entries:\n"
           "  Addr: 0x0000000000000254  Offset: 0x000254  Link: 8 (.dynstr)\n"
           "  000000: Rev: 1  Flags: BASE   Index: 1  Cnt: 1  Name: libskarv.so\n"
           "  0x001c: Rev: 1  Flags: none  Index: 2  Cnt: 1  Name: LIB_1.0\n"
           "  0x0038: Rev: 1  Flags: none  Index: 3  Cnt: 1  Name: LIB_2.0\n"
           "\n"
           "Version needs section '" + lib_verneed + "' contains 1 entries:\n"
           " Addr: 0x00000000000002a8  Offset: 0x0002a8  Link to section: 8 (.dynstr)\n"
           "  000000: Version: 1  File: libc.so.6  Cnt: 2\n"
           "  0x0010:   Name: GLIBC_2.0  Flags: none  Version: 5\n"
           "  0x0020:   Name: GLIBC_2.1.3  Flags: none  Version: 4\n"},
      {.name = "dynamic relocations",
       .args = {"-D", "-r", "{fixtures}/skarv_pie32"},
       .expect_out = "\n"
           "'REL' relocation section at offset 0x3dc contains 64 bytes:\n"
           " Offset     Info    Type            Sym.Value  Sym. Name\n"
           "00002720  00000008 R_386_RELATIVE   \n"
           "00002724  00000008 R_386_RELATIVE   \n"
           "00002800  00000008 R_386_RELATIVE   \n"
           "00003818  00000008 R_386_RELATIVE   \n"
           "00002804  00000206 R_386_GLOB_DAT    00000000   __gmon_start__\n"
           "00002808  00000306 R_386_GLOB_DAT    00000000   _ITM_deregisterTMClone\n"
           "0000280c  00000406 R_386_GLOB_DAT    00000000   _ITM_registerTMCloneTa\n"
           "00002810  00000506 R_386_GLOB_DAT    00000000   __cxa_finalize\n"
           "\n"
           "'PLT' relocation section at offset 0x41c contains 24 bytes:\n"
           " Offset     Info    Type            Sym.Value  Sym. Name\n"
           "0000382c  00000107 R_386_JUMP_SLOT   00000000   __libc_start_main\n"
           "00003830  00000507 R_386_JUMP_SLOT   00000000   __cxa_finalize\n"
           "00003834  00000607 R_386_JUMP_SLOT   00000000   printf\n"},
      {.name = "relocations ELF64",
       .args = {"-r", "{fixtures}/skarv_obj64"},
       .expect_out = "\n"
           "Relocation section '.rela.text' at offset 0x210 contains 10 entries:\n"
           "  Offset          Info           Type           Sym. Value    Sym. Name + Addend\n"
           "000000000002  000500000002 R_X86_64_PC32     0000000000000000 .bss + fffffffc\n"
           "00000000000a  000500000002 R_X86_64_PC32     0000000000000000 .bss + fffffffc\n"
           "000000000012  000700000002 R_X86_64_PC32     0000000000000000 counter + fffffffc\n"
           "00000000001a  000800000017 R_X86_64_TPOFF32  0000000000000000 per_thread + 0\n"
           "000000000023  000500000002 R_X86_64_PC32     0000000000000000 .bss + fffffffc\n"
           "00000000002c  000500000002 R_X86_64_PC32     0000000000000000 .bss + fffffffc\n"
           "000000000034  000800000017 R_X86_64_TPOFF32  0000000000000000 per_thread + 0\n"
           "00000000003a  000700000002 R_X86_64_PC32     0000000000000000 counter + fffffffc\n"
           "000000000047  000400000002 R_X86_64_PC32     0000000000000000 .L.str + fffffffc\n"
           "00000000004e  000a00000004 R_X86_64_PLT32    0000000000000000 printf + fffffffc\n"
           "\n"
           "Relocation section '.rela.eh_frame' at offset 0x300 contains 2 entries:\n"
           "  Offset          Info           Type           Sym. Value    Sym. Name + Addend\n"
           "000000000020  000200000002 R_X86_64_PC32     0000000000000000 .text + 0\n"
           "000000000034  000200000002 R_X86_64_PC32     0000000000000000 .text + 20\n"},
      {.name = "symbols ELF32",
       .args = {"-s", "{fixtures}/skarv_obj32"},
       .expect_out = "\n"
           "Symbol table '.symtab' contains 12 entries:\n"
           "   Num:    Value  Size Type    Bind   Vis      Ndx Name\n"
           "     0: 00000000     0 NOTYPE  LOCAL  DEFAULT  UND \n"
           "     1: 00000000     0 FILE    LOCAL  DEFAULT  ABS prog.c\n"
           "     2: 00000000     0 SECTION LOCAL  DEFAULT    2 \n"
           "     3: 00000000     4 OBJECT  LOCAL  DEFAULT    5 hidden_total\n"
           "     4: 00000000     4 OBJECT  LOCAL  DEFAULT    7 .L.str\n"
           "     5: 00000000     0 SECTION LOCAL  DEFAULT    5 \n"
           "     6: 00000000    46 FUNC    GLOBAL DEFAULT    2 add_counter\n"
           "     7: 00000000     0 NOTYPE  GLOBAL DEFAULT  UND _GLOBAL_OFFSET_TABLE_\n"
           "     8: 00000000     4 OBJECT  GLOBAL DEFAULT    4 counter\n"
           "     9: 00000000     4 TLS     GLOBAL DEFAULT    6 per_thread\n"
           "    10: 00000030    75 FUNC    GLOBAL DEFAULT    2 main\n"
           "    11: 00000000     0 NOTYPE  GLOBAL DEFAULT  UND printf\n"},
      {.name = "section details",
       .args = {"-t", "{fixtures}/skarv_obj32"},
       .expect_out = "There are 12 section headers, starting at offset 0x320:\n"
           "\n"
           "Section Headers:\n"
           "  [Nr] Name\n"
           "       Type            Addr     Off    Size   ES   Lk Inf Al\n"
           "       Flags\n"
           "  [ 0] \n"
           "       NULL            00000000 000000 000000 00   0   0  0\n"
           "       [00000000]: \n"
           "  [ 1] .strtab\n"
           "       STRTAB          00000000 000278 0000a6 00   0   0  1\n"
           "       [00000000]: \n"
           "  [ 2] .text\n"
           "       PROGBITS        00000000 000040 00007b 00   0   0 16\n"
           "       [00000006]: ALLOC, EXEC\n"
           "  [ 3] .rel.text\n"
           "       REL             00000000 000208 000060 08  11   2  4\n"
           "       [00000040]: INFO LINK\n"
           "  [ 4] .data\n"
           "       PROGBITS        00000000 0000bc 000004 00   0   0  4\n"
           "       [00000003]: WRITE, ALLOC\n"
           "  [ 5] .bss\n"
           "       NOBITS          00000000 0000c0 000004 00   0   0  4\n"
           "       [00000003]: WRITE, ALLOC\n"
           "  [ 6] .tbss\n"
           "       NOBITS          00000000 0000c0 000004 00   0   0  4\n"
           "       [00000403]: WRITE, ALLOC, TLS\n"
           "  [ 7] .rodata.str1.1\n"
           "       PROGBITS        00000000 0000c0 000004 01   0   0  1\n"
           "       [00000032]: ALLOC, MERGE, STRINGS\n"
           "  [ 8] .comment\n"
           "       PROGBITS        00000000 0000c4 00001d 01   0   0  1\n"
           "       [00000030]: MERGE, STRINGS\n"
           "  [ 9] .eh_frame\n"
           "       PROGBITS        00000000 0000e4 000064 00   0   0  4\n"
           "       [00000002]: ALLOC\n"
           "  [10] .rel.eh_frame\n"
           "       REL             00000000 000268 000010 08  11   9  4\n"
           "       [00000040]: INFO LINK\n"
           "  [11] .symtab\n"
           "       SYMTAB          00000000 000148 0000c0 10   1   6  4\n"
           "       [00000000]: \n"},
      {.name = "histogram",
       .args = {"-I", "{fixtures}/libskarv.so"},
       .expect_out = "\n"
           "Histogram for bucket list length (total of 11 buckets):\n"
           " Length  Number     % of total  Coverage\n"
           "      0  5          ( 45.5%)\n"
           "      1  4          ( 36.4%)     40.0%\n"
           "      2  0          (  0.0%)     40.0%\n"
           "      3  2          ( 18.2%)    100.0%\n"
           "\n"
           "Histogram for `.rez.hash' bucket list length (total of 1 buckets):\n"
           " Length  Number     % of total  Coverage\n"
           "      0  0          (  0.0%)\n"
           "      1  0          (  0.0%)      0.0%\n"
           "      2  0          (  0.0%)      0.0%\n"
           "      3  0          (  0.0%)      0.0%\n"
           "      4  0          (  0.0%)      0.0%\n"
           "      5  1          (100.0%)    100.0%\n"},
      {.name = "program headers ELF64",
       .args = {"-l", "{fixtures}/skarv_exe64"},
       .expect_out = exe64_program_heading +
           "  Type           Offset             VirtAddr           PhysAddr\n"
           "                 FileSiz            MemSiz              Flags  Align\n"
           "  PHDR           0x0000000000000040 0x0000000000200040 0x0000000000200040\n"
           "                 0x00000000000001c0 0x00000000000001c0  R      8\n"
           "  LOAD           0x0000000000000000 0x0000000000200000 0x0000000000200000\n"
           "                 0x000000000000025c 0x000000000000025c  R      1000\n"
           "  LOAD           0x0000000000000260 0x0000000000201260 0x0000000000201260\n"
           "                 0x0000000000000032 0x0000000000000032  R E    1000\n"
           "  LOAD           0x0000000000000294 0x0000000000202294 0x0000000000202294\n"
           "                 0x0000000000000004 0x000000010000001c  RW     1000\n"
           "  TLS            0x0000000000000294 0x0000000000201294 0x0000000000201294\n"
           "                 0x0000000000000000 0x0000000000000004  R      4\n"
           "  REZ_EH_FRAME   0x0000000000000214 0x0000000000200214 0x0000000000200214\n"
           "                 0x0000000000000014 0x0000000000000014  R      4\n"
           "  REZ_STACK      0x0000000000000000 0x0000000000000000 0x0000000000000000\n"
           "                 0x0000000000000000 0x0000000000000000  RW     0\n"
           "  NOTE           0x0000000000000200 0x0000000000200200 0x0000000000200200\n"
           "                 0x0000000000000014 0x0000000000000014  R      4\n"
           + exe64_segment_mapping},
      {.name = "program headers ELF64 wide, above 4 GiB",
       .args = {"-l", "-W", "{fixtures}/skarv_exe64"},
       .expect_out = exe64_program_heading +
           "  Type           Offset   VirtAddr           PhysAddr           FileSiz  MemSiz   Flg Align\n"
           "  PHDR           0x000040 0x0000000000200040 0x0000000000200040 0x0001c0 0x0001c0 R   0x8\n"
           "  LOAD           0x000000 0x0000000000200000 0x0000000000200000 0x00025c 0x00025c R   0x1000\n"
           "  LOAD           0x000260 0x0000000000201260 0x0000000000201260 0x000032 0x000032 R E 0x1000\n"
           "  LOAD           0x000294 0x0000000000202294 0x0000000000202294 0x000004 0x000000010000001c RW  0x1000\n"
           "  TLS            0x000294 0x0000000000201294 0x0000000000201294 0x000000 0x000004 R   0x4\n"
           "  REZ_EH_FRAME   0x000214 0x0000000000200214 0x0000000000200214 0x000014 0x000014 R   0x4\n"
           "  REZ_STACK      0x000000 0x0000000000000000 0x0000000000000000 0x000000 0x000000 RW  0\n"
           "  NOTE           0x000200 0x0000000000200200 0x0000000000200200 0x000014 0x000014 R   0x4\n"
           + exe64_segment_mapping},
      {.name = "sections ELF64 wide",
       .args = {"-S", "-W", "{fixtures}/skarv_exe64"},
       .expect_out = "There are 12 section headers, starting at offset 0x400:\n"
           "\n"
           "Section Headers:\n"
           "  [Nr] Name              Type            Address          Off    Size   ES Flg Lk Inf Al\n"
           "  [ 0]                   NULL            0000000000000000 000000 000000 00      0   0  0\n"
           "  [ 1] .note.ixo.fixture NOTE            0000000000200200 000200 000014 00   A  0   0  4\n"
           "  [ 2] .eh_frame_hdr     PROGBITS        0000000000200214 000214 000014 00   A  0   0  4\n"
           "  [ 3] .eh_frame         PROGBITS        0000000000200228 000228 000034 00   A  0   0  8\n"
           "  [ 4] .text             PROGBITS        0000000000201260 000260 000032 00  AX  0   0 16\n"
           "  [ 5] .tbss             NOBITS          0000000000201294 000294 000004 00 WAT  0   0  4\n"
           "  [ 6] .data             PROGBITS        0000000000202294 000294 000004 00  WA  0   0  4\n"
           "  [ 7] .bss              NOBITS          00000000002022a0 000298 0000000100000010 00  WA  0   0 16\n"
           "  [ 8] .comment          PROGBITS        0000000000000000 000298 000037 01  MS  0   0  1\n"
           "  [ 9] .symtab           SYMTAB          0000000000000000 0002d0 000090 18     11   2  8\n"
           "  [10] .shstrtab         STRTAB          0000000000000000 000360 000069 00      0   0  1\n"
           "  [11] .strtab           STRTAB          0000000000000000 0003c9 000031 00      0   0  1\n"
           "Key to Flags:\n"
           "  W (write), A (alloc), X (execute), M (merge), S (strings)\n"
           "  I (info), L (link order), G (group), x (unknown)\n"
           "  O (extra OS processing required) o (OS specific), p (processor specific)\n"},
      {.name = "dynamic section of a MIPS shared object",
       .args = {"-d", "{fixtures}/libskarv_mips.so"},
       .expect_out = "\n"
           "Dynamic section at offset 0x270 contains 16 entries:\n"
           "  Tag        Type                         Name/Value\n"
           " 0x00000011 (REL)                        0x32c\n"
           " 0x00000012 (RELSZ)                      16 (bytes)\n"
           " 0x00000013 (RELENT)                     8 (bytes)\n"
           " 0x00000006 (SYMTAB)                     0x1c0\n"
           " 0x0000000b (SYMENT)                     16 (bytes)\n"
           " 0x00000005 (STRTAB)                     0x2f0\n"
           " 0x0000000a (STRSZ)                      59 (bytes)\n"
           " 0x00000004 (HASH)                       0x230\n"
           " 0x70000001 (MIPS_RLD_VERSION)           1\n"
           " 0x70000005 (MIPS_FLAGS)                 NOTPOT\n"
           " 0x70000006 (MIPS_BASE_ADDRESS)          0\n"
           " 0x70000011 (MIPS_SYMTABNO)              7\n"
           " 0x7000000a (MIPS_LOCAL_GOTNO)           6\n"
           " 0x70000013 (MIPS_GOTSYM)                0x4\n"
           " 0x00000003 (PLTGOT)                     0x20450\n"
           " 0x00000000 (NULL)                       0x0\n"},
  });
}

TEST(SkarvDisplays, MoreSectionsThanTheHeaderHolds) {
  RunResult r = run({.program = program_path("skarv"),
                     .args = {"-h", "-S", fixture_path("skarv_many")}});
  EXPECT_EQ(r.status, 0);
  EXPECT_NE(r.out.find("  Number of section headers:         0 (65304)\n"
                       "  Section header string table index: 1\n"),
            std::string::npos);
  // Table index 65280 is section number 65536: the reserved numbers are skipped.
  EXPECT_NE(r.out.find("  [65279] .s65277           PROGBITS        00000000 00ff30 000001 00   A  0   0  1\n"
                       "  [65536] .s65278           PROGBITS        00000000 00ff31 000001 00   A  0   0  1\n"),
            std::string::npos);
  EXPECT_EQ(r.err, "");
}

}  // namespace
