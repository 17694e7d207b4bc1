// Sections (making, names, contents) and symbols (classes, printing, minisymbols), and the
// state a recogniser saves and restores.
#include <cstring>
#include <string>
#include <vector>

#include "zel/libzel/libzel.h"
#include "zel/tests/test_util.h"

namespace {

// The sections of `name` in the order a by-name search meets them.
std::vector<zel_section*> sections_named(zel* f, const char* name) {
  std::vector<zel_section*> walk;
  // The callback records each section and returns false, so the search does not stop at a match
  // but runs through the whole group of that name. Its own result is then null and is ignored.
  zel_get_section_by_name_if(
      f, name,
      [](zel*, zel_section* s, void* d) {
        static_cast<std::vector<zel_section*>*>(d)->push_back(s);
        return false;
      },
      &walk);
  return walk;
}

// A file set up by hand for writing, with no file on disk behind it. The tests change its
// direction and output state directly to reach the cases they need.
class Sections : public testing::Test {
 protected:
  void SetUp() override {
    file_ = _zel_new_zel();
    file_->target = zel_find_target("srec", nullptr);
    file_->direction = write_direction;
    file_->format = zel_object;
  }
  void TearDown() override { _zel_delete_zel(file_); }
  zel* file_;
};

TEST_F(Sections, SameNameSectionsKeepTheirOrder) {
  zel_section* a1 = zel_make_section_anyway(file_, ".a");
  zel_section* a2 = zel_make_section_anyway(file_, ".a");
  zel_section* a3 = zel_make_section_anyway(file_, ".a");
  // The index counts from 0 within the file. Ids are compared only with each other, since their
  // starting point depends on which sections were made earlier in the process.
  EXPECT_EQ(a1->index, 0);
  EXPECT_EQ(a2->index, 1);
  EXPECT_EQ(a3->id, a2->id + 1);
  EXPECT_EQ(zel_get_section_by_name(file_, ".a"), a1);
  // The first section made stays at the front, and later ones go in right behind it. After a1 and
  // a2, adding a3 therefore gives a1, a3, a2, so plain lookups keep finding a1.
  EXPECT_EQ(sections_named(file_, ".a"), (std::vector<zel_section*>{a1, a3, a2}));
  // Rejecting a1 shows that the search carries on within the group of that name, and the next
  // section it meets is a3, not a2.
  auto not_first = [](zel*, zel_section* s, void* d) { return s != d; };
  EXPECT_EQ(zel_get_section_by_name_if(file_, ".a", not_first, a1), a3);
  EXPECT_EQ(file_->section_count, 3u);
  EXPECT_EQ(a1->symbol->flags, SYM_SECTION_SYM);
  EXPECT_EQ(*a1->symbol_pointer, a1->symbol);
}

// A file's table is filled on its first lookup by name: sections of one name made before
// and after it, and a cleared list, are found as if the table had been filled all along.
TEST_F(Sections, TableFilledOnFirstLookup) {
  zel_section* a1 = zel_make_section_anyway(file_, ".a");
  zel_section* a2 = zel_make_section_anyway(file_, ".a");
  zel_section* stack = zel_make_section_anyway(file_, ".note.ABC-stack");
  // This is the first lookup by name, so it fills the table from the three sections already made.
  // It asks for a similar name that does not exist, which must not match the ".note.ABC-stack"
  // section.
  EXPECT_EQ(zel_get_section_by_name(file_, ".note.REZ-stack"), nullptr);
  // The old-way maker returns the existing section of that name instead of adding another.
  EXPECT_EQ(zel_make_section_old_way(file_, ".note.ABC-stack"), stack);
  // Made once the table is filled, a3 must still land between a1 and a2, as it would have in a
  // table filled from the start.
  zel_section* a3 = zel_make_section_anyway(file_, ".a");
  // This maker refuses a name already in use, so the count below is four: the three ".a" sections
  // and the stack note.
  EXPECT_EQ(zel_make_section_with_flags(file_, ".a", SEC_ALLOC), nullptr);
  EXPECT_EQ(sections_named(file_, ".a"), (std::vector<zel_section*>{a1, a3, a2}));
  EXPECT_EQ(file_->section_count, 4u);
  // Clearing must empty the name table along with the list. A leftover entry would make the lookup
  // return a section that is no longer in the file, and would make the next zel_make_section
  // refuse the name.
  zel_section_list_clear(file_);
  EXPECT_EQ(zel_get_section_by_name(file_, ".a"), nullptr);
  zel_section* b = zel_make_section(file_, ".a");
  EXPECT_EQ(zel_get_section_by_name(file_, ".a"), b);
}

TEST_F(Sections, MakersAndPseudoSections) {
  // The error is cleared first to show that refusing a reserved name returns null without setting
  // an error code.
  zel_set_error(zel_error_none);
  EXPECT_EQ(zel_make_section_with_flags(file_, "*UND*", SEC_ALLOC), nullptr);
  EXPECT_EQ(zel_get_error(), zel_error_none);
  // For a reserved name the old-way maker hands out the one shared global section. Nothing is
  // added to the file, so its section count stays 0.
  EXPECT_EQ(zel_make_section_old_way(file_, "*ABS*"), &zel_abs_section);
  EXPECT_EQ(file_->section_count, 0u);
  // The shared section keeps its own symbol.
  EXPECT_EQ(zel_abs_section.symbol->section, &zel_abs_section);
  zel_section* t = zel_make_section(file_, ".text");
  // The two makers differ on a name already in use: this one returns null, the old-way one returns
  // the existing section.
  EXPECT_EQ(zel_make_section(file_, ".text"), nullptr);
  EXPECT_EQ(zel_make_section_old_way(file_, ".text"), t);
  EXPECT_EQ(zel_com_section.id, 0);
  EXPECT_EQ(zel_ind_section.id, 3);
  EXPECT_TRUE(zel_is_com_section(&zel_com_section));
  // Setting the flag by hand puts the file in the state it has once output has started. From then
  // on, neither adding a section nor changing a size is allowed.
  file_->output_has_begun = true;
  EXPECT_EQ(zel_make_section_anyway(file_, ".late"), nullptr);
  EXPECT_EQ(zel_get_error(), zel_error_invalid_operation);
  EXPECT_FALSE(zel_set_section_size(file_, t, 4));
}

TEST_F(Sections, UniqueNamesAndTheListWalk) {
  zel_make_section(file_, ".text.3");
  // The search begins at the counter. Since ".text.3" is taken, it moves on to ".text.4" and
  // leaves the counter at 5, the number to try next time. The caller owns the returned string and
  // frees it.
  int counter = 3;
  char* name = zel_get_unique_section_name(file_, ".text", &counter);
  EXPECT_STREQ(name, ".text.4");
  EXPECT_EQ(counter, 5);
  free(name);
  // Without a counter the numbering starts at 1. The suffix is added even though no section is
  // called plain ".data" yet.
  name = zel_get_unique_section_name(file_, ".data", nullptr);
  EXPECT_STREQ(name, ".data.1");
  free(name);
  int count = 0;
  zel_map_over_sections(file_, [](zel*, zel_section*, void* c) { ++*static_cast<int*>(c); },
                        &count);
  // Asking for a unique name does not make a section, so ".text.3" is still the only one.
  EXPECT_EQ(count, 1);
  zel_section* data = zel_make_section(file_, ".data");
  data->size = 8;
  // The wanted size arrives through a void pointer and is read as a zel_size_type, so the
  // variables passed below must have exactly that type.
  auto has_size = [](zel*, zel_section* s, void* size) {
    return s->size == *static_cast<zel_size_type*>(size);
  };
  zel_size_type eight = 8, nine = 9;
  EXPECT_EQ(zel_sections_find_if(file_, has_size, &eight), data);
  EXPECT_EQ(zel_sections_find_if(file_, has_size, &nine), nullptr);
  zel_section_list_clear(file_);
  EXPECT_EQ(file_->sections, nullptr);
  EXPECT_EQ(zel_get_section_by_name(file_, ".text.3"), nullptr);
}

TEST_F(Sections, ContentsRanges) {
  zel_section* empty = zel_make_section_with_flags(file_, ".e", SEC_HAS_CONTENTS);
  char buf[100];
  // An empty section accepts a range of no bytes at offset 0, but offset 1 is already past its
  // end, even for a count of 0.
  EXPECT_TRUE(zel_get_section_contents(file_, empty, buf, 0, 0));
  EXPECT_FALSE(zel_get_section_contents(file_, empty, buf, 1, 0));
  EXPECT_EQ(zel_get_error(), zel_error_bad_value);

  zel_section* bss = zel_make_section_with_flags(file_, ".bss", SEC_ALLOC);
  bss->size = 8;
  // The buffer is filled with 'x' beforehand so that the zeros found afterwards must have been
  // written by the read. A section without contents reads as zeros but cannot be written.
  memset(buf, 'x', 8);
  EXPECT_TRUE(zel_get_section_contents(file_, bss, buf, 0, 8));
  EXPECT_EQ(std::string(buf, 8), std::string(8, '\0'));
  EXPECT_FALSE(zel_set_section_contents(file_, bss, buf, 0, 8));
  EXPECT_EQ(zel_get_error(), zel_error_no_section_contents);

  zel_section* mem = zel_make_section_with_flags(file_, ".m", SEC_HAS_CONTENTS | SEC_IN_MEMORY);
  static uint8_t contents[100];
  // Each byte holds its own index, so a value read back also tells which offset it came from.
  for (int i = 0; i < 100; ++i) contents[i] = static_cast<uint8_t>(i);
  mem->contents = contents;
  // The two sizes differ on purpose. Reads are bounded by the prior size of 100, so the byte at 99
  // is reachable, while writes are bounded by the current size of 80.
  mem->size = 80;
  mem->prior_size = 100;
  uint8_t* whole;
  ASSERT_TRUE(zel_malloc_and_get_section(file_, mem, &whole));
  EXPECT_EQ(whole[99], 99);
  free(whole);
  // Offsets near the top of the range must not wrap around.
  EXPECT_FALSE(zel_get_section_contents(file_, mem, buf, 0x7fffffffffffffffLL, 2));
  // 90 + 11 is 101, one byte past the 100 that can be read.
  EXPECT_FALSE(zel_get_section_contents(file_, mem, buf, 90, 11));
  EXPECT_FALSE(zel_get_section_contents(file_, mem, buf, -1, 2));

  // A bad range on a read file is reported as a bad range.
  file_->direction = read_direction;
  // 81 bytes exceed the writable 80, and that is reported even though the file is open for
  // reading. With a range that fits, the direction becomes the reason for the failure, so the
  // range must be checked first.
  EXPECT_FALSE(zel_set_section_contents(file_, mem, buf, 0, 81));
  EXPECT_EQ(zel_get_error(), zel_error_bad_value);
  EXPECT_FALSE(zel_set_section_contents(file_, mem, buf, 0, 8));
  EXPECT_EQ(zel_get_error(), zel_error_invalid_operation);
}

TEST(SymbolClasses, LettersBySectionAndFlags) {
  zel* f = _zel_new_zel();
  f->target = zel_find_target("srec", nullptr);
  // Makes sections with given names and flags. Well-known names and made-up ones are both used
  // because the letter can come from either the name or the flags.
  auto sec = [&](const char* name, uint32_t flags) {
    return zel_make_section_anyway_with_flags(f, name, flags);
  };
  zel_section* text = sec(".text", SEC_CODE | SEC_HAS_CONTENTS);
  zel_section* rodata = sec(".rodata.str1.1", SEC_DATA | SEC_READONLY | SEC_HAS_CONTENTS);
  zel_section* init_array = sec(".init_array", SEC_DATA | SEC_HAS_CONTENTS);
  zel_section* tbss = sec(".tbss", SEC_ALLOC | SEC_THREAD_LOCAL);
  zel_section* custom_ro = sec("my_ro", SEC_READONLY | SEC_HAS_CONTENTS);
  zel_section* custom_sdata = sec("sd", SEC_DATA | SEC_SMALL_DATA | SEC_HAS_CONTENTS);
  zel_section* custom_debug = sec("dbg", SEC_DEBUGGING | SEC_HAS_CONTENTS);
  // Lower case is for local symbols and upper case for global ones, with exceptions. A common,
  // undefined or indirect section settles the letter first, so a weak common symbol is still 'C'.
  // Weakness comes next and splits into object and other symbols. A symbol that is neither local
  // nor global gets '?', even in ".text".
  const struct {
    zel_section* section;
    uint32_t flags;
    char letter;
  } cases[] = {
      {text, SYM_GLOBAL, 'T'},
      {rodata, SYM_LOCAL, 'r'},
      {init_array, SYM_GLOBAL, 'T'},  // the ".init" prefix comes first
      {tbss, SYM_GLOBAL, 'B'},
      {custom_ro, SYM_LOCAL, 'n'},
      {custom_sdata, SYM_GLOBAL, 'G'},
      {custom_debug, SYM_LOCAL, 'N'},
      {&zel_und_section, SYM_WEAK | SYM_OBJECT, 'v'},
      {&zel_und_section, SYM_WEAK, 'w'},
      {&zel_und_section, 0, 'U'},
      {text, SYM_WEAK | SYM_FUNCTION, 'W'},
      {text, SYM_WEAK | SYM_OBJECT, 'V'},
      {&zel_com_section, SYM_WEAK, 'C'},
      {&zel_ind_section, 0, 'I'},
      {&zel_abs_section, SYM_GLOBAL, 'A'},
      {text, 0, '?'},
      {nullptr, SYM_GLOBAL, '?'},
  };
  for (const auto& c : cases) {
    // The members are given in order: owner, name, value, flags, section. The value is 0 because
    // it plays no part in the letter.
    zel_symbol s{f, "s", 0, c.flags, c.section, nullptr};
    EXPECT_EQ(zel_decode_symclass(&s), c.letter) << (c.section ? c.section->name : "none");
  }
  // Weak undefined symbols have lower-case letters. The upper-case 'W' belongs to a weak symbol
  // that is defined.
  EXPECT_TRUE(zel_is_undefined_symclass('v'));
  EXPECT_FALSE(zel_is_undefined_symclass('W'));

  // A symbol's value is relative to its section, so the address shown is 0x8048000 + 0x1234 =
  // 0x8049234.
  text->vma = 0x8048000;
  zel_symbol fn{f, "fn", 0x1234, SYM_LOCAL | SYM_DEBUGGING | SYM_FUNCTION, text, nullptr};
  testing::internal::CaptureStdout();
  zel_print_symbol_vandf(f, stdout, &fn);
  fflush(stdout);
  // After the address come seven flag columns: 'l' for local, four blanks for flags not set, 'd'
  // for debugging and 'F' for function.
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "08049234 l    dF");
  symbol_info info;
  zel_symbol_info(&fn, &info);
  EXPECT_EQ(info.value, 0x8049234u);
  EXPECT_EQ(info.type, 't');
  // An undefined symbol has no address, so its stored value of 5 is reported as 0.
  zel_symbol und{f, "u", 5, SYM_GLOBAL, &zel_und_section, nullptr};
  zel_symbol_info(&und, &info);
  EXPECT_EQ(info.value, 0u);
  _zel_delete_zel(f);
}

