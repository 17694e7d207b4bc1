// Reading real ELF files through the library: every i386 ELF file of the machine is
// recognised and read without a message, and what the library reads agrees with
// llvm-readobj on a representative set.
#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/harness/harness.h"
#include "tests/zel_elf/elf_test_util.h"
#include "tests/zel_elf/readobj.h"
#include "zel/libzel/libzel.h"

namespace ixo::test {
namespace {

// True for an ELF32 little-endian i386 file (not an archive, not a script).
bool is_i386_elf(const std::string& path) {
  // Opening a directory read-only succeeds, but the read below fails on it, so subdirectories drop
  // out here without a separate test of the file type.
  int fd = open(path.c_str(), O_RDONLY);
  if (fd < 0) return false;
  unsigned char h[20];
  // All 20 bytes must arrive, so a file too short to hold the machine field is refused. The two 1
  // bytes after the magic are the 32-bit class and little-endian data; h[18] is the low byte of
  // e_machine, where 3 is i386. The string is split after \x7f because E is a hex digit and would
  // otherwise be taken into the escape.
  bool ok = read(fd, h, sizeof h) == sizeof h && std::memcmp(h, "\x7f" "ELF\x01\x01", 6) == 0 && h[18] == 3;
  close(fd);
  return ok;
}

// A directory that cannot be opened yields an empty list rather than a failure, so callers may
// name directories that exist only on some machines. The search does not descend, and since open
// follows links, a library and a symbolic link to it are both listed.
std::vector<std::string> files_in(const std::string& dir) {
  std::vector<std::string> out;
  if (DIR* d = opendir(dir.c_str())) {
    while (dirent* e = readdir(d)) {
      std::string p = dir + "/" + e->d_name;
      if (e->d_name[0] != '.' && is_i386_elf(p)) out.push_back(p);
    }
    closedir(d);
  }
  return out;
}

// Reads everything the library offers for an open object file.
void read_everything(zel* file) {
  // This overload works on a file already opened and recognised, so it serves plain files and
  // archive members alike. It leaves closing the file and checking the captured messages to its
  // caller.
  EXPECT_STREQ(file->target->name, "elf32-i386");
  std::vector<zel_symbol*> syms = read_symbols(file, false);
  std::vector<zel_symbol*> dynsyms;
  // Index 0 is the null section header, so it stands for "no dynamic symbol table". The list ends
  // with a null entry even when there are no symbols, so an empty vector means that the read
  // itself failed.
  if (elf_tdata(file)->dynsym_index != 0) {
    dynsyms = read_symbols(file, true);
    EXPECT_FALSE(dynsyms.empty());
  }
  for (zel_section* s = file->sections; s; s = s->next) {
    long bound = zel_get_reloc_upper_bound(file, s);
    // A fatal assertion returns from this helper only; the caller carries on and still closes the
    // file.
    ASSERT_GE(bound, 0);
    // The bound is in bytes, hence the division. The extra slot keeps the vector non-empty for a
    // bound of 0, so data() is a real pointer.
    std::vector<zel_reloc_entry*> relocs(static_cast<size_t>(bound) / sizeof(zel_reloc_entry*) + 1);
    EXPECT_GE(zel_canonicalize_reloc(file, s, relocs.data(), syms.empty() ? nullptr : syms.data()), 0)
        << s->name;
  }
  if (!dynsyms.empty()) {
    long bound = zel_get_dynamic_reloc_upper_bound(file);
    ASSERT_GE(bound, 0);
    std::vector<zel_reloc_entry*> relocs(static_cast<size_t>(bound) / sizeof(zel_reloc_entry*) + 1);
    EXPECT_GE(zel_canonicalize_dynamic_reloc(file, relocs.data(), dynsyms.data()), 0);
    zel_symbol* synthetic = nullptr;
    // The count leaves out the terminating null: a vector of 5 entries is passed as 4 symbols. No
    // static symbols are given here, only dynamic ones.
    EXPECT_GE(zel_get_synthetic_symtab(file, 0, nullptr, static_cast<long>(dynsyms.size() - 1),
                                       dynsyms.data(), &synthetic),
              0);
    // The pointer starts as null, so this is also right when the call produced no block.
    free(synthetic);
  }
}

// A clean file gives no message at all.
void expect_clean(const MessageCapture& messages) {
  // Each message becomes a failure of its own, so the log shows all of them and not just the
  // first.
  for (const std::string& m : messages.messages()) ADD_FAILURE() << m;
}

void read_everything(const std::string& path) {
  SCOPED_TRACE(path);
  // The capture begins before the file is opened, so messages given during recognition count
  // against the file too.
  MessageCapture messages;
  zel* file = open_elf(path);
  // Since this is a separate function, a file that does not open ends only its own check, and the
  // loop over the machine's files goes on.
  ASSERT_NE(file, nullptr) << zel_errmsg(zel_get_error());
  read_everything(file);
  expect_clean(messages);
  EXPECT_TRUE(zel_close(file));
}

TEST(ElfRead, EveryI386FileOfTheMachineReadsClean) {
  // The search keeps only i386 ELF files, so linker scripts and text files in these directories
  // are left out before anything is opened through the library.
  std::vector<std::string> files = files_in("/usr/lib/i386-linux-gnu");
  for (const char* dir : {"/usr/lib/i386-linux-gnu/gconv", "/usr/lib32"})
    for (const std::string& f : files_in(dir)) files.push_back(f);
  // Fixtures are added without the i386 filter, so a missing one shows up as a failure to open
  // instead of silently leaving the list.
  for (const char* f : {"elf_obj", "elf_group_obj", "elf_exe", "elf_pie", "elf_lib.so", "elf_crash",
                        "elf_many_obj", "elf_groups_obj"})
    files.push_back(fixture_path(f));
  // The project's own 32-bit programs.
  for (const std::string& f : files_in(IXO_BIN_DIR)) files.push_back(f);
  // The eight fixtures alone do not satisfy this: at least three files must come from the
  // directories, which guards against a machine without 32-bit libraries passing with almost
  // nothing read.
  ASSERT_GT(files.size(), 10u);
  for (const std::string& f : files) read_everything(f);
}

TEST(ElfRead, EveryMemberOfTheMachinesStaticLibrariesReadsClean) {
  std::vector<std::string> archives;
  if (DIR* d = opendir("/usr/lib/i386-linux-gnu")) {
    while (dirent* e = readdir(d)) {
      std::string name = e->d_name;
      // The length test comes first because size() - 2 would wrap for a one-character name such as
      // ".", and compare would then throw.
      if (name.size() > 2 && name.compare(name.size() - 2, 2, ".a") == 0)
        archives.push_back("/usr/lib/i386-linux-gnu/" + name);
    }
    closedir(d);
  }
  ASSERT_FALSE(archives.empty());
  unsigned members = 0;
  for (const std::string& path : archives) {
    SCOPED_TRACE(path);
    // One capture serves a whole archive; its messages are checked once, after the last member. A
    // file skipped as a linker script leaves the loop before that check.
    MessageCapture messages;
    zel* ar = zel_openr(path.c_str(), nullptr);
    ASSERT_NE(ar, nullptr);
    if (!zel_check_format(ar, zel_archive)) {  // a linker script named .a
      zel_close(ar);
      continue;
    }
    // A null previous member asks for the first one. After that, each member is the cursor for
    // finding the next, so it must still be open when the loop steps.
    for (zel* m = zel_openr_next_archived_file(ar, nullptr); m; m = zel_openr_next_archived_file(ar, m)) {
      ++members;
      SCOPED_TRACE(m->filename);
      // In the test body a fatal assertion ends the whole test, so one unrecognised member stops
      // the run over the remaining archives.
      ASSERT_TRUE(zel_check_format(m, zel_object)) << zel_errmsg(zel_get_error());
      read_everything(m);
    }
    expect_clean(messages);
    zel_close(ar);
  }
  // The floor keeps the test from passing when the archives open but yield few or no members.
  EXPECT_GT(members, 1000u);
}

TEST(ElfRead, OtherMachinesTakeTheGenericVectors) {
  struct Case {
    const char* fixture;
    // Both are 32-bit ELF objects for machines other than i386: x32 code is marked as x86-64 in a
    // 32-bit little-endian file, and the PowerPC object is big-endian. The byte order decides
    // which generic vector takes them.
    const char* vector;
  } cases[] = {{"elf_x32_obj", "elf32-little"}, {"elf_ppc_obj", "elf32-big"}};
  for (const Case& c : cases) {
    zel* file = open_elf(fixture_path(c.fixture));
    ASSERT_NE(file, nullptr) << c.fixture;
    EXPECT_STREQ(file->target->name, c.vector);
    EXPECT_NE(zel_get_section_by_name(file, ".text"), nullptr);
    std::vector<zel_symbol*> syms = read_symbols(file, false);
    EXPECT_FALSE(syms.empty());
    zel_close(file);
  }
}

// The generic little-endian vector takes no machine that an offered vector serves, even
// when it is named: its own probe refuses an i386 object, and the recognition that goes
// on through the list gives the file to elf32-i386.
TEST(ElfRead, NamedGenericVectorPassesAnI386ObjectOn) {
  EXPECT_EQ(probe_error(fixture_path("elf_obj"), zel_object, &zel_elf32_little_vec), zel_error_wrong_format);
  zel* file = open_elf(fixture_path("elf_obj"), zel_object, "elf32-little");
  ASSERT_NE(file, nullptr) << zel_errmsg(zel_get_error());
  EXPECT_STREQ(file->target->name, "elf32-i386");
  zel_close(file);
}

// Our table index of a file's section number (the reserved range is skipped).
unsigned table_index(unsigned k) { return k >= SHN_LORESERVE ? k + 256 : k; }

// Rounds down, and gives 0 for both 0 and 1, which ELF treats alike as "no alignment". For 16 the
// value goes 8, 4, 2, 1 and the result is 4.
unsigned log2_of(uint32_t v) {
  unsigned r = 0;
  while (v > 1) v >>= 1, ++r;
  return r;
}

// The comparison runs from the peer's list to ours: each section the peer shows is looked up here,
// but a section that only the library has would go unnoticed.
void compare_sections(zel* file, const PeerFile& peer) {
  elf_object_data* t = elf_tdata(file);
  // The types are collected in a pass of their own because a relocation section may link to a
  // symbol table that comes later in the list.
  std::map<unsigned, std::string> type_of;
  for (const PeerSection& ps : peer.sections) type_of[ps.index] = ps.type;
  for (const PeerSection& ps : peer.sections) {
    SCOPED_TRACE(ps.name);
    // The peer counts sections as the file does, while the library's table leaves a gap at the
    // reserved range: 5 stays 5, but 0xff00 is looked up as 0x10000.
    zel_section* s = zel_section_from_elf_index(file, table_index(ps.index));
    // These types describe other sections or hold their names, so the library may have no section
    // for them. If it does have one, it is still compared below.
    bool required = ps.type != "SHT_NULL" && ps.type != "SHT_SYMTAB" && ps.type != "SHT_STRTAB" &&
                    ps.type != "SHT_SYMTAB_SHNDX" && ps.type != "SHT_REL" && ps.type != "SHT_RELA";
    // Relocations against the dynamic symbol table are part of the loaded image, so their sections
    // must exist, unlike those that refer to the static symbols.
    if ((ps.type == "SHT_REL" || ps.type == "SHT_RELA") && type_of[ps.link] == "SHT_DYNSYM") required = true;
    // The section-name table and the string table of the static symbols are exempt whatever type
    // the peer reports for them.
    if (ps.index == t->elf_header.e_shstrndx || ps.index == t->symtab_header.sh_link) required = false;
    if (!s) {
      EXPECT_FALSE(required) << "no section made for " << ps.name;
      continue;
    }
    if (ps.type == "SHT_GROUP") {
      // A group section is named after its key symbol, and loses 4 bytes for each
      // relocation section among its members (those have no section of their own).
      EXPECT_LE(s->size, ps.size);
      // A group holds a 4-byte flag word and then 4 bytes per member. With three members the file
      // has 16 bytes; if one of them is a relocation section our size is 12, and the difference of
      // 4 passes.
      EXPECT_EQ((ps.size - s->size) % 4, 0u);
    } else {
      EXPECT_STREQ(s->name, ps.name.c_str());
      EXPECT_EQ(s->size, ps.size);
    }
    EXPECT_EQ(s->vma, ps.address);
    EXPECT_EQ(s->contents_position, ps.offset);
    EXPECT_EQ(s->alignment_power, log2_of(ps.align));
    EXPECT_EQ((s->flags & SEC_ALLOC) != 0, (ps.flags & SHF_ALLOC) != 0);
    // The sense is reversed here: ELF marks what is writable, the library what is read-only. This
    // holds for sections that are not loaded as well.
    EXPECT_EQ((s->flags & SEC_READONLY) != 0, (ps.flags & SHF_WRITE) == 0);
    EXPECT_EQ((s->flags & SEC_CODE) != 0, (ps.flags & SHF_EXECINSTR) != 0);
    EXPECT_EQ((s->flags & SEC_HAS_CONTENTS) != 0, ps.type != "SHT_NOBITS");
    EXPECT_EQ((s->flags & SEC_THREAD_LOCAL) != 0, (ps.flags & SHF_TLS) != 0);
  }
}

// The version suffix llvm-readobj prints for a dynamic symbol.
std::string version_suffix(zel* file, const elf_symbol* es) {
  // The version tables are filled when the dynamic symbols are read, so read_symbols with dynamic
  // set must come before this; compare_symbols does that first.
  elf_object_data* t = elf_tdata(file);
  // The top bit only says that the version is hidden, and the rest is its number: 0x8003 is
  // version 3, hidden.
  unsigned v = es->version & VERSYM_VERSION;
  // Versions 0 and 1 are the reserved local and global ones and get no suffix.
  if (v <= 1) return "";
  std::string name;
  // Definitions are stored by number less one, so version 2 is verdefs[1]. A number past the
  // definitions belongs to a version needed from another library and is searched for by vna_other.
  if (v <= t->verdef_count && t->verdefs[v - 1].vd_name) {
    name = t->verdefs[v - 1].vd_name;
  } else {
    for (unsigned i = 0; i < t->verneed_count; ++i)
      for (const elf_vernaux* a = t->verneeds[i].vn_aux_list; a; a = a->vna_next_aux)
        if (a->vna_other == v) name = a->vna_text;
  }
  bool defined = es->symbol.section != &zel_und_section;
  // "@@" marks the default version of a defined symbol. Version 3 named LIB_2 gives "@@LIB_2", or
  // "@LIB_2" when hidden; an undefined symbol gets the single "@" in either case.
  return ((es->version & VERSYM_HIDDEN) || !defined ? "@" : "@@") + name;
}

void compare_symbols(zel* file, const std::vector<PeerSymbol>& peer, bool dynamic) {
  std::vector<zel_symbol*> syms = read_symbols(file, dynamic);
  if (peer.empty()) {  // no table: only the terminating null
    EXPECT_EQ(syms.size(), 1u);
    return;
  }
  // The sizes match although the lists differ: for three symbols the peer has the null symbol and
  // then a, b, c, and ours has a, b, c and then the null pointer. That is why peer[i] is paired
  // with syms[i - 1] below. The assertion must be fatal, as the loop indexes ours by the peer's
  // size.
  ASSERT_EQ(syms.size(), peer.size()) << "symbol count (ours + null vs. peer with null)";
  bool linked = (file->flags & (EXEC_P | DYNAMIC)) != 0;
  for (size_t i = 1; i < peer.size(); ++i) {
    const PeerSymbol& ps = peer[i];
    zel_symbol* s = syms[i - 1];
    // The cast relies on the zel_symbol lying at the start of its elf_symbol.
    const auto* es = reinterpret_cast<const elf_symbol*>(s);
    SCOPED_TRACE(ps.name);
    std::string name = s->name;
    if (dynamic) name += version_suffix(file, es);
    EXPECT_EQ(name, ps.name);
    // The library keeps values relative to the section. In a linked file ELF stores addresses, so
    // the section's address is added back: 0x20 in a section at 0x1000 compares as 0x1020. In an
    // object file the stored value is already an offset.
    zel_vma value = s->value + (linked ? s->section->vma : 0);
    if (ps.section == "Common") {
      EXPECT_EQ(s->section, &zel_com_section);
      // For a common symbol the library's value is the size, whereas ELF stores the alignment
      // there, so the peer's value is not compared.
      EXPECT_EQ(s->value, ps.size);
    } else {
      EXPECT_EQ(value, ps.value);
      if (ps.section == "Undefined") EXPECT_EQ(s->section, &zel_und_section);
      else if (ps.section == "Absolute") EXPECT_EQ(s->section, &zel_abs_section);
      else EXPECT_STREQ(s->section->name, ps.section.c_str());
    }
    // Undefined and common symbols are global in the file, but the library shows this through
    // their section and leaves SYM_GLOBAL unset. The weak flag has no such exception.
    bool undefined_or_common = ps.section == "Undefined" || ps.section == "Common";
    EXPECT_EQ((s->flags & SYM_LOCAL) != 0, ps.binding == "Local");
    EXPECT_EQ((s->flags & SYM_GLOBAL) != 0, ps.binding == "Global" && !undefined_or_common);
    EXPECT_EQ((s->flags & SYM_WEAK) != 0, ps.binding == "Weak");
    EXPECT_EQ((s->flags & SYM_FUNCTION) != 0, ps.type == "Function");
    EXPECT_EQ((s->flags & SYM_OBJECT) != 0, ps.type == "Object");
    EXPECT_EQ((s->flags & SYM_THREAD_LOCAL) != 0, ps.type == "TLS");
    EXPECT_EQ((s->flags & SYM_SECTION_SYM) != 0, ps.type == "Section");
    EXPECT_EQ((s->flags & SYM_FILE) != 0, ps.type == "File");
    EXPECT_EQ((s->flags & SYM_DYNAMIC) != 0, dynamic);
    EXPECT_EQ(es->internal_elf_sym.st_size, ps.size);
  }
}

// Turns "name@VER" or "name@@VER" into "name". Without an '@', find gives npos and substr returns
// the whole string. It is needed because the library's symbol names carry no version.
std::string base_name(const std::string& versioned) { return versioned.substr(0, versioned.find('@')); }

void expect_same_relocs(const std::vector<zel_reloc_entry*>& ours, const std::vector<PeerReloc>& peer,
                        zel_vma address_bias) {
  // Entries are compared pairwise, so both lists must be in the same order, and the equal length
  // keeps ours[i] in range.
  ASSERT_EQ(ours.size(), peer.size());
  for (size_t i = 0; i < peer.size(); ++i) {
    const zel_reloc_entry* r = ours[i];
    SCOPED_TRACE(i);
    EXPECT_EQ(r->address + address_bias, peer[i].offset);
    EXPECT_STREQ(r->howto->name, peer[i].type.c_str());
    // The peer prints "-" for a relocation without a symbol; the library points such an entry at
    // the absolute section's own symbol slot. The slot is compared rather than a name.
    if (peer[i].symbol == "-")
      EXPECT_EQ(r->symbol_slot, zel_abs_section.symbol_pointer);
    else
      EXPECT_EQ(std::string((*r->symbol_slot)->name), base_name(peer[i].symbol));
    // The narrowing makes the addend a signed 32-bit number, so 0xfffffffc compares equal to the
    // peer's -4.
    EXPECT_EQ(static_cast<int32_t>(r->addend), peer[i].addend);
  }
}

void compare_relocs(zel* file, const PeerFile& peer) {
  std::vector<zel_symbol*> syms = read_symbols(file, false);
  std::map<unsigned, const PeerSection*> by_index;
  // The later lookups use operator[], which gives a null pointer for an unknown index; that is why
  // rs is tested before use.
  for (const PeerSection& ps : peer.sections) by_index[ps.index] = &ps;
  elf_object_data* t = elf_tdata(file);
  for (zel_section* s = file->sections; s; s = s->next) {
    if (!(s->flags & SEC_RELOC)) continue;
    SCOPED_TRACE(s->name);
    std::vector<zel_reloc_entry*> ours(static_cast<size_t>(zel_get_reloc_upper_bound(file, s)) /
                                       sizeof(zel_reloc_entry*));
    long n = zel_canonicalize_reloc(file, s, ours.data(), syms.data());
    ASSERT_GE(n, 0);
    // The bound was only an upper limit, so the list is cut to the number of entries actually
    // returned before the lengths are compared.
    ours.resize(static_cast<size_t>(n));
    std::vector<PeerReloc> theirs;
    for (const PeerReloc& pr : peer.relocs) {
      const PeerSection* rs = by_index[pr.reloc_section];
      // The peer lists the relocations of all sections together. Ours for this section are those
      // whose table links to the static symbols and whose info field names this section,
      // translated to the library's numbering.
      if (rs && rs->link == t->symtab_index && table_index(rs->info) == elf_section_data_of(s)->this_index)
        theirs.push_back(pr);
    }
    // In a linked file these addresses are relative to the section while the peer prints full
    // ones: 0x10 in a section at 0x2000 needs a bias of 0x2000 to match 0x2010.
    expect_same_relocs(ours, theirs, (file->flags & (EXEC_P | DYNAMIC)) ? s->vma : 0);
  }
  if (t->dynsym_index == 0) return;
  std::vector<zel_symbol*> dynsyms = read_symbols(file, true);
  std::vector<zel_reloc_entry*> ours(static_cast<size_t>(zel_get_dynamic_reloc_upper_bound(file)) /
                                     sizeof(zel_reloc_entry*));
  long n = zel_canonicalize_dynamic_reloc(file, ours.data(), dynsyms.data());
  ASSERT_GE(n, 0);
  ours.resize(static_cast<size_t>(n));
  std::vector<PeerReloc> theirs;
  for (const PeerReloc& pr : peer.relocs) {
    const PeerSection* rs = by_index[pr.reloc_section];
    // Dynamic relocations come as one list for the whole file, so only the link to the dynamic
    // symbol table selects them. Their addresses are already complete, hence the bias of 0.
    if (rs && rs->link == t->dynsym_index) theirs.push_back(pr);
  }
  expect_same_relocs(ours, theirs, 0);
}

// The dynamic symbols of a file, read once (the version tables come with them).
std::vector<zel_symbol*>& dyn_of(zel* file) {
  // The vector is returned by reference, and std::map does not move its elements, so the pointer
  // stays good when other files are added.
  static std::map<zel*, std::vector<zel_symbol*>> cache;
  auto it = cache.find(file);
  // An empty entry counts as not read and is tried again.
  if (it == cache.end() || it->second.empty()) it = cache.insert_or_assign(file, read_symbols(file, true)).first;
  return it->second;
}

class ElfPeer : public ::testing::TestWithParam<std::string> {};

TEST_P(ElfPeer, AgreesWithLlvmReadobj) {
  std::string path = GetParam();
  // A parameter without a slash is the name of a fixture; one with a slash, such as the system's
  // libc, is used as it stands.
  if (path.find('/') == std::string::npos) path = fixture_path(path);
  PeerFile peer;
  ASSERT_TRUE(read_with_peer(path, &peer)) << "llvm-readobj could not read " << path;
  MessageCapture messages;
  zel* file = open_elf(path);
  ASSERT_NE(file, nullptr);
  compare_sections(file, peer);
  compare_symbols(file, peer.symbols, false);
  // A file without dynamic symbols skips this call, while the static comparison above runs
  // regardless and then expects only the terminating null.
  if (!peer.dynamic_symbols.empty()) compare_symbols(file, peer.dynamic_symbols, true);
  compare_relocs(file, peer);
  // Messages are captured as their format strings, before the arguments are filled in. One kind is
  // accepted here, about relocation types the library does not know; anything else fails.
  for (const std::string& m : messages.messages()) EXPECT_EQ(m, "%B: invalid relocation type %d");
  zel_close(file);
}

INSTANTIATE_TEST_SUITE_P(Files, ElfPeer,
                         ::testing::Values("elf_obj", "elf_group_obj", "elf_exe", "elf_pie", "elf_lib.so",
                                           "/usr/lib/i386-linux-gnu/libc.so.6"));

// More than 0xff00 sections: the object from clang keeps its section-name table low; the
// shared object from lld has it past the reserved range (e_shstrndx through header 0).
class ElfManySections : public ::testing::TestWithParam<const char*> {};

TEST_P(ElfManySections, AreNumberedPastTheReservedRange) {
  MessageCapture messages;
  zel* file = open_elf(fixture_path(GetParam()));
  ASSERT_NE(file, nullptr);
  elf_object_data* t = elf_tdata(file);
  EXPECT_GT(t->elf_header.e_shnum, 0xff00u);
  // The reserved range 0xff00 to 0xffff takes 256 table entries that match no section in the file,
  // so 65400 sections would need 65656 entries.
  EXPECT_EQ(t->section_header_count, t->elf_header.e_shnum + 256);
  // Every reserved entry points at the null header.
  for (unsigned i = SHN_LORESERVE; i <= SHN_HIRESERVE; ++i) ASSERT_EQ(t->section_headers[i], t->section_headers[0]);
  // File section 0xff00 is table entry 0x10000; its neighbours keep their order.
  zel_section* s = zel_section_from_elf_index(file, 0x10000);
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(elf_section_data_of(s)->this_index, 0x10000u);
  // 0xfeff is the last number below the reserved range. Its successor in the section list must be
  // the section at 0x10000, so the gap exists in the numbering only.
  zel_section* before = zel_section_from_elf_index(file, 0xfeff);
  ASSERT_NE(before, nullptr);
  EXPECT_EQ(before->next, s);
  // Every ".sN" section, named through the section-name table, holds its one byte N % 256.
  unsigned seen = 0;
  for (zel_section* p = file->sections; p; p = p->next) {
    // The digit test keeps out names such as .symtab, .strtab and .shstrtab.
    if (std::strncmp(p->name, ".s", 2) != 0 || p->name[2] < '0' || p->name[2] > '9') continue;
    uint8_t byte;
    ASSERT_TRUE(zel_get_section_contents(file, p, &byte, 0, 1));
    // For .s300 the number after the prefix is 300, and 300 % 256 is 44. A content offset or name
    // assigned to the wrong section would break this match.
    ASSERT_EQ(byte, std::atoi(p->name + 2) % 256) << p->name;
    ++seen;
  }
  // The exact count matters because a section with a wrongly read name would simply be passed over
  // by the loop.
  EXPECT_EQ(seen, 65300u);
  // The symbol in the last section reaches it through the extended index table.
  std::vector<zel_symbol*> syms = read_symbols(file, false);
  bool found = false;
  for (zel_symbol* sym : syms)
    if (sym && std::strcmp(sym->name, "big_start") == 0) {
      found = true;
      EXPECT_STREQ(sym->section->name, ".text");
    }
  EXPECT_TRUE(found);
  // This has to come before the dynamic symbols are tried, since that call is expected to add a
  // message.
  EXPECT_TRUE(messages.messages().empty());
  if (t->dynsym_index != 0) {
    // lld gives the dynamic symbol in the high section an extended index but writes no
    // extended-index table for the dynamic symbols (llvm-readobj warns too): the symbol
    // is reported and the table is not read.
    EXPECT_EQ(zel_canonicalize_dynamic_symtab(file, nullptr), -1);
    EXPECT_TRUE(messages.saw("%B symbol number %lu references nonexistent SHT_SYMTAB_SHNDX section"));
  }
  zel_close(file);
}

INSTANTIATE_TEST_SUITE_P(Files, ElfManySections, ::testing::Values("elf_many_obj", "elf_many.so"));

TEST(ElfRead, GroupsLinkTheirMembers) {
  zel* file = open_elf(fixture_path("elf_group_obj"));
  ASSERT_NE(file, nullptr);
  int groups = 0;
  for (zel_section* s = file->sections; s; s = s->next) {
    if (!(s->flags & SEC_GROUP)) continue;
    ++groups;
    EXPECT_TRUE(s->flags & SEC_LINK_ONCE) << s->name;
    // On the group section itself next_in_group leads to the first member; the group section is
    // not part of the ring.
    zel_section* first = elf_section_data_of(s)->next_in_group;
    ASSERT_NE(first, nullptr) << s->name;
    // The members form a ring whose name is the group's.
    zel_section* m = first;
    // The counter bounds the walk in case the ring does not return to its first member. With three
    // members it stops at 2; a broken ring runs up to 100 and fails the check after the loop.
    int n = 0;
    do {
      EXPECT_STREQ(elf_section_data_of(m)->group.name, s->name);
      EXPECT_EQ(elf_section_data_of(m)->group_section, s);
      EXPECT_TRUE(zel_elf_is_group_section(file, m));
      m = elf_section_data_of(m)->next_in_group;
    } while (m != first && ++n < 100);
    EXPECT_LT(n, 100);
  }
  EXPECT_GE(groups, 2);
  zel_close(file);
}

TEST(ElfRead, VersionsAndSyntheticPltSymbols) {
  zel* file = open_elf(fixture_path("elf_exe"));
  ASSERT_NE(file, nullptr);
  std::vector<zel_symbol*> dyn = read_symbols(file, true);
  // Must be fatal: with an empty vector, size() - 1 in the next call would wrap.
  ASSERT_FALSE(dyn.empty());
  zel_symbol* block = nullptr;
  long n = zel_get_synthetic_symtab(file, 0, nullptr, static_cast<long>(dyn.size() - 1), dyn.data(), &block);
  ASSERT_GT(n, 0);
  zel_section* plt = zel_get_section_by_name(file, ".plt");
  ASSERT_NE(plt, nullptr);
  bool printf_plt = false;
  for (long i = 0; i < n; ++i) {
    EXPECT_EQ(block[i].section, plt);
    // The first 16 bytes of an i386 PLT are the shared entry that calls the resolver, so the
    // entries for functions start one later: the first is at 16, the third at 48.
    EXPECT_EQ(block[i].value, 16u * (i + 1));
    if (std::string(block[i].name) == "printf@plt") printf_plt = true;
  }
  EXPECT_TRUE(printf_plt);
  free(block);
  elf_object_data* t = elf_tdata(file);
  EXPECT_GT(t->verneed_count, 0u);
  EXPECT_STREQ(t->verneeds[0].vn_file_name, "libc.so.6");
  zel_close(file);

  // The shared object defines LIB_1 and LIB_2 besides its base version.
  file = open_elf(fixture_path("elf_lib.so"));
  ASSERT_NE(file, nullptr);
  // Called for its side effect: reading the dynamic symbols is what fills in the version
  // definitions checked next.
  dyn_of(file);
  t = elf_tdata(file);
  ASSERT_EQ(t->verdef_count, 3u);
  EXPECT_STREQ(t->verdefs[1].vd_name, "LIB_1");
  EXPECT_STREQ(t->verdefs[2].vd_name, "LIB_2");
  EXPECT_TRUE(t->verdefs[0].vd_flags & VER_FLG_BASE);
  // lib_new carries LIB_2, lib_old LIB_1; the local lib_local is not exported.
  for (zel_symbol** p = dyn_of(file).data(); *p; ++p) {
    const auto* es = reinterpret_cast<const elf_symbol*>(*p);
    std::string name = (*p)->name;
    // Number 3 is verdefs[2], LIB_2, and number 2 is verdefs[1], LIB_1. The mask drops the hidden
    // bit, so the check does not depend on which version is the default.
    if (name == "lib_new") EXPECT_EQ(es->version & VERSYM_VERSION, 3);
    if (name == "lib_old") EXPECT_EQ(es->version & VERSYM_VERSION, 2);
    EXPECT_NE(name, "lib_local");
  }
  zel_close(file);
}

}  // namespace
}  // namespace ixo::test

