// A shared object linked only as needed, entered through the library as the linker
// does it: what the notice callback is told, and the link hash table it leaves.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/zel_link/link_harness.h"
#include "zel/elf/elf_link.h"

namespace {

using ixo::test::program_path;
using ixo::test::RunSpec;

std::vector<std::string>& notices() {
  static std::vector<std::string> n;
  return n;
}

bool notice(zel_link_info*, const char* name, zel* file, zel_section*, zel_vma value) {
  if (!name) notices().push_back(std::string(file->filename).substr(std::string(file->filename).rfind('/') + 1) +
                                 " " + std::to_string(value));
  return true;
}

bool tool(const std::vector<std::string>& argv) {
  RunSpec spec;
  spec.program = program_path(argv[0]);
  spec.args.assign(argv.begin() + 1, argv.end());
  ixo::test::RunResult r = ixo::test::run(spec);
  EXPECT_EQ(r.status, 0) << r.err;
  return r.status == 0;
}

struct AsNeeded : link_test::Harness {
  AsNeeded() : Harness("elf32-i386", "out", false, _zel_elf_link_hash_table_free) {
    notices().clear();
    callbacks.notice = notice;
    info.executable = true;
    std::string lib_s = dir.write("lib.s", ".data\n.globl foovar\n.type foovar,@object\n.size foovar,4\n"
                                           "foovar: .long 1\n.text\n.globl foo\n.type foo,@function\nfoo: ret\n");
    std::string ref_s = dir.write("ref.s", ".text\n.globl _start\n_start: call foo\n");
    std::string other_s = dir.write("other.s", ".text\n.globl _start\n_start: call other\n");
    EXPECT_TRUE(tool({"as", "-o", dir.file("lib.o"), lib_s}) &&
                tool({"vinder", "-shared", "-o", dir.file("libfoo.so"), dir.file("lib.o")}) &&
                tool({"as", "-o", dir.file("ref.o"), ref_s}) &&
                tool({"as", "-o", dir.file("other.o"), other_s}));
  }
  // Enters the library as the linker does for a name given under --as-needed.
  bool add_as_needed() {
    return add_path(dir.file("libfoo.so"), [](zel* in) { zel_elf_set_dyn_lib_class(in, DYN_AS_NEEDED); }) &&
           added();
  }
  zel_link_hash_entry* lookup(const char* name) {
    return zel_link_hash_lookup(info.hash, name, false, false, false);
  }
  const elf_link_needed* needed() const { return elf_hash_table(&info)->needed; }
};

// Met by no reference, the library's symbols are added on trial and taken out again:
// the table, its count and its undefined list are what they were before.
TEST(ElfAsNeeded, UnneededLibraryLeavesTheTableAsItWas) {
  AsNeeded l;
  l.add_path(l.dir.file("other.o"));
  ASSERT_TRUE(l.added());
  uint32_t count = l.info.hash->table.count;
  zel_link_hash_entry* tail = l.info.hash->undefined_tail;
  ASSERT_TRUE(l.add_as_needed());
  EXPECT_EQ(notices(), (std::vector<std::string>{"libfoo.so 0", "libfoo.so 1"}));
  EXPECT_EQ(l.lookup("foo"), nullptr);
  EXPECT_EQ(l.lookup("foovar"), nullptr);
  EXPECT_EQ(l.info.hash->table.count, count);
  EXPECT_EQ(l.info.hash->undefined_tail, tail);
  ASSERT_NE(l.needed(), nullptr);
  EXPECT_FALSE(l.needed()->used);
  // Named again, the library is read again.
  notices().clear();
  l.add_path(l.dir.file("ref.o"));
  ASSERT_TRUE(l.add_as_needed());
  EXPECT_EQ(notices(), (std::vector<std::string>{"libfoo.so 0", "libfoo.so 2"}));
  zel_link_hash_entry* foo = l.lookup("foo");
  ASSERT_NE(foo, nullptr);
  EXPECT_EQ(foo->type, zel_link_entry_defined);
}

// A definition that serves a regular reference when the library is read makes it needed.
TEST(ElfAsNeeded, ReferencedLibraryStays) {
  AsNeeded l;
  l.add_path(l.dir.file("ref.o"));
  ASSERT_TRUE(l.add_as_needed());
  EXPECT_EQ(notices(), (std::vector<std::string>{"libfoo.so 0", "libfoo.so 2"}));
  zel_link_hash_entry* foo = l.lookup("foo");
  ASSERT_NE(foo, nullptr);
  EXPECT_EQ(foo->type, zel_link_entry_defined);
  EXPECT_NE(l.lookup("foovar"), nullptr);
  ASSERT_NE(l.needed(), nullptr);
  EXPECT_TRUE(l.needed()->used);
}

}  // namespace
