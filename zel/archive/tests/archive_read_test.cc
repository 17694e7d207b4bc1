// Reading archives: members by walk and by index, long names in both table forms, the
// BSD 4.4 inline names, and the errors of malformed headers, tables and indexes.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "zel/libzel/archive.h"
#include "zel/archive/tests/archive_builder.h"
#include "zel/tests/test_util.h"

namespace zel_test {
namespace {

// Checks the archive reader from recognition down to single member bytes. The tests build an image
// with the archive builder, open it through the fixture, and then either let zel_check_format set
// up the archive or prepare its state by hand to call one index reader directly. After
// recognition, members are reached in two ways: by a walk, which passes the previous member back
// as the cursor and starts from null, or through a symbol's place in the index. A failing call
// leaves its reason in the library's error state, so zel_get_error is read before another library
// call can change it.
std::vector<std::string> member_names(zel* arch) {
  std::vector<std::string> names;
  for (zel* m = zel_openr_next_archived_file(arch, nullptr); m != nullptr;
       m = zel_openr_next_archived_file(arch, m))
    names.push_back(m->filename);
  return names;
}

// Owns the scratch file and the archive records of one test. Every open() rewrites the same t.a,
// so records from earlier calls stay open but should not be read once the contents have changed.
class ArchiveRead : public ::testing::Test {
 protected:
  // Opens hand-made bytes as an archive, under a named vector or the default.
  zel* open(const std::string& bytes, const char* target = nullptr) {
    path_ = dir_.file("t.a");
    write_file(path_, bytes);
    zel* arch = zel_openr(path_.c_str(), target);
    // Failed opens are left out, so TearDown has no null records to close.
    if (arch != nullptr) opened_.push_back(arch);
    return arch;
  }
  void TearDown() override {
    // Runs even when an ASSERT has ended the test early, and before dir_ is destroyed. Only
    // records made by open() are listed here; members found by a walk are not.
    for (zel* f : opened_) zel_close(f);
  }
  ScratchDir dir_;
  std::string path_;
  std::vector<zel*> opened_;
};

TEST_F(ArchiveRead, SystemVMembersIndexAndLongNames) {
  ArchiveSpec spec;
  // Members refer to this table by byte offset. The first name takes 27 characters plus "/\n", 29
  // bytes in all, so the second starts at 29 and its member is named "/29".
  spec.long_names = "a-rather-long-member-name.o/\nsecond-long-name-here.o/\n";
  spec.members = {{"a.o/", "hello"},  // odd size: a padding byte follows
                  {"/0", "world!"},
                  {"b c.o/", "spaced"},
                  {"/29", "last"}};
  // Two symbols share member 1, so symbol numbers and member numbers differ from "gamma" on.
  spec.symbols = {{"alpha", 0}, {"beta", 1}, {"gamma", 1}, {"delta", 3}};
  zel* arch = open(spec.bytes());
  ASSERT_NE(arch, nullptr);
  ASSERT_TRUE(zel_check_format(arch, zel_archive)) << zel_errmsg(zel_get_error());
  EXPECT_TRUE(arch->has_armap);

  std::vector<std::string> want = {"a.o", "a-rather-long-member-name.o", "b c.o",
                                   "second-long-name-here.o"};
  EXPECT_EQ(member_names(arch), want);

  std::vector<zel*> members;
  for (zel* m = zel_openr_next_archived_file(arch, nullptr); m != nullptr;
       m = zel_openr_next_archived_file(arch, m))
    members.push_back(m);
  ASSERT_EQ(members.size(), 4u);
  // A read never runs into the padding or the next member.
  const char* data[] = {"hello", "world!", "spaced", "last"};
  for (size_t i = 0; i < 4; ++i) {
    EXPECT_EQ(member_bytes(members[i]), data[i]) << i;
    // The 8-byte magic and 60-byte headers are even, and odd data is padded. Here the index takes
    // 104 bytes and the name table 114, so the first header is at 226 and its data at 286; "hello"
    // plus its padding byte puts the next header at 292.
    EXPECT_EQ(members[i]->origin % 2, 0u) << i;
    EXPECT_EQ(members[i]->containing_archive, arch);
  }

  // The index leads to the defining member: the same record as the walk's.
  const char* names[] = {"alpha", "beta", "gamma", "delta"};
  const int owner[] = {0, 1, 1, 3};
  armap_entry* entry = nullptr;
  long i = -1;
  int seen = 0;
  // The cursor is the previous symbol's number: -1 asks for the first entry, and a returned -1
  // means there are no more.
  while ((i = zel_get_next_mapent(arch, i, &entry)) != -1) {
    EXPECT_STREQ(entry->name, names[i]);
    EXPECT_EQ(_zel_get_elt_at_index(arch, static_cast<unsigned long>(i)), members[owner[i]]);
    ++seen;
  }
  EXPECT_EQ(seen, 4);
  // Symbols are numbered 0 to 3, so 4 is the first number out of range.
  EXPECT_EQ(_zel_get_elt_at_index(arch, 4), nullptr);
  EXPECT_EQ(zel_get_error(), zel_error_invalid_operation);

  struct stat st;
  ASSERT_EQ(zel_stat_arch_elt(members[1], &st), 0);
  EXPECT_EQ(st.st_size, 6);
  // The header holds the text "644", which has to be read as octal.
  EXPECT_EQ(st.st_mode, 0644u);
  // The archive was opened as a file of its own and is not a member, so there is no member header
  // to take a status from.
  EXPECT_EQ(zel_stat_arch_elt(arch, &st), -1);
  EXPECT_EQ(zel_get_error(), zel_error_invalid_operation);
}

TEST_F(ArchiveRead, BsdIndexLongNamesAndInlineNames) {
  ArchiveSpec spec;
  spec.bsd = true;
  spec.long_names = "a-long-bsd-member-name.o\n";
  // The explicit length keeps the two trailing NULs: 18 characters of name fill the 20 bytes that
  // "#1/20" announces. The name read back must stop at the first NUL.
  std::string name20("twenty-char-name.o\0\0", 20);
  spec.members = {{"x.o", "xx"},
                  {" 0", "long"},
                  {"#1/20", name20 + std::string(100, 'd')},
                  {"#1/7", "odd.o!!" + std::string("tail")}};
  spec.symbols = {{"one", 0}, {"two", 2}, {"three", 3}};
  zel* arch = open(spec.bytes(), "a.out-i386-linux");
  ASSERT_NE(arch, nullptr);
  ASSERT_TRUE(zel_check_format(arch, zel_archive)) << zel_errmsg(zel_get_error());
  EXPECT_TRUE(arch->has_armap);
  std::vector<std::string> want = {"x.o", "a-long-bsd-member-name.o", "twenty-char-name.o",
                                   "odd.o!!"};
  EXPECT_EQ(member_names(arch), want);

  // The argument is a symbol number, not a member number: 1 is "two", which member 2 defines.
  zel* inline20 = _zel_get_elt_at_index(arch, 1);
  ASSERT_NE(inline20, nullptr);
  // The header's size field says 120, because an inline name counts as member data; the parsed
  // size leaves out its 20 bytes.
  EXPECT_EQ(zel_member_data(inline20)->parsed_size, 100u);
  EXPECT_EQ(member_bytes(inline20), std::string(100, 'd'));
  zel* odd = _zel_get_elt_at_index(arch, 2);
  ASSERT_NE(odd, nullptr);
  // The data follows a 60-byte header and a 7-byte name, so it starts at an odd offset. Evenness
  // holds for headers, not for data after an inline name.
  EXPECT_EQ(odd->origin % 2, 1u);
  EXPECT_EQ(member_bytes(odd), "tail");
}

// An archive inside an archive: its members are found, and read, at their places in the
// outer file.
TEST_F(ArchiveRead, NestedArchive) {
  ArchiveSpec inner;
  inner.long_names = "inner-long-member-name.o/\n";
  inner.members = {{"p.o/", "ppp"}, {"/0", "qqqq"}};
  ArchiveSpec outer;
  outer.members = {{"x.o/", "x"}, {"inner.a/", inner.bytes()}, {"y.o/", "yy"}};
  zel* arch = open(outer.bytes());
  ASSERT_NE(arch, nullptr);
  ASSERT_TRUE(zel_check_format(arch, zel_archive));
  // The inner call returns x.o, which is the cursor for reaching the second member, inner.a.
  zel* nested = zel_openr_next_archived_file(arch, zel_openr_next_archived_file(arch, nullptr));
  ASSERT_NE(nested, nullptr);
  ASSERT_STREQ(nested->filename, "inner.a");
  ASSERT_TRUE(zel_check_format(nested, zel_archive));
  EXPECT_EQ(member_names(nested), (std::vector<std::string>{"p.o", "inner-long-member-name.o"}));
  zel* q = zel_openr_next_archived_file(nested, zel_openr_next_archived_file(nested, nullptr));
  ASSERT_NE(q, nullptr);
  // The inner archive's data starts at byte 130 of the outer file and this member's data at 218
  // within it, so the read has to come from byte 348.
  EXPECT_EQ(member_bytes(q), "qqqq");
  // The expected container is the outer archive, whose file holds the bytes, and not the nested
  // record that was walked.
  EXPECT_EQ(q->containing_archive, arch);
  // The walk must stop at the end of inner.a, although y.o follows in the same file.
  EXPECT_EQ(zel_openr_next_archived_file(nested, q), nullptr);
  // Walking the nested archive must not disturb the outer walk, which goes on from the nested
  // record itself.
  zel* y = zel_openr_next_archived_file(arch, nested);
  ASSERT_NE(y, nullptr);
  EXPECT_EQ(member_bytes(y), "yy");
}

TEST_F(ArchiveRead, EmptyArchives) {
  // The machine's empty libraries are the magic alone.
  for (const std::string& bytes : {std::string("!<arch>\n"),
                                  read_file("/usr/lib/i386-linux-gnu/libdl.a")}) {
    zel* arch = open(bytes);
    ASSERT_NE(arch, nullptr);
    ASSERT_TRUE(zel_check_format(arch, zel_archive));
    EXPECT_FALSE(arch->has_armap);
    EXPECT_EQ(zel_openr_next_archived_file(arch, nullptr), nullptr);
    // Reaching the end is reported through the error state too; this code tells it apart from a
    // damaged member.
    EXPECT_EQ(zel_get_error(), zel_error_no_more_archived_files);
    armap_entry* entry;
    EXPECT_EQ(zel_get_next_mapent(arch, -1, &entry), -1);
  }
}

// Archives whose index is fine but whose first member is not: recognition succeeds, the
// member cannot be opened.
TEST_F(ArchiveRead, MalformedMemberHeaders) {
  // The limits are tested closely. The table "abc/\n" holds 5 bytes, so offsets 0 to 4 lie inside
  // it, while "/5" is just past the end and "/6" further out. The size 4294967296 is 2 to the
  // power 32, which would become 0 if cut to 32 bits. A header cut to 30 of its 60 bytes counts as
  // the end of the archive, not as damage.
  struct Case {
    const char* what;
    std::string body;
    zel_error_type error;
  } cases[] = {
      {"size with a letter", ar_header("a.o/", "12a") + std::string(12, 'x'),
       zel_error_malformed_archive},
      {"size with a sign", ar_header("a.o/", "+12") + std::string(12, 'x'),
       zel_error_malformed_archive},
      {"blank size", ar_header("a.o/", "") + "xx", zel_error_malformed_archive},
      {"digits after a blank", ar_header("a.o/", "1 2") + "xx", zel_error_malformed_archive},
      {"size past the end", ar_header("a.o/", "999") + "short", zel_error_malformed_archive},
      {"size past 32 bits", ar_header("a.o/", "4294967296") + "xx",
       zel_error_malformed_archive},
      {"bad header magic", ar_header("a.o/", "2", "x\n") + "xx", zel_error_malformed_archive},
      {"truncated header", ar_header("a.o/", "2").substr(0, 30),
       zel_error_no_more_archived_files},
      {"long name past its table", ar_member("//", "abc/\n") + ar_member("/6", "xx"),
       zel_error_malformed_archive},
      {"long name at the table's end", ar_member("//", "abc/\n") + ar_member("/5", "xx"),
       zel_error_malformed_archive},
      {"long-name offset not digits", ar_member("//", "abc/\n") + ar_member("/0x", "xx"),
       zel_error_malformed_archive},
      {"inline name longer than the member", ar_header("#1/50", "10") + std::string(10, 'n'),
       zel_error_malformed_archive},
  };
  for (const Case& c : cases) {
    zel* arch = open("!<arch>\n" + c.body);
    ASSERT_NE(arch, nullptr);
    ASSERT_TRUE(zel_check_format(arch, zel_archive)) << c.what;
    EXPECT_EQ(zel_openr_next_archived_file(arch, nullptr), nullptr) << c.what;
    EXPECT_EQ(zel_get_error(), c.error) << c.what << ": " << zel_errmsg(zel_get_error());
  }
}

// Indexes that lie: the reader gives its error and the archive is not recognised.
TEST_F(ArchiveRead, MalformedIndexes) {
  std::string good_member = ar_member("a.o/", "data");
  // The error is the one the index reader itself must give. A System V count of 1000 would need
  // 4000 bytes of positions in a 9-byte index and is malformed, while a BSD entry size of 800 in a
  // 12-byte index gives wrong_format.
  struct Case {
    const char* what;
    std::string map;
    zel_error_type error;
  } cases[] = {
      {"count past the index", ar_member("/", be32(1000) + be32(8) + "x\0"),
       zel_error_malformed_archive},
      {"fewer names than entries", ar_member("/", be32(2) + be32(76) + be32(76) + "only"),
       zel_error_malformed_archive},
      {"member position past the file", ar_member("/", be32(1) + be32(100000) + "sym"),
       zel_error_malformed_archive},
      {"index size past the file", ar_header("/", "5000") + be32(0),
       zel_error_malformed_archive},
      {"BSD count past the index", ar_member("__.SYMDEF", le32(800) + le32(0) + le32(76)),
       zel_error_wrong_format},
      {"BSD name outside the strings",
       ar_member("__.SYMDEF", le32(8) + le32(40) + le32(72) + le32(4) + "abc\0"),
       zel_error_malformed_archive},
      {"BSD index too short", ar_member("__.SYMDEF", "ab"), zel_error_wrong_format},
      {"64-bit index", ar_member("/SYM64/", be32(0)), zel_error_wrong_format},
  };
  for (const Case& c : cases) {
    // The index comes first and a sound member follows it, so a failure can be put down to the
    // index.
    std::string bytes = "!<arch>\n" + c.map + good_member;
    zel* arch = open(bytes, "a.out-i386-linux");
    ASSERT_NE(arch, nullptr);
    // Recognition is bypassed so that the reader's own error can be seen. That means doing its
    // preparation here: stand just after the magic, create the archive data, and set the first
    // member position to that same place.
    ASSERT_EQ(zel_seek(arch, SARMAG, SEEK_SET), 0);
    ASSERT_TRUE(_zel_generic_mkarchive(arch));
    zel_ardata(arch)->first_member_pos = SARMAG;
    EXPECT_FALSE(zel_slurp_armap(arch)) << c.what;
    EXPECT_EQ(zel_get_error(), c.error) << c.what << ": " << zel_errmsg(zel_get_error());
    // Drops the hand-made archive data before TearDown closes the record.
    arch->private_data = nullptr;

    // The same bytes now go through normal recognition under the default vector, which must refuse
    // them and leave no archive data behind.
    zel* again = open(bytes);
    ASSERT_NE(again, nullptr);
    EXPECT_FALSE(zel_check_format(again, zel_archive)) << c.what;
    EXPECT_EQ(again->private_data, nullptr) << c.what;
  }
}

// The index with a 2-byte count, which no vector of this system names but which the
// reader still offers: count, string-area size, strings, then the entries.
TEST_F(ArchiveRead, TwoByteCountIndex) {
  auto le16 = [](uint16_t v) { return std::string{static_cast<char>(v), static_cast<char>(v >> 8)}; };
  // The index data is 2 + 4 + 8 + 16 = 30 bytes, so the member after it starts at 8 + 60 + 30 =
  // 98, the position both entries give. In the string area "ab" is at 0 and "cde" at 3.
  auto map = [&](uint16_t count, uint32_t second_name) {
    return ar_member("/", le16(count) + le32(8) + std::string("ab\0cde\0\0", 8) + le32(0) +
                              le32(98) + le32(second_name) + le32(98));
  };
  // Ten entries of 8 bytes would need 80 bytes where 16 are present. Name offset 8 equals the size
  // of the string area, so it is the first one outside.
  struct Case {
    const char* what;
    std::string map;
    bool ok;
    zel_error_type error;
  } cases[] = {
      {"good", map(2, 3), true, zel_error_none},
      {"count past the index", map(10, 3), false, zel_error_wrong_format},
      {"name outside the strings", map(2, 8), false, zel_error_malformed_archive},
  };
  for (const Case& c : cases) {
    zel* arch = open("!<arch>\n" + c.map + ar_member("m.o/", "data"), "a.out-i386-linux");
    ASSERT_NE(arch, nullptr);
    ASSERT_EQ(zel_seek(arch, SARMAG, SEEK_SET), 0);
    ASSERT_TRUE(_zel_generic_mkarchive(arch));
    zel_ardata(arch)->first_member_pos = SARMAG;
    // Called directly, since recognition would not choose this reader.
    ASSERT_EQ(zel_slurp_bsd_armap_f2(arch), c.ok) << c.what;
    if (c.ok) {
      archive_data* ad = zel_ardata(arch);
      ASSERT_EQ(ad->map_count, 2u);
      EXPECT_STREQ(ad->map_entries[0].name, "ab");
      EXPECT_STREQ(ad->map_entries[1].name, "cde");
      EXPECT_EQ(ad->map_entries[1].file_offset, 98);
      // Reading the index must also move the first member position from 8 to just past the index,
      // or a walk would start on the index itself.
      EXPECT_EQ(ad->first_member_pos, 98);
    } else {
      EXPECT_EQ(zel_get_error(), c.error) << c.what;
    }
    arch->private_data = nullptr;
  }
}

}  // namespace
}  // namespace zel_test