namespace ixo::test {
namespace {

TEST(ElfFileOps, WidthsMachinesPageSizesAndGroupNames) {
  zel* file = open_elf(fixture_path("elf_group_obj"));
  ASSERT_NE(file, nullptr);
  EXPECT_EQ(zel_get_arch_size(file), 32);
  EXPECT_EQ(zel_get_sign_extend_vma(file), 0);
  zel_set_gp_size(file, 8);
  EXPECT_EQ(zel_get_gp_size(file), 8u);
  _zel_set_gp_value(file, 0x1234);
  EXPECT_EQ(_zel_get_gp_value(file), 0x1234u);
  EXPECT_TRUE(zel_alt_mach_code(file, 0));
  EXPECT_EQ(elf_elfheader(file)->e_machine, EM_386);
  EXPECT_FALSE(zel_alt_mach_code(file, 1));  // i386 has no alternative machine code
  // A group member's messages name its group.
  for (zel_section* s = file->sections; s; s = s->next)
    if (elf_section_data_of(s)->group.name && !(s->flags & SEC_GROUP))
      EXPECT_STREQ(_zel_section_group_name(s), elf_section_data_of(s)->group.name);
  zel_close(file);

  // Page sizes change along the chain of alternative vectors.
  EXPECT_EQ(zel_emul_get_maxpagesize("elf32-i386"), 0x1000u);
  // The two generic vectors are set in turn and each time the other is read, so the change is
  // shown to travel both ways. The size belongs to the vector and not to an open file, so it stays
  // in force for later code in the same process.
  zel_emul_set_maxpagesize("elf32-little", 0x2000);
  EXPECT_EQ(zel_emul_get_maxpagesize("elf32-big"), 0x2000u);
  zel_emul_set_maxpagesize("elf32-big", 1);
  EXPECT_EQ(zel_emul_get_maxpagesize("elf32-little"), 1u);
  EXPECT_EQ(zel_emul_get_commonpagesize("elf32-i386"), 0x1000u);
}

TEST(ElfFileOps, ArchitecturesProgramHeadersAndNoSyntheticSymbolsInObjects) {
  zel* obj = open_elf(fixture_path("elf_obj"));
  ASSERT_NE(obj, nullptr);
  // The unknown architecture and the vector's own are both accepted, while a foreign one is
  // refused.
  EXPECT_TRUE(zel_set_arch_mach(obj, zel_arch_unknown, 0));
  EXPECT_TRUE(zel_set_arch_mach(obj, zel_arch_i386, 0));
  EXPECT_FALSE(zel_set_arch_mach(obj, zel_arch_sparc, 0));
  EXPECT_EQ(zel_get_elf_phdr_upper_bound(obj), 0);
  // Relocatable objects have no PLT entries to name.
  std::vector<zel_symbol*> syms = read_symbols(obj, false);
  // A non-null start value makes the check below meaningful: the call itself must have cleared the
  // pointer.
  zel_symbol* block = reinterpret_cast<zel_symbol*>(1);
  EXPECT_EQ(zel_get_synthetic_symtab(obj, static_cast<long>(syms.size() - 1), syms.data(), 0, nullptr, &block), 0);
  EXPECT_EQ(block, nullptr);
  zel_close(obj);

  zel* exe = open_elf(fixture_path("elf_pie"));
  ASSERT_NE(exe, nullptr);
  long bound = zel_get_elf_phdr_upper_bound(exe);
  ASSERT_GT(bound, 0);
  std::vector<elf_phdr> phdrs(static_cast<size_t>(bound) / sizeof(elf_phdr));
  // The bound here is exact: as many headers are returned as the byte count allows for.
  EXPECT_EQ(zel_get_elf_phdrs(exe, phdrs.data()), static_cast<int>(phdrs.size()));
  EXPECT_EQ(phdrs[0].p_type, PT_PHDR);
  zel_close(exe);
}

}  // namespace
}  // namespace ixo::test

