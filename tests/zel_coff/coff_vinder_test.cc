// The linker's side of PE/EFI links: `vinder --oformat efi-app-ia32 -T` on wrapped objects
// writes the image that the library link of the same placement writes, SIZEOF_HEADERS in a
// script is the window, the optional header and 40 bytes a section, and undefined
// references come out through the linker's messages with no image left; -r keeps the
// globals, weak externals and relocations against the output's symbols, and -q writes the
// plain link's image. No emulation sets the image base, so both sides link at image base 0.
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <string>
#include <vector>

#include "tests/harness/harness.h"
#include "tests/zel_coff/coff_builder.h"
#include "tests/zel_coff/coff_copy.h"
#include "tests/zel_coff/coff_peer.h"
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

// A relocatable link into a PE object works on COFF entries: every global is written with
// its class (the weak external with its aux entry naming the default), and each kept
// relocation names the output's own symbol.
TEST(CoffVinder, RelocatableLinkKeepsGlobalsAndRelocations) {
  std::string a = ixo::test::fixture_path("coff_link_a.obj"), b = ixo::test::fixture_path("coff_link_b.obj");
  ixo::test::ScratchDir dir;
  ixo::test::RunResult r = ixo::test::run(
      {std::string(IXO_BIN_DIR) + "/vinder", {"-r", "--oformat", "efi-app-ia32", "-o", dir.file("ab.obj"), a, b}});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.err, "");
  std::string plain = dir.write("plain.obj", coff_test::unwrap(ixo::test::read_file(dir.file("ab.obj"))));
  coff_test::PeerFile peer;
  ASSERT_TRUE(coff_test::read_with_peer(plain, &peer));
  std::vector<std::string> globals;
  for (const coff_test::PeerSymbol& s : peer.symbols)
    if (s.storage_class != 3) globals.push_back(s.name + " " + std::to_string(s.storage_class) + " " +
                                                std::to_string(s.aux_count));
  std::sort(globals.begin(), globals.end());
  // The inputs' empty .bss sections make an output section with no header: their section
  // symbols are not written.
  for (const coff_test::PeerSymbol& s : peer.symbols) EXPECT_NE(s.name, ".bss");
  EXPECT_EQ(globals, (std::vector<std::string>{".weak._maybe.default._efi_main 2 0", "_a_rather_long_name 2 0",
                                               "_counter 2 0", "_efi_main 2 0", "_helper 2 0", "_maybe 105 1",
                                               "_second 2 0"}));
  std::vector<std::string> relocs;
  for (const coff_test::PeerReloc& rel : peer.relocs)
    relocs.push_back(std::to_string(rel.section) + " " + std::to_string(rel.offset) + " " + rel.type + " " +
                     rel.symbol);
  EXPECT_EQ(relocs, (std::vector<std::string>{
                        "1 1 IMAGE_REL_I386_DIR32 _counter", "1 6 IMAGE_REL_I386_REL32 _helper",
                        "1 11 IMAGE_REL_I386_REL32 _maybe", "2 4 IMAGE_REL_I386_DIR32 _efi_main",
                        "2 8 IMAGE_REL_I386_DIR32NB _helper", "2 12 IMAGE_REL_I386_SECREL _second",
                        "2 32 IMAGE_REL_I386_DIR32 _second"}));
}

