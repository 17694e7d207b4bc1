// Overlay predicates and address translations between a section's load and run ranges,
// and the automatic mode's states read through an architecture method that records the
// sections it is asked about.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "dorv/arch/registry.h"
#include "dorv/arch/tests/arch_env.h"
#include "dorv/errors/exceptions.h"
#include "dorv/objfiles/objfiles.h"
#include "dorv/shell/top.h"
#include "dorv/symtab/overlay.h"
#include "dorv/tests/test_env.h"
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

// The sections the update method was asked about (null: all of them), and the state it
// reads from the "target": the first section mapped, the second not.
std::vector<obj_section*> asked;
obj_section* target_sections = nullptr;

void recording_update(obj_section* osect) {
  asked.push_back(osect);
  if (osect == nullptr || osect == &target_sections[0]) target_sections[0].ovly_mapped = 1;
  if (osect == nullptr || osect == &target_sections[1]) target_sections[1].ovly_mapped = 0;
}

std::string run_command(const char* line) {
  std::string text = line;  // edited in place
  dorv_exception e = try_catch(RETURN_MASK_ERROR, [&] { execute_command(text.data(), 0); });
  return e.reason < 0 ? e.message : "";
}

TEST(Overlays, AutomaticModeAsksTheArchitectureLazily) {
  ixo::dorv::test::init_architecture();
  ixo::dorv::test::reset_output();
  static bool commands_ready = false;
  if (!commands_ready) _initialize_symfile_overlays();
  commands_ready = true;
  // Two overlays sharing their run range, in one object file.
  zel_section first = section(0x1000, 0x8000, 0x100);
  zel_section second = section(0x1000, 0x9000, 0x100);
  obj_section osects[2] = {};
  osects[0].the_zel_section = &first;
  osects[1].the_zel_section = &second;
  objfile file{};
  file.sections = osects;
  file.sections_end = osects + 2;
  objfile* saved_files = object_files;
  object_files = &file;
  target_sections = osects;
  asked.clear();
  overlay_debugging = ovly_auto;

  // Without the method the recorded states stand and nothing can be loaded.
  osects[0].ovly_mapped = 1;
  overlay_cache_invalid = 1;
  EXPECT_TRUE(section_is_mapped(&first));
  EXPECT_EQ(run_command("overlay load-target"), "This target does not know how to read its overlay state.");

  set_dorvarch_overlay_update(current_dorvarch, recording_update);
  // The program ran: every state is forgotten at the next question, and each section is
  // asked for once, when it is needed.
  osects[0].ovly_mapped = 0;
  osects[1].ovly_mapped = 1;
  overlay_cache_invalid = 1;
  EXPECT_TRUE(section_is_mapped(&first));
  EXPECT_EQ(overlay_cache_invalid, 0);
  EXPECT_EQ(osects[1].ovly_mapped, -1);
  EXPECT_EQ(asked, (std::vector<obj_section*>{&osects[0]}));
  EXPECT_TRUE(section_is_mapped(&first));
  EXPECT_FALSE(section_is_mapped(&second));
  EXPECT_EQ(asked, (std::vector<obj_section*>{&osects[0], &osects[1]}));
  EXPECT_EQ(find_pc_mapped_section(0x1010), &first);
  EXPECT_EQ(asked.size(), 2u);
  // Manual mode never asks.
  overlay_debugging = ovly_on;
  overlay_cache_invalid = 1;
  EXPECT_TRUE(section_is_mapped(&first));
  EXPECT_EQ(asked.size(), 2u);
  // "overlay load-target" refreshes all at once.
  overlay_debugging = ovly_auto;
  asked.clear();
  osects[0].ovly_mapped = osects[1].ovly_mapped = -1;
  overlay_cache_invalid = 0;
  EXPECT_EQ(run_command("overlay load-target"), "");
  EXPECT_EQ(asked, (std::vector<obj_section*>{nullptr}));
  EXPECT_EQ(osects[0].ovly_mapped, 1);
  EXPECT_EQ(osects[1].ovly_mapped, 0);

  set_dorvarch_overlay_update(current_dorvarch, nullptr);
  overlay_debugging = ovly_off;
  object_files = saved_files;
}

}  // namespace
