// The generic link hash table: the merging of one symbol into its entry on the cases that
// matter (weak references, absolute and multiple definitions, common symbols, warnings,
// wrapping), and the archive selection pulling exactly the members that define
// undefined symbols.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/harness/harness.h"
#include "zel/archive/archive.h"
#include "zel/libzel/libzel.h"
#include "zel/link/link.h"
#include "zel/archive/tests/archive_builder.h"

namespace {

// The callbacks have no state of their own, so they record here. Each call adds one line, in call
// order, and the tests compare the whole list, so an extra report fails as surely as a missing
// one.
std::vector<std::string> events;

bool add_archive_element(zel_link_info*, zel* member, const char* name) {
  events.push_back(std::string("add ") + zel_member_data(member)->member_name + " for " + name);
  return true;
}
bool multiple_definition(zel_link_info*, const char* name, zel*, zel_section*, zel_vma old_value,
                         zel*, zel_section*, zel_vma new_value) {
  events.push_back("multiple " + std::string(name) + " " + std::to_string(old_value) + " " +
                   std::to_string(new_value));
  return true;
}
// The entry types are printed as numbers, so the expected strings depend on the order of the
// values in zel_link_entry_type.
bool multiple_common(zel_link_info*, const char* name, zel*, zel_link_entry_type old_type,
                     zel_vma old_size, zel*, zel_link_entry_type new_type, zel_vma new_size) {
  events.push_back("common " + std::string(name) + " " + std::to_string(old_type) + "/" +
                   std::to_string(old_size) + " " + std::to_string(new_type) + "/" +
                   std::to_string(new_size));
  return true;
}
bool warning(zel_link_info*, const char* text, const char* name, zel*, zel_section*, zel_vma) {
  events.push_back("warning " + std::string(name) + ": " + text);
  return true;
}

struct Link {
  zel_link_callbacks callbacks{};
  zel_link_info info{};
  zel* file;
  zel_section* text;
  Link() {
    callbacks.add_archive_element = add_archive_element;
    callbacks.multiple_definition = multiple_definition;
    callbacks.multiple_common = multiple_common;
    callbacks.warning = warning;
    info.callbacks = &callbacks;
    // Nothing is read from disk, so the fields that opening and recognising a file would supply
    // are set by hand. The name in.o turns up again in the loop message.
    file = _zel_new_zel();
    file->filename = "in.o";
    file->target = zel_find_target("elf32-i386", nullptr);
    file->format = zel_object;
    text = zel_make_section(file, ".text");
    info.hash = _zel_generic_link_hash_table_create(file);
    info.output_file = file;
    // The list is shared by all tests, so building a Link drops what an earlier one recorded.
    events.clear();
  }
  // The hash table goes before the file it was created from. The wrap table is optional; its
  // contents and the structure allocated with new are released separately.
  ~Link() {
    _zel_generic_link_hash_table_free(info.hash);
    if (info.wrap_hash) {
      zel_hash_table_free(info.wrap_hash);
      delete info.wrap_hash;
    }
    _zel_delete_zel(file);
  }
  // Adds a symbol that is expected to be accepted and answers its entry. A failure is recorded
  // without ending the test, and h is null then unless the call has set it.
  zel_link_hash_entry* add(const char* name, uint32_t flags, zel_section* sec, zel_vma value,
                           const char* string = nullptr) {
    zel_link_hash_entry* h = nullptr;
    EXPECT_TRUE(_zel_generic_link_add_one_symbol(&info, file, name, flags, sec, value, string,
                                                 false, false, &h));
    return h;
  }
  // Asks for the entry as it stands: a name never added gives null instead of a new entry, and a
  // warning entry is returned itself, not what it stands for.
  zel_link_hash_entry* lookup(const char* name) {
    return zel_link_hash_lookup(info.hash, name, false, false, false);
  }
};

TEST(LinkHash, WeakReferencesAndDefinitions) {
  Link l;
  zel_link_hash_entry* h = l.add("w", SYM_WEAK, &zel_und_section, 0);
  EXPECT_EQ(h->type, zel_link_entry_weak_undefined);
  EXPECT_EQ(l.info.hash->undefined_head, nullptr);  // weak references are not listed
  // The entry changes in place, so h from the first call shows the new type without another
  // lookup.
  l.add("w", SYM_GLOBAL, l.text, 0x10);
  EXPECT_EQ(h->type, zel_link_entry_defined);
  EXPECT_EQ(h->u.def.value, 0x10u);

  // Absolute definitions: the same value is accepted, another is a multiple definition.
  l.add("abs", SYM_GLOBAL, &zel_abs_section, 5);
  l.add("abs", SYM_GLOBAL, &zel_abs_section, 5);
  EXPECT_TRUE(events.empty());
  l.add("abs", SYM_GLOBAL, &zel_abs_section, 6);
  EXPECT_EQ(events, std::vector<std::string>{"multiple abs 5 6"});
  events.clear();
  // The setting silences the report but does not let the newcomer win: 7 is dropped and the first
  // value, 5, stays.
  l.info.allow_multiple_definition = 1;
  l.add("abs", SYM_GLOBAL, &zel_abs_section, 7);
  EXPECT_TRUE(events.empty());
  EXPECT_EQ(l.lookup("abs")->u.def.value, 5u);
}

TEST(LinkHash, CommonSymbols) {
  // For a common symbol the value is its size, and the larger size is kept whichever comes first.
  // The alignment power is the base-two logarithm rounded down, at most 4: size 3 gives 1, 16
  // gives 4, and 64 gives 4 instead of 6.
  const struct {
    zel_vma first, second, size;
    unsigned alignment;
  } cases[] = {{4, 16, 16, 4}, {64, 8, 64, 4}, {2, 3, 3, 1}};
  for (const auto& c : cases) {
    // A new table for each row, or the sizes of one row would merge into the next.
    Link l;
    zel_link_hash_entry* h = l.add("c", SYM_GLOBAL, &zel_com_section, c.first);
    l.add("c", SYM_GLOBAL, &zel_com_section, c.second);
    ASSERT_EQ(h->type, zel_link_entry_common);
    EXPECT_EQ(h->u.c.common_size, c.size);
    EXPECT_EQ(h->u.c.common_info->alignment_power, c.alignment);
    EXPECT_STREQ(h->u.c.common_info->section->name, "COMMON");
  }
  // A definition after a common symbol: reported with the old size, then defined.
  Link l;
  zel_link_hash_entry* h = l.add("c", SYM_GLOBAL, &zel_com_section, 8);
  l.add("c", SYM_GLOBAL, l.text, 0x20);
  // Old type and size come first: 5/8 is the common symbol of 8 bytes, 3/0 the definition, for
  // which the size is given as 0 and not its value 0x20.
  EXPECT_EQ(events, std::vector<std::string>{"common c 5/8 3/0"});
  EXPECT_EQ(h->type, zel_link_entry_defined);
}

TEST(LinkHash, WarningsAreGivenOnce) {
  // Before any reference: a warning entry; the first reference warns, later ones do not.
  Link l;
  l.add("w", SYM_WARNING, l.text, 0, "do not use w");
  EXPECT_EQ(l.lookup("w")->type, zel_link_entry_warning);
  l.add("w", 0, &zel_und_section, 0);
  l.add("w", 0, &zel_und_section, 0);
  // This must be checked before m is built, because its constructor empties the shared list.
  EXPECT_EQ(events, std::vector<std::string>{"warning w: do not use w"});
  // After a reference: at once.
  Link m;
  m.add("v", 0, &zel_und_section, 0);
  m.add("v", SYM_WARNING, m.text, 0, "v is old");
  EXPECT_EQ(events, std::vector<std::string>{"warning v: v is old"});
}

TEST(LinkHash, WrappedNames) {
  Link l;
  // The destructor of Link releases this table, so it has to come from new.
  l.info.wrap_hash = new zel_hash_table;
  ASSERT_TRUE(zel_hash_table_init(l.info.wrap_hash, zel_hash_newfunc, sizeof(zel_hash_entry)));
  zel_hash_lookup(l.info.wrap_hash, "malloc", true, true);
  // Only malloc is in the wrap table. A reference to it goes to __wrap_malloc, __real_malloc loses
  // its prefix and reaches the plain malloc, and free, which is not listed, keeps its name.
  const struct {
    const char* name;
    const char* entry;
  } cases[] = {{"malloc", "__wrap_malloc"}, {"__real_malloc", "malloc"}, {"free", "free"}};
  for (const auto& c : cases) {
    zel_link_hash_entry* h = l.add(c.name, 0, &zel_und_section, 0);
    EXPECT_STREQ(h->root.string, c.entry) << c.name;
  }
}

TEST(LinkHash, IndirectSymbolsThatNameEachOtherAreALoop) {
  Link l;
  // This one call makes two entries: a, which is indirect, and its target b, undefined until
  // something defines it.
  zel_link_hash_entry* a = l.add("a", SYM_INDIRECT, &zel_ind_section, 0, "b");
  EXPECT_EQ(a->type, zel_link_entry_indirect);
  EXPECT_EQ(l.lookup("b")->type, zel_link_entry_undefined);
  zel_link_hash_entry* h = nullptr;
  testing::internal::CaptureStderr();
  // Called directly because add expects success. Pointing b back at a would close the circle a to
  // b to a, so the call has to refuse.
  EXPECT_FALSE(_zel_generic_link_add_one_symbol(&l.info, l.file, "b", SYM_INDIRECT, &zel_ind_section,
                                                0, "a", false, false, &h));
  std::string out = testing::internal::GetCapturedStderr();
  EXPECT_EQ(zel_get_error(), zel_error_invalid_operation);
  EXPECT_EQ(out, "ZEL: in.o: indirect symbol `b' to `a' is a loop\n");
}

std::string file_bytes(const std::string& fixture) {
  return ixo::test::read_file(ixo::test::fixture_path(fixture));
}

TEST(LinkHash, ArchiveMembersThatDefineUndefinedSymbols) {
  ixo::test::ScratchDir dir;
  // Members in the reverse order of their needs; m4 is wanted only by a weak reference.
  zel_test::ArchiveSpec spec;
  spec.members = {{"m4.o/", file_bytes("link_m4.o")}, {"m3.o/", file_bytes("link_m3.o")},
                  {"m2.o/", file_bytes("link_m2.o")}, {"m1.o/", file_bytes("link_m1.o")}};
  // Each symbol is paired with the position of its member in the list above, so alpha is in m1.o,
  // the last one. One pass in member order would take only m1.o; beta and gamma_ become undefined
  // after their members have gone by, so the search has to go on.
  spec.symbols = {{"weak_only", 0}, {"unused", 0}, {"gamma_", 1}, {"beta", 2}, {"alpha", 3}};
  std::string lib = dir.write("lib.a", spec.bytes());

  Link l;
  zel* main_o = zel_openr(ixo::test::fixture_path("link_main.o").c_str(), nullptr);
  ASSERT_TRUE(main_o && zel_check_format(main_o, zel_object));
  zel* archive = zel_openr(lib.c_str(), nullptr);
  ASSERT_TRUE(archive && zel_check_format(archive, zel_archive));
  // The main object goes first: its reference to alpha is what gives the archive search something
  // to look for.
  ASSERT_TRUE(_zel_generic_link_add_symbols(main_o, &l.info));
  ASSERT_TRUE(_zel_generic_link_add_symbols(archive, &l.info));
  // The order is that of the needs: main wants alpha, m1.o wants beta, m2.o wants gamma_.
  EXPECT_EQ(events, (std::vector<std::string>{"add m1.o for alpha", "add m2.o for beta",
                                              "add m3.o for gamma_"}));
  for (const char* name : {"alpha", "beta", "gamma_"})
    EXPECT_EQ(l.lookup(name)->type, zel_link_entry_defined) << name;
  EXPECT_EQ(l.lookup("weak_only")->type, zel_link_entry_weak_undefined);
  // m4.o defines this name too, so the missing entry shows that none of its symbols were added.
  EXPECT_EQ(l.lookup("unused"), nullptr);
  // A second search of the same archive adds nothing.
  events.clear();
  ASSERT_TRUE(_zel_generic_link_add_symbols(archive, &l.info));
  EXPECT_TRUE(events.empty());
  zel_close(archive);
  zel_close(main_o);
}

TEST(LinkHash, ArchivesWithoutAnIndex) {
  ixo::test::ScratchDir dir;
  // Members but no index: the archive cannot be searched.
  zel_test::ArchiveSpec spec;
  // spec.symbols is left empty, and the archive then has no index, as has_armap confirms below.
  spec.members = {{"m1.o/", file_bytes("link_m1.o")}};
  std::string lib = dir.write("noindex.a", spec.bytes());
  // No members at all: nothing to search, and no error.
  std::string empty = dir.write("empty.a", "!<arch>\n");
  Link l;
  zel* archive = zel_openr(lib.c_str(), nullptr);
  ASSERT_TRUE(archive && zel_check_format(archive, zel_archive));
  EXPECT_FALSE(archive->has_armap);
  EXPECT_FALSE(_zel_generic_link_add_symbols(archive, &l.info));
  // Read at once, before opening the next archive can change the error.
  EXPECT_EQ(zel_get_error(), zel_error_no_archive_index);
  zel* none = zel_openr(empty.c_str(), nullptr);
  ASSERT_TRUE(none && zel_check_format(none, zel_archive));
  EXPECT_TRUE(_zel_generic_link_add_symbols(none, &l.info));
  EXPECT_TRUE(events.empty());
  zel_close(none);
  zel_close(archive);
}

}  // namespace
