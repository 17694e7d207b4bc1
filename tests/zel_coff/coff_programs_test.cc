// The utilities read PE images and COFF objects through the library: the dumper's headers,
// symbols and relocations, the symbol lister, the size lister and the string finder, and
// the dumper's vector for a driver image in the utilities' list, which has only the
// application vector.
#include <gtest/gtest.h>

#include "tests/harness/harness.h"

using ixo::test::ProgramCase;

namespace {

void expect_tool_cases(const std::string& tool, const std::vector<ProgramCase>& cases) {
  ixo::test::expect_cases(ixo::test::program_path(tool), cases, {.argv0 = tool});
}

TEST(CoffPrograms, OvikHeadersSymbolsAndRelocations) {
  expect_tool_cases("ovik", {
    {"image", {"-f", "-h", "{fixtures}/coff_app.efi"},
      "\n"
      "{fixtures}/coff_app.efi:     file format efi-app-ia32\n"
      "architecture: i386, flags 0x0000013f:\n"
      "HAS_RELOC, EXEC_P, HAS_LINENO, HAS_DEBUG, HAS_SYMS, HAS_LOCALS, D_PAGED\n"
      "start address 0x00401000\n"
      "\n"
      "Sections:\n"
      "Idx Name          Size      VMA       LMA       File off  Algn\n"
      "  0 .text         0000003c  00401000  00401000  00000400  2**2\n"
      "                  CONTENTS, ALLOC, LOAD, READONLY, CODE\n"
      "  1 .rdata        00000051  00402000  00402000  00000600  2**2\n"
      "                  CONTENTS, ALLOC, LOAD, READONLY, DATA\n"
      "  2 .data         00000014  00403000  00403000  00000800  2**2\n"
      "                  CONTENTS, ALLOC, LOAD, DATA\n"
      "  3 .reloc        0000001c  00404000  00404000  00000a00  2**2\n"
      "                  CONTENTS, ALLOC, LOAD, READONLY, DATA\n"
      "  4 .debug_abbrev 00000092  00405000  00405000  00000c00  2**2\n"
      "                  CONTENTS, ALLOC, LOAD, READONLY, DATA, DEBUGGING\n"
      "  5 .debug_info   000000d6  00406000  00406000  00000e00  2**2\n"
      "                  CONTENTS, ALLOC, LOAD, READONLY, DATA, DEBUGGING\n"
      "  6 .debug_line   00000076  00407000  00407000  00001000  2**2\n"
      "                  CONTENTS, ALLOC, LOAD, READONLY, DATA, DEBUGGING\n"
      "  7 .debug_str    000000aa  00408000  00408000  00001200  2**2\n"
      "                  CONTENTS, ALLOC, LOAD, READONLY, DATA, DEBUGGING\n",
     ""},
    {"object", {"-f", "-h", "-t", "-r", "{fixtures}/coff_relocs.obj"},
      "\n"
      "{fixtures}/coff_relocs.obj:     file format efi-app-ia32\n"
      "architecture: i386, flags 0x0000003d:\n"
      "HAS_RELOC, HAS_LINENO, HAS_DEBUG, HAS_SYMS, HAS_LOCALS\n"
      "start address 0x00000000\n"
      "\n"
      "Sections:\n"
      "Idx Name          Size      VMA       LMA       File off  Algn\n"
      "  0 .text         00000016  00000000  00000000  00000110  2**2\n"
      "                  CONTENTS, ALLOC, LOAD, RELOC, READONLY, CODE\n"
      "  1 .data         00000010  00000000  00000000  00000144  2**2\n"
      "                  CONTENTS, ALLOC, LOAD, RELOC, DATA\n"
      "  2 .bss          00000000  00000000  00000000  00000000  2**2\n"
      "                  ALLOC\n"
      "SYMBOL TABLE:\n"
      "[  0](sec  1)(fl 0x00)(ty   0)(scl   3) (nx 1) 0x00000000 .text\n"
      "AUX scnlen 0x16 nreloc 3 nlnno 0 checksum 0xf07b298e assoc 1 comdat 0\n"
      "[  2](sec  2)(fl 0x00)(ty   0)(scl   3) (nx 1) 0x00000000 .data\n"
      "AUX scnlen 0x10 nreloc 4 nlnno 0 checksum 0x0 assoc 2 comdat 0\n"
      "[  4](sec  3)(fl 0x00)(ty   0)(scl   3) (nx 1) 0x00000000 .bss\n"
      "AUX scnlen 0x0 nreloc 0 nlnno 0 checksum 0x0 assoc 3 comdat 0\n"
      "[  6](sec  1)(fl 0x00)(ty   0)(scl   2) (nx 0) 0x00000000 _start\n"
      "[  7](sec  0)(fl 0x00)(ty   0)(scl   2) (nx 0) 0x00000000 _external_fn\n"
      "[  8](sec  1)(fl 0x00)(ty   0)(scl   3) (nx 0) 0x00000015 _local_fn\n"
      "[  9](sec  0)(fl 0x00)(ty   0)(scl   2) (nx 0) 0x00000008 _common_buf\n"
      "[ 10](sec  2)(fl 0x00)(ty   0)(scl   2) (nx 0) 0x00000000 _data_word\n"
      "\n"
      "\n"
      "RELOCATION RECORDS FOR [.text]:\n"
      "OFFSET   TYPE              VALUE \n"
      "00000001 DISP32            _external_fn\n"
      "0000000b dir32             _common_buf+0xfffffff8\n"
      "00000010 DISP32            _common_buf+0xfffffff8\n"
      "\n"
      "\n"
      "RELOCATION RECORDS FOR [.data]:\n"
      "OFFSET   TYPE              VALUE \n"
      "00000000 dir32             _local_fn+0xffffffeb\n"
      "00000004 dir32             _external_fn\n"
      "00000008 rva32             _local_fn+0xffffffeb\n"
      "0000000c secrel32          _data_word\n"
      "\n"
      "\n",
     ""},
    {"driver in the utilities' list", {"-f", "{fixtures}/coff_bsdrv.efi"},
      "\n"
      "{fixtures}/coff_bsdrv.efi:     file format efi-app-ia32\n"
      "architecture: i386, flags 0x0000012f:\n"
      "HAS_RELOC, EXEC_P, HAS_LINENO, HAS_DEBUG, HAS_LOCALS, D_PAGED\n"
      "start address 0x00401000\n"
      "\n",
     ""},
    {"plain object", {"-h", "{fixtures}/coff_relocs.obj.plain"}, "",
     "ovik: {fixtures}/coff_relocs.obj.plain: File format not recognized\n", 1},
  });
}

TEST(CoffPrograms, ListersReadImagesAndObjects) {
  expect_tool_cases("tesko", {{"symbols", {"{fixtures}/coff_app.efi", "{fixtures}/coff_relocs.obj"},
      "\n"
      "{fixtures}/coff_app.efi:\n"
      "00403010 D _counter\n"
      "00401000 T _efi_main\n"
      "00401030 t _helper\n"
      "00403000 D _table\n"
      "0040300c D _table_ptr\n"
      "\n"
      "{fixtures}/coff_relocs.obj:\n"
      "00000000 b .bss\n"
      "00000000 d .data\n"
      "00000000 t .text\n"
      "00000008 C _common_buf\n"
      "00000000 D _data_word\n"
      "         U _external_fn\n"
      "00000015 t _local_fn\n"
      "00000000 T _start\n",
     ""}});
  expect_tool_cases("size", {{"sizes", {"{fixtures}/coff_app.efi", "{fixtures}/coff_relocs.obj"},
      "   text\t   data\t    bss\t    dec\t    hex\tfilename\n"
      "    817\t     20\t      0\t    837\t    345\t{fixtures}/coff_app.efi\n"
      "     22\t     16\t      0\t     38\t     26\t{fixtures}/coff_relocs.obj\n",
     ""}});
  ixo::test::RunSpec spec;
  spec.program = ixo::test::program_path("strings");
  spec.argv0 = "strings";
  spec.args = {"-a", ixo::test::fixture_path("coff_app.efi")};
  ixo::test::RunResult r = ixo::test::run(spec);
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out.rfind("!This program cannot be run in DOS mode.$\n", 0), 0u) << r.out;
  EXPECT_NE(r.out.find("/src/tests/zel_coff/fixtures/app.c\n"), std::string::npos) << r.out;
}

}  // namespace
