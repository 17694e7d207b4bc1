// Copies of lld-linked images and wrapped clang objects through the library: the copy keeps
// the optional header, sections and their virtual sizes, symbols and relocations; its
// window is the one the writer makes; its checksum is the standard image checksum; two
// writes differ only in their time stamps; a copied object links with lld-link once its
// window is taken off again; a failing write leaves no output.
#include <gtest/gtest.h>

#include <sys/resource.h>

#include <csignal>
#include <cstring>
#include <set>
#include <string>

#include "tests/harness/harness.h"
#include "tests/zel_coff/coff_copy.h"
#include "tests/zel_coff/coff_test_util.h"
#include "zel/coff/coff_backend.h"

using namespace coff_test;
using ixo::test::read_file;
using ixo::test::ScratchDir;

namespace {

constexpr uint32_t kStubWords[16] = {
    0x0eba1f0e, 0xcd09b400, 0x4c01b821, 0x685421cd, 0x70207369, 0x72676f72,
    0x63206d61, 0x6f6e6e61, 0x65622074, 0x6e757220, 0x206e6920, 0x20534f44,
    0x65646f6d, 0x0a0d0d2e, 0x24,       0};

TEST(CoffCopy, ImageKeepsItsHeadersSectionsAndContents) {
  for (const char* name : {"coff_app.efi", "coff_lib.dll", "coff_use_lib.efi"}) {
    SCOPED_TRACE(name);
    ScratchDir dir;
    std::string out = dir.file("copy.efi");
    ASSERT_TRUE(copy_file(fixture(name), out)) << zel_errmsg(zel_get_error());
    std::string bytes = read_file(out);
    // The window: MS-DOS header pointing at 0x80, the stub words, the signature.
    EXPECT_EQ(bytes.substr(0, 2), "MZ");
    EXPECT_EQ(get32(bytes, 60), 0x80u);
    for (int i = 0; i < 16; ++i) EXPECT_EQ(get32(bytes, 64 + 4 * i), kStubWords[i]) << i;
    EXPECT_EQ(get32(bytes, 128), 0x4550u);
    EXPECT_EQ(get32(bytes, 0x80 + 0x58), image_checksum(bytes));

    ZelPtr a(open_object(fixture(name))), b(open_object(out));
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr) << zel_errmsg(zel_get_error());
    EXPECT_STREQ(b.get()->target->name, a.get()->target->name);
    pe_opt_header x = pe_data(a.get())->pe_opthdr, y = pe_data(b.get())->pe_opthdr;
    EXPECT_EQ(y.Subsystem, x.Subsystem);
    EXPECT_EQ(y.DllCharacteristics, x.DllCharacteristics);
    EXPECT_EQ(y.ImageBase, x.ImageBase);
    EXPECT_EQ(y.AddressOfEntryPoint, x.AddressOfEntryPoint);
    EXPECT_EQ(y.SectionAlignment, x.SectionAlignment);
    EXPECT_EQ(y.FileAlignment, x.FileAlignment);
    EXPECT_EQ(y.SizeOfImage, x.SizeOfImage);
    // The headers end where the first section's contents begin (the layout may differ).
    EXPECT_EQ(y.SizeOfHeaders, b.get()->sections->contents_position);
    EXPECT_EQ(y.SizeOfStackReserve, x.SizeOfStackReserve);
    EXPECT_EQ(y.MajorSubsystemVersion, x.MajorSubsystemVersion);
    for (int i = 0; i < 16; ++i) {
      EXPECT_EQ(y.DataDirectory[i].VirtualAddress, x.DataDirectory[i].VirtualAddress) << i;
      EXPECT_EQ(y.DataDirectory[i].Size, x.DataDirectory[i].Size) << i;
    }
    EXPECT_EQ(pe_data(b.get())->dll, pe_data(a.get())->dll);
    ASSERT_EQ(b.get()->section_count, a.get()->section_count);
    for (zel_section *s = a.get()->sections, *t = b.get()->sections; s != nullptr; s = s->next, t = t->next) {
      SCOPED_TRACE(s->name);
      EXPECT_STREQ(t->name, s->name);
      EXPECT_EQ(t->vma, s->vma);
      EXPECT_EQ(t->size, s->size);
      EXPECT_EQ(pei_section_data(t)->virt_size, pei_section_data(s)->virt_size);
      // Characteristics are made again from the section flags, with the alignment field;
      // debugging sections are only discardable.
      if (!(s->flags & SEC_DEBUGGING))
        EXPECT_EQ(pei_section_data(t)->pe_flags & 0xe00000e0, pei_section_data(s)->pe_flags & 0xe00000e0);
      if (!(s->flags & SEC_HAS_CONTENTS)) continue;
      std::string c1(s->size, '\0'), c2(t->size, '\0');
      ASSERT_TRUE(zel_get_section_contents(a.get(), s, c1.data(), 0, s->size));
      ASSERT_TRUE(zel_get_section_contents(b.get(), t, c2.data(), 0, t->size));
      EXPECT_EQ(c1, c2);
    }
    // The peer reads the copy too.
    PeerFile peer;
    ASSERT_TRUE(read_with_peer(out, &peer));
    EXPECT_EQ(peer.sections.size(), a.get()->section_count);
  }
}