TEST(Symbols, LocalLabelsAndMinisymbols) {
  zel* f = _zel_new_zel();
  f->target = zel_find_target("elf32-i386", nullptr);
  // The name alone is not enough: the same ".L1" stops being a local label once the symbol is
  // global.
  zel_symbol l{f, ".L1", 0, SYM_LOCAL, &zel_abs_section, nullptr};
  EXPECT_TRUE(zel_is_local_label(f, &l));
  l.flags = SYM_GLOBAL;
  EXPECT_FALSE(zel_is_local_label(f, &l));
  // The prefix depends on the format. The a.out vector takes a bare "L" and rejects the dotted
  // form that the ELF vector accepts.
  f->target = zel_find_target("a.out-i386-linux", nullptr);
  EXPECT_TRUE(zel_generic_is_local_label_name(f, "L1"));
  EXPECT_FALSE(zel_generic_is_local_label_name(f, ".L1"));

  // A file without symbols: the vector's bound fails, so the reader says "No symbols".
  void* minisyms = nullptr;
  unsigned int size = 0;
  // A failed read returns -1 and leaves the caller's pointer as it was, so there is nothing to
  // free.
  EXPECT_EQ(_zel_generic_read_minisymbols(f, false, &minisyms, &size), -1);
  EXPECT_EQ(zel_get_error(), zel_error_no_symbols);
  EXPECT_EQ(minisyms, nullptr);
  // One whose table is empty gives 0 and stores nothing.
  f->target = zel_find_target("ihex", nullptr);
  EXPECT_EQ(_zel_generic_read_minisymbols(f, false, &minisyms, &size), 0);
  EXPECT_EQ(minisyms, nullptr);
  _zel_delete_zel(f);
}

