// ovik -p on PE images: the private headers to the byte (tabs, sign-extended 16-bit
// fields, the time stamp through ctime with TZ=UTC), the data directories, the base
// relocations, the import table of a program linked against a DLL's import library, the
// DLL's export table, tables that lie outside every section, a forwarder, and the .pdata
// warning; the numbers agree with llvm-readobj.
#include <gtest/gtest.h>

#include <string>

#include "tests/harness/harness.h"
#include "tests/zel_coff/coff_builder.h"
#include "tests/zel_coff/coff_peer.h"

using ixo::test::RunResult;
using ixo::test::RunSpec;
using ixo::test::ScratchDir;
using coff_test::put16;
using coff_test::put32;

namespace {

RunResult ovik_p(const ScratchDir& dir, const std::string& name) {
  RunSpec spec;
  spec.program = ixo::test::program_path("ovik");
  spec.argv0 = "ovik";
  spec.args = {"-p", name};
  spec.cwd = dir.path();
  spec.env["TZ"] = "UTC";
  return ixo::test::run(spec);
}

// The application image with a time stamp of 1600000000 and a MajorImageVersion of 0xffff.
std::string patched_app() {
  std::string bytes = ixo::test::read_file(coff_test::fixture("coff_app.efi"));
  put32(bytes, 0x80 + 8, 1600000000);
  put16(bytes, 0x80 + 24 + 44, 0xffff);
  return bytes;
}

TEST(CoffPrivateDump, HeadersDirectoriesAndBaseRelocations) {
  ScratchDir dir;
  dir.write("patched.efi", patched_app());
  RunResult r = ovik_p(dir, "patched.efi");
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(r.out,
      "\n"
      "patched.efi:     file format efi-app-ia32\n"
      "\n"
      "Characteristics 0x102\n"
      "\texecutable\n"
      "\t32 bit words\n"
      "\n"
      "Time/Date\t\tSun Sep 13 12:26:40 2020\n"
      "Magic\t\t\t010b\t(PE32)\n"
      "MajorLinkerVersion\t14\n"
      "MinorLinkerVersion\t0\n"
      "SizeOfCode\t\t00000200\n"
      "SizeOfInitializedData\t00000e00\n"
      "SizeOfUninitializedData\t00000000\n"
      "AddressOfEntryPoint\t00001000\n"
      "BaseOfCode\t\t00001000\n"
      "BaseOfData\t\t00000000\n"
      "ImageBase\t\t00400000\n"
      "SectionAlignment\t00001000\n"
      "FileAlignment\t\t00000200\n"
      "MajorOSystemVersion\t6\n"
      "MinorOSystemVersion\t0\n"
      "MajorImageVersion\t-1\n"
      "MinorImageVersion\t0\n"
      "MajorSubsystemVersion\t6\n"
      "MinorSubsystemVersion\t0\n"
      "Win32Version\t\t00000000\n"
      "SizeOfImage\t\t00009000\n"
      "SizeOfHeaders\t\t00000400\n"
      "CheckSum\t\t00000000\n"
      "Subsystem\t\t0000000a\t(EFI application)\n"
      "DllCharacteristics\tffff8540\n"
      "SizeOfStackReserve\t00100000\n"
      "SizeOfStackCommit\t00001000\n"
      "SizeOfHeapReserve\t00100000\n"
      "SizeOfHeapCommit\t00001000\n"
      "LoaderFlags\t\t00000000\n"
      "NumberOfRvaAndSizes\t00000010\n"
      "\n"
      "The Data Directory\n"
      "Entry 0 00000000 00000000 Export Directory [.edata (or where ever we found it)]\n"
      "Entry 1 00000000 00000000 Import Directory [parts of .idata]\n"
      "Entry 2 00000000 00000000 Resource Directory [.rsrc]\n"
      "Entry 3 00000000 00000000 Exception Directory [.pdata]\n"
      "Entry 4 00000000 00000000 Security Directory\n"
      "Entry 5 00004000 0000001c Base Relocation Directory [.reloc]\n"
      "Entry 6 00002000 00000038 Debug Directory\n"
      "Entry 7 00000000 00000000 Description Directory\n"
      "Entry 8 00000000 00000000 Special Directory\n"
      "Entry 9 00000000 00000000 Thread Storage Directory [.tls]\n"
      "Entry a 00000000 00000000 Load Configuration Directory\n"
      "Entry b 00000000 00000000 Bound Import Directory\n"
      "Entry c 00000000 00000000 Import Address Table Directory\n"
      "Entry d 00000000 00000000 Delay Import Directory\n"
      "Entry e 00000000 00000000 CLR Runtime Header\n"
      "Entry f 00000000 00000000 Reserved\n"
      "\n"
      "\n"
      "PE File Base Relocations (interpreted .reloc section contents)\n"
      "\n"
      "Virtual Address: 00001000 Chunk size 16 (0x10) Number of fixups 4\n"
      "\treloc    0 offset    b [100b] HIGHLOW\n"
      "\treloc    1 offset   1b [101b] HIGHLOW\n"
      "\treloc    2 offset   20 [1020] HIGHLOW\n"
      "\treloc    3 offset   25 [1025] HIGHLOW\n"
      "\n"
      "Virtual Address: 00003000 Chunk size 12 (0xc) Number of fixups 2\n"
      "\treloc    0 offset    c [300c] HIGHLOW\n"
      "\treloc    1 offset    0 [3000] ABSOLUTE\n"
      "\n");
}

TEST(CoffPrivateDump, PdataOfAnOddSizeIsReported) {
  // The second section renamed .pdata with a virtual size of 50: two rows at the most.
  std::string bytes = patched_app();
  size_t header = 0x80 + 24 + 224 + 40;
  ASSERT_EQ(bytes.substr(header, 6), ".rdata");
  bytes.replace(header, 8, std::string(".pdata\0\0", 8));
  put32(bytes, header + 8, 50);
  ScratchDir dir;
  dir.write("pdata.efi", bytes);
  RunResult r = ovik_p(dir, "pdata.efi");
  EXPECT_EQ(r.status, 0) << r.err;
  size_t at = r.out.find("Warning, .pdata section size (50) is not a multiple of 20\n"
                         "\nThe Function Table (interpreted .pdata section contents)\n"
                         " vma:\t\tBegin    End      EH       EH       PrologEnd  Exception\n"
                         "     \t\tAddress  Address  Handler  Data     Address    Mask\n");
  ASSERT_NE(at, std::string::npos) << r.out;
  size_t rows_end = r.out.find("\n\n", at + 200);
  std::string rows = r.out.substr(at, rows_end - at);
  EXPECT_NE(rows.find(" 00402000\t"), std::string::npos) << rows;
  EXPECT_NE(rows.find(" 00402014\t"), std::string::npos) << rows;
  EXPECT_EQ(rows.find(" 00402028\t"), std::string::npos) << rows;
}

TEST(CoffPrivateDump, ImportsThroughAnImportLibraryAndExports) {
  ScratchDir dir;
  RunResult imports = ovik_p(dir, coff_test::fixture("coff_use_lib.efi"));
  EXPECT_EQ(imports.status, 0) << imports.err;
  EXPECT_NE(imports.out.find(
                "\nThere is an import table in .rdata at 0x40201c\n"
                "\nThe Import Tables (interpreted .rdata section contents)\n"
                " vma:            Hint    Time      Forward  DLL       First\n"
                "                 Table   Stamp     Chain    Name      Thunk\n"
                " 0000201c\t00002044 00000000 00000000 00002072 00002050\n"
                "\n\tDLL Name: coff_lib.dll.lld\n"
                "\tvma:  Hint/Ord Member-Name Bound-To\n"
                "\t205c\t    0  lib_add\n"
                "\t2066\t    0  lib_value\n"
                "\n"
                " 00002030\t00000000 00000000 00000000 00000000 00000000\n"),
            std::string::npos)
      << imports.out;
  RunResult exports = ovik_p(dir, coff_test::fixture("coff_lib.dll"));
  EXPECT_EQ(exports.status, 0) << exports.err;
  EXPECT_NE(exports.out.find("\nExport Address Table -- Ordinal Base 0\n"
                             "\t[   1] +base[   1] 1000 Export RVA\n"
                             "\t[   2] +base[   2] 3000 Export RVA\n"
                             "\n[Ordinal/Name Pointer] Table\n"
                             "\t[   1] lib_add\n"
                             "\t[   2] lib_value\n"),
            std::string::npos)
      << exports.out;

  // The peer sees the same tables in lld's own files.
  RunSpec peer;
  peer.program = "/usr/bin/llvm-readobj";
  peer.args = {"--coff-imports", coff_test::fixture("coff_use_lib.efi.lld")};
  RunResult p = ixo::test::run(peer);
  for (const char* text : {"Name: coff_lib.dll.lld", "ImportLookupTableRVA: 0x2044",
                           "ImportAddressTableRVA: 0x2050", "Symbol: lib_add (0)",
                           "Symbol: lib_value (0)"})
    EXPECT_NE(p.out.find(text), std::string::npos) << text;
  peer.args = {"--coff-exports", coff_test::fixture("coff_lib.dll.lld")};
  p = ixo::test::run(peer);
  for (const char* text : {"Ordinal: 1\n  Name: lib_add\n  RVA: 0x1000",
                           "Ordinal: 2\n  Name: lib_value\n  RVA: 0x3000"})
    EXPECT_NE(p.out.find(text), std::string::npos) << text;
}

// The file offset of an address relative to the image base, through the section table.
size_t file_offset(const std::string& image, uint32_t rva) {
  const size_t pe = 0x80;
  unsigned count = static_cast<uint8_t>(image[pe + 6]) | static_cast<uint8_t>(image[pe + 7]) << 8;
  size_t table = pe + 24 + (static_cast<uint8_t>(image[pe + 20]) | static_cast<uint8_t>(image[pe + 21]) << 8);
  for (unsigned i = 0; i < count; ++i) {
    size_t at = table + 40 * i;
    uint32_t address = coff_test::get32(image, at + 12), size = coff_test::get32(image, at + 16);
    if (rva >= address && rva < address + size) return coff_test::get32(image, at + 20) + (rva - address);
  }
  ADD_FAILURE() << "no section holds " << rva;
  return 0;
}

// Directories that point outside every section, a table larger than its section, a first
// thunk elsewhere, and an export address that points into the export data (a forwarder).
TEST(CoffPrivateDump, TablesOutsideTheirSectionsAndForwarders) {
  const size_t directories = 0x80 + 24 + 96;
  const std::string dll = ixo::test::read_file(coff_test::fixture("coff_lib.dll"));
  const std::string program = ixo::test::read_file(coff_test::fixture("coff_use_lib.efi"));
  const uint32_t exports = coff_test::get32(dll, directories), imports = coff_test::get32(program, directories + 8);
  std::string no_exports = dll, big_exports = dll, forwarder = dll, no_imports = program, no_thunks = program;
  put32(no_exports, directories, 0x9000);
  put32(big_exports, directories + 4, 0x1000);
  // The first function's entry becomes the address of the DLL's name, inside the table.
  uint32_t functions = coff_test::get32(dll, file_offset(dll, exports) + 28);
  uint32_t name = coff_test::get32(dll, file_offset(dll, exports) + 12);
  put32(forwarder, file_offset(dll, functions) + 4, name);
  put32(no_imports, directories + 8, 0x9000);
  put32(no_thunks, file_offset(program, imports) + 16, 0x9000);
  struct Case {
    const char* name;
    const std::string& bytes;
    std::string expected;
  };
  const Case cases[] = {
      {"no_exports.dll", no_exports, "\nThere is an export table, but the section containing it could not be found\n"},
      {"big_exports.dll", big_exports, "\nThere is an export table in .rdata, but it does not fit into that section\n"},
      {"forwarder.dll", forwarder,
       "\nExport Address Table -- Ordinal Base 0\n"
       "\t[   1] +base[   1] 2044 Forwarder RVA -- coff_lib.dll.lld\n"
       "\t[   2] +base[   2] 3000 Export RVA\n"},
      {"no_imports.efi", no_imports, "\nThere is an import table, but the section containing it could not be found\n"},
      {"no_thunks.efi", no_thunks,
       " 0000201c\t00002044 00000000 00000000 00002072 00009000\n"
       "\n\tDLL Name: coff_lib.dll.lld\n"
       "\tvma:  Hint/Ord Member-Name Bound-To\n"
       "\nThere is a first thunk, but the section containing it could not be found\n"
       " 00002030\t00000000 00000000 00000000 00000000 00000000\n"},
  };
  ScratchDir dir;
  for (const Case& c : cases) {
    dir.write(c.name, c.bytes);
    RunResult r = ovik_p(dir, c.name);
    EXPECT_EQ(r.status, 0) << c.name << r.err;
    EXPECT_NE(r.out.find(c.expected), std::string::npos) << c.name << "\n" << r.out;
  }
  // Without their tables the dumps say nothing of them.
  EXPECT_EQ(ovik_p(dir, "no_exports.dll").out.find("Export Address Table"), std::string::npos);
  EXPECT_EQ(ovik_p(dir, "no_imports.efi").out.find("The Import Tables"), std::string::npos);
}

}  // namespace
