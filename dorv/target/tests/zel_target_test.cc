// The target over an object file: its allocated sections as read-only memory.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "dorv/target/section_table.h"
#include "dorv/target/zel_target.h"
#include "zel/zel.h"

namespace {

zel_section* section_named(zel* file, const char* name) {
  for (zel_section* s = file->sections; s != nullptr; s = s->next)
    if (std::string(s->name) == name) return s;
  return nullptr;
}

TEST(ZelTarget, SectionsAreMemoryUpToTheirEnds) {
  zel* file = zel_openr((std::string(IXO_FIXTURE_DIR) + "/dwarf_cfi_cases").c_str(), "default");
  ASSERT_NE(file, nullptr);
  ASSERT_TRUE(zel_check_format(file, zel_object));
  zel_section* text = section_named(file, ".text");
  ASSERT_NE(text, nullptr);
  std::vector<unsigned char> want(text->size);
  ASSERT_TRUE(zel_get_section_contents(file, text, want.data(), 0, text->size));

  target_ops* t = target_zel_reopen(file);
  EXPECT_STREQ(t->to_shortname, "zel");
  EXPECT_STREQ(t->to_longname, "ZEL backed target");
  // Only allocated sections are in the table: the call-frame section is not.
  for (section_table* s = t->to_sections; s < t->to_sections_end; ++s)
    EXPECT_NE(s->the_zel_section->flags & SEC_ALLOC, 0u) << s->the_zel_section->name;

  // A read across the end of a section stops there.
  unsigned char buf[16] = {};
  CORE_ADDR end = static_cast<CORE_ADDR>(text->vma + text->size);
  EXPECT_EQ(t->to_xfer_partial(t, TARGET_OBJECT_MEMORY, nullptr, buf, nullptr, end - 4, 16), 4);
  EXPECT_EQ(std::vector<unsigned char>(buf, buf + 4), std::vector<unsigned char>(want.end() - 4, want.end()));
  // Outside every section, other objects and writes: nothing.
  EXPECT_EQ(t->to_xfer_partial(t, TARGET_OBJECT_MEMORY, nullptr, buf, nullptr, end + 0x100000, 4), -1);
  EXPECT_EQ(t->to_xfer_partial(t, TARGET_OBJECT_AUXV, nullptr, buf, nullptr, text->vma, 4), -1);
  EXPECT_EQ(t->to_xfer_partial(t, TARGET_OBJECT_MEMORY, nullptr, nullptr, buf, text->vma, 4), -1);
  // Closing frees the file with the target.
  t->to_xclose(t, 0);
}

}  // namespace
