// Writing archives: header names and the long-name table in both forms, copies of
// another archive's members, the symbol index in both layouts, failures that leave
// nothing half written, and replacement through a temporary file.
#include <dirent.h>
#include <algorithm>
#include <deque>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "zel/libzel/archive.h"
#include "zel/archive/tests/archive_builder.h"
#include "zel/tests/test_util.h"

namespace zel_test {
namespace {

// A member with a symbol table that the library reads without the ELF back end: an
// S-record file preceded by its symbol block.
std::string symbolsrec(const std::vector<std::string>& symbols) {
  std::string out = "$$ mod\r\n";
  for (size_t i = 0; i < symbols.size(); ++i)
    out += "  " + symbols[i] + " $" + std::to_string(10 + i) + "\r\n";
  return out + "$$ \r\nS9030000FC\r\n";
}

class ArchiveWrite : public ::testing::Test {
 protected:
  // Input files on disk, closed when the test ends.
  zel* input(const std::string& name, const std::string& data) {
    std::string path = dir_.file(name);
    write_file(path, data);
    paths_.push_back(path);
    zel* f = zel_openr(paths_.back().c_str(), nullptr);
    if (f != nullptr) opened_.push_back(f);
    return f;
  }
  zel* open_archive(const std::string& path, const char* target = nullptr) {
    paths_.push_back(path);
    zel* f = zel_openr(paths_.back().c_str(), target);
    if (f != nullptr) opened_.push_back(f);
    return f;
  }
  // Writes `members` in order as an archive under `target`.
  bool write(const std::string& path, const char* target, const std::vector<zel*>& members,
             bool armap) {
    zel* out = zel_openw(path.c_str(), target);
    if (out == nullptr) return false;
    if (!zel_set_format(out, zel_archive)) return false;
    chain(out, members);
    out->has_armap = armap;
    if (zel_close(out)) return true;
    // A failed close leaves the record to the caller.
    zel_error_type error = zel_get_error();
    zel_close_all_done(out);
    zel_set_error(error);
    return false;
  }
  static void chain(zel* out, const std::vector<zel*>& members) {
    zel* prev = nullptr;
    for (zel* m : members) {
      if (prev == nullptr)
        zel_set_archive_head(out, m);
      else
        prev->archive_next = m;
      prev = m;
    }
    if (prev != nullptr) prev->archive_next = nullptr;
  }
  void TearDown() override {
    for (auto it = opened_.rbegin(); it != opened_.rend(); ++it) zel_close(*it);
  }
  ScratchDir dir_;
  std::deque<std::string> paths_;  // the records keep pointers to their names
  std::vector<zel*> opened_;
};

TEST_F(ArchiveWrite, SystemVNamesAndLongNameTable) {
  std::vector<zel*> members = {
      input("a.o", "abc"), input("fifteen_chars.o", "15"), input("sixteen_chars_.o", "16"),
      input("a-very-long-member-name.o", "long")};
  std::string path = dir_.file("out.a");
  // An index is asked for, but no member is an object: none is written.
  ASSERT_TRUE(write(path, "elf32-i386", members, true)) << zel_errmsg(zel_get_error());

  std::string bytes = read_file(path);
  std::string table = "sixteen_chars_.o/\na-very-long-member-name.o/\n";
  ASSERT_GE(bytes.size(), 8u + 60 + 46);
  EXPECT_EQ(bytes.substr(0, 8), "!<arch>\n");
  EXPECT_EQ(bytes.substr(8, 16), padded("//", 16));
  EXPECT_EQ(bytes.substr(8 + 48, 12), "46        `\n");  // odd length 45, padded
  EXPECT_EQ(bytes.substr(68, 46), table + "\n");
  size_t pos = 68 + 46;
  const char* fields[] = {"a.o/", "fifteen_chars.o/", "/0", "/18"};
  const char* data[] = {"abc", "15", "16", "long"};
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(bytes.substr(pos, 16), padded(fields[i], 16)) << i;
    EXPECT_EQ(bytes.substr(pos + 60, strlen(data[i])), data[i]) << i;
    pos += 60 + strlen(data[i]) + strlen(data[i]) % 2;
  }
  EXPECT_EQ(pos, bytes.size());

