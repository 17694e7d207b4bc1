// Placing the sections of a relocatable file: an alignment no address can honour, from
// a damaged file, leaves its section where it is instead of overflowing the arithmetic.
// Load addresses made from a section table name only the sections that take memory.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdint>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>

#include "dorv/errors/exceptions.h"
#include "dorv/objfiles/objfiles.h"
#include "dorv/objfiles/symfile.h"
#include "dorv/target/section_table.h"
#include "dorv/arch/tests/arch_env.h"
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

TEST(SectionAddrInfo, FromATableKeepsAllocatedOrLoadedSections) {
  zel_section text{}, bss{}, note{};
  text.name = ".text";
  text.index = 1;
  text.flags = SEC_ALLOC | SEC_LOAD | SEC_CODE;
  bss.name = ".bss";
  bss.index = 4;
  bss.flags = SEC_ALLOC;
  note.name = ".comment";
  note.index = 7;
  note.flags = SEC_READONLY;
  section_table table[] = {
      {0x1000, 0x1200, &text, nullptr}, {0x3000, 0x3100, &note, nullptr}, {0x2000, 0x2400, &bss, nullptr}};
  section_addr_info* addrs = build_section_addr_info_from_section_table(table, table + 3);
  ASSERT_EQ(addrs->num_sections, 3u);
  EXPECT_STREQ(addrs->other[0].name, ".text");
  EXPECT_EQ(addrs->other[0].addr, 0x1000u);
  EXPECT_EQ(addrs->other[0].sectindex, 1);
  EXPECT_STREQ(addrs->other[1].name, ".bss");
  EXPECT_EQ(addrs->other[1].addr, 0x2000u);
  EXPECT_EQ(addrs->other[1].sectindex, 4);
  // The list ends early at the first entry without a name.
  EXPECT_EQ(addrs->other[2].name, nullptr);
  free_section_addr_info(addrs);

  section_addr_info* none = build_section_addr_info_from_section_table(table, table);
  EXPECT_EQ(none->num_sections, 0u);
  free_section_addr_info(none);
}

}  // namespace