// The weak external's aux entry names its default by the input's symbol index: a
// relocatable output names the default by its own index, and an executable, where the
// symbol becomes an ordinary external, writes no aux entry for it.
TEST(CoffVinder, WeakExternalAuxEntryInTheOutput) {
  std::string a = ixo::test::fixture_path("coff_link_a.obj"), b = ixo::test::fixture_path("coff_link_b.obj");
  ixo::test::ScratchDir dir;
  auto symbol_lines = [](const std::string& path) {
    ixo::test::RunResult t = ixo::test::run({"ovik", {"-t", path}});
    EXPECT_EQ(t.status, 0) << t.err;
    std::vector<std::string> lines;
    size_t at = 0;
    for (size_t nl; (nl = t.out.find('\n', at)) != std::string::npos; at = nl + 1)
      lines.push_back(t.out.substr(at, nl - at));
    return lines;
  };
  auto index_of = [](const std::vector<std::string>& lines, const std::string& name) {
    for (size_t i = 0; i < lines.size(); ++i)
      if (lines[i].size() > name.size() && lines[i].compare(lines[i].size() - name.size() - 1, std::string::npos,
                                                             " " + name) == 0)
        return i;
    return lines.size();
  };

  ixo::test::RunResult r = ixo::test::run(
      {std::string(IXO_BIN_DIR) + "/vinder", {"-r", "--oformat", "efi-app-ia32", "-o", dir.file("ab.obj"), a, b}});
  ASSERT_EQ(r.status, 0) << r.err;
  std::vector<std::string> lines = symbol_lines(dir.file("ab.obj"));
  size_t weak = index_of(lines, "_maybe"), dflt = index_of(lines, ".weak._maybe.default._efi_main");
  ASSERT_LT(weak + 1, lines.size());
  ASSERT_LT(dflt, lines.size());
  EXPECT_NE(lines[weak].find("(scl 105) (nx 1)"), std::string::npos) << lines[weak];
  // "[  8](sec -1)...": the default's index in this output.
  std::string number = lines[dflt].substr(1, lines[dflt].find(']') - 1);
  number.erase(0, number.find_first_not_of(' '));
  EXPECT_EQ(lines[weak + 1], "AUX lnno 3 size 0x0 tagndx " + number);

  r = vinder(dir, {"-e", "_efi_main", a, b, "-o", dir.file("p.efi")});
  ASSERT_EQ(r.status, 0) << r.err;
  lines = symbol_lines(dir.file("p.efi"));
  weak = index_of(lines, "_maybe");
  ASSERT_LT(weak, lines.size());
  EXPECT_NE(lines[weak].find("(scl   2) (nx 0)"), std::string::npos) << lines[weak];
}

// -q into a PE image keeps no relocations (an image has none to keep): the image is the
// plain link's, byte for byte.
TEST(CoffVinder, EmitRelocsLinkWritesThePlainImage) {
  std::string a = ixo::test::fixture_path("coff_link_a.obj"), b = ixo::test::fixture_path("coff_link_b.obj");
  ixo::test::ScratchDir dir;
  ixo::test::RunResult r = vinder(dir, {"-q", "-e", "_efi_main", a, b, "-o", dir.file("q.efi")});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_FALSE(r.signaled);
  EXPECT_EQ(r.err, "");
  r = vinder(dir, {"-e", "_efi_main", a, b, "-o", dir.file("p.efi")});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(without_stamps(ixo::test::read_file(dir.file("q.efi"))),
            without_stamps(ixo::test::read_file(dir.file("p.efi"))));
}

