// a.out files of each magic made around llvm-mc's code: the layout by the position rules,
// file flags, machine types, symbols by the type table, relocations by both howto tables,
// the stabs nearest line, damaged headers and tables, and the utilities reading them,
// alone and as members of a BSD archive.
#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "tests/harness/harness.h"
#include "tests/zel_aout/aout_builder.h"
#include "zel/aout/aout.h"
#include "zel/aout/vectors.h"

using namespace aout_test;
using ixo::test::ScratchDir;

namespace {

// Deleter for ZelPtr. unique_ptr calls it only for a non-null pointer, so a failed open needs no
// check here, and a return from a failed ASSERT still closes the file.
struct ZelCloser {
  void operator()(zel* file) const { zel_close(file); }
};
using ZelPtr = std::unique_ptr<zel, ZelCloser>;

// Gives an owning handle only when the path opens and is recognised as an object. Both failures
// come back as null, with the reason left in zel_get_error() for the test's message.
ZelPtr open_object(const std::string& path) {
  zel* file = zel_openr(path.c_str(), nullptr);
  if (file == nullptr) return nullptr;
  if (!zel_check_format(file, zel_object)) {
    // The error is read before zel_close and put back after it, because closing is a library call
    // of its own and could replace the reason the format check failed.
    zel_error_type e = zel_get_error();
    zel_close(file);
    zel_set_error(e);
    return nullptr;
  }
  return ZelPtr(file);
}

// The text that llvm-mc made for text.s.
std::string llvm_mc_text() {
  ZelPtr elf = open_object(ixo::test::fixture_path("aout_text.o"));
  // EXPECT is used because gtest's ASSERT macros need a function that returns void. The null case
  // therefore returns an empty string by hand.
  EXPECT_NE(elf, nullptr);
  if (elf == nullptr) return "";
  zel_section* s = zel_get_section_by_name(elf.get(), ".text");
  std::string bytes(s->size, '\0');
  EXPECT_TRUE(zel_get_section_contents(elf.get(), s, bytes.data(), 0, s->size));
  return bytes;
}

// Returns the symbols in file order followed by the terminating null, so size() is the symbol
// count plus one. An empty vector, without even the null, means that one of the two calls failed.
std::vector<zel_symbol*> symbols_of(zel* file) {
  long n = zel_get_symtab_upper_bound(file);
  if (n < 0) return {};
  // The upper bound is in bytes and already has room for the terminator, hence the division by the
  // pointer size.
  std::vector<zel_symbol*> syms(static_cast<size_t>(n) / sizeof(zel_symbol*));
  long c = zel_canonicalize_symtab(file, syms.data());
  if (c < 0) return {};
  // The count c leaves out the terminating null, so one more slot is kept. 18 symbols give a
  // vector of 19.
  syms.resize(static_cast<size_t>(c) + 1);
  return syms;
}

// One of the utilities, run in the scratch directory.
ixo::test::RunResult run_in(const ScratchDir& dir, const char* tool, std::vector<std::string> args) {
  ixo::test::RunSpec spec;
  spec.program = ixo::test::program_path(tool);
  spec.argv0 = tool;
  spec.args = std::move(args);
  // With the scratch directory as working directory, tests can pass bare names such as "q.out",
  // and those same bare names then appear in the output they compare.
  spec.cwd = dir.path();
  return ixo::test::run(spec);
}

// Builds the image, writes it as a.out and opens it. Member order matters: path needs dir and file
// needs path during construction, and destruction runs backwards, so the file is closed before dir
// goes. A refused image leaves file null, which tests check through get().
struct Built {
  ScratchDir dir;
  std::string path;
  ZelPtr file;
  explicit Built(const File& f) : path(dir.write("a.out", f.build())), file(open_object(path)) {}
  zel* get() const { return file.get(); }
};

// .text, .data, .bss of the file, in that order.
std::vector<zel_section*> sections(zel* file) {
  // Follows the file's linked list, so an index is a position in that list. The tests rely on
  // s[0], s[1] and s[2] being text, data and bss.
  std::vector<zel_section*> out;
  for (zel_section* s = file->sections; s != nullptr; s = s->next) out.push_back(s);
  return out;
}

// Builds one image per row and checks addresses, file positions and flags against it. Data follows
// text directly in the file in each row, but not always in memory: with 0x20 bytes of text, OMAGIC
// puts data at address 0x20 and NMAGIC at 0x1000, while both have it at file position 0x40.
TEST(AoutLayout, EachMagic) {
  std::string text = llvm_mc_text();
  ASSERT_FALSE(text.empty());
  // The first two numbers after the magic are inputs to the builder; the fields from text_vma on
  // are what the reader must work out. The two ZMAGIC rows differ only in entry and text size, yet
  // their text starts at file position 32 in one and 1024 in the other.
  struct Case {
    const char* name;
    uint32_t magic, entry, text_size;
    zel_vma text_vma;
    file_ptr text_pos;
    zel_size_type text_len;
    zel_vma data_vma;
    file_ptr data_pos;
    uint32_t flags;  // of WP_TEXT, D_PAGED, EXEC_P
  };
  // Text bytes: 0x1000 in QMAGIC (a_text counts the header), 0x20 otherwise.
  const Case cases[] = {
      {"QMAGIC", 0314, 0x1020, 0x1000 - 32, 0x1020, 32, 0x1000 - 32, 0x2000, 0x1000, WP_TEXT | D_PAGED | EXEC_P},
      {"ZMAGIC header in text", 0413, 0x1020, 0x1000 - 32, 32, 32, 0x1000 - 32, 0x1000, 0x1000,
       WP_TEXT | D_PAGED | EXEC_P},
      {"ZMAGIC", 0413, 0x1010, 0x1000, 0, 1024, 0x1000, 0x1000, 1024 + 0x1000, WP_TEXT | D_PAGED | EXEC_P},
      {"OMAGIC", 0407, 0, 0x20, 0, 32, 0x20, 0x20, 32 + 0x20, EXEC_P},
      {"NMAGIC", 0410, 0, 0x20, 0, 32, 0x20, 0x1000, 32 + 0x20, WP_TEXT | EXEC_P},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    File f;
    f.magic = c.magic;
    f.entry = c.entry;
    f.text = text;
    // Resizing keeps the front of the llvm-mc code and fills the rest with one-byte x86 NOPs, so
    // the first four bytes can still be compared with the fixture's.
    f.text.resize(c.text_size, '\x90');
    f.data = std::string(16, '\x11');
    f.bss = 0x40;
    Built b(f);
    ASSERT_NE(b.get(), nullptr) << zel_errmsg(zel_get_error());
    EXPECT_STREQ(b.get()->target->name, "a.out-i386-linux");
    std::vector<zel_section*> s = sections(b.get());
    ASSERT_EQ(s.size(), 3u);
    EXPECT_STREQ(s[0]->name, ".text");
    EXPECT_EQ(s[0]->vma, c.text_vma);
    EXPECT_EQ(s[0]->contents_position, c.text_pos);
    EXPECT_EQ(s[0]->size, c.text_len);
    EXPECT_EQ(s[1]->vma, c.data_vma);
    EXPECT_EQ(s[1]->contents_position, c.data_pos);
    // The bss has no bytes in the file and its address follows the 16 data bytes, for example
    // 0x2010 in the QMAGIC row.
    EXPECT_EQ(s[2]->vma, c.data_vma + 16);
    EXPECT_EQ(s[2]->size, 0x40u);
    // Masked to the three flags that depend on the magic, so other flags the reader sets do not
    // matter here.
    EXPECT_EQ(b.get()->flags & (WP_TEXT | D_PAGED | EXEC_P), c.flags);
    EXPECT_EQ(b.get()->start_address, c.entry);
    // The text reads back as written.
    std::string got(4, '\0');
    // Offset 0 is relative to the section. In the plain ZMAGIC row it means file position 1024, so
    // a wrong contents_position would return other bytes.
    ASSERT_TRUE(zel_get_section_contents(b.get(), s[0], got.data(), 0, 4));
    EXPECT_EQ(got, text.substr(0, 4));
  }
  // 0415 and other machines are not this format.
  for (auto [magic, machine] : {std::pair{0415u, 100u}, std::pair{0407u, 62u}}) {
    // Each pair has one bad part: 0415 comes with the i386 machine number 100, and the good magic
    // 0407 comes with machine 62. A refusal therefore points to a single cause.
    File f;
    f.magic = magic;
    f.machine = machine;
    f.text = text;
    Built b(f);
    EXPECT_EQ(b.get(), nullptr);
  }
}

// Gives one symbol or more for each kind of type byte and checks the section, flags and value it
// turns into. Values in the image are absolute addresses, while those read back are relative to
// the section: _table is stored as data + 4 and read as 4.
TEST(AoutSymbols, TypeTable) {
  File f;
  f.text = llvm_mc_text();
  f.data = std::string(8, '\0');
  f.bss = 16;
  // The data starts at the text's size (OMAGIC), the bss after it.
  zel_vma data = static_cast<zel_vma>(f.text.size()), bss = data + 8;
  // Each row is name, type and value. The lowest bit of the type marks an external symbol, as in
  // 0x05 against 0x04. Type 0x01 is split by value: 12 makes a common symbol of that size, 0 an
  // undefined one. The indirect (0x0b) and warning (0x1e) entries are each followed by the symbol
  // they refer to, which is still returned as an entry of its own.
  f.symbols = {
      {"_start", 0x05, 0},
      {"helper", 0x04, 5},
      {"_table", 0x07, data + 4},
      {"_buf", 0x09, bss},
      {"_common", 0x01, 12},
      {"_undef", 0x01, 0},
      {"_abs", 0x03, 0x1234},
      {"_alias", 0x0b, 0},
      {"_start", 0x01, 0},
      {"warning text", 0x1e, 0},
      {"_undef", 0x01, 0},
      {"_weaku", 0x0d, 0},
      {"_weaka", 0x0e, 7},
      {"_weakt", 0x0f, 3},
      {"_weakd", 0x10, data},
      {"_weakb", 0x11, bss + 4},
      {"_sett", 0x16, 9},
      {"src.c", 0x64, 0},  // N_SO
  };
  Built b(f);
  ASSERT_NE(b.get(), nullptr);
  std::vector<zel_symbol*> syms = symbols_of(b.get());
  // One more than was written, for the terminating null that symbols_of keeps.
  ASSERT_EQ(syms.size(), f.symbols.size() + 1);
  std::vector<zel_section*> s = sections(b.get());
  struct Expect {
    zel_section* section;
    uint32_t flags;
    zel_vma value;
  };
  // Rows run parallel to f.symbols, so a symbol added there needs its row at the same place here.
  // The common, undefined, absolute and indirect sections are shared library objects and are
  // compared by address.
  const Expect expected[] = {
      {s[0], SYM_GLOBAL, 0},
      {s[0], SYM_LOCAL, 5},
      {s[1], SYM_GLOBAL, 4},
      {s[2], SYM_GLOBAL, 0},
      {&zel_com_section, SYM_GLOBAL, 12},
      {&zel_und_section, 0, 0},
      {&zel_abs_section, SYM_GLOBAL, 0x1234},
      {&zel_ind_section, SYM_INDIRECT | SYM_DEBUGGING | SYM_GLOBAL, 0},
      {&zel_und_section, 0, 0},
      {&zel_abs_section, SYM_WARNING | SYM_DEBUGGING, 0},
      {&zel_und_section, 0, 0},
      {&zel_und_section, SYM_WEAK, 0},
      {&zel_abs_section, SYM_WEAK, 7},
      {s[0], SYM_WEAK, 3},
      {s[1], SYM_WEAK, 0},
      {s[2], SYM_WEAK, 4},
      {s[0], SYM_CONSTRUCTOR, 9},
      {s[0], SYM_DEBUGGING, 0},
  };
  for (size_t i = 0; i < f.symbols.size(); ++i) {
    SCOPED_TRACE(f.symbols[i].name);
    EXPECT_STREQ(syms[i]->name, f.symbols[i].name.c_str());
    EXPECT_EQ(syms[i]->section, expected[i].section);
    EXPECT_EQ(syms[i]->flags, expected[i].flags);
    EXPECT_EQ(syms[i]->value, expected[i].value);
  }
  // Stabs describe themselves.
  struct zel_symbol_info info;
  // Index 17 is the last entry, src.c. Its type 0x64 is a stab, which is reported with the class
  // letter '-' and the stab's name in place of an ordinary letter.
  zel_get_symbol_info(b.get(), syms[17], &info);
  EXPECT_EQ(info.type, '-');
  EXPECT_STREQ(info.stab_name, "SO");
}

// Covers the compact records, where one byte holds all the flags: bit 0 is pc-relative, bits 1 and
// 2 the length as a power of two, bit 3 external, bit 4 base-relative. So 0x0d is external, 2 to
// the power 2 = 4 bytes, pc-relative.
TEST(AoutRelocs, StandardRecords) {
  File f;
  f.text = llvm_mc_text();
  f.data = std::string(8, '\0');
  f.symbols = {{"_start", 0x05, 0}, {"counter", 0x01, 0}};
  // Each row is address, index and flag byte. Without the external bit the index is a section's
  // type code, so 6 means data, just as type 0x07 without its external bit does in a symbol.
  f.text_relocs = {
      {1, 1, 0x0d},   // external, pc-relative, 32 bits: DISP32 against counter
      {6, 1, 0x0c},   // external, 32 bits
      {11, 6, 0x04},  // against the data section
      {0, 0, 0x0a},   // external, 16 bits, against symbol 0
      {2, 1, 0x14},   // base-relative without the external bit: still symbol 1
      {3, 99, 0x0c},  // external index past the symbols: absolute
  };
  Built b(f);
  ASSERT_NE(b.get(), nullptr);
  std::vector<zel_symbol*> syms = symbols_of(b.get());
  std::vector<zel_section*> s = sections(b.get());
  long n = zel_get_reloc_upper_bound(b.get(), s[0]);
  // Six records and one slot for the terminating null, at four bytes a pointer.
  ASSERT_EQ(n, 7 * 4);
  std::vector<zel_reloc_entry*> rel(7);
  ASSERT_EQ(zel_canonicalize_reloc(b.get(), s[0], rel.data(), syms.data()), 6);
  struct Expect {
    const char* howto;
    const char* symbol;
    int32_t addend;
  };
  // An external record gets addend 0. A record against a section gets minus that section's
  // address, which cancels the absolute address already held in the contents. If the text were
  // 0x20 bytes long, .data would start at 0x20 and the addend would be -0x20.
  const Expect expected[] = {{"DISP32", "counter", 0},  {"32", "counter", 0},
                             {"32", ".data", -static_cast<int32_t>(s[1]->vma)},
                             {"16", "_start", 0},       {"BASE32", "counter", 0},
                             {"32", "*ABS*", 0}};
  for (int i = 0; i < 6; ++i) {
    SCOPED_TRACE(i);
    ASSERT_NE(rel[i]->howto, nullptr);
    EXPECT_STREQ(rel[i]->howto->name, expected[i].howto);
    EXPECT_STREQ((*rel[i]->symbol_slot)->name, expected[i].symbol);
    EXPECT_EQ(static_cast<int32_t>(rel[i]->addend), expected[i].addend);
  }
  // A section without relocations still needs the slot for the null, so the bound is 4 and not 0.
  EXPECT_EQ(zel_get_reloc_upper_bound(b.get(), s[2]), 4);
  // The lookup by name ignores case, since the table spells it "DISP32". Comparing pointers shows
  // that both lookups return the very entry the reader attached to the record.
  EXPECT_EQ(zel_reloc_name_lookup(b.get(), "disp32"), rel[0]->howto);
  EXPECT_EQ(zel_reloc_type_lookup(b.get(), ZEL_RELOC_32_PCREL), rel[0]->howto);
}

// The 12-byte records of the vectors that use them (SPARC and MIPS machines), read by the
// shared code: type in the top five bits of byte 7, the external bit in its lowest, and a
// 32-bit addend after.
TEST(AoutRelocs, ExtendedRecords) {
  // Packs one record: four address bytes, three index bytes with the lowest first, the type byte
  // and four addend bytes. Type 5 with the external bit gives 5 * 8 + 1 = 0x29. A type must be
  // below 32 to fit in its five bits.
  auto record = [](uint32_t address, uint32_t index, unsigned type, bool external, uint32_t addend) {
    std::string r = word(address);
    r += static_cast<char>(index);
    r += static_cast<char>(index >> 8);
    r += static_cast<char>(index >> 16);
    r += static_cast<char>((type << 3) | (external ? 1 : 0));
    return r + word(addend);
  };
  File f;
  f.text = llvm_mc_text();
  f.data = std::string(8, '\0');
  f.symbols = {{"_start", 0x05, 0}, {"counter", 0x01, 0}};
  f.raw_text_relocs = record(1, 1, 5, true, 0) +        // DISP32 against counter
                      record(6, 1, 2, true, 0x10) +     // 32 against counter + 0x10
                      record(11, 6, 2, false, 0x20) +   // 32 against the data section
                      record(2, 0, 14, false, 4) +      // BASE10: always against a symbol
                      record(3, 99, 2, true, 8) +       // external index past the symbols: absolute
                      record(4, 1, 27, true, 0);        // a type past the table
  Built b(f);
  ASSERT_NE(b.get(), nullptr);
  zel* file = b.get();
  // Set before any relocation is read, because the i386 image would otherwise be taken to hold the
  // short records. The raw area is 72 bytes, which is six records of 12.
  adata(file)->reloc_entry_size = RELOC_EXT_SIZE;
  std::vector<zel_symbol*> syms = symbols_of(file);
  std::vector<zel_section*> s = sections(file);
  std::vector<zel_reloc_entry*> rel(8);
  ASSERT_EQ(zel_canonicalize_reloc(file, s[0], rel.data(), syms.data()), 6);
  struct Expect {
    const char* howto;
    const char* symbol;
    int32_t addend;
  };
  // Holds five rows for six records, as the last one has no howto to name and is checked after the
  // loop. The addend in a record is used as it stands for a symbol, but has the section's address
  // taken off for a section: 0x20 minus the start of .data.
  const Expect expected[] = {{"DISP32", "counter", 0},
                             {"32", "counter", 0x10},
                             {"32", ".data", 0x20 - static_cast<int32_t>(s[1]->vma)},
                             {"BASE10", "_start", 4},
                             {"32", "*ABS*", 8}};
  for (int i = 0; i < 5; ++i) {
    SCOPED_TRACE(i);
    ASSERT_NE(rel[i]->howto, nullptr);
    EXPECT_STREQ(rel[i]->howto->name, expected[i].howto);
    EXPECT_EQ(rel[i]->address, static_cast<zel_size_type>(i == 0 ? 1 : i == 1 ? 6 : i == 2 ? 11 : i == 3 ? 2 : 3));
    EXPECT_STREQ((*rel[i]->symbol_slot)->name, expected[i].symbol);
    EXPECT_EQ(static_cast<int32_t>(rel[i]->addend), expected[i].addend);
  }
  // A type past the table does not fail the whole read. The record is still counted and only its
  // howto is null, so code that walks relocations must check for that.
  EXPECT_EQ(rel[5]->howto, nullptr);
  EXPECT_STREQ(aout_ext_howto(18)->name, "PC22");
  EXPECT_EQ(aout_ext_howto(27), nullptr);
}

// The machine-type byte the writer stores for each architecture it knows.
TEST(AoutHeader, MachineTypes) {
  // The unknown flag is needed because 0 is also a valid answer: m88k with machine 7 gives 0 and
  // is known, while i386 with machine 2 gives 0 and is not.
  struct Case {
    zel_architecture arch;
    unsigned long machine;
    unsigned type;
    bool unknown;
  } cases[] = {
      {zel_arch_i386, 0, 100, false}, {zel_arch_i386, 2, 0, true},   {zel_arch_m68k, 4, 2, false},
      {zel_arch_m88k, 7, 0, false},   {zel_arch_sparc, 2, 131, false}, {zel_arch_mips, 4000, 152, false},
      {zel_arch_arm, 0, 103, false},  {zel_arch_ns32k, 32032, 64, false}, {zel_arch_cris, 255, 255, false},
      {zel_arch_s390, 0, 0, true},
  };
  for (const Case& c : cases) {
    bool unknown = false;
    EXPECT_EQ(aout_32_machine_type(c.arch, c.machine, &unknown), c.type) << c.arch << " " << c.machine;
    EXPECT_EQ(unknown, c.unknown) << c.arch << " " << c.machine;
  }
}

TEST(AoutLines, StabsThroughVexil) {
  File f;
  f.text = llvm_mc_text();
  f.text.resize(0x40, '\x90');
  // The fourth number is the descriptor, which holds the line. The directory and file stabs are
  // joined into /src/prog.c. The function's name is taken up to the colon and given the leading
  // underscore, so main:F1 becomes _main.
  f.symbols = {
      {"/src/", 0x64, 0},     // N_SO directory
      {"prog.c", 0x64, 0},    // N_SO file
      {"main:F1", 0x24, 0},   // N_FUN
      {"", 0x44, 0, 3},       // N_SLINE line 3 at 0
      {"", 0x44, 0x10, 5},    // line 5 at 0x10
      {"", 0x44, 0x20, 0xffff},
      {"_main", 0x05, 0},
  };
  Built b(f);
  ASSERT_NE(b.get(), nullptr);
  std::vector<zel_symbol*> syms = symbols_of(b.get());
  const char* file = nullptr;
  const char* function = nullptr;
  unsigned line = 0;
  ASSERT_TRUE(zel_find_nearest_line(b.get(), b.get()->sections, syms.data(), 0x24, &file, &function, &line));
  EXPECT_STREQ(file, "/src/prog.c");
  EXPECT_STREQ(function, "_main");
  // The descriptor is a signed 16-bit number, so 0xffff arrives as -1 in the unsigned line and is
  // cast back for the comparison.
  EXPECT_EQ(static_cast<int>(line), -1);

  ixo::test::RunSpec spec;
  spec.program = ixo::test::program_path("vexil");
  spec.argv0 = "vexil";
  // The full path is passed because this run sets no working directory. With -f, each address
  // gives two lines of output, the function and then file:line.
  spec.args = {"-f", "-e", b.path, "0x4", "0x12"};
  ixo::test::RunResult r = ixo::test::run(spec);
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, "_main\n/src/prog.c:3\n_main\n/src/prog.c:5\n");