namespace ixo::test {
namespace {

TEST(ElfLines, WithoutDebugInformationTheSymbolsAnswer) {
  zel* file = open_elf(fixture_path("elf_obj"));
  ASSERT_NE(file, nullptr);
  std::vector<zel_symbol*> syms = read_symbols(file, false);
  zel_symbol* compute = nullptr;
  for (zel_symbol* s : syms)
    if (s && std::strcmp(s->name, "compute") == 0) compute = s;
  ASSERT_NE(compute, nullptr);
  const char* filename = nullptr;
  const char* function = nullptr;
  // Starts at a value that cannot be the answer, so the 0 expected below proves that the call
  // wrote it.
  unsigned line = 99;
  // One byte past the symbol's value is inside the function but not at its start, so the lookup
  // has to find the nearest symbol before the address and not an exact match.
  ASSERT_TRUE(zel_find_nearest_line(file, compute->section, syms.data(), compute->value + 1, &filename, &function, &line));
  EXPECT_STREQ(function, "compute");
  EXPECT_STREQ(filename, "fix_main.c");
  EXPECT_EQ(line, 0u);
  // Before every function of the section there is none.
  zel_section* data = zel_get_section_by_name(file, ".data");
  ASSERT_NE(data, nullptr);
  EXPECT_FALSE(zel_find_nearest_line(file, data, syms.data(), 0, &filename, &function, &line));
  zel_close(file);
}

}  // namespace
}  // namespace ixo::test