// Headers that claim more than the file holds fail the link, naming the file, before
// anything is sized by them, and leave no image: section contents, a relocation count
// (the overflow record's), line numbers, the directives, the symbol count and the string
// table's size. Undamaged, the object links.
TEST(CoffVinder, HeadersBeyondTheFileFail) {
  const std::string good = ixo::test::read_file(ixo::test::fixture_path("coff_link_a.obj"));
  const std::string b = ixo::test::fixture_path("coff_link_b.obj");
  const std::string prog = std::string(IXO_BIN_DIR) + "/vinder";
  struct Layout {
    size_t text, drectve, strings;  // two section headers; the string table's size
  };
  const size_t hdr = 132;  // the file header, after the MS-DOS header and the signature
  Layout at;
  at.text = hdr + 20 + coff_test::get32(good, hdr + 16) % 0x10000;
  at.drectve = at.text + 3 * 40;
  at.strings = coff_test::get32(good, hdr + 8) + coff_test::get32(good, hdr + 12) * 18;
  ASSERT_EQ(good.substr(at.drectve, 8), ".drectve");
  ASSERT_EQ(coff_test::get32(good, at.strings), 35u);
  {
    ixo::test::ScratchDir dir;
    std::string in = dir.write("in.obj", good);
    ixo::test::RunResult r = vinder(dir, {"-e", "_efi_main", in, b, "-o", dir.file("out.efi")});
    EXPECT_EQ(r.status, 0) << r.err;
  }
  const struct {
    const char* what;
    const char* section;  // the section reported; null: the symbols cannot be read
    void (*damage)(std::string& bytes, const Layout& at);
  } cases[] = {
      {"contents", ".text",
       [](std::string& s, const Layout& at) { coff_test::put32(s, at.text + 16, 0xc0000000); }},
      {"overflow relocation count", ".text",
       [](std::string& s, const Layout& at) {
         coff_test::put32(s, at.text + 36, coff_test::get32(s, at.text + 36) | 0x1000000);
         coff_test::put32(s, coff_test::get32(s, at.text + 24), 0xc0000000);
       }},
      {"line numbers", ".text",
       [](std::string& s, const Layout& at) {
         coff_test::put32(s, at.text + 28, 0x100);
         coff_test::put16(s, at.text + 34, 0xffff);
       }},
      {"directives", ".drectve",
       [](std::string& s, const Layout& at) { coff_test::put32(s, at.drectve + 16, 0xc0000000); }},
      {"symbol count", nullptr,
       [](std::string& s, const Layout&) { coff_test::put32(s, hdr + 12, 0x0aaaaaaa); }},
      {"string table size", nullptr,
       [](std::string& s, const Layout& at) { coff_test::put32(s, at.strings, 0xc0000000); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    ixo::test::ScratchDir dir;
    std::string bytes = good;
    c.damage(bytes, at);
    std::string bad = dir.write("bad.obj", bytes);
    ixo::test::RunResult r = vinder(dir, {"-e", "_efi_main", bad, b, "-o", dir.file("out.efi")});
    EXPECT_EQ(r.status, 1);
    EXPECT_FALSE(r.signaled);
    EXPECT_EQ(r.err, c.section == nullptr
                         ? bad + ": could not read symbols: File truncated\n"
                         : prog + ": " + bad + ": section `" + c.section +
                               "' runs past the end of the file\n" + prog +
                               ": final link failed: File truncated\n");
    EXPECT_NE(access(dir.file("out.efi").c_str(), F_OK), 0);
  }
}

// The library's messages name their file and section in a link: a symbol referred to as a
// function and then defined as an int warns and links; a relocation past its section's
// end fails the link, naming both, and leaves no image.
TEST(CoffVinder, MessagesNameTheirFileAndSection) {
  const std::string prog = std::string(IXO_BIN_DIR) + "/vinder";
  const std::string ref = ixo::test::fixture_path("coff_type_ref.obj");
  const std::string def = ixo::test::fixture_path("coff_type_def.obj");
  {
    ixo::test::ScratchDir dir;
    ixo::test::RunResult r = vinder(dir, {"-e", "_efi_main", ref, def, "-o", dir.file("out.efi")});
    EXPECT_FALSE(r.signaled);
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.err, prog + ": Warning: type of symbol `_thing' changed from 32 to 4 in " + def + "\n");
  }
  {
    ixo::test::ScratchDir dir;
    std::string bytes = ixo::test::read_file(ref);
    const size_t text = 132 + 20;  // the first section header: .text
    ASSERT_EQ(bytes.substr(text, 5), ".text");
    coff_test::put32(bytes, coff_test::get32(bytes, text + 24), 0x1000);
    std::string bad = dir.write("bad.obj", bytes);
    ixo::test::RunResult r = vinder(dir, {"-e", "_efi_main", bad, def, "-o", dir.file("out.efi")});
    EXPECT_FALSE(r.signaled);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, prog + ": Warning: type of symbol `_thing' changed from 32 to 4 in " + def + "\n" +
                         prog + ": " + bad + ": bad reloc address 0x1000 in section `.text'\n" + prog +
                         ": final link failed: Bad value\n");
    EXPECT_NE(access(dir.file("out.efi").c_str(), F_OK), 0);
  }
}

}  // namespace