  // A function stab with an empty name, in a file without a directory: the name is only
  // the leading character.
  File bare;
  bare.text = llvm_mc_text();
  bare.text.resize(0x40, '\x90');
  bare.symbols = {{"/prog.c", 0x64, 0}, {"", 0x24, 0}, {"", 0x44, 0, 3}, {"", 0x44, 0x20, 0xffff}};
  Built unnamed(bare);
  ASSERT_NE(unnamed.get(), nullptr);
  // The symbols belong to an open file, so they are fetched again for each new image. file,
  // function and line are reused and must be overwritten by the next lookup.
  syms = symbols_of(unnamed.get());
  ASSERT_TRUE(zel_find_nearest_line(unnamed.get(), unnamed.get()->sections, syms.data(), 0x4, &file, &function, &line));
  EXPECT_STREQ(file, "/prog.c");
  EXPECT_STREQ(function, "_");

  // A directory and a file stab whose names are both empty, as a cut string table leaves
  // them: the joined name is empty, for the library and for ovik's line listing.
  File cut;
  cut.text = llvm_mc_text();
  cut.text.resize(0x40, '\x90');
  cut.symbols = {{"", 0x64, 0}, {"", 0x64, 0}, {"", 0x44, 0, 3}, {"_main", 0x05, 0}};
  Built empty(cut);
  ASSERT_NE(empty.get(), nullptr);
  syms = symbols_of(empty.get());
  ASSERT_TRUE(zel_find_nearest_line(empty.get(), empty.get()->sections, syms.data(), 0x4, &file, &function, &line));
  EXPECT_STREQ(file, "");
  // Without a function stab the result is null, although _main is an ordinary symbol at address 0.
  // It also shows that the lookup clears the name left from the call before.
  EXPECT_EQ(function, nullptr);
  EXPECT_EQ(line, 3u);
  // The listing must finish normally with nothing on its error stream. As the file name is empty,
  // the line marker is only ":3".
  ixo::test::RunResult o = run_in(empty.dir, "ovik", {"-l", "-d", "-S", empty.path});
  EXPECT_EQ(o.status, 0);
  EXPECT_FALSE(o.signaled);
  EXPECT_EQ(o.err, "");
  EXPECT_NE(o.out.find(":3\n"), std::string::npos) << o.out;
}

