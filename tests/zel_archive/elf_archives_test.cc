// Archives of ELF objects written through the library: the index holds exactly the
// members' defined global, weak and common symbols, the archive reads back member for
// member, and lld links against it.
#include <gtest/gtest.h>

#include <deque>
#include <map>
#include <string>
#include <vector>

#include "tests/harness/harness.h"
#include "zel/archive/archive.h"

using namespace ixo::test;

namespace {

std::string member_bytes(zel* m) {
  std::string out(zel_member_data(m)->parsed_size + 100, '\0');
  if (zel_seek(m, 0, SEEK_SET) != 0) return "<seek failed>";
  out.resize(zel_bread(out.data(), static_cast<zel_size_type>(out.size()), m));
  return out;
}

class ElfArchives : public ::testing::Test {
 protected:
  // A member file in the scratch directory holding the bytes of `source`.
  void add_member(const std::string& name, const std::string& bytes) {
    names_.push_back(scratch_.path() + "/" + name);
    write_file(names_.back(), bytes);
    contents_.push_back(bytes);
  }
  bool write_archive(const std::string& path, const char* target) {
    zel* out = zel_openw(path.c_str(), target);
    if (out == nullptr || !zel_set_format(out, zel_archive)) return false;
    zel* prev = nullptr;
    for (const std::string& name : names_) {
      zel* m = zel_openr(name.c_str(), nullptr);
      if (m == nullptr) return false;
      inputs_.push_back(m);
      if (prev == nullptr)
        zel_set_archive_head(out, m);
      else
        prev->archive_next = m;
      prev = m;
    }
    out->has_armap = true;
    return zel_close(out);
  }
  void TearDown() override {
    for (zel* m : inputs_) zel_close(m);
  }
  ScratchDir scratch_;
  std::deque<std::string> names_;  // the records keep pointers to their names
  std::vector<std::string> contents_;
  std::vector<zel*> inputs_;
};

TEST_F(ElfArchives, IndexReadBackAndLinkWithLld) {
  const std::string one = read_file(fixture_path("zel_ar_one"));
  const std::string two = read_file(fixture_path("zel_ar_two"));
  add_member("first-member-with-a-long-name.o", one);
  add_member("notes.txt", "plain text, not an object\n");
  add_member("two.o", two);

  // lld takes the System V form; the BSD form's "ARFILENAMES/" long-name table is not
  // one it knows.
  struct Case {
    const char* target;
    const char* index_name;
    bool link;
  } cases[] = {{"elf32-i386", "/               ", true},
               {"a.out-i386-linux", "__.SYMDEF       ", false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.target);
    std::string lib = scratch_.path() + "/libx-" + c.target + ".a";
    ASSERT_TRUE(write_archive(lib, c.target)) << zel_errmsg(zel_get_error());
    EXPECT_EQ(read_file(lib).substr(8, 16), c.index_name);

    // Read back: recognised as an archive of i386 ELF objects, whatever the index layout.
    zel* arch = zel_openr(lib.c_str(), nullptr);
    ASSERT_NE(arch, nullptr);
    ASSERT_TRUE(zel_check_format(arch, zel_archive)) << zel_errmsg(zel_get_error());
    EXPECT_STREQ(arch->target->name, "elf32-i386");
    ASSERT_TRUE(arch->has_armap);
    size_t i = 0;
    for (zel* m = zel_openr_next_archived_file(arch, nullptr); m != nullptr;
         m = zel_openr_next_archived_file(arch, m), ++i) {
      ASSERT_LT(i, names_.size());
      EXPECT_EQ(std::string(m->filename), names_[i].substr(names_[i].rfind('/') + 1));
      EXPECT_EQ(member_bytes(m), contents_[i]) << m->filename;
    }
    EXPECT_EQ(i, names_.size());

    std::map<std::string, std::string> index;
    armap_entry* entry;
    long n = -1;
    while ((n = zel_get_next_mapent(arch, n, &entry)) != -1) {
      zel* m = _zel_get_elt_at_index(arch, static_cast<unsigned long>(n));
      ASSERT_NE(m, nullptr);
      EXPECT_TRUE(zel_check_format(m, zel_object)) << m->filename;
      index[entry->name] = m->filename;
    }
    std::map<std::string, std::string> want = {
        {"archive_counter", "first-member-with-a-long-name.o"},
        {"archive_common_block", "first-member-with-a-long-name.o"},
        {"archive_weak", "first-member-with-a-long-name.o"},
        {"archive_one", "first-member-with-a-long-name.o"},
        {"archive_two", "two.o"}};
    EXPECT_EQ(index, want);
    EXPECT_TRUE(zel_close(arch));
    if (!c.link) continue;

    // Only the index can lead the linker from main's reference to two.o and on to the
    // first member.
    std::string prog = scratch_.path() + "/prog";
    RunResult link = run({.program = "/usr/bin/clang",
                          .args = {"-m32", "-fuse-ld=lld", "-no-pie",
                                   fixture_path("zel_ar_main"), lib, "-o", prog}});
    ASSERT_EQ(link.status, 0) << link.err;
    RunResult ran = run({.program = prog});
    EXPECT_EQ(ran.status, 0);
  }
}

// An empty archive is written without an index and is still an input the linker
// accepts. (A member that is not an object is covered above: lld takes it in an archive
// with an index.)
TEST_F(ElfArchives, EmptyArchiveIsALinkInput) {
  std::string empty = scratch_.path() + "/libempty.a";
  ASSERT_TRUE(write_archive(empty, "elf32-i386"));
  EXPECT_EQ(read_file(empty), "!<arch>\n");

  std::string prog = scratch_.path() + "/prog";
  RunResult link = run({.program = "/usr/bin/clang",
                        .args = {"-m32", "-fuse-ld=lld", "-no-pie", fixture_path("zel_ar_main"),
                                 fixture_path("zel_ar_one"), fixture_path("zel_ar_two"), empty,
                                 "-o", prog}});
  ASSERT_EQ(link.status, 0) << link.err;
  EXPECT_EQ(run({.program = prog}).status, 0);
}

}  // namespace
