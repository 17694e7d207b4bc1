// Corners of the object writer: files without symbols, common symbols, section symbols
// that cannot stand for their section, a data section that was marked as bss, and a plain
// relocation section named after its target.
#include <map>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/harness/harness.h"
#include "tests/zel_elf/elf_test_util.h"
#include "tests/zel_elf/readobj.h"
#include "zel/elf/elf_write.h"
#include "zel/elf/vectors.h"

namespace ixo::test {
namespace {

zel* new_object(const std::string& path) {
  zel* file = zel_openw(path.c_str(), "elf32-i386");
  EXPECT_TRUE(file && zel_set_format(file, zel_object));
  zel_set_arch_mach(file, zel_arch_i386, 0);
  return file;
}

std::map<std::string, PeerSection> sections_of(const PeerFile& f) {
  std::map<std::string, PeerSection> out;
  for (const PeerSection& s : f.sections) out[s.name] = s;
  return out;
}

TEST(ElfWriteEdges, NoSymbolsNoSymbolTable) {
  ScratchDir dir;
  std::string path = dir.file("nosyms.o");
  zel* file = new_object(path);
  zel_section* s = zel_make_section_with_flags(file, ".data", SEC_ALLOC | SEC_LOAD | SEC_HAS_CONTENTS);
  zel_set_section_size(file, s, 4);
  ASSERT_TRUE(zel_set_section_contents(file, s, "abcd", 0, 4));
  ASSERT_TRUE(zel_close(file));
  PeerFile peer;
  ASSERT_TRUE(read_with_peer(path, &peer));
  auto secs = sections_of(peer);
  EXPECT_EQ(secs.count(".symtab") + secs.count(".strtab") + secs.count(".symtab_shndx"), 0u);
  EXPECT_EQ(secs.count(".shstrtab"), 1u);
  EXPECT_EQ(peer.sections.size(), 3u);  // the null header, .data, .shstrtab
}

TEST(ElfWriteEdges, CommonAndSectionSymbolsTypesAndLinks) {
  ScratchDir dir;
  std::string path = dir.file("edges.o");
  zel* file = new_object(path);
  zel_section* data = zel_make_section_with_flags(file, ".data", SEC_ALLOC | SEC_LOAD | SEC_HAS_CONTENTS);
  zel_set_section_size(file, data, 8);
  // Marked as bss by its name, but it has contents: it becomes PROGBITS with a warning.
  zel_section* bss = zel_make_section_with_flags(file, ".bss", SEC_ALLOC | SEC_LOAD | SEC_HAS_CONTENTS);
  zel_set_section_size(file, bss, 4);
  elf_section_data_of(bss)->this_header.sh_type = SHT_NOBITS;
  // A relocation section written as a plain section points at the section it names.
  zel_section* rel = zel_make_section_with_flags(file, ".rel.data", SEC_HAS_CONTENTS | SEC_READONLY);
  zel_set_section_size(file, rel, 0);
  elf_section_data_of(rel)->this_header.sh_type = SHT_REL;

  auto sym = [&](const char* name, zel_section* sec, zel_vma value, uint32_t flags) {
    zel_symbol* s = zel_make_empty_symbol(file);
    s->name = name;
    s->section = sec;
    s->value = value;
    s->flags = flags;
    return s;
  };
  zel_symbol* offset_section_sym = sym(".data", data, 4, SYM_SECTION_SYM);  // value 4: left out
  std::vector<zel_symbol*> syms = {sym("small_common", &zel_com_section, 6, SYM_GLOBAL),
                                   sym("big_common", &zel_com_section, 40, SYM_GLOBAL),
                                   sym("tiny_common", &zel_com_section, 1, SYM_GLOBAL),
                                   offset_section_sym,
                                   sym("weak_ref", &zel_und_section, 0, SYM_WEAK),
                                   sym("tls_var", data, 0, SYM_GLOBAL | SYM_THREAD_LOCAL),
                                   nullptr};
  ASSERT_TRUE(zel_set_symtab(file, syms.data(), static_cast<unsigned>(syms.size() - 1)));
  MessageCapture messages;
  ASSERT_TRUE(zel_set_section_contents(file, data, "12345678", 0, 8));
  EXPECT_TRUE(messages.saw("warning: section `%A' type changed to PROGBITS"));
  ASSERT_TRUE(zel_close(file));

  PeerFile peer;
  ASSERT_TRUE(read_with_peer(path, &peer));
  auto secs = sections_of(peer);
  EXPECT_EQ(secs[".bss"].type, "SHT_PROGBITS");
  EXPECT_EQ(secs[".rel.data"].info, secs[".data"].index);
  std::map<std::string, PeerSymbol> by;
  unsigned data_section_syms = 0;
  for (const PeerSymbol& s : peer.symbols) {
    by[s.name] = s;
    if (s.type == "Section" && s.section == ".data") ++data_section_syms;
  }
  struct Case {
    const char* name;
    uint32_t value, size;
    const char* binding;
    const char* section;
  } cases[] = {{"small_common", 4, 6, "Global", "Common"},
               {"big_common", 16, 40, "Global", "Common"},
               {"tiny_common", 1, 1, "Global", "Common"},
               {"weak_ref", 0, 0, "Weak", "Undefined"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_EQ(by.count(c.name), 1u);
    EXPECT_EQ(by[c.name].value, c.value);
    EXPECT_EQ(by[c.name].size, c.size);
    EXPECT_EQ(by[c.name].binding, c.binding);
    EXPECT_EQ(by[c.name].section, c.section);
  }
  EXPECT_EQ(by["tls_var"].type, "TLS");
  // The section symbol with an offset was not written; the section got one of its own.
  EXPECT_EQ(data_section_syms, 1u);
}

// Byte 7 of the file header: the FreeBSD vector brands every file it writes with its OS
// ABI; the plain i386 vector leaves the generic 0.
TEST(ElfWriteEdges, OsAbiByteOfTheWritingVector) {
  ScratchDir dir;
  const struct {
    const zel_target* vector;
    uint8_t osabi;
  } cases[] = {{&zel_elf32_i386_vec, 0}, {&zel_elf32_i386_freebsd_vec, 9}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.vector->name);
    std::string path = dir.file(std::string(c.vector->name) + ".o");
    zel* file = zel_openw(path.c_str(), "elf32-i386");
    ASSERT_NE(file, nullptr);
    file->target = c.vector;
    ASSERT_TRUE(zel_set_format(file, zel_object));
    zel_set_arch_mach(file, zel_arch_i386, 0);
    zel_section* s = zel_make_section_with_flags(file, ".data", SEC_ALLOC | SEC_LOAD | SEC_HAS_CONTENTS);
    zel_set_section_size(file, s, 4);
    ASSERT_TRUE(zel_set_section_contents(file, s, "abcd", 0, 4));
    ASSERT_TRUE(zel_close(file));
    std::string bytes = read_file(path);
    ASSERT_GT(bytes.size(), 8u);
    EXPECT_EQ(static_cast<uint8_t>(bytes[7]), c.osabi);
  }
}

}  // namespace
}  // namespace ixo::test
