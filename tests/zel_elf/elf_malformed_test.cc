// Malformed ELF files: every lie a header can tell gives the library's error or warning
// and never a read outside a buffer, a hang or a crash.
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/harness/harness.h"
#include "tests/zel_elf/elf_test_util.h"
#include "zel/elf/elf_data.h"
#include "zel/elf/elf_link.h"

namespace ixo::test {
namespace {

uint32_t get32(const std::string& b, size_t at) {
  uint32_t v;
  std::memcpy(&v, b.data() + at, 4);
  return v;
}
uint16_t get16(const std::string& b, size_t at) {
  uint16_t v;
  std::memcpy(&v, b.data() + at, 2);
  return v;
}
void put32(std::string& b, size_t at, uint32_t v) { std::memcpy(&b[at], &v, 4); }
void put16(std::string& b, size_t at, uint16_t v) { std::memcpy(&b[at], &v, 2); }

// The bytes of a fixture object and the places of its headers.
struct Image {
  std::string bytes;
  uint32_t shoff() const { return get32(bytes, 32); }
  uint16_t shnum() const { return get16(bytes, 48); }
  size_t shdr(unsigned i) const { return shoff() + 40u * i; }
  // The first section header of a type.
  int find(uint32_t type) const {
    for (unsigned i = 1; i < shnum(); ++i)
      if (get32(bytes, shdr(i) + 4) == type) return static_cast<int>(i);
    return -1;
  }
};

Image load(const char* fixture) { return Image{read_file(fixture_path(fixture))}; }

struct Opened {
  zel* file = nullptr;
  zel_error_type error = zel_error_none;
};

Opened open_bytes(const ScratchDir& dir, const std::string& bytes, zel_format format = zel_object) {
  static int serial = 0;
  std::string path = dir.write("f" + std::to_string(serial++), bytes);
  Opened o;
  o.file = open_elf(path, format, "elf32-i386");
  o.error = zel_get_error();
  return o;
}

TEST(ElfMalformed, HeadersThatLieAreRefused) {
  ScratchDir dir;
  Image img = load("elf_obj");
  struct Case {
    const char* what;
    void (*mutate)(Image&);
    zel_error_type error;
  } cases[] = {
      {"truncated file header", [](Image& m) { m.bytes.resize(30); }, zel_error_wrong_format},
      {"section headers past the end", [](Image& m) { m.bytes.resize(m.shoff() + 100); }, zel_error_file_truncated},
      {"relocatable without section headers", [](Image& m) { put32(m.bytes, 32, 0); }, zel_error_wrong_format},
      {"wrong section header size", [](Image& m) { put16(m.bytes, 46, 48); }, zel_error_wrong_format},
      {"section count in header 0 too large",
       [](Image& m) {
         put16(m.bytes, 48, 0);
         put32(m.bytes, m.shdr(0) + 20, 0x5000000);
       },
       zel_error_wrong_format},
      {"link into the invalid reserved range", [](Image& m) { put32(m.bytes, m.shdr(1) + 24, 0xff40); },
       zel_error_wrong_format},
      {"core type for an object", [](Image& m) { put16(m.bytes, 16, ET_CORE); }, zel_error_wrong_format},
      {"64-bit class", [](Image& m) { m.bytes[EI_CLASS] = ELFCLASS64; }, zel_error_wrong_format},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Image m = img;
    c.mutate(m);
    MessageCapture messages;
    zel_error_type e = probe_error(dir.write("probe", m.bytes), zel_object);
    EXPECT_EQ(e, c.error) << zel_errmsg(e);
  }
}

TEST(ElfMalformed, AcceptedOddities) {
  ScratchDir dir;
  Image img = load("elf_obj");
  {
    // A processor-specific link index is valid.
    Image m = img;
    put32(m.bytes, m.shdr(1) + 24, 0xff10);
    Opened o = open_bytes(dir, m.bytes);
    ASSERT_NE(o.file, nullptr);
    zel_close(o.file);
  }
  {
    // A corrupt string-table index: one warning, no sections.
    Image m = img;
    put16(m.bytes, 50, 0xff50);
    MessageCapture messages;
    Opened o = open_bytes(dir, m.bytes);
    ASSERT_NE(o.file, nullptr);
    EXPECT_TRUE(messages.saw("warning: %s has a corrupt string table index - ignoring"));
    EXPECT_EQ(o.file->sections, nullptr);
    zel_close(o.file);
  }
}

TEST(ElfMalformed, SymbolTablesThatLie) {
  ScratchDir dir;
  Image img = load("elf_obj");
  int symtab = img.find(SHT_SYMTAB);
  ASSERT_GT(symtab, 0);
  size_t size_at = img.shdr(static_cast<unsigned>(symtab)) + 20;
  size_t off_at = img.shdr(static_cast<unsigned>(symtab)) + 16;
  uint32_t size = get32(img.bytes, size_at);

  Opened good = open_bytes(dir, img.bytes);
  ASSERT_NE(good.file, nullptr);
  size_t count = read_symbols(good.file, false).size();
  zel_close(good.file);

  {
    // A size that is not a multiple of the entry size reads the whole entries only.
    Image m = img;
    put32(m.bytes, size_at, size + 7);
    Opened o = open_bytes(dir, m.bytes);
    ASSERT_NE(o.file, nullptr);
    EXPECT_EQ(read_symbols(o.file, false).size(), count);
    zel_close(o.file);
  }
  {
    // A table that runs past the end of the file fails to read, without a huge allocation.
    Image m = img;
    put32(m.bytes, size_at, 0x7ffffff0);
    Opened o = open_bytes(dir, m.bytes);
    ASSERT_NE(o.file, nullptr);
    std::vector<zel_symbol*> syms(zel_get_symtab_upper_bound(o.file) > 0 ? 1 : 1);
    EXPECT_EQ(zel_canonicalize_symtab(o.file, nullptr), -1);
    EXPECT_EQ(zel_get_error(), zel_error_file_truncated);
    zel_close(o.file);
  }
  {
    // A name offset past the string table gives "" and one message.
    Image m = img;
    uint32_t first = get32(m.bytes, off_at) + 16;  // symbol 1
    put32(m.bytes, first, 0x7fffffff);
    MessageCapture messages;
    Opened o = open_bytes(dir, m.bytes);
    ASSERT_NE(o.file, nullptr);
    std::vector<zel_symbol*> syms = read_symbols(o.file, false);
    ASSERT_GT(syms.size(), 1u);
    EXPECT_STREQ(syms[0]->name, "");
    EXPECT_TRUE(messages.saw("%B: invalid string offset %u >= %lu for section `%s'"));
    zel_close(o.file);
  }
}

TEST(ElfMalformed, RelocationsThatLie) {
  ScratchDir dir;
  Image img = load("elf_obj");
  int rel = img.find(SHT_REL);
  ASSERT_GT(rel, 0);
  uint32_t rel_off = get32(img.bytes, img.shdr(static_cast<unsigned>(rel)) + 16);
  Image m = img;
  put32(m.bytes, rel_off + 4, (0xfffffu << 8) | R_386_32);  // symbol index far past the table
  put32(m.bytes, rel_off + 12, (get32(m.bytes, rel_off + 12) & ~0xffu) | 200);  // unknown type
  MessageCapture messages;
  Opened o = open_bytes(dir, m.bytes);
  ASSERT_NE(o.file, nullptr);
  std::vector<zel_symbol*> syms = read_symbols(o.file, false);
  zel_section* target = zel_section_from_elf_index(o.file, get32(img.bytes, img.shdr(static_cast<unsigned>(rel)) + 28));
  ASSERT_NE(target, nullptr);
  std::vector<zel_reloc_entry*> relocs(target->relocation_count + 1);
  ASSERT_GT(zel_canonicalize_reloc(o.file, target, relocs.data(), syms.data()), 1);
  EXPECT_EQ(relocs[0]->symbol_slot, zel_abs_section.symbol_pointer);
  EXPECT_STREQ(relocs[1]->howto->name, "R_386_NONE");
  EXPECT_TRUE(messages.saw("%s(%s): relocation %d has invalid symbol index %ld"));
  EXPECT_TRUE(messages.saw("%B: invalid relocation type %d"));
  zel_close(o.file);
}

TEST(ElfMalformed, AttributesAndNotes) {
  ScratchDir dir;
  Image img = load("elf_special_obj");
  {
    Opened o = open_bytes(dir, img.bytes);
    ASSERT_NE(o.file, nullptr);
    EXPECT_EQ(zel_elf_get_obj_attr_int(o.file, OBJ_ATTR_REZ, 4), 1);
    EXPECT_STREQ(elf_tdata(o.file)->known_obj_attributes[OBJ_ATTR_REZ][5].s, "abc");
    EXPECT_EQ(zel_elf_get_obj_attr_int(o.file, OBJ_ATTR_REZ, 6), 0x81);
    ASSERT_EQ(elf_tdata(o.file)->build_id_size, 4u);
    EXPECT_EQ(get32(std::string(reinterpret_cast<char*>(elf_tdata(o.file)->build_id), 4), 0), 0xdeadbeefu);
    zel_close(o.file);
  }
  int attrs = img.find(SHT_REZ_ATTRIBUTES);
  int note = img.find(SHT_NOTE);
  ASSERT_GT(attrs, 0);
  ASSERT_GT(note, 0);
  uint32_t attrs_off = get32(img.bytes, img.shdr(static_cast<unsigned>(attrs)) + 16);
  uint32_t note_off = get32(img.bytes, img.shdr(static_cast<unsigned>(note)) + 16);
  struct Case {
    const char* what;
    size_t at;
    uint32_t value;
  } cases[] = {
      {"subsection longer than the section", attrs_off + 1, 0x7fffffff},
      {"attribute block longer than its subsection", attrs_off + 10, 0x7fffffff},
      {"subsection shorter than its header", attrs_off + 1, 2},
      {"note name longer than the section", note_off, 0x7ffffff0},
      {"note descriptor longer than the section", note_off + 4, 0xfffffffe},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Image m = img;
    put32(m.bytes, c.at, c.value);
    Opened o = open_bytes(dir, m.bytes);
    ASSERT_NE(o.file, nullptr);
    EXPECT_EQ(elf_tdata(o.file)->build_id_size, c.at >= note_off ? 0u : 4u);
    zel_close(o.file);
  }
}

}  // namespace
}  // namespace ixo::test