  zel* arch = open_archive(path);
  ASSERT_NE(arch, nullptr);
  ASSERT_TRUE(zel_check_format(arch, zel_archive));
  EXPECT_FALSE(arch->has_armap);
  // The status recorded in the header is the file's.
  struct stat file_status, member_status;
  ASSERT_EQ(stat(dir_.file("a.o").c_str(), &file_status), 0);
  ASSERT_EQ(zel_stat_arch_elt(zel_openr_next_archived_file(arch, nullptr), &member_status), 0);
  EXPECT_EQ(member_status.st_mtime, file_status.st_mtime);
  EXPECT_EQ(member_status.st_mode, file_status.st_mode);
  EXPECT_EQ(member_status.st_uid, file_status.st_uid);
  EXPECT_EQ(member_status.st_size, 3);
  const char* names[] = {"a.o", "fifteen_chars.o", "sixteen_chars_.o",
                         "a-very-long-member-name.o"};
  int i = 0;
  for (zel* m = zel_openr_next_archived_file(arch, nullptr); m != nullptr;
       m = zel_openr_next_archived_file(arch, m), ++i) {
    ASSERT_LT(i, 4);
    EXPECT_STREQ(m->filename, names[i]);
    EXPECT_EQ(member_bytes(m), data[i]);
  }
  EXPECT_EQ(i, 4);
}

TEST_F(ArchiveWrite, NameTruncation) {
  using Truncate = void (*)(zel*, const char*, char*);
  struct Case {
    Truncate truncate;
    bool traditional;
    const char* path;
    const char* field;
  } cases[] = {
      {zel_dont_truncate_arname, false, "dir/a.o", "a.o/"},
      {zel_dont_truncate_arname, false, "fifteen_chars.o", "fifteen_chars.o/"},
      {zel_dont_truncate_arname, false, "sixteen_chars_.o", ""},  // left to the table
      {zel_dont_truncate_arname, true, "/x/long-name-of-twenty.o", "long-name-of-tw"},
      {zel_bsd_truncate_arname, false, "a.o", "a.o/"},
      {zel_bsd_truncate_arname, false, "long-name-of-twenty.o", "long-name-of-tw"},
      {zel_ixo_truncate_arname, false, "averyverylongname.o", "averyverylong.o/"},
      {zel_ixo_truncate_arname, false, "averyverylongname.c", "averyverylongna/"},
  };
  std::string path = dir_.file("names.a");
  zel* arch = zel_openw(path.c_str(), "elf32-i386");
  ASSERT_NE(arch, nullptr);
  for (const Case& c : cases) {
    arch->flags = c.traditional ? ZEL_TRADITIONAL_FORMAT : 0;
    ar_hdr hdr;
    memset(&hdr, ' ', sizeof hdr);
    c.truncate(arch, c.path, reinterpret_cast<char*>(&hdr));
    EXPECT_EQ(std::string(hdr.ar_name, 16), padded(c.field, 16)) << c.path;
  }
  EXPECT_TRUE(zel_close_all_done(arch));
}

TEST_F(ArchiveWrite, BsdNamesAndLongNameTable) {
  std::vector<zel*> members = {input("x.o", "xx"),
                               input("a-long-bsd-member-name.o", "abc")};
  std::string path = dir_.file("out.a");
  ASSERT_TRUE(write(path, "a.out-i386-linux", members, false));
  std::string bytes = read_file(path);
  EXPECT_EQ(bytes.substr(8, 16), padded("ARFILENAMES/", 16));
  EXPECT_EQ(bytes.substr(68, 26), "a-long-bsd-member-name.o\n\n");  // 25 bytes, padded
  // Names end in the pad character of the member's own vector: these plain files have
  // the default (ELF) one, a slash.
  EXPECT_EQ(bytes.substr(94, 16), padded("x.o/", 16));
  EXPECT_EQ(bytes.substr(94 + 62, 16), padded("/0", 16));

  zel* arch = open_archive(path, "a.out-i386-linux");
  ASSERT_NE(arch, nullptr);
  ASSERT_TRUE(zel_check_format(arch, zel_archive));
  zel* first = zel_openr_next_archived_file(arch, nullptr);
  ASSERT_NE(first, nullptr);
  zel* second = zel_openr_next_archived_file(arch, first);
  ASSERT_NE(second, nullptr);
  EXPECT_STREQ(second->filename, "a-long-bsd-member-name.o");
  EXPECT_EQ(member_bytes(second), "abc");
}

// A member that lives in memory gets an invented status: now, our ids, mode 0644.
TEST_F(ArchiveWrite, InMemoryMember) {
  InMemoryFile in_memory("in-memory.bin", "binary");
  zel* mem = in_memory.file;
  ASSERT_NE(mem, nullptr);
  ASSERT_EQ(zel_bwrite("bytes", 5, mem), 5u);
  mem->direction = read_direction;

  std::string path = dir_.file("mem.a");
  time_t before = time(nullptr);
  ASSERT_TRUE(write(path, "elf32-i386", {mem}, false)) << zel_errmsg(zel_get_error());
  zel* arch = open_archive(path);
  ASSERT_NE(arch, nullptr);
  ASSERT_TRUE(zel_check_format(arch, zel_archive));
  zel* m = zel_openr_next_archived_file(arch, nullptr);
  ASSERT_NE(m, nullptr);
  EXPECT_STREQ(m->filename, "in-memory.bin");
  EXPECT_EQ(member_bytes(m), "bytes");
  struct stat st;
  ASSERT_EQ(zel_stat_arch_elt(m, &st), 0);
  EXPECT_EQ(st.st_mode, 0644u);
  EXPECT_EQ(st.st_uid, getuid());
  EXPECT_GE(st.st_mtime, before);

  InMemoryFile::free_contents(mem->stream);
  mem->stream = nullptr;
  _zel_delete_zel(mem);
}

TEST_F(ArchiveWrite, EmptyArchive) {
  std::string path = dir_.file("empty.a");
  ASSERT_TRUE(write(path, "elf32-i386", {}, true));
  EXPECT_EQ(read_file(path), "!<arch>\n");
  zel* arch = open_archive(path);
  ASSERT_NE(arch, nullptr);
  ASSERT_TRUE(zel_check_format(arch, zel_archive));
  EXPECT_EQ(zel_openr_next_archived_file(arch, nullptr), nullptr);
}

// The members of an archive written again come out byte for byte as they went in:
// headers copied, long names rebuilt in the same table.
TEST_F(ArchiveWrite, CopyOfAnotherArchiveIsIdentical) {
  ArchiveSpec spec;
  spec.long_names = "a-rather-long-member-name.o/\n";
  spec.members = {{"a.o/", "hello"}, {"/0", "world!"}, {"b c.o/", "odd"}};
  std::string in_path = dir_.file("in.a");
  write_file(in_path, spec.bytes());
  zel* in = open_archive(in_path);
  ASSERT_NE(in, nullptr);
  ASSERT_TRUE(zel_check_format(in, zel_archive));
  std::vector<zel*> members;
  for (zel* m = zel_openr_next_archived_file(in, nullptr); m != nullptr;
       m = zel_openr_next_archived_file(in, m))
    members.push_back(m);
  ASSERT_EQ(members.size(), 3u);

  std::string out_path = dir_.file("out.a");
  ASSERT_TRUE(write(out_path, "elf32-i386", members, false));
  EXPECT_EQ(read_file(out_path), spec.bytes());
}

// Members with symbols get an index in the vector's layout; reading it back leads from
// each symbol to its member.
TEST_F(ArchiveWrite, IndexInBothLayouts) {
  struct Case {
    const char* target;
    std::string index_name;
  } cases[] = {{"elf32-i386", "/"}, {"a.out-i386-linux", "__.SYMDEF"}};
  for (const Case& c : cases) {
    std::vector<zel*> members = {input("one.srec", symbolsrec({"alpha", "beta"})),
                                 input("data.txt", "not an object"),
                                 input("two.srec", symbolsrec({"gamma"}))};
    std::string path = dir_.file(std::string(c.target) + ".a");
    ASSERT_TRUE(write(path, c.target, members, true)) << c.target << ": " << zel_errmsg(zel_get_error());
    std::string bytes = read_file(path);
    EXPECT_EQ(bytes.substr(8, 16), padded(c.index_name, 16)) << c.target;
    // System V: count, 3 positions, "alpha\0beta\0gamma\0" = 4 + 12 + 17, padded to 34.
    // BSD: entry bytes, 3 entries, string size, strings padded to 18 = 4 + 24 + 4 + 18.
    std::string want_size = c.index_name == "/" ? "34" : "50";
    EXPECT_EQ(bytes.substr(8 + 48, 10), padded(want_size, 10)) << c.target;
    if (c.index_name != "/") {
      // The BSD index's date is not older than the archive file, and about a minute
      // ahead of it.
      struct stat st;
      ASSERT_EQ(stat(path.c_str(), &st), 0);
      long date = std::stol(bytes.substr(8 + 16, 12));
      EXPECT_GE(date, static_cast<long>(st.st_mtime));
      EXPECT_LE(date, static_cast<long>(st.st_mtime) + 60);
    }

    // Recognition proper takes an archive of S-record members for no vector in
    // particular; the archive reader itself still reads it.
    zel* arch = open_archive(path, c.target);
    ASSERT_NE(arch, nullptr);
    arch->format = zel_archive;
    zel_generic_archive_p(arch);
    ASSERT_NE(zel_ardata(arch), nullptr) << c.target;
    ASSERT_TRUE(arch->has_armap) << c.target;
    const char* names[] = {"alpha", "beta", "gamma"};
    const char* owners[] = {"one.srec", "one.srec", "two.srec"};
    armap_entry* entry;
    long i = -1;
    int seen = 0;
    while ((i = zel_get_next_mapent(arch, i, &entry)) != -1) {
      ASSERT_LT(i, 3);
      EXPECT_STREQ(entry->name, names[i]) << c.target;
      zel* m = _zel_get_elt_at_index(arch, static_cast<unsigned long>(i));
      ASSERT_NE(m, nullptr);
      EXPECT_STREQ(m->filename, owners[i]) << c.target;
      ++seen;
    }
    EXPECT_EQ(seen, 3) << c.target;
  }
}

TEST_F(ArchiveWrite, OldIndexMembersAndArchivesWithoutObjects) {
  // A chain that begins with an old BSD index member loses it when a new index is written.
  write_file(dir_.file("__.SYMDEF"), "stale index bytes");
  char cwd[4096];
  ASSERT_NE(getcwd(cwd, sizeof cwd), nullptr);
  ASSERT_EQ(chdir(dir_.path().c_str()), 0);
  zel* old_index = zel_openr("__.SYMDEF", nullptr);
  ASSERT_NE(old_index, nullptr);
  opened_.push_back(old_index);
  std::string path = dir_.file("bsd.a");
  bool written = write(path, "a.out-i386-linux", {old_index, input("one.srec", symbolsrec({"alpha"}))}, true);
  ASSERT_EQ(chdir(cwd), 0);
  ASSERT_TRUE(written) << zel_errmsg(zel_get_error());
  std::string bytes = read_file(path);
  EXPECT_EQ(bytes.substr(8, 16), padded("__.SYMDEF", 16));
  EXPECT_EQ(bytes.find("__.SYMDEF", 9), std::string::npos);
  EXPECT_EQ(bytes.find("stale index bytes"), std::string::npos);
  EXPECT_NE(bytes.find("one.srec"), std::string::npos);

  // Asked for an index, an archive with no object members is written without one.
  std::string plain = dir_.file("plain.a");
  ASSERT_TRUE(write(plain, "elf32-i386", {input("data.txt", "not an object")}, true));
  EXPECT_EQ(read_file(plain).substr(8, 16), padded("data.txt/", 16));
}

// The BSD index's date check runs up to five times, with a warning after each check that
// had to rewrite the date.
TEST_F(ArchiveWrite, SlowWritesRewriteTheIndexDateAtMostFiveTimes) {
  static int checks;
  static int rewrites_wanted;
  const struct {
    int rewrites;
    int checks, warnings;
  } cases[] = {{0, 1, 0}, {1, 2, 1}, {9, 5, 5}};
  zel_target vec = *zel_find_target("a.out-i386-linux", nullptr);
  vec._zel_update_armap_timestamp = [](zel*) { return ++checks > rewrites_wanted; };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.rewrites);
    checks = 0;
    rewrites_wanted = c.rewrites;
    std::string path = dir_.file("slow" + std::to_string(c.rewrites) + ".a");
    zel* out = zel_openw(path.c_str(), "a.out-i386-linux");
    ASSERT_NE(out, nullptr);
    out->target = &vec;
    ASSERT_TRUE(zel_set_format(out, zel_archive));
    chain(out, {input("one" + std::to_string(c.rewrites) + ".srec", symbolsrec({"alpha"}))});
    out->has_armap = true;
    testing::internal::CaptureStderr();
    EXPECT_TRUE(zel_close(out));
    std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(checks, c.checks);
    int warnings = 0;
    for (size_t at = 0; (at = err.find("Warning: writing archive was slow: rewriting timestamp\n", at)) !=
                        std::string::npos;
         ++at)
      ++warnings;
    EXPECT_EQ(warnings, c.warnings) << err;
  }
}

