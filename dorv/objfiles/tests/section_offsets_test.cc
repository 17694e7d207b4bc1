// Placing the sections of a relocatable file: an alignment no address can honour, from
// a damaged file, leaves its section where it is instead of overflowing the arithmetic.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdint>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>

#include "dorv/errors/errors.h"
#include "dorv/errors/exceptions.h"
#include "dorv/objfiles/objfiles.h"
#include "dorv/objfiles/symfile.h"
#include "dorv/arch/tests/arch_env.h"
#include "support/xstring.h"
#include "zel/zel.h"

namespace {

TEST(SectionOffsets, AlignmentPastAnyAddressIsLeftAlone) {
  std::ifstream in("/usr/lib/i386-linux-gnu/crt1.o", std::ios::binary);
  std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  ASSERT_GT(bytes.size(), 52u);
  uint32_t shoff;
  uint16_t shnum;
  std::memcpy(&shoff, &bytes[32], 4);
  std::memcpy(&shnum, &bytes[48], 2);
  // Every allocated section asks for an alignment of 2**31.
  int patched = 0;
  for (unsigned i = 1; i < shnum; i++) {
    size_t h = shoff + 40u * i;
    uint32_t flags;
    std::memcpy(&flags, &bytes[h + 8], 4);
    if ((flags & 2) == 0) continue;
    uint32_t align = 0x80000000u;
    std::memcpy(&bytes[h + 32], &align, 4);
    patched++;
  }
  ASSERT_GT(patched, 0);
  std::string path = "/tmp/section-offsets-" + std::to_string(getpid()) + ".o";
  std::ofstream(path, std::ios::binary) << bytes;

  zel* file = zel_openr(path.c_str(), nullptr);
  ASSERT_NE(file, nullptr);
  ASSERT_TRUE(zel_check_format(file, zel_object));
  zel_section* text = zel_get_section_by_name(file, ".text");
  ASSERT_NE(text, nullptr);
  EXPECT_EQ(text->alignment_power, 31u);
  zel_close(file);

  ixo::dorv::test::init_architecture();
  objfile* obj = nullptr;
  dorv_exception e = try_catch(RETURN_MASK_ALL, [&] { obj = symbol_file_add(path.c_str(), 0, nullptr, 0, 0); });
  unlink(path.c_str());
  EXPECT_EQ(e.reason, 0) << (e.message ? e.message : "");
  ASSERT_NE(obj, nullptr);
  free_objfile(obj);
}

// An error thrown while a file and its address list are held: the cleanups registered
// for them close the one and free the other (the leak checker of the sanitizer build
// sees anything left behind).
TEST(SectionOffsets, CleanupsReleaseAddressListsAndFiles) {
  cleanup* outer = make_cleanup(null_cleanup, nullptr);
  dorv_exception caught = try_catch(RETURN_MASK_ERROR, [] {
    zel* file = zel_openr("/usr/lib/i386-linux-gnu/crt1.o", nullptr);
    ASSERT_NE(file, nullptr);
    make_cleanup_zel_close(file);
    section_addr_info* addrs = alloc_section_addr_info(2);
    addrs->other[0].name = xstrdup(".text");
    addrs->other[1].name = xstrdup(".data");
    make_cleanup_free_section_addr_info(addrs);
    error("stop here");
  });
  EXPECT_EQ(caught.reason, REASON_ERROR);
  do_cleanups(outer);
}

}  // namespace