TEST(Preserve, RestoreUndoesAFailedProbe) {
  zel* f = _zel_new_zel();
  f->target = zel_find_target("srec", nullptr);
  zel_section* kept = zel_make_section(f, ".kept");
  // Two flags are set to show that saving treats them differently: HAS_SYMS is dropped for the
  // probe, while ZEL_IN_MEMORY stays in place. Restoring brings both back.
  f->flags = HAS_SYMS | ZEL_IN_MEMORY;
  zel_preserve p;
  ASSERT_TRUE(zel_preserve_save(f, &p));
  // After the save the file looks empty to the probe, with no sections of its own, while ".kept"
  // is held in the saved state.
  EXPECT_EQ(f->flags, ZEL_IN_MEMORY);
  EXPECT_EQ(f->section_count, 0u);
  // The marker is allocated after the save and before the probe makes anything. Restoring must
  // leave it null.
  p.marker = zel_alloc(f, 8);
  zel_make_section(f, ".probe");
  // The probe changes the architecture as well as the sections, and both must be undone.
  zel_set_arch_info(f, &zel_i386_arch);
  zel_preserve_restore(f, &p);
  EXPECT_EQ(f->flags, HAS_SYMS | ZEL_IN_MEMORY);
  EXPECT_EQ(zel_get_section_by_name(f, ".kept"), kept);
  EXPECT_EQ(zel_get_section_by_name(f, ".probe"), nullptr);
  EXPECT_EQ(f->arch_info, &zel_default_arch_struct);
  EXPECT_EQ(p.marker, nullptr);
  _zel_delete_zel(f);
}