// The header stays valid in each case, so the file must still be recognised as an object. The
// damage may only show once the symbols or relocations are asked for, and then as -1.
TEST(AoutMalformed, TablesThatDoNotFit) {
  struct Case {
    const char* name;
    void (*damage)(File&);
    bool recognised;
  };
  const Case cases[] = {
      {"string table size 0xffffffff", [](File& f) { f.string_table_size = 0xffffffff; }, true},
      {"string table size past the end", [](File& f) { f.string_table_size = 0x100000; }, true},
      {"string table size below 4", [](File& f) { f.string_table_size = 2; }, true},
      {"string offset outside the table", [](File& f) { f.symbols[0].string_offset = 0x7000; }, true},
      {"a_syms past the end", [](File& f) { f.a_syms = 12 * 100000; }, true},
      // Only whole records are read, and the string table's size is looked for after the
      // odd bytes, inside the second record, where it cannot be right.
      {"a_syms not a multiple of 12", [](File& f) { f.a_syms = 12 + 5; }, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    File f;
    f.text = llvm_mc_text();
    f.symbols = {{"_start", 0x05, 0}, {"counter", 0x01, 0}};
    // The change has to be made before Built, which writes the image to disk straight away. The
    // lambdas capture nothing, so they convert to the plain function pointer in Case.
    c.damage(f);
    Built b(f);
    ASSERT_EQ(b.get() != nullptr, c.recognised);
    // Called directly and not through symbols_of, which would turn the failure into an empty
    // vector. -1 is distinct from the bound of a file without symbols, which cannot be negative.
    EXPECT_EQ(zel_get_symtab_upper_bound(b.get()), -1);
  }
  // Relocation areas past the end of the file.
  File f;
  f.text = llvm_mc_text();
  f.symbols = {{"_start", 0x05, 0}};
  // A whole number of 8-byte records, 8 MiB in all, so the size is refused for running past the
  // end of the file and not for a partial record.
  f.a_trsize = 8 * 0x100000;
  Built b(f);
  ASSERT_NE(b.get(), nullptr);
  EXPECT_EQ(zel_get_reloc_upper_bound(b.get(), b.get()->sections), -1);
}

// Runs four utilities on one paged image and compares their output. The text is 0x1000 - 32 bytes
// so that header and text fill the first page of the file: data then starts at file position
// 0x1000 and, with text at 0x1020, at address 0x2000.
TEST(AoutPrograms, UtilitiesReadAQmagicFile) {
  File f;
  f.magic = 0314;
  f.entry = 0x1020;
  f.text = llvm_mc_text();
  f.text.resize(0x1000 - 32, '\x90');
  f.data = "a string in data";
  f.data.resize(0x20, '\0');
  f.symbols = {{"_start", 0x05, 0x1020}, {"_table", 0x07, 0x2004}, {"_ext", 0x01, 0}};
  // Index 2 is _ext, so ovik -r must print that name at offset 6. This record is also why
  // HAS_RELOC and the section's RELOC flag appear in the expected text.
  f.text_relocs = {{6, 2, 0x0c}};
  ScratchDir dir;
  std::string path = dir.write("q.out", f.build());
  auto run = [&](const char* tool, std::vector<std::string> args) { return run_in(dir, tool, std::move(args)); };
  ixo::test::RunResult o = run("ovik", {"-f", "-h", "-t", "-r", "q.out"});
  EXPECT_EQ(o.status, 0) << o.err;
  // Compared as a whole, so column widths and blank lines count too. In the symbol rows, the
  // number just before the name is the raw type byte given above: 05, 07 and 01.
  EXPECT_EQ(o.out,
            "\nq.out:     file format a.out-i386-linux\n"
            "architecture: i386, flags 0x000001bf:\n"
            "HAS_RELOC, EXEC_P, HAS_LINENO, HAS_DEBUG, HAS_SYMS, HAS_LOCALS, WP_TEXT, D_PAGED\n"
            "start address 0x00001020\n"
            "\nSections:\n"
            "Idx Name          Size      VMA       LMA       File off  Algn\n"
            "  0 .text         00000fe0  00001020  00001020  00000020  2**3\n"
            "                  CONTENTS, ALLOC, LOAD, RELOC, CODE\n"
            "  1 .data         00000020  00002000  00002000  00001000  2**3\n"
            "                  CONTENTS, ALLOC, LOAD, DATA\n"
            "  2 .bss          00000000  00002020  00002020  00000000  2**3\n"
            "                  ALLOC\n"
            "SYMBOL TABLE:\n"
            "00001020 g       .text 0000 00 05 _start\n"
            "00002004 g       .data 0000 00 07 _table\n"
            "00000000         *UND* 0000 00 01 _ext\n"
            "\n\n"
            "RELOCATION RECORDS FOR [.text]:\n"
            "OFFSET   TYPE              VALUE \n"
            "00000006 32                _ext\n\n\n");
  // tesko sorts by name, so _ext comes first although it was written last.
  ixo::test::RunResult t = run("tesko", {"q.out"});
  EXPECT_EQ(t.out, "         U _ext\n00001020 T _start\n00002004 D _table\n");
  // The total is text plus data plus bss: 4064 + 32 + 0 = 4096, which is 1000 in hex.
  ixo::test::RunResult s = run("size", {"q.out"});
  EXPECT_EQ(s.out, "   text\t   data\t    bss\t    dec\t    hex\tfilename\n"
                   "   4064\t     32\t      0\t   4096\t   1000\tq.out\n");
  // Searched for and not compared whole, since the code bytes could also contain printable runs.
  ixo::test::RunResult st = run("strings", {"q.out"});
  EXPECT_NE(st.out.find("a string in data\n"), std::string::npos) << st.out;
}

// ovik, size and tesko on the other magics: the layout and file flags each one gives.
TEST(AoutPrograms, UtilitiesReadEveryMagic) {
  // The same image shape for the remaining magics, with 16 data bytes and 0x40 of bss. The size
  // rows follow from that: 4096 + 16 + 64 = 4176, or 0x1050. No relocations are written, so
  // HAS_RELOC is absent from each flag line.
  struct Case {
    const char* name;
    uint32_t magic, entry, text_size;
    const char* flags;     // ovik -f's flag line
    const char* text;  // ovik -h's rows for .text and .data
    const char* data;
    const char* size;      // size's row
  } cases[] = {
      {"ZMAGIC, header in the text", 0413, 0x1020, 0x1000 - 32, "EXEC_P, HAS_LINENO, HAS_DEBUG, HAS_SYMS, HAS_LOCALS, WP_TEXT, D_PAGED",
       "  0 .text         00000fe0  00000020  00000020  00000020  2**3\n",
       "  1 .data         00000010  00001000  00001000  00001000  2**3\n",
       "   4064\t     16\t     64\t   4144\t   1030\tm.out\n"},
      {"ZMAGIC", 0413, 0x1010, 0x1000, "EXEC_P, HAS_LINENO, HAS_DEBUG, HAS_SYMS, HAS_LOCALS, WP_TEXT, D_PAGED",
       "  0 .text         00001000  00000000  00000000  00000400  2**3\n",
       "  1 .data         00000010  00001000  00001000  00001400  2**3\n",
       "   4096\t     16\t     64\t   4176\t   1050\tm.out\n"},
      {"OMAGIC", 0407, 0, 0x20, "EXEC_P, HAS_LINENO, HAS_DEBUG, HAS_SYMS, HAS_LOCALS",
       "  0 .text         00000020  00000000  00000000  00000020  2**3\n",
       "  1 .data         00000010  00000020  00000020  00000040  2**3\n",
       "     32\t     16\t     64\t    112\t     70\tm.out\n"},
      {"NMAGIC", 0410, 0, 0x20, "EXEC_P, HAS_LINENO, HAS_DEBUG, HAS_SYMS, HAS_LOCALS, WP_TEXT",
       "  0 .text         00000020  00000000  00000000  00000020  2**3\n",
       "  1 .data         00000010  00001000  00001000  00000040  2**3\n",
       "     32\t     16\t     64\t    112\t     70\tm.out\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    File f;
    f.magic = c.magic;
    f.entry = c.entry;
    f.text = llvm_mc_text();
    f.text.resize(c.text_size, '\x90');
    f.data = std::string(16, '\x11');
    f.bss = 0x40;
    // _start is given the entry address, which in the ZMAGIC rows lies past the end of .text
    // (0x1020 against 0x1000). tesko must still print T and that same address, because the type
    // byte chooses the section, not the value.
    f.symbols = {{"_start", 0x05, c.entry}, {"_ext", 0x01, 0}};
    ScratchDir dir;
    dir.write("m.out", f.build());
    auto run = [&](const char* tool, std::vector<std::string> args) { return run_in(dir, tool, std::move(args)); };
    ixo::test::RunResult o = run("ovik", {"-f", "-h", "m.out"});
    EXPECT_EQ(o.status, 0) << o.err;
    // The newlines on both sides make this match the complete flag line, so a missing or extra
    // flag fails even though the rest of the output is not compared.
    EXPECT_NE(o.out.find(std::string("\n") + c.flags + "\n"), std::string::npos) << o.out;
    EXPECT_NE(o.out.find(c.text), std::string::npos) << o.out;
    EXPECT_NE(o.out.find(c.data), std::string::npos) << o.out;
    EXPECT_EQ(run("size", {"m.out"}).out,
              std::string("   text\t   data\t    bss\t    dec\t    hex\tfilename\n") + c.size);
    char start[32];
    snprintf(start, sizeof start, "%08x T _start\n", c.entry);
    EXPECT_EQ(run("tesko", {"m.out"}).out, std::string("         U _ext\n") + start);
  }
}

// An archive of a.out objects made by bundo: its symbol index names each member's
// definitions, and the listers walk the members.
TEST(AoutPrograms, ArchiveOfAoutMembers) {
  ScratchDir dir;
  auto object = [&](const char* name, const char* defined, const char* used) {
    File f;
    f.text = llvm_mc_text();
    f.symbols = {{defined, 0x05, 0}, {used, 0x01, 0}};
    dir.write(name, f.build());
  };
  // Each object defines the symbol that the other one uses. The index must therefore list _one and
  // _two once each, under the member that defines it, and leave out the undefined uses.
  object("one.o", "_one", "_two");
  object("two.o", "_two", "_one");
  auto run = [&](const char* tool, std::vector<std::string> args) { return run_in(dir, tool, std::move(args)); };
  ixo::test::RunResult a = run("bundo", {"rcs", "lib.a", "one.o", "two.o"});
  EXPECT_EQ(a.status, 0) << a.err;
  ixo::test::RunResult index = run("tesko", {"-s", "lib.a"});
  ixo::test::RunResult listed = run("tesko", {"-A", "lib.a"});
  ixo::test::RunResult dumped = run("ovik", {"-a", "-t", "lib.a"});
  // The BSD form: the index is the first member, "__.SYMDEF", of name and member offsets.
  EXPECT_EQ(dir.read("lib.a").substr(0, 24), "!<arch>\n__.SYMDEF       ");
  // Members keep the order in which they were added, while symbols are sorted within each member:
  // two.o was written with _two first but is listed with _one first.
  EXPECT_EQ(index.out,
            "\nArchive index:\n_one in one.o\n_two in two.o\n\n"
            "one.o:\n00000000 T _one\n         U _two\n\ntwo.o:\n         U _one\n00000000 T _two\n");
  EXPECT_EQ(listed.out,
            "lib.a:one.o:00000000 T _one\nlib.a:one.o:         U _two\n"
            "lib.a:two.o:         U _one\nlib.a:two.o:00000000 T _two\n");
  // The row for _two in .text can only come from two.o, so finding it shows that ovik read the
  // symbols of the second member and did not stop after the first.
  for (const char* member : {"\none.o:     file format a.out-i386-linux\n", "\ntwo.o:     file format a.out-i386-linux\n",
                             "00000000 g       .text 0000 00 05 _two\n"})
    EXPECT_NE(dumped.out.find(member), std::string::npos) << dumped.out;
}

}  // namespace
