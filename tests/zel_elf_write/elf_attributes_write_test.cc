// Object attributes going out: section bytes, what counts as default, copying, and the
// compatibility-tag check of a merge.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/harness/harness.h"
#include "tests/zel_elf/elf_test_util.h"
#include "zel/elf/elf_copy_private.h"
#include "zel/elf/elf_internal.h"

namespace ixo::test {
namespace {

// An i386 ELF output that exists to hold attributes. The destructor body closes the handle before
// the members are destroyed, so the scratch directory is still there at that moment.
struct OutFile {
  ScratchDir dir;
  zel* file;
  explicit OutFile(const char* name) {
    file = zel_openw(dir.file(name).c_str(), "elf32-i386");
    EXPECT_TRUE(file && zel_set_format(file, zel_object));
  }
  ~OutFile() { zel_close_all_done(file); }
  // The size is asked for first because it sets the buffer's length; with no attributes to write
  // the result is an empty string.
  std::string contents() {
    unsigned size = zel_elf_obj_attr_size(file);
    std::vector<unsigned char> buf(size);
    if (size) zel_elf_set_obj_attr_contents(file, buf.data(), size);
    return std::string(buf.begin(), buf.end());
  }
};

TEST(ElfAttributesWrite, SectionBytes) {
  OutFile none("a");
  EXPECT_EQ(zel_elf_obj_attr_size(none.file), 0u);
  zel_elf_add_obj_attr_int(none.file, OBJ_ATTR_REZ, 6, 0);  // default: not written
  EXPECT_EQ(zel_elf_obj_attr_size(none.file), 0u);

  OutFile one("b");
  zel_elf_add_obj_attr_int(one.file, OBJ_ATTR_REZ, 4, 1);
  // After the 'A', 0x0f = 15 counts its own 4 bytes, the 4 of "rez\0" and a 7-byte block; that
  // block's 7 is one tag byte, 4 length bytes and the pair 4, 1. The explicit 16 is needed because
  // the bytes contain nulls.
  EXPECT_EQ(one.contents(), std::string("A\x0f\0\0\0rez\0\x01\x07\0\0\0\x04\x01", 16));
  // A string (odd tag), a list tag above 31 and a compatibility entry follow in tag order.
  zel_elf_add_obj_attr_string(one.file, OBJ_ATTR_REZ, 5, "xy");
  // 200 does not fit in seven bits, so it goes out as two bytes, 0xc8 0x01. The compatibility
  // entry is added after tag 40 but is expected before it, as tag 0x20.
  zel_elf_add_obj_attr_int(one.file, OBJ_ATTR_REZ, 40, 200);
  zel_elf_add_obj_attr_compat(one.file, OBJ_ATTR_REZ, 0, "rez");
  std::string attrs("\x04\x01\x05xy\0\x20\0rez\0\x28\xc8\x01", 15);
  // The lengths grow with the 15 attribute bytes: 5 + 15 = 0x14 for the inner block, and 4 + 4 +
  // 20 = 0x1c for the whole.
  std::string want = std::string("A") + std::string("\x1c\0\0\0rez\0\x01\x14\0\0\0", 13) + attrs;
  EXPECT_EQ(one.contents(), want);
}

TEST(ElfAttributesWrite, CopyAndMerge) {
  OutFile in("in"), out("out");
  zel_elf_add_obj_attr_int(in.file, OBJ_ATTR_REZ, 4, 3);
  zel_elf_add_obj_attr_string(in.file, OBJ_ATTR_REZ, 7, "name");
  zel_elf_add_obj_attr_int(in.file, OBJ_ATTR_REZ, 33, 9);
  // The three tags cover an integer, a string and an entry above 31; equal bytes show that all
  // were carried over.
  _zel_elf_copy_obj_attributes(in.file, out.file);
  EXPECT_EQ(in.contents(), out.contents());
  EXPECT_EQ(zel_elf_get_obj_attr_int(out.file, OBJ_ATTR_REZ, 33), 9);

  struct Case {
    // An input flag of 0 passes whatever its name. A nonzero flag needs the name "rez", and then a
    // flag equal to the output's if the output has an entry.
    unsigned in_flag;
    const char* in_name;
    int out_flag;  // -1: the output has no entry
    bool ok;
    const char* message;
  } cases[] = {
      {0, "other", -1, true, nullptr},
      {1, "other", -1, false, "ERROR: %B: Must be processed by '%s' toolchain"},
      {1, "rez", -1, true, nullptr},
      {1, "rez", 1, true, nullptr},
      {1, "rez", 2, false, "ERROR: %B: Incompatible object tag '%s':%d"},
  };
  for (const Case& c : cases) {
    OutFile a("a"), b("b");
    zel_elf_add_obj_attr_compat(a.file, OBJ_ATTR_PROC, c.in_flag, c.in_name);
    if (c.out_flag >= 0) zel_elf_add_obj_attr_compat(b.file, OBJ_ATTR_PROC, static_cast<unsigned>(c.out_flag), "rez");
    // Installed after the setup, so only messages from the merge are collected. The capture stores
    // the raw format, which is why the expected texts still contain %B and %s.
    MessageCapture messages;
    EXPECT_EQ(_zel_elf_merge_object_attributes(a.file, b.file), c.ok) << c.in_name << c.out_flag;
    if (c.message) EXPECT_TRUE(messages.saw(c.message));
    else EXPECT_TRUE(messages.messages().empty());
  }
}

}  // namespace
}  // namespace ixo::test
