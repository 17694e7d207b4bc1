// The linker's side of PE/EFI links: `vinder --oformat efi-app-ia32 -T` on wrapped objects
// writes the image that the library link of the same placement writes, SIZEOF_HEADERS in a
// script is the window, the optional header and 40 bytes a section, and undefined
// references come out through the linker's messages with no image left. No emulation sets
// the image base, so both sides link at image base 0.
#include <gtest/gtest.h>

#include <unistd.h>

#include <string>

#include "tests/harness/harness.h"
#include "tests/zel_coff/coff_builder.h"
#include "tests/zel_link/link_harness.h"
#include "zel/coff/coff_link.h"

namespace {

constexpr const char* kScript =
    "SECTIONS {\n  . = 0x401000;\n  .text : { *(.text) }\n  . = ALIGN(0x1000);\n  .data : { *(.data) }\n}\n";

// The image with its time stamp and the checksum over it cleared.
std::string without_stamps(std::string b) {
  size_t pe = coff_test::get32(b, 0x3c);
  coff_test::put32(b, pe + 8, 0);
  coff_test::put32(b, pe + 24 + 64, 0);
  return b;
}

ixo::test::RunResult vinder(const ixo::test::ScratchDir& dir, std::vector<std::string> args) {
  dir.write("x.ld", kScript);
  std::vector<std::string> all = {"--oformat", "efi-app-ia32", "-T", dir.file("x.ld")};
  all.insert(all.end(), args.begin(), args.end());
  return ixo::test::run({std::string(IXO_BIN_DIR) + "/vinder", all});
}

zel_vma align_up(zel_vma v, unsigned power) { return (v + (1u << power) - 1) & ~((1u << power) - 1); }

TEST(CoffVinder, ScriptLinkWritesTheLibraryLinksImage) {
  std::string a = ixo::test::fixture_path("coff_link_a.obj"), b = ixo::test::fixture_path("coff_link_b.obj");
  ixo::test::ScratchDir dir;
  ixo::test::RunResult r = vinder(dir, {"-s", "-e", "_efi_main", a, b, "-o", dir.file("out.efi")});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.err, "");

  // The same placement through the library: each input section after the one before at
  // its alignment, .data on the next page.
  link_test::Harness link("efi-app-ia32", "lib.efi", false, _zel_coff_link_hash_table_free);
  link.out->flags |= EXEC_P | D_PAGED;
  link.info.strip = zel_strip_all;
  ASSERT_NE(link.add_path(a), nullptr);
  ASSERT_NE(link.add_path(b), nullptr);
  uint32_t loaded = SEC_ALLOC | SEC_LOAD | SEC_HAS_CONTENTS;
  zel_section* text = zel_make_section_with_flags(link.out, ".text", loaded | SEC_CODE | SEC_READONLY);
  zel_section* data = zel_make_section_with_flags(link.out, ".data", loaded | SEC_DATA);
  text->vma = text->lma = 0x401000;
  data->vma = data->lma = 0x402000;
  for (const char* name : {".text", ".data"}) {
    zel_section* out = name[1] == 't' ? text : data;
    zel_vma at = 0;
    for (zel* in : link.inputs) {
      zel_section* s = zel_get_section_by_name(in, name);
      at = align_up(at, s->alignment_power);
      if (s->alignment_power > out->alignment_power) out->alignment_power = s->alignment_power;
      link.place(in, name, out, at);
      at += s->size;
    }
  }
  ASSERT_TRUE(zel_final_link(link.out, &link.info));
  zel_set_start_address(link.out, 0x401000);
  ASSERT_TRUE(link.finish(true));

  std::string ours = ixo::test::read_file(dir.file("out.efi"));
  std::string library = ixo::test::read_file(link.path);
  EXPECT_EQ(without_stamps(ours), without_stamps(library));
  r = ixo::test::run({"/usr/bin/llvm-readobj", {"--file-headers", dir.file("out.efi")}});
  EXPECT_NE(r.out.find("Subsystem: IMAGE_SUBSYSTEM_EFI_APPLICATION"), std::string::npos) << r.out;
}

TEST(CoffVinder, SizeOfHeadersAndUndefinedReferences) {
  std::string a = ixo::test::fixture_path("coff_link_a.obj"), b = ixo::test::fixture_path("coff_link_b.obj");
  ixo::test::ScratchDir dir;
  dir.write("h.ld", "SECTIONS {\n  . = 0x401000 + SIZEOF_HEADERS;\n  .text : { *(.text) }\n  .data : { *(.data) }\n}\n");
  ixo::test::RunResult r = ixo::test::run({std::string(IXO_BIN_DIR) + "/vinder",
                                           {"--oformat", "efi-app-ia32", "-T", dir.file("h.ld"), "-e", "_efi_main", a, b,
                                            "-o", dir.file("h.efi")}});
  ASSERT_EQ(r.status, 0) << r.err;
  r = ixo::test::run({"/usr/bin/llvm-readobj", {"-S", dir.file("h.efi")}});
  // Two sections: 152 + 224 + 2 * 40 = 0x1c8.
  EXPECT_NE(r.out.find("Name: .text (2E 74 65 78 74 00 00 00)\n    VirtualSize: "), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("VirtualAddress: 0x4011C8"), std::string::npos) << r.out;

  r = vinder(dir, {"-e", "_efi_main", a, "-o", dir.file("u.efi")});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, a + ":(.text+0x6): undefined reference to `_helper'\n" + a +
                       ":(.data+0x8): undefined reference to `_helper'\n" + a +
                       ":(.data+0xc): undefined reference to `_second'\n");
  EXPECT_NE(access(dir.file("u.efi").c_str(), F_OK), 0);
}

}  // namespace