TEST(CoffCopy, TwoWritesDifferOnlyInTimeStampAndChecksum) {
  ScratchDir dir;
  ASSERT_TRUE(copy_file(fixture("coff_app.efi"), dir.file("1.efi")));
  sleep(1);
  ASSERT_TRUE(copy_file(fixture("coff_app.efi"), dir.file("2.efi")));
  std::string a = read_file(dir.file("1.efi")), b = read_file(dir.file("2.efi"));
  ASSERT_EQ(a.size(), b.size());
  std::vector<size_t> differ;
  for (size_t i = 0; i < a.size(); ++i)
    if (a[i] != b[i]) differ.push_back(i);
  ASSERT_FALSE(differ.empty());
  for (size_t i : differ) EXPECT_TRUE((i >= 136 && i < 140) || (i >= 0xd8 && i < 0xdc)) << i;
}

TEST(CoffCopy, AnotherVectorPutsInItsOwnSubsystem) {
  struct Case {
    const char* target;
    int subsystem;
  };
  // The DLL is a Windows GUI image (2): the same vector keeps that.
  for (Case c : {Case{"efi-rtdrv-ia32", 12}, Case{"efi-bsdrv-ia32", 11}, Case{"efi-app-ia32", 2}}) {
    SCOPED_TRACE(c.target);
    ScratchDir dir;
    ASSERT_TRUE(copy_file(fixture("coff_lib.dll"), dir.file("out"), c.target));
    ZelPtr b(open_object(dir.file("out")));
    ASSERT_NE(b, nullptr);
    EXPECT_STREQ(b.get()->target->name, c.target);
    EXPECT_EQ(pe_data(b.get())->pe_opthdr.Subsystem, c.subsystem);
  }
}

TEST(CoffCopy, ObjectKeepsSymbolsAndRelocationsAndLinks) {
  for (const char* name : {"coff_relocs.obj", "coff_comdat.obj", "coff_app.obj"}) {
    SCOPED_TRACE(name);
    ScratchDir dir;
    std::string out = dir.file("copy.obj");
    ASSERT_TRUE(copy_file(fixture(name), out)) << zel_errmsg(zel_get_error());
    ZelPtr a(open_object(fixture(name))), b(open_object(out));
    ASSERT_NE(b, nullptr) << zel_errmsg(zel_get_error());
    std::vector<zel_symbol*> sa = read_symbols(a.get()), sb = read_symbols(b.get());
    // The writer reorders the symbols (locals and functions, globals, undefined ones).
    // An empty section gets no header: its symbol is left out of the comparison.
    std::set<std::string> empty;
    for (zel_section* s = a.get()->sections; s != nullptr; s = s->next)
      if (s->size == 0) empty.insert(s->name);
    auto describe = [&](const std::vector<zel_symbol*>& syms) {
      std::multiset<std::string> out;
      for (zel_symbol* s : syms)
        if (!empty.count(s->name)) out.insert(std::string(s->name) + " " + std::to_string(s->value) + " " +
                   std::to_string(s->flags) + " " + s->section->name);
      return out;
    };
    EXPECT_EQ(describe(sb), describe(sa));
    zel_section* t = b.get()->sections;
    for (zel_section* s = a.get()->sections; s != nullptr; s = s->next) {
      if (s->size == 0) continue;
      SCOPED_TRACE(s->name);
      ASSERT_NE(t, nullptr);
      EXPECT_STREQ(t->name, s->name);
      EXPECT_EQ(zel_coff_get_comdat_section(b.get(), t) != nullptr,
                zel_coff_get_comdat_section(a.get(), s) != nullptr);
      std::vector<zel_reloc_entry*> ra, rb;
      long na = read_relocs(a.get(), s, &ra);
      ASSERT_EQ(read_relocs(b.get(), t, &rb), na);
      for (long i = 0; i < na; ++i) {
        EXPECT_EQ(rb[i]->address, ra[i]->address);
        EXPECT_EQ(rb[i]->howto, ra[i]->howto);
        EXPECT_EQ(rb[i]->addend, ra[i]->addend);
        EXPECT_STREQ((*rb[i]->symbol_slot)->name, (*ra[i]->symbol_slot)->name);
      }
      t = t->next;
    }
    // Without its window the copy is a plain object that lld-link takes.
    if (std::string(name) == "coff_app.obj") {
      std::string plain = dir.write("plain.obj", unwrap(ixo::test::read_file(out)));
      ixo::test::RunSpec spec;
      spec.program = "/usr/bin/lld-link";
      spec.args = {"/subsystem:efi_application", "/entry:efi_main", "/machine:x86",
                   "/nodefaultlib", "/out:" + dir.file("linked.efi"), plain};
      ixo::test::RunResult r = ixo::test::run(spec);
      EXPECT_EQ(r.status, 0) << r.err << r.out;
      PeerFile peer;
      ASSERT_TRUE(read_with_peer(plain, &peer));
      EXPECT_FALSE(peer.relocs.empty());
    }
  }
}

TEST(CoffCopy, AFailingWriteAnswersFalseAndLeavesNoOutput) {
  ScratchDir dir;
  std::string out = dir.file("big.efi");
  struct rlimit old;
  ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &old), 0);
  void (*previous)(int) = std::signal(SIGXFSZ, SIG_IGN);
  struct rlimit small = old;
  small.rlim_cur = 2048;  // the image is larger: its writes fail as on a full disk
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
  bool ok = copy_file(fixture("coff_app.efi"), out);
  setrlimit(RLIMIT_FSIZE, &old);
  std::signal(SIGXFSZ, previous);
  EXPECT_FALSE(ok);
  EXPECT_NE(access(out.c_str(), F_OK), 0) << "a partial output was left";
}

}  // namespace