TEST_F(ArchiveWrite, UnreadableMemberFailsAndLeavesNothing) {
  zel* good = input("good.o", "data");
  zel* gone = input("gone.o", "data");
  ASSERT_EQ(unlink(dir_.file("gone.o").c_str()), 0);
  std::string path = dir_.file("out.a");
  EXPECT_FALSE(write(path, "elf32-i386", {good, gone}, false));
  EXPECT_EQ(zel_get_error(), zel_error_reading_input);
  EXPECT_FALSE(file_exists(path));
}

std::vector<std::string> directory_entries(const std::string& dir) {
  std::vector<std::string> names;
  DIR* d = opendir(dir.c_str());
  if (d == nullptr) return names;
  while (dirent* e = readdir(d))
    if (e->d_name[0] != '.') names.push_back(e->d_name);
  closedir(d);
  std::sort(names.begin(), names.end());
  return names;
}

TEST_F(ArchiveWrite, ReplacementThroughTemporaryFile) {
  std::string path = dir_.file("lib.a");
  ArchiveSpec spec;
  spec.members = {{"old.o/", "old contents"}};
  write_file(path, spec.bytes());
  ASSERT_EQ(chmod(path.c_str(), 0640), 0);
  zel* old = open_archive(path);
  ASSERT_NE(old, nullptr);
  ASSERT_TRUE(zel_check_format(old, zel_archive));
  zel* old_member = zel_openr_next_archived_file(old, nullptr);
  ASSERT_NE(old_member, nullptr);
  zel* added = input("new.o", "new");

  // A failed rewrite leaves the old archive whole and no temporary file behind.
  zel* missing = input("missing.o", "x");
  unlink(dir_.file("missing.o").c_str());
  char* temp = nullptr;
  zel* out = zel_open_replacement(path.c_str(), "elf32-i386", &temp);
  ASSERT_NE(out, nullptr);
  ASSERT_NE(temp, nullptr);
  EXPECT_EQ(std::string(temp).rfind(dir_.path() + "/", 0), 0u) << temp;
  ASSERT_TRUE(zel_set_format(out, zel_archive));
  chain(out, {old_member, missing});
  EXPECT_FALSE(zel_commit_replacement(out, path.c_str(), temp));
  EXPECT_EQ(read_file(path), spec.bytes());
  std::vector<std::string> want = {"lib.a", "new.o"};
  EXPECT_EQ(directory_entries(dir_.path()), want);

  // A rewrite that reads members from the old archive itself replaces it.
  out = zel_open_replacement(path.c_str(), "elf32-i386", &temp);
  ASSERT_NE(out, nullptr);
  ASSERT_TRUE(zel_set_format(out, zel_archive));
  chain(out, {old_member, added});
  ASSERT_TRUE(zel_commit_replacement(out, path.c_str(), temp)) << zel_errmsg(zel_get_error());
  ArchiveSpec replaced;
  std::string new_bytes = read_file(path);
  EXPECT_EQ(new_bytes.substr(0, spec.bytes().size()), spec.bytes());
  EXPECT_EQ(new_bytes.substr(spec.bytes().size() + 16 + 32, 12), "3         `\n");
  EXPECT_EQ(directory_entries(dir_.path()), want);
  struct stat st;
  ASSERT_EQ(stat(path.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0640u);
}

}  // namespace
}  // namespace zel_test