namespace ixo::test {
namespace {

// A version table that does not hold one word per symbol is not used: one warning, and
// every symbol reads without a version.
TEST(ElfMalformed, VersionCountThatDisagrees) {
  ScratchDir dir;
  Image img = load("elf_lib.so");
  int versym = img.find(SHT_REZ_versym);
  ASSERT_GT(versym, 0);
  size_t size_at = img.shdr(static_cast<unsigned>(versym)) + 20;
  {
    Opened good = open_bytes(dir, img.bytes);
    ASSERT_NE(good.file, nullptr);
    std::vector<zel_symbol*> syms = read_symbols(good.file, true);
    EXPECT_TRUE(std::any_of(syms.begin(), syms.end(), [](zel_symbol* s) {
      return s && reinterpret_cast<elf_symbol*>(s)->version != 0;
    }));
    zel_close(good.file);
  }
  Image m = img;
  put32(m.bytes, size_at, get32(m.bytes, size_at) - 2);
  MessageCapture messages;
  Opened o = open_bytes(dir, m.bytes);
  ASSERT_NE(o.file, nullptr);
  std::vector<zel_symbol*> syms = read_symbols(o.file, true);
  ASSERT_GT(syms.size(), 1u);
  EXPECT_TRUE(messages.saw("%s: version count (%ld) does not match symbol count (%ld)"));
  syms.pop_back();  // the terminating null
  for (zel_symbol* s : syms) EXPECT_EQ(reinterpret_cast<elf_symbol*>(s)->version, 0) << s->name;
  zel_close(o.file);
}

TEST(ElfMalformed, VersionTablesThatLie) {
  ScratchDir dir;
  Image img = load("elf_lib.so");
  int verdef = img.find(SHT_REZ_verdef);
  int verneed = img.find(SHT_REZ_verneed);
  ASSERT_GT(verdef, 0);
  ASSERT_GT(verneed, 0);
  size_t def_hdr = img.shdr(static_cast<unsigned>(verdef));
  size_t need_hdr = img.shdr(static_cast<unsigned>(verneed));
  uint32_t def_off = get32(img.bytes, def_hdr + 16);
  uint32_t need_off = get32(img.bytes, need_hdr + 16);
  struct Case {
    const char* what;
    size_t at;
    uint32_t value;
    bool word16;
    bool need;
  } cases[] = {
      {"a definition of index 0", def_off + 4, 0, true, false},
      {"a definition whose auxiliary lies past the section", def_off + 12, 0x7ffffff0, false, false},
      {"a definition chain past the section", def_off + 16, 0x7ffffff0, false, false},
      {"more definitions than the section holds", def_hdr + 28, 0x10000000, false, false},
      {"a need section too small for its count", need_hdr + 20, 12, false, true},
      {"a need whose auxiliary lies past the section", need_off + 8, 0x7ffffff0, false, true},
      {"a need file name past the string table", need_off + 4, 0x7ffffff0, false, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Image m = img;
    if (c.word16)
      put16(m.bytes, c.at, static_cast<uint16_t>(c.value));
    else
      put32(m.bytes, c.at, c.value);
    MessageCapture messages;
    Opened o = open_bytes(dir, m.bytes);
    ASSERT_NE(o.file, nullptr);
    elf_object_data* t = elf_tdata(o.file);
    bool ok = _zel_elf_slurp_version_tables(o.file, false);
    if (std::string(c.what).find("file name") != std::string::npos) {
      // A bad string offset is reported and read as "".
      EXPECT_TRUE(ok);
      EXPECT_STREQ(t->verneeds[0].vn_file_name, "");
    } else {
      EXPECT_FALSE(ok);
      // A failed read leaves no half-filled table behind.
      if (c.need) {
        EXPECT_EQ(t->verneeds, nullptr);
        EXPECT_EQ(t->verneed_count, 0u);
      } else {
        EXPECT_EQ(t->verdefs, nullptr);
        EXPECT_EQ(t->verdef_count, 0u);
      }
    }
    zel_close(o.file);
  }
}

// Asked for the version given to symbols imported without one, the reader adds a version
// named after the soname, numbered after both the definitions and the needs; without
// definitions the number is at least 3.
TEST(ElfMalformed, DefaultImportedVersionNumbering) {
  ScratchDir dir;
  Image img = load("elf_lib.so");
  Image needs_only = img;
  put32(needs_only.bytes, needs_only.shdr(static_cast<unsigned>(img.find(SHT_REZ_verdef))) + 4, SHT_PROGBITS);
  for (const Image* m : {&img, &needs_only}) {
    bool with_definitions = m == &img;
    SCOPED_TRACE(with_definitions ? "definitions and needs" : "needs only");
    Opened plain = open_bytes(dir, m->bytes);
    ASSERT_NE(plain.file, nullptr);
    ASSERT_TRUE(_zel_elf_slurp_version_tables(plain.file, false));
    elf_object_data* t = elf_tdata(plain.file);
    unsigned definitions = t->verdef_count, largest_need = 0;
    for (unsigned i = 0; i < t->verneed_count; ++i)
      for (const elf_vernaux* a = t->verneeds[i].vn_aux_list; a; a = a->vna_next_aux)
        largest_need = std::max<unsigned>(largest_need, a->vna_other);
    EXPECT_EQ(definitions, with_definitions ? 3u : 0u);  // the base, LIB_1 and LIB_2
    ASSERT_GT(largest_need, 0u);
    zel_close(plain.file);

    Opened o = open_bytes(dir, m->bytes);
    ASSERT_NE(o.file, nullptr);
    // No soname: the reader has no name to give the version.
    EXPECT_FALSE(_zel_elf_slurp_version_tables(o.file, true));
    EXPECT_EQ(elf_tdata(o.file)->verdefs, nullptr);
    zel_elf_set_dt_needed_name(o.file, "libfix.so.1");
    ASSERT_TRUE(_zel_elf_slurp_version_tables(o.file, true));
    t = elf_tdata(o.file);
    unsigned expected = with_definitions ? std::max(largest_need, definitions) + 1
                                         : std::max(largest_need + 1, 3u);
    ASSERT_EQ(t->verdef_count, expected);
    const elf_verdef& made = t->verdefs[expected - 1];
    EXPECT_EQ(made.vd_ndx, expected);
    EXPECT_STREQ(made.vd_name, "libfix.so.1");
    EXPECT_EQ(made.vd_owner, o.file);
    if (with_definitions) EXPECT_STREQ(t->verdefs[2].vd_name, "LIB_2");
    zel_close(o.file);
  }
}

}  // namespace
}  // namespace ixo::test

namespace ixo::test {
namespace {

TEST(ElfRecognition, VectorChoiceByMachineAndOsAbi) {
  ScratchDir dir;
  Image obj = load("elf_obj");
  Image branded = obj;
  branded.bytes[EI_OSABI] = ELFOSABI_FREEBSD;
  Image machine0 = obj;
  put16(machine0.bytes, 18, EM_NONE);
  std::string x32 = fixture_path("elf_x32_obj");
  struct Case {
    const char* what;
    std::string path;
    const zel_target* vector;
    zel_error_type error;
  } cases[] = {
      {"i386 object, i386 vector", dir.write("obj", obj.bytes), &zel_elf32_i386_vec, zel_error_none},
      {"FreeBSD-branded, i386 vector", dir.write("branded", branded.bytes), &zel_elf32_i386_vec, zel_error_none},
      {"FreeBSD-branded, FreeBSD vector", dir.write("branded2", branded.bytes), &zel_elf32_i386_freebsd_vec,
       zel_error_none},
      {"unbranded, FreeBSD vector", dir.write("obj2", obj.bytes), &zel_elf32_i386_freebsd_vec,
       zel_error_wrong_format},
      {"i386 object, generic vector", dir.write("obj3", obj.bytes), &zel_elf32_little_vec, zel_error_wrong_format},
      {"machine 0, generic vector", dir.write("m0", machine0.bytes), &zel_elf32_little_vec, zel_error_wrong_format},
      {"x32 object, generic vector", x32, &zel_elf32_little_vec, zel_error_none},
      {"x32 object, i386 vector", x32, &zel_elf32_i386_vec, zel_error_wrong_format},
      {"little-endian object, big vector", x32, &zel_elf32_big_vec, zel_error_wrong_format},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(probe_error(c.path, zel_object, c.vector), c.error);
  }
}

TEST(ElfRecognition, DemandPagingNeedsCongruentAddresses) {
  ScratchDir dir;
  Image exe = load("elf_exe");
  Opened o = open_bytes(dir, exe.bytes);
  ASSERT_NE(o.file, nullptr);
  EXPECT_TRUE(o.file->flags & D_PAGED);
  EXPECT_TRUE(o.file->flags & EXEC_P);
  zel_close(o.file);
  // Move an allocated section's address by one byte against its file offset.
  int text = -1;
  for (unsigned i = 1; i < exe.shnum(); ++i)
    if (get32(exe.bytes, exe.shdr(i) + 4) == SHT_PROGBITS && (get32(exe.bytes, exe.shdr(i) + 8) & SHF_ALLOC))
      text = static_cast<int>(i);
  ASSERT_GT(text, 0);
  size_t addr_at = exe.shdr(static_cast<unsigned>(text)) + 12;
  put32(exe.bytes, addr_at, get32(exe.bytes, addr_at) + 1);
  o = open_bytes(dir, exe.bytes);
  ASSERT_NE(o.file, nullptr);
  EXPECT_FALSE(o.file->flags & D_PAGED);
  zel_close(o.file);
}

}  // namespace
}  // namespace ixo::test

namespace ixo::test {
namespace {

// The relocation sections of the object and the sections they relocate.
struct RelSections {
  std::vector<unsigned> rel;
};

RelSections rel_sections(const Image& img) {
  RelSections r;
  for (unsigned i = 1; i < img.shnum(); ++i)
    if (get32(img.bytes, img.shdr(i) + 4) == SHT_REL) r.rel.push_back(i);
  return r;
}

TEST(ElfRelocationSections, OddLinksAndSecondHeaders) {
  ScratchDir dir;
  Image img = load("elf_obj");
  RelSections rs = rel_sections(img);
  ASSERT_GE(rs.rel.size(), 2u);
  unsigned first = rs.rel[0], second = rs.rel[1];
  unsigned target = get32(img.bytes, img.shdr(first) + 28);
  uint32_t count1 = get32(img.bytes, img.shdr(first) + 20) / 8;
  uint32_t count2 = get32(img.bytes, img.shdr(second) + 20) / 8;
  {
    // A link to a section that is no symbol table goes to the file's one symbol table.
    Image m = img;
    put32(m.bytes, m.shdr(first) + 24, target);
    Opened o = open_bytes(dir, m.bytes);
    ASSERT_NE(o.file, nullptr);
    zel_section* s = zel_section_from_elf_index(o.file, target);
    ASSERT_NE(s, nullptr);
    EXPECT_TRUE(s->flags & SEC_RELOC);
    EXPECT_EQ(s->relocation_count, count1);
    zel_close(o.file);
  }
  {
    // A second relocation section for the same target becomes its second header, and
    // the relocations of both are read.
    Image m = img;
    put32(m.bytes, m.shdr(second) + 28, target);
    Opened o = open_bytes(dir, m.bytes);
    ASSERT_NE(o.file, nullptr);
    zel_section* s = zel_section_from_elf_index(o.file, target);
    ASSERT_NE(s, nullptr);
    ASSERT_NE(elf_section_data_of(s)->rel_header2, nullptr);
    EXPECT_EQ(s->relocation_count, count1 + count2);
    std::vector<zel_symbol*> syms = read_symbols(o.file, false);
    std::vector<zel_reloc_entry*> relocs(s->relocation_count + 1);
    EXPECT_EQ(zel_canonicalize_reloc(o.file, s, relocs.data(), syms.data()), static_cast<long>(count1 + count2));
    zel_close(o.file);
  }
  {
    // A relocation section linked to a special index is reported and stays a plain
    // section; its target then has no relocations.
    Image m = img;
    put32(m.bytes, m.shdr(first) + 24, 0xff10);
    MessageCapture messages;
    Opened o = open_bytes(dir, m.bytes);
    ASSERT_NE(o.file, nullptr);
    EXPECT_TRUE(messages.saw("%B: invalid link %lu for reloc section %s (index %u)"));
    zel_section* plain = zel_section_from_elf_index(o.file, first);
    ASSERT_NE(plain, nullptr);
    EXPECT_EQ(std::string(plain->name).rfind(".rel", 0), 0u);
    EXPECT_FALSE(zel_section_from_elf_index(o.file, target)->flags & SEC_RELOC);
    zel_close(o.file);
  }
}

// A link-order section linked to a section the library makes nothing of (the table of
// section names): the library's own message names the file and the section, and the
// number in its place (the handler takes the file and section arguments first, whatever
// their place in the text).
TEST(ElfMalformed, LinkOrderSectionLinkedToNoSection) {
  ScratchDir dir;
  Image m = load("elf_obj");
  int text = m.find(SHT_PROGBITS);
  ASSERT_GT(text, 0);
  uint16_t names = get16(m.bytes, 50);
  put32(m.bytes, m.shdr(text) + 8, get32(m.bytes, m.shdr(text) + 8) | SHF_LINK_ORDER);
  put32(m.bytes, m.shdr(text) + 24, names);
  std::string path = dir.write("badlink.o", m.bytes);
  fflush(stderr);
  int saved = dup(2);
  FILE* log = fopen(dir.file("stderr").c_str(), "w");
  ASSERT_NE(log, nullptr);
  dup2(fileno(log), 2);
  zel* file = open_elf(path, zel_object, "elf32-i386");
  fflush(stderr);
  dup2(saved, 2);
  close(saved);
  fclose(log);
  EXPECT_EQ(file, nullptr);
  if (file != nullptr) zel_close(file);
  std::string expected = ": sh_link [" + std::to_string(names) + "] in section `.text' is incorrect";
  EXPECT_NE(dir.read("stderr").find(expected), std::string::npos) << dir.read("stderr");
}

// A file cut short by another process while it is mapped: its relocations and symbols,
// read where they lie in the mapping, read as truncated, not as the zeros that stand in
// for the lost pages. The first read finds the pages lost, the second knows beforehand.
TEST(ElfMalformed, TablesLostUnderTheirMappingReadAsTruncated) {
  const std::pair<const char*, std::function<bool(zel*)>> readers[] = {
      {"relocations",
       [](zel* file) {
         elf_rela* r = _zel_elf_link_read_relocs(file, zel_get_section_by_name(file, ".text"),
                                                 nullptr);
         std::free(r);
         return r != nullptr;
       }},
      {"symbols",
       [](zel* file) {
         elf_shdr* symtab = &elf_tdata(file)->symtab_header;
         elf_sym* syms = zel_elf_get_elf_syms(file, symtab, symtab->sh_size / 16, 0, nullptr,
                                              nullptr, nullptr);
         std::free(syms);
         return syms != nullptr;
       }},
      {"one symbol",
       [](zel* file) {
         elf_sym sym;
         uint8_t ext[16];
         return zel_elf_get_elf_syms(file, &elf_tdata(file)->symtab_header, 1, 1, &sym, ext,
                                     nullptr) != nullptr;
       }},
  };
  for (const auto& [what, read] : readers) {
    SCOPED_TRACE(what);
    ScratchDir dir;
    std::string path = dir.write("far.o", read_file(fixture_path("elf_far_tables_obj")));
    zel* file = open_elf(path);
    ASSERT_NE(file, nullptr);
    ASSERT_EQ(zel_get_section_by_name(file, ".text")->relocation_count, 1u);
    ASSERT_GT(elf_tdata(file)->symtab_header.sh_offset, 3 * 4096u);
    EXPECT_TRUE(read(file));
    ASSERT_EQ(truncate(path.c_str(), 8192), 0);
    for (int round = 0; round < 2; ++round) {
      zel_set_error(zel_error_none);
      EXPECT_FALSE(read(file)) << round;
      EXPECT_EQ(zel_get_error(), zel_error_file_truncated) << round;
    }
    zel_close(file);
  }
}

// Group headers that lie: a member number past the headers (taken as header 0, which
// has no section, so the file is refused) and a size no buffer can hold.
TEST(ElfMalformed, GroupHeadersThatLie) {
  ScratchDir dir;
  Image img = load("elf_group_obj");
  int group = img.find(SHT_GROUP);
  ASSERT_GT(group, 0);
  size_t group_hdr = img.shdr(static_cast<unsigned>(group));
  uint32_t members = get32(img.bytes, group_hdr + 16);
  struct Case {
    const char* what;
    size_t at;
    uint32_t value;
    const char* message;
    zel_error_type error;
  } cases[] = {
      {"member number past the headers", members + 4, 0xffff, "%B: invalid SHT_GROUP entry",
       zel_error_wrong_format},
      {"group size no buffer can hold", group_hdr + 20, 0xfffffff0,
       "%B: Corrupt size field in group section header: 0x%lx", zel_error_bad_value},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Image m = img;
    put32(m.bytes, c.at, c.value);
    MessageCapture messages;
    EXPECT_EQ(probe_error(dir.write("group.o", m.bytes), zel_object), c.error);
    EXPECT_TRUE(messages.saw(c.message));
  }
}

}  // namespace
}  // namespace ixo::test
