// Files written from scratch through the library, one table row per rule of the writer:
// symbol order, string-table placement, file-symbol chains, section order and numbering,
// padding to the file alignment, the symbol-table position of a file without symbols,
// overflowing relocation and line-number counts, the checksum routine and the final-link
// postscript.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "tests/harness/harness.h"
#include "tests/zel_coff/coff_copy.h"
#include "tests/zel_coff/coff_test_util.h"
#include "zel/coff/coff_backend.h"
#include "zel/coff/coff_write.h"
#include "zel/link/link.h"

using namespace coff_test;
using ixo::test::read_file;
using ixo::test::ScratchDir;

namespace {

// Reads a little-endian 16-bit field. Each char goes through uint8_t first, since a plain char may
// be signed and a byte such as 0xff would otherwise spread ones into the upper bits. The caller
// must know that at + 1 lies inside the string.
uint32_t get16(const std::string& s, size_t at) {
  return static_cast<uint8_t>(s[at]) | (static_cast<uint32_t>(static_cast<uint8_t>(s[at + 1])) << 8);
}

// A new output with the application vector.
zel* new_output(const std::string& path) {
  // A failed open or format change gives nullptr, so callers assert on the result before adding
  // anything.
  zel* output = zel_openw(path.c_str(), "efi-app-ia32");
  if (output == nullptr || !zel_set_format(output, zel_object)) return nullptr;
  zel_set_arch_mach(output, zel_arch_i386, 0);
  return output;
}

// Sets the size here because the first contents write fixes the file layout; sections have to be
// complete before write_contents runs.
zel_section* add_section(zel* output, const char* name, uint32_t flags, zel_vma vma, zel_size_type size) {
  zel_section* s = zel_make_section_anyway_with_flags(output, name, flags);
  zel_set_section_size(output, s, size);
  s->vma = s->lma = vma;
  // No link maps this section into another one, so it stands as its own output section.
  s->output_section = s;
  return s;
}

// Keeps the name pointer itself, not a copy, so the string must outlive the output; the literals
// passed by the tests do. The section may also be one of the library's shared ones, for undefined
// or common symbols.
zel_symbol* add_symbol(zel* output, const char* name, uint32_t flags, zel_section* section, zel_vma value) {
  zel_symbol* s = zel_make_empty_symbol(output);
  s->name = name;
  s->flags = flags;
  s->section = section;
  s->value = value;
  return s;
}

// Takes the symbol by value and returns the changed copy. The added auxiliary record takes up a
// native symbol index of its own.
Symbol with_file_aux(Symbol s, const std::string& name) {
  s.aux.push_back(name);
  return s;
}

constexpr uint32_t kCode = SEC_ALLOC | SEC_LOAD | SEC_CODE | SEC_HAS_CONTENTS | SEC_READONLY;
constexpr uint32_t kData = SEC_ALLOC | SEC_LOAD | SEC_DATA | SEC_HAS_CONTENTS;

// Writes the contents of every section with contents as zero bytes (the first write lays
// the file out).
bool write_contents(zel* output) {
  // After the first failure the remaining sections are passed over, because ok stands before the
  // call in the condition. Sections such as .bss, without SEC_HAS_CONTENTS, are skipped, while an
  // empty section with that flag still makes a zero-length write.
  bool ok = true;
  for (zel_section* s = output->sections; s != nullptr; s = s->next) {
    if (!(s->flags & SEC_HAS_CONTENTS)) continue;
    std::string zeros(s->size, '\0');
    ok = ok && zel_set_section_contents(output, s, zeros.data(), 0, s->size);
  }
  return ok;
}

bool finish(zel* output) {
  bool ok = write_contents(output);
  // zel_close stands first so that the output is closed even when writing the contents failed;
  // with ok in front, the short circuit would leave it open.
  return zel_close(output) && ok;
}

TEST(CoffWriteSymbols, OrderAndStringTable) {
  ScratchDir dir;
  std::string path = dir.file("out.obj");
  zel* output = new_output(path);
  ASSERT_NE(output, nullptr);
  zel_section* text = add_section(output, ".text", kCode, 0, 16);
  zel_section* data = add_section(output, ".rdata$zzzzzzz", kData, 0, 16);  // 14 characters
  // The kinds are mixed on purpose of the check: "u" is added third and "g" after "d", so a writer
  // that kept the input order would fail. The closing nullptr ends the array and is left out of
  // the count, 8 - 1 = 7.
  std::vector<zel_symbol*> syms = {
      add_symbol(output, "f", SYM_LOCAL | SYM_FUNCTION, text, 0),
      add_symbol(output, "d", SYM_GLOBAL, data, 4),
      add_symbol(output, "u", 0, &zel_und_section, 0),
      add_symbol(output, "g", SYM_GLOBAL | SYM_FUNCTION, text, 8),
      add_symbol(output, "c", SYM_GLOBAL, &zel_com_section, 12),
      add_symbol(output, "eightchr", SYM_LOCAL, text, 1),
      add_symbol(output, "ninechars", SYM_LOCAL, text, 2),
      nullptr};
  ASSERT_TRUE(zel_set_symtab(output, syms.data(), static_cast<unsigned>(syms.size() - 1)));
  ASSERT_TRUE(finish(output));

  std::string bytes = read_file(path);
  // The file header starts at 132, after 128 bytes of window and a 4-byte signature. The
  // symbol-table position is 8 bytes into it and the symbol count 12.
  uint32_t symptr = get32(bytes, 140), nsyms = get32(bytes, 144);
  ASSERT_EQ(nsyms, 7u);
  // A symbol record is 18 bytes long and opens with its 8-byte name field.
  auto name_at = [&](unsigned i) { return bytes.substr(symptr + 18 * i, 8); };
  // Locals and functions, then defined globals and commons, then undefined symbols.
  EXPECT_EQ(name_at(0), std::string("f\0\0\0\0\0\0\0", 8));
  EXPECT_EQ(name_at(1), std::string("g\0\0\0\0\0\0\0", 8));
  // Exactly eight characters fill the field with no terminating zero, so this name stays out of
  // the string table.
  EXPECT_EQ(name_at(2), std::string("eightchr", 8));
  EXPECT_EQ(name_at(4), std::string("d\0\0\0\0\0\0\0", 8));
  EXPECT_EQ(name_at(5), std::string("c\0\0\0\0\0\0\0", 8));
  EXPECT_EQ(name_at(6), std::string("u\0\0\0\0\0\0\0", 8));
  // The long section name leads the string table at 4; the symbol's name follows at 19.
  size_t strings = symptr + 18 * nsyms;
  // The size word counts itself: 4, then 14 characters and a zero, then 9 characters and a zero,
  // 29 in total.
  EXPECT_EQ(get32(bytes, strings), 4u + 15 + 10);
  EXPECT_EQ(bytes.substr(strings + 4, 15), std::string(".rdata$zzzzzzz\0", 15));
  EXPECT_EQ(bytes.substr(strings + 19, 10), std::string("ninechars\0", 10));
  // Symbol 3 is "ninechars". A name too long for the field is stored as four zero bytes followed
  // by its string-table offset, here 4 + 15 = 19.
  EXPECT_EQ(get32(bytes, symptr + 18 * 3), 0u);
  EXPECT_EQ(get32(bytes, symptr + 18 * 3 + 4), 19u);
  // Section headers are 40 bytes each and start at 152 here, so this is the second one. A long
  // section name becomes a slash and its decimal string-table offset.
  EXPECT_EQ(bytes.substr(152 + 40, 8), std::string("/4\0\0\0\0\0\0", 8));

  // The library reads it back in the written order.
  ZelPtr back(open_object(path));
  ASSERT_NE(back, nullptr);
  std::vector<std::string> names;
  for (zel_symbol* s : read_symbols(back.get())) names.push_back(s->name);
  EXPECT_EQ(names, (std::vector<std::string>{"f", "g", "eightchr", "ninechars", "d", "c", "u"}));
  EXPECT_STREQ(back.get()->sections->next->name, ".rdata$zzzzzzz");
}

TEST(CoffWriteSymbols, NoLongNamesStillEndsWithTheSizeWord) {
  ScratchDir dir;
  std::string path = dir.file("out.obj");
  zel* output = new_output(path);
  ASSERT_NE(output, nullptr);
  zel_section* text = add_section(output, ".text", kCode, 0, 16);
  std::vector<zel_symbol*> syms = {add_symbol(output, "_short", SYM_GLOBAL, text, 0), nullptr};
  ASSERT_TRUE(zel_set_symtab(output, syms.data(), 1));
  ASSERT_TRUE(finish(output));
  std::string bytes = read_file(path);
  // One 18-byte symbol record, then just four bytes to the end of the file. The size word that
  // counts only itself reads 4.
  ASSERT_EQ(get32(bytes, 140) + 18, bytes.size() - 4);
  EXPECT_EQ(get32(bytes, bytes.size() - 4), 4u);
}

TEST(CoffWriteSymbols, FileSymbolsChainThroughTheirValues) {
  // Three file symbols at native indices 0, 5 and 9 with locals between them.
  Object obj;
  obj.sections.push_back(text_section());
  obj.symbols.push_back(with_file_aux(sym(".file", -2, 103), "a.c"));
  obj.symbols.push_back(sym("_x", 1, 3));
  Symbol y = sym("_y", 1, 3);
  // The auxiliary record makes native indices run ahead of the symbol count: "b.c" is the fourth
  // symbol, but the records before it take indices 0 to 4, so it lands on 5.
  y.aux = {std::string(18, '\0')};
  obj.symbols.push_back(y);
  obj.symbols.push_back(with_file_aux(sym(".file", -2, 103), "b.c"));
  obj.symbols.push_back(sym("_z", 1, 3));
  obj.symbols.push_back(sym("_w", 1, 3));
  obj.symbols.push_back(with_file_aux(sym(".file", -2, 103, 77), "c.c"));
  ScratchDir dir;
  std::string in = dir.write("in.obj", obj.build()), out = dir.file("out.obj");
  ASSERT_TRUE(copy_file(in, out));
  std::string bytes = read_file(out);
  uint32_t symptr = get32(bytes, 140);
  EXPECT_EQ(get32(bytes, 140 + 4), 11u);
  // The value field is 8 bytes into a record. Each file symbol holds the index of the next one, 0
  // to 5 to 9, and the last keeps the 77 it came with.
  EXPECT_EQ(get32(bytes, symptr + 8), 5u);
  EXPECT_EQ(get32(bytes, symptr + 18 * 5 + 8), 9u);
  EXPECT_EQ(get32(bytes, symptr + 18 * 9 + 8), 77u);
}

TEST(CoffWriteLayout, SectionsInAddressOrderNumberedFromOne) {
  ScratchDir dir;
  std::string path = dir.file("out.obj");
  zel* output = new_output(path);
  ASSERT_NE(output, nullptr);
  add_section(output, ".data", kData, 0x2000, 16);
  add_section(output, ".text", kCode, 0x1000, 16);
  add_section(output, ".bss", SEC_ALLOC, 0x3000, 16);
  zel_section* empty = add_section(output, ".empty", kData, 0x1800, 0);
  // Calls write_contents rather than finish, since the section list is inspected below and the
  // output must still be open. The first write sorts and numbers the sections.
  ASSERT_TRUE(write_contents(output));
  // A section of size 0 gets no header and uses up no number: it reads 1, as .text does, and .data
  // still follows with 2.
  EXPECT_EQ(coff_target_index(empty), 1);
  std::vector<std::string> order;
  for (zel_section* s = output->sections; s != nullptr; s = s->next)
    order.push_back(std::string(s->name) + " " + std::to_string(coff_target_index(s)));
  EXPECT_EQ(order, (std::vector<std::string>{".text 1", ".empty 1", ".data 2", ".bss 3"}));
  ASSERT_TRUE(zel_close(output));
  std::string bytes = read_file(path);
  // Three headers for four sections, at 152, 192 and 232.
  EXPECT_EQ(get16(bytes, 134), 3u);
  EXPECT_EQ(bytes.substr(152, 5), ".text");
  EXPECT_EQ(bytes.substr(192, 5), ".data");
  EXPECT_EQ(bytes.substr(232, 4), ".bss");
  // No symbols and no long names: no table, the local-symbols-stripped characteristic.
  EXPECT_EQ(get32(bytes, 140), 0u);
  EXPECT_TRUE(get16(bytes, 150) & 0x8);
}

TEST(CoffWriteLayout, ImageSizesPaddingAndDirectories) {
  ScratchDir dir;
  std::string path = dir.file("out.efi");
  zel* output = new_output(path);
  ASSERT_NE(output, nullptr);
  zel_set_start_address(output, 0x401000);
  add_section(output, ".text", kCode, 0x401000, 0x123);
  add_section(output, ".bss", SEC_ALLOC, 0x402000, 0x1234);
  // A name past 8 characters and no symbols: the string table is still written.
  add_section(output, ".rodata.long", kData | SEC_READONLY, 0x404000, 0x10);
  // Section addresses and the start address are given as absolute values; the writer subtracts
  // this base, so it has to be set before the first write.
  pe_data(output)->pe_opthdr.ImageBase = 0x400000;
  ASSERT_TRUE(finish(output));
  std::string bytes = read_file(path);
  // The optional header is 224 bytes here: 96 bytes of fixed fields and 16 directories of 8 bytes.
  // The section headers begin after it.
  size_t opt = 152, sec = 152 + 224;
  EXPECT_EQ(get16(bytes, 148), 224u);
  EXPECT_EQ(get32(bytes, opt + 36), 0x200u);      // FileAlignment default
  EXPECT_EQ(get32(bytes, opt + 32), 0x1000u);     // SectionAlignment default
  EXPECT_EQ(get16(bytes, opt + 68), 10u);         // the vector's subsystem
  // 0x1234 rounded up to a multiple of 0x200 is 0x1400, whereas the section's own VirtualSize
  // below stays unrounded.
  EXPECT_EQ(get32(bytes, opt + 12), 0x1400u);     // bss raised to the file alignment
  EXPECT_EQ(get32(bytes, opt + 16), 0x1000u);     // entry relative to the image base
  EXPECT_EQ(bytes.substr(sec, 5), ".text");
  EXPECT_EQ(get32(bytes, sec + 8), 0x123u);       // VirtualSize
  EXPECT_EQ(get32(bytes, sec + 16), 0x200u);      // SizeOfRawData padded
  EXPECT_EQ(get32(bytes, sec + 12), 0x1000u);     // VirtualAddress relative
  EXPECT_EQ(get32(bytes, sec + 36), 0x60300020u); // code, execute, read, 4-byte alignment
  EXPECT_EQ(bytes.substr(sec + 40, 4), ".bss");
  EXPECT_EQ(get32(bytes, sec + 40 + 8), 0x1234u); // VirtualSize = size
  EXPECT_EQ(get32(bytes, sec + 40 + 16), 0u);     // no raw data
  EXPECT_EQ(bytes.substr(sec + 80, 3), std::string("/4\0", 3));
  uint32_t symptr = get32(bytes, 140);
  // The position must be set even with a symbol count of 0, because readers find the string table
  // right after the symbols, which here means at this very offset.
  ASSERT_NE(symptr, 0u);
  EXPECT_EQ(get32(bytes, 144), 0u);
  // 0x11 is 17: the 4-byte size word, 12 characters and the closing zero.
  EXPECT_EQ(bytes.substr(symptr, 4 + 13), std::string("\x11\0\0\0.rodata.long\0", 17));
  EXPECT_EQ(get32(bytes, 0x80 + 0x58), image_checksum(bytes));
}

TEST(CoffWriteRelocs, SeventyThousandAreWrittenWithTheOverflowRecord) {
  ScratchDir dir;
  std::string path = dir.file("out.obj");
  zel* output = new_output(path);
  ASSERT_NE(output, nullptr);
  zel_section* text = add_section(output, ".text", kCode, 0, 16);
  zel_symbol* ext = add_symbol(output, "_ext", 0, &zel_und_section, 0);
  std::vector<zel_symbol*> syms = {ext, nullptr};
  ASSERT_TRUE(zel_set_symtab(output, syms.data(), 1));
  const zel_reloc_howto* dir32 = zel_reloc_name_lookup(output, "dir32");
  // Every entry refers to the symbol through the same slot, &syms[0], so syms must not be resized
  // before the file is written. The same holds for entries, whose elements relocs points to.
  std::vector<zel_reloc_entry> entries(70000, zel_reloc_entry{&syms[0], 0, 0, dir32});
  std::vector<zel_reloc_entry*> relocs;
  for (zel_reloc_entry& e : entries) relocs.push_back(&e);
  zel_set_reloc(output, text, relocs.data(), 70000);
  ASSERT_TRUE(finish(output));
  std::string bytes = read_file(path);
  EXPECT_EQ(get16(bytes, 152 + 32), 0xffffu);
  EXPECT_TRUE(get32(bytes, 152 + 36) & 0x1000000);
  uint32_t relptr = get32(bytes, 152 + 24);
  // The 16-bit field cannot hold 70000, so an extra first record carries the count in its address
  // field, and that count includes the record itself. Records are 10 bytes, which puts the symbol
  // table at relptr + 700010.
  EXPECT_EQ(get32(bytes, relptr), 70001u);
  EXPECT_EQ(get32(bytes, 140), relptr + 70001 * 10);
  ZelPtr back(open_object(path));
  ASSERT_NE(back, nullptr);
  std::vector<zel_reloc_entry*> read;
  // The reader takes the extra record off again and reports just the real relocations.
  EXPECT_EQ(read_relocs(back.get(), back.get()->sections, &read), 70000);
}

// A section header holds 16 bits of line-number count: more is reported, the field says
// 0xffff and the header counts as not written; 0xffff relocations take the overflow
// characteristic instead.
TEST(CoffWriteLines, CountsAboveSixteenBits) {
  ScratchDir dir;
  std::string path = dir.file("out.obj");
  zel* output = new_output(path);
  ASSERT_NE(output, nullptr);
  // The header routine is called directly with made-up counts, so no line-number or relocation
  // records have to exist.
  const coff_backend_record* backend = coff_backend(output);
  struct Case {
    uint32_t lines, relocs;
    bool written;
    uint32_t line_field, reloc_field;
    bool overflow_flag;
  };
  // The limits differ by one. 0xffff lines still fit, but 0xffff relocations already need the
  // flag, since that value in the field is the overflow mark; 0xfffe is the largest plain count.
  const Case cases[] = {
      {0xffff, 0xfffe, true, 0xffff, 0xfffe, false},
      {0x10000, 0, false, 0xffff, 0, false},
      {0, 0xffff, true, 0, 0xffff, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.lines);
    coff_section_header header{};
    memcpy(header.s_name, ".data\0\0\0", 8);
    header.s_nlnno = c.lines;
    header.s_nreloc = c.relocs;
    std::string raw(40, '\0');
    Messages messages;
    // Clears what an earlier call may have left, so that the error checked below comes from this
    // case.
    zel_set_error(zel_error_none);
    EXPECT_EQ(backend->_zel_coff_swap_scnhdr_out(output, &header, raw.data()) != 0, c.written);
    EXPECT_EQ(get16(raw, 34), c.line_field);
    EXPECT_EQ(get16(raw, 32), c.reloc_field);
    EXPECT_EQ((get32(raw, 36) & 0x1000000) != 0, c.overflow_flag);
    if (c.written) {
      EXPECT_EQ(messages.joined(), "");
    } else {
      EXPECT_EQ(messages.joined(), path + ": line number overflow: 0x10000 > 0xffff\n");
      EXPECT_EQ(zel_get_error(), zel_error_file_truncated);
    }
  }
  zel_close_all_done(output);
}

TEST(CoffChecksum, ThreeBytes) {
  ScratchDir dir;
  std::string path = dir.write("three", std::string("\x01\x02\x03", 3));
  zel* file = zel_openr(path.c_str(), "efi-app-ia32");
  ASSERT_NE(file, nullptr);
  uint32_t bytes = 0;
  // The sum runs over little-endian 16-bit words, with the odd last byte taken as a low byte:
  // 0x0201 + 0x0003 = 0x0204. The length comes back separately and is not added in.
  EXPECT_EQ(coff_compute_checksum(file, &bytes), 0x0204u);
  EXPECT_EQ(bytes, 3u);
  zel_close(file);
}

TEST(CoffPostscript, DirectoriesFromLinkSymbols) {
  struct Case {
    std::vector<std::pair<const char*, zel_vma>> symbols;
    bool ok;
    std::vector<std::string> messages;
    pe_data_directory dir1, dir9, dir12;
  };
  // 7 marks a directory field the postscript left alone. With only .idata$2 the address of entry 1
  // is set but its size is not. In the full case the sizes are differences: 0x402028 - 0x402000 =
  // 0x28 for entry 1 and 0x402040 - 0x402030 = 0x10 for entry 12. The TLS entry has a fixed size
  // of 24 bytes.
  const Case cases[] = {
      {{}, true, {}, {7, 7}, {7, 7}, {7, 7}},
      {{{".idata$2", 0x402000}}, false,
       {"FILE: unable to fill in DataDictionary[1] because .idata$4 is missing",
        "FILE: unable to fill in DataDictionary[12] because .idata$5 is missing",
        "FILE: unable to fill in DataDictionary[PE_IMPORT_ADDRESS_TABLE (12)] because .idata$6 is missing"},
       {0x2000, 7}, {7, 7}, {7, 7}},
      {{{".idata$2", 0x402000}, {".idata$4", 0x402028}, {".idata$5", 0x402030}, {".idata$6", 0x402040}},
       true, {}, {0x2000, 0x28}, {7, 7}, {0x2030, 0x10}},
      {{{"__tls_used", 0x403000}}, true, {}, {7, 7}, {0x3000, 24}, {7, 7}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.symbols.size());
    ScratchDir dir;
    zel* output = new_output(dir.file("out.efi"));
    ASSERT_NE(output, nullptr);
    // The section sits at address 0, so a symbol's value is also its full address; less the image
    // base, 0x402000 becomes 0x2000.
    zel_section* sec = add_section(output, ".data", kData, 0, 0x100);
    pe_opt_header* a = &pe_data(output)->pe_opthdr;
    a->ImageBase = 0x400000;
    for (int i : {1, 9, 12}) a->DataDirectory[i] = {7, 7};
    zel_link_info info{};
    info.hash = _zel_generic_link_hash_table_create(output);
    ASSERT_NE(info.hash, nullptr);
    for (const auto& [name, address] : c.symbols) {
      // The lookup creates the missing entry, and the lines below make it a defined symbol by
      // hand, as if a link had resolved it.
      zel_link_hash_entry* h = zel_link_hash_lookup(info.hash, name, true, true, false);
      h->type = zel_link_entry_defined;
      h->u.def.section = sec;
      h->u.def.value = address;
    }
    Messages messages;
    EXPECT_EQ(coff_backend(output)->_zel_coff_final_link_postscript(output, &info), c.ok);
    EXPECT_EQ(messages.all(), c.messages);
    EXPECT_EQ(a->DataDirectory[1].VirtualAddress, c.dir1.VirtualAddress);
    EXPECT_EQ(a->DataDirectory[1].Size, c.dir1.Size);
    EXPECT_EQ(a->DataDirectory[9].VirtualAddress, c.dir9.VirtualAddress);
    EXPECT_EQ(a->DataDirectory[9].Size, c.dir9.Size);
    EXPECT_EQ(a->DataDirectory[12].VirtualAddress, c.dir12.VirtualAddress);
    EXPECT_EQ(a->DataDirectory[12].Size, c.dir12.Size);
    // The table was created for this output, so it is released while the output is still open.
    _zel_generic_link_hash_table_free(info.hash);
    zel_close(output);
  }
}

}  // namespace
