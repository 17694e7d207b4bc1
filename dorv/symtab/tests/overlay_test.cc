// Overlay predicates and address translations between a section's load and run ranges.
#include <gtest/gtest.h>

#include "dorv/symtab/overlay.h"
#include "zel/zel.h"

namespace {

zel_section section(zel_vma vma, zel_vma lma, zel_size_type size) {
  zel_section s{};
  s.vma = vma;
  s.lma = lma;
  s.size = size;
  return s;
}

TEST(Overlays, PredicatesAndTranslations) {
  zel_section ovly = section(0x1000, 0x8000, 0x100);
  zel_section plain = section(0x2000, 0x2000, 0x100);
  zel_section no_lma = section(0x3000, 0, 0x100);

  overlay_debugging = ovly_off;
  EXPECT_FALSE(section_is_overlay(&ovly));
  EXPECT_EQ(overlay_mapped_address(0x8010, &ovly), 0x8010u);  // identity while off

  overlay_debugging = ovly_on;
  EXPECT_TRUE(section_is_overlay(&ovly));
  EXPECT_FALSE(section_is_overlay(&plain));
  EXPECT_FALSE(section_is_overlay(&no_lma));
  EXPECT_FALSE(section_is_overlay(nullptr));
  EXPECT_TRUE(pc_in_unmapped_range(0x8000, &ovly));
  EXPECT_FALSE(pc_in_unmapped_range(0x8100, &ovly));
  EXPECT_TRUE(pc_in_mapped_range(0x10ff, &ovly));
  EXPECT_EQ(overlay_mapped_address(0x8010, &ovly), 0x1010u);
  EXPECT_EQ(overlay_unmapped_address(0x1010, &ovly), 0x8010u);
  EXPECT_EQ(overlay_unmapped_address(0x5000, &ovly), 0x5000u);
  // Not mapped (no objfile holds it): symbols show their load addresses.
  EXPECT_FALSE(section_is_mapped(&ovly));
  EXPECT_EQ(symbol_overlayed_address(0x1010, &ovly), 0x8010u);
  EXPECT_EQ(symbol_overlayed_address(0x2010, &plain), 0x2010u);
  overlay_debugging = ovly_off;
}

}  // namespace
