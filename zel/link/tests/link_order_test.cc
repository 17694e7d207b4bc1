// Link orders: new orders append to their section's list; data orders repeat their fill
// pattern over the order's size, written into a real output file.
#include <string>

#include "zel/link/link.h"
#include "zel/tests/test_util.h"

namespace {

TEST(LinkOrder, FillPatterns) {
  zel_test::ScratchDir dir;
  std::string path = dir.file("out.bin");
  zel* out = zel_openw(path.c_str(), "binary");
  ASSERT_NE(out, nullptr);
  ASSERT_TRUE(zel_set_format(out, zel_object));
  zel_section* sec = zel_make_section_with_flags(out, ".data", SEC_HAS_CONTENTS | SEC_ALLOC | SEC_LOAD);
  ASSERT_NE(sec, nullptr);
  ASSERT_TRUE(zel_set_section_size(out, sec, 21));
  const char* patterns[] = {"abc", "z", "0123456789ABCDEF"};
  zel_link_info info{};
  for (int i = 0; i < 3; ++i) {
    zel_link_order* o = zel_new_link_order(out, sec);
    ASSERT_NE(o, nullptr);
    o->type = zel_data_link_order;
    o->offset = 7 * i;
    o->size = 7;
    o->u.data.size = static_cast<uint32_t>(std::string(patterns[i]).size());
    o->u.data.contents = reinterpret_cast<uint8_t*>(const_cast<char*>(patterns[i]));
  }
  int n = 0;
  for (zel_link_order* o = sec->link_list_head.link_order; o; o = o->next) {
    ++n;
    ASSERT_TRUE(_zel_default_link_order(out, &info, sec, o));
  }
  EXPECT_EQ(n, 3);
  EXPECT_EQ(_zel_count_link_order_relocs(sec->link_list_head.link_order), 0u);
  ASSERT_TRUE(zel_close(out));
  EXPECT_EQ(zel_test::read_file(path), "abcabcazzzzzzz0123456");
}

}  // namespace