// The probe's table starts small and grows twice here (past 188 and 1530 entries): the
// sections of one name stay together, the first made found first, and every one is found.
TEST(Preserve, ProbeTableGrowsKeepingSameNameOrder) {
  zel* f = _zel_new_zel();
  f->target = zel_find_target("srec", nullptr);
  zel_preserve p;
  ASSERT_TRUE(zel_preserve_save(f, &p));
  // Finishing keeps the probe's state instead of putting the saved one back, so the file goes on
  // using the table that the probe began with.
  zel_preserve_finish(f, &p);
  zel_section* a1 = zel_make_section_anyway(f, ".a");
  zel_section* a2 = zel_make_section_anyway(f, ".a");
  std::vector<std::string> names;
  // With the two ".a" sections this makes 2002 entries, enough to grow the table from 251 to 2039
  // and then beyond.
  for (int i = 0; i < 2000; ++i) names.push_back(".s" + std::to_string(i));
  std::vector<zel_section*> made;
  for (const std::string& n : names) made.push_back(zel_make_section_anyway(f, n.c_str()));
  // This one is made after both growths and must still go directly behind a1, which needs the ".a"
  // entries to have stayed together when they were moved.
  zel_section* a3 = zel_make_section_anyway(f, ".a");
  for (size_t i = 0; i < names.size(); ++i)
    ASSERT_EQ(zel_get_section_by_name(f, names[i].c_str()), made[i]) << names[i];
  EXPECT_GT(f->section_table.size, 2039u);
  EXPECT_EQ(sections_named(f, ".a"), (std::vector<zel_section*>{a1, a3, a2}));
  _zel_delete_zel(f);
}

