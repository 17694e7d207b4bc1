// Files that lie: truncated, bad offsets, bad string indexes, notes whose sizes lie. Each
// gives its error, the other displays go on, and nothing crashes.
#include <gtest/gtest.h>

#include "tests/harness/harness.h"
#include "tests/skarv/elf_builder.h"

using namespace ixo::test;
using namespace skarv_test;

namespace {

// Feeds damaged ELF files and archives to the skarv program and checks what it reports and what it
// still displays. The tests here start the program through this function, which fails the test if
// a signal ended the run, so they need no crash check of their own. Inputs are cut from a fixture
// or made by build_elf and then given a wrong field, written to a ScratchDir and named on the
// command line. Where the full error text is compared, an extra message fails the test too.
RunResult skarv(const std::vector<std::string>& args) {
  RunResult r = run({.program = program_path("skarv"), .args = args});
  EXPECT_FALSE(r.signaled) << r.err;
  return r;
}

TEST(SkarvMalformed, TruncatedFilesNeverCrash) {
  std::string whole = read_file(fixture_path("libskarv.so"));
  ScratchDir dir;
  // The cuts fall inside the 52-byte ELF32 header (20), just after it (60), further in, and near
  // the end, down to a single lost byte. The fixture must be longer than 700 bytes: the
  // subtraction is unsigned, and a wrapped result would make substr return the uncut file.
  for (size_t size : {size_t{20}, size_t{60}, size_t{400}, whole.size() / 2, whole.size() - 700,
                      whole.size() - 1}) {
    SCOPED_TRACE(size);
    std::string f = dir.write("cut", whole.substr(0, size));
    RunResult r = skarv({"-a", "-x", "1", "-wi", "-D", f});
    // Whether a cut is reported as an error depends on where it falls, so 0 and 1 are both
    // accepted. The second run drops -D, so symbols are not taken from the dynamic section, and
    // adds the wide layout.
    EXPECT_LE(r.status, 1);
    RunResult s = skarv({"-a", "-W", f});
    EXPECT_LE(s.status, 1);
  }
  // Forty bytes hold the 16 identification bytes but not the whole header, so here the exact
  // message can be checked.
  std::string f = dir.write("cut", whole.substr(0, 40));
  RunResult r = skarv({"-h", f});
  EXPECT_EQ(r.err, "skarv: Error: " + f + ": Failed to read file header\n");
  EXPECT_EQ(r.status, 1);
}

TEST(SkarvMalformed, SectionHeadersOutsideTheFile) {
  Layout l = build_elf({{.name = ".text", .data = "abcd"}});
  // Byte 32 of the ELF header is the offset of the section header table. It is overwritten after
  // build_elf has filled it in, and the new value is still positive as a signed 32-bit number.
  put32(l.bytes, 32, 0x7fffff00);
  ScratchDir dir;
  std::string f = dir.write("f", l.bytes);
  RunResult r = skarv({"-S", "-s", "-r", f});
  // Two reads fail: one header of 40 bytes (0x28), then the table of three, 120 bytes (0x78). The
  // three are the empty section 0, .text and the added .shstrtab.
  EXPECT_EQ(r.err,
            "skarv: Error: Unable to read in 0x28 bytes of section headers\n"
            "skarv: Error: Unable to read in 0x78 bytes of section headers\n");
  EXPECT_EQ(r.out, "There are 3 section headers, starting at offset 0x7fffff00:\n");
}

TEST(SkarvMalformed, BadStringIndexes) {
  // A symbol whose name lies past its string table, a section whose name does too.
  std::string sym0(16, '\0');
  // Name offset 9999, value 0x10, size 4, then 0x11 for a global (1) data object (1), a zero byte
  // and section index 1: 16 bytes, matching entsize.
  std::string sym1 = le32(9999) + le32(0x10) + le32(4) + std::string(1, 0x11) + '\0' + le16(1);
  Layout l = build_elf({{.name = ".data", .type = 1, .flags = 3, .data = "abcd"},
                        {.name = ".symtab", .type = 2, .data = sym0 + sym1, .link = 3,
                         .info = 1, .entsize = 16},
                        {.name = ".strtab", .type = 3, .data = std::string("\0x\0", 3)}});
  // Header i starts at shoff + 40 * i, and its first word is the name offset. This has to come
  // after build_elf, which computes the name offsets itself.
  put32(l.bytes, l.shoff + 40 * 1, 5000);  // .data's name
  ScratchDir dir;
  std::string f = dir.write("f", l.bytes);
  RunResult r = skarv({"-s", "-S", f});
  EXPECT_EQ(r.status, 0);
  // Only the name is replaced; the other columns keep their values. Offset 0x34 is 52, since
  // without segments the first section directly follows the ELF header.
  EXPECT_NE(r.out.find("  [ 1] <corrupt>         PROGBITS        00000000 000034 000004 00  WA  0   0  1\n"),
            std::string::npos) << r.out;
  EXPECT_NE(r.out.find("     1: 00000010     4 OBJECT  GLOBAL DEFAULT    1 <corrupt>\n"),
            std::string::npos) << r.out;
}

TEST(SkarvMalformed, NotesWhoseSizesLie) {
  std::string good = note("REZ", 3, "\x01\x02\x03\x04");
  // The descriptor size is chosen to overflow: 12 bytes of header plus 4 of name plus 0xfffffff0
  // is 0 in 32 bits, so a check of the sum alone would see a note that fits and never move past
  // it.
  std::string lying = le32(4) + le32(0xfffffff0) + le32(1) + "REZ" + '\0';
  Layout l = build_elf({{.name = ".note.a", .type = 7, .data = good + lying},
                        {.name = ".note.b", .type = 7, .data = note("", 2, "xy")}});
  ScratchDir dir;
  std::string f = dir.write("f", l.bytes);
  RunResult r = skarv({"-n", f});
  // The first section is 20 + 16 = 0x24 bytes, so the second starts at 0x34 + 0x24 = 0x58 and is
  // shown despite the bad note before it. Its data size stays 2, although padding makes the note
  // 16 bytes long.
  EXPECT_EQ(r.out,
            "\nNotes at offset 0x00000034 with length 0x00000024:\n"
            "  Owner\t\tData size\tDescription\n"
            "  REZ\t\t0x00000004\tNT_REZ_BUILD_ID (unique build ID bitstring)\n"
            "\nNotes at offset 0x00000058 with length 0x00000010:\n"
            "  Owner\t\tData size\tDescription\n"
            "  (NONE)\t\t0x00000002\tNT_ARCH (architecture)\n");
  // The offset is printed in hexadecimal: 0x14 is 20, the length of the good note.
  EXPECT_EQ(r.err,
            "skarv: Warning: corrupt note found at offset 14 into core notes\n"
            "skarv: Warning:  type: 1, namesize: 00000004, descsize: fffffff0\n");
}

TEST(SkarvMalformed, BadLinksAndIndexes) {
  // A relocation naming a symbol the table does not have; a group whose link is no
  // symbol table.
  std::string rel = le32(0) + le32((200u << 8) | 1);
  // Links count from the added section 0: .text is 1, .symtab 3 and .strtab 4. The group's link of
  // 1 therefore points at .text.
  Layout l = build_elf({{.name = ".text", .type = 1, .flags = 6, .data = "abcd"},
                        {.name = ".rel.text", .type = 9, .data = rel, .link = 3, .info = 1,
                         .entsize = 8},
                        {.name = ".symtab", .type = 2, .data = std::string(16, '\0'), .link = 4,
                         .entsize = 16},
                        {.name = ".strtab", .type = 3, .data = std::string(1, '\0')},
                        {.name = ".group", .type = 17, .data = le32(1) + le32(1), .link = 1,
                         .entsize = 4}});
  ScratchDir dir;
  std::string f = dir.write("f", l.bytes);
  RunResult r = skarv({"-r", "-g", f});
  EXPECT_EQ(r.err, "skarv: Error: Bad sh_link in group section `.group'\n");
  EXPECT_EQ(r.out,
            "\nRelocation section '.rel.text' at offset 0x38 contains 1 entries:\n"
            " Offset     Info    Type            Sym.Value  Sym. Name\n"
            "00000000  0000c801 R_386_32          bad symbol index: 000000c8\n");
}

TEST(SkarvMalformed, ArchiveMemberThatIsNotElfDoesNotStopTheWalk) {
  std::string obj = read_file(fixture_path("skarv_obj32"));
  auto member = [](const std::string& name, const std::string& data) {
    char hdr[61];
    // The field widths add up to 60 bytes, and the array has one more for the terminating zero,
    // which is not copied. A name may have at most 15 characters, because the slash needs the
    // sixteenth and a longer one would shift the later fields.
    snprintf(hdr, sizeof hdr, "%-16s%-12s%-6s%-6s%-8s%-10zu`\n", (name + "/").c_str(), "0", "0",
             "0", "644", data.size());
    std::string m = std::string(hdr, 60) + data;
    // Members start at even offsets, so odd data gets a filler byte that the size field does not
    // count.
    if (m.size() % 2) m += '\n';
    return m;
  };
  ScratchDir dir;
  std::string a = dir.write("lib.a", "!<arch>\n" + member("junk.o", std::string(80, 'j')) +
                                         member("good.o", obj));
  RunResult r = skarv({"-h", a});
  EXPECT_EQ(r.status, 1);
  // The exact match shows that good.o causes no error, while the status stays 1 because of junk.o.
  EXPECT_EQ(r.err, "skarv: Error: Not an ELF file - it has the wrong magic bytes at the start\n");
  EXPECT_NE(r.out.find("\nFile: " + a + "(junk.o)\n"), std::string::npos);
  EXPECT_NE(r.out.find("\nFile: " + a + "(good.o)\nELF Header:\n"), std::string::npos);
}

}  // namespace
