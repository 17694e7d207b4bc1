// Writing a.out files through the library: a copy reads back with the same layout,
// symbols and relocations and has the very bytes the fixture maker wrote; the writer's own
// rules for weak types, a read-only section merged with the text, a bss that fits in the
// last data page, and a section a.out cannot hold.
#include <gtest/gtest.h>

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "tests/harness/harness.h"
#include "tests/zel_aout/aout_builder.h"
#include "zel/aout/aout.h"

using namespace aout_test;
using ixo::test::ScratchDir;

namespace {

zel* open_object(const std::string& path) {
  zel* file = zel_openr(path.c_str(), nullptr);
  if (file != nullptr && !zel_check_format(file, zel_object)) {
    zel_close(file);
    return nullptr;
  }
  return file;
}

// Copies IN to OUT as the copier does: sections, symbols, relocations, contents; the
// copy's entry is START when given.
bool copy_file(const std::string& in, const std::string& out, int64_t start = -1) {
  zel* input = open_object(in);
  if (input == nullptr) return false;
  zel* output = zel_openw(out.c_str(), input->target->name);
  if (output == nullptr || !zel_set_format(output, zel_object)) return false;
  zel_set_file_flags(output, input->flags & (EXEC_P | D_PAGED | WP_TEXT | HAS_SYMS | HAS_RELOC));
  zel_set_start_address(output, start >= 0 ? static_cast<zel_vma>(start) : input->start_address);
  zel_set_arch_mach(output, zel_get_arch(input), zel_get_mach(input));
  for (zel_section* s = input->sections; s != nullptr; s = s->next) {
    zel_section* o = zel_make_section_old_way(output, s->name);
    if (o == nullptr) return false;
    zel_set_section_flags(output, o, s->flags);
    zel_set_section_size(output, o, s->size);
    o->alignment_power = s->alignment_power;
    s->output_section = o;
    s->output_offset = 0;
    if (!zel_copy_private_section_data(input, s, output, o)) return false;
  }
  static std::vector<std::vector<zel_symbol*>> keep_syms;
  static std::vector<std::vector<zel_reloc_entry*>> keep_relocs;
  long n = zel_get_symtab_upper_bound(input);
  keep_syms.emplace_back(static_cast<size_t>(n) / sizeof(zel_symbol*));
  std::vector<zel_symbol*>& syms = keep_syms.back();
  long count = zel_canonicalize_symtab(input, syms.data());
  if (count > 0 && !zel_set_symtab(output, syms.data(), static_cast<unsigned>(count))) return false;
  for (zel_section* s = input->sections; s != nullptr; s = s->next) {
    long size = zel_get_reloc_upper_bound(input, s);
    if (size <= 0) continue;
    keep_relocs.emplace_back(static_cast<size_t>(size) / sizeof(zel_reloc_entry*));
    long r = zel_canonicalize_reloc(input, s, keep_relocs.back().data(), syms.data());
    if (r < 0) return false;
    zel_set_reloc(output, s->output_section, keep_relocs.back().data(), static_cast<unsigned>(r));
  }
  bool ok = true;
  for (zel_section* s = input->sections; s != nullptr && ok; s = s->next) {
    if (!(s->flags & SEC_HAS_CONTENTS) || s->size == 0) continue;
    std::string bytes(s->size, '\0');
    ok = zel_get_section_contents(input, s, bytes.data(), 0, s->size) &&
         zel_set_section_contents(output, s->output_section, bytes.data(), 0, s->size);
  }
  if (!zel_close(output)) {
    // A failed close keeps the record.
    zel_close_all_done(output);
    ok = false;
  }
  zel_close(input);
  return ok;
}

File sample(uint32_t magic) {
  File f;
  f.magic = magic;
  f.text = std::string("\xe8\x00\x00\x00\x00\xa1\x00\x00\x00\x00\xc3\x90", 12);
  f.data = std::string(8, '\x22');
  f.bss = 8;
  f.symbols = {{"_start", 0x05, 0}, {"_local", 0x04, 10}, {"_ext", 0x01, 0},
               {"_d", 0x07, 12}, {"_c", 0x01, 16}};
  f.text_relocs = {{1, 2, 0x0d}, {6, 6, 0x04}};
  f.data_relocs = {{0, 2, 0x0c}};
  return f;
}

TEST(AoutWrite, CopiesHaveTheMakersBytes) {
  for (uint32_t magic : {0407u, 0410u}) {
    SCOPED_TRACE(magic);
    ScratchDir dir;
    File f = sample(magic);
    std::string in = dir.write("in.out", f.build()), out = dir.file("out.out");
    ASSERT_TRUE(copy_file(in, out)) << zel_errmsg(zel_get_error());
    std::string a = ixo::test::read_file(in), b = ixo::test::read_file(out);
    EXPECT_EQ(b.size(), a.size());
    EXPECT_TRUE(a == b) << "the copy differs from the maker's bytes";
    // And it reads back with the same relocations.
    zel* back = open_object(out);
    ASSERT_NE(back, nullptr);
    std::vector<zel_symbol*> syms(16);
    ASSERT_EQ(zel_canonicalize_symtab(back, syms.data()), 5);
    std::vector<zel_reloc_entry*> rel(4);
    ASSERT_EQ(zel_canonicalize_reloc(back, back->sections, rel.data(), syms.data()), 2);
    EXPECT_STREQ((*rel[0]->symbol_slot)->name, "_ext");
    EXPECT_STREQ(rel[0]->howto->name, "DISP32");
    EXPECT_STREQ((*rel[1]->symbol_slot)->name, ".data");
    zel_close(back);
  }
}

zel* new_output(const std::string& path, uint32_t flags) {
  zel* output = zel_openw(path.c_str(), "a.out-i386-linux");
  if (output == nullptr || !zel_set_format(output, zel_object)) return nullptr;
  zel_set_arch_mach(output, zel_arch_i386, 0);
  zel_set_file_flags(output, flags);
  return output;
}

zel_symbol* add_symbol(zel* output, const char* name, uint32_t flags, zel_section* section, zel_vma value) {
  zel_symbol* s = zel_make_empty_symbol(output);
  s->name = name;
  s->flags = flags;
  s->section = section;
  s->value = value;
  return s;
}

TEST(AoutWrite, SymbolTypesOfTheWriter) {
  ScratchDir dir;
  std::string path = dir.file("out");
  zel* output = new_output(path, HAS_SYMS | D_PAGED | WP_TEXT);
  ASSERT_NE(output, nullptr);
  zel_section* text = zel_make_section_old_way(output, ".text");
  zel_section* rodata = zel_make_section_with_flags(output, ".rodata", SEC_HAS_CONTENTS | SEC_READONLY | SEC_ALLOC | SEC_LOAD);
  zel_section* data = zel_make_section_old_way(output, ".data");
  zel_make_section_old_way(output, ".bss");
  zel_set_section_flags(output, text, SEC_HAS_CONTENTS | SEC_ALLOC | SEC_LOAD | SEC_CODE);
  zel_set_section_flags(output, data, SEC_HAS_CONTENTS | SEC_ALLOC | SEC_LOAD | SEC_DATA);
  zel_set_section_size(output, text, 0x100);
  zel_set_section_size(output, data, 0x10);
  zel_set_section_size(output, rodata, 0x20);
  adata(output)->bsssec->size = 0x100;
  // The layout first: then the read-only section goes between the text and the data.
  zel_size_type text_size;
  ASSERT_TRUE(aout_32_adjust_sizes_and_vmas(output, &text_size));
  // The data moved a page up leaves room for the read-only section after the text.
  data->vma += 0x1000;
  rodata->vma = text->vma + text->size;
  std::vector<zel_symbol*> syms = {
      add_symbol(output, "_wd", SYM_WEAK, data, 4),
      add_symbol(output, "_wu", SYM_WEAK, &zel_und_section, 0),
      add_symbol(output, "_wa", SYM_WEAK, &zel_abs_section, 5),
      add_symbol(output, "_ro", SYM_GLOBAL, rodata, 8),
      nullptr};
  ASSERT_TRUE(zel_set_symtab(output, syms.data(), 4));
  std::string zeros(0x100, '\0');
  ASSERT_TRUE(zel_set_section_contents(output, text, zeros.data(), 0, 0x100));
  ASSERT_TRUE(zel_set_section_contents(output, rodata, zeros.data(), 0, 0x20));
  ASSERT_TRUE(zel_set_section_contents(output, data, zeros.data(), 0, 0x10));
  zel_vma ro_address = rodata->vma + 8;
  ASSERT_TRUE(zel_close(output));
  std::string bytes = ixo::test::read_file(path);
  EXPECT_EQ(get32(bytes, 0) & 0xffff, 0413u);
  // The bss fits in the last data page: it needs no room of its own.
  EXPECT_EQ(get32(bytes, 12), 0u);
  uint32_t a_text = get32(bytes, 4), a_data = get32(bytes, 8);
  size_t symoff = 1024 + a_text + a_data;
  EXPECT_EQ(get32(bytes, 16), 48u);
  EXPECT_EQ(static_cast<uint8_t>(bytes[symoff + 4]), 0x10);
  EXPECT_EQ(static_cast<uint8_t>(bytes[symoff + 12 + 4]), 0x0d);
  EXPECT_EQ(static_cast<uint8_t>(bytes[symoff + 24 + 4]), 0x0e);
  EXPECT_EQ(static_cast<uint8_t>(bytes[symoff + 36 + 4]), 0x05);
  EXPECT_EQ(get32(bytes, symoff + 36 + 8), ro_address);
}

std::vector<std::string> messages;

void capture(const char* format, ...) {
  va_list ap;
  va_start(ap, format);
  char buf[512];
  vsnprintf(buf, sizeof buf, format, ap);
  va_end(ap);
  messages.push_back(buf);
}

TEST(AoutWrite, SectionsAOutCannotHold) {
  ixo::test::ScratchDir dir;
  std::string path = dir.file("out");
  zel* output = new_output(path, 0);
  ASSERT_NE(output, nullptr);
  zel_section* comment = zel_make_section_with_flags(output, ".comment", SEC_HAS_CONTENTS);
  zel_set_section_size(output, comment, 4);
  messages.clear();
  zel_error_handler_type old = zel_set_error_handler(capture);
  EXPECT_FALSE(zel_set_section_contents(output, comment, "abcd", 0, 4));
  zel_set_error_handler(old);
  EXPECT_EQ(zel_get_error(), zel_error_nonrepresentable_section);
  ASSERT_EQ(messages.size(), 1u);
  EXPECT_EQ(messages[0], dir.file("out") + ": can not represent section `.comment' in a.out object file format");
  // The bss has no contents to write.
  EXPECT_FALSE(zel_set_section_contents(output, adata(output)->bsssec, "abcd", 0, 4));
  EXPECT_EQ(zel_get_error(), zel_error_no_section_contents);
  zel_close(output);
}

// A demand-paged file whose entry leaves room for the header in the text's page has its
// text at file offset 32, counted in a_text; otherwise at 1024. Its copy keeps the place,
// and a copy whose entry would move it is refused rather than written misread.
TEST(AoutWrite, DemandPagedCopiesKeepTheirTextPlace) {
  struct Case {
    uint32_t entry;
    size_t text_size;
    file_ptr text_position;
    zel_vma text_vma;
  };
  for (const Case& c : {Case{0x1020, 4064, 32, 32}, Case{0x1010, 4096, 1024, 0}}) {
    SCOPED_TRACE(c.entry);
    ScratchDir dir;
    File f;
    f.magic = 0413;
    f.entry = c.entry;
    for (size_t i = 0; i < c.text_size; ++i) f.text += static_cast<char>(0x40 + i % 61);
    f.data = std::string(4096, '\x22');
    std::string in = dir.write("in.out", f.build()), out = dir.file("out.out");
    ASSERT_TRUE(copy_file(in, out)) << zel_errmsg(zel_get_error());
    EXPECT_TRUE(ixo::test::read_file(in) == ixo::test::read_file(out));
    zel* back = open_object(out);
    ASSERT_NE(back, nullptr);
    zel_section* text = adata(back)->textsec;
    EXPECT_EQ(text->contents_position, c.text_position);
    EXPECT_EQ(text->vma, c.text_vma);
    ASSERT_EQ(text->size, c.text_size);
    std::string bytes(c.text_size, '\0');
    ASSERT_TRUE(zel_get_section_contents(back, text, bytes.data(), 0, c.text_size));
    EXPECT_EQ(bytes, f.text);
    zel_close(back);
  }

  ScratchDir dir;
  File f;
  f.magic = 0413;
  f.entry = 0x1020;
  f.text = std::string(4064, '\x90');
  std::string in = dir.write("in.out", f.build());
  messages.clear();
  zel_error_handler_type old = zel_set_error_handler(capture);
  EXPECT_FALSE(copy_file(in, dir.file("moved.out"), 0x1010));
  zel_set_error_handler(old);
  EXPECT_EQ(zel_get_error(), zel_error_nonrepresentable_section);
  ASSERT_EQ(messages.size(), 1u);
  EXPECT_EQ(messages[0], dir.file("moved.out") + ": entry address 0x1010 does not match the place of the text");

  // Contents short of their last page, and nothing after them: the copy's header counts
  // the whole page, and the file holds it, padded with zeros. Data after a full text page
  // (at both text places), and a text with no data after it.
  struct Short {
    uint32_t entry;
    size_t text, data;
    bool check_text;  // else the data
    size_t padded;
  };
  for (const Short& c : {Short{0x1020, 4064, 0x30, false, 4096}, Short{0, 4096, 0x30, false, 4096},
                         Short{0x1020, 0xe0, 0, true, 4064}}) {
    SCOPED_TRACE(c.entry);
    File s;
    s.magic = 0413;
    s.entry = c.entry;
    s.text = std::string(c.text, '\x90');
    s.data = std::string(c.data, '\x22');
    std::string in = dir.write("short.out", s.build()), out = dir.file("short-copy.out");
    ASSERT_TRUE(copy_file(in, out)) << zel_errmsg(zel_get_error());
    zel* back = open_object(out);
    ASSERT_NE(back, nullptr);
    zel_section* section = c.check_text ? adata(back)->textsec : adata(back)->datasec;
    const std::string& written = c.check_text ? s.text : s.data;
    ASSERT_EQ(section->size, c.padded);
    std::string bytes(c.padded, '\x55');
    EXPECT_TRUE(zel_get_section_contents(back, section, bytes.data(), 0, c.padded)) << zel_errmsg(zel_get_error());
    EXPECT_EQ(bytes, written + std::string(c.padded - written.size(), '\0'));
    zel_close(back);
  }
}

}  // namespace