TEST(Demangle, PrefixesAndVersionSuffixes) {
  // Leading dots and anything from the '@' on are set aside, the middle is demangled, and both are
  // put back around the result. A name that is not mangled gives null, not a copy of itself.
  const struct {
    const char* mangled;
    const char* target;  // vector whose leading character is skipped, or null
    const char* expected;
  } cases[] = {
      {"_Z1fv@@VERS_1", nullptr, "f()@@VERS_1"},
      {".._Z1fv", nullptr, "..f()"},
      {"main", nullptr, nullptr},
      {"__Z1fv", "a.out-i386-linux", "f()"},
      {"_Z1fv@plt", nullptr, "f()@plt"},
  };
  for (const auto& c : cases) {
    // Without a file there is no leading character to skip. With the a.out vector, "__Z1fv" loses
    // one underscore and becomes "_Z1fv".
    zel* f = nullptr;
    if (c.target != nullptr) {
      f = _zel_new_zel();
      f->target = zel_find_target(c.target, nullptr);
    }
    char* r = zel_demangle(f, c.mangled, 3);
    if (c.expected == nullptr)
      EXPECT_EQ(r, nullptr) << c.mangled;
    else
      EXPECT_STREQ(r, c.expected) << c.mangled;
    // The caller owns the result. The null for "main" needs no special case, since free accepts
    // it.
    free(r);
    if (f != nullptr) _zel_delete_zel(f);
  }
}

