// Each display on small fixtures, with the exact texts: ELF32 and ELF64, both byte
// orders, objects, executables and shared objects.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>

#include "tests/harness/harness.h"
#include "tests/skarv/elf_builder.h"

using namespace ixo::test;
using namespace skarv_test;

namespace {

// The section types whose names the linker chooses.
constexpr uint32_t kVersym = 0x6fffffff, kVerneed = 0x6ffffffe, kVerdef = 0x6ffffffd;

// The name of the first section of TYPE in the ELF32 little-endian file at PATH, read from
// its section headers, or "" if there is none.
std::string section_name_of_type(const std::string& path, uint32_t type) {
  // The whole file is held in memory and fields are picked out by their fixed ELF32 offsets. The
  // ELF class and byte order are not checked here, so a 64-bit or big-endian file would give
  // meaningless numbers; the test passes it skarv_exe32 and libskarv.so.
  std::string b = read_file(path);
  // Builds a little-endian number from its last byte down: the bytes 34 12 give first 0x12, then
  // 0x12 << 8 | 0x34 = 0x1234. The cast to unsigned char matters because a plain char of 0x80 or
  // more may be negative, and its sign bits would then overwrite the bytes already gathered. The
  // result is 32 bits wide, so size may be at most 4.
  auto num = [&](uint64_t at, int size) -> uint32_t {
    // A field that runs past the end reads as 0 instead of touching memory outside the string. An
    // empty or cut-off file therefore has a section count of 0, the loop below does not run, and
    // the result is "".
    if (at + size > b.size()) return 0;
    uint32_t v = 0;
    for (int i = size - 1; i >= 0; --i) v = v << 8 | static_cast<unsigned char>(b[at + i]);
    return v;
  };
  // These are the ELF32 header fields: the offset of the section header table at 32, then as
  // 16-bit values the size of one entry at 46, the number of entries at 48, and the index of the
  // section that holds the section names at 50.
  uint32_t shoff = num(32, 4), entsize = num(46, 2), count = num(48, 2), strndx = num(50, 2);
  // The file offset of the name table, taken from offset 16 (sh_offset) of that section's own
  // header. The position is worked out in 64 bits so that a large shoff cannot wrap round to a
  // small offset inside the file; it ends up past the end, where num gives 0.
  uint32_t names = num(shoff + uint64_t{strndx} * entsize + 16, 4);
  for (uint32_t i = 0; i < count; ++i) {
    uint64_t header = shoff + uint64_t{i} * entsize;
    // The type is the second word of a section header. The search stops at the first match, so a
    // later section of the same type is not seen.
    if (num(header + 4, 4) != type) continue;
    // The first word of a section header is not the name but its offset within the name table, so
    // the table's own file offset has to be added to it.
    uint64_t at = uint64_t{names} + num(header, 4);
    // A name that would lie outside the file counts as not found. This must come before the next
    // line, which forms a pointer at this offset and subtracts it from the file size; a larger
    // offset would make that difference wrap to a huge length.
    if (at >= b.size()) return "";
    // The name ends at its NUL byte. The limit passed to strnlen is the number of bytes left in
    // the file, so a name without a NUL ends with the file.
    return std::string(b.c_str() + at, strnlen(b.c_str() + at, b.size() - at));
  }
  // No section has this type. The caller must test for this, because "" can also stand for a name
  // outside the file.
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
// The mapping does not depend on -W, so both ELF64 cases share it. Segment 00 is empty because the
// program headers fill 0x40 to 0x200 and the first section starts at 0x200; segment 06 is empty
// because its size is 0. The blank after the last name in a row, and the blanks in a row without
// names, are part of the expected text.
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

// The expected texts carry the offsets, sizes, addresses and symbol numbers of the fixture files,
// so a fixture built again with other tools or options may need new texts. The names of the
// version sections are the exception: they are read from the fixtures first and joined into the
// expected text, so a linker that picks other names does not break the test.
TEST(SkarvDisplays, ExactTexts) {
  // The lookup does not use the program under test. Taking the names from its own output would let
  // a wrongly printed name agree with itself.
  const std::string exe_versym = section_name_of_type(fixture_path("skarv_exe32"), kVersym);
  const std::string exe_verneed = section_name_of_type(fixture_path("skarv_exe32"), kVerneed);
  const std::string lib_versym = section_name_of_type(fixture_path("libskarv.so"), kVersym);
  const std::string lib_verdef = section_name_of_type(fixture_path("libskarv.so"), kVerdef);
  const std::string lib_verneed = section_name_of_type(fixture_path("libskarv.so"), kVerneed);
  // ASSERT_NE leaves the test at once. If the run went on with a missing name, the expected text
  // would contain an empty one, and the failure would look like a wrong display instead of a
  // fixture without that section.
  for (const std::string* name : {&exe_versym, &exe_verneed, &lib_versym, &lib_verdef, &lib_verneed})
    ASSERT_NE(*name, "");
  // Some texts can be checked by hand. In the first histogram 5 + 4 + 2 = 11 buckets hold 4 * 1 +
  // 2 * 3 = 10 symbols, so chains of length 1 cover 4 of 10, or 40%. In the ELF64 relocations,
  // Info 000500000002 is symbol 5 with type 2. The fourth ELF64 segment ends with .bss: 0x2022a0 +
  // 0x100000010 - 0x202294 = 0x10000001c bytes in memory. Hex dumps are expected in section order,
  // so section 2 comes before .data.f although it is asked for later.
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

// ELF reserves section numbers from 0xff00 (65280) to 0xffff. A file with that many sections or
// more stores 0 as the count in its header and the real count in the size field of section header
// 0. This fixture has 65304 sections, which puts it just above the limit, so the display has to
// use that second place both for the header line and for the length of the listing.
TEST(SkarvDisplays, MoreSectionsThanTheHeaderHolds) {
  RunResult r = run({.program = program_path("skarv"),
                     .args = {"-h", "-S", fixture_path("skarv_many")}});
  EXPECT_EQ(r.status, 0);
  // The 0 is what the file header itself holds, and the number in brackets is the real count. The
  // output is searched for single pieces, since the full listing would have more than 65000 rows.
  EXPECT_NE(r.out.find("  Number of section headers:         0 (65304)\n"
                       "  Section header string table index: 1\n"),
            std::string::npos);
  // Table index 65280 is section number 65536: the reserved numbers are skipped.
  EXPECT_NE(r.out.find("  [65279] .s65277           PROGBITS        00000000 00ff30 000001 00   A  0   0  1\n"
                       "  [65536] .s65278           PROGBITS        00000000 00ff31 000001 00   A  0   0  1\n"),
            std::string::npos);
  // The zero count in the header is a valid form and must not lead to a warning.
  EXPECT_EQ(r.err, "");
}

// A small dynamic executable made by hand: a symbol information table reached through
// DT_SYMINFO, and a library list section. The file is loaded at 0x8000 plus its offset.
// Little-endian fields of a fixture, read and written in place.
uint64_t get_le(const std::string& s, size_t at, int size) {
  // The caller must keep at + size within the string, and size at most 8 to fit the result. Unlike
  // the reader in section_name_of_type, this one has no answer for a field past the end.
  uint64_t v = 0;
  // Goes from the highest byte down, so the byte at the lowest offset ends in the lowest bits. The
  // cast to uint8_t keeps a byte such as 0x80 from being extended with sign bits, which would
  // spoil the higher part of a 64-bit value.
  for (int i = size - 1; i >= 0; --i) v = v << 8 | static_cast<uint8_t>(s[at + i]);
  return v;
}
// Overwrites size bytes in place, lowest byte first, so the string keeps its length and the
// offsets of everything else stay valid. For example, 100000 is 0x186a0 and is stored in four
// bytes as a0 86 01 00. Bits of v above the given size are dropped, and the field must already lie
// inside the string.
void put_le(std::string& s, size_t at, int size, uint64_t v) {
  for (int i = 0; i < size; ++i) s[at + i] = static_cast<char>(v >> (8 * i));
}

// A built file together with file offsets into it, so that a test can change single fields without
// parsing the file again. shoff and phoff are the starts of the section and program header tables.
// The offsets hold only as long as changes to bytes keep its length and layout.
struct DynamicFile {
  std::string bytes;
  uint32_t dynamic_offset, syminfo_offset, shoff, phoff;
};

// The dynamic section must hold the addresses of other sections, but these are known only once the
// file is laid out. The file is therefore built twice: first with zero addresses to learn the
// offsets, then with the real ones. Any extra segments go into both builds, because more program
// headers move the sections along.
DynamicFile dynamic_file(const std::vector<Segment>& extra = {}) {
  // The length is given because a string made from a plain literal would end at the first NUL,
  // which here is the first byte. 1 + 4 + 4 + 10 = 19 bytes put foo at offset 1, bar at 5 and
  // libc.so.6 at 9; the symbols, the dynamic section and the library list refer to the names by
  // these offsets.
  const std::string strings("\0foo\0bar\0libc.so.6\0", 19);
  // The symbol's info and other bytes. 0x11 is binding 1 (global) in the high four bits and type 1
  // (object) in the low four. The explicit length of 2 keeps the zero byte.
  const std::string object(std::string("\x11\0", 2));
  // Three ELF32 symbols of 16 bytes: the empty symbol 0 that ELF requires, then foo and bar. The
  // fields are name offset, value, size, info, other and section number, and their order in the
  // sum is their order in the file.
  const std::string symbols = std::string(16, '\0') + le32(1) + le32(0x8100) + le32(4) + object + le16(1) +
                              le32(5) + le32(0x8104) + le32(4) + object + le16(1);
  // Bound to nothing; to itself, directly; to the library of dynamic entry 1, lazily, a
  // copy; and, past the symbols, to its parent.
  const std::string syminfo = le16(0) + le16(0) + le16(0xffff) + le16(1) + le16(1) + le16(12) + le16(0xfffe) +
                              le16(2);
  // One library list entry of five words: name offset, time stamp in seconds since 1970, checksum,
  // version and flags. That makes 20 bytes, which must agree with the entsize of .liblist below.
  // Offset 9 is libc.so.6 in the string table.
  const std::string liblist = le32(9) + le32(1600000000) + le32(0x1234) + le32(1) + le32(0);
  // Makes the section list for a given set of addresses, so that both builds differ in nothing but
  // those three words. The order of the list is fixed by its users: with the null section as 0,
  // .dynsym is 1, .dynstr 2, .syminfo 3, .liblist 4 and .dynamic 5, and the link fields, the
  // offsets below and the tests all count on these numbers.
  auto sections = [&](uint32_t syminfo_address, uint32_t strtab, uint32_t symtab) {
    auto entry = [](uint32_t tag, uint32_t value) { return le32(tag) + le32(value); };
    // The order of the entries matters. The needed library (tag 1, name offset 9) has to be entry
    // 1, since the symbol information of bar refers to it by that index, and the address of the
    // symbol information has to be entry 5, where DynamicSegmentMessages changes it. There are 9
    // entries of 8 bytes, the last one the terminating null entry; a new entry also changes the 72
    // written into the dynamic segment below.
    std::string dynamic = entry(5, strtab) + entry(1, 9) + entry(6, symtab) + entry(10, strings.size()) +
                          entry(11, 16) + entry(0x6ffffeff, syminfo_address) + entry(0x6ffffdfe, syminfo.size()) +
                          entry(0x6ffffdff, 4) + entry(0, 0);
    return std::vector<Section>{
        {.name = ".dynsym", .type = 11, .flags = 2, .data = symbols, .link = 2, .info = 1, .entsize = 16},
        {.name = ".dynstr", .type = 3, .flags = 2, .data = strings},
        {.name = ".syminfo", .type = 1, .flags = 2, .data = syminfo},
        {.name = ".liblist", .type = 0x6ffffff7, .flags = 2, .data = liblist, .link = 2, .entsize = 20},
        {.name = ".dynamic", .type = 6, .flags = 3, .data = dynamic, .link = 2, .entsize = 8},
    };
  };
  // A loaded segment at 0x8000 and the dynamic segment. Their sizes, and the place of the dynamic
  // one, stay 0 here because they are known only after the layout; they are written into the
  // finished bytes below.
  std::vector<Segment> segments = {{1, 0, 0x8000, 0, 0, 5, 0x1000}, {2, 0, 0, 0, 0, 6, 4}};
  // Extra segments go at the end, so the loaded segment stays program header 0 and the dynamic one
  // header 1. The writes below and the changes made by the tests find the headers by these
  // positions.
  segments.insert(segments.end(), extra.begin(), extra.end());
  // This build serves only to learn the section offsets. They hold for the second build too,
  // because an address takes four bytes whatever its value, so no section changes its size.
  Layout first = build_elf(sections(0, 0, 0), 2, segments);
  const auto& at = first.section_offsets;  // .dynsym is section 1
  // The arguments follow the lambda's parameters, not the section numbers: .syminfo (3), .dynstr
  // (2), .dynsym (1). An address is the load address 0x8000 plus the file offset.
  Layout l = build_elf(sections(0x8000 + at[3], 0x8000 + at[2], 0x8000 + at[1]), 2, segments);
  // The file size (at 16) and memory size (at 20) of the loaded segment become the length of the
  // whole file. It starts at file offset 0, so any address from 0x8000 up to 0x8000 plus that
  // length can be turned back into a file offset.
  put32(l.bytes, l.phoff + 16, l.bytes.size());
  put32(l.bytes, l.phoff + 20, l.bytes.size());
  // An ELF32 program header takes 32 bytes, so phoff + 32 is the dynamic segment. It gets its file
  // offset at 4, its two addresses at 8 and 12 and its two sizes at 16 and 20. 72 is 9 dynamic
  // entries of 8 bytes, the same extent as the .dynamic section, so that the unchanged file gives
  // no message about a mismatch.
  put32(l.bytes, l.phoff + 32 + 4, at[5]);
  put32(l.bytes, l.phoff + 32 + 8, 0x8000 + at[5]);
  put32(l.bytes, l.phoff + 32 + 12, 0x8000 + at[5]);
  put32(l.bytes, l.phoff + 32 + 16, 72);
  put32(l.bytes, l.phoff + 32 + 20, 72);
  return {l.bytes, at[5], at[3], l.shoff, l.phoff};
}

// Works through the numbers of dynamic_file. .syminfo has 16 bytes in entries of 4, so 4 rows, but
// there are only 3 symbols, which is why row 3 has no symbol name. foo has the special target
// 0xffff (itself) and flag 1. bar has target 1, the dynamic entry naming libc.so.6, and flags 12 =
// 4 + 8, copy and lazy load. The last row has target 0xfffe (the parent) and flag 2.
TEST(SkarvDisplays, SymbolInformationAndLibraryLists) {
  ScratchDir dir;
  DynamicFile file = dynamic_file();
  std::string f = dir.write("dyn", file.bytes);
  // Both options in one run, so the search below also fixes the order: the symbol information
  // comes straight after the dynamic section, and the library list straight after that.
  RunResult r = run({.program = program_path("skarv"), .args = {"-d", "-A", f}});
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(r.status, 0);
  // Names are cut to their width, not padded.
  EXPECT_NE(r.out.find(" 0x6ffffeff (SYMINFO)                    0x80b8\n"
                       " 0x6ffffdfe (SYMINSZ)                    0x10\n"
                       " 0x6ffffdff (SYMINENT)                   0x4\n"
                       " 0x00000000 (NULL)                       0x0\n"
                       "\nDynamic info segment at offset 0xb8 contains 4 entries:\n"
                       " Num: Name                           BoundTo     Flags\n"
                       "   0:  0          \n"
                       "   1: foo SELF        DIRECT\n"
                       "   2: bar libc.so.6  COPY LAZYLOAD\n"
                       "   3: <no symbol>                    PARENT      PASSTHRU\n"
                       "\nLibrary list section '.liblist' contains 1 entries:\n"
                       "     Library              Time Stamp          Checksum   Version Flags\n"
                       "  0: libc.so.6            2020-09-13T12:26:40 0x00001234 1       0      \n"),
            std::string::npos)
      << r.out;
  // Each display only with its option.
  RunResult d = run({.program = program_path("skarv"), .args = {"-d", f}});
  EXPECT_EQ(d.out.find("Library list section"), std::string::npos);
  RunResult a = run({.program = program_path("skarv"), .args = {"-A", f}});
  EXPECT_EQ(a.out.find("Dynamic info segment"), std::string::npos);
  // The library list has to appear with -A alone. This also shows that the run produced output, so
  // the missing text in the check above is not just the result of a run that failed.
  EXPECT_NE(a.out.find("Library list section '.liblist' contains 1 entries:\n"), std::string::npos);
}

// The dynamic segment against the .dynamic section, and an address outside every
// loaded segment.
TEST(SkarvDisplays, DynamicSegmentMessages) {
  // One change to a fresh file and what it must lead to. change is a plain function pointer, so
  // the lambdas can capture nothing and take their positions from the DynamicFile they are given.
  // err is compared with the whole error output, while shown has to occur somewhere in the normal
  // output.
  struct Case {
    const char* name;
    void (*change)(DynamicFile&);
    std::string err;
    std::string shown;  // a line of the listing
  };
  // The changes use fixed positions. Section header 5 is .dynamic, and offset 20 in it is the
  // size, which becomes 0. Offset 4 of program header 1 is the file offset of the dynamic segment,
  // moved by one 8-byte entry either way. Entry 5 of the dynamic section holds the address of the
  // symbol information. In the cases that still list the dynamic section, its offset 0xfc and its
  // 9 entries are those of the section, even where the segment has been moved.
  const Case cases[] = {
      {"two dynamic segments",
       [](DynamicFile& f) {
         // Copies the eight words of program header 1, the dynamic segment, over header 2 at phoff
         // + 64. That header exists only because the loop below asks dynamic_file for a spare one;
         // without it the copy would overwrite the first section's data.
         for (int field = 0; field < 8; ++field)
           put32(f.bytes, f.phoff + 64 + 4 * field, get_le(f.bytes, f.phoff + 32 + 4 * field, 4));
       },
       "skarv: Error: more than one dynamic segment\n", "Dynamic section at offset 0xfc contains 9 entries:\n"},
      {"no .dynamic section",
       [](DynamicFile& f) { put32(f.bytes, f.shoff + 40 * 5 + 20, 0); },
       "skarv: Error: no .dynamic section in the dynamic segment\n", "There is no dynamic section in this file.\n"},
      {"segment starts before the section",
       [](DynamicFile& f) { put32(f.bytes, f.phoff + 32 + 4, f.dynamic_offset - 8); },
       "skarv: Warning: the .dynamic section is not the first section in the dynamic segment.\n",
       "Dynamic section at offset 0xfc contains 9 entries:\n"},
      {"segment starts after the section",
       [](DynamicFile& f) { put32(f.bytes, f.phoff + 32 + 4, f.dynamic_offset + 8); },
       "skarv: Warning: the .dynamic section is not contained within the dynamic segment\n",
       "Dynamic section at offset 0xfc contains 9 entries:\n"},
      {"an address below the load",
       [](DynamicFile& f) { put32(f.bytes, f.dynamic_offset + 5 * 8 + 4, 0x100); },
       "skarv: Warning: Virtual address 0x100 not located in any PT_LOAD segment.\n",
       // The address stands for the file offset.
       "Dynamic info segment at offset 0x100 contains 4 entries:\n"},
      // A loaded segment of alignment 0 starts at 0 for the test: the address is found in
      // it, below its start, and the offset computed from it lies before the file.
      {"an address below a load of alignment 0",
       [](DynamicFile& f) {
         // The value word of dynamic entry 5, at 4 after its tag. The address 0x100 is below the
         // load address 0x8000, as in the case before.
         put32(f.bytes, f.dynamic_offset + 5 * 8 + 4, 0x100);
         // Offset 28 of program header 0 is the alignment of the loaded segment. With 0 there the
         // address counts as inside the segment, and its offset is computed as 0x100 - 0x8000 =
         // -0x7f00, which as an unsigned 64-bit number is the 0xffffffffffff8100 of the message.
         put32(f.bytes, f.phoff + 28, 0);
       },
       "skarv: Error: Unable to seek to 0xffffffffffff8100 for symbol information\n",
       "  LOAD           0x000000 0x00008000 0x00008000 0x00294 0x00294 R E 0\n"},
  };
  ScratchDir dir;
  for (const Case& c : cases) {
    // The third segment, all zeros, is the spare header for the first case. Its 32 bytes also move
    // the sections along: .dynamic lies at 0xfc here, against 0xdc in a file with two headers. The
    // file is built anew for each case, so changes do not add up.
    DynamicFile file = dynamic_file(std::vector<Segment>{{0, 0, 0, 0, 0, 0, 0}});
    c.change(file);
    std::string f = dir.write("dyn", file.bytes);
    // -d gives the dynamic listing and its messages; -l is needed as well, since the last case
    // looks for the line of the loaded segment.
    RunResult r = run({.program = program_path("skarv"), .args = {"-l", "-d", f}});
    // The comparison is exact, so a message that is printed twice, or a second one beside it,
    // fails the case even though two displays run.
    EXPECT_EQ(r.err, c.err) << c.name;
    EXPECT_NE(r.out.find(c.shown), std::string::npos) << c.name << "\n" << r.out;
  }
}

// The file offset of the first symbol table of an ELF32 or ELF64 little-endian file.
size_t symtab_offset(const std::string& b, bool elf64) {
  // The two classes differ in where the header fields lie and how wide they are: the table offset
  // is 8 bytes at 40 in ELF64 and 4 bytes at 32 in ELF32, and the count is at 60 or 48. The entry
  // size is taken as the standard 64 or 40 instead of being read from the file.
  uint64_t shoff = get_le(b, elf64 ? 40 : 32, elf64 ? 8 : 4);
  unsigned count = get_le(b, elf64 ? 60 : 48, 2), size = elf64 ? 64 : 40;
  // Type 2 is the static symbol table; a dynamic symbol table has type 11 and is passed over. The
  // type is at offset 4 of a section header in both classes, but the section's file offset is at
  // 24 in ELF64 and at 16 in ELF32.
  for (unsigned i = 0; i < count; ++i)
    if (get_le(b, shoff + i * size + 4, 4) == 2) return get_le(b, shoff + i * size + (elf64 ? 24 : 16), elf64 ? 8 : 4);
  // 0 can stand for "none" because the ELF header occupies the start of the file, so no symbol
  // table can begin there.
  return 0;
}

// Values too wide for their columns: a symbol size of 100000 against 99999, and ELF64
// segment fields above 4 GiB, in both widths of the listing.
TEST(SkarvDisplays, ValuesWiderThanTheirColumns) {
  ScratchDir dir;
  // The fixtures are changed in memory and written to the scratch directory under new names, so
  // the files that other tests read stay as they are.
  std::string obj32 = read_file(fixture_path("skarv_obj32")), obj64 = read_file(fixture_path("skarv_obj64"));
  size_t sym32 = symtab_offset(obj32, false), sym64 = symtab_offset(obj64, true);
  // With an offset of 0 the writes below would land near the start of the file instead of in a
  // symbol, so the test stops here.
  ASSERT_NE(sym32, 0u);
  ASSERT_NE(sym64, 0u);
  // An ELF32 symbol takes 16 bytes with its size at 8, so symbol 6 has its size at 16 * 6 + 8 =
  // 104 from the start of the table. Symbols 6 and 7 get the two sides of the limit: 100000 needs
  // six digits, while 99999 still fits the five of the column.
  put_le(obj32, sym32 + 16 * 6 + 8, 4, 100000);
  put_le(obj32, sym32 + 16 * 7 + 8, 4, 99999);
  // An ELF64 symbol takes 24 bytes, and its size is an 8-byte field at 16, after the name, info,
  // section number and value.
  put_le(obj64, sym64 + 24 * 6 + 16, 8, 100000);
  put_le(obj64, sym64 + 24 * 7 + 16, 8, 99999);
  RunResult r32 = run({.program = program_path("skarv"), .args = {"-s", dir.write("s32", obj32)}});
  // 100000 is printed in hexadecimal as 0x186a0 and 99999 stays decimal. Both rows are searched as
  // one text, so they must follow each other directly.
  EXPECT_NE(r32.out.find("     6: 00000000 0x186a0 FUNC    GLOBAL DEFAULT    2 add_counter\n"
                         "     7: 00000000 99999 NOTYPE  GLOBAL DEFAULT  UND _GLOBAL_OFFSET_TABLE_\n"),
            std::string::npos)
      << r32.out;
  RunResult r64 = run({.program = program_path("skarv"), .args = {"-s", dir.write("s64", obj64)}});
  // In the ELF64 listing the same size appears as 186a0, without the 0x that the ELF32 listing
  // has. Symbol 7 is counter here, while in the 32-bit object it is _GLOBAL_OFFSET_TABLE_.
  EXPECT_NE(r64.out.find("     6: 0000000000000000 186a0 FUNC    GLOBAL DEFAULT    2 add_counter\n"
                         "     7: 0000000000000000 99999 OBJECT  GLOBAL DEFAULT    4 counter\n"),
            std::string::npos)
      << r64.out;

  // The note segment (the last of eight) moved past 4 GiB, as large as that and aligned so.
  std::string exe = read_file(fixture_path("skarv_exe64"));
  // The ELF64 header takes 64 bytes and a program header 56, so header 7 starts at 64 + 392 = 456.
  const size_t note = 64 + 56 * 7;
  // Type 4 is a note segment. This stops the test if the fixture's program headers come in another
  // order, before the writes below change some other segment.
  ASSERT_EQ(get_le(exe, note, 4), 4u);
  // File offset at 8, file size at 32 and alignment at 48 of the program header. The first two are
  // the old values 0x200 and 0x14 plus 4 GiB. The addresses and the memory size at 40 stay small,
  // so one row shows both wide and narrow values. Only the header changes: the file does not grow,
  // and the segment now points past its end.
  put_le(exe, note + 8, 8, 0x100000200);
  put_le(exe, note + 32, 8, 0x100000014);
  put_le(exe, note + 48, 8, 0x100000000);
  std::string big = dir.write("big64", exe);
  RunResult wide = run({.program = program_path("skarv"), .args = {"-l", "-W", big}});
  // In the wide listing offsets and sizes normally have six digits. The two above 4 GiB take
  // sixteen, while the memory size, still 0x14, keeps its six.
  EXPECT_NE(wide.out.find("  NOTE           0x0000000100000200 0x0000000000200200 0x0000000000200200 "
                          "0x0000000100000014 0x000014 R   0x100000000\n"),
            std::string::npos)
      << wide.out;
  RunResult narrow = run({.program = program_path("skarv"), .args = {"-l", big}});
  // The normal listing prints offsets and sizes with sixteen digits whatever their value, so
  // nothing changes its width except the alignment, which stands last in its line and is printed
  // without 0x.
  EXPECT_NE(narrow.out.find("  NOTE           0x0000000100000200 0x0000000000200200 0x0000000000200200\n"
                            "                 0x0000000100000014 0x0000000000000014  R      100000000\n"),
            std::string::npos)
      << narrow.out;
  // Listing the headers must succeed although the note segment lies beyond the end of the file.
  EXPECT_EQ(wide.status, 0);
  EXPECT_EQ(narrow.status, 0);
}

}  // namespace
