// OS ABI detection over small ELF files made here: the identification byte, ABI-tag notes
// of every known OS number, an unknown number, notes cut short, and a real library.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "dorv/arch/osabi.h"
#include "dorv/arch/tests/arch_env.h"
#include "dorv/symtab/complaints.h"
#include "zel/zel.h"

namespace t = ixo::dorv::test;

namespace {

// Overwrites four bytes that must already exist, lowest first; the vector is not grown here, so
// callers resize it beforehand.
void put32(std::vector<uint8_t>& b, size_t at, uint32_t v) {
  for (int i = 0; i < 4; i++) b[at + i] = static_cast<uint8_t>(v >> (8 * i));
}
void put16(std::vector<uint8_t>& b, size_t at, uint16_t v) {
  b[at] = static_cast<uint8_t>(v);
  b[at + 1] = static_cast<uint8_t>(v >> 8);
}

// A little-endian ELF32 i386 relocatable file: a null section, one note section of the
// given name and contents (none when the name is empty), and the section names.
std::vector<uint8_t> elf_file(uint8_t osabi_byte, const std::string& ident_tail, const std::string& section,
                              const std::vector<uint8_t>& contents) {
  // The lengths are given because the strings contain zero bytes, at which a plain conversion
  // would stop. Offset 0 is the empty name, .shstrtab starts at 1, and the note section's name at
  // 1 + 9 + 1 = 11.
  std::string names = std::string("\0.shstrtab\0", 11) + section + std::string("\0", 1);
  std::vector<uint8_t> b(52, 0);
  // The literal is split because the E would otherwise be read as one more hex digit of the
  // escape. The three ones are 32-bit class, little-endian and version 1.
  memcpy(b.data(), "\x7f" "ELF\1\1\1", 7);
  b[7] = osabi_byte;
  // The identification is 16 bytes long, so the tail from byte 8 may have at most 8.
  memcpy(b.data() + 8, ident_tail.data(), ident_tail.size());
  put16(b, 16, 1);  // relocatable
  put16(b, 18, 3);  // i386
  put32(b, 20, 1);
  // The sizes of the file header, 52, and of one section header, 40, which a reader uses to step
  // through the table.
  put16(b, 40, 52);
  put16(b, 46, 40);
  // Offsets are noted just before each part is appended, as the headers that refer to them are
  // written last.
  size_t note_off = b.size();
  b.insert(b.end(), contents.begin(), contents.end());
  size_t names_off = b.size();
  b.insert(b.end(), names.begin(), names.end());
  while (b.size() % 4) b.push_back(0);
  size_t shoff = b.size();
  int nsec = section.empty() ? 2 : 3;
  // Growing with zeros also makes the null section, whose header must be all zero, so only the
  // later ones are filled in.
  b.resize(shoff + 40 * nsec, 0);
  put32(b, 32, static_cast<uint32_t>(shoff));
  put16(b, 48, static_cast<uint16_t>(nsec));
  // Section 1 holds the section names; it stays at that index with or without a note section.
  put16(b, 50, 1);
  size_t sh = shoff + 40;
  put32(b, sh, 1);  // .shstrtab
  // Type 3 is a string table. Offset and size follow at 16 and 20, the alignment at 32.
  put32(b, sh + 4, 3);
  put32(b, sh + 16, static_cast<uint32_t>(names_off));
  put32(b, sh + 20, static_cast<uint32_t>(names.size()));
  put32(b, sh + 32, 1);
  if (!section.empty()) {
    sh += 40;
    // The name's offset in the string table built above.
    put32(b, sh, 11);
    put32(b, sh + 4, 7);  // note
    put32(b, sh + 8, 2);  // allocated
    put32(b, sh + 16, static_cast<uint32_t>(note_off));
    put32(b, sh + 20, static_cast<uint32_t>(contents.size()));
    put32(b, sh + 32, 4);
  }
  return b;
}

// A note is three words (owner length, descriptor length, type), then the owner padded to four
// bytes, then the descriptor. The owner's length counts its final zero but not the padding: "CORE"
// gives 5 and takes up 8 bytes.
std::vector<uint8_t> note(const std::string& owner, uint32_t type, const std::vector<uint32_t>& desc) {
  std::vector<uint8_t> n(12, 0);
  put32(n, 0, static_cast<uint32_t>(owner.size() + 1));
  put32(n, 4, static_cast<uint32_t>(desc.size() * 4));
  put32(n, 8, type);
  n.insert(n.end(), owner.begin(), owner.end());
  n.push_back(0);
  while (n.size() % 4) n.push_back(0);
  for (uint32_t w : desc) {
    n.resize(n.size() + 4);
    put32(n, n.size() - 4, w);
  }
  return n;
}

// The descriptor is the OS number and a version of three words, so the whole note is 12 + 4 + 16 =
// 32 bytes.
std::vector<uint8_t> abi_tag(uint32_t os) { return note("REZ", 1, {os, 2, 6, 0}); }

// Writes the bytes to a temporary file and asks for its OS ABI. The format is checked before the
// lookup, so that the file is known as an object by then. The checks are EXPECT ones because
// ASSERT can only be used in a function that returns void.
int sniff(const std::vector<uint8_t>& bytes) {
  // A writable array, since mkstemp puts the real name in place of the X characters.
  char path[] = "/tmp/osabi_test_XXXXXX";
  int fd = mkstemp(path);
  EXPECT_GE(fd, 0);
  EXPECT_EQ(write(fd, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
  close(fd);
  zel* file = zel_openr(path, nullptr);
  EXPECT_NE(file, nullptr);
  EXPECT_TRUE(zel_check_format(file, zel_object));
  int osabi = dorvarch_lookup_osabi(file);
  zel_close(file);
  unlink(path);
  return osabi;
}

TEST(OsabiSniffer, TableOfFiles) {
  t::init_architecture();
  // One byte short: 31 remain while the header still announces a descriptor of 16. The tag says
  // Hurd, so a result of Linux shows that the note was ignored and the default taken.
  std::vector<uint8_t> shortened = abi_tag(1);
  shortened.resize(shortened.size() - 1);
  // With identification byte 0 the notes or the old branding decide. The entry with byte 1 and a
  // tag note expects Hurd and not HP-UX, so there too the note prevails. Where nothing matches,
  // the i386 default of Linux is the result.
  struct Case {
    const char* what;
    std::vector<uint8_t> file;
    int osabi;
  } cases[] = {
      {"tag 0 is Linux", elf_file(0, "", ".note.ABI-tag", abi_tag(0)), DORV_OSABI_LINUX},
      {"tag 1 is Hurd", elf_file(0, "", ".note.ABI-tag", abi_tag(1)), DORV_OSABI_HURD},
      {"tag 2 is Solaris", elf_file(0, "", ".note.ABI-tag", abi_tag(2)), DORV_OSABI_SOLARIS},
      {"tag 3 is FreeBSD", elf_file(0, "", ".note.ABI-tag", abi_tag(3)), DORV_OSABI_FREEBSD_ELF},
      {"tag 4 is NetBSD", elf_file(0, "", ".note.ABI-tag", abi_tag(4)), DORV_OSABI_NETBSD_ELF},
      {"unknown tag: the default", elf_file(0, "", ".note.ABI-tag", abi_tag(43)), DORV_OSABI_LINUX},
      {"note cut short does not match", elf_file(0, "", ".note.ABI-tag", shortened), DORV_OSABI_LINUX},
      {"other owner", elf_file(0, "", ".note.ABI-tag", note("CORE", 1, {1, 2, 6, 0})), DORV_OSABI_LINUX},
      {"FreeBSD owner", elf_file(0, "", ".note.ABI-tag", note("FreeBSD", 1, {5})), DORV_OSABI_FREEBSD_ELF},
      {"NetBSD ident", elf_file(0, "", ".note.netbsd.ident", note("NetBSD", 1, {5})), DORV_OSABI_NETBSD_ELF},
      {"OpenBSD ident", elf_file(0, "", ".note.openbsd.ident", note("OpenBSD", 1, {5})),
       DORV_OSABI_OPENBSD_ELF},
      {"byte 3 is Linux", elf_file(3, "", "", {}), DORV_OSABI_LINUX},
      {"byte 2 is NetBSD", elf_file(2, "", "", {}), DORV_OSABI_NETBSD_ELF},
      {"byte 4 is Hurd", elf_file(4, "", "", {}), DORV_OSABI_HURD},
      {"byte 6 is Solaris", elf_file(6, "", "", {}), DORV_OSABI_SOLARIS},
      {"byte 9 is FreeBSD", elf_file(9, "", "", {}), DORV_OSABI_FREEBSD_ELF},
      {"byte 1 is HP-UX", elf_file(1, "", "", {}), DORV_OSABI_HPUX_ELF},
      {"byte 1 with a tag note", elf_file(1, "", ".note.ABI-tag", abi_tag(1)), DORV_OSABI_HURD},
      {"old FreeBSD branding", elf_file(0, std::string("FreeBSD\0", 8), "", {}), DORV_OSABI_FREEBSD_ELF},
      {"no note: the default", elf_file(0, "", "", {}), DORV_OSABI_LINUX},
      {"unknown byte: the default", elf_file(200, "", "", {}), DORV_OSABI_LINUX},
  };
  const char* unknown_number = "generic_elf_osabi_sniff_abi_tag_sections: unknown OS number %d";
  // Counted beforehand, because the counter belongs to the whole process; only the increase is
  // checked. Just one entry, tag 43, has an unknown number.
  int complained = complaint_count(symfile_complaints, unknown_number);
  for (const Case& c : cases) EXPECT_EQ(sniff(c.file), c.osabi) << c.what;
  // The unknown OS number is one complaint, quiet under the default complaints setting.
  EXPECT_EQ(complaint_count(symfile_complaints, unknown_number), complained + 1);
  EXPECT_EQ(t::take_stderr(), "");
}

TEST(OsabiSniffer, RealLibraryWithoutOurNote) {
  t::init_architecture();
  // A system library shows the default with a file not made here; where it is not installed the
  // test is skipped, not failed.
  const char* lib = "/usr/lib/i386-linux-gnu/libc.so.6";
  if (access(lib, R_OK) != 0) GTEST_SKIP() << lib;
  zel* file = zel_openr(lib, nullptr);
  ASSERT_NE(file, nullptr);
  ASSERT_TRUE(zel_check_format(file, zel_object));
  EXPECT_EQ(dorvarch_lookup_osabi(file), DORV_OSABI_LINUX);
  zel_close(file);
}

TEST(Osabi, NamesAndMissingHandler) {
  t::init_architecture();
  // Numbers outside the table on either side give a fixed text instead of an error.
  EXPECT_STREQ(dorvarch_osabi_name(-1), "<invalid>");
  EXPECT_STREQ(dorvarch_osabi_name(20), "<invalid>");
  EXPECT_STREQ(dorvarch_osabi_name(5), "Ixo/Linux");
  dorvarch_info info;
  dorvarch_info_init(&info);
  info.zel_arch_info = &zel_i386_arch;
  info.byte_order = 1;
  info.osabi = DORV_OSABI_AIX;
  // Taking the output also empties it, so what is compared below is the warning of this one
  // search.
  t::take_stderr();
  // An OS ABI that is known but has no handler is no failure: a vector still comes back, after the
  // warning.
  ASSERT_NE(dorvarch_find_by_info(info), nullptr);
  EXPECT_EQ(t::take_stderr(),
            "warning: A handler for the OS ABI \"AIX\" is not built into this configuration\n"
            "of DORV.  Attempting to continue with the default i386 settings.\n\n");
  info.osabi = DORV_OSABI_UNKNOWN;
  ASSERT_NE(dorvarch_find_by_info(info), nullptr);
  // An unknown OS ABI asks for no handler, so there is nothing to warn about.
  EXPECT_EQ(t::take_stderr(), "");
}

}  // namespace