TEST(FileOps, FlagsAndAddresses) {
  zel* f = _zel_new_zel();
  f->target = zel_find_target("elf32-i386", nullptr);
  // The format is not set yet, so the flags are refused. The call succeeds once the file is an
  // object opened for writing.
  EXPECT_FALSE(zel_set_file_flags(f, EXEC_P));
  EXPECT_EQ(zel_get_error(), zel_error_wrong_format);
  f->format = zel_object;
  f->direction = write_direction;
  EXPECT_TRUE(zel_set_file_flags(f, EXEC_P));
  // The flags are stored even though the call fails, so a caller cannot take a false result to
  // mean that the old flags are still there.
  EXPECT_FALSE(zel_set_file_flags(f, 0x400));
  EXPECT_EQ(zel_get_error(), zel_error_invalid_operation);
  EXPECT_EQ(f->flags, 0x400u);
  const char* end;
  // Base 0 lets the prefix decide: "0x" means hexadecimal and a leading 0 octal, so "010" is 8.
  // The end pointer stops at the first character that is not a digit of that base.
  EXPECT_EQ(zel_scan_vma("0x1000zz", &end, 0), 0x1000u);
  EXPECT_STREQ(end, "zz");
  EXPECT_EQ(zel_scan_vma("010", &end, 0), 8u);
  char buf[20];
  // The width follows the file's 32-bit address size, giving eight digits with leading zeros.
  zel_sprintf_vma(f, buf, 0x1234);
  EXPECT_STREQ(buf, "00001234");
  EXPECT_EQ(zel_get_arch_size(f), 32);
  f->target = zel_find_target("srec", nullptr);
  // The S-record vector has no address size or sign-extension rule of its own, and both questions
  // are answered with -1.
  EXPECT_EQ(zel_get_arch_size(f), -1);
  EXPECT_EQ(zel_get_sign_extend_vma(f), -1);
  _zel_delete_zel(f);
}

TEST(FileOps, PageSizesFollowTheChainOfAlternatives) {
  // The generic little-endian and big-endian vectors name each other as alternatives, so
  // setting one's page sizes sets the other's too; the i386 vector is left alone.
  const zel_vma little_max = zel_emul_get_maxpagesize("elf32-little");
  // Page sizes belong to the shared vectors, so the old values are saved here and put back at the
  // end. One saved value of each kind serves both vectors, because setting it through one name
  // reaches the other; this relies on the two having started out equal.
  const zel_vma big_common = zel_emul_get_commonpagesize("elf32-big");
  const zel_vma i386_max = zel_emul_get_maxpagesize("elf32-i386");
  zel_emul_set_maxpagesize("elf32-little", 0x1000);
  zel_emul_set_commonpagesize("elf32-little", 0x800);
  EXPECT_EQ(zel_emul_get_maxpagesize("elf32-little"), 0x1000u);
  EXPECT_EQ(zel_emul_get_maxpagesize("elf32-big"), 0x1000u);
  EXPECT_EQ(zel_emul_get_commonpagesize("elf32-big"), 0x800u);
  EXPECT_EQ(zel_emul_get_maxpagesize("elf32-i386"), i386_max);
  // An unknown name changes nothing.
  zel_emul_set_maxpagesize("no-such-vector", 0x10);
  EXPECT_EQ(zel_emul_get_maxpagesize("elf32-big"), 0x1000u);
  zel_emul_set_maxpagesize("elf32-little", little_max);
  zel_emul_set_commonpagesize("elf32-little", big_common);
}

}  // namespace
